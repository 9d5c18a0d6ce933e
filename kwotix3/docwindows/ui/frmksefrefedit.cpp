/*
 * Lets the user correct by hand the four KSeF references in a document's row, with the loaded
 * document's own values beside them for comparison. Columns() gives the order that the boxes,
 * ShownRow and the records passed to the store share, so a change to it must be made in each of
 * those places. LoadValues has to run after the pointers are set and before OK, because accept
 * compares the boxes with the row it remembered. The store gets both the new and the remembered
 * values and does the writing.
 */
#include "docwindows/ui/frmksefrefedit.h"

#include "core/columnbounds.h"
#include "core/exception.h"
#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"
#include "documents/dokksefbase.h"
#include "docwindows/dokstore.h"
#include "masterdata/ui/dialogbuttons.h"
#include "platform/dbdataset.h"
#include "shell/messagedlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The program's own exceptions carry a QString; for others the cast gives null and what() is read
// as UTF-8.
QString Message(const std::exception &e)
{
  const auto *ex = dynamic_cast<const Exception *>(&e);
  return ex ? ex->Message() : QString::fromUtf8(e.what());
}

} // namespace

const QStringList &TfrmKsefRefEdit::Columns()
{
  static const QStringList c = {QStringLiteral("ksef_nr"), QStringLiteral("ksef_invref"),
                                QStringLiteral("ksef_sesref"), QStringLiteral("ksef_invhash")};
  return c;
}

TfrmKsefRefEdit::TfrmKsefRefEdit(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmKsefRefEdit"));
  setWindowTitle(QStringLiteral("Dane KSeF dla dokumentu"));
  auto *grid = new QGridLayout;
  for (int i = 0; i < Columns().size(); ++i) {
    const QString &c = Columns()[i];
    auto *e = new QLineEdit(this);
    e->setObjectName(QStringLiteral("edt_") + c);
    SetColumnText(e, QStringLiteral("dokument"), c);
    // Room for three quarters of the column's length in the widest letter: a column of 40
    // characters gets a box at least 30 W wide. Multiplying before dividing keeps the integer
    // result from losing more than a fraction.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(
                           QString(ColumnLength(QStringLiteral("dokument"), c), u'W')) *
                       3 / 4);
    auto *v = new QLabel(this);
    v->setObjectName(QStringLiteral("lbl_") + c);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Each column takes two grid rows, the caption above the box and the document's value: index 2
    // uses rows 4 and 5.
    grid->addWidget(new QLabel(c, this), i * 2, 0, 1, 2);
    grid->addWidget(e, i * 2 + 1, 0);
    grid->addWidget(v, i * 2 + 1, 1);
    Edits.insert(c, e);
    DokValues.insert(c, v);
  }
  grid->setColumnStretch(1, 1);
  auto *ok = new QPushButton(QStringLiteral("&OK"), this);
  auto *cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &TfrmKsefRefEdit::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *lay = new QVBoxLayout(this);
  lay->addLayout(grid);
  lay->addStretch();
  lay->addLayout(buttons);
}

void TfrmKsefRefEdit::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  if (QWidget *p = parentWidget())
    move(p->window()->geometry().center() - rect().center());
  // Comes after the centring, so that bounds loaded here are not overwritten by it.
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
  Edits[Columns()[0]]->setFocus();
}

void TfrmKsefRefEdit::LoadValues()
{
  if (!qDoks || !KSeFDok)
    return;
  // Must follow the order of Columns(), since the loop below pairs the two by index.
  const QString own[] = {KSeFDok->NumerKSeF(), KSeFDok->InvoiceRefNum(), KSeFDok->SessionRefNum(),
                         KSeFDok->InvoiceHash()};
  // Emptied first, or a second call would append after the old values and accept would compare
  // with those.
  ShownRow.clear();
  for (int i = 0; i < Columns().size(); ++i) {
    ShownRow << qDoks->Field(Columns()[i]).toString();
    SetStoredText(Edits[Columns()[i]], ShownRow.last());
    DokValues[Columns()[i]]->setText(own[i]);
  }
}

// Each failed check returns without closing, so what was typed stays in the boxes.
void TfrmKsefRefEdit::accept()
{
  if (!qDoks || !KSeFDok || !Store)
    return;
  // The row and the loaded document are reached through separate pointers; different GUIDs mean
  // the numbers would go to another document.
  if (qDoks->Field(QStringLiteral("guid")).toString() != KSeFDok->GUID()) {
    MessageDlgs().bsMessageDlg(QStringLiteral("Nie można modyfikować dokumentu. GUID niezgodny."),
                               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
    return;
  }
  // A reference changed is refused, naming it, when its column cannot hold it.
  for (int i = 0; i < Columns().size(); ++i) {
    QLineEdit *e = Edits[Columns()[i]];
    // An untouched value is not measured, so a stored text that is too long does not block
    // correcting the others.
    if (e->text() == ShownRow.value(i))
      continue;
    if (const QString error =
            ColumnLengthError(QStringLiteral("dokument"), Columns()[i], e->text(), Columns()[i]);
        !error.isEmpty()) {
      MessageDlgs().bsMessageDlg(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
      e->setFocus();
      return;
    }
  }
  // The store cleans the texts as the document's reader does.
  TDokStore::TKsefRef r;
  r.NumerKSeF = Edits[Columns()[0]]->text();
  r.InvoiceRefNum = Edits[Columns()[1]]->text();
  r.SessionRefNum = Edits[Columns()[2]]->text();
  r.InvoiceHash = Edits[Columns()[3]]->text();
  // The row as it was when shown, again in the order of Columns(); the store needs it to notice a
  // change made meanwhile.
  const TDokStore::TKsefRef shown{ShownRow.value(0), ShownRow.value(1), ShownRow.value(2),
                                  ShownRow.value(3)};
  try {
    Store->UpdateKsefRef(r, shown);
  } catch (const std::exception &e) {
    // The dialog stays open for another attempt.
    MessageDlgs().bsMessageDlg(Message(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
    return;
  }
  QDialog::accept();
}

// OK, Cancel, Esc and the window's close button end here, because QDialog's accept and reject both
// call done; the bounds are therefore saved whichever way the dialog closes.
void TfrmKsefRefEdit::done(int r)
{
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this, true);
  QDialog::done(r);
}
