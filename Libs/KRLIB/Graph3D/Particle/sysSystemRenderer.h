// Draws the live particles of one system as camera-facing sprites, one
// triangle each (large enough to hold the sprite's square, which the mask
// stage cuts out), from a dynamic vertex buffer sized for the whole pool.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/Particle/sysParticle.h"

class kgVertexDx;
class sysFRShader;

class sysSystemRenderer {
 public:
  // Position, colour and two texture sets, 32 bytes a vertex.
  static constexpr u32 kVertexFormat = 0x50221;
  static constexpr u32 kUsage = 0x208;  // dynamic, write-only
  static constexpr u32 kVertexBytes = 32;

  // The shader of the path from the engine's particle-render-shader bank
  // (built on a miss); no buffer yet.
  sysSystemRenderer(const krString& path, u8 shaderFlag);
  sysSystemRenderer(const sysSystemRenderer&) = delete;
  sysSystemRenderer& operator=(const sysSystemRenderer&) = delete;

  virtual u32 GetTriangleCount() const { return m_triangleCount; }
  // Rewrites the buffer from the live particles, in pool order. A pool of
  // no particle makes no buffer and draws nothing.
  virtual void Fill(const std::vector<sysParticle>& particles, const sysDrawSetup& setup);
  // Every pass of the shader once, when the phase being drawn (the draw
  // context's render-phase mask) is one of the shader's and there is
  // something to draw.
  virtual void Draw(u32 phase);
  // Releases the buffer and the shader.
  virtual ~sysSystemRenderer();
  void SetAlpha(u8 alpha);

  const std::shared_ptr<sysFRShader>& GetShader() const { return m_shader; }
  const std::shared_ptr<kgVertexDx>& GetVertexBuffer() const { return m_vertexBuffer; }
  u32 GetPoolSize() const { return m_poolSize; }

  // The three vertices of a particle (positions, set-0 coordinates of the
  // frame its age selects, the ramp colour), written at the destination.
  static void WriteSprite(const sysParticle& particle, const sysDrawSetup& setup, const sysFRShader* shader,
                          u8* destination);

 private:
  void ReleaseBuffer();

  std::shared_ptr<kgVertexDx> m_vertexBuffer;
  std::shared_ptr<sysFRShader> m_shader;
  u32 m_triangleCount = 0;
  u32 m_poolSize = 0;
};
