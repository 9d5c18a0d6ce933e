// How every date field reads a date typed as a whole.
#include "core/datetext.h"

#include <gtest/gtest.h>

namespace {

const QString Iso = QStringLiteral("yyyy-MM-dd");

TEST(DateText, ReadsTheWholeTextInTheShownOrderOrThePolishOne)
{
  // Two kinds of refusal are kept apart. Text of the wrong shape is NotADate, while three numbers
  // in an accepted shape that miss the calendar are NoSuchDay, so 26-01-02 is the former and
  // 2026-13-01 the latter. Dashes and dots are read under both formats tried here, but slashes
  // only when the format has them.
  const struct
  {
    QString Text, Format;
    QDate Date; // not valid: refused
    TDateFault Fault;
  } cases[] = {
      {"2027-01-02", Iso, {2027, 1, 2}, TDateFault::None},
      {" 2030-01-02 ", Iso, {2030, 1, 2}, TDateFault::None},
      {"2027-1-2", Iso, {2027, 1, 2}, TDateFault::None},
      {"02.01.2027", Iso, {2027, 1, 2}, TDateFault::None},
      {"2.1.2027", Iso, {2027, 1, 2}, TDateFault::None},
      {"2027/01/02", "yyyy/MM/dd", {2027, 1, 2}, TDateFault::None},
      {"02.01.2027", "yyyy/MM/dd", {2027, 1, 2}, TDateFault::None},
      {"2027-01-02", "yyyy/MM/dd", {2027, 1, 2}, TDateFault::None},
      {"2027-02-30", "yyyy/MM/dd", {}, TDateFault::NoSuchDay},
      // The other separator of the shown order is no date of that field.
      {"2027/01/02", Iso, {}, TDateFault::NotADate},
      // Day 31 in a 30-day month, 29 February in a leap and a common year.
      {"2026-04-30", Iso, {2026, 4, 30}, TDateFault::None},
      {"2026-04-31", Iso, {}, TDateFault::NoSuchDay},
      {"2024-02-29", Iso, {2024, 2, 29}, TDateFault::None},
      {"2025-02-29", Iso, {}, TDateFault::NoSuchDay},
      {"29.02.2025", Iso, {}, TDateFault::NoSuchDay},
      {"2000-02-29", Iso, {2000, 2, 29}, TDateFault::None},
      {"1900-02-29", Iso, {}, TDateFault::NoSuchDay},
      {"2026-12-31", Iso, {2026, 12, 31}, TDateFault::None},
      {"2026-13-01", Iso, {}, TDateFault::NoSuchDay},
      {"2026-00-10", Iso, {}, TDateFault::NoSuchDay},
      {"2026-01-00", Iso, {}, TDateFault::NoSuchDay},
      // A year of four digits, month and day of one or two.
      {"26-01-02", Iso, {}, TDateFault::NotADate},
      {"02026-01-02", Iso, {}, TDateFault::NotADate},
      {"2026-001-02", Iso, {}, TDateFault::NotADate},
      {"2025-03-04-12-03", Iso, {}, TDateFault::NotADate},
      {"2027-01", Iso, {}, TDateFault::NotADate},
      {"2027-01-", Iso, {}, TDateFault::NotADate},
      {"", Iso, {}, TDateFault::NotADate},
      {"2027-O1-02", Iso, {}, TDateFault::NotADate},
      {"2027-01-02x", Iso, {}, TDateFault::NotADate},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text.toStdString() + " as " + c.Format.toStdString());
    const TFieldDate r = ReadDateText(c.Text, c.Format);
    // Whether the text should be read follows from the expected date, as an empty QDate is
    // invalid. 1900-02-29 is refused because 1900 divides by 100 but not by 400, while 2000-02-29
    // reads.
    EXPECT_EQ(r.Read, c.Date.isValid());
    // A refusal must hand back an invalid date as well, so no half-read day reaches a caller who
    // skips Read.
    EXPECT_EQ(r.Date, c.Date);
    EXPECT_EQ(int(r.Fault), int(c.Fault));
  }
}

TEST(DateText, TheFieldsFirstAndLastDaysAreInsideItsRange)
{
  // Both limits are allowed days: 2020-01-01 reads, and the day before it gives OutOfRange, a
  // fault of its own since the text is a real date.
  const QDate min(2020, 1, 1), max(2030, 12, 31);
  const struct
  {
    QString Text;
    bool Read;
  } cases[] = {
      {"2019-12-31", false}, {"2020-01-01", true}, {"2030-12-31", true}, {"2031-01-01", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    const TFieldDate r = ReadDateText(c.Text, Iso, min, max);
    EXPECT_EQ(r.Read, c.Read);
    EXPECT_EQ(int(r.Fault), int(c.Read ? TDateFault::None : TDateFault::OutOfRange));
  }
  // Qt's own widest range: its first and last days read, nothing beyond.
  const QDate qmin(1752, 9, 14), qmax(9999, 12, 31);
  EXPECT_TRUE(ReadDateText("1752-09-14", Iso, qmin, qmax).Read);
  // QDate can hold this day, so the refusal comes from the lower limit passed in and not from the
  // calendar.
  EXPECT_FALSE(ReadDateText("1752-09-13", Iso, qmin, qmax).Read);
  EXPECT_TRUE(ReadDateText("9999-12-31", Iso, qmin, qmax).Read);
}

TEST(DateText, RefusalsNameTheFieldAndTheForm)
{
  EXPECT_EQ(DateFaultText(ReadDateText("2027-01", Iso), "2027-01", "Data wystawienia", Iso),
            QString::fromUtf8("W polu \"Data wystawienia\" wpisz datę w postaci rrrr-mm-dd lub "
                              "dd.mm.rrrr."));
  // The space before the typed date is dropped when the message quotes it.
  EXPECT_EQ(DateFaultText(ReadDateText("2026-02-30", Iso), " 2026-02-30", "Od", Iso),
            QString::fromUtf8("W polu \"Od\" wpisano dzień, którego nie ma w kalendarzu: "
                              "2026-02-30."));
  const QDate min(2020, 1, 1), max(2030, 12, 31);
  // The limits go to both calls: the first needs them to refuse the date, the second to print
  // them.
  EXPECT_EQ(
      DateFaultText(ReadDateText("2031-01-01", Iso, min, max), "2031-01-01", "Do", Iso, min, max),
      QString::fromUtf8("Data w polu \"Do\" musi być między 2020-01-01 a 2030-12-31."));
  // The hint puts the format in Polish letters: y becomes r and M becomes m, while the separators
  // stay.
  EXPECT_EQ(DateFormatHint("yyyy/MM/dd"), QStringLiteral("rrrr/mm/dd"));
}

} // namespace
