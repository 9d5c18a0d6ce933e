/*
 * Lists the stored connection definitions and acts on the selected one. Each QAction leads to its
 * Execute method; work on definitions and connections goes through Run, which reports an exception
 * and then refills the list from FModule. Items carry the definition's name, texts and image
 * number under their own roles: the delegate paints from them and SelectedConnDefName reads the
 * name back. ItemSelected sets the open and close captions, UpdateActions the enabled states, the
 * latter also from the FIdle timer while the window is shown. ReplicateConnDefName remembers the
 * marked replication source until the next refill.
 */
#include "core/ui/frmdbmanager.h"

#include "core/dbsettingsmanager.h"
#include "core/ui/dbmessages.h"
#include "core/ui/formbounds.h"
#include "core/ui/frmdbconndef.h"
#include "core/ui/frmdbmsettings.h"
#include "core/ui/frmhtmlviewer.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString KOpenHint = QStringLiteral("Otwiera połączenie z bazą danych zaznaczone na liście.");
const QString KCloseHint = QStringLiteral("Zamyka połączenie z bazą danych zaznaczone na liście.");
const QString KLimit =
    QStringLiteral("Obecnie nie ma możliwości tworzenia większej liczby połączeń.");
const QString KAskDelete = QStringLiteral("Czy na pewno usunąć to połączenie z bazą "
                                          "danych?\r\nPołączenie: %1\r\nUwaga! Baza danych nie "
                                          "zostanie skasowana.");
const QString KMarked = QStringLiteral(
    "Oznaczono bazę: \"%1\" do replikacji.\r\nProces powielania zawartości bazy zostanie "
    "wykonany po wskazaniu bazy docelowej.\r\n\r\nZaznacz kliknięciem właściwe połączenie z bazą "
    "docelową i wybierz \"Wklej zawartość\" z menu \"Więcej czynności\".");
const QString KAskReplicate = QStringLiteral(
    "Za chwilę nastąpi replikacja zawartości bazy danych.\r\n\r\nBaza źródlowa to: "
    "\"%1\".\r\nBaza docelowa to: \"%2\".\r\n\r\nCzy na pewno chcesz wykonać proces powielenia "
    "zawartości bazy?\r\n\r\nUwaga! Jeżeli baza docelowa zawiera jakieś informacje to zostaną one "
    "wymazane.");

// Compares definition names without regard to case. An empty name matches nothing, not even
// another empty one, so a missing selection is never taken for a connection that has no definition
// bound.
bool Same(const QString &a, const QString &b)
{
  return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// A null link gives false, so a definition whose driver isn't found is listed as a server.
bool IsLocal(const TDriverLink *l)
{
  return l && (l->DriverID == QLatin1String("LocSQLiteDriver") ||
               l->DriverID == QLatin1String("LocFirebirdDriver"));
}

// Image 0 a server, 1 a local file, plus 2 for the main database's.
QIcon DefinitionIcon(int image)
{
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Odd numbers are local files. Image 3, a local main database, is 1 + 2: it gets the disk icon
  // here and the tick below.
  QApplication::style()
      ->standardIcon(image % 2 ? QStyle::SP_DriveHDIcon : QStyle::SP_DriveNetIcon)
      .paint(&p, QRect(0, 0, 28, 28));
  // The base icon fills only 28 of the 32 pixels, so the badge, which reaches from 17 to 31,
  // sticks out at the lower right corner.
  if (image >= 2) {
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(0x2e, 0x9d, 0x3a));
    p.drawEllipse(QRectF(17, 17, 14, 14));
    p.setPen(QPen(Qt::white, 2.2));
    p.drawPolyline(QPolygonF({QPointF(20.5, 24), QPointF(23.2, 27), QPointF(28, 20.5)}));
  }
  // The painter must release the pixmap before it is copied into the icon.
  p.end();
  return QIcon(pm);
}

// A definition's item: its icon, the title in bold and the caption's lines.
class TConnDefDelegate : public QStyledItemDelegate
{
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Empty parts are skipped because the caption ends with a line break when there is no status:
  // such a caption gives two lines, one with a status three.
  static QStringList Lines(const QModelIndex &index)
  {
    return index.data(TfrmDBManager::CaptionRole)
        .toString()
        .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override
  {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    // Text and icon are emptied so that the style draws just the item's background, selection and
    // focus; the content is painted by hand afterwards.
    o.text.clear();
    o.icon = QIcon();
    const QWidget *w = o.widget;
    QStyle *st = w ? w->style() : QApplication::style();
    st->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
    painter->save();
    const QRect r = o.rect.adjusted(6, 6, -6, -6);
    DefinitionIcon(index.data(TfrmDBManager::ImageRole).toInt())
        .paint(painter, QRect(r.left(), r.top(), 32, 32), Qt::AlignCenter,
               o.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled);
    painter->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                     : QPalette::Text));
    QFont bold = o.font;
    bold.setBold(true);
    const QFontMetrics fm(o.font);
    int y = r.top();
    // 42 leaves room for the 32 pixel icon and a gap of 10.
    const int x = r.left() + 42;
    painter->setFont(bold);
    painter->drawText(QRect(x, y, r.right() - x, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(TfrmDBManager::TitleRole).toString());
    painter->setFont(o.font);
    for (const QString &line : Lines(index)) {
      y += fm.height();
      // Cutting in the middle keeps both the start of a long path and its file name visible.
      painter->drawText(QRect(x, y, r.right() - x, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        fm.elidedText(line, Qt::ElideMiddle, r.right() - x));
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
  {
    const QFontMetrics fm(option.font);
    // One title line plus the caption's lines, and 12 for the margins of 6 that paint leaves above
    // and below. With three caption lines and a font height of 16 this gives 4 * 16 + 12 = 76. The
    // minimum of 44 is the 32 pixel icon with the same margins. A change to the layout in paint
    // has to be repeated here.
    return QSize(300, qMax(44, int(1 + Lines(index).size()) * fm.height() + 12));
  }
};

// A button that shows and triggers an action.
void Bind(QPushButton *b, QAction *a)
{
  // Copies the action's whole state to the button, so the rest of the class changes just the
  // action and never the button.
  auto sync = [b, a] {
    b->setText(a->text());
    b->setToolTip(a->toolTip());
    b->setEnabled(a->isEnabled());
    b->setVisible(a->isVisible());
  };
  // QAction::changed reports later changes only, so the first state is copied by hand.
  sync();
  // With the button as context, the connection ends when the button is destroyed.
  QObject::connect(a, &QAction::changed, b, sync);
  QObject::connect(b, &QPushButton::clicked, a, &QAction::trigger);
  // Enter must not press whichever button has the focus order's favour; Return is the shortcut of
  // actEdit.
  b->setAutoDefault(false);
}

} // namespace

TfrmDBManager::TfrmDBManager(TAnyDacModule &Module, QWidget *parent)
    : QDialog(parent), FModule(Module)
{
  setObjectName(QStringLiteral("frmDBManager"));
  setWindowTitle(QStringLiteral("Menadżer baz danych"));
  setModal(true);

  // Makes an action owned by the window, with the hint as both tooltip and status tip.
  auto action = [this](const char *name, const QString &caption, const QString &hint,
                       const QKeySequence &key = QKeySequence()) {
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    // A shortcut works only when its action is added to a widget. Added to the window with this
    // context, it reacts while the window or one of its children has the focus. Actions without a
    // key are reached through the buttons and the menu.
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      addAction(a);
    }
    return a;
  };
  actOpenClose = action("actOpenClose", QStringLiteral("Otwórz połączenie"), KOpenHint,
                        QKeySequence(Qt::Key_Space));
  actOpenClose2 =
      action("actOpenClose2", QStringLiteral("Otwórz połączenie pomocnicze"), KOpenHint);
  actCreate = action("actCreate", QStringLiteral("Nowe połączenie..."),
                     QStringLiteral("Definiuje nowe połączenie z bazą danych"),
                     QKeySequence(Qt::Key_Insert));
  actEdit = action("actEdit", QStringLiteral("Edytuj połączenie..."),
                   QStringLiteral("Zmienia ustawienia zaznaczonego połączenia."),
                   QKeySequence(Qt::Key_Return));
  actDelete = action("actDelete", QStringLiteral("Usuń połączenie"),
                     QStringLiteral("Usuwa zaznaczone połączenie z bazą danych."),
                     QKeySequence(Qt::Key_Delete));
  actBackupNew = action("actBackupNew", QStringLiteral("Utwórz kopię zapasową"),
                        QStringLiteral("Tworzy kopię zapasową wybranej bazy danych"));
  actBackupRestore = action("actBackupRestore", QStringLiteral("Przywróć z kopii zapasowej..."),
                            QStringLiteral("Przywraca stan bazy danych z kopii zapasowej"));
  actReplicateFrom =
      action("actReplicateFrom", QStringLiteral("Kopiuj zawartość..."),
             QStringLiteral("Wskazuje połączenie z bazą danych z której dane zostaną skopiowane"));
  actReplicateTo =
      action("actReplicateTo", QStringLiteral("Wklej zawartość..."),
             QStringLiteral("Wskazuje połączenie z bazą danych do której dane zostaną wklejone"));
  actBrowse =
      action("actBrowse", QStringLiteral("Otwórz lokalizację plików..."),
             QStringLiteral("Otwiera oknfo eksploratora plików ustawione na folderze bazy danych"));
  actSettings = action("actSettings", QStringLiteral("Ustawienia..."),
                       QStringLiteral("Otwiera okno ustawień dodatkowych menadżera baz danych"));

  lbxConnectionDefs = new QListWidget(this);
  lbxConnectionDefs->setObjectName(QStringLiteral("lbxConnectionDefs"));
  // The view does not take ownership of a delegate, so the list is given as its parent.
  lbxConnectionDefs->setItemDelegate(new TConnDefDelegate(lbxConnectionDefs));
  lbxConnectionDefs->setMinimumSize(420, 300);
  // Items with a status line are taller than the others, so each one has to be measured.
  lbxConnectionDefs->setUniformItemSizes(false);

  btnOpenClose = new QPushButton(this);
  btnOpenClose2 = new QPushButton(this);
  btnCreate = new QPushButton(this);
  btnEdit = new QPushButton(this);
  Bind(btnOpenClose, actOpenClose);
  Bind(btnOpenClose2, actOpenClose2);
  Bind(btnCreate, actCreate);
  Bind(btnEdit, actEdit);
  btnMore = new QToolButton(this);
  btnMore->setText(QStringLiteral("Więcej czynności"));
  // The button has no action of its own; a click opens the menu at once.
  btnMore->setPopupMode(QToolButton::InstantPopup);
  btnMore->setToolButtonStyle(Qt::ToolButtonTextOnly);
  btnMore->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto *menu = new QMenu(btnMore);
  menu->addAction(actCreate);
  menu->addAction(actEdit);
  menu->addAction(actDelete);
  menu->addSeparator();
  menu->addAction(actBackupNew);
  menu->addAction(actBackupRestore);
  menu->addSeparator();
  menu->addAction(actReplicateFrom);
  menu->addAction(actReplicateTo);
  menu->addSeparator();
  menu->addAction(actBrowse);
  menu->addAction(actSettings);
  btnMore->setMenu(menu);
  btnHelp = new QPushButton(QStringLiteral("Pomoc"), this);
  btnHelp->setAutoDefault(false);
  // Bound to actSettings but switched off: the options have no way in here.
  lblSettings = new QLabel(QStringLiteral("Ustawienia"), this);
  lblSettings->setEnabled(false);
  btnClose = new QPushButton(QStringLiteral("Zamknij"), this);
  btnClose->setAutoDefault(false);

  // Wide enough for the longest caption, so the window keeps its size.
  const int sideWidth =
      fontMetrics().horizontalAdvance(QStringLiteral("Zamknij połączenie pomocnicze")) + 32;
  for (QWidget *b : std::initializer_list<QWidget *>{btnOpenClose, btnOpenClose2, btnCreate,
                                                     btnEdit, btnMore, btnHelp, btnClose})
    b->setMinimumWidth(sideWidth);
  auto *side = new QVBoxLayout;
  side->addWidget(btnOpenClose);
  side->addWidget(btnOpenClose2);
  side->addWidget(btnCreate);
  side->addWidget(btnEdit);
  side->addWidget(btnMore);
  side->addStretch();
  side->addWidget(lblSettings);
  side->addWidget(btnHelp);
  side->addWidget(btnClose);
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(lbxConnectionDefs, 1);
  layout->addLayout(side);
  // The window follows the layout's size hint and can't be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(actOpenClose, &QAction::triggered, this, [this] { actOpenCloseExecute(); });
  connect(actOpenClose2, &QAction::triggered, this, [this] { actOpenClose2Execute(); });
  connect(actCreate, &QAction::triggered, this, [this] { actCreateExecute(); });
  connect(actEdit, &QAction::triggered, this, [this] { actEditExecute(); });
  connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
  connect(actBackupNew, &QAction::triggered, this, [this] { actBackupNewExecute(); });
  connect(actBackupRestore, &QAction::triggered, this, [this] { actBackupRestoreExecute(); });
  connect(actReplicateFrom, &QAction::triggered, this, [this] { actReplicateFromExecute(); });
  connect(actReplicateTo, &QAction::triggered, this, [this] { actReplicateToExecute(); });
  connect(actBrowse, &QAction::triggered, this, [this] { actBrowseExecute(); });
  connect(actSettings, &QAction::triggered, this, [this] { actSettingsExecute(); });
  connect(lbxConnectionDefs, &QListWidget::currentRowChanged, this, [this] { ItemSelected(); });
  // The timer may be up to 250 ms behind, so the states are brought up to date before the action
  // is tried.
  connect(lbxConnectionDefs, &QListWidget::itemDoubleClicked, this, [this] {
    UpdateActions();
    if (actEdit->isEnabled())
      actEdit->trigger();
  });
  connect(btnHelp, &QPushButton::clicked, this, [this] {
    try {
      ShowHelpTopic(QStringLiteral("DbManager"));
    } catch (const std::exception &e) {
      DbTell(DbErrorMessage(e), TMsgDlgType::mtError, windowTitle());
    }
  });
  connect(btnClose, &QPushButton::clicked, this, [this] { accept(); });

  // The states depend on connections and definitions in FModule, which can change without this
  // window being told, so they are polled four times a second. The timer starts in showEvent and
  // stops in done.
  FIdle = new QTimer(this);
  FIdle->setInterval(250);
  connect(FIdle, &QTimer::timeout, this, [this] { UpdateActions(); });
  UpdateActions(); // hidden buttons take no room from the first showing on
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
}

TfrmDBManager::~TfrmDBManager() = default;

void TfrmDBManager::showEvent(QShowEvent *event)
{
  // Each showing starts on the main database's definition. If there is none, FillConnectionList
  // falls back to the row selected before.
  FillConnectionList(FModule.MainADConnection.ConnectionDefName());
  FIdle->start();
  QDialog::showEvent(event);
}

// Accepting and rejecting both pass through here, so the timer stops and the bounds are stored
// however the dialog ends.
void TfrmDBManager::done(int r)
{
  FIdle->stop();
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this, true);
  QDialog::done(r);
}

bool TfrmDBManager::IsMainDef(const QString &name) const
{
  return Same(name, FModule.MainADConnection.ConnectionDefName());
}

bool TfrmDBManager::IsMain2Def(const QString &name) const
{
  return Same(name, FModule.Main2ADConnection.ConnectionDefName());
}

// Gives an empty text when no row is current; Same then matches it with nothing.
QString TfrmDBManager::SelectedConnDefName() const
{
  const QListWidgetItem *item = lbxConnectionDefs->currentItem();
  return item ? item->data(NameRole).toString() : QString();
}

// Rebuilds the list in the order of ConnDefs, so a row number is also the definition's index;
// actEditExecute relies on that. SelectName picks the row to select, and when it isn't found the
// previous position is used.
void TfrmDBManager::FillConnectionList(const QString &SelectName)
{
  const int previous = lbxConnectionDefs->currentRow();
  // Clearing and filling would otherwise fire currentRowChanged in the middle of the rebuild.
  // ItemSelected is therefore called by hand at the end.
  const QSignalBlocker block(lbxConnectionDefs);
  lbxConnectionDefs->clear();
  const QList<TDbConnDef> &defs = FModule.ConnDefs.Items();
  lbxConnectionDefs->setEnabled(!defs.isEmpty());
  int select = -1;
  for (int i = 0; i < defs.size(); ++i) {
    const TDbConnDef &d = defs[i];
    const TDriverLink *link = FModule.GetDriverLink(d.DriverID());
    const bool local = IsLocal(link);
    // A local file is titled by its name alone: the first definition with the path /dane/baza.db
    // starts with "1. baza.db. ", followed by the driver's name. The full path goes into the
    // caption.
    const QString title = QString::number(i + 1) + QStringLiteral(". ") +
                          (local ? QFileInfo(d.Database()).fileName() : d.Database()) +
                          QStringLiteral(". ") + FModule.GetHumanDriverName(link);
    QString caption = local ? QStringLiteral("Typ połączenia: Plik lokalny\r\nŚcieżka: ") +
                                  d.Database() + QStringLiteral("\r\n")
                            : QStringLiteral("Typ połączenia: Serwer\r\nSerwer: ") + d.Server() +
                                  QStringLiteral(". Nazwa bazy: ") + d.Database() +
                                  QStringLiteral("\r\n");
    // The main connection is tested first, so its status wins over the auxiliary one. Other
    // definitions keep an empty status and get no status line.
    QString status;
    if (IsMainDef(d.Name))
      status = QStringLiteral("Domyślne") +
               (FModule.MainADConnection.Connected() ? QStringLiteral(", Otwarte") : QString());
    else if (IsMain2Def(d.Name))
      status = QStringLiteral("Domyślne pomocnicze") +
               (FModule.Main2ADConnection.Connected() ? QStringLiteral(", Otwarte") : QString());
    if (!status.isEmpty())
      caption += QStringLiteral("Status połączenia: ") + status;
    auto *item = new QListWidgetItem(title + QLatin1Char('\n') + caption, lbxConnectionDefs);
    item->setData(NameRole, d.Name);
    item->setData(TitleRole, title);
    item->setData(CaptionRole, caption);
    // The number that DefinitionIcon takes apart: 1 for a local file plus 2 for the main database.
    item->setData(ImageRole, (local ? 1 : 0) + (IsMainDef(d.Name) ? 2 : 0));
    if (Same(d.Name, SelectName))
      select = i;
  }
  // The old position is limited to the new list. After the last of three items is deleted,
  // previous is 2 and qBound(0, 2, 1) selects row 1; with no earlier row, -1 becomes 0.
  if (select < 0 && !defs.isEmpty())
    select = qBound(0, previous, int(defs.size()) - 1);
  lbxConnectionDefs->setCurrentRow(select);
  ItemSelected();
  // Each refill drops the replication mark, so actions that must keep it can't go through Run.
  // UpdateActions follows because the paste action depends on the mark.
  ReplicateConnDefName.clear();
  UpdateActions();
}

// The captions foretell what OpenClose will do: it closes only when the selected definition is
// bound to that connection and open, and opens in the other cases. The buttons follow through the
// actions' changed signal.
void TfrmDBManager::ItemSelected()
{
  const QString name = SelectedConnDefName();
  const bool mainOpen = IsMainDef(name) && FModule.MainADConnection.Connected();
  actOpenClose->setText(mainOpen ? QStringLiteral("Zamknij połączenie")
                                 : QStringLiteral("Otwórz połączenie"));
  actOpenClose->setToolTip(mainOpen ? KCloseHint : KOpenHint);
  actOpenClose->setStatusTip(actOpenClose->toolTip());
  const bool main2Open = IsMain2Def(name) && FModule.Main2ADConnection.Connected();
  actOpenClose2->setText(main2Open ? QStringLiteral("Zamknij połączenie pomocnicze")
                                   : QStringLiteral("Otwórz połączenie pomocnicze"));
  actOpenClose2->setToolTip(main2Open ? KCloseHint : KOpenHint);
  actOpenClose2->setStatusTip(actOpenClose2->toolTip());
  UpdateActions();
}

// Runs often, from the timer too, so it only reads the state of the module and sets the actions.
void TfrmDBManager::UpdateActions()
{
  const bool any = FModule.ConnDefs.Count() > 0;
  const QString name = SelectedConnDefName();
  const bool isMain = IsMainDef(name);
  const bool mainOpen = isMain && FModule.MainADConnection.Connected();
  const TDbConnDef *def = FModule.ConnDefs.Find(name);
  actOpenClose->setEnabled(any);
  actOpenClose2->setVisible(FModule.AllowSecondMainConnection);
  actOpenClose2->setEnabled(any && FModule.AllowSecondMainConnection);
  actCreate->setEnabled(true);
  actEdit->setEnabled(any);
  actDelete->setEnabled(any);
  // A new backup needs the main database selected and open, while a restore only needs it
  // selected.
  actBackupNew->setEnabled(mainOpen);
  actBackupRestore->setEnabled(isMain);
  actReplicateFrom->setEnabled(mainOpen);
  // Pasting needs a marked source and a selected target that is a different definition.
  actReplicateTo->setEnabled(!ReplicateConnDefName.isEmpty() && !name.isEmpty() &&
                             !Same(name, ReplicateConnDefName));
  actBrowse->setEnabled(def && DbDriverBaseId(def->DriverID()) == QLatin1String("SQLite"));
  actSettings->setEnabled(any);
}

// Common frame of the actions: it runs Action, shows the message of an exception and refills the
// list even after a failure, since part of the work may have been done. SelectAfter is asked once
// Action has ended and may name another row; an empty answer keeps the former selection.
void TfrmDBManager::Run(const std::function<void()> &Action,
                        const std::function<QString()> &SelectAfter)
{
  // Read before the action, which may refill the list or remove the selected definition.
  QString select = SelectedConnDefName();
  try {
    Action();
  } catch (const std::exception &e) {
    DbTell(DbErrorMessage(e), TMsgDlgType::mtError, windowTitle());
  }
  if (SelectAfter) {
    const QString s = SelectAfter();
    if (!s.isEmpty())
      select = s;
  }
  FillConnectionList(select);
}

// Switches the selected definition on Target. If Target is bound to another definition, the
// selected one is opened there; if it is already bound to this one, it is closed when open and
// opened again when closed.
void TfrmDBManager::OpenClose(TDbConnection &Target, TDbConnection &Other)
{
  const QString name = SelectedConnDefName();
  if (name.isEmpty())
    return;
  if (!Same(name, Target.ConnectionDefName())) {
    // One definition is open on one connection at a time.
    if (Same(name, Other.ConnectionDefName())) {
      FModule.CloseDatabase(Other);
      // Binding an empty definition takes the name away from Other, so the list no longer shows it
      // as that connection's own.
      Other.SetConnDef(TDbConnDef());
    }
    FModule.OpenDatabase(Target, name);
  } else if (Target.Connected()) {
    FModule.CloseDatabase(Target);
  } else {
    FModule.OpenDatabase(Target);
  }
}

void TfrmDBManager::actOpenCloseExecute()
{
  Run([this] { OpenClose(FModule.MainADConnection, FModule.Main2ADConnection); }, nullptr);
}

void TfrmDBManager::actOpenClose2Execute()
{
  // The action may be triggered from code as well, so the setting is tested here and not just in
  // UpdateActions.
  if (!FModule.AllowSecondMainConnection)
    return;
  Run([this] { OpenClose(FModule.Main2ADConnection, FModule.MainADConnection); }, nullptr);
}

void TfrmDBManager::actCreateExecute()
{
  // Both lambdas hold this by reference, which works because Run finishes before the method
  // returns. It stays empty on a refusal, a cancel or an error, and the selection then remains
  // where it was.
  QString created;
  Run(
      [this, &created] {
        if (FModule.ConnDefs.Count() >= KMaxConnDefs) {
          DbTell(KLimit, TMsgDlgType::mtError, windowTitle());
          return;
        }
        TfrmDBConnDef dlg(FModule, this);
        dlg.SelectedConnDefIndex = -1;
        // ExecConnDef, when set, stands in for showing the dialog; its result is read the same
        // way.
        if ((ExecConnDef ? ExecConnDef(dlg) : dlg.exec()) != QDialog::Accepted)
          return;
        TDbConnDef def;
        // False keeps the window from asking about a missing file or database at this point.
        dlg.AssignDataToConnDef(def, false);
        // The name is made from the definition's values, so it can be set only after they are
        // filled in.
        def.Name = FModule.MakeConnDefName(def);
        FModule.ConnDefs.Add(def);
        try {
          FModule.ConnDefs.Save();
        } catch (...) {
          // The file is as it was: so is the list.
          FModule.ConnDefs.Remove(def.Name);
          throw;
        }
        // Set after the save, so that only a stored definition gets selected.
        created = def.Name;
      },
      [&created] { return created; });
}

void TfrmDBManager::actEditExecute()
{
  // The row serves as the index into ConnDefs, as FillConnectionList adds the items in that order.
  const int i = lbxConnectionDefs->currentRow();
  if (i < 0 || i >= FModule.ConnDefs.Count())
    return;
  QString edited;
  Run(
      [this, i, &edited] {
        // A copy, because Replace overwrites the stored entry while the old name and values are
        // still needed for the comparisons and for undoing a failed save.
        const TDbConnDef old = FModule.ConnDefs.Items()[i];
        edited = old.Name;
        TDbConnection &main = FModule.MainADConnection;
        TDbConnection &main2 = FModule.Main2ADConnection;
        // Noted before the edit, since a new name would no longer match the connections.
        const bool wasMain = IsMainDef(old.Name);
        const bool wasMain2 = IsMain2Def(old.Name);
        const bool reopen = wasMain && main.Connected();
        // The main database is closed while its definition is edited, and the list is refilled so
        // that it shows this behind the dialog.
        if (reopen) {
          FModule.CloseDatabase(main);
          FillConnectionList(old.Name);
        }
        // Errors are held back so that the main database is opened again after a cancel or a
        // failure too. The exception is thrown on to Run at the end.
        std::exception_ptr error;
        try {
          TfrmDBConnDef dlg(FModule, this);
          dlg.SelectedConnDefIndex = i;
          if ((ExecConnDef ? ExecConnDef(dlg) : dlg.exec()) == QDialog::Accepted) {
            // Starting from the stored definition keeps its password unless
            // the field was edited.
            TDbConnDef def = old;
            dlg.AssignDataToConnDef(def, false);
            // The old name is handed over along with the new values, unlike for a new definition.
            def.Name = FModule.MakeConnDefName(def, old.Name);
            FModule.ConnDefs.Replace(i, def);
            try {
              FModule.ConnDefs.Save();
            } catch (...) {
              // Puts the old definition back, so that the list in memory agrees with the file that
              // could not be written.
              FModule.ConnDefs.Replace(i, old);
              throw;
            }
            edited = def.Name;
            // The connections and the registry follow the new name, so that
            // the next start still finds the main database.
            TRegSettings *reg = FModule.Settings() ? &FModule.Settings()->RegMain() : nullptr;
            if (wasMain) {
              main.SetConnDef(def);
              // The registry entry is changed only if it names the old definition; an entry that
              // points elsewhere is left alone.
              if (reg && Same(reg->GetString(QStringLiteral("DbConnDef")), old.Name))
                reg->SetString(QStringLiteral("DbConnDef"), def.Name);
            }
            if (wasMain2) {
              main2.SetConnDef(def);
              if (reg && Same(reg->GetString(QStringLiteral("Db2ndConnDef")), old.Name))
                reg->SetString(QStringLiteral("Db2ndConnDef"), def.Name);
            }
            if (reg && (wasMain || wasMain2))
              reg->Save();
          }
        } catch (...) {
          error = std::current_exception();
        }
        // Opens whatever definition main now holds: the new one after a successful edit, the old
        // one after a cancel or a failed save.
        if (reopen) {
          try {
            FModule.OpenDatabase(main);
          } catch (...) {
            // The first error is the one reported, as a failed opening may only follow from it.
            if (!error)
              error = std::current_exception();
          }
        }
        if (error)
          std::rethrow_exception(error);
      },
      [&edited] { return edited; });
}

void TfrmDBManager::actDeleteExecute()
{
  const QString name = SelectedConnDefName();
  if (name.isEmpty())
    return;
  if (!DbAsk(KAskDelete.arg(name), QStringLiteral("Proszę potwierdzić")))
    return;
  // Both connections are let go, the references in the registry cleared, the definition removed,
  // and then the startup is run again. The main definition is selected afterwards; if there is
  // none, the deleted name isn't found and FillConnectionList takes the nearest row.
  Run(
      [this, name] {
        TDbConnection &main = FModule.MainADConnection;
        TDbConnection &main2 = FModule.Main2ADConnection;
        // Both names are needed for the registry test below, but SetConnDef with an empty
        // definition wipes them from the connections.
        const QString mainName = main.ConnectionDefName();
        const QString main2Name = main2.ConnectionDefName();
        // Both connections are closed whichever definition is deleted, because the startup below
        // binds anew.
        FModule.CloseDatabase(main);
        main.SetConnDef(TDbConnDef());
        FModule.CloseDatabase(main2);
        main2.SetConnDef(TDbConnDef());
        if (TDbSettingsManager *s = FModule.Settings()) {
          TRegSettings &reg = s->RegMain();
          // The entry is cleared if the deleted definition was bound to the connection or is named
          // in the registry. The two can differ when another database was opened since.
          if (Same(name, mainName) || Same(name, reg.GetString(QStringLiteral("DbConnDef"))))
            reg.SetString(QStringLiteral("DbConnDef"), QString());
          if (Same(name, main2Name) || Same(name, reg.GetString(QStringLiteral("Db2ndConnDef"))))
            reg.SetString(QStringLiteral("Db2ndConnDef"), QString());
          reg.Save();
        }
        FModule.ConnDefs.Remove(name);
        // A failed save must not skip the startup below, so its error waits and takes precedence
        // over a later one.
        std::exception_ptr error;
        try {
          FModule.ConnDefs.Save();
        } catch (...) {
          error = std::current_exception();
        }
        // Reading the file again binds (and opens) the main database anew;
        // after a failed save it also brings the definition back.
        try {
          FModule.ADManagerOnStartup();
        } catch (...) {
          if (!error)
            error = std::current_exception();
        }
        if (error)
          std::rethrow_exception(error);
      },
      [this] { return FModule.MainADConnection.ConnectionDefName(); });
}

void TfrmDBManager::actBackupNewExecute()
{
  // Run refills the list afterwards, so the status lines show the connection's state after the
  // backup.
  Run([this] { FModule.MakeBackup(); }, nullptr);
}

void TfrmDBManager::actBackupRestoreExecute()
{
  Run([this] { FModule.BackupRestore(); }, nullptr);
}

// Marks the main connection's definition; the action is enabled only while that one is selected
// and open. It stays outside Run, whose refill would clear the mark at once.
void TfrmDBManager::actReplicateFromExecute()
{
  ReplicateConnDefName = FModule.MainADConnection.ConnectionDefName();
  if (ReplicateConnDefName.isEmpty())
    return;
  DbTell(KMarked.arg(ReplicateConnDefName), TMsgDlgType::mtInformation, windowTitle());
  // Enables the paste action as soon as another definition is selected, without waiting for the
  // timer's next tick.
  UpdateActions();
}

void TfrmDBManager::actReplicateToExecute()
{
  const QString target = SelectedConnDefName();
  if (ReplicateConnDefName.isEmpty() || target.isEmpty())
    return;
  // Declining leaves the mark in place, so another target can still be chosen.
  if (!DbAsk(KAskReplicate.arg(ReplicateConnDefName, target)))
    return;
  // The source passed on is the main connection, and the marked name serves for the question and
  // the checks. The refill in Run then clears the mark, so each further copy has to be marked
  // again.
  Run([this, target] { FModule.ReplicateDb(rdFromMain, target); }, nullptr);
}

void TfrmDBManager::actBrowseExecute()
{
  const TDbConnDef *found = FModule.ConnDefs.Find(SelectedConnDefName());
  if (!found || DbDriverBaseId(found->DriverID()) != QLatin1String("SQLite"))
    return;
  // Copied so that the action below works on its own values and not on a pointer into the list.
  const TDbConnDef def = *found;
  Run(
      [this, def] {
        // The file is let go first, so that it can be copied or moved.
        if (IsMainDef(def.Name) && FModule.MainADConnection.Connected())
          OpenClose(FModule.MainADConnection, FModule.Main2ADConnection);
        // The folder of the database file: /dane/baza.db gives /dane.
        const QString folder = QFileInfo(def.Database()).absolutePath();
        // When the folder is gone nothing is opened and no message appears, but the database
        // closed above stays closed.
        if (!QFileInfo(folder).isDir())
          return;
        // OpenFolder, when set, takes the place of the system's file manager.
        if (OpenFolder)
          OpenFolder(folder);
        else
          QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
      },
      nullptr);
}

// Works directly on the main registry settings, so it does nothing when the module has none. It
// does not use Run, so the list, the selection and a replication mark stay as they are.
void TfrmDBManager::actSettingsExecute()
{
  if (!FModule.Settings())
    return;
  TfrmDBMSettings dlg(FModule.Settings()->RegMain(), this);
  if (ExecSettings)
    ExecSettings(dlg);
  else
    dlg.exec();
}
