#pragma once

#include "printing/vrdataset.h"
#include "printing/vrpreviewlink.h"
#include "printing/vrprinter.h"
#include "printing/vrtypes.h"
#include "printing/vrvariables.h"
#include "printing/vrview.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TvrReport;
class TvrPage;
struct TvrKeptBand;
struct TvrKeptRecord;
struct TvrRetained;

// A horizontal strip of a given type holding views.
class TvrBand
{
public:
  TvrBand(TvrReport *AParent, TBandType ATyp);

  TBandType Typ() const { return FTyp; }
  TvrViews &Views() { return FViews; }
  const TvrViews &Views() const { return FViews; }
  TvrReport *Parent() const { return FParent; }

  double Height = 0;
  bool Stretcheable = false;
  int Level = 0;
  double MarginTop = 0;
  double MarginBottom = 0;
  bool NewPageAfter = false;
  bool OnFirstPage = false;
  bool OnLastPage = false;
  bool BandRepeatHeader = false;
  bool StickWithNext = false;

  // Height found by the last calculation.
  double CalculatedHeight() const { return FCalcHeight; }
  double CalculateHeight();
  // The height a view takes on the page before a stretchable band
  // stretches its memos down to its bottom; a view pushed under it starts
  // there.
  double PlacedHeight(const TvrView &V) const;

private:
  friend class TvrReport;
  TvrReport *FParent;
  TBandType FTyp;
  TvrViews FViews;
  double FCalcHeight = 0;
};

// The bands of a report, in the order the layout walks them.
class TvrBands
{
public:
  explicit TvrBands(TvrReport *AParent) : FParent(AParent) {}
  TvrBand *NewBand(TBandType aTyp, double aHeight, bool aStretcheable);
  // Removing bands takes the report's prepared pages out of sight: their
  // copies name the bands that placed them.
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  int IndexOf(const TvrBand *ABand) const;
  TvrBand *Items(int Index) const { return FItems.at(Index).get(); }
  // Removes the band from the list and hands it to the caller.
  std::unique_ptr<TvrBand> Delete(int Index);
  // The band that follows in the layout sense (sticky bands).
  TvrBand *NextTo(const TvrBand *ABand) const;
  // The band right after it in the list, nullptr at the end.
  TvrBand *After(const TvrBand *ABand) const;

private:
  TvrReport *FParent;
  std::vector<std::unique_ptr<TvrBand>> FItems;
};

// A prepared page: absolutely placed copies of views.
class TvrPage
{
public:
  explicit TvrPage(TvrReport *AParent) : FParent(AParent) {}
  TvrViews &Views() { return FViews; }
  const TvrViews &Views() const { return FViews; }
  TvrReport *Parent() const { return FParent; }
  double CurPos = 0;
  double BottomRsrvd = 0;
  double LastMargin = 0;
  // The room its page-level bands and repeated headers left.
  double FreshRoom = 0;

private:
  TvrReport *FParent;
  TvrViews FViews;
};

class TvrPages
{
public:
  explicit TvrPages(TvrReport *AParent) : FParent(AParent) {}
  TvrPage *NewPage();
  void Clear();
  // Hands every page to the caller; no page is current any more.
  std::vector<std::unique_ptr<TvrPage>> TakeAll();
  int Count() const { return static_cast<int>(FItems.size()); }
  TvrPage *Items(int Index) const { return FItems.at(Index).get(); }
  TvrPage *CurPage() const { return FCurPage; }
  // Draws one page (0-based); offsets in device pixels, the zoom and the
  // resolution of the canvas.
  void Draw(QPainter *aCanvas, int PageNo, int OffsX, int OffsY, double Scale, int DPI);
  TvrReport *Parent() const { return FParent; }

private:
  TvrReport *FParent;
  std::vector<std::unique_ptr<TvrPage>> FItems;
  TvrPage *FCurPage = nullptr;
};

// A report built in code: bands with views, variables the memo texts ask
// for, data sources that deliver the records. Preparing lays the bands out
// on pages of a fixed size in millimetres.
class TvrReport : public QObject
{
public:
  using TDocEvent = std::function<void()>;
  using TPageEvent = std::function<void(TvrPage *Page)>;
  using TBandEvent = std::function<void(TvrBand *Band)>;
  using TVariableEvent = std::function<void(const QString &Name, QString &Value)>;
  using TReportProgressEvent = std::function<void(int n, int max)>;
  using TLogInfoEvent = std::function<void(const QString &sender, const QString &tekst)>;
  using TNotifyEvent = std::function<void(TvrReport *Sender)>;

  explicit TvrReport(QObject *AOwner = nullptr);
  ~TvrReport() override;

  TvrVariables &Variables() { return FVariables; }
  TvrBands &Bands() { return FBands; }
  TvrPages &Pages() { return FPages; }
  const TvrPages &Pages() const { return FPages; }

  TvrFont DefaultFont;
  QString Title;
  double Width = 210;
  double Height = 297;
  TPageMargin Margin;
  TvrPreviewZoom InitialZoom = pzDefault;
  bool Terminate = false;
  bool Printing = false;
  bool Drawing = false;
  // Pictures named by a value (a variable) are loaded only from below this
  // folder; empty means the "img" folder of the per-user data folder.
  QString PictureFolder;

  TDocEvent OnBeginDoc, OnEndDoc;
  TPageEvent OnBeginPage, OnEndPage;
  TBandEvent OnBeginBand, OnEndBand;
  TVariableEvent OnGetValue;
  TReportProgressEvent OnProgress;
  TLogInfoEvent OnLogInfo;
  TNotifyEvent BeforePrint, AfterPrint;
  // Called as each preparation starts; what it gives is held until the
  // preparation ends, however it ends (values that stay still meanwhile).
  std::function<std::shared_ptr<void>()> OnPrepareScope;

  void PrepareReport();
  // Resets the progress to 0 of EstimatedProgress and prepares the pages.
  void ShowReport(int EstimatedProgress = 0);
  // Draws one prepared page (0-based) at a resolution; nothing while the
  // report prints or draws, or for a page out of range.
  void PrintOnCanvas(QPainter *aCanvas, int PageNum, int DPI);
  // Prepares again at the printer's resolution and prints the pages of a
  // page list (empty: all) on the printer in force. A bad list raises
  // EConvertError before anything is sent; a failure of the job raises
  // EReportError. Gives false, after telling the user, when there is no
  // printer or no page to print.
  bool PrintReport(const QString &aPageNumbers, int Copies);

  // The preview the report is shown in; attaching applies InitialZoom.
  TvrPreviewLink *Preview() const { return FPreview; }
  void SetPreview(TvrPreviewLink *APreview);

  // The value of a bracketed name: "_pages", "_page" or a registered
  // variable (EListError for any other name).
  QString GetVarValue(const QString &Name);
  // The same for a name already looked up: its index among the variables
  // (below 0: not registered).
  QString GetVarValue(QStringView Name, int Index);
  // The data source a name in brackets takes its value from (none for user
  // variables and unregistered names).
  TvrDataset *DatasetOf(const QString &Name) const;
  QString EffectivePictureFolder() const;

private:
  // Layout (one preparation).
  void LayoutBands();
  void PrintBandsOfType(TBandType Typ);
  TvrBand *ProcessBand(TvrBand *B);
  TvrBand *ContinueGroup(TvrBand *B, TvrBand *S);
  TvrBand *DetailGroup(TvrBand *D);
  void PrintBand(TvrBand *B, bool PageStarting = false);
  // A record of a data band placed as the last preparation placed it; false
  // (nothing placed) when it does not fit the page it would go on.
  bool PrintKeptBand(TvrBand *B, TvrKeptRecord &Old);
  TvrKeptBand *KeptBand(TvrBand *B, TvrDataset *Source, TvrKeptBand *&Previous);
  bool KeptCopiesPresent(const TvrKeptRecord &R) const;
  // The pages are as the preparation R kept left them.
  bool PagesAsLeft(const TvrRetained &R) const;
  double NeededHeight(TvrBand *B);
  // Whether any view of the band has something to print; their data are
  // prepared in finding out.
  bool HasContent(TvrBand *B);
  void PlaceBand(TvrBand *B);
  // The views of a band as it is placed: stretched to its height and moved
  // under the views they follow; RestoreViews gives back their own layout.
  void StretchViews(TvrBand *B);
  void RestoreViews(TvrBand *B);
  // A band taller than the room left, placed over as many pages as it
  // takes: texts are cut between their lines, other views go whole.
  void PlaceBandSplit(TvrBand *B, bool NewPage);
  struct TCutView;
  struct TCutPart;
  struct TCutBand;
  struct TPagePart;
  // The band's views as they are cut, texts laid out in their lines.
  TCutBand CutBand(TvrBand *B, bool NewPage);
  // Places what the current page takes of the band and starts the next
  // page when more is left; true once the band is placed whole.
  bool PlaceNextPagePart(TvrBand *B, TCutBand &C);
  // Where the band's part on the current page starts on that page.
  double CutPartTop(TvrBand *B, const TCutBand &C) const;
  // What the current page takes of each view: the part ends at the page's
  // foot (or the band's bottom), above any view that is no text.
  TPagePart TakePagePart(const TCutBand &C, double Top) const;
  void PlacePagePart(TvrBand *B, TCutBand &C, const TPagePart &P, double Top);
  // The next part starts where this one ended; what lies under a text cut
  // here moves down by the room that text leaves empty.
  void MoveToNextPagePart(TCutBand &C, const TPagePart &P);
  // Whether a text of the band reaches below Room millimetres from its top.
  bool TextOverflows(TvrBand *B, double Room) const;
  // Whether, in a band with no text cut between pages, a view reaches below
  // Room (one kept at its own height may reach below the band's content).
  bool ViewsOverflow(TvrBand *B, double Room) const;
  // The room down to the end of the first line of the band's texts that
  // reach below Room; below 0 when none does.
  double FirstLineHeight(TvrBand *B, double Room) const;
  // Counts a placed band as progress; stops when the user asked to.
  void BandPlaced();
  void StartPage();
  double RemainingHeight() const;
  void FillPageTotals();
  friend class TvrBands;
  // Bands go: the pages wait for the next preparation, which may place
  // what they hold again, or go with them.
  void SetPagesAside();
  static bool HasTotalMark(const QStringList &Lines);
  void PrintPages(TvrPrinter &Printer, const class TvrPageList &List, int Copies);

  TvrVariables FVariables;
  TvrBands FBands;
  TvrPages FPages;
  TvrPreviewLink *FPreview = nullptr;
  // What the last preparation placed of records their sources vouched for,
  // and while the next one runs, that preparation's pages (vrretained.h).
  std::unique_ptr<TvrRetained> FRetained, FPrevious;
  // Placing a band records its copies here when it is the band named.
  TvrBand *FCaptureBand = nullptr;
  TvrKeptRecord *FCapture = nullptr;
  // Placed copies holding the mark of the page count.
  std::vector<TvrMemoView *> FMarked;
  // While the bands are laid out the page count is not known yet: "_pages"
  // gives a mark that is filled in once the last page is laid out.
  bool FLayingOut = false;
};
