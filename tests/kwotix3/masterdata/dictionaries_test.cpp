// The dictionaries' rules on a real SQLite database made by the schema.
#include "core/appdatamodule.h"
#include "documents/doksprzedazy.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/banki.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/formyplatn.h"
#include "masterdata/gtu.h"
#include "masterdata/jmiar.h"
#include "masterdata/stawki.h"

#include <gtest/gtest.h>

using dicttest::DictTest;

namespace {

// Keeps only the shown texts, in item order, so one comparison checks both what a list holds and
// how it is sorted.
QStringList Texts(const TStawkaItems &items)
{
  QStringList r;
  for (const auto &i : items)
    r << i.Text;
  return r;
}

// Takes the expected rate as decimal text, so the literal in a check is never a double that was
// rounded first.
Currency C(const char *text)
{
  return Currency::Parse(QString::fromLatin1(text));
}

// The same vector goes through each call, so the expected lists also hold only if a call replaces
// the earlier contents. The arguments after it are a flag, the document type (0 for no filter) and
// the year.
TEST_F(DictTest, RateListsByDocumentType)
{
  TStawkaItems items;
  Stawki().PrepareStawkaItems(items, false, 0, 2026);
  EXPECT_EQ(Texts(items), QStringList({"23%", "8%", "5%", "0% (inne)", "0% (WDT)", "0% (export)",
                                       "zwolniony", "NP (inne)", "NP (art.100 ust 1. pkt 4)",
                                       "bez rozliczania VAT", "odwrotne obciążenie"}));
  // The item "0% (inne)" stands for -0.1, not 0. The special kinds of zero and exempt rates are
  // told apart by negative codes, so these values must not be used as percentages.
  EXPECT_EQ(TStawki::ItemIndexToStawka(items, 3), C("-0.1"));

  // With the flag set, one plain "0%" stands at index 3 and the rates 22, 7 and 3 % close the
  // list, which grows from 11 to 15 items.
  Stawki().PrepareStawkaItems(items, true, 0, 2026);
  EXPECT_EQ(Texts(items).mid(0, 4), QStringList({"23%", "8%", "5%", "0%"}));
  EXPECT_EQ(Texts(items).mid(items.size() - 3), QStringList({"22%", "7%", "3%"}));
  EXPECT_FALSE(Texts(items).contains("nie podlega opodatkowaniu"));
  EXPECT_EQ(items.size(), 15);

  // Before 2011 the older rates come first and the later ones last.
  Stawki().PrepareStawkaItems(items, true, 0, 2010);
  // Only the year differs from the call before it, yet the two groups of three change places: in
  // 2026 the list starts with 23 %, in 2010 with 22 %.
  EXPECT_EQ(Texts(items).mid(0, 4), QStringList({"22%", "7%", "3%", "0%"}));
  EXPECT_EQ(Texts(items).mid(items.size() - 3), QStringList({"23%", "8%", "5%"}));

  // What each document type leaves of the full list. Type 501, for example, drops "0% (WDT)" and
  // "bez rozliczania VAT", so 9 of the 11 items remain in their usual order.
  const struct
  {
    int typ;
    QStringList items;
  } cases[] = {
      {505, {"bez rozliczania VAT"}},
      {655, {"bez rozliczania VAT"}},
      {502, {"0% (WDT)"}},
      {503, {"0% (export)"}},
      {606, {"NP (art.100 ust 1. pkt 4)"}},
      {504, {"23%", "8%", "5%"}},
      {501,
       {"23%", "8%", "5%", "0% (inne)", "0% (export)", "zwolniony", "NP (inne)",
        "NP (art.100 ust 1. pkt 4)", "odwrotne obciążenie"}},
  };
  for (const auto &c : cases) {
    Stawki().PrepareStawkaItems(items, false, c.typ, 2026);
    EXPECT_EQ(Texts(items), c.items) << c.typ;
  }
  // Eleven is the length of the unfiltered list for type 0 above.
  Stawki().PrepareStawkaItems(items, false, 701, 2026);
  EXPECT_EQ(items.size(), 11) << "a settlement invoice is not filtered";
  // With plain 0 % among only three rates it goes last.
  Stawki().PrepareStawkaItems(items, true, 504, 2026);
  EXPECT_EQ(Texts(items), QStringList({"23%", "8%", "5%", "0%", "22%", "7%", "3%"}));

  // The list is still the seven items of type 504. A rate that is not in it gives -1, while 0.08
  // is the second item and gives 1.
  EXPECT_EQ(TStawki::StawkaToItemsIndex(items, C("0.15")), -1);
  EXPECT_EQ(TStawki::StawkaToItemsIndex(items, C("0.08")), 1);
  // The index -1, which the search gives for a missing rate, and the index just past the end both
  // give a default Currency instead of reading outside the list.
  EXPECT_EQ(TStawki::ItemIndexToStawka(items, -1), Currency());
  EXPECT_EQ(TStawki::ItemIndexToStawka(items, items.size()), Currency());
}

// Short texts come from the rate alone; descriptions also take a language index, where 0 is the
// program's own Polish text and 4 gives English.
TEST_F(DictTest, RateTextsAndTranslations)
{
  TStawki &s = Stawki();
  EXPECT_EQ(s.GetSkrot(0.23), "23%");
  EXPECT_EQ(s.GetSkrot(-3), "");
  EXPECT_EQ(s.GetOpis(0, -3.0), "");
  // No row holds 0.15 yet, so the text is made from the number. The codes -3 and -5 give an empty
  // text instead of a made-up percentage.
  EXPECT_EQ(s.GetSkrot(0.15), "15%") << "a rate missing from the table";
  EXPECT_EQ(s.GetSkrot(-5), "");
  EXPECT_EQ(s.GetOpis(4, -5.0), "");
  EXPECT_EQ(s.GetSkrot(-2), "NP") << "disabled rows are looked up too";
  EXPECT_EQ(s.GetOpis(4, 0.08), "8%");
  // The description joins the short text and, in brackets, the long one in the asked language.
  // "8%" above has no bracket.
  EXPECT_EQ(s.GetOpis(0, -2.1), "NP I (NP (inne))");
  EXPECT_EQ(s.GetOpis(4, -2.1), "NP I (not subject to VAT)");
  EXPECT_EQ(s.GetOpis(3, -2.1), "NP I (not subject to VAT)") << "the foreign list of a pair";
  EXPECT_EQ(s.GetOpis(2, -1.0), "ZW (steuerfrei)");
  EXPECT_EQ(s.GetOpis(6, -0.2), "0 WDT (0%)");
  EXPECT_EQ(s.GetTlumaczenie(-4, 4), "reverse charge");
  EXPECT_EQ(s.GetTlumaczenie(-7, 4), "");

  // The all-rates marker in each language; the loaded texts stay.
  SetLangTexts(2);
  // The value 10.0 stands for all rates together. Language 4 is asked for while language 2 is
  // loaded, so the checks below show that the lookup did not switch the global print texts.
  EXPECT_EQ(s.GetOpis(4, 10.0), "Total");
  EXPECT_EQ(s.GetOpis(0, 10.0), "Razem");
  EXPECT_EQ(PrintTexts().LangIndex, 2);
  EXPECT_EQ(PrintTexts().Razem, "Summe");

  // A rate added by hand is named by its row once it is there.
  App->adtVat.Append();
  // The row's short text has a blank in "15 %", unlike the computed "15%" above, and that is how
  // the check below knows which of the two was used.
  App->adtVat.SetField("stawka", "0.15");
  App->adtVat.SetField("skrot", "15 %");
  App->adtVat.SetField("opis", "piętnaście");
  App->adtVat.Post();
  EXPECT_EQ(s.GetSkrot(0.15), "15 %");
  TStawkaItems items;
  s.PrepareStawkaItems(items, false, 0, 2026);
  EXPECT_EQ(Texts(items).mid(0, 4), QStringList({"23%", "piętnaście", "8%", "5%"}))
      << "in rate order although appended last";
}

// AddJM takes the unit, its translation and a language index. The fixture switches automatic
// adding on, so an unknown unit gets a row here.
TEST_F(DictTest, UnitsGrowByThemselves)
{
  TJMiar jm;
  const int before = Conn().ExecSQLScalar("select count(*) from jm").toInt();
  jm.AddJM("  ", "x", 4);
  jm.AddJM("Kg", "", 0);
  EXPECT_EQ(Conn().ExecSQLScalar("select count(*) from jm").toInt(), before)
      << "blanks add nothing; a unit is found without letter case";
  jm.AddJM("Szt.", "pcs", 0);
  jm.AddJM("szt.", "pcs", 0);
  // Both spellings are counted, so a second row under either one would make this 2. The spelling
  // added first, "Szt.", is the one the queries further down rely on.
  EXPECT_EQ(Db("select count(*) from jm where tekst = 'Szt.' or tekst = 'szt.'"), "1");

  // Found trimmed, whatever blanks a document's line holds around it.
  jm.AddJM(" szt. ", "", 0);
  // U+200B is a zero width space: invisible in a document, yet enough to make a plain comparison
  // fail and add the unit again.
  jm.AddJM(QStringLiteral("SZT.") + QChar(0x200B), "", 0);
  EXPECT_EQ(Db("select count(*) from jm where tekst like '%zt.%'"), "1");
  // A translation the unit lacks is added; one it has is kept.
  jm.AddJM("SZT.", "piece", 4);
  // Indexes 3 and 4 share the language EN. Since 4 has just stored "piece", this "pcs" finds the
  // place taken and changes nothing; the earlier calls with index 0 stored no translation at all.
  jm.AddJM("szt.", "pcs", 3);
  EXPECT_EQ(Db("select count(*) from jml, jm where jml.jm_id = jm.jm_id and jm.tekst = 'Szt.'"),
            "1");
  EXPECT_EQ(Db("select jml.tekst from jml, jm where jml.jm_id = jm.jm_id and jm.tekst = 'Szt.' "
               "and jezyk = 'EN'"),
            "piece");
  EXPECT_EQ(App->GetJMTranslation(" szt.", 3), "piece");
  jm.AddJM("paleta", "Palette", 2);
  EXPECT_EQ(Db("select jml.tekst from jml, jm where jml.jm_id = jm.jm_id and jm.tekst = "
               "'paleta' and jezyk = 'DE'"),
            "Palette");
  // Stored under index 2 and read under index 1: both belong to DE, and the unit is found without
  // letter case.
  EXPECT_EQ(App->GetJMTranslation("PALETA", 1), "Palette");

  // The settings object belongs to this one test's fixture, so switching the option off does not
  // reach other tests.
  ProgSettings->AutoAddOther = false;
  jm.AddJM("skrzynia", "", 0);
  EXPECT_EQ(Db("select count(*) from jm where tekst = 'skrzynia'"), "0");

  QStringList all;
  jm.GetAllJM(all);
  // The list is not alphabetical: "paleta", added last, comes at the end, after "sztuka".
  EXPECT_EQ(all.first(), "sztuka");
  EXPECT_EQ(all.last(), "paleta");

  // Deleting takes the translations along.
  ASSERT_TRUE(App->adtJM.Locate("tekst", "metr kwadr."));
  // The id is read before deleting, while the located row is still the current one.
  const QString id = App->adtJM.Field("jm_id").toString();
  // Without translations to begin with, the zero expected after deleting would prove nothing.
  ASSERT_NE(Db("select count(*) from jml where jm_id = " + id), "0");
  jm.DeleteJM(id.toLongLong());
  EXPECT_EQ(Db("select count(*) from jml where jm_id = " + id), "0");
  EXPECT_EQ(Db("select count(*) from jm where jm_id = " + id), "0");
  // Asks the open dataset as well as the table, since a dataset that was not refreshed would still
  // find the deleted unit.
  EXPECT_FALSE(App->adtJM.Locate("tekst", "metr kwadr."));
}

// AddPlatnosc returns the id of the stored or newly added form, or -1 when there is none. Its
// arguments are the text, bank, term in days, a flag, a translation and the language index.
TEST_F(DictTest, PaymentFormsGrowAndKeepTheirTerms)
{
  TFormyPlatn f;
  EXPECT_EQ(f.AddPlatnosc("  ", 1, 7, false, "", 0), -1);
  const int id = f.AddPlatnosc(" Karta ", 3, 7, true, "card", 4);
  ASSERT_GT(id, 0);
  const QString where = " from formaplatn where forma_id = " + QString::number(id);
  EXPECT_EQ(Db("select tekst" + where), "Karta") << "stored trimmed";
  // Three columns are joined into one text, here bank 3, term 7 and flag 1, so one comparison
  // shows if any of them was overwritten.
  EXPECT_EQ(Db("select bank_id || '/' || termin || '/' || zapl_cal" + where), "3/7/1");
  EXPECT_EQ(f.GetTranslation("KARTA", 4), "card");
  // Index 3 finds what was stored under 4, as both are the same language; index 2 is another one
  // and gives an empty text.
  EXPECT_EQ(f.GetTranslation("KARTA", 3), "card");
  EXPECT_EQ(f.GetTranslation("karta", 2), "");
  EXPECT_EQ(f.GetTranslation("czek", 4), "");

  // Found again trimmed and without letter case, as a payment or a document
  // names it: the stored form keeps its bank, term, flag and translation.
  for (const QString &again : {QStringLiteral("KARTA"), QStringLiteral("karta "),
                               QStringLiteral(" Karta") + QChar(0x200B) + QChar(0xFEFF)}) {
    SCOPED_TRACE(again.toStdString());
    // Bank, term, flag and translation all differ from the stored ones on purpose: none of them
    // may get into the row that is found.
    EXPECT_EQ(f.AddPlatnosc(again, -1, 0, false, "credit card", 3), id);
    EXPECT_EQ(Db("select bank_id || '/' || termin || '/' || zapl_cal" + where), "3/7/1");
    EXPECT_EQ(f.GetTranslation(again, 4), "card");
    EXPECT_EQ(Db("select count(*) from formatplatnl where forma_id = " + QString::number(id)), "1");
  }
  // The pattern leaves out the first letter, so a copy stored as "Karta" or "karta", with or
  // without blanks around it, is counted too.
  EXPECT_EQ(Db("select count(*) from formaplatn where tekst like '%arta%'"), "1");

  // From a document: a stored form keeps its term; a new one takes the
  // days from issue to payment date, or none when the buyer has a term of
  // its own; no form for an accounting note.
  TDokSprzedazy dok(501);
  dok.SetDataWyst(QDate(2026, 3, 1));
  dok.SetTerminPlatnosci(QDate(2026, 3, 15));
  dok.SetFormaPl(1, "karta");
  // The document's dates lie 14 days apart, but the form is already stored, so its own 7 days
  // stay. The new form "blik" below does take the 14.
  EXPECT_EQ(f.AddPlatnosc(dok), id);
  EXPECT_EQ(Db("select termin" + where), "7");
  dok.SetFormaPl(1, "blik ");
  const int blik = f.AddPlatnosc(dok);
  EXPECT_EQ(
      Db("select tekst || '/' || termin from formaplatn where forma_id = " + QString::number(blik)),
      "blik/14");
  dok.SetFormaPl(1, "czek");
  dok.Nabywca().SetTermin(14);
  const int czek = f.AddPlatnosc(dok);
  // Read as a variant and not through Db(), whose conversion to text would make a null term look
  // like an empty one.
  EXPECT_TRUE(Conn()
                  .ExecSQLScalar("select termin from formaplatn where forma_id = :i", {{"i", czek}})
                  .isNull());
  // The later checks need both forms gone: "czek" must be unknown when adding is switched off, and
  // the final list names only three forms.
  Conn().ExecSQL("delete from formaplatn where forma_id in (:b, :c)", {{"b", blik}, {"c", czek}});
  TDokSprzedazy nota(50);
  nota.SetFormaPl(1, "przelew");
  const QString before = Db("select count(*) || termin from formaplatn");
  EXPECT_EQ(f.AddPlatnosc(nota), -1);

  ProgSettings->AutoAddOther = false;
  EXPECT_EQ(f.AddPlatnosc("czek", -1, 0, false, "", 0), -1);
  EXPECT_EQ(Db("select count(*) from formaplatn where tekst = 'czek'"), "0");

  // The text "kept" tells the two outcomes apart: an open database replaces the list, a closed one
  // leaves it alone.
  QStringList all{"kept"};
  f.GetAllPlatnosci(all);
  EXPECT_EQ(all, QStringList({"gotówka", "przelew", "Karta"}));
  Module->CloseDatabase(Module->MainADConnection);
  all = {"kept"};
  f.GetAllPlatnosci(all);
  EXPECT_EQ(all, QStringList{"kept"}) << "untouched without a database";
}

TEST_F(DictTest, BankAccountLists)
{
  TBanki b;
  TBankItems items;
  b.GetAllBanki(items);
  // Even an empty table gives one item, the choice of no account. It has no object behind it, so
  // Obj must be tested before use, and real accounts start at index 1.
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].Text, "< brak >");
  EXPECT_FALSE(items[0].Obj);
  Conn().ExecSQL("insert into bank (nazwa, bank, konto, swift) values ('Główne', 'Bank A', "
                 "'12 3456', 'BPKOPLPW'), ('Walutowe', NULL, '99', NULL)");
  b.GetAllBanki(items);
  b.GetAllBanki(items); // the first set is replaced, not doubled
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[1].Text, "Główne");
  EXPECT_EQ(items[1].Obj->swift, "BPKOPLPW");
  EXPECT_EQ(items[2].Obj->konto, "99");
  // The id is taken from the item itself, so the check does not depend on the numbers the database
  // gave out.
  EXPECT_EQ(TBanki::GetIndex(items, items[2].Obj->bank_id), 2);
  // Not found is no item, never "< brak >".
  EXPECT_EQ(TBanki::GetIndex(items, 999), -1);
  EXPECT_EQ(TBanki::GetIndex(items, -1), -1);

  // An empty result from CheckAccount means accepted. The SWIFT code may be missing or have 8 or
  // 11 characters; 7 characters, small letters or a digit among the first letters are refused, as
  // are an empty name or account number.
  const struct
  {
    const char *nazwa, *konto, *swift;
    bool ok;
  } cases[] = {
      {"A", "1", "", true},         {"A", "1", "BPKOPLPW", true},  {"A", "1", "BPKOPLPWXXX", true},
      {"A", "1", "BPKOPLP", false}, {"A", "1", "bpkoplpw", false}, {"A", "1", "BPK0PLPW", false},
      {"", "1", "", false},         {"A", "", "", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TBanki::CheckAccount(c.nazwa, c.konto, c.swift).isEmpty(), c.ok)
        << c.nazwa << "/" << c.konto << "/" << c.swift;
}

TEST(Gtu, ListAndMapping)
{
  QStringList l{"old"};
  FillGtuList(l);
  // "Brak" plus thirteen codes. With "Brak" at 0, the position of an item equals its code, for
  // example 4 for "04 - Tytoń".
  ASSERT_EQ(l.size(), 14);
  EXPECT_EQ(l[0], "Brak");
  EXPECT_EQ(l[1], "01 - Alkohol");
  EXPECT_EQ(l[4], "04 - Tytoń");
  EXPECT_EQ(l[13], "13 - Transport");
  // A stored code past the list is no "Brak": it stays as it is, for the
  // box that keeps it.
  for (const auto &[in, out] : {std::pair{14, 14}, {-5, -5}, {-1, -1}, {0, 0}, {7, 7}, {13, 13}}) {
    EXPECT_EQ(GtuCodeToItemIndex(in), out) << in;
    EXPECT_EQ(ItemIndexToGtuCode(in), out) << in;
  }
}

TEST_F(DictTest, SearchWrapsOnceAndReports)
{
  // The texts hold a percent sign and quotes, which have a meaning of their own in SQL, so the
  // searches below show that they are compared as plain characters.
  Conn().ExecSQL("insert into uwaga (symbol, tekst, typ) values ('a', 'Pierwsza 50%', 1), ('b', "
                 "'druga', 1), ('c', 'Trzecia ''x''', 1)");
  TDbDataset &ds = App->adtUwaga;
  ASSERT_TRUE(NeedDataset(ds));
  QStringList labels;
  auto label = [&labels](const QString &t) { labels << t; };
  // Rows count from 0, so this makes "b" current. The match "c" lies after it and is found without
  // the message about starting again from the top.
  ds.MoveTo(1);
  EXPECT_TRUE(TAppDataModule::SearchDataset("  TRZECIA 'X' ", label, "uwaga_id", ds));
  EXPECT_EQ(ds.Field("symbol").toString(), "c");
  EXPECT_EQ(labels, QStringList({"Rozpoczynam wyszukiwanie...", "Znaleziono w polu Treść"}));

  // Matching only the starting row: found in the second pass.
  labels.clear();
  // The search starts at "c", the last row, so reaching "a" takes the second pass. The next call
  // starts on "a" itself and comes back to it.
  EXPECT_TRUE(TAppDataModule::SearchDataset("50%", label, "uwaga_id", ds));
  EXPECT_EQ(ds.Field("symbol").toString(), "a");
  EXPECT_TRUE(TAppDataModule::SearchDataset("50%", label, "uwaga_id", ds));
  EXPECT_EQ(ds.Field("symbol").toString(), "a");
  EXPECT_EQ(labels.last(), "Znaleziono w polu Treść");
  EXPECT_TRUE(labels.contains("Szukam od początku listy..."));

  labels.clear();
  ds.MoveTo(1);
  // As a LIKE pattern "_%" would match any text that is not empty; here no row contains those two
  // characters.
  EXPECT_FALSE(TAppDataModule::SearchDataset("_%", label, "uwaga_id", ds)) << "taken literally";
  EXPECT_EQ(labels, QStringList({"Rozpoczynam wyszukiwanie...", "Szukam od początku listy...",
                                 "Nie znaleziono."}));
  EXPECT_EQ(ds.Field("symbol").toString(), "b") << "the starting row is current again";

  labels.clear();
  // A blank search text ends before the first message, and the current row, still 1, does not
  // move.
  EXPECT_FALSE(TAppDataModule::SearchDataset("   ", label, "uwaga_id", ds));
  EXPECT_TRUE(labels.isEmpty());
  EXPECT_EQ(ds.RecNo(), 1);
}

} // namespace
