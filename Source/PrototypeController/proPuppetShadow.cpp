/*
 * Draws a flat textured square for each given puppet position, gathering a frame's squares in one
 * dynamic vertex buffer. A frame runs BeginFrame, which locks the buffer, AddShadow for the
 * puppets, EndFrame, which unlocks it, and Draw, which issues one triangle list and sets the count
 * back to zero. The settings are one file-wide object, and ReadPuppetSettings should fill it
 * before a proPuppetShadow is constructed, because the shadow switch decides there whether a
 * buffer is made.
 */
#include "PrototypeController/proPuppetShadow.h"

#include <cstring>

#include "Core/krINI.h"
#include "FrameworkBase/cVirtualTable.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"

namespace {

constexpr u32 kShadowUsage = 0x208;  // dynamic, write-only
constexpr u32 kShadowStride = 20;
constexpr const char* kTexture = "shadow_puppets.tga";

// Until ReadPuppetSettings has run, the view distance here is 0 and shadows are on, from the
// struct's own defaults.
proPuppetSettings s_settings;

}  // namespace

proPuppetSettings& proGetPuppetSettings() { return s_settings; }

void ReadPuppetSettings(krINI* global) {
  s_settings.m_viewDistance = global ? global->GetFloat("PUPPET_VISU", "DistanceOfView", 30000.f) : 30000.f;
  s_settings.m_shadowHeight = global ? global->GetFloat("PUPPET_VISU", "ShadowZ", 35.f) : 35.f;
  s_settings.m_shadowSize = global ? global->GetFloat("PUPPET_VISU", "ShadowSize", 80.f) : 80.f;
  s_settings.m_bShadowsOn = (global ? global->GetBool("PUPPET_VISU", "ShadowOn", true) : true) ? 1 : 0;
}

proPuppetShadow::proPuppetShadow() {
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(kTexture) : nullptr;
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (path && textures) m_texture = textures->Load(*path, 0, false);
  // With shadows off this makes no buffer; switching them on later takes another EnsureCapacity
  // call before a frame can draw.
  EnsureCapacity(kFirstCapacity);
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  m_shader = std::make_shared<shdShader>(cache);
  auto pass = std::make_shared<shdPass>(cache);
  pass->SetRenderState(D3DRS_ZENABLE, 1);
  pass->SetRenderState(D3DRS_ZWRITEENABLE, 1);
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  pass->SetRenderState(D3DRS_SPECULARENABLE, 0);
  pass->SetRenderState(D3DRS_FOGENABLE, 1);
  pass->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  pass->SetRenderState(D3DRS_COLORVERTEX, 0);
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  pass->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  pass->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  pass->SetRenderState(D3DRS_LIGHTING, 1);
  // The vertices carry a position and texture coordinates but no colour, so the lighting takes its
  // colours from the material.
  pass->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  pass->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
  pass->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
  pass->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  pass->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  pass->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  pass->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  pass->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  pass->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, 0);
  pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, 0);
  // Lit from the material: the blob keeps the texture's own alpha.
  pass->GetMaterial().Diffuse = {1.f, 1.f, 1.f, 1.f};
  m_shader->AddPass(pass);
}

proPuppetShadow::~proPuppetShadow() {
  if (m_buffer && g_pEngine && g_pEngine->GetVertexCtrl()) g_pEngine->GetVertexCtrl()->Release(m_buffer);
}

void proPuppetShadow::EnsureCapacity(u32 vertices) {
  if (!s_settings.m_bShadowsOn) return;
  kgVertexCtrl* ctrl = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!ctrl) return;
  if (m_buffer && vertices <= m_capacity) return;
  // A first buffer holds at least kFirstCapacity vertices, a replacement just what was asked:
  // 12000 asked over 10000 gives 12000. The old contents are not carried over, so growing belongs
  // outside BeginFrame and EndFrame.
  const u32 capacity = m_buffer ? vertices : (vertices > kFirstCapacity ? vertices : kFirstCapacity);
  if (m_buffer) ctrl->Release(m_buffer);
  m_buffer = ctrl->CreateFVF(capacity, kShadowUsage, kFormatCode, D3DPT_TRIANGLELIST);
  if (m_buffer) m_buffer->Unlock();
  m_capacity = m_buffer ? capacity : 0;
}

void proPuppetShadow::BeginFrame() {
  if (!s_settings.m_bShadowsOn || !m_buffer) return;
  m_buffer->SetDiscard();
  m_pLocked = static_cast<u8*>(m_buffer->LockRange(0, 0));
}

void proPuppetShadow::AddShadow(const f32 position[3]) {
  if (!s_settings.m_bShadowsOn || m_count >= kMaxSquares) return;
  // The 1666 squares allowed take 9996 vertices and so fit the first buffer of 10000.
  if (m_pLocked && (m_count + 1) * kVerticesPerSquare <= m_capacity) {
    const f32 x = position[0], y = position[1], h = position[2] + s_settings.m_shadowHeight;
    const f32 s = s_settings.m_shadowSize;
    // Two triangles share the diagonal and wind the same way, so culling treats them alike. With
    // height 35 and size 80, a puppet at (100, 200, 0) gets corners from (20, 120, 35) to (180,
    // 280, 35).
    const f32 v[kVerticesPerSquare][5] = {{x - s, y - s, h, 0.f, 0.f}, {x - s, y + s, h, 0.f, 1.f},
                                          {x + s, y + s, h, 1.f, 1.f}, {x - s, y - s, h, 0.f, 0.f},
                                          {x + s, y + s, h, 1.f, 1.f}, {x + s, y - s, h, 1.f, 0.f}};
    // A square is 6 vertices of 20 bytes, so the third one starts at byte 240.
    std::memcpy(m_pLocked + m_count * kVerticesPerSquare * kShadowStride, v, sizeof(v));
  }
  ++m_count;
}

void proPuppetShadow::EndFrame() {
  // This does not look at the shadow switch, so a buffer locked before the switch went off is
  // still unlocked.
  if (m_pLocked && m_buffer) m_buffer->Unlock();
  m_pLocked = nullptr;
}

void proPuppetShadow::Draw() {
  if (s_settings.m_bShadowsOn && m_count && m_buffer && m_shader)
    kgDrawWorldTriangles(*m_shader, *m_buffer, nullptr, m_texture.get(), m_count * 2);
  ResetCount();
}
