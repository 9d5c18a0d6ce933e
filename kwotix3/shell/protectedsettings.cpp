/*
 * Passes secret settings through TSecretBox on their way into and out of a variable list. Setting
 * and declaring protect a value before the list is given it; reading opens it again.
 * ProtectLegacySecrets works on a loaded list: it converts values that are still clear, saves
 * once, and only then considers dropping the older store's clear copy.
 */
#include "shell/protectedsettings.h"

#include "core/settings.h"
#include "core/variablelist.h"
#include "platform/secretbox.h"
#include "shell/applog.h"

namespace {
const QString KSmtpPass = QStringLiteral("MailSMTPPass");
const QString KLogSource = QStringLiteral("ProtectedSettings");
} // namespace

const QStringList &ProtectedSettingNames()
{
  static const QStringList names{KSmtpPass};
  return names;
}

QString GetProtectedString(const TVariableList &List, const QString &Name)
{
  if (!List.Exists(Name))
    return QString();
  return TSecretBox::Unprotect(List.GetString(Name));
}

void SetProtectedString(TVariableList &List, const QString &Name, const QString &Secret)
{
  const QString stored = TSecretBox::Protect(Secret); // raises before anything changes
  List.SetString(Name, stored);
}

void DeclareProtectedDefault(TVariableList &List, const QString &Name, const QString &ClearDefault)
{
  if (ClearDefault.isEmpty()) {
    List.SetString(Name, QString());
    return;
  }
  try {
    List.SetString(Name, TSecretBox::Protect(ClearDefault));
  } catch (const ESecretBoxError &e) {
    List.AddItemIfDoesntExists(Name);
    LogInfo(KLogSource,
            QStringLiteral("Hasło %1 nie zostało przeniesione: %2").arg(Name, e.Message()));
  }
}

bool ProtectLegacySecrets(TVariableList &List, TSettings *Older)
{
  bool restored = false;
  for (const QString &name : ProtectedSettingNames()) {
    // A missing name or a value that is not a string is skipped, so neither is added nor converted
    // here.
    if (!List.Exists(name) || List.GetItemByName(name).DataType() != stString)
      continue;
    const QString value = List.GetString(name);
    if (TSecretBox::IsProtected(value)) {
      // A default taken from the older store and not yet in the database.
      restored = restored || List.GetItemByName(name).Changed();
      continue;
    }
    try {
      // Protect runs before SetString, so when it raises the clear value stays in place and the
      // loop goes on.
      List.SetString(name, TSecretBox::Protect(value));
      restored = true;
    } catch (const ESecretBoxError &e) {
      LogInfo(KLogSource,
              QStringLiteral("Hasło %1 pozostaje niezabezpieczone: %2").arg(name, e.Message()));
    }
  }
  // A failed save returns here, before the older store is touched, so its clear copy remains
  // available.
  if (restored) {
    try {
      List.Save();
    } catch (const std::exception &e) {
      LogInfo(KLogSource, QStringLiteral("Zapis zabezpieczonych haseł nie powiódł się: %1")
                              .arg(QString::fromUtf8(e.what())));
      return false;
    }
  }
  // The item must be protected and no longer marked changed: a password that could not be
  // protected above, or is still unsaved, keeps its older copy.
  if (Older && !Older->SMTPPass.isEmpty() && List.Exists(KSmtpPass) &&
      List.GetItemByName(KSmtpPass).DataType() == stString &&
      TSecretBox::IsProtected(List.GetString(KSmtpPass)) &&
      !List.GetItemByName(KSmtpPass).Changed())
    Older->DropClearTextSMTPPass();
  return restored;
}
