/*
 * Lets the user choose the pages to print and returns a dialog result plus a page list; the
 * printing is left to the caller. Prepare() resets the fields for one report, ShowModalFor() adds
 * size, position and the modal run, and PageList() is read afterwards. One shared instance serves
 * the whole run, so each use has to go through Prepare() or it would show the pages of the report
 * before.
 */
#include "printing/ui/frmreportprint.h"

#include "shell/ui/frmmain.h"
#include "shell/ui/windowplace.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Triggers the first main window found that has the action; with no such window the button does
// nothing.
static void RunMainPrinterSetup()
{
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *m = qobject_cast<TfrmMain *>(w))
      if (QAction *a = m->Action(QStringLiteral("actFilePrinterSettings"))) {
        a->trigger();
        return;
      }
}

TfrmReportPrint::TfrmReportPrint(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("frmReportPrint"));
  setWindowTitle(QStringLiteral("Drukuj raport"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  PrinterSetup = RunMainPrinterSetup;

  auto *lay = new QVBoxLayout(this);
  auto *group = new QGroupBox(this);
  auto *g = new QVBoxLayout(group);
  g->addWidget(new QLabel(QStringLiteral("Numery stron"), group));
  cbxPrintPages = new QCheckBox(QStringLiteral("Wybierz numery stron"), group);
  cbxPrintPages->setObjectName(QStringLiteral("cbxPrintPages"));
  edtPages = new QLineEdit(group);
  edtPages->setObjectName(QStringLiteral("edtPages"));
  g->addWidget(cbxPrintPages);
  g->addWidget(edtPages);
  lay->addWidget(group);

  btnPrint = new QPushButton(QStringLiteral("Drukuj raport"), this);
  btnPrint->setObjectName(QStringLiteral("btnPrint"));
  btnPrint->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Anuluj wydruk"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);
  Button1 = new QPushButton(QStringLiteral("&Ustawienia drukarki..."), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setAutoDefault(false);
  auto *row = new QHBoxLayout;
  row->addWidget(Button1);
  row->addStretch();
  row->addWidget(btnPrint);
  row->addWidget(btnCancel);
  lay->addLayout(row);

  connect(cbxPrintPages, &QCheckBox::toggled, edtPages, &QLineEdit::setEnabled);
  connect(btnPrint, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button1, &QPushButton::clicked, this, [this] {
    if (PrinterSetup)
      PrinterSetup();
  });
}

void TfrmReportPrint::Prepare(int PageCount)
{
  // A count of 0 or 1 gives "1", a count of 5 gives "1-5".
  edtPages->setText(PageCount < 2 ? QStringLiteral("1") : QStringLiteral("1-%1").arg(PageCount));
  cbxPrintPages->setChecked(false);
  // Needed besides the line above: clearing a box that is already clear emits no toggled signal,
  // so the field would stay enabled after construction.
  edtPages->setEnabled(false);
  btnPrint->setFocus();
}

int TfrmReportPrint::ShowModalFor(int PageCount, QWidget *ReportWindow)
{
  Prepare(PageCount);
  adjustSize();
  CenterOver(this, ReportWindow);
  return exec();
}

void TfrmReportPrint::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  btnPrint->setFocus();
}

QString TfrmReportPrint::PageList() const
{
  // The check box is not consulted: if it was never ticked, the field still holds the full range
  // from Prepare().
  return edtPages->text();
}

TfrmReportPrint &FrmReportPrint()
{
  static TfrmReportPrint *instance = nullptr;
  if (!instance) {
    instance = new TfrmReportPrint;
    // Widgets must go before the application object does. The exchange also clears the pointer, so
    // it never refers to the deleted dialog.
    qAddPostRoutine([] { delete std::exchange(instance, nullptr); });
  }
  return *instance;
}
