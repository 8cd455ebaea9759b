// The effect bank: shared effects by name, created on the device it holds.
#pragma once

#include "D3D9/plD3D9.h"
#include "Graph3D/LowLevel/kgBank.h"

// Not built yet: the effect file, its parameters, techniques and passes.
class shdFX {
 public:
  shdFX() = default;
  virtual ~shdFX() = default;
  shdFX(const shdFX&) = delete;
  shdFX& operator=(const shdFX&) = delete;

  virtual void OnLostDevice() {}
  virtual void OnResetDevice() {}
};

class shdFXBank : public kgBank<shdFX> {
 public:
  explicit shdFXBank(IDirect3DDevice9* device) : kgBank<shdFX>("nFX"), m_pDevice(device) {}
  IDirect3DDevice9* GetDevice() const { return m_pDevice; }

 private:
  IDirect3DDevice9* m_pDevice;
};
