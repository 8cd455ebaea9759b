// The shader bank: shared shaders by name, made on the display-device state
// cache it holds, and the unique names given to shaders before they are
// registered.
#pragma once

#include "Graph3D/LowLevel/kgBank.h"
#include "Graph3D/Shader/shdShader.h"

class dispDev;

class shdBank : public kgBank<shdShader> {
 public:
  explicit shdBank(dispDev* stateCache) : kgBank<shdShader>("nShader"), m_pStateCache(stateCache) {}

  std::shared_ptr<shdShader>& GetSlot(const krString& name) { return FindOrAdd(name); }
  dispDev* GetStateCache() const { return m_pStateCache; }

 private:
  dispDev* m_pStateCache;
};

// Replaces the name by "%s<%d>%s" of the name without its extension (cut at
// the last dot after the last folder separator), a
// process-wide counter incremented first (the first name carries 1) and the
// extension without its dot: "water.fx" becomes "water<1>fx" and
// "DefaultShaderObject" becomes "DefaultShaderObject<1>".
void MakeUniqueName(krString& name);
