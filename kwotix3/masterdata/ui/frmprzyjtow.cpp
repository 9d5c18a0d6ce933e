/*
 * Builds up a list of received goods with their quantities and books the whole list in one call.
 * SetTowar takes one goods item and fills the id and symbol labels plus the name and unit kept in
 * the form. DodajExecute checks the typed quantity and writes a row for that item, and
 * GotoweExecute turns the rows into TPrzyjTowRow values for BookPrzyjTow. The tree widget itself
 * holds the list, so no stock is booked before the user confirms in GotoweExecute.
 */
#include "masterdata/ui/frmprzyjtow.h"

#include "core/appdatamodule.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/numbertext.h"
#include "core/ui/fieldbounds.h"
#include "masterdata/przyjtow.h"
#include "masterdata/ui/numberfield.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"
#include "shell/ui/windowplace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Exception keeps its text as ready Unicode, so that is returned unchanged; the what() bytes of
// other standard exceptions are read as UTF-8.
QString ErrorText(const std::exception &e)
{
  const auto *ke = dynamic_cast<const Exception *>(&e);
  return ke ? ke->Message() : QString::fromUtf8(e.what());
}

} // namespace

TfrmPrzyjTow::TfrmPrzyjTow(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmPrzyjTow"));
  setWindowTitle(QStringLiteral("Przyjęcie towaru"));
  setModal(false);

  lvTowary = new QTreeWidget(this);
  lvTowary->setObjectName(QStringLiteral("lvTowary"));
  lvTowary->setRootIsDecorated(false);
  lvTowary->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Towar"), QStringLiteral("JM"),
                             QStringLiteral("Ilość")});
  lvTowary->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  lvTowary->setColumnWidth(0, 60);
  lvTowary->setMinimumSize(420, 220);

  auto *idCaption = new QLabel(QStringLiteral("ID:"), this);
  idCaption->setStyleSheet(QStringLiteral("color: red"));
  lblId = new QLabel(this);
  lblId->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
  lblSymbol = new QLabel(this);
  lblSymbol->setStyleSheet(QStringLiteral("font-weight: bold"));
  edtIlosc = new QLineEdit(this);
  edtIlosc->setMinimumWidth(90);
  // A quantity holds four decimals, as the documents' quantities do.
  SetNumberField(edtIlosc, 4, true);
  NameFieldColumn(edtIlosc, QStringLiteral("towar"), QStringLiteral("ilosc"));
  btnWybierz = new QPushButton(QStringLiteral("&Wybierz..."), this);
  btnDodaj = new QPushButton(QStringLiteral("< &Dodaj"), this);
  btnUsun = new QPushButton(QStringLiteral("&Usuń"), this);
  btnWyczysc = new QPushButton(QStringLiteral("&Wyczyść"), this);
  btnUkryj = new QPushButton(QStringLiteral("&Ukryj"), this);
  btnGotowe = new QPushButton(QStringLiteral("&Gotowe"), this);
  // A push button in a QDialog is auto-default unless told otherwise, so Enter typed in the
  // quantity field would press one of these. With it off, Enter there neither adds a row nor
  // starts the booking.
  for (QPushButton *b : {btnWybierz, btnDodaj, btnUsun, btnWyczysc, btnUkryj, btnGotowe})
    b->setAutoDefault(false);

  auto *side = new QGridLayout;
  side->addWidget(idCaption, 0, 0);
  side->addWidget(lblId, 0, 1);
  side->addWidget(new QLabel(QStringLiteral("Symbol:"), this), 1, 0);
  side->addWidget(lblSymbol, 1, 1);
  side->addWidget(btnWybierz, 2, 0, 1, 2);
  auto *qty = new QLabel(QStringLiteral("Ilość\n(przyjmowane):"), this);
  qty->setBuddy(edtIlosc);
  side->addWidget(qty, 3, 0);
  side->addWidget(edtIlosc, 3, 1);
  side->addWidget(btnDodaj, 4, 0, 1, 2);
  side->setRowStretch(5, 1);

  auto *listBox = new QVBoxLayout;
  listBox->addWidget(new QLabel(QStringLiteral("Przyjmowane towary"), this));
  listBox->addWidget(lvTowary, 1);
  auto *listButtons = new QHBoxLayout;
  listButtons->addWidget(btnUsun);
  listButtons->addWidget(btnWyczysc);
  listButtons->addStretch(1);
  listBox->addLayout(listButtons);

  auto *top = new QHBoxLayout;
  top->addLayout(listBox, 1);
  top->addLayout(side);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(btnUkryj);
  bottom->addWidget(btnGotowe);
  auto *main = new QVBoxLayout(this);
  main->addLayout(top, 1);
  main->addLayout(bottom);

  connect(btnWybierz, &QPushButton::clicked, this, &TfrmPrzyjTow::WybierzExecute);
  connect(btnDodaj, &QPushButton::clicked, this, &TfrmPrzyjTow::DodajExecute);
  connect(btnUsun, &QPushButton::clicked, this, &TfrmPrzyjTow::UsunExecute);
  connect(btnWyczysc, &QPushButton::clicked, this, &TfrmPrzyjTow::WyczyscExecute);
  connect(btnUkryj, &QPushButton::clicked, this, &QDialog::close);
  connect(btnGotowe, &QPushButton::clicked, this, &TfrmPrzyjTow::GotoweExecute);
}

// Every show starts with no goods taken: the empty lblId makes DodajExecute refuse until SetTowar
// has filled it again.
void TfrmPrzyjTow::showEvent(QShowEvent *event)
{
  CenterOver(this, parentWidget());
  lblId->clear();
  lblSymbol->clear();
  TowNazwa.clear();
  TowJM.clear();
  edtIlosc->setText(QStringLiteral("1"));
  QDialog::showEvent(event);
}

// Finds the goods through the module's shared qTowar dataset and copies out what a row will need,
// so later moves of that dataset do not matter. If there is no module or no such goods, it returns
// early and the item taken before stays in place.
void TfrmPrzyjTow::SetTowar(qint64 Id)
{
  TAppDataModule *app = AppDataModule();
  if (!app)
    return;
  app->OpenTowarDatasetAndFilter(QString(), Id, -1);
  TDbDataset &q = app->qTowar;
  if (q.Eof())
    return;
  lblId->setText(q.Field(QStringLiteral("towar_id")).toString());
  lblSymbol->setText(q.Field(QStringLiteral("symbol")).toString());
  TowNazwa = q.Field(QStringLiteral("nazwa")).toString();
  TowJM = q.Field(QStringLiteral("jm")).toString();
  // The quantity of the previous item must not carry over; selecting the text lets the user type
  // straight over the 1.
  edtIlosc->setText(QStringLiteral("1"));
  edtIlosc->setFocus();
  edtIlosc->selectAll();
}

void TfrmPrzyjTow::WybierzExecute()
{
  // The caller supplies this function. Calling an empty std::function throws, so without one the
  // button does nothing.
  if (!ChooseTowar)
    return;
  try {
    // A chooser closed without a choice gives -1, which the test below drops, keeping the item
    // taken before.
    const qint64 id = ChooseTowar();
    if (id > 0)
      SetTowar(id);
  } catch (const std::exception &e) {
    MessageDlgs().bsMessageDlg(ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                               windowTitle());
  }
}

// Runs its checks in the order number, column range, goods chosen, and touches the list once all
// have passed. Goods already listed get their row overwritten, not increased: adding 2 and then 3
// of the same goods leaves a row of 3.
void TfrmPrzyjTow::DodajExecute()
{
  // Four decimals at most: "0,00004" is refused, not a row of 0, and
  // "1,23456" is refused, not 1,2346.
  const TFieldNumber read = ReadNumberField(edtIlosc, 4);
  // The 0 is a placeholder for a number that could not be read; the next test returns before it
  // can reach the range check or a row.
  const double ilosc = read.Value ? double(read.Value->ToDouble()) : 0;
  if (!read.Value) {
    // These two faults have a precise text of their own; the other faults get the general request
    // to type a number.
    const bool told =
        read.Fault == TNumberFault::TooManyDecimals || read.Fault == TNumberFault::TooLarge;
    MessageDlgs().bsMessageDlg(
        told ? NumberFaultText(read.Fault, QString::fromUtf8("Ilość"), 4)
             : QStringLiteral("Nieprawidłowa wartość w polu Ilość. Proszę wpisać liczbę."),
        TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
    edtIlosc->setFocus();
    edtIlosc->selectAll();
    return;
  }
  // The booking adds the quantity to the goods' stock: one the stock column
  // cannot hold is refused here, naming the field, not at the booking.
  if (!CheckNumberFieldFits(edtIlosc, QStringLiteral("towar"), QStringLiteral("ilosc"), ilosc,
                            QString::fromUtf8("Ilość"), windowTitle()))
    return;
  // A row without goods would only fail the booking later.
  const QString id = lblId->text();
  if (id.isEmpty()) {
    MessageDlgs().bsMessageDlg(
        QStringLiteral("Nie wybrano towaru. Proszę wybrać towar przyciskiem \"Wybierz...\"."),
        TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
    return;
  }
  // The id text in column 0 is the key of the list. Looking it up first keeps one row per goods
  // item.
  QTreeWidgetItem *row = nullptr;
  for (int i = 0; i < lvTowary->topLevelItemCount() && !row; ++i)
    if (lvTowary->topLevelItem(i)->text(0) == id)
      row = lvTowary->topLevelItem(i);
  if (!row) {
    // Constructing the item with the tree as its parent appends it there and gives the tree
    // ownership.
    row = new QTreeWidgetItem(lvTowary);
    row->setText(0, id);
  }
  row->setText(1, TowNazwa);
  row->setText(2, TowJM);
  row->setText(3, StoredNumberFieldText(ilosc));
  row->setData(3, Qt::UserRole, ilosc); // booked as read, not as shown
}

void TfrmPrzyjTow::UsunExecute()
{
  // Deleting an item also takes it out of its tree. With no current row the pointer is null and
  // the delete does nothing.
  delete lvTowary->currentItem();
}

void TfrmPrzyjTow::WyczyscExecute()
{
  lvTowary->clear();
}

// Asks first, then books all rows through one BookPrzyjTow call. The list is cleared and the
// window closed after that call has returned without an exception, so a failed booking leaves the
// rows in place for another try.
void TfrmPrzyjTow::GotoweExecute()
{
  if (MessageDlgs().bsMessageDlg(QStringLiteral("Dane zostaną wprowadzone do tabeli towarów.\n"
                                                "Czy przyjęcie towarów zostało już na pewno "
                                                "przygotowane?"),
                                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                                 windowTitle()) != mrYes)
    return;
  try {
    TAppDataModule *app = AppDataModule();
    // Thrown, not shown on the spot, so that a missing connection takes the same path as a failed
    // booking: message, return, list kept.
    if (!app || !app->Connected())
      throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
    QList<TPrzyjTowRow> rows;
    for (int i = 0; i < lvTowary->topLevelItemCount(); ++i) {
      const QTreeWidgetItem *r = lvTowary->topLevelItem(i);
      rows.append({r->text(0).toLongLong(), r->data(3, Qt::UserRole).toDouble()});
    }
    BookPrzyjTow(app->Connection(), rows);
  } catch (const std::exception &e) {
    MessageDlgs().bsMessageDlg(ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                               windowTitle());
    return;
  }
  lvTowary->clear();
  MessageDlgs().bsMessageDlg(QStringLiteral("Tabela towarów została uaktualniona."),
                             TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
  close();
}
