/*
 * Holds the parties of a document, from the plain party through seller and buyer to the further
 * party, and moves them to and from the document body. Each class handles its own fields and calls
 * its base for the rest in writing, reading, comparing, copying and resetting, so a new field has
 * to be added to each of these at its own level. ScanXml drives reading through ReadAttributes and
 * ReadField. FillKSeFSpecificData derives the KSeF identifier from the tax number and country, and
 * has to run again after either changes.
 */
#include "documents/podmiot.h"

#include "core/helpers.h"
#include "core/storedcodes.h"
#include "core/vatcheck.h"
#include "documents/bodyformat.h"
#include "documents/dokument.h"

#include <QRegularExpression>

namespace {

const QString Crlf = QStringLiteral("\r\n");

// The address split at its first line break (CR LF, LF or CR).
std::pair<QString, QString> SplitFirstLine(const QString &address)
{
  const QString t = address.trimmed();
  const qsizetype nl = t.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
  if (nl < 0)
    return {t, QString()};
  // Steps over the LF of a CR LF pair: in "A", CR, LF, "B" the break is at 1 and the rest starts
  // at 3, giving "A" and "B".
  qsizetype rest = nl + 1;
  if (t[nl] == u'\r' && rest < t.size() && t[rest] == u'\n')
    ++rest;
  return {t.left(nl), t.mid(rest)};
}

} // namespace

TPodmiot::~TPodmiot() = default;

// Passes the change on to the owning document; a party without a parent changes silently.
void TPodmiot::DoChange()
{
  if (FParent)
    FParent->DoChange();
}

void TPodmiot::SetName(const QString &Value)
{
  Set(FName, Value);
}
void TPodmiot::SetAddress(const QString &Value)
{
  Set(FAddress, Value);
}
void TPodmiot::SetNIP(const QString &Value)
{
  Set(FNIP, Value);
}
void TPodmiot::SetEmail(const QString &Value)
{
  Set(FEmail, Value);
}

namespace {

// The party's code: two characters of the code's one form; less is none.
QString PartyCountryCode(const QString &Value)
{
  // A form longer than two characters is cut to its first two, and a single character gives an
  // empty code.
  const QString form = CountryCodeForm(Value);
  return form.size() >= 2 ? form.left(2) : QString();
}

// A code as a body holds it: a code in its one form; a text that is no
// code (a file written elsewhere) as it stands, to be shown as it is and
// named where it blocks.
QString BodyCountryCode(const QString &Text)
{
  const QString form = CountryCodeForm(Text);
  return form.isEmpty() || IsCountryCodeForm(form) ? form : Text;
}

} // namespace

void TPodmiot::SetCountryCode(const QString &Value)
{
  Set(FCountryCode, PartyCountryCode(Value));
}

QString TPodmiot::AddressWithCC() const
{
  if (FCountryCode.isEmpty())
    return FAddress;
  return FAddress + QStringLiteral(" (") + FCountryCode + u')';
}

QString TPodmiot::GetAddressL1() const
{
  return CollapseSpaces(SplitFirstLine(FAddress).first);
}

QString TPodmiot::GetAddressL2() const
{
  // Takes all that follows the first break, so the third and later lines of an address land here
  // as well.
  return CollapseSpaces(SplitFirstLine(FAddress).second);
}

QString TPodmiot::NipCountryCode() const
{
  return ExtractVatCountryPrefix(FNIP);
}

QString TPodmiot::NipNumber() const
{
  return StripVatCountryPrefix(FNIP);
}

bool TPodmiot::IsNipIdWewn() const
{
  // Ten digits, a dash and five digits, as in "1234567890-12345"; anything before or after them,
  // apart from outer spaces, fails the match.
  static const QRegularExpression re(QStringLiteral("^\\d{10}-\\d{5}$"));
  return re.match(FNIP.trimmed()).hasMatch();
}

// Creates the KSeF record on first use. The reference holds until Reset drops the record.
TPodmiotKSeF &TPodmiot::EnsureKSeF()
{
  if (!FKSeF)
    FKSeF = std::make_unique<TPodmiotKSeF>();
  return *FKSeF;
}

void TPodmiot::Assign(const TPodmiot &Source)
{
  if (&Source == this)
    return;
  FName = Source.FName;
  FAddress = Source.FAddress;
  FCountryCode = Source.FCountryCode;
  FNIP = Source.FNIP;
  FEmail = Source.FEmail;
  // Copies into this party's own record, as each party owns its record alone.
  if (Source.FKSeF)
    EnsureKSeF().Assign(*Source.FKSeF);
  DoChange();
}

// Compares the entered data only; the KSeF record does not count as a difference.
bool TPodmiot::DiffersFrom(const TPodmiot &Podmiot) const
{
  return FName != Podmiot.FName || FAddress != Podmiot.FAddress || FNIP != Podmiot.FNIP ||
         FEmail != Podmiot.FEmail || FCountryCode != Podmiot.FCountryCode;
}

// Chooses the identifier type from the prefix of the tax number first, and looks at the party's
// country only when there is no prefix. Only the fields of the chosen type are written, so TypID
// tells which of them apply.
void TPodmiot::FillKSeFSpecificData()
{
  TPodmiotKSeF &k = EnsureKSeF();
  // Without a number there is nothing to classify, whatever the country.
  if (FNIP.trimmed().isEmpty()) {
    k.TypID = tidBrakID;
    return;
  }
  const QString cc = NipCountryCode();
  const QString nr = NipNumber();
  if (cc.isEmpty()) {
    // Only the code PL counts as Polish here; an empty country takes the other branch.
    if (FCountryCode == u"PL") {
      if (IsNipIdWewn()) {
        // The internal identifier keeps its dash: FA(3) requires the form
        // ten digits, "-", five digits.
        k.TypID = tidWewn;
        k.IDWew = FNIP.trimmed();
      } else {
        k.TypID = tidNIP;
        // The record may be left from an earlier fill with a PL prefix, which must not stay beside
        // a plain NIP.
        k.PrefiksPodatnika.clear();
        k.NIP = nr;
      }
    } else {
      k.TypID = tidKrajID;
      k.KodKraju = FCountryCode;
      k.NrID = nr;
    }
  } else if (cc == u"PL") {
    // A number written with its PL prefix counts as an EU VAT number even for a Polish party, and
    // fills both the taxpayer fields and the EU pair.
    k.TypID = tidVATUE;
    k.PrefiksPodatnika = cc;
    k.NIP = nr;
    k.KodUE = cc;
    k.NrVatUE = nr;
  } else if (IsEuCountryCode(cc, true)) {
    k.TypID = tidVATUE;
    k.KodUE = cc;
    k.NrVatUE = nr;
  } else {
    // The prefix of the number decides the country here, not FCountryCode.
    k.TypID = tidKrajID;
    k.KodKraju = cc;
    k.NrID = nr;
  }
}

// Clears the fields directly, without calling DoChange, so the document is not told.
void TPodmiot::Reset()
{
  FName.clear();
  FAddress.clear();
  FNIP.clear();
  FEmail.clear();
  FCountryCode.clear();
  FKSeF.reset();
}

void TSprzedawca::Reset()
{
  TPodmiot::Reset();
  FInfoText.clear();
  FPrintInfo = false;
}

void TKontrahent::Reset()
{
  TPodmiot::Reset();
  FRabat = Currency();
  // -1 stands for no id, the same value ResetForGroup sets.
  FID = -1;
  FAdrId = 0;
  FTermin = 0;
  FIsJST = false;
  FIsGV = false;
}

void TPodmiot3::Reset()
{
  TKontrahent::Reset();
  FRola = rp3Brak;
  FUdzial = Currency();
}

// ---- Body ------------------------------------------------------------------

void TPodmiot::WriteFields(QString &Body) const
{
  AppendChild(Body, "Nazwa", EscapeXmlQuoted(FName));
  AppendChild(Body, "Adres", EscapeXmlQuoted(FAddress));
  AppendChild(Body, "KodKraju", EscapeXmlQuoted(FCountryCode));
  AppendChild(Body, "NIP", EscapeXmlQuoted(FNIP));
  AppendChild(Body, "Email", EscapeXmlQuoted(FEmail));
}

void TPodmiot::WriteData(QString &Body, const QString &Tag) const
{
  // The frame is written here and the children by WriteFields, which derived classes extend.
  Body += QStringLiteral("  <") + Tag + u'>' + Crlf;
  WriteFields(Body);
  Body += QStringLiteral("  </") + Tag + u'>' + Crlf;
}

// The plain party has no attributes; TKontrahent reads its id at this step.
void TPodmiot::ReadAttributes(const TXmlAttrList & /*Attrs*/)
{
}

// Names not known here are passed over, since a derived class calls this first and then looks for
// its own.
void TPodmiot::ReadField(const QString &Name, const QString &Text)
{
  if (Name == u"Nazwa")
    FName = Text;
  else if (Name == u"Adres")
    FAddress = Text;
  else if (Name == u"KodKraju")
    FCountryCode = BodyCountryCode(Text);
  else if (Name == u"NIP")
    FNIP = Text;
  else if (Name == u"Email")
    FEmail = Text;
}

void TPodmiot::ScanXml(TXmlParser &AParser, const QString &Tag)
{
  // Each class level takes its own children in ReadField, base first, in
  // one pass over the element.
  try {
    ReadAttributes(AParser.CurAttr);
  } catch (const std::exception &) {
    // A bad attribute value, such as an id that is no number, is reported with the place of the
    // element in the text.
    throw TDokument::PlaceError(AParser, AParser.CurStart);
  }
  TDokument::ScanChildren(
      AParser, [&](const QString &end) { return end == Tag; },
      [this](const QString &name, const QString &text) { ReadField(name, text); }, true);
}

// ---- Seller ----------------------------------------------------------------

void TSprzedawca::WriteFields(QString &Body) const
{
  TPodmiot::WriteFields(Body);
  // The flag itself is not written: the presence of the text stands for it, and ReadField sets it
  // back from a text that is not empty.
  if (FPrintInfo)
    AppendChild(Body, "InfoText", EscapeXmlQuoted(FInfoText));
}

void TSprzedawca::ReadField(const QString &Name, const QString &Text)
{
  TPodmiot::ReadField(Name, Text);
  if (Name == u"InfoText") {
    FInfoText = Text;
    FPrintInfo = !Text.isEmpty();
  }
}

bool TSprzedawca::DiffersFrom(const TPodmiot &Podmiot) const
{
  if (TPodmiot::DiffersFrom(Podmiot))
    return true;
  // A party of another kind has no seller fields to compare, so the common fields alone decide.
  const auto *s = dynamic_cast<const TSprzedawca *>(&Podmiot);
  return s && (FInfoText != s->FInfoText || FPrintInfo != s->FPrintInfo);
}

void TSprzedawca::Assign(const TPodmiot &Source)
{
  // Own fields go first because TPodmiot::Assign ends with DoChange: the document then hears of
  // the change once all fields are in place. The other Assign overrides keep the same order.
  if (const auto *s = dynamic_cast<const TSprzedawca *>(&Source)) {
    FInfoText = s->FInfoText;
    FPrintInfo = s->FPrintInfo;
  }
  TPodmiot::Assign(Source);
}

// ---- Buyer -----------------------------------------------------------------

void TKontrahent::WriteData(QString &Body, const QString &Tag) const
{
  // Repeats the base frame so that the opening tag can carry the id, which ReadAttributes takes
  // back.
  Body += QStringLiteral("  <%1 id=\"%2\">").arg(Tag).arg(FID) + Crlf;
  WriteFields(Body);
  Body += QStringLiteral("  </") + Tag + u'>' + Crlf;
}

void TKontrahent::WriteFields(QString &Body) const
{
  TPodmiot::WriteFields(Body);
  AppendChild(Body, "Rabat", BodyMoney(FRabat, 2));
  AppendChild(Body, "IsJST", BoolToText(FIsJST));
  AppendChild(Body, "IsGV", BoolToText(FIsGV));
}

// With neither attribute present, FID keeps the value it had.
void TKontrahent::ReadAttributes(const TXmlAttrList &Attrs)
{
  TPodmiot::ReadAttributes(Attrs);
  // Older files name the id "nabid"; "id" wins when both are there.
  if (Attrs.Has(QStringLiteral("nabid")))
    FID = kwconv::StrToInt(Attrs.Value(QStringLiteral("nabid")).trimmed());
  if (Attrs.Has(QStringLiteral("id")))
    FID = kwconv::StrToInt(Attrs.Value(QStringLiteral("id")).trimmed());
}

void TKontrahent::ReadField(const QString &Name, const QString &Text)
{
  TPodmiot::ReadField(Name, Text);
  if (Name == u"Rabat")
    FRabat = BodyToMoney(Text);
  else if (Name == u"IsJST")
    SetIsJST(TextToBool(Text));
  else if (Name == u"IsGV")
    SetIsGV(TextToBool(Text));
}

bool TKontrahent::DiffersFrom(const TPodmiot &Podmiot) const
{
  if (TPodmiot::DiffersFrom(Podmiot))
    return true;
  const auto *k = dynamic_cast<const TKontrahent *>(&Podmiot);
  return k && (FRabat != k->FRabat || FID != k->FID || FAdrId != k->FAdrId ||
               FTermin != k->FTermin || FIsJST != k->FIsJST || FIsGV != k->FIsGV);
}

void TKontrahent::Assign(const TPodmiot &Source)
{
  // From a plain party or a seller only the common fields are taken, and the buyer's own stay as
  // they are.
  if (const auto *k = dynamic_cast<const TKontrahent *>(&Source)) {
    FRabat = k->FRabat;
    FIsJST = k->FIsJST;
    FIsGV = k->FIsGV;
    FID = k->FID;
  }
  TPodmiot::Assign(Source);
}

// Clears less than Reset: the e-mail, FAdrId, FTermin, both flags and the KSeF record stay.
void TKontrahent::ResetForGroup()
{
  FName.clear();
  FAddress.clear();
  FCountryCode.clear();
  FNIP.clear();
  FRabat = Currency();
  FID = -1;
}

// ---- Further party ---------------------------------------------------------

void TPodmiot3::WriteFields(QString &Body) const
{
  TKontrahent::WriteFields(Body);
  // Written as a plain number, so a role outside the list comes back unchanged after a read and a
  // write.
  AppendChild(Body, "Rola", QString::number(int(FRola)));
  AppendChild(Body, "Udzial", BodyMoney(FUdzial, 2));
}

void TPodmiot3::ReadField(const QString &Name, const QString &Text)
{
  TKontrahent::ReadField(Name, Text);
  if (Name == u"Rola") {
    // Any integer, as the older program reads it: a role the list lacks is
    // kept, shown as itself and refused only by the FA(3) check.
    FRola = TRolaPodmiotu3(kwconv::StrToInt(Text.trimmed()));
  } else if (Name == u"Udzial")
    FUdzial = BodyToMoney(Text);
}

bool TPodmiot3::DiffersFrom(const TPodmiot &Podmiot) const
{
  if (TKontrahent::DiffersFrom(Podmiot))
    return true;
  // The pointer is null for a buyer that is no further party; role and share then do not count.
  const auto *p = dynamic_cast<const TPodmiot3 *>(&Podmiot);
  return p && (FRola != p->FRola || FUdzial != p->FUdzial);
}

void TPodmiot3::Assign(const TPodmiot &Source)
{
  if (const auto *p = dynamic_cast<const TPodmiot3 *>(&Source)) {
    FRola = p->FRola;
    FUdzial = p->FUdzial;
  }
  TKontrahent::Assign(Source);
}
