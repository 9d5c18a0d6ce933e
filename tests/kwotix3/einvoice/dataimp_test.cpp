// The first generation's contractor and goods files, read from bytes laid
// out by hand, and written back.
#include "einvoice/dataimp.h"
#include "kwotix3/einvoice/dataimpfiles.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QString>

#include <cstring>
#include <filesystem>

using namespace dataimptest;
using namespace DataImp;
namespace fs = std::filesystem;

namespace {

// "Łódź" and "Żółć" in Windows-1250.
const std::string KLodz = "\xA3\xF3\x64\x9F";
const std::string KZolc = "\xAF\xF3\xB3\xE6";

// Each test lays out a file's bytes, puts them in the test's home folder with Put and loads them
// through the real list classes. Boxes catches the error messages, so a failed load can be
// examined instead of stopping at a dialog.
class DataImpTest : public kwtest::HomeTest
{
protected:
  kwtest::ScriptedMessages Boxes;
  // Writes the bytes under the given name and returns the full path in the form the loaders take.
  // A repeated name is written again, which the loops over versions rely on.
  QString Put(const std::string &name, const std::string &bytes)
  {
    const fs::path p = Home.home() / name;
    kwtest::WriteFile(p, bytes);
    return QString::fromStdString(p.string());
  }
  // The one message box shown, or "" when none was.
  std::string OnlyBox()
  {
    // Comparing the result with "" is how the tests check that no error was shown. The checks
    // below are EXPECT and not ASSERT, because ASSERT can be used only in functions that return
    // void.
    if (Boxes.Shown.empty())
      return "";
    EXPECT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Caption, "Błąd");
    EXPECT_EQ(Boxes.Shown[0].DlgType, TMsgDlgType::mtError);
    return Boxes.Shown[0].Msg.toStdString();
  }
};

TEST_F(DataImpTest, ContractorVersionsReadTheirFields)
{
  // One record with its fields filled serves for all versions, so a field that comes back empty is
  // one the given version does not hold.
  const KontrRec full{"Jan",
                      "Kowalski",
                      "Firma " + KLodz,
                      "ul. Polna 1",
                      "90-001 " + KLodz,
                      "725-000-00-00",
                      "42 600",
                      "biuro@firma.pl",
                      "www.firma.pl",
                      "uwagi",
                      0,
                      "Pani " + KZolc};
  // The discount is scaled only in version 4, where it is stored in ten-thousandths: 50000 reads
  // as 5 and 12345 as 1.2345. Versions 2 and 3 store it as it is, and 0 and 1 give 0.
  struct Case
  {
    int Version;
    int64_t RabatInFile;
    const char *Rabat; // as read
    bool HasNames, HasOsoba;
  } cases[] = {{0, 0, "0", true, false},     {1, 0, "0", true, false},
               {2, 5, "5", true, false},     {3, 7, "7", false, true},
               {4, 50000, "5", false, true}, {4, 12345, "1.2345", false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Version);
    KontrRec r = full;
    r.Rabat = c.RabatInFile;
    TKontrahenci l;
    l.LoadFromFile(Put("kontrahenci.db", KontrFile(c.Version, {r})));
    ASSERT_EQ(OnlyBox(), "");
    ASSERT_TRUE(l.Opened());
    ASSERT_EQ(l.Count(), 1);
    const TKontrahent &k = *l.Item(0);
    // The first and last name exist up to version 2; from version 3 on Osoba takes their place.
    EXPECT_EQ(k.Imie, c.HasNames ? "Jan" : "");
    EXPECT_EQ(k.Nazwisko, c.HasNames ? "Kowalski" : "");
    EXPECT_EQ(k.Nazwa, "Firma Łódź");
    EXPECT_EQ(k.Adres1, "ul. Polna 1");
    EXPECT_EQ(k.Adres2, "90-001 Łódź");
    EXPECT_EQ(k.NIP, "725-000-00-00");
    EXPECT_EQ(k.Telefon, "42 600");
    EXPECT_EQ(k.Email, "biuro@firma.pl");
    EXPECT_EQ(k.WWW, "www.firma.pl");
    EXPECT_EQ(k.Uwagi, "uwagi");
    EXPECT_EQ(k.Rabat.ToString(), c.Rabat);
    EXPECT_EQ(k.Osoba, c.HasOsoba ? "Pani Żółć" : "");
  }
}

TEST_F(DataImpTest, GoodsVersionsReadTheirFields)
{
  // Prices and the VAT rate are stored in ten-thousandths, so 123400 is read as 12.34, 56700 as
  // 5.67 and 2300 as 0.23.
  const TowRec full{KZolc, "10.11", "szt", "Gelb", "Yellow", "Stk",
                    "pcs", 123400,  true,  56700,  true,     2300};
  for (int v = 0; v <= 3; ++v) {
    SCOPED_TRACE(v);
    TTowary l;
    l.LoadFromFile(Put("towary.db", TowFile(v, {full})));
    ASSERT_EQ(OnlyBox(), "");
    ASSERT_EQ(l.Count(), 1);
    const TLTowar &t = *l.Item(0);
    // Nazwa is held in the file's single-byte encoding and must be converted before it is compared
    // with Unicode text.
    EXPECT_EQ(AnsiToUnicode(t.Nazwa), "Żółć");
    EXPECT_EQ(t.PKWIU, "10.11");
    EXPECT_EQ(t.JM, "szt");
    // The German and English texts exist from version 2 on.
    EXPECT_EQ(t.NazwaDE, v >= 2 ? "Gelb" : "");
    EXPECT_EQ(t.NazwaEN, v >= 2 ? "Yellow" : "");
    EXPECT_EQ(t.JMDE, v >= 2 ? "Stk" : "");
    EXPECT_EQ(t.JMEN, v >= 2 ? "pcs" : "");
    EXPECT_EQ(t.Cena.ToString(), "12.34");
    // Only version 3 has the gross flags and the foreign price; older files must give false and 0
    // even though the record has them set.
    EXPECT_EQ(t.IsCenaBrutto, v == 3);
    EXPECT_EQ(t.CenaObca.ToString(), v == 3 ? "5.67" : "0");
    EXPECT_EQ(t.IsCenaObcaBrutto, v == 3);
    EXPECT_EQ(t.StawkaVat.ToString(), "0.23");
  }
}

// Every failed read: the box with the file and the cause, the list empty
// and closed.
TEST_F(DataImpTest, BadFilesShowTheReadErrorAndLeaveTheListClosed)
{
  const KontrRec k{"", "", "Alfa"};
  // The header takes 6 bytes, 2 for the version and 4 for the record count, so the first text's
  // length starts at offset 6. Numbers are little-endian: ff ff ff 7f is 2147483647.
  std::string longText = KontrFile(4, {k});
  longText[6] = '\xff'; // the first text's length: 0x7fffff.. from the next bytes
  longText[7] = '\xff';
  longText[8] = '\xff';
  longText[9] = '\x7f';
  std::string negative = KontrFile(4, {k});
  negative[6] = negative[7] = negative[8] = negative[9] = '\xff'; // -1
  std::string lastText = KontrFile(4, {k});
  // Osoba is empty, so the file ends with its four length bytes. Setting the lowest of them to 1
  // claims one byte when none is left.
  lastText[lastText.size() - 4] = 1; // Osoba, the last text, claims a byte past the end
  FileBytes v4tail;
  // Only the two version bytes, with no record count after them.
  v4tail.U16(4);
  // Cause is just the beginning of the expected message, so a case may leave out what follows,
  // such as the number of bytes remaining.
  struct Case
  {
    const char *What;
    bool Goods;
    std::string Bytes;
    const char *Cause;
  } cases[] = {
      {"contractors v5", false, KontrFile(5, {}), "Niepoprawna wersja pliku kontrahentów"},
      {"goods v4", true, TowFile(4, {}), "Niepoprawna wersja pliku towarów"},
      // The goods count is read before the version is looked at.
      {"goods v4 without count", true, v4tail.B, "Nieoczekiwany koniec pliku."},
      {"huge text length", false, longText,
       "Nieprawidłowa długość tekstu (2147483647 B, w pliku pozostało "},
      {"negative text length", false, negative, "Nieprawidłowa długość tekstu (-1 B"},
      {"record cut short", false, KontrFile(4, {k}).substr(0, 30), "Nieoczekiwany koniec pliku."},
      {"count above the records", false, KontrFile(4, {k}).replace(2, 1, "\x02"),
       "Nieprawidłowa liczba rekordów w pliku: nagłówek podaje 2, plik zawiera 1."},
      {"negative count", false, KontrFile(4, {k}).replace(2, 4, "\xff\xff\xff\xff"),
       "Nieprawidłowa liczba rekordów w pliku: -1."},
      {"last text past the end", false, lastText,
       "Nieprawidłowa długość tekstu (1 B, w pliku pozostało 0 B)."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    // The boxes of earlier cases must go, because OnlyBox expects exactly one.
    Boxes.Shown.clear();
    const QString file = Put(c.Goods ? "towary.db" : "kontrahenci.db", c.Bytes);
    // Both lists are used through their common base, so the same checks cover contractors and
    // goods.
    std::unique_ptr<TRecordList> l;
    if (c.Goods)
      l = std::make_unique<TTowary>();
    else
      l = std::make_unique<TKontrahenci>();
    l->LoadFromFile(file);
    // A failed load keeps none of the records it had already read, nor the file name.
    EXPECT_FALSE(l->Opened());
    EXPECT_EQ(l->Count(), 0);
    EXPECT_EQ(l->FileName(), "");
    const std::string box = OnlyBox();
    const std::string head = "Wystąpił błąd podczas ładowania pliku: \r\n" + file.toStdString() +
                             "\r\nTreść błędu:\r\n" + c.Cause;
    EXPECT_EQ(box.substr(0, head.size()), head) << box;
    // LoadError gives the cause alone, without the heading and path that the box puts before it.
    EXPECT_EQ(l->LoadError().toStdString().substr(0, std::strlen(c.Cause)), c.Cause);
  }
}

// The old program never shortens its files: the bytes after the records the
// header counts are what a longer file held before, and are not read.
TEST_F(DataImpTest, BytesAfterTheCountedRecordsAreNotRead)
{
  // Two records are written, then the low byte of the count at offset 2 is changed to 1, so "Beta"
  // is left over. The opposite case, a count above the records present, is an error.
  const KontrRec a{"", "", "Alfa"}, b{"", "", "Beta"};
  TKontrahenci k;
  k.LoadFromFile(Put("kontrahenci.db", KontrFile(4, {a, b}).replace(2, 1, "\x01")));
  ASSERT_TRUE(k.Opened());
  ASSERT_EQ(k.Count(), 1);
  EXPECT_EQ(k.Item(0)->Nazwa, "Alfa");
  EXPECT_EQ(k.LoadError(), "");
  TTowary t;
  // The extra byte makes the leftover more than a whole record, which must not matter either.
  t.LoadFromFile(Put("towary.db", TowFile(3, {{"A"}, {"B"}}).replace(2, 1, "\x01") + "\x07"));
  ASSERT_EQ(t.Count(), 1);
  EXPECT_EQ(t.Item(0)->Nazwa, "A");
  EXPECT_EQ(OnlyBox(), "");
}

TEST_F(DataImpTest, EmptyAndMissingFiles)
{
  TKontrahenci l;
  const QString empty = Put("kontrahenci.db", "");
  // A file of no bytes has not even a version, yet it opens as an empty list and keeps its name.
  l.LoadFromFile(empty);
  EXPECT_TRUE(l.Opened());
  EXPECT_EQ(l.FileName(), empty);
  EXPECT_EQ(l.Count(), 0);
  // The same list was open until now, so this also shows that loading a missing file closes it,
  // and does so without a message.
  l.LoadFromFile(QString::fromStdString((Home.home() / "brak.db").string()));
  EXPECT_FALSE(l.Opened());
  EXPECT_EQ(OnlyBox(), "");
}

TEST_F(DataImpTest, SortingAndFindByName)
{
  TTowary t;
  // Sorting by price compares gross amounts: 100 net at 23 % is 123, the second is already gross
  // at 120, and the third stays at 121 because its negative rate adds nothing. By the stored
  // numbers "Netto" would come first, not last.
  TowRec net{"Netto", "", "", "", "", "", "", 1000000, false, 0, false, 2300}; // 123,00 gross
  TowRec gross{"Brutto", "", "", "", "", "", "", 1200000, true, 0, false, 2300};
  TowRec special{"Zw", "", "", "", "", "", "", 1210000, false, 0, false, -10000}; // code: 0 %
  t.LoadFromFile(Put("towary.db", TowFile(3, {net, gross, special})));
  t.SetSortCol(TTowCol::tcPrice);
  ASSERT_EQ(t.Count(), 3);
  EXPECT_EQ(t.Item(0)->Nazwa, "Brutto");
  EXPECT_EQ(t.Item(1)->Nazwa, "Zw");
  EXPECT_EQ(t.Item(2)->Nazwa, "Netto");
  EXPECT_EQ(TTowary::GrossPrice(*t.Item(2)).ToString(), "123");
  t.SetSortCol(TTowCol::tcName);
  EXPECT_EQ(t.Item(0)->Nazwa, "Brutto");
  EXPECT_EQ(t.Item(1)->Nazwa, "Netto");

  // The names differ only by case in three records, while the addresses tell the records apart and
  // the NIP values give another order than the names.
  TKontrahenci k;
  k.LoadFromFile(Put("kontrahenci.db", KontrFile(4, {{"", "", "beta", "", "", "2"},
                                                     {"", "", "Beta", "pierwsza", "", "3"},
                                                     {"", "", "alfa", "", "", "9"},
                                                     {"", "", "Beta", "druga", "", "1"}})));
  // The start value is neither a valid index nor -1, so a result that was never written would be
  // noticed.
  int i = -2;
  // The search minds the case although the sorting does not: "Beta" is found and "BETA" is not. Of
  // the two records named "Beta" the one expected is "druga", which comes last in the file.
  ASSERT_TRUE(k.FindbyName("Beta", i));
  EXPECT_EQ(k.Item(i)->Adres1, "druga");
  EXPECT_EQ(k.Item(0)->Nazwa, "alfa"); // without regard to case
  EXPECT_FALSE(k.FindbyName("BETA", i));
  EXPECT_EQ(i, -1);
  // By NIP the order is 1, 2, 3, 9, which moves "alfa" from the first place to the last.
  k.SetSortCol(TKonCol::kcNIP);
  EXPECT_EQ(k.Item(0)->Adres1, "druga");
  EXPECT_EQ(k.Item(3)->Nazwa, "alfa");
}

TEST_F(DataImpTest, ContractorFilterMovesOverMatchingRecords)
{
  TKontrahenci k;
  // Version 2 is used because it still holds Imie, which one of the filters below looks for. The
  // text "warsz" is in record 0 as an address and in record 2 as a remark.
  k.LoadFromFile(
      Put("kontrahenci.db", KontrFile(2, {{"Adam", "", "A1", "Warszawa"},
                                          {"", "", "A2", "", "", "", "", "", "", "", 0},
                                          {"", "", "A3", "", "", "", "", "", "", "WARSZAWSKA"},
                                          {"", "", "A4"}})));
  // Osoba is not searched: a v3 record with the text only there.
  auto r = std::make_unique<TKontrahent>();
  r->Nazwa = "A5";
  r->Osoba = "Warszawa";
  // The list takes over the record and returns its index, 4, after the four that were loaded.
  EXPECT_EQ(k.Add(std::move(r)), 4);
  // Blanks around the filter and the case of its letters are ignored.
  k.Filter = "  warSZ ";
  // The calls share one position in the list: First and Last set it, Next and Previous move it to
  // the nearest match, and -1 tells that there is none in that direction.
  EXPECT_EQ(k.First(), 0);
  EXPECT_EQ(k.Next(), 2);
  EXPECT_EQ(k.Next(), -1);
  EXPECT_EQ(k.Last(), 2);
  EXPECT_EQ(k.Previous(), 0);
  EXPECT_EQ(k.Previous(), -1);
  k.Filter = "adam"; // Imie counts
  EXPECT_EQ(k.First(), 0);
  EXPECT_EQ(k.Next(), -1);
  // An empty filter lets each record through, the added one included.
  k.Filter = "";
  EXPECT_EQ(k.Last(), 4);
  EXPECT_EQ(k.Previous(), 3);
}

// Written as version 4 and 3 (the bytes as the format lays them out); a
// shorter content leaves nothing of the old file behind.
TEST_F(DataImpTest, WritesTheLatestVersionAndReplacesTheFile)
{
  // The discount of 3 is a whole number in version 2 and has to come out as 30000 once the list is
  // saved as version 4.
  const KontrRec b{"Jan", "Nowak", "Beta " + KLodz, "a1", "a2", "n", "t", "e", "w", "u", 3};
  const KontrRec a{"Ewa", "Lis", "Alfa", "x1", "", "", "", "", "", "", 0};
  KontrRec c = a;
  // The long name makes the old file much larger than the new one, so old bytes left at the end
  // would show in the comparison.
  c.Nazwa = "Zeta " + std::string(500, 'x');
  const QString kf = Put("kontrahenci.db", KontrFile(2, {b, a, c}));
  TKontrahenci k;
  k.LoadFromFile(kf);
  // The loaded list is sorted by name as Alfa, Beta, Zeta, so index 2 is the long record. The
  // saved file keeps that order, not the order b, a, c it was read in.
  k.Delete(2);
  k.Save();
  KontrRec a4 = a, b4 = b;
  a4.Rabat = 0;
  b4.Rabat = 30000;
  EXPECT_EQ(kwtest::ReadFile(kf.toStdString()), KontrFile(4, {a4, b4}));
  EXPECT_TRUE(k.Opened());

  const TowRec t1{"Zeta", "p", "szt", "", "", "", "", 10000, false, 0, false, 800};
  const TowRec t2{"Alfa", "q", "kg", "A", "B", "C", "D", 20000, false, 0, false, 2300};
  const QString tf = Put("towary.db", TowFile(2, {t1, t2}));
  TTowary t;
  t.LoadFromFile(tf);
  // Index 1 is "Zeta" although it was written first, since the goods are sorted by name too.
  t.Delete(1);
  t.Delete(7); // ignored
  t.Save();
  EXPECT_EQ(kwtest::ReadFile(tf.toStdString()), TowFile(3, {t2}));
  // A second list reads the saved file back, which shows that the loader accepts what Save wrote.
  TTowary again;
  again.LoadFromFile(tf);
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again.Item(0)->JMEN, "D");
  EXPECT_EQ(OnlyBox(), "");
}

TEST_F(DataImpTest, FailedWriteShowsTheErrorAndClosesTheList)
{
  const fs::path dir = Home.home() / "stary";
  fs::create_directories(dir);
  // A goods file with no records is enough: it opens, and Save then has a file name to write to.
  kwtest::WriteFile(dir / "towary.db", TowFile(3, {}));
  TTowary t;
  const QString file = QString::fromStdString((dir / "towary.db").string());
  t.LoadFromFile(file);
  ASSERT_TRUE(t.Opened());
  // The folder disappears after the load, so Save has nowhere to write and must fail.
  fs::remove_all(dir);
  t.Save();
  EXPECT_FALSE(t.Opened());
  const std::string head =
      "Wystąpił błąd podczas zapisywania pliku: \r\n" + file.toStdString() + "\r\nTreść błędu:\r\n";
  // Only the heading and the path are compared, since the cause after them depends on how the
  // write failed.
  EXPECT_EQ(OnlyBox().substr(0, head.size()), head);
}

} // namespace
