/*
 * Two modal dialogs edit one detail row of a goods item: a price, or a name in a foreign language.
 * The caller puts the row into edit or insert state and calls Execute, which loads the widgets and
 * runs the event loop; accept checks and posts the row, reject cancels it. The price dialog writes
 * amount, rate and currency into the row while the user types, whereas the name dialog writes its
 * fields on accept. The pointer to the row is set just for the time of Execute, so slots that fire
 * outside it find null and leave the data alone.
 */
#include "masterdata/ui/frmtowcena.h"

#include "core/appdatamodule.h"
#include "core/columntext.h"
#include "core/formatsettings.h"
#include "core/helpers.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/keepcombo.h"
#include "core/ui/typedcapitals.h"
#include "masterdata/currencycode.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/jmiar.h"
#include "masterdata/stawki.h"
#include "masterdata/ui/dialogbuttons.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmwalprop.h"
#include "masterdata/ui/numberfield.h"
#include "masterdata/walutytable.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString TowPriceText(const QVariant &Value)
{
  // A null price gives an empty text, so a missing price can be told from a price of zero.
  if (Value.isNull() || !Value.isValid())
    return QString();
  return MoneyFieldText(TAppDataModule::ToCurrency(Value));
}

QString TowSubCaption(const QString &Base, const TDbDataset &Goods)
{
  const QString symbol = Goods.Field(QStringLiteral("symbol")).toString();
  if (Goods.State() == TDbDataset::dsInsert || symbol.isEmpty())
    return Base;
  return Base + QStringLiteral(": ") + symbol;
}

namespace {

// The parent here is itself a window, so its geometry is in screen coordinates. A parent of
// 800x600 at (100,100) has its centre at (499,399); a dialog of 400x200 has its own at (199,99)
// and is moved to (300,300). With a hidden parent the position is left to the platform.
void CentreOverParent(QWidget *w)
{
  if (QWidget *p = w->parentWidget(); p && p->isVisible())
    w->move(p->geometry().center() - w->rect().center());
}

} // namespace

TfrmTowCena::TfrmTowCena(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmTowCena"));
  edtNetto = new QLineEdit(this);
  edtBrutto = new QLineEdit(this);
  // Both fields are named after the one column "cena": a row stores one amount, and "jestbrutto"
  // tells whether it is net or gross.
  for (QLineEdit *e : {edtNetto, edtBrutto}) {
    SetNumberField(e, 4, true);
    NameFieldColumn(e, QStringLiteral("tow_cena"), QStringLiteral("cena"));
  }
  cmbWaluta = new QComboBox(this);
  cmbWaluta->setEditable(true);
  ShowTypedInCapitals(cmbWaluta);
  cmbStawka = new QComboBox(this);
  edtOpis = new QLineEdit(this);
  SetColumnText(edtOpis, QStringLiteral("tow_cena"), QStringLiteral("opis"));
  lblWaluta = new QLabel(QStringLiteral("Waluta"), this);
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Netto"), edtNetto);
  form->addRow(QStringLiteral("Brutto"), edtBrutto);
  form->addRow(lblWaluta, cmbWaluta);
  form->addRow(QStringLiteral("Stawka VAT"), cmbStawka);
  form->addRow(QStringLiteral("Opis lub uwagi do tej ceny"), edtOpis);
  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  auto *cancel = new QPushButton(QStringLiteral("Anuluj"), this);
  auto *main = new QVBoxLayout(this);
  main->addLayout(form);
  main->addLayout(OkCancelRow(ok, cancel));
  setMinimumWidth(380);
  connect(ok, &QPushButton::clicked, this, &TfrmTowCena::accept);
  connect(cancel, &QPushButton::clicked, this, &TfrmTowCena::reject);
  connect(edtNetto, &QLineEdit::textChanged, this, [this] { Typed(edtNetto); });
  connect(edtBrutto, &QLineEdit::textChanged, this, [this] { Typed(edtBrutto); });
  // "activated" comes from a choice of the user alone, while "currentTextChanged" also fires when
  // the program fills the box. That is why Execute needs FLoading while it loads the currencies.
  connect(cmbStawka, &QComboBox::activated, this, &TfrmTowCena::RateChosen);
  connect(cmbWaluta, &QComboBox::currentTextChanged, this, &TfrmTowCena::CurrencyChanged);
}

TfrmTowCena::~TfrmTowCena()
{
  cmbStawka->clear(); // the rate items go with the form
}

// The rate is read from the row and not from the combo box, so a newly chosen rate has to be in
// the row before ShowOther runs.
Currency TfrmTowCena::Rate() const
{
  return FCena ? TAppDataModule::ToCurrency(FCena->Field(QStringLiteral("stawkavat"))) : Currency();
}

// Computes the counterpart of Value and shows it without storing it. Setting the text fires
// textChanged, which calls Typed for the computed field; with CenaSender naming the other field,
// Typed returns at once. Without that the computed amount would replace the typed one in the row
// and the two fields would keep answering each other.
void TfrmTowCena::ShowOther(bool FromGross, Currency Value)
{
  QLineEdit *other = FromGross ? edtNetto : edtBrutto;
  // An amount outside the range of Currency yields no value, and the computed field is then left
  // empty.
  const std::optional<Currency> shown = AmountInRange([&] {
    return FromGross ? TAppDataModule::CenaNetto(Value, true, Rate())
                     : TAppDataModule::CenaBrutto(Value, false, Rate());
  });
  QLineEdit *saved = CenaSender;
  CenaSender = FromGross ? edtBrutto : edtNetto;
  other->setText(shown ? TowPriceText(QVariant(shown->ToString())) : QString());
  CenaSender = saved;
}

// Runs on each change of either amount field. Typing into the net field stores that amount with
// "jestbrutto" false and refreshes gross; typing into gross afterwards stores that amount with the
// flag true. The field typed last therefore decides both columns, which have to change together.
void TfrmTowCena::Typed(QLineEdit *Field)
{
  // The field that only shows the computed value does not write back.
  if (FLoading || !FCena || (CenaSender && CenaSender != Field))
    return;
  const bool gross = Field == edtBrutto;
  // While the text is no number yet the price is 0; OK refuses such a text.
  const Currency value = ReadNumberField(Field, 4).Value.value_or(Currency());
  FCena->SetField(QStringLiteral("cena"),
                  ColumnNumber(QStringLiteral("tow_cena"), QStringLiteral("cena"), value));
  FCena->SetField(QStringLiteral("jestbrutto"), gross);
  ShowOther(gross, value);
}

// A new rate keeps the amount the user entered and recomputes the other one: "jestbrutto" tells
// which side is the entered one.
void TfrmTowCena::RateChosen(int Index)
{
  if (FLoading || !FCena)
    return;
  // Stored before ShowOther, which takes the rate from the row through Rate().
  FCena->SetField(QStringLiteral("stawkavat"),
                  ColumnNumber(QStringLiteral("tow_cena"), QStringLiteral("stawkavat"),
                               TfrmStawki::ItemIndexToStawka(cmbStawka, Index)));
  const bool gross = FCena->Field(QStringLiteral("jestbrutto")).toInt() != 0;
  ShowOther(gross, TAppDataModule::ToCurrency(FCena->Field(QStringLiteral("cena"))));
}

void TfrmTowCena::CurrencyChanged(const QString &Text)
{
  if (FLoading || !FCena)
    return;
  // The row gets the code made from the text, whether picked or typed; accept reads the code from
  // the row, not from the box.
  FCena->SetField(QStringLiteral("waluta"), TypedCurrencyCode(Text));
}

// The row must already be in edit or insert state, since loading itself may write the currency and
// the rate into it. Returns true when the dialog was accepted, and by then accept has posted the
// row.
bool TfrmTowCena::Execute(TDbDataset &Cena, const TDbDataset &Goods)
{
  FCena = &Cena;
  // Clearing and filling the currency box fires CurrencyChanged, and setting the amounts fires
  // Typed. The flag holds both off, or the stored currency and price would be overwritten before
  // they are shown.
  FLoading = true;
  setWindowTitle(TowSubCaption(QStringLiteral("Cena towaru"), Goods));
  QStringList wal;
  // Without a connected data module the list stays empty, and the price's code is shown as edit
  // text further down.
  if (TAppDataModule *m = AppDataModule(); m && m->Connected())
    m->GetAllWal(wal);
  cmbWaluta->clear();
  cmbWaluta->addItems(wal);
  TfrmStawki::PrepareStawkaCombo(cmbStawka, false, 0);
  const bool foreign = DbMainFlag(QStringLiteral("ItfAllowForeignCurrency"));
  cmbWaluta->setEnabled(foreign);
  lblWaluta->setEnabled(foreign);

  const bool gross = Cena.Field(QStringLiteral("jestbrutto")).toInt() != 0;
  const Currency cena = TAppDataModule::ToCurrency(Cena.Field(QStringLiteral("cena")));
  QString code = Cena.Field(QStringLiteral("waluta")).toString().trimmed();
  // Taken before PLN stands in for an empty code, so that accept can still tell a price stored
  // without a currency.
  FStoredWaluta = code;
  // A price without a currency shows PLN; only a new one is given it, a
  // stored one keeps its empty code until the user chooses one.
  if (code.isEmpty()) {
    code = QStringLiteral("PLN");
    if (Cena.State() == TDbDataset::dsInsert)
      Cena.SetField(QStringLiteral("waluta"), code);
  }
  // List entries are matched by their first three characters, ignoring case, and the first match
  // ends the search: a stored "eur" selects an entry that begins with "EUR". A code with no match,
  // such as one of four characters, is put into the edit line as it is.
  int item = -1;
  for (int i = 0; i < cmbWaluta->count() && item < 0; ++i)
    if (cmbWaluta->itemText(i).left(3).compare(code, Qt::CaseInsensitive) == 0)
      item = i;
  if (item >= 0)
    cmbWaluta->setCurrentIndex(item);
  else
    cmbWaluta->setEditText(code);
  const QVariant rate = Cena.Field(QStringLiteral("stawkavat"));
  int rateItem = -1;
  if (!rate.isNull()) {
    // A stored rate no longer offered (plain 0 %, a rate of the other period)
    // stays the price's own until the user chooses another.
    TfrmStawki::SelectStawkaKeeping(cmbStawka, TAppDataModule::ToCurrency(rate));
    rateItem = cmbStawka->currentIndex();
  }
  // A row without a rate takes the first one offered; with an empty list the index stays -1 and
  // the row's rate is not written.
  if (rateItem < 0 && cmbStawka->count() > 0)
    rateItem = 0;
  cmbStawka->setCurrentIndex(rateItem);
  // Row and box must agree before the other amount is computed, because Rate() reads the row.
  if (rateItem >= 0)
    Cena.SetField(QStringLiteral("stawkavat"),
                  ColumnNumber(QStringLiteral("tow_cena"), QStringLiteral("stawkavat"),
                               TfrmStawki::ItemIndexToStawka(cmbStawka, rateItem)));
  SetStoredText(edtOpis, Cena.Field(QStringLiteral("opis")).toString());
  // Left from no earlier run, so either field may be the first one typed into.
  CenaSender = nullptr;
  edtNetto->clear();
  edtBrutto->clear();
  (gross ? edtBrutto : edtNetto)->setText(TowPriceText(QVariant(cena.ToString())));
  // From here on the slots write to the row again. The text set by ShowOther is held off by
  // CenaSender instead, and so does not count as typed.
  FLoading = false;
  ShowOther(gross, cena);
  adjustSize();
  CentreOverParent(this);
  (gross ? edtBrutto : edtNetto)->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  // The row belongs to the caller; with the pointer gone, later signals of the widgets cannot
  // reach it.
  FCena = nullptr;
  return ok;
}

// Checks the currency first, then the amount, and posts last. A refusal returns without closing,
// so the user can correct the entry while the row is still being edited.
void TfrmTowCena::accept()
{
  if (!FCena)
    return QDialog::accept();
  QString code = FCena->Field(QStringLiteral("waluta")).toString().trimmed();
  // A stored price without a currency, left so, keeps it so.
  const bool keptEmpty =
      code.isEmpty() && FStoredWaluta.isEmpty() && FCena->State() == TDbDataset::dsEdit;
  if (code.isEmpty() && !keptEmpty) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Nie wybrano żadnej waluty. Wybierz walutę z listy "
                                              "lub dopisz samemu oznaczenie waluty."),
                               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    return;
  }
  // A code of the currency table, taken as the table holds it; one it lacks
  // joins it when that is switched on; the price's stored code stays.
  std::optional<QString> known;
  // The code is looked up through the connection of the open currency table, else through the
  // price's own. With no connection at all the code counts as known and goes on without a lookup.
  try {
    TDbConnection *c = FCena->Connection;
    if (TWalutyTable *t = WalutyTable(); t && t->Active() && t->Connection())
      c = t->Connection();
    known = c ? CurrencyTableCode(*c, code) : std::optional<QString>(code);
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return;
  }
  // A stored code left as shown keeps its stored form (an older "eur").
  const bool keptStored =
      FCena->State() == TDbDataset::dsEdit && !FStoredWaluta.isEmpty() && code == FStoredWaluta;
  // A known code takes the table's spelling unless it is the stored one left untouched. An unknown
  // code passes when it is well formed and adding is switched on, or when it equals the stored
  // code; otherwise it is refused.
  if (known) {
    if (!keptStored) {
      code = *known;
      FCena->SetField(QStringLiteral("waluta"), code);
    }
  } else if (!(IsCurrencyCodeForm(code) && AutoAddOtherOn()) && code != FStoredWaluta) {
    MessageDlgs().bsMessageDlg(CurrencyCodeRefusal(code, QStringLiteral("Waluta")),
                               TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, windowTitle());
    cmbWaluta->setFocus();
    return;
  }
  // The price is the one typed last; one that does not read is not stored as 0.
  const bool gross = FCena->Field(QStringLiteral("jestbrutto")).toInt() != 0;
  const TFieldNumber price = ReadNumberField(gross ? edtBrutto : edtNetto, 4);
  if (!price.Read) {
    RefuseNumberField(gross ? edtBrutto : edtNetto,
                      gross ? QStringLiteral("Brutto") : QStringLiteral("Netto"), windowTitle());
    return;
  }
  // A field that reads without a value is checked as a null; otherwise the amount is checked in
  // the form the column would take.
  if (!CheckNumberFieldFits(
          gross ? edtBrutto : edtNetto, QStringLiteral("tow_cena"), QStringLiteral("cena"),
          price.Value
              ? ColumnNumber(QStringLiteral("tow_cena"), QStringLiteral("cena"), *price.Value)
              : QVariant(),
          gross ? QStringLiteral("Brutto") : QStringLiteral("Netto"), windowTitle()))
    return;
  try {
    // The description is the one field not written while typing, so it has to reach the row before
    // Post.
    SetEditedText(*FCena, QStringLiteral("opis"), edtOpis->text());
    FCena->Post();
    // A currency typed here joins the currency table when that is switched on.
    const TWalutaRow defaults = TWalutaRow::FromFormatSettings();
    if (known || !IsCurrencyCodeForm(code)) {
      // in the table already, or a stored code kept as it is
    } else if (TWalutyTable *t = WalutyTable(); t && t->Active()) {
      t->AddWal(code, AutoAddOtherOn(), defaults);
    } else if (FCena->Connection) {
      // Without an open shared table a temporary one works on the price's own connection, and it
      // is refreshed before the code is added. This comes after Post, so a price that fails to
      // post adds no currency.
      TWalutyTable local(FCena->Connection);
      local.Refresh();
      local.AddWal(code, AutoAddOtherOn(), defaults);
    }
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return;
  }
  QDialog::accept();
}

// Esc and closing the window end here too. Cancel drops what the slots wrote into the row while
// the user typed, and with it a row that was only appended.
void TfrmTowCena::reject()
{
  if (FCena)
    FCena->Cancel();
  QDialog::reject();
}

TfrmTowNazwa::TfrmTowNazwa(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmTowNazwa"));
  cmbJezyk = new QComboBox(this);
  cmbJezyk->addItems({QStringLiteral("DE"), QStringLiteral("EN"), QStringLiteral("FR")});
  mmoNazwa = new QPlainTextEdit(this);
  // Tab moves on to the next field instead of entering a tab character into the name.
  mmoNazwa->setTabChangesFocus(true);
  mmoNazwa->setMaximumHeight(80);
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Język"), cmbJezyk);
  form->addRow(QStringLiteral("Nazwa"), mmoNazwa);
  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  auto *cancel = new QPushButton(QStringLiteral("Anuluj"), this);
  auto *main = new QVBoxLayout(this);
  main->addLayout(form);
  main->addLayout(OkCancelRow(ok, cancel));
  setMinimumWidth(420);
  connect(ok, &QPushButton::clicked, this, &TfrmTowNazwa::accept);
  connect(cancel, &QPushButton::clicked, this, &TfrmTowNazwa::reject);
}

// The row must be in edit or insert state. Nothing is written to it while the dialog is open, so
// no loading flag is needed here.
bool TfrmTowNazwa::Execute(TDbDataset &Nazwa, const TDbDataset &Goods)
{
  FNazwa = &Nazwa;
  setWindowTitle(TowSubCaption(QStringLiteral("Tłumaczenie nazwy towaru"), Goods));
  // A language of another version is shown and kept unless one is chosen.
  const QString jezyk = Nazwa.Field(QStringLiteral("jezyk")).toString();
  // The stored code is trimmed and put in capitals for the search, so " de" finds the first item.
  // For a language not offered findText gives -1, and the stored text itself is passed along to be
  // kept.
  SelectKeeping(cmbJezyk, cmbJezyk->findText(jezyk.trimmed().toUpper()), jezyk);
  mmoNazwa->setPlainText(Nazwa.Field(QStringLiteral("nazwa")).toString());
  adjustSize();
  CentreOverParent(this);
  cmbJezyk->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  FNazwa = nullptr;
  return ok;
}

// Both checks come before the first write, so a refusal leaves the row as Execute received it.
void TfrmTowNazwa::accept()
{
  if (!FNazwa)
    return QDialog::accept();
  if (ColumnTextIsBlank(QStringLiteral("tow_nazwa"), QStringLiteral("nazwa"),
                        mmoNazwa->toPlainText())) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Nie wpisano nazwy towaru. Wpisz nazwę towaru w "
                                              "wybranym języku obcym."),
                               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    return;
  }
  // No item is current as long as no language was chosen and none was kept from the row.
  if (cmbJezyk->currentIndex() < 0) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Wybierz język tłumaczenia."),
                               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    return;
  }
  // An error from Post is shown and the dialog stays open with the texts as typed.
  try {
    SetEditedText(*FNazwa, QStringLiteral("jezyk"), cmbJezyk->currentText());
    SetEditedText(*FNazwa, QStringLiteral("nazwa"), mmoNazwa->toPlainText());
    FNazwa->Post();
  } catch (const std::exception &e) {
    ShowErrorBox(e);
    return;
  }
  QDialog::accept();
}

void TfrmTowNazwa::reject()
{
  // Ends the edit or append the caller began, so the row is not left pending after the dialog.
  if (FNazwa)
    FNazwa->Cancel();
  QDialog::reject();
}
