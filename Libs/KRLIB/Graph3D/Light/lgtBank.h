// The engine's light bank: lights by name, so that every node naming one
// light file shares one light.
#pragma once

#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgBank.h"

class lgtBank : public kgBank<lgtLight> {
 public:
  lgtBank() : kgBank<lgtLight>("nLight") {}

  // The entry of the name, created empty when absent.
  std::shared_ptr<lgtLight>& GetSlot(const krString& name) { return FindOrAdd(name); }
  // A new light loaded from the file, stored under the key (replacing what
  // was there). A file that does not load still leaves a light there.
  std::shared_ptr<lgtLight>& LoadLight(const krString& fileName, const krString& key);
};
