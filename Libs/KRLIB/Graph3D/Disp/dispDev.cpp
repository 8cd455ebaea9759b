/*
 * Keeps a shadow copy of the Direct3D 9 device's render, texture-stage and sampler states, so that
 * setting an unchanged value costs no device call and a restore touches just what was changed. A
 * set passes a range check, is compared with m_current, goes to the device and leaves a mark in
 * m_dirty; ApplyStateSet first walks those marks back to the defaults, then lays its own values on
 * top. Effects reach the same setters through dispEffectStateManager. Setting one of these states
 * on the device directly makes m_current wrong, and later sets may then be dropped. Save stacks,
 * whose pushes and pops must pair up, and the active lights with their hardware indices stand
 * beside this.
 */
#include "Graph3D/Disp/dispDev.h"

#include <algorithm>
#include <bit>

#include "Core/krLogChannelManager.h"
#include "Graph3D/Disp/dispEffectInclude.h"
#include "Graph3D/LowLevel/kgBankResources.h"
#include "Graph3D/LowLevel/kgViewPort.h"
#include "Graph3D/Shader/shdStateSet.h"

namespace {

// Direct3D takes float-valued states as a DWORD with the float's bits, not as a converted number:
// 1.f becomes 0x3F800000, not 1.
u32 FloatBits(f32 value) { return std::bit_cast<u32>(value); }

struct StateDefault {
  u32 state;
  u32 value;
};

// The engine's render-state defaults, group by group (state >> 4).
const StateDefault kRenderDefaults[] = {
    {D3DRS_ZENABLE, 1},
    {D3DRS_FILLMODE, 3},
    {D3DRS_SHADEMODE, 2},
    {D3DRS_ZWRITEENABLE, 1},
    {D3DRS_ALPHATESTENABLE, 0},
    {D3DRS_LASTPIXEL, 0},
    {D3DRS_SRCBLEND, 2},
    {D3DRS_DESTBLEND, 1},
    {D3DRS_CULLMODE, 2},
    {D3DRS_ZFUNC, 4},
    {D3DRS_ALPHAREF, 8},
    {D3DRS_ALPHAFUNC, 7},
    {D3DRS_DITHERENABLE, 1},
    {D3DRS_ALPHABLENDENABLE, 1},
    {D3DRS_FOGENABLE, 0},
    {D3DRS_SPECULARENABLE, 1},
    {D3DRS_FOGCOLOR, 0xFFFF0000u},
    {D3DRS_FOGTABLEMODE, 0},
    {D3DRS_FOGSTART, FloatBits(100.f)},
    {D3DRS_FOGEND, FloatBits(1000.f)},
    {D3DRS_FOGDENSITY, FloatBits(1.f)},
    {D3DRS_RANGEFOGENABLE, 0},
    {D3DRS_STENCILENABLE, 0},
    {D3DRS_STENCILFAIL, 1},
    {D3DRS_STENCILZFAIL, 1},
    {D3DRS_STENCILPASS, 1},
    {D3DRS_STENCILFUNC, 8},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_WRAP0, 0},
    {D3DRS_WRAP1, 0},
    {D3DRS_WRAP2, 0},
    {D3DRS_WRAP3, 0},
    {D3DRS_WRAP4, 0},
    {D3DRS_WRAP5, 0},
    {D3DRS_WRAP6, 0},
    {D3DRS_WRAP7, 0},
    {D3DRS_CLIPPING, 1},
    {D3DRS_LIGHTING, 1},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, 3},
    {D3DRS_COLORVERTEX, 1},
    {D3DRS_LOCALVIEWER, 1},
    {D3DRS_NORMALIZENORMALS, 1},
    {D3DRS_DIFFUSEMATERIALSOURCE, 0},
    {D3DRS_SPECULARMATERIALSOURCE, 0},
    {D3DRS_AMBIENTMATERIALSOURCE, 0},
    {D3DRS_EMISSIVEMATERIALSOURCE, 0},
    {D3DRS_VERTEXBLEND, 0},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, FloatBits(1.f)},
    {D3DRS_POINTSIZE_MIN, FloatBits(0.f)},
    {D3DRS_POINTSPRITEENABLE, 0},
    {D3DRS_POINTSCALEENABLE, 0},
    {D3DRS_POINTSCALE_A, FloatBits(64.f)},
    {D3DRS_POINTSCALE_B, FloatBits(0.f)},
    {D3DRS_POINTSCALE_C, FloatBits(0.f)},
    {D3DRS_MULTISAMPLEANTIALIAS, 1},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {D3DRS_PATCHEDGESTYLE, 0},
    {D3DRS_DEBUGMONITORTOKEN, 0},
    {D3DRS_POINTSIZE_MAX, FloatBits(64.f)},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, 0},
    {D3DRS_COLORWRITEENABLE, 15},
    {D3DRS_TWEENFACTOR, FloatBits(0.f)},
    {D3DRS_BLENDOP, 1},
    {D3DRS_POSITIONDEGREE, 3},
    {D3DRS_NORMALDEGREE, 1},
    {D3DRS_SCISSORTESTENABLE, 0},
    {D3DRS_SLOPESCALEDEPTHBIAS, 0},
    {D3DRS_ANTIALIASEDLINEENABLE, 0},
    {D3DRS_MINTESSELLATIONLEVEL, FloatBits(1.f)},
    {D3DRS_MAXTESSELLATIONLEVEL, FloatBits(1.f)},
    {D3DRS_ADAPTIVETESS_X, FloatBits(0.f)},
    {D3DRS_ADAPTIVETESS_Y, FloatBits(0.f)},
    {D3DRS_ADAPTIVETESS_Z, FloatBits(1.f)},
    {D3DRS_ADAPTIVETESS_W, FloatBits(0.f)},
    {D3DRS_ENABLEADAPTIVETESSELLATION, 0},
    {D3DRS_TWOSIDEDSTENCILMODE, 0},
    {D3DRS_CCW_STENCILFAIL, 1},
    {D3DRS_CCW_STENCILZFAIL, 1},
    {D3DRS_CCW_STENCILPASS, 1},
    {D3DRS_CCW_STENCILFUNC, 8},
    {D3DRS_COLORWRITEENABLE1, 15},
    {D3DRS_COLORWRITEENABLE2, 15},
    {D3DRS_COLORWRITEENABLE3, 15},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFFu},
    {D3DRS_SRGBWRITEENABLE, 0},
    {D3DRS_DEPTHBIAS, 0},
    {D3DRS_WRAP8, 0},
    {D3DRS_WRAP9, 0},
    {D3DRS_WRAP10, 0},
    {D3DRS_WRAP11, 0},
    {D3DRS_WRAP12, 0},
    {D3DRS_WRAP13, 0},
    {D3DRS_WRAP14, 0},
    {D3DRS_WRAP15, 0},
    {D3DRS_SEPARATEALPHABLENDENABLE, 0},
    {D3DRS_SRCBLENDALPHA, 2},
    {D3DRS_DESTBLENDALPHA, 1},
    {D3DRS_BLENDOPALPHA, 1},
};

// Which render states, texture-stage types and sampler types a restore puts
// back; built once from the tables.
struct RestorableStates {
  // Indexed directly by state or type number. An entry left false means that a restore passes over
  // the state, so its last value stays on the device.
  std::array<bool, dispStateBlock::kRenderStateCount> render{};
  std::array<bool, dispStateBlock::kTextureStageStateCount> stage{};
  std::array<bool, dispStateBlock::kSamplerStateCount> sampler{};

  RestorableStates() {
    // A render state missing from kRenderDefaults stays false here, so a new state needs a row in
    // that table before a restore will put it back.
    for (const StateDefault& d : kRenderDefaults) render[d.state] = true;
    // These have defaults but keep their current value through a restore: RestoreDefaults writes
    // fog start, end and colour from m_fog instead, and a pushed ambient has to last until its
    // pop.
    for (u32 s : {D3DRS_FOGCOLOR, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_AMBIENT}) render[s] = false;
    for (u32 t = 1; t <= 11; ++t) stage[t] = true;
    // The type numbers have gaps after 11, so the rest are named one by one; type 0 and the gaps
    // stay false.
    for (u32 t : {22u, 23u, 24u, 26u, 27u, 28u, 32u}) stage[t] = true;
    // The mip bias is left out, so a bias set through SetSamplerState outlives the restores that
    // follow it.
    for (u32 t = 1; t < dispStateBlock::kSamplerStateCount; ++t) sampler[t] = t != D3DSAMP_MIPMAPLODBIAS;
  }
};

// The table is built on the first call and shared from then on; it is constant, so one copy can
// serve each restore.
const RestorableStates& Restorable() {
  static const RestorableStates table;
  return table;
}

// Clamps each channel to 0..1 and rounds to the nearest byte: 0.5 gives 0.5 x 255 + 0.5 = 128, or
// 0x80. Opaque red (1, 0, 0, 1) packs to 0xFFFF0000. Without the clamp a channel above 1 would
// spill into its neighbour's bits.
u32 FloatColorToARGB(f32 r, f32 g, f32 b, f32 a) {
  auto byte = [](f32 c) { return static_cast<u32>(std::clamp(c, 0.f, 1.f) * 255.f + 0.5f); };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

}  // namespace

// ---------------------------------------------------------------------------

dispLightIndexPool::dispLightIndexPool(IDirect3DDevice9* device) {
  // Switches the lights off so that the device agrees with a pool in which no index is claimed.
  if (device)
    for (u32 i = 0; i < kIndexCount; ++i) device->LightEnable(i, FALSE);
  m_enabled.reserve(kIndexCount);
}

// Hands out the lowest free index and keeps it taken until it is freed. The result is -1 when all
// kIndexCount indices are in use, which the caller must test before using it as a device index.
i32 dispLightIndexPool::Claim() {
  for (u32 i = 0; i < kIndexCount; ++i) {
    if (!m_inUse[i]) {
      m_inUse[i] = 1;
      return static_cast<i32>(i);
    }
  }
  return -1;
}

// ---------------------------------------------------------------------------

dispEffectStateManager::dispEffectStateManager(dispDev* cache) : m_pCache(cache), m_pDevice(cache->GetDevice()) {}

// Offers no other interface; the out pointer is cleared because COM callers expect null after a
// failure.
HRESULT dispEffectStateManager::QueryInterface(REFIID, void** object) {
  if (object) *object = nullptr;
  return E_NOINTERFACE;
}
// Goes straight to the device, as transforms have no place in the cache. Like the other methods
// here it reports D3D_OK whatever the device answered, so an effect does not stop at a failed
// call.
HRESULT dispEffectStateManager::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (m_pDevice) m_pDevice->SetTransform(state, matrix);
  return D3D_OK;
}
HRESULT dispEffectStateManager::SetMaterial(const D3DMATERIAL9* material) {
  if (m_pDevice) m_pDevice->SetMaterial(material);
  return D3D_OK;
}
HRESULT dispEffectStateManager::SetLight(DWORD index, const D3DLIGHT9* light) {
  if (m_pDevice) m_pDevice->SetLight(index, light);
  return D3D_OK;
}
HRESULT dispEffectStateManager::LightEnable(DWORD index, BOOL enable) {
  if (m_pDevice) m_pDevice->LightEnable(index, enable);
  return D3D_OK;
}
// Has to go through the cache: m_current then knows what the effect set, the dirty mark lets the
// next restore undo it, and an object's opacity hold also governs the effect's blend states.
HRESULT dispEffectStateManager::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  m_pCache->SetRenderState(state, value);
  return D3D_OK;
}
// Textures are not cached, so a restore of the defaults leaves them bound.
HRESULT dispEffectStateManager::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (m_pDevice) m_pDevice->SetTexture(stage, texture);
  return D3D_OK;
}
HRESULT dispEffectStateManager::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  m_pCache->SetTextureStageState(stage, type, value);
  return D3D_OK;
}
HRESULT dispEffectStateManager::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  m_pCache->SetSamplerState(sampler, type, value);
  return D3D_OK;
}
// The device here has no N-patches and no integer or boolean constant
// registers: these calls have nothing to reach.
HRESULT dispEffectStateManager::SetNPatchMode(float) { return D3D_OK; }
HRESULT dispEffectStateManager::SetFVF(DWORD fvf) {
  if (m_pDevice) m_pDevice->SetFVF(fvf);
  return D3D_OK;
}
HRESULT dispEffectStateManager::SetVertexShader(IDirect3DVertexShader9* shader) {
  if (m_pDevice) m_pDevice->SetVertexShader(shader);
  return D3D_OK;
}
HRESULT dispEffectStateManager::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  if (m_pDevice) m_pDevice->SetVertexShaderConstantF(start, data, count);
  return D3D_OK;
}
HRESULT dispEffectStateManager::SetVertexShaderConstantI(UINT, const int*, UINT) { return D3D_OK; }
HRESULT dispEffectStateManager::SetVertexShaderConstantB(UINT, const BOOL*, UINT) { return D3D_OK; }
HRESULT dispEffectStateManager::SetPixelShader(IDirect3DPixelShader9* shader) {
  if (m_pDevice) m_pDevice->SetPixelShader(shader);
  return D3D_OK;
}
HRESULT dispEffectStateManager::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  if (m_pDevice) m_pDevice->SetPixelShaderConstantF(start, data, count);
  return D3D_OK;
}
HRESULT dispEffectStateManager::SetPixelShaderConstantI(UINT, const int*, UINT) { return D3D_OK; }
HRESULT dispEffectStateManager::SetPixelShaderConstantB(UINT, const BOOL*, UINT) { return D3D_OK; }

// ---------------------------------------------------------------------------

dispDev::dispDev(IDirect3DDevice9* device) : m_pDevice(device) {
  if (m_pDevice) {
    D3DCAPS9 caps{};
    // When there is no device or the query fails, m_maxSimultaneousTextures keeps its initial
    // value.
    if (SUCCEEDED(m_pDevice->GetDeviceCaps(&caps))) m_maxSimultaneousTextures = caps.MaxSimultaneousTextures;
  }
  // One stage more than the device can blend at once, within the size of the state arrays: with 4
  // textures, stages 0 to 4 are covered if kStageCount allows it. It must be known before
  // SendDefaults, whose loops run to it.
  m_stageCount = std::min<u32>(m_maxSimultaneousTextures + 1, dispStateBlock::kStageCount);
  SendDefaults();
  // SendDefaults fills m_defaults and the device but not m_current, so the copy is what makes the
  // cache match the device. Marking everything dirty makes the first restore compare each state it
  // covers.
  m_current.CopyFrom(m_defaults);
  m_dirty.SetAllDirty();
  m_pLightPool = std::make_unique<dispLightIndexPool>(m_pDevice);
  // The manager asks this object for its device while being built, so m_pDevice must already be
  // set.
  m_pStateManager = std::make_unique<dispEffectStateManager>(this);
  m_pInclude = std::make_unique<dispEffectInclude>();
}

// Surfaces still on the target stacks (a push without its pop) are let go
// rather than leaked.
dispDev::~dispDev() {
  // Lights that die with the lists give their hardware indices back to a
  // whole cache.
  m_activeLights.clear();
  m_hardwareLights.clear();
  m_type3Lights.clear();
  m_shadowLights.clear();
  for (IDirect3DSurface9* surface : m_renderTargets)
    if (surface) surface->Release();
  for (IDirect3DSurface9* surface : m_depthStencils)
    if (surface) surface->Release();
}

void dispDev::SendDefaults() {
  SendDefaultRenderStates();
  SendDefaultTextureStageStates();
  SendDefaultSamplerStates();
}

// Sends the defaults without comparing them first, so device and cache agree again even if they
// had drifted apart. An opacity hold is not applied to these sends; as everything is dirty
// afterwards, the next RestoreDefaults brings the held values back.
void dispDev::ResetDefaults() {
  SendDefaults();
  m_current.CopyFrom(m_defaults);
  m_dirty.SetAllDirty();
}

void dispDev::SendDefaultRenderStates() {
  for (const StateDefault& d : kRenderDefaults) SetDefaultRenderState(d.state, d.value);
  // This switch is a device call of its own, not a render state, so neither the cache nor a
  // restore covers it.
  if (m_pDevice) m_pDevice->SetSoftwareVertexProcessing(FALSE);
}

void dispDev::SendDefaultTextureStageStates() {
  for (u32 i = 0; i < m_stageCount; ++i) {
    // Stage 0 gets its own colour and alpha operations; the stages above it share another pair.
    SetDefaultTextureStageState(i, D3DTSS_COLOROP, i == 0 ? 4 : 1);
    SetDefaultTextureStageState(i, D3DTSS_ALPHAOP, i == 0 ? 2 : 1);
    SetDefaultTextureStageState(i, D3DTSS_COLORARG1, 2);
    SetDefaultTextureStageState(i, D3DTSS_ALPHAARG1, 2);
    SetDefaultTextureStageState(i, D3DTSS_COLORARG2, 0);
    SetDefaultTextureStageState(i, D3DTSS_ALPHAARG2, 0);
    for (u32 t : {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11})
      SetDefaultTextureStageState(i, t, 0);
    // By default a stage reads the texture coordinate set of its own number: stage 2 reads set 2.
    SetDefaultTextureStageState(i, D3DTSS_TEXCOORDINDEX, i);
    SetDefaultTextureStageState(i, D3DTSS_BUMPENVLSCALE, 0);
    SetDefaultTextureStageState(i, D3DTSS_BUMPENVLOFFSET, 0);
    SetDefaultTextureStageState(i, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    SetDefaultTextureStageState(i, D3DTSS_COLORARG0, 1);
    SetDefaultTextureStageState(i, D3DTSS_ALPHAARG0, 1);
    SetDefaultTextureStageState(i, D3DTSS_RESULTARG, 1);
  }
}

void dispDev::SendDefaultSamplerStates() {
  // Samplers share the stage count, so those from m_stageCount upwards get no default here.
  for (u32 i = 0; i < m_stageCount; ++i) {
    SetDefaultSamplerState(i, D3DSAMP_ADDRESSU, 1);
    SetDefaultSamplerState(i, D3DSAMP_ADDRESSV, 1);
    SetDefaultSamplerState(i, D3DSAMP_ADDRESSW, 1);
    SetDefaultSamplerState(i, D3DSAMP_BORDERCOLOR, 0);
    SetDefaultSamplerState(i, D3DSAMP_MAGFILTER, 2);
    SetDefaultSamplerState(i, D3DSAMP_MINFILTER, 2);
    SetDefaultSamplerState(i, D3DSAMP_MIPFILTER, 1);
    SetDefaultSamplerState(i, D3DSAMP_MIPMAPLODBIAS, FloatBits(0.f));
    SetDefaultSamplerState(i, D3DSAMP_MAXMIPLEVEL, 0);
    SetDefaultSamplerState(i, D3DSAMP_MAXANISOTROPY, 1);
    SetDefaultSamplerState(i, D3DSAMP_SRGBTEXTURE, 0);
    SetDefaultSamplerState(i, D3DSAMP_ELEMENTINDEX, 0);
    SetDefaultSamplerState(i, D3DSAMP_DMAPOFFSET, 256);
  }
}

// Guards the array index: a number beyond the tables is logged, and the caller drops the set
// before it reaches either device or cache.
bool dispDev::CheckRenderState(u32 state) const {
  if (state < dispStateBlock::kRenderStateCount) return true;
  KR_LOG(krLOG_ASSERT, "render state %u out of range", state);
  return false;
}

// Serves stages and samplers alike, with the kind named in the log. The limit is the array size,
// not m_stageCount, so a stage the device may lack still passes.
bool dispDev::CheckStage(u32 stage, u32 type, u32 typeCount, const char* what) const {
  if (stage < dispStateBlock::kStageCount && type < typeCount) return true;
  KR_LOG(krLOG_ASSERT, "%s state (%u, %u) out of range", what, stage, type);
  return false;
}

// Writes the device and m_defaults but leaves m_current alone. The caller must bring m_current
// into line afterwards, as the constructor and ResetDefaults do; otherwise a later SetRenderState
// compares with an old value and may skip a send that is needed.
void dispDev::SetDefaultRenderState(u32 state, u32 value) {
  if (!CheckRenderState(state)) return;
  if (m_pDevice) m_pDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
  m_defaults.render[state] = value;
}

void dispDev::SetDefaultTextureStageState(u32 stage, u32 type, u32 value) {
  if (!CheckStage(stage, type, dispStateBlock::kTextureStageStateCount, "texture-stage")) return;
  if (m_pDevice) m_pDevice->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
  m_defaults.stage[stage][type] = value;
}

void dispDev::SetDefaultSamplerState(u32 sampler, u32 type, u32 value) {
  if (!CheckStage(sampler, type, dispStateBlock::kSamplerStateCount, "sampler")) return;
  if (m_pDevice) m_pDevice->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), value);
  m_defaults.sampler[sampler][type] = value;
}

void dispDev::SetRenderState(u32 state, u32 value) {
  if (!CheckRenderState(state)) return;
  // The hold comes before the comparison, so m_current records what the device really has. While
  // an object is faded, a pass asking for its own source blend ends up equal to the held value and
  // causes no device call.
  value = HeldRenderState(state, value);
  if (m_current.render[state] == value) return;
  if (m_pDevice) m_pDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
  m_current.render[state] = value;
  // The mark means that the state was touched since the last restore, not that it differs from its
  // default; the restore makes that comparison itself.
  m_dirty.SetRenderStateDirty(state);
}

// The cache compares bits, so 0.f and -0.f count as different values.
void dispDev::SetRenderStateF(u32 state, f32 value) { SetRenderState(state, FloatBits(value)); }

// Works as SetRenderState does, but no opacity hold applies to texture stages.
void dispDev::SetTextureStageState(u32 stage, u32 type, u32 value) {
  if (!CheckStage(stage, type, dispStateBlock::kTextureStageStateCount, "texture-stage")) return;
  if (m_current.stage[stage][type] == value) return;
  if (m_pDevice) m_pDevice->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
  m_current.stage[stage][type] = value;
  m_dirty.SetTextureStageStateDirty(stage, type);
}

void dispDev::SetSamplerState(u32 sampler, u32 type, u32 value) {
  if (!CheckStage(sampler, type, dispStateBlock::kSamplerStateCount, "sampler")) return;
  if (m_current.sampler[sampler][type] == value) return;
  if (m_pDevice) m_pDevice->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), value);
  m_current.sampler[sampler][type] = value;
  m_dirty.SetSamplerStateDirty(sampler, type);
}

// Out of range gives 0 without a log entry, as in the two getters below. Since 0 is also a real
// default, the result does not tell the two cases apart.
u32 dispDev::GetDefaultRenderState(u32 state) const {
  return state < dispStateBlock::kRenderStateCount ? m_defaults.render[state] : 0;
}

u32 dispDev::GetDefaultTextureStageState(u32 stage, u32 type) const {
  return stage < dispStateBlock::kStageCount && type < dispStateBlock::kTextureStageStateCount
             ? m_defaults.stage[stage][type]
             : 0;
}

u32 dispDev::GetDefaultSamplerState(u32 sampler, u32 type) const {
  return sampler < dispStateBlock::kStageCount && type < dispStateBlock::kSamplerStateCount
             ? m_defaults.sampler[sampler][type]
             : 0;
}

// Puts back only states that are marked dirty, are restorable and differ from the wanted value, so
// the cost follows what the last pass changed. The block passed in need not be m_defaults.
void dispDev::RestoreDefaults(const dispStateBlock& defaults) {
  const RestorableStates& restorable = Restorable();
  m_dirty.ForEachDirtyRenderState([&](u32 state) {
    // Under an opacity hold the target is the held value rather than the default, so a faded
    // object stays faded through the restores between its passes.
    const u32 value = HeldRenderState(state, defaults.render[state]);
    if (!restorable.render[state] || value == m_current.render[state]) return;
    if (m_pDevice) m_pDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
    // The cache is written directly instead of through SetRenderState, which would add dirty marks
    // during the walk over them.
    m_current.render[state] = value;
  });
  // Stages at m_stageCount and above are outside the walk, matching the range that was given
  // defaults.
  m_dirty.ForEachDirtyTextureStageState(m_stageCount, [&](u32 stage, u32 type) {
    const u32 value = defaults.stage[stage][type];
    if (!restorable.stage[type] || value == m_current.stage[stage][type]) return;
    if (m_pDevice) m_pDevice->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
    m_current.stage[stage][type] = value;
  });
  m_dirty.ForEachDirtySamplerState(m_stageCount, [&](u32 sampler, u32 type) {
    const u32 value = defaults.sampler[sampler][type];
    if (!restorable.sampler[type] || value == m_current.sampler[sampler][type]) return;
    if (m_pDevice) m_pDevice->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), value);
    m_current.sampler[sampler][type] = value;
  });
  // The walk skips fog start, end and colour, so they are brought up to date here. The cached
  // setters make this free of device calls while the fog stays the same.
  if (m_fog.enabled) {
    SetRenderStateF(D3DRS_FOGSTART, m_fog.start);
    SetRenderStateF(D3DRS_FOGEND, m_fog.end);
    SetRenderState(D3DRS_FOGCOLOR, FloatColorToARGB(m_fog.r, m_fog.g, m_fog.b, m_fog.a));
  } else {
    SetRenderState(D3DRS_FOGENABLE, 0);
  }
  // Comes last so that the marks just made by the fog setters go too. States that are not
  // restorable also lose their mark and keep their value.
  m_dirty.Clear();
}

// Gives the value a state must really take. With opacity below 1, six blend states are fixed so
// that the result is new x opacity + old x (1 - opacity), whatever a pass asks for; other states
// pass through. The cases must match kHeld in SetObjectOpacity.
u32 dispDev::HeldRenderState(u32 state, u32 value) const {
  // Written as a negation so that a value that is not a number counts as no hold.
  if (!(m_objectOpacity < 1.f)) return value;
  switch (state) {
    case D3DRS_ALPHABLENDENABLE:
      return TRUE;
    case D3DRS_SEPARATEALPHABLENDENABLE:
      return FALSE;
    case D3DRS_SRCBLEND:
      return D3DBLEND_BLENDFACTOR;
    case D3DRS_DESTBLEND:
      return D3DBLEND_INVBLENDFACTOR;
    case D3DRS_BLENDOP:
      return D3DBLENDOP_ADD;
    case D3DRS_BLENDFACTOR:
      // The multiplication copies one byte into all four channels: opacity 0.5 gives 128, so the
      // factor is 0x80808080. SetObjectOpacity keeps the opacity within 0..1, so the byte cannot
      // exceed 255.
      return 0x01010101u * static_cast<u32>(m_objectOpacity * 255.f + 0.5f);
    default:
      return value;
  }
}

// Starts a hold for opacity below 1 and ends it otherwise. The pass's own blend values are not
// kept during a hold, so ending it goes to the defaults, not to what was set before. This cannot
// be left to the dirty marks, since a restore during the hold may have cleared them.
void dispDev::SetObjectOpacity(f32 opacity) {
  static constexpr u32 kHeld[] = {D3DRS_ALPHABLENDENABLE, D3DRS_SEPARATEALPHABLENDENABLE,
                                  D3DRS_SRCBLEND,         D3DRS_DESTBLEND,
                                  D3DRS_BLENDOP,          D3DRS_BLENDFACTOR};
  const bool held = opacity < 1.f;
  // Must be stored before the states are set, because SetRenderState reads it through
  // HeldRenderState. An opacity of -0.2 becomes 0, and 1.5 becomes 1.
  m_objectOpacity = held ? std::max(opacity, 0.f) : 1.f;
  // Held, the states take their held values now; released, their defaults,
  // for the next pass that sets none of them.
  for (u32 state : kHeld) SetRenderState(state, held ? m_current.render[state] : m_defaults.render[state]);
}

void dispDev::ApplyStateSet(const shdStateSet& stateSet) {
  // The restore has to come first: a state set lists just its own values, and what an earlier set
  // changed must not leak into it. If one set turns depth writes off and the next does not mention
  // them, the restore turns them on again; done last, it would wipe out the new values.
  RestoreDefaults(m_defaults);
  for (const shdStateSet::RenderEntry& e : stateSet.GetRenderStates()) SetRenderState(e.state, e.value);
  for (const shdStateSet::StageEntry& e : stateSet.GetTextureStageStates())
    SetTextureStageState(e.stage, e.type, e.value);
  for (const shdStateSet::StageEntry& e : stateSet.GetSamplerStates()) SetSamplerState(e.stage, e.type, e.value);
}

// Reads the device rather than the cache and unpacks ARGB into r, g, b, a order: 0xFF804000 gives
// about 0.502, 0.251, 0 and 1. Without a device all four are 0.
void dispDev::GetAmbient(f32 rgba[4]) const {
  DWORD argb = 0;
  if (m_pDevice) m_pDevice->GetRenderState(D3DRS_AMBIENT, &argb);
  rgba[0] = static_cast<f32>((argb >> 16) & 0xFF) / 255.f;
  rgba[1] = static_cast<f32>((argb >> 8) & 0xFF) / 255.f;
  rgba[2] = static_cast<f32>(argb & 0xFF) / 255.f;
  rgba[3] = static_cast<f32>((argb >> 24) & 0xFF) / 255.f;
}

// A null colour saves the current ambient without changing it; the pop is still due.
void dispDev::PushAmbient(const u32* argb) {
  DWORD current = 0;
  if (m_pDevice) m_pDevice->GetRenderState(D3DRS_AMBIENT, &current);
  m_ambients.push_back(current);
  // A restore leaves ambient alone, so the pushed colour survives an ApplyStateSet that does not
  // itself set ambient.
  if (argb) SetRenderState(D3DRS_AMBIENT, *argb);
}

void dispDev::PopAmbient() {
  if (m_ambients.empty()) {
    KR_LOG(krLOG_ASSERT, "PopAmbient without a matching push");
    return;
  }
  SetRenderState(D3DRS_AMBIENT, m_ambients.back());
  m_ambients.pop_back();
}

// The device adds a reference to the surface it returns, and the stack owns it until the pop or
// the destructor. A null is pushed too when there is nothing to save, so pushes and pops still
// pair up. The index is not stored: the pop must name the same one, in reverse order.
void dispDev::PushRenderTarget(u32 index) {
  IDirect3DSurface9* surface = nullptr;
  if (m_pDevice) m_pDevice->GetRenderTarget(index, &surface);
  m_renderTargets.push_back(surface);
}

void dispDev::PopRenderTarget(u32 index) {
  if (m_renderTargets.empty()) {
    KR_LOG(krLOG_ASSERT, "PopRenderTarget without a matching push");
    return;
  }
  IDirect3DSurface9* surface = m_renderTargets.back();
  m_renderTargets.pop_back();
  // The surface is released after it is set, when the device holds its own reference. Direct3D
  // resets the viewport to the full target when a target is set, so a saved viewport should be
  // popped after the target.
  if (m_pDevice) m_pDevice->SetRenderTarget(index, surface);
  if (surface) surface->Release();
}

// A device without a depth surface leaves the pointer null, and the pop then sets null again,
// which restores the state without depth. Ownership is as for render targets.
void dispDev::PushDepthStencil() {
  IDirect3DSurface9* surface = nullptr;
  if (m_pDevice) m_pDevice->GetDepthStencilSurface(&surface);
  m_depthStencils.push_back(surface);
}

void dispDev::PopDepthStencil() {
  if (m_depthStencils.empty()) {
    KR_LOG(krLOG_ASSERT, "PopDepthStencil without a matching push");
    return;
  }
  IDirect3DSurface9* surface = m_depthStencils.back();
  m_depthStencils.pop_back();
  if (m_pDevice) m_pDevice->SetDepthStencilSurface(surface);
  if (surface) surface->Release();
}

// Saves a plain record, so nothing has to be released later; a null viewport saves without
// changing.
void dispDev::PushViewport(const kgViewPort* viewport) {
  D3DVIEWPORT9 current{};
  if (m_pDevice) m_pDevice->GetViewport(&current);
  m_viewports.push_back(current);
  if (viewport) SetViewport(*viewport);
}

void dispDev::PopViewport() {
  if (m_viewports.empty()) {
    KR_LOG(krLOG_ASSERT, "PopViewport without a matching push");
    return;
  }
  if (m_pDevice) m_pDevice->SetViewport(&m_viewports.back());
  m_viewports.pop_back();
}

void dispDev::SetViewport(const kgViewPort& viewport) {
  if (!m_pDevice) return;
  const D3DVIEWPORT9 record = {viewport.X, viewport.Y, viewport.Width, viewport.Height, viewport.MinZ, viewport.MaxZ};
  m_pDevice->SetViewport(&record);
}

// On failure the caller's viewport is left untouched, so it should hold usable values beforehand.
void dispDev::GetViewport(kgViewPort* viewport) const {
  D3DVIEWPORT9 record{};
  if (!viewport || !m_pDevice || FAILED(m_pDevice->GetViewport(&record))) return;
  viewport->X = record.X;
  viewport->Y = record.Y;
  viewport->Width = record.Width;
  viewport->Height = record.Height;
  viewport->MinZ = record.MinZ;
  viewport->MaxZ = record.MaxZ;
}

// Sorts a light into the lists for this round; they share ownership until RemoveLights. Hardware
// types 0 to 2 need a device index, type 3 gets a list without one, and another hardware type is
// just active. A light that is not a hardware light is kept only if it casts shadows.
void dispDev::AddLight(const std::shared_ptr<lgtLight>& light, bool enableNow) {
  if (!light) return;
  if (light->IsHardwareLight()) {
    m_activeLights.push_back(light);
    const i32 type = light->GetType();
    if (type >= 0 && type <= 2) {
      D3DLIGHT9 record{};
      light->ToDeviceLight(&record);
      // An index is claimed once and stays with the light when the lists are cleared, so adding it
      // again in a later round skips the claim.
      if (light->GetHardwareIndex() < 0) {
        const i32 index = m_pLightPool->Claim();
        if (index < 0) {
          KR_LOG(krLOG_ASSERT, "no free hardware light index");
        } else {
          if (m_pDevice) m_pDevice->SetLight(static_cast<u32>(index), &record);
          light->SetHardwareIndex(index);
        }
      }
      const i32 index = light->GetHardwareIndex();
      // A light that found no free index stays in the active list, and in the shadow list if it
      // casts shadows, but is neither enabled nor listed as a hardware light.
      if (index >= 0) {
        if (enableNow && m_pDevice) m_pDevice->LightEnable(static_cast<u32>(index), TRUE);
        // Recorded even when enableNow is false, so that RemoveLights can switch the index off if
        // the light is enabled later.
        m_pLightPool->GetEnabled().push_back(static_cast<u32>(index));
        // A light that keeps its index is sent again only after a change; clearing the flag avoids
        // repeating the call in later rounds.
        if (light->IsChanged()) {
          if (m_pDevice) m_pDevice->SetLight(static_cast<u32>(index), &record);
          light->SetChanged(false);
        }
        m_hardwareLights.push_back(light);
      }
    } else if (type == 3) {
      m_type3Lights.push_back(light);
    }
  }
  // Stands outside the hardware test, so lights without a device index can cast shadows too.
  if (light->GetCastsShadows()) m_shadowLights.push_back(light);
}

// The device lights are switched off before the index list is emptied, as that list is the record
// of which to switch off. With disableNow false they are left as they are. This method itself does
// not free the claimed indices.
void dispDev::RemoveLights(bool disableNow) {
  std::vector<u32>& enabled = m_pLightPool->GetEnabled();
  if (disableNow && m_pDevice)
    for (u32 index : enabled) m_pDevice->LightEnable(index, FALSE);
  enabled.clear();
  m_activeLights.clear();
  m_hardwareLights.clear();
  m_type3Lights.clear();
  m_shadowLights.clear();
}

void dispDev::ReleaseLightIndex(i32 index) {
  if (index < 0 || static_cast<u32>(index) >= dispLightIndexPool::kIndexCount) {
    KR_LOG(krLOG_ASSERT, "light index %d out of range", index);
    return;
  }
  // Switched off before it is freed, so the next light to claim the index does not start out
  // already enabled.
  if (m_pDevice) m_pDevice->LightEnable(static_cast<u32>(index), FALSE);
  m_pLightPool->Free(static_cast<u32>(index));
}

// Lights are numbered in the order they were added, and past the end the result is null, so a
// caller can count up until null. The pointer carries no ownership; it should not be kept beyond
// RemoveLights.
lgtLight* dispDev::GetHardwareLight(u32 index) const {
  return index < m_hardwareLights.size() ? m_hardwareLights[index].get() : nullptr;
}

lgtLight* dispDev::GetShadowLight(u32 index) const {
  return index < m_shadowLights.size() ? m_shadowLights[index].get() : nullptr;
}

void dispDev::BeginScene() {
  if (m_bSceneOpen || !m_pDevice) return;
  // The flag is set only when the device accepted the call, so a failed begin is not followed by
  // an unmatched EndScene. A second begin while the scene is open does nothing.
  if (SUCCEEDED(m_pDevice->BeginScene())) m_bSceneOpen = true;
}

void dispDev::EndScene() {
  if (!m_bSceneOpen) return;
  if (m_pDevice) m_pDevice->EndScene();
  m_bSceneOpen = false;
}
