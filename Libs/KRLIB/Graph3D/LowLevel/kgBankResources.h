// The resources of the engine's mesh, tri-mesh, morph, light, FR-shader and
// actor banks, and the motion-sequence manager the engine bank installs.
#pragma once

#include "Graph3D/LowLevel/kgBank.h"

// Not built yet: the tri-mesh, its file and modifier chain.
class mshTriMesh {
 public:
  virtual ~mshTriMesh() = default;
};

// Not built yet: the vertex-data record and its file.
class mshTriMeshData {
 public:
  virtual ~mshTriMeshData() = default;
};

// Not built yet: the morph targets and the morph file.
class mshMorphData {
 public:
  virtual ~mshMorphData() = default;
};

// Not built yet: the light model, its colours, range and hardware index.
// A light of the light bank with the flag that makes the state cache send it
// to the device again.
class lgtLight {
 public:
  virtual ~lgtLight() = default;
  bool IsChanged() const { return m_changed; }
  void SetChanged(bool changed) { m_changed = changed; }

 private:
  bool m_changed = false;
};

// Not built yet: the particle-render shader.
class sysFRShader {
 public:
  virtual ~sysFRShader() = default;
};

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

class mshBank : public kgBank<mshTriMesh> {
 public:
  mshBank() : kgBank<mshTriMesh>("nMesh") {}
};

class lgtBank : public kgBank<lgtLight> {
 public:
  lgtBank() : kgBank<lgtLight>("nLight") {}
};

class sysFRShaderBank : public kgBank<sysFRShader> {
 public:
  sysFRShaderBank() : kgBank<sysFRShader>("nFRShad") {}
};

typedef kgBank<mshTriMeshData> kgTriMeshBank;
typedef kgBank<mshMorphData> kgMorphBank;
typedef kgBank<sgActor> kgActorBank;
