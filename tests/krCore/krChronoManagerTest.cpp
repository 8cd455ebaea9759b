/*
 * Adds two chronos, times one of them by setting the fake stamp counter by hand, and checks
 * through the memory manager's block count that the two records take two blocks, which are given
 * back when the manager is destroyed.
 */
#include <gtest/gtest.h>

#include "Core/krChronoManager.h"
#include "Core/krMem.h"
#include "FakeTimeSource.h"

TEST(krChronoManager, RecordsAreAddedZeroedAndTimedWithTheStampCounter) {
  FakeTimeSource time;
  krMem* mem = krMem::Instance();
  ASSERT_NE(mem, nullptr);
  const u32 blocksBefore = mem->GetCategoryCount(krMEMCAT_DEFAULT);
  {
    krChronoManager chronos;
    EXPECT_EQ(chronos.AddChrono("Total Time"), 0u);
    EXPECT_EQ(chronos.AddChrono("Loading"), 1u);
    EXPECT_EQ(chronos.GetChronoCount(), 2u);
    EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_DEFAULT), blocksBefore + 2);
    EXPECT_EQ(chronos.GetChrono(2), nullptr);

    krChrono* c = chronos.GetChrono(1);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->m_pName, "Loading");
    EXPECT_EQ(c->m_totalTicks, 0u);
    EXPECT_EQ(c->m_startTicks, 0u);
    EXPECT_EQ(c->m_count, 0u);

    time.stamp = 1000;
    c->Start();
    EXPECT_EQ(c->m_startTicks, 1000u);
    time.stamp = 1600;
    c->Stop();
    time.stamp = 2000;
    c->Start();
    time.stamp = 2050;
    c->Stop();
    // (1600 - 1000) + (2050 - 2000) = 650: Stop adds the span since Start, counts it and sets the
    // start back to 0.
    EXPECT_EQ(c->m_totalTicks, 650u);
    EXPECT_EQ(c->m_startTicks, 0u);
    EXPECT_EQ(c->m_count, 2u);
  }
  EXPECT_EQ(mem->GetCategoryCount(krMEMCAT_DEFAULT), blocksBefore);
}
