// Shadow sprites: in the shadow pass, each tree's foliage becomes one quad
// facing the shadow camera, drawn with the model's self-shadow mask, in
// batches of up to 200 quads from one dynamic buffer.
//
// The game's tree sprite controller is the same class made for a tree
// controller: it keeps that controller, the composite map of the terrain's
// texture set, its two sprite distances and the near geometry value.
#pragma once

#include <memory>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"

class shdShader;
class stCtrl;

class stShadowSpriteCtrl {
 public:
  static constexpr u32 kBatchSprites = 200;
  static constexpr u32 kVertices = kBatchSprites * 6 * 2;  // 2400

  stShadowSpriteCtrl();
  // The tree sprite controller of a tree controller, with its composite map.
  stShadowSpriteCtrl(stCtrl* trees, const krString& compositeMap, i32 flags);
  virtual ~stShadowSpriteCtrl();
  stShadowSpriteCtrl(const stShadowSpriteCtrl&) = delete;
  stShadowSpriteCtrl& operator=(const stShadowSpriteCtrl&) = delete;

  void Begin();
  void AddSprite(const kmPnt3<float>& position, const f32 box[6], f32 angle);
  void Unlock();
  void Flush();

  void SetClock(f32 seconds) { m_clock = seconds; }
  // Replaces the composite map (an empty texture when it cannot be read).
  void SetCompositeMap(const krString& fileName);
  void SetDistances(f32 nearDistance, f32 farDistance) {
    m_nearDistance = nearDistance;
    m_farDistance = farDistance;
  }
  void SetNearGeometry(f32 value, i32) { m_nearGeometry = value; }

  stCtrl* GetTrees() const { return m_pTrees; }
  const kgTexturePtr& GetCompositeMap() const { return m_compositeMap; }
  f32 GetNearDistance() const { return m_nearDistance; }
  f32 GetFarDistance() const { return m_farDistance; }
  f32 GetNearGeometry() const { return m_nearGeometry; }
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
  stCtrl* m_pTrees = nullptr;
  kgTexturePtr m_compositeMap;
  f32 m_nearDistance = 0.f;
  f32 m_farDistance = 0.f;
  f32 m_nearGeometry = 0.f;
};
