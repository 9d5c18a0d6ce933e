/*
 * Implements the contractor table window: browsing, sorting, searching, choosing, and access to
 * the property dialog and the windows supplied by the shell. The dataset is the shared state, and
 * its current row is what the actions work on. BeforeShow() sets the stored order before the table
 * is read, showEvent() then restores the row and the search bar, and done() saves all three.
 * Editing and adding put the dataset into the matching state first and leave posting or cancelling
 * to the dialog.
 */
#include "masterdata/ui/frmkontrahenci.h"

#include "core/appdatamodule.h"
#include "core/dbsettings.h"
#include "core/dbsettingsmanager.h"
#include "core/ui/frmtablecolumns.h"
#include "core/ui/gridproperties.h"
#include "core/ui/windowaction.h"
#include "masterdata/kontrahenci.h"
#include "masterdata/ui/frmkontrprop.h"
#include "masterdata/ui/frmwalprop.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Names of the settings for sort order, current contractor and search bar; done() writes them,
// BeforeShow() and showEvent() read them back.
const QString KIndexKey = QStringLiteral("DefaultKontrIndexFields");
const QString KIdKey = QStringLiteral("DefaultKontrID");
const QString KSearchKey = QStringLiteral("KontrTbrSearchShow");
const QString KSearchPrompt = QStringLiteral("Wpisz tekst do wyszukania");

TDBSettings *DbMain()
{
  TDbSettingsManager *m = DbSettingsManager();
  return m ? m->DbMain() : nullptr;
}

// A stored setting of the window, or an empty value when it cannot be read.
QString SettingText(TDBSettings *db, const QString &Name)
{
  try {
    return db && db->Exists(Name) && !db->IsEmpty(Name) ? db->GetString(Name) : QString();
  } catch (const std::exception &) {
    return QString();
  }
}

// Returns 0 for a setting that is missing, empty or unreadable; showEvent() locates only ids above
// 0, so 0 means no stored row.
qint64 SettingInt(TDBSettings *db, const QString &Name)
{
  try {
    return db && db->Exists(Name) && !db->IsEmpty(Name) ? db->GetInteger(Name) : 0;
  } catch (const std::exception &) {
    return 0;
  }
}

bool SettingBool(TDBSettings *db, const QString &Name)
{
  try {
    return db && db->Exists(Name) && !db->IsEmpty(Name) && db->GetBoolean(Name);
  } catch (const std::exception &) {
    return false;
  }
}

} // namespace

TfrmKontrahenci::TfrmKontrahenci(QWidget *parent, TDbDataset *Kontrahent)
    : TDictWindow(QStringLiteral("TfrmKontrahenci"), QStringLiteral("Tabela kontrahentów"),
                  Kontrahent ? Kontrahent : ModuleDataset(&TAppDataModule::adtKontrahent), parent)
{
  HelpTopic = QStringLiteral("Kontrahenci");
  KeepSavedColumns = true;
  ShowColumns({QStringLiteral("kontr_id"), QStringLiteral("symbol"), QStringLiteral("nazwa"),
               QStringLiteral("adres"), QStringLiteral("nip"), QStringLiteral("data"),
               QStringLiteral("osoba"), QStringLiteral("telefon"), QStringLiteral("fax"),
               QStringLiteral("email"), QStringLiteral("konto"), QStringLiteral("stronawww"),
               QStringLiteral("rabat"), QStringLiteral("termin"), QStringLiteral("uwagi")});
  actEdit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  actEdit->setShortcutContext(Qt::WidgetWithChildrenShortcut);

  auto action = [this](const char *name, const QString &caption, const QKeySequence &key) {
    return AddWindowAction(this, QLatin1String(name), caption, key);
  };
  actDocs = action("actDocs", QStringLiteral("Dokumenty"), QKeySequence(Qt::CTRL | Qt::Key_D));
  actReport =
      action("actReport", QStringLiteral("Raport sprzedaży"), QKeySequence(Qt::CTRL | Qt::Key_R));
  actSearch = action("actSearch", QStringLiteral("&Szukaj"), QKeySequence(Qt::CTRL | Qt::Key_F));
  actSearchNow = action("actSearchNow", QStringLiteral("Szukaj"), QKeySequence(Qt::Key_F3));
  actTableColumns = action("actTableColumns", QStringLiteral("Kolumny"), {});

  connect(actDocs, &QAction::triggered, this, [this] {
    if (!actDocs->isEnabled())
      return;
    if (!ShowDocs)
      return;
    if (ShowDocs(CurrentId()) == mrYes)
      done(mrYes);
  });
  connect(actReport, &QAction::triggered, this, [this] {
    if (actReport->isEnabled() && ShowReport)
      ShowReport(CurrentId());
  });
  connect(actSearch, &QAction::triggered, this, [this] { ToggleSearch(); });
  connect(actSearchNow, &QAction::triggered, this, [this] { SearchNow(); });
  connect(actTableColumns, &QAction::triggered, this, [this] { ChooseColumns(); });
  // Choosing is offered or not: the documents action follows.
  connect(actSelect, &QAction::changed, this, [this] {
    lblHint->setVisible(actSelect->isVisible());
    // The same rule stands in UpdateActions(), so the two must change together.
    actDocs->setEnabled(actEdit->isEnabled() && !actSelect->isVisible());
  });

  cmbSort = new QComboBox(this);
  cmbSort->setObjectName(QStringLiteral("cmbSort"));
  cmbSort->setToolTip(QStringLiteral("Sortowanie|Wybierz sposób sortowania tabeli"));
  // Positions in this list go to TKontrahenci::SortFields() and come back from SortItem(), so the
  // order here must match theirs.
  for (const char *item : {"ID", "Symbol", "Nazwa", "Adres", "NIP", "Rabat", "Data dodania"})
    cmbSort->addItem(QString::fromUtf8(item));
  cmbSort->setCurrentIndex(-1); // until the table's order is known
  // The activated signal comes only from a user's choice, so setting the index in showEvent() does
  // not cause another refresh.
  connect(cmbSort, &QComboBox::activated, this, [this](int i) { SortChosen(i); });
  auto *sortRow = new QHBoxLayout;
  sortRow->addWidget(new QLabel(QStringLiteral("Sortowanie:"), this));
  sortRow->addWidget(cmbSort);
  sortRow->addStretch();
  TopLayout->insertLayout(0, sortRow);

  const TSearchBar search = MakeSearchBar(this, actSearchNow);
  pnlSearch = search.Bar;
  pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
  lblSearch = search.Label;
  edtSearch = search.Edit;
  edtSearch->installEventFilter(this);
  // Index 2 is counted after the sort row took position 0, so the bar comes after the item that
  // was first in the layout before.
  TopLayout->insertWidget(2, pnlSearch);

  auto button = [this](QAction *a) {
    auto *b = new QPushButton(a->text(), this);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, a, &QAction::trigger);
    // Only the enabled state follows the action; the caption is copied once when the button is
    // made.
    connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
    return b;
  };
  // The buttons follow btnKopiuj in list order: if it sits at 3, they take positions 4, 5, 6 and
  // 7.
  int at = SideLayout->indexOf(btnKopiuj) + 1;
  for (QAction *a : {actSearch, actDocs, actReport, actTableColumns})
    SideLayout->insertWidget(at++, button(a));

  // The base's menu is emptied and rebuilt so that the actions of this window get their place in
  // it.
  PopupMenu->clear();
  PopupMenu->addAction(actSelect);
  PopupMenu->addAction(actEdit);
  PopupMenu->setDefaultAction(actEdit);
  PopupMenu->addAction(actAdd);
  PopupMenu->addAction(actDelete);
  PopupMenu->addSeparator();
  PopupMenu->addAction(actCopy);
  PopupMenu->addSeparator();
  PopupMenu->addAction(actDocs);
  PopupMenu->addAction(actReport);

  actSelect->setVisible(true);
  lblHint->setText(QStringLiteral("Aby wybrać kontrahenta, zaznacz odpowiednią\npozycję i kliknij "
                                  "\"Wybierz\" lub naciśnij Enter."));
  // Set here as well, because the action emits no change signal when it was already visible.
  lblHint->setVisible(true);
  FProp = new TfrmKontrProp(this);
  FColumns = new TfrmTableColumns(this);
  resize(900, 520);
  UpdateActions();
}

qint64 TfrmKontrahenci::CurrentId() const
{
  TDbDataset *d = Dataset();
  // An absent, closed or empty table gives 0 instead of reading a field without a row.
  return d && d->Active() && !d->IsEmpty() ? d->Field(QStringLiteral("kontr_id")).toLongLong() : 0;
}

void TfrmKontrahenci::UpdateActions()
{
  TDictWindow::UpdateActions();
  const bool any = actEdit->isEnabled();
  // actReport is null until the constructor creates it, and actDocs is created just before it, so
  // this one test covers both when a call comes early.
  if (actReport) {
    actReport->setEnabled(any);
    actDocs->setEnabled(any && !actSelect->isVisible());
  }
}

bool TfrmKontrahenci::SearchShown() const
{
  // Asks for the bar's own hidden flag. isVisible() would also be false whenever the window itself
  // is hidden, and done() asks after the base has handled the closing.
  return !pnlSearch->isHidden();
}

void TfrmKontrahenci::EditExecute()
{
  Guard([this] {
    // The dialog expects a row already being edited. Its result is not needed here, since its
    // accept() posts the row and its reject() cancels it.
    Dataset()->Edit();
    FProp->Execute(*Dataset());
  });
}

void TfrmKontrahenci::AddExecute()
{
  Guard([this] {
    // Appending puts the table into the insert state, by which the dialog picks its title for a
    // new contractor.
    Dataset()->Append();
    FProp->Execute(*Dataset());
  });
}

void TfrmKontrahenci::DeleteExecute()
{
  if (!ConfirmDelete(QStringLiteral("Czy usunąć wybraną pozycję z tabeli kontrahentów?")))
    return;
  const qint64 id = CurrentId();
  Guard([this, id] { TKontrahenci(Dataset()).DeleteKontrahent(id); });
}

void TfrmKontrahenci::EnterPressed(Qt::KeyboardModifiers Modifiers)
{
  if (Modifiers == Qt::ControlModifier)
    actEdit->trigger();
  else
    TDictWindow::EnterPressed(Modifiers);
}

bool TfrmKontrahenci::eventFilter(QObject *watched, QEvent *event)
{
  if (event->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(event);
    // Enter on the numeric keypad carries the keypad modifier; without masking it, it would not
    // compare equal to "no modifier".
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (watched == edtSearch && enter) {
      if (mods == Qt::NoModifier)
        actSearchNow->trigger();
      else if (mods == Qt::ControlModifier)
        actEdit->trigger();
      // Enter in the search field is consumed with other modifiers too, such as Shift, so it does
      // not go on to the dialog and close it.
      return true;
    }
    if (watched == Grid && k->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
      actDelete->trigger();
      return true;
    }
  }
  return TDictWindow::eventFilter(watched, event);
}

void TfrmKontrahenci::BeforeShow()
{
  TDBSettings *db = DbMain();
  if (db)
    for (const QString &key : {KIndexKey, KIdKey, KSearchKey})
      db->AddEmptyItem(key);
  lblHint->setVisible(actSelect->isVisible());
  TDbDataset *d = Dataset();
  if (!d)
    return;
  // The table is shared, so a filter left on it would hide contractors here.
  d->Filter = nullptr;
  d->SetFiltered(false);
  // Only the window's own orders become an ORDER BY; the refresh of the
  // opening reads the table in it.
  d->IndexFieldNames = TKontrahenci::SortOrderOf(SettingText(db, KIndexKey));
}

void TfrmKontrahenci::showEvent(QShowEvent *event)
{
  TDictWindow::showEvent(event);
  TDBSettings *db = DbMain();
  TDbDataset *d = Dataset();
  if (d && d->Active()) {
    // Goes back to the contractor that was current at the last closing; when it is no longer
    // found, the result is simply ignored.
    if (const qint64 id = SettingInt(db, KIdKey); id > 0)
      d->Locate(QStringLiteral("kontr_id"), id);
    if (const int item = TKontrahenci::SortItem(d->IndexFieldNames); item >= 0)
      cmbSort->setCurrentIndex(item);
    SelectCurrent();
  }
  UpdateActions();
  if (SettingBool(db, KSearchKey)) {
    // ToggleSearch() would hide a bar that is already shown, so in that case only the focus is
    // moved.
    if (SearchShown())
      edtSearch->setFocus();
    else
      ToggleSearch();
  }
}

void TfrmKontrahenci::done(int r)
{
  // The base closes the window first, so a failure while saving the settings is reported but does
  // not hold the window open.
  TDictWindow::done(r);
  TDBSettings *db = DbMain();
  TDbDataset *d = Dataset();
  if (!db || !d)
    return;
  try {
    db->SetString(KIndexKey, d->IndexFieldNames);
    // With an empty or closed table the id stored earlier is left as it is.
    if (d->Active() && !d->IsEmpty())
      db->SetInteger(KIdKey, int(CurrentId()));
    db->SetBoolean(KSearchKey, SearchShown());
    db->Save();
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
}

void TfrmKontrahenci::SortChosen(int Item)
{
  TDbDataset *d = Dataset();
  const QString order = TKontrahenci::SortFields(Item);
  if (!d || order.isEmpty())
    return;
  // The order is set on a closed table too, and done() stores it from there; only the refresh
  // needs an open table.
  d->IndexFieldNames = order;
  Guard([d] {
    if (d->Active())
      d->Refresh();
  });
}

void TfrmKontrahenci::ToggleSearch()
{
  if (SearchShown()) {
    pnlSearch->hide();
    Grid->setFocus();
    return;
  }
  // Replaces the message left in the label by an earlier search.
  lblSearch->setText(KSearchPrompt);
  pnlSearch->show();
  edtSearch->setFocus();
}

void TfrmKontrahenci::SearchNow()
{
  TDbDataset *d = Dataset();
  if (!d)
    return;
  // The search reports through the callback, which shows its message in the bar's label.
  TAppDataModule::SearchDataset(
      edtSearch->text(), [this](const QString &t) { lblSearch->setText(t); },
      QStringLiteral("kontr_id"), *d);
  SelectCurrent();
  UpdateActions();
}

void TfrmKontrahenci::ChooseColumns()
{
  // The column dialog is kept between uses, so it is given the table and the grid before each run.
  FColumns->ADDataset = Dataset();
  FColumns->Grid = Grid;
  if (!FColumns->Execute())
    return;
  // Reached only after the dialog was confirmed; ShowColumns() then runs on the list of columns as
  // Apply() left it.
  FColumns->Apply();
  MarkGridLayoutChanged(Grid);
  ShowColumns(ShownColumns());
}
