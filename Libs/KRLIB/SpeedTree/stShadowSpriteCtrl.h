// Shadow sprites: in the shadow pass, each tree's foliage becomes one quad
// facing the shadow camera, drawn with the model's self-shadow mask, in
// batches of up to 200 quads from one dynamic buffer.
#pragma once

#include <memory>

#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"

class shdShader;

class stShadowSpriteCtrl {
 public:
  static constexpr u32 kBatchSprites = 200;
  static constexpr u32 kVertices = kBatchSprites * 6 * 2;  // 2400

  stShadowSpriteCtrl();
  virtual ~stShadowSpriteCtrl();
  stShadowSpriteCtrl(const stShadowSpriteCtrl&) = delete;
  stShadowSpriteCtrl& operator=(const stShadowSpriteCtrl&) = delete;

  void Begin();
  void AddSprite(const kmPnt3<float>& position, const f32 box[6], f32 angle);
  void Unlock();
  void Flush();

  void SetClock(f32 seconds) { m_clock = seconds; }
  u32 GetCount() const { return m_count; }
  // Batches drawn since construction (for the statistics).
  u32 GetBatchCount() const { return m_batches; }

 private:
  std::shared_ptr<kgVertexDx> m_buffer;
  kgVBDeclaration m_declaration;
  f32* m_pWrite = nullptr;
  u32 m_count = 0;
  kmMatrix4 m_orientation;
  f32 m_clock = 0.f;
  std::shared_ptr<shdShader> m_shader;
  u32 m_batches = 0;
};
