/*
 * Checks the registry that turns a numeric document code into a class, a name, the caption of a
 * new document, a number prefix, a title key and a read-only flag, and the predicates that sort
 * the codes into families. The table holds the expected answers and one test walks through it row
 * by row. Another runs every predicate over a range of codes, so that a code accepted by mistake
 * is found as well as one that is missing. Titles depend on the language texts, which are global,
 * so marked texts are loaded before the titles are read.
 */
#include "documents/doktypes.h"
#include "documents/dokument.h"
#include "documents/langtexts.h"

#include <gtest/gtest.h>

namespace {

// The expected answers for one code. The texts are UTF-8 bytes and go through QString::fromUtf8
// before they are compared. An unlisted code has empty texts here, not null ones, because the test
// reads the first character of TitleKey without a check; Class alone may be null.
struct Row
{
  int Typ;
  const char *Class; // nullptr: no class
  const char *Name;
  const char *Caption;
  const char *Prefix;
  const char *TitleKey;
  bool ReadOnly;
};

// The registry as the program must answer it.
const Row Table[] = {
    {0, "TDokSprzedazy", "Dokument", "Nowy dokument", "D", "Dokument", false},
    {1, "TDokKosztorys", "Kosztorys", "Nowy kosztorys", "K", "Kosztorys", false},
    {2, "TDokZamowienie", "Zamówienie", "Nowe zamówienie", "Z", "Zamowienie", false},
    {3, "TDokKosztorysNoVat", "Kosztorys", "Nowy kosztorys", "K", "Kosztorys", false},
    {10, "TDokParagon", "Paragon", "Nowy paragon", "P", "Paragon", false},
    {11, "TDokParagonNoVat", "Paragon", "Nowy paragon", "P", "Paragon", false},
    {20, "TDokRachunek", "Rachunek", "Nowy rachunek", "R", "Rachunek", true},
    {22, "TDokFakturaNoVat", "Faktura", "Nowa faktura", "F", "Faktura", true},
    {30, "TDokFakturaVAT", "Faktura", "Nowa faktura", "F", "FakturaVat", true},
    {31, "TDokFakturaVATUE", "Faktura UE", "Nowa faktura UE", "FEU", "FakturaVat", true},
    {32, "TDokFakturaMarza", "Faktura marża", "Nowa faktura marża", "FM", "FakturaMarza", true},
    {34, "TDokFakturaWewn", "Faktura wewnętrzna", "Nowa faktura wewnętrzna", "FW", "FakturaWewn",
     true},
    {35, "TDokFakturaVATMOSS", "Faktura MOSS", "Nowa faktura MOSS", "FMS", "FakturaVat", true},
    {40, "TDokFakturaPF", "Faktura pro forma", "Nowa faktura pro forma", "PF", "FakturaPF", false},
    {41, "TDokFakturaPFNoVat", "Faktura pro forma", "Nowa faktura pro forma", "PF", "FakturaPF",
     false},
    {42, "TDokFakturaPFMar", "Faktura marża pro forma", "Nowa faktura marża pro forma", "PFM",
     "FakturaPFMar", false},
    {50, "TDokNotaKsiegowa", "Nota księgowa", "Nowa nota księgowa", "NKS", "NotaKsiegowa", false},
    {60, "TDokUmowaKS", "Umowa kupna-sprzedaży", "Nowa umowa kupna-sprzedaży", "UKS", "UmowaKS",
     false},
    {199, "TDokTymWZ", "WZ", "Nowe WZ", "WZ", "WZ", false},
    {220, "TDokRachunekKor", "Rachunek korygujący", "Nowy rachunek korygujący", "RK", "RachunekKor",
     true},
    {230, "TDokFakturaKor", "Faktura korygująca", "Nowa faktura korygująca", "FK", "FakturaKor",
     true},
    {231, "TDokFakturaUeKor", "Faktura korygująca", "Nowa faktura korygująca", "FK", "FakturaKor",
     true},
    {232, "TDokFakturaMarzaKor", "Faktura korygująca (marża)", "Nowa faktura korygująca (marża)",
     "FKM", "FakturaKor", true},
    {233, "TDokFakturaNoVatKor", "Faktura korygująca", "Nowa faktura korygująca", "FK",
     "FakturaKor", true},
    {235, "TDokFakturaMOSSKor", "Faktura korygująca", "Nowa faktura korygująca", "FK", "FakturaKor",
     true},
    {501, "TDokKSeFFakturaKrajowa", "Faktura", "Nowa faktura", "F", "Faktura", false},
    {502, "TDokKSeFFakturaWDT", "Faktura WDT", "Nowa faktura WDT", "FWDT", "Faktura", false},
    {503, "TDokKSeFFakturaEksport", "Faktura eksportowa", "Nowa faktura eksportowa", "FEX",
     "Faktura", false},
    {504, "TDokKSeFFakturaOSS", "Faktura OSS", "Nowa faktura OSS", "FOSS", "Faktura", false},
    {505, "TDokKSeFFakturaMarza", "Faktura marża", "Nowa faktura marża", "FM", "FakturaMarza",
     false},
    {506, "TDokKSeFFakturaSUPTK", "Faktura ŚUPTK", "Nowa faktura poza terytorium", "SUPTK",
     "Faktura", false},
    {507, nullptr, "Faktura import usług", "Nowa faktura import usług", "FIU", "Faktura", false},
    {550, "TDokKSeFKorekta", "Faktura korygująca", "Nowa faktura korygująca", "FK", "FakturaKor",
     false},
    {551, "TDokKSeFKorektaZal", "Faktura zaliczkowa korygująca",
     "Nowa faktura zaliczkowa korygująca", "FKZ", "FakturaKor", false},
    {552, "TDokKSeFKorektaRoz", "Faktura rozliczeniowa korygująca",
     "Nowa faktura rozliczająca korygująca", "FKR", "FakturaKor", false},
    {601, "TDokKSeFFakturaPFKrajowa", "Pro forma", "Nowa pro forma", "PF", "FakturaPF", false},
    {602, "TDokKSeFFakturaPFWDT", "Pro forma WDT", "Nowa pro forma WDT", "PFWDT", "FakturaPF",
     false},
    {603, "TDokKSeFFakturaPFEksport", "Pro forma eksportowa", "Nowa pro forma eksportowa", "PFEX",
     "FakturaPF", false},
    {604, "TDokKSeFFakturaPFOSS", "Pro forma OSS", "Nowa pro forma OSS", "PFOSS", "FakturaPF",
     false},
    {605, "TDokKSeFFakturaPFMarza", "Pro forma marża", "Nowa pro forma marża", "PFM",
     "FakturaPFMar", false},
    {606, "TDokKSeFFakturaPFSUPTK", "Pro forma ŚUPTK", "Nowa pro forma ŚUPTK", "PFSUPTK",
     "FakturaPF", false},
    {651, "TDokKSeFFakturaZalKrajowa", "Faktura zaliczkowa", "Nowa faktura zaliczkowa", "FZ",
     "FakturaZal", false},
    {652, "TDokKSeFFakturaZalWDT", "Faktura zaliczkowa WDT", "Nowa faktura zaliczkowa WDT", "FZWDT",
     "FakturaZal", false},
    {653, "TDokKSeFFakturaZalEksport", "Faktura zaliczkowa eksportowa",
     "Nowa faktura zaliczkowa eksportowa", "FZEX", "FakturaZal", false},
    {654, "TDokKSeFFakturaZalOSS", "Faktura zaliczkowa OSS", "Nowa faktura zaliczkowa OSS", "FZOSS",
     "FakturaZal", false},
    {655, "TDokKSeFFakturaZalMarza", "Faktura zaliczkowa marża", "Nowa faktura zaliczkowa marża",
     "FZM", "FakturaZal", false},
    {656, "TDokKSeFFakturaZalSUPTK", "Faktura zaliczkowa ŚUPTK", "Nowa faktura zaliczkowa ŚUPTK",
     "FZSUPTK", "FakturaZal", false},
    {701, "TDokKSeFFakturaRozKrajowa", "Faktura rozliczeniowa", "Nowa faktura rozliczeniowa", "FR",
     "FakturaRoz", false},
    {702, "TDokKSeFFakturaRozWDT", "Faktura rozliczeniowa WDT", "Nowa faktura rozliczeniowa WDT",
     "FRWDT", "FakturaRoz", false},
    {703, "TDokKSeFFakturaRozEksport", "Faktura rozliczeniowa eksportowa",
     "Nowa faktura rozliczeniowa eksportowa", "FREX", "FakturaRoz", false},
    {704, "TDokKSeFFakturaRozOSS", "Faktura rozliczeniowa OSS", "Nowa faktura rozliczeniowa OSS",
     "FROSS", "FakturaRoz", false},
    {705, "TDokKSeFFakturaRozMarza", "Faktura rozliczeniowa marża",
     "Nowa faktura rozliczeniowa marża", "FRM", "FakturaRoz", false},
    {706, "TDokKSeFFakturaRozSUPTK", "Faktura rozliczeniowa ŚUPTK",
     "Nowa faktura rozliczeniowa ŚUPTK", "FRSUPTK", "FakturaRoz", false},
    // Unlisted codes, the warehouse header among them.
    {-1, nullptr, "", "", "", "", false},
    {4, nullptr, "", "", "", "", false},
    {100, nullptr, "", "", "", "", false},
    {234, nullptr, "", "", "", "", false},
    {300, nullptr, "", "", "", "", false},
    {9999, nullptr, "", "", "", "", false},
};

// Every print-text key gets the text "<key>!" so a title shows which key
// it came from.
void LoadMarkedTexts()
{
  // For the key FakturaKor the line is "FakturaKor=FakturaKor!". The exclamation mark tells a text
  // that was looked up from a key that was merely passed through.
  QStringList lines;
  for (const QString &k : TPrintTexts::Keys())
    lines << k + "=" + k + "!";
  // Replaces the lines of the first language list. Nothing restores them, so they stay in place
  // for whatever runs later in the same process.
  LangLists()[0].SetLines(lines);
  // Makes the list just filled the one that the title lookup uses.
  SetLangTexts(0);
}

TEST(DokTypes, EveryCodeOfTheRegistry)
{
  // Has to come before the loop, since DokTypeTitle answers from the texts that are loaded.
  LoadMarkedTexts();
  for (const Row &r : Table) {
    // Adds the code to each failure message; without it a failure in the loop would not tell which
    // row it belongs to.
    SCOPED_TRACE(r.Typ);
    EXPECT_EQ(DokTypeName(r.Typ), QString::fromUtf8(r.Name));
    EXPECT_EQ(DokTypeNewCaption(r.Typ), QString::fromUtf8(r.Caption));
    EXPECT_EQ(DokTypePrefix(r.Typ), QString::fromUtf8(r.Prefix));
    EXPECT_EQ(DokTypeTitleKey(r.Typ), QString::fromUtf8(r.TitleKey));
    // A code without a title key must give an empty title and not a stray mark or an error.
    EXPECT_EQ(DokTypeTitle(r.Typ), *r.TitleKey ? QString::fromUtf8(r.TitleKey) + "!" : QString());
    EXPECT_EQ(IsReadOnlyType(r.Typ), r.ReadOnly);
    const TDokClass *cls = DokTypeClass(r.Typ);
    // A null class does not mean an unknown code: 507 has a name, a prefix and a title key but no
    // class. Callers must therefore check the pointer even when the name is not empty.
    if (!r.Class) {
      EXPECT_EQ(cls, nullptr);
      continue;
    }
    // Stops the test here, because the next checks read through the pointer.
    ASSERT_NE(cls, nullptr);
    // Compares the characters; comparing the two pointers would say nothing about the names.
    EXPECT_STREQ(cls->ClassName, r.Class);
    // Only the sales document base is abstract.
    EXPECT_EQ(cls->Abstract, r.Typ == 0);
    // A class must lead back to the code it was found under, so two codes cannot share one class
    // entry. The abstract base under code 0 is exempt.
    if (r.Typ != 0) {
      EXPECT_EQ(cls->OwnTyp, r.Typ);
    }
  }
}

TEST(DokTypes, AbstractAndMissingClassesFailToBuild)
{
  // Code 0 does have a class, so a test for null is not enough before building a document. The
  // Abstract flag has to be checked too, or the exception below must be handled.
  const TDokClass *sales = DokTypeClass(0);
  ASSERT_NE(sales, nullptr);
  try {
    CreateDokOfClass(*sales);
    FAIL() << "an abstract class was built";
  } catch (const EDocumentError &e) {
    EXPECT_TRUE(e.Message().contains("abstrakcyjnej")) << e.what();
  }
}

TEST(DokTypes, FamilyPredicates)
{
  // One predicate with the full list of codes it must accept. All other codes in the tested range
  // have to be refused.
  struct Fam
  {
    const char *Name;
    // A plain function pointer, so every predicate needs the same signature to take part in the
    // table.
    bool (*Test)(int32_t);
    std::vector<int> Members;
    // A variant family: its number, and its members in the order invoice,
    // pro forma, advance, settlement.
    int32_t Family = 0;
  };
  // The older corrections are a whole range, 200 to 300 with both ends. Codes without a class,
  // such as 234 or 300, are accepted too, so the predicate does not show that a document can be
  // built.
  std::vector<int> korekty;
  for (int i = 200; i <= 300; ++i)
    korekty.push_back(i);
  // The lists overlap on purpose: 551 is both a correction and an advance, 552 both a correction
  // and a settlement. The KSeF corrections 550 to 552 are not in the first list, so code that
  // means every correction has to ask both predicates.
  const Fam families[] = {
      {"korekta", IsKorektaType, korekty},
      {"ksef korekta", IsKsefKorektaType, {550, 551, 552}},
      {"zaliczka", IsKsefZaliczkaType, {551, 651, 652, 653, 654, 655, 656}},
      {"rozliczeniowa", IsKsefRozliczeniowaType, {552, 701, 702, 703, 704, 705, 706}},
      {"pro forma", IsKsefProFormaType, {601, 602, 603, 604, 605, 606}},
      {"krajowa", IsKsefKrajowaType, {501, 601, 651, 701}, 501},
      {"wdt", IsKsefWDTType, {502, 602, 652, 702}, 502},
      {"eksport", IsKsefEksportType, {503, 603, 653, 703}, 503},
      {"oss", IsKsefOSSType, {504, 604, 654, 704}, 504},
      {"marza", IsKsefMarzaType, {505, 605, 655, 705}, 505},
      {"suptk", IsKsefSUPTKType, {506, 606, 656, 706}, 506},
      {"read-only", IsReadOnlyType, {20, 22, 30, 31, 32, 34, 35, 220, 230, 231, 232, 233, 235}},
  };
  // Must keep the order of Members in the variant families, because the loop pairs the two by
  // index.
  const TKsefKind kinds[] = {TKsefKind::Faktura, TKsefKind::ProForma, TKsefKind::Zaliczkowa,
                             TKsefKind::Rozliczeniowa};
  // Starts below zero and ends above the highest code in use, so the gaps between the groups are
  // tested as well.
  for (int code = -2; code <= 800; ++code) {
    // Stays 0 unless a variant family claims the code. The six variant lists share no code, so at
    // most one of them sets it.
    int32_t family = 0;
    for (const Fam &f : families) {
      const bool member = std::find(f.Members.begin(), f.Members.end(), code) != f.Members.end();
      // Compares in both directions: a member that is refused and a stranger that is accepted both
      // fail.
      EXPECT_EQ(f.Test(code), member) << f.Name << " " << code;
      // Lists without a family number are skipped, as their members do not stand for the four
      // kinds. For the export family, code 653 must lead to 503, 603, 653 and 703, whichever
      // member the question starts from.
      if (member && f.Family) {
        family = f.Family;
        // Every kind of the family from each of its codes.
        for (int k = 0; k < 4; ++k)
          EXPECT_EQ(KsefKindType(code, kinds[k]), f.Members[k]) << f.Name << " " << code;
      }
    }
    // A correction is of no family by its own code.
    EXPECT_EQ(KsefFamilyType(code), family) << code;
    // Codes outside the variant families give 0 for each kind, and callers must not use that as a
    // type, since 0 is the code of the abstract base. This includes 551, although it counts as an
    // advance.
    if (!family) {
      for (TKsefKind k : kinds)
        EXPECT_EQ(KsefKindType(code, k), 0) << code;
    }
  }
}

} // namespace
