#pragma once

#include "docwindows/doklistfilter.h"
#include "docwindows/doklistrules.h"
#include "platform/dbdataset.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class TCustomFrmDok;
class TDokSprzedazy;
class TDokStore;
class TDokument;
class TfrmDokProp;
class TfrmGrupaPrintSel;
class TfrmKZBV_VDZI_XML_Export;
class TfrmKsefRefEdit;
class TfrmMain;
class TfrmSynMemo;

// "Tabela dokumentów": the stored documents with their filters, colours and
// the actions on the current or the selected rows.
class TfrmDokumenty2 : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmDokumenty2(TfrmMain *Main, QWidget *parent = nullptr);
  ~TfrmDokumenty2() override;

  // Set by callers before showing: the buyer the list starts with, and the
  // advance invoices only.
  int KontrID = -1;
  bool TylkoZal = false;

  // The storing operations over the main connection (null without one).
  TDokStore *Store();
  int UpdatedDokID() const;

  TDbDataset qDokumenty{QStringLiteral("qDokumenty")};
  TDokListFilter Filter;
  QComboBox *cmbSort, *cmbTyp, *cmbNabywcy, *cmbDni, *cmbRok;
  QTableView *Grid;
  QWidget *pnlSearch;
  QLabel *lblSearch;
  QLineEdit *edtSearch;
  QMenu *PopupMenu, *mnuSimilar;
  TfrmDokProp *DokProp;
  TfrmGrupaPrintSel *PrintSel;
  QAction *actOpen, *actProperties, *actKontrahent, *actDelete, *actNaviFirst, *actNaviPrior,
      *actNaviNext, *actNaviLast, *actHelp, *actCopy, *actSearch, *actSearchNow, *actTableColumns,
      *actPrint, *actSimilar, *actSimFakturaVat, *actSimFakturaWDT, *actSimFakturaEksport,
      *actSimFakturaOSS, *actSimFakturaMarza, *actSimFakturaWewn, *actSimRachunek, *actSimKosztorys,
      *actSimWZ, *actSaveToFile, *actExtractBlobToFile, *actExtractKsefBlobToFile, *actClose,
      *actEditXml, *actEditKsefRef, *actExportKZBV_VDZI_XML;
  TfrmSynMemo *SynMemo;
  TfrmKsefRefEdit *KsefRefEdit;
  TfrmKZBV_VDZI_XML_Export *KzbvExport;

  // Opens the list as showing does (nothing when it is open and nothing
  // asks for a new position).
  void OpenList();
  void ApplyFilter();
  void UpdateActions();
  // The chosen rows: the selected ones in the order they were selected, or
  // the current one.
  QList<int> ChosenRows() const;
  void MoveTo(int Row);
  void OpenSelectedDocuments();
  // Loads each chosen document into the store's loader and hands it to
  // CallBack, which copies what it needs (the next one replaces it).
  void OpenSelectedDocumentsToMemory(const std::function<void(TDokument &)> &CallBack);
  void PrintExecute();
  void DeleteExecute();
  void PropertiesExecute();
  void KontrahentExecute();
  void SimilarExecute(int DokTyp);
  void SaveToFileExecute();
  void ExtractBlobToFile(const QString &Part);
  void SearchNow();
  void ToggleSearch();
  // Maintenance over the list as filtered: each stored document compared
  // with its row, the differences logged; and the bank lines removed from
  // the seller text of the consistent ones. Both end on the last row.
  void StartTest();
  void RemoveSprzedInfo();
  // The current row's stored text in the editor; OK stores it once it loads
  // as the row's document.
  void EditXmlExecute();
  // The KSeF numbers of the current row's e-invoice corrected by hand
  // (administrators only).
  void EditKsefRefExecute();
  // One laboratory billing file for each chosen document.
  void ExportKZBV_VDZI_XMLExecute();

  // Stand-ins for the system, set by tests.
  std::function<QDate()> Today = [] { return QDate::currentDate(); };
  std::function<void(int Ms)> Wait;
  std::function<QString(const QString &Caption, const QString &Dir, const QString &Name,
                        const QString &Filter, const QString &Suffix)>
      SaveFileName;
  std::function<bool(doklist::TPrintCopySelection &Choice)> ChoosePrint;
  // Runs before each printing of a window with the print mark set.
  std::function<void(TCustomFrmDok &Window, int PrintMode)> BeforePrint;
  // Shows the editors and the export dialog (modally by default).
  std::function<int(QDialog &Dialog)> ExecDialog;

  // The KSeF settings in force.
  doklist::TKsefSettings KsefSettings() const;
  doklist::TKsefRow KsefRowAt(int Row) const;

  void done(int r) override;

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ComboChanged(QComboBox *Combo);
  void FillCombos();
  void SyncGridToDataset();
  void LoadKontrahenci();
  void SaveSettings();
  void PrintWindow(TCustomFrmDok &W, const doklist::TPrintCopySelection &S);
  // The window that shows the current row's document: its own document
  // window, else the auxiliary one (made on first use) loaded from the blob.
  TCustomFrmDok &RowWindow(QPointer<TCustomFrmDok> &Aux);
  void ExportKzbvDocument(TDokSprzedazy &Dok, const QString &Numer);
  void ShowError(const QString &Text);
  void Pause(int Ms);
  bool CurrentOpened() const;
  // The current row's document loaded into the store: the first difference
  // from its row, or the load error; empty when they agree.
  QString CheckRow();
  QString RowGuid() const;
  int RowId() const;
  // Rows First..Last read: the number column widens to the longest number
  // held, unless the layout is the user's own.
  void FitNumerColumn(int First, int Last);

  // Documents stored, changed or deleted anywhere in the program: the list
  // is read anew, at once while it is shown and no loop of this window runs
  // over its rows, else when it is shown next.
  void DocumentsChanged();
  void RereadIfStale();
  struct TRowLoop
  {
    TfrmDokumenty2 &F;
    explicit TRowLoop(TfrmDokumenty2 &f) : F(f) { ++F.FRowLoops; }
    ~TRowLoop();
  };

  TfrmMain *FMain;
  int FChangesId = 0;
  bool FListStale = false;
  int FRowLoops = 0;
  std::unique_ptr<TDokStore> FStore;
  TDbConnection *FStoreConnection = nullptr;
  TDbDatasetModel *FModel;
  int FUpdatingFilter = 0;
  QByteArray FHeaderState;
  bool FRestoringLayout = false;
  // A caller's showing (a buyer's documents, the advances chooser) fills the
  // lists with its own filter; the table's own choice (kind, buyer, period,
  // year; Kind -1 when the list was not open, so the settings give it) comes
  // back at the next showing of the table itself.
  struct TOwnFilter
  {
    int Kind = -1, Buyer = 0, Period = 0, Year = 0;
  } FOwnFilter;
  bool FCallerFilter = false;
  bool FWasDtsKontrEnabled = false;
  struct TKontr
  {
    QString Nazwa, Symbol, Nip;
  };
  QHash<qint64, TKontr> FKontr;
};

// The documents table's window, made on first use.
TfrmDokumenty2 *Dokumenty2Window();
// Registers "TfrmDokumenty2" (the main window's documents: the chosen
// documents open on Yes) and "TfrmDokumenty2.KontrID" (one buyer's documents).
void RegisterDokumentyWindows(TfrmMain &Main);
