// The process-wide cache of LOD files: each file is read once, on its first
// request, and kept until the engine singletons go at exit; a file that
// cannot be read is cached empty, so that it is reported once.
#pragma once

#include <memory>

#include "Core/krPrimeHashMap.h"
#include "Core/krProcessInstance.h"
#include "Core/krSingleton.h"
#include "SceneImport/siGraph.h"
#include "SceneObject/sgLodInstance.h"

class sgLodBank : public krSingleton, public krProcessInstance<sgLodBank> {
 public:
  sgLodBank();
  ~sgLodBank() override;

  // The bank; made and registered with the core globals on first call.
  static sgLodBank* GetInstance();
  // The table of the file, read on first request; never empty.
  std::shared_ptr<sgLodInstance> GetLod(const krString& fileName);

 private:
  krPrimeHashMap<krString, std::shared_ptr<sgLodInstance>, siNameTraits, krMEMCAT_GRAPH> m_lods;
};
