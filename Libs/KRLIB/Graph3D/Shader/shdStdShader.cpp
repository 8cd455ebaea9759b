/*
 * Lets game code change a finished shader. The colour setters write to pass 0 whatever its role,
 * while the base texture and the enable switches go through the remembered role pointers, and a
 * missing pass makes these calls do nothing. The roles share ownership of their passes, so a copy
 * has to move them to its own passes.
 */
#include "Graph3D/Shader/shdStdShader.h"

#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdStage.h"

namespace {

// A colour stored as bytes blue, green, red, alpha.
D3DCOLORVALUE FromBgra(u32 color) {
  // 0x80FF4000 gives red 1, green 64/255, blue 0 and alpha 128/255.
  const f32 k = 1.f / 255.f;
  return D3DCOLORVALUE{((color >> 16) & 0xFF) * k, ((color >> 8) & 0xFF) * k, (color & 0xFF) * k,
                       ((color >> 24) & 0xFF) * k};
}

}  // namespace

shdStdShader::~shdStdShader() {
  m_thirdPass.reset();
  m_secondPass.reset();
  m_basePass.reset();
}

std::shared_ptr<shdShader> shdStdShader::Create() const { return std::make_shared<shdStdShader>(GetStateCache()); }

void shdStdShader::SetAmbient(u32 color) {
  if (GetPassCount() > 0 && GetPass(0)) GetPass(0)->GetMaterial().Ambient = FromBgra(color);
}

void shdStdShader::SetDiffuse(u32 color) {
  if (GetPassCount() > 0 && GetPass(0)) GetPass(0)->GetMaterial().Diffuse = FromBgra(color);
}

void shdStdShader::SetEmissive(u32 color) {
  if (GetPassCount() > 0 && GetPass(0)) GetPass(0)->GetMaterial().Emissive = FromBgra(color);
}

void shdStdShader::SetTextureFactor(u32 color) {
  if (GetPassCount() > 0 && GetPass(0)) GetPass(0)->SetRenderState(D3DRS_TEXTUREFACTOR, color);
}

void shdStdShader::SetBaseTexture(const char* colorName, const char* alphaName) {
  if (!m_basePass || m_basePass->GetStageCount() == 0 || !m_basePass->GetStage(0)) return;
  m_basePass->GetStage(0)->LoadTexture(krString(colorName ? colorName : ""), krString(alphaName ? alphaName : ""), 0);
}

void shdStdShader::EnableSecondPass(bool enable) {
  if (m_secondPass) m_secondPass->SetEnabled(enable);
}

void shdStdShader::EnableThirdPass(bool enable) {
  if (m_thirdPass) m_thirdPass->SetEnabled(enable);
}

void shdStdShader::CopyFrom(const shdShader& other) {
  if (&other == this) return;
  // Taken before the base copy, because the code below expects the copied passes to follow those
  // already here: with 2 passes here, source pass 1 is looked up as pass 3.
  const u32 first = GetPassCount();
  shdShader::CopyFrom(other);
  const auto* source = dynamic_cast<const shdStdShader*>(&other);
  if (!source) return;
  for (u32 i = 0; i < source->GetPassCount() && first + i < GetPassCount(); ++i) {
    const std::shared_ptr<shdPass>& pass = source->GetPass(i);
    if (!pass) continue;
    // The tests are independent, so one pass may fill several roles. A role the source leaves
    // empty matches nothing and keeps its old pass here.
    if (pass == source->m_basePass) m_basePass = GetPass(first + i);
    if (pass == source->m_secondPass) m_secondPass = GetPass(first + i);
    if (pass == source->m_thirdPass) m_thirdPass = GetPass(first + i);
  }
}
