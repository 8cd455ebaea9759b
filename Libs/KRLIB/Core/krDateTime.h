// A date and time of day with its day number (1 January 2000 is day 1) and
// its seconds of the day, so that two date-times compare by two numbers.
#pragma once

#include "Core/krTypes.h"

class krDateTime {
 public:
  krDateTime() = default;

  void Set(u32 year, u32 month, u32 day, u32 hour, u32 minute, u32 second);
  // The local time.
  void SetToNow();

  // Earlier by day number, then by seconds of the day.
  bool operator<(const krDateTime& other) const;
  // Same day number and seconds of the day.
  bool operator==(const krDateTime& other) const;

  u32 GetYear() const { return m_year; }
  u32 GetMonth() const { return m_month; }
  u32 GetDay() const { return m_day; }
  u32 GetHour() const { return m_hour; }
  u32 GetMinute() const { return m_minute; }
  u32 GetSecond() const { return m_second; }
  u32 GetDayNumber() const { return m_dayNumber; }
  u32 GetSecondsOfDay() const { return m_secondsOfDay; }

 private:
  u32 m_year = 0;
  u32 m_month = 0;  // 1-12
  u32 m_day = 0;
  u32 m_hour = 0;
  u32 m_minute = 0;
  u32 m_second = 0;
  u32 m_dayNumber = 0;
  u32 m_secondsOfDay = 0;
};
