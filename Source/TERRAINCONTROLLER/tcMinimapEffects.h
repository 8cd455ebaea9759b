// The minimap's effect-file shaders: shdFXMinimap draws the map image (the
// soil and entity minimaps and the overlay, as the minimap widget binds
// them); shdFXMinimapFlash draws flashing highlights with a texture of its
// own. Both ignore the depth buffer's contents and drop fully transparent
// pixels.
#pragma once

#include <memory>

#include "Graph3D/Shader/shdFXShader.h"

class kgTextureDx;

class shdFXMinimap : public shdFXShader {
 public:
  using shdFXShader::shdFXShader;
  std::shared_ptr<shdShader> Create() const override;
  void SelectTechnique() override;
  void FindStandardParameters() override {}
  void SetStandardParameters(u32) override {}
  virtual u32 BeginDefault() { return Begin(nullptr); }
  // The effect and its passes: one with pixel shaders 1.1 or better, two
  // without.
  void Load(const char* path);
};

class shdFXMinimapFlash : public shdFXShader {
 public:
  using shdFXShader::shdFXShader;
  ~shdFXMinimapFlash() override;
  std::shared_ptr<shdShader> Create() const override;
  void CopyFrom(const shdShader& other) override;
  // Always the fixed-function technique.
  void SelectTechnique() override;
  void FindStandardParameters() override {}
  // The flash texture on stage 0.
  void SetStandardParameters(u32 passIndex) override;
  virtual u32 BeginDefault() { return Begin(nullptr); }
  // The effect and the texture, each found through the virtual file table
  // (a missing one is logged), and the flash pass.
  void Create(const char* effectName, const char* textureName);
  const std::shared_ptr<kgTextureDx>& GetFlashTexture() const { return m_flashTexture; }

 private:
  std::shared_ptr<kgTextureDx> m_flashTexture;
};
