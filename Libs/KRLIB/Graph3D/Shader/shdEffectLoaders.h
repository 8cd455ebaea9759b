// Not built yet: the effect-file shaders these loaders build (water,
// composite material, standard-material effect); until then every one of
// them declines every material.
// The loaders the program registers ahead of the bank's fixed-function
// standard-material builder.
#pragma once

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

class shdFXDX8StdmatLoader : public shdLoader {
 public:
  explicit shdFXDX8StdmatLoader(dispDev* device) : shdLoader(device) {}
  std::shared_ptr<shdShader> Load(const char*, bool, const shdLoadContext*) override { return {}; }
  bool IsAdditional(const char*) override { return false; }
};
