/*
 * Lists the firm's bank accounts and edits one of them in a modal dialog over the same dataset.
 * The list puts the row into edit or insert state and hands the dataset to the dialog, which fills
 * its text boxes from the row. OK checks the values, writes them back and posts; leaving otherwise
 * cancels the row change. The dialog holds the dataset pointer just while it runs, and its slots
 * depend on it.
 */
#include "masterdata/ui/frmbanki.h"

#include "core/appdatamodule.h"
#include "core/columntext.h"
#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"
#include "masterdata/banki.h"
#include "masterdata/ui/dialogbuttons.h"
#include "masterdata/ui/frmwalprop.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"

#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// A null Bank falls back to the data module's account dataset.
TfrmBanki::TfrmBanki(QWidget *parent, TDbDataset *Bank)
    : TDictWindow(QStringLiteral("TfrmBanki"), QStringLiteral("Konta bankowe"),
                  Bank ? Bank : ModuleDataset(&TAppDataModule::adtBank), parent)
{
  HelpTopic = QStringLiteral("KontaBankowe");
  Grid->setObjectName(QStringLiteral("grBanki"));
  ShowColumns({QStringLiteral("nazwa"), QStringLiteral("bank"), QStringLiteral("konto"),
               QStringLiteral("swift"), QStringLiteral("opis")});
  actSelect->setVisible(true);
  lblHint->setText(QStringLiteral("Aby wybrać konto bankowe, zaznacz odpowiednią pozycję na "
                                  "liście\ni kliknij \"Wybierz\" lub naciśnij Enter."));
  lblHint->setVisible(true);
  // The hint explains choosing, so it follows the visibility of the choose action whenever that
  // action changes.
  connect(actSelect, &QAction::changed, lblHint,
          [this] { lblHint->setVisible(actSelect->isVisible()); });
  FProp = new TfrmBankProp(this);
}

void TfrmBanki::EditExecute()
{
  // The row must be in edit or insert state before Execute, which reads the state to tell a new
  // account from a stored one and leaves posting or cancelling to the dialog's slots.
  Guard([this] {
    Dataset()->Edit();
    FProp->Execute(*Dataset());
  });
}

void TfrmBanki::AddExecute()
{
  Guard([this] {
    Dataset()->Append();
    FProp->Execute(*Dataset());
  });
}

void TfrmBanki::DeleteExecute()
{
  if (ConfirmDelete(QStringLiteral("Czy usunąć wybraną pozycję z tabeli kont bankowych?")))
    Guard([this] { Dataset()->Delete(); });
}

TfrmBankProp::TfrmBankProp(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmBankProp"));
  auto edit = [this](const char *column) {
    auto *e = new QLineEdit(this);
    SetColumnText(e, QStringLiteral("bank"), QLatin1String(column));
    return e;
  };
  edtNazwa = edit("nazwa");
  edtKonto = edit("konto");
  edtBank = edit("bank");
  edtSwift = edit("swift");
  edtOpis = edit("opis");
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Nazwa konta"), edtNazwa);
  form->addRow(QStringLiteral("Numer rachunku"), edtKonto);
  form->addRow(QStringLiteral("Nazwa banku"), edtBank);
  form->addRow(QStringLiteral("Kod SWIFT"), edtSwift);
  form->addRow(QStringLiteral("Opis konta"), edtOpis);
  auto *ok = new QPushButton(QStringLiteral("&OK"), this);
  auto *cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
  auto *main = new QVBoxLayout(this);
  main->addLayout(form);
  main->addLayout(OkCancelRow(ok, cancel));
  setMinimumWidth(420);
  connect(ok, &QPushButton::clicked, this, &TfrmBankProp::accept);
  connect(cancel, &QPushButton::clicked, this, &TfrmBankProp::reject);
}

// Returns true when the row was posted and false when its change was cancelled.
bool TfrmBankProp::Execute(TDbDataset &Bank)
{
  FBank = &Bank;
  const bool isNew = Bank.State() == TDbDataset::dsInsert;
  auto text = [&Bank](const char *f) { return Bank.Field(QLatin1String(f)).toString(); };
  const QString name = text("nazwa");
  setWindowTitle(isNew || name.isEmpty() ? QStringLiteral("Konto bankowe")
                                         : QStringLiteral("Konto bankowe ") + name);
  // The suggested name goes into the text box alone; the row receives it when OK is accepted.
  SetStoredText(edtNazwa, isNew ? QStringLiteral("Nowe konto") : name);
  SetStoredText(edtKonto, text("konto"));
  SetStoredText(edtBank, text("bank"));
  SetStoredText(edtSwift, text("swift"));
  SetStoredText(edtOpis, text("opis"));
  adjustSize();
  // Centring comes first and the saved bounds are applied after it. With the parent's centre at
  // (500, 400) and a 420 by 300 dialog, whose own centre is (209, 149), the corner goes to (291,
  // 251).
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
  edtNazwa->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  FBank = nullptr;
  return ok;
}

void TfrmBankProp::accept()
{
  if (!FBank)
    return QDialog::accept();
  // A code kept as stored passes, as an older program let it in.
  const QString swift = edtSwift->text();
  // In a stored row, a SWIFT code that still shows the stored text reaches the check as an empty
  // string; a changed code, or one in a new row, is passed as typed.
  const bool swiftKept =
      FBank->State() == TDbDataset::dsEdit &&
      ShowsStoredText(FBank->FieldAt(FBank->RecNo(), QStringLiteral("swift")), swift);
  const QString error =
      TBanki::CheckAccount(edtNazwa->text(), edtKonto->text(), swiftKept ? QString() : swift);
  // A rejected value returns before the row is touched, and the dialog stays open for correction.
  if (!error.isEmpty()) {
    MessageDlgs().bsMessageDlg(error, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK},
                               windowTitle());
    return;
  }
  try {
    SetEditedText(*FBank, QStringLiteral("nazwa"), edtNazwa->text());
    SetEditedText(*FBank, QStringLiteral("konto"), edtKonto->text());
    SetEditedText(*FBank, QStringLiteral("bank"), edtBank->text());
    SetEditedText(*FBank, QStringLiteral("swift"), edtSwift->text());
    SetEditedText(*FBank, QStringLiteral("opis"), edtOpis->text());
    // A failed write or post is reported and leaves the dialog open with the typed text.
    FBank->Post();
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return;
  }
  QDialog::accept();
}

// Escape and the window's close button also arrive here, so they drop the pending edit or the
// appended row just as the cancel button does.
void TfrmBankProp::reject()
{
  if (FBank)
    FBank->Cancel();
  QDialog::reject();
}

// QDialog's accept and reject both end here, so the bounds are saved whichever way the dialog
// closes.
void TfrmBankProp::done(int r)
{
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this, true);
  QDialog::done(r);
}
