/*
 * Builds and keeps what the terrain is drawn from: the layers of a texture set, a weight and mix
 * map for each soil layer, and the patches cut from the height map. m_vIgnite makes them and
 * FinishIgnite then builds the patches' layers, while ResetTerrain makes them again for another
 * set or a loaded situation. m_texturingMode decides whether BuildAllPatchLayers computes the
 * weights or takes the maps as they stand. Soil layers come first in m_layers, so one index serves
 * a layer and its maps. Edits refresh just the patches they touch.
 */
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

#include <algorithm>
#include <cmath>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/Shader/shdFXShadow.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainEffects.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"

namespace {

// The position is the 0-based ground kind, and the name begins the ini sections: kind 1 reads
// POOR0, POOR1 and so on, and MINIMAP_POOR. The special layers' kinds follow from 7, so a new name
// here would collide with them.
constexpr const char* kGroundNames[] = {"DRY", "POOR", "RICH", "ROCK", "RIVER", "SWAMP", "HUMUS"};
constexpr u32 kGroundKinds = 7;
constexpr i32 kPoorKind = 1;
// The horizontal distance between samples when normals are computed. It is fixed and does not
// follow the terrain's CellSize.
constexpr f32 kNormalSpacing = 800.f;
constexpr u32 kAlphaMask = 0xFF000000;

}  // namespace

tcTerrainShaderModule::tcTerrainShaderModule(tcTerrainController* controller)
    : wdModuleBase(controller), m_pTerrain(controller) {}

// Repeats part of m_vKill, for a module destroyed without it.
tcTerrainShaderModule::~tcTerrainShaderModule() {
  DestroyPatches();
  DeleteEffects();
}

// May be null, without an options module or without a frustum in it.
const kmFrustum* tcTerrainShaderModule::GetCullingFrustum() {
  const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  return options ? options->Frustum : nullptr;
}

// The order matters: the layers must be loaded before the weight maps are made, one pair for each
// soil layer, and the size must be copied before BuildPatches divides it. The terrain module must
// already hold its height map, or no patches are made.
void tcTerrainShaderModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  // In this mode BuildAllPatchLayers computes no weights, so FinishIgnite builds the patches from
  // the maps as ClearWeightMaps filled them.
  m_texturingMode = tcTEXTURING_IGNITING;
  m_wireFrame = 0;
  m_textureSet = wdGlobalIni ? wdGlobalIni->GetInt("TERRAIN_SETS", "DefaultSet", 0) : 0;
  LoadTextureSet();
  for (i32 dx = -2; dx <= 2; ++dx)
    for (i32 dy = -2; dy <= 2; ++dy) {
      // A 5 by 5 table falling from 255 at the centre (index 12) to 0 at the corners, whose
      // distance is the square root of 8. One step aside, dx = 1 and dy = 0 at index 17, gives (1
      // - 1 / 2.83) * 255, stored as 164. The maximum below guards the cast against a rounding
      // result under 0.
      const f32 f = (1.f - std::sqrt(static_cast<f32>(dx * dx + dy * dy)) / std::sqrt(8.f)) * 255.f;
      m_falloff[static_cast<u32>((dx + 2) * 5 + (dy + 2))] = static_cast<u8>(std::max(0.f, f));
    }
  m_declPositionNormal.Clear();
  m_declPositionNormal.AddElement(0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0);
  m_declPositionNormal.AddElement(0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0);
  m_declColour.Clear();
  m_declColour.AddElement(0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0);
  // Stream 0 has the layout of m_declPositionNormal and stream 1 that of m_declColour, so a change
  // to either must be made here too.
  m_declTerrain.Clear();
  m_declTerrain.AddElement(0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0);
  m_declTerrain.AddElement(0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0);
  m_declTerrain.AddElement(1, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0);
  m_width = m_pTerrain->GetSize().Width;
  m_height = m_pTerrain->GetSize().Height;
  BuildPatches();
  m_weightMaps.clear();
  for (u32 i = 0; i < GetSoilLayerCount(); ++i) m_weightMaps.push_back(std::make_unique<tcWeightMapPair>());
  AllocateWeightMaps();
  ClearWeightMaps();
  m_soilMinimapDirty = 1;
  CreateEffects();
}

void tcTerrainShaderModule::m_vKill() {
  m_layers.clear();
  DestroyPatches();
  m_weightMaps.clear();
  DeleteEffects();
  wdModuleBase::m_vKill();
}

// Takes over the terrain's current size and hands out what the caller asks for; each pointer may
// be null. The patch counts are whole divisions, so a remainder narrower than a patch gets none.
void tcTerrainShaderModule::SF_InitResetTerrain(f32* cellSize, f32* heightScale, u32* patchesX, u32* patchesY) {
  const tcTerrainSize& size = m_pTerrain->GetSize();
  m_width = size.Width;
  m_height = size.Height;
  if (cellSize) *cellSize = size.CellSize;
  if (heightScale) *heightScale = size.HeightScale;
  if (patchesX) *patchesX = m_width / tcTerrainPatch::kSize;
  if (patchesY) *patchesY = m_height / tcTerrainPatch::kSize;
}

void tcTerrainShaderModule::LoadTextureSet() {
  // The cast turns a negative set into a huge number, so -1 ends up at the last set just like one
  // that is too high.
  if (static_cast<u32>(m_textureSet) > kSetCount - 1) m_textureSet = static_cast<i32>(kSetCount - 1);
  char key[16];
  std::snprintf(key, sizeof(key), "Set%d", m_textureSet);
  krString name;
  if (wdGlobalIni && wdGlobalIni->GetString("TERRAIN_SETS", key, "")) name = wdGlobalIni->GetCurrentValue();
  const krString* path = g_pVirtualTable && !name.IsEmpty() ? g_pVirtualTable->Lookup(name.GetText()) : nullptr;
  if (!path) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainShaderModule] texture set %d <%s> not found: the layers are kept",
           m_textureSet, name.GetText());
    return;
  }
  // The old layers go only once the new set's path is known. Layer count and order may differ from
  // here on, so weight maps and patches have to be made again, as ResetTerrain does.
  m_layers.clear();
  krINI ini;
  if (!ini.Load(path->GetText()))
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainShaderModule] texture set <%s> cannot be read", path->GetText());
  char section[32];
  for (u32 g = 0; g < kGroundKinds; ++g)
    for (u32 p = 0; p < kMaxPairs; ++p) {
      std::snprintf(section, sizeof(section), "%s%u", kGroundNames[g], p);
      // The pairs of a ground kind are contiguous: the first gap ends it.
      if (!ini.HasOwnSection(section)) break;
      auto layer = std::make_unique<tcTerrainSoilShader>();
      layer->SetGroundKind(static_cast<i32>(g), static_cast<i32>(p));
      layer->Load(ini, section);
      m_layers.push_back(std::move(layer));
    }
  auto add = [this](std::unique_ptr<tcTerrainShaderBase> layer, i32 groundKind) {
    layer->SetGroundKind(groundKind, 0);
    m_layers.push_back(std::move(layer));
  };
  // The special layers must come after every soil layer: weight maps are made for the soil layers
  // alone and share their indices.
  add(std::make_unique<tcTerrainShadowShader>(), tcSHADOW_GROUND_KIND);
  add(std::make_unique<tcTerrainInfluenceShader>(), tcINFLUENCE_GROUND_KIND);
  add(std::make_unique<tcTerrainTerritoryShader>(), tcTERRITORY_GROUND_KIND);
  m_minimapColours.assign(kGroundKinds, 0);
  for (u32 g = 0; g < kGroundKinds; ++g) {
    std::snprintf(section, sizeof(section), "MINIMAP_%s", kGroundNames[g]);
    // The alpha is forced to opaque, whatever the ini gives.
    m_minimapColours[g] = ini.GetColor(section, "Color") | kAlphaMask;
  }
  m_resourceColour = ini.GetColor("MINIMAP_RESOURCE", "Color") | kAlphaMask;
}

// Rebuilds everything that depends on the texture set or the map's size. The new maps must have
// their full size before the stream is read into them, and the patches are built last, from the
// final layers, weights and size. A null stream means the weights are computed from the soil map.
void tcTerrainShaderModule::ResetTerrain(krStreamIO* stream) {
  LoadTextureSet();
  m_weightMaps.clear();
  for (u32 i = 0; i < GetSoilLayerCount(); ++i) m_weightMaps.push_back(std::make_unique<tcWeightMapPair>());
  AllocateWeightMaps();
  // When the weights are read, the mode stays at the caller's tcTEXTURING_LOADING and
  // BuildAllPatchLayers keeps them. Otherwise normal mode makes it compute them, which also
  // overwrites maps that were only partly read.
  if (!stream || !SerializeWeightMaps(stream)) m_texturingMode = tcTEXTURING_NORMAL;
  DestroyPatches();
  // Called just to refresh m_width and m_height, which BuildPatches divides into patches.
  SF_InitResetTerrain(nullptr, nullptr, nullptr, nullptr);
  BuildPatches();
  BuildAllPatchLayers();
  m_soilMinimapDirty = 1;
  InvalidateEntityMinimap();
  // The forests and the trees' composite texture follow the terrain's set.
  if (tcBrushModule* brushes = m_pTerrain->GetBrushModule()) brushes->SetForestSet(m_textureSet);
  if (const wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance())
    world->GetHooks().Run(wdWorldHook::TreeTextureSet);
}

// A null set chooses set 0, not the current one.
void tcTerrainShaderModule::RebuildTerrain(const i32* set) {
  m_textureSet = set ? *set : 0;
  ResetTerrain(nullptr);
}

void tcTerrainShaderModule::BuildAllPatchLayers() {
  if (m_texturingMode == tcTEXTURING_NORMAL) {
    // The bounds are inclusive, unlike the half-open rectangles of the minimap.
    const i32 maxX = static_cast<i32>(m_width) - 1;
    const i32 maxY = static_cast<i32>(m_height) - 1;
    for (u32 i = 0; i < GetLayerCount(); ++i)
      if (m_layers[i]->GetKind() == tcLAYER_SOIL) tcComputeLayerWeights(*this, i, 0, 0, maxX, maxY);
  }
  // Raised only while the patches build their layers, after the weights of the whole map are
  // settled.
  m_bWeightsMade = 1;
  for (auto& patch : m_patches) patch->BuildLayers();
  m_bWeightsMade = 0;
}

// Ends the igniting stage. The layers are built before the mode changes, so the cleared maps are
// used as they are; later rebuilds in normal mode compute the weights.
bool tcTerrainShaderModule::FinishIgnite() {
  BuildAllPatchLayers();
  m_texturingMode = tcTEXTURING_NORMAL;
  return true;
}

void tcTerrainShaderModule::BuildPatches() {
  const tcTerrainModule* ground = m_pTerrain->GetTerrainModule();
  const tcHeightMap* heights = ground ? ground->GetHeightMap() : nullptr;
  if (!heights) return;
  const u32 px = m_width / tcTerrainPatch::kSize;
  const u32 py = m_height / tcTerrainPatch::kSize;
  const i32 size = static_cast<i32>(tcTerrainPatch::kSize);
  for (u32 l = 0; l < py; ++l)
    for (u32 k = 0; k < px; ++k) {
      auto patch = std::make_unique<tcTerrainPatch>(this);
      // Each patch takes one extra column and row, shared with its neighbour so that no gap opens
      // between them. The last ones have no neighbour and take none: with 4 patches across, the
      // first 3 are size + 1 samples wide and the fourth is size, which keeps it inside the map.
      patch->Build(*heights, static_cast<i32>(k) * size, static_cast<i32>(l) * size, k + 1 == px ? size : size + 1,
                   l + 1 == py ? size : size + 1);
      m_patches.push_back(std::move(patch));
    }
}

void tcTerrainShaderModule::DestroyPatches() { m_patches.clear(); }

void tcTerrainShaderModule::AllocateWeightMaps() {
  // One byte for each sample; the cast comes before the product so that it is not cut to 32 bits
  // where size_t is wider.
  const std::size_t bytes = static_cast<std::size_t>(m_pTerrain->GetSize().Width) * m_pTerrain->GetSize().Height;
  for (auto& pair : m_weightMaps) {
    pair->MixMap.resize(bytes);
    pair->WeightMap.resize(bytes);
    // Shrinking to 0 elements alone would keep the memory, so it is asked back explicitly.
    if (bytes == 0) {
      pair->MixMap.shrink_to_fit();
      pair->WeightMap.shrink_to_fit();
    }
  }
}

// The starting state is the first POOR layer at full weight over the whole map and every other
// soil layer at 0. Mix maps start at 0 for that layer; for the others at 255 with pixel shaders
// and 0 without.
void tcTerrainShaderModule::ClearWeightMaps() {
  const bool shaders = kgHasPixelShaders();
  for (u32 i = 0; i < m_weightMaps.size() && i < m_layers.size(); ++i) {
    tcWeightMapPair& pair = *m_weightMaps[i];
    const bool poor0 = m_layers[i]->GetGroundKind() == kPoorKind && m_layers[i]->GetPair() == 0;
    std::fill(pair.WeightMap.begin(), pair.WeightMap.end(), poor0 ? 255 : 0);
    std::fill(pair.MixMap.begin(), pair.MixMap.end(), poor0 || !shaders ? 0 : 255);
  }
}

tcWeightMapPair* tcTerrainShaderModule::GetWeightMaps(u32 layerIndex) const {
  // Only soil layers have maps: any other index answers none.
  return layerIndex < m_weightMaps.size() ? m_weightMaps[layerIndex].get() : nullptr;
}

u32 tcTerrainShaderModule::CountLayersOfKind(i32 groundKind) const {
  return static_cast<u32>(std::count_if(m_layers.begin(), m_layers.end(),
                                        [groundKind](const auto& l) { return l->GetGroundKind() == groundKind; }));
}

void tcTerrainShaderModule::CollectLayersOfKind(u8 groundCode, std::vector<tcTerrainShaderBase*>& out) const {
  // Ground codes count from 1: code 2 collects kind 1, POOR. Code 0 becomes 10, a kind that no
  // layer has, so nothing is collected.
  const i32 kind = groundCode == 0 ? 10 : groundCode - 1;
  for (const auto& layer : m_layers)
    if (layer->GetGroundKind() == kind) out.push_back(layer.get());
}

// Soil types count from 1, so type 0 matches nothing. Matches are appended and out is not cleared.
// The downcast relies on tcLAYER_SOIL being carried only by the soil shaders that LoadTextureSet
// adds.
void tcTerrainShaderModule::GetTextureSetsOfSoil(i32 soilType, std::vector<tcTerrainSoilShader*>& out) const {
  for (const auto& layer : m_layers)
    if (layer->GetKind() == tcLAYER_SOIL && layer->GetGroundKind() == soilType - 1)
      out.push_back(static_cast<tcTerrainSoilShader*>(layer.get()));
}

void tcTerrainShaderModule::ComputeVertexNormal(const u16* samples, f32 heightScale, u32 x, u32 y,
                                                kmPnt3<f32>& normal) const {
  const u32 w = m_width, h = m_height;
  // y runs against the sample rows: with h = 256, y = 0 reads row 255. The row above in y is
  // therefore r + 1 on the other side of the count, and the edge tests below are made on y.
  const u32 r = h - y - 1;
  auto at = [&](u32 col, u32 row) {
    return static_cast<f32>(samples[static_cast<std::size_t>(row) * w + col]) * heightScale;
  };
  const f32 c = at(x, r);
  // A neighbour beyond the map takes the centre's own height. This keeps the index inside the
  // samples and treats the ground as level past the edge.
  const f32 up = y == 0 ? c : at(x, r + 1);
  const f32 left = x == 0 ? c : at(x - 1, r);
  const f32 down = y == h - 1 ? c : at(x, r - 1);
  const f32 right = x == w - 1 ? c : at(x + 1, r);
  const kmPnt3<f32> a(0.f, kNormalSpacing, up - c), b(-kNormalSpacing, 0.f, left - c);
  const kmPnt3<f32> cc(0.f, -kNormalSpacing, down - c), e(kNormalSpacing, 0.f, right - c);
  auto cross = [](const kmPnt3<f32>& p, const kmPnt3<f32>& q) {
    return kmPnt3<f32>(p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x);
  };
  // The four neighbours are taken in turn around the centre, so every cross product has z = 800 *
  // 800, whatever the heights, and the normal points up. Level ground gives (0, 0, 1); ground
  // rising 800 per step towards larger x gives about (-0.707, 0, 0.707).
  const kmPnt3<f32> ab = cross(a, b), bc = cross(b, cc), ce = cross(cc, e), ea = cross(e, a);
  const kmPnt3<f32> sum((ab.x + bc.x + ce.x + ea.x) * 0.25f, (ab.y + bc.y + ce.y + ea.y) * 0.25f,
                        (ab.z + bc.z + ce.z + ea.z) * 0.25f);
  const f32 length = sum.Length();
  normal = length > 0.f ? sum * (1.f / length) : kmPnt3<f32>(0.f, 0.f, 1.f);
}

// Tests every patch, however small the rectangle, and calls f on those it touches.
template <class F>
void tcTerrainShaderModule::ForTouchedPatches(i32 minX, i32 minY, i32 maxX, i32 maxY, F&& f) {
  for (auto& patch : m_patches)
    if (patch->Touches(minX, minY, maxX, maxY)) f(*patch);
}

void tcTerrainShaderModule::RebuildPatchesIn(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  ForTouchedPatches(minX, minY, maxX, maxY, [&](tcTerrainPatch& p) {
    p.RefreshHeights(minX, minY, maxX, maxY);
    // Marked inside the callback, so a rectangle that touches no patch does not cause a repaint of
    // the minimap.
    m_soilMinimapDirty = 1;
  });
}

void tcTerrainShaderModule::RefreshPatchLayersIn(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  ForTouchedPatches(minX, minY, maxX, maxY, [&](tcTerrainPatch& p) {
    p.RefreshTextures(minX, minY, maxX, maxY);
    m_soilMinimapDirty = 1;
  });
}

// Does the same patch work as RefreshPatchLayersIn but leaves the soil minimap alone, which is
// painted from heights and draw kinds.
void tcTerrainShaderModule::RefreshPatchVariantsIn(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  ForTouchedPatches(minX, minY, maxX, maxY, [&](tcTerrainPatch& p) { p.RefreshTextures(minX, minY, maxX, maxY); });
}

// The rectangle only selects the patches; each one selected refreshes its territory whole.
void tcTerrainShaderModule::RefreshTerritoryIn(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  ForTouchedPatches(minX, minY, maxX, maxY, [](tcTerrainPatch& p) { p.RefreshTerritory(); });
}

void tcTerrainShaderModule::RefreshTerritory() {
  RefreshTerritoryIn(0, 0, static_cast<i32>(m_width) - 1, static_cast<i32>(m_height) - 1);
}

// A set out of range is ignored here, while LoadTextureSet would move it to the last one. The menu
// flag is lowered before the rebuild, and the weights are computed again from the soil map.
void tcTerrainShaderModule::OnSetMenu(u32 set) {
  if (set >= kSetCount) return;
  m_setMenuFlags[set] = 0;
  const i32 chosen = static_cast<i32>(set);
  RebuildTerrain(&chosen);
}

// The block holds a version, the pixel shader flag, the pair count, the ground kind and pair of
// each layer, and then each layer's weight map followed by its mix map. When loading, false tells
// ResetTerrain to compute the weights itself, so a block that does not fit costs only time.
bool tcTerrainShaderModule::SerializeWeightMaps(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  // ClearWeightMaps fills the mix maps differently with and without pixel shaders, so a block is
  // taken only when its flag equals this device's.
  const u8 presentFlag = kgHasPixelShaders() ? 1 : 0;
  const u64 bytes = static_cast<u64>(m_pTerrain->GetSize().Width) * m_pTerrain->GetSize().Height;
  if (!loading) {
    u32 version = kWeightBlockVersion;
    u8 flag = presentFlag;
    u32 count = GetWeightMapCount();
    bool ok = stream->Serialize(&version, 4, 1) == 1 && stream->Serialize(&flag, 1, 1) == 1 &&
              stream->Serialize(&count, 4, 1) == 1;
    // All the kinds are written ahead of the maps, so that loading can compare them before it
    // touches a map.
    for (u32 i = 0; ok && i < count; ++i) {
      i32 kind[2] = {m_layers[i]->GetGroundKind(), m_layers[i]->GetPair()};
      ok = stream->Serialize(kind, 4, 2) == 2;
    }
    for (u32 i = 0; ok && i < count; ++i)
      ok = tcSerializeBytes(stream, m_weightMaps[i]->WeightMap.data(), m_weightMaps[i]->WeightMap.size()) &&
           tcSerializeBytes(stream, m_weightMaps[i]->MixMap.data(), m_weightMaps[i]->MixMap.size());
    return ok;
  }
  u32 version = 0;
  // Version 0 has no flag byte and counts as written with pixel shaders.
  u8 flag = 1;
  u32 count = 0;
  if (stream->Serialize(&version, 4, 1) != 1) return false;
  if (version >= 1 && stream->Serialize(&flag, 1, 1) != 1) return false;
  if (stream->Serialize(&count, 4, 1) != 1) return false;
  // The count comes from the file: every pair it announces must be there
  // (its kinds and both maps) before anything is read into the maps.
  const u64 pairBytes = 8 + 2 * bytes;
  // A pair takes 8 bytes of kinds and two maps: 131080 bytes for a map of 256 by 256. The test
  // must precede the vector below, which is sized from the count.
  if (!krStreamHolds(stream, static_cast<u64>(count) * pairBytes)) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainShaderModule] weight block of %u pairs does not fit the entry: refused",
           count);
    return false;
  }
  std::vector<i32> kinds(static_cast<std::size_t>(count) * 2);
  if (count && stream->Serialize(kinds.data(), 4, count * 2) != count * 2) return false;
  // Flag, count and each layer's kind and pair must agree in order, because the maps are matched
  // to layers by index alone.
  bool match = flag == presentFlag && count == GetWeightMapCount();
  for (u32 i = 0; match && i < count; ++i)
    match = kinds[2 * i] == m_layers[i]->GetGroundKind() && kinds[2 * i + 1] == m_layers[i]->GetPair();
  if (!match) {
    // Skipped whole, so the rest of the entry stays in step; the weights
    // are recomputed from the soil map.
    const u64 end = stream->Tell() + 2 * bytes * count;
    // Seek takes a signed 32-bit position, so an end beyond that range is not sought.
    if (end <= 0x7FFFFFFFu) stream->Seek(static_cast<i32>(end), 0);
    return false;
  }
  // Reads into the maps at their present size, so AllocateWeightMaps must have run for the current
  // terrain.
  for (u32 i = 0; i < count; ++i)
    if (!tcSerializeBytes(stream, m_weightMaps[i]->WeightMap.data(), bytes) ||
        !tcSerializeBytes(stream, m_weightMaps[i]->MixMap.data(), bytes))
      return false;
  return true;
}

// The entry is a version, the texture set and the weight block. When loading, an entry that ends
// before the set is known changes nothing and still counts as read; otherwise the whole terrain is
// reset, even if the set is the same.
bool tcTerrainShaderModule::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    u32 version = kVersion;
    i32 set = m_textureSet;
    return stream->Serialize(&version, 4, 1) == 1 && stream->Serialize(&set, 4, 1) == 1 && SerializeWeightMaps(stream);
  }
  u32 version = 0;
  if (stream->Serialize(&version, 4, 1) != 1) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainShaderModule] empty entry: the terrain keeps its set");
    return true;
  }
  i32 set = m_textureSet;
  // Version 1 has no set number, so the current set is used.
  if (version >= 2 && stream->Serialize(&set, 4, 1) != 1) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainShaderModule] truncated entry: the terrain keeps its set");
    return true;
  }
  m_textureSet = set;
  // Must be set before the reset, or weights read from the stream would be computed over.
  m_texturingMode = tcTEXTURING_LOADING;
  // Only version 4 and later carry a weight block; older entries have their weights computed from
  // the soil map.
  ResetTerrain(version >= 4 ? stream : nullptr);
  if (version == 2) {
    // A version 2 entry goes on with a fixed number of unused bytes for each patch. They are
    // counted from m_patches, so this has to wait until the reset has rebuilt the patches for the
    // current size.
    const u64 obsolete = static_cast<u64>(kObsoletePatchBytes) * m_patches.size();
    if (krStreamHolds(stream, obsolete))
      stream->Seek(static_cast<i32>(stream->Tell() + obsolete), 0);
    else
      KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainShaderModule] truncated patch data of a version 2 entry");
  }
  // Back to normal, so the next rebuild computes its weights even when this entry supplied them.
  m_texturingMode = tcTEXTURING_NORMAL;
  return true;
}
