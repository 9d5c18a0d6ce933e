#pragma once

#include "einvoice/jpkframe.h"

#include <QDate>
#include <QDateTime>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

class TAppDataModule;
class TDokStore;
class TDokSprzedazy;
class TfrmExportDokSheet;
class TfrmProgress;
class TVariableList;
class QWidget;

// One documents export run: the options, the selection of stored sales
// documents, their checks, the CSV or JPK file written beside a run log.
// The file is written beside its name and put in place only when complete;
// a run that fails or is cancelled leaves the earlier file as it was.
class TDokExport
{
public:
  // Sheet: the options dialog kept for the program run (its choices stay);
  // none: the run makes its own.
  TDokExport(TAppDataModule &App, TDokStore &Store, TVariableList &DbMain,
             QWidget *MainWindow = nullptr, TfrmExportDokSheet *Sheet = nullptr);
  ~TDokExport();

  void ExportDocuments();

  // The dialogs and the shell, replaceable by tests.
  std::function<bool(TfrmExportDokSheet &Sheet)> ShowSheet;
  std::function<QString(const QString &Title, const QString &Filter, const QString &Proposed)>
      SaveFileName;
  std::function<QMessageBox::StandardButton(QMessageBox::Icon Icon, const QString &Title,
                                            const QString &Text,
                                            QMessageBox::StandardButtons Buttons)>
      MessageDlg;
  // The settings dialog; false when it was cancelled.
  std::function<bool()> EditSettings;
  std::function<void(const QString &Path)> OpenWithShell;
  // Called after each document written (tests press "Anuluj" there).
  std::function<void(int DocCount)> AfterDocument;
  std::function<QDate()> Today = [] { return QDate::currentDate(); };
  // The creation time a JPK file states.
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
  TfrmProgress *Progress = nullptr;
  QString DataFolder;
  QString SystemName = QStringLiteral("Kwotix 3");
  QString SystemVersion;
  QString MainCaption = QStringLiteral("Kwotix 3");

  TfrmExportDokSheet &Sheet();

private:
  struct TRun;
  // The settings' fields the file needs and lacks, each named as the
  // settings dialog names it.
  QStringList SellerDataMissing(TDokExportFileType Type) const;
  QString Setting(const char *Name) const;
  TJPKSeller Seller() const;

  TAppDataModule &FApp;
  TDokStore &FStore;
  TVariableList &FDbMain;
  QWidget *FMainWindow;
  std::unique_ptr<TfrmExportDokSheet> FOwnSheet;
  TfrmExportDokSheet *FSheet;
};
