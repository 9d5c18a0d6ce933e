#pragma once

#include "core/currency.h"

#include <QDate>
#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class TDbDataset;
class TDokSprzedazy;
class TfrmDokTowarCenaCalc;
class TfrmTowary;
class TTowar;
class TVariableList;

// "Dodaj towar" / "Zmień towar": one goods or service line of a document,
// typed by hand or taken from the goods catalogue with one of its prices.
// The caller reads the fields after OK; nothing is written to the line here.
class TfrmDokTowar : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmDokTowar(QWidget *parent = nullptr);
  ~TfrmDokTowar() override;

  // Prepares the dialog for ATowar of ADok, or for a new line without one.
  void RefreshData(TTowar *ATowar, TDokSprzedazy *ADok);

  TTowar *Towar = nullptr;
  TDokSprzedazy *Dok = nullptr;
  bool IsBrutto = false;
  Currency Cena;
  double Ilosc = 0;
  double Rabat = 0;
  double Stawka = 0;
  int GTU = 0;
  QString PrevWaluta;
  Currency PrevKurs;
  QString PrevNumerTabeli;
  QDate PrevDataPublikacji;
  Currency PrevCena;
  bool PrevPrintInTowar = false;
  int TowStoreId = -1;
  bool NeedSearch = false;

  QLineEdit *edtID, *edtSymbol, *edtIlosc, *edtNetto, *edtBrutto, *edtRabat, *edtPKWIU, *edtWZ,
      *edtJM2;
  QLabel *lblWZ;
  QPlainTextEdit *mmoNazwa1, *mmoNazwa2;
  QCheckBox *cbxIsService;
  QComboBox *cmbJM1, *cmbStawkaVat, *cmbGTU, *cmbSearch;
  QGroupBox *grpTransl, *grpSearch;
  QToolButton *btnPrices, *btnBrowse;
  QMenu *ppmPrices;
  QPushButton *btnCalc, *btnNext, *btnOK, *btnCancel, *btnHelp;
  QAction *actGetPriceCurrencyCalc, *actNext, *actBrowseStorage, *actBrowse;
  QTimer *tmrAutoSearch;

  // The goods id in the editor (-1 for a hand-typed line).
  int TowId() const;
  // The rate of the selected entry, none selected: nullopt.
  std::optional<Currency> SelectedStawka() const;

  // The catalogue dialog ("Katalog towarów i usług") used for browsing.
  static std::function<TfrmTowary *()> &CatalogueWindow();
  // The stock browser of the warehouse; not built yet: empty, and browsing
  // falls back to the catalogue. Answers the chosen goods and store, or
  // false when nothing was chosen.
  static std::function<bool(QWidget *Parent, qint64 StartTowId, qint64 &TowId, qint64 &StoreId)> &
  StorageBrowser();
  // The per-program calculator (made on first use).
  TfrmDokTowarCenaCalc *Calc();

  // Search and prices from the catalogue.
  void SearchTick();
  void NextTowar();
  void BrowseTowar(bool Storage);
  void BuildPriceMenu();
  void ChoosePrice(qint64 CenaId);
  void ConvertForeignPrice();
  // Applies the control states after any change of goods or price.
  void UpdateControls();

public slots:
  void accept() override;
  void done(int r) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void NettoChanged();
  void BruttoChanged();
  void RateOrGtuChanged();
  void NameEdited();
  void UnitChanged(const QString &Unit);
  void SearchTextChanged(const QString &Text);
  // Takes qTowar's current row; DocCurrencyRule picks the price by the
  // document's currency, else the current price row is applied.
  void TakeTowar(bool DocCurrencyRule, int StoreId);
  void PickDocCurrencyPrice();
  bool FindTowCena(const QString &Waluta);
  void ApplyTowCena();
  void SetPriceField(bool Brutto, const QString &Text);
  void SelectStawka(Currency Rate);
  void FocusQuantity();
  bool CloseCheck();
  // Asked when the line takes out more than the goods' stock: true when the
  // stock holds it, it cannot be known, or the user takes the line anyway.
  bool StockAllows();
  void AddToMru(const QString &Text);
  TVariableList *Db() const;
  bool DbBool(const char *Name) const;
  bool DokBool(const char *Name) const;
  TDbDataset *Ceny() const;

  QObject *FCenaSender = nullptr;
  bool FLoading = false;
  bool FFillingNames = false;
  // The quantity of the line edited as the field shows it and as stored.
  struct TShownIlosc
  {
    QString Text;
    double Value;
  };
  std::optional<TShownIlosc> FShownIlosc;
  QStringList FMru;
  TfrmDokTowarCenaCalc *FCalc = nullptr;
};

// The one line editor of the program (made on first use over the main window).
TfrmDokTowar *DokTowarDialog(QWidget *Parent = nullptr);
