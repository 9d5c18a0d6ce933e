#pragma once

#include "platform/dbdataset.h"

#include <QDate>
#include <QDialog>

#include <functional>
#include <utility>

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class TDbConnection;
class TKsefClient;

// "Faktury w KSeF": the invoice metadata the console copied into
// ksef_invoices, one side at a time, filtered by period, year and kind;
// an invoice opens as XML or PDF through the console.
class TfrmKsefInvoices : public QDialog
{
  Q_OBJECT
public:
  TfrmKsefInvoices(TKsefClient &Client, TDbDataset &Query, QWidget *MainWindow);
  ~TfrmKsefInvoices() override;

  QString SubjectType = QStringLiteral("Subject1");
  // Issue-date filter; a null start means none.
  QDate FilterStartDate, FilterEndDate;
  int UpdatingFilter = 0;
  std::function<QDate()> Today = [] { return QDate::currentDate(); };
  std::function<TDbConnection *()> Connection;

  // The period (cmbDays index) and a year (0: "<Wszystko>") as dates, given
  // today; a null start is no date filter.
  static std::pair<QDate, QDate> PeriodRange(int Period, int Year, const QDate &Today);
  void SetPeriod(int Period, int YearIndex);
  // The list again, on the current row where it is still listed (else on
  // the first).
  void RefreshQuery();
  // The columns of the cmbSort choice's order, the key last.
  static QStringList SortOrder(int Sort);

  // A cell as the grid shows it (amounts as money, the kind in words) and
  // "&Kopiuj" copies it.
  QString CellText(const QModelIndex &Index) const;

  void cmbDaysChange();
  void cmbYearChange();
  void actCopyExecute();
  void actOpenXMLExecute();
  void actOpenPDFExecute();
  // "Szczegóły": every column of the current invoice, headed as in the grid.
  void actPropertiesExecute();
  // "Szukaj": the search bar shown or hidden; its button finds the text.
  void actSearchExecute();
  void actSearchNowExecute();
  // "Kolumny": which columns the grid shows.
  void actTableColumnsExecute();
  // What the toolbar offers follows the list: the details want a row,
  // searching and the columns an open list.
  void UpdateActions();

  QComboBox *cmbYear = nullptr, *cmbSort = nullptr, *cmbInvType = nullptr, *cmbDays = nullptr;
  QTableView *grKsefInvoices = nullptr;
  QAction *actOpenPDF = nullptr, *actOpenXML = nullptr, *actCopy = nullptr;
  QAction *actNaviFirst = nullptr, *actNaviPrior = nullptr, *actNaviNext = nullptr,
          *actNaviLast = nullptr;
  QAction *actProperties = nullptr, *actSearch = nullptr, *actSearchNow = nullptr,
          *actTableColumns = nullptr;
  QWidget *pnlSearch = nullptr;
  QLineEdit *edtSearch = nullptr;
  QLabel *lblSearch = nullptr;

  QPushButton *btnClose = nullptr;
  TDbDataset &Query() { return FQuery; }

  void done(int r) override;

protected:
  void showEvent(QShowEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

private:
  void FormShow();
  void FormClose();
  QString IdKey() const;
  int YearOf(int YearIndex) const;
  // Centred (a list just opened: the rows read on either side fill the
  // screen without reading more), else only brought into view.
  void ShowCurrentRow(bool Centre = false);
  void OpenList(const QVariant &Id, TDbDataset::TOpenAt Otherwise);
  // The rows the grid shows at its height, a little more.
  int ScreenRows() const;
  // The rows before the first read once the grid's top is reached; and on
  // showing a row, the rows a screen lacks on either side.
  int ReadAboveTop();
  bool FillScreen();
  bool FetchXml(QString &File);

  TKsefClient &FClient;
  TDbDataset &FQuery;
  QWidget *FMainWindow;
  TDbDatasetModel *FModel = nullptr;
  bool FShown = false;
};
