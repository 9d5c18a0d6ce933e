#pragma once

#include "core/formatsettings.h"
#include "core/helpers.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QIODevice;

// File format of a documents export run.
enum class TDokExportFileType { ftCSV, ftJPKFA, ftJPKVAT, ftJPKV7M, ftJPKV7K };

// Seller data of the JPK frame, as the database settings hold it.
struct TJPKSeller
{
  QString SprzedNazwa;
  QString SprzedNIP;
  int SprzedUrzadSkarbowy = 0;
  QString SprzedKodKraju;
  QString SprzedWojewodztwo;
  QString SprzedPowiat;
  QString SprzedGmina;
  QString SprzedUlica;
  QString SprzedNrDomu;
  QString SprzedNrLokalu;
  QString SprzedMiejscowosc;
  QString SprzedKodPocztowy;
};

// The state of one export run, handed to every writer.
struct TDokExportContext
{
  TDokExportFileType FileType = TDokExportFileType::ftCSV;
  int Variant = 1;
  QString CellSeparator = QStringLiteral(";");
  QString LineBreakRepl;
  TDokExportKontrCountry KontrCountry = TDokExportKontrCountry::kcAll;
  QString Currency;
  // CSV: one row per line item (else one summary row per document).
  bool DokContent = false;
  TFormatSettings NumberFormat = JPKNumberFormat();
  QString Indent;
  // JPK_V7: the tax fields written so far, in złoty (the control sum).
  ::Currency V7TaxSum;
  QIODevice *Output = nullptr;
  QIODevice *Log = nullptr;
  // While set, the writers' log lines are held here instead of logged: a run
  // that makes records before it writes them logs them then.
  struct TJPKHeldLog *HeldLog = nullptr;

  // Frame data: the period, the seller, the program's name and version and
  // the creation time (current local time when invalid).
  QDate FromDate;
  QDate ToDate;
  TJPKSeller Seller;
  QString SystemName;
  QString SystemVersion;
  QDateTime CreatedAt;

  static TFormatSettings JPKNumberFormat();
};

// Log lines held back in one buffer (no allocation a line), in order.
struct TJPKHeldLog
{
  void Add(const QString &source, const QString &text);
  qsizetype Count() const { return qsizetype(FEnds.size()); }
  // Logs lines [from, to) as JPKLog does when nothing is held.
  void Replay(qsizetype from, qsizetype to, QIODevice *log) const;

private:
  // Source and text of each line, one after the other, as UTF-8: half the
  // memory of the lines of a long run.
  QByteArray FText;
  struct TEnds
  {
    qsizetype Source, Text;
  };
  std::vector<TEnds> FEnds;
};

// The form variant of a run: CSV 1, JPK_FA 4, JPK_V7 by the period start.
int DokExportVariant(TDokExportFileType type, const QDate &fromDate);

// Namespaces of the published schemas of a form and variant.
QString JPKTargetNamespace(TDokExportFileType type, int variant);
QString JPKTypesNamespace(TDokExportFileType type, int variant);

// Line layout of the JPK files: Indent + text + CR LF.
void JPKIndent(TDokExportContext &ctx);
void JPKOutdent(TDokExportContext &ctx);
QString JPKLine(const TDokExportContext &ctx, const QString &text);
QString JPKLineNested(TDokExportContext &ctx, const QString &text);
// <tag>value</tag> (value escaped) on one line.
QString JPKElement(const TDokExportContext &ctx, const QString &tag, const QString &value);
// The same line appended to out; escaped: the value is escaped already.
void JPKAppendElement(QString &out, const TDokExportContext &ctx, QLatin1StringView tag,
                      const QString &value, bool escaped = false);

// Value forms: money "1234.50", general "1234.5" (never an exponent, at most
// six decimals), dates "yyyy-mm-dd".
QString JPKMoney(const TDokExportContext &ctx, Currency amount);
QString JPKGeneral(const TDokExportContext &ctx, double value);
// An amount in the general form: "1234.5", "100", "-3".
QString JPKGeneral(const TDokExportContext &ctx, Currency value);
QString JPKDate(const QDate &date);
// A name or address: line breaks replaced as the run says, then as JPKText,
// XML-escaped.
QString JPKFreeText(const TDokExportContext &ctx, const QString &text, int maxLength = 0);
// A text as the schemas can take it: characters XML cannot carry left out and,
// with maxLength, cut to that many characters. Not escaped.
QString JPKText(const QString &text, int maxLength = 0);
// Nothing but blanks: what the schemas' token types collapse to nothing.
bool JPKTextBlank(const QString &text);
// A text the schema requires (JPKText); an exception naming the field when
// nothing of it is left.
QString JPKRequiredText(const char *field, const QString &text, int maxLength);

// A fixed-point amount as plain decimal text: no grouping, trailing zeros
// dropped ("1234.5", "100", "-3").
QString DecimalText(Currency value, QChar decimalSeparator);

// The rate codes of lines and totals, as raw fixed point (0.23 = 2300).
namespace jpkrate {
inline constexpr int64_t R23 = 2300, R22 = 2200, R8 = 800, R7 = 700, R5 = 500, R4 = 400, R0 = 0;
inline constexpr int64_t KR = -1000, WDT = -2000, EX = -3000, ZW = -10000, NP = -20000,
                         NP1 = -21000, NP2 = -22000, BEZ = -30000, OO = -40000;
// The families a total reports as one: the 0 % rates (domestic as older
// documents state it, other, intra-EU supply, export) and the rates not
// subject to VAT (older documents' code and the two a new database offers).
inline constexpr int64_t ZeroFamily[] = {R0, KR, WDT, EX};
inline constexpr int64_t NotSubjectFamily[] = {NP, NP1, NP2};
} // namespace jpkrate

// A record: an empty line, the start tag, the children one level deeper
// (body adds them) and the end tag.
QString JPKRecord(TDokExportContext &ctx, const QString &tag,
                  const std::function<void(QString &)> &body);
// The same record appended to out.
void JPKAppendRecord(QString &out, TDokExportContext &ctx, const QString &tag,
                     const std::function<void(QString &)> &body);
// A line of the run log: the program log and, when open, the run's log file.
void JPKLog(const TDokExportContext &ctx, const QString &source, const QString &text);

// What of the seller's settings the header of that form would carry and its
// schema refuses (the office outside the code list, a tax number that is no
// Polish one, an address part too long), each a sentence that names the
// setting and where it is changed; empty when the header is valid. Parts
// left empty are the settings prompt's to ask for.
QStringList JPKSellerRefusals(const TJPKSeller &seller, TDokExportFileType type);

// "JPK_FA (4)", "JPK_V7M (3)": a form and variant as messages name them.
QString JPKFormName(TDokExportFileType type, int variant);

// The bounds the schema of a form and variant sets on the dates a file
// states: a document's issue and sale dates, JPK_FA's period, JPK_V7's year
// and creation time (invalid or 0 where the schema sets none).
struct TJPKBounds
{
  QDate DocFirst, DocLast;
  QDate PeriodFirst, PeriodLast;
  int YearFirst = 0, YearLast = 0;
  QDateTime CreatedFirst, CreatedLast;
};
TJPKBounds JPKBounds(TDokExportFileType type, int variant);

// A document's own date in the date form; an exception naming the field
// (and its caption, e.g. "data sprzedaży") and the schema's range when the
// form cannot state it.
QString JPKDocDate(const char *field, const char *caption, const QDate &date,
                   TDokExportFileType type, int variant);

// Why the header of that form and variant cannot state the period (the
// schemas' bounds of JPK_FA's dates and JPK_V7's year); empty when it can.
QString JPKPeriodRefusal(TDokExportFileType type, int variant, const QDate &fromDate,
                         const QDate &toDate);
// Why a file of that form and variant cannot be made at that local time
// (JPK_V7's bounds of its creation time); empty when it can.
QString JPKCreatedRefusal(TDokExportFileType type, int variant, const QDateTime &created);

QString MakeJPKHeader(TDokExportContext &ctx);
QString MakeJPKNaglowek(TDokExportContext &ctx, const QDate &fromDate, const QDate &toDate,
                        int taxOffice);
QString MakeJPKPodmiot1(TDokExportContext &ctx);
QString MakeJPKFooter(TDokExportContext &ctx);

// The fixed contact address written where the V7 forms require one.
inline constexpr const char *JPKPlaceholderEmail = "brak@brak.pl";
