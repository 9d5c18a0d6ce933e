#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

// Asks which pages of a prepared report to print. On OK the caller prints
// the list in edtPages, one copy.
class TfrmReportPrint : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmReportPrint(QWidget *parent = nullptr);

  QCheckBox *cbxPrintPages = nullptr;
  QLineEdit *edtPages = nullptr;
  QPushButton *btnPrint = nullptr;
  QPushButton *btnCancel = nullptr;
  QPushButton *Button1 = nullptr; // printer set-up

  // Runs the main window's printer set-up action; replaced by tests.
  std::function<void()> PrinterSetup;

  // Fills the dialog for a report of PageCount pages and shows it modally,
  // centred over the report window.
  int ShowModalFor(int PageCount, QWidget *ReportWindow);
  // The same filling without showing, for a caller that shows it itself.
  void Prepare(int PageCount);
  // The page list to print: always the field's text.
  QString PageList() const;

protected:
  void showEvent(QShowEvent *event) override;
};

// The one instance of the run, made on first use and freed with the
// application object.
TfrmReportPrint &FrmReportPrint();
