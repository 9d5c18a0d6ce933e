// Datasets and goods, contractor and translation helpers of the
// application data module.

#include "core/appdatamodule.h"
#include "core/appschema.h"
#include "core/columnbounds.h"
#include "core/columntext.h"
#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/storedcodes.h"
#include "core/storedmoney.h"
#include "core/towardetails.h"
#include "core/usermessage.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"
#include "platform/tablemark.h"

#include <cmath>

namespace {

const QString KSource = QStringLiteral("DataModule");

// The value of a field of the row of src whose key field equals key.
QVariant Lookup(const TDbDataset &src, const QString &keyField, const QVariant &key,
                const QString &field)
{
  // A closed source, a null key and a key without a match all give a null value, so the calculated
  // fields built on this show nothing instead of failing.
  if (!src.Active() || key.isNull())
    return QVariant();
  for (int i = 0; i < src.RecordCount(); ++i) {
    const QVariant k = src.FieldAt(i, keyField);
    // Keys are compared as text, so an integer 5 matches a 5 delivered in another variant type.
    if (!k.isNull() && k.toString() == key.toString())
      return src.FieldAt(i, field);
  }
  return QVariant();
}

// Order is a semicolon-separated field list. For the detail tables set up below it starts with the
// field that links them to their master.
void Table(TDbDataset &ds, const QString &table, const QString &order, const QStringList &keys)
{
  ds.TableName = table;
  ds.IndexFieldNames = order;
  ds.KeyFields = keys;
}

} // namespace

QString TAppDataModule::LangCode(int Lang)
{
  // Each foreign language has two print indexes, one for the bilingual print with Polish and one
  // for the language alone, as the names in C_jezyk_s show. Both need the same translation: 3
  // (Polski - Angielski) and 4 (Angielski) give "EN".
  switch (Lang) {
  case 0:
    return QStringLiteral("PL");
  case 1:
  case 2:
    return QStringLiteral("DE");
  case 3:
  case 4:
    return QStringLiteral("EN");
  case 5:
  case 6:
    return QStringLiteral("FR");
  default:
    return QString();
  }
}

Currency TAppDataModule::ToCurrency(const QVariant &v)
{
  if (v.isNull() || !v.isValid())
    return Currency();
  // Text is parsed as a decimal and never passes through a double. Text that does not parse counts
  // as zero, the same as null.
  if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
    if (auto c = Currency::TryParse(v.toString().trimmed()))
      return *c;
    return Currency();
  }
  // Floating values need their own branch, as the integer conversion below would lose the
  // fraction.
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
    return Currency::FromDouble(v.toDouble());
  return Currency::FromInt(v.toLongLong());
}

Currency TAppDataModule::CenaBrutto(Currency Cena, bool JestBrutto, Currency Stawka)
{
  if (JestBrutto)
    return Cena;
  // The rate is a fraction, so a net 100.00 at 0.23 is multiplied by 1.23 and gives 123.00.
  return RoundMoneyMul(Cena, Currency::FromInt(1) + ClampVatRate(Stawka));
}

Currency TAppDataModule::CenaNetto(Currency Cena, bool JestBrutto, Currency Stawka)
{
  if (!JestBrutto)
    return Cena;
  // Divides by one plus the rate in raw units: a gross 123.00 at 0.23 is 123.00 / 1.23 = 100.00.
  // Int128 gives the product room before the division. With negative rates clamped to 0 the
  // divisor is at least Scale, so it cannot be zero.
  return RoundMoneyFrac(static_cast<Int128>(Cena.Raw()) * Currency::Scale,
                        Currency::Scale + ClampVatRate(Stawka).Raw());
}

QVariant TAppDataModule::DaysOverdue(const QVariant &Termin, const QVariant &PozDoZapl,
                                     const QDateTime &Now)
{
  // A document with nothing left to pay, or overpaid, is not overdue however old its date.
  if (Termin.isNull() || !Termin.isValid() || StoredRowMoney(PozDoZapl) <= Currency())
    return QVariant();
  const QDate due = Termin.toDate();
  // 1899-12-30 is how older data stores no date.
  if (!due.isValid() || due == kwdt::EpochDate())
    return QVariant();
  // Counted on the calendar, from midnight to the clock's time of day: a day
  // the clocks change is a whole day, and a skipped midnight no gap.
  const double days =
      double(due.daysTo(Now.date())) + Now.time().msecsSinceStartOfDay() / kwdt::MSecsPerDay;
  // Two days after the due date at 12:00 makes 2.5, which rounds to 2; at 18:00 it makes 2.75,
  // which rounds to 3.
  const qint64 n = qint64(std::nearbyint(days)); // half to the even number
  return n > 0 ? QVariant(n) : QVariant();
}

TNumerScheme TAppDataModule::SchemeOf(const TDbDataset &ds)
{
  // Keeps a null apart from a stored 0. The scheme's last_month, last_year and last_month_num stay
  // unset when the column is null, where a plain toInt would turn them into 0.
  auto opt = [&](const char *f) -> std::optional<int> {
    const QVariant v = ds.Field(QLatin1String(f));
    return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
  };
  TNumerScheme s;
  s.NumId = ds.Field(QStringLiteral("num_id")).toLongLong();
  s.Symbol = ds.Field(QStringLiteral("symbol")).toString();
  s.Opis = ds.Field(QStringLiteral("opis")).toString();
  s.DokTyp = ds.Field(QStringLiteral("dok_typ")).toInt();
  s.Prefix = ds.Field(QStringLiteral("prefix")).toString();
  s.Numer = ds.Field(QStringLiteral("numer")).toInt();
  s.Size = ds.Field(QStringLiteral("size")).toInt();
  s.Sufix = ds.Field(QStringLiteral("sufix")).toString();
  s.ResetMonth = ds.Field(QStringLiteral("reset_month")).toInt() != 0;
  s.ResetYear = ds.Field(QStringLiteral("reset_year")).toInt() != 0;
  s.LastMonth = opt("last_month");
  s.LastYear = opt("last_year");
  s.LastMonthNum = opt("last_month_num");
  return s;
}

// Called once from the constructor. It only describes the datasets: nothing is connected or
// opened, so it needs no database. The master links and several lambdas hold the addresses of this
// object's members, which is why the module must stay where it was built.
void TAppDataModule::SetUpDatasets()
{
  qTowar.SQL = QStringLiteral("select * from towar;");
  // Names the table that edits are written to, since the select is replaced later and may then be
  // a join.
  qTowar.UpdateTable = QStringLiteral("towar");
  qTowar.KeyFields = {QStringLiteral("towar_id")};
  Table(adtTowCena, QStringLiteral("tow_cena"), QStringLiteral("towar_id;cena_id"), {"cena_id"});
  // The link takes the master's field first and the detail's second; they share a name here but
  // not in adtKontrGrupa.
  adtTowCena.SetMaster(&qTowar, QStringLiteral("towar_id"), QStringLiteral("towar_id"));
  Table(adtTowNazwa, QStringLiteral("tow_nazwa"), QStringLiteral("towar_id;jezyk"),
        {"towar_id", "jezyk"});
  adtTowNazwa.SetMaster(&qTowar, QStringLiteral("towar_id"), QStringLiteral("towar_id"));
  Table(adtJM, QStringLiteral("jm"), QStringLiteral("jm_id"), {"jm_id"});
  Table(adtJML, QStringLiteral("jml"), QStringLiteral("jm_id;jezyk"), {"jm_id", "jezyk"});
  adtJML.SetMaster(&adtJM, QStringLiteral("jm_id"), QStringLiteral("jm_id"));
  Table(adtWaluta, QStringLiteral("waluta"), QStringLiteral("oznaczenie"), {"oznaczenie"});
  Table(adtVat, QStringLiteral("vat"), QStringLiteral("stawka"), {"stawka"});
  // A new rate starts as enabled; the user can still change it before posting.
  adtVat.AfterInsert = [](TDbDataset &d) { d.SetField(QStringLiteral("enabled"), true); };
  Table(adtBank, QStringLiteral("bank"), QStringLiteral("bank_id"), {"bank_id"});
  Table(adtUwaga, QStringLiteral("uwaga"), QStringLiteral("uwaga_id"), {"uwaga_id"});
  Table(adtNumer, QStringLiteral("numer"), QStringLiteral("num_id"), {"num_id"});
  Table(adtFormaPlatn, QStringLiteral("formaplatn"), QStringLiteral("forma_id"), {"forma_id"});
  Table(adtFormaPlatnL, QStringLiteral("formatplatnl"), QStringLiteral("forma_id;jezyk"),
        {"forma_id", "jezyk"});
  adtFormaPlatnL.SetMaster(&adtFormaPlatn, QStringLiteral("forma_id"), QStringLiteral("forma_id"));
  Table(adtKontrahent, QStringLiteral("kontrahent"), QStringLiteral("symbol;kontr_id"),
        {"kontr_id"});
  adtKontrahent.AfterInsert = [](TDbDataset &d) {
    d.SetField(QStringLiteral("data"), QDate::currentDate());
  };
  Table(adtGrupa, QStringLiteral("grupa"), QStringLiteral("grupa_id"), {"grupa_id"});
  Table(adtKontrGrupa, QStringLiteral("kontr_gr"), QStringLiteral("grup_id;kontr_id"),
        {"grup_id", "kontr_id"});
  // The linked fields are spelled differently: grupa_id in the group table, grup_id in the link
  // table.
  adtKontrGrupa.SetMaster(&adtGrupa, QStringLiteral("grupa_id"), QStringLiteral("grup_id"));
  // Has no sort order and is not in StaticTables, so OpenStaticDatasets binds it but leaves
  // opening it to others.
  Table(adtStorage, QStringLiteral("storage"), QString(), {"stor_id"});
  qDokument.SQL = QStringLiteral("select * from dokument;");
  qDokument.UpdateTable = QStringLiteral("dokument");
  qDokument.KeyFields = {QStringLiteral("dok_id")};
  // Existing documents can be edited through this dataset, but rows are neither added nor removed
  // through it.
  qDokument.AllowInsert = qDokument.AllowDelete = false;
  // The dok_id parameter has to be given a value before this dataset is opened.
  qDokBlob.SQL = QStringLiteral("select * from dokblob where dok_id=:dok_id");
  qDokBlob.UpdateTable = QStringLiteral("dokblob");
  qDokBlob.KeyFields = {QStringLiteral("dok_id")};
  // Needs subject_type set before opening. The dataset is read-only, so it names no table to write
  // to.
  qKsefInvoices.SQL =
      QStringLiteral("select * from ksef_invoices where subject_type=:subject_type");
  qKsefInvoices.KeyFields = {QStringLiteral("id")};
  qKsefInvoices.ReadOnly = true;

  // Computed and lookup fields.
  auto money = [](Currency c) { return QVariant(c.ToString()); };
  // Both price fields are worked out from the row's own cena, jestbrutto and stawkavat, so they
  // follow an edit of any of the three and are never stored. The amounts are passed on as text,
  // which keeps the decimal digits exact.
  adtTowCena.AddCalcField(QStringLiteral("CBRUTTO"), [money](const TDbDataset &d) {
    return money(CenaBrutto(ToCurrency(d.Field(QStringLiteral("cena"))),
                            d.Field(QStringLiteral("jestbrutto")).toInt() != 0,
                            ToCurrency(d.Field(QStringLiteral("stawkavat")))));
  });
  adtTowCena.AddCalcField(QStringLiteral("CNETTO"), [money](const TDbDataset &d) {
    return money(CenaNetto(ToCurrency(d.Field(QStringLiteral("cena"))),
                           d.Field(QStringLiteral("jestbrutto")).toInt() != 0,
                           ToCurrency(d.Field(QStringLiteral("stawkavat")))));
  });
  adtTowCena.AddCalcField(QStringLiteral("VAT"), [this](const TDbDataset &d) {
    const Currency rate = ToCurrency(d.Field(QStringLiteral("stawkavat")));
    // Rates are compared as Currency, so different spellings or types of the same number match. A
    // closed VAT table or an unknown rate gives a null value.
    for (int i = 0; adtVat.Active() && i < adtVat.RecordCount(); ++i)
      if (ToCurrency(adtVat.FieldAt(i, QStringLiteral("stawka"))) == rate)
        return adtVat.FieldAt(i, QStringLiteral("skrot"));
    return QVariant();
  });
  for (const auto &[name, field] :
       {std::pair{"kontr_symbol", "symbol"}, std::pair{"kontr_nazwa", "nazwa"},
        std::pair{"kontr_adres", "adres"}, std::pair{"kontr_kraj", "kraj"},
        std::pair{"kontr_nip", "nip"}, std::pair{"kontr_rabat", "rabat"}}) {
    // Before C++20 a lambda cannot capture a structured binding, so the name goes into a plain
    // variable first. It is captured by value because the lambda is called long after this loop
    // has ended.
    const QString f = QLatin1String(field);
    // The buyer's columns are looked up in the adtKontrahent copy, so they are empty while that
    // table is closed and show its data as last read.
    adtKontrGrupa.AddCalcField(QLatin1String(name), [this, f](const TDbDataset &d) {
      return Lookup(adtKontrahent, QStringLiteral("kontr_id"), d.Field(QStringLiteral("kontr_id")),
                    f);
    });
  }
  qDokument.AddCalcField(QStringLiteral("C_dok_typ_s"), [this](const TDbDataset &d) {
    // DokTypeNameOf is read when the field is evaluated, so it may be set after this module is
    // constructed.
    return QVariant(DokTypeNameOf ? DokTypeNameOf(d.Field(QStringLiteral("dok_typ")).toInt())
                                  : QString());
  });
  qDokument.AddCalcField(QStringLiteral("C_jezyk_s"), [](const TDbDataset &d) {
    static const char *names[] = {
        "Polski",    "Polski - Niemiecki", "Niemiecki", "Polski - Angielski",
        "Angielski", "Polski - Francuski", "Francuski"};
    const QVariant v = d.Field(QStringLiteral("jezyk"));
    // A null language becomes -1 and shows an empty text; taken as 0 it would show "Polski". The
    // range test also keeps other values from reading outside the array.
    const int j = v.isNull() ? -1 : v.toInt();
    return QVariant(j >= 0 && j <= 6 ? QString::fromUtf8(names[j]) : QString());
  });
  qDokument.AddCalcField(QStringLiteral("C_poterminie"), [](const TDbDataset &d) {
    // Evaluated against the current time, so the number of days can change between two readings of
    // the same row.
    return DaysOverdue(d.Field(QStringLiteral("termin")), d.Field(QStringLiteral("pozdozapl")));
  });
  for (const auto &[name, field] :
       {std::pair{"L_kontr_nazwa", "nazwa"}, std::pair{"L_kontr_symbol", "symbol"},
        std::pair{"L_kontr_nip", "nip"}}) {
    const QString f = QLatin1String(field);
    qDokument.AddCalcField(QLatin1String(name), [this, f](const TDbDataset &d) {
      return Lookup(adtKontrahent, QStringLiteral("kontr_id"), d.Field(QStringLiteral("kontr_id")),
                    f);
    });
  }
  // Both fields show the same example text of the row's scheme; only their captions differ.
  for (const char *name : {"C_tymczasowy", "C_przyklad"})
    adtNumer.AddCalcField(QLatin1String(name),
                          [](const TDbDataset &d) { return QVariant(SchemeOf(d).ExampleText()); });

  // Captions.
  auto labels = [](TDbDataset &d, std::initializer_list<std::pair<const char *, const char *>> l) {
    // The texts are decoded as UTF-8 because the captions contain Polish letters.
    for (const auto &[f, t] : l)
      d.DisplayLabels.insert(QString::fromUtf8(f), QString::fromUtf8(t));
  };
  labels(qTowar, {{"towar_id", "ID"},
                  {"symbol", "Symbol"},
                  {"nazwa", "Nazwa towaru / usługi"},
                  {"gtu", "Kod GTU"},
                  {"pkwiu", "PKWIU"},
                  {"jm", "Jednostka miary"},
                  {"ilosc", "Ilość"},
                  {"limit", "Limit"},
                  {"data", "Data dodania"}});
  labels(adtTowCena, {{"cena_id", "ID ceny"},
                      {"towar_id", "ID towaru"},
                      {"waluta", "Waluta"},
                      {"cena", "Cena"},
                      {"jestbrutto", "Jest brutto"},
                      {"stawkavat", "Stawka VAT"},
                      {"opis", "Opis"},
                      {"CBRUTTO", "Cena brutto"},
                      {"CNETTO", "Cena netto"},
                      {"VAT", "Stawka VAT"}});
  labels(adtTowNazwa, {{"towar_id", "ID towaru"}, {"jezyk", "Język"}, {"nazwa", "Nazwa"}});
  labels(adtJM, {{"jm_id", "ID"}, {"tekst", "Treść"}});
  labels(adtWaluta, {{"oznaczenie", "Kod"},
                     {"nazwa", "Nazwa"},
                     {"symbol", "Symbol"},
                     {"format", "Format dodatni"},
                     {"negformat", "Format ujemny"},
                     {"thousandsep", "Separator tysięcy"},
                     {"decimalsep", "Separator dziesiętny"}});
  labels(adtVat,
         {{"stawka", "Stawka"}, {"enabled", "Aktywna"}, {"skrot", "Skrót"}, {"opis", "Opis"}});
  labels(adtBank, {{"nazwa", "Nazwa konta"},
                   {"bank", "Nazwa banku"},
                   {"konto", "Numer rachunku"},
                   {"swift", "Kod SWIFT"},
                   {"opis", "Opis konta"}});
  labels(adtUwaga, {{"uwaga_id", "ID"}, {"typ", "Typ"}, {"tekst", "Treść"}});
  labels(adtNumer, {{"num_id", "ID"},
                    {"symbol", "Symbol"},
                    {"opis", "Opis"},
                    {"dok_typ", "Typ dokumentu"},
                    {"prefix", "Przedrostek"},
                    {"numer", "Numer"},
                    {"size", "Rozmiar pola Numer"},
                    {"sufix", "Przyrostek"},
                    {"last_month_num", "Numer z ostatniego miesiąca"},
                    {"C_tymczasowy", "Tymczasowy Numer"},
                    {"C_przyklad", "Następny nowy dokument"}});
  labels(adtFormaPlatn, {{"forma_id", "ID"}, {"tekst", "Treść"}});
  labels(adtKontrahent, {{"kontr_id", "ID"},
                         {"symbol", "Symbol"},
                         {"nazwa", "Nazwa"},
                         {"adres", "Adres"},
                         {"kod", "Kod pocztowy"},
                         {"miejscowosc", "Miejscowość"},
                         {"kraj", "Kraj"},
                         {"nip", "NIP"},
                         {"osoba", "Osoba kontaktowa"},
                         {"telefon", "Telefon"},
                         {"fax", "Fax"},
                         {"email", "E-mail"},
                         {"data", "Data dodania"},
                         {"rabat", "Rabat"},
                         {"termin", "Termin płatności"},
                         {"konto", "Konto bankowe"},
                         {"stronawww", "Strona WWW"},
                         {"uwagi", "Uwagi"}});
  labels(adtGrupa,
         {{"grupa_id", "ID"}, {"nazwa", "Nazwa"}, {"uwagi", "Uwagi"}, {"data", "Data dodania"}});
  labels(adtKontrGrupa, {{"kontr_id", "ID kontr."},
                         {"kontr_symbol", "Symbol"},
                         {"kontr_nazwa", "Nazwa"},
                         {"kontr_adres", "Adres"},
                         {"kontr_kraj", "Kraj"},
                         {"kontr_nip", "NIP"},
                         {"kontr_rabat", "Rabat"}});
  labels(adtStorage, {{"symbol", "Symbol"},
                      {"currency", "Waluta"},
                      {"description", "Opis"},
                      {"address", "Adres"},
                      {"added", "Utworzono"},
                      {"added_by", "Utworzył"}});
  labels(qDokument, {{"dok_id", "ID"},
                     {"dok_typ", "Typ"},
                     {"C_dok_typ_s", "Typ dokumentu"},
                     {"C_jezyk_s", "Język"},
                     {"numer", "Numer"},
                     {"waluta", "Waluta"},
                     {"datawyst", "Data wystawienia"},
                     {"datasprz", "Data sprzedaży"},
                     {"dozaplaty", "Do zapłaty"},
                     {"pozdozapl", "Pozostało"},
                     {"waluta_b", "Waluta B"},
                     {"dozaplaty_b", "Do zapłaty B"},
                     {"pozdozapl_b", "Pozostało B"},
                     {"data_dost_dok", "Data dostarczenia dokumentu"},
                     {"termin", "Termin"},
                     {"kontr_id", "ID nabywcy"},
                     {"L_kontr_nazwa", "Nazwa kontrahenta"},
                     {"L_kontr_symbol", "Symbol kontrahenta"},
                     {"L_kontr_nip", "NIP kontrahenta"},
                     {"guid", "GUID"},
                     {"C_poterminie", "Dni po terminie"}});
  // Hidden fields stay in the dataset and can still be read: dok_typ and jezyk feed C_dok_typ_s
  // and C_jezyk_s, which are shown in their place.
  for (const char *f : {"user_id", "dok_typ", "jezyk", "num_num", "num_rok_mies", "waluta_b",
                        "dozaplaty_b", "pozdozapl_b"})
    qDokument.HiddenFields.insert(QLatin1String(f));
  labels(qKsefInvoices, {{"id", "ID"},
                         {"acquisition_date", "Data pozyskania"},
                         {"buyer_identifier_type", "Typ ident. nabywcy"},
                         {"buyer_identifier_value", "Ident. nabywcy"},
                         {"buyer_name", "Nazwa nabywcy"},
                         {"currency", "Waluta"},
                         {"gross_amount", "Brutto"},
                         {"has_attachment", "Posiada załącznik"},
                         {"hash_of_corrected_invoice", "Hash faktury korygowanej"},
                         {"invoice_hash", "Hash faktury"},
                         {"invoice_number", "Numer faktury"},
                         {"invoice_type", "Typ faktury"},
                         {"invoicing_date", "Data fakturowania"},
                         {"invoicing_mode", "Tryb"},
                         {"issue_date", "Data wystawienia"},
                         {"ksef_number", "Numer KSeF"},
                         {"net_amount", "Netto"},
                         {"permanent_storage_date", "Data utrwalenia"},
                         {"seller_name", "Nazwa sprzedawcy"},
                         {"seller_nip", "NIP sprzedawcy"},
                         {"vat_amount", "VAT"},
                         {"created_at", "Utworzono"},
                         {"authorized_subject_name", "Nazwa podmiotu upoważnionego"},
                         {"authorized_subject_nip", "NIP podmiotu upoważnionego"},
                         {"authorized_subject_role", "Rola podmiotu upoważnionego"},
                         {"form_code_schema_version", "Wersja schemy"},
                         {"form_code_system_code", "Kod systemowy"},
                         {"form_code_value", "Kod formularza"},
                         {"is_self_invoicing", "Samofakturowanie"},
                         {"third_subject_identifier_types", "Typy ident. podmiotów trzecich"},
                         {"third_subject_identifier_values", "Ident. podmiotów trzecich"},
                         {"third_subject_names", "Nazwy podmiotów trzecich"},
                         {"third_subject_roles", "Role podmiotów trzecich"},
                         {"subject_type", "Typ podmiotu"}});
  for (const char *f : {"acquisition_date", "authorized_subject_name", "authorized_subject_nip",
                        "authorized_subject_role", "buyer_identifier_type",
                        "form_code_schema_version", "form_code_system_code", "form_code_value",
                        "hash_of_corrected_invoice", "invoicing_date", "created_at",
                        // The same in every row: the window shows one side at a time.
                        "subject_type"})
    qKsefInvoices.HiddenFields.insert(QLatin1String(f));
}

QList<TDbDataset *> TAppDataModule::StaticTables()
{
  // Where a master and its detail are both listed, the master comes first: adtJM before adtJML,
  // adtFormaPlatn before adtFormaPlatnL, adtGrupa before adtKontrGrupa. Keep that order when
  // adding tables. The master of adtTowCena and adtTowNazwa, qTowar, is opened separately.
  return {&adtJM,       &adtJML,        &adtWaluta,     &adtVat,         &adtBank,
          &adtUwaga,    &adtNumer,      &adtFormaPlatn, &adtFormaPlatnL, &adtTowCena,
          &adtTowNazwa, &adtKontrahent, &adtGrupa,      &adtKontrGrupa};
}

void TAppDataModule::OpenStaticDatasets()
{
  LogInfo(KSource, QStringLiteral("OpenStaticDatasets started."));
  TDbConnection *c = FManager ? &FManager->MainADConnection : nullptr;
  // Done before the connection is tested, so without a manager the datasets are detached from any
  // former connection.
  for (TDbDataset *d : StaticTables())
    d->Connection = c;
  for (TDbDataset *d : {&qTowar, &adtStorage, &qDokument, &qDokBlob, &qKsefInvoices})
    d->Connection = c;
  if (!c || !c->Connected())
    return;
  // Switched off for the loading and not switched on again here; OpenTowarDatasetAndFilter does it
  // for qTowar and the translation helpers for the tables they use.
  for (TDbDataset *d : StaticTables())
    d->DataSourceEnabled = false;
  qTowar.DataSourceEnabled = false;
  try {
    for (TDbDataset *d : StaticTables()) {
      if (d == &adtKontrahent)
        LogInfo(KSource, QStringLiteral("OpenStaticDatasets: adtKontrahent"));
      // Closing first makes a repeated call read each table again.
      d->Close();
      d->Open();
    }
  } catch (...) {
    LogInfo(KSource, QStringLiteral("OpenStaticDatasets failed."));
    // Also calls OnStaticDatasetsClosed, so the layers above are told of a close although the
    // opening never finished. The original exception then goes on to the caller.
    CloseStaticDatasets();
    throw;
  }
  // Called outside the try block: an exception from this hook does not close the tables opened
  // above.
  if (OnStaticDatasetsOpened)
    OnStaticDatasetsOpened(*c);
  LogInfo(KSource, QStringLiteral("OpenStaticDatasets finished."));
}

void TAppDataModule::CloseStaticDatasets()
{
  for (TDbDataset *d : StaticTables())
    d->Close();
  // Closed here although it is opened elsewhere. qTowar, qDokument, qDokBlob and qKsefInvoices are
  // not touched by this method.
  adtStorage.Close();
  // Called each time, even when no table was open, so the hook must cope with repeated calls.
  if (OnStaticDatasetsClosed)
    OnStaticDatasetsClosed();
}

bool TAppDataModule::DokumentExists(const std::vector<TFilterRecord> &Filter)
{
  const TFilterClause clause = BuildFilterClause(Filter);
  // Whatever result qDokument showed before is given up, as the connection, SQL and parameters are
  // all replaced. The values of the conditions travel as parameters beside the SQL text.
  qDokument.Close();
  qDokument.Connection = &Connection();
  qDokument.SQL = QStringLiteral("select * from dokument ") + clause.Sql;
  qDokument.Params = clause.Params;
  qDokument.Open();
  return !qDokument.IsEmpty();
}

void TAppDataModule::OpenTowarDatasetAndFilter(const QString &filterText, qint64 TowarId,
                                               qint64 StoreId)
{
  qTowar.Close();
  // Parameters and filter of the previous call are cleared first; a search text left over would
  // hide rows of the new result.
  qTowar.Connection = &Connection();
  qTowar.Params.clear();
  qTowar.Filter = nullptr;
  qTowar.SetFiltered(false);
  // Both ids are needed for the stock query. A store without an item falls through to the whole
  // catalogue, and the store is then ignored.
  if (StoreId > 0 && TowarId > 0) {
    const bool mysql = Connection().DriverBaseId() == QLatin1String("MySQL");
    // Counts only lots with stock left: quantities 2, 0 and 3 give _items 2 and _quantity 5. An
    // item without stock in the store yields no row at all, because the grouped stock is the left
    // side of the join.
    qTowar.SQL =
        QStringLiteral("select towar.*, _quantity, _items from (select prod_id, count(*) as "
                       "_items, CAST(sum(quantity) as %1) as _quantity from storeprod where "
                       "stor_id=:s and prod_id=:t and quantity>0 group by prod_id) as spg left "
                       "join towar on spg.prod_id=towar.towar_id")
            .arg(mysql ? QStringLiteral("DOUBLE") : QStringLiteral("REAL"));
    qTowar.Params = {{QStringLiteral("s"), StoreId}, {QStringLiteral("t"), TowarId}};
  } else if (TowarId <= 0) {
    // Names ilosc _quantity, so the quantity is found under one name in all three queries. The
    // _items column exists only in the store query.
    qTowar.SQL = QStringLiteral("select *, ilosc as _quantity from towar");
    const QString text = filterText.toUpper();
    // The filter captures the upper-cased text by value, because it keeps running on qTowar after
    // this method returns.
    if (!text.isEmpty()) {
      // Matched as plain text: quotes, "%" and "_" stand for themselves.
      qTowar.Filter = [text](const TDbDataset &d) {
        for (const char *f : {"nazwa", "symbol", "pkwiu"})
          if (d.Field(QLatin1String(f)).toString().toUpper().contains(text))
            return true;
        return false;
      };
      qTowar.SetFiltered(true);
    }
  } else {
    qTowar.SQL = QStringLiteral("select *, ilosc as _quantity from towar where towar_id=:t");
    qTowar.Params = {{QStringLiteral("t"), TowarId}};
  }
  // Prices and names are prepared before qTowar opens, so they already fit the item or the
  // catalogue when it becomes current.
  ReadTowarDetails(*this, TowarId);
  qTowar.DataSourceEnabled = true;
  qTowar.Open();
  qTowar.First();
}

void ReadTowarDetails(TAppDataModule &App, qint64 TowarId)
{
  // One goods item's prices and names are read each time it is taken,
  // through the goods index, so another workstation's prices reach the
  // document; the whole catalogue's when their table changed since.
  const struct
  {
    TDbDataset *Ds;
    const char *Order;
  } details[] = {{&App.adtTowCena, "towar_id, cena_id"}, {&App.adtTowNazwa, "towar_id, jezyk"}};
  // For one item the SQL sorts by a comma-separated list, unlike the semicolons of
  // IndexFieldNames. For the catalogue the SQL is empty.
  for (const auto &d : details) {
    const QString sql = TowarId > 0
                            ? QStringLiteral("select * from %1 where towar_id = :t order by %2")
                                  .arg(d.Ds->TableName, QLatin1String(d.Order))
                            : QString();
    // For the catalogue a dataset is closed only when it still holds a single item's query or
    // another connection. Otherwise it stays as it is, and ReadIfChanged can spare the reading.
    if (TowarId > 0 || d.Ds->SQL != sql || d.Ds->Connection != &App.Connection()) {
      d.Ds->Close();
      d.Ds->Connection = &App.Connection();
      d.Ds->SQL = sql;
      d.Ds->Params.clear();
      if (TowarId > 0)
        d.Ds->Params = {{QStringLiteral("t"), TowarId}};
    }
    if (TowarId > 0)
      d.Ds->Open();
    else
      ReadIfChanged(*d.Ds);
  }
}

bool TAppDataModule::AddTowNazwa(const QString &aNazwa, qint64 TowID, int aLang)
{
  // Language 0 is Polish, whose name is kept in towar itself, so it gets no row here. A blank name
  // is skipped as well, and false tells the caller that nothing was added.
  if (aLang == 0 || ColumnTextIsBlank(QStringLiteral("tow_nazwa"), QStringLiteral("nazwa"), aNazwa))
    return false;
  // Inserts without looking for an existing row, so it suits goods just created; AddTowarTransl is
  // the method that updates a translation already there.
  Connection().ExecSQL(
      QStringLiteral("insert into tow_nazwa (towar_id, jezyk, nazwa) values (:t, :j, :n)"),
      {{QStringLiteral("t"), TowID},
       {QStringLiteral("j"), LangCode(aLang)},
       {QStringLiteral("n"), aNazwa}});
  // The row was written by direct SQL, past the dataset, whose copy would otherwise not show it.
  if (adtTowNazwa.Active())
    adtTowNazwa.Refresh();
  return true;
}

void TAppDataModule::AddTowCena(Currency aCena, qint64 TowID, bool IsBrutto, const QString &aWaluta,
                                Currency aStawka)
{
  const QVariant cena = ColumnNumber(QStringLiteral("tow_cena"), QStringLiteral("cena"), aCena),
                 stawka =
                     ColumnNumber(QStringLiteral("tow_cena"), QStringLiteral("stawkavat"), aStawka);
  // The bounds are tested on the converted values before the insert, so a price or rate the column
  // cannot hold raises here. In AddTowar that undoes the goods row too.
  CheckColumnBounds(QStringLiteral("tow_cena"), QStringLiteral("cena"), cena);
  CheckColumnBounds(QStringLiteral("tow_cena"), QStringLiteral("stawkavat"), stawka);
  Connection().ExecSQL(
      QStringLiteral("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values "
                     "(:t, :c, :b, :w, :s)"),
      {{QStringLiteral("t"), TowID},
       {QStringLiteral("c"), cena},
       {QStringLiteral("b"), IsBrutto},
       {QStringLiteral("w"), aWaluta},
       {QStringLiteral("s"), stawka}});
  if (adtTowCena.Active())
    adtTowCena.Refresh();
}

namespace {
// The text cut to Size characters as the server counts them (code points),
// never between the halves of a pair.
QString CutToColumn(const QString &Text, int Size)
{
  // Walks in UTF-16 units while counting code points. With Size 2 and an "A", a character stored
  // as a surrogate pair and a "B", the position goes to 1 and then 3, so the pair stays whole and
  // only "B" is cut. A Size of 0 or less gives an empty text.
  qsizetype at = 0;
  for (int n = 0; n < Size && at < Text.size(); ++n)
    at += Text[at].isHighSurrogate() && at + 1 < Text.size() ? 2 : 1;
  return Text.left(at);
}
} // namespace

void TAppDataModule::AddTowar(TAppTowar &aTowar, const QString &aWaluta, int aLang)
{
  // An id of 0 or more means the line already has its goods, so calling again for the same line
  // adds nothing.
  if (aTowar.TowID >= 0)
    return;
  TDbConnection &c = Connection();
  // A text wider than its column is cut to it, on both engines alike (SQLite
  // would keep it whole, the server refuse it): the goods get what fits and
  // the user is told; the document keeps all.
  const QString table = QStringLiteral("towar");
  QString symbol = ColumnText(table, QStringLiteral("symbol"), aTowar.Symbol),
          pkwiu = ColumnText(table, QStringLiteral("pkwiu"), aTowar.PKWIU),
          jm = ColumnText(table, QStringLiteral("jm"), aTowar.JM1);
  QStringList cut;
  const struct
  {
    QString *Text;
    const char *Column, *Label;
  } columns[] = {
      {&symbol, "symbol", "symbol"}, {&jm, "jm", "jednostka miary"}, {&pkwiu, "pkwiu", "PKWiU"}};
  // The loop changes the local copies through their pointers; aTowar itself keeps the full texts.
  for (const auto &col : columns) {
    const int size = ColumnLength(table, QLatin1String(col.Column));
    // A column without a length limit, or a text that fits, is left alone and adds no line to the
    // notice.
    if (size <= 0 || ColumnLengthError(table, QLatin1String(col.Column), *col.Text).isEmpty())
      continue;
    *col.Text = CutToColumn(*col.Text, size);
    cut << QStringLiteral("%1 (najwyżej %2 znaków): „%3”")
               .arg(QString::fromUtf8(col.Label))
               .arg(size)
               .arg(*col.Text);
  }
  try {
    // After a lock conflict the body can run again from its start, so it reopens the catalogue and
    // begins its own transaction each time and takes nothing over from a failed attempt.
    RunRetryingLockConflicts(c, [&] {
      // Opens the whole catalogue without a filter, as the Append below needs qTowar open.
      OpenTowarDatasetAndFilter(QString(), -1, -1);
      c.StartTransaction();
      try {
        qTowar.Append();
        qTowar.SetField(QStringLiteral("symbol"), symbol);
        qTowar.SetField(QStringLiteral("nazwa"), aTowar.Nazwa1);
        qTowar.SetField(QStringLiteral("usluga"), aTowar.IsService);
        qTowar.SetField(QStringLiteral("pkwiu"), pkwiu);
        qTowar.SetField(QStringLiteral("jm"), jm);
        qTowar.SetField(QStringLiteral("data"), QDate::currentDate());
        qTowar.SetField(QStringLiteral("gtu"), aTowar.GTU);
        qTowar.Post();
        // The key of the new row is known only after Post, and the name and price rows need it.
        const qint64 id = qTowar.PostedKey().value(0).toLongLong();
        AddTowNazwa(aTowar.Nazwa2, id, aLang);
        AddTowCena(aTowar.Cena, id, aTowar.IsCenaBrutto, aWaluta, aTowar.StawkaVat);
        c.Commit();
        // Set only after the commit, so the line never carries the id of a row that was rolled
        // back.
        aTowar.TowID = id;
      } catch (...) {
        // A failure of the rollback itself is swallowed, so that the first error is the one that
        // reaches the retry and the message.
        try {
          c.Rollback();
        } catch (const std::exception &) {
        }
        // Cancel drops a row still being entered; the refresh after it removes a row that was
        // posted but has been rolled back in the database.
        qTowar.Cancel();
        try {
          qTowar.Refresh();
        } catch (const std::exception &) {
        }
        throw;
      }
    });
  } catch (const std::exception &e) {
    aTowar.TowID = -1;
    // Broken off for another user's locks inside the caller's transaction:
    // the caller runs it again whole, this goods item with it.
    const auto *d = dynamic_cast<const EDatabaseError *>(&e);
    // A transaction still open at this point is the caller's, since the one started above has been
    // rolled back.
    if (d && c.IsLockConflict(*d) && c.InTransaction())
      throw;
    // The document goes on without the goods: said once it stands.
    NoticeWhenCommitted(QStringLiteral("Nie udało się dodać towaru „%1” do tabeli towarów. \r\n")
                                .arg(aTowar.Nazwa1) +
                            DbErrorText(e),
                        TMsgDlgType::mtWarning);
    // Returns normally after a failure; a caller that needs the goods has to look at TowID.
    return;
  }
  if (cut.isEmpty())
    return;
  NoticeWhenCommitted(
      QStringLiteral("Towar „%1” dodano do tabeli towarów ze skróconymi polami (w dokumencie "
                     "pozostają w całości):\r\n")
              .arg(aTowar.Nazwa1) +
          cut.join(QStringLiteral("\r\n")),
      TMsgDlgType::mtInformation);
}

void TAppDataModule::ShowNotice(const QString &Text, TMsgDlgType Type)
{
  // Without a message callback the text goes to ShowErrorMessage and Type is not used.
  if (FManager && FManager->ShowMessageCallback)
    FManager->ShowMessageCallback(Text, Type);
  else
    ShowErrorMessage(Text);
}

void TAppDataModule::NoticeWhenCommitted(const QString &Text, TMsgDlgType Type)
{
  TDbConnection &c = Connection();
  // With no transaction open there is no commit to wait for, so the text is shown at once.
  if (!c.InTransaction()) {
    ShowNotice(Text, Type);
    return;
  }
  // One box for the transaction: the list lives while its showing waits,
  // and a rollback that drops the showing drops the list.
  if (std::shared_ptr<QStringList> pending = FPendingNotices.lock()) {
    pending->append(Text);
    return;
  }
  // The member holds only a weak pointer and the commit callback the lasting one. Once the
  // callback has run or been dropped, lock() finds nothing and the next transaction starts a fresh
  // list.
  auto pending = std::make_shared<QStringList>(QStringList{Text});
  FPendingNotices = pending;
  // The box takes the type of the transaction's first notice; for those appended later only the
  // text is used.
  c.WhenCommitted(
      [this, pending, Type] { ShowNotice(pending->join(QStringLiteral("\r\n\r\n")), Type); });
}

void TAppDataModule::AddTowarTransl(qint64 TowID, const QString &Jezyk, const QString &Tekst)
{
  if (ColumnTextIsBlank(QStringLiteral("tow_nazwa"), QStringLiteral("nazwa"), Tekst))
    return;
  // Opening by id also restricts adtTowNazwa to this item, which is why the search by language
  // alone is enough below.
  OpenTowarDatasetAndFilter(QString(), TowID, -1);
  if (!qTowar.Locate(QStringLiteral("towar_id"), TowID)) {
    qTowar.Close();
    throw Exception(
        QStringLiteral("Nie można dopisać tłumaczenia nazwy towaru. Towar nie istnieje"));
  }
  // Gives up any entry left unposted in the dataset before it moves to another row.
  adtTowNazwa.Cancel();
  // An existing translation in the language is overwritten, so repeated calls keep one row for
  // each language.
  if (adtTowNazwa.Locate(QStringLiteral("jezyk"), Jezyk)) {
    adtTowNazwa.Edit();
    adtTowNazwa.SetField(QStringLiteral("nazwa"), Tekst);
  } else {
    adtTowNazwa.Append();
    adtTowNazwa.SetField(QStringLiteral("towar_id"), TowID);
    adtTowNazwa.SetField(QStringLiteral("jezyk"), Jezyk);
    adtTowNazwa.SetField(QStringLiteral("nazwa"), Tekst);
  }
  adtTowNazwa.Post();
  qTowar.Close();
}

qint64 TAppDataModule::AddKontrahent(TAppKontrahent &aKontr)
{
  TDbDataset &k = adtKontrahent;
  if (!k.Active()) {
    k.Connection = &Connection();
    k.Open();
  }
  // A filter left on by a window would hide buyers from the search below, and they would be taken
  // as missing.
  k.SetFiltered(false);
  // A positive id is looked up, a negative one means a new buyer. An id of 0 meets neither
  // condition and is returned unchanged.
  if (aKontr.ID > 0) {
    // A buyer added since the copy was read (by another workstation) is
    // found in the table by its id, and the copy read again: never added twice.
    bool held = k.Locate(QStringLiteral("kontr_id"), aKontr.ID);
    if (!held && Connection()
                         .ExecSQLScalar(QStringLiteral("select count(*) from kontrahent where "
                                                       "kontr_id = :i"),
                                        {{QStringLiteral("i"), aKontr.ID}})
                         .toInt() > 0) {
      k.Refresh();
      held = k.Locate(QStringLiteral("kontr_id"), aKontr.ID);
    }
    // For a known buyer only the name, address and country are written; the NIP and discount in
    // the table stay as they are.
    if (held) {
      k.Edit();
      k.SetField(QStringLiteral("nazwa"), aKontr.Name);
      k.SetField(QStringLiteral("adres"), aKontr.Address);
      k.SetField(QStringLiteral("kraj"), aKontr.CountryCode);
      k.Post();
    } else {
      // The id is no longer in the table, so the buyer is treated as new and goes through the
      // adding step below.
      aKontr.ID = -1;
    }
  }
  // A buyer without a name or an address is not added, and the method then returns the negative
  // id.
  if (aKontr.ID < 0 && !aKontr.Name.isEmpty() && !aKontr.Address.isEmpty()) {
    k.Append();
    // The symbol is a short name, cut to its column: a longer buyer name
    // would refuse the whole document.
    k.SetField(
        QStringLiteral("symbol"),
        CutToColumn(ColumnText(QStringLiteral("kontrahent"), QStringLiteral("symbol"), aKontr.Name),
                    ColumnLength(QStringLiteral("kontrahent"), QStringLiteral("symbol"))));
    k.SetField(QStringLiteral("nazwa"), aKontr.Name);
    k.SetField(QStringLiteral("adres"), aKontr.Address);
    k.SetField(QStringLiteral("kraj"), aKontr.CountryCode);
    k.SetField(QStringLiteral("nip"), aKontr.NIP);
    k.SetField(QStringLiteral("rabat"),
               ColumnNumber(QStringLiteral("kontrahent"), QStringLiteral("rabat"), aKontr.Rabat));
    k.Post();
    // The new id is written back to aKontr, so a second call with the same record updates the
    // buyer and does not add it again.
    aKontr.ID = k.PostedKey().value(0).toLongLong();
  }
  return aKontr.ID;
}

QString TAppDataModule::GetKontrahentEmail(qint64 ID)
{
  // Reads the table and not the adtKontrahent copy, so an address saved at another workstation is
  // seen. An unsaved buyer, a missing row and an empty column all give an empty text.
  if (ID <= 0)
    return QString();
  return Connection()
      .ExecSQLScalar(QStringLiteral("select email from kontrahent where kontr_id = :i"),
                     {{QStringLiteral("i"), ID}})
      .toString();
}

void TAppDataModule::SetKontrahentEmail(qint64 ID, const QString &Email)
{
  // Refused here in Polish, alike on both engines, not by the server.
  CheckColumnLength(QStringLiteral("kontrahent"), QStringLiteral("email"), Email);
  Connection().ExecSQL(QStringLiteral("update kontrahent set email = :e where kontr_id = :i"),
                       {{QStringLiteral("e"),
                         ColumnText(QStringLiteral("kontrahent"), QStringLiteral("email"), Email)},
                        {QStringLiteral("i"), ID}});
  // The update went past the dataset, so its copy is read again to show the new address.
  if (adtKontrahent.Active())
    adtKontrahent.Refresh();
}

void TAppDataModule::GetAllWal(QStringList &Strings)
{
  Strings.clear();
  TDbQuery q(&Connection());
  q.SetSQL(QStringLiteral("select oznaczenie, nazwa from waluta order by oznaczenie"));
  for (q.Open(); !q.Eof(); q.Next())
    Strings << q.Field(0).toString() + QStringLiteral(" (") + q.Field(1).toString() +
                   QLatin1Char(')');
}

QString TAppDataModule::GetJMTranslation(const QString &JM_PL, int Lang)
{
  adtJM.DataSourceEnabled = true;
  // Works in two steps: the Polish text gives the unit's id, then the id and the language code
  // give the translation. A negative id means the unit is not in the dictionary, and a missing
  // translation also ends as an empty text.
  const qint64 id =
      StoredDictTextId(Connection(), QStringLiteral("jm"), QStringLiteral("jm_id"), JM_PL);
  if (id < 0)
    return QString();
  return Connection()
      .ExecSQLScalar(QStringLiteral("select tekst from jml where jm_id = :i and jezyk = :j"),
                     {{QStringLiteral("i"), id}, {QStringLiteral("j"), LangCode(Lang)}})
      .toString();
}

QString TAppDataModule::GetTowNazwaTranslation(int Lang)
{
  adtTowNazwa.DataSourceEnabled = true;
  const QString code = LangCode(Lang);
  // Searches the rows adtTowNazwa holds at the moment, so the goods item must have been opened
  // before. Codes are compared without letter case, and a closed dataset gives an empty text.
  for (int i = 0; adtTowNazwa.Active() && i < adtTowNazwa.RecordCount(); ++i)
    if (adtTowNazwa.FieldAt(i, QStringLiteral("jezyk"))
            .toString()
            .compare(code, Qt::CaseInsensitive) == 0)
      return adtTowNazwa.FieldAt(i, QStringLiteral("nazwa")).toString();
  return QString();
}

void TAppDataModule::LinkTowarToGroup(qint64 id, qint64 group)
{
  TDbConnection &c = Connection();
  try {
    // The existence test, the link test and the insert share one transaction, which may be run
    // again whole after a lock conflict. A link already there is left alone, so linking twice does
    // no harm.
    RunRetryingTransaction(c, [&] {
      const TDbParams p = {{QStringLiteral("gid"), group}, {QStringLiteral("tid"), id}};
      // Never a link to goods that do not exist (an id of 0 read from a
      // row that was not the new one).
      if (c.ExecSQLScalar(QStringLiteral("select COUNT(*) from towar where towar_id=:tid"), p)
              .toInt() == 0)
        throw Exception(QStringLiteral("W tabeli towarów nie ma towaru o ID %1.").arg(id));
      if (c.ExecSQLScalar(QStringLiteral("select COUNT(*) from towar_towgrupa where "
                                         "towgr_id=:gid and towar_id=:tid"),
                          p)
              .toInt() == 0)
        c.ExecSQL(QStringLiteral("insert into towar_towgrupa (towgr_id, towar_id) values (:gid, "
                                 ":tid)"),
                  p);
    });
  } catch (const std::exception &e) {
    // Also catches the missing-goods exception thrown above, so its text follows this opening
    // sentence.
    throw Exception(QStringLiteral("Nie udało się przypisać towaru do grupy towarowej. ") +
                    DbErrorText(e));
  }
}

void TAppDataModule::AutoUpdateEmptySymbolInTableRowNumer(TDbDataset &aDataset)
{
  // A closed or empty dataset and a row that already has a symbol are left unchanged, without
  // entering edit mode.
  if (!aDataset.Active() || aDataset.IsEmpty() ||
      !aDataset.Field(QStringLiteral("symbol")).toString().isEmpty())
    return;
  // Gives one row the same texts as AutoUpdateEmptySymbolsInTableNumer gives the whole table, but
  // through the dataset, so the row on screen changes too.
  const int typ = aDataset.Field(QStringLiteral("dok_typ")).toInt();
  aDataset.Edit();
  if (typ != 0) {
    aDataset.SetField(QStringLiteral("symbol"), DefaultSchemeSymbol(typ));
    aDataset.SetField(QStringLiteral("opis"), QStringLiteral("Automatycznie utworzona numeracja"));
  } else {
    // The name is built from the row's own num_id, so 12 gives "Użytkownika [12]"; the row needs
    // its id before this call.
    aDataset.SetField(QStringLiteral("symbol"),
                      QStringLiteral("Użytkownika [%1]")
                          .arg(aDataset.Field(QStringLiteral("num_id")).toLongLong()));
  }
  aDataset.Post();
}
