#pragma once

// The older generation's dBase tables and stored documents for the transfer
// and the documents import, over a fresh database of the engine Base gives.
#include "core/settings.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/doklistfilter.h"
#include "docwindows/dokloader.h"
#include "kwotix3/core/appdbfixture.h"
#include "platform/dbquery.h"
#include "support/dbfwriter.h"

#include <QDir>
#include <QFile>

#include <zlib.h>

namespace olddata {

using namespace apptest;
using kwtest::Cp1250;
using kwtest::DbfWriter;

inline QString Q(const std::filesystem::path &p)
{
  return QString::fromStdString(p.string());
}

// The document text of a VAT invoice (type 30) issued 2010-03-05: one line of
// 2 x 50.00 net at 23 % (123.00 gross), 23.00 of it paid.
inline QString DokXml(const QString &numer, const QString &guid, int buyerId)
{
  TDokLoader l;
  auto blank = CreateDokOfClass(*DokTypeClass(30));
  blank->Clear();
  l.OpenFromStream(
      TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + blank->SaveToString().toUtf8()));
  auto *d = dynamic_cast<TDokSprzedazy *>(l.Dok());
  d->SetGUID(guid);
  d->SetManualNum(true);
  d->SetNumer(numer);
  d->SetDataWyst(QDate(2010, 3, 5));
  d->SetDataSprz(QDate(2010, 3, 4));
  d->SetTerminPlatnosci(QDate(2010, 3, 19));
  d->SetFormaPl(1, "przelew");
  d->Nabywca().SetName("Nabywca S.A.");
  d->Nabywca().SetID(buyerId);
  d->Towary().NewTowar("U1", "Usługa", "", "", "szt.", "", "", -1, 2, Currency::FromInt(50), false,
                       true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(), {},
                       false);
  d->SetZaplacono(Currency::FromInt(23));
  return d->SaveToString();
}

// zlib with or without its frame, made here with zlib itself.
inline QByteArray Deflate(const QByteArray &data, bool raw)
{
  z_stream z{};
  EXPECT_EQ(
      deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(int(z.total_out));
  deflateEnd(&z);
  return out;
}
// The older table's blob: 6 bytes, then the text as raw deflate.
inline QByteArray OldBlob(const QString &xml)
{
  return QByteArray("KW2XML") + Deflate(xml.toUtf8(), true);
}
// The database form: the text as one zlib stream.
inline QByteArray DbBlob(const QString &xml)
{
  return Deflate("KW2FILE_XML" + xml.toUtf8(), false);
}

// The layout of "dokument.dbf"; its amounts as text ('F') or, as dBase 7
// writes them, doubles ('O').
inline DbfWriter DokumentTable(char amounts = 'F')
{
  const int length = amounts == 'O' ? 8 : 9, decimals = amounts == 'O' ? 0 : 2;
  return DbfWriter({{"ID", '+', 4},
                    {"TYP", 'I', 4},
                    {"NUMER", 'C', 40},
                    {"DATASPRZ", 'D', 8},
                    {"DATAWYST", 'D', 8},
                    {"TERMIN", 'D', 8},
                    {"NABID", 'I', 4},
                    {"WALUTA", 'C', 3},
                    {"JEZYK", 'I', 4},
                    {"DOZAPLATY", amounts, length, decimals},
                    {"POZDOZAPL", amounts, length, decimals},
                    {"FILEBLOB", 'B', 10},
                    {"GUID", 'C', 38}});
}
// NUMER as the table's bytes.
inline void AddDokRecordBytes(DbfWriter &w, int id, const QByteArray &numer, const QString &guid,
                              const QByteArray &blob, const char *pozdozapl = "23.00",
                              bool deleted = false)
{
  w.Add({QByteArray::number(id), "30", numer, "20100304", "20100305", "20100319", "0", "PLN", "0",
         "123.00", pozdozapl, blob, guid.toLatin1()},
        deleted);
}
inline void AddDokRecord(DbfWriter &w, int id, const QString &numer, const QString &guid,
                         const QByteArray &blob, const char *pozdozapl = "23.00",
                         bool deleted = false)
{
  AddDokRecordBytes(w, id, Cp1250(numer), guid, blob, pozdozapl, deleted);
}

// The text of DokXml with its number and GUID put in, for many records at
// little cost.
class DokXmlTemplate
{
public:
  explicit DokXmlTemplate(int buyerId) : FXml(DokXml(KNumer, KGuid, buyerId))
  {
    EXPECT_EQ(FXml.count(KNumer), 1);
    EXPECT_EQ(FXml.count(KGuid), 1);
  }
  QString operator()(const QString &numer, const QString &guid) const
  {
    return QString(FXml).replace(KNumer, numer).replace(KGuid, guid);
  }

private:
  static constexpr const char *KNumer = "NUMER-DO-WSTAWIENIA";
  static constexpr const char *KGuid = "GUID-DO-WSTAWIENIA";
  QString FXml;
};

template <class Base> class OldDataFixture : public Base
{
protected:
  using Base::App;
  using Base::DataFolder;
  using Base::Module;
  using Base::Settings;

  virtual void OpenDb() = 0;
  void SetUp() override
  {
    Base::SetUp();
    if (this->IsSkipped())
      return;
    OpenDb();
    ASSERT_TRUE(C().Connected());
    SetLangTexts(0);
    Settings0 = std::make_unique<TSettings>(TSettings::DefaultsOnly);
    SetProgramSettings(Settings0.get());
    SetAppDataModule(App.get());
    QDir().mkpath(DataFolder);
  }
  void TearDown() override
  {
    SetAppDataModule(nullptr);
    SetProgramSettings(nullptr);
    Settings0.reset();
    Base::TearDown();
  }
  TDbConnection &C() { return this->Module->MainADConnection; }
  int Count(const QString &sql) { return C().ExecSQLScalar("select count(*) from " + sql).toInt(); }
  QString Str(const QString &sql, const TDbParams &p = {})
  {
    return C().ExecSQLScalar(sql, p).toString();
  }
  // The rows of a query: columns joined by "|", rows by ",".
  QString Rows(const QString &sql, const TDbParams &p = {})
  {
    TDbQuery q(&C());
    q.SetSQL(sql);
    for (const auto &[k, v] : p)
      q.Bind(k, v);
    QStringList rows;
    for (q.Open(); !q.Eof(); q.Next()) {
      QStringList cols;
      for (int i = 0; i < q.FieldCount(); ++i) {
        // Booleans read as Boolean on one engine and as numbers on the other.
        const QVariant v = q.Field(i);
        cols << (v.typeId() == QMetaType::Bool ? QString(v.toBool() ? "1" : "0") : q.AsString(i));
      }
      rows << cols.join('|');
    }
    return rows.join(',');
  }
  double Num(const QString &sql, const TDbParams &p = {})
  {
    return C().ExecSQLScalar(sql, p).toDouble();
  }
  // The numbers "Niezapłacone" of the documents table lists.
  QStringList Unpaid()
  {
    TDokListFilter f;
    f.Buyer = TDokListFilter::bUnpaid;
    f.Sort = 1;
    TDbQuery q(&C());
    q.SetSQL(f.SQL());
    for (const auto &[k, v] : f.Params())
      q.Bind(k, v);
    QStringList listed;
    for (q.Open(); !q.Eof(); q.Next())
      listed << q.Field("numer").toString();
    return listed;
  }
  // Every row of the tables a run may touch, as one text.
  QString Snapshot()
  {
    QStringList s;
    for (const char *t :
         {"kontrahent", "grupa", "kontr_gr", "numer", "bank", "waluta", "vat", "uwaga", "jm", "jml",
          "formaplatn", "formatplatnl", "towar", "tow_nazwa", "tow_cena", "dokument", "dokblob"})
      s << QString::fromLatin1(t) + "=" + QString::number(Count(QString::fromLatin1(t)));
    s << Rows("select num_id, prefix, numer, symbol from numer order by num_id");
    return s.join(' ');
  }
  QString ReadText(const QString &file)
  {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  kwtest::TempDir Older;
  std::unique_ptr<TSettings> Settings0;
};

} // namespace olddata
