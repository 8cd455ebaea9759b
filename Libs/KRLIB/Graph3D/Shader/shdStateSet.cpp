/*
 * Keeps a pass's state overrides in three small lists, searched linearly by key, so a setter
 * changes an existing entry in place instead of adding a second one. The cache is asked for its
 * default to decide whether a new entry is stored, and again when a render state is read that has
 * no entry.
 */
#include "Graph3D/Shader/shdStateSet.h"

#include <algorithm>

#include "Graph3D/Disp/dispDev.h"

namespace {

template <class List>
auto FindStage(List& list, u32 stage, u32 type) {
  return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.stage == stage && e.type == type; });
}

}  // namespace

void shdStateSet::SetRenderState(u32 state, u32 value) {
  auto it = std::find_if(m_render.begin(), m_render.end(), [&](const RenderEntry& e) { return e.state == state; });
  // The entry stays even when the new value equals the default; SetTextureStageState erases it in
  // that case.
  if (it != m_render.end()) {
    it->value = value;
    return;
  }
  if (state == D3DRS_FOGCOLOR || state == D3DRS_FOGSTART || state == D3DRS_FOGEND || state == D3DRS_FOGDENSITY) return;
  if (m_pCache && m_pCache->GetDefaultRenderState(state) == value) return;
  m_render.push_back({state, value});
}

void shdStateSet::SetTextureStageState(u32 stage, u32 type, u32 value) {
  const bool isDefault = m_pCache && m_pCache->GetDefaultTextureStageState(stage, type) == value;
  auto it = FindStage(m_stages, stage, type);
  if (it != m_stages.end()) {
    if (isDefault)
      m_stages.erase(it);
    else
      it->value = value;
    return;
  }
  if (!isDefault) m_stages.push_back({stage, type, value});
}

void shdStateSet::SetSamplerState(u32 sampler, u32 type, u32 value) {
  auto it = FindStage(m_samplers, sampler, type);
  if (it != m_samplers.end()) {
    it->value = value;
    return;
  }
  if (m_pCache && m_pCache->GetDefaultSamplerState(sampler, type) == value) return;
  m_samplers.push_back({sampler, type, value});
}

u32 shdStateSet::GetRenderState(u32 state) const {
  for (const RenderEntry& e : m_render)
    if (e.state == state) return e.value;
  return m_pCache ? m_pCache->GetDefaultRenderState(state) : 0;
}

// Copies the lists only. m_pCache stays, so the entries are taken over without being compared with
// this set's own defaults.
void shdStateSet::CopyFrom(const shdStateSet& other) {
  if (&other == this) return;
  m_render = other.m_render;
  m_stages = other.m_stages;
  m_samplers = other.m_samplers;
}
