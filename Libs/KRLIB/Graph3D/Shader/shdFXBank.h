// The effect bank: compiled effects shared by key (the upper-cased path and
// each macro's name and definition), made on the device it holds and given
// the display device's state manager.
#pragma once

#include <memory>

#include "D3D9/plD3D9.h"
#include "D3DX9/plD3DX9Effect.h"
#include "Graph3D/LowLevel/kgBank.h"

class dispDev;

// A compiled effect as the bank and its shaders share it; the last holder
// releases the effect's interface.
class shdFX {
 public:
  explicit shdFX(ID3DXEffect* effect = nullptr) : m_pEffect(effect) {}
  virtual ~shdFX();
  shdFX(const shdFX&) = delete;
  shdFX& operator=(const shdFX&) = delete;

  ID3DXEffect* GetEffect() const { return m_pEffect; }
  virtual void OnLostDevice();
  virtual void OnResetDevice();

 private:
  ID3DXEffect* m_pEffect;
};

typedef std::shared_ptr<shdFX> shdFXPtr;

class shdFXBank : public kgBank<shdFX> {
 public:
  explicit shdFXBank(IDirect3DDevice9* device) : kgBank<shdFX>("nFX"), m_pDevice(device) {}
  IDirect3DDevice9* GetDevice() const { return m_pDevice; }

  // The key of a path and a macro list (which ends at the first pair without
  // a name or a definition).
  static krString MakeKey(const char* path, const D3DXMACRO* macros);
  // Reads the file (archives first) and compiles it with the macros and the
  // include handler; the effect goes through the display device's state
  // manager and is stored under the key. A file that does not compile is
  // reported and gives an empty pointer; nothing is stored then.
  shdFXPtr CreateEffect(const char* path, const krString& key, const D3DXMACRO* macros, ID3DXInclude* include,
                        dispDev* display);

 private:
  IDirect3DDevice9* m_pDevice;
};
