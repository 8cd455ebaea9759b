// The shader bank: shared shaders by name (hashed h = 2h XOR c, compared
// without case within a bucket), and
// the unique names given to shaders before they are registered.
#pragma once

#include <memory>

#include "Core/krPrimeHashMap.h"
#include "Core/krStringBasic.h"

class dispDev;
class shdShader;

class shdBank {
 public:
  explicit shdBank(dispDev* stateCache);
  virtual ~shdBank();
  shdBank(const shdBank&) = delete;
  shdBank& operator=(const shdBank&) = delete;

  // The slot of a name, inserted empty on first use; the caller assigns the
  // shader to it.
  std::shared_ptr<shdShader>& GetSlot(const krString& name);
  // The shader of a name, empty when there is none.
  std::shared_ptr<shdShader> Find(const krString& name) const;
  u32 GetCount() const { return m_shaders.GetCount(); }
  dispDev* GetStateCache() const { return m_pStateCache; }

 private:
  struct NameTraits {
    static u32 Hash(const krString& name);
    static bool Equal(const krString& a, const krString& b);
  };
  typedef krPrimeHashMap<krString, std::shared_ptr<shdShader>, NameTraits, krMEMCAT_STL> ShaderMap;

  dispDev* m_pStateCache;
  ShaderMap m_shaders;
};

// Replaces the name by "%s<%d>%s" of the name without its extension, a
// process-wide counter incremented first (the first name carries 1) and the
// extension: "DefaultShaderObject" becomes "DefaultShaderObject<1>".
void MakeUniqueName(krString& name);
