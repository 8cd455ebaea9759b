#include "EnvironmentController/envSkyBox.h"

envSkyBox::envSkyBox() = default;

envSkyBox::~envSkyBox() = default;

void envSkyBox::Create() {}

void envSkyBox::ClearTextures() {
  for (auto& layer : m_layers) layer.reset();
  m_weights = {0.f, 0.f, 0.f};
}

void envSkyBox::SetTexture(u32 layer, const std::shared_ptr<kgTextureDx>& texture) {
  if (layer < kLayerCount) m_layers[layer] = texture;
}

void envSkyBox::SetWeight(u32 layer, f32 weight) {
  if (layer < kLayerCount) m_weights[layer] = weight;
}

const std::array<std::array<f32, 3>, envSkyBox::kVertexCount>& envSkyBox::GetCubeVertices() {
  static const std::array<std::array<f32, 3>, kVertexCount> kCube = {{{-0.5f, -0.5f, -0.5f},
                                                                       {-0.5f, 0.5f, -0.5f},
                                                                       {0.5f, 0.5f, -0.5f},
                                                                       {0.5f, -0.5f, -0.5f},
                                                                       {-0.5f, -0.5f, 0.5f},
                                                                       {-0.5f, 0.5f, 0.5f},
                                                                       {0.5f, 0.5f, 0.5f},
                                                                       {0.5f, -0.5f, 0.5f}}};
  return kCube;
}

const std::array<u16, envSkyBox::kIndexCount>& envSkyBox::GetCubeIndices() {
  static const std::array<u16, kIndexCount> kIndices = [] {
    std::array<u16, kIndexCount> out{};
    u32 k = 0;
    for (u16 i = 0; i < 4; ++i) {
      const u16 n = static_cast<u16>((i + 1) % 4);
      for (u16 v : {i, static_cast<u16>(i + 4), n, n, static_cast<u16>(i + 4), static_cast<u16>(n + 4)})
        out[k++] = v;
    }
    for (u16 v : {4, 5, 6, 4, 6, 7, 3, 2, 1, 3, 1, 0}) out[k++] = v;
    return out;
  }();
  return kIndices;
}
