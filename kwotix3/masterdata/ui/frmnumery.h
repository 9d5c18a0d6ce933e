#pragma once

// The numbering schemes windows. They belong with the core's numbering but
// live beside the dictionary windows, whose table window base they share.

#include "masterdata/ui/dictwindow.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TfrmNumProp;

// "Numeracja dokumentów": every numbering scheme with the number its next new
// document gets; edits, adds and deletes schemes on the data module's adtNumer.
class TfrmNumery : public TDictWindow
{
  Q_OBJECT
public:
  explicit TfrmNumery(QWidget *parent = nullptr, TDbDataset *Numer = nullptr);
  TfrmNumProp *Prop() const { return FProp; }
  void UpdateActions() override;

protected:
  void EditExecute() override;
  void AddExecute() override;
  void DeleteExecute() override;
  void EnterPressed(Qt::KeyboardModifiers Modifiers) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  TfrmNumProp *FProp;
};

// "Numeracja": the editor of the scheme row being edited or appended. Its
// controls write to the row as they change; OK posts it, "Anuluj" cancels.
class TfrmNumProp : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmNumProp(QWidget *parent = nullptr);
  // Shows the editor modally over a row already in editing; true on OK.
  bool Execute(TDbDataset &Numer);

  // While the window is not shown the two spin boxes leave the row alone.
  bool PreventDbChange = true;
  // The user typed on the advanced page since the current number last changed.
  bool AdvancedEdited = false;
  // The user changed a field of the row since the window was shown.
  bool FRowEdited = false;
  // The last numbered month becomes the current one (its counter of the
  // month before is dropped), unless it already is.
  void MoveLastMonthToNow();

  QTabWidget *pcMain;
  QLineEdit *edtSymbol, *edtPrefix, *edtSufix;
  QPlainTextEdit *mmoOpis;
  QSpinBox *sedSize, *sedNumer;
  QCheckBox *cbxResetMonth, *cbxResetYear;
  QLabel *lblID, *lblPrzyklad, *lblID2;
  QLineEdit *edtLastMonth, *edtLastYear, *edtLastMonthNum;
  QPushButton *btnOK, *btnAnuluj;

public slots:
  void accept() override;
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void SetField(const QString &Name, const QVariant &Value);
  void ShowRow();
  void ShowComputed();
  void ShowAdvanced();
  TDbDataset *FNumer = nullptr;
  bool FFilling = false;
};
