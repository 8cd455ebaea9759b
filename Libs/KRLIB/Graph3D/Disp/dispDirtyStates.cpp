/*
 * Fills the shared state-to-bit tables and sets or clears the masks used by the header's inline
 * setters and walks; the tables hold zeros until the first object is constructed.
 */
#include "Graph3D/Disp/dispDirtyStates.h"

u32 dispDirtyStates::RenderStateBits[kRenderStateCount];
u32 dispDirtyStates::TextureStageStateBits[kTextureStageStateCount];
u32 dispDirtyStates::SamplerStateBits[kSamplerStateCount];

dispDirtyStates::dispDirtyStates() {
  // Groups of sixteen use bits 0 to 13: state 209 gives 209 >> 4 = 13.
  for (u32 id = 0; id < kRenderStateCount; ++id) RenderStateBits[id] = 1u << (id >> 4);
  for (u32 type = 0; type < kTextureStageStateCount; ++type) TextureStageStateBits[type] = 1u << (type >> 1);
  for (u32 type = 0; type < kSamplerStateCount; ++type) SamplerStateBits[type] = 1u << type;
  Clear();
}

void dispDirtyStates::Clear() {
  m_renderMask = 0;
  for (u32 i = 0; i < kStageCount; ++i) {
    m_stageMasks[i] = 0;
    m_samplerMasks[i] = 0;
  }
}

void dispDirtyStates::SetAllDirty() {
  m_renderMask = 0xFFFFFFFFu;
  for (u32 i = 0; i < kStageCount; ++i) {
    m_stageMasks[i] = 0xFFFFFFFFu;
    m_samplerMasks[i] = 0xFFFFFFFFu;
  }
}
