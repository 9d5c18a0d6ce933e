// Issues invoices of 10 lines each with TDokStore::AddDok into a SQLite
// database of the application's schema that already holds 2 500 and then
// 40 000 stored documents (rows as issuing leaves them, with a payment
// each), one transaction a document, and then writes the same rows (stock,
// contractor, payment form, scheme, `dokument`, `dokblob`, payment, the
// stock taken in `dokmag`) with the bare sqlite3 API into a copy of the
// database as it was before, one transaction a document, with statements
// prepared once. Each size runs in five rounds, a round storing a fifth of
// the documents and then writing them bare, so a disturbance of the machine
// falls on both sides of a round; it prints the medians of the rounds: the
// time per document of both and their ratio at each size side by side, by
// wall time and by the thread's CPU time, with the CPU time of making a
// stored body again (its XML and deflate) alone, which the bare side is
// handed.
//   bench_docwindows_adddok [documents] [folder]
// documents: issued at each size (default 1 000). The folder (default: a
// temporary one) decides which disk the commits wait for.

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/dbsettingsmanager.h"
#include "core/settings.h"
#include "documents/doksprzedazy.h"
#include "documents/langtexts.h"
#include "docwindows/dokstore.h"
#include "platform/dbconnection.h"
#include "platform/dbquery.h"
#include "platform/sqlitecollation.h"
#include "support/benchdb.h"
#include "support/stopwatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int KLines = 10;
constexpr int KGoods = 200;

// The rows one document left in the database, read back after the run.
struct TStored
{
  int DokId = 0;
  QList<QVariant> Dokument; // the columns of KDokCols
  QByteArray Blob;
  QList<QList<QVariant>> Payments; // the columns of KPayCols
  QList<QList<QVariant>> Moves;    // towar_id, ilosc of its `dokmag` rows
  QList<QPair<int, double>> Stock; // goods id, quantity taken
  QList<QVariant> Scheme;          // numer, last_month, last_year, last_month_num after it
};

const char *const KDokCols = "dok_id, user_id, guid, dok_typ, numer, num_num, num_rok_mies, "
                             "datasprz, datawyst, data_dost_dok, termin, kontr_id, jezyk, waluta, "
                             "dozaplaty, pozdozapl";
const char *const KPayCols =
    "paymenttype_id, user_id, doc_id, kontr_id, added, amount, currency, comments";

void Bind(sqlite3_stmt *st, int i, const QVariant &v)
{
  int rc = SQLITE_OK;
  if (v.isNull())
    rc = sqlite3_bind_null(st, i);
  else if (v.typeId() == QMetaType::QByteArray) {
    const QByteArray b = v.toByteArray();
    rc = sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
  } else if (v.typeId() == QMetaType::Double)
    rc = sqlite3_bind_double(st, i, v.toDouble());
  else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
    rc = sqlite3_bind_int64(st, i, v.toLongLong());
  else {
    const QString s = v.toString();
    rc = sqlite3_bind_text16(st, i, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK)
    Fail("bind failed");
}

void Step(sqlite3 *db, sqlite3_stmt *st)
{
  if (sqlite3_step(st) != SQLITE_DONE)
    Fail("step failed:", QString::fromUtf8(sqlite3_errmsg(db)));
  sqlite3_reset(st);
}

// The rows, as raw values the way the file holds them.
QList<QVariant> RawRow(TDbConnection &c, const QString &sql, const TDbParams &p)
{
  TDbQuery q(&c);
  q.SetSQL(sql);
  for (const auto &[n, v] : p)
    q.Bind(n, v);
  q.Open();
  QList<QVariant> r;
  if (!q.Eof())
    for (int i = 0; i < q.FieldCount(); ++i)
      r << q.Field(i);
  return r;
}

TSpan Bare(const QString &file, const std::vector<TStored> &docs, int kontrId, int formaId,
           int numId)
{
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    Fail("open failed");
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 3000);
  RegisterUTF16NoCase(db);
  sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
  auto prepare = [&](const char *sql) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
      Fail("prepare failed:", QString::fromUtf8(sqlite3_errmsg(db)));
    return st;
  };
  sqlite3_stmt *begin = prepare("BEGIN IMMEDIATE");
  sqlite3_stmt *commit = prepare("COMMIT");
  sqlite3_stmt *stock = prepare("update towar set ilosc = ilosc - ? where towar_id = ?");
  sqlite3_stmt *kontr =
      prepare("update kontrahent set nazwa = ?, adres = ?, kraj = ? where kontr_id = ?");
  sqlite3_stmt *forma =
      prepare("update formaplatn set bank_id = null, zapl_cal = 0 where forma_id = ?");
  sqlite3_stmt *numer = prepare("update numer set numer = ?, last_month = ?, last_year = ?, "
                                "last_month_num = ? where num_id = ?");
  sqlite3_stmt *dok = prepare(
      "insert into dokument (dok_id, user_id, guid, dok_typ, numer, num_num, num_rok_mies, "
      "datasprz, datawyst, data_dost_dok, termin, kontr_id, jezyk, waluta, dozaplaty, pozdozapl) "
      "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  sqlite3_stmt *blob = prepare("insert into dokblob (dok_id, fileblob) values (?, ?)");
  sqlite3_stmt *pay =
      prepare("insert into payment (paymenttype_id, user_id, doc_id, kontr_id, added, amount, "
              "currency, comments) values (?, ?, ?, ?, ?, ?, ?, ?)");
  sqlite3_stmt *mag = prepare("insert into dokmag (dok_id, towar_id, ilosc) values (?, ?, ?)");
  const QString name = QStringLiteral("Odbiorca Hurtowy sp. z o.o."),
                adres = QStringLiteral("ul. Długa 1, 00-001 Warszawa"), kraj = QStringLiteral("PL");
  TSpan total;
  TStopwatch w;
  for (const TStored &d : docs) {
    w.Start();
    Step(db, begin);
    for (const auto &[id, qty] : d.Stock) {
      sqlite3_bind_double(stock, 1, qty);
      sqlite3_bind_int(stock, 2, id);
      Step(db, stock);
    }
    Bind(kontr, 1, name);
    Bind(kontr, 2, adres);
    Bind(kontr, 3, kraj);
    sqlite3_bind_int(kontr, 4, kontrId);
    Step(db, kontr);
    sqlite3_bind_int(forma, 1, formaId);
    Step(db, forma);
    for (int i = 0; i < 4; ++i)
      Bind(numer, i + 1, d.Scheme[i]);
    sqlite3_bind_int(numer, 5, numId);
    Step(db, numer);
    for (int i = 0; i < d.Dokument.size(); ++i)
      Bind(dok, i + 1, d.Dokument[i]);
    Step(db, dok);
    sqlite3_bind_int(blob, 1, d.DokId);
    sqlite3_bind_blob(blob, 2, d.Blob.constData(), int(d.Blob.size()), SQLITE_STATIC);
    Step(db, blob);
    for (const auto &p : d.Payments) {
      for (int i = 0; i < p.size(); ++i)
        Bind(pay, i + 1, p[i]);
      Step(db, pay);
    }
    for (const auto &m : d.Moves) {
      sqlite3_bind_int(mag, 1, d.DokId);
      Bind(mag, 2, m[0]);
      Bind(mag, 3, m[1]);
      Step(db, mag);
    }
    Step(db, commit);
    total += w.Stop();
  }
  for (sqlite3_stmt *st : {begin, commit, stock, kontr, forma, numer, dok, blob, pay, mag})
    sqlite3_finalize(st);
  sqlite3_close(db);
  return total;
}

// Stored documents up to Total, as issuing leaves their rows: a GUID, a
// number of their own, the buyer, the amounts, one payment.
void FillStored(TDbConnection &c, int Total, int KontrId, int FormaId)
{
  const int have = c.ExecSQLScalar(QStringLiteral("select count(*) from dokument")).toInt();
  if (have >= Total)
    return;
  c.StartTransaction();
  c.ExecSQL(
      QStringLiteral(
          "with recursive n(i) as (select :from union all select i + 1 from n where i < :to) "
          "insert into dokument (user_id, guid, dok_typ, numer, num_num, num_rok_mies, datasprz, "
          "datawyst, data_dost_dok, termin, kontr_id, jezyk, waluta, dozaplaty, pozdozapl) "
          "select 1, '{' || hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || "
          "hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(6)) || '}', "
          "501, 'A' || i || '/02/26', i, 202602, '2026-02-05', '2026-02-05', '2026-02-05', "
          "'2026-02-19', :k, 0, 'PLN', 152.52, 152.52 from n"),
      {{QStringLiteral("from"), have + 1},
       {QStringLiteral("to"), Total},
       {QStringLiteral("k"), KontrId}});
  c.ExecSQL(QStringLiteral("insert into payment (paymenttype_id, user_id, doc_id, kontr_id, added, "
                           "amount, currency) select :f, 1, dok_id, kontr_id, '2026-02-05 "
                           "10:00:00', 152.52, 'PLN' from dokument where dok_id not in (select "
                           "doc_id from payment)"),
            {{QStringLiteral("f"), FormaId}});
  c.Commit();
}

// Per round: the documents stored, then the same rows written bare.
struct TRound
{
  TSpan Layer, Bare, Body;
};

struct TLevel
{
  int Stored;
  std::vector<TRound> Rounds;
};

constexpr int KRounds = 5;

} // namespace

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  TBenchDb bench(QStringLiteral("adddok"), argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
  TAppDataModule &data = *bench.Data;
  TDbConnection &c = bench.C();
  SetAppDataModule(&data);
  TSettings programSettings(TSettings::DefaultsOnly); // adds goods, contractors, units
  SetProgramSettings(&programSettings);
  SetLangTexts(0);

  // Goods with stock, one buyer, the invoice scheme.
  c.StartTransaction();
  for (int i = 0; i < KGoods; ++i)
    c.ExecSQL(QStringLiteral("insert into towar (symbol, nazwa, jm, ilosc) values (:s, :n, "
                             "'szt.', 1000000)"),
              {{QStringLiteral("s"), QStringLiteral("T%1").arg(i)},
               {QStringLiteral("n"), QStringLiteral("Śruba ocynkowana M%1 × 40").arg(i)}});
  c.ExecSQL(QStringLiteral("insert into kontrahent (symbol, nazwa, adres, kraj, nip) values "
                           "('HURT', 'Odbiorca Hurtowy sp. z o.o.', 'ul. Długa 1, 00-001 "
                           "Warszawa', 'PL', '5260250274')"));
  c.ExecSQL(QStringLiteral("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, "
                           "reset_month, reset_year) values ('FV', 501, 'FV', 1, 6, '/%m/%r', 0, "
                           "0)"));
  c.Commit();
  const int firstTow = c.ExecSQLScalar(QStringLiteral("select min(towar_id) from towar")).toInt();
  const int kontrId = c.ExecSQLScalar(QStringLiteral("select kontr_id from kontrahent")).toInt();
  const int numId =
      c.ExecSQLScalar(QStringLiteral("select num_id from numer where dok_typ = 501")).toInt();
  const int anyForma =
      c.ExecSQLScalar(QStringLiteral("select min(forma_id) from formaplatn")).toInt();

  TDokStore store(c, &data);
  TDokLoader loader;
  const QDate wyst(2026, 3, 5);
  std::vector<TLevel> levels = {{2500, {}}, {40000, {}}};
  int issued = 0;
  qint64 blobBytes = 0;
  const int perRound = std::max(1, count / KRounds);
  for (TLevel &level : levels) {
    FillStored(c, level.Stored, kontrId, anyForma);
    for (int r = 0; r < KRounds; ++r) {
      TRound round;
      const QString bareFile = bench.FilePath(QStringLiteral("bare-%1.sqlite").arg(level.Stored));
      c.BackupTo(bareFile);
      std::vector<TStored> docs(perRound);
      TStopwatch w;
      for (int n = 0; n < perRound; ++n, ++issued) {
        loader.OpenNew(501);
        auto *d = dynamic_cast<TDokSprzedazy *>(loader.Dok());
        if (!d)
          Fail("no sales document");
        d->NewGUID();
        d->SetDataWyst(wyst);
        d->SetDataSprz(wyst);
        d->SetTerminPlatnosci(wyst.addDays(14));
        d->SetFormaPl(1, QStringLiteral("przelew"));
        d->Nabywca().SetID(kontrId);
        d->Nabywca().SetName(QStringLiteral("Odbiorca Hurtowy sp. z o.o."));
        d->Nabywca().SetAddress(QStringLiteral("ul. Długa 1, 00-001 Warszawa"));
        d->Nabywca().SetCountryCode(QStringLiteral("PL"));
        d->Nabywca().SetNIP(QStringLiteral("5260250274"));
        TStored &s = docs[n];
        for (int l = 0; l < KLines; ++l) {
          const int tow = firstTow + (issued * KLines + l) % KGoods;
          const double qty = 1 + (issued + l) % 7;
          d->Towary().NewTowar(
              QStringLiteral("T%1").arg(tow - firstTow),
              QStringLiteral("Śruba ocynkowana M%1 × 40").arg(tow - firstTow), {}, {},
              QStringLiteral("szt."), {}, {}, tow, qty, Currency::FromParts(12 + l, 3400), false,
              false, 0, Currency::FromParts(0, 2300), {}, -1, {}, {}, {}, QDate(), {}, false);
          s.Stock << qMakePair(tow, qty);
        }
        w.Start();
        store.AddDok(loader);
        round.Layer += w.Stop();
        s.DokId = d->ID();
        s.Scheme = RawRow(c,
                          QStringLiteral("select numer, last_month, last_year, last_month_num from "
                                         "numer where num_id = :i"),
                          {{QStringLiteral("i"), numId}});
      }

      // What the run stored, as the bare side writes it again.
      int formaId = 0;
      for (TStored &s : docs) {
        const TDbParams id{{QStringLiteral("i"), s.DokId}};
        s.Dokument = RawRow(c,
                            QStringLiteral("select %1 from dokument where dok_id = :i")
                                .arg(QLatin1String(KDokCols)),
                            id);
        s.Blob =
            c.ExecSQLScalar(QStringLiteral("select fileblob from dokblob where dok_id = :i"), id)
                .toByteArray();
        blobBytes += s.Blob.size();
        TDbQuery q(&c);
        q.SetSQL(QStringLiteral("select %1 from payment where doc_id = :i order by paym_id")
                     .arg(QLatin1String(KPayCols)));
        q.Bind(QStringLiteral("i"), s.DokId);
        for (q.Open(); !q.Eof(); q.Next()) {
          QList<QVariant> row;
          for (int i = 0; i < q.FieldCount(); ++i)
            row << q.Field(i);
          formaId = row[0].toInt();
          s.Payments << row;
        }
        TDbQuery m(&c);
        m.SetSQL(
            QStringLiteral("select towar_id, ilosc from dokmag where dok_id = :i order by rowid"));
        m.Bind(QStringLiteral("i"), s.DokId);
        for (m.Open(); !m.Eof(); m.Next())
          s.Moves << QList<QVariant>{m.Field(0), m.Field(1)};
        if (s.Dokument.isEmpty() || s.Blob.isEmpty() || s.Payments.isEmpty() || s.Moves.isEmpty())
          Fail("a document was not stored whole");
      }
      round.Bare = Bare(bareFile, docs, kontrId, formaId, numId);
      QFile::remove(bareFile);

      // The stored body made again from each document apart from the
      // database (its XML and the deflate): the part of a store that no bare
      // insert pays, being handed the bytes.
      TDokLoader again;
      for (const TStored &d : docs) {
        again.OpenFromStream(d.Blob);
        w.Start();
        const QByteArray blob = again.SaveToBlob();
        round.Body += w.Stop();
        if (blob != d.Blob)
          Fail("the body made again differs from the one stored");
      }
      level.Rounds.push_back(round);
    }
  }
  bench.Module->MainADConnection.Close();

  std::printf("documents issued at each size: %d rounds of %d, of %d lines, blob %.0f bytes on "
              "average; medians of the rounds\n",
              KRounds, perRound, KLines, double(blobBytes) / issued);
  std::printf("%-36s", "stored documents before");
  for (const TLevel &l : levels)
    std::printf("%12d", l.Stored);
  std::printf("\n");
  // The median over the rounds of a figure each round gives.
  const auto row = [&levels](const char *what, const std::function<double(const TRound &)> &v) {
    std::printf("%-36s", what);
    for (const TLevel &l : levels) {
      std::vector<double> values;
      for (const TRound &r : l.Rounds)
        values.push_back(v(r));
      std::printf("%12.2f", Median(values));
    }
    std::printf("\n");
  };
  const double n = perRound;
  row("AddDok us per document (wall)", [n](const TRound &r) { return r.Layer.Wall / 1e3 / n; });
  row("AddDok us per document (CPU)", [n](const TRound &r) { return r.Layer.Cpu / 1e3 / n; });
  row("bare us per document (wall)", [n](const TRound &r) { return r.Bare.Wall / 1e3 / n; });
  row("bare us per document (CPU)", [n](const TRound &r) { return r.Bare.Cpu / 1e3 / n; });
  row("body XML + deflate alone us (CPU)", [n](const TRound &r) { return r.Body.Cpu / 1e3 / n; });
  row("ratio AddDok / bare, wall",
      [](const TRound &r) { return double(r.Layer.Wall) / double(r.Bare.Wall); });
  row("ratio AddDok / bare, CPU (goal <= 2)",
      [](const TRound &r) { return double(r.Layer.Cpu) / double(r.Bare.Cpu); });
  SetProgramSettings(nullptr);
  SetAppDataModule(nullptr);
  SetSettingsManager(nullptr);
  return 0;
}
