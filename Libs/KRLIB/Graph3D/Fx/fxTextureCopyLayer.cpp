/*
 * Draws one textured quad in pixel coordinates over a target's viewport, with the texture stages
 * set to pass the texel through. The resources have to be created before the first copy.
 * CopyTexture then sets the texture, opens the target, fills the quad, activates the pass and
 * draws; filling and binding both read the texture held for that copy.
 */
#include "Graph3D/Fx/fxTextureCopyLayer.h"

#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"

fxTextureCopyLayer::~fxTextureCopyLayer() { m_texture.reset(); }

void fxTextureCopyLayer::CreateResources() {
  kgVBDeclaration declaration;
  // Positions are already transformed, so the quad is given in pixels and no matrices apply.
  declaration.Add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT);
  declaration.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
  CreateQuad(declaration);
  CreateShader();
  CreatePixelProgram();
}

void fxTextureCopyLayer::CreateShader() {
  fxLayer::CreateShader();
  std::shared_ptr<shdPass> pass = GetPass();
  if (!pass) return;
  constexpr u32 kTexture = 2;
  constexpr u32 kSelectArg1 = 2;
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  pass->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  // The operation returns its first argument alone, so the zero given as the second has no effect.
  pass->SetColorOp(0, kTexture, kSelectArg1, 0, 0);
  pass->SetAlphaOp(0, kTexture, kSelectArg1, 0, 0);
}

void fxTextureCopyLayer::FillQuad(f32 x, f32 y, f32 width, f32 height) {
  if (!m_quad || !m_quad->LockRange(0, 0)) return;
  WritePositions(x, y, width, height);
  const kgTextureSize size = m_texture ? m_texture->GetSize() : kgTextureSize{};
  WriteHalfTexelCoords(0, size.width, size.height, 0.f, 0.f);
  m_quad->Unlock();
}

void fxTextureCopyLayer::Prepare() {
  if (m_shader && m_shader->GetPassCount() > 0) m_shader->ActivatePass(0);
  if (m_texture) m_texture->Bind(0);
}

void fxTextureCopyLayer::CopyTexture(const fxRenderTargetPtr& target, const std::shared_ptr<kgTextureDx>& texture) {
  m_texture = texture;
  IDirect3DDevice9* device = kgEngineDevice();
  if (target && device) {
    // This comes before the viewport is read, because the quad must cover the target's viewport
    // and not the one set earlier.
    target->BeginRender(true, true);
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    FillQuad(static_cast<f32>(viewport.X), static_cast<f32>(viewport.Y), static_cast<f32>(viewport.Width),
             static_cast<f32>(viewport.Height));
    Prepare();
    DrawQuad();
    target->EndRender();
  }
  m_texture.reset();
}
