/*
 * Edits one goods row together with its prices and translated names, or shows the price list
 * alone, for choosing a price or for viewing. Prepare makes the two detail tables follow the goods
 * row and Finish gives them back to their former masters, so each run of the dialog lies between
 * the two. LoadFields and StoreFields carry the data page to and from the row. Details need the id
 * of their goods, so leaving the data page of a new row posts it early, and reject then deletes it
 * again. SelectCena and ShowCena mark the two price list modes, in which accept and reject leave
 * the goods row alone.
 */
#include "masterdata/ui/frmtowprop.h"

#include "core/appdatamodule.h"
#include "core/columntext.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/ui/dateedit.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/gridproperties.h"
#include "core/ui/keepcombo.h"
#include "core/ui/windowaction.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/gtu.h"
#include "masterdata/jmiar.h"
#include "masterdata/towgrupy.h"
#include "masterdata/ui/dialogbuttons.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmtowcena.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/numberfield.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The key of the goods row and the column that links both detail tables to it.
const QString KTowarId = QStringLiteral("towar_id");

// Net and gross prices in the price grid as the price dialog shows them.
class TPriceDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The view's locale is ignored: TowPriceText sets the format, so grid and price dialog agree,
  // and a null price shows as an empty cell.
  QString displayText(const QVariant &value, const QLocale &) const override
  {
    return TowPriceText(value);
  }
};

// A null gives an empty field rather than 0, and a value that does not convert to a number is
// shown as it stands.
QString NumberText(const QVariant &v)
{
  if (v.isNull() || !v.isValid())
    return QString();
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok ? StoredNumberFieldText(d) : v.toString();
}

} // namespace

// One hook shared by all instances, created on first use and empty until somebody assigns it. A
// caller has to test the hook before calling it, and then the result, which may be empty as well.
std::function<std::optional<TDokCurrency>()> &TfrmTowProp::ActiveDokCurrency()
{
  static std::function<std::optional<TDokCurrency>()> hook;
  return hook;
}

TfrmTowProp::TfrmTowProp(QWidget *parent, TDbDataset *Ceny, TDbDataset *Nazwy)
    : QDialog(parent), FCeny(Ceny ? Ceny : ModuleDataset(&TAppDataModule::adtTowCena)),
      FNazwy(Nazwy ? Nazwy : ModuleDataset(&TAppDataModule::adtTowNazwa))
{
  setObjectName(QStringLiteral("TfrmTowProp"));
  // Both sub-dialogs are made once and reused for every row edited here.
  frmTowCena = new TfrmTowCena(this);
  frmTowNazwa = new TfrmTowNazwa(this);

  auto edit = [this] { return new QLineEdit(this); };
  edtId = edit();
  edtId->setReadOnly(true);
  edtSymbol = edit();
  SetColumnText(edtSymbol, QStringLiteral("towar"), QStringLiteral("symbol"));
  mmoNazwa = new QPlainTextEdit(this);
  SetColumnText(mmoNazwa, QStringLiteral("towar"), QStringLiteral("nazwa"));
  mmoNazwa->setTabChangesFocus(true);
  mmoNazwa->setMaximumHeight(70);
  cbxUsluga = new QCheckBox(QStringLiteral("Usługa"), this);
  cmbJm = new QComboBox(this);
  cmbJm->setEditable(true);
  SetColumnText(cmbJm->lineEdit(), QStringLiteral("towar"), QStringLiteral("jm"));
  edtPkwiu = edit();
  SetColumnText(edtPkwiu, QStringLiteral("towar"), QStringLiteral("pkwiu"));
  edtIlosc = edit();
  edtLimit = edit();
  // Quantities as the stock keeps them: any decimals, a shortage below 0.
  SetNumberField(edtIlosc, 4, true);
  SetNumberField(edtLimit, 4, true);
  NameFieldColumn(edtIlosc, QStringLiteral("towar"), QStringLiteral("ilosc"));
  NameFieldColumn(edtLimit, QStringLiteral("towar"), QStringLiteral("limit"));
  // The column holds a null: a goods row may carry no date.
  dtpData = new TDateEdit(QStringLiteral("Data dodania"), this);
  dtpData->AllowEmpty();
  cmbGtu = new QComboBox(this);
  QStringList gtu;
  FillGtuList(gtu);
  cmbGtu->addItems(gtu);

  Pages = new QTabWidget(this);
  tsDane = new QWidget;
  auto *f = new QFormLayout(tsDane);
  f->addRow(QStringLiteral("ID"), edtId);
  f->addRow(QStringLiteral("Symbol"), edtSymbol);
  f->addRow(QStringLiteral("Nazwa"), mmoNazwa);
  f->addRow(QString(), cbxUsluga);
  f->addRow(QStringLiteral("Jednostka miary"), cmbJm);
  f->addRow(QStringLiteral("PKWIU"), edtPkwiu);
  f->addRow(QStringLiteral("Ilość (stan)"), edtIlosc);
  f->addRow(QStringLiteral("Limit (minimalna ilość)"), edtLimit);
  f->addRow(QStringLiteral("Data dodania"), dtpData);
  f->addRow(QStringLiteral("Kod GTU"), cmbGtu);
  Pages->addTab(tsDane, QStringLiteral("Dane towaru"));

  auto makeAction = [this](const char *name, const QString &text, const QKeySequence &key) {
    return AddWindowAction(this, QLatin1String(name), text, key);
  };
  // The three edit actions serve both list pages; the page shown decides whether they work on
  // prices or on names.
  actCenaEdit =
      makeAction("actCenaEdit", QStringLiteral("&Edytuj"), QKeySequence(Qt::CTRL | Qt::Key_Return));
  actCenaAdd = makeAction("actCenaAdd", QStringLiteral("&Dodaj"), QKeySequence(Qt::Key_Insert));
  actCenaDelete =
      makeAction("actCenaDelete", QStringLiteral("&Usuń"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
  actCenaFirst = makeAction("actCenaFirst", QStringLiteral("Pierwszy"), {});
  actCenaPrior = makeAction("actCenaPrior", QStringLiteral("Poprzedni"), {});
  actCenaNext = makeAction("actCenaNext", QStringLiteral("Następny"), {});
  actCenaLast = makeAction("actCenaLast", QStringLiteral("Ostatni"), {});
  actNazwaFirst = makeAction("actNazwaFirst", QStringLiteral("Pierwszy"), {});
  actNazwaPrior = makeAction("actNazwaPrior", QStringLiteral("Poprzedni"), {});
  actNazwaNext = makeAction("actNazwaNext", QStringLiteral("Następny"), {});
  actNazwaLast = makeAction("actNazwaLast", QStringLiteral("Ostatni"), {});

  // One page of a list: its navigation, its grid and the edit buttons.
  auto listPage = [this](QTableView *&grid, const char *gridName, TDbDataset *ds,
                         std::initializer_list<QAction *> nav) {
    auto *page = new QWidget;
    grid = new QTableView(page);
    grid->setObjectName(QLatin1String(gridName));
    // The filter lets the grids handle Enter and Delete before the dialog's default button or the
    // view gets them.
    grid->installEventFilter(this);
    // Without a table the page is still built, but its grid has no model.
    if (ds) {
      grid->setModel(new TDbDatasetModel(ds, grid));
      // The lambdas outlive this call, so they take a copy of the pointer, not the reference
      // parameter.
      QTableView *g = grid;
      // Carries the grid's current row over to the dataset. The comparison with RecNo ends the
      // circle: SyncGrid selects the row the dataset is already on, and the signal that follows
      // moves nothing.
      connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
              [this, ds, g](const QModelIndex &i) {
                if (i.isValid() && i.row() != ds->RecNo() && g->model()->rowCount() > 0)
                  ds->MoveTo(i.row());
                UpdateActions();
              });
      // A reset clears the view's current cell, so the dataset's record is selected anew.
      connect(grid->model(), &QAbstractItemModel::modelReset, this, [this, ds, g] {
        SyncGrid(ds, g);
        UpdateActions();
      });
    }
    connect(grid, &QTableView::doubleClicked, this, [this] { actCenaEdit->trigger(); });
    auto *navRow = new QHBoxLayout;
    for (QAction *a : nav) {
      auto *b = new QPushButton(a->text(), page);
      // In a dialog push buttons are auto-default, and Enter would press the one with the focus;
      // that is switched off here.
      b->setAutoDefault(false);
      connect(b, &QPushButton::clicked, a, &QAction::trigger);
      navRow->addWidget(b);
    }
    navRow->addStretch();
    auto *side = new QVBoxLayout;
    for (QAction *a : {actCenaEdit, actCenaAdd, actCenaDelete}) {
      auto *b = new QPushButton(a->text(), page);
      b->setAutoDefault(false);
      connect(b, &QPushButton::clicked, a, &QAction::trigger);
      // Both pages have their own buttons for the same three actions, so each button copies the
      // enabled state when its action changes.
      connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
      side->addWidget(b);
    }
    side->addStretch();
    auto *left = new QVBoxLayout;
    left->addLayout(navRow);
    left->addWidget(grid, 1);
    auto *row = new QHBoxLayout(page);
    row->addLayout(left, 1);
    row->addLayout(side);
    return page;
  };
  tsCeny =
      listPage(grCeny, "grCeny", FCeny, {actCenaFirst, actCenaPrior, actCenaNext, actCenaLast});
  tsTlumaczenia = listPage(grNazwy, "grNazwy", FNazwy,
                           {actNazwaFirst, actNazwaPrior, actNazwaNext, actNazwaLast});
  // Assigned to columns in Prepare, because the columns are not known before the tables are open.
  FPriceDelegate = new TPriceDelegate(grCeny);
  Pages->addTab(tsCeny, QStringLiteral("Ceny"));
  Pages->addTab(tsTlumaczenia, QStringLiteral("Tłumaczenia"));

  lblHint =
      new QLabel(QStringLiteral("Wybierz cenę, zaznaczając ją kliknięciem i wciśnij OK."), this);
  lblHint->hide();
  btnOk = new QPushButton(QStringLiteral("&OK"), this);
  btnCancel = new QPushButton(QStringLiteral("&Anuluj"), this);
  btnHelp = new QPushButton(QStringLiteral("Pomoc"), this);
  btnHelp->setAutoDefault(false);
  auto *buttons = OkCancelRow(btnOk, btnCancel);
  buttons->addWidget(btnHelp);
  auto *main = new QVBoxLayout(this);
  main->addWidget(lblHint);
  main->addWidget(Pages, 1);
  main->addLayout(buttons);
  resize(620, 440);

  connect(btnOk, &QPushButton::clicked, this, &TfrmTowProp::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmTowProp::reject);
  connect(btnHelp, &QPushButton::clicked, this, [] {
    if (TDictWindow::ShowHelpTopic())
      TDictWindow::ShowHelpTopic()(QStringLiteral("Towar"));
  });
  // "clicked" is not fired by setChecked, so loading a row does not apply the rule; Execute calls
  // it once after LoadFields.
  connect(cbxUsluga, &QCheckBox::clicked, this, [this] { ApplyServiceRule(); });
  connect(Pages, &QTabWidget::currentChanged, this, &TfrmTowProp::PageChanged);
  connect(actCenaEdit, &QAction::triggered, this, [this] {
    if (actCenaEdit->isEnabled())
      CenaEdit();
  });
  connect(actCenaAdd, &QAction::triggered, this, [this] { CenaAdd(); });
  connect(actCenaDelete, &QAction::triggered, this, [this] {
    if (actCenaDelete->isEnabled())
      CenaDelete();
  });
  const QList<QAction *> nav = {actCenaFirst,  actCenaPrior,  actCenaNext,  actCenaLast,
                                actNazwaFirst, actNazwaPrior, actNazwaNext, actNazwaLast};
  // Positions 0 to 3 move through the prices and 4 to 7 through the names, in the order first,
  // prior, next, last. actNazwaNext is at 6 and becomes Move(FNazwy, grNazwy, 2), so the order of
  // the list matters.
  for (int i = 0; i < nav.size(); ++i)
    connect(nav[i], &QAction::triggered, this, [this, i] {
      if (i < 4)
        Move(FCeny, grCeny, i);
      else
        Move(FNazwy, grNazwy, i - 4);
    });
}

TfrmTowProp::~TfrmTowProp() = default;

// Selects the dataset's current record in the grid. Without a record or without rows the grid is
// left as it is.
void TfrmTowProp::SyncGrid(TDbDataset *Ds, QTableView *Grid)
{
  if (!Ds || Ds->RecNo() < 0 || Grid->model()->rowCount() == 0)
    return;
  // The current cell should lie in a visible column: with columns 0 and 1 hidden the search ends
  // at 2. It stops at the last column even if that one is hidden too, so the index stays valid.
  int col = 0;
  while (col < Grid->model()->columnCount() - 1 && Grid->isColumnHidden(col))
    ++col;
  Grid->setCurrentIndex(Grid->model()->index(Ds->RecNo(), col));
}

// How is 0 for first, 1 for prior, 2 for next and anything else for last. Steps are held within
// the list: with five records and the last one current, next gives qMin(4, 5) = 4 and the record
// stays.
void TfrmTowProp::Move(TDbDataset *Ds, QTableView *Grid, int How)
{
  if (!Ds || !Ds->Active() || Ds->IsEmpty())
    return;
  const int last = Ds->RecordCount() - 1, at = Ds->RecNo();
  Ds->MoveTo(How == 0 ? 0 : How == 1 ? qMax(0, at - 1) : How == 2 ? qMin(last, at + 1) : last);
  SyncGrid(Ds, Grid);
}

bool TfrmTowProp::OnPricesPage() const
{
  return Pages->currentWidget() == tsCeny;
}

void TfrmTowProp::UpdateActions()
{
  // On the data page all three actions are off. The table picked on the next line would be the
  // names there, so it must not be used without this test.
  const bool lists = Pages->currentWidget() != tsDane;
  TDbDataset *ds = OnPricesPage() ? FCeny : FNazwy;
  const bool any = lists && ds && ds->Active() && !ds->IsEmpty();
  actCenaEdit->setEnabled(any);
  actCenaDelete->setEnabled(any);
  // Adding works on an empty list too, whereas editing and deleting need a row; it also needs a
  // goods row to attach the new one to.
  actCenaAdd->setEnabled(lists && ds && ds->Active() && qTowar);
}

// A new row is captioned by its id field even if a symbol is present; a stored row with id 17 and
// no symbol gives "Dane towaru 17".
QString TfrmTowProp::GoodsCaption() const
{
  const QString symbol = qTowar->Field(QStringLiteral("symbol")).toString();
  if (qTowar->State() == TDbDataset::dsInsert || symbol.isEmpty())
    return QStringLiteral("Dane towaru ") + qTowar->Field(KTowarId).toString();
  return symbol;
}

// Has to be followed by Finish before it runs again, since a second call would overwrite the saved
// masters. Both tables must exist here, as they are used without a test.
void TfrmTowProp::Prepare(TDbDataset &Goods)
{
  qTowar = &Goods;
  // The price and name tables follow this goods row while the dialog is open.
  TDbDataset *lists[2] = {FCeny, FNazwy};
  for (int i = 0; i < 2; ++i) {
    // Saved before anything is changed, for Finish to restore.
    FSavedMaster[i] = lists[i]->Master();
    FSavedSource[i] = lists[i]->DataSourceEnabled;
    if (lists[i]->Master() != qTowar)
      lists[i]->SetMaster(qTowar, KTowarId, KTowarId);
    // The master is set first, so the table is already linked to this goods row when it is made
    // ready.
    NeedDataset(*lists[i]);
    lists[i]->DataSourceEnabled = true;
  }
  SetGridProperties(grCeny);
  SetGridProperties(grNazwy);
  grCeny->setSelectionMode(QAbstractItemView::SingleSelection);
  grNazwy->setSelectionMode(QAbstractItemView::SingleSelection);
  // The rate names of the price grid come from the rates table.
  if (TAppDataModule *m = AppDataModule())
    NeedDataset(m->adtVat);
  // The models are reset after their tables were opened, so that the column setup below sees the
  // actual fields.
  for (QTableView *g : {grCeny, grNazwy})
    if (auto *m = dynamic_cast<TDbDatasetModel *>(g->model()))
      m->Reset();
  // The columns are known once the tables are open.
  if (auto *m = dynamic_cast<TDbDatasetModel *>(grCeny->model()))
    for (int c = 0; c < m->columnCount(); ++c)
      grCeny->setItemDelegateForColumn(c, m->ColumnField(c) == QLatin1String("CBRUTTO") ||
                                                  m->ColumnField(c) == QLatin1String("CNETTO")
                                              ? FPriceDelegate
                                              : nullptr);
  ShowGridColumns(grCeny,
                  {QStringLiteral("waluta"), QStringLiteral("VAT"), QStringLiteral("CBRUTTO"),
                   QStringLiteral("CNETTO"), QStringLiteral("opis")});
  ShowGridColumns(grNazwy, {QStringLiteral("jezyk"), QStringLiteral("nazwa")});
  for (QTableView *g : {grCeny, grNazwy})
    if (g->property(KAutoSizeProperty).toBool())
      SizeColumnsToContents(g);
}

// Undoes Prepare in both lists and resets the grids, whose rows now follow another master. It
// relies on the values Prepare saved, so it must not run without it.
void TfrmTowProp::Finish()
{
  TDbDataset *lists[2] = {FCeny, FNazwy};
  for (int i = 0; i < 2; ++i) {
    lists[i]->DataSourceEnabled = FSavedSource[i];
    if (lists[i]->Master() != FSavedMaster[i])
      lists[i]->SetMaster(FSavedMaster[i], KTowarId, KTowarId);
    if (auto *m = dynamic_cast<TDbDatasetModel *>((i ? grNazwy : grCeny)->model()))
      m->Reset();
  }
  FSavedMaster[0] = FSavedMaster[1] = nullptr;
}

// Fills the data page and keeps, beside some widgets, what was stored and what was shown.
// StoreFields compares against these, so it depends on this method having run for the same row.
void TfrmTowProp::LoadFields()
{
  auto field = [this](const char *f) { return qTowar->Field(QLatin1String(f)); };
  edtId->setText(field("towar_id").toString());
  SetStoredText(edtSymbol, field("symbol").toString());
  mmoNazwa->setPlainText(field("nazwa").toString());
  cbxUsluga->setChecked(field("usluga").toInt() != 0);
  QStringList units;
  TJMiar().GetAllJM(units);
  cmbJm->clear();
  cmbJm->addItems(units);
  // Adding items to an empty combo box makes the first one current and puts it into the edit line,
  // so the stored unit has to be set after the list.
  SetStoredText(cmbJm->lineEdit(), field("jm").toString());
  SetStoredText(edtPkwiu, field("pkwiu").toString());
  // What the dialog showed, so that a stock an older program stored with more
  // decimals (or a FLOAT's own digits) is kept unless the user changes it.
  for (auto [e, f] : {std::pair{edtIlosc, "ilosc"}, std::pair{edtLimit, "limit"}}) {
    e->setText(NumberText(field(f)));
    e->setProperty("kwShownText", e->text());
    e->setProperty("kwShownValue", field(f));
  }
  const QVariant data = field("data");
  // A date held as text is cut to its first ten characters, the ISO day, so a time behind it does
  // not spoil the parsing.
  const QDate d = data.typeId() == QMetaType::QString
                      ? QDate::fromString(data.toString().left(10), Qt::ISODate)
                      : data.toDate();
  dtpData->SetValue(d);
  // Read back from the control, so that StoreFields compares like with like.
  FShownDate = dtpData->Value();
  // Items stand for the codes 0..13; a code past them (or a null) is kept
  // as stored unless another item is chosen.
  const QVariant gtu = field("gtu");
  // A null is shown as code 0, but the null itself is remembered; with the item left unchanged it
  // is written back as a null.
  SelectNumberKeeping(cmbGtu, gtu.isNull() ? 0 : gtu.toInt());
  cmbGtu->setProperty("kwShownValue", gtu);
  cmbGtu->setProperty("kwShownItem", cmbGtu->currentIndex());
}

// Writes the data page into the row without posting it. Both numbers are read and checked before
// the first SetField, so a false result leaves the row untouched, and the user has already been
// told why. The row must be in edit or insert state.
bool TfrmTowProp::StoreFields()
{
  auto number = [this](QLineEdit *e, const QString &column, const QString &caption, QVariant &out) {
    // The one reader, four decimals as every quantity of the program: no
    // exponent ("1e3" is not 1000), a fifth decimal refused, not rounded.
    if (e->text() == e->property("kwShownText").toString()) {
      out = e->property("kwShownValue");
      return true;
    }
    const TFieldNumber r = ReadNumberField(e, 4);
    // A field read without a value is stored as a null, not as 0.
    if (r.Read && !r.Value) {
      out = QVariant();
      return true;
    }
    // Digits beyond what the reader holds still name the column's range.
    const bool large = r.Fault == TNumberFault::TooLarge;
    if (r.Value || large) {
      out = large ? NumberFieldText(e).toDouble() : double(r.Value->ToDouble());
      if (CheckNumberFieldFits(e, QStringLiteral("towar"), column, out, caption, windowTitle()))
        return true;
      // The refusal can come while another page is shown, so the data page is brought up before
      // the field gets the focus.
      Pages->setCurrentWidget(tsDane);
      e->setFocus();
      return false;
    }
    Pages->setCurrentWidget(tsDane);
    RefuseNumberField(e, caption, windowTitle(), 4);
    return false;
  };
  QVariant ilosc, limit;
  // The second field is not read once the first is refused, so one message appears at a time.
  if (!number(edtIlosc, QStringLiteral("ilosc"), QStringLiteral("Ilość (stan)"), ilosc) ||
      !number(edtLimit, QStringLiteral("limit"), QStringLiteral("Limit (minimalna ilość)"), limit))
    return false;
  // A date typed was read when OK took the focus (a refusal keeps OK from
  // acting).
  QVariant data;
  if (const QDate d = dtpData->Value(); d.isValid())
    data = d;
  // Comes after the number checks, so an unreadable quantity is refused even for a service,
  // although its value is then dropped.
  const bool service = cbxUsluga->isChecked();
  if (service)
    ilosc = limit = QVariant(); // a service keeps no stock
  SetEditedText(*qTowar, QStringLiteral("symbol"), edtSymbol->text());
  SetEditedText(*qTowar, QStringLiteral("nazwa"), mmoNazwa->toPlainText());
  qTowar->SetField(QStringLiteral("usluga"), service);
  SetEditedText(*qTowar, QStringLiteral("jm"), cmbJm->currentText());
  SetEditedText(*qTowar, QStringLiteral("pkwiu"), edtPkwiu->text());
  qTowar->SetField(QStringLiteral("ilosc"), ilosc);
  qTowar->SetField(QStringLiteral("limit"), limit);
  // The day shown of a stored date (and the time an older program kept with
  // it) stays as stored unless another day is chosen.
  if (qTowar->State() != TDbDataset::dsEdit || dtpData->Value() != FShownDate)
    qTowar->SetField(QStringLiteral("data"), data);
  // With the item still the one first shown, the stored value goes back unchanged, be it a null or
  // a code outside the list; another item gives its own number.
  qTowar->SetField(QStringLiteral("gtu"),
                   cmbGtu->currentIndex() == cmbGtu->property("kwShownItem").toInt()
                       ? cmbGtu->property("kwShownValue")
                       : QVariant(NumberKeeping(cmbGtu)));
  return true;
}

void TfrmTowProp::ApplyServiceRule()
{
  // With the warehouse on, stock comes from warehouse documents only.
  const bool service = cbxUsluga->isChecked();
  // The warehouse setting locks the quantity alone, while a service locks the minimum as well.
  edtIlosc->setReadOnly(service || DbMainFlag(QStringLiteral("DbEnableStorage")));
  edtLimit->setReadOnly(service);
}

// Edits the row in qTowar, which the caller has set and put into edit or insert state. The order
// counts: tables are prepared, the row loaded, the pages reset, and after the event loop
// everything borrowed is given back. Returns the dialog's result code.
int TfrmTowProp::Execute()
{
  if (!qTowar)
    throw Exception(QStringLiteral("Brak towaru do edycji."));
  SelectCena = ShowCena = false;
  // A new goods row need not pass the list's filter, and PageChanged must find it again after
  // posting it. The filter is therefore off until the dialog closes.
  FLiftedFilter = qTowar->State() == TDbDataset::dsInsert && qTowar->Filtered();
  if (FLiftedFilter)
    qTowar->SetFiltered(false);
  Prepare(*qTowar);
  // Set before LoadFields, so the date control shows today for a new row.
  if (qTowar->State() == TDbDataset::dsInsert)
    qTowar->SetField(QStringLiteral("data"), QDate::currentDate());
  LoadFields();
  setWindowTitle(GoodsCaption());
  PostedIns = false;
  FPostedId = -1;
  // Showing tabs and changing the page fires PageChanged, which could check or even post the row.
  // The guard keeps it out until FPage matches the page shown.
  FPageGuard = true;
  Pages->setTabVisible(0, true);
  Pages->setTabVisible(1, true);
  Pages->setTabVisible(2, DbMainFlag(QStringLiteral("ItfAllowForeignLanguage")));
  Pages->setCurrentWidget(tsDane);
  FPage = 0;
  FPageGuard = false;
  btnOk->setVisible(true);
  btnCancel->setText(QStringLiteral("&Anuluj"));
  lblHint->hide();
  ApplyServiceRule();
  UpdateActions();
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  edtSymbol->setFocus();
  const int r = exec();
  Finish();
  // With the filter back on, the list is put on the goods just added. After a cancel FPostedId is
  // -1 and the search is left out.
  if (FLiftedFilter) {
    FLiftedFilter = false;
    qTowar->SetFiltered(true);
    if (FPostedId > 0)
      qTowar->Locate(KTowarId, FPostedId);
  }
  return r;
}

// Runs the dialog with its price page alone, to choose a price or just to view the list. The
// dataset is moved to the goods asked for unless it is there already, and an unknown id throws
// before anything is changed.
int TfrmTowProp::ShowPrices(TDbDataset &aQuery, qint64 TowarId, bool Select)
{
  if (aQuery.Field(KTowarId).toLongLong() != TowarId && !aQuery.Locate(KTowarId, TowarId))
    throw Exception(QStringLiteral("Nie ma takiego towaru w tabeli (ID=%1).").arg(TowarId));
  SelectCena = Select;
  ShowCena = !Select;
  Prepare(aQuery);
  setWindowTitle(qTowar->Field(QStringLiteral("symbol")).toString().isEmpty()
                     ? QStringLiteral("Dane towaru ") + qTowar->Field(KTowarId).toString()
                     : qTowar->Field(QStringLiteral("symbol")).toString());
  FPageGuard = true;
  // The price tab is shown and made current before the others are hidden, so the page being shown
  // is not one that disappears.
  Pages->setTabVisible(1, true);
  Pages->setCurrentWidget(tsCeny);
  Pages->setTabVisible(0, false);
  Pages->setTabVisible(2, false);
  FPage = 1;
  FPageGuard = false;
  lblHint->setVisible(Select);
  btnOk->setVisible(Select);
  btnCancel->setText(Select ? QStringLiteral("&Anuluj") : QStringLiteral("Zamknij"));
  UpdateActions();
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  grCeny->setFocus();
  const int r = exec();
  // The same dialog object serves Execute later, so tabs, buttons and mode flags return to their
  // usual state. The guard is needed again because tabs change.
  FPageGuard = true;
  Pages->setTabVisible(0, true);
  Pages->setTabVisible(2, DbMainFlag(QStringLiteral("ItfAllowForeignLanguage")));
  FPageGuard = false;
  lblHint->hide();
  btnOk->setVisible(true);
  btnCancel->setText(QStringLiteral("&Anuluj"));
  SelectCena = ShowCena = false;
  Finish();
  return r;
}

int TfrmTowProp::ShowCenaSelect(TDbDataset &aQuery, qint64 TowarId)
{
  return ShowPrices(aQuery, TowarId, true);
}

int TfrmTowProp::ShowCenaView(TDbDataset &aQuery, qint64 TowarId)
{
  return ShowPrices(aQuery, TowarId, false);
}

// Called after the tab has already changed; FPage still holds the page left behind. For a new row,
// a click on the prices gives FPage 0, so the row is checked, stored, posted and reopened, and
// FPage becomes 1. Going back and forth again finds the row in edit state and repeats just the
// check of the name.
void TfrmTowProp::PageChanged(int Index)
{
  if (FPageGuard || !qTowar)
    return;
  QWidget *now = Pages->widget(Index);
  // Returns to the data page under the guard, as this change of page would call PageChanged again.
  auto back = [this] {
    FPageGuard = true;
    Pages->setCurrentWidget(tsDane);
    FPage = 0;
    FPageGuard = false;
  };
  if (FPage == 0 && now != tsDane && !SelectCena && !ShowCena) {
    if (ColumnTextIsBlank(QStringLiteral("towar"), QStringLiteral("nazwa"),
                          mmoNazwa->toPlainText())) {
      back();
      MessageDlgs().bsMessageDlg(QStringLiteral("Nazwa towaru nie może być pusta."),
                                 TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
      mmoNazwa->setFocus();
      return;
    }
    // Prices and names need the id of a new goods row: it is stored now.
    if (qTowar->State() == TDbDataset::dsInsert) {
      try {
        if (!StoreFields()) {
          back();
          return;
        }
        // The new id exists after Post. The row is then located, since the detail tables follow
        // the current goods row, and put back into edit so that accept and reject find it as they
        // would an existing one. PostedIns tells reject to delete it.
        qTowar->Post();
        PostedIns = true;
        FPostedId = qTowar->PostedKey().value(0).toLongLong();
        if (!qTowar->Locate(KTowarId, FPostedId))
          throw Exception(QStringLiteral("Nie można odczytać dodanego towaru."));
        qTowar->Edit();
        edtId->setText(QString::number(FPostedId));
      } catch (const std::exception &e) {
        back();
        ShowErrorBox(e);
        return;
      }
    }
  }
  // Reached when the change of page stands; the refusals above return with FPage at 0.
  FPage = Pages->indexOf(now);
  UpdateActions();
}

// The row is put into edit here, and the sub-dialog posts or cancels it, so its result is not
// needed. The Cancel below is for an exception, which would otherwise leave the row pending.
void TfrmTowProp::CenaEdit()
{
  try {
    if (OnPricesPage()) {
      FCeny->Edit();
      frmTowCena->Execute(*FCeny, *qTowar);
    } else {
      FNazwy->Edit();
      frmTowNazwa->Execute(*FNazwy, *qTowar);
    }
  } catch (const std::exception &e) {
    (OnPricesPage() ? FCeny : FNazwy)->Cancel();
    ShowErrorBox(e);
  }
  UpdateActions();
}

void TfrmTowProp::CenaAdd()
{
  if (!actCenaAdd->isEnabled())
    return;
  try {
    if (OnPricesPage()) {
      // A new price starts as 0, gross, and linked to this goods row; the price dialog adds the
      // currency and the rate while loading.
      FCeny->Append();
      FCeny->SetField(KTowarId, qTowar->Field(KTowarId));
      FCeny->SetField(QStringLiteral("cena"),
                      ColumnNumber(QStringLiteral("tow_cena"), QStringLiteral("cena"), Currency()));
      FCeny->SetField(QStringLiteral("jestbrutto"), true);
      frmTowCena->Execute(*FCeny, *qTowar);
    } else {
      FNazwy->Append();
      FNazwy->SetField(KTowarId, qTowar->Field(KTowarId));
      frmTowNazwa->Execute(*FNazwy, *qTowar);
    }
  } catch (const std::exception &e) {
    (OnPricesPage() ? FCeny : FNazwy)->Cancel();
    ShowErrorBox(e);
  }
  UpdateActions();
}

void TfrmTowProp::CenaDelete()
{
  // Fixed before the question, so the text asked and the table deleted from belong together.
  const bool prices = OnPricesPage();
  const QString q = prices ? QStringLiteral("Czy usunąć wybraną pozycję z tabeli cen towaru?")
                           : QStringLiteral("Czy usunąć wybraną pozycję z tabeli tłumaczeń "
                                            "towaru?");
  if (MessageDlgs().bsMessageDlg(q, TMsgDlgType::mtConfirmation,
                                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, windowTitle()) != mrYes)
    return;
  try {
    (prices ? FCeny : FNazwy)->Delete();
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
  UpdateActions();
}

bool TfrmTowProp::eventFilter(QObject *watched, QEvent *event)
{
  if ((watched == grCeny || watched == grNazwy) && event->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(event);
    // Enter on the numeric keypad carries an extra modifier, which is masked out so that it counts
    // as a plain Enter.
    const auto mods = k->modifiers() & ~Qt::KeypadModifier;
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      // In the price chooser plain Enter takes the price and Ctrl+Enter edits it; elsewhere both
      // edit. With Shift or Alt the key does nothing, but it is still consumed and does not reach
      // the dialog's default button.
      if (watched == grCeny && SelectCena && mods == Qt::NoModifier)
        btnOk->click();
      else if (!(mods & (Qt::ShiftModifier | Qt::AltModifier)))
        actCenaEdit->trigger();
      return true;
    }
    // Plain Delete works inside the grids beside the action's own Ctrl+Delete.
    if (k->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
      actCenaDelete->trigger();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// OK means three things here: nothing in the view, taking the current price in the chooser, and
// storing the goods row otherwise.
void TfrmTowProp::accept()
{
  if (!qTowar)
    return QDialog::accept();
  if (ShowCena)
    return; // the view has no OK
  if (SelectCena) {
    // The choice is the current row of the price table, which the caller reads afterwards. An
    // empty list and a price without a currency both give an empty code and are refused alike.
    const QString waluta =
        FCeny->IsEmpty() ? QString() : FCeny->Field(QStringLiteral("waluta")).toString().trimmed();
    if (waluta.isEmpty()) {
      MessageDlgs().bsMessageDlg(QStringLiteral("Nie wybrano żadnej ceny. Zaznacz cenę na liście. "
                                                "Jeżeli lista jest pusta, dodaj nową cenę."),
                                 TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
      return;
    }
    // A PLN price cannot go into a document in another currency that has no exchange rate. With a
    // document in EUR and a rate of 0 a PLN price is refused; with a rate of 4.30 it passes, and
    // so does a price in EUR at either rate.
    if (ActiveDokCurrency())
      if (const auto dok = ActiveDokCurrency()();
          dok && waluta.compare(dok->Waluta, Qt::CaseInsensitive) != 0 &&
          waluta.compare(QLatin1String("PLN"), Qt::CaseInsensitive) == 0 &&
          dok->Kurs <= Currency()) {
        MessageDlgs().bsMessageDlg(
            QStringLiteral("Nie można wybrać ceny w walucie %1. Dokument do którego dodajesz towar "
                           "jest wyrażony w %2 i nie podano w nim kursu waluty. Musisz wybrać cenę "
                           "wyrażoną w %2 lub dodać taką do listy. \r\n\r\nJeżeli dokument jest "
                           "wyrażony w walucie obcej i nie podano kursu waluty w dokumencie to "
                           "możesz dodać towar z ceną w tej walucie obcej.")
                .arg(waluta, dok->Waluta),
            TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
        return;
      }
    QDialog::accept();
    return;
  }
  // Checked here as well as in PageChanged, since OK can be pressed without leaving the data page,
  // or after the name was cleared again.
  if (ColumnTextIsBlank(QStringLiteral("towar"), QStringLiteral("nazwa"),
                        mmoNazwa->toPlainText())) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Nazwa towaru nie może być pusta."),
                               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    Pages->setCurrentWidget(tsDane);
    mmoNazwa->setFocus();
    return;
  }
  try {
    if (!StoreFields())
      return;
    // Read before Post ends the insert state. A row that PageChanged posted is in edit by now and
    // keeps the id recorded there.
    const bool inserting = qTowar->State() == TDbDataset::dsInsert;
    qTowar->Post();
    if (inserting)
      FPostedId = qTowar->PostedKey().value(0).toLongLong();
    // The unit joins the list of units after the goods row is stored, so a row that fails to post
    // adds none.
    TJMiar().AddJM(cmbJm->currentText(), QString(), -1);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return;
  }
  QDialog::accept();
}

// In the two price list modes the goods row was not being edited and stays as it is. Otherwise its
// edit is cancelled first, and then a row posted early for its details is removed.
void TfrmTowProp::reject()
{
  if (qTowar && !SelectCena && !ShowCena) {
    qTowar->Cancel();
    if (PostedIns && FPostedId > 0) {
      // The row stored for its prices goes again, with what was added to it.
      try {
        TTowGrupy(DictConnection(*qTowar)).DeleteGoods({FPostedId}, nullptr);
        qTowar->Refresh();
        FCeny->Refresh();
        FNazwy->Refresh();
      } catch (const std::exception &e) {
        ShowErrorBox(e);
      }
      // Cleared even if the deletion failed, so Execute does not look for this row when it
      // restores the filter.
      PostedIns = false;
      FPostedId = -1;
    }
  }
  QDialog::reject();
}

// Accept and reject of QDialog both end in done, so the grid layouts are saved whichever way the
// dialog closes.
void TfrmTowProp::done(int r)
{
  SaveGridLayouts(this);
  QDialog::done(r);
}
