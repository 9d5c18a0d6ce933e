/*
 * Shows the currency table in a modal dialog where entries are added, edited, deleted and copied.
 * The table owns the rows and the current position; the model only reads them, and SetTable ties
 * the grid and the table together so that each follows the other's current row. A change goes to
 * the table, whose OnChange then reloads the model, reselects the row and updates the buttons.
 * ShowFrmWaluty reuses one window and detaches it before opening the shared table.
 */
#include "masterdata/ui/frmwaluty.h"

#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"
#include "core/ui/gridproperties.h"
#include "masterdata/ui/frmwalprop.h"
#include "platform/dbconnection.h"
#include "shell/messagedlg.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The order sets the grid's columns and must match the labels in headerData; colCount stays last,
// as it is the number of columns.
enum Column { colKod, colNazwa, colSymbol, colThousand, colDecimal, colCount };

} // namespace

void TWalutyModel::SetTable(TWalutyTable *table)
{
  beginResetModel();
  FTable = table;
  endResetModel();
}

void TWalutyModel::Reload()
{
  beginResetModel();
  endResetModel();
}

int TWalutyModel::rowCount(const QModelIndex &parent) const
{
  return parent.isValid() || !FTable ? 0 : FTable->Count();
}

int TWalutyModel::columnCount(const QModelIndex &parent) const
{
  return parent.isValid() ? 0 : colCount;
}

QVariant TWalutyModel::data(const QModelIndex &index, int role) const
{
  if (!FTable || !index.isValid() || index.row() >= FTable->Count())
    return {};
  const TWalutaRow &r = FTable->Rows().at(index.row());
  if (role == Qt::FontRole && index.column() == colSymbol)
    return QFont(QStringLiteral("Arial")); // currency signs show in it
  if (role != Qt::DisplayRole)
    return {};
  switch (index.column()) {
  case colKod:
    return r.Oznaczenie;
  case colNazwa:
    return r.Nazwa;
  case colSymbol:
    return r.Symbol;
  case colThousand:
    return r.ThousandSep;
  case colDecimal:
    return r.DecimalSep;
  default:
    return {};
  }
}

QVariant TWalutyModel::headerData(int section, Qt::Orientation o, int role) const
{
  if (o != Qt::Horizontal || role != Qt::DisplayRole)
    return {};
  static const char *const labels[] = {"Kod", "Nazwa", "Symbol", "Separator tysięcy",
                                       "Separator dziesiętny"};
  return section >= 0 && section < colCount ? QString::fromUtf8(labels[section]) : QVariant();
}

TfrmWaluty::TfrmWaluty(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmWaluty"));
  setWindowTitle(QStringLiteral("Tabela walut"));
  FModel = new TWalutyModel(this);
  FProp = new TfrmWalProp(this);
  Grid = new QTableView(this);
  Grid->setObjectName(QStringLiteral("DBGrid1"));
  Grid->setModel(FModel);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->verticalHeader()->hide();
  Grid->setWordWrap(false);

  auto button = [this](const QString &text) { return new QPushButton(text, this); };
  btnEdytuj = button(QStringLiteral("&Edytuj"));
  btnDodaj = button(QStringLiteral("&Dodaj"));
  btnUsun = button(QString::fromUtf8("&Usuń"));
  btnKopiuj = button(QStringLiteral("&Kopiuj"));
  btnPierwszy = button(QStringLiteral("Pierwszy"));
  btnPoprzedni = button(QStringLiteral("Poprzedni"));
  btnNastepny = button(QString::fromUtf8("Następny"));
  btnOstatni = button(QStringLiteral("Ostatni"));
  btnZamknij = button(QStringLiteral("&Zamknij"));
  auto *side = new QVBoxLayout;
  for (QPushButton *b : {btnEdytuj, btnDodaj, btnUsun, btnKopiuj})
    side->addWidget(b);
  side->addStretch();
  side->addWidget(btnZamknij);
  auto *nav = new QHBoxLayout;
  for (QPushButton *b : {btnPierwszy, btnPoprzedni, btnNastepny, btnOstatni})
    nav->addWidget(b);
  nav->addStretch();
  auto *left = new QVBoxLayout;
  left->addLayout(nav);
  left->addWidget(Grid);
  auto *main = new QHBoxLayout(this);
  main->addLayout(left, 1);
  main->addLayout(side);
  resize(760, 420);

  connect(btnEdytuj, &QPushButton::clicked, this, &TfrmWaluty::actEdytuj);
  connect(btnDodaj, &QPushButton::clicked, this, &TfrmWaluty::actDodaj);
  connect(btnUsun, &QPushButton::clicked, this, &TfrmWaluty::actUsun);
  connect(btnKopiuj, &QPushButton::clicked, this, &TfrmWaluty::actKopiuj);
  connect(btnZamknij, &QPushButton::clicked, this, &TfrmWaluty::accept);
  connect(Grid, &QTableView::doubleClicked, this, [this] {
    if (btnEdytuj->isEnabled())
      actEdytuj();
  });
  // Clamps the target to the rows: with 5 rows and row 4 current, Next asks for 5 and stays on 4.
  // The handlers below hold this lambda by copy, as the local is gone when they run.
  auto move = [this](int to) {
    if (FTable && FTable->Count() > 0)
      FTable->SetCurrent(qBound(0, to, FTable->Count() - 1));
  };
  connect(btnPierwszy, &QPushButton::clicked, this, [move] { move(0); });
  connect(btnPoprzedni, &QPushButton::clicked, this,
          [this, move] { move(FTable ? FTable->Current() - 1 : 0); });
  connect(btnNastepny, &QPushButton::clicked, this,
          [this, move] { move(FTable ? FTable->Current() + 1 : 0); });
  connect(btnOstatni, &QPushButton::clicked, this,
          [this, move] { move(FTable ? FTable->Count() - 1 : 0); });
  SetTable(WalutyTable());
}

TfrmWaluty::~TfrmWaluty()
{
  // The table's callbacks capture this window and the table may live longer, so they are cleared
  // here.
  if (FTable) {
    FTable->OnChange = nullptr;
    FTable->OnCurrentChange = nullptr;
  }
}

// Moves the window to another table, or detaches it with null. The old table must still exist
// here, because its callbacks are cleared through FTable before the pointer is replaced.
void TfrmWaluty::SetTable(TWalutyTable *table)
{
  if (FTable) {
    FTable->OnChange = nullptr;
    FTable->OnCurrentChange = nullptr;
  }
  FTable = table;
  FModel->SetTable(table);
  Grid->resizeColumnsToContents();
  if (FTable) {
    FTable->OnChange = [this] {
      // The reload comes first: the model reset drops the grid's current cell, which SelectCurrent
      // then sets again from the table's current row.
      FModel->Reload();
      Grid->resizeColumnsToContents();
      SelectCurrent();
      UpdateActions();
    };
    FTable->OnCurrentChange = [this](int) { SelectCurrent(); };
    // The other direction: a row picked in the grid becomes the table's current one. An
    // OnCurrentChange raised by that selects the row the grid is already on, so the exchange ends
    // there.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) {
              if (FTable && i.isValid())
                FTable->SetCurrent(i.row());
            });
  }
  SelectCurrent();
  UpdateActions();
}

void TfrmWaluty::SelectCurrent()
{
  // Keeps the column the user was in, because actKopiuj copies the current cell and not the whole
  // row. With no current cell the column is -1, and qMax makes it 0.
  if (FTable && FTable->Current() >= 0)
    Grid->setCurrentIndex(FModel->index(FTable->Current(), qMax(0, Grid->currentIndex().column())));
}

void TfrmWaluty::UpdateActions()
{
  const bool any = FTable && FTable->Count() > 0;
  btnEdytuj->setEnabled(any);
  btnUsun->setEnabled(any);
  btnDodaj->setEnabled(FTable != nullptr);
}

void TfrmWaluty::actEdytuj()
{
  if (!FTable || FTable->Current() < 0)
    return;
  FProp->Execute(*FTable, FTable->Rows().at(FTable->Current()), false);
}

void TfrmWaluty::actDodaj()
{
  if (FTable)
    FProp->Execute(*FTable, TWalutaRow{}, true);
}

void TfrmWaluty::actUsun()
{
  if (!FTable || FTable->Current() < 0)
    return;
  if (MessageDlgs().bsMessageDlg(QString::fromUtf8("Czy usunąć wybraną pozycję z tabeli walut?"),
                                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                                 windowTitle()) != mrYes)
    return;
  // A failed deletion is reported here, so that the exception does not leave the slot into Qt's
  // event loop.
  try {
    FTable->Delete(FTable->Rows().at(FTable->Current()).Oznaczenie);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
}

void TfrmWaluty::actKopiuj()
{
  const QModelIndex i = Grid->currentIndex();
  if (i.isValid())
    QGuiApplication::clipboard()->setText(FModel->data(i).toString());
}

bool TfrmWaluty::AddWal(const QString &NewWal, bool AutoAddOther)
{
  if (!FTable)
    return false;
  // The formats and separators come from the values FProp holds, without showing that dialog; the
  // other fields stay as a fresh row has them.
  TWalutaRow defaults;
  defaults.Format = FProp->DefCurrencyFormat;
  defaults.NegFormat = FProp->DefNegCurrFormat;
  defaults.ThousandSep = QString(FProp->DefThousandSeparator);
  defaults.DecimalSep = QString(FProp->DefDecimalSeparator);
  return FTable->AddWal(NewWal, AutoAddOther, defaults);
}

void TfrmWaluty::showEvent(QShowEvent *event)
{
  // Centred over the parent first, so that saved bounds loaded afterwards take precedence.
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this);
  if (FTable && FTable->Active())
    FTable->Refresh();
  SetGridProperties(Grid);
  Grid->setFocus();
  QDialog::showEvent(event);
}

// The close button, Escape and closing by the title bar all end here, so the grid layout and
// bounds are saved on each of these ways, before QDialog::done hides the window.
void TfrmWaluty::done(int r)
{
  SaveGridLayouts(this);
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this);
  QDialog::done(r);
}

int ShowFrmWaluty(QWidget *parent, TDbConnection &Connection)
{
  // Becomes null by itself when the window is destroyed, and the next call makes a new one. Until
  // then the same window is reused, whatever parent is passed.
  static QPointer<TfrmWaluty> window;
  if (!Connection.Connected()) {
    MessageDlgs().bsMessageDlg(QString::fromUtf8("Brak połączenia z bazą danych."),
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return mrNone;
  }
  // Detached before the open, so the window keeps no pointer or callback into a table while the
  // shared one is set up. If opening fails, it stays detached.
  if (window)
    window->SetTable(nullptr);
  TWalutyTable *table = nullptr;
  try {
    table = &OpenSharedWalutyTable(Connection);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return mrNone;
  }
  if (!window)
    window = new TfrmWaluty(parent);
  window->SetTable(table);
  return window->exec();
}
