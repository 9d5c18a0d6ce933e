/*
 * Keeps lists of contractors and goods in memory and moves them to and from versioned
 * little-endian binary files. LoadFromFile and Save look after the file, the open state and the
 * error message, while ReadData and WriteData of each list turn bytes into records and back
 * through TReader and TWriter. The readers accept older versions by their version word, and the
 * writers put out the newest layout, so a change of fields has to be made on both sides. Stepping
 * through a list shares FCurrent, where -1 stands for no record, and the contractors' list also
 * passes over records its Filter excludes.
 */
#include "einvoice/dataimp.h"

#include "core/exception.h"
#include "core/helpers.h"
#include "core/userfile.h"
#include "platform/usertext.h"
#include "shell/messagedlg.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>

namespace DataImp {

namespace {
// The ANSI code page of the Polish systems the first generation ran on.
const char *const KAnsiCodePage = "windows-1250";
} // namespace

QString AnsiToUnicode(const QByteArray &Text)
{
  return DecodeInCodePage(Text, KAnsiCodePage);
}

QByteArray UnicodeToAnsi(const QString &Text)
{
  return EncodeInCodePage(Text, KAnsiCodePage);
}

namespace {

QString ErrorBox(const QString &What, const QString &File, const QString &Error)
{
  return What + QStringLiteral(": \r\n") + File + QStringLiteral("\r\nTreść błędu:\r\n") + Error;
}

void ShowError(const QString &Text)
{
  MessageDlgs().bsMessageDlg(Text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                             QStringLiteral("Błąd"));
}

// Reads the little-endian fields of a file held in memory; every length is
// checked against what is left before anything is taken, so a damaged file
// fails at once instead of asking for memory it does not describe.
class TReader
{
public:
  explicit TReader(const QByteArray &Data) : FData(Data) {}

  qsizetype Left() const { return FData.size() - FPos; }
  quint16 Word() { return qFromLittleEndian<quint16>(Take(2)); }
  qint32 Int() { return qFromLittleEndian<qint32>(Take(4)); }
  qint64 Int64() { return qFromLittleEndian<qint64>(Take(8)); }
  // The file holds the raw 64-bit value of Currency, so no scaling takes place here or in
  // TWriter::Money.
  Currency Money() { return Currency::FromRaw(Int64()); }
  bool Bool() { return *Take(1) != 0; }
  QByteArray Bytes()
  {
    const qint32 n = Int();
    // Take compares only with the upper limit, so a negative length has to stop here; it would
    // move FPos backwards. Left() is already counted after the four length bytes: a length of 10
    // with 6 bytes left is refused.
    if (n < 0 || n > Left())
      throw Exception(QStringLiteral("Nieprawidłowa długość tekstu (%1 B, w pliku pozostało %2 B).")
                          .arg(n)
                          .arg(Left()));
    return QByteArray(Take(n), n);
  }
  QString Text() { return AnsiToUnicode(Bytes()); }

  // The record count of the header. The program writes a file from its
  // start and never shortens it, so bytes after the last record are what a
  // longer file held before: they belong to no record and are not read.
  qint32 Count()
  {
    const qint32 n = Int();
    if (n < 0)
      throw Exception(QStringLiteral("Nieprawidłowa liczba rekordów w pliku: %1.").arg(n));
    return n;
  }
  // Before record Index of Count: none may be missing at a record's start.
  void BeforeRecord(qint32 Index, qint32 Count) const
  {
    // Catches a file that ends exactly between two records; one cut inside a record fails in Take
    // or Bytes. Index is zero-based and so equals the number of records already read: with 5
    // announced and 3 present, the message comes at Index 3.
    if (Left() == 0)
      throw Exception(
          QStringLiteral("Nieprawidłowa liczba rekordów w pliku: nagłówek podaje %1, plik "
                         "zawiera %2.")
              .arg(Count)
              .arg(Index));
  }

private:
  // Gives a pointer into FData without copying and moves past the n bytes.
  const char *Take(qsizetype n)
  {
    if (n > Left())
      throw Exception(QStringLiteral("Nieoczekiwany koniec pliku."));
    const char *p = FData.constData() + FPos;
    FPos += n;
    return p;
  }
  // Held by reference, so the array given to the constructor must outlive the reader.
  const QByteArray &FData;
  qsizetype FPos = 0;
};

class TWriter
{
public:
  QByteArray Data;
  void Word(quint16 v) { Put(qToLittleEndian(v)); }
  void Int(qint32 v) { Put(qToLittleEndian(v)); }
  void Money(Currency v) { Put(qToLittleEndian<qint64>(v.Raw())); }
  void Bool(bool v) { Data.append(char(v ? 1 : 0)); }
  void Bytes(const QByteArray &b)
  {
    // The length counts encoded bytes, not characters, which is why Text converts before it calls
    // this.
    Int(qint32(b.size()));
    Data.append(b);
  }
  void Text(const QString &s) { Bytes(UnicodeToAnsi(s)); }

private:
  // The type of v sets the field's width, so callers pass exactly quint16, qint32 or qint64,
  // already in little-endian order.
  template <class V> void Put(V v) { Data.append(reinterpret_cast<const char *>(&v), sizeof v); }
};

QChar LowerAscii(QChar c)
{
  // Letters outside A to Z stay as they are, so "Ł" and "ł" remain different in sorting and
  // filtering.
  return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
}

QString LowerAscii(const QString &s)
{
  QString r = s;
  for (QChar &c : r)
    c = LowerAscii(c);
  return r;
}

// Without regard to the case of ASCII letters, otherwise by character code.
template <class S> int CompareAsciiNoCase(const S &a, const S &b)
{
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    auto x = a[i], y = b[i];
    if constexpr (std::is_same_v<S, QByteArray>) {
      // Plain char may be signed; without the cast, bytes above 127 could sort before the ASCII
      // letters.
      unsigned ux = uchar(x), uy = uchar(y);
      ux = ux >= 'A' && ux <= 'Z' ? ux + 32 : ux;
      uy = uy >= 'A' && uy <= 'Z' ? uy + 32 : uy;
      if (ux != uy)
        return ux < uy ? -1 : 1;
    } else {
      const char16_t ux = LowerAscii(x).unicode(), uy = LowerAscii(y).unicode();
      if (ux != uy)
        return ux < uy ? -1 : 1;
    }
  }
  // With a common beginning the shorter one comes first: "abc" stands before "ABCD".
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

// ---- TRecordList

namespace {

// Ten thousand contractors of every field's full length take a few megabytes.
constexpr qint64 KMaxListFile = 64 << 20;

} // namespace

void TRecordList::LoadFromFile(const QString &AFileName)
{
  // Closing first means that a missing file leaves the list closed, and Save does nothing on a
  // closed list.
  Close();
  FLoadError.clear();
  // Only a missing file passes without a word; a folder, device, FIFO or
  // socket under the name, or a file far larger than any list, is named.
  if (!QFileInfo::exists(AFileName))
    return;
  try {
    const QByteArray data = ReadUserFile(AFileName, KMaxListFile);
    FOpened = true;
    FFileName = AFileName;
    // The result is not used: an empty file gives false, yet the list stays open under its name
    // and can be saved.
    ReadData(data);
  } catch (const std::exception &e) {
    // ReadData appends records as it goes, so some may be in the list when it throws. Close
    // returns at once on a list that is not open, so the flag is set to make it run Clear().
    FOpened = true;
    Close();
    FLoadError = QString::fromUtf8(e.what());
    ShowError(
        ErrorBox(QStringLiteral("Wystąpił błąd podczas ładowania pliku"), AFileName, FLoadError));
  }
}

void TRecordList::Save()
{
  if (!FOpened)
    return;
  try {
    const QByteArray data = WriteData();
    SaveUserFile(FFileName, data);
  } catch (const std::exception &e) {
    // Copied before Close, which empties FFileName, because the message still needs the name.
    const QString name = FFileName;
    Close();
    ShowError(ErrorBox(QStringLiteral("Wystąpił błąd podczas zapisywania pliku"), name,
                       QString::fromUtf8(e.what())));
  }
}

void TRecordList::Close()
{
  if (!FOpened)
    return;
  FOpened = false;
  FFileName.clear();
  Clear();
  FCurrent = -1;
}

int TRecordList::First()
{
  FCurrent = Count() > 0 ? 0 : -1;
  return FCurrent;
}

int TRecordList::Last()
{
  FCurrent = Count() - 1;
  return FCurrent;
}

int TRecordList::Next()
{
  // From -1 this moves to 0, so a call after the end starts again at the first record. Previous
  // from -1 stays at -1.
  ++FCurrent;
  if (FCurrent < 0 || FCurrent >= Count())
    FCurrent = -1;
  return FCurrent;
}

int TRecordList::Previous()
{
  --FCurrent;
  if (FCurrent < 0 || FCurrent >= Count())
    FCurrent = -1;
  return FCurrent;
}

// ---- TKontrahenci

void TKontrahenci::SetSortCol(TKonCol Col)
{
  if (Col == FSortCol)
    return;
  FSortCol = Col;
  DoSort();
}

void TKontrahenci::DoSort()
{
  // The sort is stable: changing from name to NIP keeps contractors with equal NIP in name order.
  // It moves only the pointers in FList and leaves FCurrent alone, so the same index may then name
  // another record.
  const bool byNip = FSortCol == TKonCol::kcNIP;
  std::stable_sort(FList.begin(), FList.end(), [byNip](const auto &a, const auto &b) {
    return byNip ? CompareAsciiNoCase(a->NIP, b->NIP) < 0
                 : CompareAsciiNoCase(a->Nazwa, b->Nazwa) < 0;
  });
}

bool TKontrahenci::FindbyName(const QString &Value, int &Index) const
{
  // The comparison is exact, including case, and ignores Filter. The loop runs to the end, so
  // among duplicates the last index is returned; without a match Index is -1.
  Index = -1;
  for (int i = 0; i < Count(); ++i)
    if (FList[size_t(i)]->Nazwa == Value)
      Index = i;
  return Index >= 0;
}

bool TKontrahenci::Matches(int Index) const
{
  const TKontrahent *k = Item(Index);
  // The position -1 counts as a match, which ends the loops in Next and Previous once the base
  // class runs out of records.
  if (!k)
    return Index == -1;
  const QString f = LowerAscii(Filter.trimmed());
  if (f.isEmpty())
    return true;
  for (const QString *s : {&k->Imie, &k->Nazwisko, &k->Nazwa, &k->Adres1, &k->Adres2, &k->NIP,
                           &k->Telefon, &k->Email, &k->WWW, &k->Uwagi})
    if (LowerAscii(*s).contains(f))
      return true;
  return false;
}

int TKontrahenci::First()
{
  // Starts before the first record, so that Next tests record 0 as well. With three records of
  // which only index 1 matches, it goes from -1 over 0 to 1.
  FCurrent = -1;
  return Next();
}

int TKontrahenci::Last()
{
  // One past the end, so Previous tests the last record first; on an empty list it gives -1.
  FCurrent = Count();
  return Previous();
}

int TKontrahenci::Next()
{
  do
    TRecordList::Next();
  while (!Matches(FCurrent));
  return FCurrent;
}

int TKontrahenci::Previous()
{
  do
    TRecordList::Previous();
  while (!Matches(FCurrent));
  return FCurrent;
}

bool TKontrahenci::ReadData(const QByteArray &Data)
{
  if (Data.isEmpty())
    return false;
  TReader r(Data);
  const quint16 version = r.Word();
  if (version > 4)
    throw Exception(QStringLiteral("Niepoprawna wersja pliku kontrahentów"));
  const qint32 count = r.Count();
  for (qint32 i = 0; i < count; ++i) {
    r.BeforeRecord(i, count);
    auto k = std::make_unique<TKontrahent>();
    // Versions up to 2 begin a record with these two names; later versions, including the one
    // WriteData produces, do not hold them.
    if (version <= 2) {
      k->Imie = r.Text();
      k->Nazwisko = r.Text();
    }
    for (QString *s :
         {&k->Nazwa, &k->Adres1, &k->Adres2, &k->NIP, &k->Telefon, &k->Email, &k->WWW, &k->Uwagi})
      *s = r.Text();
    // Versions 2 and 3 store Rabat as a whole 32-bit number, version 4 as a 64-bit Currency.
    // Versions below 2 have no such field, and reading one would shift everything after it.
    if (version == 2 || version == 3)
      k->Rabat = Currency::FromInt(r.Int());
    else if (version == 4)
      k->Rabat = r.Money();
    if (version >= 3)
      k->Osoba = r.Text();
    // Appended unsorted; the list is sorted once at the end.
    FList.push_back(std::move(k));
  }
  DoSort();
  return true;
}

QByteArray TKontrahenci::WriteData()
{
  // Saving therefore also reorders the list in memory by the current sort column.
  DoSort();
  TWriter w;
  w.Word(4);
  w.Int(Count());
  for (const auto &k : FList) {
    for (const QString *s :
         {&k->Nazwa, &k->Adres1, &k->Adres2, &k->NIP, &k->Telefon, &k->Email, &k->WWW, &k->Uwagi})
      w.Text(*s);
    w.Money(k->Rabat);
    w.Text(k->Osoba);
  }
  return w.Data;
}

// ---- TTowary

void TTowary::SetSortCol(TTowCol Col)
{
  if (Col == FSortCol)
    return;
  FSortCol = Col;
  DoSort();
}

Currency TTowary::GrossPrice(const TLTowar &T)
{
  if (T.IsCenaBrutto)
    return T.Cena;
  // A net price is multiplied by one plus the rate as a fraction: 100.00 at 0.23 gives 123.00.
  return RoundMoneyMul(T.Cena, Currency::FromInt(1) + ClampVatRate(T.StawkaVat));
}

void TTowary::DoSort()
{
  // Gross values make net and gross prices comparable: a net 100.00 at 0.23 counts as 123.00 and
  // comes after a gross 110.00.
  if (FSortCol == TTowCol::tcPrice)
    std::stable_sort(FList.begin(), FList.end(),
                     [](const auto &a, const auto &b) { return GrossPrice(*a) < GrossPrice(*b); });
  else
    std::stable_sort(FList.begin(), FList.end(), [](const auto &a, const auto &b) {
      return CompareAsciiNoCase(a->Nazwa, b->Nazwa) < 0;
    });
}

bool TTowary::FindbyName(const QByteArray &Value, int &Index) const
{
  // Value is compared byte for byte, so it must be in the same encoding as the stored names. As
  // with contractors, the last duplicate wins.
  Index = -1;
  for (int i = 0; i < Count(); ++i)
    if (FList[size_t(i)]->Nazwa == Value)
      Index = i;
  return Index >= 0;
}

bool TTowary::ReadData(const QByteArray &Data)
{
  if (Data.isEmpty())
    return false;
  TReader r(Data);
  const quint16 version = r.Word();
  const qint32 count = r.Count();
  if (version > 3)
    throw Exception(QStringLiteral("Niepoprawna wersja pliku towarów"));
  for (qint32 i = 0; i < count; ++i) {
    r.BeforeRecord(i, count);
    auto t = std::make_unique<TLTowar>();
    // Texts of goods stay as raw bytes, without decoding, and WriteData puts the same bytes back.
    t->Nazwa = r.Bytes();
    t->PKWIU = r.Bytes();
    t->JM = r.Bytes();
    if (version >= 2)
      for (QByteArray *s : {&t->NazwaDE, &t->NazwaEN, &t->JMDE, &t->JMEN})
        *s = r.Bytes();
    t->Cena = r.Money();
    // These fields sit between Cena and StawkaVat, so the rate is the last field in every version.
    // In older files they keep the values a new TLTowar has.
    if (version >= 3) {
      t->IsCenaBrutto = r.Bool();
      t->CenaObca = r.Money();
      t->IsCenaObcaBrutto = r.Bool();
    }
    t->StawkaVat = r.Money();
    FList.push_back(std::move(t));
  }
  DoSort();
  return true;
}

QByteArray TTowary::WriteData()
{
  TWriter w;
  w.Word(3);
  w.Int(Count());
  // Goods are written in their present order, without sorting first; ReadData sorts them on
  // loading.
  for (const auto &t : FList) {
    for (const QByteArray *s :
         {&t->Nazwa, &t->PKWIU, &t->JM, &t->NazwaDE, &t->NazwaEN, &t->JMDE, &t->JMEN})
      w.Bytes(*s);
    w.Money(t->Cena);
    w.Bool(t->IsCenaBrutto);
    w.Money(t->CenaObca);
    w.Bool(t->IsCenaObcaBrutto);
    w.Money(t->StawkaVat);
  }
  return w.Data;
}

} // namespace DataImp
