#pragma once

#include "docwindows/doklistrules.h"

#include <QDialog>

#include <functional>

class QPushButton;

// "Wybór stron do wydruku": one print choice for every document printed
// from the documents table.
class TfrmGrupaPrintSel : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmGrupaPrintSel(QWidget *parent = nullptr);

  doklist::TPrintCopySelection Selection;
  QPushButton *btnOrigAndCopy, *btnOriginal, *btnCopy, *btnSelfCopy, *btnPrinterSetup, *btnCancel;
  // The main window's printer set-up; the dialog stays open.
  std::function<void()> PrinterSetup;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void Choose(bool Original, bool SelfCopy, int Copies);
};
