#include "core/pathtool.h"
#include "documents/dokksefbase.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokloader.h"
#include "shell/applog.h"
#include "support/nonregularfiles.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace {

std::string S(const QString &s)
{
  return s.toStdString();
}

class DokLoaderTest : public ::testing::Test
{
protected:
  DokLoaderTest()
  {
    SetLangTexts(0);
    Loader.DokFactory = [](int32_t typ) { return std::make_unique<TDokument>(typ); };
    Dir = QString::fromStdString(Tmp.path().string()) + "/";
  }
  // A blob of a fresh document of a type with a number.
  QByteArray DokBlob(int32_t typ, const QString &numer)
  {
    TDokument d(typ);
    d.Clear();
    d.SetNumer(numer);
    return TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d.SaveToString().toUtf8());
  }
  QString Error(const std::function<void()> &fn)
  {
    try {
      fn();
    } catch (const Exception &e) {
      return e.Message();
    }
    return "no error";
  }
  QString Write(const QString &name, const QByteArray &bytes)
  {
    QFile f(Dir + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return Dir + name;
  }
  static QByteArray ZipOf(const QList<QPair<QString, QByteArray>> &entries)
  {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *mem = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_keep(mem);
    zip_t *za = zip_open_from_source(mem, ZIP_TRUNCATE, &err);
    for (const auto &e : entries) {
      zip_source_t *s = zip_source_buffer(za, e.second.constData(), e.second.size(), 0);
      zip_file_add(za, e.first.toUtf8().constData(), s, 0);
    }
    zip_close(za);
    QByteArray out;
    zip_source_open(mem);
    char buf[4096];
    zip_int64_t n;
    while ((n = zip_source_read(mem, buf, sizeof buf)) > 0)
      out.append(buf, n);
    zip_source_close(mem);
    zip_source_free(mem);
    return out;
  }
  static QByteArray RawDeflate(const QByteArray &in)
  {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, in.size())), 0);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = in.size();
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = out.size();
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
  }
  kwtest::TempDir Tmp;
  QString Dir;
  TDokLoader Loader;
};

TEST_F(DokLoaderTest, FileAndBlobRoundTrips)
{
  Loader.OpenFromStream(DokBlob(501, QStringLiteral("FV 12/2024")));
  ASSERT_NE(Loader.Dok(), nullptr);
  EXPECT_EQ(Loader.Dok()->DokTyp(), 501);
  EXPECT_EQ(Loader.Dok()->Numer(), u"FV 12/2024");
  EXPECT_TRUE(Loader.Dok()->FileName().isEmpty());
  const QString guid = Loader.Dok()->GUID();

  // The file: one deflated entry named after the file, the long prolog.
  const QString file = Dir + "FV 12_2024.kw3";
  ASSERT_TRUE(Loader.SaveToFile(file));
  EXPECT_EQ(Loader.Dok()->FileName(), file);
  const QByteArray entry = TDokLoader::ReadKw3(file);
  EXPECT_TRUE(entry.startsWith(TDokLoader::LongProlog()));
  EXPECT_TRUE(TDokLoader::LongProlog().startsWith(TDokLoader::ShortProlog()));
  EXPECT_EQ(TDokLoader::ShortProlog().size(), 58);
  {
    int e = 0;
    zip_t *za = zip_open(file.toUtf8().constData(), ZIP_RDONLY, &e);
    ASSERT_NE(za, nullptr);
    zip_stat_t st;
    zip_stat_index(za, 0, 0, &st);
    EXPECT_STREQ(st.name, "FV 12_2024.xml");
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    zip_discard(za);
  }
  EXPECT_EQ(QDir(Dir).entryList(QDir::Files), QStringList{"FV 12_2024.kw3"});

  // Reopened and saved again, the entry is byte for byte the same.
  TDokLoader again;
  again.DokFactory = Loader.DokFactory;
  again.OpenFromFile(file);
  EXPECT_EQ(again.Dok()->GUID(), guid);
  EXPECT_EQ(again.Dok()->FileName(), file);
  EXPECT_FALSE(again.Dok()->Modified());
  ASSERT_TRUE(again.SaveToFile(Dir + "kopia.kw3"));
  EXPECT_EQ(TDokLoader::ReadKw3(Dir + "kopia.kw3"), entry);

  // The blob: zlib with the short prolog; the same bytes after a reopen.
  const QByteArray blob = again.SaveToBlob();
  EXPECT_EQ(static_cast<unsigned char>(blob[0]), 0x78);
  QBuffer buf;
  buf.setData(blob);
  EXPECT_TRUE(
      again.OpenXmlFromStream(buf).startsWith(QString::fromLatin1(TDokLoader::ShortProlog())));
  again.OpenFromStream(blob);
  EXPECT_EQ(TDokLoader::ZlibInflate(again.SaveToBlob()), TDokLoader::ZlibInflate(blob));
  // A given text is stored exactly, without a prolog.
  EXPECT_EQ(TDokLoader::ZlibInflate(again.SaveToBlob(false, QStringLiteral("<a>ż</a>"))),
            QByteArray("<a>\xC5\xBC</a>"));
  QBuffer out;
  again.SaveToStream(out);
  EXPECT_EQ(out.pos(), 0);
  EXPECT_EQ(out.data(), blob);

  // The older generation's blob: six bytes, then raw deflate.
  const QByteArray xml = TDokLoader::ZlibInflate(DokBlob(30, QStringLiteral("stary")));
  QBuffer old;
  old.setData(QByteArray("\x01\x02\x03\x04\x05\x06", 6) + RawDeflate(xml));
  Loader.OpenFromDbfStyleStream(old);
  EXPECT_EQ(Loader.Dok()->Numer(), u"stary");
}

TEST_F(DokLoaderTest, BadInputsKeepThePreviousDocument)
{
  Loader.OpenFromStream(DokBlob(501, QStringLiteral("poprzedni")));
  TDokument *previous = Loader.Dok();
  auto body = [](const QString &root) {
    return TDokLoader::ShortProlog() + root.toUtf8() +
           "\r\n  <Wersja>3002</Wersja>\r\n</KwotixDokument>\r\n";
  };
  const QString one = "Archiwum zip powinno zawierać dokładnie jeden plik.";
  const QString noRoot = "Nieprawidłowy dokument lub nieokreślony typ dokumentu.";
  struct Case
  {
    const char *what;
    std::function<void()> open;
    QString message;
  } cases[] = {
      {"not a zip", [&] { Loader.OpenFromFile(Write("a.kw3", "to nie jest zip")); },
       "Nie można otworzyć pliku archiwum zip. Nieprawidłowy format danych."},
      {"no entry",
       [&] {
         Loader.OpenFromFile(Write("b.kw3", QByteArray("PK\x05\x06", 4) + QByteArray(18, 0)));
       },
       one},
      {"two entries",
       [&] {
         const QByteArray x = TDokLoader::ZlibInflate(DokBlob(501, "x"));
         Loader.OpenFromFile(Write("c.kw3", ZipOf({{"a.xml", x}, {"b.xml", x}})));
       },
       one},
      {"root without attributes",
       [&] {
         Loader.OpenFromFile(Write("d.kw3", ZipOf({{"d.xml", body("<KwotixDokument>")}})));
       },
       noRoot},
      {"empty type",
       [&] { Loader.OpenFromStream(TDokLoader::ZlibCompress(body("<KwotixDokument typ=\"\">"))); },
       "Nieokreślony typ dokumentu."},
      {"missing type",
       [&] {
         Loader.OpenFromStream(TDokLoader::ZlibCompress(body("<KwotixDokument wersja=\"3002\">")));
       },
       "Nieokreślony typ dokumentu."},
      {"type not a number",
       [&] {
         Loader.OpenFromStream(TDokLoader::ZlibCompress(body("<KwotixDokument typ=\"abc\">")));
       },
       "Nieprawidłowy typ dokumentu."},
      {"type 0",
       [&] { Loader.OpenFromStream(TDokLoader::ZlibCompress(body("<KwotixDokument typ=\"0\">"))); },
       noRoot},
      {"other root",
       [&] { Loader.OpenFromStream(TDokLoader::ZlibCompress("<Faktura typ=\"501\"/>")); }, noRoot},
      {"empty blob", [&] { Loader.OpenFromStream(QByteArray()); },
       "Pusty łańcuch danych. Nie można odczytać danych. Prawdopodobnie dokument nie został "
       "prawidłowo wystawiony."},
      {"missing file", [&] { Loader.OpenFromFile(Dir + "brak.kw3"); }, {}},
      {"corrupt blob", [&] { Loader.OpenFromStream(QByteArray("\x78\x9c garbage", 10)); },
       "Błąd dekompresji danych: dane są uszkodzone."},
      {"no zlib stream", [&] { Loader.OpenFromStream(QByteArray("garbage")); },
       "Błąd dekompresji danych: dane są uszkodzone."},
      {"cut short",
       [&] {
         Loader.OpenFromStream(
             TDokLoader::ZlibCompress(body("<KwotixDokument typ=\"501\">")).left(12));
       },
       "Błąd dekompresji danych: dane są niekompletne."},
      {"too big once inflated",
       [&] {
         Loader.OpenFromStream(
             TDokLoader::ZlibCompress(QByteArray(TDokLoader::MaxDokSize + 1, ' ')));
       },
       "Dokument jest zbyt duży (ponad 64 MB) i nie zostanie otwarty."},
  };
  for (const Case &c : cases) {
    const QString msg = Error(c.open);
    EXPECT_NE(msg, u"no error") << c.what;
    if (!c.message.isEmpty()) {
      EXPECT_EQ(msg, c.message) << c.what;
    }
    EXPECT_EQ(Loader.Dok(), previous) << c.what;
    EXPECT_EQ(Loader.Dok()->Numer(), u"poprzedni") << c.what;
  }
  // zlib's English reaches the program log only.
  EXPECT_TRUE(AppLog().Lines().join(u'\n').contains("zlib: incorrect header check"));
  // The older root opens like the current one; the entry name does not matter.
  QByteArray older = TDokLoader::ZlibInflate(DokBlob(501, "F2"));
  older.replace("KwotixDokument", "Kwotix2Dokument");
  Loader.OpenFromFile(Write("e.kw3", ZipOf({{"inna nazwa.xml", older}})));
  EXPECT_EQ(Loader.Dok()->Numer(), u"F2");
  EXPECT_EQ(Loader.Dok()->DokTyp(), 501);
}

// A small file whose zip headers claim a 100-byte entry that inflates past
// the cap: only the read loop can tell, and it stops at the cap.
TEST_F(DokLoaderTest, AnEntryInflatingPastTheCapIsRefused)
{
  // 65 MB of blanks: one megabyte deflated once, its independent block
  // repeated, then the closing block.
  const QByteArray mb(1024 * 1024, ' ');
  const int mbs = int(TDokLoader::MaxDokSize / mb.size()) + 1;
  QByteArray block(64 * 1024, 0), last(64, 0);
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(mb.constData()));
  zs.avail_in = uInt(mb.size());
  zs.next_out = reinterpret_cast<Bytef *>(block.data());
  zs.avail_out = uInt(block.size());
  ASSERT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
  block.resize(block.size() - qsizetype(zs.avail_out));
  zs.next_out = reinterpret_cast<Bytef *>(last.data());
  zs.avail_out = uInt(last.size());
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  last.resize(last.size() - qsizetype(zs.avail_out));
  deflateEnd(&zs);
  QByteArray packed = block.repeated(mbs) + last;
  uLong crc = crc32(0, nullptr, 0);
  for (int i = 0; i < mbs; ++i)
    crc = crc32(crc, reinterpret_cast<const Bytef *>(mb.constData()), uInt(mb.size()));
  const QByteArray name = "d.xml";
  const uint32_t claimed = 100;
  QByteArray zip;
  const auto u16 = [&](uint32_t v) {
    zip.append(char(v & 0xff));
    zip.append(char((v >> 8) & 0xff));
  };
  const auto u32 = [&](uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
  };
  // The fields both headers share: version, flags, deflate, time, date
  // (1980-01-01), CRC, sizes, name length.
  const auto common = [&] {
    u16(20), u16(0), u16(8), u16(0), u16(0x21);
    u32(uint32_t(crc)), u32(uint32_t(packed.size())), u32(claimed);
    u16(uint32_t(name.size()));
  };
  u32(0x04034b50);
  common();
  u16(0); // no extra field
  zip += name;
  zip += packed;
  const uint32_t cdOffset = uint32_t(zip.size());
  u32(0x02014b50);
  u16(20); // made by
  common();
  u16(0), u16(0), u16(0), u16(0), u32(0), u32(0); // extra, comment, disk, attributes, offset
  zip += name;
  const uint32_t cdSize = uint32_t(zip.size()) - cdOffset;
  u32(0x06054b50);
  u16(0), u16(0), u16(1), u16(1), u32(cdSize), u32(cdOffset), u16(0);
  ASSERT_LT(zip.size(), 200 * 1024);

  Loader.OpenFromStream(DokBlob(501, QStringLiteral("poprzedni")));
  const QString file = Write("bomba.kw3", zip);
  EXPECT_EQ(Error([&] { Loader.OpenFromFile(file); }),
            "Dokument jest zbyt duży (ponad 64 MB) i nie zostanie otwarty.");
  EXPECT_EQ(Loader.Dok()->Numer(), u"poprzedni");
}

TEST_F(DokLoaderTest, OnlyPlainFilesAreRead)
{
  // A file name handed over from outside may name a FIFO, a folder or a
  // device: none of them may leave the program waiting on it or reading it.
  const QString fifo = Dir + "fifo.kw3";
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QDir(Dir).mkdir("folder.kw3");
  const std::pair<QString, QString> cases[] = {
      {fifo, "potok (FIFO)"}, {Dir + "folder.kw3", "folder"}, {QString("/dev/zero"), "urządzenie"}};
  for (const auto &[path, kind] : cases) {
    auto read =
        std::async(std::launch::async, [&] { return Error([&] { TDokLoader::ReadKw3(path); }); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << S(path) << " is still being read";
      // A writer that goes away at once lets the blocked reader go on.
      ::close(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_EQ(read.get(), "Nie można odczytać pliku " + path + ": pod tą nazwą jest " + kind +
                              ", a nie zwykły plik.")
        << S(path);
  }
  // A socket and a loop of links are named in Polish too.
  kwtest::NonRegularFiles other(Dir.toStdString(), "inne", ".kw3");
  const QString socket = QString::fromStdString(other.List[2].Path.string());
  EXPECT_EQ(Error([&] { TDokLoader::ReadKw3(socket); }),
            "Nie można odczytać pliku " + socket +
                ": pod tą nazwą jest gniazdo, a nie zwykły plik.");
  QFile::link(Dir + "petla-b.kw3", Dir + "petla-a.kw3");
  QFile::link(Dir + "petla-a.kw3", Dir + "petla-b.kw3");
  EXPECT_EQ(Error([&] { TDokLoader::ReadKw3(Dir + "petla-a.kw3"); }),
            "Nie można odczytać pliku " + Dir +
                "petla-a.kw3: Dowiązania symboliczne tworzą pętlę.");
}

TEST_F(DokLoaderTest, SavingReplacesFilesOnlyWhenAllowed)
{
  Loader.OpenFromStream(DokBlob(501, QStringLiteral("F1")));
  const QString other = Write("inny.kw3", "cudzy plik");
  QStringList asked;
  bool answer = false;
  Loader.OnConfirmOverwrite = [&](const QString &q) {
    asked << q;
    return answer;
  };
  EXPECT_FALSE(Loader.SaveToFile(other));
  EXPECT_EQ(kwtest::ReadFile(S(other)), "cudzy plik");
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0],
            "Plik \"" + other + "\"\r\njuż istnieje. Czy chcesz zastąpić istniejący plik?");
  answer = true;
  EXPECT_TRUE(Loader.SaveToFile(other));
  EXPECT_TRUE(TDokLoader::ReadKw3(other).contains("<Numer"));
  // The document's own file is replaced without a question, also by an empty name.
  EXPECT_TRUE(Loader.SaveToFile(other));
  EXPECT_TRUE(Loader.SaveToFile());
  EXPECT_EQ(asked.size(), 2);

  // A failed write leaves the target and no temporary file behind.
  const QString msg = Error([&] { Loader.SaveToFile(Dir + "brak/plik.kw3"); });
  EXPECT_EQ(msg, "Wystąpił błąd podczas zapisywania pliku. Treść błędu:\r\nFolder \"" + Dir +
                     "brak\" nie istnieje.")
      << S(msg);
  // A name that is no file: told in Polish too.
  const QString dev = Error([&] { Loader.SaveToFile(Dir); });
  EXPECT_TRUE(dev.contains("Pod tą nazwą istnieje folder")) << S(dev);
  EXPECT_EQ(asked.size(), 2) << "refused before the question about replacing it";
  EXPECT_EQ(Loader.Dok()->FileName(), other);
  EXPECT_EQ(QDir(Dir).entryList(QDir::Files), QStringList{"inny.kw3"});
}

// A user's file keeps its mode and a link to it stays, the file it names
// written; what is no regular file is refused before the question about
// replacing it, and left as it is with nothing beside it.
TEST_F(DokLoaderTest, SavingReplacesOnlyRegularFilesKeepingTheirMode)
{
  Loader.OpenFromStream(DokBlob(501, QStringLiteral("F1")));
  QStringList asked;
  Loader.OnConfirmOverwrite = [&](const QString &q) {
    asked << q;
    return true;
  };
  const QString own = Write("own.kw3", "stary"), target = Write("target.kw3", "stary");
  ::chmod(QFile::encodeName(own).constData(), 0600);
  ::chmod(QFile::encodeName(target).constData(), 0640);
  ASSERT_TRUE(QFile::link("target.kw3", Dir + "link.kw3"));
  using P = std::filesystem::perms;
  const struct
  {
    QString Saved, Written;
    std::filesystem::perms Mode;
  } replaced[] = {
      {own, own, P::owner_read | P::owner_write},
      {Dir + "link.kw3", target, P::owner_read | P::owner_write | P::group_read},
  };
  for (const auto &c : replaced) {
    SCOPED_TRACE(S(c.Saved));
    EXPECT_TRUE(Loader.SaveToFile(c.Saved));
    EXPECT_TRUE(TDokLoader::ReadKw3(c.Written).contains("<Numer"));
    EXPECT_EQ(std::filesystem::status(S(c.Written)).permissions(), c.Mode);
  }
  EXPECT_EQ(QFileInfo(Dir + "link.kw3").symLinkTarget(), target);
  EXPECT_EQ(asked.size(), 2);

  kwtest::NonRegularFiles special(Tmp.path(), "doc", ".kw3");
  const QStringList before =
      QDir(Dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  const QString shown = Loader.Dok()->FileName();
  for (const kwtest::NonRegularFile &c : special.List) {
    SCOPED_TRACE(c.What);
    const QString name = QString::fromStdString(c.Path.string());
    const QString kind = c.Kind == S_IFIFO    ? "potok (FIFO)"
                         : c.Kind == S_IFSOCK ? "gniazdo"
                                              : "urządzenie";
    EXPECT_EQ(Error([&] { Loader.SaveToFile(name); }),
              "Wystąpił błąd podczas zapisywania pliku. Treść błędu:\r\nNie można zapisać pliku " +
                  name + ": pod tą nazwą jest " + kind +
                  ", a nie zwykły plik. Pozostaje bez zmian.");
    // Fatal: the device comes only after the refusal is seen.
    ASSERT_EQ(std::filesystem::status(c.Path).type(), c.Type);
    EXPECT_EQ(asked.size(), 2) << "no question for what cannot be replaced";
    EXPECT_EQ(QDir(Dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(Loader.Dok()->FileName(), shown);
  }
}

} // namespace

namespace {

TEST(DokLoaderRules, SimilarDocumentTypesAndDates)
{
  struct Case
  {
    int32_t source, asked, result;
  } cases[] = {{30, 0, 501}, {22, 0, 501},  {31, 0, 502},  {32, 0, 505},
               {35, 0, 504}, {602, 0, 602}, {501, 0, 501}, {30, 550, 550}};
  for (const Case &c : cases)
    EXPECT_EQ(TDokLoader::SimilarDokTyp(c.source, c.asked), c.result) << c.source;

  const auto d =
      TDokLoader::SimilarDates(QDate(2024, 3, 10), QDate(2024, 1, 31), QDate(2024, 1, 30),
                               QDate(2024, 2, 14), false, QDate(2024, 1, 30));
  EXPECT_EQ(d.DataWyst, QDate(2024, 3, 10));
  EXPECT_EQ(d.DataSprz, QDate(2024, 3, 9));
  EXPECT_EQ(d.Termin, QDate(2024, 3, 24));
  EXPECT_EQ(d.DataSprzKonc, QDate(2024, 3, 9));
  const auto c = TDokLoader::SimilarDates(QDate(2024, 3, 10), QDate(2024, 1, 31), QDate(2024, 1, 1),
                                          QDate(), true, QDate(2024, 1, 31));
  EXPECT_FALSE(c.Termin.isValid());
  EXPECT_EQ(c.DataSprz, QDate(2024, 2, 9));
  EXPECT_EQ(c.DataSprzKonc, QDate(2024, 3, 10));

  for (int32_t legacy : {20, 22, 30, 31, 32, 34, 35, 220, 230, 231, 232, 233, 235})
    EXPECT_THROW(TDokLoader::CheckNewDokTyp(legacy), EDocumentError) << legacy;
  try {
    TDokLoader::CheckNewDokTyp(30);
  } catch (const EDocumentError &e) {
    EXPECT_EQ(e.Message(), "Typ dokumentu niedozwolony: " + DokTypeName(30));
  }
  EXPECT_NO_THROW(TDokLoader::CheckNewDokTyp(501));
  EXPECT_NO_THROW(TDokLoader::CheckNewDokTyp(21));
}

// A sent e-invoice gets its QR picture once, through the console's task,
// only when something shows it: reading the document makes none. The
// picture is named after the SHA-256 of the link (worked by sha256sum) and
// taken by every later showing, in this loader or another.
TEST(DokLoaderPictures, SentInvoicesGetTheirQRPictureOnce)
{
  kwtest::ScopedHome home;
  PathTool().RefreshPaths();
  SetLangTexts(0);
  auto blob = [](int32_t typ, bool sent, const char *hash = "aGFzaA") {
    auto d = CreateDokOfClass(*DokTypeClass(typ));
    d->Clear();
    auto *k = dynamic_cast<TDokKSeFBase *>(d.get());
    k->Sprzedawca().SetNIP("5260250274");
    k->SetNumer("FV 7/2026");
    k->SetDataWyst(QDate(2026, 3, 4)); // taken by KSeF two days later
    if (sent) {
      k->SetInvoicingDate(QDateTime(QDate(2026, 3, 6), QTime(10, 0)));
      k->SetInvoiceHash(QString::fromLatin1(hash));
    }
    return TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d->SaveToString().toUtf8());
  };
  QStringList made;
  bool produce = true;
  const auto maker = [&](const QString &text, const QString &file) {
    made << text;
    if (produce) {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("\x89PNG");
    }
  };
  TDokLoader l;
  l.OnMakeQRCode = maker;
  l.OpenFromStream(blob(501, true));
  auto *k = dynamic_cast<TDokKSeFBase *>(l.Dok());
  EXPECT_TRUE(made.isEmpty()) << "a read shows nothing";
  EXPECT_TRUE(k->QRCode1File().isEmpty());
  const QString img = PathTool().LocalAppData() + "img";
  EXPECT_TRUE(QDir(img).entryList(QDir::Files).isEmpty());
  l.PreparePictures();
  ASSERT_EQ(made.size(), 1);
  const QString link = made[0];
  EXPECT_TRUE(link.endsWith("invoice/5260250274/04-03-2026/aGFzaA")) << S(link);
  const kwtest::ProcessResult sum = kwtest::RunProcess(
      {"sh", "-c", "printf %s \"$1\" | sha256sum | cut -c1-64", "sh", link.toStdString()});
  ASSERT_EQ(sum.ExitCode, 0);
  const QString file = img + "/qrcode-" + QString::fromStdString(sum.Output).trimmed() + ".png";
  EXPECT_EQ(k->QRCode1File(), file);
  EXPECT_FALSE(k->Modified());
  l.PreparePictures(); // the picture is there: not made again
  TDokLoader again;
  again.OnMakeQRCode = maker;
  again.OpenFromStream(blob(501, true));
  again.PreparePictures();
  EXPECT_EQ(made.size(), 1);
  EXPECT_EQ(dynamic_cast<TDokKSeFBase *>(again.Dok())->QRCode1File(), file);
  // Another invoice (one character of the hash apart) has its own picture.
  again.OpenFromStream(blob(501, true, "aGFzaB"));
  again.PreparePictures();
  ASSERT_EQ(made.size(), 2);
  EXPECT_NE(dynamic_cast<TDokKSeFBase *>(again.Dok())->QRCode1File(), file);
  EXPECT_EQ(QDir(img).entryList(QDir::Files).size(), 2);

  // A picture made 40 days ago and shown again today outlives the start-up
  // cleanup of pictures older than 30 days, which judges by the file's time.
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-40),
                              QFileDevice::FileModificationTime));
  }
  TDokLoader later;
  later.OnMakeQRCode = maker;
  later.OpenFromStream(blob(501, true));
  later.PreparePictures();
  EXPECT_EQ(made.size(), 2) << "taken, not made again";
  EXPECT_EQ(TPathTool::DeleteOldFiles(img, 30), 0);
  EXPECT_TRUE(QFileInfo::exists(file));

  // A picture that was not made leaves the name empty, also on failure, and
  // is told once for the document held (the callers ask again after the
  // open); the next open tries again.
  QStringList boxes;
  l.OnQRCodeMissing = [&](const QString &m) { boxes << m; };
  const QString told = "Nie udało się utworzyć kodu QR dokumentu FV 7/2026 (link do faktury w "
                       "KSeF). Wydruk, podgląd, PDF i wiadomość e-mail tego dokumentu nie będą "
                       "go zawierać; przy następnym otwarciu dokumentu program spróbuje ponownie.";
  produce = false;
  ASSERT_TRUE(QFile::remove(file));
  made.clear();
  l.OpenFromStream(blob(501, true));
  l.PreparePictures();
  EXPECT_EQ(made.size(), 1);
  EXPECT_TRUE(dynamic_cast<TDokKSeFBase *>(l.Dok())->QRCode1File().isEmpty());
  l.PreparePictures();
  EXPECT_EQ(made.size(), 1) << "not asked again for the same document";
  EXPECT_EQ(boxes, QStringList{told});
  l.OnMakeQRCode = [&](const QString &, const QString &) { throw Exception("brak programu"); };
  l.OpenFromStream(blob(501, true));
  l.PreparePictures();
  EXPECT_TRUE(dynamic_cast<TDokKSeFBase *>(l.Dok())->QRCode1File().isEmpty());
  l.PreparePictures();
  EXPECT_EQ(boxes, (QStringList{told, told + "\n\nPowód: brak programu"}));

  // Pro forma and not-sent invoices are not asked.
  l.OnMakeQRCode = [&](const QString &text, const QString &) { made << text; };
  l.OpenFromStream(blob(601, true));
  l.PreparePictures();
  l.OpenFromStream(blob(501, false));
  l.PreparePictures();
  EXPECT_EQ(made.size(), 1);
}

} // namespace
