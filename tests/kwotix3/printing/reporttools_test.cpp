// Turnover by currency and by VAT rate as the sales summary collects it.
#include "printing/reporttools.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the sums TObroty keeps by feeding it a table of adds and comparing the resulting entries
// field by field, in order. Amounts are written as decimal text and turned into Currency here, so
// inputs and expected sums never pass through a floating-point literal. Each table row gets a list
// of its own, so rows share no totals and can be reordered freely. A separate test covers emptying
// a list and appending a blank entry.
Currency C(const char *text)
{
  return Currency::Parse(QString::fromLatin1(text));
}

// One call to replay on the list. The table fills it by position, so a new or moved field shifts
// the meaning of every row.
struct Add
{
  // When true, Stawka is not passed on at all, so the "0" in those rows is only a filler.
  bool BySymbol; // AddToSymbol, else AddToStawka
  const char *Waluta;
  const char *Stawka; // per-rate only
  const char *Brutto, *Netto, *Podatek, *PozDoZapl, *Kurs;
};

// The state one list entry must have after all adds of its case. Per-rate entries hold converted
// sums in the plain amounts too: EUR 100.00 at 4.0000 plus PLN 54.00 gives 454.00 in both Brutto
// and BruttoPLN.
struct Entry
{
  const char *Symbol;
  const char *Stawka;
  const char *Brutto, *Netto, *Podatek, *PozDoZapl;
  const char *BruttoPLN, *NettoPLN, *PodatekPLN, *PozDoZaplPLN;
  // Stays set once a foreign add came without a rate, even if a later add has one. That first add
  // still counts in a by-symbol entry's own currency: 100.00 and 10.00 give 110.00, but only 10.00
  // × 4.0000 = 40.00 in PLN.
  bool BrakKursu;
};

struct ObrotyCase
{
  const char *Name;
  std::vector<Add> Adds;
  std::vector<Entry> Expected; // in list order, worked by hand
};

class ObrotyTable : public ::testing::TestWithParam<ObrotyCase>
{
};

TEST_P(ObrotyTable, Entries)
{
  const ObrotyCase &c = GetParam();
  TObroty list;
  for (const Add &a : c.Adds) {
    if (a.BySymbol)
      list.AddToSymbol(QString::fromLatin1(a.Waluta), C(a.Brutto), C(a.Netto), C(a.Podatek),
                       C(a.PozDoZapl), C(a.Kurs));
    else
      list.AddToStawka(QString::fromLatin1(a.Waluta), C(a.Stawka), C(a.Brutto), C(a.Netto),
                       C(a.Podatek), C(a.PozDoZapl), C(a.Kurs));
  }
  // Stops the case on a wrong count, since the loop below indexes Expected by the list's length
  // and could run past its end.
  ASSERT_EQ(list.Count(), int(c.Expected.size()));
  for (int i = 0; i < list.Count(); ++i) {
    // Adds the entry's index to any failure message, as the checks below look the same for every
    // entry.
    SCOPED_TRACE(i);
    const Entry &e = c.Expected[size_t(i)];
    const TObrot *o = list.Items(i);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Symbol, QString::fromLatin1(e.Symbol));
    EXPECT_EQ(o->Stawka, C(e.Stawka));
    EXPECT_EQ(o->Brutto, C(e.Brutto));
    EXPECT_EQ(o->Netto, C(e.Netto));
    EXPECT_EQ(o->Podatek, C(e.Podatek));
    EXPECT_EQ(o->PozDoZapl, C(e.PozDoZapl));
    EXPECT_EQ(o->BruttoPLN, C(e.BruttoPLN));
    EXPECT_EQ(o->NettoPLN, C(e.NettoPLN));
    EXPECT_EQ(o->PodatekPLN, C(e.PodatekPLN));
    EXPECT_EQ(o->PozDoZaplPLN, C(e.PozDoZaplPLN));
    EXPECT_EQ(o->BrakKursu, e.BrakKursu);
  }
  // Indexes just past the end and below zero must give null, not an entry.
  EXPECT_EQ(list.Items(list.Count()), nullptr);
  EXPECT_EQ(list.Items(-1), nullptr);
}

// Each add is converted at its own rate before summing: 100.00 × 4.0000 + 100.00 × 4.5000 =
// 850.00. A zero rate for PLN counts as one in per-rate entries, yet leaves the PLN sums of a
// by-symbol entry at 0.
const ObrotyCase Cases[] = {
    {"EuroAtTwoRatesMerge",
     {{true, "EUR", "0", "100.00", "81.30", "18.70", "100.00", "4.0000"},
      {true, "EUR", "0", "100.00", "81.30", "18.70", "0", "4.5000"}},
     {{"EUR", "0", "200.00", "162.60", "37.40", "100.00", "850.00", "691.05", "158.95", "400.00",
       false}}},
    {"PerRatePlnWithRateZeroUsesOne",
     {{false, "PLN", "0.23", "123.00", "100.00", "23.00", "23.00", "0"}},
     {{"", "0.23", "123.00", "100.00", "23.00", "23.00", "123.00", "100.00", "23.00", "23.00",
       false}}},
    {"PerRateMixesCurrenciesInPln",
     {{false, "EUR", "0.08", "100.00", "92.59", "7.41", "0", "4.0000"},
      {false, "PLN", "0.08", "54.00", "50.00", "4.00", "54.00", "1.0000"}},
     {{"", "0.08", "454.00", "420.36", "33.64", "54.00", "454.00", "420.36", "33.64", "54.00",
       false}}},
    // 0.0010 × 5 = 0.005 and −0.005 away from zero; 0.0033 × 1.5 = 0.00495 is
    // 0.0050 at four decimals first, so 0.01; 0.0032 × 1.5 = 0.0048 gives 0.
    {"HalfCentRoundsAwayFromZero",
     {{false, "EUR", "0.23", "0", "0", "0.0010", "0", "5.0000"},
      {false, "EUR", "0.08", "0", "0", "-0.0010", "0", "5.0000"},
      {true, "EUR", "0", "0.0033", "0", "0.0032", "0", "1.5000"},
      {true, "PLN", "0", "0", "0", "0.005", "-0.005", "1.0000"}},
     {{"", "0.23", "0", "0", "0.01", "0", "0", "0", "0.01", "0", false},
      {"", "0.08", "0", "0", "-0.01", "0", "0", "0", "-0.01", "0", false},
      {"EUR", "0", "0.0033", "0", "0.0032", "0", "0.01", "0", "0", "0", false},
      {"PLN", "0", "0", "0", "0.005", "-0.005", "0", "0", "0.01", "-0.01", false}}},
    {"FirstAppearanceOrder",
     {{true, "USD", "0", "10.00", "10.00", "0", "0", "4.0000"},
      {true, "PLN", "0", "20.00", "20.00", "0", "0", "1.0000"},
      {true, "USD", "0", "5.00", "5.00", "0", "0", "4.0000"},
      {true, "EUR", "0", "1.00", "1.00", "0", "0", "4.2500"}},
     {{"USD", "0", "15.00", "15.00", "0", "0", "60.00", "60.00", "0", "0", false},
      {"PLN", "0", "20.00", "20.00", "0", "0", "20.00", "20.00", "0", "0", false},
      {"EUR", "0", "1.00", "1.00", "0", "0", "4.25", "4.25", "0", "0", false}}},
    {"RateCodesAreSeparateEntries",
     {{false, "PLN", "-0.2", "10.00", "10.00", "0", "0", "1.0000"},
      {false, "PLN", "-0.1", "20.00", "20.00", "0", "0", "1.0000"},
      {false, "PLN", "-3", "30.00", "30.00", "0", "0", "1.0000"},
      {false, "PLN", "-0.2", "1.00", "1.00", "0", "0", "1.0000"}},
     {{"", "-0.2", "11.00", "11.00", "0", "0", "11.00", "11.00", "0", "0", false},
      {"", "-0.1", "20.00", "20.00", "0", "0", "20.00", "20.00", "0", "0", false},
      {"", "-3", "30.00", "30.00", "0", "0", "30.00", "30.00", "0", "0", false}}},
    // A foreign document stored without a rate marks both entries; PLN never.
    {"ForeignWithoutRateIsMarked",
     {{true, "EUR", "0", "100.00", "100.00", "0", "0", "0"},
      {true, "EUR", "0", "10.00", "10.00", "0", "0", "4.0000"},
      {true, "PLN", "0", "5.00", "5.00", "0", "0", "0"}},
     {{"EUR", "0", "110.00", "110.00", "0", "0", "40.00", "40.00", "0", "0", true},
      {"PLN", "0", "5.00", "5.00", "0", "0", "0", "0", "0", "0", false}}},
    {"ForeignWithoutRateMarksItsRate",
     {{false, "EUR", "0.23", "123.00", "100.00", "23.00", "0", "0"},
      {false, "PLN", "0.08", "108.00", "100.00", "8.00", "0", "0"}},
     {{"", "0.23", "0", "0", "0", "0", "0", "0", "0", "0", true},
      {"", "0.08", "108.00", "100.00", "8.00", "0", "108.00", "100.00", "8.00", "0", false}}},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Obroty, ObrotyTable, ::testing::ValuesIn(Cases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(Obroty, ClearEmptiesAndNewItemStartsBlank)
{
  TObroty list;
  list.AddToSymbol(QStringLiteral("EUR"), C("1"), C("1"), C("0"), C("0"), C("4"));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Items(0), nullptr);
  // The new entry is already in the list when returned; the pointer is the same one Items gives.
  TObrot *o = list.NewItem();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0), o);
  EXPECT_TRUE(o->Symbol.isEmpty());
  EXPECT_EQ(o->Brutto, Currency());
  EXPECT_EQ(o->PozDoZaplPLN, Currency());
}

} // namespace
