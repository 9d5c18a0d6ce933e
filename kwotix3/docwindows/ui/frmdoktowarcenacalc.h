#pragma once

#include "core/currency.h"

#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class TDateEdit;
class QLineEdit;
class QPushButton;
class TfrmKurs;

// "Przelicz cenę z innej waluty": a unit price in another currency with the
// exchange rate it is converted at; the line editor does the conversion.
class TfrmDokTowarCenaCalc : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmDokTowarCenaCalc(QWidget *parent = nullptr);

  QString WalutaDokumentu;

  // The first three letters of the currency text; "PLN" when shorter.
  QString Waluta() const;
  void SetWaluta(const QString &v);
  Currency CenaNetto() const;
  void SetCenaNetto(Currency v);
  Currency CenaBrutto() const;
  void SetCenaBrutto(Currency v);
  Currency Kurs() const;
  void SetKurs(Currency v);
  QDate DataObowiazywania() const;
  void SetDataObowiazywania(const QDate &v);
  QString NumerTabeli() const { return FNumerTabeli; }
  void SetNumerTabeli(const QString &v);
  QDate DataPublikacji() const { return FDataPublikacji; }
  void SetDataPublikacji(const QDate &v);
  bool PrintInTowar() const;
  void SetPrintInTowar(bool v);

  QComboBox *cmbWaluta;
  QLineEdit *edtCenaNetto, *edtCenaBrutto, *edtKurs, *edtTabelaWaluty;
  TDateEdit *dtpDataObowiazywania;
  QCheckBox *cbxPrintInTowar;
  QPushButton *btnPobierz, *btnEdytuj, *btnOK, *btnCancel;

  void PobierzClick();
  void EdytujClick();
  void UpdatePobierz();

public slots:
  void accept() override;
  void done(int r) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void RefreshTable();
  TfrmKurs *KursDialog();

  QString FNumerTabeli;
  QDate FDataPublikacji;
  bool FSetting = false;
  TfrmKurs *FKurs = nullptr;
};
