#pragma once

#include "platform/dbconnection.h"
#include "platform/dbscript.h"

#include <QString>
#include <QStringList>

// The schema version this program writes and reads (setting AppDbVersion).
constexpr int KAppDbVersion = 15;

// The message of an error of the database layer or of the program, else
// its what() text.
QString DbErrorText(const std::exception &e);

// The application's tables in the order of creation and seeding.
const QStringList &AppTableNames();

// Fills a script collection from a file of sections: a line "-- [name]"
// starts a section, other lines beginning with "--" are comments. A first
// section named MAIN is added when the file has none.
void LoadScriptSections(TDbScript &script, const QString &fileName);

// Resource paths of the compiled-in schema scripts.
namespace kwschema {
inline const QString CreateSqlite = QStringLiteral(":/schema/create_sqlite.sql");
inline const QString CreateMysql = QStringLiteral(":/schema/create_mysql.sql");
inline const QString UpdateSqlite = QStringLiteral(":/schema/update_sqlite.sql");
} // namespace kwschema

// The columns the upgrade steps add on the MySQL family, as the current
// layout has them (table, column, definition). The steps add them so, and
// the column bounds read them here beside the create script.
struct TStepColumn
{
  const char *Table, *Column, *Definition;
};
const QList<TStepColumn> &MySqlStepColumns();

// Writes the seed rows of a table that was just created (inside the
// creation transaction). aSql is the insert statement the manager used for
// the table, which serves for the permission rows; other tables take their
// own statement. A table without seed rows is left alone.
void SeedAppTable(TDbConnection &c, const QString &aSql, const QString &aTable);

// The seed rows of the VAT rates added by the upgrade steps; written only
// when the rate is not there yet, so a rate the user added by hand does not
// stop the upgrade.
struct TVatSeed
{
  double Stawka;
  const char *Skrot;
  const char *Opis;
  bool Enabled;
};
void InsertVatRate(TDbConnection &c, const TVatSeed &rate);
