// What a warehouse document's printout is given: its parameters and rows.
#include "core/settingsmanager.h"
#include "core/variablelist.h"
#include "documents/doktowarowy.h"
#include "masterdata/stordokprint.h"

#include <gtest/gtest.h>

namespace {

// Joins the parameters as name=value in the order StorDokPrintParams returns them, so a comparison
// with the whole string pins the order as well as the values. Line breaks inside a value are kept.
QString Params(TDokMagazynowy &d, TVariableList *db)
{
  QStringList s;
  for (const auto &[name, value] : StorDokPrintParams(d, db))
    s << name + "=" + value;
  return s.join(" | ");
}

// Sets the same PZ number and the same contractor whatever typ is, so a difference between types
// in the printout comes from the type alone. The spaces around the contractor's name and address
// are there to show that they are trimmed.
std::unique_ptr<TDokMagazynowy> Pz(int typ)
{
  auto d = std::make_unique<TDokMagazynowy>();
  d->SetMagDokTyp(typ);
  d->SetNumer("PZ/0001/MAG/02/2026");
  d->SetDataWyst(QDate(2026, 2, 10));
  d->SetDataCzynnosci(QDate(2026, 2, 9));
  d->SetDokumentPotw("FV 12/2026");
  d->SetUwagi("Dostawa częściowa");
  d->Magazyn().SetName("Magazyn główny");
  d->Magazyn().SetSymbol("MAG");
  d->Kontrahent().SetName(" Hurt sp. z o.o. ");
  d->Kontrahent().SetAddress("ul. Długa 1, Gdańsk ");
  d->Kontrahent().SetCountryCode("PL");
  d->Kontrahent().SetNIP("5260250274");
  return d;
}

TEST(StorDokPrint, ParametersOfAReceiptWithItsSupplierAndOfAnInternalReceiptWithout)
{
  TMemorySettings db;
  db.SetString("SprzedNazwa", "Firma Kwota ");
  db.SetString("SprzedAdres", " ul. Krótka 2");
  db.SetString("SprzedNIP", "1234563218");
  db.SetString("DokMiejsceWyst", " Gdynia ");
  auto pz = Pz(1);
  // The seller's lines come from the settings, trimmed; the contractor's country code joins the
  // address line in brackets.
  EXPECT_EQ(Params(*pz, &db),
            "KontrahentA=Firma Kwota\nul. Krótka 2\n1234563218 | KontrahentATitle=Wystawca: | "
            "KontrahentBTitle=Dostawca: | KontrahentB=Hurt sp. z o.o.\nul. Długa 1, Gdańsk (PL)\n"
            "5260250274 | StorageName=Magazyn główny (MAG) | StorDokTitle=Przyjęcie z zewnątrz nr "
            "PZ/0001/MAG/02/2026 | StorDokTyp=PZ | MiejsceWystawienia=Gdynia | "
            "DataWystawienia=2026-02-10 | DataWykonania=2026-02-09 | DokumentHandlowy=FV 12/2026 | "
            "Uwagi=Dostawa częściowa");
  auto wz = Pz(2);
  EXPECT_TRUE(Params(*wz, &db).contains("KontrahentBTitle=Odbiorca: | KontrahentB=Hurt"));
  auto pw = Pz(3);
  // Without settings the seller's name, address and NIP are empty, but the two line breaks between
  // them stay.
  const QString p = Params(*pw, nullptr);
  EXPECT_FALSE(p.contains("KontrahentB"));
  EXPECT_TRUE(p.startsWith("KontrahentA=\n\n | KontrahentATitle=Wystawca: | StorageName="));
  EXPECT_TRUE(p.contains("StorDokTyp=PW"));
}

TEST(StorDokPrint, RowsCarryNetPricesAndValues)
{
  auto d = Pz(1);
  EXPECT_TRUE(StorDokPrintRows(*d).isEmpty());
  auto *a = new TTowarMag;
  a->SetSymbol("T5");
  a->SetNazwa(1, "Śruba M5");
  a->SetJM(1, "szt.");
  a->SetIlosc(2.5);
  a->SetStawkaVat(Currency::Parse(u"0.23"));
  a->SetCenaNetto(Currency::Parse(u"10.00"));
  d->Towary().Add(a);
  auto *b = new TTowarMag;
  b->SetSymbol("T6");
  b->SetNazwa(1, "Pręt");
  b->SetJM(1, "m");
  b->SetIlosc(3);
  b->SetStawkaVat(Currency::Parse(u"0.23"));
  b->SetCenaBrutto(Currency::Parse(u"12.30")); // net 10.00
  d->Towary().Add(b);
  const auto rows = StorDokPrintRows(*d);
  // The row count must hold before the rows are indexed. Raw() counts ten-thousandths: 2.5 is
  // 25000, and 2.5 * 10.00 = 25.00 is 250000.
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].LP, 1);
  EXPECT_EQ(rows[0].Symbol, "T5");
  EXPECT_EQ(rows[0].Nazwa, "Śruba M5");
  EXPECT_EQ(rows[0].JM, "szt.");
  EXPECT_EQ(rows[0].Ilosc.Raw(), 25000);
  EXPECT_EQ(rows[0].Cena.Raw(), 100000);
  EXPECT_EQ(rows[0].Wartosc.Raw(), 250000);
  EXPECT_EQ(rows[1].LP, 2);
  EXPECT_EQ(rows[1].Cena.Raw(), 100000);
  // 3 * 10.00, with the net price worked out from the gross one as 12.30 / 1.23.
  EXPECT_EQ(rows[1].Wartosc.Raw(), 300000);
}

} // namespace
