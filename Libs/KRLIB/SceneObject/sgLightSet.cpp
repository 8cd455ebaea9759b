/*
 * Holds the weighted light nodes of one drawable from refill to draw. CollectLights appends, Clear
 * empties, and UpdateRenderDevice sorts and passes the lights to the engine's state cache. Sorting
 * happens in the opaque phase alone, and other phases reuse the order they find, so the limits
 * favour the strongest lights once that phase has run after a refill. Nodes are held by bare
 * pointer and must outlive their entries.
 */
#include "SceneObject/sgLightSet.h"

#include <algorithm>

#include "Game/Profiler/proProfiler.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneObject/sgLight.h"

void sgLightSet::AddLight(f32 weight, sgLight* light) {
  m_entries.emplace_back(weight, light);
  m_unsorted = true;
}

void sgLightSet::Clear() {
  m_entries.clear();
  m_unsorted = true;
}

void sgLightSet::CollectLights(const sgNodeVector& lights, const kmSphere& sphere) {
  for (sgNode* node : lights) {
    if (!node || !node->IsKindOf(sgTYPE_LIGHT)) continue;
    auto* light = static_cast<sgLight*>(node);
    if (!light->IsEnabled()) continue;
    const f32 influence = light->ComputeInfluence(sphere);
    if (influence > 0.f) AddLight(influence, light);
  }
}

void sgLightSet::UpdateRenderDevice(const sgDrawContext& context, bool switchNow) {
  proScope scope("sgLightSet:UpdateRenderDevice");
  if (m_unsorted && context.m_phase == sgPHASE_OPAQUE) {
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.first > b.first; });
    m_unsorted = false;
  }
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  if (!cache) return;
  cache->RemoveLights(switchNow);
  i32 plain = 0, textured = 0, shadows = 0;
  for (const Entry& entry : m_entries) {
    sgLight* node = entry.second;
    if (!node->IsEnabled()) continue;
    const std::shared_ptr<lgtLight>& light = node->GetLight();
    bool allowed = true;
    if (light->IsHardwareLight()) {
      if (!light->HasTexture()) {
        // Refused lights count too, which changes nothing: with a limit of 2, the third light sees
        // plain at 2 and so does each later one.
        allowed = plain < context.m_maxLights;
        ++plain;
      } else {
        allowed = textured < context.m_maxProjectedLights;
        ++textured;
      }
    }
    if (light->GetCastsShadows()) {
      allowed = shadows < context.m_maxShadowLights;
      ++shadows;
    }
    if (allowed) cache->AddLight(light, switchNow);
  }
}
