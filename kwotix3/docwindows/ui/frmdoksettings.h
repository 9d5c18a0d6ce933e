#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class TDokSprzedazy;
class TVariableList;

// "Ustawienia dokumentu": the printout and currency switches one document
// carries in its own settings, and the seller stored in it.
class TfrmDokSettings : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmDokSettings(QWidget *parent = nullptr);

  // The document edited; kept until the next one is given.
  TDokSprzedazy *Dok = nullptr;
  // Where the seller's country is stored (the program's DbMain by default).
  std::function<TVariableList *()> DbSettings;

  // The setting behind each item of the two lists, in their order; the
  // item of DokDataZakDostAlwaysVisible is ticked when the setting is false.
  static const QStringList &CurrSettingNames();
  static const QStringList &DokSettingNames();

  QTabWidget *pgcMain;
  QListWidget *clbDokCurrSettings, *clbDokSettings;
  QComboBox *cmbSellerKraj;
  QLineEdit *edtSellerNIP;
  QPlainTextEdit *mmoSellerName, *mmoSellerAddress, *mmoSellerInfo;
  QTableWidget *vleAdvanced;
  QPushButton *btnPomoc, *btnAnuluj, *btnOK;

public slots:
  void accept() override;

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;

private:
  void LoadDok();
};
