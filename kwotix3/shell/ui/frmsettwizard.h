#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TjsWizard;

// "Kreator ustawień": a few basic questions written into the settings. One
// window lives for the whole run; after the first showing it reopens where it
// was last closed.
class TfrmSettWizard : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmSettWizard(QWidget *parent = nullptr);

  TjsWizard *jsWizard1 = nullptr;
  QStackedWidget *Notebook = nullptr;
  QRadioButton *rbVatPayer = nullptr, *rbNoVatPayer = nullptr, *rbAutoDb = nullptr,
               *rbNoAutoDb = nullptr;
  QCheckBox *chkMP = nullptr, *chkMarza = nullptr, *chkLanguages = nullptr,
            *chkCurrencies = nullptr;
  QPushButton *btnBack = nullptr, *btnNext = nullptr, *btnCancel = nullptr;

  void LoadValues();
  void SaveValues();

protected:
  void showEvent(QShowEvent *event) override;

private:
  bool FShownOnce = false;
};
