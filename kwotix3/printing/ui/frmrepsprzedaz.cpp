/*
 * Collects the period, filters and print options of a sales summary, turns them into a query and
 * hands the opened query to the report window. The constructor builds the controls; Options()
 * later reads them by row and index, so the order of the list items matters. RunReport() carries
 * the flow: statement, query, the shared Report... variables, preparation, display, then closing.
 * The owner must set Report and Query beforehand, and KontrahentID before each run that is limited
 * to one contractor, because done() resets it.
 */
#include "printing/ui/frmrepsprzedaz.h"

#include "core/settingsmanager.h"
#include "core/ui/dateedit.h"
#include "core/ui/formbounds.h"
#include "platform/dbconnection.h"
#include "platform/dbdataset.h"
#include "printing/ui/frmreport.h"
#include "shell/messagedlg.h"
#include "shell/ui/windowplace.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmRepSprzedaz::TfrmRepSprzedaz(QWidget *parent, std::function<QDateTime()> Now)
    : QDialog(parent), FNow(std::move(Now))
{
  setObjectName(QStringLiteral("frmRepSprzedaz"));
  setWindowTitle(QStringLiteral("Zestawienie sprzedaży"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // Read once, so that the preselected month and both dates start from the same moment.
  const QDateTime now = FNow();

  auto *period = new QGroupBox(QStringLiteral("Okres"), this);
  auto *pg = new QGridLayout(period);
  auto radio = [period](const char *name, const QString &text) {
    auto *r = new QRadioButton(text, period);
    r->setObjectName(QLatin1String(name));
    return r;
  };
  rdbCurrentMonth = radio("rdbCurrentMonth", QStringLiteral("Bieżący miesiąc"));
  rdbMonth = radio("rdbMonth", QStringLiteral("Wybrany miesiąc"));
  rdbCurrentYear = radio("rdbCurrentYear", QStringLiteral("Bieżący rok"));
  rdbUserSelect = radio("rdbUserSelect", QStringLiteral("Dowolny okres"));
  rdbAll = radio("rdbAll", QStringLiteral("Wszystko od początku"));
  cmbMonth = new QComboBox(period);
  cmbMonth->setObjectName(QStringLiteral("cmbMonth"));
  // The item index is the month number less one. The preselection below depends on that: in March
  // (3 + 10) % 12 = 1 picks Luty, in January 11 % 12 = 11 picks Grudzień.
  cmbMonth->addItems({QStringLiteral("Styczeń"), QStringLiteral("Luty"), QStringLiteral("Marzec"),
                      QStringLiteral("Kwiecień"), QStringLiteral("Maj"), QStringLiteral("Czerwiec"),
                      QStringLiteral("Lipiec"), QStringLiteral("Sierpień"),
                      QStringLiteral("Wrzesień"), QStringLiteral("Październik"),
                      QStringLiteral("Listopad"), QStringLiteral("Grudzień")});
  // The previous month; December in January.
  cmbMonth->setCurrentIndex((now.date().month() + 10) % 12);
  // The values keep their time of day, which the statement relies on.
  dtpFromDate =
      new TDateEdit(QStringLiteral("Od"),
                    QDateTime(QDate(now.date().year(), now.date().month(), 1), now.time()), period);
  dtpFromDate->setObjectName(QStringLiteral("dtpFromDate"));
  dtpToDate = new TDateEdit(QStringLiteral("Do"), now, period);
  dtpToDate->setObjectName(QStringLiteral("dtpToDate"));
  lblFromDate = new QLabel(QStringLiteral("Od"), period);
  lblToDate = new QLabel(QStringLiteral("Do"), period);
  auto *group = new QButtonGroup(this);
  for (QRadioButton *r : {rdbCurrentMonth, rdbMonth, rdbCurrentYear, rdbUserSelect, rdbAll})
    group->addButton(r);
  pg->addWidget(rdbCurrentMonth, 0, 0, 1, 3);
  pg->addWidget(rdbMonth, 1, 0);
  pg->addWidget(cmbMonth, 1, 1, 1, 2);
  pg->addWidget(rdbCurrentYear, 2, 0, 1, 3);
  pg->addWidget(rdbUserSelect, 3, 0, 1, 3);
  auto *dates = new QHBoxLayout;
  dates->addWidget(lblFromDate);
  dates->addWidget(dtpFromDate);
  dates->addWidget(lblToDate);
  dates->addWidget(dtpToDate);
  pg->addLayout(dates, 4, 0, 1, 3);
  pg->addWidget(rdbAll, 5, 0, 1, 3);

  auto *options = new QGroupBox(QStringLiteral("Opcje"), this);
  auto *og = new QVBoxLayout(options);
  auto check = [options](const char *name, const QString &text) {
    auto *c = new QCheckBox(text, options);
    c->setObjectName(QLatin1String(name));
    return c;
  };
  cbxTylkoNiezapl = check("cbxTylkoNiezapl", QStringLiteral("Tylko dokumenty niezapłacone"));
  cbxWgDatySprz = check("cbxWgDatySprz", QStringLiteral("Według daty sprzedaży"));
  cbxDrukujStawke = check("cbxDrukujStawke", QStringLiteral("Drukuj stawkę VAT"));
  cbxCountry = check("cbxCountry", QStringLiteral("Kraj kontrahenta..."));
  cmbCountry = new QComboBox(options);
  cmbCountry->setObjectName(QStringLiteral("cmbCountry"));
  cmbCountry->addItems({QStringLiteral("jest taki sam jak sprzedawcy"),
                        QStringLiteral("jest inny niż sprzedawcy"), QStringLiteral("to Polska"),
                        QStringLiteral("należy do Unii Europejskiej"),
                        QStringLiteral("jest spoza obszaru Unii Europejskiej")});
  // The casts give the braced list a single element type; with mixed pointer types the loop would
  // not compile.
  for (QWidget *c : {static_cast<QWidget *>(cbxTylkoNiezapl), static_cast<QWidget *>(cbxWgDatySprz),
                     static_cast<QWidget *>(cbxDrukujStawke), static_cast<QWidget *>(cbxCountry),
                     static_cast<QWidget *>(cmbCountry)})
    og->addWidget(c);
  og->addStretch();

  // Both lists start with every row selected, so an untouched dialog passes all kinds and
  // languages to the statement.
  auto list = [this](const char *name, const QStringList &items) {
    auto *l = new QListWidget(this);
    l->setObjectName(QLatin1String(name));
    l->setSelectionMode(QAbstractItemView::MultiSelection);
    l->addItems(items);
    l->selectAll();
    return l;
  };
  // Rows follow the order of SalesDokKinds(), because Options() passes on row numbers and not
  // names. Sorting the list box would select the wrong kinds.
  QStringList kinds;
  for (const auto &k : SalesDokKinds())
    kinds << k.first;
  lbxDokTypes = list("lbxDokTypes", kinds);
  lbxLangs = list("lbxLangs", SalesLangs());

  btnOK = new QPushButton(QStringLiteral("Pokaż raport"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);

  auto *grid = new QGridLayout(this);
  grid->addWidget(period, 0, 0);
  grid->addWidget(options, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Rodzaj dokumentu (zaznacz wiele)"), this), 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("Język dokumentu (zaznacz wiele)"), this), 1, 1);
  grid->addWidget(lbxDokTypes, 2, 0);
  grid->addWidget(lbxLangs, 2, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  grid->addLayout(buttons, 3, 0, 1, 2);

  // Checked before the signals are connected, so this does not call UpdateControls(); the call at
  // the end of the constructor sets the first state.
  rdbCurrentMonth->setChecked(true);
  for (QRadioButton *r : {rdbCurrentMonth, rdbMonth, rdbCurrentYear, rdbUserSelect, rdbAll})
    connect(r, &QRadioButton::toggled, this, &TfrmRepSprzedaz::UpdateControls);
  connect(cbxCountry, &QCheckBox::toggled, this, &TfrmRepSprzedaz::UpdateControls);
  connect(btnOK, &QPushButton::clicked, this, &TfrmRepSprzedaz::RunReport);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ShowReport = [](TfrmReport &r) { r.exec(); };
  UpdateControls();
}

// Enables a control only while the choice it belongs to is active. Disabled controls keep their
// values, and Options() still reads the month and dates from them.
void TfrmRepSprzedaz::UpdateControls()
{
  cmbMonth->setEnabled(rdbMonth->isChecked());
  for (QWidget *w : {static_cast<QWidget *>(dtpFromDate), static_cast<QWidget *>(dtpToDate),
                     static_cast<QWidget *>(lblFromDate), static_cast<QWidget *>(lblToDate)})
    w->setEnabled(rdbUserSelect->isChecked());
  cmbCountry->setEnabled(cbxCountry->isChecked());
}

// Builds the options from the present state of the controls without changing anything. Kinds and
// Langs receive row numbers counted from 0, in ascending order; with nothing selected they stay
// empty.
TSalesQueryOptions TfrmRepSprzedaz::Options() const
{
  TSalesQueryOptions o;
  for (int i = 0; i < lbxDokTypes->count(); ++i)
    if (lbxDokTypes->item(i)->isSelected())
      o.Kinds << i;
  for (int i = 0; i < lbxLangs->count(); ++i)
    if (lbxLangs->item(i)->isSelected())
      o.Langs << i;
  // Stands when none of the tests below matches, which covers the checked rdbCurrentMonth.
  TSalesPeriod p = TSalesPeriod::CurrentMonth;
  if (rdbMonth->isChecked())
    p = TSalesPeriod::Month;
  else if (rdbCurrentYear->isChecked())
    p = TSalesPeriod::CurrentYear;
  else if (rdbUserSelect->isChecked())
    p = TSalesPeriod::UserSelect;
  else if (rdbAll->isChecked())
    p = TSalesPeriod::All;
  // The month index and both dates are passed whatever the period is; p tells which choice was
  // made.
  o.Period = SalesPeriodRange(p, cmbMonth->currentIndex(), dtpFromDate->dateTime(),
                              dtpToDate->dateTime(), FNow());
  o.OnlyUnpaid = cbxTylkoNiezapl->isChecked();
  o.BySaleDate = cbxWgDatySprz->isChecked();
  o.KontrahentID = KontrahentID;
  return o;
}

void TfrmRepSprzedaz::RunReport()
{
  // Without a report window or a connected query the click has no effect and the dialog stays
  // open.
  if (!Report || !Query || !Query->Connection)
    return;
  const TSalesQueryOptions o = Options();
  // Must name the same date that BySaleDate selects, as the start of an open period is looked up
  // in this column below.
  const QString col = o.BySaleDate ? QStringLiteral("datasprz") : QStringLiteral("datawyst");
  bool prepared = false;
  try {
    const TSalesQuery q = BuildSalesStatement(o, FNow().date());
    // The dataset is reused between runs, so the previous result is closed before the statement
    // and its parameters are replaced.
    Query->Close();
    Query->SQL = q.Sql;
    Query->Params = q.Params;
    Query->Open();
    // All rows are fetched before RecordCount() is read below, and the cursor then returns to the
    // first row for the report.
    Query->FetchAll();
    Query->First();
    // PrepareReport() works from these shared variables, so they are all set before it is called.
    ReportKind = 2;
    ReportOnlyUnpaid = o.OnlyUnpaid;
    ReportShowVatColumn = cbxDrukujStawke->isChecked();
    ReportBySaleDate = o.BySaleDate;
    ReportRowCount = Query->RecordCount();
    // 0 means no country filter, so the choices are shifted by one: "to Polska" has index 2 and is
    // passed as 3.
    ReportCountryFilter = cbxCountry->isChecked() ? cmbCountry->currentIndex() + 1 : 0;
    ReportToDate = o.Period.To.date();
    // From is optional; when it is empty the period has no lower limit.
    if (o.Period.From) {
      ReportFromDate = o.Period.From->date();
    } else {
      // The whole history starts at the earliest stored date.
      const QVariant first = Query->Connection->ExecSQLScalar(QStringLiteral("select min(") + col +
                                                              QStringLiteral(") from dokument"));
      // The minimum over an empty table is null; today's date is then used.
      ReportFromDate = first.isNull() ? FNow().date() : first.toDate();
    }
    Report->Common.Query = Query;
    prepared = Report->PrepareReport();
  } catch (const std::exception &e) {
    // A failure leaves the dialog open with its choices and KontrahentID intact, so the user can
    // change something and try again.
    MessageDlgs().bsMessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError,
                               {TMsgDlgBtn::mbOK});
    return;
  }
  // A report the user stopped is not shown, yet the dialog still closes as accepted. ShowReport
  // runs outside the try block, so its exceptions reach the caller.
  if (prepared && ShowReport)
    ShowReport(*Report);
  accept();
}

// Centring comes first, so that bounds loaded from the settings can replace it. Without a parent,
// main is null.
void TfrmRepSprzedaz::showEvent(QShowEvent *event)
{
  QWidget *main = parentWidget() ? parentWidget()->window() : nullptr;
  CenterOver(this, main);
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
  UpdateControls();
  QDialog::showEvent(event);
}

// Accepting and rejecting both pass through here, so the bounds are saved either way. The
// contractor is reset as well; otherwise the next run would silently stay limited to it.
void TfrmRepSprzedaz::done(int r)
{
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this, true);
  KontrahentID = -1;
  QDialog::done(r);
}
