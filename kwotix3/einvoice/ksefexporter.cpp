/*
 * Turns a sales document into FA(3) invoice XML, collected as text in FOut and kept as UTF-8 in
 * FXML. Both ExportToKsef forms run BuildXml, which sets FDokument and FKsef, lets the document
 * prepare itself and calls the Add methods for header, parties, body and footer. Elements are
 * appended as they are written, so the order of calls is the order the schema sees. The Add
 * methods read the two shared pointers and therefore need BuildXml to have set them. A value the
 * invoice cannot state raises an Exception, which ends the build. SchemaErrors stands apart and
 * validates finished XML.
 */
#include "einvoice/ksefexporter.h"

#include "common/fa3schema.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/storedcodes.h"
#include "core/userfile.h"
#include "core/vatcheck.h"
#include "documents/bodyformat.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/vatratenames.h"

#include <QDateTime>
#include <QIODevice>

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

const QString Fa3Ns = QStringLiteral("http://crd.gov.pl/wzor/2025/06/25/13775/");
const QString EtdNs =
    QStringLiteral("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/01/05/eD/DefinicjeTypy/");
const QString XsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString Crlf = QStringLiteral("\r\n");

// The noreturn mark lets a function such as GetVatFields end in Fail without returning a value.
[[noreturn]] void Fail(const QString &message)
{
  throw Exception(message);
}

// Takes whole units and ten-thousandths, both with the sign: R(0, 2300) is the rate 0.23 that
// AddWiersz prints as "23". The negative values used below are codes for rates that are not a
// percentage, not amounts.
Currency R(int64_t units, int64_t frac)
{
  return Currency::FromParts(units, frac);
}

// A character XML 1.0 cannot carry (a lone surrogate counts).
bool NotXml(const QString &s, qsizetype i)
{
  // A surrogate is judged by its neighbour: a high one needs a low one right after it, a low one
  // needs a high one right before it. Both halves of a valid pair therefore pass, whichever of
  // them i points at.
  const char16_t u = s[i].unicode();
  if (s[i].isHighSurrogate())
    return i + 1 >= s.size() || !s[i + 1].isLowSurrogate();
  if (s[i].isLowSurrogate())
    return i == 0 || !s[i - 1].isHighSurrogate();
  return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
}

// The value the schema's token types see of a text as AppendEscaped writes
// it: characters XML cannot carry as blanks, runs of white space as one
// blank, trimmed.
QString Token(const QString &s)
{
  // The verdicts are taken from the untouched s while t is edited, and each replacement keeps the
  // length, so i fits both. For example " a \t\n b " ends as "a b", three characters.
  QString t = s;
  for (qsizetype i = 0; i < t.size(); ++i)
    if (NotXml(s, i))
      t[i] = u' ';
  return t.simplified();
}

// A text the schema requires: refused when nothing of it is left.
void CheckRequired(const QString &text, const QString &message)
{
  if (Token(text).isEmpty())
    Fail(message);
}

// Skipping low surrogates counts a pair once: "A" followed by an emoji is three UTF-16 units but
// two characters. The schema's limits count characters, so size() would refuse texts that still
// fit.
qsizetype CodePoints(const QString &s)
{
  qsizetype n = 0;
  for (qsizetype i = 0; i < s.size(); ++i)
    if (!s[i].isLowSurrogate())
      ++n;
  return n;
}

// The refusal of a text over its limit: the field, by the name the user
// knows it under, and what to do.
QString TooLong(const QString &what, qsizetype max, qsizetype n)
{
  // Chained arg calls fill the lowest marker left, so the calls must come in the order name,
  // actual length, limit, which is not the order of the parameters. The last call fills both
  // places of %3.
  return QStringLiteral("Pole \"%1\" jest zbyt długie: ma %2 znaków, a dopuszczalne jest %3. "
                        "Skróć je do %3 znaków.")
      .arg(what)
      .arg(n)
      .arg(max);
}

// A text the schema limits: refused before it reaches the service.
void CheckLength(const QString &text, int max, const QString &what)
{
  // The length is measured on the Token form, but Leaf writes the text as it stands: 500
  // characters followed by 20 blanks pass a limit of 512 and go out with the blanks.
  const qsizetype n = CodePoints(Token(text));
  if (n > max)
    Fail(TooLong(what, max, n));
}

// An invalid QDate formats as an empty string, so an optional date has to be tested first, as
// AddFa does for P_6.
QString Date(const QDate &d)
{
  return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Texts that XML 1.0 cannot carry become blanks.
void AppendEscaped(QString &out, const QString &s)
{
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    const char16_t u = c.unicode();
    // One pass over the source, so an "&lt;" the user typed becomes "&amp;lt;" and reads back as
    // typed. Quotes need no escape because the result is element content, not an attribute value.
    switch (u) {
    case u'&':
      out += QLatin1String("&amp;");
      continue;
    case u'<':
      out += QLatin1String("&lt;");
      continue;
    case u'>':
      out += QLatin1String("&gt;");
      continue;
    // An XML parser turns a literal CR LF into a single LF; the character reference survives, so
    // the Crlf in the footer texts reaches the reader.
    case u'\r':
      out += QLatin1String("&#13;");
      continue;
    default:
      break;
    }
    // This test has to come before the pair branch: that branch reads s[i + 1] without a bounds
    // check and steps over it, which is right only once the pair is known to be complete.
    if (NotXml(s, i)) {
      out += u' ';
    } else if (c.isHighSurrogate()) {
      out += c;
      out += s[++i];
    } else
      out += c;
  }
}

QString Digits(int64_t v)
{
  return QString::number(v);
}

// Raw ten-thousandths to text with exactly d (≤ 4) decimals; raw must
// already be a multiple of 10^(4-d).
QString Fixed(int64_t raw, int d)
{
  const bool neg = raw < 0;
  // Negating the smallest int64_t would overflow. raw + 1 can be negated, and the missing 1 is
  // added back in unsigned arithmetic.
  const uint64_t a = neg ? uint64_t(-(raw + 1)) + 1 : uint64_t(raw);
  const uint64_t units = a / 10000, frac = a % 10000;
  QString s = neg ? QStringLiteral("-") : QString();
  s += QString::number(units);
  if (d > 0) {
    static const uint64_t div[] = {1, 10, 100, 1000, 10000};
    s += u'.';
    // Keeps the first d of the four decimals by division, padded with zeros on the left. Raw 50500
    // with d = 2 has units 5 and frac 500; 500 / 100 is 5, written "05", giving "5.05". Further
    // digits are cut, not rounded.
    s += QStringLiteral("%1").arg(frac / div[4 - d], d, 10, QLatin1Char('0'));
  }
  // Takes the sign off a zero. Raw -40 with d = 2 gives "-0.00": the part from index 3 is "00",
  // whose two zeros equal the size 5 less 3, so the result is "0.00".
  if (s == u"-0" || (s.startsWith(u"-0.") && s.mid(3).count(u'0') == s.size() - 3))
    s.remove(0, 1);
  return s;
}

bool IsEuCode(const QString &code)
{
  return IsEuCountryCode(code, true);
}

// The EU code as FA(3) spells it: Greece is "EL".
QString EuCode(const QString &code)
{
  return code == u"GR" ? QStringLiteral("EL") : code;
}

} // namespace

// ---- Number forms --------------------------------------------------------------

namespace kwfa3 {

QString Amount(Currency c)
{
  // The rounding has to come first, because Fixed cuts surplus decimals instead of rounding them.
  return Fixed(RoundMoney(c).Raw(), 2);
}

QString UnitPrice(Currency c)
{
  QString s = Fixed(c.Raw(), 4);
  // The dot and two decimals make a distance of 3, where the trimming stops: 1.5000 becomes "1.50"
  // and 1.2340 becomes "1.234". AddWiersz counts on the two decimals when it looks for ".00" at
  // the end of a whole rate.
  while (s.endsWith(u'0') && s.size() - s.indexOf(u'.') > 3)
    s.chop(1);
  return s;
}

QString Rate4(Currency c)
{
  // All four decimals stay, without the trimming of UnitPrice; used for exchange rates.
  return Fixed(c.Raw(), 4);
}

QString Quantity(double v)
{
  // Without this test an infinity or a NaN would be printed as the words "inf" or "nan" in a
  // numeric element.
  if (!std::isfinite(v))
    Fail(QStringLiteral("Nieprawidłowa ilość w pozycji dokumentu."));
  // As a line keeps it: at most six decimals, as the schema takes.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", StoredQuantity(v));
  QString s = QString::fromLatin1(buf);
  if (s.contains(u'.')) {
    // The loop halts at the dot, so the zeros of the whole part survive: "10.000000" becomes "10."
    // and then "10", while "2.500000" becomes "2.5".
    while (s.endsWith(u'0'))
      s.chop(1);
    if (s.endsWith(u'.'))
      s.chop(1);
  }
  // A negative zero prints as "-0.000000" and arrives here as "-0".
  if (s == u"-0")
    s = QStringLiteral("0");
  return s;
}

} // namespace kwfa3

// ---- Writing ---------------------------------------------------------------------

void TKsefExporter::Open(const char *Name)
{
  // No list of open elements is kept and the name is not escaped. Each Open needs a Close with the
  // same name, or the output is not well formed.
  FOut += u'<';
  FOut += QLatin1String(Name);
  FOut += u'>';
}

void TKsefExporter::Close(const char *Name)
{
  FOut += QLatin1String("</");
  FOut += QLatin1String(Name);
  FOut += u'>';
}

void TKsefExporter::Leaf(const char *Name, const QString &Text)
{
  Open(Name);
  AppendEscaped(FOut, Text);
  Close(Name);
}

void TKsefExporter::Leaf(const QString &Name, const QString &Text)
{
  // The overload for names put together at run time, such as "P_7" with the "Z" of an order line;
  // the text is escaped, the name is not.
  FOut += u'<' + Name + u'>';
  AppendEscaped(FOut, Text);
  FOut += QLatin1String("</") + Name + u'>';
}

// ---- Entry points ------------------------------------------------------------------

void TKsefExporter::ExportToKsef(QIODevice *Stream, TDokument &ADokument)
{
  // A null stream is passed over in silence and nothing is built, so FXML still holds the result
  // of the previous export.
  if (!Stream)
    return;
  BuildXml(ADokument);
  // write returns -1 on an error and may accept fewer bytes than offered; either differs from the
  // size and is refused.
  if (Stream->write(FXML) != FXML.size())
    Fail(QStringLiteral("Nie można zapisać danych faktury: ") + Stream->errorString());
}

bool TKsefExporter::ExportToKsef(const QString &FileName, TDokument &ADokument)
{
  // False means that no file name was given. A refused document raises instead, so a caller has
  // both outcomes to handle.
  if (FileName.isEmpty())
    return false;
  // The XML is built completely before the file is touched, so a document that is refused leaves
  // an existing file as it was.
  BuildXml(ADokument);
  SaveUserFile(FileName, FXML);
  return true;
}

TKsefExporter &KsefExporter()
{
  // One instance for the whole program, created at the first call. Its buffers and document
  // pointers belong to the export in progress, so two exports must not overlap.
  static TKsefExporter instance;
  return instance;
}

QStringList TKsefExporter::SchemaErrors(const QByteArray &Xml)
{
  QStringList out;
  std::string failure;
  auto schema = fa3schema::CompileShipped(failure);
  if (!schema) {
    // A schema that does not compile is reported as the single entry, so that the caller does not
    // take an empty list for a passed validation.
    out << QString::fromStdString(failure);
    return out;
  }
  std::string parseError;
  const auto r = fa3schema::Validate(*schema, std::string_view(Xml.constData(), size_t(Xml.size())),
                                     true, parseError, [&out](const char *m, int, bool error) {
                                       // Warnings are dropped; messages flagged as errors go into
                                       // the list.
                                       if (error)
                                         out << QString::fromUtf8(m).trimmed();
                                     });
  // Malformed XML gets its own message. An invalid document for which no error was collected still
  // gets a general line, so NotValid does not come back as an empty list.
  if (r == fa3schema::Outcome::NotWellFormed)
    out << QStringLiteral("Plik XML jest niepoprawny: ") + QString::fromStdString(parseError);
  else if (r == fa3schema::Outcome::NotValid && out.isEmpty())
    out << QStringLiteral("Niezgodność ze schematem FA(3).");
  return out;
}

// ---- Frame ---------------------------------------------------------------------------

void TKsefExporter::BuildXml(TDokument &ADokument)
{
  // Two views of the same object: FDokument for the sales data and FKsef for what KSeF adds.
  // Neither owns it, so the caller must keep the document alive during the export.
  FDokument = dynamic_cast<TDokSprzedazy *>(&ADokument);
  FKsef = dynamic_cast<TDokKSeFBase *>(&ADokument);
  if (!FKsef)
    Fail(QStringLiteral("KsefExporter: Ten dokument nie jest zgodny z KSeF."));
  // Has to run before the Add methods read the document. It stands outside the try below, so its
  // errors reach the caller without the export prefix.
  FKsef->PrepareForKSeF();
  // The exporter is reused, so the text of the previous invoice must go before the first append.
  FOut.clear();
  FXML.clear();
  FOut.reserve(8192);
  FOut += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  FOut += QLatin1String("<Faktura xmlns=\"") + Fa3Ns + QLatin1String("\" xmlns:etd=\"") + EtdNs +
          QLatin1String("\" xmlns:xsi=\"") + XsiNs + QLatin1String("\">");
  try {
    AddNaglowek();
    AddPodmioty();
    AddFa();
    AddStopka();
  } catch (const Exception &e) {
    // After a refusal FXML holds the fragment written so far, which is not well-formed XML because
    // the open elements were not closed. Take FXML for an invoice only when no exception came out.
    FXML = FOut.toUtf8();
    throw Exception(QStringLiteral("KsefExporter: Błąd podczas eksportu dokumentu: ") +
                    e.Message());
  }
  Close("Faktura");
  FXML = FOut.toUtf8();
}

void TKsefExporter::AddNaglowek()
{
  Open("Naglowek");
  // Written by hand because Leaf has no way to give an element attributes.
  FOut += QLatin1String("<KodFormularza kodSystemowy=\"FA (3)\" "
                        "wersjaSchemy=\"1-0E\">FA</KodFormularza>");
  Leaf("WariantFormularza", QStringLiteral("3"));
  // The computer's local time, written without a zone offset.
  Leaf("DataWytworzeniaFa",
       QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
  Leaf("SystemInfo", QStringLiteral("Kwotix3"));
  Close("Naglowek");
}

// ---- Parties ---------------------------------------------------------------------------

void TKsefExporter::AddPodmioty()
{
  // The seller is not written by AddPodmiot because the rules differ: here a missing name, country
  // or address is refused, while AddPodmiot leaves out a missing name or address.
  const TSprzedawca &s = FDokument->Sprzedawca();
  const TPodmiotKSeF &k = *s.KSeF();
  Open("Podmiot1");
  if (!k.PrefiksPodatnika.isEmpty())
    Leaf("PrefiksPodatnika", k.PrefiksPodatnika);
  Open("DaneIdentyfikacyjne");
  Leaf("NIP", k.NIP);
  CheckRequired(s.Name(), QStringLiteral("Nie podano nazwy sprzedawcy."));
  CheckLength(s.Name(), 512, QStringLiteral("Nazwa sprzedawcy"));
  Leaf("Nazwa", s.Name());
  Close("DaneIdentyfikacyjne");
  const QString l1 = s.GetAddressL1(), l2 = s.GetAddressL2();
  // Measured on the address as it stands, not on its Token form, so surrounding blanks count
  // towards the 512.
  if (CodePoints(l1) > 512 || CodePoints(l2) > 512)
    Fail(QStringLiteral("W adresie sprzedawcy jest zbyt dużo informacji."));
  if (s.CountryCode().isEmpty())
    Fail(QStringLiteral("Nie podano kodu kraju sprzedawcy."));
  CheckRequired(l1, QStringLiteral("Nie podano adresu sprzedawcy."));
  Open("Adres");
  Leaf("KodKraju", s.CountryCode());
  Leaf("AdresL1", l1);
  // An optional text is left out when nothing but blanks would remain of it, rather than written
  // as an empty element.
  if (!Token(l2).isEmpty())
    Leaf("AdresL2", l2);
  Close("Adres");
  // The schema places the status after the address.
  if (k.StatusInfo != sipBezStatusu)
    Leaf("StatusInfoPodatnika", Digits(int(k.StatusInfo)));
  Close("Podmiot1");

  const TKontrahent &n = FDokument->Nabywca();
  auto *kor = dynamic_cast<TDokKSeFKorekta *>(FKsef);
  // The same condition under which AddPodmiot2K writes the buyer as it was. Both then carry the
  // identifier "Nab1", which ties the old and the new data together; change the two places
  // together.
  const bool nabK = kor && FKsef->IsKsefKorekta() && kor->CorrectedNabywca();
  Open("Podmiot2");
  AddPodmiot(QString(), n, nabK ? QStringLiteral("Nab1") : QString(), true,
             QStringLiteral("nabywcy"));
  Leaf("JST", n.IsJST() ? QStringLiteral("1") : QStringLiteral("2"));
  Leaf("GV", n.IsGV() ? QStringLiteral("1") : QStringLiteral("2"));
  Close("Podmiot2");

  const TPodmiot3 &o = FDokument->Odbiorca();
  // The name alone decides whether there is a recipient: an address or a tax number without a name
  // writes no Podmiot3.
  if (!o.Name().isEmpty()) {
    Open("Podmiot3");
    AddPodmiot(QString(), o, QString(), false, QStringLiteral("odbiorcy"));
    Leaf("Rola", Digits(int(o.Rola())));
    Close("Podmiot3");
  }
}

// The identification, name and address of one party (the children of the
// element the caller opened). Buyer: the schema's buyer type, which has no
// internal identifier.
void TKsefExporter::AddPodmiot(const QString &, const TPodmiot &P, const QString &IDNabywcy,
                               bool Buyer, const QString &What)
{
  const QString nr = P.NipNumber();
  const QString prefix = P.NipCountryCode();
  const QString cc = P.CountryCode();
  Open("DaneIdentyfikacyjne");
  // The order of the branches decides. No number gives BrakID. For a party outside Poland an EU
  // prefix of the number wins over the country of the address, so country "DE" with prefix "FR"
  // gives KodUE "FR"; without such a prefix the country is used, and "GR" goes out as "EL". Other
  // foreign numbers become NrID, and Polish parties are left to the last two branches.
  if (nr.isEmpty()) {
    Leaf("BrakID", QStringLiteral("1"));
  } else if (cc != u"PL" && IsEuCountryCode(prefix, false)) {
    CheckLength(nr, 12, QStringLiteral("Numer VAT UE ") + What);
    Leaf("KodUE", prefix);
    Leaf("NrVatUE", nr);
  } else if (cc != u"PL" && IsEuCode(cc)) {
    CheckLength(nr, 12, QStringLiteral("Numer VAT UE ") + What);
    Leaf("KodUE", EuCode(cc));
    Leaf("NrVatUE", nr);
  } else if (cc != u"PL") {
    CheckLength(P.NIP(), 50, QStringLiteral("Numer identyfikacyjny ") + What);
    // An empty country code also ends here, since it differs from "PL"; the number is then stated
    // without a country.
    if (!cc.isEmpty())
      Leaf("KodKraju", cc);
    Leaf("NrID", P.NIP());
  } else if (P.IsNipIdWewn()) {
    // An internal identifier begins with the ten digits of the NIP. The buyer's type has no IDWew,
    // so the buyer gets those ten characters, while a recipient keeps the whole identifier.
    if (Buyer)
      Leaf("NIP", P.NIP().trimmed().left(10));
    else
      Leaf("IDWew", P.NIP().trimmed());
  } else {
    Leaf("NIP", nr);
  }
  if (!Token(P.Name()).isEmpty()) {
    CheckLength(P.Name(), 512, QStringLiteral("Nazwa ") + What);
    Leaf("Nazwa", P.Name());
  }
  Close("DaneIdentyfikacyjne");
  const QString l1 = P.GetAddressL1(), l2 = P.GetAddressL2();
  // The first line decides about the address: without it the second line and the country are
  // dropped too. With it the country becomes mandatory, because Adres has to name one.
  if (!Token(l1).isEmpty()) {
    if (cc.isEmpty())
      Fail(QStringLiteral("Nie podano kodu kraju ") + What + u'.');
    CheckLength(l1, 512, QStringLiteral("Adres ") + What + QStringLiteral(" (linia 1)"));
    CheckLength(l2, 512, QStringLiteral("Adres ") + What + QStringLiteral(" (linia 2)"));
    Open("Adres");
    Leaf("KodKraju", cc);
    Leaf("AdresL1", l1);
    if (!Token(l2).isEmpty())
      Leaf("AdresL2", l2);
    Close("Adres");
  }
  if (!IDNabywcy.isEmpty())
    Leaf("IDNabywcy", IDNabywcy);
}

void TKsefExporter::AddPodmiot1K()
{
  auto *kor = dynamic_cast<TDokKSeFKorekta *>(FKsef);
  // Being of the correction class and acting as a KSeF correction are tested separately, and both
  // are needed. A seller the correction did not change is not repeated.
  if (!kor || !FKsef->IsKsefKorekta() || !kor->CorrectedSprzedawca())
    return;
  // The seller's type: a Polish tax number and the name.
  const TPodmiot &s = kor->SprzedawcaBylo();
  Open("Podmiot1K");
  if (s.NipCountryCode() == u"PL")
    Leaf("PrefiksPodatnika", QStringLiteral("PL"));
  Open("DaneIdentyfikacyjne");
  Leaf("NIP", s.IsNipIdWewn() ? s.NIP().trimmed().left(10) : s.NipNumber());
  CheckRequired(s.Name(), QStringLiteral("Nie podano nazwy sprzedawcy przed korektą."));
  CheckLength(s.Name(), 512, QStringLiteral("Nazwa sprzedawcy przed korektą"));
  Leaf("Nazwa", s.Name());
  Close("DaneIdentyfikacyjne");
  const QString l1 = s.GetAddressL1(), l2 = s.GetAddressL2();
  if (CodePoints(l1) > 512 || CodePoints(l2) > 512)
    Fail(QStringLiteral("W adresie sprzedawcy jest zbyt dużo informacji."));
  if (s.CountryCode().isEmpty() || Token(l1).isEmpty())
    Fail(QStringLiteral("Nie podano kodu kraju lub adresu sprzedawcy przed korektą."));
  Open("Adres");
  Leaf("KodKraju", s.CountryCode());
  Leaf("AdresL1", l1);
  if (!Token(l2).isEmpty())
    Leaf("AdresL2", l2);
  Close("Adres");
  Close("Podmiot1K");
}

void TKsefExporter::AddPodmiot2K()
{
  auto *kor = dynamic_cast<TDokKSeFKorekta *>(FKsef);
  if (!kor || !FKsef->IsKsefKorekta() || !kor->CorrectedNabywca())
    return;
  Open("Podmiot2K");
  // Uses the buyer's rules of AddPodmiot on the data before the correction; the last argument
  // makes a refusal say which of the two buyers is meant.
  AddPodmiot(QString(), kor->NabywcaBylo(), QStringLiteral("Nab1"), true,
             QStringLiteral("nabywcy przed korektą"));
  Close("Podmiot2K");
}

// ---- Body ------------------------------------------------------------------------------

namespace {

int32_t KorektaTyp(TDokSprzedazy *d)
{
  auto *k = dynamic_cast<TDokKSeFKorekta *>(d);
  // The kind of the corrected document, or 0 when d is not a correction. IsOssCase needs it
  // because a correction of an OSS invoice has a kind of its own but still takes the OSS fields.
  return k && d->IsKsefKorekta() ? k->DotyczyDokTyp() : 0;
}

bool IsOssCase(TDokSprzedazy *d)
{
  const int32_t kt = KorektaTyp(d);
  return d->IsKsefOSS() || IsKsefOSSType(kt);
}

// The fields by rate in the schema's order.
const char *const kRateFields[] = {"P_13_1",   "P_13_2",   "P_13_3",   "P_13_4", "P_13_5",
                                   "P_13_6_1", "P_13_6_2", "P_13_6_3", "P_13_7", "P_13_8",
                                   "P_13_9",   "P_13_10",  "P_13_11"};

} // namespace

namespace {

// What the fields of a rate depend on: the kind of invoice (a correction
// takes the domestic fields whatever it corrects) and the buyer.
struct TRateKind
{
  bool Kor = false, Oss = false, Krajowa = false, WDT = false, Eksport = false, Marza = false,
       SUPTK = false;
  QString Prefix, CC;
};

TRateKind KindOfFamily(int32_t Family, const TKontrahent &n)
{
  // Positional, so the values must follow the member order of TRateKind. The leading false is Kor:
  // a settlement's correction is judged here like the original kind of invoice, without the wider
  // choice of fields a correction has.
  return {false,
          IsKsefOSSType(Family),
          IsKsefKrajowaType(Family),
          IsKsefWDTType(Family),
          IsKsefEksportType(Family),
          IsKsefMarzaType(Family),
          IsKsefSUPTKType(Family),
          n.NipCountryCode(),
          n.CountryCode()};
}

std::optional<TVatFieldInfo> VatFieldsOf(const TRateKind &k, Currency Stawka)
{
  // Names of the net field, the VAT field and the field for VAT in złoty; an empty name means the
  // rate has no such field.
  auto f = [](const char *a, const char *b = "", const char *c = "") {
    return TVatFieldInfo{QString::fromLatin1(a), QString::fromLatin1(b), QString::fromLatin1(c)};
  };
  const bool kor = k.Kor;
  const QString &prefix = k.Prefix, &cc = k.CC;
  // The cases run from the particular to the general. OSS takes each non-negative rate before the
  // domestic block can see it, so 0.23 gives P_13_5 there and P_13_1 on a domestic invoice.
  if (Stawka >= Currency() && k.Oss)
    return f("P_13_5", "P_14_5");
  if (Stawka == R(0, -2000) && (k.WDT || kor) && IsEuCode(prefix) && cc != u"PL")
    return f("P_13_6_2");
  if (Stawka == R(-2, -2000) && (k.SUPTK || kor) && IsEuCode(cc) && cc != u"PL")
    return f("P_13_9");
  if (Stawka == R(0, -3000) && (k.Eksport || kor || k.Krajowa) && !IsEuCode(cc) && cc != u"PL")
    return f("P_13_6_3");
  if (Stawka == R(-3, 0) && (k.Marza || kor))
    return f("P_13_11");
  // Catches what the cases above left over because of the buyer's country. A correction at R(-2,
  // -2000) for a buyer outside the EU fails the P_13_9 test above, which wants an EU country, and
  // finds the same field here.
  if (k.Krajowa || kor) {
    if (Stawka == R(0, 2300) || Stawka == R(0, 2200))
      return f("P_13_1", "P_14_1", "P_14_1W");
    if (Stawka == R(0, 800) || Stawka == R(0, 700))
      return f("P_13_2", "P_14_2", "P_14_2W");
    if (Stawka == R(0, 500))
      return f("P_13_3", "P_14_3", "P_14_3W");
    if (Stawka == R(0, -1000))
      return f("P_13_6_1");
    if (Stawka == R(-1, 0))
      return f("P_13_7");
    if (Stawka == R(-4, 0))
      return f("P_13_10");
    if (Stawka == R(-2, -1000))
      return f("P_13_8");
    if (Stawka == R(-2, -2000))
      return f("P_13_9");
    if (Stawka == R(0, -3000))
      return f("P_13_6_3");
  }
  // No match is an answer, not an error: GetVatFields refuses the document, while
  // CheckZaliczkiStawki goes on to look at lines and amounts.
  return std::nullopt;
}

QString RateShortText(Currency Stawka)
{
  return VatRateNames().GetSkrot(double(Stawka.ToDouble()));
}

bool AnyLineAt(const TTowary &l, Currency Stawka)
{
  for (int i = 0; i < l.Count(); ++i)
    if (l.Items(i)->StawkaVat() == Stawka)
      return true;
  return false;
}

} // namespace

TVatFieldInfo TKsefExporter::GetVatFields(Currency Stawka) const
{
  TDokSprzedazy *d = FDokument;
  const TKontrahent &n = d->Nabywca();
  const TRateKind k{d->IsKsefKorekta(), IsOssCase(d),       d->IsKsefKrajowa(),
                    d->IsKsefWDT(),     d->IsKsefEksport(), d->IsKsefMarza(),
                    d->IsKsefSUPTK(),   n.NipCountryCode(), n.CountryCode()};
  if (const std::optional<TVatFieldInfo> fi = VatFieldsOf(k, Stawka))
    return *fi;
  Fail(
      QStringLiteral("Nie znaleziono pasujących pól na dopisanie kwoty zależnej od stawki VAT (%1)")
          .arg(RateShortText(Stawka)));
}

void TKsefExporter::CheckZaliczkiStawki() const
{
  // A settlement (or its correction) deducts an advance at the rates its
  // invoice stated. One kept outside KSeF may hold a rate the settlement's
  // kind has no field for; a correction, taking the domestic fields, would
  // state it: refused as the kind's own invoice refuses such a line.
  TDokKSeFBase *k = FKsef;
  if (!k || !FDokument->IsKsefRozliczeniowa())
    return;
  const TRateKind own = KindOfFamily(k->KsefFamily(), FDokument->Nabywca());
  const auto *kor = dynamic_cast<const TDokKSeFKorekta *>(k);
  const TDaneFaZaliczkowychList &list = k->FakturyZaliczkowe();
  for (int i = 0; i < list.Count(); ++i)
    for (const TUdzialZaliczki &u : list.GetItem(i).Udzialy) {
      // A rate a line carries is checked as the lines are.
      if (VatFieldsOf(own, u.Stawka) || AnyLineAt(k->Towary(), u.Stawka) ||
          (kor && AnyLineAt(kor->TowaryBylo(), u.Stawka)))
        continue;
      // A rate whose net and VAT both come out at zero leaves nothing to state, so the advance is
      // let through.
      if (FDokument->ObrotNetto(u.Stawka, false) == Currency() &&
          FDokument->KwotaVat(u.Stawka) == Currency())
        continue;
      Fail(QStringLiteral("Faktura zaliczkowa %1 ma kwotę w stawce VAT \"%2\", której faktura "
                          "rozliczeniowa rodzaju \"%3\" nie może wykazać w KSeF. Rozliczyć można "
                          "tylko zaliczkę w stawkach tego rodzaju faktury.")
               .arg(list.GetItem(i).NrFaZaliczkowej, RateShortText(u.Stawka),
                    DokTypeName(KsefKindType(k->KsefFamily(), TKsefKind::Rozliczeniowa))));
    }
}

void TKsefExporter::AddKwotyStawek()
{
  TDokSprzedazy *d = FDokument;
  // Runs before the first amount is written, so that an advance at an unsuitable rate is refused
  // with the number of its invoice.
  CheckZaliczkiStawki();
  const bool pln = d->Waluta() == u"PLN";
  if (IsOssCase(d)) {
    // OSS sales go out as one total over the rates, so no field is looked up for a single rate.
    const Currency net = d->ObrotNetto(StawkaWszystkie, false), vat = d->KwotaVat(StawkaWszystkie),
                   vatPln = d->KwotaVatPLN(StawkaWszystkie);
    if (net != Currency() || vat != Currency() || vatPln != Currency()) {
      Leaf("P_13_5", kwfa3::Amount(net));
      Leaf("P_14_5", kwfa3::Amount(vat));
    }
  } else {
    // Rates that share a field are summed into it; the fields go out in the
    // schema's order.
    struct Sum
    {
      Currency Net, Vat, VatPln;
      bool Used = false, HasVat = false, HasPln = false;
      QString VatField, PlnField;
    };
    // Slot i belongs to kRateFields[i]. Collecting first and writing afterwards frees the output
    // from the order in which the document lists its rates.
    Sum sums[std::size(kRateFields)];
    // The position in the summary is kept by the document itself, so code added to this loop must
    // not restart or move it.
    for (d->FirstStawka(); !d->EndOfSummary(); d->NextStawka()) {
      const Currency st = d->CurrentStawka();
      // The row over all rates would count the amounts a second time.
      if (st == StawkaWszystkie)
        continue;
      const Currency net = d->ObrotNetto(st, false), vat = d->KwotaVat(st),
                     vatPln = d->KwotaVatPLN(st);
      // Tested before GetVatFields, so a rate without amounts cannot cause a refusal for want of a
      // field.
      if (net == Currency() && vat == Currency() && vatPln == Currency())
        continue;
      const TVatFieldInfo fi = GetVatFields(st);
      for (size_t i = 0; i < std::size(kRateFields); ++i) {
        if (fi.NettoField != QLatin1String(kRateFields[i]))
          continue;
        Sum &s = sums[i];
        s.Used = true;
        // Each rate is rounded before it is added. Nets of 10.004 at 23% and 20.004 at 22% share
        // P_13_1 and give 10.00 + 20.00 = 30.00; rounding the sum 30.008 would give 30.01.
        s.Net += RoundMoney(net);
        if (!fi.VatField.isEmpty()) {
          s.HasVat = true;
          s.VatField = fi.VatField;
          s.Vat += RoundMoney(vat);
          // The fields in złoty belong to invoices in a foreign currency; in PLN they would repeat
          // the VAT field.
          if (!fi.VatPLNField.isEmpty() && !pln) {
            s.HasPln = true;
            s.PlnField = fi.VatPLNField;
            s.VatPln += RoundMoney(vatPln);
          }
        }
      }
    }
    for (size_t i = 0; i < std::size(kRateFields); ++i) {
      const Sum &s = sums[i];
      if (!s.Used)
        continue;
      Leaf(kRateFields[i], kwfa3::Amount(s.Net));
      if (s.HasVat)
        Leaf(s.VatField, kwfa3::Amount(s.Vat));
      if (s.HasPln)
        Leaf(s.PlnField, kwfa3::Amount(s.VatPln));
    }
  }
  Leaf("P_15", kwfa3::Amount(d->ObrotBrutto(StawkaWszystkie)));
  // The rate the VAT in złoty (P_14_xW) of an advance was taken at.
  if (d->IsKsefZaliczka() && !pln && d->Kurs() > Currency())
    Leaf("KursWalutyZ", kwfa3::Rate4(d->Kurs()));
}

void TKsefExporter::AddFa()
{
  TDokSprzedazy *d = FDokument;
  const TDaneKSeFDokumentu &e = *d->DaneKSeF();
  Open("Fa");
  Leaf("KodWaluty", d->Waluta());
  Leaf("P_1", Date(d->DataWyst()));
  if (!Token(d->MiejsceWyst()).isEmpty()) {
    CheckLength(d->MiejsceWyst(), 256, QStringLiteral("Miejsce wystawienia"));
    Leaf("P_1M", d->MiejsceWyst());
  }
  CheckRequired(d->Numer(), QStringLiteral("Nie podano numeru dokumentu."));
  CheckLength(d->Numer(), 256, QStringLiteral("Numer dokumentu"));
  Leaf("P_2", d->Numer());
  QStringList wz;
  d->Towary().AllWZ(wz);
  for (const QString &w : wz) {
    if (Token(w).isEmpty())
      continue;
    CheckLength(w, 256, QStringLiteral("Numer WZ"));
    Leaf("WZ", w);
  }
  // A continuous sale states a period, another sale a single day. Without a valid sale date P_6 is
  // left out.
  if (d->SprzedazCiagla()) {
    Open("OkresFa");
    Leaf("P_6_Od", Date(d->DataSprz()));
    Leaf("P_6_Do", Date(d->DataSprzKonc()));
    Close("OkresFa");
  } else if (d->DataSprz().isValid()) {
    Leaf("P_6", Date(d->DataSprz()));
  }
  AddKwotyStawek();

  const TAdnotacjeKSeF &a = e.Adnotacje;
  // These statements are mandatory both ways, so a false flag is written as 2 instead of being
  // left out.
  auto yn = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("2"); };
  Open("Adnotacje");
  Leaf("P_16", yn(a.P_16_MetKas));
  Leaf("P_17", yn(a.P_17_Samofakt));
  Leaf("P_18", yn(a.P_18_OdwrObc));
  Leaf("P_18A", yn(a.P_18A_MPP));
  Open("Zwolnienie");
  const TAdnZwolnienie &z = a.Zwolnienie;
  // Either P_19N alone, or P_19 with one legal basis. The first text that is not blank among A, B
  // and C is taken and the rest are not written; an exemption without any of them is refused.
  if (z.P_19N) {
    Leaf("P_19N", QStringLiteral("1"));
  } else {
    Leaf("P_19", QStringLiteral("1"));
    const QString text = QStringLiteral("Podstawa zwolnienia");
    if (!Token(z.P_19A).isEmpty()) {
      CheckLength(z.P_19A, 256, text);
      Leaf("P_19A", z.P_19A);
    } else if (!Token(z.P_19B).isEmpty()) {
      CheckLength(z.P_19B, 256, text);
      Leaf("P_19B", z.P_19B);
    } else if (!Token(z.P_19C).isEmpty()) {
      CheckLength(z.P_19C, 256, text);
      Leaf("P_19C", z.P_19C);
    } else
      Fail(QStringLiteral("Nie podano przepisu podstawy zwolnienia (pole P_19A/B/C)."));
  }
  Close("Zwolnienie");
  Open("NoweSrodkiTransportu");
  // This and P_23 are constants: nothing in the document feeds them.
  Leaf("P_22N", QStringLiteral("1"));
  Close("NoweSrodkiTransportu");
  Leaf("P_23", QStringLiteral("2"));
  Open("PMarzy");
  auto *marza = dynamic_cast<TDokKSeFFakturaMarza *>(FKsef);
  auto *korMarzy = dynamic_cast<TDokKSeFKorekta *>(FKsef);
  // -1 stands for no margin procedure and leads to P_PMarzyN. A margin invoice supplies its own
  // procedure.
  int procedura = -1;
  if (marza && IsKsefMarzaType(d->DokTyp()))
    procedura = marza->ProceduraMarzy();
  else if (korMarzy && d->IsKsefKorekta() && korMarzy->KorektaMarzy())
    // A correction carries the margin procedure of the invoice it corrects.
    procedura = korMarzy->ProceduraMarzy();
  if (procedura >= 0) {
    Leaf("P_PMarzy", QStringLiteral("1"));
    static const char *const kProc[] = {"P_PMarzy_2", "P_PMarzy_3_1", "P_PMarzy_3_2",
                                        "P_PMarzy_3_3"};
    // 0 to 3 index kProc; a higher number falls back to index 1, P_PMarzy_3_1, which keeps the
    // access within the array.
    Leaf(kProc[procedura <= 3 ? procedura : 1], QStringLiteral("1"));
  } else {
    Leaf("P_PMarzyN", QStringLiteral("1"));
  }
  Close("PMarzy");
  Close("Adnotacje");

  Leaf("RodzajFaktury", RodzajFakturyToStr(e.RodzajFaktury));

  if (auto *kor = dynamic_cast<TDokKSeFKorekta *>(FKsef); kor && d->IsKsefKorekta()) {
    if (!Token(kor->PrzyczynaKorekty()).isEmpty()) {
      CheckLength(kor->PrzyczynaKorekty(), 256, QStringLiteral("Przyczyna korekty"));
      Leaf("PrzyczynaKorekty", kor->PrzyczynaKorekty());
    }
    if (kor->TypKorekty() != tkBrak)
      Leaf("TypKorekty", Digits(int(kor->TypKorekty())));
    for (int i = 0; i < e.FakturyKorygowane.Count(); ++i) {
      const TDaneFaKorygowanej &k = e.FakturyKorygowane[i];
      Open("DaneFaKorygowanej");
      Leaf("DataWystFaKorygowanej", Date(k.DataWystFaKorygowanej));
      CheckRequired(k.NrFaKorygowanej, QStringLiteral("Nie podano numeru faktury korygowanej."));
      CheckLength(k.NrFaKorygowanej, 256, QStringLiteral("Numer faktury korygowanej"));
      Leaf("NrFaKorygowanej", k.NrFaKorygowanej);
      // NrKSeFN states that the corrected invoice has no KSeF number. Otherwise the flag NrKSeF
      // and the number itself go out as a pair.
      if (k.NrKSeFN) {
        Leaf("NrKSeFN", QStringLiteral("1"));
      } else {
        Leaf("NrKSeF", QStringLiteral("1"));
        Leaf("NrKSeFFaKorygowanej", k.NrKSeFFaKorygowanej);
      }
      Close("DaneFaKorygowanej");
    }
    AddPodmiot1K();
    AddPodmiot2K();
    if (d->DokTyp() == 551)
      Leaf("P_15ZK", kwfa3::Amount(kor->WielkoscZaliczkiBylo()));
  }
  if (d->PowiazaniaNabSprz())
    Leaf("TP", QStringLiteral("1"));
  AddDodatkowyOpis();
  if (d->IsKsefRozliczeniowa())
    AddFakturyZaliczkowe();
  // The goods go out in one of two places: an advance invoice lists them as an order after the
  // payment, the other kinds as invoice lines before it. The two tests have to stay opposites.
  if (!d->IsKsefZaliczka())
    AddFaWiersze();
  AddPlatnosc();
  AddWarunkiTransakcji();
  if (d->IsKsefZaliczka())
    AddZamowienie();
  Close("Fa");
}

void TKsefExporter::AddDodatkowyOpis()
{
  TDokSprzedazy *d = FDokument;
  auto opis = [this](const QString &key, const QString &value) {
    // The key doubles as the field name in the refusal, so the user sees which note is too long.
    CheckLength(value, 256, key);
    Open("DodatkowyOpis");
    Leaf("Klucz", key);
    Leaf("Wartosc", value);
    Close("DodatkowyOpis");
  };
  // The exact text "#old#" is treated like a missing note and does not reach the invoice.
  if (!Token(d->VatInfo()).isEmpty() && d->VatInfo() != u"#old#")
    opis(QStringLiteral("Uwagi do podatku VAT"), d->VatInfo());
  if (!Token(d->UwagiSp()).isEmpty())
    opis(QStringLiteral("Adnotacje do danych sprzedawcy"), d->UwagiSp());
  if (!Token(d->StalaUwaga()).isEmpty())
    opis(QStringLiteral("Stała uwaga"), d->StalaUwaga());
  if (!Token(d->Wystawil()).isEmpty())
    opis(QStringLiteral("Wystawił"), d->Wystawil());
  if (!Token(d->Odebral()).isEmpty())
    opis(QStringLiteral("Odebrał"), d->Odebral());
  if (d->IsKsefRozliczeniowa()) {
    // Unlike the texts above, these two are written for each settlement, even when an amount is
    // zero.
    opis(QStringLiteral("Suma zaliczek ogółem"),
         kwfa3::Amount(FKsef->FakturyZaliczkowe().SumaZaliczek()));
    opis(QStringLiteral("Kwota do rozliczenia"), kwfa3::Amount(FKsef->WielkoscZaliczki()));
  }
}

void TKsefExporter::AddFakturyZaliczkowe()
{
  const TDaneFaZaliczkowychList &l = FKsef->FakturyZaliczkowe();
  for (int i = 0; i < l.Count(); ++i) {
    const TDaneFaZaliczkowej &z = l[i];
    Open("FakturaZaliczkowa");
    // An advance invoice without a KSeF number is named by its own number after the flag; one with
    // a KSeF number is named by that alone.
    if (z.NrKSeFZN) {
      Leaf("NrKSeFZN", QStringLiteral("1"));
      CheckLength(z.NrFaZaliczkowej, 256, QStringLiteral("Numer faktury zaliczkowej"));
      Leaf("NrFaZaliczkowej", z.NrFaZaliczkowej);
    } else {
      Leaf("NrKSeFFaZaliczkowej", z.NrKSeFFaZaliczkowej);
    }
    Close("FakturaZaliczkowa");
  }
}

void TKsefExporter::AddWarunkiTransakcji()
{
  const QString nr = FDokument->NumerZamow();
  if (Token(nr).isEmpty())
    return;
  CheckLength(nr, 256, QStringLiteral("Numer zamówienia"));
  Open("WarunkiTransakcji");
  Open("Zamowienia");
  Leaf("NrZamowienia", nr);
  Close("Zamowienia");
  Close("WarunkiTransakcji");
}

// ---- Lines, payment, footer ---------------------------------------------------------------

QString TKsefExporter::GetGTU(const TTowar &T)
{
  return GtuCodeText(T.GTU());
}

void TKsefExporter::AddFaWiersze()
{
  TDokSprzedazy *d = FDokument;
  if (auto *kor = dynamic_cast<TDokKSeFKorekta *>(FKsef); kor && d->IsKsefKorekta()) {
    // A correction that leaves the goods alone writes no lines.
    if (!kor->CorrectedTowData())
      return;
    // The complete list before the correction, marked StanPrzed, comes first, then the complete
    // list after it; the change is the difference between the two.
    AddWiersze("FaWiersz", kor->TowaryBylo(), false, true, kor->DotyczyDokTyp());
    AddWiersze("FaWiersz", d->Towary(), false, false, kor->DotyczyDokTyp());
    return;
  }
  AddWiersze("FaWiersz", d->Towary(), false, false, 0);
}

void TKsefExporter::AddZamowienie()
{
  TDokSprzedazy *d = FDokument;
  const TTowary &a = d->Towary();
  // A correction that changes neither the order nor the advance leaves the
  // (optional) order out: it would have no line, which the schema refuses.
  if (auto *kor = dynamic_cast<TDokKSeFKorekta *>(FKsef);
      kor && d->IsKsefKorekta() && !kor->CorrectedTowData())
    return;
  Open("Zamowienie");
  // Taken from the current list, so for a correction this is the value of the order after it.
  Leaf("WartoscZamowienia", kwfa3::Amount(a.ObrotBrutto(StawkaWszystkie, d->OdCenBrutto(),
                                                        d->PodatekJakoSuma(), false)));
  if (auto *kor = dynamic_cast<TDokKSeFKorekta *>(FKsef); kor && d->IsKsefKorekta()) {
    if (kor->CorrectedTowData()) {
      AddWiersze("ZamowienieWiersz", kor->TowaryBylo(), true, true, kor->DotyczyDokTyp());
      // The lines after correction are of the corrected kind too.
      AddWiersze("ZamowienieWiersz", a, true, false, kor->DotyczyDokTyp());
    }
  } else {
    AddWiersze("ZamowienieWiersz", a, true, false, 0);
  }
  Close("Zamowienie");
}

void TKsefExporter::AddWiersze(const char *Element, const TTowary &List, bool Zam, bool Przed,
                               int32_t TypOSS)
{
  for (int i = 0; i < List.Count(); ++i) {
    Open(Element);
    AddWiersz(*List[i], List, Zam, Przed, TypOSS, i + 1);
    Close(Element);
  }
}

void TKsefExporter::AddWiersz(const TTowar &T, const TTowary &List, bool Zam, bool Przed,
                              int32_t TypOSS, int Nr)
{
  TDokSprzedazy *d = FDokument;
  // The suffix turns the field names of an invoice line into those of an order line: P_7 becomes
  // P_7Z, and the OSS rate field P_12_XII becomes P_12Z_XII.
  const QString S = Zam ? QStringLiteral("Z") : QString();
  const bool brutto = d->OdCenBrutto();
  Leaf(Zam ? "NrWierszaZam" : "NrWierszaFa", Digits(Nr));
  QString name = T.GetNazwa(1) + d->GetPrevWalutaInfo(T, 0);
  // The name is shortened, while the other texts of a line are refused when too long. The count is
  // in UTF-16 units, so the result cannot exceed 510 characters. A cut through a surrogate pair
  // leaves its high half at the end, which is dropped too; AppendEscaped would write it as a
  // blank.
  if (name.size() > 510) {
    name.truncate(510);
    if (name.back().isHighSurrogate())
      name.chop(1);
  }
  if (!Token(name).isEmpty())
    Leaf(QStringLiteral("P_7") + S, name);
  if (!Token(T.Symbol()).isEmpty()) {
    CheckLength(T.Symbol(), 50, QStringLiteral("Indeks (symbol) pozycji %1").arg(Nr));
    Leaf(QStringLiteral("Indeks") + S, T.Symbol());
  }
  if (!Token(T.PKWIU()).isEmpty()) {
    CheckLength(T.PKWIU(), 50, QStringLiteral("PKWiU pozycji %1").arg(Nr));
    Leaf(QStringLiteral("PKWiU") + S, T.PKWIU());
  }
  if (!Token(T.GetJM(1)).isEmpty()) {
    CheckLength(T.GetJM(1), 256, QStringLiteral("Jednostka miary pozycji %1").arg(Nr));
    Leaf(QStringLiteral("P_8A") + S, T.GetJM(1));
  }
  Leaf(QStringLiteral("P_8B") + S, kwfa3::Quantity(T.Ilosc()));
  // An order line states the net price, and further down the net value, even when the document is
  // priced gross. An invoice line follows the document: P_9A with P_11 for net, P_9B with P_11A
  // for gross.
  if (Zam || !brutto)
    Leaf(QStringLiteral("P_9A") + S, kwfa3::UnitPrice(T.GetOrygCenaNetto()));
  else
    Leaf("P_9B", kwfa3::UnitPrice(T.GetOrygCenaBrutto()));
  if (!Zam && T.GetCurrentRabat() > Currency())
    Leaf("P_10", kwfa3::UnitPrice(T.KwotaRabatu(brutto)));
  if (Zam)
    Leaf("P_11NettoZ", kwfa3::Amount(T.WartoscNetto(brutto)));
  else if (!brutto)
    Leaf("P_11", kwfa3::Amount(T.WartoscNetto(brutto)));
  else
    Leaf("P_11A", kwfa3::Amount(T.WartoscBrutto(brutto)));

  const Currency st = T.StawkaVat();
  const bool marza = IsKsefMarzaType(d->DokTyp());
  // A margin line states neither VAT nor a rate. On a correction the line's own rate tells: R(-3,
  // 0) is the one VatFieldsOf sends to P_13_11.
  if (!(marza || (d->IsKsefKorekta() && st == R(-3, 0)))) {
    Leaf(QStringLiteral("P_11Vat") + S, kwfa3::Amount(T.KwotaVat(brutto)));
    // The OSS kinds (and corrections of them) take the rate as a percentage.
    const bool oss = IsKsefOSSType(d->DokTyp()) || IsKsefOSSType(TypOSS);
    const QString field = QStringLiteral("P_12") + S + (oss ? QStringLiteral("_XII") : QString());
    // The kind of a correction does not show whether it concerns a WDT or an export sale, so the
    // corrected document's kind decides how zero per cent is spelled. TypOSS is 0 for other
    // documents, which then use their own kind.
    const int32_t kind = TypOSS ? TypOSS : d->DokTyp();
    auto unknown = [&]() {
      Fail(QStringLiteral("Nie rozpoznano stawki VAT (%1)").arg(double(st.ToDouble())));
    };
    // Each branch below either sets the value or raises through unknown, so no empty rate is
    // written.
    QString value;
    if (st >= Currency()) {
      // 0.23 times 100 is 23, printed "23.00" and cut to "23", the form the list below compares
      // with. An OSS rate of 0.055 stays "5.50".
      const Currency pct = st * Currency::FromInt(100);
      value = kwfa3::UnitPrice(pct);
      if (value.endsWith(QLatin1String(".00")))
        value.chop(3);
      if (!oss) {
        // Zero per cent is spelled by the kind; other rates must be listed.
        if (st == Currency())
          value = IsKsefWDTType(kind)       ? QStringLiteral("0 WDT")
                  : IsKsefEksportType(kind) ? QStringLiteral("0 EX")
                                            : QStringLiteral("0 KR");
        else if (!QStringList{"23", "22", "8", "7", "5", "4", "3"}.contains(value))
          unknown();
      } else if (st > Currency::FromInt(1))
        unknown();
    } else if (oss) {
      // Negative rates are codes, and the OSS field takes a percentage.
      unknown();
    } else if (st == R(0, -1000))
      value = QStringLiteral("0 KR");
    else if (st == R(0, -2000))
      value = QStringLiteral("0 WDT");
    else if (st == R(0, -3000))
      value = QStringLiteral("0 EX");
    else if (st == R(-1, 0))
      value = QStringLiteral("zw");
    else if (st == R(-4, 0))
      value = QStringLiteral("oo");
    else if (st == R(-2, -1000))
      value = QStringLiteral("np I");
    else if (st == R(-2, -2000))
      value = QStringLiteral("np II");
    else
      unknown();
    Leaf(field, value);
  }
  // The schema lists GTU_01 to GTU_13; a code kept from elsewhere past them
  // cannot be stated.
  if (T.GTU() > 13)
    Fail(QStringLiteral("Pozycja %1 ma kod GTU %2, a faktura w KSeF przyjmuje tylko kody GTU od "
                        "01 do 13. Wybierz kod GTU pozycji z listy albo \"Brak\".")
             .arg(Nr)
             .arg(T.GTU()));
  const QString gtu = GetGTU(T);
  if (!gtu.isEmpty())
    Leaf(QStringLiteral("GTU") + S, gtu);
  // The exchange rate comes from the list, not the document, so lines before a correction state
  // the rate of their own list.
  if (!Zam && d->Waluta() != u"PLN")
    Leaf("KursWaluty", kwfa3::Rate4(List.Kurs()));
  if (Przed)
    Leaf(QStringLiteral("StanPrzed") + S, QStringLiteral("1"));
}

void TKsefExporter::AddPlatnosc()
{
  TDokSprzedazy *d = FDokument;
  // Serves as the payment date below: the day of sale or, when that is not valid, the day of
  // issue.
  const QDate dataSprz = d->DataSprz().isValid() ? d->DataSprz() : d->DataWyst();
  Open("Platnosc");
  if (d->ZaplaconoCalosc()) {
    d->Zaplacono();
    Leaf("Zaplacono", QStringLiteral("1"));
    Leaf("DataZaplaty", Date(dataSprz));
  } else if (d->Zaplacono() > Currency()) {
    Leaf("ZnacznikZaplatyCzesciowej", QStringLiteral("1"));
    Open("ZaplataCzesciowa");
    Leaf("KwotaZaplatyCzesciowej", kwfa3::Amount(d->Zaplacono()));
    Leaf("DataZaplatyCzesciowej", Date(dataSprz));
    Leaf("PlatnoscInna", QStringLiteral("1"));
    Leaf("OpisPlatnosci", QStringLiteral("nie określono"));
    Close("ZaplataCzesciowa");
  }
  // 1899-12-30 is day 0 of the program's date count, so a date in 1899 is read as no term.
  if (d->TerminPlatnosci().isValid() && d->TerminPlatnosci().year() > 1899) {
    Open("TerminPlatnosci");
    Leaf("Termin", Date(d->TerminPlatnosci()));
    Close("TerminPlatnosci");
  }
  const QString forma = d->FormaPl(1);
  // The normalised lower-case form is used for the comparison; a form that is not in the list goes
  // out in the wording of the document.
  const QString f = DictTextForm(forma).toLower();
  // The position gives the code, index plus one: "przelew" at index 5 is written as 6. Reordering
  // the list would change the stated form of payment.
  static const char *const kFormy[] = {"gotówka", "karta",   "bon",    "czek",
                                       "kredyt",  "przelew", "mobilna"};
  if (!f.isEmpty()) {
    int code = 0;
    for (int i = 0; i < 7; ++i)
      if (f == QString::fromUtf8(kFormy[i]))
        code = i + 1;
    if (code) {
      Leaf("FormaPlatnosci", Digits(code));
    } else {
      CheckLength(forma, 256, QStringLiteral("Forma płatności"));
      Leaf("PlatnoscInna", QStringLiteral("1"));
      Leaf("OpisPlatnosci", forma);
    }
  }
  auto konto = [this](int n, const QString &nr, const QString &swift, const QString &bank,
                      const QString &opis) {
    // Without a number the account is left out together with its bank, SWIFT and description. One
    // to nine characters are refused, and n tells the user which of the two accounts it was.
    if (nr.isEmpty())
      return;
    if (nr.size() < 10)
      Fail(QStringLiteral("Numer rachunku bankowego %1 jest za krótki. Dopuszczalne od 10 do 34 "
                          "znaków. Sprawdź ustawienia kont bankowych (Tabele -> Konta bankowe) i "
                          "załaduj ponownie do dokumentu.")
               .arg(n));
    Open("RachunekBankowy");
    Leaf("NrRB", nr);
    if (!swift.isEmpty())
      Leaf("SWIFT", swift);
    if (!Token(bank).isEmpty()) {
      CheckLength(bank, 256, QStringLiteral("Nazwa banku rachunku %1").arg(n));
      Leaf("NazwaBanku", bank);
    }
    if (!Token(opis).isEmpty()) {
      CheckLength(opis, 256, QStringLiteral("Opis rachunku %1").arg(n));
      Leaf("OpisRachunku", opis);
    }
    Close("RachunekBankowy");
  };
  konto(1, d->KontoBankowe(), d->KontoSWIFT(), d->KontoNazwaBanku(), d->KontoOpis());
  konto(2, d->KontoBankoweB(), d->KontoSWIFTB(), d->KontoNazwaBankuB(), d->KontoOpisB());
  Close("Platnosc");
}

void TKsefExporter::AddStopka()
{
  TDokSprzedazy *d = FDokument;
  // The element is written even when neither text is present.
  Open("Stopka");
  // The heading shares the element's 3500 characters with the text.
  auto info = [this](const QString &head, const QString &text, const QString &what) {
    const QString v = head + Crlf + text;
    // The refusal reports what is left for the text: "Uwagi:" with its line break takes 6 + 2
    // characters, so the user is told 3492.
    if (CodePoints(v) > 3500)
      Fail(TooLong(what, 3500 - CodePoints(head + Crlf), CodePoints(text)));
    Open("Informacje");
    Leaf("StopkaFaktury", v);
    Close("Informacje");
  };
  if (!d->Uwagi().isEmpty())
    info(QStringLiteral("Uwagi:"), d->Uwagi(), QStringLiteral("Uwagi końcowe"));
  if (!d->Sprzedawca().InfoText().isEmpty())
    info(QStringLiteral("Info sprzedawcy:"), d->Sprzedawca().InfoText(),
         QStringLiteral("Informacja o sprzedawcy"));
  Close("Stopka");
}
