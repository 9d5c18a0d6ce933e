/*
 * Shows the table of VAT rates, edits one rate at a time in a dialog and fills rate combo boxes
 * for other windows. The window puts the dataset into edit or insert state and passes it to
 * TfrmStawProp::Execute; the dialog then ends that state itself, by Post in accept or Cancel in
 * reject. The static combo functions stand apart from this and share one convention: each item's
 * data is the raw integer of its Currency rate.
 */
#include "masterdata/ui/frmstawki.h"

#include "core/appdatamodule.h"
#include "core/columntext.h"
#include "core/storedcodes.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/keepcombo.h"
#include "masterdata/stawki.h"
#include "masterdata/ui/dialogbuttons.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/numberfield.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Without a dataset from the caller the window works on the module's shared VAT table.
TfrmStawki::TfrmStawki(QWidget *parent, TDbDataset *Vat)
    : TDictWindow(QStringLiteral("TfrmStawki"), QStringLiteral("Stawki VAT"),
                  Vat ? Vat : ModuleDataset(&TAppDataModule::adtVat), parent)
{
  HelpTopic = QStringLiteral("Stawki");
  Grid->setObjectName(QStringLiteral("grStawki"));
  ShowColumns({QStringLiteral("stawka"), QStringLiteral("enabled"), QStringLiteral("skrot"),
               QStringLiteral("opis")});
  FProp = new TfrmStawProp(this);
}

// The base runs first, so its own settings cannot overwrite the two made here. A rate of exactly 0
// still counts as editable; a negative rate, an empty table or a closed one turns both actions
// off.
void TfrmStawki::UpdateActions()
{
  TDictWindow::UpdateActions();
  const bool editable =
      Dataset() && Dataset()->Active() && !Dataset()->IsEmpty() &&
      TAppDataModule::ToCurrency(Dataset()->Field(QStringLiteral("stawka"))) >= Currency();
  actEdit->setEnabled(editable);
  actDelete->setEnabled(editable);
}

// Edit() has to come before Execute, because the dialog writes its fields into the row being
// edited. The refresh is needed after an accepted change alone: a refused dialog has already
// cancelled the row.
void TfrmStawki::EditExecute()
{
  Guard([this] {
    Dataset()->Edit();
    if (FProp->Execute(*Dataset()))
      Dataset()->Refresh(); // in rate order again
  });
}

// Append() gives the insert state by which Execute tells a new rate from an existing one.
void TfrmStawki::AddExecute()
{
  Guard([this] {
    Dataset()->Append();
    if (FProp->Execute(*Dataset()))
      Dataset()->Refresh();
  });
}

void TfrmStawki::DeleteExecute()
{
  if (ConfirmDelete(QStringLiteral("Czy usunąć wybraną pozycję z tabeli stawek VAT?")))
    Guard([this] { Dataset()->Delete(); });
}

void TfrmStawki::PrepareStawkaCombo(QWidget *Combo, bool IgnoreEnabled, int DokTyp)
{
  auto *cb = qobject_cast<QComboBox *>(Combo);
  if (!cb)
    return;
  TStawkaItems items;
  Stawki().PrepareStawkaItems(items, IgnoreEnabled, DokTyp);
  cb->clear();
  for (const TStawkaItem &i : items)
    cb->addItem(i.Text, QVariant::fromValue<qint64>(i.Stawka.Raw()));
  // The drop-down is made tall enough to show the whole list without scrolling; qMax keeps the
  // count at 1 or more when there are no rates.
  cb->setMaxVisibleItems(qMax(1, int(items.size())));
}

// Gives -1 when the box has no such rate. The raw value is wrapped as qint64 just as
// PrepareStawkaCombo stores it, so the match is an exact integer comparison, free of rounding.
int TfrmStawki::StawkaToItemsIndex(const QComboBox *Combo, Currency Stawka)
{
  return Combo->findData(QVariant::fromValue<qint64>(Stawka.Raw()));
}

// The text is worked out just for a rate the box lacks: first its description, and if that is
// blank, the number itself, so the kept entry is not left without a caption.
void TfrmStawki::SelectStawkaKeeping(QComboBox *Combo, Currency Stawka)
{
  const int i = StawkaToItemsIndex(Combo, Stawka);
  QString text;
  if (i < 0) {
    text = Stawki().GetOpis(0, Stawka.ToDouble());
    if (text.trimmed().isEmpty())
      text = StoredNumberFieldText(Stawka);
  }
  SelectKeeping(Combo, i, text, QVariant::fromValue<qint64>(Stawka.Raw()));
}

// An index outside the list, including the -1 of a box with nothing selected, gives a zero
// Currency, the same value as a genuine zero rate.
Currency TfrmStawki::ItemIndexToStawka(const QComboBox *Combo, int Index)
{
  if (Index < 0 || Index >= Combo->count())
    return Currency();
  return Currency::FromRaw(Combo->itemData(Index).toLongLong());
}

TfrmStawProp::TfrmStawProp(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmStawProp"));
  cbxEnabled = new QCheckBox(QStringLiteral("Aktywna"), this);
  edtStawka = new QLineEdit(this);
  SetNumberField(edtStawka, 4, true);
  NameFieldColumn(edtStawka, QStringLiteral("vat"), QStringLiteral("stawka"));
  edtSkrot = new QLineEdit(this);
  SetColumnText(edtSkrot, QStringLiteral("vat"), QStringLiteral("skrot"));
  edtOpis = new QLineEdit(this);
  SetColumnText(edtOpis, QStringLiteral("vat"), QStringLiteral("opis"));
  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  auto *cancel = new QPushButton(QStringLiteral("Anuluj"), this);
  auto *form = new QFormLayout;
  form->addRow(cbxEnabled);
  form->addRow(QStringLiteral("Wartość (np. 0,22)"), edtStawka);
  form->addRow(QStringLiteral("Skrótowy opis stawki (np. 22%)"), edtSkrot);
  form->addRow(QStringLiteral("Pełny opis stawki"), edtOpis);
  auto *main = new QVBoxLayout(this);
  main->addLayout(form);
  main->addLayout(OkCancelRow(ok, cancel));
  connect(ok, &QPushButton::clicked, this, &TfrmStawProp::accept);
  connect(cancel, &QPushButton::clicked, this, &TfrmStawProp::reject);
}

// Loads the row into the controls and runs the dialog modally. The dataset must already be in edit
// or insert state. FVat is set for the length of the call, and accept and reject use it to reach
// the row.
bool TfrmStawProp::Execute(TDbDataset &Vat)
{
  FVat = &Vat;
  const bool isNew = Vat.State() == TDbDataset::dsInsert;
  setWindowTitle(isNew ? QStringLiteral("Dodaj nową stawkę VAT")
                       : QStringLiteral("Edycja stawki VAT"));
  cbxEnabled->setChecked(Vat.Field(QStringLiteral("enabled")).toInt() != 0);
  const QVariant s = Vat.Field(QStringLiteral("stawka"));
  // A null rate, as in a row not yet filled, is shown as an empty field and not as a 0 nobody
  // typed.
  edtStawka->setText(s.isNull() ? QString() : StoredNumberFieldText(TAppDataModule::ToCurrency(s)));
  SetStoredText(edtSkrot, Vat.Field(QStringLiteral("skrot")).toString());
  SetStoredText(edtOpis, Vat.Field(QStringLiteral("opis")).toString());
  if (QWidget *p = parentWidget(); p && p->isVisible()) {
    // The size must be settled before rect() is used. For a parent centred at 500,400 and a dialog
    // of 300 by 200, rect().center() is 149,99, so the dialog's corner goes to 351,301.
    adjustSize();
    move(p->geometry().center() - rect().center());
  }
  edtStawka->setFocus();
  const bool done = exec() == QDialog::Accepted;
  FVat = nullptr;
  return done;
}

// Checks the fields from top to bottom and reports the first error found. The dataset is not
// touched until all of them pass, and the dialog closes only after Post has succeeded.
void TfrmStawProp::accept()
{
  if (!FVat)
    return QDialog::accept();
  // The rate as typed, four decimals as its column holds: a fifth is refused
  // naming the field, never rounded away.
  const TFieldNumber typed = ReadNumberField(edtStawka, 4);
  const std::optional<Currency> rate = typed.Value;
  QString error;
  // The rate is a fraction, from 0 up to but not including 1: 0 and 0,22 pass, while 1 and 22 are
  // refused.
  if (typed.Fault == TNumberFault::TooManyDecimals)
    error = NumberFaultText(typed.Fault, QString::fromUtf8("Wartość (np. 0,22)"), 4);
  else if (!rate || *rate < Currency() || *rate >= Currency::FromInt(1))
    error = QStringLiteral("W polu wartość należy wpisać liczbę dziesiętną pomiędzy 0 a 1.");
  else if (ColumnTextIsBlank(QStringLiteral("vat"), QStringLiteral("skrot"), edtSkrot->text()))
    error = QStringLiteral("Należy wpisać \"Skrótowy opis stawki\".");
  else if (ColumnTextIsBlank(QStringLiteral("vat"), QStringLiteral("opis"), edtOpis->text()))
    error = QStringLiteral("Należy wpisać \"Pełny opis stawki\". Możesz podać to samo co w "
                           "polu \"Skrótowy opis stawki\".");
  if (!error.isEmpty()) {
    MessageDlgs().bsMessageDlg(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
    return;
  }
  try {
    FVat->SetField(QStringLiteral("enabled"), cbxEnabled->isChecked());
    FVat->SetField(QStringLiteral("stawka"),
                   ColumnNumber(QStringLiteral("vat"), QStringLiteral("stawka"), *rate));
    // Stored in its one form once edited; shown untouched it stays as stored.
    if (edtSkrot->text() != FVat->Field(QStringLiteral("skrot")).toString())
      FVat->SetField(QStringLiteral("skrot"), VatShortText(edtSkrot->text()));
    SetEditedText(*FVat, QStringLiteral("opis"), edtOpis->text());
    FVat->Post();
  } catch (const std::exception &e) {
    ShowErrorBox(e); // the row stays in editing
    return;
  }
  QDialog::accept();
}

// Cancel drops the edits or the appended row, so the dataset does not stay in editing. QDialog
// also sends Esc and the closing of the window through here.
void TfrmStawProp::reject()
{
  if (FVat)
    FVat->Cancel();
  QDialog::reject();
}
