#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokstore.h"
#include "kwotix3/core/appdbfixture.h"
#include "platform/dbquery.h"

using namespace apptest;

namespace {

class DokStoreTest : public AppDbTest
{
protected:
  void SetUp() override
  {
    AppDbTest::SetUp();
    Module->ADManagerOnStartup();
    ASSERT_TRUE(C().Connected());
    SetLangTexts(0);
    Store = std::make_unique<TDokStore>(C());
    Store->DokLoader.DokFactory = [](int32_t typ) { return std::make_unique<TDokument>(typ); };
  }
  void TearDown() override
  {
    Store.reset();
    AppDbTest::TearDown();
  }
  TDbConnection &C() { return Module->MainADConnection; }
  // A `dokument` row and a loader holding its document.
  int Row(TDokLoader &loader, const QString &numer, const QString &guidInRow = {})
  {
    TDokument d(501);
    d.Clear();
    d.SetNumer(numer);
    loader.OpenFromStream(
        TDokLoader::ZlibCompress(TDokLoader::ShortProlog() + d.SaveToString().toUtf8()));
    C().ExecSQL("insert into dokument (dok_typ, numer, num_rok_mies, guid) values (501, :n, "
                "202603, :g)",
                {{"n", numer}, {"g", guidInRow.isEmpty() ? loader.Dok()->GUID() : guidInRow}});
    const int id = C().ExecSQLScalar("select max(dok_id) from dokument").toInt();
    loader.Dok()->SetIDHard(id);
    return id;
  }
  QString Error(const std::function<void()> &fn)
  {
    try {
      fn();
    } catch (const Exception &e) {
      return e.Message();
    }
    return "no error";
  }
  std::unique_ptr<TDokStore> Store;
};

TEST_F(DokStoreTest, BlobIsWrittenOnceAndReadBack)
{
  TDokLoader issuing;
  issuing.DokFactory = Store->DokLoader.DokFactory;
  const int id = Row(issuing, "F/1/03/26");
  Store->WriteDokToBlob(&issuing);
  Store->WriteDokToBlob(&issuing); // a second write replaces the row
  EXPECT_EQ(Count(C(), "dokblob"), 1);
  const QByteArray stored =
      C().ExecSQLScalar("select fileblob from dokblob where dok_id=:i", {{"i", id}}).toByteArray();
  EXPECT_EQ(stored, issuing.SaveToBlob());

  TDokument *d = Store->OpenDokToMemory(id);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GUID(), issuing.Dok()->GUID());
  EXPECT_EQ(d->Numer(), "F/1/03/26");
  EXPECT_EQ(d->ID(), id);
  EXPECT_FALSE(d->Modified());

  TDokLoader second;
  second.DokFactory = Store->DokLoader.DokFactory;
  const int id2 = Row(second, "F/2/03/26");
  Store->WriteDokToBlob(&second);
  TDokument *d2 = Store->OpenDokToMemory(id2);
  EXPECT_EQ(d2, Store->DokLoader.Dok());
  EXPECT_EQ(d2->Numer(), "F/2/03/26");
}

TEST_F(DokStoreTest, MissingOrForeignDocumentsAreRefused)
{
  EXPECT_EQ(Error([&] { Store->OpenDokToMemory(-1); }),
            "OpenDokToMemory: Nie można załadować dokumentu. Nie ustalono ID dokumentu.");
  TDokLoader l;
  l.DokFactory = Store->DokLoader.DokFactory;
  const int id = Row(l, "F/3");
  const QString guid = l.Dok()->GUID();
  EXPECT_EQ(Error([&] { Store->OpenDokToMemory(id); }),
            "OpenDokToMemory: Nie można załadować dokumentu. Strumień ma zerową długość.\r\n" +
                DokTypeName(501) + " F/3(ID: " + QString::number(id) + ". GUID:" + guid + ")");
  // A blob whose document is not the row's.
  const int other = Row(l, "F/4", "{00000000-0000-0000-0000-000000000000}");
  Store->WriteDokToBlob(&l);
  EXPECT_EQ(Error([&] { Store->OpenDokToMemory(other); }),
            "Załadowany dokument ma nieprawidłowy GUID: " + l.Dok()->GUID());
}

} // namespace
