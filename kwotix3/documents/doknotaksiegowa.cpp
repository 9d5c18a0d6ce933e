/*
 * Implements a note that carries free-text positions with two amounts each instead of goods. A
 * changed position tells its list, the list calls OnChange, and the note's constructor has pointed
 * that at its own DoChange. When saving, the positions follow the sales document's elements; when
 * loading, they are read in a second pass over the same body. The list owns its positions and
 * keeps a cursor, and GetValue prints the fields of the position under that cursor.
 */
#include "documents/doknotaksiegowa.h"

#include "core/helpers.h"
#include "documents/bodyformat.h"
#include "documents/langtexts.h"

namespace {

const QString Crlf = QStringLiteral("\r\n");
// Used both for writing the element and for recognising its end in TPozycjaNK::ScanXml, so the two
// must stay the same text.
const QString PozTag = QStringLiteral("Pozycja");

} // namespace

// ---- Position --------------------------------------------------------------

void TPozycjaNK::DoChange()
{
  // A position that is not in a list yet has no parent, and its changes go unannounced.
  if (FParent)
    FParent->DoChange();
}

void TPozycjaNK::Assign(const TPozycjaNK *APoz)
{
  if (!APoz || APoz == this)
    return;
  // The fields are set directly, not through the setters, so the whole copy sends one
  // notification. FParent is left alone: the copy stays in its own list.
  FTresc = APoz->FTresc;
  FTresc2 = APoz->FTresc2;
  FKwotaObc = APoz->FKwotaObc;
  FKwotaUzn = APoz->FKwotaUzn;
  FID = APoz->FID;
  DoChange();
}

void TPozycjaNK::WriteData(QString &Body, const QString &Tag) const
{
  Body += QStringLiteral("  <%1 pozid=\"%2\">").arg(Tag).arg(FID) + Crlf;
  AppendChild(Body, "Poz_Tresc", EscapeXmlQuoted(FTresc));
  AppendChild(Body, "Poz_Tresc2", EscapeXmlQuoted(FTresc2));
  AppendChild(Body, "Poz_KwotaObc", BodyMoney(FKwotaObc, 2));
  AppendChild(Body, "Poz_KwotaUzn", BodyMoney(FKwotaUzn, 2));
}

void TPozycjaNK::ScanXml(TXmlParser &AParser)
{
  // The attribute is read before the children, because scanning them moves the parser on to other
  // tags.
  TDokument::AtElement(AParser, AParser.CurStart, [&] {
    const TXmlAttrList &a = AParser.CurAttr;
    if (!a.Has(QStringLiteral("pozid")))
      throw EConvertError(QStringLiteral("Brak identyfikatora pozycji (pozid)."));
    FID = kwconv::StrToInt(a.Value(QStringLiteral("pozid")).trimmed());
  });
  TDokument::ScanChildren(
      AParser, [](const QString &end) { return end == PozTag; },
      [this](const QString &name, const QString &text) {
        // An empty amount element is skipped, so the amount keeps the value it had, zero in a new
        // position. Other element names are ignored.
        if (name == u"Poz_Tresc")
          FTresc = text;
        else if (name == u"Poz_Tresc2")
          FTresc2 = text;
        else if (name == u"Poz_KwotaObc" && !text.isEmpty())
          FKwotaObc = BodyToMoney(text);
        else if (name == u"Poz_KwotaUzn" && !text.isEmpty())
          FKwotaUzn = BodyToMoney(text);
      });
}

// ---- Position list ---------------------------------------------------------

void TPozycjeNK::DoChange()
{
  // A list used without a note may have no OnChange set.
  if (OnChange)
    OnChange(this);
}

TPozycjaNK *TPozycjeNK::GetPozycja(int Index) const
{
  if (Index < 0 || Index >= Count())
    throw EListError(QStringLiteral("Indeks listy poza zakresem (%1)").arg(Index));
  return FItems[size_t(Index)].get();
}

int TPozycjeNK::Add(TPozycjaNK *APoz)
{
  // The list takes ownership here, so the caller must not delete the position. The parent is set
  // before the notification goes out.
  APoz->FParent = this;
  FItems.emplace_back(APoz);
  DoChange();
  return Count() - 1;
}

TPozycjaNK *TPozycjeNK::NewPoz(const QString &aTresc, const QString &aTresc2, int32_t aID,
                               Currency aKwotaObc, Currency AKwotaUzn)
{
  TPozycjaNK *p = nullptr;
  try {
    p = new TPozycjaNK;
  } catch (...) {
    throw EListError(QStringLiteral("Nie mogę utworzyć nowej pozycji."));
  }
  Add(p);
  p->FTresc = aTresc;
  p->FTresc2 = aTresc2;
  p->FID = aID;
  p->FKwotaObc = aKwotaObc;
  p->FKwotaUzn = AKwotaUzn;
  return p;
}

void TPozycjeNK::Delete(int Index)
{
  if (Index < 0 || Index >= Count())
    return;
  FItems.erase(FItems.begin() + Index);
  DoChange();
}

int TPozycjeNK::IndexOf(const TPozycjaNK *APoz) const
{
  return OwnedIndexOf(FItems, APoz);
}

void TPozycjeNK::Move(int CurIndex, int NewIndex)
{
  // Both calls are made only for their range check: a bad index throws EListError before the list
  // is touched.
  GetPozycja(CurIndex);
  GetPozycja(NewIndex);
  OwnedMove(FItems, CurIndex, NewIndex);
  DoChange();
}

void TPozycjeNK::Clear()
{
  // Goes through Delete, so each removed position sends its own notification and an empty list
  // sends none.
  while (!FItems.empty())
    Delete(0);
  First();
}

void TPozycjeNK::Assign(const TPozycjeNK &Source)
{
  if (&Source == this)
    return;
  Clear();
  for (const auto &src : Source.FItems) {
    auto *p = new TPozycjaNK;
    // The new position belongs to the list before it is filled, so it is not leaked if the copying
    // throws.
    Add(p);
    p->Assign(src.get());
  }
  First();
}

void TPozycjeNK::First()
{
  FCursor.First(Count());
}

void TPozycjeNK::Next()
{
  FCursor.Next(Count());
}

Currency TPozycjeNK::Obrot() const
{
  // Only the charged amounts count: 100.00 and 50.00 charged with 20.00 credited give 150.00.
  // Rounding is done once, on the sum.
  Currency sum;
  for (const auto &p : FItems)
    sum += p->FKwotaObc;
  return RoundMoney(sum);
}

void TPozycjeNK::WriteData(QString &Body, const QString &Tag) const
{
  for (const auto &p : FItems) {
    p->WriteData(Body, Tag);
    Body += QStringLiteral("  </") + Tag + u'>' + Crlf;
  }
}

// ---- Note ------------------------------------------------------------------

TDokNotaKsiegowa::TDokNotaKsiegowa()
    : TDokSprzedazy(50), FPozycje(std::make_unique<TPozycjeNK>(this))
{
  FPozycje->OnChange = [this](TPozycjeNK *) { DoChange(); };
}

TDokNotaKsiegowa::~TDokNotaKsiegowa()
{
  // The list is destroyed after this body has run, so the callback is taken off first and cannot
  // reach a note that is half gone.
  FPozycje->OnChange = nullptr;
}

void TDokNotaKsiegowa::Clear()
{
  TDokSprzedazy::Clear();
  // Set after the base has cleared its part, so a cleared note ends in PLN at rate 1 whatever the
  // base chose.
  FWaluta = QStringLiteral("PLN");
  SetKurs(Currency::FromInt(1));
  FPozycje->Clear();
}

void TDokNotaKsiegowa::Assign(const TDokument &Source)
{
  // Positions come only from another note; from a different kind of document just the base part is
  // taken over.
  if (const auto *s = dynamic_cast<const TDokNotaKsiegowa *>(&Source))
    FPozycje->Assign(*s->FPozycje);
  TDokSprzedazy::Assign(Source);
}

void TDokNotaKsiegowa::SetLangData()
{
  TDokSprzedazy::SetLangData();
  SetTytul(PrintTexts().NotaKsiegowa);
}

void TDokNotaKsiegowa::WriteData(QString &Body)
{
  TDokSprzedazy::WriteData(Body);
  FPozycje->WriteData(Body, PozTag);
}

void TDokNotaKsiegowa::ScanXml(TXmlParser &Parser, qsizetype Start)
{
  TDokSprzedazy::ScanXml(Parser, Start);
  ScanElements(
      Parser, Start,
      [this](TXmlParser &p) {
        // Elements other than positions are passed by, as the base call above has already had its
        // own pass over them.
        if (p.CurName != PozTag)
          return TScanStep::Continue;
        auto *poz = new TPozycjaNK;
        FPozycje->Add(poz);
        poz->ScanXml(p);
        // The position has read itself up to its end tag, so the scan goes on behind it.
        return TScanStep::Consumed;
      },
      [](const QString &, const TXmlAttrList &, const QString &) {});
  FPozycje->First();
}

QString TDokNotaKsiegowa::GetValue(const QString &VarName)
{
  QString r;
  if (VarName.startsWith(u"PNK_") && FPozycje->Count() > 0) {
    const int cur = FPozycje->CurrentPoz();
    // The cursor may stand outside the list; the result then stays empty and the base is asked
    // below.
    if (cur >= 0 && cur < FPozycje->Count()) {
      const TPozycjaNK &p = *FPozycje->GetPozycja(cur);
      if (VarName == u"PNK_Numer")
        r = QString::number(cur + 1);
      else if (VarName == u"PNK_Tresc")
        r = p.Tresc();
      else if (VarName == u"PNK_Tresc2")
        r = p.Tresc2().isEmpty() ? p.Tresc() : p.Tresc2();
      else if (VarName == u"PNK_KwotaObc")
        r = FormatAmount(p.KwotaObc(), true, true, true);
      else if (VarName == u"PNK_KwotaUzn")
        r = FormatAmount(p.KwotaUzn(), true, true, true);
    }
  } else if (VarName == u"OdebrLabel") {
    // The label is printed when the setting is present, filled and true, or when a recipient's
    // name is given.
    const QString n = QStringLiteral("DokAlwaysShowSignatures");
    if ((Stngs().Exists(n) && !Stngs().IsEmpty(n) && Stngs().GetBoolean(n)) || !FOdebral.isEmpty())
      r = PrintTexts().GlownyKsiegowy + u':';
  }
  // An empty field or an unknown name ends here too, so the base class has the last word on it.
  if (r.isEmpty())
    r = TDokSprzedazy::GetValue(VarName);
  return r;
}
