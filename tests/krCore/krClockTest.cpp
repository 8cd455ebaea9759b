/*
 * Runs the time-stamp clock and the performance-counter clock on a fake time source and checks
 * their calibration sleeps, log lines and millisecond readings. Calibration and start time are
 * shared by the instances of a clock and outlive them, so the fixture resets them around each
 * test. The fake source moves only when a test or a calibration sleep advances it, which makes the
 * expected times exact or nearly so.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/krClock.h"
#include "Core/krLogChannelManager.h"
#include "FakeTimeSource.h"
#include "TestSupport.h"

namespace {

// Catches the trace channel and every unregistered channel.
class krClockTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetClocksForTest();
    m_log.Clear();
  }
  // Runs while m_time is still installed, so no start taken from the fake counters is left for a
  // later test.
  void TearDown() override { ResetClocksForTest(); }

  FakeTimeSource m_time;
  TestSupport::LogCapture m_log{krLOG_TRACE};

  // "<channel id> <message>" of every report caught.
  std::vector<std::string> Logged() const {
    std::vector<std::string> out;
    for (const TestSupport::LogReport& r : m_log.Reports()) out.push_back(std::to_string(r.id) + " " + r.message);
    return out;
  }
};

const std::string kTrace = std::to_string(krLOG_TRACE) + " ";
const std::string kClock = std::to_string(krLOG_CLOCK) + " ";

}  // namespace

TEST_F(krClockTest, CalibrationChoosesItsMeasurements) {
  struct Case {
    u64 expectedFrequency;
    std::vector<ULONGLONG> rates;  // time-stamp ticks per ms during each sleep
    std::vector<DWORD> sleeps;
    std::vector<std::string> logs;
  };
  // The expected frequency is in Hz, the rates are per ms. Below 20000000 Hz there is one sleep of
  // 1000 ms. From there on a 100 ms sleep comes first and is kept if it is near the expected rate:
  // 2980000 against 3000000 is 20000 off and stays, while 40001 against 20000 is 20001 off and is
  // measured again for 1000 ms.
  const Case cases[] = {
      {0, {3000000}, {1000}, {kTrace + "RDTSC : frequency in ms found is 3000000"}},
      {19999999, {2500000}, {1000}, {kTrace + "RDTSC : frequency in ms found is 2500000"}},
      {3000000000ull,
       {3010000},
       {100},
       {kTrace + "RDTSC : frequency in ms found fast was 3010000",
        kTrace + "RDTSC : frequency in ms found is 3010000"}},
      {3000000000ull,
       {3030000, 3000500},
       {100, 1000},
       {kTrace + "RDTSC : frequency in ms found fast was 3030000",
        kTrace + "RDTSC : frequency in ms found is 3000500"}},
      {3000000000ull,
       {2980000},
       {100},
       {kTrace + "RDTSC : frequency in ms found fast was 2980000",
        kTrace + "RDTSC : frequency in ms found is 2980000"}},
      {20000000,
       {40001},
       {100, 1000},
       {kTrace + "RDTSC : frequency in ms found fast was 40001", kTrace + "RDTSC : frequency in ms found is 40001"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.expectedFrequency << " with " << c.rates.front());
    ResetClocksForTest();
    m_log.Clear();
    m_time.sleeps.clear();
    m_time.stampPerMsBySleep.assign(c.rates.begin(), c.rates.end());
    // The last case lists one rate but sleeps twice; its second sleep takes this one.
    m_time.stampPerMs = c.rates.back();

    krClock clock(c.expectedFrequency);
    EXPECT_EQ(m_time.sleeps, c.sleeps);
    EXPECT_EQ(Logged(), c.logs);

    // The start is the one of the last measurement; a later instance changes nothing.
    const u64 lastSleep = c.sleeps.back();
    m_time.Advance(250, c.rates.back());
    krClock second(c.expectedFrequency);
    EXPECT_EQ(m_time.sleeps.size(), c.sleeps.size());
    // With sleeps of 100 and 1000 this is 1250, not 1350: the quick measurement lies before the
    // start.
    EXPECT_NEAR(static_cast<double>(clock.GetTime()), static_cast<double>(lastSleep + 250), 1.0);
    EXPECT_EQ(clock.GetTime(), second.GetTime());
  }
}

TEST_F(krClockTest, PerformanceClockInstancesShareTheirStart) {
  EXPECT_EQ(GetPerformanceTickMs(), 1.f / 1024.f);
  krClockQpc first;
  ASSERT_EQ(m_log.Count(), 1u);
  EXPECT_EQ(Logged()[0], kTrace + "QueryPerformanceCounter : frequency in ms found 1024.000000");
  EXPECT_EQ(first.GetTime(), 0u);

  // The rate 0 leaves the stamp counter still, so these readings can come from the performance
  // counter alone.
  m_time.Advance(1000, 0);
  krClockQpc second;
  EXPECT_EQ(m_log.Count(), 1u);
  EXPECT_EQ(first.GetTime(), 1000u);
  EXPECT_EQ(second.GetTime(), 1000u);

  // GetTime drops the fraction: 1023 of 1024 ticks still read as 1000, the next one makes 1001.
  m_time.counter += 1023;  // just under one more millisecond
  EXPECT_EQ(second.GetTime(), 1000u);
  m_time.counter += 1;
  EXPECT_EQ(first.GetTime(), 1001u);
}

TEST_F(krClockTest, WithoutPerformanceCounterClocksStayAtZero) {
  m_time.frequencyWorks = false;
  EXPECT_EQ(GetPerformanceTickMs(), 0.f);
  ASSERT_EQ(m_log.Count(), 1u);
  EXPECT_EQ(Logged()[0], kClock + "Query Performance frequency failed");

  m_log.Clear();
  krClockQpc qpc;
  krClock tsc(3000000000ull);
  // The time-stamp clock is calibrated against the performance counter; without it no sleep is
  // tried, the frequency is 0 and GetTime gives 0.
  EXPECT_TRUE(m_time.sleeps.empty());
  m_time.Advance(500, 3000000);
  EXPECT_EQ(qpc.GetTime(), 0u);
  EXPECT_EQ(tsc.GetTime(), 0u);
  EXPECT_EQ(Logged().back(), kTrace + "RDTSC : frequency in ms found is 0");

  // Nothing was cached: a working counter is found later.
  m_time.frequencyWorks = true;
  EXPECT_EQ(GetPerformanceTickMs(), 1.f / 1024.f);
}
