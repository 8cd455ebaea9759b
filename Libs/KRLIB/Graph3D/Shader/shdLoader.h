// Shader loaders: each turns one material file into a shader or declines.
// The shader bank keeps them in registration order and asks them in turn.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/Shader/shdShader.h"

class dispDev;
class mshModifier;
class shdBank;
class shdPass;

// The per-batch record handed to the shader bank and its loaders: the
// settings' loader text, the tri-mesh's data file name, its batch (vertex
// data, indices and both ranges), its modifier chain and the settings'
// loader value.
struct shdLoadContext {
  krString text;
  const char* dataName = nullptr;
  shdBatch batch;
  const std::vector<std::shared_ptr<mshModifier>>* modifiers = nullptr;
  i32 loaderValue = 0;
};

class shdLoader {
 public:
  explicit shdLoader(dispDev* device) : m_pDevice(device) {}
  virtual ~shdLoader();
  shdLoader(const shdLoader&) = delete;
  shdLoader& operator=(const shdLoader&) = delete;

  // The new shader, or empty when this loader does not take the material.
  // `additional` is set when the bank asked for an additional loader.
  virtual std::shared_ptr<shdShader> Load(const char* file, bool additional, const shdLoadContext* context) = 0;
  // Whether the loader offers itself as an additional loader for the file.
  virtual bool IsAdditional(const char* file) = 0;
  // Whether a mesh on the vertex data of this name needs a shader of its own.
  virtual bool IsUnique(const char* /*dataName*/) { return false; }

  // A new standard shader on the loader's device, made the current shader.
  std::shared_ptr<shdShader> NewShader();
  // A new empty pass appended to the current shader and made the current
  // pass; the caller configures it through the answer. Needs a current
  // shader.
  std::shared_ptr<shdPass>& NewPass();

  dispDev* GetDevice() const { return m_pDevice; }
  const krString& GetTextureFolder() const { return m_textureFolder; }
  void SetTextureFolder(const krString& folder) { m_textureFolder = folder; }
  const std::shared_ptr<shdShader>& GetCurrentShader() const { return m_shader; }
  const std::shared_ptr<shdPass>& GetCurrentPass() const { return m_pass; }

 private:
  dispDev* m_pDevice;
  std::shared_ptr<shdShader> m_shader;
  std::shared_ptr<shdPass> m_pass;
  krString m_textureFolder;
};

// Registers the program's loaders with the bank, in this order: water,
// composite material, standard-material effect.
void shdRegisterLoaders(shdBank& bank);
