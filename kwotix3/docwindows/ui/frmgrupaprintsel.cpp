/*
 * Asks once which sheets to print and leaves the answer in Selection. The four print buttons go
 * through Choose, which fills all three fields and accepts, so a rejected dialog leaves Selection
 * as it was.
 */
#include "docwindows/ui/frmgrupaprintsel.h"

#include <QPushButton>
#include <QVBoxLayout>

TfrmGrupaPrintSel::TfrmGrupaPrintSel(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmGrupaPrintSel"));
  setWindowTitle(QStringLiteral("Wybór stron do wydruku"));
  auto *l = new QVBoxLayout(this);
  auto button = [this, l](const QString &caption, const char *name) {
    auto *b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    // Without this, Enter would press whichever button has the focus instead of the default one.
    b->setAutoDefault(false);
    l->addWidget(b);
    return b;
  };
  btnOrigAndCopy = button(QStringLiteral("Drukuj oryginał i kopię"), "btnOrigAndCopy");
  btnOriginal = button(QStringLiteral("Tylko oryginał"), "btnOriginal");
  btnCopy = button(QStringLiteral("Tylko kopię"), "btnCopy");
  btnSelfCopy = button(QStringLiteral("Na papierze samokopiującym"), "btnSelfCopy");
  l->addSpacing(8);
  btnPrinterSetup = button(QStringLiteral("&Ustawienia drukarki..."), "btnPrinterSetup");
  btnCancel = button(QStringLiteral("&Anuluj"), "btnCancel");
  btnOrigAndCopy->setDefault(true);
  // Copies counts the copies apart from the original: true with 1 prints both, true with 0 the
  // original alone, false with 1 the copy alone.
  connect(btnOrigAndCopy, &QPushButton::clicked, this, [this] { Choose(true, false, 1); });
  connect(btnOriginal, &QPushButton::clicked, this, [this] { Choose(true, false, 0); });
  connect(btnCopy, &QPushButton::clicked, this, [this] { Choose(false, false, 1); });
  connect(btnSelfCopy, &QPushButton::clicked, this, [this] { Choose(false, true, 0); });
  connect(btnPrinterSetup, &QPushButton::clicked, this, [this] {
    if (PrinterSetup)
      PrinterSetup();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmGrupaPrintSel::Choose(bool Original, bool SelfCopy, int Copies)
{
  Selection.Original = Original;
  Selection.SelfCopy = SelfCopy;
  Selection.Copies = Copies;
  accept();
}

void TfrmGrupaPrintSel::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  // Must precede the move, which centres by rect(): with the window's centre at (500, 400), a 200
  // by 300 dialog goes to (401, 251).
  adjustSize();
  if (QWidget *p = parentWidget(); p && p->window())
    move(p->window()->geometry().center() - rect().center());
  btnOrigAndCopy->setFocus();
}
