#pragma once

#include <QDateTime>
#include <QString>

class TAnyDacModule;
class TDbConnection;

// The user who works with the main database. Passwords in `user`.`pass` are
// kept as "p2$<iterations>$<salt>$<hash>" (PBKDF2-HMAC-SHA256, Base64, at
// most 64 characters); a value in another form is an older clear-text
// password, accepted when equal and replaced by its hash at that login.
class TUser
{
public:
  explicit TUser(TAnyDacModule *Module = nullptr);

  int UserId() const { return FUserId; }
  const QString &FirstName() const { return FFirstName; }
  const QString &LastName() const { return FLastName; }
  const QString &UserName() const { return FUserName; }
  const QString &EmailBox() const { return FEmailBox; }
  const QString &Signature() const { return FSignature; }
  const QDateTime &Created() const { return FCreated; }
  // The user's previous login, as it stood before this one.
  const QDateTime &LoggedIn() const { return FLoggedIn; }

  bool IsLogged() const { return FUserId > 0; }
  void Logout() { FUserId = 0; }
  // Raises on a closed database, an unknown or blocked user and a wrong
  // password; an unknown user leaves nobody logged in.
  void Login(int AUserId, const QString &Password);
  void AutoLogin();
  bool HasPermission(int PermId);
  // The same asked on that connection, inside its open transaction when it
  // has one (a write that needs the permission checks it there).
  bool HasPermission(int PermId, TDbConnection &On) const;

  static QString HashPassword(const QString &Password);
  // Whether the password matches the stored value (constant-time compare).
  static bool CheckPassword(const QString &Stored, const QString &Password);
  static bool IsHashed(const QString &Stored);

private:
  TAnyDacModule &Module() const;
  TAnyDacModule *FModule;
  int FUserId = 0;
  QString FFirstName, FLastName, FUserName, FEmailBox, FSignature;
  QDateTime FCreated, FLoggedIn;
};

// The program's current user.
TUser &CurrentUser();
