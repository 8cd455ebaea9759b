/*
 * Draws screen-space quads that copy, blur, streak, tint or turn a height picture into a normal
 * map. CreateResources builds a quad and a one-pass shader; after that each draw runs FillQuad for
 * positions and texture coordinates, Prepare for the pass, textures and constants, and DrawQuad
 * for the two triangles. The copy and tint layers sample m_source, the blur family samples
 * m_input, and the normal-map layer samples its own input and uses m_source as its destination.
 * Pixel programs are used where the device has them; the blur family and the normal-map layer
 * build nothing without them.
 */
#include "Graph3D/Fx/fxLayer.h"

#include <algorithm>
#include <cstring>

#include "Core/krMem.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdAsmShader.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdPixelShaderBank.h"
#include "Graph3D/Shader/shdShader.h"

namespace {

constexpr const char* kLayerProgram = "ps.1.1\ntex t0\nmov r0,t0\n";
constexpr const char* kNormalMapProgram =
    "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nsub    r0, t0, t1\nsub    r1, t3, t2\nmul\tt0, r0, c0\nmad\tr0, r1, c1, "
    "t0\nmul_x2 t1, r0, r0\ndp3_d2 r1, 1-t1, c2\nadd\tr0, r0, c3\nmad\tr0, r1, c4, r0\n";
constexpr const char* kTintProgram = "ps.1.1\ntex t0\ndp3 r0, t0, v0\nmul_x4 r0, r0, c0\n";
// The product is clamped to 0..1 before the inversion, so a bright pixel ends at 0 and not below
// it.
constexpr const char* kTintInvProgram = "ps.1.1\ntex t0\ndp3 r0, t0, v0\nmul_x4_sat r0, r0, c0\nmov r0, 1-r0\n";
// Two blends make pairs and a third joins them; with c0 at 0.5 each of the four samples weighs a
// quarter.
constexpr const char* kBlurProgram =
    "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nlrp t0, c0, t0, t1\nlrp t2, c0, t2, t3\nlrp r0, c0, t0, t2\n";
// After the four-sample average the colour is multiplied by its own alpha and by 4, then by the
// brightness in c1. An average colour of 0.5 with alpha 0.5 gives 0.5 * 0.5 * 4 = 1.0 before the
// brightness, while alpha 0 gives black.
constexpr const char* kLuminanceBlurProgram =
    "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nlrp t0, c0, t0, t1\nlrp t2, c0, t2, t3\nlrp r0, c0, t0, t2\nmul_x4 r0, "
    "r0, r0.aaaa\nmul r0, r0, c1\n";
constexpr const char* kStreaksProgram =
    "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nmul r0, t0, c0\nmad r0, t1, c1, r0\nmad r0, t2, c2, r0\nmad r0, t3, c3, "
    "r0\n";

// Texture-stage argument and operation codes the layers use.
constexpr u32 kTaDiffuse = 0;
constexpr u32 kTaCurrent = 1;
constexpr u32 kTaTexture = 2;
constexpr u32 kTaTFactor = 3;
constexpr u32 kTaSpecular = 4;
constexpr u32 kTopSelectArg1 = 2;
constexpr u32 kTopDotProduct3 = 24;
constexpr u32 kTopMultiplyAdd = 25;

// Writes straight to the device and not into the pass. The registers are shared by all the layers'
// programs, so each Prepare has to send again the constants its program reads.
void fxLayerSetPixelConstant(u32 index, f32 x, f32 y, f32 z, f32 w) {
  const f32 v[4] = {x, y, z, w};
  // A device without pixel programs has no constant registers.
  if (!kgHasPixelShaders()) return;
  if (IDirect3DDevice9* device = kgEngineDevice()) device->SetPixelShaderConstantF(index, v, 1);
}

// The four-coordinate layout of the blur family and the normal-map layer.
void fxLayerFourTapDeclaration(kgVBDeclaration& declaration) {
  declaration.Clear();
  declaration.Add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT);
  for (u32 i = 0; i < 4; ++i) declaration.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, i);
}

}  // namespace

fxLayer::~fxLayer() = default;

// Prefers the state cache's limit to the raw device caps. Without an engine it gives 0, and loops
// bounded by it then set nothing.
u32 fxLayer::MaxTextures() {
  if (!g_pEngine) return 0;
  if (const dispDev* cache = g_pEngine->GetStateCache()) return cache->GetMaxSimultaneousTextures();
  return g_pEngine->GetCaps().MaxSimultaneousTextures;
}

void fxLayer::CreateResources() {
  kgVBDeclaration declaration;
  declaration.Add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT);
  declaration.Add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR);
  declaration.Add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD);
  CreateQuad(declaration);
  CreateShader();
}

void fxLayer::CreateShader() {
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  shdShader* shader = KR_NEW(krMEMCAT_GRAPH, shdShader, cache);
  shdPass* pass = KR_NEW(krMEMCAT_GRAPH, shdPass, cache);
  // One of the two may have been allocated alone, so both are given back. With no shader made,
  // GetPass returns an empty pointer and the derived layers skip their own set-up.
  if (!shader || !pass) {
    KR_DELETE(shader);
    KR_DELETE(pass);
    return;
  }
  m_shader = std::shared_ptr<shdShader>(shader, [](shdShader* p) { KR_DELETE(p); });
  std::shared_ptr<shdPass> shared(pass, [](shdPass* p) { KR_DELETE(p); });
  m_shader->AddPass(shared);
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  pass->SetRenderState(D3DRS_ZENABLE, 0);
  pass->SetRenderState(D3DRS_ZWRITEENABLE, 0);
  pass->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  // Blending is on, but ONE and ZERO make the result replace the target; a derived layer only has
  // to change the two factors to mix with what is there.
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  pass->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  pass->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  pass->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  pass->SetRenderState(D3DRS_LIGHTING, 0);
  pass->SetRenderState(D3DRS_SPECULARENABLE, 0);
  pass->SetTextureStageState(0, D3DTSS_COLOROP, kTopSelectArg1);
  pass->SetTextureStageState(0, D3DTSS_COLORARG1, kTaTexture);
  pass->SetTextureStageState(0, D3DTSS_ALPHAOP, kTopSelectArg1);
  pass->SetTextureStageState(0, D3DTSS_ALPHAARG0, kTaTexture);
  for (u32 i = 0; i < MaxTextures(); ++i) pass->SetSamplerState(i, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  if (kgHasPixelShaders()) pass->SetPixelShaderByName("fxLayerPixelShader", kLayerProgram);
}

void fxLayer::MakeQuad(const kgVBDeclaration& declaration) {
  m_quad.reset();
  m_declaration = declaration;
  kgVertexCtrl* vertices = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!vertices) return;
  m_quad = vertices->Create(kQuadVertices, kQuadUsage, m_declaration, D3DPT_TRIANGLEFAN);
  // The new buffer is unlocked at once because its contents come later: FillQuad locks it again
  // for each draw.
  if (m_quad) m_quad->Unlock();
}

void fxLayer::CreateQuad(const kgVBDeclaration& declaration) { MakeQuad(declaration); }

void fxLayer::BeginCapture() {
  if (m_source) m_source->BeginRender(true, true);
}

void fxLayer::EndCapture() {
  if (m_source) m_source->EndRender();
}

void fxLayer::Apply(const fxRenderTargetPtr& target, const fxRenderTargetPtr& source) {
  // The source stays set after the call, and a null target changes the source without drawing.
  m_source = source;
  if (!target) return;
  // The target has to be open before Draw, because Draw takes its rectangle from the current
  // viewport of the device.
  target->BeginRender(true, true);
  Draw();
  target->EndRender();
}

void fxLayer::DrawRect(f32 x, f32 y, f32 width, f32 height) {
  // The order matters for the layers that size their coordinates from the source or input: those
  // have to be set before this call, as the quad is filled from them first and the textures are
  // bound after.
  FillQuad(x, y, width, height);
  Prepare();
  DrawQuad();
}

void fxLayer::Draw() {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  D3DVIEWPORT9 viewport{};
  device->GetViewport(&viewport);
  DrawRect(static_cast<f32>(viewport.X), static_cast<f32>(viewport.Y), static_cast<f32>(viewport.Width),
           static_cast<f32>(viewport.Height));
}

// Corners run clockwise from the top left, as the two-triangle fan expects. The positions are
// already in screen pixels, with w at 1, so no transform applies. The caller must hold the lock on
// the quad.
void fxLayer::WritePositions(f32 x, f32 y, f32 width, f32 height) {
  m_quad->SetPositionRhw(0, x, y, 0.f, 1.f);
  m_quad->SetPositionRhw(1, x + width, y, 0.f, 1.f);
  m_quad->SetPositionRhw(2, x + width, y + height, 0.f, 1.f);
  m_quad->SetPositionRhw(3, x, y + height, 0.f, 1.f);
}

// Direct3D 9 puts pixel centres on whole coordinates and texel centres on halves, so half a texel
// is added for a one-to-one copy. For a width of 256 the left edge gets 0.5 / 256 = 0.00195, the
// centre of the first texel, and the right edge 1.00195. du and dv shift the whole set, which is
// how the multi-sample layers place their neighbours.
void fxLayer::WriteHalfTexelCoords(u32 set, u32 width, u32 height, f32 du, f32 dv) {
  // A zero size has no texel to centre on.
  const f32 hu = width ? 0.5f / static_cast<f32>(width) : 0.f;
  const f32 hv = height ? 0.5f / static_cast<f32>(height) : 0.f;
  m_quad->SetTexCoord(0, set, hu + du, hv + dv);
  m_quad->SetTexCoord(1, set, 1.f + hu + du, hv + dv);
  m_quad->SetTexCoord(2, set, 1.f + hu + du, 1.f + hv + dv);
  m_quad->SetTexCoord(3, set, hu + du, 1.f + hv + dv);
}

void fxLayer::FillQuad(f32 x, f32 y, f32 width, f32 height) {
  if (!m_quad || !m_quad->LockRange(0, 0)) return;
  WritePositions(x, y, width, height);
  // Without a source the size is left at its default and the coordinates need not match any
  // texture.
  const kgTextureSize size = m_source ? m_source->GetSize() : kgTextureSize{};
  WriteHalfTexelCoords(0, size.width, size.height, 0.f, 0.f);
  m_quad->Unlock();
}

void fxLayer::Prepare() {
  if (m_shader && m_shader->GetPassCount() > 0) m_shader->ActivatePass(0);
  if (m_source) m_source->SetTexture(0);
}

void fxLayer::DrawQuad() {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device || !m_quad) return;
  m_quad->SetStreamSource(0);
  device->SetVertexDeclaration(m_quad->GetD3DDeclaration());
  m_quad->Draw(0, 2);
}

// Empty when the shader was not built, so every layer's set-up and program choice tests the result
// before using it.
std::shared_ptr<shdPass> fxLayer::GetPass() const {
  if (!m_shader || m_shader->GetPassCount() == 0) return {};
  return m_shader->GetPass(0);
}

// Blur family.

void fxBlurLayer::CreateFourTapResources(const char* programName, const char* programText) {
  // Without pixel programs no quad is made, so FillQuad and DrawQuad return early and the layer
  // draws nothing.
  if (!kgHasPixelShaders()) return;
  kgVBDeclaration declaration;
  fxLayerFourTapDeclaration(declaration);
  MakeQuad(declaration);
  // The base version is named outright to get the plain pass with its copy program; the program is
  // then replaced by name just below.
  fxLayer::CreateShader();
  if (std::shared_ptr<shdPass> pass = GetPass()) {
    pass->SetPixelShaderByName(programName, programText);
    // Each stage reads the coordinate set of its own number, so one texture bound four times is
    // sampled at four places.
    for (u32 i = 0; i < 4; ++i) pass->SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, i);
  }
}

void fxBlurLayer::CreateResources() { CreateFourTapResources("fxBlurPixelShader", kBlurProgram); }

u32 fxBlurLayer::InputWidth() const { return m_input ? m_input->GetWidth() : 0; }
u32 fxBlurLayer::InputHeight() const { return m_input ? m_input->GetHeight() : 0; }

void fxBlurLayer::FillQuad(f32 x, f32 y, f32 width, f32 height) {
  if (!m_quad || !m_quad->LockRange(0, 0)) return;
  WritePositions(x, y, width, height);
  const u32 w = InputWidth();
  const u32 h = InputHeight();
  // The samples sit on the corners of a square around the pixel. With a spread of 1 they lie half
  // a texel away on each axis, where bilinear filtering, if on, already mixes neighbours; for an
  // input 256 wide a is 0.5 / 256 = 0.00195. A larger spread moves them apart without adding
  // samples.
  const f32 a = w ? 0.5f / static_cast<f32>(w) * m_spread : 0.f;
  const f32 b = h ? 0.5f / static_cast<f32>(h) * m_spread : 0.f;
  WriteHalfTexelCoords(0, w, h, -a, b);
  WriteHalfTexelCoords(1, w, h, a, b);
  WriteHalfTexelCoords(2, w, h, a, -b);
  WriteHalfTexelCoords(3, w, h, -a, -b);
  m_quad->Unlock();
}

void fxBlurLayer::BindInput() const {
  for (u32 i = 0; i < 4; ++i) {
    if (m_input) m_input->SetTexture(i);
  }
}

void fxBlurLayer::Prepare() {
  if (m_shader && m_shader->GetPassCount() > 0) m_shader->ActivatePass(0);
  BindInput();
  fxLayerSetPixelConstant(0, 0.5f, 0.5f, 0.5f, 0.5f);
}

void fxLuminanceBlurLayer::CreateResources() {
  // The blur resources come first, since CreatePixelProgram only swaps the program of an existing
  // pass; when nothing was built it does nothing. The streaks layer relies on the same order.
  fxBlurLayer::CreateResources();
  CreatePixelProgram();
}

void fxLuminanceBlurLayer::CreatePixelProgram() {
  if (std::shared_ptr<shdPass> pass = GetPass())
    pass->SetPixelShaderByName("fxLuminanceBlurPixelShader", kLuminanceBlurProgram);
}

void fxLuminanceBlurLayer::SetConstants() {
  fxLayerSetPixelConstant(0, 0.5f, 0.5f, 0.5f, 0.5f);
  fxLayerSetPixelConstant(1, m_brightness, m_brightness, m_brightness, m_brightness);
}

void fxLuminanceBlurLayer::Prepare() {
  if (m_shader && m_shader->GetPassCount() > 0) m_shader->ActivatePass(0);
  BindInput();
  SetConstants();
}

void fxStreaksLayer::CreateResources() {
  fxBlurLayer::CreateResources();
  CreatePixelProgram();
}

void fxStreaksLayer::CreatePixelProgram() {
  if (std::shared_ptr<shdPass> pass = GetPass()) pass->SetPixelShaderByName("fxStreaksPixelShader", kStreaksProgram);
}

// Scales the weights to a sum of 1 so that the streak keeps the overall brightness: 1, 2, 3, 2
// become 0.125, 0.25, 0.375, 0.25. A sum of zero would divide by zero, so it gives four zeros and
// a black result.
void fxStreaksLayer::GetNormalisedWeights(f32 out[4]) const {
  const f32 sum = m_weights[0] + m_weights[1] + m_weights[2] + m_weights[3];
  for (u32 i = 0; i < 4; ++i) out[i] = sum != 0.f ? m_weights[i] / sum : 0.f;
}

void fxStreaksLayer::SetConstants() {
  f32 w[4];
  GetNormalisedWeights(w);
  for (u32 i = 0; i < 4; ++i) fxLayerSetPixelConstant(i, w[i], w[i], w[i], w[i]);
}

void fxStreaksLayer::Prepare() {
  if (m_shader && m_shader->GetPassCount() > 0) m_shader->ActivatePass(0);
  BindInput();
  SetConstants();
}

void fxStreaksLayer::FillQuad(f32 x, f32 y, f32 width, f32 height) {
  if (!m_quad || !m_quad->LockRange(0, 0)) return;
  WritePositions(x, y, width, height);
  const u32 w = InputWidth();
  const u32 h = InputHeight();
  // The four samples run from the pixel itself along the direction at 0, 0.33, 0.66 and 1 of its
  // length. The direction counts half texels: 2 across an input 256 wide reaches 1 / 256, one
  // texel.
  const f32 a = w ? 0.5f / static_cast<f32>(w) * m_directionX : 0.f;
  const f32 b = h ? 0.5f / static_cast<f32>(h) * m_directionY : 0.f;
  WriteHalfTexelCoords(0, w, h, 0.f, 0.f);
  WriteHalfTexelCoords(1, w, h, 0.33f * a, 0.33f * b);
  WriteHalfTexelCoords(2, w, h, 0.66f * a, 0.66f * b);
  WriteHalfTexelCoords(3, w, h, a, b);
  m_quad->Unlock();
}

// Tint.

void fxTintLayer::CreateResources() {
  kgVBDeclaration declaration;
  declaration.Add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT);
  // The second colour carries the bias for the fixed-function path; the pixel programs read only
  // the first, as v0.
  declaration.AddUsageIndex(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
  declaration.AddUsageIndex(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
  declaration.Add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD);
  CreateQuad(declaration);
  CreateShader();
  CreatePixelProgram();
}

void fxTintLayer::CreateShader() {
  fxLayer::CreateShader();
  std::shared_ptr<shdPass> pass = GetPass();
  if (!pass) return;
  // Without pixel programs the grey result is multiplied by what the target already holds.
  if (!kgHasPixelShaders()) pass->SetBlend(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
  pass->SetRenderState(D3DRS_SPECULARENABLE, 0);
  // The fixed-function dot product takes its arguments as signed values around a half. Stage 0
  // therefore first scales and lifts the texture by the specular colour, and stage 1 takes the dot
  // product with the weights in the diffuse colour. Alpha passes through both stages unchanged.
  pass->SetColorOp(0, kTaTexture, kTopMultiplyAdd, kTaSpecular, kTaSpecular);
  pass->SetAlphaOp(0, kTaTexture, kTopSelectArg1, 0, 0);
  pass->SetColorOp(1, kTaCurrent, kTopDotProduct3, kTaDiffuse, 0);
  pass->SetAlphaOp(1, kTaCurrent, kTopSelectArg1, 0, 0);
  pass->SetRenderState(D3DRS_TEXTUREFACTOR, m_color);
}

void fxTintLayer::FillQuad(f32 x, f32 y, f32 width, f32 height) {
  if (!m_quad || !m_quad->LockRange(0, 0)) return;
  WritePositions(x, y, width, height);
  const kgTextureSize size = m_source ? m_source->GetSize() : kgTextureSize{};
  WriteHalfTexelCoords(0, size.width, size.height, 0.f, 0.f);
  const u32 diffuse = m_quad->GetOffset(kgOFFSET_DIFFUSE);
  const u32 specular = m_quad->GetOffset(kgOFFSET_SPECULAR);
  u8* data = static_cast<u8*>(m_quad->GetData());
  const u32 stride = m_quad->GetStride();
  // All four corners get the same two colours, so interpolation leaves them constant over the
  // quad. The offsets come from the buffer, which keeps this right if the declaration order
  // changes.
  for (u32 i = 0; i < kQuadVertices && data; ++i) {
    std::memcpy(data + i * stride + diffuse, &kGreyWeights, 4);
    std::memcpy(data + i * stride + specular, &kBias, 4);
  }
  m_quad->Unlock();
}

// Splits the packed ARGB colour into the red, green, blue, alpha order of a constant register:
// 0xFF804020 gives 0.502, 0.251, 0.125 and 1.
void fxTintLayer::GetColorConstant(f32 out[4]) const {
  out[0] = static_cast<f32>((m_color >> 16) & 0xFF) / 255.f;
  out[1] = static_cast<f32>((m_color >> 8) & 0xFF) / 255.f;
  out[2] = static_cast<f32>(m_color & 0xFF) / 255.f;
  out[3] = static_cast<f32>((m_color >> 24) & 0xFF) / 255.f;
}

void fxTintLayer::Prepare() {
  std::shared_ptr<shdPass> pass = GetPass();
  if (pass) {
    // The factor is stored in the pass before activation, so a colour changed since the last draw
    // takes effect in this one.
    pass->SetRenderState(D3DRS_TEXTUREFACTOR, m_color);
    m_shader->ActivatePass(0);
  }
  if (m_source) m_source->SetTexture(0);
  if (!kgHasPixelShaders()) return;
  f32 c0[4];
  GetColorConstant(c0);
  fxLayerSetPixelConstant(0, c0[0], c0[1], c0[2], c0[3]);
  const std::shared_ptr<shdPixelShader>& program = m_inverted ? m_tintInverted : m_tint;
  // Applied after ActivatePass, which would otherwise put the pass's own copy program back in
  // place of the tint.
  if (program) program->Apply();
}

void fxTintLayer::CreatePixelProgram() {
  if (!kgHasPixelShaders()) return;
  shdPixelShaderBank* bank = g_pEngine ? g_pEngine->GetPixelShaderBank() : nullptr;
  IDirect3DDevice9* device = kgEngineDevice();
  if (!bank || !device) return;
  // Programs are shared through the bank under an upper-case name; one is made only when the slot
  // is still empty, so a second tint layer takes up the same pair.
  auto findOrMake = [&](const char* name, const char* text) {
    krString key(name);
    key.ToUpper();
    std::shared_ptr<shdPixelShader>& slot = bank->FindOrAdd(key);
    if (!slot) slot = std::make_shared<shdPixelShader>(device, text);
    return slot;
  };
  m_tint = findOrMake("GrayScaleTint", kTintProgram);
  m_tintInverted = findOrMake("GrayScaleTintInv", kTintInvProgram);
}

// Grey-scale to normal map.

void fxGrayscaleToNormalMap::CreateResources() {
  if (!kgHasPixelShaders()) return;
  kgVBDeclaration declaration;
  fxLayerFourTapDeclaration(declaration);
  CreateQuad(declaration);
  CreateShader();
  CreatePixelProgram();
}

void fxGrayscaleToNormalMap::CreateShader() {
  fxLayer::CreateShader();
  std::shared_ptr<shdPass> pass = GetPass();
  if (!pass) return;
  // Only stages the device has are set up: with two simultaneous textures the loop stops after
  // stage 1.
  const u32 stages = std::min<u32>(MaxTextures(), 4);
  for (u32 i = 0; i < stages; ++i) {
    pass->SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, i);
    pass->SetColorOp(i, kTaTFactor, kTopSelectArg1, 0, 0);
    pass->SetAlphaOp(i, kTaTFactor, kTopSelectArg1, 0, 0);
  }
}

void fxGrayscaleToNormalMap::CreatePixelProgram() {
  if (std::shared_ptr<shdPass> pass = GetPass())
    pass->SetPixelShaderByName("fxGrayscaleToNormalMap", kNormalMapProgram);
}

void fxGrayscaleToNormalMap::FillQuad(f32 x, f32 y, f32 width, f32 height) {
  if (!m_quad || !m_quad->LockRange(0, 0)) return;
  WritePositions(x, y, width, height);
  const kgTextureSize size = m_source ? m_source->GetSize() : kgTextureSize{};
  // One whole texel in each direction gives the left, right, lower and upper neighbours in the
  // order the program subtracts them. The step comes from the destination held in m_source, so it
  // equals one input texel only when both have the same size.
  const f32 du = size.width ? 1.f / static_cast<f32>(size.width) : 0.f;
  const f32 dv = size.height ? 1.f / static_cast<f32>(size.height) : 0.f;
  WriteHalfTexelCoords(0, size.width, size.height, -du, 0.f);
  WriteHalfTexelCoords(1, size.width, size.height, du, 0.f);
  WriteHalfTexelCoords(2, size.width, size.height, 0.f, dv);
  WriteHalfTexelCoords(3, size.width, size.height, 0.f, -dv);
  m_quad->Unlock();
}

void fxGrayscaleToNormalMap::Prepare() {
  if (m_shader && m_shader->GetPassCount() > 0) m_shader->ActivatePass(0);
  for (u32 i = 0; i < 4; ++i) {
    // A texture input wins over a target input. The same picture goes to all four stages, as each
    // reads it at a different neighbour.
    if (m_textureInput) {
      m_textureInput->Bind(i);
    } else if (m_targetInput) {
      m_targetInput->SetTexture(i);
    }
  }
  // c0 and c1 pick red for x and green for y, c2 sums those two channels, c3 is the half that
  // makes signed slopes fit 0..1, and c4 sends z to blue and alpha.
  fxLayerSetPixelConstant(0, 1.f, 0.f, 0.f, 0.f);
  fxLayerSetPixelConstant(1, 0.f, 1.f, 0.f, 0.f);
  fxLayerSetPixelConstant(2, 1.f, 1.f, 0.f, 0.f);
  fxLayerSetPixelConstant(3, 0.5f, 0.5f, 0.f, 0.f);
  fxLayerSetPixelConstant(4, 0.f, 0.f, 1.f, 1.f);
}

void fxGrayscaleToNormalMap::Draw() {
  // The capture opens the destination first, so the base Draw reads the viewport while that target
  // is current.
  BeginCapture();
  fxLayer::Draw();
  EndCapture();
  // Both inputs are dropped after each draw, so the layer does not keep them alive; the caller has
  // to set one again before the next Draw.
  m_textureInput.reset();
  m_targetInput.reset();
}
