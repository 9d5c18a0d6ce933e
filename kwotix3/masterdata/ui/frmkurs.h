#pragma once

#include "core/currency.h"
#include "masterdata/nbpratesclient.h"

#include <QDate>
#include <QDialog>

class TDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TDokSprzedazy;

// The exchange-rate values a document carries: its currency and issue date,
// and the rate with the table's number and date (days since 1899-12-30).
struct TDokKurs
{
  QString Waluta;
  double DataWyst = 0;
  Currency Kurs;
  QString TabelaWalut;
  double DataWaluty = 0;
};

// "Zmiana kursu": shows and edits a document's exchange rate and downloads
// it from the national bank.
class TfrmKurs : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmKurs(QWidget *parent = nullptr);

  // Fills the fields without showing the dialog; the publication date is
  // today when there is no table number.
  void UstawKontrolki(const QString &aWaluta, Currency aKurs, const QDate &aDataObow,
                      const QDate &aDataPubl, const QString &aTabela);
  // Shows the dialog for the document; OK stores the edited values.
  bool UstawKursDokumentu(TDokKurs &Dok);
  // Downloads the rate for the document (aDate 0: its issue date) without
  // showing the dialog; a failure is shown and leaves the document as it was.
  bool UstawKursDokumentuTeraz(TDokKurs &aDok, double aDate);

  // The same for a sales document: its currency, issue date, rate, table
  // number and table date.
  bool UstawKursDokumentu(TDokSprzedazy &Dok);
  bool UstawKursDokumentuTeraz(TDokSprzedazy &aDok, double aDate);
  static TDokKurs KursOf(const TDokSprzedazy &Dok);
  static void ApplyKurs(TDokSprzedazy &Dok, const TDokKurs &Kurs);

  // The document's values into the fields, and the fields into the document.
  void LoadFromDocument(const TDokKurs &Dok);
  void StoreToDocument(TDokKurs &Dok) const;
  // The table's publication date to store: the date shown, or the stored
  // one while the field shows today only for want of a table number.
  QDate DataPublikacji() const;
  // The rate of the field; raises with a Polish message for a bad number.
  Currency Kurs() const;

  TNbpRatesClient Client;

  QLabel *lblWaluta;
  QLineEdit *edtKurs;
  TDateEdit *dtpDataObowiazywania;
  QLineEdit *edtNumerTabeli;
  TDateEdit *dtpDataPublikacji;
  QLabel *lblStatus;
  QPushButton *btnPobierz;
  QLabel *URLLabel1;
  QLabel *URLLabel2;
  QPushButton *btnOk;
  QPushButton *btnCancel;

public slots:
  // Downloads the rate of the shown currency for the date of validity.
  void btnPobierzClick();

protected:
  void showEvent(QShowEvent *event) override;
  void accept() override;

private:
  static QString KursText(Currency c);
  bool FPublFallback = false;
  QDate FStoredPubl, FShownPubl;
  QString FShownTabela;
  // Runs Client's download on a thread of its own while a wait box with a
  // cancel button keeps the program's windows answering.
  Currency Download(const QString &aWaluta, double &aData, QString &aTabela);
};
