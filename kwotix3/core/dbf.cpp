/*
 * Reads a dBase level 7 table whole into memory and decodes single field values from it on
 * request. Open checks the header, the field descriptors, the record count and the memo file's
 * header, and only then fills the members the other methods rely on. Value finds a record through
 * RecordData, adds the field's offset and decodes by type; a memo field holds a block number that
 * ReadMemo follows into the memo file, which it reopens for each read. Const methods fill two
 * caches, FMemoStarts and FOldMemoLengths, that last until Close, so threads sharing one object
 * need their own locking.
 */
#include "core/dbf.h"

#include "core/exception.h"
#include "core/userfile.h"
#include "platform/usertext.h"

#include <QByteArrayView>
#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Offset of the first field descriptor. The end mark can come no earlier, hence the minimum header
// of 69 bytes in Open.
constexpr int kHeaderSize = 68;
constexpr int kDescriptorSize = 48;
constexpr char kDescriptorEnd = 0x0D;

quint32 Le32(const char *p)
{
  // Unsigned bytes keep values from 0x80 up from sign-extending into the higher bits, and the
  // shifts work on any host byte order and alignment. Bytes 01 02 00 00 give 513.
  const auto *u = reinterpret_cast<const unsigned char *>(p);
  return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

quint16 Le16(const char *p)
{
  const auto *u = reinterpret_cast<const unsigned char *>(p);
  return quint16(u[0] | u[1] << 8);
}

// The code page a table's language driver names. The program's own tables
// carry 200 (Windows-1250); a table that names none (0), or a driver it does
// not know, is read in that code page too, which the older generation's
// tables and the documents table are written in: never guessed from the
// bytes, as Polish letters side by side may pass for UTF-8.
const char *DriverCodePage(int driver)
{
  switch (driver) {
  case 0x01:
    return "IBM437";
  case 0x02:
    return "IBM850";
  case 0x03:
  case 0x57:
  case 0x58:
  case 0x59:
    return "windows-1252";
  case 0x64:
    return "IBM852";
  case 0x65:
  case 0x26:
    return "IBM866";
  case 0xC9:
    return "windows-1251";
  default:
    return "windows-1250";
  }
}

QString DecodeField(int driver, const char *p, qsizetype n)
{
  return DecodeInCodePage(QByteArrayView(p, n), DriverCodePage(driver));
}

QByteArray Trimmed(const char *p, int n)
{
  // NULs are dropped only at the end, spaces at both ends. An all-blank field shrinks to length 0,
  // which callers take as no value.
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
    --n;
  int b = 0;
  while (b < n && p[b] == ' ')
    ++b;
  return QByteArray(p + b, n - b);
}

} // namespace

void TDbf::Fail(const QString &why) const
{
  // Both texts go into one arg call, so a "%2" inside a file name is not taken for a placeholder.
  throw Exception(QStringLiteral("Nieprawidłowy plik dBase %1: %2").arg(FFileName, why));
}

void TDbf::Close()
{
  // FFileName is kept, so FileName() still names the last table. The memo caches must go, as block
  // numbers mean something only for one memo file.
  FActive = false;
  FData.clear();
  FFields.clear();
  FHeaderLength = FRecordLength = FRecordCount = FLanguageDriver = 0;
  FHasMemo = false;
  FMemoFileName.clear();
  FMemoSize = 0;
  FMemoBlockSize = 512;
  FMemoStarts.clear();
  FMemoStartsKnown = false;
  FOldMemoLengths.clear();
}

void TDbf::Open(const QString &fileName)
{
  // Closing first means a failed Open leaves an inactive table with no records, not the previous
  // one. The name is set before the checks because Fail puts it in its message.
  Close();
  FFileName = fileName;
  // Named by the user (a typed table, a file of a chosen folder): a FIFO
  // or a device there is refused, not waited on.
  QByteArray data = ReadUserFile(fileName, KMaxTable);
  const qint64 size = data.size();
  if (size < kHeaderSize)
    Fail(QStringLiteral("plik jest krótszy niż nagłówek tabeli"));
  const char *h = data.constData();
  if ((quint8(h[0]) & 0x07) != 4)
    Fail(QStringLiteral("to nie jest tabela dBase w wersji 7"));
  const qint64 count = Le32(h + 4);
  const int headerLength = Le16(h + 8);
  const int recordLength = Le16(h + 10);
  // The upper bound keeps the descriptor loop's reads within the data.
  if (headerLength < kHeaderSize + 1 || headerLength > size)
    Fail(QStringLiteral("nieprawidłowa długość nagłówka"));
  // A record needs its deletion flag and at least one byte of field. This also rules out a zero
  // divisor in the next check.
  if (recordLength < 2)
    Fail(QStringLiteral("nieprawidłowa długość rekordu"));
  // Dividing counts whole records only: 1000 bytes with a header of 117 and records of 50 hold 17,
  // so a count of 18 is refused. RecordData relies on this to stay inside FData.
  if (count > (size - headerLength) / recordLength || count > std::numeric_limits<int>::max())
    Fail(QStringLiteral("liczba rekordów większa niż zawiera plik"));

  std::vector<TField> fields;
  int pos = kHeaderSize;
  // Byte 0 of a record is the deletion flag, so fields start at 1.
  int offset = 1;
  bool ended = false;
  while (pos < headerLength) {
    if (h[pos] == kDescriptorEnd) {
      ended = true;
      break;
    }
    if (pos + kDescriptorSize > headerLength)
      Fail(QStringLiteral("opisy pól wykraczają poza nagłówek"));
    const char *d = h + pos;
    TField fld;
    // A name may fill all 32 bytes with no NUL after it, so the length is bounded.
    fld.Name = QString::fromLatin1(d, qstrnlen(d, 32));
    fld.Type = d[32];
    fld.Length = quint8(d[33]);
    fld.Decimals = quint8(d[34]);
    fld.Offset = offset;
    fld.AutoIncNext = Le32(d + 40);
    if (fld.Name.isEmpty() || fld.Length == 0)
      Fail(QStringLiteral("nieprawidłowy opis pola nr %1").arg(fields.size() + 1));
    const char t = fld.Type;
    // Value reads four bytes for these types, and eight for 'O', without looking at Length, so the
    // sizes must be settled here.
    if ((t == 'I' || t == '+') && fld.Length != 4)
      Fail(QStringLiteral("pole %1 ma nieprawidłową długość").arg(fld.Name));
    if ((t == 'D' || t == 'O') && fld.Length != 8)
      Fail(QStringLiteral("pole %1 ma nieprawidłową długość").arg(fld.Name));
    if ((t == 'M' || t == 'B') && fld.Length != 10 && fld.Length != 4)
      Fail(QStringLiteral("pole %1 ma nieprawidłową długość").arg(fld.Name));
    if (t == 'M' || t == 'B')
      FHasMemo = true;
    // Now the end of this field, which may equal the record length: in a 15-byte record, fields of
    // 10 and 4 move it from 1 to 11 to 15.
    offset += fld.Length;
    if (offset > recordLength)
      Fail(QStringLiteral("pola nie mieszczą się w rekordzie"));
    fields.push_back(fld);
    pos += kDescriptorSize;
  }
  if (!ended)
    Fail(QStringLiteral("brak końca opisów pól"));
  if (fields.empty())
    Fail(QStringLiteral("tabela nie ma pól"));

  if (FHasMemo) {
    const QFileInfo fi(fileName);
    // completeBaseName drops only the last suffix, so "a.b.dbf" looks for "a.b.dbt".
    const QString base = fi.path() + QLatin1Char('/') + fi.completeBaseName();
    FMemoFileName = base + QStringLiteral(".dbt");
    if (!QFileInfo::exists(FMemoFileName) && QFileInfo::exists(base + QStringLiteral(".DBT")))
      FMemoFileName = base + QStringLiteral(".DBT");
    // Must come before the open, since opening a FIFO for reading can wait for a writer.
    RefuseNonRegularFile(FMemoFileName);
    QFile m(FMemoFileName);
    if (!m.open(QIODevice::ReadOnly))
      Fail(QStringLiteral("nie można otworzyć pliku notatek %1 (%2)")
               .arg(FMemoFileName, m.errorString()));
    FMemoSize = m.size();
    const QByteArray mh = m.read(512);
    if (mh.size() < 22)
      Fail(QStringLiteral("plik notatek jest krótszy niż jego nagłówek"));
    const quint16 bs = Le16(mh.constData() + 20);
    // A block size of zero would put each memo at offset 0.
    FMemoBlockSize = bs ? bs : 512;
  }

  // All checks that can fail are done; from here the parsed values are taken over together, with
  // FActive last.
  FData = std::move(data);
  FHeaderLength = headerLength;
  FRecordLength = recordLength;
  FRecordCount = int(count);
  FLanguageDriver = quint8(FData.at(29));
  FFields = std::move(fields);
  FActive = true;
}

QString TDbf::DecodeText(const QByteArray &bytes) const
{
  return DecodeField(FLanguageDriver, bytes.constData(), bytes.size());
}

int TDbf::FieldIndex(const QString &name) const
{
  // With duplicate names the first field wins.
  for (size_t i = 0; i < FFields.size(); ++i)
    if (FFields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
      return int(i);
  return -1;
}

const char *TDbf::RecordData(int record) const
{
  // The pointer returned leads to the record's deletion flag and must not be kept across Open,
  // Close or SetDeleted. Records count from 0 here but from 1 in messages.
  if (!FActive)
    throw Exception(QStringLiteral("Tabela nie jest otwarta."));
  if (record < 0 || record >= FRecordCount)
    Fail(QStringLiteral("brak rekordu nr %1").arg(record + 1));
  return FData.constData() + FHeaderLength + qint64(record) * FRecordLength;
}

bool TDbf::IsDeleted(int record) const
{
  return RecordData(record)[0] == '*';
}

QVariant TDbf::Value(int record, const QString &field) const
{
  // The name is searched for on each call; a loop over records can call FieldIndex once and use
  // the other overload.
  const int i = FieldIndex(field);
  if (i < 0)
    Fail(QStringLiteral("brak pola %1").arg(field));
  return Value(record, i);
}

QVariant TDbf::Value(int record, int field) const
{
  const char *rec = RecordData(record);
  if (field < 0 || field >= int(FFields.size()))
    Fail(QStringLiteral("brak pola nr %1").arg(field + 1));
  const TField &f = FFields[size_t(field)];
  const char *p = rec + f.Offset;
  // Fail throws, so code after a call to this can take the value as good.
  const auto bad = [&] {
    Fail(QStringLiteral("nieprawidłowa wartość pola %1 w rekordzie %2")
             .arg(f.Name, QString::number(record + 1)));
  };
  switch (f.Type) {
  case 'C': {
    // Leading spaces belong to the text, so Trimmed is not used.
    int n = f.Length;
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
      --n;
    return DecodeField(FLanguageDriver, p, n);
  }
  case 'N':
  case 'F': {
    const QByteArray t = Trimmed(p, f.Length);
    if (t.isEmpty())
      return {};
    bool ok = false;
    // QByteArray converts in the C locale, so the decimal point is a dot whatever the user's
    // settings.
    const double v = t.toDouble(&ok);
    if (!ok)
      bad();
    return v;
  }
  case 'L':
    switch (*p) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
      return false;
    default:
      return {};
    }
  case 'D': {
    const QByteArray t = Trimmed(p, f.Length);
    if (t.isEmpty() || t == "00000000")
      return {};
    const QDate d = QDate::fromString(QString::fromLatin1(t), QStringLiteral("yyyyMMdd"));
    if (!d.isValid())
      bad();
    return d;
  }
  case 'I':
  case '+': {
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    const quint32 raw = quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | u[3];
    // Stored big-endian with the sign bit flipped; all zero bytes is blank.
    if (raw == 0)
      return {};
    // Bytes 80 00 00 05 give 5, and 7F FF FF FF give -1.
    return int(qint32(raw ^ 0x80000000u));
  }
  case 'O': {
    // A double stored big-endian so that bytes sort as numbers do: the sign
    // bit flipped for a positive value, every bit for a negative one; all
    // zero bytes is blank.
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    quint64 raw = 0;
    for (int i = 0; i < 8; ++i)
      raw = raw << 8 | u[i];
    if (raw == 0)
      return {};
    // A set top bit marks a positive value: 1.0 is stored as BF F0 00..., giving 3FF0... back.
    // -1.0 is stored as 40 0F FF..., and inverting it gives BFF0...
    raw = raw & (quint64(1) << 63) ? raw ^ (quint64(1) << 63) : ~raw;
    double v = 0;
    std::memcpy(&v, &raw, sizeof v);
    if (!std::isfinite(v))
      bad();
    return v;
  }
  case 'M':
  case 'B': {
    quint32 block = 0;
    if (!MemoBlock(p, f, block))
      bad();
    // MemoBlock reports a blank field as block 0, so that means no memo.
    if (block == 0)
      return {};
    // The bytes come back undecoded; DecodeText turns a text memo into a string.
    return ReadMemo(block, record);
  }
  default:
    return {};
  }
}

bool TDbf::MemoBlock(const char *p, const TField &f, quint32 &block)
{
  // False means only that the digits do not parse or exceed 32 bits, as "9999999999" does. The
  // 4-byte form is little-endian, unlike an 'I' field.
  block = 0;
  if (f.Length == 4) {
    block = Le32(p);
    return true;
  }
  const QByteArray t = Trimmed(p, f.Length);
  if (t.isEmpty())
    return true;
  bool ok = false;
  block = t.toUInt(&ok);
  return ok;
}

quint32 TDbf::NextMemoStart(quint32 block) const
{
  // One scan over all records, deleted ones included, serves later calls; unreadable block numbers
  // are skipped.
  if (!FMemoStartsKnown) {
    for (int r = 0; r < FRecordCount; ++r) {
      const char *rec = FData.constData() + FHeaderLength + qint64(r) * FRecordLength;
      for (const TField &f : FFields) {
        quint32 b = 0;
        if ((f.Type == 'M' || f.Type == 'B') && MemoBlock(rec + f.Offset, f, b) && b > 0)
          FMemoStarts.push_back(b);
      }
    }
    std::sort(FMemoStarts.begin(), FMemoStarts.end());
    FMemoStarts.erase(std::unique(FMemoStarts.begin(), FMemoStarts.end()), FMemoStarts.end());
    FMemoStartsKnown = true;
  }
  // Strictly greater: with starts 3, 7 and 12, block 3 gives 7 and block 12 gives 0.
  const auto next = std::upper_bound(FMemoStarts.begin(), FMemoStarts.end(), block);
  return next == FMemoStarts.end() ? 0 : *next;
}

QByteArray TDbf::ReadMemo(quint32 block, int record) const
{
  // Widened first, as block 10,000,000 of 512 bytes lies beyond 32 bits.
  const qint64 start = qint64(block) * FMemoBlockSize;
  if (start + 8 > FMemoSize)
    Fail(QStringLiteral("blok notatki %1 leży poza plikiem notatek").arg(block));
  QFile m(FMemoFileName);
  if (!m.open(QIODevice::ReadOnly) || !m.seek(start))
    Fail(QStringLiteral("nie można czytać pliku notatek %1").arg(FMemoFileName));
  const QByteArray head = m.read(8);
  if (head.size() != 8)
    Fail(QStringLiteral("plik notatek jest uszkodzony"));
  const auto *u = reinterpret_cast<const unsigned char *>(head.constData());
  if (u[0] == 0xFF && u[1] == 0xFF && u[2] == 0x08 && u[3] == 0x00) {
    // The length counts the 8 bytes of the block's own header.
    const quint32 len = Le32(head.constData() + 4);
    // A length below 8 would wrap round in the unsigned subtraction that follows.
    if (len < 8 || start + qint64(len) > FMemoSize)
      Fail(QStringLiteral("długość notatki w bloku %1 wykracza poza plik notatek").arg(block));
    QByteArray body = m.read(len - 8);
    if (body.size() != qsizetype(len - 8))
      Fail(QStringLiteral("plik notatek jest uszkodzony"));
    return body;
  }
  // Older memo blocks have no header and end with two 0x1A bytes. The end is
  // looked for in the file itself, no further than where the next memo a
  // record points at begins (or a cap), and once per block: a damaged file
  // whose records all point into a long run without an end mark would
  // otherwise be read again and again.
  auto known = FOldMemoLengths.constFind(block);
  if (known == FOldMemoLengths.cend()) {
    // An absolute file offset, beyond start because the next memo's block is higher. With 512-byte
    // blocks, block 3 followed by 7 is searched from 1536 to 3584.
    qint64 limit = std::min(FMemoSize, start + KMaxOldMemo);
    if (const quint32 next = NextMemoStart(block); next > 0)
      limit = std::min(limit, qint64(next) * FMemoBlockSize);
    qsizetype length = -1;
    if (uchar *mapped = m.map(start, limit - start)) {
      // The view begins at start, so the mark's position is the memo's length.
      length = QByteArrayView(mapped, limit - start).indexOf("\x1A\x1A");
      m.unmap(mapped);
    } else {
      // Reading the 8-byte head moved the position, so it goes back.
      m.seek(start);
      length = m.read(limit - start).indexOf("\x1A\x1A");
    }
    // A missing mark is stored too, as -1, so a later read of the block fails without another
    // search.
    known = FOldMemoLengths.insert(block, length);
  }
  if (*known < 0)
    Fail(QStringLiteral("notatka rekordu %1 (blok %2) nie ma znacznika końca")
             .arg(record + 1)
             .arg(block));
  m.seek(start);
  return m.read(*known);
}

void TDbf::SetDeleted(int record, bool deleted)
{
  // Called only for its checks, which throw before the file is touched.
  RecordData(record);
  const qint64 pos = FHeaderLength + qint64(record) * FRecordLength;
  const char flag = deleted ? '*' : ' ';
  // Opened below for reading and writing, because QFile empties a file opened for writing alone.
  QFile f(FFileName);
  // The file may have changed since it was read: never write past its records.
  if (!f.open(QIODevice::ReadWrite) || f.size() < pos + FRecordLength || !f.seek(pos) ||
      f.write(&flag, 1) != 1 || !f.flush())
    throw Exception(
        QStringLiteral("Nie można zapisać pliku %1: %2").arg(FFileName, f.errorString()));
  // Reached only once the byte is written, so IsDeleted agrees with the file; FData holds the
  // whole file, so the offset is the same.
  FData[pos] = flag;
}
