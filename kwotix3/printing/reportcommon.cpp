/*
 * Builds two printed reports, unpaid documents grouped by contractor and a sales summary, with
 * ReportKind choosing between them. PrepareReport registers the variables, lays out the bands and
 * starts the engine, which then walks the data sources through the handlers set in WireSources.
 * The handlers share one query and read its current row, so they must save what they need before
 * moving it on. Sums are gathered during the walk and are complete only once the rows they cover
 * have been passed. A name in square brackets in a layout has to match a registered variable and a
 * branch in the function that supplies its value.
 */
#include "printing/reportcommon.h"

#include "core/dokbuyer.h"
#include "core/formatsettings.h"
#include "core/helpers.h"
#include "core/storedmoney.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/vatratenames.h"
#include "platform/dbdataset.h"
#include "printing/documentprintlayout.h"
#include "printing/repsprzedaz.h"
#include "shell/applog.h"
#include "shell/messagedlg.h"

#include <algorithm>

// The options of the report are globals read during layout and printing, so they have to be set
// before PrepareReport and left alone until it ends.
int ReportKind = 0;
// Also written here: the sales source sets it to 1 on its first row and raises it at each step.
int ReportRowCount = 0;
QDate ReportFromDate, ReportToDate;
bool ReportOnlyUnpaid = false, ReportBySaleDate = false, ReportShowVatColumn = false;
int ReportCountryFilter = 0;

namespace {

const QString KPLN = QStringLiteral("PLN");
// Printed in a cell in place of an amount that could not be worked out: this one when the document
// could not be opened, the next when it has no exchange rate.
const QString KError = QStringLiteral("#Błąd#");
const QString KNoRate = QStringLiteral("#Brak kursu#");
const QString KSource = QStringLiteral("kwotix3.ReportCommon");

// Formats by the currency settings in force at the moment. They are kept at PLN outside AmountIn,
// so a direct call is right for złoty amounts alone.
QString Amount(Currency c)
{
  return FormatAmount(c, true, true, false);
}

// An amount in a currency's own format; the PLN format is put back after.
QString AmountIn(const QString &Waluta, Currency c)
{
  ChangeLocales(Waluta);
  const QString s = Amount(c);
  ChangeLocales(KPLN);
  return s;
}

} // namespace

// The report and its sources are children of this object and go with it. The names given to the
// sources matter: RegisterVariables ties variables to them through objectName().
TReportCommon::TReportCommon(QObject *parent) : QObject(parent)
{
  vrReport1 = new TvrReport(this);
  vrReport1->Title = QStringLiteral("Raport");
  auto source = [this](const char *name) { return new TvrUserDataset(this, QLatin1String(name)); };
  dtsDokument = source("dtsDokument");
  dtsKontrahent = source("dtsKontrahent");
  dtsSprzedaz = source("dtsSprzedaz");
  dtsSprzWaluty = source("dtsSprzWaluty");
  dtsSprzStawki = source("dtsSprzStawki");
  // Serves the variables registered without a data source, such as titles, dates and totals.
  vrReport1->OnGetValue = [this](const QString &name, QString &value) {
    value = ReportValue(name);
  };
  WireSources();
}

TReportCommon::~TReportCommon() = default;

QString TReportCommon::Title(int Kind)
{
  switch (Kind) {
  case 0:
    return QStringLiteral("Niezapłacone dokumenty");
  case 1:
    return QStringLiteral("Braki w magazynie");
  case 2:
    return QStringLiteral("Zestawienie sprzedaży");
  default:
    return QString();
  }
}

// The two sets are emptied so that each run reports a broken document or a missing rate once
// again. The PLN format is set before anything is printed, because Amount depends on it.
void TReportCommon::PrepareReport()
{
  FReported.clear();
  FRateLogged.clear();
  RegisterVariables();
  ChangeLocales(KPLN);
  BuildReportLayout();
  vrReport1->ShowReport(ReportRowCount);
}

void TReportCommon::RegisterVariables()
{
  TvrVariables &v = vrReport1->Variables();
  v.Clear();
  // The variable and the field of the source bear the same name, so the handlers receive exactly
  // what the layout has in brackets.
  auto add = [&v](const QString &dataset, std::initializer_list<const char *> names) {
    for (const char *n : names)
      v.Add(QLatin1String(n), dataset, QLatin1String(n));
  };
  for (const char *n : {"Tytul", "Czas", "FromDate", "ToDate"})
    v.Add(QLatin1String(n));
  if (ReportKind == 0) {
    add(dtsKontrahent->objectName(), {"K_ID", "K_Nazwa", "K_Adres", "K_NIP", "K_Telefon"});
    add(dtsDokument->objectName(), {"D_Typ", "D_Numer", "D_Suma", "D_PozDoZapl", "D_DataWyst",
                                    "D_DataSprz", "D_Termin", "D_DokPozaTerm"});
  } else if (ReportKind == 2) {
    add(dtsSprzedaz->objectName(),
        {"S_LP", "S_Typ", "S_Numer", "S_DataWyst", "S_DataSprz", "S_NazwaNab", "S_NIPNab",
         "S_AdresNab", "S_Brutto", "S_Netto", "S_StawkaPod", "S_Podatek", "S_PozDoZapl"});
    add(dtsSprzWaluty->objectName(),
        {"SW_Waluta", "SW_Brutto", "SW_Netto", "SW_Podatek", "SW_PozDoZapl"});
    add(dtsSprzStawki->objectName(),
        {"SS_Stawka", "SS_Brutto", "SS_Netto", "SS_Podatek", "SS_PozDoZapl"});
    for (const char *n : {"BruttoPLN", "NettoPLN", "PodatekPLN", "PozDoZaplPLN"})
      v.Add(QLatin1String(n));
  }
  // Registered for both reports. IleDok serves both, while the group and grand sums are filled by
  // the unpaid one.
  for (const char *n : {"IleKontr", "IleDok", "SumaRazem", "PozRazem", "SumaSum", "SumaPoz"})
    v.Add(QLatin1String(n));
}

// Font and frame colour are copied when the memo is made, so DefaultFont and LinesColor must be
// set before the first call. FontDelta is relative: with the base size 8, -2 gives 6. A line feed
// in the text starts a new line of the memo.
TvrMemoView *TReportCommon::Memo(TvrBand *B, double X, double Y, double W, double H,
                                 const QString &Text, double FontDelta)
{
  TvrMemoView *m = B->Views().NewMemo(X, Y, W, H);
  m->Memo = Text.split(u'\n');
  m->Font = vrReport1->DefaultFont;
  m->Font.Size += FontDelta;
  m->FrameColor = LinesColor;
  return m;
}

// Rebuilds the whole layout on each run. The common bands are laid out for a width of 180, which
// both reports also use for their tables.
void TReportCommon::BuildReportLayout()
{
  TvrReport &r = *vrReport1;
  r.Bands().Clear();
  r.Margin = TPageMargin{15, 15, 15, 15};
  const TPrintLayoutSettings s = TPrintLayoutSettings::Read();
  // Starts from a fresh font, so a name chosen for an earlier run does not linger when the setting
  // has since been emptied.
  r.DefaultFont = TvrFont();
  if (!s.FontName.isEmpty())
    r.DefaultFont.Name = s.FontName;
  r.DefaultFont.Size = 8;
  LinesColor = s.LinesColor;
  HdrFillColor = s.HdrFillColor;
  HdrTextColor = s.HdrTextColor;

  // From the second page on: the engine leaves a header without
  // OnFirstPage off the first page.
  TvrBand *header = r.Bands().NewBand(btPageHeader, 3, true);
  header->MarginBottom = 2;
  Memo(header, 0, 0, 120, 3, QStringLiteral("[Tytul]"), -2)->FrameEdges = feBottom;
  TvrMemoView *czas = Memo(header, 120, 0, 60, 3, QStringLiteral("[Czas]"), -2);
  czas->FrameEdges = feBottom;
  czas->HAlign = haRight;

  TvrBand *footer = r.Bands().NewBand(btPageFooter, 3, false);
  footer->MarginTop = 2;
  Memo(footer, 0, 0, 120, 3, QStringLiteral("Raport wygenerowany programem Kwotix 3 - ") + HomePage,
       -2)
      ->FrameEdges = feTop;
  TvrMemoView *page = Memo(footer, 120, 0, 60, 3, QStringLiteral("Strona [_page]"), -2);
  page->FrameEdges = feTop;
  page->HAlign = haRight;
  page->WordWrap = false;

  TvrBand *title = r.Bands().NewBand(btReportTitle, 3, true);
  title->MarginTop = 1;
  title->MarginBottom = 3;
  TvrMemoView *t = Memo(title, 0, 0, 180, 3, QStringLiteral("[Tytul]"), 4);
  t->Font.Bold = true;
  t->Font.Color = HdrTextColor;
  t->FrameEdges = feAll;
  t->FillColor = HdrFillColor;

  // Another kind ends up with the page header, footer and title alone.
  if (ReportKind == 0)
    BuildUnpaidReportLayout();
  else if (ReportKind == 2)
    BuildSalesReportLayout();
}

// ---- values of the report and of the rows of the query.

QString TReportCommon::RowText(const QString &Field) const
{
  return Query ? Query->Field(Field).toString() : QString();
}

QString TReportCommon::RowDate(const QString &Field) const
{
  return Query ? Query->Field(Field).toDate().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

Currency TReportCommon::RowMoney(const QString &Field) const
{
  const QVariant v = Query ? Query->Field(Field) : QVariant();
  return StoredRowMoney(v);
}

int TReportCommon::RowInt(const QString &Field) const
{
  return Query ? Query->Field(Field).toInt() : 0;
}

// Resolves a name by trying each in turn; an unknown one prints as empty text.
QString TReportCommon::ReportValue(const QString &Name)
{
  if (Name == u"Czas") {
    const TFormatSettings &f = FormatSettings();
    const QDateTime now = Now();
    return now.date().toString(f.ShortDateFormat) + u' ' + now.time().toString(f.LongTimeFormat);
  }
  if (Name == u"Tytul")
    return Title(ReportKind);
  if (Name == u"FromDate")
    return ReportFromDate.toString(QStringLiteral("yyyy-MM-dd"));
  if (Name == u"ToDate")
    return ReportToDate.toString(QStringLiteral("yyyy-MM-dd"));
  if (Name == u"IleKontr")
    return QString::number(IleKontr);
  if (Name == u"IleDok")
    return QString::number(IleDok);
  // The unpaid report's sums, one line a currency in its own format.
  auto sums = [](const TObroty &list, bool left) {
    QStringList lines;
    for (int i = 0; i < list.Count(); ++i) {
      const TObrot *o = list.Items(i);
      lines << AmountIn(o->Symbol, left ? o->PozDoZapl : o->Brutto);
    }
    return lines.isEmpty() ? Amount(Currency()) : lines.join(u'\n');
  };
  // SumyGrupy covers the current contractor and SumyRazem the report so far, so the first pair
  // belongs in a group footer and the second at the end.
  if (Name == u"SumaRazem")
    return sums(SumyGrupy, false);
  if (Name == u"PozRazem")
    return sums(SumyGrupy, true);
  if (Name == u"SumaSum")
    return sums(SumyRazem, false);
  if (Name == u"SumaPoz")
    return sums(SumyRazem, true);
  const std::pair<const char *, Currency *> totals[] = {{"BruttoPLN", &BruttoPLN},
                                                        {"NettoPLN", &NettoPLN},
                                                        {"PodatekPLN", &PodatekPLN},
                                                        {"PozDoZaplPLN", &PozDoZaplPLN}};
  // One missing rate replaces all four totals, since a sum without that document would look
  // complete.
  for (const auto &[n, field] : totals)
    if (Name == QLatin1String(n))
      return TotalsBrakKursu ? KNoRate : Amount(*field);
  return QString();
}

// The sources of both reports are wired at once. They share Query and IleDok, which works because
// a run lays out just one of the two reports.
void TReportCommon::WireSources()
{
  // Sales rows.
  dtsSprzedaz->OnFirst = [this](TvrDataset *) {
    // Must be emptied before SkipToMatchingDocument, which adds the first document to them. The
    // engine may walk the rows more than once, and without this the second walk would double the
    // turnover.
    ObrotyWaluty.Clear();
    ObrotyStawki.Clear();
    if (Query)
      Query->First();
    SkipToMatchingDocument();
    ReportRowCount = 1;
    IleDok = 0;
  };
  dtsSprzedaz->OnNext = [this](TvrDataset *) {
    // Counts the documents already passed, so it is 0 while the first row is printed; S_LP adds 1
    // to it.
    ++IleDok;
    if (Query)
      Query->Next();
    SkipToMatchingDocument();
    ++ReportRowCount;
  };
  dtsSprzedaz->OnCheckEOF = [this](TvrDataset *, bool &eof) { eof = !Query || Query->Eof(); };
  dtsSprzedaz->OnGetValue = [this](TvrDataset *, const QString &field, QString &value) {
    value = SalesValue(field);
  };

  // Turnover tables: the footer after each shows the PLN totals of its rows.
  auto turnover = [this](TvrUserDataset *ds, TObroty *list) {
    ds->OnFirst = [this](TvrDataset *) {
      CurrentObrotIndex = 0;
      NettoPLN = BruttoPLN = PodatekPLN = PozDoZaplPLN = Currency();
      TotalsBrakKursu = false;
    };
    ds->OnNext = [this](TvrDataset *) { ++CurrentObrotIndex; };
    ds->OnCheckEOF = [this, list](TvrDataset *, bool &eof) {
      eof = CurrentObrotIndex >= list->Count();
      // The end of the list is the moment to add up, as the footer that follows prints these
      // totals. SumTurnover starts from zero, so being asked again does no harm.
      if (eof)
        SumTurnover(*list);
    };
    ds->OnGetValue = [this, list](TvrDataset *, const QString &field, QString &value) {
      value = TurnoverValue(*list, CurrentObrotIndex, field);
    };
  };
  turnover(dtsSprzWaluty, &ObrotyWaluty);
  turnover(dtsSprzStawki, &ObrotyStawki);

  // Unpaid documents: contractors over their documents.
  dtsKontrahent->OnFirst = [this](TvrDataset *) {
    // The query is rewound here once for the whole report; the document source below goes on from
    // wherever it stands.
    if (Query)
      Query->First();
    ReadKontrahenci();
    SumyRazem.Clear();
    IleKontr = IleDok = 0;
  };
  // The detail source has moved the query to the next contractor's row.
  dtsKontrahent->OnNext = [this](TvrDataset *) { ++IleKontr; };
  dtsKontrahent->OnCheckEOF = [this](TvrDataset *, bool &eof) { eof = !Query || Query->Eof(); };
  dtsKontrahent->OnGetValue = [this](TvrDataset *, const QString &field, QString &value) {
    value = KontrahentValue(field);
  };
  dtsDokument->OnFirst = [this](TvrDataset *) {
    // Remembers whose group this is. The query is not moved: it already stands on the first
    // document of the contractor.
    LastNabID = Query ? RowKontrId(Query->Field(QStringLiteral("kontr_id"))) : -1;
    SumyGrupy.Clear();
  };
  dtsDokument->OnNext = [this](TvrDataset *) {
    ++IleDok;
    // The row has to be read and added before Query->Next(), after which the fields belong to
    // another document, perhaps of another contractor.
    const QString waluta = RowText(QStringLiteral("waluta"));
    const Currency suma = RowMoney(QStringLiteral("dozaplaty"));
    const Currency poz = RowMoney(QStringLiteral("pozdozapl"));
    const Currency one = Currency::FromInt(1);
    SumyGrupy.AddToSymbol(waluta, suma, Currency(), Currency(), poz, one);
    SumyRazem.AddToSymbol(waluta, suma, Currency(), Currency(), poz, one);
    if (Query)
      Query->Next();
  };
  // A group ends where the contractor changes.
  dtsDokument->OnCheckEOF = [this](TvrDataset *, bool &eof) {
    // Works only while the rows of one contractor lie together, as the ordering in
    // OpenUnpaidDocuments ensures. In a query sorted otherwise a contractor would be split into
    // several groups.
    eof =
        !Query || Query->Eof() || RowKontrId(Query->Field(QStringLiteral("kontr_id"))) != LastNabID;
  };
  dtsDokument->OnGetValue = [this](TvrDataset *, const QString &field, QString &value) {
    value = DokumentValue(field);
  };
}

// ---- sales summary.

void TReportCommon::LoadDocumentTurnover()
{
  Dok = nullptr;
  DokBrakKursu = false;
  DokTyp = RowInt(QStringLiteral("dok_typ"));
  const int id = RowInt(QStringLiteral("dok_id"));
  QString error;
  try {
    // No opener, a failed opening and a document of another class all go through the same handler
    // and so end in the same message.
    if (!OpenDok)
      throw Exception(QStringLiteral("Brak dostępu do zapisanych dokumentów."));
    TDokument *d = OpenDok(id);
    Dok = dynamic_cast<TDokSprzedazy *>(d);
    if (!Dok)
      throw Exception(QStringLiteral("To nie jest dokument sprzedaży."));
  } catch (const std::exception &e) {
    Dok = nullptr;
    error = QString::fromUtf8(e.what());
  }
  if (!Dok) {
    // The preparation passes a row more than once; one box a document.
    if (!FReported.contains(id)) {
      FReported.insert(id);
      MessageDlgs().bsMessageDlg(
          QStringLiteral("Wystąpił błąd podczas odczytywania dokumentu %1. Treść błędu:\r\n%2")
              .arg(RowText(QStringLiteral("numer")), error),
          TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, QStringLiteral("kwotix3.ReportCommon.OpenDok"));
    }
  }
}

// Stays on the current row if it matches, otherwise moves to the first later one that does. A
// caller that wants the next document must therefore step the query first. It leaves Dok, DokTyp
// and DokBrakKursu describing the row it stops on.
void TReportCommon::SkipToMatchingDocument()
{
  while (Query && !Query->Eof()) {
    LoadDocumentTurnover();
    QString buyer, seller;
    if (Dok) {
      // The country of the address comes first, and the prefix of the tax number fills in when it
      // is empty. For a document that could not be opened both codes stay empty, and the filter
      // decides on that.
      buyer = Dok->Nabywca().CountryCode();
      if (buyer.isEmpty())
        buyer = Dok->Nabywca().NipCountryCode();
      seller = Dok->Sprzedawca().CountryCode();
      if (seller.isEmpty())
        seller = Dok->Sprzedawca().NipCountryCode();
    }
    if (SalesCountryMatches(ReportCountryFilter, buyer.toUpper(), seller.toUpper())) {
      // Only a listed document counts in the turnover.
      const Currency poz = RowMoney(QStringLiteral("pozdozapl"));
      if (Dok) {
        AddDocumentTurnover(*Dok, DokTyp, poz, ObrotyWaluty, ObrotyStawki);
        // A document in PLN needs no rate; for another currency a rate of zero or less counts as
        // missing.
        DokBrakKursu = Dok->Waluta() != KPLN && Dok->Kurs() <= Currency();
        if (DokBrakKursu && !FRateLogged.contains(RowInt(QStringLiteral("dok_id")))) {
          FRateLogged.insert(RowInt(QStringLiteral("dok_id")));
          LogInfo(KSource, QStringLiteral("Dokument %1 w walucie %2 nie ma kursu; jego kwoty w PLN "
                                          "są pominięte w zestawieniu.")
                               .arg(RowText(QStringLiteral("numer")), Dok->Waluta()));
        }
      } else {
        // A document that could not be opened is still counted under its currency, with zero
        // amounts. It gets no entry by VAT rate, because its rates are unknown.
        ObrotyWaluty.AddToSymbol(RowText(QStringLiteral("waluta")), {}, {}, {}, {},
                                 Currency::FromInt(1));
      }
      return;
    }
    Query->Next();
  }
}

// The values taken from the row come first, so the number, kind and dates print even for a
// document that could not be opened.
QString TReportCommon::SalesValue(const QString &Name)
{
  if (Name == u"S_LP")
    return QString::number(IleDok + 1);
  if (Name == u"S_Typ")
    return RowText(QStringLiteral("C_dok_typ_s"));
  if (Name == u"S_Numer")
    return RowText(QStringLiteral("numer"));
  if (Name == u"S_DataWyst")
    return RowDate(QStringLiteral("datawyst"));
  if (Name == u"S_DataSprz")
    return RowDate(QStringLiteral("datasprz"));
  const bool bezVat = IsBezVatType(DokTyp);
  if (!Dok) {
    // These two amounts are stored in the row. For a foreign currency the error text takes the
    // place of the PLN value in brackets, as the rate is in the document.
    if (Name == u"S_Brutto" || Name == u"S_PozDoZapl") {
      const QString waluta = RowText(QStringLiteral("waluta"));
      const Currency c =
          RowMoney(Name == u"S_Brutto" ? QStringLiteral("dozaplaty") : QStringLiteral("pozdozapl"));
      if (waluta.isEmpty() || waluta == KPLN)
        return Amount(c);
      return AmountIn(waluta, c) + QStringLiteral("\n(") + KError + u')';
    }
    return KError;
  }
  if (Name == u"S_NazwaNab")
    return Dok->Nabywca().Name();
  if (Name == u"S_AdresNab")
    return Dok->Nabywca().Address();
  if (Name == u"S_NIPNab")
    return Dok->Nabywca().NIP();

  const QString waluta = Dok->Waluta();
  const bool foreign = waluta != KPLN;
  const Currency k = Dok->Kurs();
  const Currency brutto = Dok->ObrotBrutto(StawkaWszystkie);
  // Kinds without VAT have no tax, and their net turnover equals the gross one.
  const Currency vat = bezVat ? Currency() : Dok->KwotaVat(StawkaWszystkie);
  const Currency netto = bezVat ? brutto : Dok->ObrotNetto(StawkaWszystkie, false);
  // A PLN document prints one amount; a foreign one adds the PLN value in brackets on a second
  // line, or the text about the missing rate.
  auto withPLN = [&](Currency own, Currency pln) {
    if (!foreign)
      return Amount(own);
    return AmountIn(waluta, own) + QStringLiteral("\n(") + (DokBrakKursu ? KNoRate : Amount(pln)) +
           u')';
  };
  if (Name == u"S_Brutto") {
    // With net prices the net and the tax are converted and rounded apart and then added, so the
    // PLN columns agree. For net 10.01, tax 2.30 and rate 4.3333, rounding to two places gives
    // 43.38 + 9.97 = 53.35, while converting the gross 12.31 at once would give 53.34.
    const Currency pln = Dok->OdCenBrutto() || bezVat
                             ? RoundMoneyMul(brutto, k)
                             : RoundMoneyMul(netto, k) + RoundMoneyMul(vat, k);
    return withPLN(RowMoney(QStringLiteral("dozaplaty")), pln);
  }
  if (Name == u"S_Netto") {
    Currency pln;
    if (bezVat)
      pln = RoundMoneyMul(brutto, k);
    else if (Dok->OdCenBrutto())
      pln = RoundMoneyMul(brutto, k) - RoundMoneyMul(vat, k);
    else
      pln = RoundMoneyMul(netto, k);
    return withPLN(netto, pln);
  }
  if (Name == u"S_StawkaPod") {
    if (bezVat)
      return QStringLiteral("---");
    QList<Currency> rates;
    // Goes through the summary by the document's own cursor and leaves out the entries from
    // StawkaWszystkie up, which are not single rates. One rate is printed by its short name,
    // several as "#Różne#", none as an empty cell.
    for (Dok->FirstStawka(); !Dok->EndOfSummary(); Dok->NextStawka())
      if (Dok->CurrentStawka() < StawkaWszystkie)
        rates << Dok->CurrentStawka();
    if (rates.size() == 1)
      return VatRateNames().GetSkrot(double(rates[0].ToDouble()));
    return rates.isEmpty() ? QString() : QStringLiteral("#Różne#");
  }
  if (Name == u"S_Podatek")
    return bezVat ? QStringLiteral("---") : withPLN(vat, RoundMoneyMul(vat, k));
  if (Name == u"S_PozDoZapl") {
    const Currency poz = RowMoney(QStringLiteral("pozdozapl"));
    return withPLN(poz, RoundMoneyMul(poz, k));
  }
  return QString();
}

// Serves both tables and tells them apart by the address of the list, so it must be given the
// member itself, not a copy. An index without an entry gives empty text.
QString TReportCommon::TurnoverValue(const TObroty &List, int Index, const QString &Name)
{
  const TObrot *o = List.Items(Index);
  if (!o)
    return QString();
  const bool byRate = &List == &ObrotyStawki;
  // Drops the prefix of three characters: "SW_Brutto" and "SS_Brutto" both become "Brutto".
  const QString field = Name.mid(3);
  if (Name == u"SW_Waluta")
    return o->Symbol;
  if (Name == u"SS_Stawka") {
    // The printed description may already hold the short text, or nothing.
    const double s = double(o->Stawka.ToDouble());
    const QString skrot = VatRateNames().GetSkrot(s).trimmed();
    const QString opis = VatRateNames().GetOpis(0, s).trimmed();
    // Avoids saying the same thing twice. With the short text "23%", a description "23%
    // podstawowa" is printed as it is; with "NP" and "nie podlega" the result is "NP (nie
    // podlega)".
    if (opis.isEmpty() || opis == skrot)
      return skrot;
    if (!skrot.isEmpty() && opis.startsWith(skrot))
      return opis;
    return skrot + QStringLiteral(" (") + opis + u')';
  }
  const std::pair<const char *, std::pair<Currency, Currency>> parts[] = {
      {"Brutto", {o->Brutto, o->BruttoPLN}},
      {"Netto", {o->Netto, o->NettoPLN}},
      {"Podatek", {o->Podatek, o->PodatekPLN}},
      {"PozDoZapl", {o->PozDoZapl, o->PozDoZaplPLN}}};
  for (const auto &[n, sums] : parts) {
    if (field != QLatin1String(n))
      continue;
    // Entries by rate are already in złoty, so they get no second line in brackets.
    if (byRate)
      return o->BrakKursu ? KNoRate : Amount(sums.first);
    if (o->Symbol == KPLN)
      return Amount(sums.first);
    return AmountIn(o->Symbol, sums.first) + QStringLiteral("\n(") +
           (o->BrakKursu ? KNoRate : Amount(sums.second)) + u')';
  }
  return QString();
}

// Starts from zero each time, because the end-of-list test that calls it may be repeated. One
// entry without a rate marks the totals as a whole.
void TReportCommon::SumTurnover(const TObroty &List)
{
  const bool byRate = &List == &ObrotyStawki;
  NettoPLN = BruttoPLN = PodatekPLN = PozDoZaplPLN = Currency();
  TotalsBrakKursu = false;
  for (int i = 0; i < List.Count(); ++i) {
    const TObrot *o = List.Items(i);
    // Per-rate entries and the PLN entry hold złoty in their own sums.
    const bool own = byRate || o->Symbol == KPLN;
    BruttoPLN += own ? o->Brutto : o->BruttoPLN;
    NettoPLN += own ? o->Netto : o->NettoPLN;
    PodatekPLN += own ? o->Podatek : o->PodatekPLN;
    PozDoZaplPLN += own ? o->PozDoZapl : o->PozDoZaplPLN;
    TotalsBrakKursu = TotalsBrakKursu || o->BrakKursu;
  }
}

// Lays out the list of documents first, then the two turnover tables under it. The order of the
// bands is the order of printing, and the turnover is complete only after the list has been
// walked.
void TReportCommon::BuildSalesReportLayout()
{
  TvrReport &r = *vrReport1;
  struct TCol
  {
    int Code;
    QString Header;
    double Right;
  };
  // Code identifies a column for the lookups below and is not its position: the rate, 8, stands
  // before the amount left to pay, 7. The right edges are provisional until scaled.
  QList<TCol> cols = {{0, QStringLiteral("L.p.\nTyp dokumentu"), 27},
                      {1, QStringLiteral("Numer\nData wystawienia"), 51},
                      {2, QStringLiteral("Nazwa nabywcy\nNIP nabywcy"), 96},
                      {3, QStringLiteral("Adres nabywcy"), 136},
                      {4, QStringLiteral("Obrót\nbrutto"), 155},
                      {5, QStringLiteral("Obrót\nnetto"), 174},
                      {6, QStringLiteral("Podatek\nVAT"), 193}};
  if (ReportShowVatColumn)
    cols << TCol{8, QStringLiteral("Stawka\nVAT"), cols.last().Right + 19};
  if (ReportOnlyUnpaid)
    cols << TCol{7, QStringLiteral("Pozostało do zapłaty"), cols.last().Right + 19};
  // Fits whatever columns were chosen into 180. With both optional ones the last edge is 193 + 19
  // + 19 = 231, so the factor is about 0.779 and the address column ends near 106 instead of 136.
  const double scale = 180 / cols.last().Right;
  QHash<int, std::pair<double, double>> span; // code -> left, right
  double left = 0;
  // Taken by reference because Right is changed in place; left is then already a scaled value for
  // the next column.
  for (TCol &c : cols) {
    c.Right *= scale;
    span[c.Code] = {left, c.Right};
    left = c.Right;
  }

  TvrBand *period = r.Bands().NewBand(btReportTitle, 4, true);
  period->MarginBottom = 5;
  TvrMemoView *p =
      Memo(period, 0, 0, 180, 4, QStringLiteral("Za okres od [FromDate] do [ToDate]"), 1);
  p->Font.Italic = true;

  TvrBand *header = r.Bands().NewBand(btDataHeader, 6, true);
  header->Level = 1;
  header->BandRepeatHeader = true;
  header->StickWithNext = true;
  TvrBand *data = r.Bands().NewBand(btData, 6, true);
  data->Level = 1;
  const QString dateField =
      ReportBySaleDate ? QStringLiteral("[S_DataSprz]") : QStringLiteral("[S_DataWyst]");
  // Keyed by column code. The hash is const, so a code without an entry would print an empty cell
  // rather than fail.
  const QHash<int, QString> cells = {{0, QStringLiteral("[S_LP]\n[S_Typ]")},
                                     {1, QStringLiteral("[S_Numer]\n") + dateField},
                                     {2, QStringLiteral("[S_NazwaNab]\n[S_NIPNab]")},
                                     {3, QStringLiteral("[S_AdresNab]")},
                                     {4, QStringLiteral("[S_Brutto]")},
                                     {5, QStringLiteral("[S_Netto]")},
                                     {6, QStringLiteral("[S_Podatek]")},
                                     {7, QStringLiteral("[S_PozDoZapl]")},
                                     {8, QStringLiteral("[S_StawkaPod]")}};
  for (const TCol &c : cols) {
    const auto [x0, x1] = span[c.Code];
    TvrMemoView *h = Memo(header, x0, 0, x1 - x0, 6, c.Header);
    h->Font.Bold = h->Font.Italic = true;
    h->FrameEdges = feAll;
    TvrMemoView *v = Memo(data, x0, 0, x1 - x0, 6, cells[c.Code]);
    v->FrameEdges = feTop;
    v->FrameWidth = 0.1;
    // Codes from 4 up are the amounts and the VAT rate.
    if (c.Code >= 4)
      h->HAlign = v->HAlign = haRight;
  }

  TvrBand *sumTitle = r.Bands().NewBand(btNone, 3, true);
  sumTitle->MarginTop = 3;
  sumTitle->MarginBottom = 1;
  sumTitle->StickWithNext = true;
  TvrMemoView *st = Memo(sumTitle, 0, 0, 180, 3, QStringLiteral("Podsumowanie:"), 2);
  st->Font.Bold = true;
  st->Font.Color = HdrTextColor;
  st->FrameEdges = feAll;
  st->FillColor = HdrFillColor;

  // The turnover tables stand under the columns of the amounts; the key
  // spans the address column.
  auto x = [&span](int code) { return span[code].second; };
  // Adds one complete table: header, data and footer. The title sits in the header band left of
  // the captions, so it is repeated with them on a new page.
  auto table = [&](const QString &title, const QString &key, const QString &prefix,
                   const QString &keyVar, const QString &footer) {
    TvrBand *h = r.Bands().NewBand(btDataHeader, 4, true);
    h->MarginTop = 2;
    h->Level = 1;
    h->StickWithNext = true;
    h->BandRepeatHeader = true;
    TvrMemoView *t = Memo(h, 0, 0, x(1), 4, title, 1);
    t->Font.Italic = true;
    struct TCell
    {
      double X0, X1;
      QString Caption, Var, Total;
    };
    QList<TCell> cells = {{x(2), x(3), key, keyVar, footer},
                          {x(3), x(4), QStringLiteral("Obrót brutto"), QStringLiteral("Brutto"),
                           QStringLiteral("[BruttoPLN]")},
                          {x(4), x(5), QStringLiteral("Obrót netto"), QStringLiteral("Netto"),
                           QStringLiteral("[NettoPLN]")},
                          {x(5), x(6), QStringLiteral("Podatek VAT"), QStringLiteral("Podatek"),
                           QStringLiteral("[PodatekPLN]")}};
    // Uses the same condition as the column itself, since span has no entry 7 otherwise. Both
    // edges come from the span, not from x(6), because the VAT rate column may stand between the
    // tax and this one.
    if (ReportOnlyUnpaid)
      cells << TCell{span[7].first, span[7].second, QStringLiteral("Pozostało do zapłaty"),
                     QStringLiteral("PozDoZapl"), QStringLiteral("[PozDoZaplPLN]")};
    TvrBand *d = r.Bands().NewBand(btData, 4, true);
    d->Level = 1;
    // The footer variables are the same in both tables; their values differ because each table
    // adds up its own list when it reaches the end.
    TvrBand *f = r.Bands().NewBand(btDataFooter, 4, true);
    f->Level = 1;
    for (qsizetype i = 0; i < cells.size(); ++i) {
      const TCell &c = cells[i];
      TvrMemoView *cap = Memo(h, c.X0, 0, c.X1 - c.X0, 4, c.Caption);
      cap->Font.Bold = cap->Font.Italic = true;
      cap->FrameEdges = feAll;
      TvrMemoView *v = Memo(d, c.X0, 0, c.X1 - c.X0, 4, u'[' + prefix + c.Var + u']');
      v->FrameEdges = feTop;
      v->FrameWidth = 0.1;
      TvrMemoView *tot = Memo(f, c.X0, 0, c.X1 - c.X0, 4, c.Total);
      tot->Font.Bold = true;
      tot->FrameEdges = feAll;
      if (i > 0)
        cap->HAlign = v->HAlign = tot->HAlign = haRight;
    }
  };
  // The rows stand in their own currencies here, so the footer has to say that its sums are in
  // PLN.
  table(QStringLiteral("Według walut"), QStringLiteral("Waluta"), QStringLiteral("SW_"),
        QStringLiteral("Waluta"), QStringLiteral("Razem w PLN"));
  table(QStringLiteral("Według stawek VAT"), QStringLiteral("Stawka VAT"), QStringLiteral("SS_"),
        QStringLiteral("Stawka"), QStringLiteral("Razem"));
}

// ---- unpaid documents.

void TReportCommon::ReadKontrahenci()
{
  FKontr.clear();
  if (!Kontrahenci || !Kontrahenci->Active())
    return;
  // Other users of the database may have added contractors meanwhile.
  Kontrahenci->Refresh();
  // All records must be loaded before RecordCount() is used as the limit of the loop.
  Kontrahenci->FetchAll();
  for (int i = 0; i < Kontrahenci->RecordCount(); ++i) {
    QStringList row;
    // The order of these fields is the order of the names in KontrahentValue, which picks a value
    // by position; change both together.
    for (const char *f : {"nazwa", "adres", "nip", "telefon"})
      row << Kontrahenci->FieldAt(i, QLatin1String(f)).toString();
    FKontr.insert(Kontrahenci->FieldAt(i, QStringLiteral("kontr_id")).toLongLong(), row);
  }
}

// A contractor missing from the map gives blank cells, the id included.
QString TReportCommon::KontrahentValue(const QString &Name)
{
  const qint64 id = Query ? Query->Field(QStringLiteral("kontr_id")).toLongLong() : -1;
  const auto it = FKontr.constFind(id);
  if (it == FKontr.constEnd())
    return QString();
  static const QStringList names = {QStringLiteral("K_Nazwa"), QStringLiteral("K_Adres"),
                                    QStringLiteral("K_NIP"), QStringLiteral("K_Telefon")};
  if (Name == u"K_ID")
    return QString::number(id);
  const qsizetype at = names.indexOf(Name);
  return at < 0 ? QString() : it->value(at);
}

QString TReportCommon::DokumentValue(const QString &Name)
{
  if (Name == u"D_Typ")
    return RowText(QStringLiteral("C_dok_typ_s"));
  if (Name == u"D_Numer")
    return RowText(QStringLiteral("numer"));
  if (Name == u"D_DataWyst")
    return RowDate(QStringLiteral("datawyst"));
  if (Name == u"D_DataSprz")
    return RowDate(QStringLiteral("datasprz"));
  if (Name == u"D_Termin")
    return RowDate(QStringLiteral("termin"));
  if (Name == u"D_Suma")
    return AmountIn(RowText(QStringLiteral("waluta")), RowMoney(QStringLiteral("dozaplaty")));
  if (Name == u"D_PozDoZapl")
    return AmountIn(RowText(QStringLiteral("waluta")), RowMoney(QStringLiteral("pozdozapl")));
  if (Name == u"D_DokPozaTerm") {
    const QDate termin = Query ? Query->Field(QStringLiteral("termin")).toDate() : QDate();
    // Marked from the day after the due date; on the due date itself the cell is empty. A document
    // without a valid due date is never marked.
    return termin.isValid() && Now().date() > termin ? QStringLiteral("×") : QString();
  }
  return QString();
}

// Contractors are data at level 0 and their documents at level 1, so the document header, rows and
// footer are repeated for each contractor.
void TReportCommon::BuildUnpaidReportLayout()
{
  TvrReport &r = *vrReport1;
  struct TCol
  {
    double X0, X1;
    const char *Caption, *Var;
    // Edges of the caption and of the value below it. Together the cells draw one frame around the
    // contractor: the first column adds the left side, the last the right.
    TFrameEdges Top, Bottom;
  };
  const TCol kontr[] = {{0, 12, "ID", "[K_ID]", feLeft | feTop, feLeft | feBottom},
                        {12, 60, "Nazwa", "[K_Nazwa]", feTop, feBottom},
                        {60, 108, "Adres", "[K_Adres]", feTop, feBottom},
                        {108, 146, "NIP", "[K_NIP]", feTop, feBottom},
                        {146, 180, "Telefon", "[K_Telefon]", feTop | feRight, feRight | feBottom}};
  TvrBand *k = r.Bands().NewBand(btData, 8, true);
  k->Level = 0;
  for (const TCol &c : kontr) {
    TvrMemoView *cap = Memo(k, c.X0, 0, c.X1 - c.X0, 4, QString::fromUtf8(c.Caption), -2);
    // The value starts at the fixed height 4, so a caption that grew would cover it.
    cap->Stretcheable = false;
    cap->Font.Bold = cap->Font.Italic = true;
    cap->FillColor = HdrFillColor;
    cap->FrameEdges = c.Top;
    TvrMemoView *v = Memo(k, c.X0, 4, c.X1 - c.X0, 4, QString::fromUtf8(c.Var), -2);
    v->FrameEdges = c.Bottom;
  }

  struct TDocCol
  {
    double X0, X1;
    const char *Caption, *Var;
    THAlign Align;
  };
  // Starts at 35 so that the documents are indented under their contractor.
  const TDocCol docs[] = {{35, 65, "Typ dokumentu", "[D_Typ]", haLeft},
                          {65, 90, "Numer", "[D_Numer]", haLeft},
                          {90, 110, "Data wystawienia", "[D_DataWyst]", haLeft},
                          {110, 125, "Suma", "[D_Suma]", haRight},
                          {125, 145, "Pozostało do zapłaty", "[D_PozDoZapl]", haRight},
                          {145, 165, "Termin", "[D_Termin]", haRight},
                          {165, 180, "Poza terminem", "[D_DokPozaTerm]", haCenter}};
  TvrBand *h = r.Bands().NewBand(btDataHeader, 4, true);
  h->Level = 1;
  TvrBand *d = r.Bands().NewBand(btData, 4, true);
  d->Level = 1;
  for (const TDocCol &c : docs) {
    TvrMemoView *cap = Memo(h, c.X0, 0, c.X1 - c.X0, 4, QString::fromUtf8(c.Caption), -1);
    cap->Font.Bold = cap->Font.Italic = true;
    cap->FrameEdges = feBottom;
    cap->HAlign = c.X0 >= 110 ? haRight : haLeft;
    TvrMemoView *v = Memo(d, c.X0, 0, c.X1 - c.X0, 4, QString::fromUtf8(c.Var), -1);
    v->HAlign = c.Align == haCenter ? haCenter : c.Align;
    // The overdue mark is the one centred column, so the alignment also selects the bold red font.
    if (c.Align == haCenter) {
      v->Font.Bold = true;
      v->Font.Color = clRed;
    }
  }
  TvrBand *f = r.Bands().NewBand(btDataFooter, 4, true);
  f->Level = 1;
  // The edges repeat those of the date, sum and remaining columns above; moving a column there
  // means moving its total here.
  const std::tuple<double, double, const char *, THAlign> totals[] = {
      {90, 110, "Razem:", haLeft},
      {110, 125, "[SumaRazem]", haRight},
      {125, 145, "[PozRazem]", haRight}};
  for (const auto &[x0, x1, text, align] : totals) {
    TvrMemoView *m = Memo(f, x0, 0, x1 - x0, 4, QString::fromUtf8(text), -1);
    m->Font.Bold = true;
    m->FrameEdges = feTop;
    m->HAlign = align;
  }
  AddUnpaidSummary();
}

// Printed once after the last contractor, when SumyRazem and both counters cover the whole report.
void TReportCommon::AddUnpaidSummary()
{
  TvrReport &r = *vrReport1;
  TvrBand *t = r.Bands().NewBand(btReportSummary, 3, true);
  t->MarginTop = 3;
  t->MarginBottom = 1;
  t->StickWithNext = true; // the caption goes with its first line
  TvrMemoView *m = Memo(t, 0, 0, 180, 3, QStringLiteral("Podsumowanie:"), 2);
  m->Font.Bold = true;
  m->Font.Color = HdrTextColor;
  m->FrameEdges = feAll;
  m->FillColor = HdrFillColor;
  const std::pair<const char *, const char *> lines[] = {
      {"Ilość kontrahentów:", "[IleKontr]"},
      {"Ilość dokumentów:", "[IleDok]"},
      {"Wartość zakupionych towarów:", "[SumaSum]"},
      {"Suma nieuregulowanych należności:", "[SumaPoz]"}};
  for (const auto &[label, value] : lines) {
    // Each line has a band of its own, so a sum with several currencies can take more lines
    // without covering the next label.
    TvrBand *b = r.Bands().NewBand(btReportSummary, 3, true);
    Memo(b, 0, 0, 70, 3, QString::fromUtf8(label), -2)->HAlign = haRight;
    Memo(b, 72, 0, 110, 3, QString::fromUtf8(value), -2)->Font.Bold = true;
  }
}

// Closes the query before giving it a new connection and text, and empties the parameters so that
// none are left from earlier use. The sort by kontr_id is required by the grouping in WireSources;
// the date and the document id then fix the order within a group. After everything is fetched the
// query is put back on its first row.
void OpenUnpaidDocuments(TDbDataset &Query, TDbConnection &Connection)
{
  Query.Close();
  Query.Connection = &Connection;
  Query.SQL = QStringLiteral("select * from dokument where ") + UnpaidRowCondition() +
              QStringLiteral(" order by kontr_id, datawyst, dok_id");
  Query.Params = {};
  Query.Open();
  Query.FetchAll();
  Query.First();
}
