/*
 * Runs language files through the loader and checks the key lists, print texts and document titles
 * that come out. A fixture writes small files into an application folder and an override folder,
 * calls LoadLangFiles and collects its error messages. Later tests skip the files and fill
 * LangLists() directly. The lists and the texts in force are shared by the whole process and
 * outlive a test, so a test sets up the lists it reads, and calls SetLangTexts before it looks at
 * PrintTexts().
 */
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "documents/vatratenames.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

// The index is the language number used throughout the tests. A two-language code stands directly
// before the language that supplies its table texts, as DEPL at 1 before DE at 2, so the order
// matters.
const char *const Codes[] = {"PL", "DEPL", "DE", "ENPL", "EN", "FRPL", "FR"};

// Writes the bytes as given, so the caller decides encoding and line ends. Truncation lets a test
// replace a file between loads. A failed ASSERT leaves just this helper, and the calling test goes
// on.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

class LangFiles : public ::testing::Test
{
protected:
  // Declared before App and User, because their initialisers call Dir.path() and members are
  // initialised in declaration order.
  kwtest::TempDir Dir;
  QString App = QString::fromStdString((Dir.path() / "app").string());
  // SetUp leaves this folder out. A test that writes overrides must create it first, since opening
  // a file does not make its folder.
  QString User = QString::fromStdString((Dir.path() / "data/lang").string());
  // Messages pile up over repeated calls of Load; nothing empties the list in between.
  std::vector<QString> Errors;

  void SetUp() override { QDir().mkpath(App); }

  // Main files: each language's own code in Faktura and Lp.
  void WriteMainFiles()
  {
    // The value carries the code, so a text taken from the wrong list shows its origin: list 2
    // must give F-DE, and F-DEPL would point to list 1.
    for (const char *c : Codes)
      WriteBytes(App + "/" + c + ".lang.txt",
                 QByteArray("Faktura=F-") + c + "\r\nLp=Lp-" + c + "\r\nKopia=K-" + c + "\r\n");
  }

  void Load()
  {
    LoadLangFiles(App, User, [this](const QString &m) { Errors.push_back(m); });
  }
};

TEST_F(LangFiles, MainFilesLoadAndTheLangFolderIsCreated)
{
  WriteMainFiles();
  Load();
  EXPECT_TRUE(Errors.empty());
  // The fixture did not make this folder, so its existence proves that loading did.
  EXPECT_TRUE(QDir(User).exists());
  for (int i = 0; i < LangCount; ++i) {
    EXPECT_EQ(LangListValue(i, "Faktura"), QString("F-") + Codes[i]);
    EXPECT_EQ(LangListValue(i, "faktura"), QString("F-") + Codes[i]) << "keys ignore case";
  }
  EXPECT_EQ(LangListValue(0, "Missing"), "");
  // Seven languages end at index 6, so 7 is just past the end and -1 just before the start. Both
  // give an empty text, as a missing key does.
  EXPECT_EQ(LangListValue(7, "Faktura"), "");
  EXPECT_EQ(LangListValue(-1, "Faktura"), "");
}

TEST_F(LangFiles, OverridePrecedenceAndRemoval)
{
  WriteMainFiles();
  QDir().mkpath(User);
  // DE.lang.txt wins over user.DE.lang.txt; user.EN is used when EN is absent.
  WriteBytes(User + "/DE.lang.txt", "Faktura=Rechnung\r\nNeu=ja\r\nKopia=\r\n");
  // The Lp line shows that the two files are not merged: if this one were read as a further layer,
  // Lp would become FALSCH instead of staying Lp-DE.
  WriteBytes(User + "/user.DE.lang.txt", "Faktura=FALSCH\r\nLp=FALSCH\r\n");
  WriteBytes(User + "/user.EN.lang.txt", "faktura=Invoice\r\n");
  Load();
  EXPECT_TRUE(Errors.empty());

  EXPECT_EQ(LangListValue(2, "Faktura"), "Rechnung");
  EXPECT_EQ(LangListValue(2, "Lp"), "Lp-DE");
  EXPECT_EQ(LangListValue(2, "Neu"), "ja");
  // HasKey is asked because LangListValue gives an empty text for a missing key and so could not
  // tell removal from an empty value.
  EXPECT_FALSE(LangLists()[2].HasKey("Kopia")) << "an empty override value removes the key";
  EXPECT_EQ(LangListValue(4, "Faktura"), "Invoice");
  // The override of one language reaches no other.
  for (int i : {0, 1, 3, 5, 6}) {
    EXPECT_EQ(LangListValue(i, "Faktura"), QString("F-") + Codes[i]);
    EXPECT_EQ(LangListValue(i, "Kopia"), QString("K-") + Codes[i]);
    EXPECT_FALSE(LangLists()[i].HasKey("Neu"));
  }
}

TEST_F(LangFiles, RemovedTitleFallsBackToTheKindName)
{
  WriteMainFiles();
  QDir().mkpath(User);
  WriteBytes(User + "/PL.lang.txt", "Faktura=\r\n");
  Load();
  SetLangTexts(0);
  EXPECT_EQ(DokTypeTitle(501), "");
  EXPECT_EQ(PrintTexts().Kopia, "K-PL");
}

TEST_F(LangFiles, MissingMainFileIsReportedOnceAndTheOthersLoad)
{
  WriteMainFiles();
  // The earlier value differs from F-FR, so the check below can tell a kept list from a loaded
  // one.
  LangLists()[6].SetLines({"Faktura=earlier"});
  QFile::remove(App + "/FR.lang.txt");
  Load();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0],
            QString::fromUtf8("Nie można załadować pliku językowego: \n") + App + "/FR.lang.txt");
  EXPECT_EQ(LangListValue(6, "Faktura"), "earlier") << "a failed language keeps what it had";
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(LangListValue(i, "Faktura"), QString("F-") + Codes[i]);
}

TEST_F(LangFiles, UnreadableOverrideNamesItsPath)
{
  WriteMainFiles();
  QDir().mkpath(User);
  // The path exists but cannot be read as a file. That counts as an error, while an override that
  // is simply absent does not.
  QDir().mkpath(User + "/EN.lang.txt"); // a folder where the file should be
  Load();
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_TRUE(Errors[0].endsWith(User + "/EN.lang.txt")) << Errors[0].toStdString();
}

TEST_F(LangFiles, EncodingsWithAndWithoutByteOrderMark)
{
  WriteMainFiles();
  const QString text = QString::fromUtf8("Faktura=Faktura zażółć\r\nLp=Łp\r\n");
  // These encoders write no byte order mark by default, so the marks are put in front by hand
  // below.
  QStringEncoder u16le(QStringEncoder::Utf16LE), u16be(QStringEncoder::Utf16BE),
      cp1250("windows-1250");
  ASSERT_TRUE(cp1250.isValid());
  // The two unmarked forms can be told apart by their bytes: in windows-1250 the letter ż is BF,
  // which cannot start a UTF-8 sequence, so that text is not valid UTF-8.
  const QByteArray files[] = {
      QByteArray("\xEF\xBB\xBF") + text.toUtf8(),
      QByteArray("\xFF\xFE") + QByteArray(u16le(text)),
      QByteArray("\xFE\xFF") + QByteArray(u16be(text)),
      text.toUtf8(),            // no mark, UTF-8
      QByteArray(cp1250(text)), // no mark, the Windows code page
  };
  for (const QByteArray &bytes : files) {
    WriteBytes(App + "/PL.lang.txt", bytes);
    Load();
    EXPECT_EQ(LangListValue(0, "Faktura"), QString::fromUtf8("Faktura zażółć"))
        << bytes.toHex().toStdString();
    EXPECT_EQ(LangListValue(0, "Lp"), QString::fromUtf8("Łp"));
  }
  // A failed load keeps the previous pass's values, and those are the same text, so this check is
  // what reveals a form that could not be loaded.
  EXPECT_TRUE(Errors.empty());
}

TEST(LangTexts, DuplicateKeyTakesTheLineThatSortsFirst)
{
  TLangList l;
  l.SetLines({"Razem=zzz", "b=1", "RAZEM=AAA", "no equals sign", "Razem=mmm"});
  // After sorting, RAZEM=AAA stands ahead of Razem=mmm and Razem=zzz, and the lookup takes the
  // first match, not the first line given.
  l.Sort();
  EXPECT_EQ(l.Value("razem"), "AAA");
  EXPECT_EQ(l.Value("no equals sign"), "");
  l.SetValue("Razem", "one");
  EXPECT_EQ(l.Value("Razem"), "one");
  // Setting an empty value removes the key. None of the three duplicate lines may survive to take
  // its place.
  l.SetValue("razem", "");
  EXPECT_FALSE(l.HasKey("Razem"));
  EXPECT_EQ(l.Value("b"), "1");
}

TEST(LangTexts, BilingualVariantTakesTableTextsFromTheFollowingLanguage)
{
  QStringList depl, de;
  for (const QString &k : TPrintTexts::Keys()) {
    depl << k + "=depl-" + k;
    de << k + "=de-" + k;
  }
  LangLists()[1].SetLines(depl);
  LangLists()[2].SetLines(de);
  SetLangTexts(1);
  // A reference is enough: later SetLangTexts calls refill the same object, and t is read again
  // after them.
  const TPrintTexts &t = PrintTexts();
  EXPECT_EQ(t.LangIndex, 1);
  for (const QString &k : TPrintTexts::Keys()) {
    if (k == "DataZakDostawy")
      continue;
    const QString from = TPrintTexts::IsTableKey(k) ? "de-" : "depl-";
    EXPECT_EQ(t.ByKey(k), from + k);
  }
  EXPECT_EQ(t.Lp, "de-Lp");
  EXPECT_EQ(t.Faktura, "depl-Faktura");
  EXPECT_EQ(DokTypeTitle(199), "de-WZ") << "the WZ title is a table text";
  EXPECT_EQ(t.SummaryColumns[0], "de-WedlugStawki");
  EXPECT_EQ(t.SummaryColumns[3], "de-ObrotBrutto");
  EXPECT_EQ(LangText("Razem", 1), "de-Razem");
  EXPECT_EQ(LangText("Razem", 2), "de-Razem");

  // Replaces the whole list with one line. The value holds a backslash and an n as two characters,
  // which become a CR LF in the print text.
  LangLists()[1].SetLines({"DataZakDostawy=Data\\nDatum"});
  SetLangTexts(1);
  EXPECT_EQ(t.DataZakDostawy, "Data\r\nDatum");
  EXPECT_EQ(t.Faktura, "") << "a missing key is an empty text";

  SetLangTexts(2);
  EXPECT_EQ(t.Faktura, "de-Faktura");
  EXPECT_EQ(t.LangIndex, 2);
}

// The all-rates row names itself in the asked language (a two-language
// variant: its table language) and leaves the texts in force alone.
TEST(LangTexts, AllRatesRowInAnotherLanguage)
{
  // Entry i belongs to language i. Insgesamt is DEPL's own word, so the Summe expected for
  // language 1 must come from list 2.
  const QStringList words = {"Razem", "Insgesamt", "Summe", "Total (EN/PL)", "Total", "-", "Tout"};
  for (int i = 0; i < LangCount; ++i)
    LangLists()[i].SetLines({"Razem=" + words[i]});
  SetLangTexts(0);
  struct Case
  {
    int jezyk;
    const char *word;
  } cases[] = {{0, "Razem"}, {1, "Summe"}, {2, "Summe"}, {4, "Total"}, {6, "Tout"}, {9, "Razem"}};
  for (const Case &c : cases)
    EXPECT_EQ(VatRateNames().GetOpis(c.jezyk, 10.0), c.word) << c.jezyk;
  EXPECT_EQ(PrintTexts().LangIndex, 0);
  EXPECT_EQ(PrintTexts().Razem, "Razem");
}

TEST(LangTexts, CodesAndVariants)
{
  // LangCode names the language a variant adds, so index 1 gives DE, while LangFileCode keeps the
  // file name's DEPL.
  const char *codes[] = {"PL", "DE", "DE", "EN", "EN", "FR", "FR"};
  for (int i = 0; i < LangCount; ++i) {
    EXPECT_EQ(LangCode(i), codes[i]);
    EXPECT_EQ(LangFileCode(i), Codes[i]);
    EXPECT_EQ(IsBilingualLang(i), i == 1 || i == 3 || i == 5);
  }
  EXPECT_EQ(LangCode(7), "");
  EXPECT_EQ(LangCode(-1), "");
  EXPECT_FALSE(IsBilingualLang(7));
  EXPECT_FALSE(IsBilingualLang(-1));
  // Adding or removing a print text key means changing this number too.
  EXPECT_EQ(TPrintTexts::Keys().size(), 106);
  EXPECT_EQ(TPrintTexts::Keys().removeDuplicates(), 0);
}

// The files the program ships: all load, and every print text has a value
// in every language (a two-language file needs only its own texts, the
// table texts come from the following language).
TEST(LangTexts, ShippedFilesHoldEveryKey)
{
  kwtest::TempDir dir;
  const QString app =
      QString::fromStdString((kwtest::SourceDir() / "kwotix3/resources/lang").string());
  std::vector<QString> errors;
  // The override folder lies in a fresh temporary directory, so the result depends on the shipped
  // files alone.
  LoadLangFiles(app, QString::fromStdString((dir.path() / "lang").string()),
                [&](const QString &m) { errors.push_back(m); });
  EXPECT_TRUE(errors.empty());
  for (int i = 0; i < LangCount; ++i) {
    SetLangTexts(i);
    for (const QString &k : TPrintTexts::Keys())
      EXPECT_FALSE(PrintTexts().ByKey(k).isEmpty()) << Codes[i] << " " << k.toStdString();
  }
  SetLangTexts(0);
  EXPECT_EQ(PrintTexts().Oryginal, "ORYGINAŁ");
  EXPECT_EQ(PrintTexts().DataZakDostawy.count("\r\n"), 1);
}

} // namespace
