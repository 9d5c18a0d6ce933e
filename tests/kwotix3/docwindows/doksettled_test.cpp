// The settled-advances table on SQLite.
#include "docwindows/doklistfilter.h"
#include "kwotix3/docwindows/doksettledfixture.h"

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

} // namespace
