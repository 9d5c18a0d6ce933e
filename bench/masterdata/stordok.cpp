// Saves warehouse documents through TStorDokStore and the same statements
// through bare sqlite3 (each prepared once, in the same transactions and
// savepoints), on two copies of one database of the application's schema,
// and prints both times and their ratio (program / bare), by wall time and
// by the thread's CPU time.
//   bench_masterdata_stordok [goods] [rounds]
// Each round saves one document per goods item: receipts (PZ) of 2 and
// issues (WZ) of 3 in the order R R I R I R R I R I, so an issue takes from
// two batches and walks over two to six (the emptied ones included, as the
// first-in-first-out walk does).

#include "masterdata/stordok.h"
#include "benchdb.h"
#include "documents/doktowarowy.h"
#include "platform/sqlitecollation.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace benchmd;

// Both sides date their documents with this day, so the bare side needs one counter row per
// document type, under the year 2026.
const QDate KDay(2026, 2, 10);
// Stock of a goods item after each step, from none: 2, 4, 1, 3, 0, 2, 4, 1, 3, 0. It never falls
// below zero and ends empty, so the pattern can repeat for any number of rounds. Reordering it may
// leave an issue without enough stock, and the bare side then stops.
const char KPattern[] = "RRIRIRRIRI";

bool IsReceipt(int round)
{
  return KPattern[round % 10] == 'R';
}

// Opening the connection and making the store come before the stopwatch, as the opening and
// preparing do in Bare. Filling each document in memory is inside the measured time.
TSpan Program(const QString &file, int goods, int rounds)
{
  TDbConnection c(QStringLiteral("program"));
  c.SetConnDef(SqliteDef(file));
  c.Open();
  TStorDokStore store(c, 1);
  TStopwatch t;
  for (int r = 0; r < rounds; ++r)
    for (int g = 1; g <= goods; ++g) {
      TDokMagazynowy d;
      // 1 is a receipt and 2 an issue, the same codes TBare::Save takes.
      d.SetMagDokTyp(IsReceipt(r) ? 1 : 2);
      d.SetDataWyst(KDay);
      d.SetDataCzynnosci(KDay);
      d.SetWaluta(QStringLiteral("PLN"));
      d.Magazyn().SetID(1);
      TKontrahent &k = d.Kontrahent();
      k.SetID(1);
      k.SetName(QStringLiteral("Dostawca sp. z o.o."));
      k.SetAddress(QStringLiteral("ul. Długa 1"));
      k.SetCountryCode(QStringLiteral("PL"));
      k.SetNIP(QStringLiteral("5260250274"));
      auto *line = new TTowarMag;
      line->SetTowID(g);
      line->SetSymbol(QStringLiteral("T%1").arg(g, 4, 10, QLatin1Char('0')));
      line->SetNazwa(1, QStringLiteral("Towar nr %1").arg(g));
      line->SetJM(1, QStringLiteral("szt."));
      // Whole units here; Bare passes the same amounts as 20000 and 30000 ten-thousandths.
      line->SetIlosc(IsReceipt(r) ? 2 : 3);
      d.Towary().Add(line);
      store.SaveStorDok(d);
    }
  return t.Elapsed();
}

// ---- bare sqlite3

[[noreturn]] void Fail(sqlite3 *db, const char *what)
{
  // sqlite3_errmsg tells of the latest call on the connection, so Fail has to come directly after
  // the call that failed.
  std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

// Owns one connection and the statements prepared on it, which Save binds and runs again for each
// document. A statement must go through Reset after use, because SQLite refuses new bindings on
// one that is still being stepped.
class TBare
{
public:
  explicit TBare(const QString &file)
  {
    if (sqlite3_open_v2(file.toUtf8().constData(), &FDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      Fail(FDb, "open");
    sqlite3_extended_result_codes(FDb, 1);
    sqlite3_busy_timeout(FDb, 3000);
    // The collation is registered before any Prepare, since SQLite can't compile a statement that
    // needs a collation the connection doesn't know.
    RegisterUTF16NoCase(FDb);
    // SQLite opens a file lazily. This first read makes it load the schema, so an unreadable
    // database stops the run here and not inside the timing.
    Exec("SELECT count(*) FROM sqlite_master");
    // The setting belongs to the connection and SQLite ignores it inside a transaction, so it is
    // made before the first BEGIN.
    Exec("PRAGMA foreign_keys=ON");
    // Writes num back unchanged: the point is the write lock that an UPDATE takes in SQLite, even
    // when no row matches.
    FLock = Prepare("UPDATE storedocnum SET num = num WHERE stor_id = ? AND stordoc_type = ? AND "
                    "rok_mies = ?");
    FAdr = Prepare("SELECT kontradr_id, nazwa, adres, kraj, nip FROM kontr_adr WHERE kontr_id = ? "
                   "ORDER BY kontradr_id");
    FAdrIns = Prepare("INSERT INTO kontr_adr (kontr_id, nazwa, adres, kraj, nip, ukryty) VALUES "
                      "(?, ?, ?, ?, ?, 0)");
    FSymbol = Prepare("SELECT symbol FROM storage WHERE stor_id = ?");
    FName = Prepare("SELECT name FROM storage WHERE stor_id = ?");
    FCurrency = Prepare("SELECT currency FROM storage WHERE stor_id = ?");
    FCounter = Prepare("SELECT num_id, num FROM storedocnum WHERE stor_id = ? AND stordoc_type = ? "
                       "AND rok_mies = ? ORDER BY num_id LIMIT 1");
    // num holds the next number to give out, so a new counter starts at 1 and FInc moves it to 2
    // within the same save.
    FCounterIns = Prepare("INSERT INTO storedocnum (stor_id, stordoc_type, rok_mies, num) VALUES "
                          "(?, ?, ?, 1)");
    FHeader = Prepare("INSERT INTO storedoc (stor_id, kontr_id, kontradr_id, related_doc, numer, "
                      "num_num, num_rok_mies, stordoc_type, datawyst, datawyk, currency, "
                      "added_by, comments) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    FInc = Prepare("UPDATE storedocnum SET num = ? WHERE num_id = ?");
    FBatch = Prepare("INSERT INTO storeprod (stor_id, prod_id, added_by, made, expiry, quantity, "
                     "place, package, serialnum, comments) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                     "NULL)");
    FItem = Prepare("INSERT INTO stordoc_item (stordoc_id, storprod_id, quantity, symbol, name, "
                    "unit, currency, price, isbrutto, vatrate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                    "?)");
    // The order by id makes the issue take from the batch inserted first.
    FBatches = Prepare("SELECT storeprod_id, quantity FROM storeprod WHERE prod_id = ? AND "
                       "stor_id = ? ORDER BY storeprod_id");
    FBatchUpd = Prepare("UPDATE storeprod SET quantity = ? WHERE storeprod_id = ?");
  }
  // The statements go before the connection, which SQLite would otherwise keep alive until the
  // last of them is finalized.
  ~TBare()
  {
    for (sqlite3_stmt *s : FAll)
      sqlite3_finalize(s);
    sqlite3_close_v2(FDb);
  }

  // Saves one document with one line in a single transaction. qty is in ten-thousandths and
  // positive for both types; the issue branch turns the sign itself. The order is lock, address,
  // store, number, header, counter, then batches and items, because later rows need the ids of
  // earlier ones.
  void Save(int typ, int goods, qint64 qty)
  {
    const int stor = 1, kontr = 1, year = KDay.year();
    Exec("BEGIN");
    Lock(typ);
    // The contractor's address record, reused when all four values match.
    qint64 adr = -1;
    // The rows are read to the end even after a match, and the test adr < 0 keeps the first match,
    // the one with the lowest id.
    sqlite3_bind_int64(FAdr, 1, kontr);
    while (Step(FAdr) == SQLITE_ROW)
      if (adr < 0 && Equal(FAdr, 1, KName) && Equal(FAdr, 2, KAddress) && Equal(FAdr, 3, "PL") &&
          Equal(FAdr, 4, KNip))
        adr = sqlite3_column_int64(FAdr, 0);
    Reset(FAdr);
    // Once inserted, the record matches for each later document, as they all carry the same four
    // values.
    if (adr < 0) {
      sqlite3_bind_int64(FAdrIns, 1, kontr);
      Text(FAdrIns, 2, KName);
      Text(FAdrIns, 3, KAddress);
      Text(FAdrIns, 4, "PL");
      Text(FAdrIns, 5, KNip);
      Done(FAdrIns);
      adr = sqlite3_last_insert_rowid(FDb);
    }
    // The store and the counter, read again inside the save.
    std::string symbol;
    // Only the symbol is used; the other two are read and dropped. It is copied into a string
    // before Reset, which ends the life of SQLite's text pointer.
    for (sqlite3_stmt *s : {FSymbol, FName, FCurrency}) {
      sqlite3_bind_int64(s, 1, stor);
      if (Step(s) == SQLITE_ROW && s == FSymbol)
        symbol = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
      Reset(s);
    }
    // Releasing the savepoint only folds the numbering into the outer transaction; nothing is
    // permanent before COMMIT.
    Exec("SAVEPOINT kw_sp_1");
    Lock(typ);
    qint64 numId = -1, num = 0;
    sqlite3_bind_int64(FCounter, 1, stor);
    sqlite3_bind_int64(FCounter, 2, typ);
    sqlite3_bind_int64(FCounter, 3, year);
    if (Step(FCounter) == SQLITE_ROW) {
      numId = sqlite3_column_int64(FCounter, 0);
      num = sqlite3_column_int64(FCounter, 1);
    }
    Reset(FCounter);
    // The first document of a type in the year finds no counter. The inserted row already holds 1,
    // so num is set to match it without another read.
    if (numId < 0) {
      sqlite3_bind_int64(FCounterIns, 1, stor);
      sqlite3_bind_int64(FCounterIns, 2, typ);
      sqlite3_bind_int64(FCounterIns, 3, year);
      Done(FCounterIns);
      numId = sqlite3_last_insert_rowid(FDb);
      num = 1;
    }
    Exec("RELEASE SAVEPOINT kw_sp_1");
    char numer[64];
    // The first receipt becomes PZ/0001/MAG/02/2026. Numbers above 9999 simply grow wider than
    // four digits.
    std::snprintf(numer, sizeof numer, "%s/%04lld/%s/%02d/%04d", typ == 1 ? "PZ" : "WZ",
                  static_cast<long long>(num), symbol.c_str(), KDay.month(), year);
    const std::string day = KDay.toString(Qt::ISODate).toStdString();
    sqlite3_bind_int64(FHeader, 1, stor);
    sqlite3_bind_int64(FHeader, 2, kontr);
    sqlite3_bind_int64(FHeader, 3, adr);
    Text(FHeader, 4, "");
    Text(FHeader, 5, numer);
    sqlite3_bind_int64(FHeader, 6, num);
    sqlite3_bind_int64(FHeader, 7, year);
    sqlite3_bind_int64(FHeader, 8, typ);
    Text(FHeader, 9, day);
    Text(FHeader, 10, day);
    Text(FHeader, 11, "PLN");
    sqlite3_bind_int64(FHeader, 12, 1);
    Text(FHeader, 13, "");
    Done(FHeader);
    const qint64 dok = sqlite3_last_insert_rowid(FDb);
    // Stores the number after the one just used: document 7 leaves 8 in the counter.
    sqlite3_bind_int64(FInc, 1, num + 1);
    sqlite3_bind_int64(FInc, 2, numId);
    Done(FInc);
    char symbolText[16];
    // Gives the symbols and names that MakeDatabase and Program build, so goods 12 is T0012 here
    // too.
    std::snprintf(symbolText, sizeof symbolText, "T%04d", goods);
    const std::string name = "Towar nr " + std::to_string(goods);
    if (typ == 1) {
      sqlite3_bind_int64(FBatch, 1, stor);
      sqlite3_bind_int64(FBatch, 2, goods);
      sqlite3_bind_int64(FBatch, 3, 1);
      for (int i = 4; i <= 5; ++i)
        sqlite3_bind_null(FBatch, i);
      Text(FBatch, 6, Money(qty));
      for (int i = 7; i <= 9; ++i)
        sqlite3_bind_null(FBatch, i);
      Done(FBatch);
      // The batch id is taken while the arguments are evaluated, before Item inserts a row of its
      // own and changes the last row id.
      Item(dok, sqlite3_last_insert_rowid(FDb), qty, symbolText, name);
    } else {
      struct TBatch
      {
        qint64 Id, Qty;
      };
      // The batches are copied out and the query reset before the loop below updates the same
      // table.
      std::vector<TBatch> batches;
      sqlite3_bind_int64(FBatches, 1, goods);
      sqlite3_bind_int64(FBatches, 2, stor);
      while (Step(FBatches) == SQLITE_ROW)
        batches.push_back({sqlite3_column_int64(FBatches, 0),
                           std::llround(sqlite3_column_double(FBatches, 1) * 10000)});
      Reset(FBatches);
      qint64 needed = qty;
      // An issue of 3 over batches of 2 and 2 takes 2, then 1, and leaves 0 and 1. The next issue
      // meets 0, 1 and 2 and takes 0, 1 and 2: an emptied batch still gets an item, of zero
      // quantity, and an update.
      for (TBatch &b : batches) {
        const qint64 take = b.Qty >= needed ? needed : b.Qty;
        b.Qty -= take;
        needed -= take;
        Item(dok, b.Id, -take, symbolText, name);
        Text(FBatchUpd, 1, Money(b.Qty));
        sqlite3_bind_int64(FBatchUpd, 2, b.Id);
        Done(FBatchUpd);
        if (needed == 0)
          break;
      }
      // Ends the program before COMMIT, so the short document is not kept.
      if (needed > 0) {
        std::fprintf(stderr, "bare: not enough stock of %s\n", symbolText);
        std::exit(1);
      }
    }
    Exec("COMMIT");
  }

private:
  // These must equal the contractor data set in Program, or the address records and their count in
  // Summary could differ.
  static constexpr const char *KName = "Dostawca sp. z o.o.";
  static constexpr const char *KAddress = "ul. Długa 1";
  static constexpr const char *KNip = "5260250274";

  // qty is signed: positive for a receipt, negative for what an issue takes out of a batch.
  void Item(qint64 dok, qint64 batch, qint64 qty, const char *symbol, const std::string &name)
  {
    sqlite3_bind_int64(FItem, 1, dok);
    sqlite3_bind_int64(FItem, 2, batch);
    Text(FItem, 3, Money(qty));
    Text(FItem, 4, symbol);
    Text(FItem, 5, name);
    Text(FItem, 6, "szt.");
    Text(FItem, 7, "PLN");
    Text(FItem, 8, "0.0000");
    sqlite3_bind_int(FItem, 9, 0);
    Text(FItem, 10, "0.0000");
    Done(FItem);
  }
  void Lock(int typ)
  {
    sqlite3_bind_int64(FLock, 1, 1);
    sqlite3_bind_int64(FLock, 2, typ);
    sqlite3_bind_int64(FLock, 3, KDay.year());
    Done(FLock);
  }
  // Formats ten-thousandths as decimal text: 20000 gives 2.0000 and -5000 gives -0.5000. The sign
  // is written apart because -5000 / 10000 is 0 and would lose it.
  static std::string Money(qint64 raw)
  {
    const unsigned long long a = raw < 0 ? -raw : raw;
    char s[40];
    std::snprintf(s, sizeof s, "%s%llu.%04llu", raw < 0 ? "-" : "", a / 10000, a % 10000);
    return s;
  }
  // A NULL column gives a null pointer and counts as different.
  static bool Equal(sqlite3_stmt *s, int col, const char *v)
  {
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    return t && std::string(t) == v;
  }
  void Text(sqlite3_stmt *s, int i, const std::string &v)
  {
    // SQLITE_TRANSIENT makes SQLite copy the text; callers pass temporaries, such as the result of
    // Money, that are gone before the statement is stepped.
    sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
  }
  sqlite3_stmt *Prepare(const char *sql)
  {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v3(FDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
      Fail(FDb, sql);
    FAll.push_back(s);
    return s;
  }
  // Returns only SQLITE_ROW or SQLITE_DONE, as any other result ends the program; callers need to
  // test for a row and nothing else.
  int Step(sqlite3_stmt *s)
  {
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      Fail(FDb, sqlite3_sql(s));
    return rc;
  }
  // sqlite3_reset keeps the bound values, so they are cleared separately and parameters left
  // unbound next time are NULL.
  void Reset(sqlite3_stmt *s)
  {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
  // For statements that return no rows, where a single step does all the work.
  void Done(sqlite3_stmt *s)
  {
    Step(s);
    Reset(s);
  }
  void Exec(const char *sql)
  {
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      Fail(FDb, sql);
  }

  sqlite3 *FDb = nullptr;
  // Prepare puts each statement here for the destructor; the named pointers below only refer to
  // them.
  std::vector<sqlite3_stmt *> FAll;
  sqlite3_stmt *FLock, *FAdr, *FAdrIns, *FSymbol, *FName, *FCurrency, *FCounter, *FCounterIns,
      *FHeader, *FInc, *FBatch, *FItem, *FBatches, *FBatchUpd;
};

TSpan Bare(const QString &file, int goods, int rounds)
{
  TBare bare(file);
  TStopwatch t;
  for (int r = 0; r < rounds; ++r)
    for (int g = 1; g <= goods; ++g)
      bare.Save(IsReceipt(r) ? 1 : 2, g, IsReceipt(r) ? 20000 : 30000);
  // The time is taken before bare is destroyed, so finalizing and closing stay out of it.
  return t.Elapsed();
}

// What both runs must have left alike.
QString Summary(const QString &file)
{
  TDbConnection c(QStringLiteral("check"));
  c.SetConnDef(SqliteDef(file));
  c.Open();
  // With 1000 goods and 10 rounds the bare side leaves 10000 documents, 6000 batches, a stock sum
  // of zero and counters at 6001 and 4001.
  QStringList parts;
  for (const char *sql :
       {"SELECT count(*) FROM storedoc", "SELECT count(*) FROM stordoc_item",
        "SELECT count(*) FROM storeprod", "SELECT sum(quantity) FROM storeprod",
        "SELECT count(*) FROM kontr_adr", "SELECT group_concat(num, ',') FROM storedocnum",
        "SELECT max(numer) FROM storedoc"})
    parts << c.ExecSQLScalar(QLatin1String(sql)).toString();
  return parts.join(QStringLiteral(" "));
}

} // namespace

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  const int goods = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
  QTemporaryDir dir;
  const QString seed = dir.filePath(QStringLiteral("seed.sqlite"));
  MakeDatabase(seed, goods);
  const QString a = dir.filePath(QStringLiteral("program.sqlite")),
                b = dir.filePath(QStringLiteral("bare.sqlite"));
  // Both copies come from one seed, after MakeDatabase has closed its connection, so the two sides
  // start from equal data.
  QFile::copy(seed, a);
  QFile::copy(seed, b);
  // Ten rounds hold six receipts and four issues; the rest is counted in the start of the pattern.
  // 13 rounds give 6 + 2 receipts and 4 + 1 issues per goods item.
  std::printf("%d documents over %d goods (%d receipts, %d issues)\n", goods * rounds, goods,
              goods * (rounds / 10 * 6 + int(QByteArray(KPattern, rounds % 10).count('R'))),
              goods * (rounds / 10 * 4 + int(QByteArray(KPattern, rounds % 10).count('I'))));
  const TSpan p = Program(a, goods, rounds);
  const TSpan r = Bare(b, goods, rounds);
  const QString sp = Summary(a), sb = Summary(b);
  std::printf("program: %.3f s wall, %.3f s CPU\n", p.Wall / 1e9, p.Cpu / 1e9);
  std::printf("bare:    %.3f s wall, %.3f s CPU\n", r.Wall / 1e9, r.Cpu / 1e9);
  std::printf("ratio:   %.3f wall, %.3f CPU (goal <= 3)\n", double(p.Wall) / r.Wall,
              double(p.Cpu) / r.Cpu);
  // Times are comparable only if both sides did the same work, so a difference makes the run fail.
  if (sp != sb) {
    std::printf("the two databases differ:\n  program %s\n  bare    %s\n", qPrintable(sp),
                qPrintable(sb));
    return 1;
  }
  std::printf("both left: %s\n", qPrintable(sp));
  return 0;
}
