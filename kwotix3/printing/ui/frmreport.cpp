/*
 * Shows a prepared report in a preview window and prints pages from it. The constructor connects
 * the toolbar to the preview and hooks the report's begin, progress and end events to a progress
 * window. PrepareReport runs the report through Common, then points the preview at the finished
 * pages. While the window is shown, a timer keeps the toolbar in step with the current page.
 * PrepareUnpaidReport opens the query for unpaid documents and must fill the row count before it
 * starts the preparation.
 */
#include "printing/ui/frmreport.h"

#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"
#include "platform/dbdataset.h"
#include "printing/ui/frmreportprint.h"
#include "printing/ui/vrpreview.h"
#include "shell/messagedlg.h"
#include "shell/shelllinks.h"
#include "shell/ui/frmprogress.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

TfrmReport::TfrmReport(QWidget *parent) : QDialog(parent), Common(this)
{
  setObjectName(QStringLiteral("frmReport"));
  setWindowTitle(QStringLiteral("Raport"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  // An alias for the report held by Common, so the preview and the event handlers below all work
  // on the same object.
  vrReport1 = Common.vrReport1;
  Common.HomePage = HomePageUrl();

  auto *bar = new QToolBar(this);
  // Creates an action owned by the window and puts it on the toolbar at once, so the order of the
  // calls is the order of the buttons.
  auto action = [this, bar](const char *name, const QString &caption, int tag = 0) {
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setProperty("Tag", tag);
    bar->addAction(a);
    return a;
  };
  actFilePrint = action("actFilePrint", QStringLiteral("&Drukuj..."));
  bar->addSeparator();
  actViewPrevPage = action("actViewPrevPage", QStringLiteral("Poprzednia strona"));
  edtPageNo = new QLineEdit(bar);
  edtPageNo->setObjectName(QStringLiteral("edtPageNo"));
  // Only shows the page number; UpdateActions writes it and the user moves by the buttons or by
  // scrolling.
  edtPageNo->setReadOnly(true);
  edtPageNo->setAlignment(Qt::AlignCenter);
  edtPageNo->setMaximumWidth(50);
  bar->addWidget(edtPageNo);
  actViewNextPage = action("actViewNextPage", QStringLiteral("Następna strona"));
  bar->addSeparator();
  actViewPageWidth = action("actViewPageWidth", QStringLiteral("Szerokość strony"), 1);
  actViewOnePage = action("actViewOnePage", QStringLiteral("Jedna strona"), 2);
  actViewTwoPages = action("actViewTwoPages", QStringLiteral("Dwie strony"), 3);
  bar->addSeparator();
  actView50 = action("actView50", QStringLiteral("50 %"), 4);
  actView75 = action("actView75", QStringLiteral("75 %"), 5);
  actView100 = action("actView100", QStringLiteral("100 %"), 6);
  actView150 = action("actView150", QStringLiteral("150 %"), 7);
  actView200 = action("actView200", QStringLiteral("200 %"), 8);

  vrPreview1 = new TvrPreview(this);
  vrPreview1->setObjectName(QStringLiteral("vrPreview1"));
  vrPreview1->SetReport(vrReport1);
  vrPreview1->SetMode(mdPageWidth);
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(bar);
  lay->addWidget(vrPreview1, 1);

  connect(actFilePrint, &QAction::triggered, this, &TfrmReport::PrintExecute);
  connect(actViewPrevPage, &QAction::triggered, this, [this] {
    vrPreview1->Prev();
    // Updates the buttons at once instead of at the timer's next tick, up to 250 ms later.
    UpdateActions();
  });
  connect(actViewNextPage, &QAction::triggered, this, [this] {
    vrPreview1->Next();
    UpdateActions();
  });
  connect(actViewPageWidth, &QAction::triggered, this, [this] { vrPreview1->PageWidthMode(); });
  connect(actViewOnePage, &QAction::triggered, this, [this] { vrPreview1->OnePageMode(); });
  connect(actViewTwoPages, &QAction::triggered, this, [this] { vrPreview1->TwoPagesMode(); });
  const std::pair<QAction *, double> scales[] = {
      {actView50, 0.5}, {actView75, 0.75}, {actView100, 1}, {actView150, 1.5}, {actView200, 2}};
  for (const auto &[a, scale] : scales)
    connect(a, &QAction::triggered, this, [this, s = scale] { vrPreview1->SetScale(s); });

  // The page can move by scrolling too: the actions follow it.
  FUpdate = new QTimer(this);
  // Only sets the interval; showEvent starts the timer and done stops it.
  FUpdate->setInterval(250);
  connect(FUpdate, &QTimer::timeout, this, &TfrmReport::UpdateActions);

  // The progress window runs while the pages are prepared; its "Anuluj"
  // is seen through the events let run at each step.
  vrReport1->OnBeginDoc = [this] {
    TfrmProgress &p = ProgressWindow();
    p.show();
    p.setWindowTitle(windowTitle());
    p.lblInfo->setText(QStringLiteral("Trwa przygotowanie raportu"));
    // Lets the progress window paint before the preparation takes over the thread.
    QApplication::processEvents();
  };
  // The first argument is not used; the bar follows ReportRowCount. Taking the larger number as
  // the maximum keeps the value in range when the estimate is too low: with an estimate of 40 and
  // a count of 55 the bar shows 55 of 55.
  vrReport1->OnProgress = [this](int, int estimate) {
    TfrmProgress &p = ProgressWindow();
    p.pgbProgress->setMaximum(std::max(estimate, ReportRowCount));
    p.pgbProgress->setValue(std::min(ReportRowCount, p.pgbProgress->maximum()));
    p.pgbProgress->repaint();
    QApplication::processEvents();
    // Read after the events have run, so a click on cancel made just now is passed to the report
    // in this same step.
    vrReport1->Terminate = p.Terminated;
  };
  vrReport1->OnEndDoc = [this] {
    // Keeps the finished progress window in view for a moment; zero or less skips the wait.
    if (EndDocDelayMs > 0) {
      QEventLoop wait;
      QTimer::singleShot(EndDocDelayMs, &wait, &QEventLoop::quit);
      wait.exec();
    }
    QApplication::processEvents();
    ProgressWindow().close();
  };
}

TfrmReport::~TfrmReport() = default;

TfrmProgress &TfrmReport::ProgressWindow()
{
  // A window set in Progress takes precedence over the program's shared one.
  return Progress ? *Progress : FrmProgress();
}

// Returns true only for a complete report. A stop by the user is not an error and gives false,
// while other exceptions go on to the caller once the progress window is closed.
bool TfrmReport::PrepareReport()
{
  bool stopped = false;
  try {
    Common.PrepareReport();
  } catch (const ETerminate &) {
    stopped = true;
  } catch (...) {
    ProgressWindow().close();
    throw;
  }
  // Needed for the stopped case too, where the exception may have cut the run short before
  // OnEndDoc closed the window.
  ProgressWindow().close();
  // Set again although the report is the same object, because its pages were built anew; First
  // then moves the view to the start.
  vrPreview1->SetReport(vrReport1);
  vrPreview1->First();
  UpdateActions();
  // Terminate is checked as well, for a stop that ended the preparation without an exception.
  return !stopped && !vrReport1->Terminate;
}

void TfrmReport::UpdateActions()
{
  // Pages count from 1, so going back needs a page above 1 and going on needs one below AllPages.
  const int page = vrPreview1->Page();
  actViewPrevPage->setEnabled(page > 1);
  actViewNextPage->setEnabled(page < vrPreview1->AllPages());
  actFilePrint->setEnabled(vrReport1->Pages().Count() > 0);
  edtPageNo->setText(QString::number(page));
}

void TfrmReport::PrintExecute()
{
  TfrmReportPrint &dlg = FrmReportPrint();
  // The dialog gets the page count and returns the choice in PageList. Anything but acceptance
  // leaves without printing.
  if (dlg.ShowModalFor(vrReport1->Pages().Count(), this) != QDialog::Accepted)
    return;
  try {
    vrReport1->PrintReport(dlg.PageList(), 1);
  } catch (const std::exception &e) {
    // A failed print ends in a message, so the exception does not leave the slot and the preview
    // stays open.
    MessageDlgs().bsMessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError,
                               {TMsgDlgBtn::mbOK});
  }
}

void TfrmReport::showEvent(QShowEvent *event)
{
  if (QScreen *s = screen() ? screen() : QApplication::primaryScreen()) {
    const QRect a = s->geometry();
    // Default place: the middle half of the screen with 30 pixels free above and below. On a 1920
    // by 1080 screen this gives x 480, y 30, 960 by 1020. Loading the bounds comes after it, so
    // that saved ones win.
    setGeometry(a.x() + a.width() / 4, a.y() + 30, a.width() / 2, a.height() - 60);
  }
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this);
  UpdateActions();
  FUpdate->start();
  QDialog::showEvent(event);
}

// Accepting, rejecting and closing the dialog all pass through here. The bounds are saved before
// QDialog::done hides the window.
void TfrmReport::done(int r)
{
  FUpdate->stop();
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this);
  QDialog::done(r);
}

bool PrepareUnpaidReport(TfrmReport &Report, TDbConnection &Connection)
{
  // Without a query there is nothing to open, and the globals below stay untouched.
  if (!Report.Common.Query)
    return false;
  OpenUnpaidDocuments(*Report.Common.Query, Connection);
  ReportKind = 0;
  // Counted after the query is opened and before the preparation, because OnProgress reads this
  // number from its first step.
  ReportRowCount = Report.Common.Query->RecordCount();
  return Report.PrepareReport();
}
