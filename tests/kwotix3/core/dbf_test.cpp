#include "core/dbf.h"
#include "core/exception.h"

#include "support/dbfwriter.h"
#include "support/testenv.h"

#include <QDate>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using kwtest::Cp1250;
using kwtest::DbfWriter;

QString Q(const std::filesystem::path &p)
{
  return QString::fromStdString(p.string());
}

QByteArray ReadAll(const std::filesystem::path &p)
{
  QFile f(Q(p));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

// Two fields, two records, every byte set by hand from the published layout.
const unsigned char kHandTable[] = {
    // header: level 7, 2026-12-15, 2 records, header 165 bytes, records 8 bytes
    0x04, 0x7E, 0x0C, 0x0F, 0x02, 0x00, 0x00, 0x00, 0xA5, 0x00, 0x08, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC8, 0, 0, // language driver 200
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0,
    // "TXT" C 3
    'T', 'X', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 'C', 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // "ID" I 4
    'I', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 'I', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0D,
    // " Ala" id 1; deleted "łó " id -2 (0x7FFFFFFE: sign bit flipped)
    ' ', 'A', 'l', 'a', 0x80, 0x00, 0x00, 0x01, '*', 0xB3, 0xF3, ' ', 0x7F, 0xFF, 0xFF, 0xFE, 0x1A};

TEST(Dbf, ReadsHandBuiltTableByteForByte)
{
  kwtest::TempDir dir;
  const auto path = dir.path() / "hand.dbf";
  DbfWriter::Write(path, QByteArray(reinterpret_cast<const char *>(kHandTable), sizeof kHandTable));
  TDbf t;
  t.Open(Q(path));
  EXPECT_EQ(t.LanguageDriver(), 200);
  ASSERT_EQ(t.Fields().size(), 2u);
  EXPECT_EQ(t.Fields()[0].Name, "TXT");
  EXPECT_EQ(t.Fields()[0].Type, 'C');
  EXPECT_EQ(t.Fields()[0].Offset, 1);
  EXPECT_EQ(t.Fields()[1].Name, "ID");
  EXPECT_EQ(t.Fields()[1].Offset, 4);
  ASSERT_EQ(t.RecordCount(), 2);
  EXPECT_FALSE(t.IsDeleted(0));
  EXPECT_EQ(t.Value(0, "txt").toString(), "Ala");
  EXPECT_EQ(t.Value(0, "ID").toInt(), 1);
  EXPECT_TRUE(t.IsDeleted(1));
  EXPECT_EQ(t.Value(1, 0).toString(), QString::fromUtf8("łó"));
  EXPECT_EQ(t.Value(1, 1).toInt(), -2);
  EXPECT_EQ(t.FieldIndex("NONE"), -1);
  EXPECT_THROW(t.Value(2, 0), Exception);
}

// The language driver of the header names the code page of the texts; a
// table without one is read in Windows-1250 as the program's own tables, never
// as UTF-8 because its bytes happen to form it ("ĘŻ" is 0xCA 0xAF).
TEST(Dbf, TextsReadInTheCodePageOfTheLanguageDriver)
{
  const struct
  {
    unsigned char Driver;
    const char *Text; // the three bytes of the second record's TXT
    const char *Expected;
  } cases[] = {
      {200, "\xB3\xF3 ", "łó"},  // Windows-1250
      {200, "\xC5\x82 ", "Ĺ‚"},  // declared: UTF-8 bytes are not sniffed
      {0x64, "\x88\xA2 ", "łó"}, // DOS Latin 2
      {0x03, "\xE9\xE8 ", "éè"}, // Windows-1252
      {0, "\xC5\x82 ", "Ĺ‚"},    // none declared: UTF-8 bytes are not sniffed
      {0, "\xCA\xAF ", "ĘŻ"},    // none declared, Windows-1250 that is valid UTF-8
      {0, "\xB3\xF3 ", "łó"},    // none declared, not UTF-8
  };
  kwtest::TempDir dir;
  const auto path = dir.path() / "cp.dbf";
  for (const auto &c : cases) {
    QByteArray bytes(reinterpret_cast<const char *>(kHandTable), sizeof kHandTable);
    bytes[29] = char(c.Driver);
    bytes.replace(bytes.size() - 8, 3, QByteArray(c.Text, 3));
    DbfWriter::Write(path, bytes);
    TDbf t;
    t.Open(Q(path));
    EXPECT_EQ(t.Value(1, 0).toString(), QString::fromUtf8(c.Expected)) << int(c.Driver) << c.Text;
    EXPECT_EQ(t.DecodeText(QByteArray(c.Text, 2)), QString::fromUtf8(c.Expected))
        << int(c.Driver) << c.Text;
    EXPECT_EQ(t.Value(0, 0).toString(), "Ala");
  }
}

TEST(Dbf, ReadsEveryFieldTypeAndMemoBlobs)
{
  kwtest::TempDir dir;
  DbfWriter w({{"ID", '+', 4, 0, 4},
               {"NAZWA", 'C', 20},
               {"KWOTA", 'N', 9, 2},
               {"STAWKA", 'F', 9, 2},
               {"JEST", 'L', 1},
               {"DATA", 'D', 8},
               {"TYP", 'I', 4},
               {"FILEBLOB", 'B', 10},
               {"UWAGI", 'M', 10}});
  // Longer than a block and holding the old memo end marker: read by length.
  QByteArray blob(700, '\0');
  for (int i = 0; i < blob.size(); ++i)
    blob[i] = char(i * 7);
  blob.replace(100, 2, "\x1A\x1A");
  w.Add({"1", Cp1250(QString::fromUtf8("Żółć sp. z o.o.")), "12.50", "-0.23", "T", "20240131", "-5",
         blob, Cp1250(QString::fromUtf8("uwaga ą"))});
  w.Add({"2", "", "", "", "?", "", "", "", ""});
  w.Add({"3", "  lewa", "0", "1e2", "n", "        ", "0", "", "x"}, true);
  const auto path = dir.path() / "dokument.dbf";
  w.Save(path);

  TDbf t;
  t.Open(Q(path));
  ASSERT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(t.Fields()[0].AutoIncNext, 4u);
  EXPECT_EQ(t.Value(0, "ID").toInt(), 1);
  EXPECT_EQ(t.Value(0, "NAZWA").toString(), QString::fromUtf8("Żółć sp. z o.o."));
  EXPECT_DOUBLE_EQ(t.Value(0, "KWOTA").toDouble(), 12.5);
  EXPECT_DOUBLE_EQ(t.Value(0, "STAWKA").toDouble(), -0.23);
  EXPECT_EQ(t.Value(0, "JEST"), QVariant(true));
  EXPECT_EQ(t.Value(0, "DATA").toDate(), QDate(2024, 1, 31));
  EXPECT_EQ(t.Value(0, "TYP").toInt(), -5);
  EXPECT_EQ(t.Value(0, "FILEBLOB").toByteArray(), blob);
  EXPECT_EQ(t.Value(0, "UWAGI").toByteArray(), Cp1250(QString::fromUtf8("uwaga ą")));

  // Blank values are null, not zero or an empty date.
  for (const char *f : {"KWOTA", "STAWKA", "JEST", "DATA", "TYP", "FILEBLOB", "UWAGI"})
    EXPECT_TRUE(t.Value(1, f).isNull()) << f;
  EXPECT_EQ(t.Value(1, "NAZWA").toString(), "");

  EXPECT_TRUE(t.IsDeleted(2));
  EXPECT_EQ(t.Value(2, "NAZWA").toString(), "  lewa"); // leading blanks belong to the text
  EXPECT_EQ(t.Value(2, "KWOTA"), QVariant(0.0));
  EXPECT_DOUBLE_EQ(t.Value(2, "STAWKA").toDouble(), 100.0);
  EXPECT_EQ(t.Value(2, "JEST"), QVariant(false));
  EXPECT_TRUE(t.Value(2, "DATA").isNull());
  EXPECT_EQ(t.Value(2, "TYP"), QVariant(0)); // 0 is stored as 80 00 00 00, not blank
}

// dBase 7 keeps a floating-point field ('O') as a double whose bytes sort
// as its numbers do: 1 is BF F0 00.., -1 is 40 0F FF.., blank is all zero.
TEST(Dbf, DoublesOfDBase7AreRead)
{
  kwtest::TempDir dir;
  DbfWriter w({{"ID", '+', 4}, {"POZDOZAPL", 'O', 8}});
  for (const char *v : {"1", "-1", "20.00", "-1234.5", "0", "", "123456789012.34"})
    w.Add({"1", v});
  const QByteArray table = w.Dbf();
  const int header = 68 + 2 * 48 + 1, record = 1 + 4 + 8;
  EXPECT_EQ(table.mid(header + 5, 8), QByteArray("\xBF\xF0\0\0\0\0\0\0", 8));
  EXPECT_EQ(table.mid(header + record + 5, 8), QByteArray("\x40\x0F\xFF\xFF\xFF\xFF\xFF\xFF", 8));
  const auto path = dir.path() / "dokument.dbf";
  w.Save(path);
  TDbf t;
  for (int pass = 0; pass < 2; ++pass) {
    t.Open(Q(path));
    ASSERT_EQ(t.RecordCount(), 7);
    EXPECT_EQ(t.Value(0, "POZDOZAPL"), QVariant(1.0));
    EXPECT_EQ(t.Value(1, "POZDOZAPL"), QVariant(-1.0));
    EXPECT_EQ(t.Value(2, "POZDOZAPL"), QVariant(20.0));
    EXPECT_EQ(t.Value(3, "POZDOZAPL"), QVariant(-1234.5));
    EXPECT_EQ(t.Value(4, "POZDOZAPL"), QVariant(0.0));
    EXPECT_TRUE(t.Value(5, "POZDOZAPL").isNull());
    EXPECT_EQ(t.Value(6, "POZDOZAPL"), QVariant(123456789012.34));
  }
  // A field of another length, and a value that is no number, are named.
  QByteArray bad = table;
  bad[68 + 48 + 33] = 9;
  DbfWriter::Write(path, bad);
  EXPECT_THROW(t.Open(Q(path)), Exception);
  bad = table;
  bad.replace(header + 5, 8, QByteArray("\xFF\xF8\0\0\0\0\0\0", 8)); // NaN
  DbfWriter::Write(path, bad);
  t.Open(Q(path));
  try {
    t.Value(0, "POZDOZAPL");
    ADD_FAILURE() << "a NaN read as a number";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().contains("POZDOZAPL")) << e.Message().toStdString();
  }
}

TEST(Dbf, SetDeletedChangesOnlyTheFlagByte)
{
  kwtest::TempDir dir;
  DbfWriter w({{"NUMER", 'C', 10}});
  w.Add({"FV 1/2024"});
  w.Add({"FV 2/2024"});
  const auto path = dir.path() / "dokument.dbf";
  w.Save(path);
  const QByteArray before = ReadAll(path);

  TDbf t;
  t.Open(Q(path));
  t.SetDeleted(1, true);
  EXPECT_TRUE(t.IsDeleted(1));
  const QByteArray after = ReadAll(path);
  ASSERT_EQ(after.size(), before.size());
  const int flagAt = 68 + 48 + 1 + 11; // header, one descriptor, 0x0D, first record
  QByteArray expected = before;
  expected[flagAt] = '*';
  EXPECT_EQ(after, expected);

  TDbf again;
  again.Open(Q(path));
  EXPECT_FALSE(again.IsDeleted(0));
  EXPECT_TRUE(again.IsDeleted(1));
  again.SetDeleted(1, false);
  EXPECT_EQ(ReadAll(path), before);
}

void Put16(QByteArray &b, int at, int v)
{
  b[at] = char(v);
  b[at + 1] = char(v >> 8);
}

TEST(Dbf, DamagedTablesGiveErrors)
{
  DbfWriter w({{"NUMER", 'C', 10}, {"FILEBLOB", 'B', 10}});
  w.Add({"A", "blob"});
  w.Add({"B", ""});
  const QByteArray good = w.Dbf();
  struct Case
  {
    const char *what;
    QByteArray bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"short header", good.left(40)});
  {
    QByteArray b = good;
    Put16(b, 8, good.size() + 10); // header longer than the file
    cases.push_back({"header length past the end", b});
  }
  {
    QByteArray b = good;
    Put16(b, 8, 68 + 48 + 20); // second descriptor crosses the header's end
    cases.push_back({"descriptors past the header", b});
  }
  cases.push_back({"descriptors past the file", good.left(68 + 60)});
  {
    QByteArray b = good;
    b[4] = 3; // three records, the file holds two
    cases.push_back({"record count too large", b});
  }
  {
    QByteArray b = good;
    b[4] = char(0xFF), b[5] = char(0xFF), b[6] = char(0xFF), b[7] = char(0xFF);
    cases.push_back({"record count overflow", b});
  }
  {
    QByteArray b = good;
    b[0] = 0x03; // dBase III layout
    cases.push_back({"other level", b});
  }
  {
    QByteArray b = good;
    b[68 + 48 + 33] = char(200); // field wider than the record
    cases.push_back({"field past the record", b});
  }
  {
    QByteArray b = good;
    b[68 + 48 + 48] = 'X'; // no 0x0D after the descriptors
    cases.push_back({"no descriptor end", b});
  }

  kwtest::TempDir dir;
  const auto path = dir.path() / "bad.dbf";
  DbfWriter::Write(dir.path() / "bad.dbt", w.Dbt());
  for (const Case &c : cases) {
    DbfWriter::Write(path, c.bytes);
    TDbf t;
    try {
      t.Open(Q(path));
      ADD_FAILURE() << c.what << ": opened";
    } catch (const Exception &e) {
      EXPECT_TRUE(e.Message().contains("bad.dbf")) << c.what << ": " << e.what();
    }
    EXPECT_FALSE(t.Active()) << c.what;
  }
}

// A field's name comes from the file and may hold the message's markers.
TEST(Dbf, ABadValueNamesItsFieldAsTheFileHasIt)
{
  kwtest::TempDir dir;
  const auto path = dir.path() / "names.dbf";
  for (const char *name : {"A%2", "%1", "B%9", "C100%"}) {
    SCOPED_TRACE(name);
    DbfWriter w({{"ID", 'N', 3}, {name, 'N', 5}});
    w.Add({"1", "12"});
    w.Add({"2", "x"});
    DbfWriter::Write(path, w.Dbf());
    TDbf t;
    t.Open(Q(path));
    EXPECT_EQ(t.Value(0, 1).toInt(), 12);
    try {
      t.Value(1, 1);
      ADD_FAILURE() << "read";
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Nieprawidłowy plik dBase ") + Q(path) +
                                 QStringLiteral(": nieprawidłowa wartość pola ") +
                                 QString::fromLatin1(name) + QStringLiteral(" w rekordzie 2"));
    }
  }
}

TEST(Dbf, DamagedMemoFileGivesErrors)
{
  kwtest::TempDir dir;
  DbfWriter w({{"FILEBLOB", 'B', 10}});
  w.Add({QByteArray(600, 'x')});
  const auto path = dir.path() / "dokument.dbf";
  const auto dbt = dir.path() / "dokument.dbt";
  w.Save(path);

  TDbf t;
  // Block pointer past the memo file; length running past its end.
  DbfWriter::Write(dbt, w.Dbt().left(512));
  t.Open(Q(path));
  EXPECT_THROW(t.Value(0, 0), Exception);
  DbfWriter::Write(dbt, w.Dbt().left(1024));
  t.Open(Q(path));
  EXPECT_THROW(t.Value(0, 0), Exception);
  QByteArray hugeLength = w.Dbt();
  hugeLength[512 + 7] = char(0x7F);
  DbfWriter::Write(dbt, hugeLength);
  t.Open(Q(path));
  EXPECT_THROW(t.Value(0, 0), Exception);

  // No memo file at all.
  std::filesystem::remove(dbt);
  EXPECT_THROW(t.Open(Q(path)), Exception);
  EXPECT_FALSE(t.Active());
}

// Memo blocks of the older kind have no header and end with 1A 1A; one
// without that mark is an error of its record, never a memo that runs on
// into the next record's.
TEST(Dbf, OlderMemoBlocksEndAtTheirMarkAndNoFurther)
{
  kwtest::TempDir dir;
  DbfWriter w({{"UWAGI", 'M', 10}});
  for (const char *v : {"a", "b", "c"})
    w.Add({v});
  const auto path = dir.path() / "uwagi.dbf";
  w.Save(path);
  auto block = [](QByteArray text) {
    text.append(QByteArray((512 - text.size() % 512) % 512, 'x'));
    return text;
  };
  DbfWriter::Write(dir.path() / "uwagi.dbt", w.Dbt().left(512) + block("pierwsza\x1A\x1A") +
                                                 block("druga bez końca") +
                                                 block("trzecia\x1A\x1A"));
  TDbf t;
  t.Open(Q(path));
  EXPECT_EQ(t.Value(0, 0).toByteArray(), "pierwsza");
  EXPECT_EQ(t.Value(2, 0).toByteArray(), "trzecia");
  try {
    t.Value(1, 0);
    ADD_FAILURE() << "the memo without an end mark was read";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().contains("notatka rekordu 2 (blok 2) nie ma znacznika końca"))
        << e.Message().toStdString();
  }
  // The last memo has no next one to stop at: the end of the file stops it.
  DbfWriter::Write(dir.path() / "uwagi.dbt", w.Dbt().left(512) + block("pierwsza\x1A\x1A") +
                                                 block("druga\x1A\x1A") + block("trzecia"));
  t.Open(Q(path));
  EXPECT_EQ(t.Value(1, 0).toByteArray(), "druga");
  EXPECT_THROW(t.Value(2, 0), Exception);
}

} // namespace
