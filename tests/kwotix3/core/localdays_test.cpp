// Days and their starts in zones whose clocks skip a local midnight or an
// hour, and the last day a document can hold.

#include "core/appdatamodule.h"
#include "core/datetimeconv.h"
#include "core/exception.h"
#include "platform/localdatetime.h"
#include "support/localzone.h"

#include <gtest/gtest.h>

namespace {

struct TSkipped
{
  const char *Zone;
  QDate Day; // its local midnight does not exist
};
// In all three zones the clocks jump from 00:00 to 01:00 on the given day, so the day's first
// valid local time is 01:00.
const TSkipped KSkipped[] = {
    {"America/Santiago", QDate(2026, 9, 6)},
    {"America/Havana", QDate(2026, 3, 8)},
    {"Asia/Beirut", QDate(2026, 3, 29)},
};

TEST(LocalDays, ASkippedMidnightIsStillItsDay)
{
  for (const TSkipped &k : KSkipped) {
    SCOPED_TRACE(k.Zone);
    const kwtest::TLocalZone zone(k.Zone);
    // Guards the rest of the round: were midnight to exist under the zone data in use, the checks
    // below would prove nothing about a skipped one.
    ASSERT_FALSE(QDateTime(k.Day, QTime(0, 0)).isValid()) << "the zone skips this midnight";
    const double day = kwdt::FromQDate(k.Day);
    EXPECT_EQ(kwdt::FromQDateTime(QDateTime(k.Day, QTime(0, 0))), day);
    const QDateTime back = kwdt::ToQDateTime(day);
    EXPECT_TRUE(back.isValid());
    EXPECT_EQ(back.date(), k.Day);
    EXPECT_EQ(back, k.Day.startOfDay());
    EXPECT_EQ(ReadLocalDateTime("2026-01-01 00:00:00").date(), QDate(2026, 1, 1));
    const QString stored = k.Day.toString(Qt::ISODate) + " 00:00:00";
    EXPECT_EQ(ReadLocalDateTime(stored).date(), k.Day);
    EXPECT_EQ(ReadLocalDateTime(k.Day.toString(Qt::ISODate)), k.Day.startOfDay());
    // Due that day, three days later it is three days overdue.
    EXPECT_EQ(TAppDataModule::DaysOverdue(k.Day, "5", QDateTime(k.Day.addDays(3), QTime(10, 0)))
                  .toLongLong(),
              3);
  }
}

TEST(LocalDays, WarsawsSkippedHourKeepsItsDateAndTime)
{
  const kwtest::TLocalZone zone("Europe/Warsaw");
  const QDate day(2026, 3, 29);
  const QDateTime skipped(day, QTime(2, 30));
  ASSERT_FALSE(skipped.isValid());
  // 02:30 is 2.5/24 of a day. The conversion has to work from the date and time as written, even
  // though Qt calls the value invalid.
  EXPECT_DOUBLE_EQ(kwdt::FromQDateTime(skipped), kwdt::FromQDate(day) + 2.5 / 24);
  const QDateTime back = kwdt::ToQDateTime(kwdt::FromQDate(day) + 2.5 / 24);
  EXPECT_TRUE(back.isValid());
  EXPECT_EQ(back.date(), day);
  // The gap runs from 02:00 to 03:00. The way back lands on its end, not on 03:30 as a shift by
  // the missing hour would.
  EXPECT_EQ(back.time(), QTime(3, 0));
  const QDateTime read = ReadLocalDateTime("2026-03-29 02:30:00");
  EXPECT_TRUE(read.isValid());
  EXPECT_EQ(read.date(), day);
}

// Counted on the calendar: a day the clocks change is a whole day either way.
TEST(LocalDays, DaysOverdueCountCalendarDays)
{
  const kwtest::TLocalZone zone("Europe/Warsaw");
  // The first two rows give another answer if elapsed hours are counted. From March 28 to March 31
  // 12:30 the calendar gives 3.52 days, rounded to 4, while the clock ran 83.5 hours, or 3.48
  // days. In October it is 3.48 against 84.5 hours, or 3.52 days.
  const struct
  {
    QDate Due;
    QDateTime Now;
    qint64 Days;
  } cases[] = {
      {QDate(2026, 3, 28), QDateTime(QDate(2026, 3, 31), QTime(12, 30)), 4},
      {QDate(2026, 10, 24), QDateTime(QDate(2026, 10, 27), QTime(11, 30)), 3},
      {QDate(2026, 3, 1), QDateTime(QDate(2026, 3, 10), QTime(12, 0)), 10}, // 9.5 to even
      {QDate(2026, 3, 2), QDateTime(QDate(2026, 3, 10), QTime(12, 0)), 8},  // 8.5 to even
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Due.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(TAppDataModule::DaysOverdue(c.Due, "5", c.Now).toLongLong(), c.Days);
  }
  // 1899-12-30 is no date, as everywhere else.
  EXPECT_TRUE(TAppDataModule::DaysOverdue(QDate(1899, 12, 30), "5", cases[0].Now).isNull());
  EXPECT_TRUE(TAppDataModule::DaysOverdue("1899-12-30", "5", cases[0].Now).isNull());
}

TEST(LocalDays, AFractionThatRoundsToTheNextDayRunsForwardBeforeDayZero)
{
  // Below zero the whole part counts days back, but the fraction still counts time forward: -1.25
  // is 1899-12-29 plus six hours. So -1.9999999999 lies at the very end of December 29 and rounds
  // up to day 0, December 30, not down to December 28.
  EXPECT_EQ(kwdt::ToQDateTime(-1.9999999999), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
  EXPECT_EQ(kwdt::ToQDateTime(1.9999999999), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
  EXPECT_EQ(kwdt::ToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
}

TEST(LocalDays, NoDocumentDatePastTheLastDayItHolds)
{
  EXPECT_EQ(kwdt::DocDateAfter(QDate(9999, 12, 30), 1), QDate(9999, 12, 31));
  EXPECT_FALSE(kwdt::DocDateAfter(QDate(9999, 12, 31), 1).isValid());
  EXPECT_FALSE(kwdt::DocDateAfter(QDate(2026, 12, 18), 3000000).isValid());
  // A count this large would overflow if simply added to a day number; the answer must still be an
  // invalid date.
  EXPECT_FALSE(
      kwdt::DocDateAfter(QDate(2026, 12, 18), std::numeric_limits<qint64>::max()).isValid());
  EXPECT_EQ(kwdt::DueDateAfter(QDate(2026, 12, 18), 14), QDate(2027, 1, 1));
  // Where DocDateAfter returns an invalid date, DueDateAfter throws. The text is compared too, so
  // the exception is caught here by hand.
  try {
    kwdt::DueDateAfter(QDate(2026, 12, 18), 3000000);
    ADD_FAILURE() << "no refusal";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), "Pole \"Termin płatności\": data wypadłaby po 9999-12-31, ostatnim "
                           "dniu, który dokument może zapisać.");
  }
}

} // namespace
