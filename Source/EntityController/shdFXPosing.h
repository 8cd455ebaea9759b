// The two effects of the placement preview: the decal of the footprint,
// tinted by the placement's validity and pulsing while it is valid, and the
// influence ribbons with their one texture. Each runs technique "t0" on an
// adapter with pixel shaders 1.1 and the fixed-function "t1" otherwise.
#pragma once

#include <memory>

#include "Core/krTypes.h"
#include "Graph3D/Shader/shdFXShader.h"

class kgTextureDx;

class shdFXPosing : public shdFXShader {
 public:
  using shdFXShader::shdFXShader;
  ~shdFXPosing() override;
  std::shared_ptr<shdShader> Create() const override;
  void CopyFrom(const shdShader& other) override;
  void SelectTechnique() override;
  void FindStandardParameters() override {}
  void SetStandardParameters(u32 passIndex) override;

  // The effect at its path (null: none) and the pass of the decal's states.
  bool Init(const char* effectPath);
  // The texture's repeat in world units / 800 (1 x 1 until set).
  void SetTextureSize(u32 width, u32 height);
  // With pixel shaders both textures go to "Tex0" and "Tex1"; the
  // fixed-function path reads one texture, the first, on stage 0.
  void SetTextures(const std::shared_ptr<kgTextureDx>& first, const std::shared_ptr<kgTextureDx>& second);
  // Begin with no light set.
  u32 BeginDefault() { return Begin(nullptr); }
  u32 GetRepeatWidth() const { return m_repeatWidth; }
  u32 GetRepeatHeight() const { return m_repeatHeight; }
  static void RegisterPrograms();

 private:
  u32 m_repeatWidth = 1;
  u32 m_repeatHeight = 1;
};

class shdFXPosingInfluence : public shdFXShader {
 public:
  using shdFXShader::shdFXShader;
  ~shdFXPosingInfluence() override;
  std::shared_ptr<shdShader> Create() const override;
  void CopyFrom(const shdShader& other) override;
  void SelectTechnique() override;
  void FindStandardParameters() override {}
  void SetStandardParameters(u32 passIndex) override;

  // The effect at its path and the texture found through the virtual file
  // table (none when the table does not know it).
  bool Init(const char* effectPath, const char* textureName);
  const std::shared_ptr<kgTextureDx>& GetTexture() const { return m_texture; }

 private:
  std::shared_ptr<kgTextureDx> m_texture;
};
