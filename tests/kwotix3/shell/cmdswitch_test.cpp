/*
 * Checks how command-line parameters, macro lines and the text handed from one program instance to
 * another become commands with up to two arguments. The parsers report success as a bool and write
 * into strings the caller supplies. MakeHandOverText and SplitHandOverText are a pair, as are
 * JoinCommaText and SplitCommaText, so what one writes the other must read back.
 */
#include "shell/cmdswitch.h"
#include "shell/commatext.h"

#include <gtest/gtest.h>

namespace {

TEST(CmdSwitchTest, SwitchesSplitIntoCommandAndArguments)
{
  struct Case
  {
    const char *Text;
    bool Ok;
    const char *Cmd, *Arg1, *Arg2;
  };
  // For other switches the first hyphen or slash separates the arguments: "-PrintTo:x/y" gives x
  // and y, and "-New:a-b" gives a and b.
  const Case cases[] = {
      {"-Open:/home/a/dok.kw3", true, "Open", "/home/a/dok.kw3", ""},
      // A file name after Open or Print keeps its hyphens and slashes.
      {"-Print:/tmp/faktura-2026/a-b.kw3", true, "Print", "/tmp/faktura-2026/a-b.kw3", ""},
      {"-print:a.kw3", true, "print", "a.kw3", ""},
      {"-PrintTo:x/y", true, "PrintTo", "x", "y"},
      {"-New:a-b", true, "New", "a", "b"},
      {"-New:", true, "New", "", ""},
      {"/Open:a.kw3", false, "", "", ""}, // "/" starts a path here
      {"-Open", false, "", "", ""},
      {"dok.kw3", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Case &c : cases) {
    // Starting from "x" shows that a refused text also clears all three outputs.
    QString cmd = "x", a1 = "x", a2 = "x";
    EXPECT_EQ(ParseCmdSwitch(c.Text, cmd, a1, a2), c.Ok) << c.Text;
    EXPECT_EQ(cmd, c.Cmd) << c.Text;
    EXPECT_EQ(a1, c.Arg1) << c.Text;
    EXPECT_EQ(a2, c.Arg2) << c.Text;
  }
}

TEST(CmdSwitchTest, AParameterThatIsNoSwitchIsAFileToOpen)
{
  QString cmd, a1, a2;
  EXPECT_TRUE(CommandOfParam("dok.kw3", cmd, a1, a2));
  EXPECT_EQ(cmd, "Open");
  EXPECT_EQ(a1, "dok.kw3");
  // A leading hyphen keeps a parameter from being taken as a file name, even when it is no valid
  // switch.
  EXPECT_FALSE(CommandOfParam("-unknown", cmd, a1, a2));
  EXPECT_FALSE(CommandOfParam("", cmd, a1, a2));
}

TEST(CmdSwitchTest, HandOverMakesEveryFileAbsoluteAgainstTheCallersFolder)
{
  // The empty parameter has to be dropped, since an empty piece would end the list for the reader.
  // Only file names are changed, including the one after -Print.
  const QString text = MakeHandOverText(
      {"a.kw3", "../b/c.kw3", "/abs/d.kw3", "-Print:sub/e.kw3", "-New:x", "", "-flag"},
      "/home/u/docs");
  EXPECT_EQ(text, QString("/home/u/docs/a.kw3") + QChar(0) + "/home/u/b/c.kw3" + QChar(0) +
                      "/abs/d.kw3" + QChar(0) + "-Print:/home/u/docs/sub/e.kw3" + QChar(0) +
                      "-New:x" + QChar(0) + "-flag" + QChar(0));
  EXPECT_EQ(SplitHandOverText(text),
            QStringList({"/home/u/docs/a.kw3", "/home/u/b/c.kw3", "/abs/d.kw3",
                         "-Print:/home/u/docs/sub/e.kw3", "-New:x", "-flag"}));
  // The list ends at the first empty piece.
  EXPECT_EQ(SplitHandOverText(QString("a") + QChar(0) + QChar(0) + "b"), QStringList({"a"}));
  EXPECT_TRUE(SplitHandOverText(QString()).isEmpty());
  EXPECT_TRUE(MakeHandOverText({}, "/x").isEmpty());
}

TEST(CmdSwitchTest, MacroLinesGiveCommandFirstArgumentAndTheRestJoined)
{
  struct Case
  {
    const char *Line;
    bool Ok;
    const char *Cmd, *Arg1, *Arg2;
  };
  // A comma separates items as a blank does. Everything after the first argument is joined with
  // single blanks, so "drv  port" loses its double blank.
  const Case cases[] = {
      {"[Open \"/home/a/moje dokumenty/f 1.kw3\"]", true, "Open", "/home/a/moje dokumenty/f 1.kw3",
       ""},
      {"[Print, \"a,b.kw3\"]", true, "Print", "a,b.kw3", ""},
      {"[PrintTo \"a.kw3\" \"HP LaserJet\" drv  port]", true, "PrintTo", "a.kw3",
       "HP LaserJet drv port"},
      {"[Open /tmp/a b.kw3]", true, "Open", "/tmp/a", "b.kw3"}, // unquoted blanks split
      {"[New]", true, "New", "", ""},
      {"[]", false, "", "", ""},
      {"[ ]", false, "", "", ""},
      {"Open \"a.kw3\"", false, "", "", ""},
      {"[Open \"a.kw3\"", false, "", "", ""},
  };
  for (const Case &c : cases) {
    QString cmd = "x", a1 = "x", a2 = "x";
    EXPECT_EQ(ParseDdeMacroLine(c.Line, cmd, a1, a2), c.Ok) << c.Line;
    EXPECT_EQ(cmd, c.Cmd) << c.Line;
    EXPECT_EQ(a1, c.Arg1) << c.Line;
    EXPECT_EQ(a2, c.Arg2) << c.Line;
  }
}

TEST(CommaText, QuotedItemsKeepBlanksCommasAndDoubledQuotes)
{
  EXPECT_EQ(SplitCommaText(" a, b  c,,\"d \"\"e\"\"\",f,"),
            QStringList({"a", "b", "c", "", "d \"e\"", "f", ""}));
  // A closing quote ends the item even when no separator follows.
  EXPECT_EQ(SplitCommaText("\"ab\"cd"), QStringList({"ab", "cd"}));
  EXPECT_TRUE(SplitCommaText("  ").isEmpty());
  const QStringList items{"plain", "with blank", "with,comma", "with\"quote", "", "tab\there"};
  const QString text = JoinCommaText(items);
  EXPECT_EQ(text, "plain,\"with blank\",\"with,comma\",\"with\"\"quote\",,\"tab\there\"");
  EXPECT_EQ(SplitCommaText(text), items);
  // A list holding one empty string must stay distinct from an empty list, although blank text
  // splits into no items.
  EXPECT_EQ(SplitCommaText(JoinCommaText({""})), QStringList({""}));
}

} // namespace
