// Not built yet: passes and their states, and what a shader does on device
// loss and reset.
// A shader made of passes: the empty shader that the engine and its drawers
// register in the shader bank.
#pragma once

#include "Core/krStringBasic.h"

class dispDev;

class shdShader {
 public:
  explicit shdShader(dispDev* stateCache);
  virtual ~shdShader() = default;
  shdShader(const shdShader&) = delete;
  shdShader& operator=(const shdShader&) = delete;

  const krString& GetName() const { return m_name; }
  void SetName(const char* name) { m_name = name; }
  dispDev* GetStateCache() const { return m_pStateCache; }

  virtual void InvalidateDeviceObjects() {}
  virtual void RestoreDeviceObjects() {}

 private:
  dispDev* m_pStateCache;
  krString m_name;
};
