#pragma once

#include "core/currency.h"
#include "masterdata/banki.h"

#include <QDialog>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class TDateEdit;
class QInputDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TDokSprzedazy;
class TDokument;
class TfrmDokNumer;
class TfrmKurs;
class TfrmMain;
class TVariableList;
class TVrReportDokForm;

enum TKontrKind { kkNabywca, kkOdbiorca };

// One of the remarks groups: a header that opens it and the body under it.
class TUwagiGroup : public QWidget
{
  Q_OBJECT
public:
  TUwagiGroup(const QString &Name, const QString &Caption, QWidget *parent);
  QToolButton *Header;
  QWidget *Body;
  QPlainTextEdit *Memo;
  QPushButton *Add;
  bool Opened() const;
  void SetOpened(bool Open);

signals:
  void OpenedByUser();
};

// "Dane dokumentu": the header data of the document in the active document
// window. Every control writes into the document at once; the window it
// follows rebuilds its preview now or on its next tick.
class TfrmDokSet : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmDokSet(QWidget *parent = nullptr);
  ~TfrmDokSet() override;

  // The window the dialog follows (the main window's active document window
  // once registered).
  std::function<TVrReportDokForm *()> ActiveDokForm;

  TDokSprzedazy *Dok = nullptr;
  // While above 0 edits do not rebuild the preview.
  int PreventReMakeReport = 0;
  bool PreventEditNumer = false;

  // Loads the dialog from the active window's document; closes it for a
  // read-only document or when no document window is active.
  void RefreshData();
  void RefreshBankData();
  // The advances of a settlement invoice, their total and what is left.
  void RefreshRozliczeniowaData();
  // Adds an advance invoice to the settlement invoice being edited; raises
  // with the reason when it cannot be added.
  void AddZaliczka(TDokument &Document);
  void actTableNumeracjaExecute();
  // "Dane dokumentu" of a document window: shown on "Ogólne", number list
  // focused.
  void ShowForDokument();

  TKontrKind CurrentKontrKind() const;
  int KontrID() const;
  void SetKontrID(int Value);
  QString NabEmail() const;
  void SetNabEmail(const QString &Value);
  void ShowKontr(TKontrKind Kind);
  void UpdateKontrControls();
  void UpdateControls();
  void UpdateZaplaconoControls();
  void ShowKurs();

  // Runs work with rebuilds held back; when the counter comes back to 0
  // (also after an exception) the preview is rebuilt once.
  void Batch(const std::function<void()> &Work);

  QTabWidget *pgcMain;
  QWidget *tshKorekta, *tshZalRozl, *tshOgolne, *tshVAT, *tshNabywca, *tshPlatnosc, *tshUwagi,
      *tshUmowa;

  // "Ogólne"
  QComboBox *cmbNumer;
  QToolButton *btnNumerTable, *btnNumerEdit;
  QLineEdit *edtMiejsceWyst, *edtWaluta, *edtKurs, *edtTabelaWaluty, *edtNumerZamow;
  TDateEdit *dtpDataWyst, *dtpDataSprz, *dtpDataSprzKonc;
  QCheckBox *cbxSprzedazCiagla;
  QLabel *lblDataSprz, *lblOd, *lblDo, *lblTabelaWaluty;
  QPushButton *btnEdytujKurs, *btnWarunki;
  QToolButton *btnPobierzKurs;
  QAction *actEdytujKurs, *actPobierzKurs, *actPobierzWgDatyWyst, *actPobierzWgDatySprz,
      *actPoprawNumer, *actTableNumeracja, *actClose;

  // "Nabywca"
  QToolButton *btnNabOdb;
  QLabel *lblKontrID;
  QPlainTextEdit *mmoKontrName, *mmoKontrAddress;
  QComboBox *cmbKontrKraj, *cmbTypRabatu, *cmbRola;
  QLineEdit *edtKontrNIP, *edtKontrRabat;
  QAction *actNipCheck, *actPobierzKontr;
  QCheckBox *cbxJST, *cbxGrupaVAT;
  QPushButton *btnClear, *btnInsert;
  // 0 neutral, 1 valid, 2 invalid.
  int NipState() const { return FNipState; }

  // "Płatność"
  QComboBox *cmbFormaPlatnosci1, *cmbBank, *cmbBankB;
  QLineEdit *edtFormaPlatnosci2, *edtZaplaconoA, *edtZaplaconoB, *edtWystawil, *edtOdebral;
  QLabel *lblFormaPlatnosci2, *lblTerminDni, *lblZaplaconoA, *lblZaplaconoB, *lblBank;
  QCheckBox *cbxTermin, *cbxZaplaconoA, *cbxZaplaconoB;
  QSpinBox *edtTermin; // its arrows are the term's up-down
  TDateEdit *dtpTermin;
  QAction *actWybierzKontoA, *actWybierzKontoB;
  QToolButton *btnWybierzKontoA, *btnWybierzKontoB;
  TBankItems BankItems, BankItemsB;

  // "Uwagi", "Umowa"
  TUwagiGroup *gbxUwagiSp, *gbxUwagi, *gbxUwagiStale;
  QPlainTextEdit *mmoUwagiSp, *mmoUwagi, *mmoStalaUwaga, *mmoTekstUmowy;
  QLineEdit *edtNaglUmowy;
  QAction *actAddUmowa;

  // "VAT"
  QComboBox *cmbProceduraMarzy, *cmbPodstawaZwoln;
  QLabel *lblProceduraMarzy, *lblPodstawaZwoln, *lblPodstawaZwolnSzcz;
  QLineEdit *edtPodstawaZwoln;
  QAction *actPodstZwolnienia;
  QPushButton *btnPodstZwolnienia;
  QCheckBox *cbxOdCenBrutto, *cbxPodatekJakoSuma, *cbxDwieWaluty, *cbxReverseCharge,
      *cbxSprzedazWysylkowa, *cbxMechPodzielPlatn, *cbxPowiazaniaNabSprz, *cbxVatInfo,
      *cbxUslugiElektroniczne;

  // "Korekta", "Zaliczka"
  QComboBox *cmbTypKorekty;
  QPlainTextEdit *mmoPrzyczynaKorekty;
  QLabel *lblWielkoscZaliczki;
  QLineEdit *edtWielkoscZaliczki, *edtLacznaKwotaZaliczek;
  QListWidget *lbxZaliczki;
  QAction *actDodajDok;
  QPushButton *btnDodajDok;

  QInputDialog *dlgInputNumerDok;
  TfrmDokNumer *frmDokNumer;
  TfrmKurs *frmKurs;

  // The choosers (the program's dictionary windows by default); each shows
  // its window modally and gives the chosen row, or false.
  std::function<bool(int KontrId, QVariantMap &Row)> ChooseKontrahent;
  std::function<bool(int Typ, QString &Tekst, QString &Symbol)> ChooseUwaga;
  std::function<bool(int BankId, int &Chosen)> ChooseBank;
  std::function<void()> ShowNumeracja;
  // The documents table on one buyer's advance invoices; each document
  // chosen there is handed to Add (the table reports those that fail).
  std::function<void(int KontrId, const std::function<void(TDokument &)> &Add)> ChooseZaliczki;

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool event(QEvent *event) override;

private:
  QWidget *MakeOgolne();
  QWidget *MakeNabywca();
  QWidget *MakePlatnosc();
  QWidget *MakeUwagi();
  QWidget *MakeUmowa();
  QWidget *MakeVat();
  QWidget *MakeKorekta();
  QWidget *MakeZaliczka();
  void ReMake();
  // A text or date field that writes its document property on every change.
  void OnText(QLineEdit *Edit, void (TDokSprzedazy::*Set)(const QString &), bool Rebuild);
  void OnDate(TDateEdit *Edit, void (TDokSprzedazy::*Set)(const QDate &), bool Rebuild);
  // Runs a user's edit, telling a failure in an error box.
  void Guard(const std::function<void()> &Work);
  TVariableList *Db() const;
  TVariableList *Forms() const;

  // Ogólne
  void dtpDataWystChange();
  void cbxSprzedazCiaglaClick();
  // A sale date (End: the period's end) edited; the fields then show both
  // dates as the document holds them.
  void SalePeriodEdited(bool End);
  void ShowSalePeriod();
  void PobierzKurs(int WgDaty);
  void UpdatePobierzHint();
  // Nabywca
  void FlagClick(QCheckBox *Box);
  void btnClearClick();
  void actPobierzKontrExecute();
  void CheckNip();
  void SetNipState(int State, const QString &Hint);
  void SelectCountry(const QString &Code);
  // Płatność
  void FormaPlatnosciChosen();
  void cbxTerminClick();
  void edtTerminChange();
  // The term of a payment form or a buyer, whole: the due date is the issue
  // date and Days; a term of 0 unticks the term when TickOff. A due date no
  // field holds is refused in a box, and nothing changes (false).
  bool SetTerminDays(qint64 Days, bool TickOff);
  // The days field's range and value from the document's dates.
  void ShowTermin();
  void dtpTerminChange();
  void ZaplaconoClick(bool B);
  void ZaplaconoEdit(bool B, std::optional<Currency> Value);
  // Shows a paid amount the program set and writes it as typing it would.
  void ShowZaplacono(bool B, Currency Value);
  // A paid-in-full amount shown as the amount due now, which issuing
  // records as paid: run after every change of the document.
  void ShowPaidInFull();
  void BankSelected(bool B);
  void WybierzKonto(bool B);
  void LoadPlatnosc();
  // Uwagi
  void OpenUwagiGroup(TUwagiGroup *Group, bool Store);
  void AddUwaga(QPlainTextEdit *Memo, int Typ);
  void actAddUmowaExecute();
  // VAT, Korekta, Zaliczka: loaded with the other tabs, then what loading
  // leaves in the document and the settings.
  void LoadVatTabs();
  void ApplyVatLoadEffects(int ShownProcedura);
  void UpdateVatControls();
  void cmbPodstawaZwolnClick();
  void cbxVatInfoClick();
  void actDodajDokExecute();
  // Number
  void FillNumerCombo();
  void cmbNumerClick();
  void actPoprawNumerExecute();

  // Open while a window the dialog showed itself is on top; coming back
  // from it is no switch of documents.
  struct TModalScope
  {
    explicit TModalScope(int &Depth) : FDepth(Depth) { ++FDepth; }
    ~TModalScope() { --FDepth; }
    int &FDepth;
  };
  int FModal = 0;
  // The shown document's window telling of its changes.
  QMetaObject::Connection FDokChanged;
  bool FNumerFilled = false;
  bool FLoading = false;
  int FNipState = 0;
};

// Makes the dialog over the main window and puts it on the document
// windows' "Dane dokumentu", the main window's document switches, its
// numbering action and the buyer search.
TfrmDokSet *RegisterDokSet(TfrmMain &Main);
// The dialog registered for the program, or none.
TfrmDokSet *DokSetDialog();
