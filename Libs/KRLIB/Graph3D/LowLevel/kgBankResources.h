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

// Not built yet: the actor, its skeleton and motions.
class sgActor {
 public:
  virtual ~sgActor() = default;
};

// Not built yet: the motion sequences.
// The process-wide motion-sequence manager is the one the engine bank
// installed last; none before and after.
class motSeqManager {
 public:
  motSeqManager() = default;
  virtual ~motSeqManager();
  motSeqManager(const motSeqManager&) = delete;
  motSeqManager& operator=(const motSeqManager&) = delete;

  static motSeqManager* GetInstance();
  static void SetInstance(motSeqManager* manager);
};

typedef kgBank<mshTriMeshData> kgTriMeshBank;
typedef kgBank<mshMorphData> kgMorphBank;
typedef kgBank<sgActor> kgActorBank;
