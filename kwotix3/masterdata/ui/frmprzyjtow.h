#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// "Przyjęcie towaru": collects goods and received quantities and adds them to
// the goods' simple stock in one booking. Not modal; the list survives
// hiding and showing.
class TfrmPrzyjTow : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmPrzyjTow(QWidget *parent = nullptr);

  // Shows the goods catalogue as a chooser; the chosen goods id, or -1.
  std::function<qint64()> ChooseTowar;

  QTreeWidget *lvTowary;
  QLabel *lblId, *lblSymbol;
  QLineEdit *edtIlosc;
  QPushButton *btnWybierz, *btnDodaj, *btnUsun, *btnWyczysc, *btnUkryj, *btnGotowe;

  // Takes the goods of that id as the one being added.
  void SetTowar(qint64 Id);
  void WybierzExecute();
  void DodajExecute();
  void UsunExecute();
  void WyczyscExecute();
  void GotoweExecute();

protected:
  void showEvent(QShowEvent *event) override;

private:
  QString TowNazwa, TowJM;
};
