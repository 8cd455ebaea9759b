// The pixel-shader bank: shared pixel programs by name.
#pragma once

#include "Graph3D/LowLevel/kgBank.h"

class shdPixelShader;

class shdPixelShaderBank : public kgBank<shdPixelShader> {
 public:
  shdPixelShaderBank() : kgBank<shdPixelShader>("nPShad") {}
};
