// The lights that reach one drawable, each with a weight: refilled by the
// light-assign walk, sorted strongest first, and handed to the state cache
// before the drawable draws, within the draw context's limits per kind.
#pragma once

#include <utility>
#include <vector>

#include "Core/krTypes.h"
#include "SceneGraph/sgTypes.h"

class kmSphere;
class sgDrawContext;
class sgLight;

class sgLightSet {
 public:
  typedef std::pair<f32, sgLight*> Entry;  // weight, light node (not owned)

  void AddLight(f32 weight, sgLight* light);
  void Clear();
  // Appends every switched-on light of the list whose influence on the
  // sphere is above 0, weighted by it. The list holds light nodes.
  void CollectLights(const sgNodeVector& lights, const kmSphere& sphere);
  // In phase 1 sorts a changed set (greatest weight first), then makes its
  // lights the state cache's: untextured hardware lights up to the second
  // limit, textured ones up to the first, shadow lights up to the third
  // (that test replacing the others), every other light always.
  // switchNow switches hardware lights at the device at once.
  void UpdateRenderDevice(const sgDrawContext& context, bool switchNow);

  const std::vector<Entry>& GetEntries() const { return m_entries; }
  u32 GetCount() const { return static_cast<u32>(m_entries.size()); }
  bool IsUnsorted() const { return m_unsorted; }

 private:
  std::vector<Entry> m_entries;
  bool m_unsorted = false;
};
