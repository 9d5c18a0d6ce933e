/*
 * Runs a modal dialog in which the user sets a document's number by hand from its parts.
 * UstawNumerDokumentu loads the parts into the fields, a change of one of them recomposes the bold
 * label through UpdateNumer, and OK writes both the parts and the label's text back to the
 * document. Dok points to the document only while that call runs, so UpdateNumer does nothing
 * outside it.
 */
#include "docwindows/ui/frmdoknumer.h"

#include "core/helpers.h"
#include "core/numbering.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/keepspin.h"
#include "documents/doksprzedazy.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfrmDokNumer::TfrmDokNumer(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("frmDokNumer"));
  setWindowTitle(QStringLiteral("Ustaw odręcznie numer dokumentu"));
  lblNumer = new QLabel(this);
  lblNumer->setObjectName(QStringLiteral("lblNumer"));
  QFont f = lblNumer->font();
  f.setBold(true);
  lblNumer->setFont(f);
  edtPrefix = new QLineEdit(this);
  edtPrefix->setObjectName(QStringLiteral("edtPrefix"));
  edtNumer = new QSpinBox(this);
  edtNumer->setObjectName(QStringLiteral("edtNumer"));
  // What is entered here; a document's number outside it is shown as held
  // (SetSpinKeeping).
  edtNumer->setRange(KMinNumerCounter, KMaxNumerCounter);
  edtFieldSize = new QSpinBox(this);
  edtFieldSize->setObjectName(QStringLiteral("edtFieldSize"));
  edtFieldSize->setRange(KMinNumerSize, KMaxNumerSize);
  NameFieldColumn(edtNumer, QStringLiteral("dokument"), QStringLiteral("num_num"),
                  QStringLiteral("a numbering counts from 1 and a field is 1 to 10 digits as "
                                 "typed; a stored value outside is shown and kept"));
  NameFieldValue(edtFieldSize, QStringLiteral("dokument:Numer@size"), 0, 2147483647, 0,
                 QStringLiteral("a numbering counts from 1 and a field is 1 to 10 digits as typed; "
                                "a stored value outside is shown and kept"));
  edtSufix = new QLineEdit(this);
  edtSufix->setObjectName(QStringLiteral("edtSufix"));
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Numer:"), lblNumer);
  form->addRow(QStringLiteral("Przedrostek"), edtPrefix);
  form->addRow(QStringLiteral("Numer bieżący"), edtNumer);
  form->addRow(QStringLiteral("Pole numeru"), edtFieldSize);
  form->addRow(QStringLiteral("Przyrostek"), edtSufix);
  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setDefault(true);
  btnAnuluj = new QPushButton(QStringLiteral("&Anuluj"), this);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnAnuluj, &QPushButton::clicked, this, &QDialog::reject);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnAnuluj);
  auto *lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(buttons);
  connect(edtPrefix, &QLineEdit::textChanged, this, &TfrmDokNumer::UpdateNumer);
  connect(edtSufix, &QLineEdit::textChanged, this, &TfrmDokNumer::UpdateNumer);
  connect(edtNumer, &QSpinBox::valueChanged, this, &TfrmDokNumer::UpdateNumer);
  connect(edtFieldSize, &QSpinBox::valueChanged, this, &TfrmDokNumer::UpdateNumer);
}

void TfrmDokNumer::UpdateNumer()
{
  if (!Dok)
    return;
  const auto *s = dynamic_cast<const TDokSprzedazy *>(Dok);
  // The date goes into the composed number: a sales document gives its issue date, another kind of
  // document today's date.
  const QDate d = s ? s->DataWyst() : QDate::currentDate();
  try {
    lblNumer->setText(FormatNumer(edtNumer->value(), edtFieldSize->value(), edtPrefix->text(),
                                  edtSufix->text(), d.startOfDay()));
  } catch (const std::exception &) {
    // The label keeps its last good text.
  }
}

int TfrmDokNumer::UstawNumerDokumentu(TDokument &ADok)
{
  Dok = &ADok;
  edtPrefix->setText(ADok.Num_prefix());
  SetSpinKeeping(edtNumer, KMinNumerCounter, KMaxNumerCounter, ADok.Num_num());
  SetSpinKeeping(edtFieldSize, KMinNumerSize, KMaxNumerSize, ADok.Num_size());
  edtSufix->setText(ADok.Num_sufix());
  // The setters above fire UpdateNumer only for parts that changed, and while later fields may
  // still hold the previous document's parts. This call composes the number once all four are
  // loaded.
  UpdateNumer();
  // The number held stays as it is until a part is edited: its parts may
  // give another text (a wider field of an older file, another month).
  if (!TextIsBlank(ADok.Numer()))
    lblNumer->setText(ADok.Numer());
  // The dialog opens 100 pixels right of and below the parent's top left corner, on each call
  // anew.
  if (QWidget *p = parentWidget())
    move(p->frameGeometry().topLeft() + QPoint(100, 100));
  const int r = exec();
  // Any other way of closing leaves the document as it was.
  if (r == QDialog::Accepted) {
    ADok.SetNum_num(edtNumer->value());
    ADok.SetNum_size(edtFieldSize->value());
    ADok.SetNum_prefix(edtPrefix->text());
    ADok.SetNum_sufix(edtSufix->text());
    ADok.SetManualNum(true);
    // The label's text is stored, not a number composed anew, so OK without an edit keeps the
    // number exactly as it was held.
    ADok.SetNumer(lblNumer->text());
    // A negative id ties the number to no numbering; TfrmDokSet then lists it as the user's own.
    ADok.SetNumerId(-1);
  }
  Dok = nullptr;
  // 1 stands for OK and 2 for everything else; actPoprawNumerExecute in TfrmDokSet compares the
  // result with 1.
  return r == QDialog::Accepted ? 1 : 2;
}
