// The terrain's effect-file shaders: the soil layers' terrain effect and
// the influence-image and territory overlays (the ground receives shadows
// through the engine's shadow effect). Each
// runs technique "t0" on a device with pixel shaders 1.1 or better and the
// fixed-function technique "t1" otherwise; their inputs are the constants,
// transforms and textures that SetStandardParameters sends.
#pragma once

#include <memory>

#include "Graph3D/Shader/shdFXShader.h"

class kgTextureDx;

// Technique "t0" with pixel shaders 1.1 or better, else "t1".
void tcSelectTerrainTechnique(shdFXShader& shader);
// Registers the names of the effects' vertex and pixel programs, so their
// "t0" techniques compile; a device with shaders runs them natively.
void tcRegisterTerrainPrograms();

class shdFXTerrain : public shdFXShader {
 public:
  using shdFXShader::shdFXShader;
  std::shared_ptr<shdShader> Create() const override;
  // The effect, then the terrain pass's states.
  bool LoadEffect(const char* path, const D3DXMACRO* macros) override;
  void SelectTechnique() override { tcSelectTerrainTechnique(*this); }
  void FindStandardParameters() override {}
  void SetStandardParameters(u32 passIndex) override;
};

class shdFXInfluence : public shdFXShader {
 public:
  using shdFXShader::shdFXShader;
  std::shared_ptr<shdShader> Create() const override;
  void SelectTechnique() override { tcSelectTerrainTechnique(*this); }
  void FindStandardParameters() override {}
  void SetStandardParameters(u32 passIndex) override;
  virtual u32 BeginDefault() { return Begin(nullptr); }
  // The effect of the path and the overlay pass.
  bool Create(const char* path);
};

class shdFXTerritory : public shdFXShader {
 public:
  static constexpr const char* kInsideTexture = "territory_inside.tga";

  using shdFXShader::shdFXShader;
  ~shdFXTerritory() override;
  std::shared_ptr<shdShader> Create() const override;
  void CopyFrom(const shdShader& other) override;
  void SelectTechnique() override { tcSelectTerrainTechnique(*this); }
  void FindStandardParameters() override {}
  void SetStandardParameters(u32 passIndex) override;
  virtual u32 BeginDefault() { return Begin(nullptr); }
  // The effect and texture, each found through the virtual file table (a
  // missing one is logged), and the territory pass.
  bool Create(const char* effectName, const char* textureName);
  const std::shared_ptr<kgTextureDx>& GetInsideTexture() const { return m_insideTexture; }

 private:
  std::shared_ptr<kgTextureDx> m_insideTexture;
};
