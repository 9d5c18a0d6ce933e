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

// Months after the last download the service still takes only three months
// a request: the gap is walked in such periods, so nothing new is skipped.
TEST_F(KsefMetadata, ALongGapIsFetchedInThreeMonthPeriods)
{
  KW_IN_PRIVATE_KEYRING();
  StartKsef();
  PemLogin();
  TDbQuery q(&C());
  K.Now = [] { return QDateTime(QDate(2025, 6, 10), QTime(12, 0)); };
  Pages("[{\"invoices\": [" + WireInvoice("O1", "2025-06-01T10:00:00Z") + "]}]");
  K.TaskGetInvoicesMetadata(&q, "Subject2");
  ASSERT_EQ(Rows("Subject2"), 1);

  std::filesystem::remove(Ksef->JournalPath());
  const QDateTime now(QDate(2025, 10, 20), QTime(12, 30, 15));
  K.Now = [now] { return now; };
  Pages("[{\"invoices\": [" + WireInvoice("N1", "2025-10-15T10:00:00Z") + "]}]");
  K.TaskGetInvoicesMetadata(&q, "Subject2");
  EXPECT_EQ(Rows("Subject2"), 2);
  const std::vector<TRequest> r = Requests();
  ASSERT_EQ(r.size(), 2u);
  // One day before O1's 12:00 (summer time), then three months on.
  EXPECT_EQ(r[0].From, QDateTime(QDate(2025, 5, 31), QTime(12, 0)));
  EXPECT_EQ(r[0].To, QDateTime(QDate(2025, 8, 31), QTime(12, 0)));
  EXPECT_EQ(r[1].From, r[0].To);
  EXPECT_EQ(r[1].To, now);
  EXPECT_EQ(r[1].Offset, 0) << "each period is paged from its start";

  // A list cut short in the first period ends the download: a later period
  // stored after it would start the next download past what was cut off.
  K.Now = [] { return QDateTime(QDate(2025, 6, 10), QTime(12, 0)); };
  Pages("[{\"invoices\": [" + WireInvoice("O2", "2025-06-01T10:00:00Z") + "]}]");
  K.TaskGetInvoicesMetadata(&q, "Subject1");
  std::filesystem::remove(Ksef->JournalPath());
  K.Now = [now] { return now; };
  Pages("[{\"invoices\": [" + WireInvoice("T1", "2025-07-01T10:00:00Z") +
        "], \"hasMore\": true, \"isTruncated\": true}]");
  K.TaskGetInvoicesMetadata(&q, "Subject1");
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Rows("Subject1"), 2);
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
