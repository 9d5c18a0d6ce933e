/*
 * Turns documents into bytes and back, and holds the one document that is open. A zip file or a
 * compressed database blob is unpacked to XML, scanned once for its type and then read into an
 * object from CreateDok; saving runs the other way through WriteXml, then MakeKw3 or ZlibCompress.
 * Each opening method builds the new object completely before moving it into FDok, then clears the
 * stored-body and file-text fields and calls NoteShownPaid, which reads FDok and so has to come
 * last. Errors are raised as exceptions with Polish texts meant for the user.
 */
#include "docwindows/dokloader.h"

#include "core/appdatamodule.h"
#include "core/datetimeconv.h"
#include "core/dbmaincurrent.h"
#include "core/dbsettings.h"
#include "core/dbsettingsmanager.h"
#include "core/formatsettings.h"
#include "core/pathtool.h"
#include "core/settings.h"
#include "core/userfile.h"
#include "documents/dokksefbase.h"
#include "documents/dokproste.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/xmlparser.h"
#include "masterdata/formyplatn.h"
#include "shell/applog.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace {

const char *const ZipFormatError =
    "Nie można otworzyć pliku archiwum zip. Nieprawidłowy format danych.";

QString TooBig()
{
  return QStringLiteral("Dokument jest zbyt duży (ponad %1 MB) i nie zostanie otwarty.")
      .arg(TDokLoader::MaxDokSize / (1024 * 1024));
}

QString EmptyBlob()
{
  return QStringLiteral("Pusty łańcuch danych. Nie można odczytać danych. Prawdopodobnie dokument "
                        "nie został prawidłowo wystawiony.");
}

// Inflates a zlib (windowBits 15) or raw deflate (-15) stream in chunks.
QByteArray Inflate(const QByteArray &data, int windowBits)
{
  z_stream zs{};
  if (inflateInit2(&zs, windowBits) != Z_OK)
    throw Exception(QStringLiteral("Błąd dekompresji danych: nie można zainicjować zlib."));
  zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
  zs.avail_in = static_cast<uInt>(data.size());
  QByteArray out;
  char chunk[10240];
  int rc = Z_OK;
  // Goes on while input is left or the last chunk came out full, because zlib may then still hold
  // output: after exactly 10240 bytes one more round is needed even with no input left. Bytes
  // after the end of the stream are ignored.
  do {
    zs.next_out = reinterpret_cast<Bytef *>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      // zlib's own words are English: they go to the program log, the user
      // reads what is wrong with the data.
      if (zs.msg)
        LogInfo(QStringLiteral("TDokLoader"),
                QStringLiteral("zlib: ") + QString::fromLatin1(zs.msg));
      inflateEnd(&zs);
      throw Exception(QStringLiteral("Błąd dekompresji danych: %1")
                          .arg(rc == Z_MEM_ERROR   ? QStringLiteral("zabrakło pamięci.")
                               : rc == Z_BUF_ERROR ? QStringLiteral("dane są niekompletne.")
                                                   : QStringLiteral("dane są uszkodzone.")));
    }
    out.append(chunk, static_cast<qsizetype>(sizeof chunk - zs.avail_out));
    // Checked after every chunk, so a small input that expands enormously is stopped at most one
    // chunk past the limit.
    if (out.size() > TDokLoader::MaxDokSize) {
      inflateEnd(&zs);
      throw Exception(TooBig());
    }
  } while (rc != Z_STREAM_END && (zs.avail_in > 0 || zs.avail_out == 0));
  inflateEnd(&zs);
  // The input ran out before the stream's end mark; the part read so far is dropped, not returned.
  if (rc != Z_STREAM_END)
    throw Exception(QStringLiteral("Błąd dekompresji danych: dane są niekompletne."));
  return out;
}

QByteArray ReadAll(QIODevice &dev)
{
  if (!dev.isOpen() && !dev.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Nie można odczytać danych: %1").arg(dev.errorString()));
  // Reads from the start wherever the device stood, and leaves it open afterwards.
  dev.seek(0);
  // One byte more than allowed is asked for, which tells a document of exactly the limit from a
  // longer one without reading the rest.
  QByteArray b = dev.read(TDokLoader::MaxDokSize + 1);
  if (b.size() > TDokLoader::MaxDokSize)
    throw Exception(TooBig());
  return b;
}

QString LibzipError(zip_error_t *err)
{
  return QString::fromUtf8(zip_error_strerror(err));
}

} // namespace

const QByteArray &TDokLoader::ShortProlog()
{
  static const QByteArray p("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n");
  return p;
}

const QByteArray &TDokLoader::LongProlog()
{
  // The type declaration of the older generation's document; it describes
  // that root and is never used to validate.
  static const QByteArray p = [] {
    // The order of these names becomes the order of child elements in the declaration, so it is
    // part of the written text.
    const QStringList root = {
        "GUID",     "Wersja",      "DokTyp",     "DokJezyk",  "Numer",           "OdCenBrutto",
        "Waluta",   "MiejsceWyst", "DataWyst",   "DataSprz",  "DataSprzKonc",    "SprzCiagla",
        "FormaPl1", "FormaPl2",    "TerminPl",   "Zaplacono", "ZaplaconoCalosc", "Wystawil",
        "Odebral",  "Uwagi",       "StalaUwaga", "JestMP",    "Nabywca",         "Sprzedawca"};
    const QStringList towar = {"Tow_Nazwa1",    "Tow_Nazwa2", "Tow_PKWIU", "Tow_JM1",
                               "Tow_JM2",       "Tow_Ilosc",  "Tow_Cena",  "Tow_JestBrutto",
                               "Tow_StawkaVAT", "Tow_Rabat"};
    const QStringList nab = {"Nazwa", "Adres", "NIP", "Rabat"};
    const QStringList sprz = {"Nazwa", "Adres", "NIP", "InfoText"};
    const QString nl = QStringLiteral("\r\n");
    QString s = QString::fromLatin1(ShortProlog());
    s += "<!-- Dokument programu Kwotix 2 -->" + nl;
    s += "<!DOCTYPE Kwotix2Dokument [" + nl;
    s += "  <!ELEMENT Kwotix2Dokument (" + root.join(", ") + ", Towar*, ByloTowar*)>" + nl;
    s += "  <!ATTLIST Kwotix2Dokument" + nl;
    for (const char *a : {"wersja", "typ", "dokid", "wydrukowany"})
      s += QStringLiteral("    %1 CDATA #IMPLIED").arg(QLatin1String(a)) + nl;
    // Drops the last line break, so that the closing bracket follows the last attribute directly.
    s.chop(2);
    s += ">" + nl;
    s += "  <!ELEMENT Nabywca (" + nab.join(", ") + ")>" + nl;
    s += "  <!ELEMENT Sprzedawca (" + sprz.join(", ") + ")>" + nl;
    s += "  <!ELEMENT Towar (" + towar.join(", ") + ")>" + nl;
    s += "  <!ELEMENT ByloTowar (" + towar.join(", ") + ", Tow_Deleted, Tow_Changed)>" + nl;
    // Elements that hold plain text. Nabywca and Sprzedawca are left out because they were
    // declared above with children, and an element may be declared only once.
    QStringList plain;
    for (const QString &n : root)
      if (n != "Nabywca" && n != "Sprzedawca")
        plain << n;
    plain << "Nazwa"
          << "Adres"
          << "NIP"
          << "Rabat"
          << "InfoText" << towar << "Tow_Deleted"
          << "Tow_Changed";
    for (const QString &n : plain)
      s += "  <!ELEMENT " + n + " (#PCDATA)>" + nl;
    s += "  <!ATTLIST DokTyp numer CDATA #REQUIRED>" + nl;
    s += "  <!ATTLIST DokJezyk numer CDATA #IMPLIED>" + nl;
    s += "  <!ATTLIST Numer manual CDATA #IMPLIED>" + nl;
    s += "  <!ATTLIST Waluta kurs CDATA #IMPLIED>" + nl;
    s += "  <!ATTLIST Nabywca nabid CDATA #IMPLIED>" + nl;
    s += "  <!ATTLIST Towar towid CDATA #IMPLIED>" + nl;
    s += "  <!ATTLIST ByloTowar towid CDATA #IMPLIED>" + nl;
    s += "]>" + nl + nl;
    return s.toLatin1();
  }();
  return p;
}

QByteArray TDokLoader::ZlibCompress(const QByteArray &data)
{
  // One deflate state kept for the thread: setting it up costs more than
  // compressing a document.
  struct TDeflater
  {
    z_stream Zs{};
    bool Ok = deflateInit(&Zs, Z_DEFAULT_COMPRESSION) == Z_OK;
    ~TDeflater()
    {
      if (Ok)
        deflateEnd(&Zs);
    }
  };
  thread_local TDeflater d;
  // The reset makes the kept state ready for a new stream, even after a call that failed halfway,
  // and sets total_out back to zero, which the final resize relies on.
  if (!d.Ok || deflateReset(&d.Zs) != Z_OK)
    throw Exception(QStringLiteral("Błąd kompresji danych dokumentu."));
  // deflateBound gives the largest size the result can have, so one deflate call with Z_FINISH
  // must reach the stream's end; any other result is an error, not a request for more room.
  QByteArray out(static_cast<qsizetype>(deflateBound(&d.Zs, static_cast<uLong>(data.size()))),
                 Qt::Uninitialized);
  d.Zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
  d.Zs.avail_in = static_cast<uInt>(data.size());
  d.Zs.next_out = reinterpret_cast<Bytef *>(out.data());
  d.Zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&d.Zs, Z_FINISH) != Z_STREAM_END)
    throw Exception(QStringLiteral("Błąd kompresji danych dokumentu."));
  out.resize(static_cast<qsizetype>(d.Zs.total_out));
  return out;
}

QByteArray TDokLoader::ZlibInflate(const QByteArray &data)
{
  return Inflate(data, 15);
}
QByteArray TDokLoader::RawInflate(const QByteArray &data)
{
  // The negative window size tells zlib to expect no header and no checksum, so damage shows only
  // where the deflate data itself stops making sense.
  return Inflate(data, -15);
}

QByteArray TDokLoader::ReadKw3(const QString &aFileName)
{
  // Read without waiting and only when it is a plain file: a FIFO or a
  // device handed over by a macro must not stall the program.
  if (const QFileInfo fi(aFileName); fi.isFile() && fi.size() > MaxDokSize)
    throw Exception(TooBig());
  const QByteArray bytes = ReadUserFile(aFileName, MaxDokSize);
  zip_error_t err;
  zip_error_init(&err);
  // libzip reads straight from this buffer and does not free it (the 0), so bytes must outlive the
  // archive. It is declared before the closer and therefore destroyed after it.
  zip_source_t *src = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &err);
  if (!src)
    throw Exception(QString::fromUtf8(ZipFormatError));
  zip_t *za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) {
    // When opening fails the source still belongs to the caller; when it succeeds the archive owns
    // it and frees it on discard.
    zip_source_free(src);
    zip_error_fini(&err);
    throw Exception(QString::fromUtf8(ZipFormatError));
  }
  struct Closer
  {
    zip_t *z;
    // Closes the archive without writing, on the normal way out and on each exception below. The
    // entry itself is closed by hand first.
    ~Closer() { zip_discard(z); }
  } closer{za};
  if (zip_get_num_entries(za, 0) != 1)
    throw Exception(QStringLiteral("Archiwum zip powinno zawierać dokładnie jeden plik."));
  // The entry is read by its index; its stored name is never used as a path.
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, 0, 0, &st) != 0)
    throw Exception(QString::fromUtf8(ZipFormatError));
  // Refuses early by the size the archive declares. That figure need not be present or true, so
  // the loop below counts the bytes really unpacked as well.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > static_cast<zip_uint64_t>(MaxDokSize))
    throw Exception(TooBig());
  zip_file_t *zf = zip_fopen_index(za, 0, 0);
  if (!zf)
    throw Exception(QStringLiteral("Nie można odczytać pliku z archiwum zip: %1")
                        .arg(QString::fromUtf8(zip_strerror(za))));
  QByteArray out;
  char chunk[10240];
  while (true) {
    const zip_int64_t n = zip_fread(zf, chunk, sizeof chunk);
    if (n < 0) {
      const QString msg = QString::fromUtf8(zip_file_strerror(zf));
      zip_fclose(zf);
      throw Exception(QStringLiteral("Nie można odczytać pliku z archiwum zip: %1").arg(msg));
    }
    if (n == 0)
      break;
    out.append(chunk, static_cast<qsizetype>(n));
    if (out.size() > MaxDokSize) {
      zip_fclose(zf);
      throw Exception(TooBig());
    }
  }
  zip_fclose(zf);
  return out;
}

QByteArray TDokLoader::MakeKw3(const QString &EntryName, const QByteArray &Content)
{
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t *mem = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!mem)
    throw Exception(QStringLiteral("Nie można utworzyć archiwum zip: %1").arg(LibzipError(&err)));
  // Closing the archive gives up one reference to the memory source. This extra one keeps the
  // finished bytes alive so they can be read back below, and MemFree releases it at the end.
  zip_source_keep(mem);
  struct MemFree
  {
    zip_source_t *s;
    ~MemFree() { zip_source_free(s); }
  } memFree{mem};
  zip_t *za = zip_open_from_source(mem, ZIP_TRUNCATE, &err);
  if (!za)
    throw Exception(QStringLiteral("Nie można utworzyć archiwum zip: %1").arg(LibzipError(&err)));
  // Content is not copied here; it is read when zip_close compresses it, so it must stay unchanged
  // until then.
  zip_source_t *data = zip_source_buffer(za, Content.constData(), Content.size(), 0);
  const QByteArray name = EntryName.toUtf8();
  const zip_int64_t idx =
      data ? zip_file_add(za, name.constData(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
  if (idx < 0 ||
      zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 9) != 0) {
    // The text belongs to the archive, so it is copied before the archive is discarded.
    const QString msg = QString::fromUtf8(zip_strerror(za));
    // A successful zip_file_add hands the data source to the archive, which then frees it. It is
    // freed here only if adding failed; freeing it after a failed compression setting would free
    // it twice.
    if (data && idx < 0)
      zip_source_free(data);
    zip_discard(za);
    throw Exception(QStringLiteral("Nie można utworzyć archiwum zip: %1").arg(msg));
  }
  // The compression and the writing into mem happen here. On failure the archive stays open and
  // has to be discarded.
  if (zip_close(za) != 0) {
    const QString msg = QString::fromUtf8(zip_strerror(za));
    zip_discard(za);
    throw Exception(QStringLiteral("Nie można utworzyć archiwum zip: %1").arg(msg));
  }
  QByteArray out;
  if (zip_source_open(mem) != 0)
    throw Exception(QStringLiteral("Nie można utworzyć archiwum zip."));
  char chunk[10240];
  zip_int64_t n;
  // Ends with n at 0 when everything was read, or below 0 on an error, which is told apart after
  // the source is closed.
  while ((n = zip_source_read(mem, chunk, sizeof chunk)) > 0)
    out.append(chunk, static_cast<qsizetype>(n));
  zip_source_close(mem);
  if (n < 0 || out.isEmpty())
    throw Exception(QStringLiteral("Nie można utworzyć archiwum zip."));
  return out;
}

int32_t TDokLoader::SimilarDokTyp(int32_t SourceTyp, int32_t DokTyp)
{
  // A type asked for by the caller wins. Only 0, "the same type", is translated: source 32 with 0
  // gives 505, source 32 with 502 gives 502, and a type not listed below stays as it is.
  if (DokTyp != 0)
    return DokTyp;
  switch (SourceTyp) {
  case 22:
  case 30:
    return 501;
  case 31:
    return 502;
  case 32:
    return 505;
  case 35:
    return 504;
  default:
    return SourceTyp;
  }
}

TDokLoader::TSimilarDates TDokLoader::SimilarDates(const QDate &Today, const QDate &SrcWyst,
                                                   const QDate &SrcSprz, const QDate &SrcTermin,
                                                   bool SprzedazCiagla, const QDate &SrcSprzKonc)
{
  TSimilarDates d;
  d.DataWyst = Today;
  // Every date moves with the issue date, and stays one a document holds.
  const auto moved = [&](const QDate &Src, const QString &Field) {
    // The distance is signed. With a source issued on 10 March, due on 24 March and sold on 7
    // March, a copy made on 2 June is due on 16 June and sold on 30 May. An invalid source date
    // counts as 0 days away.
    const QDate r = kwdt::DocDateAfter(Today, SrcWyst.daysTo(Src));
    // A date that cannot be moved stops the whole copy, with the field's name in the message,
    // instead of leaving a document with a gap.
    if (!r.isValid())
      throw Exception(kwdt::DocDatePastText(Field));
    return r;
  };
  // A source without a term gives a copy without one; it does not become due at once.
  d.Termin = SrcTermin.isValid() ? moved(SrcTermin, QStringLiteral("Termin płatności")) : QDate();
  d.DataSprz = moved(SrcSprz, QStringLiteral("Data sprzedaży"));
  // Without continuous sale the end of the period equals the sale date, whatever end date the
  // source carried.
  d.DataSprzKonc =
      SprzedazCiagla ? moved(SrcSprzKonc, QStringLiteral("Data sprzedaży do")) : d.DataSprz;
  return d;
}

void TDokLoader::CheckNewDokTyp(int32_t DokTyp)
{
  // The same numbers as in doklist::IsLegacyDokTyp, so the two have to change together. The check
  // is made for new documents; reading a stored one of these types does not pass through here.
  static const int32_t legacy[] = {20, 22, 30, 31, 32, 34, 35, 220, 230, 231, 232, 233, 235};
  for (int32_t t : legacy)
    if (t == DokTyp)
      throw EDocumentError(QStringLiteral("Typ dokumentu niedozwolony: ") + DokTypeName(DokTyp));
}

TDokLoader::TKursEvent &TDokLoader::DefaultAskKurs()
{
  // Handed out by reference, so the program can set the handler in one place and loaders take it
  // when they are constructed.
  static TKursEvent e;
  return e;
}

TDokLoader::TQRCodeEvent &TDokLoader::DefaultMakeQRCode()
{
  static TQRCodeEvent e;
  return e;
}

TDokLoader::TDokLoader() : OnAskKurs(DefaultAskKurs()), OnMakeQRCode(DefaultMakeQRCode())
{
  // CreateDok makes its objects through this function, so replacing it changes the classes used
  // for new, similar and loaded documents alike. It raises on an unknown type and does not return
  // null.
  DokFactory = [](int32_t DokTyp) -> std::unique_ptr<TDokument> {
    const TDokClass *cls = DokTypeClass(DokTyp);
    if (!cls)
      throw EDocumentError(QStringLiteral("Nieprawidłowy typ dokumentu."));
    return CreateDokOfClass(*cls);
  };
}

TDokLoader::~TDokLoader() = default;

namespace {

// A database setting, or a default when the database holds no such key.
struct TDbMainValues
{
  // As stored now: another workstation may have changed the firm's settings.
  TDBSettings *Db = CurrentDbMain();
  // A key that exists but is empty counts as missing, so the default applies; so does having no
  // database at all.
  bool Has(const QString &n) const { return Db && Db->Exists(n) && !Db->IsEmpty(n); }
  QString Str(const QString &n, const QString &def = {}) const
  {
    return Has(n) ? Db->GetString(n) : def;
  }
  int Int(const QString &n, int def = 0) const { return Has(n) ? Db->GetInteger(n) : def; }
  bool Bool(const QString &n, bool def = false) const { return Has(n) ? Db->GetBoolean(n) : def; }
};

// The provisional number of a scheme (or of the type's first scheme).
void TakeTempNumer(TDokument &d, int32_t schemeId)
{
  if (TAppDataModule *app = AppDataModule())
    ProposeTempNumer(*app, d, schemeId, QDateTime::currentDateTime());
}

} // namespace

void ProposeTempNumer(TAppDataModule &App, TDokument &d, int32_t SchemeId, const QDateTime &When)
{
  // The scheme id goes in as a wish and is read back after the call, as the number may come from
  // another scheme.
  qint64 id = SchemeId;
  int num = -1, size = 0;
  QString prefix, sufix;
  const QString numer = App.GetTempNumer(d.DokTyp(), When, id, num, size, prefix, sufix);
  // Without a proposal the document keeps its number and scheme untouched. Otherwise the text and
  // its parts are set together, so they describe one number.
  if (numer.isEmpty())
    return;
  d.SetNumer(numer);
  d.SetNumerId(static_cast<int32_t>(id));
  d.SetNum_num(num);
  d.SetNum_size(size);
  d.SetNum_prefix(prefix);
  d.SetNum_sufix(sufix);
}

void TakeFormaPl2(TDokSprzedazy &Dok)
{
  // Fills a gap only: a second payment form that is already there stays, and without a connected
  // database nothing is looked up.
  if (Dok.Jezyk() <= 0 || !Dok.FormaPl(2).isEmpty() || !AppDataModule() ||
      !AppDataModule()->Connected())
    return;
  Dok.SetFormaPl(2, TFormyPlatn().GetTranslation(Dok.FormaPl(1), Dok.Jezyk()));
}

std::unique_ptr<TDokument> TDokLoader::CreateDok(int32_t DokTyp, int32_t AGrupID)
{
  std::unique_ptr<TDokument> d = DokFactory(DokTyp);
  d->Clear();
  auto *s = dynamic_cast<TDokSprzedazy *>(d.get());
  // A document that is not a sales document leaves here cleared, without any of the defaults
  // below.
  if (!s)
    return d;
  const TDbMainValues db;
  s->SetJezyk(db.Int(QStringLiteral("NewDokJezyk")));
  s->SetWaluta(db.Str(QStringLiteral("NewDokWaluta"), QStringLiteral("PLN")));
  s->SetOdCenBrutto(db.Bool(QStringLiteral("NewDokOdCenBrutto")));
  s->SetPodatekJakoSuma(db.Bool(QStringLiteral("NewDokPodatekJakoSuma")));
  s->SetGrupID(AGrupID);
  // Callers without a customer group pass -1; group 0 is a real one and gets the placeholder
  // texts.
  if (AGrupID >= 0) {
    s->Nabywca().SetName(QStringLiteral("[Dane nabywcy zostaną pobrane]"));
    s->Nabywca().SetAddress(QStringLiteral("[z ustawień grupy kontrahentów]"));
  }
  const TSettings *settings = ProgramSettings();
  TakeTempNumer(*s, settings ? settings->LastNumerId : 0);
  s->SetWystawil(db.Str(QStringLiteral("SprzedWystawil")));
  s->SetMiejsceWyst(db.Str(QStringLiteral("DokMiejsceWyst")));
  s->SetFormaPl(1, db.Str(QStringLiteral("DokFormaPlatnosci")));
  // Needs the language and the first payment form, so it has to follow both setters.
  TakeFormaPl2(*s);
  s->SetZaplaconoCalosc(db.Bool(QStringLiteral("DokZaplaconoCalosc")));
  const int days = db.Int(QStringLiteral("DokTerminPlatnosci"));
  // Zero days, or no such setting, means no term at all, not a term on the issue date.
  s->SetTerminPlatnosci(days != 0 ? kwdt::DueDateAfter(s->DataWyst(), days) : QDate());
  s->SetStalaUwaga(db.Str(QStringLiteral("DokStalaUwaga")));
  if (db.Db)
    s->Stngs().Assign(*db.Db);
  // Only a stored "no" makes the sale exempt. A missing or empty setting leaves the exemption
  // fields alone, because it says nothing about the seller.
  if (dynamic_cast<TDokKSeFBase *>(s) && s->Stngs().Exists(QStringLiteral("SprzedVAT")) &&
      !s->Stngs().IsEmpty(QStringLiteral("SprzedVAT")) &&
      !s->Stngs().GetBoolean(QStringLiteral("SprzedVAT"))) {
    s->SetRodzajPodstZwoln(rpzKrajowe);
    s->SetPodstawaZwoln(QStringLiteral("Art. 113 ust. 1 i 9 ustawy o podatku od towarów i usług"));
  }
  return d;
}

void TDokLoader::OpenNew(int32_t DokTyp, int32_t AGrupID)
{
  CheckNewDokTyp(DokTyp);
  std::unique_ptr<TDokument> d = CreateDok(DokTyp, AGrupID);
  if (auto *s = dynamic_cast<TDokSprzedazy *>(d.get())) {
    s->SetVatInfo(QString());
    s->SetVatInfo2(QString());
    s->Nabywca().SetCountryCode(TDbMainValues().Str(QStringLiteral("SprzedKodKraju")));
  }
  // Everything that can refuse the new document has run by now, so a failure above keeps the
  // previous one open.
  FDok = std::move(d);
  FStoredBody.clear();
  FStoredBlob.clear();
  FFileText.clear();
  NoteShownPaid();
}

void TDokLoader::OpenSimilarTo(const TDokument &ADok, int32_t DokTyp)
{
  const int32_t typ = SimilarDokTyp(ADok.DokTyp(), DokTyp);
  std::unique_ptr<TDokument> d = CreateDok(typ, -1);
  // Copies the source over the defaults CreateDok has just set. What must belong to the new
  // document, such as its identity, dates and seller, is therefore set again below, and moving
  // those steps above this line would lose them.
  d->Assign(ADok);
  // The source already deducts its advances; a correction keeps those of
  // the settlement it corrects.
  if (auto *k = dynamic_cast<TDokKSeFBase *>(d.get());
      k && k->IsKsefRozliczeniowa() && !IsKsefKorektaType(typ))
    k->ClearFakturyZaliczkowe();
  // Without a new GUID the copy would carry the same identity as its source.
  d->NewGUID();
  auto *s = dynamic_cast<TDokSprzedazy *>(d.get());
  const auto *src = dynamic_cast<const TDokSprzedazy *>(&ADok);
  // The source's numbering scheme is reused only when the type stays the same; a negative id means
  // the source has no scheme to take.
  if (ADok.NumerId() >= 0 && ADok.DokTyp() == typ)
    TakeTempNumer(*d, ADok.NumerId());
  if (s) {
    const TDbMainValues db;
    s->SetVatInfo(QString());
    s->SetVatInfo2(QString());
    s->SetMiejsceWyst(db.Str(QStringLiteral("DokMiejsceWyst")));
    if (src) {
      // The end of the sale period and the continuous-sale flag are taken from the source
      // together, so the dates fit the flag set below.
      const TSimilarDates dates =
          SimilarDates(QDate::currentDate(), src->DataWyst(), src->DataSprz(),
                       src->TerminPlatnosci(), src->SprzedazCiagla(), src->DataSprzKonc());
      s->SetDataWyst(dates.DataWyst);
      s->SetTerminPlatnosci(dates.Termin);
      s->SetDataSprz(dates.DataSprz);
      s->SetSprzedazCiagla(src->SprzedazCiagla());
      s->SetDataSprzKonc(dates.DataSprzKonc);
    } else {
      s->SetDataWyst(QDate::currentDate());
    }
    if (auto *vat = dynamic_cast<TDokFakturaVAT *>(s))
      vat->SetIsMP(db.Bool(QStringLiteral("SprzedVATMP")));
    // Brings the copied settings up to the firm's present ones, but only for keys that the
    // database holds and the document already knows; no key is added.
    for (const char *n : {"SprzedVAT", "SprzedVATMP"})
      if (db.Has(QLatin1String(n)) && s->Stngs().Exists(QLatin1String(n)))
        s->Stngs().SetBoolean(QLatin1String(n), db.Bool(QLatin1String(n)));
    TSprzedawca &sp = s->Sprzedawca();
    sp.SetName(db.Str(QStringLiteral("SprzedNazwa")));
    sp.SetAddress(db.Str(QStringLiteral("SprzedAdres")));
    sp.SetCountryCode(db.Str(QStringLiteral("SprzedKodKraju")));
    sp.SetNIP(db.Str(QStringLiteral("SprzedNIP")));
    sp.SetInfoText(db.Str(QStringLiteral("SprzedInfo")));
    sp.SetPrintInfo(db.Bool(QStringLiteral("SprzedPrintInfo")));
    TakeFormaPl2(*s); // a source in another language that never had it
  }
  // The setters above are not the user's edits, so the copy starts as unchanged.
  d->SetModified(false);
  // ADok may be the document held here, which this move destroys. Nothing may read ADok after it.
  FDok = std::move(d);
  FStoredBody.clear();
  FStoredBlob.clear();
  FFileText.clear();
  NoteShownPaid();
}

void TDokLoader::LoadFromXmlStream(const QByteArray &Xml, const QString &aFileName)
{
  TXmlParser parser;
  parser.LoadFromBuffer(Xml);
  int32_t typ = 0;
  bool rootFound = false;
  // First pass: looks only for the root tag, because the type in its attribute decides which class
  // has to read the body.
  while (parser.Scan()) {
    if (parser.CurPartType != TXmlPartType::ptStartTag)
      continue;
    // Both names of the root are accepted, so documents of the older generation open too.
    if (parser.CurName != u"KwotixDokument" && parser.CurName != u"Kwotix2Dokument")
      continue;
    if (parser.CurAttr.isEmpty())
      continue;
    const QString t = parser.CurAttr.Value(QStringLiteral("typ")).trimmed();
    if (t.isEmpty())
      throw EDocumentError(QStringLiteral("Nieokreślony typ dokumentu."));
    bool ok = false;
    typ = t.toInt(&ok);
    if (!ok)
      throw EDocumentError(QStringLiteral("Nieprawidłowy typ dokumentu."));
    rootFound = true;
    break;
  }
  // A type of 0 parses as a number but is refused like a missing root.
  if (!rootFound || typ == 0)
    throw EDocumentError(QStringLiteral("Nieprawidłowy dokument lub nieokreślony typ dokumentu."));

  // The new document replaces the held one only once it has been read
  // whole: a body that fails keeps the previous document.
  std::unique_ptr<TDokument> d = CreateDok(typ, -1);
  ChangeLocales(QString());
  // Starts again from the beginning, so that the document reads its own root tag and attributes as
  // well.
  parser.StartScan();
  d->LoadFromXmlParser(parser);
  // The name is empty for a document that came from a blob.
  d->ChangeFileName(aFileName);
  d->SetModified(false);
  FDok = std::move(d);
  FStoredBody.clear();
  FStoredBlob.clear();
  FFileText.clear();
  NoteShownPaid();
}

void TDokLoader::OpenFromFile(const QString &aFileName)
{
  LoadFromXmlStream(ReadKw3(aFileName), aFileName);
  // Must follow the loading, which clears FFileText.
  CountAsShown();
  auto *s = dynamic_cast<TDokSprzedazy *>(FDok.get());
  // An issued document keeps its number and exchange rate as they are; what follows is for drafts.
  if (!s || s->Wystawiony())
    return;
  if (s->Waluta() != u"PLN" && OnAskKurs)
    OnAskKurs(*s);
  // A draft that has a scheme, or a number typed by hand, keeps its number.
  if (s->NumerId() < 0 && !s->ManualNum()) {
    const TSettings *settings = ProgramSettings();
    TakeTempNumer(*s, settings ? settings->LastNumerId : 0);
    s->SetModified(false);
  }
}

QString TDokLoader::QRCodePictureName(const QString &Link)
{
  // The link names the invoice (seller, issue date, hash): a name from its
  // digest is the same on every read and differs between invoices.
  const QByteArray digest =
      QCryptographicHash::hash(Link.toUtf8(), QCryptographicHash::Sha256).toHex();
  return PathTool().LocalAppData() + QStringLiteral("img/qrcode-") + QString::fromLatin1(digest) +
         QStringLiteral(".png");
}

void TDokLoader::PreparePictures()
{
  // A document put in since the last call starts with nothing told.
  if (FDok.get() != FQRCodeDok) {
    // The pointer serves only to notice that another document is held; it is not used to reach the
    // object.
    FQRCodeDok = FDok.get();
    FQRCodeTold.clear();
  }
  auto *k = dynamic_cast<TDokKSeFBase *>(FDok.get());
  if (!k || k->Rodzaj() == 2 || (k->DokTyp() >= 601 && k->DokTyp() <= 606))
    return;
  const QString link = k->InvoiceLink();
  if (link.isEmpty() || !OnMakeQRCode)
    return;
  // The picture of a link is made once: every later showing of the invoice
  // (here or in another window) takes the file named after it.
  const QString file = QRCodePictureName(link);
  if (QFileInfo::exists(file)) {
    // Shown now: the start-up cleanup of pictures older than 30 days counts
    // from its last showing, not from when it was made.
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), nullptr, 0);
    k->SetQRCode1File(file);
    return;
  }
  // Cleared before the attempt, so that a failure does not leave the document pointing at an
  // earlier picture.
  k->SetQRCode1File(QString());
  // This link has already failed for this document, so it is neither tried nor reported again
  // until another document is put in.
  if (link == FQRCodeTold)
    return;
  QDir().mkpath(QFileInfo(file).path());
  LogInfo(QStringLiteral("TDokLoader.PreparePictures"), QStringLiteral("Filename:") + file);
  QString why;
  // A failing handler must not stop the document from being shown. Its message is kept as the
  // reason, and success is judged by whether the file exists, not by the handler returning
  // quietly.
  try {
    OnMakeQRCode(link, file);
  } catch (const std::exception &e) {
    why = QString::fromUtf8(e.what());
  }
  if (QFileInfo::exists(file)) {
    k->SetQRCode1File(file);
    return;
  }
  // Printed without its code, the buyer could not verify the invoice: a
  // window showing it tells the user, once for this document (the next
  // open tries again).
  FQRCodeTold = link;
  QString msg = QStringLiteral("Nie udało się utworzyć kodu QR dokumentu %1 (link do faktury w "
                               "KSeF). Wydruk, podgląd, PDF i wiadomość e-mail tego dokumentu "
                               "nie będą go zawierać; przy następnym otwarciu dokumentu program "
                               "spróbuje ponownie.")
                    .arg(k->Numer());
  if (!why.isEmpty())
    msg += QStringLiteral("\n\nPowód: ") + why;
  LogInfo(QStringLiteral("TDokLoader.PreparePictures"), msg);
  if (OnQRCodeMissing)
    OnQRCodeMissing(msg);
}

void TDokLoader::OpenFromStream(const QByteArray &aBlob)
{
  // An empty blob gets its own message; zlib would only call the data incomplete.
  if (aBlob.isEmpty())
    throw Exception(EmptyBlob());
  LoadFromXmlStream(ZlibInflate(aBlob), QString());
}

void TDokLoader::OpenFromStream(QIODevice &aStream)
{
  OpenFromStream(ReadAll(aStream));
}

QString TDokLoader::OpenXmlFromStream(QIODevice &aStream)
{
  // Returns the text and leaves the open document as it is.
  const QByteArray blob = ReadAll(aStream);
  if (blob.isEmpty())
    throw Exception(EmptyBlob());
  return QString::fromUtf8(ZlibInflate(blob));
}

void TDokLoader::OpenFromDbfStyleStream(QIODevice &aStream)
{
  const QByteArray all = ReadAll(aStream);
  // The compressed data starts after the first 6 bytes. A shorter stream leaves nothing to inflate
  // and ends in the "incomplete" error.
  LoadFromXmlStream(RawInflate(all.mid(6)), QString());
}

QByteArray TDokLoader::WriteXml(bool IncludeDTD, const QString &aXml)
{
  // Text given by the caller goes out exactly as it is: no prolog is put before it, IncludeDTD has
  // no effect, and no open document is needed.
  if (!aXml.isEmpty())
    return aXml.toUtf8();
  if (!FDok)
    throw Exception(QStringLiteral("Brak dokumentu do zapisania."));
  const QByteArray &prolog = IncludeDTD ? LongProlog() : ShortProlog();
  // The body is encoded in UTF-8 because that is what both prologs declare.
  return prolog + FDok->SaveToString().toUtf8();
}

QByteArray TDokLoader::SaveToBlob(bool IncludeDTD, const QString &aXml)
{
  return ZlibCompress(WriteXml(IncludeDTD, aXml));
}

void TDokLoader::SaveToStream(QIODevice &aStream, bool IncludeDTD, const QString &aXml)
{
  // Made before the device is touched, so a document that cannot be written or compressed leaves
  // the device as it was.
  const QByteArray blob = SaveToBlob(IncludeDTD, aXml);
  if (!aStream.isOpen() && !aStream.open(QIODevice::ReadWrite))
    throw Exception(QStringLiteral("Nie można zapisać danych: %1").arg(aStream.errorString()));
  aStream.seek(0);
  if (aStream.write(blob) != blob.size())
    throw Exception(QStringLiteral("Nie można zapisać danych: %1").arg(aStream.errorString()));
  // Rewound so that the next reader starts at the first byte.
  aStream.seek(0);
}

bool TDokLoader::SaveToFile(const QString &aFileName, bool IncludeDTD)
{
  // An empty aFileName means saving under the document's own name.
  const QString own = FDok ? FDok->FileName() : QString();
  // What cannot be replaced is refused before the question.
  try {
    if (!aFileName.isEmpty())
      RefuseSpecialFile(aFileName);
  } catch (const Exception &e) {
    throw Exception(QStringLiteral("Wystąpił błąd podczas zapisywania pliku. Treść błędu:\r\n") +
                    e.Message());
  }
  // Asks only when another existing file would be replaced. Absolute paths are compared, so a
  // relative name of the document's own file raises no question.
  if (!aFileName.isEmpty() && QFileInfo::exists(aFileName) &&
      QFileInfo(aFileName).absoluteFilePath() != QFileInfo(own).absoluteFilePath()) {
    const QString q =
        QStringLiteral("Plik \"%1\"\r\njuż istnieje. Czy chcesz zastąpić istniejący plik?")
            .arg(aFileName);
    // Without a handler there is nobody to ask, which counts as a refusal. False means the user
    // declined; errors are raised instead.
    if (!OnConfirmOverwrite || !OnConfirmOverwrite(q))
      return false;
  }
  const QString target = aFileName.isEmpty() ? own : aFileName;
  try {
    if (target.isEmpty())
      throw Exception(QStringLiteral("Nie podano nazwy pliku."));
    // Only the last extension is replaced: "faktura.2.kw3" holds an entry named "faktura.2.xml".
    const QByteArray zip = MakeKw3(QFileInfo(target).completeBaseName() + QStringLiteral(".xml"),
                                   WriteXml(IncludeDTD));
    // Written beside the target and renamed over it: a failure leaves the
    // user's file as it was.
    const QFileInfo fi(target);
    if (!QFileInfo(fi.absolutePath()).isDir())
      throw Exception(QStringLiteral("Folder \"%1\" nie istnieje.").arg(fi.absolutePath()));
    SaveUserFile(target, zip);
  } catch (const std::exception &e) {
    const auto *ex = dynamic_cast<const Exception *>(&e);
    throw Exception(QStringLiteral("Wystąpił błąd podczas zapisywania pliku. Treść błędu:\r\n") +
                    (ex ? ex->Message() : QString::fromUtf8(e.what())));
  }
  // Renamed only after the file was written, so a failed save keeps the old name. FDok is not null
  // here, since WriteXml raises without a document.
  FDok->ChangeFileName(target);
  return true;
}

QByteArray TDokLoader::BodyId(const QByteArray &Blob)
{
  // The digest is of the compressed bytes, not of the XML, so the same content compressed
  // differently gets another id. No blob gives an empty id, not the digest of nothing.
  return Blob.isEmpty() ? QByteArray() : QCryptographicHash::hash(Blob, QCryptographicHash::Sha256);
}

void TDokLoader::MarkStored(const QByteArray &Blob)
{
  FStoredBody.clear();
  // The blob is kept only until somebody asks for its id, so storing a document does not pay for a
  // hash that may not be needed.
  FStoredBlob = Blob;
}

const QByteArray &TDokLoader::StoredBody() const
{
  // The first call after MarkStored computes the digest and lets the blob go; later calls return
  // the kept value. A const method thus changes fields, so calls from two threads would need a
  // lock.
  if (!FStoredBlob.isEmpty()) {
    FStoredBody = BodyId(FStoredBlob);
    FStoredBlob.clear();
  }
  return FStoredBody;
}

void TDokLoader::NoteShownPaid()
{
  auto *s = dynamic_cast<TDokSprzedazy *>(FDok.get());
  // Remembers both sets of paid fields as they stand when the document is opened. Anything but a
  // sales document gets empty sets, so no values of the previous document remain.
  FShownPaid = s ? dokremainder::PaidFields(*s, false) : dokremainder::TPaidFields();
  FShownPaidB = s ? dokremainder::PaidFields(*s, true) : dokremainder::TPaidFields();
}

void TDokLoader::CountAsShown()
{
  // A draft leaves the text empty, as the loading left it.
  if (auto *s = dynamic_cast<TDokSprzedazy *>(FDok.get()); s && s->Wystawiony())
    FFileText = ComparedText(*s);
}

QString TDokLoader::ComparedText(TDokument &Dok)
{
  QString text = Dok.SaveToString();
  // The mark sits in the root's start tag, the first tag of the body.
  static const QRegularExpression printed(QStringLiteral(" wydrukowany=\"[^\"]*\""));
  const QRegularExpressionMatch m = printed.match(text);
  // The match counts only before the first closing bracket, that is inside the root's tag; the
  // same words further down are content and stay.
  if (m.hasMatch() && m.capturedStart() < text.indexOf(u'>'))
    text.remove(m.capturedStart(), m.capturedLength());
  // What was paid follows the payments recorded, whatever body is stored (a
  // window shows them, a store keeps them): no content either.
  static const QRegularExpression paid(
      QStringLiteral("<(Zaplacono|ZaplaconoCalosc|ZaplaconoB|ZaplaconoCaloscB)>[^<]*</\\1>"));
  // The back-reference makes the closing tag match the opening one. Two bodies that differ only in
  // <Zaplacono>100</Zaplacono> against <Zaplacono>0</Zaplacono> come out equal.
  text.remove(paid);
  return text;
}
