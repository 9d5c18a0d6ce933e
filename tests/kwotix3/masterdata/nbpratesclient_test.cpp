// Exchange rates from the national bank, against the loopback stand-in that
// answers from recorded replies.
#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/pathtool.h"
#include "core/settingsmanager.h"
#include "masterdata/nbpratesclient.h"
#include "support/silentserver.h"
#include "support/standin.h"
#include "support/testenv.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Drives the rate download, PobierzKurs2, against a local TLS server that journals each request
// and can be told what to answer. SetUp points the shared NbpSettings() at that server; tests
// change the address or time limits for their failure cases, and TearDown restores the saved copy.
// The date and table name go in by reference: success replaces them with those of the table found,
// failure leaves them. The client starts at the working day before the date and steps back while
// the server answers 404, giving up after seven attempts.
class NbpRates : public kwtest::HomeTest
{
protected:
  kwtest::StandIn Nbp{"nbp.py", {.Tls = true}};
  TNbpRatesClient Client;
  QStringList LogLines;
  TNbpSettings Saved = NbpSettings();

  void SetUp() override
  {
    PathTool().RefreshPaths();
    NbpSettings().BaseUrl = QString::fromStdString(Nbp.BaseUrl());
    NbpSettings().CaFile = QString::fromStdString(Nbp.CaFile());
    NbpSettings().TimeoutMs = 5000;
    // Collecting the texts lets tests count attempts that never reach the journal, such as those
    // to an address where nothing listens.
    Client.OnLog = [this](const QString &source, const QString &text) {
      EXPECT_EQ(source, "PobierzKurs2");
      LogLines << text;
    };
  }
  void TearDown() override { NbpSettings() = Saved; }

  void Scenario(const std::string &json)
  {
    kwtest::WriteFile(Nbp.StateDir() / "scenario.json", json);
  }
  // The paths asked for, in order.
  QStringList Paths() const
  {
    QStringList paths;
    for (const std::string &line : Nbp.Journal())
      paths << QJsonDocument::fromJson(QByteArray::fromStdString(line))
                   .object()
                   .value("path")
                   .toString();
    return paths;
  }
  static std::filesystem::path DataFolder() { return PathTool().LocalAppData().toStdString(); }
  static double Day(int y, int m, int d) { return kwdt::FromQDate(QDate(y, m, d)); }
  // Path("EUR", "2025-12-18") gives /api/exchangerates/rates/a/EUR/2025-12-18/; the query string
  // is not part of it.
  static QString Path(const char *code, const char *day)
  {
    return QStringLiteral("/api/exchangerates/rates/a/%1/%2/").arg(code, day);
  }
};

TEST_F(NbpRates, TheRateOfTheWorkingDayBeforeTheDate)
{
  struct Case
  {
    const char *Name;
    double Asked;
    const char *Queried;
    // The second argument of FromParts counts ten-thousandths: (4, 2076) is 4.2076, and (4, 76)
    // would be 4.0076.
    Currency Rate;
    const char *Table;
    double Effective;
  } cases[] = {
      {"Friday asks Thursday", Day(2025, 12, 19), "2025-12-18", Currency::FromParts(4, 2076),
       "245/A/NBP/2025", Day(2025, 12, 18)},
      {"Monday asks Friday", Day(2025, 12, 22), "2025-12-19", Currency::FromParts(4, 2094),
       "246/A/NBP/2025", Day(2025, 12, 19)},
      {"Sunday asks Friday", Day(2025, 12, 21), "2025-12-19", Currency::FromParts(4, 2094),
       "246/A/NBP/2025", Day(2025, 12, 19)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // Monday and Sunday both ask for 2025-12-19, yet the count must grow by one each time: an
    // answer already fetched for that day does not spare the request.
    const qsizetype before = Paths().size();
    // A copy, because the call overwrites it with the table's effective date.
    double date = c.Asked;
    QString table;
    EXPECT_EQ(Client.PobierzKurs2("eur", date, table), c.Rate);
    EXPECT_EQ(table, c.Table);
    EXPECT_EQ(date, c.Effective);
    const QStringList paths = Paths();
    ASSERT_EQ(paths.size(), before + 1);
    EXPECT_EQ(paths.last(), Path("EUR", c.Queried)) << "the code is asked in upper case";
  }
  const std::string first = Nbp.Journal().front();
  EXPECT_NE(first.find("\"Accept\": \"text/html, */*\""), std::string::npos) << first;
  EXPECT_NE(first.find("format"), std::string::npos) << first;

  // The answer is kept under the queried date.
  const std::string cache = kwtest::ReadFile(DataFolder() / "kursy" / "EUR" / "2025-12-18.txt");
  EXPECT_NE(cache.find("\"mid\":4.2076"), std::string::npos) << cache;
  EXPECT_TRUE(LogLines.contains(QString::fromUtf8("Pobrano kurs z dnia 2025-12-18")));
  EXPECT_TRUE(
      LogLines.first().startsWith("Get: " + NbpSettings().BaseUrl + Path("EUR", "2025-12-18")));
}

TEST_F(NbpRates, HolidaysAreSteppedOverAndTheTableDateIsReturned)
{
  // 24 to 26 December have no table: Tuesday the 23rd gives the rate.
  double date = Day(2025, 12, 29);
  QString table;
  // 29 December 2025 is a Monday, so the search starts on Friday the 26th; three 404 answers lead
  // to the 23rd, the fourth request.
  EXPECT_EQ(Client.PobierzKurs2("EUR", date, table), Currency::FromParts(4, 2274));
  EXPECT_EQ(table, "248/A/NBP/2025");
  EXPECT_EQ(date, Day(2025, 12, 23));
  EXPECT_EQ(Paths(), QStringList({Path("EUR", "2025-12-26"), Path("EUR", "2025-12-25"),
                                  Path("EUR", "2025-12-24"), Path("EUR", "2025-12-23")}));
  EXPECT_TRUE(LogLines.contains("Response: (404) Not Found")) << LogLines.join("\n").toStdString();

  // Four decimals of the answer are kept exactly.
  date = Day(2026, 3, 25);
  EXPECT_EQ(Client.PobierzKurs2("usd", date, table), Currency::FromParts(3, 6850));
  EXPECT_EQ(table, "057/A/NBP/2026");
}

TEST_F(NbpRates, SevenDaysWithoutATableFail)
{
  double date = Day(2025, 12, 19);
  QString table = "kept";
  try {
    Client.PobierzKurs2("CHF", date, table);
    ADD_FAILURE() << "no exception";
  } catch (const Exception &e) {
    // The message ends with the address of the seventh and last day tried, and holds one status
    // line per attempt.
    const QString url = NbpSettings().BaseUrl + Path("CHF", "2025-12-10") + "?format=json";
    EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(
        "Nie można pobrać kursu waluty z serwera NBP. Odpowiedź serwera: kod 404\n")))
        << e.what();
    EXPECT_TRUE(e.Message().endsWith(". URL: " + url)) << e.what();
    EXPECT_EQ(e.Message().count("HTTP/1.1 404 Not Found"), 7) << e.what();
  }
  // Thursday back to the Wednesday before, weekends left out.
  EXPECT_EQ(Paths(), QStringList({Path("CHF", "2025-12-18"), Path("CHF", "2025-12-17"),
                                  Path("CHF", "2025-12-16"), Path("CHF", "2025-12-15"),
                                  Path("CHF", "2025-12-12"), Path("CHF", "2025-12-11"),
                                  Path("CHF", "2025-12-10")}));
  EXPECT_EQ(date, Day(2025, 12, 19)) << "a failure leaves the date";
  EXPECT_EQ(table, "kept");
  EXPECT_TRUE(LogLines.last().startsWith("IdHTTP1.Get exception: "));
}

TEST_F(NbpRates, ARejectedRequestStopsAtOnceAndNoNetworkRetriesTheSameDay)
{
  // Unlike 404, a 400 does not mean a day without a table, so no earlier day is tried and one
  // request is all the journal shows.
  Scenario(R"({"status": {"EUR/2025-12-18": 400}})");
  double date = Day(2025, 12, 19);
  QString table;
  EXPECT_THROW(Client.PobierzKurs2("EUR", date, table), Exception);
  EXPECT_EQ(Paths(), QStringList{Path("EUR", "2025-12-18")});

  // No server at all: seven attempts at the same day, told in one Polish
  // line; the library's own words only in the log.
  NbpSettings().BaseUrl = "https://127.0.0.1:1";
  // The rejected request above logged the same path once; left in, it would make the count below
  // eight instead of seven.
  LogLines.clear();
  try {
    Client.PobierzKurs2("EUR", date, table);
    ADD_FAILURE() << "no exception";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Nie można pobrać kursu waluty z serwera NBP: nie "
                                             "można połączyć się z serwerem."));
  }
  // Without any answer nothing is known about the day, so all seven attempts stay on 2025-12-18
  // instead of stepping back.
  EXPECT_EQ(LogLines.filter(Path("EUR", "2025-12-18")).size(), 7);
  // Code 0 stands in the log where no HTTP reply came.
  EXPECT_EQ(LogLines.filter("Response: (0) ").size(), 7) << LogLines.join("\n").toStdString();
}

TEST_F(NbpRates, CodesThatAreNotThreeLettersAreNeverSent)
{
  // PLN is refused even with blanks and in lower case; "ŻŁT" has three letters but not from A to
  // Z; "E/R" and "../" would otherwise alter the request path and the folder the answer is kept
  // in.
  for (const char *code : {"PLN", " pln ", "", "EU", "EURO", "E/R", "../", "E R", "ŻŁT", "US1"}) {
    SCOPED_TRACE(code);
    double date = Day(2025, 12, 19);
    QString table;
    try {
      Client.PobierzKurs2(QString::fromUtf8(code), date, table);
      ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(),
                QString::fromUtf8("Nie mogę pobrać kursu waluty o podanym oznaczeniu."));
    }
  }
  EXPECT_TRUE(Paths().isEmpty());
  // The check comes before anything is written too: no folder for kept answers appears.
  EXPECT_FALSE(std::filesystem::exists(DataFolder() / "kursy"));
  EXPECT_EQ(TNbpRatesClient::CheckedCode(" gbp"), "GBP");
}

TEST_F(NbpRates, AnAnswerWithoutARateAboveZeroIsAFailure)
{
  // What stands after "effectiveDate" in the answer's one rate.
  for (const char *mid : {"", ",\\\"mid\\\":-4.5", ",\\\"mid\\\":0", ",\\\"mid\\\":0.00001",
                          ",\\\"mid\\\":\\\"4.2\\\"", ",\\\"mid\\\":null", ",\\\"mid\\\":-0.0"}) {
    SCOPED_TRACE(mid);
    // The reply is JSON inside a JSON string, hence the doubled escaping in the list above. Each
    // text is pasted in after the effective date; the empty one leaves the rate with no "mid" at
    // all. 0.00001 is above zero but vanishes in four decimals, and "4.2" in quotes is not taken
    // as a number.
    Scenario(std::string(R"({"body": {"EUR/2025-12-18": "{\"table\":\"A\",\"rates\":[{\"no\":)"
                         R"(\"245/A/NBP/2025\",\"effectiveDate\":\"2025-12-18\")") +
             mid + R"(}]}"}})");
    double date = Day(2025, 12, 19);
    QString table;
    try {
      const Currency rate = Client.PobierzKurs2("EUR", date, table);
      ADD_FAILURE() << "rate " << rate.ToString().toStdString();
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8("Nie mogę pobrać kursu waluty EUR"));
    }
    // The reply does carry a valid effectiveDate, but it must not reach the caller without a rate.
    EXPECT_EQ(date, Day(2025, 12, 19));
  }
}

TEST_F(NbpRates, FailuresSayWhyInPolishAndAllAttemptsHaveOneTimeBound)
{
  double date = Day(2025, 12, 19);
  QString table;

  // A server that never answers: the attempts stop at the total bound.
  kwtest::SilentServer silent;
  NbpSettings().BaseUrl = silent.Url();
  NbpSettings().TimeoutMs = 400;
  // With 400 ms per attempt, the total of 1000 ms allows two full attempts and a shortened third,
  // hence at most three "Get: " lines. Seven full attempts would take 2800 ms and miss the 2500 ms
  // limit checked below.
  NbpSettings().TotalTimeoutMs = 1000;
  LogLines.clear();
  const auto start = std::chrono::steady_clock::now();
  try {
    Client.PobierzKurs2("EUR", date, table);
    ADD_FAILURE() << "no exception";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(),
              QString::fromUtf8("Nie można pobrać kursu waluty z serwera NBP: przekroczono czas "
                                "oczekiwania na odpowiedź serwera; przekroczono łączny czas "
                                "oczekiwania na serwer (1 s)."));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_LE(LogLines.filter("Get: ").size(), 3);

  // A cancel ends the download with its own message.
  NbpSettings().TimeoutMs = 5000;
  // Both limits are far above the 200 ms after which the callback reports a cancel, so a timeout
  // cannot be what ends this download.
  NbpSettings().TotalTimeoutMs = 20000;
  // The start time is taken when the callback is assigned, so it answers false at first and the
  // cancel falls while the request is waiting.
  Client.Cancelled = [start = std::chrono::steady_clock::now()] {
    return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200);
  };
  try {
    Client.PobierzKurs2("EUR", date, table);
    ADD_FAILURE() << "no exception";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(),
              QString::fromUtf8("Pobieranie kursu waluty z serwera NBP zostało przerwane."));
  }
}

TEST_F(NbpRates, TheAddressSettingReplacesTheDefaultOnlyWithHttps)
{
  TRegistryStore store(QString::fromStdString((Home.config() / "registry.json").string()));
  // Holds a pointer to the store, so the store is declared first and outlives it.
  TSettingsManager m("Software\\Tervane\\kwotix3", &store);
  m.InitAndLoad();
  TSettingsManager *before = SettingsManager();
  SetSettingsManager(&m);
  const QString configured = NbpSettings().BaseUrl;
  // With the default address dead, a rate can only come through the NbpApiUrl setting.
  NbpSettings().BaseUrl = "https://127.0.0.1:1"; // nothing answers there
  m.RegMain().SetString("NbpApiUrl", QString::fromStdString(Nbp.BaseUrl()));
  double date = Day(2025, 12, 19);
  QString table;
  EXPECT_EQ(Client.PobierzKurs2("EUR", date, table), Currency::FromParts(4, 2076));
  m.RegMain().SetString("NbpApiUrl", "http://127.0.0.1:9/");
  // The refused setting is passed over and the default address is used instead.
  EXPECT_EQ(TNbpRatesClient::ServiceAddress(), "https://127.0.0.1:1") << "plain http is refused";
  NbpSettings().BaseUrl = configured;
  // The manager is local to this test, so the earlier one goes back before it is destroyed.
  SetSettingsManager(before);
}

// Only weekends are stepped over here: Monday the 15th gives Friday the 12th, and Saturday the
// 20th and Sunday the 21st both give Friday the 19th. Holidays are not known to this function; the
// download finds them by the 404 answers.
TEST(NbpDays, PreviousWorkingDay)
{
  const QDate monday(2025, 12, 15);
  EXPECT_EQ(TNbpRatesClient::PreviousWorkingDay(monday), QDate(2025, 12, 12));
  EXPECT_EQ(TNbpRatesClient::PreviousWorkingDay(monday.addDays(1)), monday);
  EXPECT_EQ(TNbpRatesClient::PreviousWorkingDay(monday.addDays(5)), monday.addDays(4));
  EXPECT_EQ(TNbpRatesClient::PreviousWorkingDay(monday.addDays(6)), monday.addDays(4));
}

} // namespace
