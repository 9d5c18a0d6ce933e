/*
 * Lists contractor groups and edits a group together with its members. The list window passes two
 * datasets, groups and members, to a two-page dialog that binds them while it runs. Members are
 * stored under the group's id, so leaving the first page of a new group posts it early, and
 * cancelling afterwards deletes it again. Membership changes go straight to the database through
 * TGrupy, after which the datasets are re-read; the group's own fields wait for OK.
 */
#include "masterdata/ui/frmgrupy.h"

#include "core/appdatamodule.h"
#include "core/columntext.h"
#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/ui/dateedit.h"
#include "core/ui/gridproperties.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/grupy.h"
#include "masterdata/ui/dialogbuttons.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "masterdata/ui/frmwalprop.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

TfrmGrupy::TfrmGrupy(QWidget *parent, TfrmKontrahenci *Kontrahenci, TDbDataset *Grupa,
                     TDbDataset *Members)
    : TDictWindow(QStringLiteral("TfrmGrupy"), QStringLiteral("Grupy kontrahentów"),
                  Grupa ? Grupa : ModuleDataset(&TAppDataModule::adtGrupa), parent),
      FMembers(Members ? Members : ModuleDataset(&TAppDataModule::adtKontrGrupa))
{
  HelpTopic = QStringLiteral("GrupyKontr");
  ShowColumns({QStringLiteral("grupa_id"), QStringLiteral("nazwa"), QStringLiteral("data"),
               QStringLiteral("uwagi")});
  actEdit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  actEdit->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  actGroupDok = new QAction(QStringLiteral("Utwórz dokument..."), this);
  actGroupDok->setObjectName(QStringLiteral("actGroupDok"));
  actGroupDok->setToolTip(QStringLiteral("Pozwala wystawić dokument seryjny dla całej grupy"));
  addAction(actGroupDok);
  // Runs in three steps: the callback gets the group's id and may decline, then this window closes
  // with OK, and the document is created after that. Without the first callback the action does
  // nothing.
  connect(actGroupDok, &QAction::triggered, this, [this] {
    if (!actGroupDok->isEnabled() || !ShowNewDok)
      return;
    if (!ShowNewDok(Dataset()->Field(QStringLiteral("grupa_id")).toLongLong()))
      return;
    done(QDialog::Accepted);
    // An ordinary document: group templates cannot be issued yet.
    if (CreateDok)
      CreateDok();
  });
  auto *b = new QPushButton(actGroupDok->text(), this);
  b->setAutoDefault(false);
  b->setToolTip(actGroupDok->toolTip());
  connect(b, &QPushButton::clicked, actGroupDok, &QAction::trigger);
  connect(actGroupDok, &QAction::changed, b,
          [this, b] { b->setEnabled(actGroupDok->isEnabled()); });
  SideLayout->insertWidget(SideLayout->indexOf(btnKopiuj), b);
  // The menu is built anew so that the document action stands between deleting and the separator
  // before copying.
  PopupMenu->clear();
  PopupMenu->addAction(actEdit);
  PopupMenu->addAction(actAdd);
  PopupMenu->addAction(actDelete);
  PopupMenu->addAction(actGroupDok);
  PopupMenu->addSeparator();
  PopupMenu->addAction(actCopy);
  FProp = new TfrmGrupaProp(this, Kontrahenci);
  UpdateActions();
}

// Issuing a document needs a current group just as editing does, so it borrows the enabled state
// of the edit action.
void TfrmGrupy::UpdateActions()
{
  TDictWindow::UpdateActions();
  if (actGroupDok)
    actGroupDok->setEnabled(actEdit->isEnabled());
}

void TfrmGrupy::BeforeShow()
{
  // Groups sort by name, and those sharing a name by id, which keeps their order fixed.
  if (TDbDataset *d = Dataset())
    d->IndexFieldNames = QStringLiteral("nazwa;grupa_id");
  if (FMembers) {
    // A failure to read the members is reported here and does not stop the group list from being
    // shown.
    try {
      if (NeedDataset(*FMembers))
        FMembers->Refresh();
    } catch (const std::exception &e) {
      ShowErrorBox(e);
    }
    FMembers->DataSourceEnabled = true;
  }
}

// Undoes the enabling done in BeforeShow, whatever the result of the window.
void TfrmGrupy::done(int r)
{
  if (FMembers)
    FMembers->DataSourceEnabled = false;
  TDictWindow::done(r);
}

void TfrmGrupy::RefreshAll()
{
  Dataset()->Refresh();
  if (FMembers && FMembers->Active())
    FMembers->Refresh();
}

void TfrmGrupy::EditExecute()
{
  Guard([this] {
    Dataset()->Edit();
    FProp->Execute(*Dataset(), *FMembers);
  });
}

void TfrmGrupy::AddExecute()
{
  Guard([this] {
    Dataset()->Append();
    FProp->Execute(*Dataset(), *FMembers);
  });
}

// The group is deleted over the connection, not through the dataset, so both datasets must be
// re-read afterwards. The id is taken before that, while the row is still current.
void TfrmGrupy::DeleteExecute()
{
  if (!ConfirmDelete(QStringLiteral(
          "Czy usunąć wybraną grupę kontrahentów? Kontrahenci nie zostaną usunięci.")))
    return;
  const qint64 id = Dataset()->Field(QStringLiteral("grupa_id")).toLongLong();
  Guard([this, id] {
    TGrupy(DictConnection(*Dataset())).DeleteGrupa(id);
    // The position is noted before the re-read. Deleting row 4 of rows 0 to 4 leaves four rows, so
    // min(4, 3) selects row 3, the new last one; deleting row 1 selects the row that moved up into
    // its place.
    const int at = Dataset()->RecNo();
    RefreshAll();
    Dataset()->MoveTo(qMin(at, Dataset()->RecordCount() - 1));
  });
}

TfrmGrupaProp::TfrmGrupaProp(QWidget *parent, TfrmKontrahenci *Kontrahenci)
    : QDialog(parent), FKontrahenci(Kontrahenci)
{
  setObjectName(QStringLiteral("TfrmGrupaProp"));
  edtId = new QLineEdit(this);
  edtId->setReadOnly(true);
  edtNazwa = new QLineEdit(this);
  SetColumnText(edtNazwa, QStringLiteral("grupa"), QStringLiteral("nazwa"));
  mmoUwagi = new QPlainTextEdit(this);
  SetColumnText(mmoUwagi, QStringLiteral("grupa"), QStringLiteral("uwagi"));
  mmoUwagi->setTabChangesFocus(true);
  dtpData = new TDateEdit(QStringLiteral("Data utworzenia"), this);
  // A date picked by the user goes into the row at once, provided the row is being edited or
  // inserted; Cancel discards it with the other changes.
  connect(dtpData, &QDateTimeEdit::dateChanged, this, [this](QDate d) {
    if (FGrupa && FGrupa->State() != TDbDataset::dsBrowse && FGrupa->Active())
      FGrupa->SetField(QStringLiteral("data"), d);
  });

  Pages = new QTabWidget(this);
  auto *data = new QWidget;
  auto *form = new QFormLayout(data);
  form->addRow(QStringLiteral("ID:"), edtId);
  form->addRow(QStringLiteral("Nazwa"), edtNazwa);
  form->addRow(QStringLiteral("Uwagi"), mmoUwagi);
  form->addRow(QStringLiteral("Data utworzenia"), dtpData);
  Pages->addTab(data, QStringLiteral("Dane grupy"));

  auto *members = new QWidget;
  grdMembers = new QTableView(members);
  grdMembers->setObjectName(QStringLiteral("grdMembers"));
  grdMembers->installEventFilter(this);
  // Adding the action to the dialog is what lets its shortcut work, since a button that merely
  // triggers it does not register the key.
  auto action = [this](const char *name, const QString &caption, const QString &hint) {
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
      a->setToolTip(hint);
    addAction(a);
    return a;
  };
  actNew =
      action("actNew", QStringLiteral("Nowy"), QStringLiteral("Nowy|Dodaje kontrahenta do grupy"));
  actNew->setShortcut(QKeySequence(Qt::Key_Insert));
  actNew->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  actDelete =
      action("actDelete", QStringLiteral("Usuń"), QStringLiteral("Usuń|Usuwa kontrahenta z grupy"));
  actFirst = action("actFirst", QStringLiteral("Pierwszy"), {});
  actPrior = action("actPrior", QStringLiteral("Poprzedni"), {});
  actNext = action("actNext", QStringLiteral("Następny"), {});
  actLast = action("actLast", QStringLiteral("Ostatni"), {});
  actProperties = action("actProperties", QStringLiteral("Szczegóły"), {});
  actProperties->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  actProperties->setVisible(false);
  connect(actNew, &QAction::triggered, this, [this] { AddMember(); });
  connect(actDelete, &QAction::triggered, this, [this] { RemoveMember(); });
  // Steps are clamped to the existing rows: with five rows, "next" on row 4 gives min(4, 5) = 4
  // and "prior" on row 0 gives max(0, -1) = 0. The grid is then moved to match the dataset.
  auto move = [this](int how) {
    if (!FMembers || FMembers->IsEmpty())
      return;
    const int last = FMembers->RecordCount() - 1, at = FMembers->RecNo();
    FMembers->MoveTo(how == 0   ? 0
                     : how == 1 ? qMax(0, at - 1)
                     : how == 2 ? qMin(last, at + 1)
                                : last);
    if (FModel)
      grdMembers->setCurrentIndex(FModel->index(FMembers->RecNo(), 0));
  };
  connect(actFirst, &QAction::triggered, this, [move] { move(0); });
  connect(actPrior, &QAction::triggered, this, [move] { move(1); });
  connect(actNext, &QAction::triggered, this, [move] { move(2); });
  connect(actLast, &QAction::triggered, this, [move] { move(3); });
  auto *bar = new QHBoxLayout;
  for (QAction *a : {actNew, actDelete, actFirst, actPrior, actNext, actLast}) {
    auto *b = new QPushButton(a->text(), members);
    b->setAutoDefault(false);
    b->setToolTip(a->toolTip());
    connect(b, &QPushButton::clicked, a, &QAction::trigger);
    connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
    bar->addWidget(b);
  }
  bar->addStretch();
  auto *ml = new QVBoxLayout(members);
  ml->addLayout(bar);
  ml->addWidget(grdMembers, 1);
  Pages->addTab(members, QStringLiteral("Kontrahenci"));
  // Connected after both pages are in place, because adding the first tab already makes QTabWidget
  // emit currentChanged.
  connect(Pages, &QTabWidget::currentChanged, this, [this](int p) { PageChanged(p); });

  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  auto *cancel = new QPushButton(QStringLiteral("Anuluj"), this);
  auto *main = new QVBoxLayout(this);
  main->addWidget(Pages, 1);
  main->addLayout(OkCancelRow(ok, cancel));
  connect(ok, &QPushButton::clicked, this, &TfrmGrupaProp::accept);
  connect(cancel, &QPushButton::clicked, this, &TfrmGrupaProp::reject);
  resize(620, 420);
}

// Gives 0 while no group is bound.
qint64 TfrmGrupaProp::GroupId() const
{
  return FGrupa ? FGrupa->Field(QStringLiteral("grupa_id")).toLongLong() : 0;
}

// Expects Grupa to be in edit or insert state already. Both datasets must outlive the call, which
// keeps pointers to them until the modal loop ends.
bool TfrmGrupaProp::Execute(TDbDataset &Grupa, TDbDataset &Members)
{
  FGrupa = &Grupa;
  FMembers = &Members;
  FPostedIns = false;
  NeedDataset(Members);
  delete FModel;
  // A new model is made for each run, so the connections made to it below end with it and do not
  // pile up over repeated calls.
  FModel = new TDbDatasetModel(&Members, this);
  grdMembers->setModel(FModel);
  const QStringList shown = {QStringLiteral("kontr_id"), QStringLiteral("kontr_symbol"),
                             QStringLiteral("kontr_nazwa"), QStringLiteral("kontr_adres"),
                             QStringLiteral("kontr_nip")};
  // Hides the unlisted columns, then places the listed ones from left to right. Each move takes a
  // section from its present place to pos, so the columns already placed to its left stay put. It
  // runs again after a model reset, when the number of members may have changed too.
  auto columns = [this, shown] {
    for (int c = 0; c < FModel->columnCount(); ++c)
      grdMembers->setColumnHidden(c, !shown.contains(FModel->ColumnField(c)));
    QHeaderView *h = grdMembers->horizontalHeader();
    for (int pos = 0; pos < shown.size(); ++pos)
      for (int c = 0; c < FModel->columnCount(); ++c)
        if (FModel->ColumnField(c) == shown[pos])
          h->moveSection(h->visualIndex(c), pos);
    UpdateMemberActions();
  };
  connect(FModel, &QAbstractItemModel::modelReset, this, columns);
  // Must follow setModel, which creates the selection model. The row comparison stops a move that
  // began in the dataset from being sent back to it.
  connect(grdMembers->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex &i) {
            if (FMembers && i.isValid() && i.row() != FMembers->RecNo())
              FMembers->MoveTo(i.row());
          });
  const bool isNew = Grupa.State() == TDbDataset::dsInsert;
  const QString nazwa = Grupa.Field(QStringLiteral("nazwa")).toString();
  if (isNew || nazwa.isEmpty()) {
    setWindowTitle(QStringLiteral("Dane grupy kontrahentów"));
    // A new group's name to start from; a stored group's empty one stays.
    if (isNew)
      Grupa.SetField(QStringLiteral("nazwa"), QStringLiteral("<Bez nazwy>"));
  } else {
    setWindowTitle(nazwa.left(40));
  }
  // A group stored without a date that reads (an older program's empty or
  // zero date) shows today, which is written only when the user changes it;
  // a new group is dated today.
  const QDate stored = Grupa.Field(QStringLiteral("data")).toDate();
  {
    // Without the blocker setDate would emit dateChanged, and the handler would write the
    // displayed date into the row although the user had changed nothing.
    const QSignalBlocker shown(dtpData); // shown, not typed
    dtpData->setDate(isNew || !stored.isValid() ? QDate::currentDate() : stored);
  }
  // A stored date (with the time an older program kept) stays as stored
  // until the user changes it.
  if (isNew)
    Grupa.SetField(QStringLiteral("data"), dtpData->date());
  // WriteFields compares against this date to tell whether the user picked another one.
  FShownDate = dtpData->date();
  edtId->setText(Grupa.Field(QStringLiteral("grupa_id")).toString());
  SetStoredText(edtNazwa, Grupa.Field(QStringLiteral("nazwa")).toString());
  mmoUwagi->setPlainText(Grupa.Field(QStringLiteral("uwagi")).toString());
  {
    // The dialog is reused and may still be on the members page. An unblocked switch back would
    // run PageChanged and post a new group before it was even shown.
    const QSignalBlocker block(Pages);
    Pages->setCurrentIndex(0);
  }
  SetGridProperties(grdMembers);
  FModel->Reset();
  columns();
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  edtNazwa->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  // The layout is saved while the grid still has its model, as the columns go when the model is
  // detached.
  SaveGridLayout(grdMembers);
  grdMembers->setModel(nullptr);
  delete FModel;
  FModel = nullptr;
  // With the pointers cleared, the date handler and the dialog's slots no longer touch the
  // datasets.
  FGrupa = nullptr;
  FMembers = nullptr;
  return ok;
}

// Copies the controls into the row without posting it. A bad name throws before any of the text
// boxes is written, and both callers catch it, report it and keep the dialog open.
void TfrmGrupaProp::WriteFields()
{
  // Stored on OK and, for a new group, before its members are picked.
  // A name left as stored passes, as an older program let it in.
  const bool kept = FGrupa->State() == TDbDataset::dsEdit &&
                    ShowsStoredText(FGrupa->Field(QStringLiteral("nazwa")), edtNazwa->text());
  if (const QString error = kept ? QString() : TGrupy::CheckNazwa(edtNazwa->text());
      !error.isEmpty()) {
    edtNazwa->setFocus();
    throw Exception(error);
  }
  SetEditedText(*FGrupa, QStringLiteral("nazwa"), edtNazwa->text());
  SetEditedText(*FGrupa, QStringLiteral("uwagi"), mmoUwagi->toPlainText(), true);
  // For a stored group the date is skipped when it equals the one first displayed, so a group
  // without a readable date does not gain today's by a mere OK.
  if (FGrupa->State() == TDbDataset::dsInsert || dtpData->date() != FShownDate)
    FGrupa->SetField(QStringLiteral("data"), dtpData->date());
}

// The first page change of a new group posts it; later ones find the row in edit state and just
// refresh the buttons.
void TfrmGrupaProp::PageChanged(int Page)
{
  if (FGrupa && FGrupa->State() == TDbDataset::dsInsert) {
    try {
      // The members need the group's id.
      WriteFields();
      FGrupa->Post();
      // Set right after the post succeeds, so reject knows there is a stored group to remove, even
      // if a later step here fails.
      FPostedIns = true;
      // Back to edit state, so that further changes to the name, notes or date can still be posted
      // by OK or dropped by Cancel.
      FGrupa->Edit();
      edtId->setText(FGrupa->Field(QStringLiteral("grupa_id")).toString());
      RefreshMembers();
    } catch (const std::exception &e) {
      ShowErrorBox(e);
      // Going back unblocked would call this method again with the group still unposted, repeating
      // the same attempt and its error.
      const QSignalBlocker block(Pages);
      Pages->setCurrentIndex(0);
    }
  }
  Q_UNUSED(Page);
  UpdateMemberActions();
}

// The dataset is re-read first and the model reset after it, so the grid is rebuilt from the new
// rows.
void TfrmGrupaProp::RefreshMembers()
{
  if (FMembers && FMembers->Active())
    FMembers->Refresh();
  if (FModel)
    FModel->Reset();
  UpdateMemberActions();
}

// Adding needs the members page and a bound group; removing also needs an open, non-empty member
// dataset. AddMember and RemoveMember check these enabled states before they act.
void TfrmGrupaProp::UpdateMemberActions()
{
  const bool onMembers = Pages->currentIndex() == 1 && FGrupa;
  actNew->setEnabled(onMembers);
  actDelete->setEnabled(onMembers && FMembers && FMembers->Active() && !FMembers->IsEmpty());
}

// The contractor window serves as the chooser, and the choice is read from its dataset's current
// row after OK. PageChanged has posted a new group by then, so GroupId has a stored id to link to.
void TfrmGrupaProp::AddMember()
{
  if (!actNew->isEnabled() || !FKontrahenci || !FKontrahenci->Dataset())
    return;
  if (ShowDictWindow(FKontrahenci) != mrOk)
    return;
  const qint64 kontr = FKontrahenci->Dataset()->Field(QStringLiteral("kontr_id")).toLongLong();
  try {
    // False means the contractor is already in the group; the user is told and nothing is re-read.
    if (!TGrupy(DictConnection(*FMembers)).AddMember(GroupId(), kontr)) {
      MessageDlgs().bsMessageDlg(
          QStringLiteral("Ten kontrahent już został dodany do bieżącej grupy."),
          TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
      return;
    }
    RefreshMembers();
    // The re-read may leave another row current, so the new member is looked up by its id.
    FMembers->Locate(QStringLiteral("kontr_id"), kontr);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
}

// An enabled action implies a non-empty member dataset, so there is a current row to take the
// contractor's id from.
void TfrmGrupaProp::RemoveMember()
{
  if (!actDelete->isEnabled())
    return;
  if (MessageDlgs().bsMessageDlg(QStringLiteral("Czy usunąć wybranego kontrahenta z grupy?"),
                                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                                 windowTitle()) != mrYes)
    return;
  try {
    TGrupy(DictConnection(*FMembers))
        .RemoveMember(GroupId(), FMembers->Field(QStringLiteral("kontr_id")).toLongLong());
    RefreshMembers();
  } catch (const std::exception &e) {
    ShowErrorBox(e);
  }
}

// Swallows the Delete key in the member grid, so pressing it there does not remove anyone; removal
// goes through its action and the question.
bool TfrmGrupaProp::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == grdMembers && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete)
    return true;
  return QDialog::eventFilter(watched, event);
}

// Posts the new or changed row; if the check or the post fails, the dialog stays open with the
// typed values. With no group bound it simply closes.
void TfrmGrupaProp::accept()
{
  if (!FGrupa)
    return QDialog::accept();
  try {
    WriteFields();
    FGrupa->Post();
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return;
  }
  QDialog::accept();
}

// Cancel comes first to end the pending edit. That is enough for a stored group or one never
// posted; a group posted for its members is then deleted by id and both datasets are re-read. If
// the deletion fails, the error is shown and the dialog still closes.
void TfrmGrupaProp::reject()
{
  if (FGrupa) {
    FGrupa->Cancel();
    if (FPostedIns) {
      // The group stored for its members goes, and its members with it.
      try {
        TGrupy(DictConnection(*FGrupa)).DeleteGrupa(GroupId());
        FPostedIns = false;
        FGrupa->Refresh();
        RefreshMembers();
      } catch (const std::exception &e) {
        ShowErrorBox(e);
      }
    }
  }
  QDialog::reject();
}
