// Not built yet: the water and composite-material effect shaders; until
// then their loaders decline every material.
// The loaders the program registers ahead of the bank's fixed-function
// standard-material builder.
#pragma once

#include "Graph3D/Shader/shdFXDX8StdmatLoader.h"
#include "Graph3D/Shader/shdLoader.h"

class shdFXWaterLoader : public shdLoader {
 public:
  explicit shdFXWaterLoader(dispDev* device) : shdLoader(device) {}
  std::shared_ptr<shdShader> Load(const char*, bool, const shdLoadContext*) override { return {}; }
  bool IsAdditional(const char*) override { return false; }
};

class shdCompositeLoader : public shdLoader {
 public:
  explicit shdCompositeLoader(dispDev* device) : shdLoader(device) {}
  std::shared_ptr<shdShader> Load(const char*, bool, const shdLoadContext*) override { return {}; }
  bool IsAdditional(const char*) override { return false; }
};
