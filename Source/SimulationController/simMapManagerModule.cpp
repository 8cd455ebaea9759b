/*
 * Builds simulation maps from configuration sections and puts one at a time on the terrain overlay
 * and the ground carpets. The name-keyed container owns the maps; the displayed and temporary
 * pointers just point into it, so they are cleared before the maps are destroyed. To show a map,
 * the code recomputes it, marks it dirty and lets RefreshDisplay paint it into one shared image;
 * the same call runs from m_vProcess and skips a clean map. A temporary map takes precedence and
 * leaves the saved mode and image alone, so that EndTemporaryMap can bring them back.
 */
#include "SimulationController/simMapManagerModule.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "Core/krCharClass.h"
#include "Core/krINI.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cVirtualTable.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleEvent.h"
#include "SectorController/secCarpetModule.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simRecordIO.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

namespace {

constexpr const char* kDefaultSection = "MAP_DEFAULT";
constexpr const char* kImageMap = "MAP_FOOD";
constexpr i32 kDefaultColourMin = 64;

// A colour list of at least three numbers (red, green, blue[, alpha]) as a
// 0xAARRGGBB word; fallback when the list is shorter.
u32 ReadColour(krINI& ini, const char* section, const char* key, u32 fallback) {
  krIntList list;
  if (ini.GetIntList(section, key, list) < 3 || list.size() < 3) return fallback;
  const u32 alpha = list.size() > 3 ? static_cast<u32>(list[3]) & 0xFFu : 0xFFu;
  // Each component keeps its low byte, and a missing alpha counts as opaque: 255, 128, 0 gives
  // 0xFFFF8000. An entry of 256 wraps to 0 rather than saturating.
  return alpha << 24 | (static_cast<u32>(list[0]) & 0xFFu) << 16 | (static_cast<u32>(list[1]) & 0xFFu) << 8 |
         (static_cast<u32>(list[2]) & 0xFFu);
}

tcTerrainShaderModule* TerrainShader() {
  tcTerrainController* terrain = tcTerrainController::GetInstance();
  return terrain ? terrain->GetShaderModule() : nullptr;
}

void HideTerrainOverlay() {
  if (tcTerrainShaderModule* shader = TerrainShader()) shader->SetOverlayVisible(false);
}

void ShowTerrainOverlay(const kgImageClass& image) {
  if (tcTerrainShaderModule* shader = TerrainShader()) shader->SetOverlayImage(image);
}

void CarpetMapOverlay(bool on) {
  secCarpetModule* carpets = GetSecCarpetModule();
  if (!carpets) return;
  if (on) {
    carpets->SetMapOverlay(true);
    carpets->ShowMapOverlay();
  } else {
    carpets->SetMapOverlay(false);
  }
}

}  // namespace

// Orders names by their folded characters; a name that is a prefix of another comes first. Names
// that differ by case alone compare equal, so "map_food" finds "MAP_FOOD", and two such sections
// share one entry in m_maps.
bool simMapManagerModule::NoCase::operator()(const std::string& a, const std::string& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const u32 x = krFoldCase(a[i]), y = krFoldCase(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

simMapManagerModule::simMapManagerModule(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this) {
  // A shown map is rebuilt by the city of the game, when there is one.
  m_recomputeMap = [](i32 id) {
    // The city is looked up at each call, so it may come into being after this module. A map
    // without a configured ID carries -1, which must not reach the unsigned kind.
    if (simCity* city = simCity::GetInstance(); city && id >= 0) city->RecomputeMapOfKind(static_cast<u32>(id));
  };
}

simMapManagerModule::~simMapManagerModule() { ClearMaps(); }

namespace {

constexpr i32 kSelectMapActions = 10;

// The ID is a template argument, so the callback needs no user data and is registered with a null
// pointer.
template <i32 kId>
void OnSelectRessourceMap(const genEventArgs&, void*) {
  if (simMapManagerModule* maps = simMapManagerModule::GetInstance()) maps->SelectByID(kId);
}

template <i32... kIds>
constexpr std::array<genEventCallback, sizeof...(kIds)> SelectMapCallbacks(std::integer_sequence<i32, kIds...>) {
  // The sequence 0 to 9 expands in order, so the array index is the map ID: entry 3 selects ID 3.
  return {&OnSelectRessourceMap<kIds>...};
}

}  // namespace

void simMapManagerModule::RegisterDebugInput() {
  if (genModuleEvent* events = genGeneralController::GetModuleEvent()) {
    static constexpr auto kCallbacks = SelectMapCallbacks(std::make_integer_sequence<i32, kSelectMapActions>());
    char action[32];
    for (i32 id = 0; id < kSelectMapActions; ++id) {
      std::snprintf(action, sizeof(action), "SelectRessourceMap%d", id);
      // Registration runs at each ignition; an action already known is left in place instead of
      // being added twice.
      if (events->FindCallback(action) < 0) events->AddActionCallback(action, kCallbacks[id], nullptr);
    }
  }
  krInstruction* decoder = krInstruction::Instance();
  if (!decoder) return;
  // Text that is no number becomes 0 through atoi and so selects ID 0. SelectByID just moves the
  // displayed pointer: unlike ShowMap it neither recomputes the map nor marks it dirty.
  decoder->Register({"NumMapSim",
                     [](krStringArray& words) {
                       simMapManagerModule* maps = GetInstance();
                       if (!maps) return;
                       if (words.size() < 2)
                         maps->ShowMap("");
                       else
                         maps->SelectByID(std::atoi(words[1].GetText()));
                     },
                     0, krINSTRUCTION_NO_MAXIMUM, "Selects the simulation map of an ID : NumMapSim id"});
  decoder->Register({"MapSim",
                     [](krStringArray& words) {
                       if (simMapManagerModule* maps = GetInstance())
                         maps->ShowMap(words.size() < 2 ? "" : words[1].GetText());
                     },
                     0, krINSTRUCTION_NO_MAXIMUM, "Shows the simulation map of a name : MapSim name"});
}

void simMapManagerModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  RegisterDebugInput();
  m_pDisplayed = m_pTemporary = nullptr;
  m_pOtherImage = nullptr;
  krINI ini;
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(kConfig) : nullptr;
  const bool read = path && ini.Load(path->GetText(), true);
  if (!read) KR_LOG(krLOG_WARNING_FILE, "[simMapManagerModule] \"%s\" not read: no simulation map", kConfig);
  // A null configuration still goes through LoadMaps, so that the maps of an earlier ignition are
  // dropped and the alpha limits return to their defaults.
  LoadMaps(read ? &ini : nullptr);
  HideTerrainOverlay();
  CarpetMapOverlay(false);
}

void simMapManagerModule::m_vKill() {
  ClearMaps();
  wdModuleBase::m_vKill();
}

void simMapManagerModule::LoadMaps(krINI* ini) {
  ClearMaps();
  m_colorMinForMap = m_colorMinForRoad = kDefaultColourMin;
  m_sectionCount = 0;
  if (ini) {
    m_sectionCount = ini->GetSectionCount();
    // Alphas outside a byte have no meaning: they are brought within one.
    m_colorMinForMap = std::clamp(ini->GetInt(kDefaultSection, "ColorMinForMap", kDefaultColourMin), 0, 223);
    m_colorMinForRoad = std::clamp(ini->GetInt(kDefaultSection, "ColorMinForRoad", kDefaultColourMin), 0, 223);
    // These two serve as fallbacks for sections that set no colour of their own, so they are read
    // before the loop.
    const u32 positive = ReadColour(*ini, kDefaultSection, "Color", 0);
    const u32 negative = ReadColour(*ini, kDefaultSection, "ColorNegativ", 0);
    for (u32 i = 0; i < m_sectionCount; ++i) {
      const char* section = ini->GetSectionName(i);
      // A nameless section makes no map but stays in m_sectionCount, so that count can exceed
      // GetMapCount.
      if (!section || !*section) continue;
      auto map = std::make_unique<simRawSimulationMap>();
      map->Init(ini->GetFloat(section, "SizeCell", kDefaultCellSize), ReadColour(*ini, section, "Color", positive),
                ReadColour(*ini, section, "ColorNegativ", negative));
      map->m_name = section;
      map->m_id = ini->GetInt(section, "ID", -1);
      map->m_bRenderByRoad = ini->GetBool(section, "RenderByRoad", false);
      map->m_bRenderByMap = ini->GetBool(section, "RenderByMap", true);
      map->m_bRenderByCarpet = ini->GetBool(section, "RenderByCarpet", true);
      if (map->m_bRenderByRoad && map->m_bRenderByMap) map->CreateCopyGrid();
      // Assigning by name replaces an earlier map of the same name, case ignored: the last section
      // wins.
      m_maps[section] = std::move(map);
    }
  }
  if (const simRawSimulationMap* food = FindByName(kImageMap)) ResizeImage(food->GetWidth(), food->GetHeight());
}

void simMapManagerModule::ClearMaps() {
  m_pDisplayed = m_pTemporary = nullptr;
  m_maps.clear();
}

simRawSimulationMap* simMapManagerModule::FindByName(const char* name) const {
  if (!name) return nullptr;
  auto it = m_maps.find(name);
  return it == m_maps.end() ? nullptr : it->second.get();
}

simRawSimulationMap* simMapManagerModule::FindByID(i32 id) const {
  // The walk is in name order, so of two maps sharing an ID the first name wins. Asking for -1
  // matches a map whose section gives no ID.
  for (const auto& [name, map] : m_maps)
    if (map->m_id == id) return map.get();
  return nullptr;
}

void simMapManagerModule::ShowMap(const char* name) {
  m_pDisplayed = FindByName(name);
  // An unknown name has already cleared the displayed pointer; the overlay on the terrain and the
  // mode stay as they were.
  if (!m_pDisplayed) return;
  if (m_recomputeMap) m_recomputeMap(m_pDisplayed->m_id);
  m_pDisplayed->SetDirty();
  // Mode 0 leaves SetOverlayMode before its null-image test, which would otherwise call HideMap
  // and clear the pointer just set.
  SetOverlayMode(simOVERLAY_MAPS, nullptr);
  RefreshDisplay();
}

void simMapManagerModule::ShowTemporaryMap(const char* name) {
  m_pTemporary = FindByName(name);
  if (!m_pTemporary) return;
  if (m_recomputeMap) m_recomputeMap(m_pTemporary->m_id);
  m_pTemporary->SetDirty();
  m_forcedMode = simOVERLAY_MAPS;
  RefreshDisplay();
}

void simMapManagerModule::EndTemporaryMap() {
  if (!m_pTemporary) return;
  m_pTemporary = nullptr;
  // The temporary map no longer answers for mode 0.
  m_forcedMode = -1;
  if (m_pOtherImage || m_pDisplayed) {
    // The shared image still holds the temporary map, so the displayed one must be painted again
    // even if its values did not change.
    if (m_pDisplayed) m_pDisplayed->SetDirty();
    // With mode 1 and its image saved, this puts that image back and RefreshDisplay returns at
    // once; with mode 0 it restores the mode and RefreshDisplay paints the map.
    SetOverlayMode(m_overlayMode, m_pOtherImage);
    RefreshDisplay();
  } else {
    HideMap();
  }
}

void simMapManagerModule::SetOverlayMode(i32 mode, const kgImageClass* image) {
  m_overlayMode = mode;
  m_bOverlayShown = true;
  // The pointer is kept for EndTemporaryMap, so the caller's image must outlive its time on show.
  m_pOtherImage = image;
  m_forcedMode = -1;
  if (mode == simOVERLAY_MAPS) return;
  if (!image) return HideMap();
  CarpetMapOverlay(false);
  ShowTerrainOverlay(*image);
}

void simMapManagerModule::HideMap() {
  m_bOverlayShown = false;
  HideTerrainOverlay();
  CarpetMapOverlay(false);
  m_pDisplayed = nullptr;
  m_pOtherImage = nullptr;
}

bool simMapManagerModule::IsOverlayMode(i32 mode) const {
  if (m_forcedMode == -1) return mode == m_overlayMode && m_bOverlayShown;
  return mode == m_forcedMode;
}

void simMapManagerModule::RefreshDisplay() {
  if (!m_pTemporary && (!m_pDisplayed || !IsOverlayMode(simOVERLAY_MAPS))) return;
  simRawSimulationMap* m = m_pTemporary ? m_pTemporary : m_pDisplayed;
  if (!m->m_bDirty) return;
  ResizeImage(m->GetWidth(), m->GetHeight());
  // ResizeImage frees the image for a map without cells, so there may be no buffer to paint.
  if (m_image.GetData() && m->GetWidth() > 0) m->FillColourImage(m_image.GetData(), m_colorMinForMap);
  if (m->m_bRenderByMap)
    ShowTerrainOverlay(m_image);
  else
    HideTerrainOverlay();
  CarpetMapOverlay(m->m_bRenderByRoad || m->m_bRenderByCarpet);
  // From here the per-frame call returns early until the map is marked dirty again.
  m->m_bDirty = false;
}

void simMapManagerModule::RefreshShownMap() {
  if (!m_pTemporary && (!m_pDisplayed || !IsOverlayMode(simOVERLAY_MAPS))) return;
  simRawSimulationMap* shown = GetDisplayedMap();
  if (m_recomputeMap) m_recomputeMap(shown->m_id);
  shown->SetDirty();
  RefreshDisplay();
}

void simMapManagerModule::ResizeImage(i32 width, i32 height) {
  if (m_image.GetColorType() == kgCT_A8R8G8B8 && m_image.GetWidth() == width && m_image.GetHeight() == height) return;
  if (width <= 0 || height <= 0) {
    m_image.Free();
    return;
  }
  m_image.Create({width, height}, kgCT_A8R8G8B8);
}

bool simMapManagerModule::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  u32 version = kVersion;
  if (!krStreamMove(stream, version)) return false;
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) {
    // The entry carries the version alone, not the maps' values, so loading resizes the maps
    // instead of reading them.
    for (auto& [name, map] : m_maps) map->Resize();
    m_pTemporary = nullptr;
    m_pOtherImage = nullptr;
  }
  return true;
}
