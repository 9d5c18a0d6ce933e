/*
 * Shows the stored data of one document with its payments, and lets the user add, confirm or
 * delete a payment. The current row of qDoks, which the caller sets, names the document; Reload
 * reads that document's payments into qPayment and ShowValues fills the labels. The three payment
 * commands ask the user first and then go through Change, which runs the work on TDokPayments,
 * shows a failure, refreshes qDoks and reloads. If the refreshed list no longer stands on the same
 * document, the window closes itself.
 */
#include "docwindows/ui/frmdokprop.h"

#include "core/appdatamodule.h"
#include "core/currency.h"
#include "core/exception.h"
#include "core/gridtext.h"
#include "core/helpers.h"
#include "core/storedcodes.h"
#include "core/storedmoney.h"
#include "core/ui/dateedit.h"
#include "core/ui/gridproperties.h"
#include "core/user.h"
#include "docwindows/dokpayments.h"
#include "masterdata/formyplatn.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmpaymentprop.h"
#include "masterdata/ui/numberfield.h"
#include "shell/messagedlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Makes label text of a field's value: null becomes empty text, a date or date-time is cut to its
// yyyy-MM-dd day, and other values use their own text form.
QString Text(const QVariant &v)
{
  if (v.isNull())
    return QString();
  if (v.typeId() == QMetaType::QDate)
    return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
  if (v.typeId() == QMetaType::QDateTime)
    return v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
  return v.toString();
}

// Brings an amount to two decimals by editing its text, then puts a comma for the dot. So 12
// becomes 12,00 and 12.5 becomes 12,50, while 12.345 becomes 12,34: further digits are cut, not
// rounded.
QString Money(const QVariant &v)
{
  if (v.isNull())
    return QString();
  QString t = StoredRowMoney(v).ToString();
  const qsizetype dot = t.indexOf(u'.');
  if (dot < 0)
    t += QStringLiteral(".00");
  else if (t.size() - dot == 2)
    t += u'0';
  else if (t.size() - dot > 3)
    t.truncate(dot + 3);
  return t.replace(u'.', u',');
}

// Amounts with two decimals, as the grid shows money.
class TPaymentDelegate : public TGridDelegate
{
public:
  using TGridDelegate::TGridDelegate;

protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
  {
    // The base call comes first because it fills the option, including the text and alignment
    // replaced below for amounts.
    TGridDelegate::initStyleOption(option, index);
    // The cast is unchecked, so this delegate fits only a view set directly on a TDbDatasetModel;
    // a proxy model in between would break it.
    const auto *m = static_cast<const TDbDatasetModel *>(index.model());
    if (m->ColumnField(index.column()) == QLatin1String("amount") && !index.data().isNull()) {
      option->text = GridAmountText(index.data());
      option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
  }
};

} // namespace

TfrmDokProp::TfrmDokProp(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmDokProp"));
  setWindowTitle(QStringLiteral("Szczegóły dokumentu"));
  auto *root = new QVBoxLayout(this);
  // Two sections a row, so numbers and names have room.
  auto *top = new QGridLayout;
  root->addLayout(top);
  int sections = 0;
  // Adds one titled group of labelled values and returns its layout, so that the caller can append
  // rows of its own. Groups fill the grid left to right, two a row: with sections at 3, the fourth
  // group goes to row 1, column 1.
  auto section = [this, top,
                  &sections](const QString &title,
                             const QList<QPair<QString, QString>> &rows) -> QFormLayout * {
    auto *g = new QGroupBox(title, this);
    auto *f = new QFormLayout(g);
    for (const auto &[label, column] : rows) {
      auto *v = new QLabel(this);
      v->setObjectName(QStringLiteral("lbl_") + column);
      v->setTextInteractionFlags(Qt::TextSelectableByMouse);
      // ShowValues uses this key as the field name to read from qDoks, so a row added to a section
      // needs a column of that name in the list.
      Values.insert(column, v);
      f->addRow(label, v);
    }
    top->addWidget(g, sections / 2, sections % 2);
    ++sections;
    return f;
  };
  section(QStringLiteral("Metryka"),
          {{QStringLiteral("ID dok."), QStringLiteral("dok_id")},
           {QStringLiteral("Typ"), QStringLiteral("C_dok_typ_s")},
           {QStringLiteral("Numer"), QStringLiteral("numer")},
           {QStringLiteral("Data wystawienia"), QStringLiteral("datawyst")},
           {QStringLiteral("Data sprzedaży"), QStringLiteral("datasprz")},
           {QStringLiteral("Data dostarcz. dok."), QStringLiteral("data_dost_dok")}});
  section(QStringLiteral("Płatność"),
          {{QStringLiteral("Do zapłaty"), QStringLiteral("dozaplaty")},
           {QString(), QStringLiteral("dozaplaty_b")},
           {QStringLiteral("Pozostało"), QStringLiteral("pozdozapl")},
           {QString(), QStringLiteral("pozdozapl_b")},
           {QStringLiteral("Termin płatności"), QStringLiteral("termin")}});
  QFormLayout *k = section(QStringLiteral("Kontrahent"),
                           {{QStringLiteral("ID kontrahenta"), QStringLiteral("kontr_id")},
                            {QStringLiteral("Nazwa"), QStringLiteral("L_kontr_nazwa")},
                            {QStringLiteral("NIP"), QStringLiteral("L_kontr_nip")},
                            {QStringLiteral("Symbol"), QStringLiteral("L_kontr_symbol")}});
  btnKontr = new QPushButton(QStringLiteral("..."), this);
  btnKontr->setToolTip(QStringLiteral("Pokaż kontrahenta"));
  // Push buttons in a dialog are auto-default, so Enter could press this one. It is switched off
  // here and for the payment buttons, which leaves Enter to OK.
  btnKontr->setAutoDefault(false);
  k->addRow(QString(), btnKontr);
  section(QStringLiteral("KSeF"),
          {{QStringLiteral("Numer KSeF:"), QStringLiteral("ksef_nr")},
           {QStringLiteral("Numer refer. faktury:"), QStringLiteral("ksef_invref")},
           {QStringLiteral("Skrót (hash) faktury:"), QStringLiteral("ksef_invhash")}});

  auto *pay = new QGroupBox(QStringLiteral("Płatności"), this);
  auto *pl = new QVBoxLayout(pay);
  pl->addWidget(new QLabel(
      QStringLiteral("Suma potwierdzonych płatności powinna zrównać się z kwotą do zapłaty."),
      pay));
  grdPayments = new QTableView(pay);
  grdPayments->setObjectName(QStringLiteral("grdPayments"));
  pl->addWidget(grdPayments);
  auto *buttons = new QHBoxLayout;
  btnAdd = new QPushButton(QStringLiteral("&Dodaj płatność..."), pay);
  btnDelete = new QPushButton(QStringLiteral("&Usuń płatność..."), pay);
  btnConfirm = new QPushButton(QStringLiteral("&Potwierdź wpłatę..."), pay);
  for (QPushButton *b : {btnAdd, btnDelete, btnConfirm}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  pl->addLayout(buttons);
  root->addWidget(pay, 1);
  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(btnOK);
  root->addLayout(bottom);

  // paym_id as the second key gives payments added at the same time a fixed order.
  qPayment.SQL =
      QStringLiteral("SELECT * FROM payment WHERE doc_id = :doc_id ORDER BY added, paym_id");
  qPayment.ReadOnly = true;
  qPayment.DisplayLabels = {{QStringLiteral("paym_id"), QStringLiteral("ID")},
                            {QStringLiteral("L_paymenttype"), QStringLiteral("Forma płatności")},
                            {QStringLiteral("added"), QStringLiteral("Dodano")},
                            {QStringLiteral("amount"), QStringLiteral("Kwota")},
                            {QStringLiteral("currency"), QStringLiteral("Waluta")},
                            {QStringLiteral("confirmed"), QStringLiteral("Potwierdzono")},
                            {QStringLiteral("comments"), QStringLiteral("Uwagi")}};
  // The payment form's name is looked up by its id with a query of its own for each value
  // calculated. Without a connection the field is empty.
  qPayment.AddCalcField(QStringLiteral("L_paymenttype"), [this](const TDbDataset &d) -> QVariant {
    if (!qPayment.Connection)
      return {};
    return qPayment.Connection->ExecSQLScalar(
        QStringLiteral("select tekst from formaplatn where forma_id = :f"),
        {{QStringLiteral("f"), d.Field(QStringLiteral("paymenttype_id"))}});
  });
  for (const char *f :
       {"paymenttype_id", "user_id", "doc_id", "order_id", "kontr_id", "confirmed_by"})
    qPayment.HiddenFields.insert(QLatin1String(f));
  auto *model = new TDbDatasetModel(&qPayment, this);
  grdPayments->setModel(model);
  grdPayments->setItemDelegate(new TPaymentDelegate(grdPayments));
  // The columns are chosen on each model reset and not once here, because qPayment is not open yet
  // while the window is being built.
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    ShowGridColumns(grdPayments,
                    {QStringLiteral("paym_id"), QStringLiteral("L_paymenttype"),
                     QStringLiteral("added"), QStringLiteral("amount"), QStringLiteral("currency"),
                     QStringLiteral("confirmed"), QStringLiteral("comments")});
  });
  grdPayments->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdPayments->setSelectionMode(QAbstractItemView::SingleSelection);
  grdPayments->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdPayments->verticalHeader()->setDefaultSectionSize(18);
  grdPayments->verticalHeader()->hide();

  connect(btnAdd, &QPushButton::clicked, this, &TfrmDokProp::AddPayment);
  connect(btnConfirm, &QPushButton::clicked, this, &TfrmDokProp::ConfirmPayment);
  connect(btnDelete, &QPushButton::clicked, this, &TfrmDokProp::DeletePayment);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  // The callback is optional; with none set the button does nothing.
  connect(btnKontr, &QPushButton::clicked, this, [this] {
    if (ShowKontrahent)
      ShowKontrahent();
  });
  resize(900, 640);
}

TfrmDokProp::~TfrmDokProp() = default;

// Gives -1 when there is no list, or the list is closed or empty. A result of 0 or more therefore
// also tells the other methods that qDoks may be read.
int TfrmDokProp::DokId() const
{
  return qDoks && qDoks->Active() && !qDoks->IsEmpty()
             ? qDoks->Field(QStringLiteral("dok_id")).toInt()
             : -1;
}

// Everything is read anew on each show, so the same window can be used again after qDoks has moved
// to another document.
void TfrmDokProp::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  FCloseAfter = false;
  if (QWidget *p = parentWidget())
    move(p->geometry().center() - rect().center());
  Reload();
  // The DokId test comes first because qDoks may be null or without a row.
  const QString numer = DokId() >= 0 ? qDoks->Field(QStringLiteral("numer")).toString() : QString();
  setWindowTitle(numer.isEmpty() ? QStringLiteral("Szczegóły dokumentu") : numer);
  grdPayments->setFocus();
}

// Closes the payments however the window ends; showEvent opens them again through Reload.
void TfrmDokProp::done(int r)
{
  qPayment.Close();
  QDialog::done(r);
}

void TfrmDokProp::ShowValues()
{
  // Without a current row the labels are cleared, so values of an earlier document do not stay on
  // screen.
  const bool row = DokId() >= 0;
  for (auto it = Values.begin(); it != Values.end(); ++it) {
    const QString c = it.key();
    if (!row) {
      it.value()->clear();
      continue;
    }
    const QVariant v = qDoks->Field(c);
    // The plain amounts take their currency from waluta and the two ending in _b from waluta_b. An
    // amount of 12.5 with PLN shows as "12,50 PLN"; a null one shows nothing, not a currency code
    // alone.
    if (c == QLatin1String("dozaplaty") || c == QLatin1String("pozdozapl"))
      it.value()->setText(v.isNull() ? QString()
                                     : Money(v) + u' ' +
                                           qDoks->Field(QStringLiteral("waluta")).toString());
    else if (c == QLatin1String("dozaplaty_b") || c == QLatin1String("pozdozapl_b"))
      it.value()->setText(v.isNull() ? QString()
                                     : Money(v) + u' ' +
                                           qDoks->Field(QStringLiteral("waluta_b")).toString());
    else
      it.value()->setText(Text(v));
  }
}

void TfrmDokProp::Reload()
{
  // Closed before the checks, so that without a list or a connection the grid is empty instead of
  // showing the previous document's payments.
  qPayment.Close();
  TAppDataModule *m = AppDataModule();
  if (qDoks && qDoks->Active() && m && m->Connected()) {
    qPayment.Connection = &m->Connection();
    qPayment.Params = {{QStringLiteral("doc_id"), DokId()}};
    qPayment.DataSourceEnabled = true;
    qPayment.Open();
  }
  ShowValues();
}

// Runs Work with the current document's id and then reads everything again, whether it succeeded
// or threw. Without a data module or a document row it returns without calling Work.
void TfrmDokProp::Change(const std::function<void(TDokPayments &, int DokId)> &Work)
{
  TAppDataModule *m = AppDataModule();
  // Kept from before the work, because the refresh below may leave qDoks on another row.
  const int id = DokId();
  if (!m || id < 0)
    return;
  TDokPayments p(m->Connection(), CurrentUser().UserId());
  // Gives TDokPayments a way to add a payment form to the dictionary from its text.
  p.AddPaymentForm = [m](const QString &text) {
    // These shared dictionary datasets may not have a connection yet; one that is already set is
    // left alone.
    for (TDbDataset *d : {&m->adtFormaPlatn, &m->adtFormaPlatnL})
      if (!d->Connection)
        d->Connection = &m->Connection();
    return TFormyPlatn(&m->adtFormaPlatn, &m->adtFormaPlatnL)
        .AddPlatnosc(text, -1, -1, false, QString(), 0);
  };
  try {
    Work(p, id);
  } catch (const std::exception &e) {
    // The program's own exceptions carry their text in Message(); for others what() is read as
    // UTF-8.
    const auto *ex = dynamic_cast<const Exception *>(&e);
    MessageDlgs().bsMessageDlg(ex ? ex->Message() : QString::fromUtf8(e.what()),
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
  }
  // The list and the grid show what is stored, whatever happened.
  qDoks->Refresh();
  // This follows the refresh because both the payments' document id and the labels come from the
  // row qDoks stands on now.
  Reload();
  // Closing waits for the event loop, so that the button handler which called Change returns
  // first. With this as the timer's context, nothing runs if the window is destroyed before then.
  if (DokId() != id) {
    // The row left the filtered list.
    QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
  }
}

// Collects the answer in a TPaymentInput, from AskPayment when it is set and otherwise from
// TfrmPaymentProp, and stores it through Change. Cancelling either one changes nothing.
void TfrmDokProp::AddPayment()
{
  if (DokId() < 0)
    return;
  TPaymentInput in;
  in.Added = QDate::currentDate();
  bool ok = false;
  if (AskPayment) {
    ok = AskPayment(in);
  } else {
    TfrmPaymentProp dlg(this);
    dlg.InitiateData(QDate::currentDate(), qDoks->Field(QStringLiteral("waluta")).toString(),
                     qDoks->Field(QStringLiteral("waluta_b")).toString(), Currency());
    ok = dlg.exec() == QDialog::Accepted;
    if (ok) {
      in.FormText = dlg.cmbTypPlatn->currentText();
      in.Added = dlg.dtpData->date();
      in.Confirmed = dlg.cbxPotwierdzam->isChecked();
      in.Currency = CurrencyCodeForm(dlg.cmbWaluta->currentText());
      // The amount stays text here and is read inside Change, so that a bad one is reported the
      // same way as a failed store.
      in.Amount = dlg.edtKwota->text();
      in.Comments = dlg.mmoComments->toPlainText();
    }
  }
  if (!ok)
    return;
  // Change calls this before it returns, so the local input can be captured by reference.
  Change([&](TDokPayments &p, int id) {
    TDokPayments::TPayment pay;
    pay.FormText = in.FormText;
    pay.Added = in.Added;
    pay.Confirmed = in.Confirmed;
    pay.Currency = in.Currency;
    // Payments are in grosze: a fraction of one would leave the amount left
    // to pay off the grosz. The dialog refuses both already.
    const TFieldNumber a = ReadNumberText(in.Amount, 2);
    // Thrown before p.Add, so a refused amount stores nothing; Change catches the exception and
    // shows its text.
    if (!a.Read || !a.Value)
      throw Exception(QStringLiteral("Nieprawidłowa kwota płatności: ") + in.Amount);
    pay.Amount = *a.Value;
    pay.Comments = in.Comments;
    p.Add(id, pay);
  });
}

// Moves qPayment to the row under the grid's cursor, so that the caller can read that payment's
// fields from it. False means there is no payment, and the user has already been told.
bool TfrmDokProp::PickPayment()
{
  if (!qPayment.Active() || qPayment.IsEmpty()) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Brak płatności."), TMsgDlgType::mtInformation,
                               {TMsgDlgBtn::mbOK});
    return false;
  }
  const QModelIndex cur = grdPayments->currentIndex();
  // Without a valid cursor qPayment stays on its present row, and the command applies to that one.
  if (cur.isValid())
    qPayment.MoveTo(cur.row());
  return true;
}

// The tests run from cheap to final: a payment must exist and be unconfirmed before the user is
// asked, and only Yes goes on to the change.
void TfrmDokProp::ConfirmPayment()
{
  if (!PickPayment())
    return;
  // A payment counts as confirmed as soon as this field is not null.
  if (!qPayment.IsNull(QStringLiteral("confirmed"))) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Płatność już potwierdzona."),
                               TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
    return;
  }
  if (MessageDlgs().bsMessageDlg(
          QStringLiteral("Czy potwierdzasz że należność została uregulowana w podanej wysokości?"),
          TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;
  // The id is copied out of qPayment, which Change closes and opens again.
  const int paym = qPayment.Field(QStringLiteral("paym_id")).toInt();
  Change([paym](TDokPayments &p, int id) { p.Confirm(id, paym); });
}

// Works like ConfirmPayment, except that a confirmed payment is not turned away here.
void TfrmDokProp::DeletePayment()
{
  if (!PickPayment())
    return;
  if (MessageDlgs().bsMessageDlg(QStringLiteral("Czy na pewno chcesz usunąć wybraną płatność?"),
                                 TMsgDlgType::mtConfirmation,
                                 {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
    return;
  const int paym = qPayment.Field(QStringLiteral("paym_id")).toInt();
  Change([paym](TDokPayments &p, int id) { p.Delete(id, paym); });
}
