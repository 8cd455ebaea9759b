// The sky: a cube centred on the camera, textured with the current
// weather's cube map. The weather module fills its three layers every frame.
#pragma once

#include <array>
#include <memory>

#include "Core/krTypes.h"

class kgTextureDx;

class envSkyBox {
 public:
  static constexpr u32 kLayerCount = 3;
  static constexpr u32 kVertexCount = 8;
  static constexpr u32 kIndexCount = 36;
  // Half the cube's side in cells.
  static constexpr f32 kCellsPerSide = 64.f * 2.f;

  envSkyBox();
  virtual ~envSkyBox();

  // Not built yet: the sky effects and the cube's buffers on the device;
  // Create keeps the cube's geometry only.
  void Create();
  void ClearTextures();
  void SetTexture(u32 layer, const std::shared_ptr<kgTextureDx>& texture);
  void SetWeight(u32 layer, f32 weight);
  bool HasTexture() const { return m_layers[0] != nullptr; }
  // Not built yet: drawing the cube; nothing is drawn.
  void Draw() {}

  const std::shared_ptr<kgTextureDx>& GetTexture(u32 layer) const { return m_layers[layer % kLayerCount]; }
  f32 GetWeight(u32 layer) const { return m_weights[layer % kLayerCount]; }
  // The cube's scale: the terrain's cell size x 128.
  static f32 GetScale(f32 cellSize) { return cellSize * kCellsPerSide; }
  // The unit cube, position and texture coordinate alike, and its twelve
  // triangles.
  static const std::array<std::array<f32, 3>, kVertexCount>& GetCubeVertices();
  static const std::array<u16, kIndexCount>& GetCubeIndices();

 private:
  std::array<std::shared_ptr<kgTextureDx>, kLayerCount> m_layers;
  std::array<f32, kLayerCount> m_weights{1.f / 3.f, 1.f / 3.f, 1.f / 3.f};
};
