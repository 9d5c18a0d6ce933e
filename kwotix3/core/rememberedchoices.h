#pragma once

// The choices a window remembers for its next showing (a print mode, a
// format, a tick), as it showed them: its OK writes only those the user
// changed. A choice never made is shown as a fallback, and a stored one the
// window cannot show (a mode past its list) as another; left as shown,
// either stays as stored.
//
//   show:  FChoices.Shown("DefaultExportOpenFile", cbxOpenFile->isChecked());
//   OK:    FChoices.Remember(*Db, "DefaultExportOpenFile", cbxOpenFile->isChecked());

#include <QHash>
#include <QString>
#include <QVariant>

class TVariableList;

class TRememberedChoices
{
public:
  void Shown(const QString &Name, const QString &Value) { FShown.insert(Name, Value); }
  void Shown(const QString &Name, bool Value) { FShown.insert(Name, Value); }
  void Shown(const QString &Name, int Value) { FShown.insert(Name, Value); }
  // Writes Value under Name unless it is what the window showed there.
  void Remember(TVariableList &List, const QString &Name, const QString &Value) const;
  void Remember(TVariableList &List, const QString &Name, bool Value) const;
  void Remember(TVariableList &List, const QString &Name, int Value) const;

private:
  bool AsShown(const QString &Name, const QVariant &Value) const;
  QHash<QString, QVariant> FShown;
};
