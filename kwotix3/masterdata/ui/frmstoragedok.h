#pragma once

#include "core/currency.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class TDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class TDokMagazynowy;
class TfrmKurs;
class TGradientPanel;
class TTowarMag;

// "Dokument magazynowy": one new warehouse document of the type set before
// showing; "&Gotowe" saves it and, once saved, the printout is shown.
class TfrmStorageDok : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmStorageDok(QWidget *parent = nullptr);
  ~TfrmStorageDok() override;

  std::unique_ptr<TDokMagazynowy> Dok;
  int MagDokTyp = 1;
  bool IsBrutto = false;
  Currency Cena;
  bool NeedSearch = false;

  // The printout of a saved document; set at start-up (the printing layer
  // lies above this one).
  static std::function<void(QWidget *Parent, TDokMagazynowy &Dok)> &ShowPrintout();
  // The goods chosen in the catalogue and in the stock browser (-1: none).
  static std::function<qint64(QWidget *Parent, qint64 StartTowId)> &ChooseFromCatalogue();
  static std::function<qint64(QWidget *Parent)> &ChooseFromStorage();
  // The contractor chosen in the contractors table: false when none was.
  static std::function<bool(QWidget *Parent, qint64 StartId)> &ChooseKontrahent();

  void ReadStorageData();

  QTabWidget *pcMain;
  QWidget *tsOgolne, *tsKontrahent, *tsTowar, *tsUwagi;
  // General.
  QComboBox *cmbStore, *cmbWaluta;
  QLabel *lblNumer;
  TDateEdit *dtpDataWyst, *dtpDataWyk;
  QLineEdit *edtDokPotw, *edtKurs, *edtTabela, *edtWystawil;
  QPushButton *btnPobierzKurs;
  // Contractor.
  QLabel *lblKontrId;
  QLineEdit *edtKontrNazwa, *edtKontrAdres, *edtKontrNIP;
  QComboBox *cmbKraj;
  QPushButton *btnKontrNowy, *btnKontrPobierz;
  // Line editor.
  TGradientPanel *pnlTowar;
  QLineEdit *edtSearch, *edtIlosc, *edtNetto, *edtBrutto, *edtPolozenie, *edtOpakowanie,
      *edtNumerSer;
  QTimer *tmrSearch;
  QLabel *lblTowId, *lblSymbol, *lblNazwa, *lblJM, *lblLp;
  QComboBox *cmbVat;
  QCheckBox *cbxDataProd, *cbxDataWazn;
  TDateEdit *dtpDataProd, *dtpDataWazn;
  QPushButton *btnNext, *btnBrowse, *btnTowSave;
  // Remarks.
  QPlainTextEdit *memUwagi;
  // Lines.
  QListWidget *lbTowary;
  QToolButton *btnTowSelect, *btnTowDelete, *btnTowUp, *btnTowDown;
  QPushButton *btnOk, *btnCancel, *btnOdloz, *btnHelp;
  // Beside the buttons while the store rules keep "Gotowe" off: why.
  QLabel *lblStoreRule;

  QAction *actPobierzKontr, *actPobierzKurs, *actPobierzTowar, *actPobierzTowarMag, *actNextTowar,
      *actTowSave, *actTowSelect, *actTowDelete, *actTowUp, *actTowDown;

  // The editor's goods item (-1: none).
  qint64 TowId() const;
  // The text of the list's line of an item (two lines).
  QString LineText(int Index) const;
  void ClearEditor();
  // The goods of the data module's goods query shown as a new line, its
  // price and rate from its first price row, however it was taken (search,
  // "Następny", catalogue, stock browser).
  void ShowTowar();
  void SetCurrency(const QString &Text);
  void StoreChanged();
  void RefreshList(int Select);

public slots:
  void accept() override;
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;

private:
  void BuildUi();
  void ShowDok();
  void ShowKontrahent();
  QString TabelaText() const;
  void LoadBilans();
  // "Gotowe" off for a store rule, said in a box and beside the buttons;
  // an empty reason turns it on again.
  void RefuseStore(const QString &Reason);
  // What the line editor shows of a goods item or of a line of the list.
  struct TEditorLine
  {
    qint64 TowId = -1;
    QString Symbol, Nazwa, JM, Ilosc;
    Currency Rate;
    bool RateKnown = false; // a goods item without a price row has none
    std::optional<Currency> Price;
    bool Brutto = false;
  };
  // The one way the editor's goods, quantity, rate and price are filled:
  // the price goes into its field as stored and the other follows.
  void ShowLine(const TEditorLine &Line);
  void SetEditorColours(bool FromList);
  Currency Rate() const;
  void NettoChanged();
  void BruttoChanged();
  void Recalc();
  void SearchTick();
  void Browse(bool Storage);
  void SaveLine();
  void SelectLine();
  void DeleteLine();
  void MoveLine(int Step);
  void NewKontrahent();
  void PobierzKontrahent();
  void PobierzKurs();
  void UpdateLineActions();
  QString ErrorText(const std::exception &e) const;

  QLineEdit *FCenaSender = nullptr;
  TfrmKurs *FKurs = nullptr; // the rate dialog's download, made when first asked
  int FLoading = 0;
  bool FSaved = false;
};

// A new warehouse document of a type in its window, shown modally; a store
// id above 0 becomes the store it starts with. The window's result.
int StorDokCreateModal(QWidget *Parent, int Typ, qint64 StoreId = 0);
