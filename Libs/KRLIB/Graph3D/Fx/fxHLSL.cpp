/*
 * Runs an effect file as a sequence of passes and builds a viewport fill on top of it. Render asks
 * Begin for the pass count, calls DrawPass for each pass and closes with End. The base DrawPass
 * only activates the pass, and fxClearFloatSurface adds the quad that covers the viewport.
 * LoadEffect has to come first, as the drawing calls do nothing without a shader.
 */
#include "Graph3D/Fx/fxHLSL.h"

#include <cstring>

#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdFXShader.h"
#include "Graph3D/Shader/shdPass.h"

fxHLSL::~fxHLSL() = default;

bool fxHLSL::LoadEffect(const char* fileName, const D3DXMACRO* macros) {
  m_shader.reset();
  m_pShader = nullptr;
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  shdFXShader* shader = KR_NEW(krMEMCAT_GRAPH, shdFXShader, cache);
  if (!shader) return false;
  m_shader = std::shared_ptr<shdFXShader>(shader, [](shdFXShader* p) { KR_DELETE(p); });
  // The pointer is stored before the file is loaded, so it stays set after a failed load; only a
  // failed allocation leaves it null.
  m_pShader = shader;
  return shader->LoadEffect(fileName, macros);
}

u32 fxHLSL::Begin(u32) { return m_pShader ? m_pShader->Begin(nullptr) : 0; }

void fxHLSL::End() {
  if (m_pShader) m_pShader->End();
}

void fxHLSL::DrawPass(u32 pass) {
  if (m_pShader) m_pShader->ActivatePass(pass);
}

void fxHLSL::Render(u32 flags) {
  const u32 passes = Begin(flags);
  for (u32 i = 0; i < passes; ++i) DrawPass(i);
  if (passes > 0) End();
}

void fxHLSL::SetVector(const char* name, f32 x, f32 y, f32 z, f32 w) {
  const f32 v[4] = {x, y, z, w};
  if (m_pShader) m_pShader->SetVectorByName(name, v);
}

fxClearFloatSurface::fxClearFloatSurface() {
  f32 initial;
  // Copying the bits gives the exact float, about 1.8447e19, with no decimal rounding; its square
  // still fits in a float.
  std::memcpy(&initial, &kInitialBits, sizeof(initial));
  for (f32& c : m_color) c = initial;
  if (!FileExists(krString(kEffectFile), true)) return;
  LoadEffect(kEffectFile, nullptr);
  if (!m_pShader) return;
  m_declaration.Add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT);
  if (kgVertexCtrl* vertices = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr) {
    m_quad = vertices->Create(4, 0x208, m_declaration, D3DPT_TRIANGLEFAN);
    if (m_quad) m_quad->Unlock();
  }
  shdPass* pass = KR_NEW(krMEMCAT_GRAPH, shdPass, m_pShader->GetStateCache());
  if (!pass) return;
  // Without culling, depth test or depth writes the fill reaches the whole viewport and leaves the
  // depth buffer as it was.
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  pass->SetRenderState(D3DRS_ZENABLE, 0);
  pass->SetRenderState(D3DRS_ZWRITEENABLE, 0);
  pass->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  m_pShader->AddPass(std::shared_ptr<shdPass>(pass, [](shdPass* p) { KR_DELETE(p); }));
}

fxClearFloatSurface::~fxClearFloatSurface() = default;

void fxClearFloatSurface::SetColor(f32 r, f32 g, f32 b, f32 a) {
  m_color[0] = r;
  m_color[1] = g;
  m_color[2] = b;
  m_color[3] = a;
}

void fxClearFloatSurface::DrawPass(u32 pass) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!m_pShader || !m_quad || !device) return;
  // The colour goes in before the pass is activated, since an effect sends its parameters to the
  // device when a pass begins.
  m_pShader->SetVectorByName("ClearColor", m_color);
  m_pShader->ActivatePass(pass);
  D3DVIEWPORT9 viewport{};
  device->GetViewport(&viewport);
  const f32 x = static_cast<f32>(viewport.X);
  const f32 y = static_cast<f32>(viewport.Y);
  const f32 w = static_cast<f32>(viewport.Width);
  const f32 h = static_cast<f32>(viewport.Height);
  // The corners follow the viewport of the moment: one at (100, 50) of 320x240 gives a quad from
  // (100, 50) to (420, 290).
  if (m_quad->LockRange(0, 0)) {
    m_quad->SetPositionRhw(0, x, y, 0.f, 1.f);
    m_quad->SetPositionRhw(1, x + w, y, 0.f, 1.f);
    m_quad->SetPositionRhw(2, x + w, y + h, 0.f, 1.f);
    m_quad->SetPositionRhw(3, x, y + h, 0.f, 1.f);
    m_quad->Unlock();
  }
  device->SetVertexDeclaration(m_quad->GetD3DDeclaration());
  m_quad->SetStreamSource(0);
  m_quad->Draw(0, 2);
}
