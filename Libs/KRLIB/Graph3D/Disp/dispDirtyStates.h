// Which groups of device states the display-device state cache has changed
// since it last put its defaults back. Render states share a bit by sixteen
// (id >> 4), texture-stage states by two (type >> 1), sampler states have a
// bit each; one mask for the render states, one per texture stage and one per
// sampler. Setting a bit is one table load and one OR; the restore pass tests
// a group of states on one bit.
#pragma once

#include "Core/krTypes.h"

class dispDirtyStates {
 public:
  static constexpr u32 kRenderStateCount = 210;
  static constexpr u32 kTextureStageStateCount = 33;
  static constexpr u32 kSamplerStateCount = 14;
  static constexpr u32 kStageCount = 8;

  // Writes the three class-wide tables, then clears every mask.
  dispDirtyStates();
  virtual ~dispDirtyStates() = default;

  void Clear();
  // Every mask to all ones, bits that no state maps to included.
  void SetAllDirty();

  // Callers keep id < 210, stage and sampler < 8, stage type < 33 and
  // sampler type < 14: the tables and masks have no further entries.
  void SetRenderStateDirty(u32 id) { m_renderMask |= RenderStateBits[id]; }
  void SetTextureStageStateDirty(u32 stage, u32 type) { m_stageMasks[stage] |= TextureStageStateBits[type]; }
  void SetSamplerStateDirty(u32 sampler, u32 type) { m_samplerMasks[sampler] |= SamplerStateBits[type]; }

  u32 GetRenderStateMask() const { return m_renderMask; }
  u32 GetTextureStageMask(u32 stage) const { return m_stageMasks[stage]; }
  u32 GetSamplerMask(u32 sampler) const { return m_samplerMasks[sampler]; }

  // The restore pass's walk: calls visit(id) for every render state of a
  // dirty group, in id order.
  template <class F>
  void ForEachDirtyRenderState(F&& visit) const {
    for (u32 group = 0; group * 16 < kRenderStateCount; ++group) {
      if (!(m_renderMask & (1u << group))) continue;
      const u32 end = group * 16 + 16 < kRenderStateCount ? group * 16 + 16 : kRenderStateCount;
      for (u32 id = group * 16; id < end; ++id) visit(id);
    }
  }
  // visit(stage, type) for every texture-stage state of a dirty group of the
  // stages below stageCount (at most 8); a stage whose mask is 0 is skipped
  // on one test.
  template <class F>
  void ForEachDirtyTextureStageState(u32 stageCount, F&& visit) const {
    for (u32 stage = 0; stage < stageCount && stage < kStageCount; ++stage) {
      const u32 mask = m_stageMasks[stage];
      if (!mask) continue;
      for (u32 type = 0; type < kTextureStageStateCount; ++type)
        if (mask & TextureStageStateBits[type]) visit(stage, type);
    }
  }
  // visit(sampler, type) for every dirty sampler state of the samplers below
  // samplerCount (at most 8).
  template <class F>
  void ForEachDirtySamplerState(u32 samplerCount, F&& visit) const {
    for (u32 sampler = 0; sampler < samplerCount && sampler < kStageCount; ++sampler) {
      const u32 mask = m_samplerMasks[sampler];
      if (!mask) continue;
      for (u32 type = 0; type < kSamplerStateCount; ++type)
        if (mask & SamplerStateBits[type]) visit(sampler, type);
    }
  }

  static u32 RenderStateBits[kRenderStateCount];
  static u32 TextureStageStateBits[kTextureStageStateCount];
  static u32 SamplerStateBits[kSamplerStateCount];

 private:
  u32 m_renderMask = 0;
  u32 m_stageMasks[kStageCount] = {};
  u32 m_samplerMasks[kStageCount] = {};
};
