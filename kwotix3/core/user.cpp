/*
 * Keeps who is logged in to the main database and answers permission questions. Login checks the
 * user's row and password, stores the login time, and only then changes the fields; AutoLogin
 * takes the last user from the settings and writes nothing to the database. Hashing, parsing and
 * checking share one stored form, so they must change together. FUserId alone decides whether
 * somebody is logged in: Logout clears just that, and the names of the last user remain in the
 * other fields. HasPermission queries the database at each call, so changed roles count at once.
 */
#include "core/user.h"

#include "core/anydacmodule.h"
#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"

#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// Used for new hashes only; a check takes the count stored with the hash, so raising this leaves
// older hashes usable. It must stay within the range ParseHash accepts.
constexpr int KIterations = 600000;
// 12 and 24 bytes make 16 and 32 Base64 characters without padding, so a whole value takes 59
// characters with a six-digit count. With another size here ParseHash would no longer recognise
// the hashes already stored.
constexpr int KSaltSize = 12;
constexpr int KHashSize = 24;

QByteArray Pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations)
{
  // Not initialised because the call fills all of it; on failure the exception keeps the buffer
  // from being returned.
  QByteArray out(KHashSize, Qt::Uninitialized);
  if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char *>(salt.constData()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(), KHashSize,
                        reinterpret_cast<unsigned char *>(out.data())) != 1)
    throw EDatabaseError(QStringLiteral("Nie udało się obliczyć skrótu hasła."));
  return out;
}

bool SameBytes(const QByteArray &a, const QByteArray &b)
{
  // The sizes go first, as CRYPTO_memcmp reads the same length from both arrays. Its time does not
  // depend on where they differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), a.size()) == 0;
}

// Complete only after ParseHash returned true; a refused value may leave Iterations set.
struct THashParts
{
  int Iterations = 0;
  QByteArray Salt, Hash;
};

bool ParseHash(const QString &stored, THashParts &p)
{
  const QStringList parts = stored.split(QLatin1Char('$'));
  // False means to the callers that the value is clear text, so the form is checked strictly, down
  // to the decoded sizes.
  if (parts.size() != 4 || parts[0] != QLatin1String("p2"))
    return false;
  bool ok = false;
  p.Iterations = parts[1].toInt(&ok);
  // The bounds keep a damaged count from making the check trivial or endlessly long; toInt itself
  // refuses a number that overflows.
  if (!ok || p.Iterations < 1000 || p.Iterations > 10000000)
    return false;
  auto salt =
      QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  auto hash =
      QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!salt || !hash || (*salt).size() != KSaltSize || (*hash).size() != KHashSize)
    return false;
  p.Salt = *salt;
  p.Hash = *hash;
  return true;
}

QString Blocked(int id)
{
  return QStringLiteral("Nie można się zalogować. Użytkownik %1 jest zablokowany.").arg(id);
}

} // namespace

TUser &CurrentUser()
{
  static TUser user;
  return user;
}

TUser::TUser(TAnyDacModule *Module) : FModule(Module)
{
}

TAnyDacModule &TUser::Module() const
{
  // Looked up at each call, so CurrentUser, made without a module, can exist before the database
  // module does.
  TAnyDacModule *m = FModule ? FModule : AnyDacModule();
  if (!m)
    throw EDatabaseError(QStringLiteral("Brak połączenia z bazą danych."));
  return *m;
}

QString TUser::HashPassword(const QString &Password)
{
  // A new salt each time gives the same password a different value at every call, so stored values
  // are compared through CheckPassword, not with each other.
  QByteArray salt(KSaltSize, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), KSaltSize) != 1)
    throw EDatabaseError(QStringLiteral("Nie udało się wylosować soli hasła."));
  const QByteArray hash = Pbkdf2(Password.toUtf8(), salt, KIterations);
  return QStringLiteral("p2$%1$%2$%3")
      .arg(KIterations)
      .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool TUser::IsHashed(const QString &Stored)
{
  THashParts p;
  return ParseHash(Stored, p);
}

bool TUser::CheckPassword(const QString &Stored, const QString &Password)
{
  THashParts p;
  if (ParseHash(Stored, p))
    return SameBytes(Pbkdf2(Password.toUtf8(), p.Salt, p.Iterations), p.Hash);
  return SameBytes(Stored.toUtf8(), Password.toUtf8());
}

void TUser::Login(int AUserId, const QString &Password)
{
  TAnyDacModule &m = Module();
  TDbConnection &c = m.MainADConnection;
  if (!c.Connected())
    throw EDatabaseError(QStringLiteral("Brak połączenia z bazą danych."));
  TDbQuery q(&c, QStringLiteral("qUser"));
  q.SetSQL(QStringLiteral("select * from `user` where user_id=:id"));
  q.Bind(QStringLiteral("id"), AUserId);
  q.Open();
  if (q.Eof()) {
    // The user who is logged in stays so: a mistyped number logs nobody out.
    throw EDatabaseError(
        QStringLiteral("Nie można się zalogować. Nie ma użytkownika o numerze %1.").arg(AUserId));
  }
  if (!q.Field(QStringLiteral("enabled")).toBool())
    throw EDatabaseError(Blocked(AUserId));
  const QString stored = q.Field(QStringLiteral("pass")).toString();
  // A user with no stored password is let in whatever was typed.
  if (!stored.isEmpty() && !CheckPassword(stored, Password))
    throw EDatabaseError(QStringLiteral("Nie można się zalogować. Nieprawidłowe hasło."));
  // Everything is copied before the query closes, and loggedin before the update below overwrites
  // it, since LoggedIn() is to give the previous login.
  const QString lastName = q.Field(QStringLiteral("lastname")).toString();
  const QString firstName = q.Field(QStringLiteral("firstname")).toString();
  const QDateTime loggedIn = q.Field(QStringLiteral("loggedin")).toDateTime();
  const QString emailBox = q.Field(QStringLiteral("emailbox")).toString();
  const QDateTime created = q.Field(QStringLiteral("created")).toDateTime();
  const QString signature = q.Field(QStringLiteral("signature")).toString();
  q.Close();

  // Taken once, outside the transaction, so a repeated attempt writes the same time and the
  // settings get it too.
  const QDateTime now = QDateTime::currentDateTime();
  RunRetryingTransaction(c, [&] {
    c.ExecSQL(QStringLiteral("update `user` set loggedin=:now where user_id=:id"),
              {{QStringLiteral("now"), now}, {QStringLiteral("id"), AUserId}});
    // A clear-text password that has just matched is replaced by its hash in the same transaction
    // as the login time. An empty one stays empty, which AutoLogin relies on.
    if (!stored.isEmpty() && !IsHashed(stored))
      c.ExecSQL(
          QStringLiteral("update `user` set pass=:pass where user_id=:id"),
          {{QStringLiteral("pass"), HashPassword(Password)}, {QStringLiteral("id"), AUserId}});
  });
  // Only a login that was stored logs the user in: when the write fails,
  // the box says nothing was stored and whoever was logged in stays so.
  Logout();
  FUserId = AUserId;
  FLastName = lastName;
  FFirstName = firstName;
  FUserName = FFirstName + QLatin1Char(' ') + FLastName;
  FLoggedIn = loggedIn;
  FEmailBox = emailBox;
  FCreated = created;
  FSignature = signature;
  // AutoLogin reads LastUserId at a later start. Without settings this is skipped and the login
  // still stands.
  if (TDbSettingsManager *sm = DbSettingsManager())
    if (TDBSettings *db = sm->DbMain()) {
      db->SetInteger(QStringLiteral("LastUserId"), AUserId);
      db->SetDateTime(QStringLiteral("LastUserLoginDate"), kwdt::FromQDateTime(now));
    }
}

void TUser::AutoLogin()
{
  // Logging out first means that every early return or exception below leaves nobody logged in,
  // unlike in Login.
  Logout();
  TDbSettingsManager *sm = DbSettingsManager();
  TDBSettings *db = sm ? sm->DbMain() : nullptr;
  if (!db)
    return;
  const int id = db->GetInteger(QStringLiteral("LastUserId"));
  if (id <= 0 || !db->GetBoolean(QStringLiteral("AutoLoginIfNoPass")))
    return;
  TDbQuery q(&Module().MainADConnection, QStringLiteral("qUser"));
  q.SetSQL(QStringLiteral("select * from `user` where user_id=:uid"));
  q.Bind(QStringLiteral("uid"), id);
  q.Open();
  // A user who is gone or has since set a password is passed over silently; only a blocked user
  // without a password gets the message below.
  if (q.Eof() || !q.Field(QStringLiteral("pass")).toString().isEmpty())
    return;
  if (!q.Field(QStringLiteral("enabled")).toBool())
    throw EDatabaseError(Blocked(id));
  FUserId = id;
  FFirstName = q.Field(QStringLiteral("firstname")).toString();
  FLastName = q.Field(QStringLiteral("lastname")).toString();
  FUserName = FFirstName + QLatin1Char(' ') + FLastName;
  FSignature = q.Field(QStringLiteral("signature")).toString();
  FEmailBox = q.Field(QStringLiteral("emailbox")).toString();
  FCreated = q.Field(QStringLiteral("created")).toDateTime();
  FLoggedIn = q.Field(QStringLiteral("loggedin")).toDateTime();
}

bool TUser::HasPermission(int PermId)
{
  // Tested before Module(), which throws without a database: with nobody logged in the answer is a
  // plain false.
  if (FUserId <= 0)
    return false;
  return HasPermission(PermId, Module().MainADConnection);
}

bool TUser::HasPermission(int PermId, TDbConnection &On) const
{
  if (FUserId <= 0)
    return false;
  TDbQuery q(&On, QStringLiteral("qUser"));
  // The conditions on the joined tables drop rows with nulls, so the left joins act as inner ones.
  // Each role of the user that grants the permission gives a row, and one is enough.
  q.SetSQL(
      QStringLiteral("SELECT `role_permission`.perm_id FROM `role` LEFT JOIN `user_role` ON "
                     "`role`.role_id=`user_role`.role_id LEFT JOIN `role_permission` ON "
                     "`role`.role_id=`role_permission`.role_id WHERE `user_role`.user_id=:uid AND "
                     "`role_permission`.perm_id=:pid"));
  q.Bind(QStringLiteral("uid"), FUserId).Bind(QStringLiteral("pid"), PermId);
  q.Open();
  return !q.Eof();
}
