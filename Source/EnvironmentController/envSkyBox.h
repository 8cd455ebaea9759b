// The sky: a cube centred on the camera, textured with the current
// weather's cube map. The weather module fills its three layers every frame
// and has it draw first in the frame. Two effects go with it: the sky
// effect the cube is drawn with, and the environment sky effect that keeps
// the three layers' weights.
#pragma once

#include <array>
#include <memory>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Graph3D/Shader/shdFXShader.h"

class kgTextureDx;
class kgVertexDx;
class kgIndexDx;
class krStreamIO;

class shdFXSkyBox : public shdFXShader {
 public:
  explicit shdFXSkyBox(dispDev* cache);
  ~shdFXSkyBox() override;

  std::shared_ptr<shdShader> Create() const override;
  void CopyFrom(const shdShader& other) override;
  // "t1" below pixel shaders 1.1, else "t0".
  void SelectTechnique() override;
  void FindStandardParameters() override {}
  // Vertex-shader constants 0 to 3: the transposed world-view-projection.
  void SetStandardParameters(u32 passIndex) override;
  virtual bool Serialize(krStreamIO* stream);
  virtual bool LoadFromFile(const char* name);

  const krString& GetFileName() const { return m_fileName; }

 protected:
  // The one pass: depth test on or off, no depth write, alpha blending,
  // both faces, no fog, linear wrapping samplers.
  void BuildPass(bool depthTest, u32 samplerCount, bool fixedFunctionStage);

  krString m_fileName;
};

class shdFXEnvSkyBox : public shdFXSkyBox {
 public:
  explicit shdFXEnvSkyBox(dispDev* cache);
  ~shdFXEnvSkyBox() override;

  std::shared_ptr<shdShader> Create() const override;
  void CopyFrom(const shdShader& other) override;
  void SelectTechnique() override;
  // Then pixel-shader constants 0, 1, 2 = (w, w, w, 1) of the three weights.
  void SetStandardParameters(u32 passIndex) override;
  bool LoadFromFile(const char* name) override;

  void SetWeight(u32 layer, f32 weight) {
    if (layer < 3) m_weights[layer] = weight;
  }
  f32 GetWeight(u32 layer) const { return layer < 3 ? m_weights[layer] : 0.f; }

 private:
  std::array<f32, 3> m_weights{1.f / 3.f, 1.f / 3.f, 1.f / 3.f};
};

class envSkyBox {
 public:
  static constexpr u32 kLayerCount = 3;
  static constexpr u32 kVertexCount = 8;
  static constexpr u32 kIndexCount = 36;
  // The cube's side in cells: 64 cells from the camera to each face.
  static constexpr f32 kCellsPerSide = 64.f * 2.f;
  static constexpr const char* kSkyEffect = "Skybox.fx";
  static constexpr const char* kEnvironmentEffect = "RenderToSkybox.fx";

  envSkyBox();
  virtual ~envSkyBox();
  envSkyBox(const envSkyBox&) = delete;
  envSkyBox& operator=(const envSkyBox&) = delete;

  // The effects, the declaration, the cube's vertices and indices; without
  // an engine only the layers work.
  void Create();
  void ClearTextures();
  void SetTexture(u32 layer, const std::shared_ptr<kgTextureDx>& texture);
  void SetWeight(u32 layer, f32 weight);
  bool HasTexture() const { return m_layers[0] != nullptr; }
  // The cube around the camera with layer 0; nothing without a texture.
  void Draw();

  const std::shared_ptr<kgTextureDx>& GetTexture(u32 layer) const { return m_layers[layer % kLayerCount]; }
  f32 GetWeight(u32 layer) const;
  shdFXSkyBox* GetSkyEffect() const { return m_pSky.get(); }
  shdFXEnvSkyBox* GetEnvironmentEffect() const { return m_pEnvironment.get(); }
  // The cube's scale: the terrain's cell size x 128.
  static f32 GetScale(f32 cellSize) { return cellSize * kCellsPerSide; }
  static const std::array<std::array<f32, 3>, kVertexCount>& GetCubeVertices();
  static const std::array<u16, kIndexCount>& GetCubeIndices();

 private:
  std::array<std::shared_ptr<kgTextureDx>, kLayerCount> m_layers;
  std::unique_ptr<shdFXEnvSkyBox> m_pEnvironment;
  kgVBDeclaration m_declaration;
  std::shared_ptr<kgVertexDx> m_vertices;
  std::unique_ptr<kgIndexDx> m_indices;
  u32 m_indexCount = 0;
  std::unique_ptr<shdFXSkyBox> m_pSky;
};
