/*
 * Draws the terrain's water as one flat quad at the water level and keeps its textures current.
 * m_vIgnite chooses between two paths: the full one sums two moving copies of a wave image into a
 * normal map in m_vPrepareRender, the reduced one loads two plain textures and keeps a map of
 * alpha by water depth. The quad's vertex layout follows that choice, so the choice comes first.
 * The water level sets both the quad's height and the depth alpha, so loading a new level renews
 * both. The shore is a separate object, drawn after the quad.
 */
#include "TERRAINCONTROLLER/tcWaterModule.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Core/krClock.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cVirtualTable.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph3D/Fx/fxEngine.h"
#include "Graph3D/Fx/fxTextureCopyLayer.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Math/kmMatrix4.h"
#include "TERRAINCONTROLLER/fxWaterHeightSum.h"
#include "TERRAINCONTROLLER/shdFXWater.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcWaterShore.h"

namespace {

// The real path of a data file; the name itself when the table does not
// know it.
std::string tcWaterPath(const char* name) {
  if (g_pVirtualTable)
    if (const krString* path = g_pVirtualTable->Lookup(name))
      if (path->GetData()) return path->GetData();
  return name;
}

// Milliseconds to seconds, so 16 becomes 0.016. Without a chrono the result is 0, and both the
// scrolling and the rebuild countdown stand still.
f32 tcWaterFrameSeconds() {
  const genModuleChrono* chrono = genModuleChrono::GetInstance();
  return chrono ? static_cast<f32>(chrono->GetFrameTime() * 0.001) : 0.f;
}

// A name of the entry: u32 count, then count bytes; read and dropped.
bool tcWaterSkipName(krStreamIO* stream) {
  u32 count = 0;
  if (!wdModuleBase::SerializeCount(stream, &count, 1, "tcWaterModule name")) return false;
  std::string bytes(count, '\0');
  return count == 0 || stream->Serialize(bytes.data(), 1, count) == count;
}

// The count includes the terminating zero, so an empty name takes five bytes: a count of 1 and one
// zero byte. tcWaterSkipName reads it back in that form.
bool tcWaterWriteEmptyName(krStreamIO* stream) {
  u32 count = 1;
  char zero = 0;
  return stream->Serialize(&count, 4, 1) == 1 && stream->Serialize(&zero, 1, 1) == 1;
}

// A function-local static is built on first use, so the hooks can be set before this file's
// globals would have been initialised.
tcWaterEnvironment& tcWaterEnvironmentHooks() {
  static tcWaterEnvironment hooks;
  return hooks;
}

}  // namespace

void tcWaterModule::SetEnvironment(tcWaterEnvironment environment) {
  tcWaterEnvironmentHooks() = std::move(environment);
}

const tcWaterEnvironment& tcWaterModule::GetEnvironment() { return tcWaterEnvironmentHooks(); }

tcWaterModule::tcWaterModule(wdControllerBase* controller) : wdModuleBase(controller) {
  shdFXWater::InstallLoaderHooks();
}

// The surface goes back through the engine's vertex control, which may no longer exist at this
// point; then only the shared pointer is dropped.
tcWaterModule::~tcWaterModule() {
  if (m_surface && g_pEngine && g_pEngine->GetVertexCtrl()) g_pEngine->GetVertexCtrl()->Release(m_surface);
}

const tcHeightMap* tcWaterModule::HeightMap() const {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  const tcTerrainModule* module = terrain ? terrain->GetTerrainModule() : nullptr;
  return module ? module->GetHeightMap() : nullptr;
}

// Follows the choice stored by m_vIgnite, not the current option: a changed water quality takes
// effect at the next ignite, because textures, targets and vertex layout were made for one path.
bool tcWaterModule::IsReducedWater() const { return m_bReduced != 0 || !kgHasPixelShaders(); }

// Any water quality other than 0 selects the reduced path. Without an options module, pixel shader
// support alone decides.
bool tcWaterModule::ChooseReducedPath() {
  const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  return (options && options->GetWaterQuality() != 0) || !kgHasPixelShaders();
}

// m_bReduced has to be set first, since the textures, the effect and BuildSurface depend on it.
// Without an engine the method stops before m_bIgnited is set and before a shore is made, and
// rendering tests that flag.
void tcWaterModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  m_bReduced = ChooseReducedPath() ? 1 : 0;
  if (!g_pEngine) return;
  if (kgTextureCtrl* textures = g_pEngine->GetTextureCtrl()) {
    if (m_bReduced) {
      m_texture1 = textures->Load(krString(tcWaterPath("DefaultWater_GF2.tga").c_str()), 0, false);
      m_texture2 = textures->Load(krString(tcWaterPath("DefaultWater.tga").c_str()), 0, false);
    } else {
      const krString waves(tcWaterPath("Water_grayscale.tga").c_str());
      m_texture1 = textures->LoadRgbAlphaMixed(waves, waves, 0, false);
    }
  }
  m_pEffect = std::make_unique<shdFXWater>(g_pEngine->GetStateCache());
  m_pEffect->SetWaterModule(this);
  m_pEffect->Setup(tcWaterPath(kEffectFile).c_str(), m_bReduced != 0);
  if (m_bReduced) {
    BuildDepthAlphaTexture();
  } else {
    m_heightSum = std::make_shared<fxWaterHeightSum>();
    m_heightSum->CreateDeclaration();
    m_blit = std::make_shared<fxTextureCopyLayer>();
    m_blit->CreateResources();
    if (fxEngine* fx = g_pEngine->GetFxEngine()) {
      const kgTextureSize size{kWaveTargetSize, kWaveTargetSize};
      fx->GetRenderTarget(m_waveTarget, size, false);
      fx->GetRenderTarget(m_normalTarget, size, false);
      fx->GetRenderTarget(m_sumTarget, size, false);
    }
  }
  BuildSurface();
  m_bIgnited = 1;
  m_pShore = std::make_unique<tcWaterShore>();
}

// Only the shore is dropped here, the surface being released in the destructor. Rendering and
// saving therefore both test m_pShore for null.
void tcWaterModule::m_vKill() {
  wdModuleBase::m_vKill();
  m_pShore.reset();
}

void tcWaterModule::RebuildShore() {
  if (m_pShore) m_pShore->Rebuild();
}

// The quad spans the terrain's extents, so it is built again. The flag makes the next
// UpdateDepthAlpha rebuild at once, whatever the countdown says.
void tcWaterModule::m_vReset() {
  BuildSurface();
  m_rebuildCountdown = kRebuildDelay;
  m_bRebuildNow = 1;
}

void tcWaterModule::m_vProcess() { Scroll(tcWaterFrameSeconds()); }

// The two layers drift at different speeds: after 10 seconds the second has moved 1.0 along its
// first axis and 0.466 along its second, before wrapping. The remainder by the tile size keeps the
// offsets small, so adding a short frame time doesn't get lost in float rounding.
void tcWaterModule::Scroll(f32 dt) {
  m_tileSize = kTileSize;
  m_offset1[1] += 0.0333f * dt;
  m_offset2[0] += 0.1f * dt;
  m_offset2[1] += 0.0466f * dt;
  for (f32* v : {&m_offset1[0], &m_offset1[1], &m_offset2[0], &m_offset2[1]}) *v = std::fmod(*v, kTileSize);
}

void tcWaterModule::m_vPrepareRender() {
  if (!m_bIgnited) return;
  if (IsReducedWater()) {
    UpdateDepthAlpha(tcWaterFrameSeconds());
    return;
  }
  UpdateWaveNormals();
  if (!m_pEffect) return;
  f32 colour[4];
  const tcWaterEnvironment& environment = GetEnvironment();
  // The colour array is uninitialised until the hook fills it, so it is passed on only when the
  // hook exists and returns true.
  if (environment.waterColour && environment.waterColour(colour)) m_pEffect->SetWaterColor(colour);
  m_pEffect->SetBumpTexture(m_normalTarget);
}

// The two copies move differently so that their sum doesn't look like one sliding image. With s =
// 2, a shifts by (2.2, 0.4), while b takes u = 0.25 to -2.25.
void tcWaterModule::WaveMatrices(f64 s, kmMatrix4& a, kmMatrix4& b) {
  a = kmMatrix4();
  a.m[12] = static_cast<f32>(1.1 * s);
  a.m[13] = static_cast<f32>(0.2 * s);
  // Translation by (s, 0, 0), then the mirror in u: u' = -(u + s).
  b = kmMatrix4();
  b.m[0] = -1.f;
  b.m[12] = static_cast<f32>(-s);
}

void tcWaterModule::UpdateWaveNormals() {
  krClockQpc* clock = g_pEngine ? g_pEngine->GetClock() : nullptr;
  UpdateWaveNormals(clock ? static_cast<f64>(clock->GetTime()) : 0.0);
}

// The steps feed each other: wave image to wave target, two shifted copies to the sum target, the
// sum to the normal target. Motion comes from the absolute time t and not from a step per call, so
// calling this twice in a frame, as RenderReflection may cause, does not speed up the waves.
void tcWaterModule::UpdateWaveNormals(f64 t) {
  if (IsReducedWater() || !g_pEngine || !m_heightSum || !m_blit) return;
  const f64 s = t * kWaveTimeScale;
  if (m_waveTarget) m_blit->CopyTexture(m_waveTarget, m_texture1);
  kmMatrix4 a, b;
  WaveMatrices(s, a, b);
  m_heightSum->RenderSum(m_sumTarget, m_waveTarget, a, m_waveTarget, b);
  if (fxEngine* fx = g_pEngine->GetFxEngine()) fx->MakeNormalMap(m_normalTarget, m_sumTarget);
}

bool tcWaterModule::IsReflectionUnavailable() const {
  return !kgHasPixelShaders() || IsReducedWater() || !m_normalTarget || !m_normalTarget->GetTexture();
}

void tcWaterModule::RenderReflection() {
  if (!IsReflectionUnavailable()) UpdateWaveNormals();
}

// What is handed out is the wave normal map. The pointer is empty on the reduced path or when the
// target has no texture.
std::shared_ptr<kgTextureDx> tcWaterModule::GetReflectionTexture() const {
  if (IsReflectionUnavailable()) return {};
  return m_normalTarget->GetSharedTexture();
}

// With 0.5 left on the countdown and frames of 0.016, the rebuild comes on the 32nd call;
// m_bRebuildNow skips the wait. With neither pending, nothing is done.
void tcWaterModule::UpdateDepthAlpha(f32 dt) {
  // A burst of edits rebuilds once, a moment after the last.
  if (!(m_rebuildCountdown > 0.f) && !m_bRebuildNow) return;
  m_rebuildCountdown -= dt;
  if (m_rebuildCountdown <= 0.f || m_bRebuildNow) BuildDepthAlphaTexture();
}

// Ground at or above the level gives 0, ground below kDeepSample the full kDeepAlpha. In between,
// the fourth root makes alpha rise quickly near the shore: 15/16 of the way up from kDeepSample to
// the level, f is 1/16 and alpha is already half of kDeepAlpha. The division is defined because
// reaching it requires kDeepSample <= h < level.
u8 tcWaterModule::DepthAlpha(u16 h, u16 level) {
  if (h >= level) return 0;
  if (h < kDeepSample) return kDeepAlpha;
  const f64 f = 1.0 - static_cast<f64>(h - kDeepSample) / static_cast<f64>(level - kDeepSample);
  return static_cast<u8>(kDeepAlpha * std::sqrt(std::sqrt(f)));
}

void tcWaterModule::BuildDepthAlphaTexture() {
  // Both triggers are cleared before the early returns, so a missing terrain or texture control
  // does not cause a new attempt every frame.
  m_rebuildCountdown = 0.f;
  m_bRebuildNow = 0;
  ++m_depthAlphaBuilds;
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (!terrain || !textures) return;
  const u32 w = terrain->GetSize().Width, h = terrain->GetSize().Height;
  if (w == 0 || h == 0) return;
  D3DSURFACE_DESC desc{};
  IDirect3DTexture9* texture = m_depthAlpha ? m_depthAlpha->GetTexture() : nullptr;
  // The texture holds one texel per height sample, so it is made anew when the terrain's size has
  // changed and reused otherwise.
  if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width != w || desc.Height != h) {
    m_depthAlpha = textures->CreateDynamic(w, h, kgCT_A8R8G8B8, 1, false);
    texture = m_depthAlpha ? m_depthAlpha->GetTexture() : nullptr;
  }
  if (!texture) return;
  D3DLOCKED_RECT locked{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) return;
  const tcHeightMap* heights = HeightMap();
  // A height map smaller than the terrain is not read at all, which keeps GetRaw within its range;
  // every texel then uses the default fill.
  const bool fits = heights && heights->GetWidth() >= w && heights->GetHeight() >= h;
  for (u32 j = 0; j < h; ++j) {
    // Rows are stepped by the locked pitch, which may be larger than w * 4.
    u8* row = static_cast<u8*>(locked.pBits) + static_cast<size_t>(j) * static_cast<size_t>(locked.Pitch);
    for (u32 i = 0; i < w; ++i) {
      const u16 sample = fits ? heights->GetRaw(i, j) : tcHeightMap::kDefaultFill;
      row[i * 4 + 0] = row[i * 4 + 1] = row[i * 4 + 2] = 255;
      // In A8R8G8B8 the fourth byte in memory is alpha; the colour bytes stay white.
      row[i * 4 + 3] = DepthAlpha(sample, m_waterLevel);
    }
  }
  texture->UnlockRect(0);
}

// Builds the four corners anew from extents, water level and path. The declaration and the bytes
// copied below must agree in order and size: 24 bytes a vertex on the reduced path, 60 on the full
// one. If creation fails, m_surface stays null and m_vRender draws nothing.
void tcWaterModule::BuildSurface() {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  kgVertexCtrl* vc = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!terrain || !vc) return;
  if (m_surface) vc->Release(m_surface);
  m_surface.reset();
  const bool shader = !IsReducedWater();
  kgVBDeclaration declaration;
  declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
  if (shader) {
    declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0);
    declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0);
    declaration.Add(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
    declaration.Add(0, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
  }
  m_surface = vc->Create(4, D3DUSAGE_WRITEONLY, declaration, D3DPT_TRIANGLESTRIP);
  if (!m_surface) return;
  const f32 x = terrain->GetExtentX(), y = terrain->GetExtentY();
  const f32 z = static_cast<f32>(m_waterLevel) * 0.25f;
  // The wave texture repeats every 8 samples: a width of 192 gives u = 24.
  const f32 u = static_cast<f32>(terrain->GetSize().Width) / 8.f;
  const f32 v = static_cast<f32>(terrain->GetSize().Height) / 8.f;
  // Strip order; the shader water's texture coordinates beside each corner.
  const f32 corners[4][4] = {{0.f, y, 0.f, 0.f}, {0.f, 0.f, 0.f, v}, {x, y, u, 0.f}, {x, 0.f, u, v}};
  if (auto* out = static_cast<u8*>(m_surface->Lock(0, 4, 0))) {
    for (const auto& c : corners) {
      const f32 base[6] = {c[0], c[1], z, 0.f, 0.f, 1.f};
      std::memcpy(out, base, sizeof base);
      out += sizeof base;
      if (!shader) continue;
      // Tangent, binormal and texture coordinates. The binormal points to -y because v grows as y
      // falls, as the corners show.
      const f32 frame[8] = {1.f, 0.f, 0.f, 0.f, -1.f, 0.f, c[2], c[3]};
      const u32 colour = 0xFFFFFFFFu;
      std::memcpy(out, frame, sizeof frame);
      out += sizeof frame;
      std::memcpy(out, &colour, sizeof colour);
      out += sizeof colour;
    }
  }
  m_surface->Unlock();
}

void tcWaterModule::m_vRender() {
  if (!m_bIgnited || !g_pEngine || !m_pEffect || !m_surface) return;
  IDirect3DDevice9* device = g_pEngine->GetDevice();
  if (!device) return;
  kmMatrix4 identity;
  // The corners are already world positions, so the world matrix must be identity.
  g_pEngine->SetWorldMatrix(identity, true);
  const u32 passes = m_pEffect->Begin(nullptr);
  for (u32 i = 0; i < passes; ++i) {
    m_pEffect->ActivatePass(i);
    m_surface->SetStreamSource(0);
    device->SetVertexDeclaration(m_surface->GetD3DDeclaration());
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  }
  if (passes) m_pEffect->End();
  // The effect leaves its programs set; what is drawn next is not water.
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
  if (m_pShore) m_pShore->Render();
  // Both stages generated their coordinates: the next draws read their own.
  for (DWORD s = 0; s < 2; ++s) {
    device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
    device->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  }
}

// Writes the version, the shore part, two empty names and the water level. Loading also accepts
// versions 1 and 2, with the level alone, and 3 to 5, with two names before it. A damaged entry is
// logged and still returns true; only a null stream gives false.
bool tcWaterModule::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  u32 version = kVersion;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    stream->Serialize(&version, 4, 1);
    // A module without foam still writes the shore part (as "no mesh"), so
    // that every version-6 entry reads back.
    if (m_pShore) {
      m_pShore->Serialize(stream);
    } else {
      tcWaterShore none(false);
      none.Serialize(stream);
    }
    tcWaterWriteEmptyName(stream);
    tcWaterWriteEmptyName(stream);
    stream->Serialize(&m_waterLevel, 2, 1);
    return true;
  }
  if (stream->Serialize(&version, 4, 1) != 1) {
    KR_LOG(krLOG_FILE, "tcWaterModule : situation entry truncated");
    BuildSurface();
    return true;
  }
  bool ok = true;
  // Read into a local first, so a truncated entry leaves the present water level untouched.
  u16 level = m_waterLevel;
  switch (version) {
    case 1:
    case 2:
      ok = stream->Serialize(&level, 2, 1) == 1;
      break;
    case 3:
    case 4:
    case 5:
      if (version == 5 && m_pShore) m_pShore->Rebuild();
      ok = tcWaterSkipName(stream) && tcWaterSkipName(stream) && stream->Serialize(&level, 2, 1) == 1;
      break;
    case 6: {
      // The stored foam is taken only when the whole entry reads. An entry
      // written before the foam existed has no shore part: read it as such.
      const u32 start = stream->Tell();
      tcWaterShore stored(false);
      ok = stored.Serialize(stream) && tcWaterSkipName(stream) && tcWaterSkipName(stream) &&
           stream->Serialize(&level, 2, 1) == 1;
      if (ok) {
        if (m_pShore) m_pShore->TakeMesh(stored);
      } else if (stream->Seek(static_cast<i32>(start), SEEK_SET) >= 0) {
        ok = tcWaterSkipName(stream) && tcWaterSkipName(stream) && stream->Serialize(&level, 2, 1) == 1;
      }
      break;
    }
    default:
      KR_LOG(krLOG_FILE, "tcWaterModule : situation version %u unknown", version);
      ok = false;
      break;
  }
  if (ok) {
    m_waterLevel = level;
    m_bRebuildNow = 1;
  } else if (version >= 1 && version <= 6) {
    KR_LOG(krLOG_FILE, "tcWaterModule : situation entry truncated, water level kept");
  }
  // Runs after failures too; the quad then stands at the level that was kept.
  BuildSurface();
  return true;
}
