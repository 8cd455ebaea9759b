// The resources of the engine's mesh, tri-mesh, morph, light, FR-shader and
// actor banks, and the motion-sequence manager the engine bank installs.
#pragma once

#include "D3D9/plD3D9.h"
#include "Graph3D/Light/lgtBank.h"
#include "Graph3D/LowLevel/kgBank.h"
#include "Graph3D/Mesh/mshBank.h"
#include "Graph3D/Mesh/mshMorphModifier.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "Graph3D/Particle/sysFRShader.h"
#include "Motion/motSequence.h"

// The actor node belongs to the scene objects, above this library: the
// bank only holds shared pointers to it.
class sgActor;

typedef kgBank<mshTriMeshData> kgTriMeshBank;
typedef kgBank<mshMorphData> kgMorphBank;
typedef kgBank<sgActor> kgActorBank;
