#pragma once

#include "printing/repsprzedaz.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class TDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class TDbDataset;
class TfrmReport;

// "Zestawienie sprzedaży": the options of the sales summary; "Pokaż raport"
// opens the document query on them and has the report window prepare and
// show the report.
class TfrmRepSprzedaz : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmRepSprzedaz(QWidget *parent = nullptr,
                           std::function<QDateTime()> Now = &QDateTime::currentDateTime);

  QRadioButton *rdbCurrentMonth, *rdbMonth, *rdbCurrentYear, *rdbUserSelect, *rdbAll;
  QComboBox *cmbMonth, *cmbCountry;
  TDateEdit *dtpFromDate, *dtpToDate;
  QLabel *lblFromDate, *lblToDate;
  QCheckBox *cbxTylkoNiezapl, *cbxWgDatySprz, *cbxDrukujStawke, *cbxCountry;
  QListWidget *lbxDokTypes, *lbxLangs;
  QPushButton *btnOK, *btnCancel;

  // The contractor to report on, -1 for all; back at -1 after each run.
  int KontrahentID = -1;
  // The window that prepares and shows the report, and the document query
  // it walks (bound to its connection); not owned.
  TfrmReport *Report = nullptr;
  TDbDataset *Query = nullptr;
  // Shows the prepared report; modal by default.
  std::function<void(TfrmReport &)> ShowReport;

  // The choices as the statement builder takes them.
  TSalesQueryOptions Options() const;
  // "Pokaż raport".
  void RunReport();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;

private:
  void UpdateControls();
  std::function<QDateTime()> FNow;
};
