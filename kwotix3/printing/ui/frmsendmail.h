#pragma once

#include "core/rememberedchoices.h"
#include "printing/mailmessage.h"
#include "printing/smtpclient.h"

#include <QDialog>
#include <QStringList>

#include <QUrl>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TCustomFrmDok;
class TDokSprzedazy;
class TfrmMain;
class TVariableList;

// "Wyślij dokument": the active sales document sent to its buyer as an
// e-mail with the document attached as PDF or HTML.
class TfrmSendMail : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmSendMail(QWidget *parent = nullptr);

  // The whole exchange for the document of a window, modal: the form, the
  // contractor's address, the attachment, "message.eml", the send and its
  // report. False when cancelled; raises when rendering, saving or sending
  // fails (the attachment file is removed in every case).
  bool SendMessage(TCustomFrmDok &ADocWindow);

  // The print mode of the attachment by the form's choices.
  int GetSendPrintMode() const;
  // The message as the form stands (without the attachment).
  TMailMessage Message() const;

  // Where the mail settings live (the program's DbMain by default).
  std::function<TVariableList *()> DbSettings;
  // Opens a file's address with the system's program (preview).
  std::function<void(const QUrl &Url)> OpenUrl;
  // The settings dialog on its mail page.
  std::function<void()> OpenSettings;
  // The HTML page of a document in a print mode (MakeHtmlDocument).
  std::function<QStringList(TDokSprzedazy &Dok, int PrintMode)> HtmlDocument;
  // A CA file trusted besides the system's (tests).
  QString CaFile;

  TDokSprzedazy *Dok = nullptr;
  QLineEdit *edtTo, *edtToName, *edtCopyTo, *edtCopyToName, *edtSubject;
  QPlainTextEdit *mmoBody;
  QCheckBox *cbxSendCopy, *cbxDispositionNotification, *cbxDisableCurrencyConvert;
  QGroupBox *rdgFileFormat, *rdgOrigCopy;
  QButtonGroup *FileFormats, *OrigCopy;
  QLabel *lblDocument;
  QPushButton *btnPreview, *btnSettings, *btnOK, *btnCancel;

  void accept() override;

private:
  void FillForm();
  void RememberChoices();
  // The attachment's format and the print mode as RememberChoices stores them.
  QString AttachmentFormatChoice() const;
  int PrintModeChoice() const;
  TRememberedChoices FChoices;
  void cbxSendCopyClick();
  void btnPreviewClick();
  // Renders the attachment into a file named by a prefix; returns its path.
  QString MakeAttachment(const QString &Prefix, int PrintMode);
  TVariableList *Db() const;
  QString DbString(const char *Name) const;

  TCustomFrmDok *FWindow = nullptr;
  TMailAddress FRecipient;
};

// The window of the run (made on first use, owned by the main window) on
// the main window's mail action.
void RegisterSendMail(TfrmMain &Main);
