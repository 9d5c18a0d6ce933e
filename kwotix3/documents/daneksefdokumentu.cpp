/*
 * Holds the e-invoice data of a document (parties, references to advance invoices with their
 * shares per VAT rate, payment, and a container for the rest) and stores part of it in the
 * document body. Writing appends tagged lines to a text; reading walks a TXmlParser part by part
 * and remembers the last opened name. Readers add to what the object holds, so they expect a
 * cleared one. The shares of an advance are used only while they add up to its amount; otherwise
 * the deduction is split by the order's rates.
 */
#include "documents/daneksefdokumentu.h"

#include "core/helpers.h"
#include "documents/bodyformat.h"
#include "documents/dokument.h"
#include "documents/towary.h"

#include <algorithm>

namespace {

const QString Crlf = QStringLiteral("\r\n");

// Indexed by the value of TRodzajFaktury, so the texts must stand in the enum's order, with
// rfKOR_ROZ last as the bound of both conversions.
const char16_t *const RodzajTexts[] = {u"VAT", u"KOR",     u"ZAL",    u"ROZ",
                                       u"UPR", u"KOR_ZAL", u"KOR_ROZ"};

// An empty tag is a single part with no end tag after it, so code that scans on to an end tag must
// test for ptEmptyTag first.
bool IsStart(const TXmlParser &p)
{
  return p.CurPartType == TXmlPartType::ptStartTag || p.CurPartType == TXmlPartType::ptEmptyTag;
}

bool IsText(const TXmlParser &p)
{
  return p.CurPartType == TXmlPartType::ptContent || p.CurPartType == TXmlPartType::ptCData;
}

// Reads the texts of the item elements of a list element (WZ/Nr,
// DodatkowyOpis/Linia) up to the list's end tag: one entry per item, the
// whitespace between the items is no entry.
void ScanItemTexts(TXmlParser &p, const QString &ListTag, const QString &ItemTag, QStringList &into)
{
  if (p.CurPartType == TXmlPartType::ptEmptyTag)
    return;
  bool inItem = false;
  QString text;
  while (p.Scan()) {
    if (IsStart(p)) {
      inItem = p.CurName == ItemTag;
      text.clear();
      // A self-closed item brings no end tag, so its empty entry is added here to keep one entry
      // per item.
      if (inItem && p.CurPartType == TXmlPartType::ptEmptyTag) {
        into.append(QString());
        inItem = false;
      }
    } else if (IsText(p)) {
      if (inItem)
        text += p.CurContent;
    } else if (p.CurPartType == TXmlPartType::ptEndTag) {
      if (p.CurName == ListTag)
        return;
      if (inItem)
        into.append(text);
      inItem = false;
    }
  }
}

} // namespace

QString RodzajFakturyToStr(TRodzajFaktury r)
{
  const int i = int(r);
  if (i < 0 || i > int(rfKOR_ROZ))
    return QStringLiteral("VAT");
  return QString::fromUtf16(RodzajTexts[i]);
}

// Blanks and case do not matter: " kor_zal " finds entry 5. Unknown or empty text gives rfVAT,
// with no error.
TRodzajFaktury StrToRodzajFaktury(const QString &s)
{
  const QString t = s.trimmed().toUpper();
  for (int i = 0; i <= int(rfKOR_ROZ); ++i)
    if (t == QString::fromUtf16(RodzajTexts[i]))
      return TRodzajFaktury(i);
  return rfVAT;
}

// Blanks count as content here, while ToSingleLineAddress trims them; a GLN alone also makes the
// address non-empty.
bool TAdresKSeF::IsEmpty() const
{
  return KodKraju.isEmpty() && AdresL1.isEmpty() && AdresL2.isEmpty() && GLN.isEmpty();
}

// The comma stands only between two filled lines: "Polna 1" and "00-001 Warszawa" give "Polna 1,
// 00-001 Warszawa". Country and GLN are left out.
QString TAdresKSeF::ToSingleLineAddress() const
{
  QString r = AdresL1.trimmed();
  const QString l2 = AdresL2.trimmed();
  if (!l2.isEmpty()) {
    if (!r.isEmpty())
      r += QStringLiteral(", ");
    r += l2;
  }
  return r;
}

// Fields are reset one by one: a new one needs a line here and in Assign, or a reused object keeps
// the previous party's value.
void TPodmiotKSeF::Clear()
{
  TypID = tidNIP;
  NIP.clear();
  PrefiksPodatnika.clear();
  IDWew.clear();
  KodUE.clear();
  NrVatUE.clear();
  KodKraju.clear();
  NrID.clear();
  NrEORI.clear();
  Nazwa.clear();
  Adres.Clear();
  AdresKoresp.Clear();
  Kontakty.Clear();
  StatusInfo = sipBezStatusu;
  NrKlienta.clear();
  IDNabywcy.clear();
}

void TPodmiotKSeF::Assign(const TPodmiotKSeF &Source)
{
  if (&Source == this)
    return;
  TypID = Source.TypID;
  NIP = Source.NIP;
  PrefiksPodatnika = Source.PrefiksPodatnika;
  IDWew = Source.IDWew;
  KodUE = Source.KodUE;
  NrVatUE = Source.NrVatUE;
  KodKraju = Source.KodKraju;
  NrID = Source.NrID;
  NrEORI = Source.NrEORI;
  Nazwa = Source.Nazwa;
  Adres.Assign(Source.Adres);
  AdresKoresp.Assign(Source.AdresKoresp);
  Kontakty.Assign(Source.Kontakty);
  StatusInfo = Source.StatusInfo;
  NrKlienta = Source.NrKlienta;
  IDNabywcy = Source.IDNabywcy;
}

// Reads only the fields of the kind in TypID, whatever the others hold. "DE" and "123456789" join
// to "DE123456789"; a country and its number take a colon, as in "US:12345".
QString TPodmiotKSeF::GetIdentyfikator() const
{
  switch (TypID) {
  case tidNIP:
    return NIP;
  case tidWewn:
    return IDWew;
  case tidVATUE:
    return KodUE + NrVatUE;
  case tidKrajID:
    return KodKraju + u':' + NrID;
  case tidBrakID:
    break;
  }
  return {};
}

// The parameter is the base type, so the cast finds out whether there is a role to copy. From a
// plain party, Rola and Udzial keep their present values.
void TPodmiot3KSeF::Assign(const TPodmiotKSeF &Source)
{
  TPodmiotKSeF::Assign(Source);
  if (const auto *p3 = dynamic_cast<const TPodmiot3KSeF *>(&Source)) {
    Rola = p3->Rola;
    Udzial = p3->Udzial;
  }
}

// ---- Advance references ----------------------------------------------------

const QString FakturaZaliczkowaTag = QStringLiteral("FakturaZaliczkowa");

namespace {

// 10^14 less one grosz, in raw units.
constexpr int64_t KMaxZaliczkaRaw = 99'999'999'999'999 * Currency::Scale + 99 * 100;

// The rates an advance can be paid at: a real rate, or one of the codes of
// 0 % (domestic, intra-EU supply, export), exempt, not subject to VAT (and
// its two kinds), margin and reverse charge.
bool ZnanaStawka(Currency s)
{
  // Rates are fractions: 0.23 passes, while 1 and a percentage such as 23 do not.
  if (s >= Currency() && s < Currency::FromInt(1))
    return true;
  static const Currency codes[] = {
      Currency::FromParts(0, -1000),  Currency::FromParts(0, -2000), Currency::FromParts(0, -3000),
      Currency::FromInt(-1),          Currency::FromInt(-2),         Currency::FromParts(-2, -1000),
      Currency::FromParts(-2, -2000), Currency::FromInt(-3),         Currency::FromInt(-4)};
  return std::find(std::begin(codes), std::end(codes), s) != std::end(codes);
}

// At a real rate the VAT is the net times the rate, to within the rounding
// of the two figures: each of them to the grosz, once or as the difference
// of two such (a correction's change), so off by at most 1 grosz x (1 +
// rate). In raw units: |v - n x r| <= 0.01 x (1 + r).
bool VatOdpowiadaNetto(const TUdzialZaliczki &u)
{
  // Int128, as raw amounts near 10^18 times 10^4 do not fit 64 bits. For net 100.00 at 0.23 the
  // bound is 100 x (10000 + 2300) = 1230000: VAT 23.01 is off by 100 x 10000 = 1000000 and passes,
  // 23.02 is off by 2000000 and fails.
  const Int128 off = Int128(u.Vat.Raw()) * Currency::Scale - Int128(u.Netto.Raw()) * u.Stawka.Raw();
  const Int128 bound = Int128(100) * (Int128(Currency::Scale) + u.Stawka.Raw());
  return off <= bound && -off <= bound;
}

} // namespace

// Judged after RoundMoney, so an amount that rounds to the limit still passes.
bool KwotaZaliczkiWZakresie(Currency v)
{
  const Currency r = RoundMoney(v);
  return r.Raw() <= KMaxZaliczkaRaw && r.Raw() >= -KMaxZaliczkaRaw;
}

// Leaves the element open: its end tag is added by the list's WriteData right after this call.
void TDaneFaZaliczkowej::WriteData(QString &Body, const QString &Tag) const
{
  Body += QStringLiteral("  <") + Tag + u'>' + Crlf;
  Body += QStringLiteral("    <FZ_Numer>") + EscapeXmlQuoted(NrFaZaliczkowej) +
          QStringLiteral("</FZ_Numer>") + Crlf;
  Body += QStringLiteral("    <FZ_NrKSeF>") + EscapeXmlQuoted(NrKSeFFaZaliczkowej) +
          QStringLiteral("</FZ_NrKSeF>") + Crlf;
  Body += QStringLiteral("    <FZ_NrKSeFZN>") + BoolToText(NrKSeFZN) +
          QStringLiteral("</FZ_NrKSeFZN>") + Crlf;
  Body += QStringLiteral("    <FZ_KwotaZaliczki>") + BodyMoney(KwotaZaliczki) +
          QStringLiteral("</FZ_KwotaZaliczki>") + Crlf;
  Body += QStringLiteral("    <FZ_ID>%1</FZ_ID>").arg(ID) + Crlf;
  // The group's start tag makes ScanXml open a new entry, so it has to come before the rate and
  // its amounts.
  for (const TUdzialZaliczki &u : Udzialy) {
    Body += QStringLiteral("    <FZ_Udzial>") + Crlf;
    Body += QStringLiteral("      <FZ_Stawka>") + BodyMoney(u.Stawka) +
            QStringLiteral("</FZ_Stawka>") + Crlf;
    Body += QStringLiteral("      <FZ_Netto>") + BodyMoney(u.Netto) +
            QStringLiteral("</FZ_Netto>") + Crlf;
    Body +=
        QStringLiteral("      <FZ_Vat>") + BodyMoney(u.Vat) + QStringLiteral("</FZ_Vat>") + Crlf;
    Body += QStringLiteral("    </FZ_Udzial>") + Crlf;
  }
}

// Shares hold only for the amount they were made for: 100.00 + 23.00 fits 123.00, but once
// KwotaZaliczki is set to 150.00 they are ignored, though not erased.
bool TDaneFaZaliczkowej::MaUdzialy() const
{
  if (Udzialy.empty())
    return false;
  Currency sum;
  for (const TUdzialZaliczki &u : Udzialy)
    sum += u.Brutto();
  return sum == KwotaZaliczki;
}

// Gives the first reason found, or an empty text; having no shares is no error. Each share is
// checked by itself, then the total, then VAT against rate, so a wrong total is reported before a
// VAT that is slightly off.
QString TDaneFaZaliczkowej::BladUdzialow() const
{
  if (Udzialy.empty())
    return {};
  // Wider than Currency: about ten amounts near the permitted maximum would already exceed 64
  // bits.
  Int128 sum = 0;
  for (const TUdzialZaliczki &u : Udzialy) {
    const QString at = u.Stawka.ToString();
    if (!ZnanaStawka(u.Stawka))
      return QStringLiteral("nieznana stawka VAT %1").arg(at);
    if (!KwotaZaliczkiWZakresie(u.Netto) || !KwotaZaliczkiWZakresie(u.Vat))
      return QStringLiteral("kwota przy stawce %1 poza dopuszczalnym zakresem").arg(at);
    // Zero VAT beside a net amount is not opposite, since a small net can round to none: 0.02 at
    // 0.23 is 0.0046. The last loop judges that by its tolerance.
    const bool opposite = (u.Vat > Currency() && u.Netto < Currency()) ||
                          (u.Vat < Currency() && u.Netto > Currency());
    if ((u.Stawka <= Currency() && u.Vat != Currency()) || opposite)
      return QStringLiteral("przy stawce %1 VAT %2 nie odpowiada kwocie netto %3")
          .arg(at, u.Vat.ToString(), u.Netto.ToString());
    sum += Int128(u.Netto.Raw()) + u.Vat.Raw();
  }
  if (sum != KwotaZaliczki.Raw())
    return QStringLiteral("kwoty przy stawkach nie dają razem kwoty zaliczki %1")
        .arg(KwotaZaliczki.ToString());
  // Zero and the codes were settled above; a code is no multiplier and must not reach
  // VatOdpowiadaNetto.
  for (const TUdzialZaliczki &u : Udzialy)
    if (u.Stawka > Currency() && !VatOdpowiadaNetto(u))
      return QStringLiteral("przy stawce %1 VAT %2 nie odpowiada kwocie netto %3")
          .arg(u.Stawka.ToString(), u.Vat.ToString(), u.Netto.ToString());
  return {};
}

// A lighter reading than ScanXml: takes the two numbers and the ID, skips the amounts, and turns
// an unreadable ID into -1.
void TDaneFaZaliczkowej::ScanNazwy(TXmlParser &AParser, const QString &Tag)
{
  if (AParser.CurPartType == TXmlPartType::ptEmptyTag)
    return;
  QString name;
  while (AParser.Scan()) {
    if (IsStart(AParser)) {
      name = AParser.CurName;
    } else if (IsText(AParser)) {
      const QString &t = AParser.CurContent;
      if (name == u"FZ_Numer")
        NrFaZaliczkowej = t;
      else if (name == u"FZ_NrKSeF")
        NrKSeFFaZaliczkowej = t;
      else if (name == u"FZ_ID") {
        bool ok = false;
        const int id = t.trimmed().toInt(&ok);
        ID = ok ? id : -1;
      }
    } else if (AParser.CurPartType == TXmlPartType::ptEndTag) {
      if (AParser.CurName == Tag)
        break;
      // Forgetting the name keeps the line break after an end tag from overwriting the value just
      // read.
      name.clear();
    }
  }
}

// Knows two grades of failure. A bad advance amount throws, with its place in the text; bad shares
// are dropped and the reason is returned, so the rest of the reference stays usable. An empty
// return means no share was refused.
QString TDaneFaZaliczkowej::ScanXml(TXmlParser &AParser, const QString &Tag)
{
  if (AParser.CurPartType == TXmlPartType::ptEmptyTag)
    return {};
  QString name;
  // Every issuing writes the amount: an element without one is damaged.
  bool amountMissing = false;
  const QString noAmount = QStringLiteral("Brak kwoty zaliczki");
  // The first stated amount that did not read.
  QString unread;
  try {
    while (AParser.Scan()) {
      if (IsStart(AParser)) {
        name = AParser.CurName;
        // amountMissing is set from the amount's start tag until its text is read. Any tag met in
        // between means there was no text; the self-closed form has no end tag and is caught at
        // once.
        if (amountMissing ||
            (name == u"FZ_KwotaZaliczki" && AParser.CurPartType == TXmlPartType::ptEmptyTag))
          throw EConvertError(noAmount);
        amountMissing = name == u"FZ_KwotaZaliczki";
        if (name == u"FZ_Udzial")
          Udzialy.emplace_back();
      } else if (IsText(AParser)) {
        const QString &t = AParser.CurContent;
        // A rate's amounts outside their group belong to no rate.
        TUdzialZaliczki *u = Udzialy.empty() ? nullptr : &Udzialy.back();
        Currency TUdzialZaliczki::*part = nullptr;
        if (name == u"FZ_Stawka")
          part = &TUdzialZaliczki::Stawka;
        else if (name == u"FZ_Netto")
          part = &TUdzialZaliczki::Netto;
        else if (name == u"FZ_Vat")
          part = &TUdzialZaliczki::Vat;
        if (part) {
          // After the first unreadable amount the rest are skipped, as all shares will be dropped
          // and one reason is enough.
          if (!u || !unread.isEmpty())
            continue;
          try {
            u->*part = BodyToMoney(t);
          } catch (const std::exception &e) {
            unread =
                QStringLiteral("%1 \"%2\": %3").arg(name, t.trimmed(), TDokument::ErrorText(e));
          }
        } else if (name == u"FZ_Numer")
          NrFaZaliczkowej = t;
        else if (name == u"FZ_NrKSeF")
          NrKSeFFaZaliczkowej = t;
        else if (name == u"FZ_ID")
          ID = kwconv::StrToInt(t.trimmed());
        else if (name == u"FZ_NrKSeFZN")
          NrKSeFZN = TextToBool(t);
        else if (name == u"FZ_KwotaZaliczki") {
          KwotaZaliczki = BodyToMoney(t);
          amountMissing = false;
        }
      } else if (AParser.CurPartType == TXmlPartType::ptEndTag) {
        if (amountMissing)
          throw EConvertError(noAmount);
        if (AParser.CurName == Tag)
          break;
        name.clear();
      }
    }
  } catch (const std::exception &e) {
    throw TDokument::ElementError(AParser, AParser.CurStart, TDokument::ErrorText(e));
  }
  // Checked only after the whole element, since the total needs every share. They are dropped
  // together because a partial set would not add up to the amount.
  const QString why = unread.isEmpty() ? BladUdzialow() : unread;
  if (!why.isEmpty())
    Udzialy.clear();
  return why;
}

void TDaneFaZaliczkowychList::First()
{
  FCursor.First(Count());
}

void TDaneFaZaliczkowychList::Next()
{
  FCursor.Next(Count());
}

Currency TDaneFaZaliczkowychList::SumaZaliczek() const
{
  Currency sum;
  for (int i = 0; i < Count(); ++i)
    sum += GetItem(i).KwotaZaliczki;
  return sum;
}

// From is included and To is not; a negative To means the end of the list. Of 3 items, (1, -1)
// looks at items 1 and 2.
bool TDaneFaZaliczkowychList::AnyUdzialy(int From, int To) const
{
  for (int i = From; i < (To < 0 ? Count() : To); ++i)
    if (GetItem(i).MaUdzialy())
      return true;
  return false;
}

// Advances with usable shares are added rate by rate; the others are pooled and split by the
// second values of Zamowienie. With 1230.00 at 0.23 and 1080.00 at 0.08, a pool of 231.00 splits
// into 123.00 and 108.00, that is net 100.00 with VAT 23.00 and net 100.00 with VAT 8.00.
std::vector<TUdzialZaliczki> TDaneFaZaliczkowychList::PotraconeWgStawek(
    const std::vector<std::pair<Currency, Currency>> &Zamowienie, int From, int To) const
{
  std::vector<TUdzialZaliczki> out;
  // Finds the entry of a rate or adds a zero one. The reference points into out and may dangle
  // after the next push_back, so use it before calling at again.
  const auto at = [&out](Currency Stawka) -> TUdzialZaliczki & {
    for (TUdzialZaliczki &u : out)
      if (u.Stawka == Stawka)
        return u;
    out.push_back({Stawka, Currency(), Currency()});
    return out.back();
  };
  // Puts the order's rates first, also those nothing was paid for; rates known only from shares
  // follow.
  for (const auto &z : Zamowienie)
    at(z.first);
  Currency bezUdzialow;
  for (int i = From; i < (To < 0 ? Count() : To); ++i) {
    const TDaneFaZaliczkowej &z = GetItem(i);
    if (!z.MaUdzialy()) {
      // Pooled, not split one by one, so the split is rounded once for the whole sum.
      bezUdzialow += z.KwotaZaliczki;
      continue;
    }
    for (const TUdzialZaliczki &u : z.Udzialy) {
      TUdzialZaliczki &d = at(u.Stawka);
      d.Netto += u.Netto;
      d.Vat += u.Vat;
    }
  }
  if (bezUdzialow != Currency()) {
    std::vector<Currency> weights;
    for (const auto &z : Zamowienie)
      weights.push_back(z.second);
    const std::vector<Currency> parts = kwmoney::Split(bezUdzialow, weights);
    for (size_t i = 0; i < parts.size(); ++i) {
      TUdzialZaliczki &d = at(Zamowienie[i].first);
      const Currency vat = kwmoney::VatInGross(parts[i], Zamowienie[i].first);
      // The net is what the VAT leaves over, so the two always make up the part exactly.
      d.Netto += parts[i] - vat;
      d.Vat += vat;
    }
  }
  return out;
}

// One matching number is enough. An empty argument is not compared, or it would match every
// advance lacking that number.
bool TDaneFaZaliczkowychList::Zawiera(const QString &Numer, const QString &NumerKSef) const
{
  for (int i = 0; i < Count(); ++i) {
    const TDaneFaZaliczkowej &z = GetItem(i);
    if (!Numer.isEmpty() && z.NrFaZaliczkowej == Numer)
      return true;
    if (!NumerKSef.isEmpty() && z.NrKSeFFaZaliczkowej == NumerKSef)
      return true;
  }
  return false;
}

// Adds the end tag that the item's own WriteData leaves out.
void TDaneFaZaliczkowychList::WriteData(QString &Body, const QString &Tag) const
{
  for (int i = 0; i < Count(); ++i) {
    GetItem(i).WriteData(Body, Tag);
    Body += QStringLiteral("  </") + Tag + u'>' + Crlf;
  }
}

// ---- Payment ---------------------------------------------------------------

void TPlatnoscKSeF::Clear()
{
  // FormaPlatnosci goes back to 6, not to 0. Clear and Assign must cover the same fields.
  Zaplacono = false;
  DataZaplaty = QDate();
  ZaplatyCzesciowe.Clear();
  TerminPlatnosci = QDate();
  FormaPlatnosci = 6;
  OpisPlatnosci.clear();
  RachunkiBankowe.Clear();
  RachunkiFaktora.Clear();
  LinkDoPlatnosci.clear();
  IPKSeF.clear();
}

void TPlatnoscKSeF::Assign(const TPlatnoscKSeF &Source)
{
  if (&Source == this)
    return;
  Zaplacono = Source.Zaplacono;
  DataZaplaty = Source.DataZaplaty;
  ZaplatyCzesciowe.Assign(Source.ZaplatyCzesciowe);
  TerminPlatnosci = Source.TerminPlatnosci;
  FormaPlatnosci = Source.FormaPlatnosci;
  OpisPlatnosci = Source.OpisPlatnosci;
  RachunkiBankowe.Assign(Source.RachunkiBankowe);
  RachunkiFaktora.Assign(Source.RachunkiFaktora);
  LinkDoPlatnosci = Source.LinkDoPlatnosci;
  IPKSeF = Source.IPKSeF;
}

// ---- The container ---------------------------------------------------------

void TDaneKSeFDokumentu::Clear()
{
  RodzajFaktury = rfVAT;
  WZ.clear();
  OkresFa = false;
  Adnotacje.Clear();
  Podmioty3.Clear();
  Platnosc.Clear();
  FakturyKorygowane.Clear();
  DodatkowyOpis.clear();
}

void TDaneKSeFDokumentu::Assign(const TDaneKSeFDokumentu &Source)
{
  if (&Source == this)
    return;
  RodzajFaktury = Source.RodzajFaktury;
  WZ = Source.WZ;
  OkresFa = Source.OkresFa;
  Adnotacje.Assign(Source.Adnotacje);
  Podmioty3.Assign(Source.Podmioty3);
  Platnosc.Assign(Source.Platnosc);
  FakturyKorygowane.Assign(Source.FakturyKorygowane);
  DodatkowyOpis = Source.DodatkowyOpis;
}

// Writes only what differs from a cleared object: rfVAT, a false OkresFa and empty lists leave no
// element, so the reader depends on those defaults being in place.
void TDaneKSeFDokumentu::WriteData(QString &Body, const QString &Indent) const
{
  if (RodzajFaktury != rfVAT)
    Body += Indent + QStringLiteral("<RodzajFaktury>") + RodzajFakturyToStr(RodzajFaktury) +
            QStringLiteral("</RodzajFaktury>") + Crlf;
  if (!WZ.isEmpty()) {
    Body += Indent + QStringLiteral("<WZ>") + Crlf;
    for (const QString &nr : WZ)
      Body +=
          Indent + QStringLiteral("  <Nr>") + EscapeXmlQuoted(nr) + QStringLiteral("</Nr>") + Crlf;
    Body += Indent + QStringLiteral("</WZ>") + Crlf;
  }
  if (OkresFa)
    Body += Indent + QStringLiteral("<OkresFa>true</OkresFa>") + Crlf;
  if (!DodatkowyOpis.isEmpty()) {
    Body += Indent + QStringLiteral("<DodatkowyOpis>") + Crlf;
    for (const QString &line : DodatkowyOpis)
      Body += Indent + QStringLiteral("  <Linia>") + EscapeXmlQuoted(line) +
              QStringLiteral("</Linia>") + Crlf;
    Body += Indent + QStringLiteral("</DodatkowyOpis>") + Crlf;
  }
}

// Reads from Final until Scan finds nothing more; no end tag stops it. It does not call Clear: the
// two lists are appended to and absent elements leave their fields as they were.
void TDaneKSeFDokumentu::ScanXml(TXmlParser &AParser, qsizetype Final)
{
  AParser.JumpTo(Final);
  QString name;
  QString content;
  while (AParser.Scan()) {
    if (IsStart(AParser)) {
      name = AParser.CurName;
      content.clear();
      if (name == u"WZ") {
        ScanItemTexts(AParser, name, QStringLiteral("Nr"), WZ);
        name.clear();
      } else if (name == u"DodatkowyOpis") {
        ScanItemTexts(AParser, name, QStringLiteral("Linia"), DodatkowyOpis);
        name.clear();
      } else if (name == u"Adnotacje") {
        // An empty element has no end tag, so the inner loop would swallow the elements that
        // follow.
        if (AParser.CurPartType == TXmlPartType::ptEmptyTag)
          continue;
        QString last;
        while (AParser.Scan()) {
          if (IsStart(AParser)) {
            last = AParser.CurName;
            // The presence of the element sets these four flags; its text is not read. P_23
            // instead collects its text part by part.
            if (last == u"P_16")
              Adnotacje.P_16_MetKas = true;
            else if (last == u"P_17")
              Adnotacje.P_17_Samofakt = true;
            else if (last == u"P_18")
              Adnotacje.P_18_OdwrObc = true;
            else if (last == u"P_18A")
              Adnotacje.P_18A_MPP = true;
            else if (last == u"P_23")
              Adnotacje.P_23.clear();
          } else if (IsText(AParser)) {
            if (last == u"P_23")
              Adnotacje.P_23 += AParser.CurContent;
          } else if (AParser.CurPartType == TXmlPartType::ptEndTag) {
            if (AParser.CurName == u"Adnotacje")
              break;
            last.clear();
          }
        }
        name.clear();
      }
    } else if (IsText(AParser)) {
      content += AParser.CurContent;
    } else if (AParser.CurPartType == TXmlPartType::ptEndTag) {
      // Values are taken at the end tag, when content holds all parts of the text. Clearing name
      // then keeps a parent's end tag from storing its last child again.
      if (name == u"RodzajFaktury")
        RodzajFaktury = StrToRodzajFaktury(content);
      else if (name == u"OkresFa")
        OkresFa = content == u"true" || content == u"1";
      name.clear();
    }
  }
}
