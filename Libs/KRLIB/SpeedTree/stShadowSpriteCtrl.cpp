/*
 * Draws tree foliage as camera-facing quads, collected on the CPU in a dynamic vertex buffer and
 * sent in batches with one alpha-tested pass. Begin locks the buffer and fixes one orientation for
 * the whole run, and AddSprite appends quads through the shared write pointer. A full batch is
 * drawn from within AddSprite, but the last one is not: the caller has to finish with Unlock and
 * then Flush.
 */
#include "SpeedTree/stShadowSpriteCtrl.h"

#include <cmath>

#include "Core/krMem.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "SpeedTree/stCompositeTextureLoader.h"
#include "SpeedTree/stCtrl.h"

namespace {

constexpr u32 kFloatsPerVertex = 5;

}  // namespace

stShadowSpriteCtrl::stShadowSpriteCtrl() {
  m_declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  m_declaration.Add(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
  if (!g_pEngine) return;
  if (kgVertexCtrl* vc = g_pEngine->GetVertexCtrl()) {
    m_buffer = vc->CreateStream(kVertices, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, m_declaration, 0, D3DPT_TRIANGLELIST);
    if (m_buffer) m_buffer->Unlock();
  }
  dispDev* cache = g_pEngine->GetStateCache();
  m_shader = stCtrl::NewShader(cache);
  auto pass = std::make_shared<shdPass>(cache);
  pass->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  // With GREATER, a texel of alpha 4 out of 255 is dropped and one of 5 is kept. Blending stays
  // off, so texels are either written whole or not at all.
  pass->SetRenderState(D3DRS_ALPHAREF, 4);
  pass->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  pass->SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
  pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  // The two triangles of a quad wind in opposite directions, so culling either side would lose
  // half of every sprite.
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  if (g_pEngine->GetShadowMapCtrl() && g_pEngine->GetShadowMapCtrl()->GetPath() == kgShadowMapCtrl::kFloatDepthPath &&
      kgHasPixelShaders())
    pass->SetPixelShaderByName("stShadowMapPixelShader", stCtrl::kShadowPixelProgram);
  if (m_shader) m_shader->AddPass(pass);
}

// Delegates first, so the buffer and the pass exist here too. The tree controller is kept as a
// plain pointer and is not deleted by this class.
stShadowSpriteCtrl::stShadowSpriteCtrl(stCtrl* trees, const krString& compositeMap, i32) : stShadowSpriteCtrl() {
  m_pTrees = trees;
  SetCompositeMap(compositeMap);
}

void stShadowSpriteCtrl::SetCompositeMap(const krString& fileName) {
  m_compositeMap = stCompositeTextureLoader::Load(fileName);
}

stShadowSpriteCtrl::~stShadowSpriteCtrl() {
  if (m_buffer && g_pEngine && g_pEngine->GetVertexCtrl()) g_pEngine->GetVertexCtrl()->Release(m_buffer);
}

void stShadowSpriteCtrl::Begin() {
  m_count = 0;
  m_pWrite = m_buffer ? static_cast<f32*>(m_buffer->LockRange(0, 0)) : nullptr;
  kmMatrix4 rotation;
  // A slow sway of at most 6 degrees either way, since 0.017453292 turns degrees into radians.
  rotation.SetRotationZ(std::sin(m_clock * 0.5f) * 0.017453292f * 6.f);
  kmMatrix4 inverseView;
  if (g_pEngine) inverseView.SetInverse(g_pEngine->GetViewMatrix());
  // The rotation first, then the inverse view.
  m_orientation.SetProduct(inverseView, rotation);
}

void stShadowSpriteCtrl::AddSprite(const kmPnt3<float>& position, const f32 box[6], f32) {
  // The 201st sprite draws the first 200 and then starts again at the head of the buffer.
  if (m_count >= kBatchSprites) {
    Unlock();
    Flush();
    m_count = 0;
    m_pWrite = m_buffer ? static_cast<f32*>(m_buffer->LockRange(0, 0)) : nullptr;
  }
  // Without a locked buffer the sprite is dropped uncounted.
  if (!m_pWrite) return;
  const kmPnt3<float> centre(position.x + (box[0] + box[3]) * 0.5f, position.y + (box[1] + box[4]) * 0.5f,
                             position.z + (box[2] + box[5]) * 0.5f);
  // Half extents come from x and z only; the y extent just moves the centre. An x range of -2 to 4
  // gives hx 3 and a centre 1 beyond the position.
  const f32 hx = (box[3] - box[0]) * 0.5f, hz = (box[5] - box[2]) * 0.5f;
  const f32* r0 = &m_orientation.m[0];
  const f32* r1 = &m_orientation.m[4];
  auto corner = [&](f32 sx, f32 sz, f32 u, f32 v) {
    f32* out = m_pWrite;
    out[0] = centre.x + r0[0] * sx * hx + r1[0] * sz * hz;
    out[1] = centre.y + r0[1] * sx * hx + r1[1] * sz * hz;
    out[2] = centre.z + r0[2] * sx * hx + r1[2] * sz * hz;
    out[3] = u;
    out[4] = v;
    m_pWrite += kFloatsPerVertex;
  };
  corner(-1, -1, 0, 1);
  corner(1, -1, 1, 1);
  corner(-1, 1, 0, 0);
  corner(1, -1, 1, 1);
  corner(-1, 1, 0, 0);
  corner(1, 1, 1, 0);
  ++m_count;
}

void stShadowSpriteCtrl::Unlock() {
  if (m_buffer) m_buffer->Unlock();
  m_pWrite = nullptr;
}

// Leaves m_count as it is, so a second call would draw the same batch again; Begin or a full batch
// resets it.
void stShadowSpriteCtrl::Flush() {
  if (m_count == 0 || !g_pEngine || !m_buffer) return;
  kmMatrix4 identity;
  // Corners are already in world space, so a leftover world matrix would move them twice.
  g_pEngine->SetWorldMatrix(identity, true);
  if (m_shader && m_shader->GetPassCount() > 0) m_shader->GetPass(0)->Apply();
  IDirect3DDevice9* d = g_pEngine->GetDevice();
  if (d && g_pEngine->GetShadowMapCtrl() &&
      g_pEngine->GetShadowMapCtrl()->GetPath() == kgShadowMapCtrl::kFloatDepthPath) {
    const f32 zero[4] = {0, 0, 0, 0};
    d->SetPixelShaderConstantF(1, zero, 1);
  }
  m_buffer->SetStreamSource(0);
  if (d) d->SetVertexDeclaration(m_buffer->GetD3DDeclaration());
  m_buffer->Draw(0, m_count * 2);
  ++m_batches;
}
