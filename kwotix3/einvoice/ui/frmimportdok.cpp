/*
 * Lets the user look through a table file of documents in a grid and open, remove or import what
 * it lists. FImport holds the open table, the rows still listed and the current row; the grid is
 * only a text copy that FillGrid rebuilds from it, and a cell change in the grid sends the row
 * back to FImport. The button and action handlers work inside Run, which turns an exception into a
 * message box and then refreshes which actions are enabled. The table has to be opened with
 * btnShow before there are rows for the actions to work on.
 */
#include "einvoice/ui/frmimportdok.h"

#include "core/appschema.h"
#include "core/gridtext.h"
#include "core/pathtool.h"
#include "documents/doktypes.h"
#include "shell/messagedlg.h"

#include <QAction>
#include <QBuffer>
#include <QDate>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The columns the list shows; DOKTYP is the name of TYP.
const char *const KColumns[] = {"ID",        "TYP",   "NUMER",  "DATASPRZ", "DATAWYST",
                                "TERMIN",    "NABID", "WALUTA", "JEZYK",    "DOZAPLATY",
                                "POZDOZAPL", "GUID",  "DOKTYP"};

// A value of the table as the program's grids show it: the amounts as money
// (two decimals, grouped), other numbers with every decimal they hold and
// dates in the program's format.
QString Shown(const QString &Column, const QVariant &v)
{
  if (Column == QLatin1String("DOZAPLATY") || Column == QLatin1String("POZDOZAPL"))
    return GridAmountText(v);
  return GridValueText(v);
}

// "Caption|hint" of the status bar, split as the tool tips show it.
void SetHint(QAction *a, const QString &hint)
{
  // Without a bar the whole text becomes the tool tip and the status tip stays empty.
  // "Otwórz|Otwiera zaznaczony dokument" gives the tool tip "Otwórz" and the rest as the status
  // tip.
  a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
  a->setStatusTip(hint.section(QLatin1Char('|'), 1));
}

} // namespace

TfrmImportDok::TfrmImportDok(TAppDataModule &App, QWidget *parent) : QDialog(parent), FImport(App)
{
  setObjectName(QStringLiteral("frmImportDok"));
  setWindowTitle(QStringLiteral("Importowanie dokumentów"));
  resize(820, 560);
  auto *v = new QVBoxLayout(this);
  auto *fileRow = new QHBoxLayout;
  fileRow->addWidget(new QLabel(QStringLiteral("Plik tabeli dokumentów:"), this));
  edtDbfFile = new QLineEdit(QStringLiteral("dokument.dbf"), this);
  edtDbfFile->setObjectName(QStringLiteral("edtDbfFile"));
  btnBrowse = new QToolButton(this);
  btnBrowse->setText(QStringLiteral("…"));
  btnShow = new QPushButton(QStringLiteral("Pokaż zawartość"), this);
  fileRow->addWidget(edtDbfFile, 1);
  fileRow->addWidget(btnBrowse);
  fileRow->addWidget(btnShow);
  v->addLayout(fileRow);

  actOpen = new QAction(QStringLiteral("Otwórz"), this);
  actOpen->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
  SetHint(actOpen, QStringLiteral("Otwórz|Otwiera zaznaczony dokument"));
  actDelete = new QAction(QStringLiteral("Usuń"), this);
  actDelete->setShortcut(QKeySequence(Qt::Key_Delete));
  SetHint(actDelete, QStringLiteral("Usuń|Usuwa z tej listy zaznaczony dokument"));
  actImport = new QAction(QStringLiteral("Importuj"), this);
  actImport->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
  SetHint(actImport, QStringLiteral("Importuj dokumenty|Rozpoczyna importowanie wszystkich "
                                    "dokumentów z tej listy."));
  auto *tools = new QToolBar(this);
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (QAction *a : {actOpen, actDelete, actImport}) {
    // With this context a shortcut fires while the focus is in a widget that holds the action or
    // in one of its children. Adding the action to the dialog too makes that the whole dialog, not
    // just the tool bar.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    tools->addAction(a);
    addAction(a);
  }
  v->addWidget(tools);

  auto *split = new QSplitter(Qt::Vertical, this);
  // A splitter takes in widgets created with it as parent, in order of creation: the grid on top,
  // the log below. The stretch factors 3 and 2 refer to these positions.
  grdDok = new QTableWidget(split);
  grdDok->setObjectName(QStringLiteral("grdDok"));
  grdDok->setColumnCount(int(std::size(KColumns)));
  QStringList headers;
  for (const char *c : KColumns)
    headers << QLatin1String(c);
  grdDok->setHorizontalHeaderLabels(headers);
  grdDok->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdDok->setSelectionMode(QAbstractItemView::SingleSelection);
  grdDok->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdDok->verticalHeader()->hide();
  grdDok->setContextMenuPolicy(Qt::ActionsContextMenu);
  // ActionsContextMenu builds the menu from the grid's own actions, so they are added here as
  // well.
  grdDok->addActions({actOpen, actDelete, actImport});
  mmoLog = new QPlainTextEdit(split);
  mmoLog->setObjectName(QStringLiteral("mmoLog"));
  mmoLog->setReadOnly(true);
  mmoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  v->addWidget(split, 1);
  auto *bottom = new QHBoxLayout;
  stbStatus = new QStatusBar(this);
  stbStatus->setSizeGripEnabled(false);
  btnClose = new QPushButton(QStringLiteral("&Zamknij"), this);
  bottom->addWidget(stbStatus, 1);
  bottom->addWidget(btnClose);
  v->addLayout(bottom);

  connect(btnShow, &QPushButton::clicked, this, &TfrmImportDok::btnShowClick);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnBrowse, &QToolButton::clicked, this, [this] {
    const QString f =
        QFileDialog::getOpenFileName(this, QStringLiteral("Tabela dokumentów"), edtDbfFile->text(),
                                     QStringLiteral("All files (*.dbf)"));
    if (!f.isEmpty())
      edtDbfFile->setText(f);
  });
  connect(actOpen, &QAction::triggered, this, &TfrmImportDok::actOpenExecute);
  connect(actDelete, &QAction::triggered, this, &TfrmImportDok::actDeleteExecute);
  connect(actImport, &QAction::triggered, this, &TfrmImportDok::actImportExecute);
  // The row is -1 when the grid has no current cell.
  connect(grdDok, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    FImport.SetCurrent(row);
    UpdateActions();
  });
  // The status bar sits in a dialog, not in a QMainWindow that would show status tips by itself,
  // so hovering is wired by hand.
  for (QAction *a : {actOpen, actDelete, actImport})
    connect(a, &QAction::hovered, this, [this, a] { stbStatus->showMessage(a->statusTip()); });

  FImport.OnLogLine = [this](const QString &line) { mmoLog->appendPlainText(line); };
  FImport.LogFileName = PathTool().LocalAppData() + QStringLiteral("import_log.txt");
  UpdateActions();
}

TfrmImportDok::~TfrmImportDok() = default;

void TfrmImportDok::ShowError(const std::exception &e)
{
  MessageDlgs().bsMessageDlg(DbErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                             windowTitle());
}

// Catches here because an exception must not leave a Qt slot. UpdateActions runs after a failure
// as well, since Work may have changed the table or the current row before it threw.
void TfrmImportDok::Run(const std::function<void()> &Work)
{
  try {
    Work();
  } catch (const std::exception &e) {
    ShowError(e);
  }
  UpdateActions();
}

void TfrmImportDok::FillGrid()
{
  // Read before the grid is emptied, and the signals are blocked, so that rebuilding the cells
  // cannot overwrite FImport's current row through currentCellChanged.
  const int current = FImport.Current();
  QSignalBlocker block(grdDok);
  grdDok->setRowCount(0);
  const TDbf &t = FImport.Table();
  if (t.Active()) {
    grdDok->setRowCount(int(FImport.Rows().size()));
    for (int r = 0; r < int(FImport.Rows().size()); ++r) {
      // A grid row is an index into Rows(), not a record number: with Rows() holding 0 and 2, grid
      // row 1 shows record 2.
      const int rec = FImport.Rows()[size_t(r)];
      for (int c = 0; c < int(std::size(KColumns)); ++c) {
        const QString name = QLatin1String(KColumns[c]);
        QString text;
        // DOKTYP is worked out from TYP, not read: a TYP of 3.0 is rounded to 3 and looked up by
        // DokTypeName. A missing TYP column or a null value leaves the cell empty.
        if (name == QLatin1String("DOKTYP")) {
          const QVariant typ = t.FieldIndex(QStringLiteral("TYP")) >= 0
                                   ? t.Value(rec, QStringLiteral("TYP"))
                                   : QVariant();
          text = typ.isNull() ? QString() : DokTypeName(int32_t(std::lround(typ.toDouble())));
        } else if (t.FieldIndex(name) >= 0) {
          // Caught per cell, so one unreadable value does not stop the rest of the list from being
          // shown. A column the table lacks never gets here and stays blank.
          try {
            text = Shown(name, t.Value(rec, name));
          } catch (const std::exception &) {
            text = QStringLiteral("?"); // a damaged value; the import logs it
          }
        }
        grdDok->setItem(r, c, new QTableWidgetItem(text));
      }
    }
    grdDok->resizeColumnsToContents();
  }
  // An index past the end selects nothing, as 4 does in a grid of 4 rows. The blocked signals kept
  // the handler from running, so FImport is told the row directly.
  if (current >= 0 && current < grdDok->rowCount())
    grdDok->setCurrentCell(current, 0);
  FImport.SetCurrent(current);
}

void TfrmImportDok::UpdateActions()
{
  // One condition serves all three actions: there is a current row, and its document is not open
  // in a window. IsDocOpened is an optional hook; when unset, the current row alone decides.
  bool on = FImport.HasCurrent();
  if (on && IsDocOpened)
    on = !IsDocOpened(FImport.CurrentGuid());
  for (QAction *a : {actOpen, actDelete, actImport})
    a->setEnabled(on);
}

void TfrmImportDok::btnShowClick()
{
  Run([this] {
    try {
      FImport.OpenTable(edtDbfFile->text().trimmed());
    } catch (...) {
      // Refilled on failure too, so the grid matches what FImport holds after the failed opening;
      // the rethrow lets Run show the error.
      FillGrid();
      throw;
    }
    FillGrid();
  });
}

void TfrmImportDok::actOpenExecute()
{
  Run([this] {
    // The buffer reads straight from blob, and both end with this call, so CreateFrmDok must
    // finish reading the stream before it returns.
    QByteArray blob = FImport.CurrentBlob();
    QBuffer stream(&blob);
    stream.open(QIODevice::ReadOnly);
    if (CreateFrmDok)
      CreateFrmDok(stream);
  });
}

void TfrmImportDok::actDeleteExecute()
{
  Run([this] {
    FImport.DeleteCurrent();
    // The rows after the removed one move up, so the grid is rebuilt to keep its row numbers equal
    // to the indexes in Rows().
    FillGrid();
  });
}

void TfrmImportDok::actImportExecute()
{
  Run([this] { FImport.Import(); });
}

void TfrmImportDok::changeEvent(QEvent *e)
{
  QDialog::changeEvent(e);
  // Document windows open and close while this one waits.
  if (e->type() == QEvent::ActivationChange)
    UpdateActions();
}

void TfrmImportDok::done(int r)
{
  // Accepting, rejecting and closing the window all pass through done, so the table is released
  // whichever way the dialog ends. It is closed before FillGrid, which then finds no active table
  // and leaves the grid empty.
  FImport.CloseTable();
  FillGrid();
  UpdateActions();
  QDialog::done(r);
}
