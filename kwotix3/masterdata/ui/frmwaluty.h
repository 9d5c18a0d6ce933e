#pragma once

#include "masterdata/walutytable.h"

#include <QAbstractTableModel>
#include <QDialog>

class QPushButton;
class TDbConnection;
class QTableView;
class TfrmWalProp;
class TSettingsManager;

// The grid's view of the currency table.
class TWalutyModel : public QAbstractTableModel
{
  Q_OBJECT
public:
  explicit TWalutyModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
  void SetTable(TWalutyTable *table);
  void Reload();
  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
  TWalutyTable *FTable = nullptr;
};

// "Tabela walut": lists the currencies and edits them with the dialog.
class TfrmWaluty : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmWaluty(QWidget *parent = nullptr);
  ~TfrmWaluty() override;

  // The table the window works on (the program's by default).
  void SetTable(TWalutyTable *table);
  TWalutyTable *Table() const { return FTable; }

  // Adds a currency met in a document when automatic adding is on.
  bool AddWal(const QString &NewWal, bool AutoAddOther);

  TfrmWalProp *Prop() const { return FProp; }
  QTableView *Grid;
  QPushButton *btnEdytuj, *btnDodaj, *btnUsun, *btnKopiuj, *btnPierwszy, *btnPoprzedni,
      *btnNastepny, *btnOstatni, *btnZamknij;

public slots:
  void actEdytuj();
  void actDodaj();
  void actUsun();
  void actKopiuj();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;

private:
  void UpdateActions();
  void SelectCurrent();
  TWalutyTable *FTable = nullptr;
  TWalutyModel *FModel;
  TfrmWalProp *FProp;
};

// The main window's currency action: the program's currency table is opened
// on the connection when it is not yet (and becomes the one ChangeLocales
// uses), then the window is shown modally. Without a connection a message
// says so. Returns the window's modal result.
int ShowFrmWaluty(QWidget *parent, TDbConnection &Connection);
