// The device states a shader pass overrides: render, texture-stage and
// sampler states that differ from the state cache's defaults, each list in
// insertion order with at most one entry per key. Applying a pass hands the
// set to the cache, which first puts back its defaults.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krTypes.h"

class dispDev;

class shdStateSet {
 public:
  struct RenderEntry {
    u32 state;
    u32 value;
  };
  // A texture-stage entry (stage, type) or a sampler entry (sampler, type).
  struct StageEntry {
    u32 stage;
    u32 type;
    u32 value;
  };
  typedef krVector<RenderEntry> RenderList;
  typedef krVector<StageEntry> StageList;

  // The defaults come from the cache; without one every value counts as an
  // override.
  explicit shdStateSet(const dispDev* cache = nullptr) : m_pCache(cache) {}

  // A stored entry takes the new value. Otherwise nothing is stored for the
  // default value, nor ever for fog colour, start, end and density (those
  // follow the cache's fog record).
  void SetRenderState(u32 state, u32 value);
  // A stored entry takes the new value, and goes when that value is the
  // default; a new entry is stored only for a value other than the default.
  void SetTextureStageState(u32 stage, u32 type, u32 value);
  // A stored entry takes the new value; a new entry is stored only for a
  // value other than the default.
  void SetSamplerState(u32 sampler, u32 type, u32 value);

  // The override, else the cache's default.
  u32 GetRenderState(u32 state) const;
  void CopyFrom(const shdStateSet& other);

  const RenderList& GetRenderStates() const { return m_render; }
  const StageList& GetTextureStageStates() const { return m_stages; }
  const StageList& GetSamplerStates() const { return m_samplers; }
  const dispDev* GetCache() const { return m_pCache; }

 private:
  const dispDev* m_pCache;
  RenderList m_render;
  StageList m_stages;
  StageList m_samplers;
};
