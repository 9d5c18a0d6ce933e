/*
 * Gives the classic sales document kinds their printed titles and the few fields they add. Where a
 * kind overrides SetLangData, the parent class runs first and the kind sets its title after it, so
 * the most derived class decides. Some titles also depend on the date of issue, with a change of
 * wording at the start of 2013. The cash-method flag and the margin procedure are written after
 * the parent's elements and read back in a further pass over the same body.
 */
#include "documents/dokproste.h"

#include "core/helpers.h"
#include "core/settings.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"

namespace {

// Compared with "<", so 31 December 2012 still has the old wording and 1 January 2013 the new.
const QDate CutOff2013(2013, 1, 1);

void AddParagonSetting(TMemorySettings &s)
{
  const QString n = QStringLiteral("DokParagonBezNabywcy");
  // An item already there keeps its value; a missing one is added without a value.
  if (!s.Exists(n))
    s.AddEmptyItem(n);
}

} // namespace

void AppendProceduraMarzy(QString &Podtytul, int32_t Jezyk, int32_t Procedura)
{
  const TPrintTexts &t = PrintTexts();
  // With procedure 1, an empty subtitle becomes just PmTowaryUzyw, while a filled one in a single
  // language gets ".  " before it.
  if (!Podtytul.isEmpty())
    Podtytul += IsBilingualLang(Jezyk) ? QStringLiteral("\r\n") : QStringLiteral(".  ");
  switch (Procedura) {
  case 0:
    Podtytul += t.PmBiuraPodr;
    break;
  case 1:
    Podtytul += t.PmTowaryUzyw;
    break;
  case 2:
    Podtytul += t.PmDzielaSztuki;
    break;
  case 3:
    Podtytul += t.PmPrzedmKolekc;
    break;
  default:
    break;
  }
}

void TDokKosztorys::SetLangData()
{
  TDokSprzedazy::SetLangData();
  SetTytul(PrintTexts().Kosztorys);
}

void TDokKosztorysNoVat::SetLangData()
{
  TDokSprzedazy::SetLangData();
  SetTytul(PrintTexts().Kosztorys);
}

void TDokZamowienie::SetLangData()
{
  TDokSprzedazy::SetLangData();
  SetTytul(PrintTexts().Zamowienie);
}

void TDokParagon::SetLangData()
{
  TDokSprzedazy::SetLangData();
  SetTytul(PrintTexts().Paragon);
}

void TDokParagon::Clear()
{
  TDokSprzedazy::Clear();
  // Added after the base has cleared, so the item is in the settings the cleared document ends up
  // with.
  AddParagonSetting(*FStngs);
}

TDokParagonNoVat::TDokParagonNoVat() : TDokSprzedazy(11)
{
  FNabywca.SetCountryCode(QStringLiteral("PL"));
}

void TDokParagonNoVat::SetLangData()
{
  TDokSprzedazy::SetLangData();
  SetTytul(PrintTexts().Paragon);
}

void TDokParagonNoVat::Clear()
{
  TDokSprzedazy::Clear();
  AddParagonSetting(*FStngs);
}

void TDokRachunek::SetLangData()
{
  TDokSprzedazy::SetLangData();
  SetTytul(PrintTexts().Rachunek);
}

void TDokFakturaNoVat::SetLangData()
{
  TDokSprzedazy::SetLangData();
  SetTytul(PrintTexts().Faktura);
}

void TDokFakturaPFNoVat::SetLangData()
{
  TDokFakturaNoVat::SetLangData();
  SetTytul(PrintTexts().FakturaPF);
}

// ---- VAT invoice -----------------------------------------------------------

void TDokFakturaVAT::SetInvoiceTitle(const QString &normal, const QString &mp)
{
  // A cash-method invoice of 31 December 2012 gets the mp title, one of 1 January 2013 the normal
  // one. For the later one TDokSprzedazy::SetLangData puts the cash method in the subtitle
  // instead.
  SetTytul(FIsMP && FDataWyst < CutOff2013 ? mp : normal);
}

void TDokFakturaVAT::SetLangData()
{
  TDokSprzedazy::SetLangData();
  SetInvoiceTitle(PrintTexts().Faktura, PrintTexts().FakturaMP);
}

void TDokFakturaVAT::Assign(const TDokument &Source)
{
  // A source that is not a VAT invoice has no such flag, and this document then keeps its own.
  if (const auto *s = dynamic_cast<const TDokFakturaVAT *>(&Source))
    FIsMP = s->FIsMP;
  TDokSprzedazy::Assign(Source);
}

void TDokFakturaVAT::WriteData(QString &Body)
{
  TDokSprzedazy::WriteData(Body);
  Body += QStringLiteral("  <JestMP>") + BoolToText(FIsMP) + QStringLiteral("</JestMP>\r\n");
}

void TDokFakturaVAT::ScanXml(TXmlParser &Parser, qsizetype Start)
{
  TDokSprzedazy::ScanXml(Parser, Start);
  ScanElementTexts(Parser, Start, [this](const QString &name, const QString &text) {
    if (name == u"JestMP") {
      FIsMP = TextToBool(text);
      // The base pass built the texts before this flag was known; the title and the cash-method
      // note depend on it, so they are built again.
      SetLangData();
    }
  });
}

TDokFakturaVATUE::TDokFakturaVATUE() : TDokFakturaVAT(31)
{
  FNabywca.SetCountryCode(QString());
}

TDokFakturaVATMOSS::TDokFakturaVATMOSS() : TDokFakturaVAT(35)
{
  FNabywca.SetCountryCode(QString());
}

void TDokFakturaWewn::SetLangData()
{
  TDokFakturaVAT::SetLangData();
  // Replaces the title the parent has just set, under the same date and cash-method rule.
  SetInvoiceTitle(PrintTexts().FakturaWewn, PrintTexts().FakturaWewnMP);
}

void TDokFakturaPF::SetLangData()
{
  TDokFakturaVAT::SetLangData();
  SetTytul(PrintTexts().FakturaPF);
}

void TDokFakturaPFMar::SetLangData()
{
  TDokFakturaVAT::SetLangData();
  // Here the date alone decides; the cash-method flag plays no part.
  SetTytul(FDataWyst < CutOff2013 ? PrintTexts().FakturaPFMar : PrintTexts().FakturaPF);
}

// ---- Margin invoice --------------------------------------------------------

TDokFakturaMarza::TDokFakturaMarza() : TDokFakturaVAT(32)
{
  // Without program settings the procedure stays 0.
  if (const TSettings *ps = ProgramSettings())
    FProceduraMarzy = ps->ProceduraMarzy;
}

void TDokFakturaMarza::SetLangData()
{
  TDokFakturaVAT::SetLangData();
  const TPrintTexts &t = PrintTexts();
  if (FDataWyst < CutOff2013) {
    SetTytul(FIsMP ? t.FakturaMarzaMP : t.FakturaMarza);
    // The old titles name the margin themselves, so the procedure is not added to the subtitle.
    return;
  }
  SetTytul(t.Faktura);
  // The text is appended, so it needs the subtitle that the parent call above has just built.
  AppendProceduraMarzy(FPodtytul, FJezyk, FProceduraMarzy);
}

void TDokFakturaMarza::WriteData(QString &Body)
{
  TDokFakturaVAT::WriteData(Body);
  Body += QStringLiteral("  <ProceduraMarzy>%1</ProceduraMarzy>\r\n").arg(FProceduraMarzy);
}

void TDokFakturaMarza::ScanXml(TXmlParser &Parser, qsizetype Start)
{
  TDokFakturaVAT::ScanXml(Parser, Start);
  // A body without this element leaves the procedure the document already had.
  ScanElementTexts(Parser, Start, [this](const QString &name, const QString &text) {
    if (name == u"ProceduraMarzy")
      FProceduraMarzy = kwconv::StrToInt(TrimText(text));
  });
}

void TDokUmowaKS::SetLangData()
{
  TDokFakturaVAT::SetLangData();
  SetTytul(PrintTexts().UmowaKS);
}

void TDokTymWZ::SetLangData()
{
  TDokFakturaVAT::SetLangData();
  SetTytul(DokTypeTitle(FDokTyp));
}

void TDokTymWZ::Assign(const TDokument &Source)
{
  TDokFakturaVAT::Assign(Source);
  // Runs backwards because a deletion shifts the lines behind it: with services at 1 and 2,
  // deleting 1 first would move the other to 1 and a forward loop would step over it.
  for (int i = FTowary->Count() - 1; i >= 0; --i)
    if (FTowary->Items(i)->IsService())
      FTowary->Delete(i);
}
