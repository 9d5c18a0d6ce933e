/*
 * Puts the GUID index of the documents table through its repair, with the sqlite flag choosing
 * between SQLite's and MariaDB's SQL. Small helpers drop indexes, fill the table and read back the
 * state of dok_guid; two scenario functions combine them, and the caller supplies callbacks that
 * reopen the database, read its version or make further connections. One scenario follows the
 * index from not unique back to unique as duplicates come and go, the other lets several
 * connections repair at the same moment. Both write to dokument: the first needs it empty at the
 * start, the second empties it.
 */
#pragma once

// An older database whose documents share a GUID, and one whose indexes are
// missing while several programs open it: the same cases on both engines.
#include "core/appdataupdater.h"
#include "core/appschema.h"
#include "platform/dbconnection.h"
#include "support/atonce.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace guidindex {

// G(7) is {00000007-0000-0000-0000-000000000000}: n is written in decimal and padded to eight
// places, the same shape the SQL in InsertDocuments builds.
inline QString G(int n)
{
  return QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(n, 8, 10, QChar('0'));
}

// "missing", "unique" or "not unique".
inline QString DokGuidIndex(TDbConnection &c, bool sqlite)
{
  // MariaDB lists one row per indexed column, so min() folds them into one. Over no rows min() is
  // NULL and NULL = 0 stays NULL, which is how an absent index reads as "missing".
  const QVariant unique =
      sqlite ? c.ExecSQLScalar("select \"unique\" from pragma_index_list('dokument') where name = "
                               "'dok_guid'")
             : c.ExecSQLScalar("select min(NON_UNIQUE) = 0 from information_schema.STATISTICS "
                               "where TABLE_SCHEMA = DATABASE() and TABLE_NAME = 'dokument' and "
                               "INDEX_NAME = 'dok_guid'");
  // The null test must come first: a null variant converts to 0 and would pass for "not unique".
  return unique.isNull() ? "missing" : unique.toInt() == 1 ? "unique" : "not unique";
}

// SQLite finds an index by its name alone, MariaDB through its table, so table matters for MariaDB
// only. Both names enter the SQL unquoted and must be plain identifiers.
inline void DropIndex(TDbConnection &c, bool sqlite, const QString &table, const QString &name)
{
  c.ExecSQL(sqlite ? "drop index if exists " + name
                   : "alter table " + table + " drop index if exists " + name);
}

// n documents numbered "FV i" with the GUIDs G(i), in one statement.
inline void InsertDocuments(TDbConnection &c, bool sqlite, int n)
{
  // MariaDB ends a recursive query after this many rounds, so the limit has to cover n or fewer
  // rows would be inserted.
  if (!sqlite)
    c.ExecSQL("set session max_recursive_iterations = " + QString::number(n + 1));
  c.ExecSQL(sqlite ? "insert into dokument (dok_typ, numer, num_rok_mies, guid) with recursive "
                     "n(i) as (select 1 union all select i + 1 from n where i < " +
                         QString::number(n) +
                         ") select 30, 'FV ' || i, 202601, printf('{%08d-0000-0000-0000-"
                         "000000000000}', i) from n"
                   : QString("insert into dokument (dok_typ, numer, num_rok_mies, guid) select "
                             "30, concat('FV ', i), 202601, concat('{', lpad(i, 8, '0'), "
                             "'-0000-0000-0000-000000000000}') from (with recursive n(i) as "
                             "(select 1 union all select i + 1 from n where i < %1) select i "
                             "from n) x")
                         .arg(n));
}

// A version-13 database whose older rows hold one GUID on three documents
// opens, again and again; once the GUIDs differ the index is unique again.
// Reopen closes and opens the database, Log and Shown are what it logged
// and showed.
inline void ExpectSharedGuidsKeepTheDatabaseOpenable(TDbConnection &c, bool sqlite,
                                                     const std::function<void()> &Reopen,
                                                     QStringList &Log, QStringList &Shown,
                                                     const std::function<int()> &Version)
{
  // Both indexes must be gone before the inserts, or a unique one would refuse the second document
  // with G(7).
  DropIndex(c, sqlite, "dokument", "dok_guid");
  DropIndex(c, sqlite, "dokument", "dok_guid_nocase");
  for (const char *n : {"FV 1/2026", "FV 2/2026", "FV 3/2026"})
    c.ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid) values (30, :n, 202601, "
              ":g)",
              {{"n", QString(n)}, {"g", G(7)}});
  c.ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid) values (30, 'FV 4/2026', "
            "202601, :g)",
            {{"g", G(8)}});
  // The 1 counts shared GUIDs, not the three documents holding G(7); G(8) has one owner and must
  // not appear.
  const QString notice =
      "W bazie danych 1 identyfikatorów GUID należy do więcej niż jednego dokumentu: " + G(7) +
      " (FV 1/2026, FV 2/2026, FV 3/2026). Baza danych została otwarta, ale takie dokumenty mogą "
      "zostać wzięte jeden za drugi (przy imporcie dokumentów, w KSeF). Sprawdź je i usuń zbędne "
      "kopie; przy następnym otwarciu bazy danych program sprawdzi to ponownie.";
  // The first pass builds the missing index and logs it. The second finds it in place, so the log
  // line must be absent, while the notice is shown both times.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    Log.clear();
    Shown.clear();
    ASSERT_NO_THROW(Reopen());
    EXPECT_EQ(Version(), KAppDbVersion);
    EXPECT_EQ(c.ExecSQLScalar("select count(*) from dokument").toInt(), 4);
    EXPECT_EQ(DokGuidIndex(c, sqlite), "not unique");
    EXPECT_EQ(Log.contains("AppDataUpdater: Index dok_guid on dokument (guid) added, not unique: "
                           "1 GUIDs on more than one document: " +
                           G(7) + " (FV 1/2026, FV 2/2026, FV 3/2026)."),
              pass == 0)
        << Log.join('\n').toStdString();
    EXPECT_EQ(Shown, QStringList{notice});
  }
  // This leaves G(7) and G(8) with one document each. The index is not dropped here: the opening
  // itself has to exchange it for a unique one.
  c.ExecSQL("delete from dokument where numer in ('FV 2/2026', 'FV 3/2026')");
  Log.clear();
  Shown.clear();
  Reopen();
  EXPECT_EQ(DokGuidIndex(c, sqlite), "unique");
  EXPECT_TRUE(Log.contains("AppDataUpdater: Unique index dok_guid on dokument (guid) added."))
      << Log.join('\n').toStdString();
  EXPECT_TRUE(Shown.isEmpty());
}

// Programs that open the database at once, each on its connection, all
// make the opening's repairs; every one succeeds and the indexes are there
// once, unique.
inline void ExpectProgramsRepairingTogetherAllOpen(
    TDbConnection &c, bool sqlite, const std::function<std::unique_ptr<TDbConnection>(int)> &Open)
{
  c.ExecSQL("delete from dokument");
  InsertDocuments(c, sqlite, 40000);
  // Two equal rounds; the drops at the top give the second the same starting point as the first.
  for (const int programs : {4, 4}) {
    SCOPED_TRACE(programs);
    DropIndex(c, sqlite, "dokument", "dok_guid");
    DropIndex(c, sqlite, "dokument", "dok_guid_nocase");
    DropIndex(c, sqlite, "storedoc", "storedoc_number");
    DropIndex(c, sqlite, "storedocnum", "storedocnum_counter");
    std::vector<std::unique_ptr<TDbConnection>> connections;
    // All connections are open before the parallel part starts, and program p uses connection p
    // alone.
    for (int p = 0; p < programs; ++p)
      connections.push_back(Open(p));
    const std::vector<QString> errors = kwtest::RunAtOnce(programs, [&](int p) {
      TAppDataUpdater::AddUniqueIndexes(*connections[size_t(p)], sqlite, {});
    });
    for (const QString &e : errors)
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    EXPECT_EQ(DokGuidIndex(c, sqlite), "unique");
    const QString names =
        sqlite ? "select count(*) from sqlite_master where type = 'index' and name in "
                 "('dok_guid', 'dok_guid_nocase', 'storedoc_number', 'storedocnum_counter')"
               : "select count(distinct INDEX_NAME) from information_schema.STATISTICS where "
                 "TABLE_SCHEMA = DATABASE() and INDEX_NAME in ('dok_guid', 'storedoc_number', "
                 "'storedocnum_counter')";
    // dok_guid_nocase is asked for on SQLite only, hence four names there and three on MariaDB.
    EXPECT_EQ(c.ExecSQLScalar(names).toInt(), sqlite ? 4 : 3);
  }
}

} // namespace guidindex
