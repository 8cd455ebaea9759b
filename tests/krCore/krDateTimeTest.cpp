/*
 * Checks how krDateTime turns a date and time into a day number and seconds of the day, and that
 * comparison rests on those two numbers. The cases go through Set, except the last, which puts a
 * FakeTimeSource in place of the clock and calls SetToNow.
 */
#include <gtest/gtest.h>

#include "Core/krDateTime.h"
#include "FakeTimeSource.h"

TEST(krDateTime, DayNumberCountsFromTheFirstOf2000) {
  struct Case {
    u32 year, month, day;
    u32 dayNumber;
  };
  // The 2100 row pins the century rule: 1 January 2100 is day 36526, and 31 + 28 days later 1
  // March is 36585, since 2100 is no leap year.
  const Case cases[] = {
      {2000, 1, 1, 1},    {1999, 12, 31, 0}, {2006, 7, 1, 2374},  {2004, 2, 29, 1521},
      {2004, 3, 1, 1522}, {2000, 3, 1, 61},  {2100, 3, 1, 36585}, {2001, 1, 1, 367},
  };
  for (const Case& c : cases) {
    krDateTime d;
    d.Set(c.year, c.month, c.day, 0, 0, 0);
    EXPECT_EQ(d.GetDayNumber(), c.dayNumber) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(krDateTime, SetKeepsValuesAndSecondsOfTheDay) {
  krDateTime zero;
  EXPECT_EQ(zero.GetYear(), 0u);
  EXPECT_EQ(zero.GetDayNumber(), 0u);
  EXPECT_EQ(zero.GetSecondsOfDay(), 0u);

  krDateTime d;
  d.Set(2006, 7, 1, 10, 20, 30);
  // 10 * 3600 + 20 * 60 + 30 = 37230.
  EXPECT_EQ(d.GetSecondsOfDay(), 37230u);
  EXPECT_EQ(d.GetYear(), 2006u);
  EXPECT_EQ(d.GetMonth(), 7u);
  EXPECT_EQ(d.GetDay(), 1u);
  EXPECT_EQ(d.GetHour(), 10u);
  EXPECT_EQ(d.GetMinute(), 20u);
  EXPECT_EQ(d.GetSecond(), 30u);
}

TEST(krDateTime, ComparesByDayNumberThenSecondsOfTheDay) {
  krDateTime a, b, c, d;
  a.Set(2004, 2, 29, 23, 59, 59);
  b.Set(2004, 3, 1, 0, 0, 0);
  c.Set(2004, 3, 1, 0, 0, 1);
  d.Set(2004, 2, 30, 0, 0, 0);  // day 1522 too: the stored values are not compared
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_TRUE(b < c);
  EXPECT_FALSE(b < b);
  EXPECT_TRUE(b == d);
  EXPECT_FALSE(b == c);
}

TEST(krDateTime, SetToNowReadsTheLocalTime) {
  FakeTimeSource time;
  time.localTime = {2004, 2, 0, 29, 10, 20, 30, 500};
  krDateTime d;
  d.SetToNow();
  EXPECT_EQ(d.GetDayNumber(), 1521u);
  EXPECT_EQ(d.GetSecondsOfDay(), 37230u);
  EXPECT_EQ(d.GetYear(), 2004u);
}
