#pragma once

#include "core/currency.h"
#include "printing/reporttools.h"
#include "printing/vrreport.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>

class TDbConnection;
class TDbDataset;
class TDokSprzedazy;
class TDokument;

// What the caller sets before a report is prepared.
// 0 unpaid documents, 1 stock shortages (title only), 2 sales summary.
extern int ReportKind;
// Before preparing: the rows of the document query (progress estimate);
// while preparing: the running number of the current row.
extern int ReportRowCount;
extern QDate ReportFromDate, ReportToDate;
extern bool ReportOnlyUnpaid, ReportBySaleDate, ReportShowVatColumn;
// Buyer-country filter of the sales summary, 0 none, 1 ... 5.
extern int ReportCountryFilter;

// The reports of the program on one band report: the common frame, the
// layout of each kind and the data sources that walk the document query.
// The window that shows it drives the progress and the preview.
class TReportCommon : public QObject
{
public:
  explicit TReportCommon(QObject *parent = nullptr);
  ~TReportCommon() override;

  TvrReport *vrReport1;
  TvrUserDataset *dtsDokument, *dtsKontrahent, *dtsSprzedaz, *dtsSprzWaluty, *dtsSprzStawki;

  // The document query the report walks (the data module's qDokument) and
  // the contractors table; not owned.
  TDbDataset *Query = nullptr;
  TDbDataset *Kontrahenci = nullptr;
  // Opens a stored document; raises with the reason when it cannot. The
  // document stays the opener's and is replaced by the next call.
  std::function<TDokument *(int DokId)> OpenDok;
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
  // The web address printed after the footer's text.
  QString HomePage;

  // Variables of the kind, PLN formats, layout, pages. A stop by the user
  // raises ETerminate.
  void PrepareReport();
  static QString Title(int Kind);

  TObroty ObrotyWaluty, ObrotyStawki;
  int IleKontr = 0, IleDok = 0;

private:
  void RegisterVariables();
  void BuildReportLayout();
  void BuildSalesReportLayout();
  void BuildUnpaidReportLayout();
  void AddUnpaidSummary();
  void WireSources();

  QString ReportValue(const QString &Name);
  // Sales summary.
  void SkipToMatchingDocument();
  void LoadDocumentTurnover();
  QString SalesValue(const QString &Name);
  QString TurnoverValue(const TObroty &List, int Index, const QString &Name);
  void SumTurnover(const TObroty &List);
  // Unpaid documents.
  QString KontrahentValue(const QString &Name);
  QString DokumentValue(const QString &Name);
  void ReadKontrahenci();

  QString RowText(const QString &Field) const;
  QString RowDate(const QString &Field) const;
  Currency RowMoney(const QString &Field) const;
  int RowInt(const QString &Field) const;

  TvrMemoView *Memo(TvrBand *B, double X, double Y, double W, double H, const QString &Text,
                    double FontDelta = 0);

  // The document of the current sales row; null when it did not open.
  TDokSprzedazy *Dok = nullptr;
  int DokTyp = 0;
  bool DokBrakKursu = false;
  int CurrentObrotIndex = 0;
  Currency NettoPLN, BruttoPLN, PodatekPLN, PozDoZaplPLN;
  // The turnover totals are incomplete: a foreign amount lacked its rate.
  bool TotalsBrakKursu = false;
  qint64 LastNabID = -1;
  // Sums of the unpaid report, by currency: Brutto the totals, PozDoZapl
  // what is left to pay.
  TObroty SumyGrupy, SumyRazem;
  // Rows already reported: the preparation passes a row more than once.
  QSet<int> FReported, FRateLogged;
  QHash<qint64, QStringList> FKontr; // id -> name, address, NIP, phone
  TColor LinesColor = clBlack, HdrFillColor = clNone, HdrTextColor = clBlack;
};

// Opens the document query on the unpaid documents, by contractor, as the
// unpaid report walks them.
void OpenUnpaidDocuments(TDbDataset &Query, TDbConnection &Connection);
