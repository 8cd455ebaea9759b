/*
 * Draws a quad into a render target that adds two source textures, each with its own coordinate
 * set and matrix. RenderSum stores the sources and matrices in members, draws, then drops the
 * sources; FillQuad and BindInputs read those members, so they have meaningful input only during
 * that call. CreateDeclaration has to run first, since it makes the quad, the pass and the pixel
 * program.
 */
#include "TERRAINCONTROLLER/fxWaterHeightSum.h"

#include <algorithm>

#include "Graph3D/Fx/fxRenderTarget.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"

fxWaterHeightSum::~fxWaterHeightSum() = default;

void fxWaterHeightSum::CreateDeclaration() {
  kgVBDeclaration declaration;
  declaration.Add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT);
  declaration.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
  declaration.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1);
  CreateQuad(declaration);
  // The pass must exist before the program is loaded, because LoadPixelShader attaches it to the
  // pass and does nothing without one.
  SetupPass();
  LoadPixelShader();
}

void fxWaterHeightSum::SetupPass() {
  fxLayer::CreateShader();
  std::shared_ptr<shdPass> pass = GetPass();
  if (!pass) return;
  const u32 stages = std::min<u32>(MaxTextures(), 4);
  for (u32 i = 0; i < stages; ++i) pass->SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, i);
}

void fxWaterHeightSum::LoadPixelShader() {
  if (std::shared_ptr<shdPass> pass = GetPass()) pass->SetPixelShaderByName(kProgramName, kProgram);
}

void fxWaterHeightSum::CornerCoordinates(u32 width, u32 height, const kmMatrix4& m, f32 out[4][2]) {
  // Half a texel, the shift Direct3D 9 needs to line texels up with pixels: 0.5 / 256 is about
  // 0.00195. An empty size gives no shift instead of a division by zero.
  const f32 a = width ? 0.5f / static_cast<f32>(width) : 0.f;
  const f32 b = height ? 0.5f / static_cast<f32>(height) : 0.f;
  const f32 base[4][2] = {{a, b}, {1.f + a, b}, {1.f + a, 1.f + b}, {a, 1.f + b}};
  for (u32 i = 0; i < 4; ++i) {
    // (u, v, 0, 1) as a row vector through the matrix.
    const f32 u = base[i][0], v = base[i][1];
    out[i][0] = u * m.m[0] + v * m.m[4] + m.m[12];
    out[i][1] = u * m.m[1] + v * m.m[5] + m.m[13];
  }
}

void fxWaterHeightSum::FillQuad(f32 x, f32 y, f32 width, f32 height) {
  if (!m_quad || !m_quad->LockRange(0, 0)) return;
  WritePositions(x, y, width, height);
  // The size of source 0 sets the half-texel shift for both coordinate sets.
  const kgTextureSize size = m_sources[0] ? m_sources[0]->GetSize() : kgTextureSize{};
  for (u32 set = 0; set < kSources; ++set) {
    f32 corners[4][2];
    CornerCoordinates(size.width, size.height, m_matrices[set], corners);
    for (u32 i = 0; i < 4; ++i) m_quad->SetTexCoord(i, set, corners[i][0], corners[i][1]);
  }
  m_quad->Unlock();
}

void fxWaterHeightSum::BindInputs() {
  if (m_shader && m_shader->GetPassCount() > 0) m_shader->ActivatePass(0);
  for (u32 i = 0; i < kSources; ++i)
    if (m_sources[i]) m_sources[i]->SetTexture(i);
}

void fxWaterHeightSum::RenderSum(const fxRenderTargetPtr& target, const fxRenderTargetPtr& source0,
                                 const kmMatrix4& matrix0, const fxRenderTargetPtr& source1, const kmMatrix4& matrix1) {
  m_sources[0] = source0;
  m_sources[1] = source1;
  m_matrices[0] = matrix0;
  m_matrices[1] = matrix1;
  if (target) {
    target->BeginRender(true, false);
    Draw();
    target->EndRender();
  }
  // Letting go here keeps the layer from holding the targets alive between frames.
  m_sources[0].reset();
  m_sources[1].reset();
}
