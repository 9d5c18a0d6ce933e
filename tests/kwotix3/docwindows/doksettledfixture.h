#pragma once

// The table of the advances stored settlements deduct: kept with the
// document, dropped with it, and made and filled once for a database that
// has none; on the engine Base gives.
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokderive.h"
#include "docwindows/doksettled.h"
#include "docwindows/dokstore.h"
#include "kwotix3/core/appdbfixture.h"
#include "platform/dbquery.h"

#include <QDir>

namespace doksettledtest {

using namespace apptest;

template <class Base> class DokSettledFixture : public Base
{
protected:
  using Base::App;
  using Base::DataFolder;
  using Base::Log;
  using Base::Module;

  // Adds the definition "test" of the engine's database.
  virtual void AddDef() {}
  void SetUp() override
  {
    Base::SetUp();
    if (this->IsSkipped())
      return;
    AddDef();
    Module->OpenDatabase(C(), "test");
    ASSERT_TRUE(C().Connected());
    SetLangTexts(0);
    Store = std::make_unique<TDokStore>(C(), App.get());
  }
  void TearDown() override
  {
    Store.reset();
    Base::TearDown();
  }
  TDbConnection &C() { return Module->MainADConnection; }
  void Reopen()
  {
    Module->CloseDatabase(C());
    Module->OpenDatabase(C(), "test");
  }

  // Stores a document of a type with a number, one line of 1 000.00 at 23 %
  // that edit may replace. The loader keeps it.
  TDokKSeFBase *Stored(int typ, const QString &numer,
                       const std::function<void(TDokKSeFBase &)> &edit)
  {
    auto d = CreateDokOfClass(*DokTypeClass(typ));
    d->Clear();
    Loader.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d->SaveToString().toUtf8()));
    auto *k = dynamic_cast<TDokKSeFBase *>(Loader.Dok());
    k->Nabywca().SetName("Nabywca S.A.");
    k->Towary().NewTowar("U1", "Usługa", "", "", "szt.", "", "", -1, 1, Currency::FromInt(1000),
                         false, true, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(),
                         {}, false);
    edit(*k);
    k->NewGUID();
    k->SetManualNum(true);
    k->SetNumer(numer);
    k->SetDataWyst(QDate(2026, 3, 5));
    k->SetFormaPl(1, "Przelew");
    Store->AddDok(Loader);
    return k;
  }
  // An advance of 100.00 lowered to 60.00 and its settlement; the ids of the
  // three.
  QList<int> LoweredAndSettled(int n)
  {
    const int zal = Stored(651, QString("FZ %1/2026").arg(n), [](TDokKSeFBase &z) {
                      z.SetWielkoscZaliczki(Currency::FromInt(100));
                    })->ID();
    TDokStore zs(C(), App.get());
    const TDokument *zalDoc = zs.OpenDokToMemory(zal);
    const int kor = Stored(551, QString("FZK %1/2026").arg(n), [&](TDokKSeFBase &k) {
                      k.Towary().Clear();
                      k.Assign(*zalDoc);
                      k.SetWielkoscZaliczki(Currency::FromInt(60));
                    })->ID();
    TDokStore ks(C(), App.get());
    const TDokument *korDoc = ks.OpenDokToMemory(kor);
    const int roz = Stored(701, QString("FR %1/2026").arg(n), [&](TDokKSeFBase &r) {
                      r.Towary().Clear();
                      r.Assign(*korDoc);
                      dokderive::TakeOverStoredZaliczki(r, *korDoc, C(), App.get());
                    })->ID();
    return {zal, kor, roz};
  }
  QStringList Rows()
  {
    TDbQuery q(&C());
    q.SetSQL("select dok_id, coalesce(zal_id, -1), numer, ksef_nr from dokzal order by dok_id, "
             "zal_id");
    QStringList out;
    for (q.Open(); !q.Eof(); q.Next())
      out << (QString("%1 %2 %3 %4")
                  .arg(q.AsInteger(0))
                  .arg(q.AsInteger(1))
                  .arg(q.AsString(2))
                  .arg(q.AsString(3)))
                 .trimmed();
    return out;
  }

public:
  void KeptWithTheSettlementAndAnsweredWithoutItsBody()
  {
    const QList<int> a = LoweredAndSettled(1);
    EXPECT_EQ(Rows(), (QStringList{QString("%1 %2 FZ 1/2026").arg(a[2]).arg(a[0]),
                                   QString("%1 %2 FZK 1/2026").arg(a[2]).arg(a[1])}));
    EXPECT_EQ(dokderive::SettledZaliczkaIds(C(), -1), (QList<int>{a[0], a[1]}));
    // A body that no longer reads still settles what it deducts.
    C().ExecSQL("update dokblob set fileblob = :b where dok_id = :d",
                {{"b", QByteArray("not a body")}, {"d", a[2]}});
    Store->OpenDokToMemory(a[1]);
    EXPECT_EQ(dokderive::SettledBy(*Store->DokLoader.Dok(), C()), "FR 1/2026");

    // Stored again without advances, then deleted: nothing is settled.
    const QList<int> b = LoweredAndSettled(2);
    auto *roz = dynamic_cast<TDokKSeFBase *>(Loader.Dok());
    ASSERT_EQ(roz->ID(), b[2]);
    roz->ClearFakturyZaliczkowe();
    Store->UpdateDok(Loader);
    EXPECT_EQ(dokderive::SettledZaliczkaIds(C(), -1), (QList<int>{a[0], a[1]}));
    Store->DeleteDok(a[2]);
    EXPECT_EQ(Rows(), QStringList());
    EXPECT_EQ(dokderive::SettledZaliczkaIds(C(), -1), QList<int>());
  }

  void MadeAndFilledOnceFromTheBodiesOfAnOlderDatabase()
  {
    const QList<int> a = LoweredAndSettled(1);
    const QList<int> b = LoweredAndSettled(2);
    const QList<int> c = LoweredAndSettled(3);
    // b's body lists the correction first: it no longer loads as a document,
    // yet names what it deducts; c's body is no body at all.
    QString text = Store->OpenDokXml(b[2]);
    const qsizetype first = text.indexOf("  <FakturaZaliczkowa>");
    const qsizetype second = text.indexOf("  <FakturaZaliczkowa>", first + 1);
    const qsizetype end = text.indexOf("</FakturaZaliczkowa>", second) + 22;
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    text = text.left(first) + text.mid(second, end - second) + text.mid(first, second - first) +
           text.mid(end);
    C().ExecSQL("update dokblob set fileblob = :b where dok_id = :d",
                {{"b", TDokLoader::ZlibCompress(text.toUtf8())}, {"d", b[2]}});
    EXPECT_THROW(Store->OpenDokToMemory(b[2]), std::exception);
    C().ExecSQL("update dokblob set fileblob = :b where dok_id = :d",
                {{"b", QByteArray("not a body")}, {"d", c[2]}});
    // A typed number may hold the log line's own markers.
    C().ExecSQL("update dokument set numer = 'FR %2/%1 100%' where dok_id = :d", {{"d", c[2]}});
    C().ExecSQL("drop table dokzal");

    doksettled::FillWhenMade(*App);
    Log.clear();
    Reopen();
    EXPECT_EQ(Rows(), (QStringList{QString("%1 %2 FZ 1/2026").arg(a[2]).arg(a[0]),
                                   QString("%1 %2 FZK 1/2026").arg(a[2]).arg(a[1]),
                                   QString("%1 %2 FZ 2/2026").arg(b[2]).arg(b[0]),
                                   QString("%1 %2 FZK 2/2026").arg(b[2]).arg(b[1])}));
    EXPECT_EQ(dokderive::SettledZaliczkaIds(C(), -1), (QList<int>{a[0], a[1], b[0], b[1]}));
    ASSERT_EQ(Log.filter("Nie odczytano").size(), 1) << Log.join('\n').toStdString();
    EXPECT_TRUE(Log.filter("Nie odczytano")[0].startsWith(
        "doksettled: Nie odczytano zaliczek rozliczanych dokumentem FR %2/%1 100% (ID = " +
        QString::number(c[2]) + "): "))
        << Log.filter("Nie odczytano")[0].toStdString();

    // Once made, a later opening leaves it as it is.
    C().ExecSQL("delete from dokzal where dok_id = :d", {{"d", a[2]}});
    Reopen();
    EXPECT_EQ(Rows().size(), 2);
  }

  // Advances A (100.00) and B (200.00) of one buyer; a settlement of A and
  // its correction that deducts B as well.
  void CorrectionThatDeductsAFurtherAdvanceRecordsIt()
  {
    const auto advance = [this](const char *numer, int kwota) {
      return Stored(651, numer,
                    [kwota](TDokKSeFBase &z) { z.SetWielkoscZaliczki(Currency::FromInt(kwota)); })
          ->ID();
    };
    const int a = advance("FZ 1/2026", 100), b = advance("FZ 2/2026", 200);
    TDokStore as(C(), App.get()), bs(C(), App.get()), rs(C(), App.get());
    const TDokument *aDoc = as.OpenDokToMemory(a);
    const auto *bDoc = dynamic_cast<const TDokKSeFBase *>(bs.OpenDokToMemory(b));
    ASSERT_TRUE(bDoc);
    const int roz = Stored(701, "FR 1/2026", [&](TDokKSeFBase &r) {
                      r.Towary().Clear();
                      r.Assign(*aDoc);
                    })->ID();
    const TDokument *rozDoc = rs.OpenDokToMemory(roz);
    const int kor = Stored(552, "FRK 1/2026", [&](TDokKSeFBase &k) {
                      k.Towary().Clear();
                      k.Assign(*rozDoc);
                      k.AddFakturaZaliczkowa(*bDoc);
                    })->ID();
    const QStringList rows{QString("%1 %2 FZ 1/2026").arg(roz).arg(a),
                           QString("%1 %2 FZ 2/2026").arg(kor).arg(b)};
    const auto settled = [&](const QStringList &want) {
      EXPECT_EQ(Rows(), want);
      EXPECT_EQ(dokderive::SettledBy(*aDoc, C()), "FR 1/2026");
      EXPECT_EQ(dokderive::SettledBy(*bDoc, C()), "FRK 1/2026");
      EXPECT_EQ(dokderive::SettledZaliczkaIds(C(), -1), (QList<int>{a, b}));
    };
    settled(rows);
    // Stored again, it records the same.
    Store->UpdateDok(Loader);
    settled(rows);

    // An older database gets the rows from the bodies: the correction's own
    // advances after the settlement's; a body stored without their count
    // gives every advance it lists.
    C().ExecSQL("drop table dokzal");
    doksettled::FillWhenMade(*App);
    Reopen();
    settled(rows);
    QString text = Store->OpenDokXml(kor);
    const qsizetype count = text.indexOf("<ZaliczkiRozliczenia>1</ZaliczkiRozliczenia>");
    ASSERT_GT(count, 0) << text.toStdString();
    text.remove(count, QString("<ZaliczkiRozliczenia>1</ZaliczkiRozliczenia>").size());
    C().ExecSQL("update dokblob set fileblob = :b where dok_id = :d",
                {{"b", TDokLoader::ZlibCompress(text.toUtf8())}, {"d", kor}});
    C().ExecSQL("drop table dokzal");
    Reopen();
    settled({rows[0], QString("%1 %2 FZ 1/2026").arg(kor).arg(a), rows[1]});
    // A count above the entries it counts reads as none.
    const auto body = [&](const QString &Text) {
      C().ExecSQL("update dokblob set fileblob = :b where dok_id = :d",
                  {{"b", TDokLoader::ZlibCompress(Text.toUtf8())}, {"d", kor}});
    };
    body(QString(text).insert(count, "<ZaliczkiRozliczenia>9</ZaliczkiRozliczenia>"));
    C().ExecSQL("drop table dokzal");
    Reopen();
    settled({rows[0], QString("%1 %2 FZ 1/2026").arg(kor).arg(a), rows[1]});
    body(text);

    // Deleted, the correction's advance is offered again.
    Store->DeleteDok(kor);
    EXPECT_EQ(Rows(), QStringList{rows[0]});
    EXPECT_EQ(dokderive::SettledBy(*bDoc, C()), "");
    EXPECT_EQ(dokderive::SettledZaliczkaIds(C(), -1), QList<int>{a});
  }

protected:
  std::unique_ptr<TDokStore> Store;
  TDokLoader Loader;
};

} // namespace doksettledtest
