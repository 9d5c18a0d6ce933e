/*
 * Builds the whole file in memory as a run of fields and then saves it in one go. The fields carry
 * no names or marks, so they are told apart by position alone: each write in Content, empty texts
 * included, has to keep its place and width.
 */
#include "docwindows/blankietfile.h"

#include "core/exception.h"
#include "core/helpers.h"
#include "core/pathtool.h"
#include "core/userfile.h"
#include "documents/doksprzedazy.h"

#include <QFile>
#include <QtEndian>

namespace {

class TWriter
{
public:
  template <class T> void Int(T v)
  {
    char b[sizeof(T)];
    qToLittleEndian(v, b);
    FOut.append(b, sizeof(T));
  }
  // The count is in UTF-16 units, not bytes: "Ab" gives a 2 in four bytes, then four bytes of
  // text.
  void Text(const QString &s)
  {
    Int<int32_t>(int32_t(s.size()));
    for (QChar c : s)
      Int<uint16_t>(c.unicode());
  }
  // Each empty text is a zero count, four bytes that hold a field's place.
  void Empty(int n = 1)
  {
    for (int i = 0; i < n; ++i)
      Text(QString());
  }
  QByteArray FOut;
};

QString Party(const TPodmiot &p)
{
  return CollapseSpaces(p.Name()) + QStringLiteral("\r\n") + CollapseSpaces(p.Address());
}

} // namespace

QByteArray TBlankietFile::Content(TDokSprzedazy &Dok)
{
  TWriter w;
  w.Int<int16_t>(5);
  w.Int<int16_t>(7);
  w.Int<int64_t>(Dok.DoZaplaty().Raw());
  w.Int<uint8_t>(0);
  w.Int<uint8_t>(1);
  w.Text(Party(Dok.Nabywca()));
  w.Empty(2);
  w.Text(Party(Dok.Sprzedawca()));
  w.Text(Dok.KontoBankowe());
  w.Text(Dok.DokCaption());
  w.Empty();
  w.Text(Dok.Sprzedawca().Address());
  w.Empty(2);
  w.Text(Dok.Nabywca().Address());
  w.Empty(3);
  // The receiving program's own fields; nothing is known to go there.
  w.Int<int16_t>(0);
  w.Int<uint8_t>(0);
  w.Int<int16_t>(0);
  w.Empty(2);
  w.Int<int32_t>(0);
  w.Int<int32_t>(22762);
  w.Empty(3);
  return w.FOut;
}

QString TBlankietFile::FileName(const TDokSprzedazy &Dok)
{
  return PathTool().MakeTempFileName(SafeFileName(Dok.Numer()), QStringLiteral(".bnk"));
}

void TBlankietFile::Save(TDokSprzedazy &Dok, const QString &FileName)
{
  // Built first, so that a failure here touches no file.
  const QByteArray data = Content(Dok);
  SaveUserFile(FileName, data);
}
