// The resources of the engine's mesh, tri-mesh, morph, light, FR-shader and
// actor banks, and the motion-sequence manager the engine bank installs.
#pragma once

#include "D3D9/plD3D9.h"
#include "Graph3D/LowLevel/kgBank.h"
#include "Graph3D/Mesh/mshBank.h"
#include "Graph3D/Mesh/mshTriMeshData.h"

// Not built yet: the morph targets and the morph file.
class mshMorphData {
 public:
  virtual ~mshMorphData() = default;
};

// Not built yet: the light model, its colours, range, file and bank record.
// A light of the light bank as the state cache reads it: enabled and shadow
// flags, the engine kind (0 point, 1 spot, 2 directional, 3 a spot kind that
// gets no hardware index), the device light record, the hardware index the
// cache gave it (-1 while it has none) and the flag that makes the cache send
// the record again.
class lgtLight {
 public:
  virtual ~lgtLight() = default;
  bool IsChanged() const { return m_changed; }
  void SetChanged(bool changed) { m_changed = changed; }
  bool IsEnabled() const { return m_enabled; }
  void SetEnabled(bool enabled) { m_enabled = enabled; }
  bool CastsShadow() const { return m_shadow; }
  void SetShadow(bool shadow) { m_shadow = shadow; }
  i32 GetType() const { return m_type; }
  void SetType(i32 type) { m_type = type; }
  i32 GetHardwareIndex() const { return m_hardwareIndex; }
  void SetHardwareIndex(i32 index) { m_hardwareIndex = index; }
  const D3DLIGHT9& GetD3DLight() const { return m_record; }
  void SetD3DLight(const D3DLIGHT9& record) { m_record = record; }

 private:
  bool m_changed = false;
  bool m_enabled = true;
  bool m_shadow = false;
  i32 m_type = 0;
  i32 m_hardwareIndex = -1;
  D3DLIGHT9 m_record{};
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
