#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCustomFrmDok;
class TfrmMain;

// "Wybór stron do wydruku": what of a document with an original/copy mark
// is printed (original and copy, one of them, or both marks on one sheet)
// and which pages. Every choice prints at once through the document
// window, one copy per print.
class TfrmPrintSelect : public QDialog
{
  Q_OBJECT
public:
  // Main is the window the dialog centres over (may be null).
  TfrmPrintSelect(TCustomFrmDok *FrmDok, QWidget *Main = nullptr);

  // The page list printed: the field when its check box is ticked, else
  // every page.
  QString Pages() const;

  // Runs the main window's printer set-up (the "Ustawienia drukarki" button).
  std::function<void()> OnPrinterSetup;
  // The pause between the original and the copy of "Drukuj oryginał i
  // kopię", so that printers take them as two jobs.
  int PauseBetweenPrintsMs = 500;

  QPushButton *btnAll, *btnOryginal, *btnKopia, *btnSelfCopy, *btnCancel, *Button1;
  QLabel *Label1;
  QCheckBox *cbxPrintPages, *cbxDisableCurrencyConvertOneSheet;
  QLineEdit *edtPages;

protected:
  void showEvent(QShowEvent *e) override;

private:
  void cbxPrintPagesClick();
  // Prints the modes in turn with the pause between them; closes with OK
  // when every print went out.
  void PrintModes(std::initializer_list<int> Modes);

  TCustomFrmDok *FFrmDok;
  QWidget *FMain;
};

// Shows the dialog for the main window's active document window; the
// modal result (0 without a document window).
int ShowPrintSelect(TfrmMain &Main);
// Puts the dialog on the main window's print action.
void RegisterPrintSelect(TfrmMain &Main);
