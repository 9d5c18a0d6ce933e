// "cert.dat": its text form, and its merge with govlink's certificate store.
#include "core/datetimeconv.h"
#include "einvoice/ksefcertlist.h"
#include "kwotix3/einvoice/ksefclientfixture.h"

#include <QTimeZone>

using namespace ksefclienttest;

namespace {

// The QDateTime is built without a time zone, so Qt takes the parts as local time. Expected values
// made here therefore match "cert.dat", whose times are local too.
double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
  return kwdt::FromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

class KsefCertListTest : public KsefClientTest
{
protected:
  void SetUp() override
  {
    KsefClientTest::SetUp();
    // The folder is made here but not the file, so a test that wants something to load writes
    // "cert.dat" itself.
    fs::create_directories(File().parent_path());
  }
  fs::path File() const { return Home.home() / "kw" / "cert.dat"; }
  // Builds one certificate as the store lists it. The name comes from the serial number, so "A"
  // gives "NA". There is no status and no certificate type in it, which the merge test relies on.
  // The arguments are pasted in unescaped, so they must not hold quotes or backslashes.
  std::string WinCert(const std::string &sn, const std::string &cn, const std::string &tp)
  {
    return R"({"CertificateSerialNumber": ")" + sn + R"(", "CommonName": ")" + cn +
           R"(", "Issuer": "CN=I", "Name": "N)" + sn +
           R"(", "SubjectIdentifier": {"Type": "Nip", "Value": "1234567890"}, "Thumbprint": ")" +
           tp + R"(", "ValidFrom": "2026-01-01T10:00:00Z", "ValidTo": "2027-01-01T10:00:00Z"})";
  }
};

TEST_F(KsefCertListTest, TextFormRoundTripsAndBadLinesAreSkipped)
{
  TKsefCertList l(Q(File()));
  l.DefaultCertSerialNumber = "D|1";
  TFileKsefCertListItem r;
  r.certificateSerialNumber = "S1";
  r.commonName = "Jan~";
  // "~" is the escape sign of the text form: a bar inside a value is written "~|" and a tilde
  // "~~", so this name becomes "a~|b~~c".
  r.name = "a|b~c";
  r.status = "Active";
  r.validTo = At(2026, 3, 1, 8, 15);
  r.keyPath = "/k/ł.key";
  l.AddCertificate(r);
  l.Save();
  // The first line is the default serial number and the next one the entry, with its fourteen
  // fields in fixed places. Dates left at 0 are written as empty fields, which is why validTo
  // still lands in the eleventh.
  EXPECT_EQ(kwtest::ReadFile(File()),
            "D~|1\r\nS1|Jan~~||a~|b~~c||Active|||||2026-03-01 08:15:00|||/k/\xc5\x82.key\r\n");

  // Fourteen fields; thirteen skipped; fifteen read from the first fourteen;
  // broken and impossible dates read as 0; a stray "~" stays as it is.
  kwtest::WriteFile(File(), "X~Y|ignored\r\n"
                            "A|cn|2026-13-01 00:00:00|n|2026-02-30 10:00:00|st|t|v|Offline|"
                            "2026-03-01 08:15:00|  |tp|c|k\r\n"
                            "B|cn|||||||||||tp\r\n"
                            "   \r\n"
                            "C|c~m|2026-03-01 08:15|n~x|||||||||c|k|extra|more\n");
  // The list still holds S1 from the first half. Loading replaces it, as the count of 2 below
  // shows.
  l.Load();
  // The first line is cut at its first unescaped bar, and the "~" before "Y" escapes nothing, so
  // it is kept.
  EXPECT_EQ(l.DefaultCertSerialNumber, "X~Y");
  ASSERT_EQ(l.Count(), 2);
  const TKsefCertItem &a = *l.GetItemObject(0);
  EXPECT_EQ(a.certificateSerialNumber, "A");
  EXPECT_EQ(a.lastUseDate, 0);
  EXPECT_EQ(a.requestDate, 0);
  EXPECT_EQ(a.certType, "Offline");
  // Fields are read by position: the ninth is the type, the tenth and eleventh the validity dates.
  // The blank eleventh field gives a validTo of 0.
  EXPECT_DOUBLE_EQ(a.validFrom, At(2026, 3, 1, 8, 15));
  EXPECT_EQ(a.validTo, 0);
  EXPECT_EQ(a.keyPath, "k");
  const TKsefCertItem &c = *l.GetItemObject(1);
  EXPECT_EQ(c.certificateSerialNumber, "C");
  EXPECT_EQ(c.commonName, "c~m");
  EXPECT_EQ(c.lastUseDate, 0) << "shorter than a full date and time";
  EXPECT_EQ(c.name, "n~x");
  EXPECT_EQ(c.keyPath, "k");
  EXPECT_EQ(l.FindByCertSerialNumber("C"), 1);
  // The search is case-sensitive and answers with an index, or -1 when nothing matches.
  EXPECT_EQ(l.FindByCertSerialNumber("c"), -1);
  EXPECT_EQ(l.GetItemObject(2), nullptr);

  // A number out of range, such as month 13 or hour 24, gives 0 for the whole date. A month that
  // is not a number counts as 1 instead, so "2026-xx-01" becomes 1 January. Text without a time is
  // too short and gives 0.
  struct Case
  {
    const char *text;
    double value;
  } cases[] = {{"2026-03-01 08:15:00", At(2026, 3, 1, 8, 15)},
               {"2026-13-01 00:00:00", 0},
               {"2026-xx-01 00:00:00", At(2026, 1, 1)},
               {"2026-03-01 24:00:00", 0},
               {"", 0},
               {"2026-03-01", 0}};
  for (const Case &k : cases)
    EXPECT_DOUBLE_EQ(TKsefCertList::ParseDateTime(k.text), k.value) << k.text;
}

// A line break inside a field stays inside its entry: the entry and the
// ones after it read back whole.
TEST_F(KsefCertListTest, LineBreaksInAFieldKeepTheEntry)
{
  TKsefCertList l(Q(File()));
  TFileKsefCertListItem r;
  r.certificateSerialNumber = "S1";
  r.name = "Pierwszy\nwiersz drugi";
  r.certPath = "/c/a.crt";
  r.keyPath = "/k/b\r\n.key";
  l.AddCertificate(r);
  r.certificateSerialNumber = "S2";
  // These two plain characters must come back as they are and not turn into a line break, although
  // the entry before has real ones, both "\n" and "\r\n".
  r.name = "Drugi~n";
  l.AddCertificate(r);
  l.Save();
  l.Load();
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.GetItemObject(0)->name, "Pierwszy\nwiersz drugi");
  EXPECT_EQ(l.GetItemObject(0)->certPath, "/c/a.crt");
  EXPECT_EQ(l.GetItemObject(0)->keyPath, "/k/b\r\n.key");
  EXPECT_EQ(l.GetItemObject(1)->name, "Drugi~n");
}

TEST_F(KsefCertListTest, LoadMergesWithTheStoreAndSavesOnlyAfterItsAnswer)
{
  Fake();
  // B is in the file and in the store, C just in the file, and the store adds A. After the merge B
  // is updated, A is appended and C is gone.
  kwtest::WriteFile(File(), "B\r\nB|old||old name|||||Authentication||||/b.p12|/b.key\r\n"
                            "C|cn C||||Active|||||||/c.p12|\r\n");
  FakeResult("listwincerts", "ok",
             "{\"Environment\": \"test\", \"Certificates\": [" +
                 WinCert("A", "Jan uwierzytelnienie", "AAAA") + ", " + WinCert("B", "Ewa", "BBBB") +
                 "]}");
  TKsefCertList l(Q(File()), &K);
  // Load does the whole round: it reads the file, asks the store, merges and writes the file back,
  // so the text read next is already the merged one.
  l.Load();
  const std::string from = kwtest::ReadFile(File());
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.GetItemObject(0)->certificateSerialNumber, "B");
  EXPECT_EQ(l.GetItemObject(0)->commonName, "Ewa");
  EXPECT_EQ(l.GetItemObject(0)->certType, "Authentication") << "what the store lacks is kept";
  EXPECT_EQ(l.GetItemObject(1)->certificateSerialNumber, "A");
  // The store's times are UTC; the file holds local ones.
  const QString vfText = QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC)
                             .toLocalTime()
                             .toString("yyyy-MM-dd HH:mm:ss");
  const QString vtText = QDateTime(QDate(2027, 1, 1), QTime(10, 0), Qt::UTC)
                             .toLocalTime()
                             .toString("yyyy-MM-dd HH:mm:ss");
  // B takes its names, subject, dates and thumbprint from the store but keeps its type, its paths
  // and its empty status. The new entry A gets the status "Active", which the store's answer does
  // not contain.
  EXPECT_EQ(QString::fromStdString(from),
            "B\r\n"
            "B|Ewa||NB|||Nip|1234567890|Authentication|" +
                vfText + "|" + vtText +
                "|BBBB|/b.p12|/b.key\r\n"
                "A|Jan uwierzytelnienie||NA||Active|Nip|1234567890||" +
                vfText + "|" + vtText + "|AAAA||\r\n");

  // A failed listing keeps the list as read and does not write it.
  kwtest::WriteFile(File(), "Z\r\nC|cn C||||Active|||||||/c.p12|\r\n");
  FakeResult("listwincerts", "error", R"({"Environment": "test"})", "store locked");
  l.Load();
  // The list is built afresh from the file, so A and B from the load before are gone, while C
  // stays although the store has not confirmed it.
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.GetItemObject(0)->certificateSerialNumber, "C");
  EXPECT_EQ(kwtest::ReadFile(File()), "Z\r\nC|cn C||||Active|||||||/c.p12|\r\n");

  // Without a console only the file is read.
  const size_t calls = FakeCallLines().size();
  TKsefCertList alone(Q(File()));
  alone.Load();
  EXPECT_EQ(alone.Count(), 1);
  EXPECT_EQ(FakeCallLines().size(), calls);

  // An empty store empties the list.
  FakeResult("listwincerts", "ok", R"({"Environment": "test", "Certificates": []})");
  l.Load();
  // A successful answer with no certificates counts as the truth, unlike the failed one above. The
  // default serial number "Z" survives in the file.
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(kwtest::ReadFile(File()), "Z\r\n");
}

TEST_F(KsefCertListTest, AFailedWriteRaises)
{
  // A folder in the file's place: nothing can be written there.
  fs::create_directories(File());
  TKsefCertList l(Q(File()));
  l.DefaultCertSerialNumber = "NEW";
  try {
    l.Save();
    ADD_FAILURE() << "no exception";
  } catch (const Exception &e) {
    EXPECT_TRUE(e.Message().startsWith("Błąd zapisu pliku certyfikatów: ")) << e.what();
    // The message must be longer than its fixed beginning, so that a cause follows it.
    EXPECT_GT(e.Message().size(), QString("Błąd zapisu pliku certyfikatów: ").size());
  }
  EXPECT_TRUE(fs::is_directory(File()));
}

} // namespace
