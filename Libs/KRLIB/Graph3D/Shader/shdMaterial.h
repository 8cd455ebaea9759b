// The material record of a shader pass: the Direct3D 9 material (white
// diffuse, ambient and specular, black emissive, power 64), then a 32-bit
// value and a list, both empty at construction.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"

struct shdMaterial {
  D3DCOLORVALUE Diffuse = {1.f, 1.f, 1.f, 1.f};
  D3DCOLORVALUE Ambient = {1.f, 1.f, 1.f, 1.f};
  D3DCOLORVALUE Specular = {1.f, 1.f, 1.f, 1.f};
  D3DCOLORVALUE Emissive = {0.f, 0.f, 0.f, 1.f};
  float Power = 64.f;
  u32 m_value = 0;
  std::vector<u32> m_list;

  // The material as the device takes it.
  D3DMATERIAL9 ToD3DMaterial() const { return D3DMATERIAL9{Diffuse, Ambient, Specular, Emissive, Power}; }
};
