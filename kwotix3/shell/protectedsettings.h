#pragma once

#include <QString>
#include <QStringList>

class TSettings;
class TVariableList;

// Settings that hold secrets (the SMTP password) are kept only in the
// protected form of TSecretBox, never in clear text.

// The names of such settings in DbMain.
const QStringList &ProtectedSettingNames();

// The secret of a setting; a clear value an older version stored is returned
// as it stands. Raises ESecretBoxError when the stored form cannot be opened.
QString GetProtectedString(const TVariableList &List, const QString &Name);
// Stores the protected form of a secret (an empty one empties the setting).
// Raises ESecretBoxError with the user's message when no keyring can protect
// it; the setting then keeps its previous value.
void SetProtectedString(TVariableList &List, const QString &Name, const QString &Secret);

// Declares a protected setting whose default is a clear secret of the older
// settings store: without a keyring the key is declared empty and unmarked,
// so nothing is written and a later start tries again.
void DeclareProtectedDefault(TVariableList &List, const QString &Name, const QString &ClearDefault);

// Once a list is loaded: clear values an older version stored there are
// protected and the list saved; when the list holds its protected SMTP
// password, the older store's clear copy is removed. Failures are logged and
// leave everything as it was. Returns whether anything was re-stored.
bool ProtectLegacySecrets(TVariableList &List, TSettings *Older);
