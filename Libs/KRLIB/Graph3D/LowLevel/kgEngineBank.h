// Not built yet: the mesh, light, effect and other banks.
// The engine's named resource banks: the shader bank.
#pragma once

#include "D3D9/plD3D9.h"

class dispDev;
class shdBank;

class kgEngineBank {
 public:
  kgEngineBank(dispDev* stateCache, IDirect3DDevice9* device);
  virtual ~kgEngineBank();
  kgEngineBank(const kgEngineBank&) = delete;
  kgEngineBank& operator=(const kgEngineBank&) = delete;

  shdBank* GetShaderBank() const { return m_pShaderBank; }

  void ReleaseUnused() {}
  void InvalidateDeviceObjects() {}
  void RestoreDeviceObjects() {}

 private:
  dispDev* m_pStateCache;
  IDirect3DDevice9* m_pDevice;
  shdBank* m_pShaderBank = nullptr;
};
