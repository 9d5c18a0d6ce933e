/*
 * Lists, translates, adds and deletes payment forms, kept in one table with their translations in
 * another. Datasets given to the constructor are used first, else the data module's. Adding from a
 * document derives the payment term and passes on to the general AddPlatnosc, which only fills in
 * what is missing.
 */
#include "masterdata/formyplatn.h"

#include "core/appdatamodule.h"
#include "core/columntext.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/storedcodes.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/jmiar.h"
#include "shell/paymentforms.h"

TFormyPlatn::TFormyPlatn(TDbDataset *Forms, TDbDataset *Translations, bool ReadInTransaction)
    : FForms(Forms), FTransl(Translations), FReadInTransaction(ReadInTransaction)
{
}

TDbDataset &TFormyPlatn::Forms() const
{
  if (FForms)
    return *FForms;
  if (!AppDataModule())
    throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
  return AppDataModule()->adtFormaPlatn;
}

TDbDataset &TFormyPlatn::Translations() const
{
  return FTransl ? *FTransl : AppDataModule()->adtFormaPlatnL;
}

void TFormyPlatn::GetAllPlatnosci(QStringList &Strings) const
{
  if (!AppDataModule() && !FForms)
    return;
  TDbDataset &f = Forms();
  if (!NeedDataset(f))
    return;
  // Read again on each call, so forms added meanwhile by others are offered too.
  f.Refresh();
  Strings.clear();
  for (int i = 0; i < f.RecordCount(); ++i)
    Strings << f.FieldAt(i, QStringLiteral("tekst")).toString();
}

// An empty result covers no database, an unknown form and a missing translation alike, so callers
// cannot tell these apart.
QString TFormyPlatn::GetTranslation(const QString &Platnosc_PL, int Lang) const
{
  TDbDataset &f = Forms();
  if (!NeedCurrentDataset(f))
    return QString();
  if (!LocateDictText(f, QStringLiteral("tekst"), Platnosc_PL))
    return QString();
  // As stored now, by its key: another workstation may have changed it.
  return f.Connection
      ->ExecSQLScalar(QStringLiteral("select tekst from formatplatnl where forma_id = :f and "
                                     "upper(jezyk) = upper(:j)"),
                      {{QStringLiteral("f"), f.Field(QStringLiteral("forma_id"))},
                       {QStringLiteral("j"), TAppDataModule::LangCode(Lang)}})
      .toString();
}

// Returns the id of the form, found or added, or -1 when the text is empty or automatic adding is
// switched off. Both datasets are made current first, so a form added by another client is found
// rather than added twice.
int TFormyPlatn::AddPlatnosc(const QString &PlatPL, int BankId, int Termin, bool ZaplCal,
                             const QString &Plat2, int Lang2) const
{
  const QString text = DictTextForm(PlatPL);
  if (text.isEmpty() || !AutoAddOtherOn())
    return -1;
  TDbDataset &f = Forms();
  ReadDictionary(f, FReadInTransaction);
  TDbDataset &t = Translations();
  ReadDictionary(t, FReadInTransaction);
  // A form already stored keeps its bank account, term, paid-in-full flag
  // and translations: a payment or a document naming it is no edit of it.
  const bool found = LocateDictText(f, QStringLiteral("tekst"), text);
  if (!found) {
    f.Append();
    f.SetField(QStringLiteral("tekst"), text);
    // A negative bank id and a term of zero or less mean "not given" and leave the column unset.
    if (BankId >= 0)
      f.SetField(QStringLiteral("bank_id"), BankId);
    if (Termin > 0)
      f.SetField(QStringLiteral("termin"), Termin);
    f.SetField(QStringLiteral("zapl_cal"), ZaplCal);
    f.Post();
  }
  // The cursor stands on the form either way, found by the search or just posted.
  const int id = f.Field(QStringLiteral("forma_id")).toInt();
  // A translation the form lacks is added; one it has stays.
  if (Lang2 > 0 &&
      !ColumnTextIsBlank(QStringLiteral("formatplatnl"), QStringLiteral("tekst"), Plat2)) {
    const QString code = TAppDataModule::LangCode(Lang2);
    // A form added above cannot have translations yet, so the search is skipped for it.
    if (!found || !t.Locate(QStringLiteral("jezyk"), code, true)) {
      t.Append();
      t.SetField(QStringLiteral("forma_id"), id);
      t.SetField(QStringLiteral("jezyk"), code);
      t.SetField(QStringLiteral("tekst"), Plat2);
      t.Post();
    }
  }
  return id;
}

// Document types without payment add nothing and give -1.
int TFormyPlatn::AddPlatnosc(const TDokSprzedazy &Dok) const
{
  if (IsBezPlatnosciType(Dok.DokTyp()))
    return -1;
  int termin = 0;
  // A buyer with a term of their own gives -1, which is not stored as the form's term. Otherwise
  // the term is the days from issue to due date: issued on 1 March and due on 15 March gives 14. A
  // missing date leaves 0, which is not stored either.
  if (Dok.Nabywca().Termin() >= 1)
    termin = -1;
  else if (Dok.TerminPlatnosci().isValid() && Dok.DataWyst().isValid())
    termin = int(Dok.DataWyst().daysTo(Dok.TerminPlatnosci()));
  return AddPlatnosc(Dok.FormaPl(1), Dok.KontoBankoweId(), termin, Dok.ZaplaconoCalosc(),
                     Dok.FormaPl(2), Dok.Jezyk());
}

void TFormyPlatn::DeletePlatnosc(qint64 FormaId) const
{
  DeleteWithTranslations(Forms(), Translations(), QStringLiteral("formaplatn"),
                         QStringLiteral("formatplatnl"), QStringLiteral("forma_id"), FormaId);
}

void InstallPaymentFormsProvider()
{
  // Each call builds a fresh TFormyPlatn on the data module's datasets, so the provider can be
  // installed before a database is connected; until then it returns an empty list.
  PaymentFormsProvider() = [] {
    QStringList forms;
    TFormyPlatn().GetAllPlatnosci(forms);
    return forms;
  };
}
