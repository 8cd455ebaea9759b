// The resources of the engine's mesh, tri-mesh, morph, light, FR-shader and
// actor (motion) banks, and the motion-sequence manager the engine bank installs.
#pragma once

#include "D3D9/plD3D9.h"
#include "Graph3D/Light/lgtBank.h"
#include "Graph3D/LowLevel/kgBank.h"
#include "Graph3D/LowLevel/motActorMotionBank.h"
#include "Graph3D/Mesh/mshBank.h"
#include "Graph3D/Mesh/mshMorphModifier.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "Graph3D/Particle/sysFRShader.h"
#include "Motion/motSequence.h"

typedef kgBank<mshTriMeshData> kgTriMeshBank;
typedef kgBank<mshMorphData> kgMorphBank;
// The actor bank holds the actors' motions.
typedef motActorMotionBank kgActorBank;
