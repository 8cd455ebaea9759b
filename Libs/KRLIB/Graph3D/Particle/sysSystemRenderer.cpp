/*
 * Turns the live particles of a pool into triangles in a vertex buffer and draws them with the
 * system's shader. Fill decides whether the buffer can be reused, has WriteSprite write three
 * vertices per live particle, and records the triangle count. Draw relies on that count, so it
 * shows nothing until a Fill has succeeded. The shader supplies the texture frame and colour for a
 * particle's age as well as the passes to draw.
 */
#include "Graph3D/Particle/sysSystemRenderer.h"

#include <cmath>
#include <cstring>

#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Particle/sysFRShader.h"

namespace {

// Corners of the triangle around the sprite's square [-c, c]^2, in units of
// c, and the mask coordinates that put [0, 0.5]^2 over the square.
constexpr f32 kCorners[3][2] = {{-1.f, 1.f}, {3.f, 1.f}, {-1.f, -3.f}};
constexpr f32 kMaskUV[3][2] = {{0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}};

}  // namespace

// Without an engine or a bank m_shader stays null. Fill then still writes plain white sprites, but
// Draw skips them.
sysSystemRenderer::sysSystemRenderer(const krString& path, u8 shaderFlag) {
  if (g_pEngine)
    if (sysFRShaderBank* bank = g_pEngine->GetFRShaderBank()) m_shader = bank->Get(path, shaderFlag, 0);
}

sysSystemRenderer::~sysSystemRenderer() { ReleaseBuffer(); }

// The vertex control is told of the release before the reference is dropped. If the engine has
// already gone, dropping the reference is all that happens.
void sysSystemRenderer::ReleaseBuffer() {
  if (!m_vertexBuffer) return;
  if (g_pEngine && g_pEngine->GetVertexCtrl()) g_pEngine->GetVertexCtrl()->Release(m_vertexBuffer);
  m_vertexBuffer.reset();
}

void sysSystemRenderer::WriteSprite(const sysParticle& p, const sysDrawSetup& setup, const sysFRShader* shader,
                                    u8* destination) {
  const kmMatrix4& m = setup.inverseView;
  const kmPnt3<float> right(m[0], m[1], m[2]);
  const kmPnt3<float> up(m[4], m[5], m[6]);
  const f32 c = p.curSize;
  const f32 cosA = std::cos(p.angle);
  const f32 sinA = std::sin(p.angle);
  // The flip is applied to x before the rotation, so a mirrored sprite still turns the same way as
  // the others.
  const f32 flip = (setup.mirror && p.mirrored == 1) ? -1.f : 1.f;

  // Used when there is no shader or it has no frames. Across the sprite's square u runs from 0 to
  // 1 and v from 2 to 1.
  static const sysFrame kNoFrame = {{{0.f, 2.f}, {2.f, 2.f}, {0.f, 0.f}}};
  const sysFrame* frame = &kNoFrame;
  u32 colour = 0xFFFFFFFFu;
  if (shader) {
    const std::vector<sysFrame>& frames = shader->GetFrames();
    if (!frames.empty()) {
      f32 age = p.age;
      // Written as a negated test so that a NaN age also becomes 0, because converting NaN to an
      // integer is undefined. With 8 frames, age 0.5 picks frame 4 and age 0.99 picks frame 7.
      if (!(age >= 0.f)) age = 0.f;
      u32 index = static_cast<u32>(static_cast<f32>(frames.size()) * std::fmin(age, sysPARTICLE_DEAD_AGE));
      if (index >= frames.size()) index = static_cast<u32>(frames.size()) - 1;
      frame = &frames[index];
    }
    colour = shader->GetColorRamp().Sample(p.age);
  }

  for (u32 k = 0; k < 3; ++k) {
    const f32 x = kCorners[k][0] * c * flip;
    const f32 y = kCorners[k][1] * c;
    // Turns the corner within the sprite's plane before it is laid along the camera axes. A
    // positive angle turns clockwise as seen by the camera.
    const f32 a = x * cosA + y * sinA;
    const f32 b = -x * sinA + y * cosA;
    f32 vertex[8];
    vertex[0] = p.pos.x + a * right.x + b * up.x;
    vertex[1] = p.pos.y + a * right.y + b * up.y;
    vertex[2] = p.pos.z + a * right.z + b * up.z;
    // The packed colour is copied bit for bit into the float slot, as an assignment would convert
    // it to a numeric value.
    std::memcpy(&vertex[3], &colour, 4);
    vertex[4] = frame->uv[k][0];
    vertex[5] = frame->uv[k][1];
    vertex[6] = kMaskUV[k][0];
    vertex[7] = kMaskUV[k][1];
    std::memcpy(destination + k * kVertexBytes, vertex, kVertexBytes);
  }
}

void sysSystemRenderer::Fill(const std::vector<sysParticle>& particles, const sysDrawSetup& setup) {
  const u32 n = static_cast<u32>(particles.size());
  if (m_vertexBuffer && n != m_poolSize) ReleaseBuffer();
  // Reset before the early returns, so a fill that fails leaves Draw with nothing to do rather
  // than a stale count.
  m_triangleCount = 0;
  if (n == 0) return;
  u8* out = nullptr;
  if (m_vertexBuffer) {
    m_vertexBuffer->SetDiscard();
    out = static_cast<u8*>(m_vertexBuffer->LockRange(0, 0));
  } else {
    kgVertexCtrl* buffers = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
    if (!buffers) return;
    m_poolSize = n;
    m_vertexBuffer = buffers->CreateFVF(3 * n, kUsage, kVertexFormat, D3DPT_TRIANGLELIST);
    if (!m_vertexBuffer) return;
    out = static_cast<u8*>(m_vertexBuffer->GetData());
  }
  // WriteSprite lays vertices exactly kVertexBytes apart, so a buffer with another stride cannot
  // be filled.
  if (!out || m_vertexBuffer->GetStride() != kVertexBytes) {
    m_vertexBuffer->Unlock();
    return;
  }
  const sysFRShader* shader = m_shader.get();
  for (const sysParticle& p : particles) {
    if (!p.IsAlive()) continue;
    // Live particles are packed without gaps, so one draw call covers them. The third one starts
    // at byte 2 x 3 x 32 = 192.
    WriteSprite(p, setup, shader, out + static_cast<size_t>(m_triangleCount) * 3 * kVertexBytes);
    ++m_triangleCount;
  }
  m_vertexBuffer->Unlock();
}

void sysSystemRenderer::Draw(u32 phase) {
  if (m_triangleCount == 0 || !m_shader || !m_vertexBuffer) return;
  if (!m_shader->HasPhase(phase)) return;
  for (u32 i = 0; i < m_shader->GetPassCount(); ++i) {
    m_shader->ActivatePass(i);
    m_vertexBuffer->SetStreamSource(0);
    if (IDirect3DDevice9* device = kgEngineDevice()) device->SetFVF(m_vertexBuffer->GetFVF());
    m_vertexBuffer->Draw(0, m_triangleCount);
  }
}

void sysSystemRenderer::SetAlpha(u8 alpha) {
  if (m_shader) m_shader->SetAlpha(alpha);
}
