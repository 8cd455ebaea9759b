/*
 * Checks how single state ids fold into 32-bit dirty masks and how the restore walks unfold them
 * again. The tests mark ids on a dispDirtyStates, then read its masks or collect the ids its walks
 * hand to a callback. The expected values fix the group sizes: sixteen ids to a bit for render
 * states, two for texture stage states, one for sampler states. Since a bit stands for its whole
 * group, a walk also visits neighbours that were not marked themselves.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Graph3D/Disp/dispDirtyStates.h"

namespace {

void ExpectAllMasks(const dispDirtyStates& d, u32 value) {
  EXPECT_EQ(d.GetRenderStateMask(), value);
  for (u32 i = 0; i < 8; ++i) {
    EXPECT_EQ(d.GetTextureStageMask(i), value) << "stage " << i;
    EXPECT_EQ(d.GetSamplerMask(i), value) << "sampler " << i;
  }
}

TEST(DirtyStates, ConstructionSetAllDirtyAndClear) {
  dispDirtyStates d;
  ExpectAllMasks(d, 0);
  d.SetAllDirty();
  ExpectAllMasks(d, 0xFFFFFFFFu);
  d.Clear();
  ExpectAllMasks(d, 0);
}

struct RenderCase {
  std::vector<u32> ids;
  u32 mask;
};

// The bit index is the id divided by 16: 209 / 16 = 13 gives 0x2000, and 168 / 16 = 10 gives
// 0x400. Cases with several ids check that one group shares one bit.
TEST(DirtyStates, RenderStateGroups) {
  const RenderCase cases[] = {
      {{16, 31}, 0x2},
      {{209}, 0x2000},
      {{0}, 0x1},
      {{208}, 0x2000},
      {{7, 8, 9, 14, 15}, 0x1},
      {{19, 22, 28}, 0x2},
      {{34, 35, 36, 37, 38}, 0x4},
      {{48, 52, 59, 60}, 0x8},
      {{128, 137}, 0x100},
      {{168}, 0x400},
      {{16, 16}, 0x2},  // the same state twice
  };
  for (const RenderCase& c : cases) {
    // Marks add up until Clear, so each case needs a fresh object.
    dispDirtyStates d;
    for (u32 id : c.ids) d.SetRenderStateDirty(id);
    EXPECT_EQ(d.GetRenderStateMask(), c.mask) << "first id " << c.ids.front();
  }
}

struct StageCase {
  u32 stage, type, mask;
};

// The bit index is half the type: 11 / 2 = 5 gives 0x20, and 32 / 2 = 16 gives 0x10000.
TEST(DirtyStates, TextureStageGroupsTouchOnlyTheirStage) {
  const StageCase cases[] = {{3, 32, 0x10000}, {0, 6, 0x8},   {0, 7, 0x8},     {1, 1, 0x1},    {2, 2, 0x2},
                             {2, 3, 0x2},      {4, 11, 0x20}, {5, 24, 0x1000}, {7, 28, 0x4000}};
  for (const StageCase& c : cases) {
    dispDirtyStates d;
    d.SetTextureStageStateDirty(c.stage, c.type);
    for (u32 s = 0; s < 8; ++s) EXPECT_EQ(d.GetTextureStageMask(s), s == c.stage ? c.mask : 0u) << c.type;
    EXPECT_EQ(d.GetRenderStateMask(), 0u);
  }
  // Types 6 and 7 share bit 3, so the second mark must leave the bit set rather than toggle it.
  dispDirtyStates d;
  d.SetTextureStageStateDirty(0, 6);
  d.SetTextureStageStateDirty(0, 7);
  EXPECT_EQ(d.GetTextureStageMask(0), 0x8u);
}

// Here the type itself is the bit index, so 13 gives 0x2000.
TEST(DirtyStates, SamplerGroups) {
  const StageCase cases[] = {{7, 13, 0x2000}, {2, 0, 0x1}, {0, 1, 0x2}, {3, 8, 0x100}};
  for (const StageCase& c : cases) {
    dispDirtyStates d;
    d.SetSamplerStateDirty(c.stage, c.type);
    for (u32 s = 0; s < 8; ++s) EXPECT_EQ(d.GetSamplerMask(s), s == c.stage ? c.mask : 0u) << c.type;
  }
}

TEST(DirtyStates, TablesAreClassWideAndRewrittenAlike) {
  dispDirtyStates first;
  first.SetRenderStateDirty(100);
  first.SetSamplerStateDirty(1, 5);
  // Read before the second object exists, to show that constructing it leaves the shared table's
  // values and the first object's marks intact.
  const u32 before = dispDirtyStates::RenderStateBits[137];
  dispDirtyStates second;
  EXPECT_EQ(dispDirtyStates::RenderStateBits[137], before);
  EXPECT_EQ(dispDirtyStates::RenderStateBits[137], 0x100u);
  EXPECT_EQ(dispDirtyStates::TextureStageStateBits[32], 0x10000u);
  EXPECT_EQ(dispDirtyStates::SamplerStateBits[13], 0x2000u);
  EXPECT_EQ(first.GetRenderStateMask(), 0x40u);
  EXPECT_EQ(first.GetSamplerMask(1), 0x20u);
  EXPECT_EQ(second.GetRenderStateMask(), 0u);
}

TEST(DirtyStates, RestoreWalkVisitsOnlyDirtyGroups) {
  dispDirtyStates d;
  d.SetRenderStateDirty(22);   // group 1: ids 16-31
  d.SetRenderStateDirty(209);  // group 13: ids 208-209
  std::vector<u32> ids;
  d.ForEachDirtyRenderState([&](u32 id) { ids.push_back(id); });
  std::vector<u32> expected;
  for (u32 id = 16; id < 32; ++id) expected.push_back(id);
  expected.push_back(208);
  expected.push_back(209);
  // Comparing whole vectors also pins ascending order and the last group's end at 209, not 223.
  EXPECT_EQ(ids, expected);

  d.SetTextureStageStateDirty(2, 7);
  d.SetTextureStageStateDirty(6, 1);  // beyond the stage count below
  std::vector<std::pair<u32, u32>> stages;
  // The limit of 4 admits stages 0 to 3, so dirty stage 6 is skipped; marking type 7 brings its
  // partner 6 along.
  d.ForEachDirtyTextureStageState(4, [&](u32 s, u32 t) { stages.emplace_back(s, t); });
  EXPECT_EQ(stages, (std::vector<std::pair<u32, u32>>{{2, 6}, {2, 7}}));

  d.SetSamplerStateDirty(1, 13);
  std::vector<std::pair<u32, u32>> samplers;
  d.ForEachDirtySamplerState(8, [&](u32 s, u32 t) { samplers.emplace_back(s, t); });
  EXPECT_EQ(samplers, (std::vector<std::pair<u32, u32>>{{1, 13}}));

  d.Clear();
  int visits = 0;
  d.ForEachDirtyRenderState([&](u32) { ++visits; });
  d.ForEachDirtyTextureStageState(8, [&](u32, u32) { ++visits; });
  d.ForEachDirtySamplerState(8, [&](u32, u32) { ++visits; });
  EXPECT_EQ(visits, 0);

  // All 32 bits are now set, but the walk must stop after 210 ids: 13 full groups of 16 plus 208
  // and 209.
  d.SetAllDirty();
  d.ForEachDirtyRenderState([&](u32) { ++visits; });
  EXPECT_EQ(visits, 210);
}

}  // namespace
