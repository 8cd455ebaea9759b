/*
 * Keeps a date-time as calendar fields plus a day number and seconds of the day, both worked out
 * in Set, so comparisons need only those two numbers.
 */
#include "Core/krDateTime.h"

#include "Win32/plWin32Kernel.h"

namespace {

// The Julian day number (Fliegel and Van Flandern) less 2451544, in unsigned
// arithmetic with truncating divisions.
u32 DayNumber(u32 year, u32 month, u32 day) {
  // January and February count as months 11 and 12 of the year before, which puts the leap day
  // last: g is 1 for them, else 0. 1 January 2000 gives 2483334 + 336 - 51 + 1 - 2483619 = 1.
  const u32 g = (14 - month) / 12;
  return 1461 * (year + 4800 - g) / 4 + 367 * (month - 2 + 12 * g) / 12 - 3 * ((year + 4900 - g) / 100) / 4 + day -
         2483619;
}

}  // namespace

void krDateTime::Set(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second) {
  m_year = year;
  m_month = month;
  m_day = day;
  m_hour = hour;
  m_minute = minute;
  m_second = second;
  m_dayNumber = DayNumber(year, month, day);
  m_secondsOfDay = hour * 3600 + minute * 60 + second;
}

void krDateTime::SetToNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  Set(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

bool krDateTime::operator<(const krDateTime& other) const {
  if (m_dayNumber != other.m_dayNumber) return m_dayNumber < other.m_dayNumber;
  return m_secondsOfDay < other.m_secondsOfDay;
}

bool krDateTime::operator==(const krDateTime& other) const {
  return m_dayNumber == other.m_dayNumber && m_secondsOfDay == other.m_secondsOfDay;
}
