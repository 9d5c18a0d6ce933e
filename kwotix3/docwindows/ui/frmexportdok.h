#pragma once

#include "core/rememberedchoices.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class TDokSprzedazy;
class TVariableList;
class TfrmMain;

// "Eksportuj dokument": where and how a document is written as a file (PDF
// or HTML): the path, the mark the file carries, currency conversion,
// opening the file afterwards and the confirmation.
class TfrmExportDok : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmExportDok(QWidget *Main = nullptr);

  // Set by the caller before showing.
  QString FileType = QStringLiteral("PDF");
  TDokSprzedazy *Dok = nullptr;
  // The result: the print mode to export with.
  int PrintMode = 3;
  // Database settings (DbMain by default).
  TVariableList *Db = nullptr;

  // Whether the document shows the "oryginał/kopia" mark.
  bool ShowsMark() const;
  QString FilePath() const;
  // The file name proposed for the document.
  QString ProposedName() const;

  // The browse button's save dialog (tests answer it).
  std::function<QString(const QString &Dir, const QString &Filter)> SaveFileName;

  QLineEdit *edtFilePath;
  QPushButton *btnBrowse, *btnOK, *btnCancel;
  QGroupBox *rgPrintMode;
  QRadioButton *rbOryginal, *rbKopia, *rbOrygKopia;
  QCheckBox *cbxDisableCurrencyConvert, *cbxOpenFile, *cbxDoNotConfirm;

  void accept() override;
  void done(int r) override;

protected:
  void showEvent(QShowEvent *e) override;

private:
  int RadioChoice() const;
  void Browse();
  QString Str(const char *Name) const;
  bool Bool(const char *Name) const;
  QWidget *FMain;
  TRememberedChoices FChoices;
};

// Puts the dialog on the main window's export action.
void RegisterExportDok(TfrmMain &Main);
