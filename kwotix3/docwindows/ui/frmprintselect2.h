#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TCustomFrmDok;
class TfrmMain;

// "Wybór stron do wydruku" for a document printed without the
// "oryginał/kopia" mark: a number of copies, all unmarked, the first one
// optionally without the conversion of foreign amounts to złoty.
class TfrmPrintSelect2 : public QDialog
{
  Q_OBJECT
public:
  // Main is the window the dialog centres over (may be null).
  TfrmPrintSelect2(TCustomFrmDok *FrmDok, QWidget *Main = nullptr);

  enum TButton { pbTwo, pbOne, pbCount };
  // The prints of a button, in order: (copies, print mode).
  static QList<QPair<int, int>> Batches(TButton Button, bool Split, int Count);

  // The page list printed: the field when its check box is ticked, else
  // every page.
  QString Pages() const;
  // The document's currency is converted on its printout (the currency box
  // can be used).
  bool ConversionApplies() const;
  // Prints one batch: the document in Mode, switched back afterwards also
  // when printing fails. False when nothing was printed.
  bool Print(int Copies, int Mode);

  std::function<void()> OnPrinterSetup;
  // Between the converted-free copy and the others, so that printers take
  // them as separate jobs.
  int PauseBetweenPrintsMs = 500;

  QPushButton *btnTwo, *btnOne, *btnCount, *Button1, *btnCancel;
  QSpinBox *edtCopies;
  QLabel *Label1;
  QCheckBox *cbxPrintPages, *cbxDisableCurrencyConvertOneSheet;
  QLineEdit *edtPages;

protected:
  void showEvent(QShowEvent *e) override;

private:
  void Run(TButton Button);

  TCustomFrmDok *FFrmDok;
  QWidget *FMain;
};

int ShowPrintSelect2(TfrmMain &Main);
// Puts the dialog on the main window's print action for documents without
// the mark.
void RegisterPrintSelect2(TfrmMain &Main);
