// The CSV reader on real files: every event in order.
#include "core/exception.h"
#include "masterdata/pbcsvparser.h"
#include "support/testenv.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Feeds byte strings to the parser through temporary files and compares the log of its callbacks
// with the expected one, which checks the values and the order of events together. SetUp makes the
// callbacks append to Events; Parse empties that log, runs the parser over a new file and returns
// a copy. Settings changed on the parser hold until the end of the test, so later calls depend on
// earlier lines.
class Csv : public ::testing::Test
{
protected:
  QTemporaryDir Dir;
  TPbCSVParser Parser;
  QStringList Events;

  void SetUp() override
  {
    // The inner handler copies this and kind, so it outlives rec; a cell is logged as "V 1,0 [c]",
    // row before column.
    auto rec = [this](const char *kind) {
      return [this, kind](TPbCSVParser &, int r, int c, const QString &v) {
        Events << QStringLiteral("%1 %2,%3 [%4]").arg(QLatin1String(kind)).arg(r).arg(c).arg(v);
      };
    };
    Parser.OnNewColumnHeader = rec("H");
    Parser.OnValue = rec("V");
    Parser.OnNewRow = rec("R");
    Parser.OnProgress = [this](TPbCSVParser &) { Events << "P"; };
  }
  QString File(const QByteArray &bytes)
  {
    // The counter gives each file its own name. The local QFile is flushed and closed on return,
    // before the parser opens the path.
    const QString path = Dir.filePath(QStringLiteral("f%1.csv").arg(++FCount));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  QStringList Parse(const QByteArray &bytes)
  {
    Events.clear();
    Parser.Parse(File(bytes));
    return Events;
  }
  int FCount = 0;
};

TEST_F(Csv, HeaderRowsAndTheLastLineWithoutLineFeed)
{
  // The last line ends with P alone: R needs a line feed, and carries the row just finished with
  // its last column.
  EXPECT_EQ(Parse("a;b\nc;d"), QStringList({"H 0,0 [a]", "H 0,1 [b]", "P", "R 0,1 []", "V 1,0 [c]",
                                            "V 1,1 [d]", "P"}));
  Parser.FirstRowIsHeader = false;
  EXPECT_EQ(Parse("a;b\n"), QStringList({"V 0,0 [a]", "V 0,1 [b]", "P", "R 0,1 []"}));
}

TEST_F(Csv, SeparatorsLineEndsAndEmptyLines)
{
  Parser.FirstRowIsHeader = false;
  EXPECT_EQ(Parse("x;;y\n"), QStringList({"V 0,0 [x]", "V 0,1 []", "V 0,2 [y]", "P", "R 0,2 []"}));
  EXPECT_EQ(Parse(" a ; b \r\nc\r\n"), Parse("a;b\nc\n")) << "CRLF and blanks around cells";
  EXPECT_EQ(Parse("a\n\nb\n"), QStringList({"V 0,0 [a]", "P", "R 0,0 []", "V 1,0 []", "P",
                                            "R 1,0 []", "V 2,0 [b]", "P", "R 2,0 []"}));
  // Without a line feed the row gives no P either, while the empty cell inside "x;;y" does give a
  // value.
  EXPECT_EQ(Parse("a;b;"), QStringList({"V 0,0 [a]", "V 0,1 [b]"}))
      << "no value for the empty last cell";
  EXPECT_EQ(Parse("\"a;b\";c\n"),
            QStringList({"V 0,0 [\"a]", "V 0,1 [b\"]", "V 0,2 [c]", "P", "R 0,2 []"}))
      << "quotes are plain characters";
  Parser.Seperator = u',';
  EXPECT_EQ(Parse("1,5;2\n"), QStringList({"V 0,0 [1]", "V 0,1 [5;2]", "P", "R 0,1 []"}));
}

TEST_F(Csv, PolishWindowsCodePageAndSource)
{
  Parser.FirstRowIsHeader = false;
  // "Łódź;żółw" in Windows-1250.
  EXPECT_EQ(Parse("\xA3\xF3\x64\x9F;\xBF\xF3\xB3w"),
            QStringList({"V 0,0 [Łódź]", "V 0,1 [żółw]", "P"}));
  // A blank argument makes the parser fall back to Source, whose surrounding blanks are dropped.
  Parser.Source = "  " + File("s") + " ";
  Events.clear();
  Parser.Parse("  ");
  EXPECT_EQ(Events, QStringList({"V 0,0 [s]", "P"}));
}

TEST_F(Csv, FailuresReachTheCaller)
{
  Events.clear();
  EXPECT_THROW(Parser.Parse(Dir.filePath("missing.csv")), Exception);
  EXPECT_TRUE(Events.isEmpty());
  // The header is still on, so "a" goes to the header callback and "b" in row 1 is the first
  // value, where the handler throws.
  Parser.OnValue = [](TPbCSVParser &, int r, int, const QString &) {
    if (r == 1)
      throw Exception("stop");
  };
  EXPECT_THROW(Parser.Parse(File("a\nb\nc\n")), Exception);
}

} // namespace
