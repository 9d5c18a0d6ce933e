#pragma once

#include "core/helpers.h"
#include "einvoice/jpkframe.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class TDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

// The options of a documents export: file format, period, CSV layout and
// separators, currency and contractor-country filters. Created once a
// program run; keeps its choices between shows except the format and the
// currency, which every show resets. The result fields are set whenever it
// closes.
class TfrmExportDokSheet : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmExportDokSheet(QWidget *MainWindow = nullptr, std::function<QDate()> Today = {},
                              std::function<QStringList()> Currencies = {});

  // Results.
  QDate FromDate; // 1899-12-30 for the whole history
  QDate ToDate;
  bool DokContent = false;
  bool OnlyUnpayed = false;
  QString CellSeparator;
  QString LineBreakRepl;
  TDokExportFileType FileType = TDokExportFileType::ftJPKFA;
  QString DokCurrency;
  TDokExportKontrCountry KontrCountry = TDokExportKontrCountry::kcAll;

  // Handlers.
  void FormShow();
  void FormClose();
  void cmbFileFormatChange();
  void rdbCurrentMonthClick();
  void rdbCellSepOtherClick();
  void cbxWalutaClick();
  void cbxCountryClick();
  void btnHelpClick();

  QGroupBox *grpFileFormat = nullptr;
  QComboBox *cmbFileFormat = nullptr;
  QTabWidget *pgcSettings = nullptr;
  QWidget *tshRange = nullptr, *tshFormat = nullptr;
  QRadioButton *rdbAll = nullptr, *rdbCurrentMonth = nullptr, *rdbCurrentYear = nullptr,
               *rdbMonth = nullptr, *rdbUserSelect = nullptr;
  QComboBox *cmbMonth = nullptr;
  QLabel *lblFrom = nullptr, *lblTo = nullptr;
  TDateEdit *dtpFromDate = nullptr, *dtpToDate = nullptr;
  QCheckBox *cbxDokContent = nullptr, *cbxOnlyUnpayed = nullptr, *cbxWaluta = nullptr,
            *cbxCountry = nullptr;
  QComboBox *cmbWaluta = nullptr, *cmbCountry = nullptr;
  QLabel *lblCellSep = nullptr, *lblLineBreak = nullptr;
  QRadioButton *rdbCellSepSemicolon = nullptr, *rdbCellSepColon = nullptr, *rdbCellSepTab = nullptr,
               *rdbCellSepOther = nullptr;
  QLineEdit *edtCellSep = nullptr;
  QRadioButton *rdbLineBreakPreserve = nullptr, *rdbLineBreakToSpace = nullptr,
               *rdbLineBreakToColon = nullptr;
  QPushButton *btnHelp = nullptr, *bsSkinButton2 = nullptr, *bsSkinButton1 = nullptr;

  void accept() override;
  void done(int r) override;

protected:
  void showEvent(QShowEvent *e) override;

private:
  QWidget *FMainWindow;
  std::function<QDate()> FToday;
  std::function<QStringList()> FCurrencies;
};
