// The engine's named resource banks: meshes, tri-meshes, morphs, lights,
// shaders, pixel shaders, FR shaders, actors and effects, plus the
// motion-sequence manager. Created after the state cache, destroyed first
// when the engine ends 3D.
#pragma once

#include "D3D9/plD3D9.h"
#include "Graph3D/LowLevel/kgBankResources.h"

class dispDev;
class shdBank;
class shdPixelShaderBank;
class shdFXBank;

class kgEngineBank {
 public:
  // Creates the banks in the order mesh, tri-mesh, morph, light, FR-shader,
  // actor, shader, pixel-shader, effect, then the motion-sequence manager,
  // which becomes the process-wide one.
  kgEngineBank(dispDev* stateCache, IDirect3DDevice9* device);
  virtual ~kgEngineBank();
  kgEngineBank(const kgEngineBank&) = delete;
  kgEngineBank& operator=(const kgEngineBank&) = delete;

  mshBank* GetMeshBank() const { return m_pMeshBank; }
  kgTriMeshBank* GetTriMeshBank() const { return m_pTriMeshBank; }
  kgMorphBank* GetMorphBank() const { return m_pMorphBank; }
  lgtBank* GetLightBank() const { return m_pLightBank; }
  shdBank* GetShaderBank() const { return m_pShaderBank; }
  shdPixelShaderBank* GetPixelShaderBank() const { return m_pPixelShaderBank; }
  sysFRShaderBank* GetFRShaderBank() const { return m_pFRShaderBank; }
  kgActorBank* GetActorBank() const { return m_pActorBank; }
  shdFXBank* GetFXBank() const { return m_pFXBank; }
  motSeqManager* GetSeqManager() const { return m_pSeqManager; }

  // Removes from every bank the entries that only the bank holds.
  void ReleaseUnused();
  // Shaders and effects let go of their device objects.
  void InvalidateDeviceObjects();
  // Every light is marked changed, shaders and effects rebuild their device
  // objects.
  void RestoreDeviceObjects();

 private:
  dispDev* m_pStateCache;
  IDirect3DDevice9* m_pDevice;
  mshBank* m_pMeshBank = nullptr;
  kgTriMeshBank* m_pTriMeshBank = nullptr;
  kgMorphBank* m_pMorphBank = nullptr;
  lgtBank* m_pLightBank = nullptr;
  shdBank* m_pShaderBank = nullptr;
  shdPixelShaderBank* m_pPixelShaderBank = nullptr;
  sysFRShaderBank* m_pFRShaderBank = nullptr;
  kgActorBank* m_pActorBank = nullptr;
  motSeqManager* m_pSeqManager = nullptr;
  shdFXBank* m_pFXBank = nullptr;
  std::shared_ptr<void> m_empty;
};
