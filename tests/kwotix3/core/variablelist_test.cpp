/*
 * Exercises the typed value list: how setters lay values out as bytes, how getters convert between
 * types, and how text, XML, stream and binary forms are read and written. Most tests fill a
 * TMemorySettings or a single TData and read it back in another type, checking error texts where
 * the conversion must be refused. Conversions to and from text depend on the process-wide
 * FormatSettings, so the fixture pins it for each test. RecordingStore turns the list's storage
 * hooks into a journal of strings, and the tests of deletion and change tracking compare that
 * journal. The days-since-1899 conversions of kwdt are checked here too, as date values are kept
 * in that form.
 */
#include "core/datetimeconv.h"
#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/helpers.h"
#include "core/variablelist.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A store that records what the list asks of it.
class RecordingStore : public TVariableList
{
public:
  // The journal belongs to the caller and must outlive the list, because the destructor may still
  // append to it.
  explicit RecordingStore(QStringList *journal) : FJournal(journal) {}
  // The pending save has to start here, in the derived destructor: once the base destructor runs,
  // virtual calls no longer reach this class's Save.
  ~RecordingStore() override { SaveOnDestroy(); }
  void DeleteValue(const QString &Name) override { FJournal->append("delete " + Name); }
  void Save() override
  {
    // Without a need to save, the items are not even looked at. The need must still be found when
    // NeedSave was asked earlier but marked items remain, which ChangeTrackingContract checks.
    if (!TakeSaveNeed())
      return;
    for (int i = 0; i < Count(); ++i)
      if (GetItem(i).Changed()) {
        // Only marked items are journalled, under the spelling the list holds, for example "write
        // B=x".
        FJournal->append("write " + GetName(i) + "=" + GetItem(i).GetAsString());
        // Dropping the mark is what makes a second Save write nothing.
        GetItem(i).SetChanged(false);
      }
  }
  void Load() override
  {
    // Nothing is read in; the marks are cleared as a real load would leave them, so a value set
    // before Load is no longer pending.
    for (int i = 0; i < Count(); ++i)
      GetItem(i).SetChanged(false);
  }

private:
  QStringList *FJournal;
};

QByteArray Hex(const char *h)
{
  // Two hex digits make one byte, so "00ab" gives the two bytes 00 and AB, a zero byte included.
  return QByteArray::fromHex(h);
}

// FormatSettings returns a reference to shared state. The copy taken before the changes is put
// back after each test, so a test may alter the separator itself and not disturb the next one.
class VariableListTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FSaved = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ShortDateFormat = "yyyy-MM-dd";
    FormatSettings().LongTimeFormat = "HH:mm:ss";
  }
  void TearDown() override { FormatSettings() = FSaved; }
  TFormatSettings FSaved;
};

} // namespace

// The payload bytes are a fixed format, low byte first: "A" and "ż" are the UTF-16 units 0041 and
// 017C, hence 41007c01. Currency is a 64-bit count of ten-thousandths, so 1 + 5000/10000 is 15000,
// or 3A98 in hex, hence 983a and six zero bytes. A date is the double of its day count.
TEST_F(VariableListTest, SettersStoreTheFixedPayloadLayouts)
{
  TMemorySettings l;
  l.SetString("s", QString::fromUtf8("Aż"));
  l.SetInteger("i", -2);
  l.SetCurrency("c", Currency::FromParts(1, 5000));
  l.SetDouble("d", 1.5);
  l.SetBoolean("b", true);
  l.SetDateTime("t", 2.25);
  // The length is given because the first byte is zero and would otherwise end the text at once.
  l.SetBinary("x", QByteArray("\x00\xab", 2));
  struct Case
  {
    const char *name;
    TDataType type;
    QByteArray bytes;
  } cases[] = {
      {"s", stString, Hex("41007c01")},
      {"i", stInteger, Hex("feffffff")},
      {"c", stCurrency, Hex("983a000000000000")},
      {"d", stDouble, Hex("000000000000f83f")},
      {"b", stBool, Hex("01")},
      {"t", stDateTime, Hex("0000000000000240")},
      {"x", stBinary, Hex("00ab")},
  };
  for (const Case &c : cases) {
    const TData &d = l.GetItemByName(c.name);
    EXPECT_EQ(d.DataType(), c.type) << c.name;
    // Compared as hex so that a failure prints readable digits instead of raw bytes.
    EXPECT_EQ(d.Payload().toHex(), c.bytes.toHex()) << c.name;
    EXPECT_EQ(d.Size(), c.bytes.size()) << c.name;
  }
}

TEST_F(VariableListTest, EmptyTextMakesAnEmptyItem)
{
  TMemorySettings l;
  l.SetInteger("v", 5);
  // Setting an empty text drops both the integer 5 and its type. The item stays in the list with
  // type 0, and typed getters then give 0 or false instead of an error.
  l.SetString("v", "");
  EXPECT_TRUE(l.IsEmpty("v"));
  EXPECT_EQ(l.GetItemByName("v").Size(), 0);
  EXPECT_EQ(l.GetString("v"), "");
  EXPECT_EQ(l.GetInteger("v"), 0);
  EXPECT_FALSE(l.GetBoolean("v"));
  EXPECT_EQ(l.FormatAsXml(""), "<v type=\"0\"></v>\r\n");
}

TEST_F(VariableListTest, AFlagThatIsMissingEmptyOrUnreadableIsNone)
{
  // FindBoolean separates "no answer" from false. GetBoolean reads an empty item as false and
  // throws on an unreadable word, while FindBoolean gives nullopt for both, and for a missing name
  // as well.
  TMemorySettings l;
  l.SetBoolean("on", true);
  l.SetBoolean("off", false);
  l.SetInteger("number", 3);
  l.SetString("empty", "");
  l.SetString("word", "może");
  EXPECT_EQ(l.FindBoolean("on"), std::optional<bool>(true));
  EXPECT_EQ(l.FindBoolean("off"), std::optional<bool>(false));
  EXPECT_EQ(l.FindBoolean("number"), std::optional<bool>(true));
  EXPECT_EQ(l.FindBoolean("missing"), std::nullopt);
  EXPECT_EQ(l.FindBoolean("empty"), std::nullopt);
  EXPECT_THROW(l.GetBoolean("word"), std::exception);
  EXPECT_EQ(l.FindBoolean("word"), std::nullopt);
}

TEST_F(VariableListTest, ConversionTable)
{
  TMemorySettings l;
  l.SetString("str", "12");
  l.SetInteger("int", 7);
  // The second part is always added to the whole, also below zero: -3 + 2500/10000 is -2.75.
  l.SetCurrency("cur", Currency::FromParts(-3, 2500));
  l.SetDouble("dbl", 2.71828);
  l.SetBoolean("bool", false);
  l.SetDateTime("dt", kwdt::FromQDateTime(QDateTime(QDate(2024, 3, 1), QTime(8, 5, 9))));
  l.SetBinary("bin4", QByteArray("\x05\x00\x00\x00", 4));
  l.SetDouble("dbl8", 0.5);
  // Puts the eight bytes of the double 0.5 under the binary type, to show that a binary item of
  // the right size is read back as a number.
  l.AddItemIfDoesntExists("bin8").SetData(stBinary, l.GetItemByName("dbl8").Payload());

  EXPECT_EQ(l.GetString("int"), "7");
  EXPECT_EQ(l.GetString("cur"), "-2,75");
  EXPECT_EQ(l.GetString("dbl"), "2,71828");
  EXPECT_EQ(l.GetString("bool"), "0");
  EXPECT_EQ(l.GetString("dt"), "2024-03-01 08:05:09");
  EXPECT_EQ(l.GetString("bin4"), "05 00 00 00");

  EXPECT_EQ(l.GetInteger("str"), 12);
  // The four bytes 05 00 00 00 are taken low byte first, which gives 5.
  EXPECT_EQ(l.GetInteger("bin4"), 5);
  EXPECT_EQ(l.GetInteger("bool"), 0);
  // Currency keeps four decimals, so 2.71828 is rounded to 2.7183.
  EXPECT_EQ(l.GetCurrency("dbl"), Currency::FromParts(2, 7183));
  EXPECT_EQ(l.GetCurrency("int"), Currency::FromInt(7));
  EXPECT_EQ(l.GetCurrency("str"), Currency::FromInt(12));
  EXPECT_EQ(l.GetDouble("cur"), -2.75);
  EXPECT_EQ(l.GetDouble("bin8"), 0.5);
  // An integer read as a date is a count of whole days.
  EXPECT_EQ(l.GetDateTime("int"), 7.0);
  EXPECT_EQ(l.GetDateTime("bin8"), 0.5);
  EXPECT_TRUE(l.GetBoolean("int"));
  EXPECT_TRUE(l.GetBoolean("bin4"));

  // Type errors name the operation and the item.
  struct Bad
  {
    // The message tells two refusals apart: a type that never converts is a type error, while a
    // binary item whose length does not fit is a size error. So bin4 fails as currency, which
    // needs eight bytes, and bin8 fails as an integer, which needs four.
    std::function<void()> call;
    const char *message;
  } bad[] = {
      {[&] { l.GetInteger("dbl"); }, "TData.GetAsInteger: Nieprawidłowy typ zmiennej: \"dbl\""},
      {[&] { l.GetInteger("cur"); }, "TData.GetAsInteger: Nieprawidłowy typ zmiennej: \"cur\""},
      {[&] { l.GetCurrency("bool"); }, "TData.GetAsCurrency: Nieprawidłowy typ zmiennej: \"bool\""},
      {[&] { l.GetCurrency("bin4"); },
       "TData.GetAsCurrency: Nieprawidłowy rozmiar zmiennej: \"bin4\""},
      {[&] { l.GetDouble("bool"); }, "TData.GetAsDouble: Nieprawidłowy typ zmiennej: \"bool\""},
      {[&] { l.GetDateTime("cur"); }, "TData.GetAsDateTime: Nieprawidłowy typ zmiennej: \"cur\""},
      {[&] { l.GetBoolean("dbl"); }, "TData.GetAsBoolean: Nieprawidłowy typ zmiennej: \"dbl\""},
      {[&] { l.GetBoolean("bin8"); },
       "TData.GetAsBoolean: Nieprawidłowy rozmiar zmiennej: \"bin8\""},
      {[&] { l.GetInteger("bin8"); },
       "TData.GetAsInteger: Nieprawidłowy rozmiar zmiennej: \"bin8\""},
      {[&] { l.GetString("missing"); },
       "TDataList.GetItemByName: Nie ma takiej zmiennej: \"missing\""},
  };
  for (const Bad &b : bad) {
    try {
      b.call();
      // Reached only when the call did not throw; the loop goes on, so one run shows every wrong
      // row.
      ADD_FAILURE() << "no error for: " << b.message;
    } catch (const EListError &e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(b.message));
    }
  }
}

TEST_F(VariableListTest, TextConversionsFollowTheFormatsInForce)
{
  TMemorySettings l;
  struct Bool
  {
    const char *text;
    bool value;
  } bools[] = {{"True", true}, {"FALSE", false}, {"0", false}, {"-3", true}, {" 1 ", true}};
  // Words are matched whatever their letter case, blanks around a number are ignored, and a number
  // other than 0 is true, negative ones included.
  for (const Bool &b : bools) {
    l.SetString("b", b.text);
    EXPECT_EQ(l.GetBoolean("b"), b.value) << b.text;
  }
  for (const char *bad : {"tak", "", "1x"}) {
    l.SetString("b", bad);
    if (l.IsEmpty("b"))
      continue; // an empty text is an empty item, which reads as false
    EXPECT_THROW(l.GetBoolean("b"), EConvertError) << bad;
  }

  TData d("n");
  struct Curr
  {
    const char *text;
    // The raw value counts ten-thousandths, and an exact half goes to the even neighbour: 0,00015
    // is 1.5 and gives 2, 0,00025 is 2.5 and also gives 2, and -0,00005 is -0.5 and gives 0. Just
    // over half, 0,000051 gives 1. A point is accepted beside the comma in force.
    int64_t raw;
  } currs[] = {{"12,5", 125000},   {"-0,00005", 0},  {"0,00015", 2}, {"0,00025", 2},
               {"1.23456", 12346}, {"1E2", 1000000}, {"-7", -70000}, {"0,000051", 1}};
  for (const Curr &c : currs) {
    d.SetFromString(stCurrency, c.text);
    EXPECT_EQ(d.GetAsCurrency().Raw(), c.raw) << c.text;
  }
  // This 42 is the value that must survive each failed conversion below.
  d.SetFromString(stInteger, "42");
  EXPECT_EQ(d.GetAsInteger(), 42);
  // A text that does not convert leaves the previous value.
  for (auto [type, text] :
       std::initializer_list<std::pair<int, const char *>>{{stInteger, "4 2"},
                                                           {stInteger, "99999999999"},
                                                           {stCurrency, "1,2,3"},
                                                           {stDouble, "abc"},
                                                           {stDateTime, "2024-13-01"},
                                                           {stBool, "nie"}}) {
    EXPECT_THROW(d.SetFromString(type, text), EConvertError) << text;
    // Type and payload may be replaced only after the text has converted; a half-done change would
    // make this read fail or give another number.
    EXPECT_EQ(d.GetAsInteger(), 42);
  }

  d.SetFromString(stDouble, "0,1");
  EXPECT_EQ(d.GetAsString(), "0,1");
  // Fifteen significant digits are written, so a third ends after fifteen threes.
  d.SetDouble(1.0 / 3);
  EXPECT_EQ(d.GetAsString(), "0,333333333333333");
  d.SetDouble(1e20);
  EXPECT_EQ(d.GetAsString(), "1E20");
  d.SetDouble(-123456.75);
  EXPECT_EQ(d.GetAsString(), "-123456,75");
  // The value list writes numbers as the program's one general format does.
  for (double v : {0.00001, 0.000001, 0.0001, 1.5e-7, 1234567890123456.0}) {
    d.SetDouble(v);
    EXPECT_EQ(d.GetAsString(), FloatToStrGeneral(v)) << v;
  }
  d.SetDouble(0.00001);
  EXPECT_EQ(d.GetAsString(), "0,00001");

  // A time of midnight is left out of the text, while any other time is written after the date.
  d.SetFromString(stDateTime, "2024-02-29");
  EXPECT_EQ(d.GetAsString(), "2024-02-29");
  d.SetFromString(stDateTime, "2024-02-29 23:59:58");
  EXPECT_EQ(d.GetAsString(), "2024-02-29 23:59:58");

  // The separator is looked up when the text is made, not when the value is set. 10 + 50/10000 is
  // 10.0050, and the closing zero is dropped.
  FormatSettings().DecimalSeparator = '.';
  d.SetCurrency(Currency::FromParts(10, 50));
  EXPECT_EQ(d.GetAsString(), "10.005");
}

// Day 0 is 30 December 1899. Before it the whole part counts days back but the fraction still runs
// forward from midnight, so 6:00 on 29 December is -1.25 (one day back, a quarter of a day in),
// not -0.75 as plain subtraction would give.
TEST_F(VariableListTest, DaysSince1899)
{
  struct Case
  {
    QDateTime dt;
    double days;
  } cases[] = {
      {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0},
      {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
      {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
      {QDateTime(QDate(2024, 1, 1), QTime(0, 0)), 45292},
      {QDateTime(QDate(2024, 1, 1), QTime(18, 0)), 45292.75},
  };
  for (const Case &c : cases) {
    EXPECT_DOUBLE_EQ(kwdt::FromQDateTime(c.dt), c.days) << c.dt.toString().toStdString();
    EXPECT_EQ(kwdt::ToQDateTime(c.days), c.dt) << c.days;
  }
  // A value that is no number must give an invalid date rather than some arbitrary day.
  EXPECT_FALSE(kwdt::ToQDateTime(std::nan("")).isValid());
  // Rounding up to a full day moves to the next midnight.
  EXPECT_EQ(kwdt::ToQDateTime(1.0 - 1e-12), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
}

// As shown: 0 is a date never given and shows nothing; each side of it and
// a time on day 0 show as dates.
TEST_F(VariableListTest, DaysSince1899AsShownLeaveNoDateEmpty)
{
  const struct
  {
    double days;
    const char *date, *dateTime;
  } cases[] = {
      {0, "", ""},
      {1, "1899-12-31", "1899-12-31 00:00:00"},
      {-1, "1899-12-29", "1899-12-29 00:00:00"},
      {0.5, "1899-12-30", "1899-12-30 12:00:00"},
      {45292.75, "2024-01-01", "2024-01-01 18:00:00"},
      {std::nan(""), "", ""},
  };
  // 0.5 has day 0 as its date but is not the value 0, so it shows; only exactly 0 and NaN give
  // empty texts.
  for (const auto &c : cases) {
    EXPECT_EQ(kwdt::DateText(c.days), QString::fromLatin1(c.date)) << c.days;
    EXPECT_EQ(kwdt::DateTimeText(c.days), QString::fromLatin1(c.dateTime)) << c.days;
  }
}

TEST_F(VariableListTest, NamesIgnoreCaseAndAssignCopiesSpelling)
{
  TMemorySettings a, b;
  a.SetInteger("BgColor", 1);
  EXPECT_TRUE(a.Exists("bgcolor"));
  EXPECT_EQ(a.IndexOf("BGCOLOR"), 0);
  b.SetInteger("BGCOLOR", 2);
  b.SetString("Other", "x");
  // The names match without regard to case, so the item at index 0 is overwritten, taking the
  // value and the spelling of the source, and only "Other" is added.
  a.Assign(b);
  EXPECT_EQ(a.GetName(0), "BGCOLOR");
  EXPECT_EQ(a.GetInteger("bgColor"), 2);
  EXPECT_EQ(a.Count(), 2);

  TMemorySettings strict;
  strict.AddEmptyItem("Known");
  // From here an unknown name is no longer added. Assign passes over such names silently, whereas
  // a setter throws and leaves the count as it was.
  strict.SetValueMustExists(true);
  strict.Assign(b); // only names it holds
  EXPECT_EQ(strict.Count(), 1);
  try {
    strict.SetInteger("Unknown", 1);
    FAIL();
  } catch (const EListError &e) {
    EXPECT_EQ(e.Message(),
              QString::fromUtf8(
                  "TVariableList.AddItemIfDoesntExists: Nie ma takiej zmiennej: \"Unknown\""));
  }
  EXPECT_EQ(strict.Count(), 1);

  // The name index stays right across many names and removals.
  TMemorySettings many;
  for (int i = 0; i < 2000; ++i)
    many.SetInteger(QString("Key%1").arg(i), i);
  // Removing the first name moves each later item down by one, so an index that kept old positions
  // would return a neighbour's value, such as 2 for Key1.
  many.Delete("key0");
  EXPECT_FALSE(many.Exists("Key0"));
  for (int i = 1; i < 2000; i += 97)
    EXPECT_EQ(many.GetInteger(QString("KEY%1").arg(i)), i);
}

TEST_F(VariableListTest, BinaryCopiesAndHexText)
{
  TMemorySettings l;
  QByteArray sixteen;
  // Multiples of 17 run 00, 11, 22 up to FF, so each hex digit occurs in both halves of a byte.
  for (int i = 0; i < 16; ++i)
    sixteen.append(char(i * 17));
  l.SetBinary("b", sixteen);
  char buf[16] = {};
  EXPECT_EQ(l.GetBinary("b", buf, 16), 16);
  EXPECT_EQ(QByteArray(buf, 16), sixteen);
  char part[16] = {};
  // The buffer size limits the copy and the result is the number of bytes copied. The ninth source
  // byte is 88 in hex, so the zero left in part[8] shows that nothing was written past the limit.
  EXPECT_EQ(l.GetBinary("b", part, 8), 8);
  EXPECT_EQ(QByteArray(part, 8), sixteen.left(8));
  EXPECT_EQ(part[8], 0);

  // The text form written with blanks reads back to the same bytes.
  TData d("x");
  d.SetFromString(stBinary, l.GetString("b"));
  EXPECT_EQ(d.Payload(), sixteen);
  d.SetFromString(stBinary, "00AB");
  EXPECT_EQ(d.Payload(), QByteArray("\x00\xab", 2));
  // Refused are a digit outside hex, small letters, a blank inside a pair and an odd number of
  // digits. Pairs may stand with or without blanks between them.
  for (const char *bad : {"0G", "ab", "0A B", "ABC"}) {
    try {
      d.SetFromString(stBinary, bad);
      ADD_FAILURE() << bad;
    } catch (const Exception &e) {
      EXPECT_EQ(e.Message(), QString("StrToBinary: Incorrect string: \"%1\"").arg(bad));
    }
    // A refused text leaves the earlier bytes in place.
    EXPECT_EQ(d.Payload(), QByteArray("\x00\xab", 2));
  }
}

TEST_F(VariableListTest, SetFromStreamChecksFixedSizes)
{
  TData d("v");
  QByteArray three("abc");
  QBuffer buf(&three);
  buf.open(QIODevice::ReadOnly);
  buf.seek(2); // read from the start whatever the position
  d.SetFromStream(stString, buf);
  EXPECT_EQ(d.Size(), 3);
  EXPECT_TRUE(d.Changed());
  // Three bytes fit none of these types, which take 4, 8, 8 and 1 bytes.
  for (int type : {int(stInteger), int(stCurrency), int(stDouble), int(stBool)}) {
    try {
      d.SetFromStream(type, buf);
      ADD_FAILURE() << type;
    } catch (const EListError &e) {
      EXPECT_EQ(e.Message(),
                QString::fromUtf8("TData.SetFromStream: Nieprawidłowy rozmiar zmiennej: \"v\""));
    }
  }
  // A date of the wrong size is accepted here and refused only when it is read as a date.
  d.SetFromStream(stDateTime, buf); // any size
  EXPECT_EQ(d.DataType(), stDateTime);
  EXPECT_THROW(d.GetAsDateTime(), EListError);
  QByteArray none;
  QBuffer empty(&none);
  empty.open(QIODevice::ReadOnly);
  // No bytes at all make an empty item, even for a type of fixed size, so there is no size error.
  d.SetFromStream(stInteger, empty);
  EXPECT_TRUE(d.IsEmpty());
}

TEST_F(VariableListTest, XmlForm)
{
  TMemorySettings l;
  // Quotes stay as they are because the value is element text, not an attribute; only the angle
  // brackets and the ampersand are replaced.
  l.SetString("Uwagi", "a<b & c>d \"q\"");
  l.SetInteger("Ilosc", 3);
  l.SetBoolean("Flag", true);
  l.SetCurrency("Kwota", Currency::FromParts(12, 3400));
  l.SetBinary("Bin", QByteArray("\x01\xfe", 2));
  l.AddEmptyItem("Pusty");
  const QString expected = "    <Uwagi type=\"1\">a&lt;b &amp; c&gt;d \"q\"</Uwagi>\r\n"
                           "    <Ilosc type=\"2\">3</Ilosc>\r\n"
                           "    <Flag type=\"5\">1</Flag>\r\n"
                           "    <Kwota type=\"3\">12,34</Kwota>\r\n"
                           "    <Bin type=\"6\">01 FE</Bin>\r\n"
                           "    <Pusty type=\"0\"></Pusty>\r\n";
  EXPECT_EQ(l.FormatAsXml("    "), expected);
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  l.WriteAsXml(out, "    ");
  // The stream gets UTF-16, two bytes per character, low byte first and with no byte order mark:
  // the output starts directly with the indent's blanks.
  EXPECT_EQ(out.data().size(), expected.size() * 2);
  EXPECT_EQ(out.data().left(4), QByteArray(" \0 \0", 4));
}

TEST_F(VariableListTest, NameListsSplitAtTheSeparator)
{
  QStringList journal;
  RecordingStore l(&journal);
  // The blank is the default separator, and runs of separators, or ones at either end, yield no
  // empty names.
  l.AddEmptyItems("  Alfa Beta   Gamma ");
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.GetName(2), "Gamma");
  l.AddEmptyItems(";Delta;;Eps;", ';');
  EXPECT_EQ(l.Count(), 5);
  EXPECT_TRUE(l.Exists("eps"));
  // The store is told the spelling held in the list, not the one asked for, and hears nothing of a
  // name that does not exist.
  l.DeleteItems("alfa Nope gamma");
  EXPECT_EQ(journal, QStringList({"delete Alfa", "delete Gamma"}));
  EXPECT_EQ(l.Count(), 3);
}

TEST_F(VariableListTest, ChangeTrackingContract)
{
  QStringList journal;
  int notices = 0;
  {
    RecordingStore l(&journal);
    // The callback counts notices, and the inner block ends the list's life so that the save made
    // on destruction can be checked afterwards.
    l.OnChange = [&](TVariableList &) { ++notices; };
    l.AddEmptyItems("A B");
    EXPECT_FALSE(l.GetItemByName("A").Changed());
    // Adding empty items raises the need to save although no item is marked as changed, so the two
    // states are tracked apart.
    EXPECT_TRUE(l.NeedSave());
    EXPECT_FALSE(l.NeedSave()); // reported once
    l.AddEmptyItem("C");
    l.Save();
    EXPECT_TRUE(journal.isEmpty()); // nothing but empty items: nothing written

    l.SetInteger("A", 1);
    EXPECT_TRUE(l.GetItemByName("A").Changed());
    l.Load();
    EXPECT_FALSE(l.GetItemByName("A").Changed());

    l.GetItemByName("B").Clear(); // already empty: no change
    EXPECT_FALSE(l.GetItemByName("B").Changed());

    l.SetString("B", "x");
    l.Save();
    // A is missing here because Load cleared its mark.
    EXPECT_EQ(journal, QStringList({"write B=x"}));
    l.Save();
    EXPECT_EQ(journal.size(), 1);

    // Marked items are still written after someone else took NeedSave.
    l.SetString("C", "y");
    EXPECT_TRUE(l.NeedSave());
    l.Save();
    EXPECT_EQ(journal.last(), "write C=y");

    // Delete tells the store first; Clear does not.
    l.Delete("nothing");
    EXPECT_EQ(journal.size(), 2);
    l.SetInteger("A", 9); // pending when the list is destroyed
  }
  EXPECT_EQ(journal.last(), "write A=9");
  EXPECT_GT(notices, 4);

  QStringList j2;
  {
    RecordingStore l(&j2);
    l.SetInteger("A", 1);
    // Clear also discards the pending A, so destroying the list writes nothing and the journal
    // stays empty.
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
  }
  EXPECT_TRUE(j2.isEmpty());
}
