#pragma once

#include "printing/reportcommon.h"

#include <QDialog>

class QAction;
class QLineEdit;
class QTimer;
class TfrmProgress;
class TvrPreview;

// The window the reports are shown in ("Raport"): the pages of the last
// prepared report with paging, zoom and printing.
class TfrmReport : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmReport(QWidget *parent = nullptr);
  ~TfrmReport() override;

  // The report, its sources and the accumulators.
  TReportCommon Common;
  TvrReport *vrReport1;
  TvrPreview *vrPreview1;
  QLineEdit *edtPageNo;
  QAction *actFilePrint, *actViewPrevPage, *actViewNextPage, *actViewPageWidth, *actViewOnePage,
      *actViewTwoPages, *actView50, *actView75, *actView100, *actView150, *actView200;

  // Prepares the report of ReportKind while the progress window runs.
  // False when the user stopped it (the window is then not to be shown);
  // other errors propagate after the progress window has closed.
  bool PrepareReport();

  // The progress window used (the program's one by default) and the pause
  // after the last page before it closes.
  TfrmProgress *Progress = nullptr;
  int EndDocDelayMs = 300;

  // What the paging actions and the page box show now.
  void UpdateActions();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;

private:
  void PrintExecute();
  TfrmProgress &ProgressWindow();
  QTimer *FUpdate;
};

// Prepares the unpaid-documents report on the document query of the
// report's sources; false when the user stopped it.
bool PrepareUnpaidReport(TfrmReport &Report, TDbConnection &Connection);
