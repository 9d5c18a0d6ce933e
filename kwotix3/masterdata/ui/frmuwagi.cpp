/*
 * Shows the stored texts in a dictionary window and edits one of them in a small modal dialog. The
 * window puts its dataset into edit or append state and hands it to the dialog, which fills its
 * fields from the current row. The dialog ends that state itself: OK writes the fields and posts,
 * Cancel drops the change. Both therefore work on the same dataset, and its current row must not
 * move while the dialog is open.
 */
#include "masterdata/ui/frmuwagi.h"

#include "core/appdatamodule.h"
#include "core/columntext.h"
#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"
#include "masterdata/ui/dialogbuttons.h"
#include "masterdata/ui/frmwalprop.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"

#include <QAction>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TfrmUwagi::TfrmUwagi(QWidget *parent, TDbDataset *Uwaga)
    : TDictWindow(QStringLiteral("TfrmUwagi"), QStringLiteral("Uwagi"),
                  Uwaga ? Uwaga : ModuleDataset(&TAppDataModule::adtUwaga), parent)
{
  HelpTopic = QStringLiteral("Uwagi");
  Grid->setObjectName(QStringLiteral("grUwagi"));
  ShowColumns({QStringLiteral("uwaga_id"), QStringLiteral("symbol"), QStringLiteral("tekst")});
  actSelect->setVisible(true);
  // The action gives up its own key because eventFilter handles Delete, and there just for key
  // presses that reach the grid.
  actDelete->setShortcut(QKeySequence());
  lblHint->setText(QStringLiteral("Aby wybrać tekst uwagi, zaznacz odpowiednią pozycję na "
                                  "liście\ni kliknij \"Wybierz\" lub naciśnij Enter."));
  FProp = new TfrmUwagiProp(this);
}

void TfrmUwagi::BeforeShow()
{
  if (TDbDataset *ds = Dataset()) {
    // The filter captures a copy of Typ instead of this, so it stays valid on the dataset after
    // the window is gone. A later change of Typ takes effect at the next BeforeShow.
    const int typ = Typ;
    ds->Filter = [typ](const TDbDataset &d) {
      return d.Field(QStringLiteral("typ")).toInt() == typ;
    };
    // Typ 2 leaves the rows whose typ is 2; Typ 0 switches the filter off, so rows of every typ
    // appear.
    ds->SetFiltered(typ != 0);
  }
  lblHint->setVisible(actSelect->isVisible());
}

void TfrmUwagi::EditExecute()
{
  Guard([this] {
    Dataset()->Edit();
    FProp->Execute(*Dataset());
  });
}

void TfrmUwagi::AddExecute()
{
  Guard([this] {
    Dataset()->Append();
    // The dialog edits symbol and tekst but not typ, so typ is set here. Without it a row added
    // under a filter for Typ 2 might not match that filter.
    Dataset()->SetField(QStringLiteral("typ"), Typ);
    FProp->Execute(*Dataset());
  });
}

void TfrmUwagi::DeleteExecute()
{
  if (ConfirmDelete(QStringLiteral("Czy usunąć wybraną pozycję z tabeli?")))
    Guard([this] { Dataset()->Delete(); });
}

void TfrmUwagi::EnterPressed(Qt::KeyboardModifiers Modifiers)
{
  // Plain Enter keeps the inherited behaviour, Ctrl+Enter chooses the row while choosing is
  // available, and other combinations do nothing.
  if (Modifiers == Qt::NoModifier)
    TDictWindow::EnterPressed(Modifiers);
  else if (Modifiers == Qt::ControlModifier && actSelect->isVisible())
    actSelect->trigger();
}

bool TfrmUwagi::eventFilter(QObject *watched, QEvent *event)
{
  if (watched == Grid && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete &&
      static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
    actDelete->trigger();
    return true;
  }
  return TDictWindow::eventFilter(watched, event);
}

TfrmUwagiProp::TfrmUwagiProp(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmUwagiProp"));
  setWindowTitle(QStringLiteral("Tekst uwagi"));
  edtSymbol = new QLineEdit(this);
  SetColumnText(edtSymbol, QStringLiteral("uwaga"), QStringLiteral("symbol"));
  mmoTekst = new QPlainTextEdit(this);
  SetColumnText(mmoTekst, QStringLiteral("uwaga"), QStringLiteral("tekst"));
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Symbol"), edtSymbol);
  form->addRow(QStringLiteral("Treść"), mmoTekst);
  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  auto *cancel = new QPushButton(QStringLiteral("Anuluj"), this);
  ok->setAutoDefault(false);
  auto *main = new QVBoxLayout(this);
  main->addLayout(form);
  main->addLayout(OkCancelRow(ok, cancel));
  ok->setDefault(false); // Enter in the text makes a new line
  resize(480, 320);
  connect(ok, &QPushButton::clicked, this, &TfrmUwagiProp::accept);
  connect(cancel, &QPushButton::clicked, this, &TfrmUwagiProp::reject);
}

// Expects a dataset already in edit or append state. The result is true once accept has posted the
// row.
bool TfrmUwagiProp::Execute(TDbDataset &Uwaga)
{
  FUwaga = &Uwaga;
  SetStoredText(edtSymbol, Uwaga.Field(QStringLiteral("symbol")).toString());
  mmoTekst->setPlainText(Uwaga.Field(QStringLiteral("tekst")).toString());
  // Centres the dialog on its parent: with the parent's centre at (600, 400) and a size of 480 by
  // 320, rect().center() is (239, 159) and the corner goes to (361, 241). The form bounds are
  // loaded afterwards, so they can still override this position.
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this);
  mmoTekst->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  FUwaga = nullptr;
  return ok;
}

void TfrmUwagiProp::accept()
{
  // Outside Execute there is no row to store, so the dialog simply closes.
  if (!FUwaga)
    return QDialog::accept();
  const QString text = mmoTekst->toPlainText();
  // Checked before any field is written, so a blank text leaves the row untouched and the dialog
  // open.
  if (ColumnTextIsBlank(QStringLiteral("uwaga"), QStringLiteral("tekst"), text)) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Pole \"Treść\" nie może być puste"),
                               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    mmoTekst->setFocus();
    return;
  }
  // Writing and posting share one try block: a failure in either keeps the dialog open with the
  // typed text, and OK can be pressed again.
  try {
    SetEditedText(*FUwaga, QStringLiteral("symbol"), edtSymbol->text());
    // The database refuses an empty text as well (tekst is required).
    SetEditedText(*FUwaga, QStringLiteral("tekst"), text, true);
    FUwaga->Post();
  } catch (const std::exception &e) {
    ShowErrorBox(e); // the row stays in editing
    return;
  }
  QDialog::accept();
}

void TfrmUwagiProp::reject()
{
  // Escape and the window's close button also end here, so they too drop the pending edit or the
  // appended row.
  if (FUwaga)
    FUwaga->Cancel();
  QDialog::reject();
}

void TfrmUwagiProp::done(int r)
{
  // QDialog's accept and reject both pass through done, so the bounds are saved whichever way the
  // dialog closes.
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this);
  QDialog::done(r);
}
