// The process-wide cache of scene files' import trees: each file is read
// once, on its first request, and kept until the engine singletons go at
// exit. A file that cannot be read is cached as an empty scene, so that it is
// reported once.
#pragma once

#include <memory>

#include "Core/krPrimeHashMap.h"
#include "Core/krProcessInstance.h"
#include "Core/krSingleton.h"
#include "SceneImport/siGraph.h"

class siGraphBank : public krSingleton, public krProcessInstance<siGraphBank> {
 public:
  siGraphBank();
  ~siGraphBank() override;

  // The bank; made and registered with the core globals on first call.
  static siGraphBank* GetInstance();
  // The import tree of the scene file, read on first request; the key is the
  // name without regard to case. Never empty.
  std::shared_ptr<siGraph> GetGraph(const krString& fileName);
  u32 GetCount() const { return m_graphs.GetCount(); }

 private:
  krPrimeHashMap<krString, std::shared_ptr<siGraph>, siNameTraits, krMEMCAT_GRAPH> m_graphs;
};
