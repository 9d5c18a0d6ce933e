#pragma once

#include "core/currency.h"

#include <QDate>
#include <QDialog>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStyledItemDelegate;
class QTabWidget;
class QTableView;
class TDateEdit;
class TDbDataset;
class TfrmTowCena;
class TfrmTowNazwa;

// The currency of the document that goods are being chosen for.
struct TDokCurrency
{
  QString Waluta;
  Currency Kurs;
};

// "Dane towaru": edits the goods row of qTowar (being edited or appended by
// the caller, inside the caller's transaction) with its prices and foreign
// names; in the two price modes it shows only the price list.
class TfrmTowProp : public QDialog
{
  Q_OBJECT
public:
  // The price and name tables default to the data module's shared ones.
  explicit TfrmTowProp(QWidget *parent = nullptr, TDbDataset *Ceny = nullptr,
                       TDbDataset *Nazwy = nullptr);
  ~TfrmTowProp() override;

  TDbDataset *qTowar = nullptr;
  bool SelectCena = false;
  bool ShowCena = false;
  bool PostedIns = false;

  // Edit mode: the goods row of qTowar; QDialog::Accepted once it is stored.
  // A row being appended is edited with the dataset's filter off (restored
  // after), so that the stored row stays the one edited.
  int Execute();
  // The id the insert of the last Execute gave the new goods row; -1 when
  // it stored none (an edit, or an add cancelled).
  qint64 PostedId() const { return FPostedId; }
  // Only the prices of the goods TowarId of aQuery: choose one (on OK it is
  // the current row of the price table) or just look at them. A goods item
  // missing from the query raises.
  int ShowCenaSelect(TDbDataset &aQuery, qint64 TowarId);
  int ShowCenaView(TDbDataset &aQuery, qint64 TowarId);

  // The active document window's currency and rate (none without a document
  // window); set by the shell.
  static std::function<std::optional<TDokCurrency>()> &ActiveDokCurrency();

  TDbDataset *Ceny() const { return FCeny; }
  TDbDataset *Nazwy() const { return FNazwy; }
  TfrmTowCena *CenaDialog() const { return frmTowCena; }
  TfrmTowNazwa *NazwaDialog() const { return frmTowNazwa; }

  QTabWidget *Pages;
  QWidget *tsDane, *tsCeny, *tsTlumaczenia;
  QLineEdit *edtId, *edtSymbol, *edtPkwiu, *edtIlosc, *edtLimit;
  TDateEdit *dtpData;
  QPlainTextEdit *mmoNazwa;
  QCheckBox *cbxUsluga;
  QComboBox *cmbJm, *cmbGtu;
  QTableView *grCeny, *grNazwy;
  QLabel *lblHint;
  QPushButton *btnOk, *btnCancel, *btnHelp;
  QAction *actCenaEdit, *actCenaAdd, *actCenaDelete, *actCenaFirst, *actCenaPrior, *actCenaNext,
      *actCenaLast, *actNazwaFirst, *actNazwaPrior, *actNazwaNext, *actNazwaLast;

public slots:
  void accept() override;
  void reject() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void done(int r) override;

private:
  int ShowPrices(TDbDataset &aQuery, qint64 TowarId, bool Select);
  void Prepare(TDbDataset &Goods);
  void Finish();
  void LoadFields();
  // Writes the fields into the row; false (with the message shown) when one
  // does not read.
  bool StoreFields();
  void ApplyServiceRule();
  void PageChanged(int Index);
  void UpdateActions();
  bool OnPricesPage() const;
  void CenaEdit();
  void CenaAdd();
  void CenaDelete();
  void Move(TDbDataset *Ds, QTableView *Grid, int How);
  void SyncGrid(TDbDataset *Ds, QTableView *Grid);
  QString GoodsCaption() const;

  TDbDataset *FCeny, *FNazwy;
  TfrmTowCena *frmTowCena;
  TfrmTowNazwa *frmTowNazwa;
  QStyledItemDelegate *FPriceDelegate = nullptr;
  int FPage = 0;
  bool FPageGuard = false;
  qint64 FPostedId = -1;
  QDate FShownDate; // the day the date field showed of the stored row
  bool FLiftedFilter = false;
  // The master and data-source state of the price and name tables before
  // the dialog took them over.
  TDbDataset *FSavedMaster[2] = {nullptr, nullptr};
  bool FSavedSource[2] = {false, false};
};
