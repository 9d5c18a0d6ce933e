// The sales summary's turnover of stored documents as they open from the
// database.
#include "documents/langtexts.h"
#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/docwindows/doklistfixture.h"
#include "kwotix3/docwindows/salesreportcases.h"
#include "printing/reporttools.h"
#include "printing/repsprzedaz.h"

using namespace apptest;

namespace {

// Amounts are written as decimal text and parsed, so no expected value passes through a double.
Currency M(const char *t)
{
  return Currency::Parse(QString::fromLatin1(t));
}

class SalesTurnoverTest : public AppDbTest
{
protected:
  // The settings are made program-wide before any document is stored or opened. No report window
  // is needed, as the tests call the turnover code directly.
  void SetUp() override
  {
    AppDbTest::SetUp();
    Module->ADManagerOnStartup();
    ASSERT_TRUE(Module->MainADConnection.Connected());
    SetLangTexts(0);
    Settings0 = std::make_unique<TSettings>(TSettings::DefaultsOnly);
    SetProgramSettings(Settings0.get());
    Settings0->AutoAddKontrahent = Settings0->AutoAddTowar = Settings0->AutoAddOther = false;
  }
  void TearDown() override
  {
    // Clears the program-wide pointer while Settings0 is still alive; the object itself goes with
    // the fixture.
    SetProgramSettings(nullptr);
    AppDbTest::TearDown();
  }

  // A document with net lines (net price, rate) stored through AddDok; its id.
  int Store(int typ, const char *waluta, const char *kurs, QList<salesreport::TLine> lines)
  {
    TDokStore store(Module->MainADConnection, App.get());
    // The number comes from the type, such as S/501, so a second document of one type would repeat
    // it. The bytes need a named variable because the seed keeps only a pointer to them.
    const QByteArray numer = QStringLiteral("S/%1").arg(typ).toUtf8();
    return salesreport::StoreSalesDok(store,
                                      {typ, numer.constData(), waluta, kurs, lines, {2026, 3, 2}});
  }

  std::unique_ptr<TSettings> Settings0;
};

// The first four amounts are in the entry's own currency, the last four in PLN.
struct Row
{
  const char *Brutto, *Netto, *Podatek, *PozDoZapl;
  const char *BruttoPLN, *NettoPLN, *PodatekPLN, *PozDoZaplPLN;
};

void ExpectEntry(const TObrot *o, const Row &r)
{
  // Leaves only this helper on null, which is enough to keep the lines below from dereferencing
  // it.
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->Brutto, M(r.Brutto));
  EXPECT_EQ(o->Netto, M(r.Netto));
  EXPECT_EQ(o->Podatek, M(r.Podatek));
  EXPECT_EQ(o->PozDoZapl, M(r.PozDoZapl));
  EXPECT_EQ(o->BruttoPLN, M(r.BruttoPLN));
  EXPECT_EQ(o->NettoPLN, M(r.NettoPLN));
  EXPECT_EQ(o->PodatekPLN, M(r.PodatekPLN));
  EXPECT_EQ(o->PozDoZaplPLN, M(r.PozDoZaplPLN));
}

TEST_F(SalesTurnoverTest, EuroInvoiceAtTwoRatesAndABill)
{
  const int fv = Store(501, "EUR", "4.0000", {{"100.00", "0.23"}, {"50.00", "0.08"}});
  const int rach = Store(20, "PLN", "0", {{"80.00", "-1"}});
  ASSERT_GT(fv, 0);
  ASSERT_GT(rach, 0);
  // A store of its own, so the documents are opened from the database and not taken from the
  // objects that were saved.
  TDokStore store(Module->MainADConnection, App.get());
  // Both lists go through both calls and accumulate: one entry per currency and one per rate.
  TObroty waluty, stawki;
  auto *d = dynamic_cast<TDokSprzedazy *>(store.OpenDokToMemory(fv));
  ASSERT_NE(d, nullptr);
  // 100.00 of 177.00 left: shared 123 : 54 between the rates.
  AddDocumentTurnover(*d, 501, M("100.00"), waluty, stawki);
  d = dynamic_cast<TDokSprzedazy *>(store.OpenDokToMemory(rach));
  ASSERT_NE(d, nullptr);
  AddDocumentTurnover(*d, 20, M("80.00"), waluty, stawki);

  ASSERT_EQ(waluty.Count(), 2);
  // In EUR the gross is 123.00 + 54.00 = 177.00. Times 4 that is 708.00, and the 100.00 left to
  // pay becomes 400.00.
  EXPECT_EQ(waluty.Items(0)->Symbol, "EUR");
  ExpectEntry(waluty.Items(0),
              {"177.00", "150.00", "27.00", "100.00", "708.00", "600.00", "108.00", "400.00"});
  EXPECT_EQ(waluty.Items(1)->Symbol, "PLN");
  EXPECT_EQ(waluty.Items(1)->Brutto, M("80.00"));
  EXPECT_EQ(waluty.Items(1)->Netto, M("80.00"));
  EXPECT_EQ(waluty.Items(1)->Podatek, Currency());

  ASSERT_EQ(stawki.Count(), 3);
  // Entries by rate are kept in PLN, so both halves of the row agree. The share left to pay is 100
  // × 123 / 177 = 69.49 EUR, then times 4 = 277.96; converting before rounding would give 277.97.
  EXPECT_EQ(stawki.Items(0)->Stawka, M("0.23"));
  ExpectEntry(stawki.Items(0),
              {"492.00", "400.00", "92.00", "277.96", "492.00", "400.00", "92.00", "277.96"});
  EXPECT_EQ(stawki.Items(1)->Stawka, M("0.08"));
  // The other share is 30.51 EUR, which makes 122.04, and 277.96 + 122.04 is exactly 400.00.
  ExpectEntry(stawki.Items(1),
              {"216.00", "200.00", "16.00", "122.04", "216.00", "200.00", "16.00", "122.04"});
  // The bill under "no VAT settlement", in PLN although its rate is 0.
  EXPECT_EQ(stawki.Items(2)->Stawka, M("-3"));
  ExpectEntry(stawki.Items(2), {"80.00", "80.00", "0", "80.00", "80.00", "80.00", "0", "80.00"});
  // The per-rate remainders add up to the document's.
  EXPECT_EQ(stawki.Items(0)->PozDoZaplPLN + stawki.Items(1)->PozDoZaplPLN,
            waluty.Items(0)->PozDoZaplPLN);
}

} // namespace
