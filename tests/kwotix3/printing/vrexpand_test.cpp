#include "reportfixture.h"

#include "printing/vrmeasure.h"

namespace {

class ExpandTest : public ReportTest
{
protected:
  ExpandTest()
  {
    Band = Report->Bands().NewBand(btNone, 10, true);
    for (const char *n : {"A", "B", "E", "Multi", "Nested", "'a]b'"})
      Report->Variables().Add(QString::fromLatin1(n));
    Values = {{"A", "1"},        {"B", "2"},         {"E", ""}, {"Multi", "first\nsecond"},
              {"Nested", "[A]"}, {"'a]b'", "quoted"}};
  }
  QStringList Expand(const QStringList &memo, bool trim = true)
  {
    TvrMemoView *m = Band->Views().NewMemo(0, 0, 100, 8);
    m->Memo = memo;
    m->TrimWhiteChars = trim;
    m->PrepareData();
    return m->Memo1;
  }
  TvrBand *Band;
};

TEST_F(ExpandTest, PlaceholderRules)
{
  struct Case
  {
    QStringList memo;
    QStringList expected;
  } cases[] = {
      {{"Nr [A] szt."}, {"Nr 1 szt."}},
      {{"[A][B]"}, {"12"}},                // adjacent: nothing between
      {{"x[Nested]y"}, {"x[A]y"}},         // a value is never expanded again
      {{"['a]b']!"}, {"quoted!"}},         // "]" inside quotes does not close
      {{"[Multi]"}, {"first", "second"}},  // a line break inside a value splits it
      {{"Cena [zł"}, {"Cena [zł"}},        // unmatched "[" stays as text
      {{"a [ [A] b"}, {"a [ 1 b"}},        // ... and later placeholders still work
      {{"koniec ["}, {"koniec ["}},        // "[" as the last character
      {{"[E]"}, {}},                       // empty value, one line: empty memo
      {{"a", "[E]", "b"}, {"a", "", "b"}}, // several lines: the empty line stays
      {{"", "  [A]  ", ""}, {"1"}},        // blanks and empty lines trimmed off
      {{"[_page]/[_pages]"}, {"0/0"}},     // built-in names before any page
  };
  for (const Case &c : cases)
    EXPECT_EQ(Expand(c.memo), c.expected) << c.memo.join(u'|').toStdString();
  EXPECT_EQ(Expand({"", "  [A]  "}, false), QStringList({"", "  1  "}));
}

TEST_F(ExpandTest, ErrorsAndDatasets)
{
  try {
    Expand({"[Nieznana]"});
    FAIL() << "no error";
  } catch (const EListError &e) {
    EXPECT_EQ(e.Message(), u"Incorrect variable name: \"Nieznana\"");
  }

  Band->Views().Clear();
  ListSource src(&Owner);
  src.Rows = {{{"Nazwa", "Śruba"}}};
  Report->Variables().Add(QStringLiteral("T_Nazwa"), QStringLiteral("ds"), QStringLiteral("Nazwa"));
  Report->Variables().Add(QStringLiteral("X_Nazwa"), QStringLiteral("nosuch"));
  Report->PrepareReport(); // connects the variables to their sources
  EXPECT_EQ(Expand({"[A] [T_Nazwa]"}), QStringList{"1 Śruba"}); // user value first passes
  try {
    Expand({"[T_Nazwa] [A]"});
    FAIL() << "no error";
  } catch (const EReportError &e) {
    EXPECT_EQ(e.Message(), u"TvrMemoView cannot contain fields from different datasets.");
  }
  try {
    Expand({"[X_Nazwa]"});
    FAIL() << "no error";
  } catch (const EListError &e) {
    EXPECT_EQ(e.Message(), u"No connection with dataset");
  }
}

TEST_F(ExpandTest, VariablesAndViews)
{
  TvrVariables &vars = Report->Variables();
  EXPECT_EQ(vars.Add(QString()), nullptr);
  const int count = vars.Count();
  try {
    vars.Add(QStringLiteral("multi"));
    FAIL() << "no error";
  } catch (const EListError &e) {
    EXPECT_EQ(e.Message(), u"Variable already exists: \"multi\"");
  }
  EXPECT_EQ(vars.Count(), count);
  EXPECT_EQ(vars.IndexOf(QStringLiteral("MULTI")), vars.IndexOf(QStringLiteral("Multi")));
  TvrVariable *f = vars.Add(QStringLiteral("Pole"), QStringLiteral("ds"));
  EXPECT_EQ(f->Typ, vtDBField);
  EXPECT_EQ(f->Field, u"Pole");

  try {
    Band->Views().NewView(vtLine, 0, 0, 10, 10);
    FAIL() << "no error";
  } catch (const EListError &e) {
    EXPECT_EQ(e.Message(), u"Cannot create new band.");
  }
  Report->DefaultFont.Name = QStringLiteral("Times New Roman");
  Report->DefaultFont.Size = 12;
  EXPECT_EQ(Band->Views().NewMemo(0, 0, 10, 10)->Font, Report->DefaultFont);
}

TEST(VrMeasure, FacesAreMetricCompatible)
{
  // Arial's advances in font units of 2048: A 1366, l 455, p h a 1139; the
  // installed face must give the same widths at 10 pt on 600 dpi (83 px).
  vrReadPrinterDpi();
  TvrFont arial;
  TvrMeasure m(arial, 0);
  EXPECT_EQ(m.PixelSize(), 83);
  EXPECT_EQ(m.WidthPx(u"Alpha"), 212);
  const QFontInfo info(vrMakeFont(arial, 83));
  EXPECT_EQ(info.family(), u"Liberation Sans");
  TvrFont times;
  times.Name = QStringLiteral("Times New Roman");
  EXPECT_EQ(QFontInfo(vrMakeFont(times, 83)).family(), u"Liberation Serif");
  // 1 mm extra spacing is 24 printer pixels after each of the 5 letters.
  EXPECT_EQ(TvrMeasure(arial, 1.0).WidthPx(u"Alpha"), 212 + 5 * 24);
}

TEST(VrMeasure, ColourFilterKeepsPreviewFillsReadable)
{
  auto lightness = [](TColor c) { return ColorToQColor(c).lightnessF(); };
  const TColor bg = 0x808080; // lightness 0.5
  const TColor light = QColorToColor(QColor::fromHslF(0.6, 0.5, 0.95));
  const TColor filtered = FilterColorAgainstBackground(bg, light);
  EXPECT_NEAR(lightness(filtered), 0.902, 0.005);
  EXPECT_NEAR(ColorToQColor(filtered).hslHueF(), 0.6, 0.01);
  const TColor dark = 0x203040;
  EXPECT_EQ(FilterColorAgainstBackground(bg, dark), dark);
}

} // namespace
