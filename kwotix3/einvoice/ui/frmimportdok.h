#pragma once

#include "einvoice/importdok.h"

#include <QDialog>

#include <functional>

class QAction;
class QIODevice;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QToolButton;

// "Importowanie dokumentów": recovers stored documents from a dBase table
// of documents; shown without being modal, it keeps its table open.
class TfrmImportDok : public QDialog
{
  Q_OBJECT
public:
  TfrmImportDok(TAppDataModule &App, QWidget *parent = nullptr);
  ~TfrmImportDok() override;

  TImportDok &Import() { return FImport; }

  // Whether a document of a GUID is open in a document window, and how a
  // stored document opens in one; the main window sets both.
  std::function<bool(const QString &Guid)> IsDocOpened;
  std::function<void(QIODevice &Stream)> CreateFrmDok;

  void btnShowClick();
  void actOpenExecute();
  void actDeleteExecute();
  void actImportExecute();
  // One rule for the three actions: a current record whose document is
  // not open in a window.
  void UpdateActions();

  QLineEdit *edtDbfFile = nullptr;
  QToolButton *btnBrowse = nullptr;
  QPushButton *btnShow = nullptr, *btnClose = nullptr;
  QTableWidget *grdDok = nullptr;
  QPlainTextEdit *mmoLog = nullptr;
  QStatusBar *stbStatus = nullptr;
  QAction *actOpen = nullptr, *actDelete = nullptr, *actImport = nullptr;

protected:
  void changeEvent(QEvent *e) override;
  void done(int r) override;

private:
  void FillGrid();
  void ShowError(const std::exception &e);
  void Run(const std::function<void()> &Work);

  TImportDok FImport;
};
