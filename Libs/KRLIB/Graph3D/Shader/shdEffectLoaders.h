// Not built yet: the water effect shader; until then its loader declines
// every material.
// The loaders the program registers ahead of the bank's fixed-function
// standard-material builder.
#pragma once

#include "Graph3D/Shader/shdFXComposite.h"
#include "Graph3D/Shader/shdFXDX8StdmatLoader.h"
#include "Graph3D/Shader/shdLoader.h"

class shdFXWaterLoader : public shdLoader {
 public:
  explicit shdFXWaterLoader(dispDev* device) : shdLoader(device) {}
  std::shared_ptr<shdShader> Load(const char*, bool, const shdLoadContext*) override { return {}; }
  bool IsAdditional(const char*) override { return false; }
};

