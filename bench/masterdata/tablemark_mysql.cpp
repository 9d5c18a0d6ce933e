// What asking a shared list's change mark costs on MariaDB, against reading
// the list: the goods' prices as the program keeps them across a session
// (adtTowCena, read whole by ReadTowarDetails), over catalogues of the sizes
// given. See README.md.
#include "bench/support/stopwatch.h"
#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/dbsettingsmanager.h"
#include "core/towardetails.h"
#include "platform/dbconnection.h"
#include "platform/dbdataset.h"
#include "platform/tablemark.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// An unset variable comes back as an empty string, which main uses to test for the host.
QString Env(const char *Name)
{
  return QString::fromLocal8Bit(qgetenv(Name));
}

// Name is the key by which main has the module open the definition; Database may be the server's
// own mysql, for the connection that creates and drops the bench database.
TDbConnDef Def(const QString &Database, const QString &Name)
{
  TDbConnDef d;
  d.SetParam(QStringLiteral("DriverID"), QStringLiteral("SrvMariaDbDriver"));
  d.SetParam(QStringLiteral("Database"), Database);
  d.SetParam(QStringLiteral("Server"), Env("KW_TEST_MYSQL_HOST"));
  d.SetParam(QStringLiteral("Port"), Env("KW_TEST_MYSQL_PORT"));
  d.SetParam(QStringLiteral("User_Name"), Env("KW_TEST_MYSQL_USER"));
  d.SetParam(QStringLiteral("Password"), Env("KW_TEST_MYSQL_PASSWORD"));
  d.SetParam(QStringLiteral("CreateDatabase"), QStringLiteral("0"));
  d.Name = Name;
  return d;
}

double Ms(qint64 ns)
{
  return double(ns) / 1e6;
}

} // namespace

// The first argument is the number of rounds and the others are catalogue sizes, which must not
// decrease, because the catalogue only grows.
int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  if (Env("KW_TEST_MYSQL_HOST").isEmpty())
    Fail("set KW_TEST_MYSQL_HOST, _PORT, _USER and _PASSWORD to a MariaDB server");
  // At least three rounds are run; text that is no number counts as 0 and so gives three as well.
  const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 11;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i)
    sizes.push_back(atoi(argv[i]));
  if (sizes.empty())
    sizes = {10000, 100000};

  QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tablemark-XXXXXX"));
  if (!home.isValid())
    Fail("no temporary folder");
  // Set before the settings manager is made, so that paths taken from these variables lead into
  // the temporary folder and not to the user's own settings.
  for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
    qputenv(var, home.filePath(QString::fromLatin1(var)).toUtf8());
  // Twelve hex digits of a random UUID keep runs on one server from meeting in the same database.
  const QString db = QStringLiteral("kwb_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
  TDbConnection admin(QStringLiteral("admin"));
  admin.SetConnDef(Def(QStringLiteral("mysql"), QStringLiteral("admin")));
  admin.Open();
  admin.ExecSQL(QStringLiteral("CREATE DATABASE `%1`").arg(db));

  {
    // The block ends the module and its connection before the database is dropped. The settings
    // are declared first and so destroyed last, as the module and the data module are given their
    // address.
    TDbSettingsManager settings(QStringLiteral("Software\\Tervane\\kwotix3"));
    SetSettingsManager(&settings);
    settings.InitAndLoad();
    TAnyDacModule module(&settings, home.filePath(QStringLiteral("data")));
    TAppDataModule data(&settings);
    data.Attach(module);
    module.ConnDefs.Add(Def(db, QStringLiteral("bench")));
    module.OpenDatabase(module.MainADConnection, QStringLiteral("bench"));
    TDbConnection &c = module.MainADConnection;
    if (!c.Connected())
      Fail("the database did not open");

    std::printf("rounds %d; times per call in ms, medians\n", rounds);
    std::printf("%8s %12s %12s %12s %8s\n", "goods", "read list", "mark only", "ReadIfChanged",
                "ratio");
    int have = 0;
    for (const int n : sizes) {
      if (n > have) {
        // MariaDB cuts a recursive query off at this limit without an error, so it is raised above
        // the rows needed; the count below would show a shortfall.
        c.ExecSQL(QStringLiteral("set session max_recursive_iterations = :n"),
                  {{QStringLiteral("n"), n + 1}});
        // One price a goods item, as a catalogue typed in holds them.
        c.ExecSQL(QStringLiteral("insert into towar (towar_id, nazwa, usluga, ukryty) with "
                                 "recursive s(i) as (select :a union all select i + 1 from s "
                                 "where i < :b) select i, concat('Towar ', i), 0, 0 from s"),
                  {{QStringLiteral("a"), have + 1}, {QStringLiteral("b"), n}});
        c.ExecSQL(QStringLiteral("insert into tow_cena (towar_id, cena, jestbrutto, waluta, "
                                 "stawkavat, opis) with recursive s(i) as (select :a union all "
                                 "select i + 1 from s where i < :b) select i, i * 0.01, 0, "
                                 "'PLN', 0.23, 'cena detaliczna' from s"),
                  {{QStringLiteral("a"), have + 1}, {QStringLiteral("b"), n}});
        have = n;
      }
      // Also stops a run whose sizes go down, since the rows of the larger catalogue are still
      // there.
      if (c.ExecSQLScalar(QStringLiteral("select count(*) from tow_cena")).toInt() != n)
        Fail("the catalogue does not hold its prices");
      TDbDataset &ds = data.adtTowCena;
      ReadTowarDetails(data, 0);
      std::vector<double> read, mark, ifChanged, ratio;
      for (int r = 0; r < rounds; ++r) {
        TStopwatch w(CLOCK_PROCESS_CPUTIME_ID);
        // The list read whole, as after a change another program made.
        ds.Close();
        // Closing the old rows is left out of the time, while FetchAll is in it, so the figure
        // covers the list to its last row.
        w.Start();
        ds.Open();
        ds.FetchAll();
        // Wall time is used because the process CPU clock would miss the server's work and the
        // wait for it.
        const qint64 tRead = w.Stop().Wall;
        ReadIfChanged(ds); // takes its mark
        w.Start();
        const QString m = DbTableMark(c, ds.TableName);
        const qint64 tMark = w.Stop().Wall;
        if (m.isEmpty())
          Fail("the server gives no mark");
        // Nothing moved: the rows stay as they are.
        const QVariant before = ds.CurrentAtMark;
        w.Start();
        ReadIfChanged(ds);
        const qint64 tIf = w.Stop().Wall;
        // An unchanged mark and a list still fully fetched confirm that the time just taken is
        // that of the check alone, not of another read.
        if (ds.CurrentAtMark != before || !ds.AllFetched())
          Fail("the list was read again though nothing moved");
        read.push_back(Ms(tRead));
        mark.push_back(Ms(tMark));
        ifChanged.push_back(Ms(tIf));
        // The ratio is taken within a round and its median printed, so it need not equal the
        // quotient of the two medians. A check of 0.5 ms against a read of 50 ms gives 0.010.
        ratio.push_back(double(tIf) / double(tRead));
      }
      std::printf("%8d %12.3f %12.3f %12.3f %8.3f\n", n, Median(read), Median(mark),
                  Median(ifChanged), Median(ratio));
    }
    ReadTowarDetails(data, 0);
    data.adtTowCena.Close();
    data.adtTowNazwa.Close();
    // The global pointer is cleared while settings still exists, so it doesn't outlive the object.
    SetSettingsManager(nullptr);
  }
  // The admin connection was opened outside the block and is still there to remove the database.
  admin.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db));
  return 0;
}
