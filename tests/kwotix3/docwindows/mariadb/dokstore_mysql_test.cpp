#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokstore.h"
#include "kwotix3/core/appdbmysqlfixture.h"

#include <QUuid>

#include <atomic>
#include <chrono>
#include <thread>

using namespace apptest;

namespace {

class DokStoreMySql : public AppDbMySqlTest
{
protected:
  void SetUp() override
  {
    AppDbMySqlTest::SetUp();
    if (IsSkipped())
      return;
    Module->OpenDatabase(C(), "test");
    SetLangTexts(0);
  }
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
