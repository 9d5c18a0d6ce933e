/*
 * Drives the invoice metadata download through fixed scenarios and compares the stored rows with
 * the requests the service received. A test sets the clock, starts the service, logs in and hands
 * over pages with Pages; after the download, Rows and Col read the table and Requests reads the
 * journal. The journal keeps growing across downloads, so its file must be removed before the
 * requests of a later one are counted. The database fixture is a template parameter, which lets
 * MetadataWalk run unchanged on another engine.
 */
#pragma once

// The metadata download against the real govlink and the KSeF stand-in, the
// same walk on every engine.

#include "kwotix3/einvoice/ksefclientfixture.h"
#include "platform/dbquery.h"
#include "support/privatekeyring.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <ctime>

namespace ksefclienttest {

// One invoice of the service's metadata list.
inline std::string WireInvoice(const std::string &ksef, const std::string &invoicing,
                               const std::string &extra = "", const std::string &number = "")
{
  // The one time fills the acquisition, invoicing and storage dates alike, so a test need not care
  // which of them is read.
  const std::string t = "\"" + invoicing + "\"";
  // The texts are joined in unescaped, so they must already be valid inside JSON. An empty number
  // becomes "FV/" plus the KSeF number, as in "FV/K1". The extra part comes last and must bring
  // its own leading comma; a key it repeats, like buyer for K2, is meant to win over the one
  // written here.
  return "{\"acquisitionDate\": " + t +
         R"j(, "buyer": {"identifier": {"type": "Nip", "value": "1111111111"}, "name": "Kupiec"},
          "currency": "PLN",
          "formCode": {"schemaVersion": "1-0E", "systemCode": "FA (3)", "value": "FA"},
          "grossAmount": 123.45, "hasAttachment": false, "invoiceHash": "aA==",
          "invoiceType": "Vat", "invoicingMode": "Online", "isSelfInvoicing": false,
          "issueDate": "2025-10-07", "netAmount": 100.37,
          "seller": {"name": "Sprzedawca", "nip": "2222222222"}, "vatAmount": 23.08)j" +
         ", \"invoiceNumber\": \"" + (number.empty() ? "FV/" + ksef : number) +
         "\", \"ksefNumber\": \"" + ksef + "\", \"invoicingDate\": " + t +
         ", \"permanentStorageDate\": " + t + extra + "}";
}

// Base is a template parameter, so inherited names are not found by plain lookup: they need the
// using lines below or this->.
template <class Base> class KsefMetadataTestT : public KsefClientTestT<Base>
{
protected:
  using KsefClientTestT<Base>::K;
  using KsefClientTestT<Base>::Ksef;
  // Read while the fixture is being constructed, before SetUp replaces the variable.
  QByteArray SavedTz = qgetenv("TZ");

  void SetUp() override
  {
    // A zone away from UTC shows whether the period reaches govlink as meant.
    qputenv("TZ", "Europe/Warsaw");
    ::tzset();
    // Comes after the zone change, so what the base sets up already runs in Warsaw time.
    KsefClientTestT<Base>::SetUp();
  }
  void TearDown() override
  {
    // The base is taken down while the test's zone still holds; the old zone returns only
    // afterwards.
    KsefClientTestT<Base>::TearDown();
    // A null array means that TZ was not set at all, which differs from set but empty: then the
    // variable has to be removed, not written back.
    if (SavedTz.isNull())
      qunsetenv("TZ");
    else
      qputenv("TZ", SavedTz);
    ::tzset();
  }

  int Rows(const QString &subject)
  {
    return this->C()
        .ExecSQLScalar("select count(*) from ksef_invoices where subject_type = :s",
                       {{"s", subject}})
        .toInt();
  }
  QVariant Col(const QString &ksef, const QString &col)
  {
    // A column name cannot be a bound parameter, so it is joined into the statement and must come
    // from the test's own literals. The row is found by its number alone, whatever its subject
    // type, so each subject in a test should use numbers of its own.
    return this->C().ExecSQLScalar("select " + col + " from ksef_invoices where ksef_number = :k",
                                   {{"k", ksef}});
  }
  // The metadata requests the stand-in saw: offset, size and the period.
  struct TRequest
  {
    int Offset = -1, Size = -1;
    QDateTime From, To;
  };
  std::vector<TRequest> Requests()
  {
    std::vector<TRequest> out;
    // The entries keep their journal order, so the index in the result is the order of the
    // requests. Requests to other paths are passed over.
    for (const std::string &line : Ksef->Journal()) {
      const QJsonObject e = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
      if (e["path"].toString() != "/v2/invoices/query/metadata")
        continue;
      const QJsonObject q = e["query"].toObject();
      // The body is stored in the entry as text that is itself JSON, so it is parsed a second time
      // to reach the period.
      const QJsonObject range =
          QJsonDocument::fromJson(e["body"].toString().toUtf8()).object()["dateRange"].toObject();
      // QDateTime compares instants, so a test can check these against local times whichever
      // offset the request was written with.
      out.push_back({q["pageOffset"].toArray()[0].toString().toInt(),
                     q["pageSize"].toArray()[0].toString().toInt(),
                     QDateTime::fromString(range["from"].toString(), Qt::ISODateWithMs),
                     QDateTime::fromString(range["to"].toString(), Qt::ISODateWithMs)});
    }
    return out;
  }
  void Pages(const std::string &pages, const std::string &more = "")
  {
    // The second argument lands inside the outer object after the page list and must start with a
    // comma, as in ", \"metadataFailPage\": 2".
    this->Scenario(R"({"metadataPages": )" + pages + more + "}");
  }

  // 256 characters, past 256 bytes: "FV/", 250 × "Ż", "/26".
  static std::string LongNumber()
  {
    // "Ż" takes two bytes in UTF-8, so the text has 3 + 250 + 3 = 256 characters but 3 + 500 + 3 =
    // 506 bytes. A limit counted in bytes would cut it.
    std::string n = "FV/";
    for (int i = 0; i < 250; ++i)
      n += "Ż";
    return n + "/26";
  }

  // One long walk whose stages build on each other: the overlap stage needs the rows of the first
  // download, and later counts include what earlier stages stored. A stage moved or added changes
  // the numbers after it.
  void MetadataWalk()
  {
    KW_IN_PRIVATE_KEYRING();
    this->StartKsef();
    this->PemLogin();
    const QDateTime now(QDate(2025, 10, 20), QTime(12, 30, 15));
    K.Now = [now] { return now; };
    // A raw string, so the backslashes reach the JSON and are decoded there: the name really holds
    // quotes, a line break and the character 1. The stored array must escape them again.
    const std::string third =
        R"(, "thirdSubjects": [{"identifier": {"type": "Nip", "value": "3333333333"},
            "name": "Pan \"Trzeci\"\nDruga linia\u0001", "role": 4},
           {"identifier": {"type": "Other", "value": "X\\1"}, "name": "B", "role": 2}])";
    // Empty and space-only values, to show that both are treated as missing.
    const std::string blanks = R"(, "buyer": {"identifier": {"type": "", "value": " "}, "name": ""},
        "seller": {"name": "  ", "nip": "2222222222"})";
    // The third page says both that more follows and that the list was cut short, and the cut must
    // win: K5 on the fourth page is never asked for. K3 is newer than K4 though it comes a page
    // earlier, so the newest date is not simply that of the last invoice.
    Pages("[{\"invoices\": [" + WireInvoice("K1", "2025-10-01T10:00:00Z", third) + ", " +
          WireInvoice("K2", "2025-10-02T10:00:00Z", blanks) +
          "], \"hasMore\": true}, {\"invoices\": [" +
          WireInvoice("K3", "2025-10-08T12:00:00Z", "", LongNumber()) +
          "], \"hasMore\": true}, {\"invoices\": [" + WireInvoice("K4", "2025-10-05T10:00:00Z") +
          "], \"hasMore\": true, \"isTruncated\": true}, {\"invoices\": [" +
          WireInvoice("K5", "2025-10-09T10:00:00Z") + "]}]");
    TDbQuery q(&this->C());
    K.TaskGetInvoicesMetadata(&q, "Subject1");
    EXPECT_EQ(Rows("Subject1"), 4) << "the truncated third page ends the download";
    std::vector<TRequest> r = Requests();
    ASSERT_EQ(r.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(r[i].Offset, i);
      EXPECT_EQ(r[i].Size, 100);
      // 88 days back in local time: 2025-07-24 12:30:15 is summer time.
      EXPECT_EQ(r[i].From, QDateTime(QDate(2025, 7, 24), QTime(12, 30, 15))) << i;
      EXPECT_EQ(r[i].To, now) << i;
    }
    // The same start seen in UTC: 12:30:15 at two hours ahead is 10:30:15. It guards against local
    // time being sent as though it were UTC.
    EXPECT_EQ(r[0].From.toUTC(), QDateTime(QDate(2025, 7, 24), QTime(10, 30, 15), Qt::UTC));

    EXPECT_EQ(Col("K1", "third_subject_names").toString(),
              "[\"Pan \\\"Trzeci\\\"\\nDruga linia\\u0001\",\"B\"]");
    EXPECT_EQ(Col("K1", "third_subject_roles").toString(), "[4,2]");
    EXPECT_EQ(Col("K1", "third_subject_identifier_values").toString(),
              "[\"3333333333\",\"X\\\\1\"]");
    EXPECT_EQ(Col("K1", "third_subject_identifier_types").toString(), "[\"Nip\",\"Other\"]");
    EXPECT_EQ(Col("K1", "buyer_identifier_type").toString(), "Nip");
    EXPECT_EQ(Col("K1", "issue_date").toDate(), QDate(2025, 10, 7));
    EXPECT_EQ(Col("K1", "gross_amount").toDouble(), 123.45);
    EXPECT_EQ(Col("K1", "invoicing_date").toDateTime(), QDateTime(QDate(2025, 10, 1), QTime(12, 0)))
        << "local time";
    // Null covers two cases here: fields the service did not send, such as the third subjects, and
    // fields sent blank, such as the buyer's name.
    for (const char *c :
         {"third_subject_names", "third_subject_roles", "third_subject_identifier_types",
          "third_subject_identifier_values", "buyer_name", "buyer_identifier_value", "seller_name",
          "authorized_subject_role", "hash_of_corrected_invoice"})
      EXPECT_TRUE(Col("K2", c).isNull()) << c;
    // Unlike the other blank fields, an empty identifier type is stored as a word, not as null.
    EXPECT_EQ(Col("K2", "buyer_identifier_type").toString(), "None");
    // The longest number FA(3) allows comes whole, counted in characters.
    EXPECT_EQ(Col("K3", "invoice_number").toString(), QString::fromStdString(LongNumber()));

    // Again over the overlap: from one day before the newest invoicing date
    // (K3, 14:00 local), and nothing twice.
    Ksef->JournalPath();
    std::filesystem::remove(Ksef->JournalPath());
    // The scenario is unchanged, so the same four invoices come back and must be recognised by
    // what is already stored.
    K.TaskGetInvoicesMetadata(&q, "Subject1");
    EXPECT_EQ(Rows("Subject1"), 4);
    r = Requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].From, QDateTime(QDate(2025, 10, 7), QTime(14, 0)));

    // A page that cannot be fetched: the pages before it stay.
    Pages("[{\"invoices\": [" + WireInvoice("P1", "2025-10-01T10:00:00Z") +
              "], \"hasMore\": true}, {\"invoices\": [" +
              WireInvoice("P2", "2025-10-01T11:00:00Z") + "], \"hasMore\": true}]",
          ", \"metadataFailPage\": 2");
    // Pages count from 0, so pages 0 and 1 arrive with P1 and P2 and the third request fails. The
    // error must not take those two rows with it.
    try {
      K.TaskGetInvoicesMetadata(&q, "Subject2");
      ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
      EXPECT_TRUE(e.Message().startsWith("Pobieranie invoicesmetadata nieudane: ")) << e.what();
      // The fixed beginning is 38 characters long, so a length over 40 shows that a reason follows
      // it.
      EXPECT_GT(e.Message().size(), 40) << e.what();
    }
    EXPECT_EQ(Rows("Subject2"), 2);
    EXPECT_EQ(Rows("Subject1"), 4);

    // The page limit: the page past it is still stored.
    K.MetadataPageLimit = 1;
    // With a limit of 1, pages 0 and 1 are stored and the download then stops with an error
    // because more was announced; L3 is not stored.
    Pages("[{\"invoices\": [" + WireInvoice("L1", "2025-10-01T10:00:00Z") +
          "], \"hasMore\": true}, {\"invoices\": [" + WireInvoice("L2", "2025-10-01T11:00:00Z") +
          "], \"hasMore\": true}, {\"invoices\": [" + WireInvoice("L3", "2025-10-01T12:00:00Z") +
          "], \"hasMore\": true}]");
    try {
      K.TaskGetInvoicesMetadata(&q, "Subject3");
      ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), "Przerwano pobieranie invoicesmetadata: osiągnięto limit 1 stron.");
    }
    EXPECT_EQ(Rows("Subject3"), 2);
    // Raised again, or the downloads below would still run under the limit of 1.
    K.MetadataPageLimit = 10000;

    // No invoice list at all stores nothing.
    this->Scenario(R"({"metadataNullInvoices": true})");
    K.TaskGetInvoicesMetadata(&q, "Subject3");
    // Still L1 and L2: a missing list neither raises an error nor touches the stored rows.
    EXPECT_EQ(Rows("Subject3"), 2);

    // The console's whole action reports in its boxes.
    this->Boxes->Shown.clear();
    // The very first request fails. Here the error must not leave the call but end up in a single
    // box, with the download's own message appended.
    this->Scenario(R"({"metadataFailPage": 0})");
    K.RefreshInvoicesMetadata(&this->C(), "Subject1");
    ASSERT_EQ(this->Boxes->Shown.size(), 1u);
    EXPECT_TRUE(this->Boxes->Shown[0].Msg.startsWith(
        "Nie udało się odświeżyć danych z KSeF. Dane są nieaktualne. Błąd pobierania: "
        "Pobieranie invoicesmetadata nieudane: "))
        << this->Boxes->Shown[0].Msg.toStdString();
    this->Boxes->Shown.clear();
    K.RunClientCommand({"logout"});
    // The scenario still fails page 0, yet the box speaks only of the missing login.
    K.RefreshInvoicesMetadata(&this->C(), "Subject1");
    ASSERT_EQ(this->Boxes->Shown.size(), 1u);
    EXPECT_EQ(this->Boxes->Shown[0].Msg, "Nie uwierzytelniono w KSeF. Dane są nieaktualne.");
  }
};

} // namespace ksefclienttest
