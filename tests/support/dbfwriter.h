#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kwtest {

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
  quint32 autoIncNext = 0; // the counter a '+' field keeps in its descriptor
};

class DbfWriter
{
public:
  explicit DbfWriter(std::vector<WField> fields) : FFields(std::move(fields))
  {
    FDbt = QByteArray(512, '\0');
  }

  // The header's language driver: 200 is Windows-1250, 0 names no code page.
  unsigned char LanguageDriver = 200;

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
      if (f.type == 'O') {
        // A double, big-endian, the sign bit flipped when positive and every
        // bit when negative; blank is all zero bytes.
        quint64 raw = 0;
        if (!v.isEmpty()) {
          const double d = v.toDouble();
          std::memcpy(&raw, &d, sizeof raw);
          raw = std::signbit(d) ? ~raw : raw ^ (quint64(1) << 63);
        }
        for (int s = 56; s >= 0; s -= 8)
          rec.append(char(raw >> s));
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
    h[29] = char(LanguageDriver);
    for (const WField &f : FFields) {
      QByteArray d(48, '\0');
      std::memcpy(d.data(), f.name, std::strlen(f.name));
      d[32] = f.type;
      d[33] = char(f.length);
      d[34] = char(f.decimals);
      std::memcpy(d.data() + 40, Le(f.autoIncNext, 4).constData(), 4);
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

inline QByteArray Cp1250(const QString &s)
{
  QStringEncoder enc("windows-1250");
  return enc(s);
}

} // namespace kwtest
