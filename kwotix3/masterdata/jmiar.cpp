/*
 * Lists, adds and deletes units of measure, on datasets given to the constructor or on the data
 * module's own. Adding works on the current row: the unit is located or appended first, and its
 * translation is then written under that row's jm_id.
 */
#include "masterdata/jmiar.h"

#include "core/appdatamodule.h"
#include "core/columntext.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "core/storedcodes.h"
#include "masterdata/dictdatasets.h"

bool AutoAddOtherOn()
{
  const TSettings *s = ProgramSettings();
  return s && s->AutoAddOther;
}

TJMiar::TJMiar(TDbDataset *JM, TDbDataset *JML, bool ReadInTransaction)
    : FJM(JM), FJML(JML), FReadInTransaction(ReadInTransaction)
{
}

TDbDataset &TJMiar::JM() const
{
  if (FJM)
    return *FJM;
  if (!AppDataModule())
    throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
  return AppDataModule()->adtJM;
}

TDbDataset &TJMiar::JML() const
{
  return FJML ? *FJML : AppDataModule()->adtJML;
}

void TJMiar::GetAllJM(QStringList &Strings) const
{
  // Cleared before the dataset is sought, so the list ends up empty also when JM() raises or
  // NeedDataset refuses.
  Strings.clear();
  TDbDataset &jm = JM();
  if (!NeedDataset(jm))
    return;
  jm.Refresh();
  for (int i = 0; i < jm.RecordCount(); ++i)
    Strings << jm.FieldAt(i, QStringLiteral("tekst")).toString();
}

bool TJMiar::AddJM(const QString &JM_PL, const QString &JM2, int Lang2) const
{
  const QString text = DictTextForm(JM_PL);
  // Checked before either dataset is read, so a false result means that no lookup took place.
  if (!AutoAddOtherOn() || text.isEmpty())
    return false;
  TDbDataset &jm = JM();
  ReadDictionary(jm, FReadInTransaction);
  TDbDataset &jml = JML();
  ReadDictionary(jml, FReadInTransaction);
  const bool found = LocateDictText(jm, QStringLiteral("tekst"), text);
  if (!found) {
    jm.Append();
    jm.SetField(QStringLiteral("tekst"), text);
    jm.Post(); // the new row is current and its translations follow it
  }
  // A translation the unit lacks is added; one it has stays.
  if (Lang2 <= 0 || ColumnTextIsBlank(QStringLiteral("jml"), QStringLiteral("tekst"), JM2))
    return true;
  const QString code = TAppDataModule::LangCode(Lang2);
  // Only the language is searched, which relies on jml holding just the translations of the
  // current jm row. A unit appended a moment ago has none yet, so the search is skipped for it.
  if (found && jml.Locate(QStringLiteral("jezyk"), code, true))
    return true;
  jml.Append();
  jml.SetField(QStringLiteral("jm_id"), jm.Field(QStringLiteral("jm_id")));
  jml.SetField(QStringLiteral("jezyk"), code);
  jml.SetField(QStringLiteral("tekst"), JM2);
  jml.Post();
  return true;
}

void TJMiar::DeleteJM(qint64 JmId) const
{
  DeleteWithTranslations(JM(), JML(), QStringLiteral("jm"), QStringLiteral("jml"),
                         QStringLiteral("jm_id"), JmId);
}
