#include "core/dbf.h"
#include "core/exception.h"

#include "support/testenv.h"

#include <QDate>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A small writer of dBase level 7 tables for fixtures: 68-byte header,
// 48-byte field descriptors, 0x0D, records with a leading deletion flag;
// memo blocks of 512 bytes in the ".dbt", each starting FF FF 08 00 and a
// length that counts those 8 bytes.
struct WField
{
  const char *name;
  char type;
  int length;
  int decimals = 0;
};

class DbfWriter
{
public:
  explicit DbfWriter(std::vector<WField> fields) : FFields(std::move(fields))
  {
    FDbt = QByteArray(512, '\0');
  }

  // One value per field, already in its stored text form except for I/+
  // (a decimal number, or "" for blank) and M/B (the blob, "" for none).
  void Add(const std::vector<QByteArray> &values, bool deleted = false)
  {
    QByteArray rec(1, deleted ? '*' : ' ');
    for (size_t i = 0; i < FFields.size(); ++i) {
      const WField &f = FFields[i];
      QByteArray v = values[i];
      if (f.type == 'I' || f.type == '+') {
        quint32 raw = 0;
        if (!v.isEmpty())
          raw = quint32(v.toInt()) ^ 0x80000000u;
        char b[4] = {char(raw >> 24), char(raw >> 16), char(raw >> 8), char(raw)};
        rec.append(b, 4);
        continue;
      }
      if (f.type == 'M' || f.type == 'B') {
        QByteArray ptr;
        if (!v.isEmpty())
          ptr = QByteArray::number(AddMemo(v));
        rec.append(QByteArray(f.length - ptr.size(), ' ') + ptr);
        continue;
      }
      if (f.type == 'N' || f.type == 'F')
        v = QByteArray(f.length - v.size(), ' ') + v;
      else
        v = v.leftJustified(f.length, ' ', true);
      rec.append(v);
    }
    FRecords.append(rec);
    ++FCount;
  }

  QByteArray Dbf() const
  {
    const int headerLength = 68 + 48 * int(FFields.size()) + 1;
    int recordLength = 1;
    for (const WField &f : FFields)
      recordLength += f.length;
    QByteArray h(68, '\0');
    bool memo = false;
    for (const WField &f : FFields)
      memo = memo || f.type == 'M' || f.type == 'B';
    h[0] = char(memo ? 0x8C : 0x04);
    h[1] = char(124);
    h[2] = 1;
    h[3] = 31;
    std::memcpy(h.data() + 4, Le(FCount, 4).constData(), 4);
    std::memcpy(h.data() + 8, Le(headerLength, 2).constData(), 2);
    std::memcpy(h.data() + 10, Le(recordLength, 2).constData(), 2);
    h[29] = char(200);
    for (const WField &f : FFields) {
      QByteArray d(48, '\0');
      std::memcpy(d.data(), f.name, std::strlen(f.name));
      d[32] = f.type;
      d[33] = char(f.length);
      d[34] = char(f.decimals);
      h.append(d);
    }
    h.append('\x0D');
    return h + FRecords + '\x1A';
  }

  QByteArray Dbt() const
  {
    QByteArray d = FDbt;
    std::memcpy(d.data(), Le(quint32(d.size() / 512), 4).constData(), 4);
    std::memcpy(d.data() + 20, Le(512, 2).constData(), 2);
    return d;
  }

  void Save(const std::filesystem::path &dbf) const
  {
    Write(dbf, Dbf());
    auto dbt = dbf;
    Write(dbt.replace_extension(".dbt"), Dbt());
  }

  static void Write(const std::filesystem::path &p, const QByteArray &bytes)
  {
    QFile f(QString::fromStdString(p.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

private:
  static QByteArray Le(quint32 v, int n)
  {
    QByteArray b;
    for (int i = 0; i < n; ++i)
      b.append(char(v >> (8 * i)));
    return b;
  }

  quint32 AddMemo(const QByteArray &blob)
  {
    const quint32 block = quint32(FDbt.size() / 512);
    QByteArray b("\xFF\xFF\x08\x00", 4);
    b += Le(quint32(blob.size() + 8), 4) + blob;
    b.append(QByteArray((512 - b.size() % 512) % 512, '\0'));
    FDbt += b;
    return block;
  }

  std::vector<WField> FFields;
  QByteArray FRecords;
  QByteArray FDbt;
  quint32 FCount = 0;
};

QByteArray Cp1250(const QString &s)
{
  QStringEncoder enc("windows-1250");
  return enc(s);
}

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

TEST(Dbf, ReadsEveryFieldTypeAndMemoBlobs)
{
  kwtest::TempDir dir;
  DbfWriter w({{"ID", '+', 4},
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

} // namespace
