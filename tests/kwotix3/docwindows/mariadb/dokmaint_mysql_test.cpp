/*
 * Checks that documents read back from the server agree with their table columns, and that edited
 * text and KSeF references survive storing. SetUp seeds the documents and keeps their ids, and
 * each test opens them through its own store, whose loader holds the document opened last.
 */
#include "core/anydacmodule.h"
#include "core/user.h"
#include "documents/dokksefbase.h"
#include "documents/langtexts.h"
#include "docwindows/dokrowcheck.h"
#include "kwotix3/docwindows/doklistfixture.h"
#include "platform/dbdataset.h"
#include "support/openedmysql.h"

using namespace apptest;

namespace {

class DokMaintMySql : public OpenedMySqlTest
{
protected:
  bool DefaultSettings() const override { return true; }
  void SetUp() override
  {
    OpenedMySqlTest::SetUp();
    // A skip in the base SetUp only returns from that call, so without this check seeding would
    // run with no database.
    if (IsSkipped())
      return;
    Ids = doklisttest::SeedDocuments(C(), App.get());
  }
  QMap<int, int> Ids;
};

// Dates, amounts and ids as the server gives them compare with the
// documents; only the accounting note differs, as its row keeps no sale date.
TEST_F(DokMaintMySql, StoredDocumentsAgreeWithTheirRows)
{
  TDbDataset rows("rows");
  rows.Connection = &C();
  rows.SQL = "select * from dokument order by dok_id";
  rows.Open();
  TDokStore s(C(), App.get());
  QMap<int, QString> found;
  for (int i = 0; i < rows.RecordCount(); ++i) {
    QVariantMap row;
    for (const QString &c : dokrowcheck::ComparedColumns())
      row.insert(c, rows.FieldAt(i, c));
    const QString m =
        dokrowcheck::Compare(*s.OpenDokToMemory(rows.FieldAt(i, "dok_id").toInt()), row);
    // Keyed by seed number through a reverse lookup, so the expected 9 does not depend on the ids
    // the server gave.
    if (!m.isEmpty())
      found.insert(Ids.key(rows.FieldAt(i, "dok_id").toInt()), m);
  }
  EXPECT_EQ(found, (QMap<int, QString>{{9, "Nieprawidłowa data sprzedaży."}}));
}

TEST_F(DokMaintMySql, EditedTextAndKsefReferencesAreStored)
{
  TDokStore s(C(), App.get());
  // Storing a text needs the administrator, asked on the store's connection.
  struct AsAdministrator
  {
    // Initialised before the constructor body replaces the module, so the destructor can put the
    // earlier one back.
    TAnyDacModule *Before = AnyDacModule();
    explicit AsAdministrator(TAnyDacModule *m)
    {
      SetAnyDacModule(m);
      CurrentUser().Login(1, QString());
    }
    ~AsAdministrator()
    {
      CurrentUser().Logout();
      SetAnyDacModule(Before);
    }
  } admin(Module.get());
  const QString shown = s.OpenDokXml(Ids[1]);
  QString xml = shown;
  xml.replace("Usługa", "Usługa protetyczna");
  s.StoreDokXml(Ids[1], xml, shown);
  EXPECT_EQ(s.OpenDokXml(Ids[1]), xml);

  // UpdateKsefRef is given no document id, so the document has to be opened in the store first.
  ASSERT_NE(dynamic_cast<TDokKSeFBase *>(s.OpenDokToMemory(Ids[1])), nullptr);
  s.UpdateKsefRef({"5210000001-20260115-ABCDEF-02", "", "SES-9", "aGFzaA=="}, {});
  EXPECT_EQ(C().ExecSQLScalar("select ksef_nr from dokument where dok_id = :d", {{"d", Ids[1]}})
                .toString(),
            "5210000001-20260115-ABCDEF-02");
  // The empty second reference is stored as NULL, not as an empty string.
  EXPECT_TRUE(
      C().ExecSQLScalar("select ksef_invref from dokument where dok_id = :d", {{"d", Ids[1]}})
          .isNull());
  // Opened again so that the session reference comes from the stored row, not from the object
  // updated above.
  auto *k = dynamic_cast<TDokKSeFBase *>(s.OpenDokToMemory(Ids[1]));
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->SessionRefNum(), "SES-9");
  EXPECT_NO_THROW(s.UpdateDok(s.DokLoader));
}

} // namespace
