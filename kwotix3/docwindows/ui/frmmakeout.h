#pragma once

#include "docwindows/dokstore.h"
#include "docwindows/ksefdoctasks.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TDokKSeFBase;
class TDokument;
class TVariableList;
class TVrReportDokForm;
class TfrmMain;

// "Dokument zapisany": shown after a document was issued or stored again.
// For an e-invoice that goes to KSeF it sends the invoice, asks for its
// status or marks it as kept outside KSeF; then (or at once for other
// documents) it offers printing, e-mail and PDF, and shows the invoice's
// link and QR code.
class TfrmMakeOut : public QDialog
{
  Q_OBJECT
public:
  // FrmDok: the document window worked on; Main (may be null) runs the
  // task buttons' actions.
  TfrmMakeOut(TVrReportDokForm *FrmDok, TfrmMain *Main = nullptr, QWidget *parent = nullptr);
  ~TfrmMakeOut() override;

  // Enables the actions by the document's state.
  void UpdateActions();
  // Refused while the status is awaited.
  void reject() override;
  void RefreshKsefStatus();
  bool QueryKsefStatus();
  void actSendToKSeFExecute();
  void actDoNotSendToKSeFExecute();
  void actKSeFDokStatusExecute();
  // Writes the FA(3) XML into the document's `dokblob` row and the file,
  // in one transaction.
  void ExportKsefStream(TDokKSeFBase &Dok, const QString &FileName);

  // Whether the document is sent to KSeF from here.
  bool Sendable() const;
  bool KsefPageShown() const { return FKsefPage; }

  // The pause between the status questions; the program's runs the event
  // loop meanwhile (tests make it instant or look at the memo).
  std::function<void(int Ms)> Wait;
  // Opens the invoice's address (the link and the picture).
  std::function<void(const QString &Url)> OpenUrl;
  // Today's date (tests move it).
  std::function<QDate()> Today;

  QTabWidget *pgcMain;
  QWidget *tshKSeF, *tshTasks, *tshProgram;
  QLabel *lblHelp, *lblInvoiceLink, *imgInvoiceLink, *lblInvoiceLinkCaption;
  QPlainTextEdit *mmoKsefDokStatus;
  QCheckBox *cbxDoNotSendToKsef;
  QPushButton *btnSendToKSeF, *btnKSeFDokStatus, *btnDoNotSendToKSeF, *btnPrint, *btnEmail,
      *btnExportPDF, *btnClose;
  QAction *actSendToKSeF, *actDoNotSendToKSeF, *actKSeFDokStatus, *actPrint, *actEmail,
      *actExportPDF, *actExportHTML;

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;

private:
  TDokument *Dok() const;
  TDokKSeFBase *Ksef() const;
  TVariableList *Db() const;
  bool DbBool(const char *Name) const;
  void AddStatusLine(const QString &Line);
  // Stores the window's document again (AsSent: just sent to KSeF, stored
  // even over another user's change; WithStatus: after a status query).
  void UpdateDok(TDokStore::TAgain Mode = TDokStore::TAgain::Checked);
  // Refused when another user stored the document since the window read it.
  void CheckStoredBody();
  void SetTasksEnabled(bool On);
  void ShowInvoiceLink(bool Shown);
  void RunMainAction(const char *Name);
  // Runs a handler, showing what it raises as an error box.
  void Guarded(const std::function<void()> &Fn);

  QPointer<TVrReportDokForm> FFrmDok;
  QPointer<TfrmMain> FMain;
  bool FKsefPage = false;
  int FBusy = 0;
  // The last status question's answer held an invoice record.
  bool FLastHadInvoice = false;
};

// Shows the dialog for a document window (its main window when registered).
void ShowMakeOut(TVrReportDokForm &FrmDok);
// Puts the dialog, the print-copies dialog and the export dialog in force
// for the main window.
void RegisterIssuing(TfrmMain &Main);
