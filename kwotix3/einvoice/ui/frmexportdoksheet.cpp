/*
 * Collects the options of an export and turns the state of the widgets into plain result fields.
 * The constructor builds the pages and sets the first choices, and FormShow prepares each show.
 * The click handlers mainly keep dependent widgets enabled or disabled in step with the choices.
 * Closing by either button goes through done(), which calls FormClose to fill the fields, so a
 * caller must look at the dialog's result code, not at the fields, to learn whether the user
 * confirmed. The order of entries in the format, month and country lists is part of the logic,
 * since their indexes are mapped to results.
 */
#include "einvoice/ui/frmexportdoksheet.h"
#include "masterdata/currencycode.h"

#include "core/appdatamodule.h"
#include "core/ui/dateedit.h"
#include "core/ui/frmhtmlviewer.h"
#include "core/ui/typedcapitals.h"
#include "shell/messagedlg.h"
#include "shell/ui/windowplace.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Returns the widget with its own type, so that creating, naming and assigning it to a member fit
// in one expression.
template <class W> W *Named(W *w, const char *name)
{
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

} // namespace

TfrmExportDokSheet::TfrmExportDokSheet(QWidget *MainWindow, std::function<QDate()> Today,
                                       std::function<QStringList()> Currencies)
    : QDialog(MainWindow), FMainWindow(MainWindow), FToday(std::move(Today)),
      FCurrencies(std::move(Currencies))
{
  // Calling an empty std::function throws, so missing callbacks get working defaults here and
  // later code calls them without a test.
  if (!FToday)
    FToday = [] { return QDate::currentDate(); };
  // The data module is looked up at each call, not once here; without a module the list is simply
  // empty.
  if (!FCurrencies)
    FCurrencies = [] {
      QStringList l;
      if (TAppDataModule *m = AppDataModule())
        m->GetAllWal(l);
      return l;
    };
  setObjectName(QStringLiteral("frmExportDokSheet"));
  setWindowTitle(QStringLiteral("Eksportuj dokumenty"));
  auto *top = new QVBoxLayout(this);

  grpFileFormat =
      Named(new QGroupBox(QStringLiteral("Rodzaj eksportowanego pliku"), this), "grpFileFormat");
  auto *fmt = new QVBoxLayout(grpFileFormat);
  cmbFileFormat = Named(new QComboBox(grpFileFormat), "cmbFileFormat");
  // The positions count: cmbFileFormatChange tests the indexes 0 to 3 and FormClose uses them to
  // pick from its types array.
  cmbFileFormat->addItems(
      {QStringLiteral("CSV (Arkusz danych separowanych przecinkami)"),
       QStringLiteral("JPK-FA (4) (Jednolity plik kontrolny - faktury)"),
       QStringLiteral("JPK-V7M (3) (Jednolity plik kontrolny - ewidencja VAT miesięcznie)"),
       QStringLiteral("JPK-V7K (3) (Jednolity plik kontrolny - ewidencja VAT kwartalnie)")});
  fmt->addWidget(cmbFileFormat);
  top->addWidget(grpFileFormat);

  pgcSettings = Named(new QTabWidget(this), "pgcSettings");
  // Both pages are created without a parent; addTab below hands them to the tab widget, which then
  // owns them.
  tshRange = Named(new QWidget, "tshRange");
  tshFormat = Named(new QWidget, "tshFormat");
  pgcSettings->addTab(tshRange, QStringLiteral("Zakres danych"));
  pgcSettings->addTab(tshFormat, QStringLiteral("Formatowanie"));
  top->addWidget(pgcSettings);

  // Period.
  auto *range = new QGridLayout(tshRange);
  rdbAll = Named(new QRadioButton(QStringLiteral("Wszystko od początku"), tshRange), "rdbAll");
  rdbCurrentMonth =
      Named(new QRadioButton(QStringLiteral("Bieżący miesiąc"), tshRange), "rdbCurrentMonth");
  rdbCurrentYear =
      Named(new QRadioButton(QStringLiteral("Bieżący rok"), tshRange), "rdbCurrentYear");
  rdbMonth = Named(new QRadioButton(QStringLiteral("Wybrany miesiąc"), tshRange), "rdbMonth");
  rdbUserSelect =
      Named(new QRadioButton(QStringLiteral("Dowolny okres"), tshRange), "rdbUserSelect");
  auto *period = new QButtonGroup(tshRange);
  int row = 0;
  // The order gives the grid rows: rdbMonth lands in row 3 and rdbUserSelect in row 4, where the
  // month list and the dates are placed beside them. The clicked signal comes from the user, not
  // from setChecked, so code that needs the handler's effect must call it.
  for (QRadioButton *r : {rdbAll, rdbCurrentMonth, rdbCurrentYear, rdbMonth, rdbUserSelect}) {
    period->addButton(r);
    range->addWidget(r, row++, 0);
    connect(r, &QRadioButton::clicked, this, [this] { rdbCurrentMonthClick(); });
  }
  cmbMonth = Named(new QComboBox(tshRange), "cmbMonth");
  // Index 0 is January; FormClose adds 1 to get the calendar month.
  cmbMonth->addItems({QStringLiteral("Styczeń"), QStringLiteral("Luty"), QStringLiteral("Marzec"),
                      QStringLiteral("Kwiecień"), QStringLiteral("Maj"), QStringLiteral("Czerwiec"),
                      QStringLiteral("Lipiec"), QStringLiteral("Sierpień"),
                      QStringLiteral("Wrzesień"), QStringLiteral("Październik"),
                      QStringLiteral("Listopad"), QStringLiteral("Grudzień")});
  range->addWidget(cmbMonth, 3, 1, 1, 3);
  lblFrom = Named(new QLabel(QStringLiteral("Od"), tshRange), "lblFrom");
  lblTo = Named(new QLabel(QStringLiteral("Do"), tshRange), "lblTo");
  dtpFromDate = Named(new TDateEdit(QStringLiteral("Od"), tshRange), "dtpFromDate");
  dtpToDate = Named(new TDateEdit(QStringLiteral("Do"), tshRange), "dtpToDate");
  auto *dates = new QHBoxLayout;
  dates->addWidget(lblFrom);
  dates->addWidget(dtpFromDate);
  dates->addWidget(lblTo);
  dates->addWidget(dtpToDate);
  range->addLayout(dates, 4, 1, 1, 3);
  cbxDokContent =
      Named(new QCheckBox(QStringLiteral("Eksportuj pozycje towarowe"), tshRange), "cbxDokContent");
  cbxOnlyUnpayed =
      Named(new QCheckBox(QStringLiteral("Tylko niezapłacone"), tshRange), "cbxOnlyUnpayed");
  cbxWaluta = Named(new QCheckBox(QStringLiteral("Tylko wskazana waluta"), tshRange), "cbxWaluta");
  cmbWaluta = Named(new QComboBox(tshRange), "cmbWaluta");
  cmbWaluta->setEditable(true);
  ShowTypedInCapitals(cmbWaluta);
  cbxCountry = Named(new QCheckBox(QStringLiteral("Kraj kontrahenta..."), tshRange), "cbxCountry");
  cmbCountry = Named(new QComboBox(tshRange), "cmbCountry");
  // The order must match the countries array in FormClose.
  cmbCountry->addItems({QStringLiteral("jest taki sam jak sprzedawcy"),
                        QStringLiteral("jest inny niż sprzedawcy"), QStringLiteral("to Polska"),
                        QStringLiteral("należy do Unii Europejskiej"),
                        QStringLiteral("jest spoza obszaru Unii Europejskiej")});
  cmbCountry->setCurrentIndex(2);
  range->addWidget(cbxDokContent, 5, 0, 1, 4);
  range->addWidget(cbxOnlyUnpayed, 6, 0, 1, 4);
  range->addWidget(cbxWaluta, 7, 0);
  range->addWidget(cmbWaluta, 7, 1, 1, 3);
  range->addWidget(cbxCountry, 8, 0);
  range->addWidget(cmbCountry, 8, 1, 1, 3);
  range->setColumnStretch(3, 1);

  // CSV format.
  auto *form = new QGridLayout(tshFormat);
  lblCellSep = Named(new QLabel(QStringLiteral("Znak oddzielający komórki tabeli CSV:"), tshFormat),
                     "lblCellSep");
  rdbCellSepSemicolon =
      Named(new QRadioButton(QStringLiteral("Średnik"), tshFormat), "rdbCellSepSemicolon");
  rdbCellSepColon =
      Named(new QRadioButton(QStringLiteral("Przecinek"), tshFormat), "rdbCellSepColon");
  rdbCellSepTab = Named(new QRadioButton(QStringLiteral("Tabulator"), tshFormat), "rdbCellSepTab");
  rdbCellSepOther = Named(new QRadioButton(QStringLiteral("Inny:"), tshFormat), "rdbCellSepOther");
  edtCellSep = Named(new QLineEdit(tshFormat), "edtCellSep");
  // The separator and line break buttons share the parent tshFormat. Without a group for each set,
  // Qt would treat them all as one exclusive set, and choosing a line break option would clear the
  // separator.
  auto *seps = new QButtonGroup(tshFormat);
  form->addWidget(lblCellSep, 0, 0, 1, 3);
  row = 1;
  // Starting at row 1 puts rdbCellSepOther in row 4, the row given to edtCellSep.
  for (QRadioButton *r : {rdbCellSepSemicolon, rdbCellSepColon, rdbCellSepTab, rdbCellSepOther}) {
    seps->addButton(r);
    form->addWidget(r, row++, 0);
    connect(r, &QRadioButton::clicked, this, [this] { rdbCellSepOtherClick(); });
  }
  form->addWidget(edtCellSep, 4, 1);
  lblLineBreak =
      Named(new QLabel(QStringLiteral("Podziały wierszy w danych:"), tshFormat), "lblLineBreak");
  rdbLineBreakPreserve =
      Named(new QRadioButton(QStringLiteral("Zachowuj"), tshFormat), "rdbLineBreakPreserve");
  rdbLineBreakToSpace = Named(new QRadioButton(QStringLiteral("Zamień na odstępy"), tshFormat),
                              "rdbLineBreakToSpace");
  rdbLineBreakToColon = Named(new QRadioButton(QStringLiteral("Zamień na przecinki"), tshFormat),
                              "rdbLineBreakToColon");
  auto *breaks = new QButtonGroup(tshFormat);
  form->addWidget(lblLineBreak, 5, 0, 1, 3);
  row = 6;
  for (QRadioButton *r : {rdbLineBreakPreserve, rdbLineBreakToSpace, rdbLineBreakToColon}) {
    breaks->addButton(r);
    form->addWidget(r, row++, 0, 1, 2);
  }
  form->setColumnStretch(2, 1);
  // After the loop row is 9, the first free row; it takes the spare height and keeps the options
  // at the top.
  form->setRowStretch(row, 1);

  auto *buttons = new QHBoxLayout;
  btnHelp = Named(new QPushButton(QStringLiteral("Pomoc"), this), "btnHelp");
  bsSkinButton2 = Named(new QPushButton(QStringLiteral("&OK"), this), "bsSkinButton2");
  bsSkinButton1 = Named(new QPushButton(QStringLiteral("&Anuluj"), this), "bsSkinButton1");
  bsSkinButton2->setDefault(true);
  buttons->addWidget(btnHelp);
  buttons->addStretch();
  buttons->addWidget(bsSkinButton2);
  buttons->addWidget(bsSkinButton1);
  top->addLayout(buttons);

  // Connected only after all widgets exist: filling the empty list moves its index from -1 to 0,
  // and the handler would then have used members that are still null.
  connect(cmbFileFormat, &QComboBox::currentIndexChanged, this, [this] { cmbFileFormatChange(); });
  connect(cbxWaluta, &QCheckBox::toggled, this, [this] { cbxWalutaClick(); });
  connect(cbxCountry, &QCheckBox::toggled, this, [this] { cbxCountryClick(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  connect(bsSkinButton2, &QPushButton::clicked, this, &QDialog::accept);
  connect(bsSkinButton1, &QPushButton::clicked, this, &QDialog::reject);

  // FormCreate: the month before this one, this month so far.
  const QDate today = FToday();
  // The index is zero-based, so the previous month is month - 2: June gives 4, "Maj". January has
  // no such index in its own year and wraps to 11, "Grudzień".
  cmbMonth->setCurrentIndex(today.month() == 1 ? 11 : today.month() - 2);
  dtpFromDate->setDate(QDate(today.year(), today.month(), 1));
  dtpToDate->setDate(today);
  rdbCurrentMonth->setChecked(true);
  rdbCellSepSemicolon->setChecked(true);
  rdbLineBreakPreserve->setChecked(true);
  // The check boxes start unticked and no toggled signal has been sent, so the two lists are
  // disabled by direct calls.
  cbxWalutaClick();
  cbxCountryClick();
}

void TfrmExportDokSheet::showEvent(QShowEvent *e)
{
  QDialog::showEvent(e);
  FormShow();
}

void TfrmExportDokSheet::FormShow()
{
  adjustSize();
  CenterOver(this, FMainWindow);
  // The index signal is sent only on a change. When JPK-FA is already selected the handler is
  // called directly, otherwise setCurrentIndex triggers it; either way its ticks and enabled
  // states are applied.
  if (cmbFileFormat->currentIndex() == 1)
    cmbFileFormatChange();
  else
    cmbFileFormat->setCurrentIndex(1);
  pgcSettings->setCurrentWidget(tshRange);
  rdbCurrentMonthClick();
  rdbCellSepOtherClick();
  cbxCountryClick();
  // This moves the focus only; the period chosen earlier stays checked.
  rdbCurrentMonth->setFocus();
  // Cleared first, as a later show would otherwise append the currencies a second time.
  cmbWaluta->clear();
  cmbWaluta->addItems(FCurrencies());
  // The list is editable, so this text is shown even when the currencies loaded do not contain it.
  cmbWaluta->setCurrentText(QStringLiteral("PLN"));
}

// Sets what the chosen format allows. The CSV-only options are disabled for the JPK formats, and
// the content and currency ticks are forced: on for JPK-FA, off for both JPK-V7 kinds. Going back
// to CSV enables the boxes but changes no tick, so those forced last remain.
void TfrmExportDokSheet::cmbFileFormatChange()
{
  const int i = cmbFileFormat->currentIndex();
  const bool csv = i == 0;
  for (QWidget *w : std::initializer_list<QWidget *>{
           cbxWaluta, cbxOnlyUnpayed, cbxDokContent, lblCellSep, rdbCellSepSemicolon,
           rdbCellSepColon, rdbCellSepTab, rdbCellSepOther})
    w->setEnabled(csv);
  if (i == 1) {
    cbxDokContent->setChecked(true);
    cbxWaluta->setChecked(true);
  } else if (i == 2 || i == 3) {
    cbxDokContent->setChecked(false);
    cbxWaluta->setChecked(false);
  }
  // Both handlers run even if no tick changed, because setChecked sends no signal then and the
  // fields would keep the state of the previous format.
  rdbCellSepOtherClick();
  cbxWalutaClick();
}

void TfrmExportDokSheet::rdbCurrentMonthClick()
{
  cmbMonth->setEnabled(rdbMonth->isChecked());
  const bool user = rdbUserSelect->isChecked();
  for (QWidget *w : std::initializer_list<QWidget *>{dtpFromDate, dtpToDate, lblFrom, lblTo})
    w->setEnabled(user);
}

void TfrmExportDokSheet::rdbCellSepOtherClick()
{
  // Needs both conditions: "Inny" stays checked when a JPK format is selected, yet the text must
  // not be editable there.
  edtCellSep->setEnabled(rdbCellSepOther->isChecked() && cmbFileFormat->currentIndex() == 0);
}

void TfrmExportDokSheet::cbxWalutaClick()
{
  // Depends on the tick, not on whether the box is enabled. With JPK-FA the box is locked but
  // ticked, so the user can still choose the currency.
  cmbWaluta->setEnabled(cbxWaluta->isChecked());
}

void TfrmExportDokSheet::cbxCountryClick()
{
  cmbCountry->setEnabled(cbxCountry->isChecked());
}

void TfrmExportDokSheet::btnHelpClick()
{
  ShowHelpTopic(QStringLiteral("ExportDokSheet"));
}

// A period that ends before it starts would give a file without documents.
void TfrmExportDokSheet::accept()
{
  // The dates are compared only when they are the chosen period; equal dates pass and mean a
  // single day. Returning without the base call keeps the dialog open.
  if (rdbUserSelect->isChecked() && dtpFromDate->date() > dtpToDate->date()) {
    MessageDlgs().bsMessageDlg(
        QStringLiteral("Początek okresu (\"Od\") jest późniejszy niż jego koniec (\"Do\")."),
        TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
    // The page comes to the front first, since a field on a hidden page could not visibly take the
    // focus.
    pgcSettings->setCurrentWidget(tshRange);
    dtpFromDate->setFocus();
    return;
  }
  QDialog::accept();
}

// QDialog ends both accept and reject here. The fields are filled before the base call, which
// hides the dialog and sends its finishing signals, so receivers already see the new values.
void TfrmExportDokSheet::done(int r)
{
  FormClose();
  QDialog::done(r);
}

void TfrmExportDokSheet::FormClose()
{
  const QDate today = FToday();
  const int y = today.year(), m = today.month();
  // The last day is found by going to the first of the next month and back one day, which handles
  // month lengths and leap years: 2024-02-01, 2024-03-01, 2024-02-29.
  auto wholeMonth = [this](int year, int month) {
    FromDate = QDate(year, month, 1);
    ToDate = FromDate.addMonths(1).addDays(-1);
  };
  if (rdbCurrentMonth->isChecked()) {
    wholeMonth(y, m);
  } else if (rdbMonth->isChecked()) {
    const int month = cmbMonth->currentIndex() + 1;
    // A month later than the current one is taken from last year. In March 2025, November means
    // 2024-11, while February and March mean 2025.
    wholeMonth(month > m ? y - 1 : y, month);
  } else if (rdbCurrentYear->isChecked()) {
    FromDate = QDate(y, 1, 1);
    // The current year stops at today, whereas the current month above runs to its last day.
    ToDate = today;
  } else if (rdbUserSelect->isChecked()) {
    FromDate = dtpFromDate->date();
    ToDate = dtpToDate->date();
  } else {
    // The whole history also reaches 10000 days past today, about 27 years, so documents dated
    // ahead are within the period.
    FromDate = QDate(1899, 12, 30);
    ToDate = today.addDays(10000);
  }
  DokContent = cbxDokContent->isChecked();
  OnlyUnpayed = cbxOnlyUnpayed->isChecked();
  // "Inny" with an empty field falls through to the semicolon, so the separator is never empty. A
  // longer text is taken whole.
  if (rdbCellSepColon->isChecked())
    CellSeparator = QStringLiteral(",");
  else if (rdbCellSepTab->isChecked())
    CellSeparator = QStringLiteral("\t");
  else if (rdbCellSepOther->isChecked() && !edtCellSep->text().isEmpty())
    CellSeparator = edtCellSep->text();
  else
    CellSeparator = QStringLiteral(";");
  // An empty replacement stands for keeping the line breaks, not for removing them.
  if (rdbLineBreakToSpace->isChecked())
    LineBreakRepl = QStringLiteral(" ");
  else if (rdbLineBreakToColon->isChecked())
    LineBreakRepl = QStringLiteral(",");
  else
    LineBreakRepl.clear();
  static const TDokExportFileType types[] = {TDokExportFileType::ftCSV, TDokExportFileType::ftJPKFA,
                                             TDokExportFileType::ftJPKV7M,
                                             TDokExportFileType::ftJPKV7K};
  // The bound turns an index of -1, a list with nothing selected, into 0 and so into CSV, instead
  // of reading outside the array.
  FileType = types[qBound(0, cmbFileFormat->currentIndex(), 3)];
  // JPK-FA gets a currency whatever the tick says; the other formats get one only when the box is
  // ticked, and an empty string otherwise.
  if (cbxWaluta->isChecked() || FileType == TDokExportFileType::ftJPKFA) {
    // A filter, not a stored code: a short text still means the złoty.
    const QString code = TypedCurrencyCode(cmbWaluta->currentText());
    // A code of "EU" gives "PLN" and "EURO" is cut to "EUR", so a set currency has exactly three
    // characters.
    DokCurrency = code.size() < 3 ? QStringLiteral("PLN") : code.left(3);
  } else {
    DokCurrency.clear();
  }
  static const TDokExportKontrCountry countries[] = {
      TDokExportKontrCountry::kcSame, TDokExportKontrCountry::kcDifferent,
      TDokExportKontrCountry::kcPoland, TDokExportKontrCountry::kcOnlyEU,
      TDokExportKontrCountry::kcOutsideEU};
  // The list keeps its index while disabled, so the tick decides first: unticked means kcAll
  // whatever is selected.
  KontrCountry = cbxCountry->isChecked() ? countries[qBound(0, cmbCountry->currentIndex(), 4)]
                                         : TDokExportKontrCountry::kcAll;
}
