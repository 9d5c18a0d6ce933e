#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokstore.h"
#include "kwotix3/core/appdbfixture.h"
#include "support/mariadbenv.h"

#include <QUuid>

#include <atomic>
#include <chrono>
#include <thread>

using namespace apptest;

namespace {

class DokStoreMySql : public AppDbTest
{
protected:
  std::optional<kwtest::MariaDbEnv> Env = kwtest::ConfiguredMariaDb();
  QString DbName = "kwd_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
  TDbConnection Admin{"admin"};

  TDbConnDef Def(const QString &database, const QString &name)
  {
    TDbConnDef d;
    d.SetParam("DriverID", "SrvMariaDbDriver");
    d.SetParam("Database", database);
    d.SetParam("Server", QString::fromStdString(Env->Host));
    d.SetParam("Port", QString::number(Env->Port));
    d.SetParam("User_Name", QString::fromStdString(Env->User));
    d.SetParam("Password", QString::fromStdString(Env->Password));
    d.SetParam("CreateDatabase", "0");
    d.Name = name;
    return d;
  }
  void SetUp() override
  {
    if (!Env)
      GTEST_SKIP() << "KW_TEST_MYSQL_HOST not set (scripts/test sets it)";
    AppDbTest::SetUp();
    Admin.SetConnDef(Def("mysql", "admin"));
    Admin.Open();
    Admin.ExecSQL("CREATE DATABASE `" + DbName + "`");
    Module->ConnDefs.Add(Def(DbName, "test"));
    Module->OpenDatabase(C(), "test");
    SetLangTexts(0);
  }
  void TearDown() override
  {
    AppDbTest::TearDown();
    if (Admin.Connected())
      Admin.ExecSQL("DROP DATABASE IF EXISTS `" + DbName + "`");
  }
  TDbConnection &C() { return Module->MainADConnection; }
  // A VAT invoice of 2026-03-05 with one line, numbered by the scheme.
  static void NewInvoice(TDokLoader &l)
  {
    l.DokFactory = [](int32_t typ) { return CreateDokOfClass(*DokTypeClass(typ)); };
    auto d = CreateDokOfClass(*DokTypeClass(30));
    d->Clear();
    l.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d->SaveToString().toUtf8()));
    auto *s = dynamic_cast<TDokSprzedazy *>(l.Dok());
    s->NewGUID();
    s->SetDataWyst(QDate(2026, 3, 5));
    s->SetFormaPl(1, "przelew");
    s->Towary().NewTowar("S", "Usługa", "", "", "szt.", "", "", -1, 1, Currency::FromInt(100),
                         false, true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(),
                         {}, false);
  }
};

// Two clients issuing at once on one server: the second waits for the
// first one's scheme lock and takes the next number.
TEST_F(DokStoreMySql, TwoClientsIssuingTogetherGetDifferentNumbers)
{
  C().ExecSQL("insert into numer (symbol, dok_typ, prefix, numer, size, sufix, reset_month, "
              "reset_year) values ('F', 30, 'F', 1, 3, '/%m/%r', 1, 1)");
  TDokStore a(C(), App.get());
  TDokLoader la;
  NewInvoice(la);
  TDokLoader lb;
  NewInvoice(lb);
  std::atomic<bool> done = false;
  QString error, numberB;
  std::thread other;
  a.FailAfterStoring = [&] {
    // Client A holds its number and has not committed yet.
    other = std::thread([&] {
      try {
        TDbConnection b("other");
        b.SetConnDef(Def(DbName, "other"));
        b.Open();
        TDokStore sb(b, App.get());
        sb.AddDok(lb);
        numberB = lb.Dok()->Numer();
      } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
      }
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done) << "the second client did not wait for the lock";
  };
  a.AddDok(la);
  other.join();
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(la.Dok()->Numer(), "F001/03/26");
  EXPECT_EQ(numberB, "F002/03/26");
  EXPECT_EQ(C().ExecSQLScalar("select count(distinct numer) from dokument").toInt(), 2);
  EXPECT_EQ(C().ExecSQLScalar("select numer from numer").toInt(), 3);
  EXPECT_EQ(Count(C(), "payment"), 2);
}

} // namespace
