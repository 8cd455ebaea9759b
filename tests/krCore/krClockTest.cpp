#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/krClock.h"
#include "Core/krLogChannelManager.h"
#include "FakeTimeSource.h"

namespace {

std::vector<std::string> g_logged;

bool CaptureHandler(krLogRecord* record) {
  g_logged.push_back(std::to_string(record->m_id) + " " + record->m_message);
  return true;
}

// Catches the trace channel and every unregistered channel.
class krClockTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetClocksForTest();
    g_logged.clear();
    krLogChannelManager* m = krLogChannelManager::Instance();
    ASSERT_NE(m, nullptr);
    krLogChannel trace;
    m->GetChannel(krLOG_TRACE, &trace);
    m_trace = trace;
    trace.m_pHandler = CaptureHandler;
    m->RegisterChannel(trace);
    m_default = m->SetDefaultHandler(CaptureHandler);
  }
  void TearDown() override {
    krLogChannelManager* m = krLogChannelManager::Instance();
    m->RegisterChannel(m_trace);
    m->SetDefaultHandler(m_default);
    ResetClocksForTest();
  }

  FakeTimeSource m_time;
  krLogChannel m_trace;
  krLogHandler m_default = nullptr;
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
  const Case cases[] = {
      {0, {3000000}, {1000}, {kTrace + "RDTSC : frequency in ms found is 3000000"}},
      {19999999, {2500000}, {1000}, {kTrace + "RDTSC : frequency in ms found is 2500000"}},
      {3000000000ull,
       {3010000},
       {100},
       {kTrace + "RDTSC : frequency in ms found fast was 3010000", kTrace + "RDTSC : frequency in ms found is 3010000"}},
      {3000000000ull,
       {3030000, 3000500},
       {100, 1000},
       {kTrace + "RDTSC : frequency in ms found fast was 3030000", kTrace + "RDTSC : frequency in ms found is 3000500"}},
      {3000000000ull,
       {2980000},
       {100},
       {kTrace + "RDTSC : frequency in ms found fast was 2980000", kTrace + "RDTSC : frequency in ms found is 2980000"}},
      {20000000, {40001}, {100, 1000}, {kTrace + "RDTSC : frequency in ms found fast was 40001",
                                         kTrace + "RDTSC : frequency in ms found is 40001"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.expectedFrequency << " with " << c.rates.front());
    ResetClocksForTest();
    g_logged.clear();
    m_time.sleeps.clear();
    m_time.stampPerMsBySleep.assign(c.rates.begin(), c.rates.end());
    m_time.stampPerMs = c.rates.back();

    krClock clock(c.expectedFrequency);
    EXPECT_EQ(m_time.sleeps, c.sleeps);
    EXPECT_EQ(g_logged, c.logs);

    // The start is the one of the last measurement; a later instance changes nothing.
    const u64 lastSleep = c.sleeps.back();
    m_time.Advance(250, c.rates.back());
    krClock second(c.expectedFrequency);
    EXPECT_EQ(m_time.sleeps.size(), c.sleeps.size());
    EXPECT_NEAR(static_cast<double>(clock.GetTime()), static_cast<double>(lastSleep + 250), 1.0);
    EXPECT_EQ(clock.GetTime(), second.GetTime());
  }
}

TEST_F(krClockTest, PerformanceClockInstancesShareTheirStart) {
  EXPECT_EQ(GetPerformanceTickMs(), 1.f / 1024.f);
  krClockQpc first;
  ASSERT_EQ(g_logged.size(), 1u);
  EXPECT_EQ(g_logged[0], kTrace + "QueryPerformanceCounter : frequency in ms found 1024.000000");
  EXPECT_EQ(first.GetTime(), 0u);

  m_time.Advance(1000, 0);
  krClockQpc second;
  EXPECT_EQ(g_logged.size(), 1u);
  EXPECT_EQ(first.GetTime(), 1000u);
  EXPECT_EQ(second.GetTime(), 1000u);

  m_time.counter += 1023;  // just under one more millisecond
  EXPECT_EQ(second.GetTime(), 1000u);
  m_time.counter += 1;
  EXPECT_EQ(first.GetTime(), 1001u);
}

TEST_F(krClockTest, WithoutPerformanceCounterClocksStayAtZero) {
  m_time.frequencyWorks = false;
  EXPECT_EQ(GetPerformanceTickMs(), 0.f);
  ASSERT_EQ(g_logged.size(), 1u);
  EXPECT_EQ(g_logged[0], kClock + "Query Performance frequency failed");

  g_logged.clear();
  krClockQpc qpc;
  krClock tsc(3000000000ull);
  EXPECT_TRUE(m_time.sleeps.empty());
  m_time.Advance(500, 3000000);
  EXPECT_EQ(qpc.GetTime(), 0u);
  EXPECT_EQ(tsc.GetTime(), 0u);
  EXPECT_EQ(g_logged.back(), kTrace + "RDTSC : frequency in ms found is 0");

  // Nothing was cached: a working counter is found later.
  m_time.frequencyWorks = true;
  EXPECT_EQ(GetPerformanceTickMs(), 1.f / 1024.f);
}
