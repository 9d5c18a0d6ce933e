/*
 * Shows one side's stored invoices from the ksef_invoices table in a grid that reads rows in
 * blocks around the current one. Any filter or sort change ends in OpenList, which builds the
 * statement and reopens the query; ShowCurrentRow then brings the grid to the query's record and
 * fills the screen. The query, its model and the grid must agree on the current row: grid moves go
 * to the query, and query moves are shown back through ShowCurrentRow. FormShow loads settings,
 * fills the lists and attaches the model, and FormClose detaches it and saves, so each opening
 * starts from a fresh model.
 */
#include "einvoice/ui/frmksefinvoices.h"

#include "core/appdatamodule.h"
#include "core/dbsettingsmanager.h"
#include "core/gridtext.h"
#include "core/helpers.h"
#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"
#include "core/ui/frmtablecolumns.h"
#include "core/ui/gridproperties.h"
#include "core/ui/windowaction.h"
#include "einvoice/ksefclient.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"
#include "shell/ui/shellopen.h"
#include "shell/ui/windowplace.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString KCaption = QStringLiteral("Faktury w KSeF");
constexpr int KFirstYear = 2025;

TVariableList *DbMain()
{
  // Null when there is no settings manager, so callers check the result before they use it.
  TDbSettingsManager *m = DbSettingsManager();
  return m ? m->DbMain() : nullptr;
}

// The fallback covers a missing list, a missing or empty key and a value that throws on
// conversion, so a damaged setting cannot stop the window from opening.
int DbInt(TVariableList *l, const QString &key, int fallback)
{
  try {
    return l && l->Exists(key) && !l->IsEmpty(key) ? l->GetInteger(key) : fallback;
  } catch (const std::exception &) {
    return fallback;
  }
}

bool IsAmount(const QString &Field)
{
  return Field == QLatin1String("gross_amount") || Field == QLatin1String("net_amount") ||
         Field == QLatin1String("vat_amount");
}

const QString KInvoiceType = QStringLiteral("invoice_type");

// Columns whose text the window words itself (CellText).
bool OwnText(const QString &Field)
{
  return IsAmount(Field) || Field == KInvoiceType;
}

// The service's invoice kinds: in words, as it describes its codes, and the
// entry of the kind list ("Faktury VAT" 1, "Korekty" 2, "Zaliczkowe" 3) that
// finds them. A code it adds later shows as it came, under "<Wszystkie typy>".
struct TInvoiceKind
{
  const char *Code, *Text;
  int Filter;
};
constexpr TInvoiceKind KInvoiceKinds[] = {
    {"Vat", "Podstawowa", 1},
    {"Zal", "Zaliczkowa", 3},
    {"Kor", "Korygująca", 2},
    {"Roz", "Rozliczeniowa", 1},
    {"Upr", "Uproszczona", 1},
    {"KorZal", "Korygująca fakturę zaliczkową", 2},
    {"KorRoz", "Korygująca fakturę rozliczeniową", 2},
    {"VatPef", "Podstawowa (PEF)", 1},
    {"VatPefSp", "Specjalizowana (PEF)", 1},
    {"KorPef", "Korygująca (PEF)", 2},
    {"VatRr", "Podstawowa (FA_RR)", 1},
    {"KorVatRr", "Korygująca (FA_RR)", 2},
};

QString InvoiceTypeText(const QString &Code)
{
  // The codes are plain ASCII, but the texts hold Polish letters and must be read as UTF-8. A code
  // that is not in the table is returned unchanged.
  for (const TInvoiceKind &k : KInvoiceKinds)
    if (Code.compare(QLatin1String(k.Code), Qt::CaseInsensitive) == 0)
      return QString::fromUtf8(k.Text);
  return Code;
}

// The condition of a kind-list entry; the codes are matched in any case, as
// older copies of the table hold them in capitals. Only the table's own
// codes enter the statement.
QString InvoiceKindCondition(int Filter)
{
  // Filter 3 gives " AND UPPER(invoice_type) IN ('ZAL')". No kind has filter 0, so "<Wszystkie
  // typy>" yields an empty string and the statement stays unrestricted.
  QStringList codes;
  for (const TInvoiceKind &k : KInvoiceKinds)
    if (k.Filter == Filter)
      codes << u'\'' + QString::fromLatin1(k.Code).toUpper() + u'\'';
  return codes.isEmpty()
             ? QString()
             : QStringLiteral(" AND UPPER(invoice_type) IN (") + codes.join(u',') + u')';
}

// A field as the grid shows it: amounts as money, the kind in words, the
// rest as every grid shows it.
QString FieldText(const QString &Field, const QVariant &Value)
{
  if (IsAmount(Field))
    return GridAmountText(Value);
  if (Field == KInvoiceType)
    return InvoiceTypeText(Value.toString());
  return GridValueText(Value);
}

// Amounts as money, right-aligned; the kind in words; the rest as every
// grid shows it.
class TKsefInvoicesDelegate : public TGridDelegate
{
public:
  explicit TKsefInvoicesDelegate(TfrmKsefInvoices *W) : TGridDelegate(W), FW(W) {}

protected:
  void initStyleOption(QStyleOptionViewItem *o, const QModelIndex &index) const override
  {
    TGridDelegate::initStyleOption(o, index);
    // The cast is unchecked: the grid must hold a TDbDatasetModel directly. A proxy model put in
    // between would break it.
    const auto *m = static_cast<const TDbDatasetModel *>(index.model());
    const QString field = m->ColumnField(index.column());
    if (OwnText(field))
      o->text = FW->CellText(index);
    if (IsAmount(field))
      o->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
  }

private:
  TfrmKsefInvoices *FW;
};

// Keeps the filter lists from running the query while they are changed.
struct TUpdating
{
  // A counter held by reference, not a flag, so nested guards work: the lists react again only
  // when the outermost guard is gone.
  int &Level;
  explicit TUpdating(int &l) : Level(l) { ++Level; }
  ~TUpdating() { --Level; }
};

} // namespace

TfrmKsefInvoices::TfrmKsefInvoices(TKsefClient &Client, TDbDataset &Query, QWidget *MainWindow)
    : QDialog(MainWindow), FClient(Client), FQuery(Query), FMainWindow(MainWindow)
{
  setObjectName(QStringLiteral("frmKsefInvoices"));
  setWindowTitle(KCaption);
  auto *top = new QVBoxLayout(this);
  auto *bar = new QToolBar(this);
  cmbYear = new QComboBox(bar);
  cmbSort = new QComboBox(bar);
  cmbInvType = new QComboBox(bar);
  cmbDays = new QComboBox(bar);
  // Two signals are used on purpose: activated comes only from the user, so focus jumps to the
  // grid only then, while currentIndexChanged also fires when code sets the index.
  for (QComboBox *c : {cmbYear, cmbSort, cmbInvType, cmbDays}) {
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(c == cmbYear ? 10 : 16);
    bar->addWidget(c);
    // A choice made, the keys move on in the grid.
    connect(c, &QComboBox::activated, this, [this] { grKsefInvoices->setFocus(); });
  }
  connect(cmbSort, &QComboBox::currentIndexChanged, this, [this] { RefreshQuery(); });
  connect(cmbInvType, &QComboBox::currentIndexChanged, this, [this] { RefreshQuery(); });
  connect(cmbDays, &QComboBox::currentIndexChanged, this, [this] { cmbDaysChange(); });
  connect(cmbYear, &QComboBox::currentIndexChanged, this, [this] { cmbYearChange(); });
  bar->addSeparator();
  auto navi = [this, bar](const QString &text, auto move) {
    QAction *a = bar->addAction(text);
    connect(a, &QAction::triggered, this, [this, move] {
      // Every navigation button shares this check and the closing ShowCurrentRow; the move itself
      // only positions the query.
      if (FQuery.Active() && !FQuery.IsEmpty()) {
        move();
        ShowCurrentRow();
      }
    });
    return a;
  };
  // The list is read around what is shown: each move reads on as far as it
  // goes.
  actNaviFirst = navi(QStringLiteral("Pierwszy"), [this] { FQuery.First(); });
  // On the first row read so far, earlier rows are fetched before stepping back. RecNo is asked
  // again afterwards because rows added in front change the numbering; at the true start the row
  // stays 0.
  actNaviPrior = navi(QStringLiteral("Poprzedni"), [this] {
    if (FQuery.RecNo() == 0)
      FQuery.FetchBefore();
    FQuery.MoveTo(qMax(0, FQuery.RecNo() - 1));
  });
  actNaviNext = navi(QStringLiteral("Następny"), [this] { FQuery.MoveTo(FQuery.RecNo() + 1); });
  actNaviLast = navi(QStringLiteral("Ostatni"), [this] { FQuery.Last(); });
  bar->addSeparator();
  actProperties =
      AddWindowAction(this, QStringLiteral("actProperties"), QStringLiteral("Szczegóły"),
                      QKeySequence(Qt::CTRL | Qt::Key_Return));
  actSearch = AddWindowAction(this, QStringLiteral("actSearch"), QStringLiteral("Szukaj"),
                              QKeySequence(Qt::CTRL | Qt::Key_F));
  actSearch->setCheckable(true);
  // Not placed on the toolbar: it is reached by F3, the search bar and Enter in the search box. A
  // disabled action ignores its trigger, so all these ways obey UpdateActions.
  actSearchNow = AddWindowAction(this, QStringLiteral("actSearchNow"), QStringLiteral("Szukaj"),
                                 QKeySequence(Qt::Key_F3));
  actTableColumns =
      AddWindowAction(this, QStringLiteral("actTableColumns"), QStringLiteral("Kolumny"));
  // Printing the list has no handler yet.
  bar->addAction(QStringLiteral("Drukuj"))->setEnabled(false);
  for (QAction *a : {actProperties, actSearch, actTableColumns})
    bar->addAction(a);
  connect(actProperties, &QAction::triggered, this, [this] { actPropertiesExecute(); });
  connect(actSearch, &QAction::triggered, this, [this] { actSearchExecute(); });
  connect(actSearchNow, &QAction::triggered, this, [this] { actSearchNowExecute(); });
  connect(actTableColumns, &QAction::triggered, this, [this] { actTableColumnsExecute(); });
  top->addWidget(bar);
  const TSearchBar search = MakeSearchBar(this, actSearchNow);
  pnlSearch = search.Bar;
  edtSearch = search.Edit;
  lblSearch = search.Label;
  connect(edtSearch, &QLineEdit::returnPressed, actSearchNow, &QAction::trigger);
  top->addWidget(pnlSearch);

  grKsefInvoices = new QTableView(this);
  grKsefInvoices->setObjectName(QStringLiteral("grKsefInvoices"));
  // The grid's own action list serves as its context menu, in the order the actions are added
  // below.
  grKsefInvoices->setContextMenuPolicy(Qt::ActionsContextMenu);
  grKsefInvoices->setItemDelegate(new TKsefInvoicesDelegate(this));
  actOpenPDF = new QAction(QStringLiteral("Otwórz jako PDF"), this);
  actOpenXML = new QAction(QStringLiteral("Otwórz jako XML"), this);
  actCopy = new QAction(QStringLiteral("&Kopiuj"), this);
  actCopy->setShortcut(QKeySequence::Copy);
  auto *sep = new QAction(this);
  sep->setSeparator(true);
  grKsefInvoices->addActions({actOpenPDF, actOpenXML, sep, actCopy});
  connect(actOpenPDF, &QAction::triggered, this, [this] { actOpenPDFExecute(); });
  connect(actOpenXML, &QAction::triggered, this, [this] { actOpenXMLExecute(); });
  connect(actCopy, &QAction::triggered, this, [this] { actCopyExecute(); });
  // The grid reads on below by itself (the model's fetchMore); above, the
  // rows before the first read are read once its top is reached.
  // Queued: the bar moves while the grid lays itself out, which cannot be
  // laid out again from within.
  connect(
      grKsefInvoices->verticalScrollBar(), &QScrollBar::valueChanged, this,
      [this] { ReadAboveTop(); }, Qt::QueuedConnection);
  top->addWidget(grKsefInvoices, 1);

  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  btnClose = new QPushButton(QStringLiteral("&Zamknij"), this);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addWidget(btnClose);
  top->addLayout(bottom);
  resize(1000, 600);
  UpdateActions();
}

TfrmKsefInvoices::~TfrmKsefInvoices()
{
  // The grid outlives this body, since child widgets are destroyed later by the base class, so it
  // must let go of the model before the model is deleted.
  grKsefInvoices->setModel(nullptr);
  delete FModel;
}

// Both ends are included. For 14 May 2025 the month starts on 1 May and the quarter on 1 April, as
// (5 - 1) / 3 * 3 + 1 = 4. Period 4 then gives 1 to 30 April and period 6 gives 1 January to 31
// March.
std::pair<QDate, QDate> TfrmKsefInvoices::PeriodRange(int Period, int Year, const QDate &D)
{
  // A year counts only when no period is chosen; with both given, the period wins.
  if (Year > 0 && Period == 0)
    return {QDate(Year, 1, 1), QDate(Year, 12, 31)};
  const QDate month(D.year(), D.month(), 1);
  const QDate quarter(D.year(), (D.month() - 1) / 3 * 3 + 1, 1);
  switch (Period) {
  case 1:
    return {D.addDays(-7), D};
  case 2:
    return {D.addMonths(-1), D};
  case 3:
    return {month, D};
  case 4:
    return {month.addMonths(-1), month.addDays(-1)};
  case 5:
    return {quarter, D};
  case 6:
    return {quarter.addMonths(-3), quarter.addDays(-1)};
  default:
    // An invalid start date means no date limit at all: OpenList then leaves out the end date too.
    return {QDate(), D};
  }
}

int TfrmKsefInvoices::YearOf(int YearIndex) const
{
  // Entry 0 is "<Wszystko>" and stands for no year, returned as 0; the other entries are the year
  // numbers themselves.
  return YearIndex > 0 ? cmbYear->itemText(YearIndex).toInt() : 0;
}

void TfrmKsefInvoices::SetPeriod(int Period, int YearIndex)
{
  // Only stores the dates; the caller has to run RefreshQuery to apply them.
  const auto [from, to] = PeriodRange(Period, YearOf(YearIndex), Today());
  FilterStartDate = from;
  FilterEndDate = to;
}

void TfrmKsefInvoices::cmbDaysChange()
{
  if (UpdatingFilter > 0)
    return;
  {
    // Year and days exclude each other. Resetting the year calls cmbYearChange at once, which
    // returns because of the guard. The guard must end before RefreshQuery, as OpenList does
    // nothing while it is held.
    TUpdating u(UpdatingFilter);
    cmbYear->setCurrentIndex(0);
  }
  SetPeriod(cmbDays->currentIndex(), 0);
  RefreshQuery();
}

void TfrmKsefInvoices::cmbYearChange()
{
  if (UpdatingFilter > 0)
    return;
  // Going back to "<Wszystko>" leaves the days list alone. As picking a year had set it to entry
  // 0, that step gives period 0 and year 0, hence all dates.
  if (cmbYear->currentIndex() > 0) {
    TUpdating u(UpdatingFilter);
    cmbDays->setCurrentIndex(0);
  }
  SetPeriod(cmbDays->currentIndex(), cmbYear->currentIndex());
  RefreshQuery();
}

QStringList TfrmKsefInvoices::SortOrder(int Sort)
{
  // Each ends in the key, so rows equal in the chosen columns keep the order
  // they were added in; an index of the table serves each (the schema's
  // idx_ksef_invoices_* of subject_type and these columns).
  static const char *const orders[] = {"issue_date,invoice_number,id",
                                       "invoice_number,id",
                                       "gross_amount,id",
                                       "seller_nip,invoice_number,id",
                                       "buyer_identifier_value,invoice_number,id",
                                       "id"};
  // The result is a list of columns for KeysetOrder: sort 2 gives "gross_amount" and "id". An
  // index outside the table, such as -1 for an empty list, falls back to the newest id first.
  return (Sort >= 0 && Sort < 6 ? QString::fromLatin1(orders[Sort]) : QStringLiteral("id DESC"))
      .split(u',');
}

void TfrmKsefInvoices::RefreshQuery()
{
  // The current row's id is handed on so the reopened list can stay on that invoice; with no row
  // an empty value is passed and the first row is asked for instead.
  OpenList(FQuery.Active() && !FQuery.IsEmpty() ? FQuery.Field(QStringLiteral("id")) : QVariant(),
           TDbDataset::oaFirst);
}

void TfrmKsefInvoices::OpenList(const QVariant &Id, TDbDataset::TOpenAt Otherwise)
{
  // Filter changes made under TUpdating stop here, as does a call without a live connection; the
  // old list then remains as it was.
  if (UpdatingFilter > 0 || !FQuery.Connection || !FQuery.Connection->Connected())
    return;
  QString sql = QStringLiteral("SELECT * FROM ksef_invoices WHERE subject_type = :subject_type");
  TDbParams params{{QStringLiteral("subject_type"), SubjectType}};
  // The dates are bound like every other value.
  if (FilterStartDate.isValid()) {
    // Both ends are added together or not at all, so the placeholders in the statement match the
    // bound parameters.
    sql += QStringLiteral(" AND issue_date>=:date_from AND issue_date<=:date_to");
    params.append({QStringLiteral("date_from"), FilterStartDate});
    params.append({QStringLiteral("date_to"), FilterEndDate});
  }
  sql += InvoiceKindCondition(cmbInvType->currentIndex());
  // Not closed first: the current row read again is where it opens.
  FQuery.SQL = sql;
  FQuery.Params = params;
  // A screen's rows at a time, by keys in the chosen order.
  FQuery.FetchOnDemand = true;
  FQuery.KeysetTable = QStringLiteral("ksef_invoices");
  FQuery.KeysetOrder = SortOrder(cmbSort->currentIndex());
  FQuery.FetchBlock = ScreenRows();
  FQuery.OpenAround(Id, Otherwise);
  // During FormShow the grid has no model yet at this point, so FormShow repeats this call once
  // the model is attached.
  ShowCurrentRow(true);
  UpdateActions();
}

int TfrmKsefInvoices::ScreenRows() const
{
  // The lower bound of 14 also rules out a division by zero. A grid 500 pixels high with rows of
  // 24 gives 500 / 24 + 1 = 21 rows, the extra one for the partly visible row; a tiny grid still
  // gets 10.
  const int row = qMax(14, grKsefInvoices->verticalHeader()->defaultSectionSize());
  return qMax(10, grKsefInvoices->viewport()->height() / row + 1);
}

bool TfrmKsefInvoices::FillScreen()
{
  // Rows above are tried first, then rows below until one reaches the bottom edge, everything is
  // read or a fetch brings nothing. The result tells ShowCurrentRow that it must lay out and
  // scroll again.
  bool read = ReadAboveTop() > 0;
  // Rows ending above the grid's bottom: the next are read now, as the grid
  // would once drawn.
  while (FModel && grKsefInvoices->model() == FModel && !FQuery.AllFetched() &&
         grKsefInvoices->rowAt(grKsefInvoices->viewport()->height() - 1) < 0 && FQuery.FetchMore())
    read = true;
  return read;
}

int TfrmKsefInvoices::ReadAboveTop()
{
  QScrollBar *bar = grKsefInvoices->verticalScrollBar();
  // Does nothing unless the grid is attached and scrolled to its very top, so a queued call that
  // arrives after closing is harmless to the list.
  if (!FModel || grKsefInvoices->model() != FModel || bar->value() > bar->minimum() ||
      FQuery.AllFetchedBefore() || !FQuery.Active())
    return 0;
  // Taken before the fetch, because the new rows go in above. With row 0 on top and 21 rows read,
  // the old top row is now row 21 and is scrolled back to the top. An empty grid gives -1, raised
  // to 0.
  const int top = qMax(0, grKsefInvoices->rowAt(0));
  const int read = FQuery.FetchBefore();
  if (read > 0) {
    // The rows that were at the top stay there.
    grKsefInvoices->doItemsLayout();
    grKsefInvoices->scrollTo(
        FModel->index(top + read, qMax(0, grKsefInvoices->currentIndex().column())),
        QAbstractItemView::PositionAtTop);
  }
  return read;
}

void TfrmKsefInvoices::ShowCurrentRow(bool Centre)
{
  if (!FModel || FQuery.RecNo() < 0)
    return;
  // The column the user was in is kept; without a current cell column 0 is taken.
  const QModelIndex at =
      FModel->index(FQuery.RecNo(), qMax(0, grKsefInvoices->currentIndex().column()));
  grKsefInvoices->setCurrentIndex(at);
  const auto hint = Centre ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible;
  // The rows just opened laid out first, or the scroll takes the old
  // heights; once a screen's missing rows are read, shown again.
  if (Centre && grKsefInvoices->model() == FModel)
    grKsefInvoices->doItemsLayout();
  grKsefInvoices->scrollTo(at, hint);
  if (FillScreen()) {
    grKsefInvoices->doItemsLayout();
    // The index is built anew from RecNo because rows read above shift the numbering and the
    // earlier index does not follow; only its column is still used.
    grKsefInvoices->scrollTo(FModel->index(FQuery.RecNo(), at.column()), hint);
  }
}

QString TfrmKsefInvoices::IdKey() const
{
  // Each side remembers its own last invoice. Any other subject type gets an empty key, and both
  // FormShow and FormClose then skip the remembered row.
  if (SubjectType == QLatin1String("Subject1"))
    return QStringLiteral("DefKsefInvID1");
  if (SubjectType == QLatin1String("Subject2"))
    return QStringLiteral("DefKsefInvID2");
  if (SubjectType == QLatin1String("Subject3"))
    return QStringLiteral("DefKsefInvID3");
  return QString();
}

void TfrmKsefInvoices::showEvent(QShowEvent *e)
{
  QDialog::showEvent(e);
  // A window is also shown again after being minimised; the flag keeps that from reloading the
  // list. Only done clears it.
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TfrmKsefInvoices::FormShow()
{
  CenterOver(this, FMainWindow);
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this);
  TVariableList *db = DbMain();
  if (db)
    db->AddEmptyItems(QStringLiteral("DefKsefInvSort DefKsefInvType DefKsefInvID1 DefKsefInvID2 "
                                     "DefKsefInvID3 DefKsefInvGridRowSize"));
  // The grid drops the model before it is deleted, and the query is closed before its connection
  // may be exchanged.
  grKsefInvoices->setModel(nullptr);
  delete FModel;
  FModel = nullptr;
  FQuery.Close();
  FQuery.Connection = Connection ? Connection() : FQuery.Connection;
  if (!FQuery.Connection || !FQuery.Connection->Connected())
    return;
  {
    // Clearing and filling the lists changes their index many times; without the guard each change
    // would run the query on half-filled lists.
    TUpdating u(UpdatingFilter);
    const QDate today = Today();
    cmbSort->clear();
    cmbSort->addItems({QStringLiteral("Data wystawienia"), QStringLiteral("Numer faktury"),
                       QStringLiteral("Kwota brutto"), QStringLiteral("Sprzedawca"),
                       QStringLiteral("Nabywca"), QStringLiteral("Kolejność dodania")});
    cmbInvType->clear();
    cmbInvType->addItems({QStringLiteral("<Wszystkie typy>"), QStringLiteral("Faktury VAT"),
                          QStringLiteral("Korekty"), QStringLiteral("Zaliczkowe")});
    cmbDays->clear();
    cmbDays->addItems({QStringLiteral("<Wszystkie dni>"), QStringLiteral("Ostatnie 7 dni"),
                       QStringLiteral("Ostatnie 30 dni"), QStringLiteral("Bieżący miesiąc"),
                       QStringLiteral("Poprzedni miesiąc"), QStringLiteral("Bieżący kwartał"),
                       QStringLiteral("Poprzedni kwartał")});
    cmbYear->clear();
    cmbYear->addItem(QStringLiteral("<Wszystko>"));
    // In 2026 this lists 2026 and 2025, the newest first.
    for (int y = today.year(); y >= KFirstYear; --y)
      cmbYear->addItem(QString::number(y));
    const int sort = DbInt(db, QStringLiteral("DefKsefInvSort"), 0);
    cmbSort->setCurrentIndex(sort >= 0 && sort < cmbSort->count() ? sort : 0);
    cmbInvType->setCurrentIndex(0);
    // Up to the fifth day of a month the previous month is preselected, later the current one: on
    // 3 June the list covers 1 to 31 May.
    cmbDays->setCurrentIndex(today.day() <= 5 ? 4 : 3);
    cmbYear->setCurrentIndex(0);
    // Set by hand, since the handlers that normally do it are held back by the guard.
    SetPeriod(cmbDays->currentIndex(), 0);
  }
  FModel = new TDbDatasetModel(&FQuery);
  const int rowSize = DbInt(db, QStringLiteral("DefKsefInvGridRowSize"), 0);
  // A stored 0 means no size was saved and leaves the grid's own height. It runs before OpenList
  // so ScreenRows counts with the right height, and again after SetGridProperties so the stored
  // height has the last word.
  const auto applyRowSize = [this, rowSize] {
    if (rowSize != 0) {
      grKsefInvoices->verticalHeader()->setMinimumSectionSize(14);
      grKsefInvoices->verticalHeader()->setDefaultSectionSize(qBound(14, rowSize, 100));
    }
  };
  applyRowSize();
  // On the row current when the window was last closed, else on the last;
  // the grid's height tells how many rows a screen holds.
  if (layout())
    layout()->activate();
  const QString key = IdKey();
  const int id = key.isEmpty() ? 0 : DbInt(db, key, 0);
  OpenList(id > 0 ? QVariant(id) : QVariant(), TDbDataset::oaLast);
  grKsefInvoices->setModel(FModel);
  // Setting a model gives the grid a new selection model, so this connection must be made after
  // setModel and again at every opening.
  connect(grKsefInvoices->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &i) {
            // ShowCurrentRow selects the row the query already stands on; the comparison keeps
            // that from moving the query a second time.
            if (i.isValid() && i.row() != FQuery.RecNo())
              FQuery.MoveTo(i.row());
          });
  SetGridProperties(grKsefInvoices);
  applyRowSize();
  FQuery.DataSourceEnabled = true;
  FModel->Reset();
  ShowCurrentRow(true);
  UpdateActions();
  grKsefInvoices->setFocus();
}

void TfrmKsefInvoices::done(int r)
{
  // Accepting and rejecting both pass through here. Saving comes first, while the window is still
  // visible, and clearing the flag makes the next showing load afresh.
  FormClose();
  FShown = false;
  QDialog::done(r);
}

void TfrmKsefInvoices::FormClose()
{
  // Without a model the list was never opened, for instance for lack of a connection, and saving
  // would overwrite good settings with empty ones.
  if (!FModel)
    return;
  SaveGridLayout(grKsefInvoices);
  // Measured before the model is detached, as the grid has no rows afterwards. With more than one
  // row the first row's real height counts, otherwise the header's default.
  const int rowHeight = FModel->rowCount() > 1
                            ? grKsefInvoices->rowHeight(0)
                            : grKsefInvoices->verticalHeader()->defaultSectionSize();
  // Only detached, not deleted: the next FormShow or the destructor does that. The query stays
  // open, so the current id can still be read below.
  grKsefInvoices->setModel(nullptr);
  FQuery.DataSourceEnabled = false;
  UpdateActions();
  if (TVariableList *db = DbMain()) {
    db->SetInteger(QStringLiteral("DefKsefInvSort"), cmbSort->currentIndex());
    // An empty list leaves the remembered invoice untouched.
    if (FQuery.Active() && !FQuery.IsEmpty() && !IdKey().isEmpty())
      db->SetInteger(IdKey(), FQuery.Field(QStringLiteral("id")).toInt());
    db->SetInteger(QStringLiteral("DefKsefInvGridRowSize"), rowHeight);
  }
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this);
}

QString TfrmKsefInvoices::CellText(const QModelIndex &Index) const
{
  if (!FModel || !Index.isValid())
    return QString();
  // Takes the raw value of the edit role and words it itself, so the result does not depend on the
  // text the model would display.
  return FieldText(FModel->ColumnField(Index.column()), Index.data(Qt::EditRole));
}

void TfrmKsefInvoices::actCopyExecute()
{
  const QModelIndex i = grKsefInvoices->currentIndex();
  if (i.isValid())
    QApplication::clipboard()->setText(CellText(i));
}

bool TfrmKsefInvoices::FetchXml(QString &File)
{
  if (!FQuery.Active() || FQuery.IsEmpty())
    return false;
  // The answer is read from the client's parser after the task returns. File is set only on
  // success; on failure the user has already been told, so callers just stop.
  FClient.TaskGetInvoice(FQuery.Field(QStringLiteral("ksef_number")).toString());
  const TKsefResponse &r = FClient.Parser().Response;
  if (!r.Success) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Dokument XML nie został pobrany. Błąd:\n") + r.Error,
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, KCaption);
    return false;
  }
  File = r.DownloadResponse.FilePath;
  return true;
}

void TfrmKsefInvoices::actOpenXMLExecute()
{
  QString xml;
  if (FetchXml(xml))
    ShellOpenUrl(QUrl::fromLocalFile(xml));
}

void TfrmKsefInvoices::actOpenPDFExecute()
{
  QString xml;
  if (!FetchXml(xml))
    return;
  FClient.TaskMakeInvoicePDF(xml);
  // The same response object as in FetchXml, now describing the second task, so the XML path had
  // to be copied out before it.
  const TKsefResponse &r = FClient.Parser().Response;
  if (r.Success && !r.DownloadResponse.FilePath.isEmpty())
    ShellOpenUrl(QUrl::fromLocalFile(r.DownloadResponse.FilePath));
}

void TfrmKsefInvoices::keyPressEvent(QKeyEvent *e)
{
  // Enter in the search box searches (its own signal); the window stays.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && edtSearch->hasFocus()) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TfrmKsefInvoices::UpdateActions()
{
  // An open query is not enough, the grid must also hold the model. That is why FormClose calls
  // this right after detaching: every action here goes off.
  const bool open = FModel && grKsefInvoices->model() == FModel && FQuery.Active();
  const bool rows = open && !FQuery.IsEmpty();
  actProperties->setEnabled(rows);
  actSearch->setEnabled(open);
  actSearchNow->setEnabled(open);
  actTableColumns->setEnabled(open);
}

void TfrmKsefInvoices::actPropertiesExecute()
{
  if (!actProperties->isEnabled())
    return;
  QDialog dlg(this);
  dlg.setObjectName(QStringLiteral("frmKsefInvoiceDetails"));
  dlg.setWindowTitle(QStringLiteral("Szczegóły faktury ") +
                     FQuery.Field(QStringLiteral("invoice_number")).toString());
  auto *fields = new QWidget;
  auto *form = new QFormLayout(fields);
  // The details are a snapshot of the current row; the dialog is modal, so the row cannot be
  // changed in the window meanwhile.
  const int row = FQuery.RecNo();
  for (int c = 0; c < FModel->columnCount(); ++c) {
    // As the grid shows it: dates in the program's form, flags and the
    // kind in words.
    const QModelIndex i = FModel->index(row, c);
    // Only flag columns give a check state; for the others the value is invalid and CellText
    // supplies the text.
    const QVariant flag = i.data(Qt::CheckStateRole);
    const QString text = flag.isValid() ? (flag.toInt() == Qt::Checked ? QStringLiteral("Tak")
                                                                       : QStringLiteral("Nie"))
                                        : CellText(i);
    auto *value = new QLabel(text);
    value->setObjectName(QStringLiteral("lbl_") + FModel->ColumnField(c));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    form->addRow(FModel->headerData(c, Qt::Horizontal).toString() + u':', value);
  }
  auto *scroll = new QScrollArea(&dlg);
  // The scroll area takes ownership of the fields, which were created without a parent; all of it
  // goes when the dialog leaves scope.
  scroll->setWidget(fields);
  scroll->setWidgetResizable(true);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Zamknij"));
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  auto *lay = new QVBoxLayout(&dlg);
  lay->addWidget(scroll, 1);
  lay->addWidget(buttons);
  dlg.resize(560, 600);
  dlg.exec();
}

void TfrmKsefInvoices::actSearchExecute()
{
  ToggleSearchBar({pnlSearch, edtSearch, lblSearch}, actSearch);
}

void TfrmKsefInvoices::actSearchNowExecute()
{
  if (!actSearchNow->isEnabled())
    return;
  TAppDataModule::TSearchOptions o;
  // Passes the grid's wording to the search, so a kind is compared as "Zaliczkowa" and not as its
  // stored code "Zal".
  o.ShownText = [](const TDbDataset &d, const QString &f) { return FieldText(f, d.Field(f)); };
  TAppDataModule::SearchDataset(
      edtSearch->text(), [this](const QString &t) { lblSearch->setText(t); }, QStringLiteral("id"),
      FQuery, o);
  // The search works on the query alone; this brings the grid to the row it stopped at.
  ShowCurrentRow();
}

void TfrmKsefInvoices::actTableColumnsExecute()
{
  if (!actTableColumns->isEnabled())
    return;
  TfrmTableColumns dlg(this);
  dlg.ADDataset = &FQuery;
  dlg.Grid = grKsefInvoices;
  // Nothing is applied or marked as changed when the dialog is cancelled.
  if (dlg.Execute()) {
    dlg.Apply();
    MarkGridLayoutChanged(grKsefInvoices);
  }
}
