/*
 * Edits one currency row in a modal dialog and stores it in the currency table, and also provides
 * the error box that other dialogs share. Execute loads the row into the fields and runs the
 * dialog; typing in the symbol or decimal separator rebuilds the sample texts of the two format
 * lists. On OK the fields are gathered back into a row, which is inserted or updated under its old
 * code. The dialog closes as accepted only after the table has taken the row.
 */
#include "masterdata/ui/frmwalprop.h"

#include "core/columntext.h"
#include "core/exception.h"
#include "core/ui/keepcombo.h"
#include "masterdata/currencycode.h"
#include "masterdata/ui/dialogbuttons.h"
#include "shell/messagedlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void ShowErrorBox(const std::exception &e)
{
  // The program's own Exception carries its message as a QString; the text of other exceptions is
  // read from what() as UTF-8.
  const auto *ke = dynamic_cast<const Exception *>(&e);
  MessageDlgs().bsMessageDlg(ke ? ke->Message() : QString::fromUtf8(e.what()), TMsgDlgType::mtError,
                             {TMsgDlgBtn::mbOK});
}

TfrmWalProp::TfrmWalProp(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmWalProp"));
  // The defaults are copied once, at construction, so a later change of the format settings does
  // not reach this dialog. LoadRow uses them for new rows.
  const TFormatSettings &fs = FormatSettings();
  DefCurrencyString = fs.CurrencyString;
  DefCurrencyFormat = fs.CurrencyFormat;
  DefNegCurrFormat = fs.NegCurrFormat;
  DefThousandSeparator = fs.ThousandSeparator;
  DefDecimalSeparator = fs.DecimalSeparator;

  // No length of its own: a code pasted with blanks around it is read
  // whole by the rule of codes, never cut to its first three characters.
  edtOznaczenie = new QLineEdit(this);
  auto edit = [this](const char *column) {
    auto *e = new QLineEdit(this);
    SetColumnText(e, QStringLiteral("waluta"), QLatin1String(column));
    return e;
  };
  edtSymbol = edit("symbol");
  cbFormat = new QComboBox(this);
  cbNegFormat = new QComboBox(this);
  edtThousandSep = edit("thousandsep");
  edtDecimalSep = edit("decimalsep");
  edtNazwa = edit("nazwa");
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnCancel = new QPushButton(QStringLiteral("Anuluj"), this);

  auto *form = new QFormLayout;
  form->addRow(QString::fromUtf8("Trzyliterowe oznaczenie (kod ISO)"), edtOznaczenie);
  form->addRow(QString::fromUtf8("Symbol waluty (przy kwotach)"), edtSymbol);
  form->addRow(QString::fromUtf8("Format liczb dodatnich"), cbFormat);
  form->addRow(QString::fromUtf8("Format liczb ujemnych"), cbNegFormat);
  form->addRow(QString::fromUtf8("Separator grupowania"), edtThousandSep);
  form->addRow(QString::fromUtf8("Separator dziesiętny"), edtDecimalSep);
  form->addRow(QString::fromUtf8("Nazwa"), edtNazwa);
  auto *main = new QVBoxLayout(this);
  main->addLayout(form);
  main->addLayout(OkCancelRow(btnOk, btnCancel));

  // Every edit of the symbol or the separator rebuilds the samples.
  connect(edtSymbol, &QLineEdit::textEdited, this, &TfrmWalProp::SamplesFromFields);
  // textEdited fires when the user types but not on setText, so LoadRow has to refresh the lists
  // itself.
  connect(edtDecimalSep, &QLineEdit::textEdited, this, &TfrmWalProp::SamplesFromFields);
  connect(btnOk, &QPushButton::clicked, this, &TfrmWalProp::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmWalProp::reject);
}

void TfrmWalProp::SamplesFromFields()
{
  const QString sep = edtDecimalSep->text();
  // The samples need exactly one separator character: an empty field counts as a space, and of a
  // longer text the first character is taken.
  RefreshLists(edtSymbol->text(), sep.isEmpty() ? QChar(u' ') : sep.at(0));
}

void TfrmWalProp::RefreshLists(const QString &CurrStr, QChar DecSep)
{
  QStringList pos, neg;
  CurrencyFormatSamples(CurrStr, DecSep, pos, neg);
  // The chosen numbers are read before clear() wipes the selection and put back after the refill.
  // If format 3 was chosen and the symbol changes, format 3 stays chosen and just its sample text
  // differs.
  const int p = NumberKeeping(cbFormat), n = NumberKeeping(cbNegFormat);
  cbFormat->clear();
  cbFormat->addItems(pos);
  SelectNumberKeeping(cbFormat, p);
  cbNegFormat->clear();
  cbNegFormat->addItems(neg);
  SelectNumberKeeping(cbNegFormat, n);
}

void TfrmWalProp::LoadRow(const TWalutaRow &Row, bool IsNew)
{
  FIsNew = IsNew;
  // The old code is the key for Update and the mark of an unchanged code; a new row has none.
  FOldCode = IsNew ? QString() : Row.Oznaczenie;
  setWindowTitle(IsNew || Row.Oznaczenie.isEmpty() ? QStringLiteral("Dane waluty")
                                                   : Row.Oznaczenie);
  TWalutaRow r = Row;
  // A new row takes its formats and separators from the defaults, whatever Row holds, while code,
  // symbol and name still come from Row.
  if (IsNew) {
    r.Format = DefCurrencyFormat;
    r.NegFormat = DefNegCurrFormat;
    r.ThousandSep = QString(DefThousandSeparator);
    r.DecimalSep = QString(DefDecimalSeparator);
  }
  edtOznaczenie->setText(r.Oznaczenie);
  SetStoredText(edtSymbol, r.Symbol);
  SetStoredText(edtThousandSep, r.ThousandSep);
  SetStoredText(edtDecimalSep, r.DecimalSep);
  SetStoredText(edtNazwa, r.Nazwa);
  // The samples of a new row show the default currency string until the symbol or decimal
  // separator is edited; from then on they follow the fields.
  if (IsNew)
    RefreshLists(DefCurrencyString, DefDecimalSeparator);
  else
    RefreshLists(r.Symbol, r.DecimalSep.isEmpty() ? QChar(u' ') : r.DecimalSep.at(0));
  // A stored format the lists lack is shown as its number (the table refuses
  // to store it again until one of the list is chosen).
  SelectNumberKeeping(cbFormat, r.Format);
  // Both selections must follow RefreshLists, which carries over the numbers the boxes held for
  // the row shown before.
  SelectNumberKeeping(cbNegFormat, r.NegFormat);
  edtOznaczenie->setFocus();
}

TWalutaRow TfrmWalProp::EditedRow() const
{
  // A stored code left as shown is the row's key as stored (an older "nok").
  const bool kept = !FIsNew && edtOznaczenie->text() == FOldCode;
  // The values are matched by position, so their order must follow the members of TWalutaRow. With
  // the old code "nok", a field still reading "nok" gives "nok" back as it is, while a changed
  // entry or a new row's code goes through TypedCurrencyCode.
  return {kept ? FOldCode
               : TypedCurrencyCode(ColumnText(QStringLiteral("waluta"),
                                              QStringLiteral("oznaczenie"), edtOznaczenie->text())),
          edtNazwa->text(),
          edtSymbol->text(),
          NumberKeeping(cbFormat),
          NumberKeeping(cbNegFormat),
          edtThousandSep->text(),
          edtDecimalSep->text()};
}

bool TfrmWalProp::Execute(TWalutyTable &Table, const TWalutaRow &Row, bool IsNew)
{
  // accept stores through this pointer, so it is set just for the time the dialog runs.
  FTable = &Table;
  LoadRow(Row, IsNew);
  if (QWidget *p = parentWidget(); p && p->isVisible()) {
    // The size has to be settled before the move, because the centring is computed from it.
    adjustSize();
    move(p->geometry().center() - rect().center());
  }
  const bool ok = exec() == QDialog::Accepted;
  FTable = nullptr;
  return ok;
}

void TfrmWalProp::accept()
{
  if (FTable) {
    // A code kept as stored stays editable, whatever an older version let in.
    const QString code = EditedRow().Oznaczenie;
    // A malformed code passes when an existing row keeps it unchanged. The FIsNew test matters for
    // an empty code: it equals the empty FOldCode of a new row and would otherwise pass as
    // unchanged.
    if (!IsCurrencyCodeForm(code) && (FIsNew || code != FOldCode)) {
      MessageDlgs().bsMessageDlg(
          QStringLiteral("Pole \"Trzyliterowe oznaczenie (kod ISO)\": \"%1\" nie jest "
                         "trzyliterowym kodem waluty. Proszę podać trzy litery, np. PLN.")
              .arg(code),
          TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
      edtOznaczenie->setFocus();
      return;
    }
    try {
      // The row is looked up by its old code, since the code itself may have been edited. If the
      // table throws, the dialog stays open with the entries intact.
      if (FIsNew)
        FTable->Insert(EditedRow());
      else
        FTable->Update(FOldCode, EditedRow());
    } catch (const std::exception &e) {
      ShowErrorBox(e);
      return;
    }
  }
  QDialog::accept();
}
