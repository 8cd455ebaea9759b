// The puppets' blob shadows: a textured square under each drawn puppet,
// gathered while the puppets are drawn into one dynamic buffer and drawn
// at once. And the puppet settings of the global INI's [PUPPET_VISU].
#pragma once

#include <memory>

#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class krINI;
class kgVertexDx;
class shdShader;

struct proPuppetSettings {
  f32 m_viewDistance = 0.f;
  f32 m_shadowHeight = 35.f;
  f32 m_shadowSize = 80.f;
  u8 m_bShadowsOn = 1;
};
proPuppetSettings& proGetPuppetSettings();
// Reads [PUPPET_VISU] of the global INI (defaults without one).
void ReadPuppetSettings(krINI* global);

class proPuppetShadow {
 public:
  static constexpr u32 kFirstCapacity = 10000;
  static constexpr u32 kMaxSquares = 1666;
  static constexpr u32 kFormatCode = 65793;  // position, one 2-float texture set
  static constexpr u32 kVerticesPerSquare = 6;

  proPuppetShadow();
  virtual ~proPuppetShadow();
  proPuppetShadow(const proPuppetShadow&) = delete;
  proPuppetShadow& operator=(const proPuppetShadow&) = delete;

  void EnsureCapacity(u32 vertices);
  void BeginFrame();
  // Nothing past 1666 squares a frame.
  void AddShadow(const f32 position[3]);
  void EndFrame();
  void Draw();
  void ResetCount() { m_count = 0; }

  u32 GetCount() const { return m_count; }
  u32 GetCapacity() const { return m_capacity; }
  bool HasBuffer() const { return m_buffer != nullptr; }
  bool HasShader() const { return m_shader != nullptr; }

 private:
  u32 m_capacity = 0;
  u32 m_count = 0;
  std::shared_ptr<shdShader> m_shader;
  kgTexturePtr m_texture;
  std::shared_ptr<kgVertexDx> m_buffer;
  u8* m_pLocked = nullptr;
};
