// The invoice metadata download on SQLite.
#include "einvoice/ksefinvoicesmetadata.h"
#include "einvoice/ui/frmksefclient.h"
#include "kwotix3/einvoice/ksefmetadatafixture.h"

#include <QStackedWidget>

using namespace ksefclienttest;

namespace {

using KsefMetadata = KsefMetadataTestT<apptest::AppDbTest>;

TEST_F(KsefMetadata, PagesLandOnceWithThePeriodAndTheFailuresTold)
{
  MetadataWalk();
}

TEST_F(KsefMetadata, TheConsoleButtonsOpenTheBrowserAlsoWithoutALogin)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef();
  QWidget main;
  TfrmKsefClient console(K, &main);
  console.VerifyConnection = [this] { return &C(); };
  QStringList shown;
  console.ShowInvoices = [&](const QString &s) {
    shown << s + (console.ntbKsefClient->currentIndex() == 2 ? "@sessions" : "");
  };
  console.btnKseFInvoicesBuyerClick();
  EXPECT_EQ(shown, QStringList{"Subject2@sessions"});
  EXPECT_EQ(BoxTexts(), QStringList{"Nie uwierzytelniono w KSeF. Dane są nieaktualne."});
  ASSERT_FALSE(Boxes->Shown.empty());
  EXPECT_EQ(Boxes->Shown[0].DlgType, TMsgDlgType::mtInformation);
  PemLogin();
  Boxes->Shown.clear();
  Pages("[{\"invoices\": [" + WireInvoice("S1", "2025-10-01T10:00:00Z") + "]}]");
  console.btnKseFInvoicesSellerClick();
  EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join("\n").toStdString();
  EXPECT_EQ(Rows("Subject1"), 1);
  EXPECT_EQ(shown, (QStringList{"Subject2@sessions", "Subject1@sessions"}));
}

TEST(KsefMetadataJson, ArraysEscapeEveryControlCharacter)
{
  EXPECT_EQ(KsefJsonArray(QList<QString>{}), "[]");
  EXPECT_EQ(KsefJsonArray(QList<QString>{"a\"b\\c", QString("\r\n\t\b\f") + QChar(0x1f), "ż"}),
            "[\"a\\\"b\\\\c\",\"\\r\\n\\t\\b\\f\\u001f\",\"ż\"]");
  EXPECT_EQ(KsefJsonArray(QList<int32_t>{4, -1, 0}), "[4,-1,0]");
}

} // namespace
