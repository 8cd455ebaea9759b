// The shader bank: shared shaders by name, made on the display-device state
// cache it holds, the unique names given to shaders before they are
// registered, and the load of a material file through the registered shader
// loaders with the fixed-function builder and the default shader behind
// them.
#pragma once

#include <memory>
#include <vector>

#include "Graph3D/LowLevel/kgBank.h"
#include "Graph3D/Shader/shdShader.h"

class dispDev;
class shdLoader;
class shdStdmat;
struct shdLoadContext;

class shdBank : public kgBank<shdShader> {
 public:
  explicit shdBank(dispDev* stateCache);
  ~shdBank() override;

  std::shared_ptr<shdShader>& GetSlot(const krString& name) { return FindOrAdd(name); }
  dispDev* GetStateCache() const { return m_pStateCache; }

  // Appends the loader to the list the bank asks in order.
  void AddLoader(const std::shared_ptr<shdLoader>& loader) { m_loaders.push_back(loader); }
  const std::vector<std::shared_ptr<shdLoader>>& GetLoaders() const { return m_loaders; }
  const std::shared_ptr<shdShader>& GetDefaultShader() const { return m_defaultShader; }
  void SetDefaultShader(const std::shared_ptr<shdShader>& shader) { m_defaultShader = shader; }
  const krString& GetTextureFolder() const { return m_textureFolder; }
  // The material being loaded, for the loaders to read during a load; null
  // outside one.
  const shdStdmat* GetMaterial() const { return m_pMaterial; }

  // Reads the material file and asks the loaders. Mode 0: the loaders from
  // `loaderIndex` on, in order, the first shader wins; then, for a ".stdmat"
  // file, the fixed-function builder. Mode 1: the loaderIndex-th of the
  // loaders that offer themselves as additional loaders for the file (the
  // first loader, with "invalid additional loader index" on the assertion
  // channel, when there are not that many). A shader is stored under the key
  // and named after the file; without one the default shader is answered
  // and nothing is stored.
  std::shared_ptr<shdShader> Load(const char* file, const krString& key, u32 mode, u32 loaderIndex,
                                  const shdLoadContext* context);

 private:
  dispDev* m_pStateCache;
  std::vector<std::shared_ptr<shdLoader>> m_loaders;
  krString m_textureFolder;
  const shdStdmat* m_pMaterial = nullptr;
  std::shared_ptr<shdShader> m_defaultShader;
};

// Replaces the name by "%s<%d>%s" of the name without its extension (cut at
// the last dot after the last folder separator), a
// process-wide counter incremented first (the first name carries 1) and the
// extension without its dot: "water.fx" becomes "water<1>fx" and
// "DefaultShaderObject" becomes "DefaultShaderObject<1>".
void MakeUniqueName(krString& name);
