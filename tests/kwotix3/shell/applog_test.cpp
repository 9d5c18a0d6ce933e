/*
 * Checks how log entries are formatted, streamed and saved. Entries go in through LogInfo under a
 * fixed Clock, so the expected timestamps can be written as literals. They come out in three
 * forms: the Lines list, UTF-16 in the stream the caller passes, and UTF-8 in the saved file. The
 * list keeps the text as it was logged, while stream and file end each line with CR LF.
 */
#include "core/formatsettings.h"
#include "shell/applog.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(AppLog, LinesCarryDateTimeSourceAndTextAndMidnightDropsTheTime)
{
  const QDate d(2026, 3, 7);
  EXPECT_EQ(TAppLog::FormatLine(QDateTime(d, QTime(9, 5, 3)), "frmMain", "Start"),
            "2026-03-07 09:05:03: [frmMain]: Start");
  EXPECT_EQ(TAppLog::FormatLine(QDateTime(d, QTime(0, 0)), "AnyDacModule", "x"),
            "2026-03-07: [AnyDacModule]: x");
  // Milliseconds are not shown and do not count against midnight.
  EXPECT_EQ(TAppLog::FormatLine(QDateTime(d, QTime(0, 0, 0, 400)), "s", "t"), "2026-03-07: [s]: t");
  // The 999 ms are cut off, not rounded: rounding up would give midnight of the next day and lose
  // the time part. An empty text still leaves the blank after the last colon.
  EXPECT_EQ(TAppLog::FormatLine(QDateTime(d, QTime(23, 59, 59, 999)), "s", ""),
            "2026-03-07 23:59:59: [s]: ");
}

TEST(AppLog, AStreamGetsTheSameLineWithCrLfAsUtf16LittleEndian)
{
  TAppLog log;
  log.Clock = [] { return QDateTime(QDate(2026, 1, 2), QTime(10, 11, 12)); };
  QStringList added;
  QObject::connect(&log, &TAppLog::LineAdded, [&added](const QString &l) { added << l; });
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  // Letters outside ASCII make the high bytes count: "Ż" is U+017B, so the stream must hold 7B and
  // then 01.
  log.LogInfo("tmrWebsiteCommTimer", QStringLiteral("Żółw €"), &buf);
  log.LogInfo("frmMain", "bez strumienia");
  ASSERT_EQ(log.Lines().size(), 2);
  const QString line = log.Lines()[0];
  EXPECT_EQ(line, QStringLiteral("2026-01-02 10:11:12: [tmrWebsiteCommTimer]: Żółw €"));
  const QString expected = line + "\r\n";
  const QByteArray bytes = buf.data();
  ASSERT_EQ(bytes.size(), expected.size() * 2); // no byte-order mark
  for (int i = 0; i < expected.size(); ++i) {
    const char16_t c = expected[i].unicode();
    EXPECT_EQ(uchar(bytes[2 * i]), c & 0xff) << i;
    EXPECT_EQ(uchar(bytes[2 * i + 1]), c >> 8) << i;
  }
  // The signal comes once per entry, in order, with or without a stream.
  EXPECT_EQ(added, log.Lines());
}

TEST(AppLog, SavingReplacesTheFileWithCrLfEndedLines)
{
  kwtest::TempDir dir;
  const QString path = QString::fromStdString((dir.path() / "applog.txt").string());
  kwtest::WriteFile(dir.path() / "applog.txt", "old content that is longer than the new\n");
  TAppLog log;
  log.Clock = [] { return QDateTime(QDate(2026, 1, 2), QTime(0, 0)); };
  log.LogInfo("a", "pierwsza");
  log.LogInfo("b", "druga ą");
  ASSERT_TRUE(log.SaveToFile(path));
  EXPECT_EQ(kwtest::ReadFile(dir.path() / "applog.txt"),
            "2026-01-02: [a]: pierwsza\r\n2026-01-02: [b]: druga \xc4\x85\r\n");
  EXPECT_FALSE(log.SaveToFile(QString::fromStdString((dir.path() / "no/such/dir/x").string())));
}

// An entry of several lines (an error with its details, a server's answer)
// keeps its lines, each ended CR LF in the file and in a stream, whatever
// ends them in the text.
TEST(AppLog, EveryLineOfAMultiLineEntryEndsWithCrLf)
{
  kwtest::TempDir dir;
  const QString path = QString::fromStdString((dir.path() / "applog.txt").string());
  TAppLog log;
  log.Clock = [] { return QDateTime(QDate(2026, 1, 2), QTime(0, 0)); };
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  log.LogInfo("a", "jeden\ndwa\r\ntrzy\rcztery", &buf);
  // The two breaks in the text are kept and the closing one is added, so three CR LF pairs come
  // out.
  log.LogInfo("b", "koniec\n\n", &buf);
  log.LogInfo("c", "\r\n");
  ASSERT_TRUE(log.SaveToFile(path));
  const std::string want = "2026-01-02: [a]: jeden\r\ndwa\r\ntrzy\r\ncztery\r\n"
                           "2026-01-02: [b]: koniec\r\n\r\n\r\n"
                           "2026-01-02: [c]: \r\n\r\n";
  EXPECT_EQ(kwtest::ReadFile(dir.path() / "applog.txt"), want);
  // Entry c was logged without the stream, so the expected stream is the file's text cut off
  // before it.
  const std::string streamed = want.substr(0, want.find("2026-01-02: [c]"));
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(buf.data().constData()),
                               buf.data().size() / 2),
            QString::fromStdString(streamed));
  // The lines shown keep the entry as it was logged.
  EXPECT_EQ(log.Lines()[0], "2026-01-02: [a]: jeden\ndwa\r\ntrzy\rcztery");
}

} // namespace
