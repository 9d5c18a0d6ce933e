#pragma once

#include "masterdata/ui/dictwindow.h"

class QLineEdit;
class QPlainTextEdit;
class TfrmUwagiProp;

// "Uwagi": the ready-made texts of one kind (Typ; 0 all kinds); as a chooser
// the caller reads `tekst` (and `symbol`) of the current row after OK.
class TfrmUwagi : public TDictWindow
{
  Q_OBJECT
public:
  explicit TfrmUwagi(QWidget *parent = nullptr, TDbDataset *Uwaga = nullptr);
  int Typ = 0;
  TfrmUwagiProp *Prop() const { return FProp; }

protected:
  void BeforeShow() override;
  void EditExecute() override;
  void AddExecute() override;
  void DeleteExecute() override;
  void EnterPressed(Qt::KeyboardModifiers Modifiers) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  TfrmUwagiProp *FProp;
};

// "Tekst uwagi": the short name and the text of the row being edited.
class TfrmUwagiProp : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmUwagiProp(QWidget *parent = nullptr);
  bool Execute(TDbDataset &Uwaga);
  QLineEdit *edtSymbol;
  QPlainTextEdit *mmoTekst;

public slots:
  void accept() override;
  void reject() override;

protected:
  void done(int r) override;

private:
  TDbDataset *FUwaga = nullptr;
};
