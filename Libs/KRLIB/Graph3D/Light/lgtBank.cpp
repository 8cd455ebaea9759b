/*
 * Loads a light before touching its bank slot; holders of a replaced light keep the old object
 * alive.
 */
#include "Graph3D/Light/lgtBank.h"

#include "Core/krMem.h"

std::shared_ptr<lgtLight>& lgtBank::LoadLight(const krString& fileName, const krString& key) {
  std::shared_ptr<lgtLight> light(KR_NEW(krMEMCAT_GRAPH, lgtLight), [](lgtLight* p) { KR_DELETE(p); });
  if (light) light->Load(fileName);
  std::shared_ptr<lgtLight>& slot = GetSlot(key);
  slot = light;
  return slot;
}
