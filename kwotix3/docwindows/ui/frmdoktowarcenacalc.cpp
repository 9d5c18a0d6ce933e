#include "docwindows/ui/frmdoktowarcenacalc.h"

#include "core/appdatamodule.h"
#include "core/datetimeconv.h"
#include "core/formatsettings.h"
#include "core/settingsmanager.h"
#include "core/ui/dateedit.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/formbounds.h"
#include "core/ui/typedcapitals.h"
#include "masterdata/currencycode.h"
#include "masterdata/ui/dialogbuttons.h"
#include "masterdata/ui/frmkurs.h"
#include "masterdata/ui/numberfield.h"
#include "shell/messagedlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmDokTowarCenaCalc::TfrmDokTowarCenaCalc(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmDokTowarCenaCalc"));
  setWindowTitle(QString::fromUtf8("Przelicz cenę z innej waluty"));
  cmbWaluta = new QComboBox(this);
  cmbWaluta->setObjectName(QStringLiteral("cmbWaluta"));
  cmbWaluta->setEditable(true);
  cmbWaluta->setInsertPolicy(QComboBox::NoInsert);
  edtCenaNetto = new QLineEdit(this);
  edtCenaNetto->setObjectName(QStringLiteral("edtCenaNetto"));
  edtCenaBrutto = new QLineEdit(this);
  edtCenaBrutto->setObjectName(QStringLiteral("edtCenaBrutto"));
  SetNumberField(edtCenaNetto, 4, true);
  SetNumberField(edtCenaBrutto, 4, true);
  for (QLineEdit *e : {edtCenaNetto, edtCenaBrutto})
    NameFieldColumn(e, QStringLiteral("tow_cena"), QStringLiteral("cena"));
  edtKurs = new QLineEdit(this);
  edtKurs->setObjectName(QStringLiteral("edtKurs"));
  edtKurs->setReadOnly(true);
  dtpDataObowiazywania = new TDateEdit(QString::fromUtf8("Kurs obowiązujący w dniu"), this);
  dtpDataObowiazywania->setObjectName(QStringLiteral("dtpDataObowiazywania"));
  edtTabelaWaluty = new QLineEdit(this);
  edtTabelaWaluty->setObjectName(QStringLiteral("edtTabelaWaluty"));
  edtTabelaWaluty->setReadOnly(true);
  cbxPrintInTowar =
      new QCheckBox(QString::fromUtf8("Umieść informacje o walucie i kursie w dokumencie"), this);
  cbxPrintInTowar->setObjectName(QStringLiteral("cbxPrintInTowar"));
  cbxPrintInTowar->setChecked(true);
  btnPobierz = new QPushButton(QStringLiteral("&Pobierz"), this);
  btnPobierz->setObjectName(QStringLiteral("btnPobierz"));
  btnPobierz->setToolTip(QString::fromUtf8(
      "Pobiera natychmiast obowiązujący kurs waluty i dane tabeli kursów NBP z uwzględnieniem "
      "daty obowiązywania kursu.\r\nDziała tylko gdy walutą dokumentu jest PLN."));
  btnEdytuj = new QPushButton(QStringLiteral("&Edytuj..."), this);
  btnEdytuj->setObjectName(QStringLiteral("btnEdytuj"));
  btnEdytuj->setToolTip(
      QString::fromUtf8("Pozwala ręcznie ustawić kurs waluty i dane tabeli kursów NBP."));
  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancel = new QPushButton(QStringLiteral("&Anuluj"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Waluta"), cmbWaluta);
  form->addRow(QStringLiteral("Cena netto"), edtCenaNetto);
  form->addRow(QStringLiteral("Cena brutto"), edtCenaBrutto);
  form->addRow(QString::fromUtf8("Kurs obowiązujący w dniu"), dtpDataObowiazywania);
  auto *kurs = new QHBoxLayout;
  kurs->addWidget(edtKurs, 1);
  kurs->addWidget(btnPobierz);
  kurs->addWidget(btnEdytuj);
  form->addRow(QStringLiteral("Kurs"), kurs);
  form->addRow(QString::fromUtf8("Tabela kursów"), edtTabelaWaluty);
  auto *main = new QVBoxLayout(this);
  main->addLayout(form);
  main->addWidget(cbxPrintInTowar);
  main->addLayout(OkCancelRow(btnOK, btnCancel));

  ShowTypedInCapitals(cmbWaluta);
  connect(cmbWaluta, &QComboBox::editTextChanged, this, [this] { UpdatePobierz(); });
  // One price kind at a time.
  connect(edtCenaNetto, &QLineEdit::textChanged, this, [this](const QString &t) {
    if (!FSetting && ReadMoneyField(t).value_or(Currency()) != Currency())
      edtCenaBrutto->clear();
  });
  connect(edtCenaBrutto, &QLineEdit::textChanged, this, [this](const QString &t) {
    if (!FSetting && ReadMoneyField(t).value_or(Currency()) != Currency())
      edtCenaNetto->clear();
  });
  connect(btnPobierz, &QPushButton::clicked, this, &TfrmDokTowarCenaCalc::PobierzClick);
  connect(btnEdytuj, &QPushButton::clicked, this, &TfrmDokTowarCenaCalc::EdytujClick);
  connect(btnOK, &QPushButton::clicked, this, &TfrmDokTowarCenaCalc::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmDokTowarCenaCalc::reject);
  btnOK->setDefault(true);
}

QString TfrmDokTowarCenaCalc::Waluta() const
{
  const QString code = TypedCurrencyCode(cmbWaluta->currentText());
  return code.isEmpty() ? QStringLiteral("PLN") : code;
}

void TfrmDokTowarCenaCalc::SetWaluta(const QString &v)
{
  cmbWaluta->setEditText(v);
  UpdatePobierz();
}

Currency TfrmDokTowarCenaCalc::CenaNetto() const
{
  return ReadMoneyField(edtCenaNetto->text()).value_or(Currency());
}

void TfrmDokTowarCenaCalc::SetCenaNetto(Currency v)
{
  edtCenaNetto->setText(v == Currency() ? QString() : MoneyFieldText(v));
}

Currency TfrmDokTowarCenaCalc::CenaBrutto() const
{
  return ReadMoneyField(edtCenaBrutto->text()).value_or(Currency());
}

void TfrmDokTowarCenaCalc::SetCenaBrutto(Currency v)
{
  edtCenaBrutto->setText(v == Currency() ? QString() : MoneyFieldText(v));
}

Currency TfrmDokTowarCenaCalc::Kurs() const
{
  return ReadMoneyField(edtKurs->text()).value_or(Currency());
}

void TfrmDokTowarCenaCalc::SetKurs(Currency v)
{
  const int64_t raw = v.Raw() < 0 ? -v.Raw() : v.Raw();
  edtKurs->setText(QStringLiteral("%1%2%3%4")
                       .arg(v.Raw() < 0 ? QStringLiteral("-") : QString())
                       .arg(raw / Currency::Scale)
                       .arg(FormatSettings().DecimalSeparator)
                       .arg(raw % Currency::Scale, 4, 10, QLatin1Char('0')));
}

QDate TfrmDokTowarCenaCalc::DataObowiazywania() const
{
  return dtpDataObowiazywania->date();
}

void TfrmDokTowarCenaCalc::SetDataObowiazywania(const QDate &v)
{
  dtpDataObowiazywania->setDate(v);
}

void TfrmDokTowarCenaCalc::SetNumerTabeli(const QString &v)
{
  FNumerTabeli = v;
  RefreshTable();
}

void TfrmDokTowarCenaCalc::SetDataPublikacji(const QDate &v)
{
  FDataPublikacji = v;
  RefreshTable();
}

bool TfrmDokTowarCenaCalc::PrintInTowar() const
{
  return cbxPrintInTowar->isChecked();
}

void TfrmDokTowarCenaCalc::SetPrintInTowar(bool v)
{
  cbxPrintInTowar->setChecked(v);
}

void TfrmDokTowarCenaCalc::RefreshTable()
{
  if (FNumerTabeli.isEmpty())
    edtTabelaWaluty->clear();
  else
    edtTabelaWaluty->setText(FNumerTabeli + QStringLiteral(" (") +
                             FDataPublikacji.toString(QStringLiteral("yyyy-MM-dd")) +
                             QStringLiteral(")"));
}

void TfrmDokTowarCenaCalc::UpdatePobierz()
{
  btnPobierz->setEnabled(Waluta() != QLatin1String("PLN") &&
                         WalutaDokumentu == QLatin1String("PLN"));
}

TfrmKurs *TfrmDokTowarCenaCalc::KursDialog()
{
  if (!FKurs)
    FKurs = new TfrmKurs(this);
  return FKurs;
}

void TfrmDokTowarCenaCalc::PobierzClick()
{
  if (WalutaDokumentu != QLatin1String("PLN")) {
    MessageDlgs().bsMessageDlg(
        QString::fromUtf8("Nie można uzyskać kursu waluty. Dokument jest w innej walucie niż PLN."),
        TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
    return;
  }
  TDokKurs k;
  k.Waluta = Waluta();
  k.DataWyst = kwdt::FromQDate(DataObowiazywania());
  // A failure is shown there and leaves the values as they are.
  if (!KursDialog()->UstawKursDokumentuTeraz(k, 0))
    return;
  SetKurs(k.Kurs);
  FDataPublikacji = kwdt::ToQDate(k.DataWaluty);
  SetNumerTabeli(k.TabelaWalut);
}

void TfrmDokTowarCenaCalc::EdytujClick()
{
  TfrmKurs *d = KursDialog();
  d->UstawKontrolki(Waluta(), Kurs(), DataObowiazywania(), FDataPublikacji, FNumerTabeli);
  if (d->exec() != QDialog::Accepted)
    return;
  SetKurs(Currency::FromRaw(d->Kurs().Raw()));
  SetDataObowiazywania(d->dtpDataObowiazywania->date());
  FDataPublikacji = d->DataPublikacji();
  SetNumerTabeli(d->edtNumerTabeli->text());
}

void TfrmDokTowarCenaCalc::accept()
{
  // A price that does not read would be converted as 0.
  if (!CheckNumberField(edtCenaNetto, 4, QStringLiteral("Cena netto"), windowTitle()) ||
      !CheckNumberField(edtCenaBrutto, 4, QStringLiteral("Cena brutto"), windowTitle()))
    return;
  // Nor is a price converted from none: the line would be given 0,00.
  if (CenaNetto() == Currency() && CenaBrutto() == Currency()) {
    MessageDlgs().bsMessageDlg(
        QString::fromUtf8("Wpisz cenę w walucie w polu \"Cena netto\" lub \"Cena brutto\"."),
        TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    edtCenaNetto->setFocus();
    edtCenaNetto->selectAll();
    return;
  }
  // The currency by the one rule of codes.
  {
    std::optional<QString> code;
    if (TAppDataModule *m = AppDataModule(); m && m->Connected())
      code = CurrencyTableCode(m->Connection(), Waluta());
    else if (IsCurrencyCodeForm(Waluta()))
      code = Waluta();
    if (!code) {
      MessageDlgs().bsMessageDlg(CurrencyCodeRefusal(Waluta(), QStringLiteral("Waluta")),
                                 TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
      cmbWaluta->setFocus();
      return;
    }
  }
  if (Kurs() <= Currency()) {
    MessageDlgs().bsMessageDlg(
        QString::fromUtf8("Kurs jest nieprawidłowy. Musisz wprowadzić kurs waluty aby przeliczyć "
                          "cenę do waluty dokumentu."),
        TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    edtKurs->setFocus();
    return;
  }
  // The line's price is the foreign price times the rate: one no amount
  // holds is refused here, not left to fail in the line editor.
  QLineEdit *price = CenaBrutto() != Currency() ? edtCenaBrutto : edtCenaNetto;
  if (!AmountInRange(
          [&] { return (price == edtCenaBrutto ? CenaBrutto() : CenaNetto()) * Kurs(); })) {
    MessageDlgs().bsMessageDlg(NumberFaultText(TNumberFault::TooLarge,
                                               price == edtCenaBrutto
                                                   ? QStringLiteral("Cena brutto")
                                                   : QStringLiteral("Cena netto"),
                                               4),
                               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
    price->setFocus();
    price->selectAll();
    return;
  }
  QDialog::accept();
}

void TfrmDokTowarCenaCalc::done(int r)
{
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this, true);
  QDialog::done(r);
}

void TfrmDokTowarCenaCalc::showEvent(QShowEvent *event)
{
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
  adjustSize();
  const QString text = cmbWaluta->currentText();
  cmbWaluta->blockSignals(true);
  cmbWaluta->clear();
  if (TAppDataModule *m = AppDataModule(); m && m->Connected()) {
    QStringList all;
    try {
      m->GetAllWal(all);
    } catch (const std::exception &) {
      // The list stays empty; a code can still be typed.
    }
    cmbWaluta->addItems(all);
  }
  cmbWaluta->setEditText(text);
  cmbWaluta->blockSignals(false);
  UpdatePobierz();
  QDialog::showEvent(event);
}
