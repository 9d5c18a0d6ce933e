// Writes a user starts while another user holds the same table, on the test
// run's MariaDB server: each runs again once the other lets go, and a wait
// that does not end is told in Polish with nothing stored.
#include "core/appdatamodule.h"
#include "core/appschema.h"
#include "core/user.h"
#include "einvoice/ksefclienttypes.h"
#include "einvoice/ksefinvoicesmetadata.h"
#include "kwotix3/core/appdbmysqlfixture.h"
#include "platform/dblockretry.h"
#include "platform/dbquery.h"
#include "shell/maintools.h"

#include <gtest/gtest.h>

#include <functional>

using namespace apptest;

namespace {

const QString KKeptWaiting =
    "Baza danych jest zajęta przez innego użytkownika (inny użytkownik zbyt długo trzyma te "
    "same dane). Nic nie zostało zapisane. Spróbuj ponownie.";

class LockConflictSitesMySql : public AppDbMySqlTest
{
protected:
  TDbConnection Other{"other"};
  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Module->OpenDatabase(C(), DefName);
    SetAppDataModule(App.get());
    C().ExecSQL("insert into towar (towar_id, symbol, nazwa) values (1, 'A', 'A')");
    C().ExecSQL("insert into towgrupa (towgr_id, rootgr_id, nazwa) values (3, 0, 'G')");
    C().ExecSQL("insert into tow_cena (towar_id, cena, jestbrutto, waluta, stawkavat) values "
                "(1, 10, 0, 'PLN', 0.22)");
    C().ExecSQL("SET SESSION innodb_lock_wait_timeout = 1");
    Other.SetConnDef(Def(DbName, "other"));
    Other.Open();
  }
  void TearDown() override
  {
    LockConflictRetryListener() = {};
    Other.Close();
    SetAppDataModule(nullptr);
    AppDbMySqlTest::TearDown();
  }
  // The other user locks every row of the table and the gaps between them.
  void Hold(const QString &Table)
  {
    Other.StartTransaction();
    Other.ExecSQLScalar("select count(*) from " + Table + " for update");
  }
  QString Db(const QString &sql) { return C().ExecSQLScalar(sql).toString(); }
};

TEST_F(LockConflictSitesMySql, EachWriteRunsAgainOnceTheOtherUserLetsGo)
{
  TUser user(Module.get());
  const struct
  {
    const char *What, *Table;
    std::function<void()> Write;
    const char *Stored; // a query: "1" once the write is stored
  } cases[] = {
      {"goods put into a group", "towar_towgrupa", [&] { App->LinkTowarToGroup(1, 3); },
       "select count(*) from towar_towgrupa where towgr_id = 3 and towar_id = 1"},
      {"login", "`user`", [&] { user.Login(1, QString()); },
       "select count(*) from `user` where user_id = 1 and loggedin is not null"},
      {"VAT rates corrected", "tow_cena", [&] { KorektaVAT(C()); },
       "select count(*) from tow_cena where stawkavat = 0.23"},
      {"KSeF invoice list stored", "ksef_invoices",
       [&] {
         TInvoicesMetadataInfo page;
         TInvoiceMetadata m;
         m.KsefNumber = "5265877635-20260305-0100001A2B3C-4D";
         m.InvoiceNumber = "FV 1/2026";
         m.Currency = "PLN";
         m.GrossAmount = 123;
         m.NetAmount = 100;
         m.VatAmount = 23;
         page.Invoices << m;
         page.SubjectType = "Subject1";
         TDbQuery q(&C());
         StoreKsefInvoicesMetadata(q, page);
       },
       "select count(*) from ksef_invoices where invoice_number = 'FV 1/2026'"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    // Kept waiting: told in Polish, nothing stored.
    Hold(c.Table);
    QString error;
    try {
      c.Write();
    } catch (const std::exception &e) {
      error = DbErrorText(e);
    }
    Other.Rollback();
    EXPECT_EQ(error.right(KKeptWaiting.size()), KKeptWaiting) << error.toStdString();
    EXPECT_EQ(Db(c.Stored), "0");
    // A login that stored nothing logs nobody in.
    if (c.Write && std::string(c.What) == "login") {
      EXPECT_FALSE(user.IsLogged());
    }

    // The other user ends before the rerun: stored.
    Hold(c.Table);
    QStringList heard;
    LockConflictRetryListener() = [&](int attempt, const QString &why) {
      heard << QString("%1: %2").arg(attempt).arg(why.left(26));
      Other.Rollback();
    };
    EXPECT_NO_THROW(c.Write());
    LockConflictRetryListener() = {};
    if (Other.InTransaction())
      Other.Rollback();
    EXPECT_EQ(heard, QStringList{"2: Lock wait timeout exceeded"});
    EXPECT_EQ(Db(c.Stored), "1");
  }
}

} // namespace
