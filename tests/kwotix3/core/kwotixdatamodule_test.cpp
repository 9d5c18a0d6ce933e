/*
 * Builds small dBase tables in temporary folders and checks how TKwotixDataModule reads them, then
 * how TAppDataModule finds the older program's database connection. A folder opens as a whole:
 * missing tables read as empty, but one unreadable table closes them all. Checksums taken before
 * opening and compared afterwards show that the older data isn't written to. The connection needs
 * two sources to agree, a registry value with a name and an ini file with a section of that name.
 */
#include "core/appdatamodule.h"
#include "core/exception.h"
#include "core/kwotixdatamodule.h"
#include "platform/registry.h"

#include "support/dbfwriter.h"
#include "support/polishnames.h"
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QMap>

#include <gtest/gtest.h>

namespace {

using kwtest::Cp1250;
using kwtest::DbfWriter;

QString Q(const std::filesystem::path &p)
{
  return QString::fromStdString(p.string());
}

// Every file of a folder with the SHA-256 of its bytes.
QMap<QString, QByteArray> Checksums(const std::filesystem::path &dir)
{
  // The path is the key, so comparing two maps shows files added, removed or renamed as well as
  // changed ones. Hidden files and subfolders are included so that lock or backup files would show
  // too.
  QMap<QString, QByteArray> r;
  QDirIterator it(Q(dir), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    QFile file(f);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    r.insert(f, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
  }
  return r;
}

// The number of rows tells the tests which version of the table was read.
void WriteBank(const std::filesystem::path &dir, int rows)
{
  DbfWriter w({{"NAZWA", 'C', 40}, {"BANK", 'C', 60}, {"KONTO", 'C', 80}});
  for (int i = 0; i < rows; ++i)
    w.Add({"Konto " + QByteArray::number(i), Cp1250(QString::fromUtf8("Bank Śląski")), "12 3456"});
  w.Save(dir / "bank.dbf");
}

class KwotixDataModuleTest : public kwtest::HomeTest
{
protected:
  // GoogleTest builds the fixture anew for each test, so each starts with an empty folder.
  kwtest::TempDir Dir;
  std::filesystem::path Folder() const { return Dir.path(); }
};

TEST_F(KwotixDataModuleTest, ReadsTablesAndLeavesTheFolderAsItWas)
{
  WriteBank(Folder(), 2);
  // Kept in its older layout: no KONTO, RABAT as a plain number, an extra column.
  DbfWriter k({{"ID", '+', 4},
               {"SYMBOL", 'C', 20},
               {"NAZWA", 'C', 100},
               {"RABAT", 'N', 8, 2},
               {"DATA", 'D', 8},
               {"TERMIN", 'N', 4},
               {"STARE", 'C', 5}});
  // ID 0 is a real value here and must not be taken for a missing one.
  k.Add({"0", "ALFA", Cp1250(QString::fromUtf8("Łódź Sp. z o.o.")), "5.50", "20090315", "14", "x"});
  k.Add({"1", "BETA", "Beta", "", "", "", ""}, true); // deleted: not listed
  k.Add({"2", "GAMMA", "Gamma", "", "", "", ""});
  k.Save(Folder() / "kontrahent.dbf");
  DbfWriter g({{"ID", '+', 4}, {"NAZWA", 'C', 80}, {"UWAGI", 'M', 10}, {"DATA", 'D', 8}});
  g.Add({"3", "Hurt", Cp1250(QString::fromUtf8("uwagi ąę")), "20100101"});
  g.Save(Folder() / "grupa.dbf");
  // Names in another letter case are the same tables.
  DbfWriter v({{"STAWKA", 'N', 9, 2}, {"SKROT", 'C', 5}, {"OPIS", 'C', 40}});
  v.Add({"0.23", "23%", "podstawowa"});
  v.Save(Folder() / "VAT.DBF");
  // The content is no real index, so the table has to open without relying on it.
  DbfWriter::Write(Folder() / "kontrahent.mdx", QByteArray("index"));
  // Taken after the last write and before the first open, so any difference comes from the data
  // module.
  const auto before = Checksums(Folder());

  TKwotixDataModule m;
  m.OpenDataBase(Q(Folder()));
  EXPECT_TRUE(m.Active());
  EXPECT_EQ(m.DBPath(), Q(Folder()));
  // All sixteen names are listed although the folder holds only four of the tables, and in lower
  // case although one file is VAT.DBF. The order matters: it decides which of several damaged
  // tables is named in the error.
  ASSERT_EQ(
      m.TableNames(),
      QStringList({"bank.dbf", "uwaga.dbf", "vat.dbf", "waluta.dbf", "jml.dbf", "jm.dbf",
                   "platnoscl.dbf", "platnosc.dbf", "numer.dbf", "tow_cena.dbf", "tow_nazwa.dbf",
                   "towar.dbf", "kontrahent.dbf", "grupa.dbf", "kontr_gr.dbf", "dokument.dbf"}));

  const TKwotixTable &kt = m.Table("kontrahent.dbf");
  // Three rows were written, but the deleted one is skipped, so GAMMA becomes row 1.
  ASSERT_EQ(kt.RecordCount(), 2);
  EXPECT_EQ(kt.Value(0, "ID"), QVariant(0));
  EXPECT_EQ(kt.Text(0, "NAZWA"), QString::fromUtf8("Łódź Sp. z o.o."));
  EXPECT_DOUBLE_EQ(kt.Value(0, "RABAT").toDouble(), 5.5);
  EXPECT_EQ(kt.Value(0, "DATA").toDate(), QDate(2009, 3, 15));
  EXPECT_EQ(kt.Value(0, "TERMIN"), QVariant(14));
  EXPECT_EQ(kt.Text(0, "KONTO"), ""); // the column the older layout lacks
  // A blank number reads as null and not as 0, so no discount given can be told from a discount of
  // zero.
  EXPECT_TRUE(kt.Value(1, "RABAT").isNull());
  EXPECT_EQ(kt.Text(1, "SYMBOL"), "GAMMA");
  EXPECT_THROW(kt.Value(0, "STARE"), Exception); // not a column of the table
  // The memo comes back as its raw bytes in code page 1250, while Text decodes a character column.
  EXPECT_EQ(m.Table("grupa.dbf").Value(0, "UWAGI").toByteArray(),
            Cp1250(QString::fromUtf8("uwagi ąę")));
  EXPECT_DOUBLE_EQ(m.Table("vat.dbf").Value(0, "STAWKA").toDouble(), 0.23);
  // A missing table reads as empty.
  EXPECT_TRUE(m.Table("dokument.dbf").Active());
  EXPECT_EQ(m.Table("dokument.dbf").RecordCount(), 0);
  // There is no numer.dbf in this folder, yet its counter already stands at 17.
  EXPECT_EQ(m.Table("numer.dbf").AutoIncNext(), 17u);

  m.CloseDataBase();
  EXPECT_FALSE(m.Active());
  // Compared after closing, so that anything written on close would show as well.
  EXPECT_EQ(Checksums(Folder()), before);
}

// The folder has 1 row when first opened and 2 by the time it is opened again. The second open of
// the same folder must still give 1, the other folder gives 3, and coming back gives 2, since
// changing folders forces a fresh read.
TEST_F(KwotixDataModuleTest, SameFolderTwiceDoesNothingAnotherReopens)
{
  kwtest::TempDir other;
  WriteBank(Folder(), 1);
  WriteBank(other.path(), 3);
  TKwotixDataModule m;
  m.OpenDataBase(Q(Folder()));
  WriteBank(Folder(), 2); // not read again while the folder stays open
  m.OpenDataBase(Q(Folder()));
  EXPECT_EQ(m.Table("bank.dbf").RecordCount(), 1);
  m.OpenDataBase(Q(other.path()));
  EXPECT_EQ(m.Table("bank.dbf").RecordCount(), 3);
  m.OpenDataBase(Q(Folder()));
  EXPECT_EQ(m.Table("bank.dbf").RecordCount(), 2);
}

TEST_F(KwotixDataModuleTest, NumerRowsWithoutIdAreNumberedInMemory)
{
  DbfWriter n({{"DOK_TYP", 'N', 4}, {"PREFIX", 'C', 30}, {"NUMER", 'N', 6}, {"ID", '+', 4}});
  n.Add({"1", "FV", "7", ""});
  n.Add({"2", "PAR", "3", ""});
  // The deleted row must not use up a number: the three rows left get 0, 1 and 2 without a gap.
  n.Add({"9", "X", "1", ""}, true);
  n.Add({"3", "R", "1", ""});
  n.Save(Folder() / "numer.dbf");
  const auto before = Checksums(Folder());
  TKwotixDataModule m;
  m.OpenDataBase(Q(Folder()));
  const TKwotixTable &t = m.Table("numer.dbf");
  ASSERT_EQ(t.RecordCount(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(t.Value(i, "ID"), QVariant(i));
  EXPECT_EQ(t.AutoIncNext(), 17u);
  EXPECT_EQ(t.Text(2, "PREFIX"), "R");
  EXPECT_FALSE(t.Value(0, "RESET_MONTH").toBool()); // added by the older program, empty
  // The IDs given above exist only in memory; the file keeps its blank ones.
  EXPECT_EQ(Checksums(Folder()), before);

  // Rows that carry IDs keep them, and so does a counter the table has.
  DbfWriter n2({{"DOK_TYP", 'N', 4}, {"ID", '+', 4, 0, 40}});
  // This row keeps its 30, while the next one, left blank, gets 0 and not 31 or its row number.
  // The table's own counter, 40, is used in place of 17.
  n2.Add({"1", "30"});
  n2.Add({"1", ""});
  n2.Save(Folder() / "numer.dbf");
  // Without closing first, opening the same folder would do nothing and the new file would not be
  // read.
  m.CloseDataBase();
  m.OpenDataBase(Q(Folder()));
  EXPECT_EQ(m.Table("numer.dbf").Value(0, "ID"), QVariant(30));
  EXPECT_EQ(m.Table("numer.dbf").Value(1, "ID"), QVariant(0));
  EXPECT_EQ(m.Table("numer.dbf").AutoIncNext(), 40u);
}

TEST_F(KwotixDataModuleTest, UnreadableTablesCloseEverything)
{
  WriteBank(Folder(), 1);
  const QByteArray prefix = "Wystąpił błąd w czasie otwierania pliku: ";
  struct Case
  {
    const char *what;
    std::function<void(const std::filesystem::path &)> make;
    // Only the start is compared, so the rest of the error text may vary.
    QString message; // the start of the error
  };
  const std::vector<Case> cases = {
      {"two damaged tables: the first in order is named",
       [](const std::filesystem::path &d) {
         // Long enough to get past a check on size alone, so the content itself has to be refused;
         // numer.dbf below fails with just ten bytes. kontrahent.dbf is written first, but
         // numer.dbf comes earlier in the table order and must be the one named.
         DbfWriter::Write(d / "kontrahent.dbf", "garbage that is no table at all, long enough"
                                                "to pass the header size check .............");
         DbfWriter::Write(d / "numer.dbf", QByteArray(10, 'x'));
       },
       QString::fromUtf8(prefix) + "numer.dbf Treść błędu:\n\rNieprawidłowy plik dBase "},
      {"another layout",
       [](const std::filesystem::path &d) {
         // A well-formed table under the right name but without the TEKST column. A missing column
         // isn't always accepted: kontrahent.dbf opens without KONTO.
         DbfWriter u({{"OPIS", 'C', 40}, {"TYP", 'N', 4}});
         u.Save(d / "uwaga.dbf");
       },
       QString::fromUtf8(prefix) + "uwaga.dbf Treść błędu:\n\rtabela nie ma pola TEKST"},
      {"a column of another type",
       [](const std::filesystem::path &d) {
         // SYMBOL is numeric here, where the program expects text; the message names the column
         // and the type found.
         DbfWriter t({{"ID", '+', 4},
                      {"SYMBOL", 'N', 20},
                      {"NAZWA", 'C', 250},
                      {"PKWIU", 'C', 15},
                      {"JM", 'C', 30},
                      {"ILOSC", 'N', 10},
                      {"LIMIT", 'N', 10},
                      {"DATA", 'D', 8}});
         t.Save(d / "towar.dbf");
       },
       QString::fromUtf8(prefix) + "towar.dbf Treść błędu:\n\rpole SYMBOL ma typ N"},
      {"a truncated memo file",
       [](const std::filesystem::path &d) {
         DbfWriter g({{"ID", '+', 4}, {"NAZWA", 'C', 80}, {"UWAGI", 'M', 10}, {"DATA", 'D', 8}});
         g.Add({"1", "A", "x", ""});
         g.Save(d / "grupa.dbf");
         // Written after the table is saved, so the ten-byte memo file is the one the reader
         // finds.
         DbfWriter::Write(d / "grupa.dbt", QByteArray(10, '\0'));
       },
       QString::fromUtf8(prefix) + "grupa.dbf Treść błędu:\n\rNieprawidłowy plik dBase "},
  };
  for (const Case &c : cases) {
    kwtest::TempDir dir;
    // bank.dbf is valid and first in the table order, so the failure comes when a table could
    // already be open.
    WriteBank(dir.path(), 1);
    c.make(dir.path());
    const auto before = Checksums(dir.path());
    TKwotixDataModule m;
    m.OpenDataBase(Q(Folder())); // a good folder first: closed by the failure
    try {
      m.OpenDataBase(Q(dir.path()));
      // ADD_FAILURE, unlike FAIL, doesn't leave the function, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": opened";
    } catch (const Exception &e) {
      EXPECT_TRUE(e.Message().startsWith(c.message)) << c.what << ": " << e.what();
    }
    EXPECT_FALSE(m.Active()) << c.what;
    // Covers each table, including those read before the damaged one and those of the good folder
    // opened earlier.
    for (const QString &t : m.TableNames())
      EXPECT_FALSE(m.Table(t).Active()) << c.what << " " << t.toStdString();
    EXPECT_EQ(Checksums(dir.path()), before) << c.what;
  }
}

TEST_F(KwotixDataModuleTest, FolderWithoutTablesIsRefused)
{
  // A .dbf file with a name the program doesn't know must not make the folder count as its data.
  DbfWriter::Write(Folder() / "inne.dbf", QByteArray("x"));
  TKwotixDataModule m;
  for (const auto &p : {Folder(), Folder() / "brak"}) {
    try {
      m.OpenDataBase(Q(p));
      ADD_FAILURE() << "opened " << p;
    } catch (const Exception &e) {
      EXPECT_TRUE(e.Message().contains("nie ma tabel danych programu Kwotix 2")) << e.what();
    }
    EXPECT_FALSE(m.Active());
  }
  // Trying to open a folder that doesn't exist must not create it.
  EXPECT_FALSE(std::filesystem::exists(Folder() / "brak"));
}

// The helpers write the two sources separately, so a test can leave out either one. Both belong to
// the test's own home folder set up by HomeTest.
class CheckKW2AnyDacConnTest : public kwtest::HomeTest
{
protected:
  void SetConnDef(const QString &name)
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(KW2MainRegistryKey(), true));
    reg.WriteString("DbConnDef", name);
    reg.CloseKey();
  }
  std::filesystem::path IniPath() const
  {
    return Home.data() / "Tervane" / "Kwotix 2" / "ADConnDef.ini";
  }
  void WriteIni(const std::string &text)
  {
    // The folder must exist before the file can be written; calling this again for a folder
    // already there is harmless.
    std::filesystem::create_directories(IniPath().parent_path());
    kwtest::WriteFile(IniPath(), text);
  }
  TAppDataModule App;
};

TEST_F(CheckKW2AnyDacConnTest, FindsTheOlderConnectionOnlyWhenBothAreThere)
{
  TKW2AnyDacConnData d;
  EXPECT_FALSE(App.CheckKW2AnyDacConn(d)); // no registry value
  WriteIni("[Kwotix2]\nDriverID=SQLite\nDatabase=/x.sqlite\n");
  // The file alone isn't enough: no registry value says which section to use.
  EXPECT_FALSE(App.CheckKW2AnyDacConn(d));
  SetConnDef("");
  EXPECT_FALSE(App.CheckKW2AnyDacConn(d));
  SetConnDef("Kwotix2");
  // Now the reverse: the name is set but the file is gone.
  std::filesystem::remove(IniPath());
  EXPECT_FALSE(App.CheckKW2AnyDacConn(d)); // no definitions file

  // Must be set before the check, which expands the names while it reads. It can be unset straight
  // afterwards because the result is already stored in d.
  qputenv("KW_OLD_DATA", "/srv/older");
  WriteIni("[Inna]\nDriverID=SQLite\nDatabase=/inna.sqlite\n"
           "[Kwotix2]\nDriverID=MariaDB\nServer=db.local\nPort=3307\nUser_Name=ala\n"
           "Password=kwsb1:AAAAnotreadable\nDatabase=$(KW_OLD_DATA)/kw2_$(KW_UNSET_NAME)\n");
  ASSERT_TRUE(App.CheckKW2AnyDacConn(d));
  qunsetenv("KW_OLD_DATA");
  // The values come from the section the registry names, although [Inna] stands first in the file.
  EXPECT_EQ(d.DriverID, "MariaDB");
  EXPECT_EQ(d.Server, "db.local");
  EXPECT_EQ(d.Port, 3307);
  EXPECT_EQ(d.UserName, "ala");
  EXPECT_EQ(d.Password, ""); // a protected password that cannot be read counts as none
  EXPECT_EQ(d.Database, "$(KW_OLD_DATA)/kw2_$(KW_UNSET_NAME)");
  // A variable that is set is replaced; one that isn't stays as written, and doesn't become an
  // empty string. Database above keeps the unexpanded form.
  EXPECT_EQ(d.ExpandedDatabase, "/srv/older/kw2_$(KW_UNSET_NAME)");

  // A damaged file of the older program is left where it is.
  WriteIni("[Kwotix2]\nthis line is no parameter\n");
  EXPECT_FALSE(App.CheckKW2AnyDacConn(d));
  EXPECT_EQ(kwtest::ReadFile(IniPath()), "[Kwotix2]\nthis line is no parameter\n");
  // One entry in the folder means no backup or renamed copy was put beside the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(IniPath().parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

// The older program wrote its file on Windows in the code page there; the
// whole file shows which, never one line or field: "KSIĘŻYC" is valid UTF-8
// byte by byte, "Łódź" is not.
TEST_F(CheckKW2AnyDacConnTest, ReadsTheOlderFileInTheEncodingItWasWrittenIn)
{
  // The registry name has Polish letters as well, so it matches the section only if the file was
  // decoded correctly.
  SetConnDef("KSIĘŻYC");
  const QString ini = "[KSIĘŻYC]\r\nDriverID=SQLite\r\nDatabase=/dane/Łódź/kw2.sqlite\r\n";
  // The same text in both encodings has to give the same result.
  for (const QByteArray &bytes : {kwtest::PolishCp1250(ini), ini.toUtf8()}) {
    WriteIni(bytes.toStdString());
    TKW2AnyDacConnData d;
    ASSERT_TRUE(App.CheckKW2AnyDacConn(d)) << bytes.toStdString();
    EXPECT_EQ(d.Database, "/dane/Łódź/kw2.sqlite");
  }
}

TEST_F(CheckKW2AnyDacConnTest, FillsTheProgramsRecord)
{
  SetConnDef("K2");
  WriteIni("[K2]\nDriverID=SQLite\nDatabase=/dane/kwotix2.sqlite\nPassword=tajne\n");
  // This record is shared by the whole program: cleared first so that old values can't satisfy the
  // checks, and again at the end so that none reach other tests.
  KW2AnyDacConnData().Clear();
  ASSERT_TRUE(App.CheckKW2AnyDacConn());
  EXPECT_EQ(KW2AnyDacConnData().DriverID, "SQLite");
  // A plain password is passed on as it stands, unlike the unreadable protected one in the earlier
  // test, which came back empty.
  EXPECT_EQ(KW2AnyDacConnData().Password, "tajne");
  EXPECT_EQ(KW2AnyDacConnData().ExpandedDatabase, "/dane/kwotix2.sqlite");
  KW2AnyDacConnData().Clear();
}

} // namespace
