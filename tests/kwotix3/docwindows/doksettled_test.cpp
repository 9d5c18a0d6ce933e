// The settled-advances table on SQLite.
#include "docwindows/doklistfilter.h"
#include "kwotix3/docwindows/doksettledfixture.h"
#include "kwotix3/docwindows/mariadb/twousers.h"

#include <QRegularExpression>

#include <iostream>
#include <string>

namespace {

using namespace doksettledtest;

class DokSettledTest : public DokSettledFixture<AppDbTest>
{
protected:
  void AddDef() override
  {
    QDir().mkpath(DataFolder + "/data");
    TDbConnDef d;
    d.Name = "test";
    d.SetParam("DriverID", "LocSQLiteDriver");
    d.SetParam("Database", DataFolder + "/data/test.sqlite");
    d.SetParam("OpenMode", "CreateUTF16");
    Module->ConnDefs.Add(d);
  }
};

TEST_F(DokSettledTest, KeptWithTheSettlementAndAnsweredWithoutItsBody)
{
  KeptWithTheSettlementAndAnsweredWithoutItsBody();
}

TEST_F(DokSettledTest, MadeAndFilledOnceFromTheBodiesOfAnOlderDatabase)
{
  MadeAndFilledOnceFromTheBodiesOfAnOlderDatabase();
}

TEST_F(DokSettledTest, CorrectionThatDeductsAFurtherAdvanceRecordsIt)
{
  CorrectionThatDeductsAFurtherAdvanceRecordsIt();
}

// The advances and corrections the advances chooser lists; those a stored
// settlement deducts are left out.
QList<int> Offered(TDbConnection &c)
{
  TDokListFilter f;
  f.Kind = TDokListFilter::kAdvances;
  f.ExceptIds = dokderive::SettledZaliczkaIds(c, -1);
  TDbQuery q(&c);
  q.SetSQL(f.SQL());
  for (const auto &[name, value] : f.Params())
    q.Bind(name, value);
  QList<int> ids;
  for (q.Open(); !q.Eof(); q.Next())
    ids << int(q.Field(QStringLiteral("dok_id")).toInt());
  return ids;
}

// The common case: one advance, no correction, one settlement.
TEST_F(DokSettledTest, AnAdvanceSettledAloneIsNotOfferedAgain)
{
  const auto advance = [&](const char *numer) {
    return Stored(651, numer,
                  [](TDokKSeFBase &z) { z.SetWielkoscZaliczki(Currency::FromInt(100)); })
        ->ID();
  };
  const int zal = advance("FZ 1/2026");
  const int other = advance("FZ 2/2026");
  EXPECT_EQ(Offered(C()), (QList<int>{zal, other}));
  TDokStore zs(C(), App.get());
  const TDokument *zalDoc = zs.OpenDokToMemory(zal);
  Stored(701, "FR 1/2026", [&](TDokKSeFBase &r) {
    r.Towary().Clear();
    r.Assign(*zalDoc);
  });
  EXPECT_EQ(Offered(C()), QList<int>{other});
}

// Entries that name no row settle by their numbers: the advance as it stood
// before its correction, which a settlement of the correction alone adds,
// and the entries of an older body, which carry no row id; an entry with a
// KSeF number alone settles by it.
TEST_F(DokSettledTest, EntriesWithoutARowIdSettleByTheirNumbers)
{
  const QString ksef1 = "5260250274-20260301-0102030405-AB",
                ksef2 = "5260250274-20260302-0102030405-CD",
                ksef3 = "5260250274-20260303-0102030405-EF";
  const auto advance = [&](const char *numer, const QString &ksef) {
    return Stored(651, numer,
                  [&](TDokKSeFBase &z) {
                    z.SetWielkoscZaliczki(Currency::FromInt(100));
                    z.SetNumerKSeF(ksef);
                  })
        ->ID();
  };
  // What a document window settles from a stored document, as it stands.
  const auto settlement = [&](const char *numer, int from) {
    TDokStore s(C(), App.get());
    const TDokument *d = s.OpenDokToMemory(from);
    return Stored(701, numer,
                  [&](TDokKSeFBase &r) {
                    r.Towary().Clear();
                    r.Assign(*d);
                  })
        ->ID();
  };
  const int zal1 = advance("FZ 1/2026", ksef1);
  TDokStore zs(C(), App.get());
  const TDokument *zal1Doc = zs.OpenDokToMemory(zal1);
  const int kor1 = Stored(551, "FZK 1/2026", [&](TDokKSeFBase &k) {
                     k.Towary().Clear();
                     k.Assign(*zal1Doc);
                     k.SetWielkoscZaliczki(Currency::FromInt(60));
                   })->ID();
  const int roz1 = settlement("FR 1/2026", kor1);
  const QStringList rows1 = {QString("%1 -1 FZ 1/2026 %2").arg(roz1).arg(ksef1),
                             QString("%1 %2 FZK 1/2026").arg(roz1).arg(kor1)};
  EXPECT_EQ(Rows(), rows1);
  EXPECT_EQ(dokderive::SettledZaliczkaIds(C(), -1), (QList<int>{zal1, kor1}));

  // A body written before entries named their rows.
  const int zal2 = advance("FZ 2/2026", ksef2);
  const int roz2 = settlement("FR 2/2026", zal2);
  QString text = Store->OpenDokXml(roz2);
  ASSERT_EQ(text.count(QString("<FZ_ID>%1</FZ_ID>").arg(zal2)), 1) << text.toStdString();
  text.remove(QString("<FZ_ID>%1</FZ_ID>").arg(zal2));
  C().ExecSQL("update dokblob set fileblob = :b where dok_id = :d",
              {{"b", TDokLoader::ZlibCompress(text.toUtf8())}, {"d", roz2}});
  C().ExecSQL("drop table dokzal");
  doksettled::FillWhenMade(*App);
  Reopen();
  EXPECT_EQ(Rows(), rows1 + QStringList{QString("%1 -1 FZ 2/2026 %2").arg(roz2).arg(ksef2)});
  EXPECT_EQ(dokderive::SettledZaliczkaIds(C(), -1), (QList<int>{zal1, kor1, zal2}));

  const int zal3 = advance("FZ 3/2026", ksef3);
  Store->OpenDokToMemory(zal3);
  EXPECT_EQ(dokderive::SettledBy(*Store->DokLoader.Dok(), C()), "");
  C().ExecSQL("insert into dokzal (dok_id, ksef_nr) values (:d, :k)", {{"d", roz2}, {"k", ksef3}});
  EXPECT_EQ(dokderive::SettledBy(*Store->DokLoader.Dok(), C()), "FR 2/2026");
  // What SettledBy calls settled the chooser leaves out too, found by the
  // KSeF number its row holds once it was sent.
  C().ExecSQL("update dokument set ksef_nr = :k where dok_id = :d", {{"k", ksef3}, {"d", zal3}});
  EXPECT_EQ(dokderive::SettledZaliczkaIds(C(), -1), (QList<int>{zal1, kor1, zal2, zal3}));
}

// An older SQLite file opened by three programs at once. Each has reached
// its first write while a fourth session holds the file's write lock;
// released, one makes, seeds and fills the missing tables and the others
// find them made: no row is there twice.
TEST_F(DokSettledTest, AnOlderFileOpenedByThreeProgramsIsFilledOnce)
{
  for (int n = 1; n <= 3; ++n)
    LoweredAndSettled(n);
  ASSERT_EQ(Count(C(), "jml"), 18);
  C().ExecSQL("drop table dokzal");
  C().ExecSQL("drop table jml");
  C().ExecSQL("delete from settings where name = 'TableFilled_dokzal'");
  Module->CloseDatabase(C());
  const QString file = DataFolder + "/data/test.sqlite";
  TDbConnection holder("holder");
  TDbConnDef d;
  d.SetParam("DriverID", "LocSQLiteDriver");
  d.SetParam("Database", file);
  holder.SetConnDef(d);
  holder.Open();
  std::vector<std::unique_ptr<TOtherProgram>> programs;
  for (int i = 0; i < 3; ++i) {
    programs.push_back(std::make_unique<TOtherProgram>());
    ASSERT_TRUE(
        programs.back()->Start("DokSettledOtherProgram.OpensWhenTold", {{"KW_OTHER_SQLITE", file}}))
        << programs.back()->Output();
  }
  holder.ExecSQL("begin immediate");
  for (auto &p : programs)
    p->Go();
  for (auto &p : programs) {
    QDeadlineTimer up(120000);
    while (!p->Printed("WRITES") && !p->Printed("RESULT") && !up.hasExpired())
      p->Read(1000);
    EXPECT_TRUE(p->Printed("WRITES")) << p->Output();
  }
  holder.ExecSQL("commit");
  for (auto &p : programs) {
    EXPECT_TRUE(p->Finish()) << p->Output();
    EXPECT_EQ(p->Value("RESULT"), "ok");
    EXPECT_EQ(p->Value("ROWS"), "6");
  }
  EXPECT_EQ(holder.ExecSQLScalar("select count(*) from dokzal").toInt(), 6);
  EXPECT_EQ(holder.ExecSQLScalar("select count(*) from jml").toInt(), 18);
  EXPECT_EQ(
      holder.ExecSQLScalar("select count(*) from (select distinct dok_id, zal_id from dokzal)")
          .toInt(),
      6);
}

// The other programs of the test above, started only by it: each opens the
// file when told and prints "WRITES" before its first statement that needs
// the file's write lock, then the rows of the table.
class DokSettledOtherProgram : public AppDbTest
{
protected:
  QString File = qEnvironmentVariable("KW_OTHER_SQLITE");
  void SetUp() override
  {
    if (File.isEmpty())
      GTEST_SKIP() << "the other program of DokSettledTest, started by it";
    AppDbTest::SetUp();
    TDbConnDef d;
    d.Name = "test";
    d.SetParam("DriverID", "LocSQLiteDriver");
    d.SetParam("Database", File);
    Module->ConnDefs.Add(d);
    doksettled::FillWhenMade(*App);
    SetLangTexts(0);
  }
};

TEST_F(DokSettledOtherProgram, OpensWhenTold)
{
  TDbConnection &c = Module->MainADConnection;
  const QRegularExpression writes(
      "^\\s*(begin immediate|create|insert|update|delete|drop|alter)\\b",
      QRegularExpression::CaseInsensitiveOption);
  bool told = false;
  c.OnTrace = [&](TDbConnection &, const QString &Sql) {
    if (!told && writes.match(Sql).hasMatch()) {
      told = true;
      std::cout << "WRITES 1" << std::endl;
    }
  };
  std::cout << "READY" << std::endl;
  std::string go;
  std::getline(std::cin, go);
  ASSERT_EQ(go, "GO");
  QString result = "ok";
  try {
    Module->OpenDatabase(c, "test");
    std::cout << "ROWS " << c.ExecSQLScalar("select count(*) from dokzal").toInt() << std::endl;
  } catch (const std::exception &e) {
    result = QString::fromUtf8(e.what()).replace("\r\n", " | ");
  }
  c.OnTrace = nullptr;
  std::cout << "RESULT " << result.toStdString() << std::endl;
}

} // namespace
