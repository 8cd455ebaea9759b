// The calendar: the game clock turned into days (0 to 29), months (0 to 11)
// and years, and the day step that decides which city rules run each day.
// The date travels inside the city's record.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class simCity;

class simTimeModule : public wdModuleBase, public krProcessInstance<simTimeModule> {
 public:
  static constexpr i32 kStartYear = 1459;
  static constexpr i32 kStartMonth = 6;
  static constexpr i32 kMonthsInYear = 12;

  struct Date {
    i64 dayAccumulator = 0;  // ms of game time gathered since the day began
    f32 secondsInYear = 0.f;
    i32 year = kStartYear;
    i32 month = kStartMonth;
    i32 day = 0;
  };

  explicit simTimeModule(wdControllerBase* controller);
  ~simTimeModule() override;

  void m_vIgnite(const char* name) override;
  // The date survives a reset.
  void m_vReset() override {}
  void m_vProcess() override;
  // The date is saved with the city, not here.
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  const char* GetName() const override { return "simTimeModule"; }

  // Advances the calendar by a frame of game time: at most one day passes.
  void Step(i64 frameMs);
  // The rules of the day d for the city.
  static void RunDayStep(simCity& city, i32 d);

  // The date block of the city record. Reading fills the date given and
  // refuses a month or day out of range.
  static bool SerializeDate(krStreamIO* stream, Date& date);

  const Date& GetDate() const { return m_date; }
  void SetDate(const Date& date) { m_date = date; }
  // The month (1 to 12; any other gives January) and the year of the date;
  // the day and the running counters stay.
  void SetMonthYear(i32 month, i32 year);
  // The months counted since year 0: a new month gives a new counter.
  i32 GetMonthCounter() const { return m_date.year * kMonthsInYear + m_date.month; }

  // The editor's "Tools" command of the calendar's owner.
  static constexpr const char* kSlopeAndDefenseCommand = "R_SlopeAndDefense F8 refresh";
  // The terrain's slope table rebuilt from its heights, then the wall
  // feeling flagged and the defensive feeling map recomputed (the houses'
  // feelings too when asked). Each step is skipped when its owner is
  // missing.
  static void RefreshSlopeAndDefense(bool updateHouses);

 private:
  Date m_date;
};
