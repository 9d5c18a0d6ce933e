/*
 * Gives tests of the application's schema a database manager with the data module attached, and
 * the layout and rows to compare a database with. AppDbTest builds the settings, the database
 * module and the application module in SetUp without opening a database; opening one through
 * Module brings it to the version App aims at. KLayout describes the tables for both engines in
 * one text, which ExpectedLayout parses and ExpectCurrentLayout compares with the catalogue. An
 * upgrade test builds an old version, fills it with InsertVersion0Rows, opens it again at the
 * current version and checks it with ExpectVersion0RowsKept.
 */
#pragma once

// Shared by the SQLite and MariaDB tests of the application's schema.

#include "core/anydacmodule.h"
#include "core/appdatamodule.h"
#include "core/appdataupdater.h"
#include "core/appschema.h"
#include "core/dbsettingsmanager.h"
#include "platform/dbquery.h"
#include "support/testenv.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace apptest {

// One column as the engine's catalogue reports it.
struct TCol
{
  // Type is the bare type name, without the "!" of KLayout, which goes into NotNull.
  QString Name, Type;
  bool NotNull;
  bool operator==(const TCol &o) const = default;
};

// The current layout: "table: name TYPE[!] TYPE[!]; ..." with the SQLite
// type first, the MySQL one second and "!" for NOT NULL.
inline const char *KLayout = R"(
bank: bank_id INTEGER INT!; nazwa WVARCHAR(40)! VARCHAR!; bank WVARCHAR(100) VARCHAR; konto WVARCHAR(100)! VARCHAR!; swift WVARCHAR(20) VARCHAR; opis WVARCHAR(100) VARCHAR
uwaga: uwaga_id INTEGER INT!; symbol WVARCHAR(40) VARCHAR; tekst WTEXT! MEDIUMTEXT!; typ INTEGER! INT!
vat: stawka FLOAT! DECIMAL!; skrot WVARCHAR(5)! VARCHAR!; opis WVARCHAR(40)! VARCHAR!; enabled BOOL! TINYINT!
waluta: oznaczenie CHAR(3)! CHAR!; nazwa WVARCHAR(50)! VARCHAR!; symbol WVARCHAR(40)! VARCHAR!; format INTEGER! INT!; negformat INTEGER! INT!; thousandsep CHAR(1)! VARCHAR!; decimalsep CHAR(1)! VARCHAR!
jm: jm_id INTEGER INT!; tekst WVARCHAR(50)! VARCHAR!
jml: jm_id INTEGER INT!; jezyk WVARCHAR(2)! CHAR!; tekst WVARCHAR(50)! VARCHAR!
formaplatn: forma_id INTEGER INT!; bank_id INTEGER INT; termin INTEGER INT; zapl_cal BOOL TINYINT; tekst WVARCHAR(70)! VARCHAR!
formatplatnl: forma_id INTEGER INT!; jezyk WVARCHAR(2)! CHAR!; tekst WVARCHAR(70)! VARCHAR!
numer: num_id INTEGER INT!; symbol WVARCHAR(40) VARCHAR; opis WTEXT TEXT; dok_typ INTEGER! INT!; prefix WVARCHAR(30) VARCHAR; numer INTEGER! INT!; size INTEGER! INT!; sufix WVARCHAR(30) VARCHAR; reset_month BOOL! TINYINT!; reset_year BOOL! TINYINT!; last_month INTEGER INT; last_year INTEGER INT; last_month_num INTEGER INT
towar: towar_id INTEGER INT!; symbol WVARCHAR(20) VARCHAR; nazwa WTEXT! TEXT!; usluga BOOL! TINYINT!; gtu INTEGER INT; pkwiu WVARCHAR(15) VARCHAR; jm WVARCHAR(30) VARCHAR; ilosc FLOAT DOUBLE; limit FLOAT DOUBLE; ukryty BOOL! TINYINT!; data DATE DATE
tow_cena: cena_id INTEGER INT!; towar_id INTEGER! INT!; cena NUMERIC(12,4)! DECIMAL!; jestbrutto BOOL! TINYINT!; waluta CHAR(3)! CHAR!; stawkavat FLOAT! DECIMAL!; opis WVARCHAR(100) VARCHAR
tow_nazwa: towar_id INTEGER INT!; jezyk WVARCHAR(2)! CHAR!; nazwa WTEXT! TEXT!
kontrahent: kontr_id INTEGER INT!; symbol WVARCHAR(30)! VARCHAR!; nazwa WVARCHAR(200)! VARCHAR!; adres WVARCHAR(200)! VARCHAR!; kod WVARCHAR(10) VARCHAR; miejscowosc WVARCHAR(50) VARCHAR; kraj WVARCHAR(2) CHAR; nip WVARCHAR(20) VARCHAR; osoba WVARCHAR(50) VARCHAR; telefon WVARCHAR(50) VARCHAR; fax WVARCHAR(50) VARCHAR; email WVARCHAR(70) VARCHAR; konto WVARCHAR(50) VARCHAR; stronawww WVARCHAR(70) VARCHAR; rabat FLOAT DECIMAL; data DATE DATE; termin INTEGER INT; uwagi WTEXT TEXT
grupa: grupa_id INTEGER INT!; nazwa WVARCHAR(100)! VARCHAR!; uwagi WTEXT TEXT; data DATE! DATE!
kontr_gr: grup_id INTEGER! INT!; kontr_id INTEGER! INT!
dokument: dok_id INTEGER INT!; user_id INTEGER INT; dok_typ INTEGER! INT!; numer WVARCHAR(40)! VARCHAR!; num_num INTEGER INT; num_rok_mies INTEGER! INT!; datasprz DATE DATE; datawyst DATE DATE; termin DATE DATE; kontr_id INTEGER INT; waluta WVARCHAR(3) CHAR; jezyk INTEGER(11) INT; dozaplaty NUMERIC(12,2) DECIMAL; pozdozapl NUMERIC(12,2) DECIMAL; waluta_b WVARCHAR(3) CHAR; dozaplaty_b NUMERIC(12,2) DECIMAL; pozdozapl_b NUMERIC(12,2) DECIMAL; data_dost_dok DATE DATE; guid VARCHAR(38)! VARCHAR!; ksef_nr WVARCHAR(35) VARCHAR; ksef_invref WVARCHAR(36) VARCHAR; ksef_sesref WVARCHAR(36) VARCHAR; ksef_invhash WVARCHAR(45) VARCHAR; ksef_invdate DATE DATE; status_code INTEGER INT; status_descr WVARCHAR(100) VARCHAR
dokblob: dok_id INTEGER INT!; fileblob BLOB LONGBLOB; ksefblob BLOB LONGBLOB
paymenttype: paymenttype_id INTEGER INT!; name WVARCHAR(50)! VARCHAR!; description WTEXT TEXT; price FLOAT! DECIMAL!
payment: paym_id INTEGER INT!; paymenttype_id INTEGER! INT!; user_id INTEGER! INT!; doc_id INTEGER! INT!; order_id INTEGER INT; kontr_id INTEGER INT; added DATETIME! DATETIME!; amount NUMERIC(14,4)! DECIMAL!; currency CHAR(3) CHAR!; confirmed DATETIME DATETIME; confirmed_by INTEGER INT; comments WTEXT TEXT
dokmag: dok_id INTEGER! INT!; towar_id INTEGER INT; ilosc FLOAT! DOUBLE!
dokzal: dok_id INTEGER! INT!; zal_id INTEGER INT; numer WTEXT TEXT; ksef_nr WTEXT TEXT
towgrupa: towgr_id INTEGER INT!; rootgr_id INTEGER! INT!; nazwa WVARCHAR(100)! VARCHAR!; created DATETIME TIMESTAMP; comments WTEXT TEXT
towar_towgrupa: towgr_id INTEGER! INT!; towar_id INTEGER! INT!; created DATETIME TIMESTAMP
storage: stor_id INTEGER INT!; symbol WVARCHAR(8)! VARCHAR!; name WVARCHAR(100) VARCHAR; currency CHAR(3)! CHAR!; description WTEXT TEXT; address WTEXT TEXT; added DATETIME! TIMESTAMP; added_by INTEGER! INT!
storedocnum: num_id INTEGER INT!; stor_id INTEGER! INT!; stordoc_type INTEGER! INT!; rok_mies INTEGER! INT!; num INTEGER! INT!
storeprod: storeprod_id INTEGER INT!; stor_id INTEGER! INT!; prod_id INTEGER! INT!; added TIMESTAMP! TIMESTAMP; added_by INTEGER! INT!; made DATE DATE; expiry DATE DATE; quantity DECIMAL(12,4)! DECIMAL!; place WVARCHAR(30) VARCHAR; package WVARCHAR(30) VARCHAR; serialnum WVARCHAR(50) VARCHAR; comments WTEXT TEXT
storedoc: stordoc_id INTEGER INT!; stor_id INTEGER! INT!; kontr_id INTEGER INT; kontradr_id INTEGER INT; related_doc WVARCHAR(50) VARCHAR; numer WVARCHAR(40) VARCHAR; num_num INTEGER! INT!; num_rok_mies INTEGER! INT!; stordoc_type INTEGER! INT!; datawyst DATE! DATE!; datawyk DATE DATE; currency WVARCHAR(3)! CHAR!; comments WTEXT TEXT; wystawil WVARCHAR(100) VARCHAR; added TIMESTAMP! TIMESTAMP; added_by INTEGER! INT!
stordoc_item: stordocitem_id INTEGER INT!; stordoc_id INTEGER! INT!; storprod_id INTEGER! INT!; quantity DECIMAL(12,4)! DECIMAL!; symbol WVARCHAR(50) VARCHAR; name WTEXT TEXT; unit WVARCHAR(50)! VARCHAR!; currency CHAR(3) CHAR; price DECIMAL(12,4) DECIMAL; isbrutto BOOLEAN TINYINT; vatrate DECIMAL(6,4) DECIMAL
kontr_adr: kontradr_id INTEGER INT!; kontr_id INTEGER! INT!; nazwa WVARCHAR(200)! VARCHAR!; adres WVARCHAR(200)! VARCHAR!; kod WVARCHAR(10) VARCHAR; miejscowosc WVARCHAR(50) VARCHAR; kraj WVARCHAR(2) VARCHAR; nip WVARCHAR(20) VARCHAR; ukryty BOOL! TINYINT!; added TIMESTAMP! TIMESTAMP
ksef_invoices: id INTEGER INT!; acquisition_date DATETIME! DATETIME!; authorized_subject_name WTEXT TEXT; authorized_subject_nip WVARCHAR(13) VARCHAR; authorized_subject_role INTEGER INT; buyer_identifier_type WVARCHAR(20)! VARCHAR!; buyer_identifier_value WVARCHAR(50) VARCHAR; buyer_name WTEXT TEXT; currency WVARCHAR(3)! VARCHAR!; form_code_schema_version WVARCHAR(10)! VARCHAR!; form_code_system_code WVARCHAR(20)! VARCHAR!; form_code_value WVARCHAR(10)! VARCHAR!; gross_amount NUMERIC(12,2)! DECIMAL!; has_attachment BOOL! TINYINT!; hash_of_corrected_invoice WVARCHAR(44) VARCHAR; invoice_hash WVARCHAR(44)! VARCHAR!; invoice_number WVARCHAR(100)! VARCHAR!; invoice_type WVARCHAR(20)! VARCHAR!; invoicing_date DATETIME! DATETIME!; invoicing_mode WVARCHAR(20)! VARCHAR!; is_self_invoicing BOOL! TINYINT!; issue_date DATE! DATE!; ksef_number WVARCHAR(36)! VARCHAR!; net_amount NUMERIC(12,2)! DECIMAL!; permanent_storage_date DATETIME! DATETIME!; seller_name WTEXT TEXT; seller_nip WVARCHAR(13)! VARCHAR!; third_subject_identifier_types WTEXT TEXT; third_subject_identifier_values WTEXT TEXT; third_subject_names WTEXT TEXT; third_subject_roles WTEXT TEXT; vat_amount NUMERIC(12,2)! DECIMAL!; subject_type WVARCHAR(20)! VARCHAR!; created_at DATETIME! DATETIME!
)";

// The expected columns of every table for one engine (0 SQLite, 1 MySQL).
inline QList<QPair<QString, QList<TCol>>> ExpectedLayout(int engine)
{
  QList<QPair<QString, QList<TCol>>> r;
  // The raw text starts and ends with a line break; skipping empty parts keeps these from becoming
  // nameless tables.
  for (const QString &line : QString::fromUtf8(KLayout).split('\n', Qt::SkipEmptyParts)) {
    const qsizetype colon = line.indexOf(':');
    QList<TCol> cols;
    // Columns are parted by semicolons, because sizes such as NUMERIC(12,4) hold commas.
    for (const QString &c : line.mid(colon + 1).split(';')) {
      // A blank parts the name from the two types, so a type in KLayout must not contain one.
      const QStringList parts = c.trimmed().split(' ');
      // For "bank_id INTEGER INT!" engine 0 takes INTEGER, which may be null, and engine 1 takes
      // INT!, which becomes INT with NotNull set. An entry without its second type would fail here
      // for engine 1.
      QString t = parts.at(1 + engine);
      const bool notNull = t.endsWith('!');
      if (notNull)
        t.chop(1);
      cols.append({parts.at(0), t, notNull});
    }
    r.append({line.left(colon), cols});
  }
  return r;
}

// Turns the catalogue's answer into the same type as the expected columns and keeps its order, so
// a column in another position counts as a difference.
inline QList<TCol> ActualColumns(TDbConnection &c, const QString &table)
{
  QList<TCol> r;
  for (const TDbColumnInfo &i : c.GetColumns(table))
    r.append({i.Name, i.TypeName, i.NotNull});
  return r;
}

// Writes columns in the notation of KLayout. Comparing these texts and not the lists makes a
// failed expectation print both layouts in readable form.
inline std::string Describe(const QList<TCol> &cols)
{
  QStringList s;
  for (const TCol &c : cols)
    s << c.Name + ' ' + c.Type + (c.NotNull ? "!" : "");
  return s.join("; ").toStdString();
}

// The database manager with the application's module attached, over a
// private data folder.
class AppDbTest : public kwtest::HomeTest
{
protected:
  // Stays the same for the whole test, so modules made again by a second MakeModule work on the
  // same folder.
  QString DataFolder = QString::fromStdString((Home.data() / "Tervane" / "Kwotix 3").string());
  // Module and App are given a plain pointer to this object, so it is declared before them:
  // members are destroyed in reverse order, and it outlives both.
  std::unique_ptr<TDbSettingsManager> Settings;
  std::unique_ptr<TAnyDacModule> Module;
  // Attached to Module, so it has to go before Module does.
  std::unique_ptr<TAppDataModule> App;
  QStringList Log; // module log lines "source: text"
  // Raised by the MakeBackupDetails handler, which stands in for a real backup; a test can read
  // here whether an upgrade asked for one.
  int Backups = 0; // backups the manager was asked for

  void SetUp() override { MakeModule(); }
  void TearDown() override
  {
    // Taken down against the order of building: App is attached to Module, and both hold the
    // settings pointer. The global pointer is cleared before the settings are freed, or it would
    // point to a destroyed object.
    App.reset();
    Module.reset();
    SetSettingsManager(nullptr);
    Settings.reset();
  }

  // Virtual, so a derived fixture can build the modules its own way. It can also be called again
  // within a test, which then continues as if the program had been restarted.
  virtual void MakeModule()
  {
    // On a repeated call the old modules must go first; replacing Settings while they live would
    // leave them with a dangling pointer.
    App.reset();
    Module.reset();
    SetSettingsManager(nullptr);
    Settings = std::make_unique<TDbSettingsManager>("Software\\Tervane\\kwotix3");
    // The global pointer and the modules below must refer to the same manager, so it is registered
    // as soon as it exists.
    SetSettingsManager(Settings.get());
    Settings->InitAndLoad();
    Module = std::make_unique<TAnyDacModule>(Settings.get(), DataFolder);
    // These defaults name the database file within the data folder, so a test that opens the
    // default database stays inside its private home.
    Module->DefaultDBFolderName = "data";
    Module->DefaultDBFileName = "kwotix3.sqlite";
    App = std::make_unique<TAppDataModule>(Settings.get());
    // Names two document types and gives an empty text for the others. The upgrade tests rely on
    // it: a scheme of type 501 without a symbol is expected to become "Faktura VAT".
    App->DokTypeNameOf = [](int t) {
      return t == 501 ? QString("Faktura VAT") : t == 11 ? QString("Rachunek") : QString();
    };
    // Set before Attach and before a database is opened, so lines logged by either are collected.
    App->OnLogInfo = [this](const QString &s, const QString &t) { Log << s + ": " + t; };
    // Ties App to the database events of Module; without it, opening a database would not create
    // or upgrade the application's tables.
    App->Attach(*Module);
    // Counts the request and copies no file.
    Module->MakeBackupDetails = [this](TDbConnection &) { ++Backups; };
  }

  // Opens a database and upgrades it only to the given version (the
  // fixtures of older layouts), then closes it.
  void BuildAtVersion(const QString &defName, int version)
  {
    // Must be set before the database is opened, because the upgrade runs during the opening.
    App->TargetVersion = version;
    Module->OpenDatabase(Module->MainADConnection, defName);
    EXPECT_EQ(Settings->DbMain()->GetInteger("AppDbVersion"), version);
    // Put back, so that the next opening goes through the remaining steps up to the current
    // version.
    App->TargetVersion = KAppDbVersion;
  }

  // The text is pasted after "from", so it can carry a condition as well as a table name, as in
  // "vat where enabled = 0".
  int Count(TDbConnection &c, const QString &sql)
  {
    return c.ExecSQLScalar("select count(*) from " + sql).toInt();
  }
  // Reads the version stored in the settings of the main database, not a value from its tables.
  int Version() { return Settings->DbMain()->GetInteger("AppDbVersion"); }

  // Every table of the current layout, compared with the catalogue.
  void ExpectCurrentLayout(TDbConnection &c, int engine)
  {
    const auto layout = ExpectedLayout(engine);
    // A table added to the schema without a line in KLayout would go unnoticed by the loop below;
    // comparing the counts catches it.
    ASSERT_EQ(layout.size(), AppTableNames().size());
    for (const auto &[table, cols] : layout)
      EXPECT_EQ(Describe(ActualColumns(c, table)), Describe(cols)) << table.toStdString();
  }

  // The seed rows every new database has (and steps 5 and 12 add).
  void ExpectSeedRows(TDbConnection &c)
  {
    EXPECT_EQ(Count(c, "vat"), 16);
    EXPECT_EQ(Count(c, "vat where enabled = 0"), 5); // 22, 7, 3 %, 0 and NP
    // The short name of this rate is two blanks, and they must come back unchanged, not trimmed to
    // an empty text.
    EXPECT_EQ(c.ExecSQLScalar("select skrot from vat where stawka = -3").toString(), "  ");
    EXPECT_EQ(c.ExecSQLScalar("select opis from vat where stawka = -4").toString(),
              "odwrotne obciążenie");
    EXPECT_EQ(c.ExecSQLScalar("select enabled from vat where stawka = -2").toInt(), 0);
    EXPECT_EQ(c.ExecSQLScalar("select skrot from vat where stawka = -2.2").toString(), "NP II");
    EXPECT_EQ(Count(c, "waluta"), 11);
    EXPECT_EQ(c.ExecSQLScalar("select symbol from waluta where oznaczenie = 'UAH'").toString(),
              "₴");
    // The separator is a single blank. MySQL strips trailing blanks when it reads a CHAR column,
    // which is why KLayout has VARCHAR for it on that engine.
    EXPECT_EQ(c.ExecSQLScalar("select thousandsep from waluta where oznaczenie = 'PLN'").toString(),
              " ");
    EXPECT_EQ(Count(c, "jm"), 5);
    EXPECT_EQ(c.ExecSQLScalar("select tekst from jm where jm_id = 4").toString(), "metr sześc.");
    // Five units in four languages would make 20; the unit 2 has no DE and EN text, which leaves
    // 18.
    EXPECT_EQ(Count(c, "jml"), 18);
    EXPECT_EQ(Count(c, "jml where jm_id = 2 and jezyk in ('DE', 'EN')"), 0);
    EXPECT_EQ(c.ExecSQLScalar("select tekst from jml where jm_id = 3 and jezyk = 'RU'").toString(),
              "квадратный метр");
    EXPECT_EQ(Count(c, "formaplatn"), 2);
    EXPECT_EQ(Count(c, "formatplatnl"), 6);
    EXPECT_EQ(c.ExecSQLScalar("select tekst from formatplatnl where forma_id = 2 and jezyk = "
                              "'DE'")
                  .toString(),
              "Überweisung");
    EXPECT_EQ(Count(c, "permission"), 13);
    // Same count as the permissions above: role 1 is granted every one of them.
    EXPECT_EQ(Count(c, "role_permission where role_id = 1"), 13);
    EXPECT_EQ(c.ExecSQLScalar("select title from permission where perm_id = 1013").toString(),
              "Przeglądanie własnych zamówień");
  }

  // Rows of a version-0 database: a document with its body in dokument,
  // a scheme without a symbol, a contractor, goods, a payment form, a bank.
  void InsertVersion0Rows(TDbConnection &c, const QByteArray &body)
  {
    // The body is bound as a parameter, since it is binary and could not be written into the
    // statement as text. In this layout it lies in dokument itself. The sale and issue dates
    // differ on purpose, so the check after the upgrade can tell which one was copied.
    c.ExecSQL("insert into dokument (dok_typ, numer, num_num, num_rok_mies, datasprz, datawyst, "
              "termin, kontr_id, waluta, jezyk, dozaplaty, pozdozapl, fileblob, guid) values "
              "(501, 'F0001/03/26', 1, 202603, '2026-03-02', '2026-03-05', '2026-03-19', 1, "
              "'PLN', 0, 123.45, 23.45, :b, '{00000000-0000-0000-0000-000000000001}')",
              {{"b", body}});
    // Neither scheme has a symbol, so the upgrade must supply one: here from the name of document
    // type 501, in the next row for type 0, which has no name. The counter stands at 7 and must
    // survive.
    c.ExecSQL("insert into numer (dok_typ, prefix, numer, size, sufix, reset_month, reset_year) "
              "values (501, 'F', 7, 4, '/%m/%r', 1, 1)");
    c.ExecSQL("insert into numer (dok_typ, prefix, numer, size, sufix, reset_month, reset_year) "
              "values (0, 'U', 1, 3, '', 0, 0)");
    // The doubled quotes put single ones into the name, so the upgrade has to carry over a text
    // with quotes and Polish letters.
    c.ExecSQL("insert into kontrahent (symbol, nazwa, adres, nip, rabat, termin) values "
              "('ACME', 'Acme ''Zażółć'' sp. z o.o.', 'ul. Długa 1', '5260250274', 0.05, 14)");
    // The column name limit is a reserved word and needs quoting; backticks are accepted by both
    // SQLite and MySQL.
    c.ExecSQL("insert into towar (symbol, nazwa, pkwiu, jm, ilosc, `limit`) values ('T1', "
              "'Śruba', '25.94', 'szt.', 10, 2)");
    c.ExecSQL("insert into bank (nazwa, bank, konto) values ('Główne', 'Bank', '12 3456')");
  }

  // What those rows look like in the current layout.
  void ExpectVersion0RowsKept(TDbConnection &c, const QByteArray &body)
  {
    // The body has moved from dokument to dokblob under the same dok_id. The id 1 assumes that
    // dokument was empty before InsertVersion0Rows.
    EXPECT_EQ(c.ExecSQLScalar("select fileblob from dokblob where dok_id = 1").toByteArray(), body);
    EXPECT_EQ(c.ExecSQLScalar("select user_id from dokument").toInt(), 1);
    // A column the old layout lacks: it takes the issue date 2026-03-05 and not the sale date
    // 2026-03-02.
    EXPECT_EQ(c.ExecSQLScalar("select data_dost_dok from dokument").toDate(), QDate(2026, 3, 5));
    EXPECT_EQ(c.ExecSQLScalar("select numer from dokument").toString(), "F0001/03/26");
    EXPECT_EQ(c.ExecSQLScalar("select guid from dokument").toString(),
              "{00000000-0000-0000-0000-000000000001}");
    EXPECT_DOUBLE_EQ(c.ExecSQLScalar("select pozdozapl from dokument").toDouble(), 23.45);
    EXPECT_EQ(c.ExecSQLScalar("select symbol from numer where dok_typ = 501").toString(),
              "Faktura VAT");
    EXPECT_EQ(c.ExecSQLScalar("select opis from numer where dok_typ = 501").toString(),
              "Automatycznie utworzona numeracja");
    // Type 0 gets an empty text from DokTypeNameOf, so its symbol is this general one with a
    // number.
    EXPECT_EQ(c.ExecSQLScalar("select symbol from numer where dok_typ = 0").toString(),
              "Użytkownika [2]");
    // The counter must not start again, or the next document would repeat a number already given.
    EXPECT_EQ(c.ExecSQLScalar("select numer from numer where dok_typ = 501").toInt(), 7);
    EXPECT_EQ(c.ExecSQLScalar("select nazwa from kontrahent").toString(),
              "Acme 'Zażółć' sp. z o.o.");
    EXPECT_EQ(c.ExecSQLScalar("select termin from kontrahent").toInt(), 14);
    // No country is invented for an old buyer: the new column stays null, like swift of the bank
    // below.
    EXPECT_TRUE(c.ExecSQLScalar("select kraj from kontrahent").isNull());
    EXPECT_EQ(c.ExecSQLScalar("select usluga + ukryty + gtu from towar").toInt(), 0);
    EXPECT_EQ(c.ExecSQLScalar("select nazwa from towar").toString(), "Śruba");
    EXPECT_DOUBLE_EQ(c.ExecSQLScalar("select `limit` from towar").toDouble(), 2);
    EXPECT_EQ(c.ExecSQLScalar("select konto from bank").toString(), "12 3456");
    EXPECT_TRUE(c.ExecSQLScalar("select swift from bank").isNull());
    // The same two rows a new database has: the upgrade must not add the seeds a second time.
    EXPECT_EQ(Count(c, "formaplatn"), 2);
  }
};

} // namespace apptest
