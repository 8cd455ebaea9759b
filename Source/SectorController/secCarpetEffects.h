// The ground carpets' effect-file shaders: shdFXRoadBump ("RoadBump.fx")
// for roads, squares and building yards, shdFXField ("Field.fx") for
// fields. The effect does the shading; these classes load the layer's
// textures, build the pass states, pick technique "t0" with pixel shaders
// 1.1 or better and "t1" otherwise, and send each pass its constants or,
// without shaders, its texture transforms.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Graph3D/Shader/shdFXShader.h"

class kgTextureDx;
class kgVBDeclaration;

// What the two carpet effects share beyond shdFXShader.
class shdFXCarpet : public shdFXShader {
 public:
  using shdFXShader::shdFXShader;
  void CopyFrom(const shdShader& other) override;
  void SelectTechnique() override;
  void FindStandardParameters() override {}
  // The effect (no macros), the pass list and the textures.
  virtual bool Init(const char* effectPath, const std::vector<krString>& textures) = 0;
  virtual u32 BeginDefault() { return Begin(nullptr); }
  // The stream-0 elements of the layer's vertices.
  virtual void AddVertexElements(kgVBDeclaration& declaration) const = 0;
  const std::vector<std::shared_ptr<kgTextureDx>>& GetTextures() const { return m_textures; }

 protected:
  std::shared_ptr<kgTextureDx> LoadTexture(const std::vector<krString>& names, std::size_t i, bool normalMap);
  void SetTextureOnStage(u32 stage, std::size_t texture) const;

  std::vector<std::shared_ptr<kgTextureDx>> m_textures;
};

class shdFXRoadBump : public shdFXCarpet {
 public:
  using shdFXCarpet::shdFXCarpet;
  std::shared_ptr<shdShader> Create() const override;
  void SetStandardParameters(u32 passIndex) override;
  bool Init(const char* effectPath, const std::vector<krString>& textures) override;
  void AddVertexElements(kgVBDeclaration& declaration) const override;

  void SetMagnification(u32 index, i32 value);
  void SetSpecularLevel(f32 value) { m_specularLevel = value; }
  i32 GetMagnification(u32 index) const { return index ? m_magnification2 : m_magnification1; }
  f32 GetSpecularLevel() const { return m_specularLevel; }
  // c20: the texture scales 0.00125 / Magnification.
  f32 TextureScale(u32 index) const;

 private:
  i32 m_magnification1 = 2;
  i32 m_magnification2 = 2;
  f32 m_specularLevel = 1.f;
};

class shdFXField : public shdFXCarpet {
 public:
  using shdFXCarpet::shdFXCarpet;
  std::shared_ptr<shdShader> Create() const override;
  void SetStandardParameters(u32 passIndex) override;
  bool Init(const char* effectPath, const std::vector<krString>& textures) override;
  void AddVertexElements(kgVBDeclaration& declaration) const override;
};

// The named vertex and pixel programs of the carpet effects' "t0"
// techniques, registered once.
void secRegisterCarpetPrograms();
