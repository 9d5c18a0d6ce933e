#pragma once

#include "docwindows/dokloader.h"
#include "docwindows/dokprintsources.h"
#include "printing/documentprintlayout.h"
#include "shell/ui/customfrmdok.h"

#include <QList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLineEdit;
class QMenu;
class QTimer;
class QToolBar;
class TvrPreview;
class TDictWindow;
class TDokSprzedazy;
class TfrmDokSettings;
class TvrReport;
class TVariableList;

// Scale modes of a document window's preview, as stored in DefDokScaleMode.
enum TFDScaleMode { smNone, smPageWidth, smOnePage, smTwoPages };

// The document window: the document shown as its printout, rebuilt when the
// document changes, with the document's actions.
class TVrReportDokForm : public TCustomFrmDok
{
  Q_OBJECT
public:
  // A window with an empty loader; the static makers below load it.
  explicit TVrReportDokForm(QWidget *parent = nullptr);
  ~TVrReportDokForm() override;

  static TVrReportDokForm *CreateNew(int DokTyp, int AGrupID, QWidget *parent = nullptr);
  static TVrReportDokForm *CreateSimilar(TDokument &ADok, int DokTyp, QWidget *parent = nullptr);
  static TVrReportDokForm *CreateFromFile(const QString &FileName, QWidget *parent = nullptr);
  static TVrReportDokForm *CreateFromStream(QIODevice &Stream, QWidget *parent = nullptr);

  TDokLoader &DokLoader() { return *FDokLoader; }
  TDokument *Dok() const override { return FDokLoader ? FDokLoader->Dok() : nullptr; }
  TDokSprzedazy *Sales() const;

  void UpdateSettings() override;
  void ReMakeReport() override;
  void RefreshReport() override;
  void SetCaption();
  void PrevPage() override;
  void NextPage() override;
  int PagesCount() const override;
  int PageNumber() const override;
  int ScaleMode() const override;
  void SetScaleMode(int Mode) override;
  void SetScale(double Scale) override;
  double Scale() const override;
  bool IsFakturaKsef() const override;
  bool HasKsefNumber() const override;
  void SaveToFile(const QString &FileName) override;
  bool PrintReport(const QString &PageNumbers, int Copies) override;
  void PrintOnCanvas(QPainter *aCanvas, int PageNumber, int DPI) override;
  void MakePdfDocument(const QString &FileName, int PrintMode) override;

  // True when the window may close; asks for a modified document, issued or not.
  bool CloseQuery();
  // "Gotowe": issues the document, or stores it again, and shows the saved
  // dialog.
  void MakeOut();
  // While set (a dialog waits for answers written into the document), the
  // window refuses to close.
  void SetBusy(bool On) { FBusy += On ? 1 : -1; }
  bool Busy() const { return FBusy > 0; }
  // Enables the actions by the document's state.
  void UpdateActions();
  // The preview's double click as ItfDocDblClick chooses.
  void PreviewDblClick();

  // Buyer search: the contractors matching a text (literal, without letter
  // case; a number also finds that id) and taking one as buyer.
  static QList<QVariantMap> FindContractors(const QString &Text);
  void FillBuyerFromContractor(const QVariantMap &Row);
  void SearchTick();
  // One tick of the refresh timer.
  void tmrDokTimer();
  void NextBuyer();
  // The box's table button: the contractors window, positioned on the
  // buyer; its chosen row becomes the buyer.
  void ChooseBuyerFromTable();
  // Whether the window is maximized, for the next window to open alike.
  void SaveMaximizedState();
  // "Ustawienia dokumentu" for this document; OK rebuilds the printout.
  void actDokSettingsExecute();
  static TfrmDokSettings &DokSettingsDialog(QWidget *Parent);
  // "Blankiet wpłaty": the transfer-form file in the temporary folder,
  // opened with the program registered for it.
  void SaveBlankietFile();
  // Correction, settlement and similar documents, each in a new window of
  // the main window; the source stays as it is.
  void actKorektaExecute();
  void actRozliczenieExecute();
  // KindTyp 0 is "Ten sam typ", else a kind of dokderive::SimilarKinds.
  void SimilarExecute(int KindTyp);
  // The document's FA(3) file in the temporary folder, opened or checked.
  void KsefXmlExecute(bool Validate);

  TvrReport *vrReport1;
  TvrPreview *vrPreview1;
  TDokPrintSources Sources;
  QTimer *tmrDok, *tmrAutoSearch;
  QToolBar *tbrMain;
  QLineEdit *edtNabywca;
  QMenu *bsSkinPopupMenu1, *mnuSimilar;
  QAction *actOgolne, *actNabywca, *actDodajTowar, *actTowary, *actViewPrevPage, *actViewNextPage,
      *actHelp, *actMakeOut, *actKorekta, *actRozliczenie, *actSimilar, *actEmail, *actBlankiet,
      *actNext, *actKontrahenci, *actDokSettings, *actKsefShowXml, *actKsefValidateXML;
  // The similar-document kinds after "Ten sam typ", in menu order.
  QList<QAction *> SimActions;
  bool NeedSearch = false;

  // Where the window's database settings live (the program's DbMain by default).
  static std::function<TVariableList *()> &DbSettings();
  // The contractors window the box's table button shows (the program's
  // one by default) and the registry list holding MaximizeDokForm.
  static std::function<TDictWindow *()> &ContractorsWindow();
  static std::function<TVariableList *()> &RegSettings();
  // Runs an action of the document's editing dialogs that other parts of
  // the program provide (the header dialog, the lines list, the settings).
  static std::function<void(TVrReportDokForm &, const QString &ActionName)> &ActionHandler();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void AfterDokLoaded();
  void DokChanged();
  void Prepare();
  void StoreScale();
  void RunHandler(const QString &Name);
  QAction *Action(const char *Name, const QString &Caption, const QKeySequence &Key = {});
  // A new window of Typ made from this document; an error leaves no window
  // and comes back with Context before its message.
  void Derive(int Typ, const QString &Context);
  void UpdateDeriveActions();
  // Stored documents changed somewhere in the program: an issued document
  // left unchanged here takes what is stored of it (its payments, what KSeF
  // answered).
  void StoredDocumentsChanged();

  std::unique_ptr<TDokLoader> FDokLoader;
  int FChangesId = -1;
  bool FShownOnce = false;
  // The firm's settings as the document last took them (DbMainVersion).
  quint64 FSettingsTaken = 0;
  int FBusy = 0;
  bool FInRefresh = false;
  QString FLastRefreshError;
  // What the layout was last built for.
  std::optional<TPrintLayoutShape> FShape;
  QList<QVariantMap> FFound;
  int FFoundAt = -1;
};

// Puts the document windows' factory in force for the main window.
void RegisterDokWindows();
