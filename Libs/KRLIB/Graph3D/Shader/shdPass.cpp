/*
 * Collects the device settings of one drawing pass: a set of states, a material, optional pixel
 * and vertex programs, and texture stages. The setters for states only record values; nothing
 * reaches the device until Apply, or ApplyStates when only the states are wanted, as effect
 * shaders do. Pixel programs are shared by name through a bank, while a vertex program is made
 * anew by each SetVertexShader call.
 */
#include "Graph3D/Shader/shdPass.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/Shader/shdAsmShader.h"
#include "Graph3D/Shader/shdPixelShaderBank.h"
#include "Graph3D/Shader/shdStage.h"

namespace {

// Texture stages the pass's per-stage defaults cover.
u32 SimultaneousTextures(const dispDev* cache) {
  // The limit keeps stage indices within the state block; without a device the loops over stages
  // do nothing.
  return cache ? std::min<u32>(cache->GetMaxSimultaneousTextures(), dispStateBlock::kStageCount) : 0;
}

IDirect3DDevice9* DeviceOf(const dispDev* cache) { return cache ? cache->GetDevice() : nullptr; }

}  // namespace

shdPass::shdPass(dispDev* cache) : m_pCache(cache), m_states(cache) {
  // Starts the stages on coordinate set 0, unlike Direct3D's own default of set n for stage n,
  // which SetDefaultTexCoordIndices records.
  for (u32 i = 0; i < SimultaneousTextures(cache); ++i) m_states.SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, 0);
}

shdPass::~shdPass() = default;

// Sets the factors only; blending itself is switched on by D3DRS_ALPHABLENDENABLE.
void shdPass::SetBlend(u32 source, u32 destination) {
  m_states.SetRenderState(D3DRS_SRCBLEND, source);
  m_states.SetRenderState(D3DRS_DESTBLEND, destination);
}

// The arguments read like a formula, argument1 operation argument2. Argument0 matters only to
// operations with three inputs, such as D3DTOP_MULTIPLYADD.
void shdPass::SetColorOp(u32 stage, u32 argument1, u32 operation, u32 argument2, u32 argument0) {
  m_states.SetTextureStageState(stage, D3DTSS_COLOROP, operation);
  m_states.SetTextureStageState(stage, D3DTSS_COLORARG1, argument1);
  m_states.SetTextureStageState(stage, D3DTSS_COLORARG2, argument2);
  m_states.SetTextureStageState(stage, D3DTSS_COLORARG0, argument0);
}

void shdPass::SetAlphaOp(u32 stage, u32 argument1, u32 operation, u32 argument2, u32 argument0) {
  m_states.SetTextureStageState(stage, D3DTSS_ALPHAOP, operation);
  m_states.SetTextureStageState(stage, D3DTSS_ALPHAARG1, argument1);
  m_states.SetTextureStageState(stage, D3DTSS_ALPHAARG2, argument2);
  m_states.SetTextureStageState(stage, D3DTSS_ALPHAARG0, argument0);
}

void shdPass::SetColorWriteMask(const char* text) {
  // The bits follow Direct3D's channel flags: "rgb" gives 1 + 2 + 4 = 7 and "RA" gives 9. Null, or
  // text without a channel letter, gives 0 and turns off colour writes.
  u32 mask = 0;
  for (const char* c = text ? text : ""; *c; ++c) {
    switch (*c) {
      case 'r':
      case 'R':
        mask |= 1;
        break;
      case 'g':
      case 'G':
        mask |= 2;
        break;
      case 'b':
      case 'B':
        mask |= 4;
        break;
      case 'a':
      case 'A':
        mask |= 8;
        break;
      default:
        break;
    }
  }
  m_states.SetRenderState(D3DRS_COLORWRITEENABLE, mask);
}

void shdPass::SetDefaultTexCoordIndices() {
  for (u32 i = 0; i < SimultaneousTextures(m_pCache); ++i) m_states.SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, i);
}

void shdPass::SetPixelShaderByName(const char* name, const char* programText) {
  SetPixelShaderByName(g_pEngine ? g_pEngine->GetPixelShaderBank() : nullptr, name, programText);
}

void shdPass::SetPixelShaderByName(shdPixelShaderBank* bank, const char* name, const char* programText) {
  // Dropped first, so without a bank the pass has no pixel program and Apply binds none.
  m_pixelShader.reset();
  if (!bank) {
    KR_LOG(krLOG_ASSERT, "no pixel-shader bank for <%s>", name ? name : "");
    return;
  }
  krString key(name);
  // Upper case makes names that differ only in case share one program.
  key.ToUpper();
  std::shared_ptr<shdPixelShader>& slot = bank->FindOrAdd(key);
  // The slot is a reference into the bank, so assigning to it also stores the program there. The
  // text counts only on the first request for a name; later ones get the existing program.
  if (!slot) slot = std::make_shared<shdPixelShader>(DeviceOf(m_pCache), programText ? programText : "");
  m_pixelShader = slot;
}

void shdPass::SetVertexShader(const char* programText) {
  m_vertexShader = std::make_shared<shdAsmVertexShader>(DeviceOf(m_pCache), programText ? programText : "");
}

void shdPass::ApplyStates() {
  if (m_pCache) m_pCache->ApplyStateSet(m_states);
}

void shdPass::ApplyMaterial() {
  IDirect3DDevice9* device = DeviceOf(m_pCache);
  if (!device) return;
  // Only the Direct3D part goes to the device; the record's extra value and list stay behind.
  const D3DMATERIAL9 material = m_material.ToD3DMaterial();
  device->SetMaterial(&material);
}

void shdPass::Apply() {
  ApplyStates();
  ApplyMaterial();
  IDirect3DDevice9* device = DeviceOf(m_pCache);
  if (!device) return;
  // Missing programs are bound as null, or those of the pass drawn before would stay active.
  if (m_pixelShader)
    m_pixelShader->Apply();
  else
    device->SetPixelShader(nullptr);
  device->SetVertexShader(m_vertexShader ? m_vertexShader->GetShader() : nullptr);
  // The position in the list is the device's stage number, so an empty entry is skipped without
  // moving the later ones.
  for (u32 i = 0; i < m_stages.size(); ++i)
    if (m_stages[i]) m_stages[i]->Apply(device, i);
}

void shdPass::CopyFrom(const shdPass& other) {
  // Clearing the stages below would otherwise destroy the source in a self-copy.
  if (&other == this) return;
  m_states.CopyFrom(other.m_states);
  m_stages.clear();
  for (const std::shared_ptr<shdStage>& stage : other.m_stages) {
    // Stages are duplicated, so changing one pass leaves the other alone; an empty entry becomes a
    // default stage. The programs are shared, and the pass keeps its own m_pCache.
    auto copy = std::make_shared<shdStage>();
    if (stage) copy->CopyFrom(*stage);
    m_stages.push_back(copy);
  }
  m_material = other.m_material;
  std::copy(std::begin(other.m_materialValues), std::end(other.m_materialValues), m_materialValues);
  m_materialName = other.m_materialName;
  std::copy(std::begin(other.m_trailingValues), std::end(other.m_trailingValues), m_trailingValues);
  m_pixelShader = other.m_pixelShader;
  m_vertexShader = other.m_vertexShader;
}

// Appends to the text without clearing it; an empty entry shows only its heading.
void shdPass::DumpStages(krString& out) const {
  for (u32 i = 0; i < m_stages.size(); ++i) {
    krString head;
    head.Sprintf("Stage %u :    ", i);
    out.Append(head);
    if (m_stages[i]) m_stages[i]->Dump(out);
  }
}
