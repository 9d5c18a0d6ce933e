/*
 * Edits one document's exchange rate in a modal dialog and fetches rates from the NBP tables,
 * either from the dialog's button or without showing the dialog. Values travel in a TDokKurs:
 * LoadFromDocument puts them into the fields and StoreToDocument reads them back after OK, while
 * the sales document overloads wrap the same routes between KursOf and ApplyKurs. Both download
 * routes go through Download, which hands out a rate, date and table number only on success.
 * UstawKontrolki also records what it showed, and DataPublikacji relies on that record when the
 * values are stored.
 */
#include "masterdata/ui/frmkurs.h"

#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/ui/dateedit.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/waitbox.h"
#include "documents/doksprzedazy.h"
#include "masterdata/ui/dialogbuttons.h"
#include "masterdata/ui/numberfield.h"
#include "shell/applog.h"
#include "shell/messagedlg.h"

#include <QApplication>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <atomic>
#include <exception>

namespace {

// The address is escaped for the attribute, but the text goes in as rich text, so a caption is
// expected to be valid HTML already. One arg call fills both markers in a single pass, so a
// sequence such as %20 in the address is not mistaken for a marker.
QLabel *Link(const QString &text, const QString &url, QWidget *parent)
{
  auto *l =
      new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text), parent);
  l->setOpenExternalLinks(true);
  return l;
}

} // namespace

TfrmKurs::TfrmKurs(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmKurs"));
  setWindowTitle(QStringLiteral("Zmiana kursu"));
  lblWaluta = new QLabel(this);
  QFont bold = lblWaluta->font();
  bold.setBold(true);
  lblWaluta->setFont(bold);
  edtKurs = new QLineEdit(this);
  SetNumberField(edtKurs, 4);
  // A rate is above 0; four decimals, as a table of rates states them.
  NameFieldValue(edtKurs, QStringLiteral("dokument:Kurs"), 0, KMaxAmount, 4);
  dtpDataObowiazywania = new TDateEdit(QString::fromUtf8("Data obowiązywania kursu"), this);
  edtNumerTabeli = new QLineEdit(this);
  dtpDataPublikacji = new TDateEdit(QString::fromUtf8("Data publikacji tabeli kursów"), this);
  lblStatus = new QLabel(this);
  btnPobierz = new QPushButton(QString::fromUtf8("Pobierz kurs wg powyższej daty"), this);
  btnPobierz->setToolTip(QString::fromUtf8(
      "Pobiera natychmiast obowiązujący kurs i dane tabeli kursów NBP z uwzględnieniem daty "
      "podanej powyżej."));
  URLLabel1 = Link(QString::fromUtf8("Sprawdź dzisiejsze kursy walut NBP"),
                   NbpSettings().TodayRatesPage, this);
  URLLabel2 =
      Link(QString::fromUtf8("Sprawdź archiwum kursów walut NBP"), NbpSettings().ArchivePage, this);
  btnOk = new QPushButton(QStringLiteral("&OK"), this);
  btnCancel = new QPushButton(QStringLiteral("&Anuluj"), this);

  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Waluta"), lblWaluta);
  form->addRow(QStringLiteral("Kurs"), edtKurs);
  form->addRow(QString::fromUtf8("Data obowiązywania kursu"), dtpDataObowiazywania);
  form->addRow(QString(), btnPobierz);
  form->addRow(QString::fromUtf8("Tabela kursów walut NBP"), edtNumerTabeli);
  form->addRow(QString::fromUtf8("Data publikacji tabeli kursów"), dtpDataPublikacji);
  auto *main = new QVBoxLayout(this);
  main->addLayout(form);
  main->addWidget(URLLabel1);
  main->addWidget(URLLabel2);
  main->addWidget(lblStatus);
  main->addLayout(OkCancelRow(btnOk, btnCancel));

  connect(btnPobierz, &QPushButton::clicked, this, &TfrmKurs::btnPobierzClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmKurs::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmKurs::reject);

  // While a download runs the button stays off and the pointer waits.
  Client.OnBusy = [this](bool busy) {
    btnPobierz->setEnabled(!busy);
    if (busy) {
      // Override cursors stack in Qt, so each call with true needs one with false after it, or the
      // wait pointer stays on for the whole program.
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
      lblStatus->clear();
    }
  };
}

// Works on copies of the date and table number and assigns the caller's variables only after the
// failure check, so an exception leaves them as they were passed in.
Currency TfrmKurs::Download(const QString &aWaluta, double &aData, QString &aTabela)
{
  TNbpRatesClient::CheckedCode(aWaluta); // a bad code is refused before anything starts
  // Shared between the wait box and the download thread, hence atomic. It is declared before the
  // worker because the Cancelled callback holds a reference to it.
  std::atomic_bool cancel = false;
  // The thread gets a client of its own: the member Client's OnBusy touches widgets, which may be
  // done from the GUI thread only, so its callbacks are called from here, before and after the
  // run.
  TNbpRatesClient worker;
  worker.Address = TNbpRatesClient::ServiceAddress(); // the settings are read here
  worker.Cancelled = [&cancel] { return cancel.load(); };
  QStringList log; // written by the worker only, read after it ended
  worker.OnLog = [&log](const QString &, const QString &text) { log << text; };

  if (Client.OnBusy)
    Client.OnBusy(true);
  double date = aData;
  QString table;
  Currency rate;
  // The failure comes back as a pointer instead of being thrown here, so the button and pointer
  // are restored and the log is passed on before anyone sees the exception.
  const std::exception_ptr failure = RunBehindWaitBox(
      isVisible() ? this : parentWidget(), cancel,
      {QStringLiteral("Pobieranie kursu"), QStringLiteral("Pobieranie kursu waluty z serwera NBP…"),
       QStringLiteral("Przerywanie pobierania…")},
      [&] { rate = worker.PobierzKurs2(aWaluta, date, table); });
  if (Client.OnBusy)
    Client.OnBusy(false);
  for (const QString &line : log) {
    if (Client.OnLog)
      Client.OnLog(QStringLiteral("PobierzKurs2"), line);
    else
      LogInfo(QStringLiteral("PobierzKurs2"), line);
  }
  // Rethrowing keeps the original type, which the callers need for their catch of Exception.
  if (failure)
    std::rethrow_exception(failure);
  aData = date;
  aTabela = table;
  return rate;
}

QString TfrmKurs::KursText(Currency c)
{
  return RateFieldText(c);
}

Currency TfrmKurs::Kurs() const
{
  // Four decimals, as a table of rates states them: a fifth is refused, not
  // rounded away. One below zero is read, for OK to refuse as a rate.
  const TFieldNumber c = ReadNumberText(edtKurs->text(), 4);
  // A result without a value never leaves this method as a rate: too many decimals get their own
  // message, and whatever else gave no value ends in the last throw, with the text quoted.
  if (c.Value)
    return *c.Value;
  if (c.Fault == TNumberFault::TooManyDecimals)
    throw Exception(NumberFaultText(c.Fault, QStringLiteral("Kurs"), 4));
  throw Exception(
      QString::fromUtf8("Kurs \"%1\" nie jest prawidłową liczbą.").arg(edtKurs->text()));
}

void TfrmKurs::UstawKontrolki(const QString &aWaluta, Currency aKurs, const QDate &aDataObow,
                              const QDate &aDataPubl, const QString &aTabela)
{
  lblWaluta->setText(aWaluta);
  edtKurs->setText(KursText(aKurs));
  dtpDataObowiazywania->setDate(aDataObow);
  edtNumerTabeli->setText(aTabela);
  // Without a table number the date field shows today: written only once
  // the user changes the date or the table number.
  dtpDataPublikacji->setDate(aTabela.isEmpty() ? QDate::currentDate() : aDataPubl);
  FPublFallback = aTabela.isEmpty();
  FStoredPubl = aDataPubl;
  // Read back from the control rather than copied from the argument, so DataPublikacji later
  // compares like with like.
  FShownPubl = dtpDataPublikacji->date();
  FShownTabela = aTabela;
}

// Example: a document without a table number has the 5th stored and is opened on the 20th, so the
// field shows the 20th. OK with both fields untouched gives back the 5th; once a table number is
// typed, the 20th shown is what gets stored.
QDate TfrmKurs::DataPublikacji() const
{
  const QDate shown = dtpDataPublikacji->date();
  if (FPublFallback && shown == FShownPubl && edtNumerTabeli->text() == FShownTabela)
    return FStoredPubl;
  return shown;
}

void TfrmKurs::LoadFromDocument(const TDokKurs &Dok)
{
  // The issue date fills the date of validity, from which btnPobierzClick starts its download.
  // StoreToDocument does not write that field back, so changing it never alters the document's
  // issue date.
  UstawKontrolki(Dok.Waluta, Dok.Kurs, kwdt::ToQDate(Dok.DataWyst), kwdt::ToQDate(Dok.DataWaluty),
                 Dok.TabelaWalut);
}

void TfrmKurs::StoreToDocument(TDokKurs &Dok) const
{
  // Comes first because it can raise; the document is then still unchanged.
  Dok.Kurs = Kurs();
  Dok.DataWaluty = kwdt::FromQDate(DataPublikacji());
  Dok.TabelaWalut = edtNumerTabeli->text();
}

void TfrmKurs::accept()
{
  // Kurs() raises for text that is no number and the check raises for 0 or -1.5. Both reach the
  // one handler, which returns before QDialog::accept, so the dialog stays open with the focus on
  // the rate.
  try {
    // A rate is never zero or below it; the download refuses one too.
    if (Kurs() <= Currency())
      throw Exception(QString::fromUtf8("Kurs waluty musi być większy od zera."));
  } catch (const Exception &e) {
    MessageDlgs().bsMessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    edtKurs->setFocus();
    return;
  }
  QDialog::accept();
}

bool TfrmKurs::UstawKursDokumentu(TDokKurs &Dok)
{
  LoadFromDocument(Dok);
  if (exec() != QDialog::Accepted)
    return false;
  StoreToDocument(Dok);
  return true;
}

bool TfrmKurs::UstawKursDokumentuTeraz(TDokKurs &aDok, double aDate)
{
  // Download uses this variable both ways: it goes in as the day asked for and comes back as the
  // date of the table, which is then stored as DataWaluty.
  double date = aDate == 0 ? aDok.DataWyst : aDate;
  QString table;
  try {
    const Currency rate = Download(aDok.Waluta, date, table);
    // The dialog's fields are the working store of a download, shown or not.
    edtKurs->setText(KursText(rate));
    edtNumerTabeli->setText(table);
    dtpDataPublikacji->setDate(kwdt::ToQDate(date));
    // Reached only after a successful download. The document takes the rate itself, not the text
    // put into the field above.
    aDok.Kurs = rate;
    aDok.DataWaluty = date;
    aDok.TabelaWalut = table;
    return true;
  } catch (const Exception &e) {
    MessageDlgs().bsMessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    return false;
  }
}

// The values must follow the order of TDokKurs's members. Both dates are plain doubles, so
// swapping them would compile and go unnoticed.
TDokKurs TfrmKurs::KursOf(const TDokSprzedazy &Dok)
{
  return {Dok.Waluta(), kwdt::FromQDate(Dok.DataWyst()), Dok.Kurs(), Dok.TabelaWalut(),
          kwdt::FromQDate(Dok.DataWaluty())};
}

// Writes back just what a rate change may alter; currency and issue date are left alone.
void TfrmKurs::ApplyKurs(TDokSprzedazy &Dok, const TDokKurs &Kurs)
{
  Dok.SetKurs(Kurs.Kurs);
  Dok.SetTabelaWalut(Kurs.TabelaWalut);
  Dok.SetDataWaluty(kwdt::ToQDate(Kurs.DataWaluty));
}

bool TfrmKurs::UstawKursDokumentu(TDokSprzedazy &Dok)
{
  // The edit runs on a copy, so a cancelled dialog leaves the sales document untouched. The copy's
  // type selects the TDokKurs overload, so the call below is no recursion.
  TDokKurs k = KursOf(Dok);
  if (!UstawKursDokumentu(k))
    return false;
  ApplyKurs(Dok, k);
  return true;
}

bool TfrmKurs::UstawKursDokumentuTeraz(TDokSprzedazy &aDok, double aDate)
{
  TDokKurs k = KursOf(aDok);
  if (!UstawKursDokumentuTeraz(k, aDate))
    return false;
  ApplyKurs(aDok, k);
  return true;
}

void TfrmKurs::btnPobierzClick()
{
  double date = kwdt::FromQDate(dtpDataObowiazywania->date());
  QString table;
  try {
    const Currency rate = Download(lblWaluta->text(), date, table);
    edtKurs->setText(KursText(rate));
    // A number other than the one first shown ends the fallback in DataPublikacji, so the date set
    // next is the one stored on OK. Until then the document itself is not touched.
    edtNumerTabeli->setText(table);
    dtpDataPublikacji->setDate(kwdt::ToQDate(date));
  } catch (const Exception &e) {
    MessageDlgs().bsMessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  }
}

void TfrmKurs::showEvent(QShowEvent *event)
{
  lblStatus->clear();
  // The size has to be settled before the centring below, which takes half of rect().
  adjustSize();
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  QDialog::showEvent(event);
}
