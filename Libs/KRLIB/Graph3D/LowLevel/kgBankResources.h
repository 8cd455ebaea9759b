// The resources of the engine's mesh, tri-mesh, morph, light, FR-shader and
// actor banks, and the motion-sequence manager the engine bank installs.
#pragma once

#include "D3D9/plD3D9.h"
#include "Graph3D/Light/lgtBank.h"
#include "Graph3D/LowLevel/kgBank.h"
#include "Graph3D/Mesh/mshBank.h"
#include "Graph3D/Mesh/mshMorphModifier.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "Motion/motSequence.h"

// Not built yet: the particle-render shader.
class sysFRShader {
 public:
  virtual ~sysFRShader() = default;
};

// The actor node belongs to the scene objects, above this library: the
// bank only holds shared pointers to it.
class sgActor;

class sysFRShaderBank : public kgBank<sysFRShader> {
 public:
  sysFRShaderBank() : kgBank<sysFRShader>("nFRShad") {}
};

typedef kgBank<mshTriMeshData> kgTriMeshBank;
typedef kgBank<mshMorphData> kgMorphBank;
typedef kgBank<sgActor> kgActorBank;
