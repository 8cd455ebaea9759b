/*
 * Keeps one layer per carpet type, indexed by type number, and passes the module's calls on to
 * them: ignite builds them from the INI, render draws them and the situation is read or written
 * through them in turn. Ignite has to come first, since until then there are neither layers nor
 * decals and GetLayer gives null. A device listener owned by the module calls back into it when
 * the device is restored. A situation is loaded in two passes, the serialize call and then the
 * link call.
 */
#include "SectorController/secCarpetModule.h"

#include <cstdio>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleEvent.h"
#include "Graph3D/LowLevel/kgDeviceObjectListener.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "SectorController/secCarpetDecal.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

// The index in this table is the carpet type itself. Situations are written in index order and the
// functions below return type numbers as literals, so moving a row would send saved records to the
// wrong layer.
const secCarpetModule::TypeInfo secCarpetModule::kTypes[kLayerCount] = {
    {"CARPET_VINEYARD", 4, secCarpetLayer::kField},
    {"CARPET_ORCHARD", 4, secCarpetLayer::kField},
    {"CARPET_CATTLE", 4, secCarpetLayer::kField},
    {"CARPET_GROUND_ROAD", 3, secCarpetLayer::kRoadBump},
    {"CARPET_PAVED_ROAD", 3, secCarpetLayer::kRoadBump},
    {"CARPET_SHINY_PAVED_ROAD", 3, secCarpetLayer::kRoadBump},
    {"CARPET_GROUND_SQUARE", 3, secCarpetLayer::kRoadBump},
    {"CARPET_PAVED_SQUARE", 3, secCarpetLayer::kRoadBump},
    {"CARPET_SHINY_PAVED_SQUARE", 3, secCarpetLayer::kRoadBump},
    {"CARPET_DIRT_GROUND", 3, secCarpetLayer::kRoadBump},
    {"CARPET_OLD_PAVEMENT", 3, secCarpetLayer::kRoadBump},
    {"CARPET_SHINY_PAVING", 3, secCarpetLayer::kRoadBump},
    {"CARPET_WHEAT", 4, secCarpetLayer::kField},
    {"CARPET_MILITARY", 3, secCarpetLayer::kRoadBump},
    {"CARPET_EXTRA", 3, secCarpetLayer::kRoadBump},
};

namespace {

// The order in which ignite creates the layers.
constexpr u32 kCarpetCreationOrder[secCarpetModule::kLayerCount] = {3, 4, 5, 6, 7, 8, 12, 0, 1, 2, 9, 10, 11, 13, 14};
// Version 0 situations hold no record for type 6, and version 1 situations stop after type 12.
constexpr u32 kVersion0Skipped = 6;
constexpr u32 kVersion1Layers = 13;

bool IsFieldType(u32 type) { return secCarpetModule::kTypes[type].effectKind == secCarpetLayer::kField; }

// Handler of the ToggleWheatGrowth action, which therefore changes nothing here.
void NoWheatGrowth(const genEventArgs&, void*) {}

}  // namespace

// Device loss drops nothing the layers need: their streams are made again
// and refilled when the device comes back.
class secCarpetDeviceListener : public kgDeviceObjectListener {
 public:
  explicit secCarpetDeviceListener(secCarpetModule* module) : m_pModule(module) {}
  void InvalidateDeviceObjects() override {}
  // The simulation's territory display is not built: only the layers
  // rebuild.
  void RestoreDeviceObjects() override { m_pModule->RestoreBuffers(); }

 private:
  secCarpetModule* m_pModule;
};

secCarpetModule* GetSecCarpetModule() {
  secSectorController* sectors = GetSectorController();
  return sectors ? static_cast<secCarpetModule*>(sectors->GetModule(secSectorController::kCarpet)) : nullptr;
}

void ReadIniTexture(const char* section, u32 count, std::vector<krString>& names, const krString& fallback) {
  names.resize(count);
  for (u32 i = 1; i <= count; ++i) {
    char key[32];
    std::snprintf(key, sizeof(key), "Texture%u", i);
    krString value = fallback;
    if (wdGlobalIni && wdGlobalIni->GetString(section, key, fallback.GetText())) value = wdGlobalIni->GetCurrentValue();
    // The fallback arrives already looked up by ignite, so a value equal to it is taken as it
    // stands, with no second lookup and no failure in the log.
    if (std::strcmp(value.GetText(), fallback.GetText()) == 0) {
      names[i - 1] = fallback;
      continue;
    }
    const krString* found = g_pVirtualTable ? g_pVirtualTable->Lookup(value.GetText()) : nullptr;
    if (found) {
      names[i - 1] = *found;
    } else {
      KR_LOG(krLOG_FAILED, "ReadIniTexture: Texture%d not found : %s in section %s", static_cast<int>(i),
             value.GetText(), section);
      names[i - 1] = fallback;
    }
  }
}

secCarpetParameters ReadIniCarpetParameters(const char* section) {
  secCarpetParameters p;
  if (!wdGlobalIni) return p;
  p.Magnification1 = wdGlobalIni->GetInt(section, "Magnification1", 2);
  p.Magnification2 = wdGlobalIni->GetInt(section, "Magnification2", 2);
  p.SpecularLevel = wdGlobalIni->GetFloat(section, "SpecularLevel", 1.f);
  return p;
}

secCarpetModule::~secCarpetModule() {
  // The engine was given a plain pointer to the listener, so it is taken off the list before the
  // member is destroyed. After m_vKill the member is already null and this does nothing.
  if (m_pListener && g_pEngine) g_pEngine->RemoveDeviceListener(m_pListener.get());
  m_layers.clear();
}

void secCarpetModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  m_pListener = std::make_unique<secCarpetDeviceListener>(this);
  if (g_pEngine) g_pEngine->AddDeviceListener(m_pListener.get());
  m_layers.clear();
  // Every slot exists, still empty, before the first layer is made, so the creation order can fill
  // them by type: index 3 comes first and index 0 only eighth.
  m_layers.resize(kLayerCount);
  // Without the fallback in the data, a missing texture is no texture: the
  // effect draws untextured rather than read a path that does not exist.
  krString fallback;
  if (const krString* found = g_pVirtualTable ? g_pVirtualTable->Lookup(kFallbackTexture) : nullptr) fallback = *found;
  for (u32 type : kCarpetCreationOrder) {
    auto layer = std::make_unique<secCarpetLayer>();
    layer->SetCarpetType(type);
    std::vector<krString> textures;
    ReadIniTexture(kTypes[type].section, kTypes[type].textures, textures, fallback);
    layer->Init(kTypes[type].effectKind, textures, ReadIniCarpetParameters(kTypes[type].section));
    m_layers[type] = std::move(layer);
  }
  if (genModuleEvent* events = genGeneralController::GetModuleEvent())
    events->AddActionCallback("ToggleWheatGrowth", NoWheatGrowth, this);
  m_bCarpetRender = wdGlobalIni ? wdGlobalIni->GetBool("GRAPHICS", "CarpetRender", true) : true;
  m_pDecals = std::make_unique<secCarpetDecal>();
  m_pDecals->ReadIni();
}

void secCarpetModule::m_vKill() {
  // The layers are not touched by the kill; they go at the next ignite or with the module.
  if (m_pListener && g_pEngine) g_pEngine->RemoveDeviceListener(m_pListener.get());
  m_pListener.reset();
  if (m_pDecals) m_pDecals->Clear();
  m_pDecals.reset();
  wdModuleBase::m_vKill();
}

void secCarpetModule::m_vReset() {
  for (auto& layer : m_layers)
    if (layer) layer->Clear();
  if (m_pDecals) m_pDecals->Reset();
}

void secCarpetModule::m_vPrepareRender() {
  if (m_pDecals) m_pDecals->Process();
}

void secCarpetModule::m_vRender() {
  // The CarpetRender switch covers the layers only. Decals and the terrain's shadow pass are drawn
  // either way, the shadow pass last.
  if (m_bCarpetRender)
    for (auto& layer : m_layers)
      if (layer) layer->Render();
  if (m_pDecals) m_pDecals->Render();
  if (tcTerrainController* terrain = GetTerrainController()) terrain->DrawShadowPass();
}

bool secCarpetModule::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  const bool reading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  // A load empties the layers before it reads even the version, so a refused stream leaves them
  // empty instead of mixing two situations.
  if (reading)
    for (auto& layer : m_layers)
      if (layer) layer->Clear();
  if (stream->Serialize(&version, 4, 1) != 1) return false;
  std::vector<u32> types;
  switch (version) {
    // Version 3 puts the decals ahead of the layers and otherwise matches version 2, hence the
    // fall through. Saving takes this path too, because version starts as kVersion.
    case 3:
      if (!m_pDecals || !m_pDecals->SerializeSituation(stream)) return false;
      [[fallthrough]];
    case 2:
      for (u32 t = 0; t < kLayerCount; ++t) types.push_back(t);
      break;
    case 1:
      for (u32 t = 0; t < kVersion1Layers; ++t) types.push_back(t);
      break;
    case 0: {
      // Version 0 has one more word after the version number. It is read and dropped so that the
      // first layer starts at the right place; 14 layers follow, types 0 to 5 and 7 to 14.
      u32 ignored = 0;
      if (stream->Serialize(&ignored, 4, 1) != 1) return false;
      for (u32 t = 0; t < kLayerCount; ++t)
        if (t != kVersion0Skipped) types.push_back(t);
      break;
    }
    default:
      KR_LOG(wdLOG_EDITOR_WARNING, "Erreur de version dans secCarpetModule::m_bSerializeSituation");
      return false;
  }
  for (u32 t : types) {
    secCarpetLayer* layer = GetLayer(t);
    if (!layer || !layer->m_bSerializeSituation(stream)) {
      // A load stops whole: no layer keeps half an entry.
      if (reading)
        for (auto& l : m_layers)
          if (l) l->Clear();
      return false;
    }
  }
  return true;
}

bool secCarpetModule::m_bLinkSituation() {
  for (auto& layer : m_layers)
    if (layer) layer->LinkSituation();
  return true;
}

secCarpetLayer* secCarpetModule::GetLayer(u32 type) const {
  return type < m_layers.size() ? m_layers[type].get() : nullptr;
}

u32 secCarpetModule::GetCarpetTypeFromName(const krString& name) {
  struct Yard {
    const char* name;
    u32 type;
  };
  static const Yard kYards[] = {
      {"Dirt_Ground", 9}, {"Old_Pavement", 10}, {"Shiny_Paving", 11}, {"Military", 13}, {"Extra", 14}};
  // Case does not matter. A name outside the table gives type 9, the same as Dirt_Ground.
  for (const Yard& y : kYards)
    if (name.EqualsNoCase(y.name)) return y.type;
  return kDefaultYardType;
}

// Each result is a field row of kTypes: kind 1 gives 12, the wheat row, and a kind outside 1 to 3
// gives 0, the vineyard row.
u32 secCarpetModule::CarpetTypeOfFieldKind(u32 fieldKind) {
  switch (fieldKind) {
    case 1:
      return 12;
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return 0;
  }
}

// Field layers keep their own colours; the flag is set once the others have been recoloured.
void secCarpetModule::ShowMapOverlay() {
  for (u32 t = 0; t < m_layers.size(); ++t)
    if (m_layers[t] && !IsFieldType(t)) m_layers[t]->ApplyMapColours();
  m_bMapOverlay = true;
}

void secCarpetModule::RefreshHeightsInRect(const secCarpetRect& rect) {
  for (auto& layer : m_layers)
    if (layer) layer->RefreshHeightsInRect(rect);
}

void secCarpetModule::RestoreBuffers() {
  for (auto& layer : m_layers)
    if (layer) layer->RestoreBuffers();
}
