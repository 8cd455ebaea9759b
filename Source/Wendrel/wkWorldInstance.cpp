#include "Wendrel/wkWorldInstance.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "Core/krFileZipDir.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "Core/krStringUtf8.h"
#include "D3DX9/plD3DX9Tex.h"
#include "DisasterController/disDisasterController.h"
#include "EntityController/entBase.h"
#include "EntityController/entController.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entTroopHooks.h"
#include "EnvironmentController/envEnvironmentController.h"
#include "EnvironmentController/envSkyBox.h"
#include "EnvironmentController/envWeather.h"
#include "EnvironmentController/envWeatherModule.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Game/Profiler/proProfiler.h"
#include "GameModeController/GAMEKEYSHORTCUT_MODULE.h"
#include "GameModeController/gmoConstructionPanel.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GameModeController/gmoPannelManager.h"
#include "GameModeController/gmoStartGamePanel.h"
#include "GameModeController/gmoTechnoTreePanel.h"
#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genModuleProfiler.h"
#include "GeneralController/genModuleScenario.h"
#include "GeneralController/genModuleScript.h"
#include "GeneralController/genModuleSound.h"
#include "GeneralController/genScriptNatives.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Overlay/Loc/lcTextManager.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovw2ndViewportModule.h"
#include "OverlayWidgetController/ovwCursor.h"
#include "OverlayWidgetController/ovwLightmessageModule.h"
#include "OverlayWidgetController/ovwMinimapModule.h"
#include "OverlayWidgetController/ovwModuleConsole.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "OverlayWidgetController/ovwYesNoBoxModule.h"
#include "Plateform/PlateformUtil.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proPrototypeController.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simModulePathFinding.h"
#include "SimulationController/simSimulationController.h"
#include "SimulationController/simToolsServices.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"
#include "UnitController/uniSelectionModule.h"
#include "UnitController/uniSelectionWindowHooks.h"
#include "UnitController/uniShowInfo.h"
#include "UnitController/uniUnitController.h"
#include "User32/plUser32.h"

namespace {

// The live controllers, null outside ignite and kill.
struct Controllers {
  genGeneralController* general = nullptr;
  entController* entity = nullptr;
  ovwOverlayWidgetController* overlay = nullptr;
  tcTerrainController* terrain = nullptr;
  secSectorController* sector = nullptr;
  envEnvironmentController* environment = nullptr;
  gmoGameModeController* gameMode = nullptr;
  proPrototypeController* prototype = nullptr;
  uniUnitController* unit = nullptr;
  simSimulationController* simulation = nullptr;
  disDisasterController* disaster = nullptr;
};

Controllers& Live() {
  static Controllers controllers;
  return controllers;
}

constexpr const char* kVersionEntry = "v0.1.0.40";
constexpr const char* kSnapshotName = "game_snap";
constexpr u32 kSnapshotWidth = 320;
constexpr u32 kSnapshotHeight = 240;
// The largest texture the end of the loading screen sends to the device.
constexpr i32 kPreloadMaxSize = 2048;
constexpr u32 kMusicAfterLoad = 1002;

// A picture of 320 x 240 pixels, top row first, 32-bit ARGB.
typedef std::vector<u32> Snapshot;

// The back buffer scaled to the snapshot's size (each pixel takes the
// source pixel at its centre); empty without a device.
Snapshot CaptureBackBuffer() {
  Snapshot shot;
  IDirect3DDevice9* device = kgEngineDevice();
  IDirect3DSurface9* back = nullptr;
  if (!device || FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return shot;
  D3DSURFACE_DESC desc{};
  D3DLOCKED_RECT locked{};
  const bool readable = SUCCEEDED(back->GetDesc(&desc)) && desc.Width && desc.Height &&
                        (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8) &&
                        SUCCEEDED(back->LockRect(&locked, nullptr, D3DLOCK_READONLY));
  if (readable) {
    shot.resize(static_cast<size_t>(kSnapshotWidth) * kSnapshotHeight);
    const u8* bits = static_cast<const u8*>(locked.pBits);
    for (u32 y = 0; y < kSnapshotHeight; ++y) {
      const u64 sy = (static_cast<u64>(y) * 2 + 1) * desc.Height / (2 * kSnapshotHeight);
      const u32* row = reinterpret_cast<const u32*>(bits + sy * static_cast<u64>(locked.Pitch));
      for (u32 x = 0; x < kSnapshotWidth; ++x) {
        const u64 sx = (static_cast<u64>(x) * 2 + 1) * desc.Width / (2 * kSnapshotWidth);
        shot[static_cast<size_t>(y) * kSnapshotWidth + x] = row[sx];
      }
    }
    back->UnlockRect();
  }
  back->Release();
  return shot;
}

// The snapshot as a BMP file, through the image writer: the pixels go into a
// scratch surface of the device, which is written to memory. Empty when the
// device or the writer fails.
std::vector<u8> EncodeBmp(const Snapshot& shot) {
  std::vector<u8> bytes;
  IDirect3DDevice9* device = kgEngineDevice();
  IDirect3DSurface9* surface = nullptr;
  if (!device || shot.size() != static_cast<size_t>(kSnapshotWidth) * kSnapshotHeight ||
      FAILED(device->CreateOffscreenPlainSurface(kSnapshotWidth, kSnapshotHeight, D3DFMT_X8R8G8B8, D3DPOOL_SCRATCH,
                                                 &surface, nullptr)) ||
      !surface)
    return bytes;
  D3DLOCKED_RECT locked{};
  if (SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
    u8* bits = static_cast<u8*>(locked.pBits);
    for (u32 y = 0; y < kSnapshotHeight; ++y)
      std::memcpy(bits + y * static_cast<size_t>(locked.Pitch), shot.data() + static_cast<size_t>(y) * kSnapshotWidth,
                  kSnapshotWidth * sizeof(u32));
    surface->UnlockRect();
    ID3DXBuffer* file = nullptr;
    if (SUCCEEDED(D3DXSaveSurfaceToFileInMemory(&file, D3DXIFF_BMP, surface, nullptr, nullptr)) && file) {
      const u8* data = static_cast<const u8*>(file->GetBufferPointer());
      bytes.assign(data, data + file->GetBufferSize());
      file->Release();
    }
  }
  surface->Release();
  return bytes;
}

// The water follows the current weather's colour and mirrors its sky.
tcWaterEnvironment WaterEnvironment() {
  tcWaterEnvironment hooks;
  hooks.waterColour = [](f32 rgba[4]) {
    envEnvironmentController* environment = Live().environment;
    const envWeatherModule* weather = environment ? environment->GetWeatherModule() : nullptr;
    const envWeather* current = weather ? weather->GetCurrentWeather() : nullptr;
    if (!current) return false;
    const envColor& c = current->m_water.color;
    rgba[0] = c.r;
    rgba[1] = c.g;
    rgba[2] = c.b;
    rgba[3] = c.a;
    return true;
  };
  hooks.skyTexture = []() -> std::shared_ptr<kgTextureDx> {
    envEnvironmentController* environment = Live().environment;
    const envWeatherModule* weather = environment ? environment->GetWeatherModule() : nullptr;
    const envSkyBox* sky = weather ? weather->GetSkyBox() : nullptr;
    return sky ? sky->GetTexture(0) : nullptr;
  };
  return hooks;
}

// The key shortcuts act on the selection.
void FillKeyShortcutServices(const void* owner) {
  gmoKeyShortcutServices& services = gmoKeyShortcutServices::Get();
  services.selectedEntity.Set(owner, [] { return uniSelectionModule::GetSelectedEntity(); });
  services.refreshSelectionPanel.Set(owner, [] { uniSelectionModule::RefreshSelectionPanel(); });
}

// Selecting an entity closes the in-game panels' details and the
// technology tree and turns another entity's population view off; the
// selection window's tax buttons open the city panel.
void FillSelectionWindowHooks(const void* owner) {
  uniSelectionWindowHooks& hooks = uniSelectionWindowHooks::Get();
  hooks.hideInfoPanels.Set(owner, [] {
    if (gmoPannelManager* panels = gmoPannelManager::GetInstance()) panels->HideDetailPanels();
  });
  hooks.resetPopulationPanel.Set(owner, [] {
    if (gmoPannelManager* panels = gmoPannelManager::GetInstance()) panels->ResetPopulationPanel();
  });
  hooks.closeTechnoTree.Set(owner, [] {
    const gmoPannelManager* panels = gmoPannelManager::GetInstance();
    gmoTechnoTreePanel* tree = panels ? panels->GetTechnoTreePanel() : nullptr;
    if (tree && tree->IsShown()) tree->Close();
  });
  hooks.openCityPanel.Set(owner, [] {
    if (gmoPannelManager* panels = gmoPannelManager::GetInstance()) panels->PressCityButton();
  });
  // The game has started once the start-game box is gone.
  hooks.gameStarted.Set(owner, [] { return !gmoStartGamePanel::IsStartGameBoxPending(); });
  hooks.constructionCategory.Set(owner, [](const char* name) {
    const gmoConstructionPanel* panel = gmoConstructionPanel::GetInstance();
    return panel ? panel->CategoryOf(name) : -1;
  });
}

// The placement's question when it brings no text.
constexpr const char* kPosingQuestion = "POSINGWARNING_RESOURCETOBEDESTROYED";

// The placement pays from the city's purse and shows the widgets' texts.
void FillPosingServices(const void* owner) {
  entPosingServices& services = entPosingServices::Get();
  services.FillFromWorld(owner);
  services.selectedEntity.Set(owner, [] { return uniSelectionModule::GetSelectedEntity(); });
  // A floating icon (the red cross where troops cannot go) stays for its
  // parameter in milliseconds.
  services.showIcon.Set(owner, [](const char* model, const kmPnt3<float>& at, u32, f32, f32 milliseconds) {
    uniUnitController* unit = Live().unit;
    if (uniShowInfo* info = unit ? unit->GetShowInfo() : nullptr)
      info->CreateIcon(nullptr, at, model, milliseconds * 0.001f);
  });
  services.lookupText.Set(owner, [](const char* key, krStringBasic<unsigned short>& out) {
    const koWidgetManager* widgets = koWidgetManager::GetInstance();
    const lcTextManager* texts = widgets ? widgets->GetLocalisation() : nullptr;
    out.Truncate(0);
    if (texts) out.Append(texts->GetText(key));
  });
  // The question goes to the overlay's yes/no box, which pauses the game
  // until the player answers (answered no at once when the interface has
  // no box).
  services.askYesNo.Set(owner, [](const krStringBasic<unsigned short>& text, void (*yes)(), void (*no)()) {
    krWString message = text;
    if (message.IsEmpty()) {
      const koWidgetManager* widgets = koWidgetManager::GetInstance();
      const lcTextManager* texts = widgets ? widgets->GetLocalisation() : nullptr;
      if (texts) message = texts->GetText(kPosingQuestion);
    }
    return ovwYesNoBoxModule::SF_ShowYesNoBox_CPP(message, krString("OVW_YESNO_BOX_YES"), krString("OVW_YESNO_BOX_NO"),
                                                  yes, no);
  });
  // The placement's kind chooses the cursor's picture.
  services.setCursorKind.Set(owner, [](i32 kind) {
    ovwOverlayWidgetController* overlay = Live().overlay;
    if (ovwCursor* cursor = overlay ? overlay->GetCurrentCursor() : nullptr) cursor->SetCursor(kind);
  });
  // A building's influence shows over the map while it is placed, and the
  // map chosen before comes back afterwards.
  services.showInfluenceMap.Set(owner, [](const char* map) {
    if (simMapManagerModule* maps = simMapManagerModule::GetInstance()) maps->ShowTemporaryMap(map);
  });
  services.hideInfluenceMap.Set(owner, [] {
    if (simMapManagerModule* maps = simMapManagerModule::GetInstance()) maps->EndTemporaryMap();
  });
  // The access path of the building being placed runs down the road grid
  // to the nearest road; without the path-finding module every spot
  // reaches the roads.
  services.findPathToRoad.Set(owner, [](const kmPnt3<float>& from, std::vector<kmPnt3<float>>& path) {
    simModulePathFinding* paths = simModulePathFinding::GetInstance();
    simRoadLink* reached = nullptr;
    path.clear();
    return !paths || paths->FindPathToRoad(path, from, reached);
  });
  // The road grid measured from the roads, as far as the prototype's
  // longest access path (none or less: no limit): a placed building's
  // access road follows it.
  services.refreshRoadDistanceGrid.Set(owner, [](f32 maxDistanceToRoads) {
    if (simModulePathFinding* paths = simModulePathFinding::GetInstance())
      paths->UpdateRoadGrid(maxDistanceToRoads > 0.f ? maxDistanceToRoads : std::numeric_limits<f32>::max());
  });
}

// The floating icons load their scenes with the sectors' engine and hang
// under its scene root.
void FillIconScenes(bool fill) {
  uniIconScenes scenes;
  if (fill) {
    scenes.load = [](const char* scene, sgNode* into) {
      secGraphModule* graph = GetSecGraphModule();
      return graph && graph->BuildSceneInto(scene, into);
    };
    scenes.root = []() -> sgNode* {
      secGraphModule* graph = GetSecGraphModule();
      return graph ? graph->GetSceneRoot() : nullptr;
    };
    scenes.light = []() -> sgLight* {
      secGraphModule* graph = GetSecGraphModule();
      return graph ? graph->GetLightNode() : nullptr;
    };
  }
  uniShowInfo::SetIconScenes(std::move(scenes));
}

// The entity kinds' and the city's messages go to the adviser (an
// exhausted resource's, the houses' and the food's hints, the defence's).
void FillAdviserHooks(const void* owner) {
  entGameplayHooks& gameplay = entGameplayHooks::Get();
  gameplay.advisorMessage.Set(owner, ShowAdvisorPopupKey);
  gameplay.advisorMessageSim.Set(owner, ShowAdvisorMessageSim);
  entTroopHooks& troops = entTroopHooks::Get();
  troops.adviserDefense.Set(owner, ShowAdvisorMessageDefense);
  // The troops write their messages in UTF-8; the texts and the adviser's
  // boxes hold UTF-16.
  troops.localisedText.Set(owner, [](const char* key) {
    const koWidgetManager* widgets = koWidgetManager::GetInstance();
    const lcTextManager* texts = widgets ? widgets->GetLocalisation() : nullptr;
    const krString text = texts && key ? UnicodeToUtf8(texts->GetText(key)) : krString();
    return text.IsEmpty() ? std::string(key ? key : "") : std::string(text.GetText(), text.GetLength());
  });
  troops.adviser.Set(owner, [](const std::string& text, const char* picture, i32 showMs, i32 stayMs) {
    if (ovwLightmessageModule* adviser = ovwLightmessageModule::GetInstance())
      adviser->AddMessage(Utf8ToUnicode(text.c_str()), picture, showMs, stayMs);
  });
  simCityServices::Get().showAdvisor.Set(owner, [](const char* key, i32 showMs, i32 stayMs) {
    if (ovwLightmessageModule* adviser = ovwLightmessageModule::GetInstance())
      adviser->AddMessageByKey(key, ovwLightmessageModule::kPicture, showMs, stayMs);
  });
}

// A beaten general's loot: the message with the buildings' names and the
// population gained, then its food to the granaries and its gold to the
// treasury.
void GiveGeneralBonus(i32 gold, i32 food, const std::vector<entBase*>& buildings, i32 weight) {
  std::vector<krWString> names;
  for (const entBase* building : buildings) {
    const entPrototypeData* data = building ? building->GetPrototypeData() : nullptr;
    if (!data) continue;
    krWString& name = names.emplace_back();
    for (const char* c = data->name.GetText(); *c; ++c) name.AppendChar(static_cast<unsigned char>(*c));
  }
  if (ovwOverlayWidgetController* overlay = Live().overlay) overlay->ShowLootMessage(gold, food, names, weight);
  if (simCity* city = simCity::GetInstance()) {
    city->GiveFood(food);
    city->AddGold(static_cast<f32>(gold));
  }
}

// The simulation's trailer mode: its flag read by every display that stays
// quiet while filming, its interface hidden and restored by the game screens.
void FillTrailerMode(const void* owner) {
  const auto trailer = &simSimulationController::IsTrailerMode;
  uniShowInfo::SetTrailerModeQuery(trailer);
  SetTrailerModeQuery(trailer);
  ovwLightmessageModule::SetTrailerModeQuery(trailer);
  entTroopHooks::Get().trailerMode.Set(owner, trailer);
  genModuleScenario::SetTrailerSwitch([](bool on) {
    if (on)
      simSimulationController::TrailerOn();
    else
      simSimulationController::TrailerOff();
  });
  simCityServices::Get().trailerInterface.Set(owner, [](bool hidden) {
    uniUnitController* unit = Live().unit;
    if (uniShowInfo* info = unit ? unit->GetShowInfo() : nullptr) info->SetIconsVisible(!hidden);
    if (hidden)
      gmoInGameScreenModule::HideInGameInterface();
    else
      gmoInGameScreenModule::ShowInGameInterface();
  });
}

// The simulation's Tools commands and debug switches that reach the game
// screens' cheat, the scripts' enemy camps and the console.
void FillToolsServices(const void* owner) {
  simToolsServices& tools = simToolsServices::Get();
  tools.enableFreeTechnology.Set(owner, EnableFreeTechno);
  tools.showEnemyCamp.Set(owner, genFunctionsScript::ShowEnemyCamp);
  tools.consoleMessage.Set(owner, [](const char* text) { ovwModuleConsole::Printf("%s", text); });
}

// The generals show their battles in the second viewport.
void FillBattleView(const void* owner) {
  proGeneralServices& services = proGeneralServices::Get();
  services.showBattleView.Set(owner, [](const kmPnt3<float>& target) {
    if (ovw2ndViewportModule* view = ovw2ndViewportModule::GetInstance()) {
      view->SetTarget(target.x, target.y, target.z);
      view->SetVisible(1);
    }
  });
  services.hideBattleView.Set(owner, [] {
    if (ovw2ndViewportModule* view = ovw2ndViewportModule::GetInstance()) view->SetVisible(0);
  });
  // The chronometer box flashes the threatening generals on the minimap
  // and a click on one selects its camp.
  services.flashOnMinimap.Set(owner, [](const kmPnt3<float>& at, i32 id) {
    if (ovwMinimapModule* minimap = ovwMinimapModule::GetInstance()) minimap->AddFlash(at, id);
  });
  services.selectEntity.Set(owner, uniSelectionModule::SelectEntity);
  services.giveBonus.Set(owner, GiveGeneralBonus);
}

}  // namespace

genGeneralController* GetGeneralController() { return Live().general; }
proPrototypeController* GetPrototypeController() { return Live().prototype; }
uniUnitController* GetUnitController() { return Live().unit; }
simSimulationController* GetSimulationController() { return Live().simulation; }
envEnvironmentController* GetEnvironmentController() { return Live().environment; }
disDisasterController* GetDisasterController() { return Live().disaster; }
gmoGameModeController* GetGameModeController() { return Live().gameMode; }
entController* GetEntityController() { return Live().entity; }

wkWorldInstance::wkWorldInstance() : m_situationPath("../Data/Newlandscape.zip") {}

wkWorldInstance::~wkWorldInstance() = default;

void wkWorldInstance::Progress(u32 percent) {
  DrawLoadingProgress(percent);
  if (m_observer) m_observer("progress", nullptr, percent);
}

template <class Controller>
Controller* wkWorldInstance::Create(Controller*& slot, const char* timerName) {
  genModuleProfiler* timing = genGeneralController::GetModuleProfiler();
  const i32 raster = timing ? timing->CreateLoadingRaster(timerName) : 0;
  if (timing) timing->BeginLoadingRaster(raster);
  slot = KR_NEW(krMEMCAT_DEFAULT, Controller);
  if (slot) slot->m_vIgnite("");
  if (timing) timing->EndLoadingRaster(raster);
  return slot;
}

void wkWorldInstance::m_vIgnite() {
  wdWorldInstanceBase::m_vIgnite();
  Controllers& c = Live();
  c = Controllers();
  genModuleChrono::SetScreenStateSource(GetScreenState);
  genModuleScript::SetLoadingSavedGameSource(gmoInGameScreenModule::IsSavedGameLoad);
  secCutSceneScreenHooks cutScene;
  cutScene.setState = SetScreenState;
  cutScene.switchScreen = gmoGameModeController::SwitchScreen;
  cutScene.trailerOff = simSimulationController::TrailerOff;
  secCutSceneFX::SetScreenHooks(cutScene);
  // The natives, declared when the script module ignites with the general
  // controller.
  genScriptNatives::Add(RegisterScriptFunctions);
  c.general = KR_NEW(krMEMCAT_DEFAULT, genGeneralController);
  if (c.general) c.general->m_vIgnite("");
  Progress(15);
  Create(c.entity, "entController");
  Progress(25);
  Create(c.overlay, "ovwOverlayWidgetController");
  Progress(50);
  Create(c.terrain, "tcTerrainController");
  Progress(60);
  Create(c.sector, "secSectorController");
  Progress(65);
  Create(c.environment, "envEnvironmentController");
  tcWaterModule::SetEnvironment(WaterEnvironment());
  Progress(75);
  if (Create(c.gameMode, "gmoGameModeController")) gmoGameModeController::SwitchScreen();
  Create(c.prototype, "proPrototypeController");
  Progress(80);
  Create(c.unit, "uniUnitController");
  Create(c.simulation, "simSimulationController");
  Progress(85);
  Create(c.disaster, "disDisasterController");
  Progress(95);

  if (genModuleEvent* events = genGeneralController::GetModuleEvent()) events->LoadEventDefault();
  FillPosingServices(this);
  FillKeyShortcutServices(this);
  FillSelectionWindowHooks(this);
  FillAdviserHooks(this);
  FillBattleView(this);
  FillTrailerMode(this);
  FillToolsServices(this);
  FillIconScenes(true);

  if (genModuleProfiler* timing = genGeneralController::GetModuleProfiler()) {
    m_prepareRaster = timing->CreateRaster("Tous : PrepareRender", 0xFFFF0000);
    m_processRaster = timing->CreateRaster("Tous : Process", 0xFF0000FF);
    m_renderRaster = timing->CreateRaster("Tous : Render", 0xFFFF00FF);
  }
}

void wkWorldInstance::m_vPostIgnite() {
  wdWorldInstanceBase::m_vPostIgnite();
  if (ovwOverlayWidgetController* overlay = Live().overlay) overlay->GetWidgetManager().InstallClickGuards(nullptr);
}

void wkWorldInstance::m_vKill() {
  Controllers& c = Live();
  auto kill = [](auto*& controller) {
    if (!controller) return;
    controller->m_vKill();
    KR_DELETE(controller);
    controller = nullptr;
  };
  wdEmptyServicesOf(this);
  FillIconScenes(false);
  kill(c.gameMode);
  kill(c.disaster);
  kill(c.environment);
  kill(c.simulation);
  kill(c.prototype);
  kill(c.unit);
  kill(c.entity);
  kill(c.sector);
  kill(c.terrain);
  kill(c.overlay);
  kill(c.general);
  genScriptNatives::Remove(RegisterScriptFunctions);
  wdWorldInstanceBase::m_vKill();
}

void wkWorldInstance::Call(const char* pass, wdControllerBase* controller, void (wdControllerBase::*operation)()) {
  if (!controller) return;
  if (m_observer) m_observer(pass, controller, 0);
  (controller->*operation)();
}

void wkWorldInstance::m_vProcess() {
  const Controllers& c = Live();
  genModuleProfiler* timing = genGeneralController::GetModuleProfiler();
  if (timing) timing->BeginRaster(m_processRaster);
  for (wdControllerBase* controller :
       {static_cast<wdControllerBase*>(c.overlay), static_cast<wdControllerBase*>(c.general),
        static_cast<wdControllerBase*>(c.gameMode), static_cast<wdControllerBase*>(c.simulation),
        static_cast<wdControllerBase*>(c.terrain), static_cast<wdControllerBase*>(c.sector),
        static_cast<wdControllerBase*>(c.prototype), static_cast<wdControllerBase*>(c.unit),
        static_cast<wdControllerBase*>(c.environment), static_cast<wdControllerBase*>(c.entity),
        static_cast<wdControllerBase*>(c.disaster)})
    Call("process", controller, &wdControllerBase::m_vProcess);
  // The general controller may have gone with a controller's process.
  if ((timing = genGeneralController::GetModuleProfiler())) timing->EndRaster(m_processRaster);
}

void wkWorldInstance::m_vPrepareRenderAll() {
  const Controllers& c = Live();
  genModuleProfiler* timing = genGeneralController::GetModuleProfiler();
  if (timing) timing->BeginRaster(m_prepareRaster);
  if (kgHasPixelShaders()) {
    if (secGraphModule* graph = GetSecGraphModule()) graph->RenderShadowMap();
  }
  for (wdControllerBase* controller :
       {static_cast<wdControllerBase*>(c.general), static_cast<wdControllerBase*>(c.terrain),
        static_cast<wdControllerBase*>(c.sector), static_cast<wdControllerBase*>(c.prototype),
        static_cast<wdControllerBase*>(c.unit), static_cast<wdControllerBase*>(c.simulation),
        static_cast<wdControllerBase*>(c.entity), static_cast<wdControllerBase*>(c.environment),
        static_cast<wdControllerBase*>(c.disaster), static_cast<wdControllerBase*>(c.gameMode),
        static_cast<wdControllerBase*>(c.overlay)})
    Call("prepare", controller, &wdControllerBase::m_vPrepareRender);
  if ((timing = genGeneralController::GetModuleProfiler())) timing->EndRaster(m_prepareRaster);
}

void wkWorldInstance::m_vPrepareRenderObsolete() {
  KR_LOG(-1, "[wkWorldInstance] m_vPrepareRenderObsolete must not be called any more: use m_vPrepareRenderAll");
  wdWorldInstanceBase::m_vPrepareRender();
}

void wkWorldInstance::m_vRender() {
  if (IsWorldHidden()) return;
  const Controllers& c = Live();
  genModuleProfiler* timing = genGeneralController::GetModuleProfiler();
  if (timing) timing->BeginRaster(m_renderRaster);
  envWeatherModule* weather = c.environment ? c.environment->GetWeatherModule() : nullptr;
  if (weather) weather->ApplyEnvironment();
  Call("render", c.terrain, &wdControllerBase::m_vRender);
  Call("render", c.prototype, &wdControllerBase::m_vRender);
  Call("render", c.sector, &wdControllerBase::m_vRender);
  if (c.prototype) c.prototype->m_vRenderPuppetShadows();
  if (c.terrain) c.terrain->RenderSecondPass();
  for (wdControllerBase* controller :
       {static_cast<wdControllerBase*>(c.unit), static_cast<wdControllerBase*>(c.simulation),
        static_cast<wdControllerBase*>(c.gameMode), static_cast<wdControllerBase*>(c.entity),
        static_cast<wdControllerBase*>(c.disaster), static_cast<wdControllerBase*>(c.general)}) {
    // The general controller's render shows the frame's rasters and resets
    // them: the render raster ends before it.
    if (controller && controller == c.general && timing) timing->EndRaster(m_renderRaster);
    Call("render", controller, &wdControllerBase::m_vRender);
  }
  if (weather) weather->EndEnvironment();
  if (proProjectileManager* projectiles = proProjectileManager::GetInstance()) projectiles->Render();
  if (secCutSceneFX* cutScene = secCutSceneFX::GetInstance()) cutScene->Render();
}

void wkWorldInstance::m_vReset() {
  const Controllers& c = Live();
  for (wdControllerBase* controller :
       {static_cast<wdControllerBase*>(c.terrain), static_cast<wdControllerBase*>(c.entity),
        static_cast<wdControllerBase*>(c.overlay), static_cast<wdControllerBase*>(c.sector),
        static_cast<wdControllerBase*>(c.environment), static_cast<wdControllerBase*>(c.prototype),
        static_cast<wdControllerBase*>(c.unit), static_cast<wdControllerBase*>(c.simulation),
        static_cast<wdControllerBase*>(c.disaster)})
    Call("reset", controller, &wdControllerBase::m_vReset);
}

namespace {

// The engine's textures and resources no frame uses any more.
void ReleaseUnusedEngineResources() {
  if (!g_pEngine) return;
  if (kgTextureCtrl* textures = g_pEngine->GetTextureCtrl()) textures->ReleaseUnused();
  g_pEngine->ReleaseUnusedResources();
}

// The city's links to its buildings, food and roads, after its entities
// changed wholesale.
void RefreshCityLinks() {
  simCity* city = simCity::GetInstance();
  if (!city) return;
  // The Info menu's city-update switch is not built: the buildings are
  // refreshed every time.
  city->RefreshBuildings();
  city->RecountTotals();
  city->UpdateFoodBonusLinks();
  city->UpdateRoadConnection();
}

}  // namespace

void wkWorldInstance::ResetGameWorld() {
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) sound->ClearAllSounds();
  m_vReset();
  ReleaseUnusedEngineResources();
  uniUnitController* unit = Live().unit;
  if (uniShowInfo* info = unit ? unit->GetShowInfo() : nullptr) info->m_vReset();
  RefreshCityLinks();
}

// ---- situations ---------------------------------------------------------------------

bool wkWorldInstance::m_bLoadSituation(krFileZipDir* archive) {
  proProfiler::Start();
  proProfiler::Step();
  genModuleSound* sound = genGeneralController::GetModuleSound();
  if (sound) {
    sound->ClearAllSounds();
    sound->SetSoundActive(0);
  }
  SetWorldHidden(true);
  m_vReset();
  const bool result = wdWorldInstanceBase::m_bLoadSituation(archive);
  ReleaseUnusedEngineResources();
  if (sound) {
    sound->PlayMusicCategory(kMusicAfterLoad);
    sound->SetSoundActive(1);
  }
  RefreshCityLinks();
  proProfiler::Stop();
  proProfiler::Step();
  return result;
}

bool wkWorldInstance::m_bSaveSituation(krFileZipDir* archive) {
  // The version entry is empty: it comes from memory, so no file is left
  // in the working folder.
  krStreamBin empty;
  const bool versionWritten = archive && archive->AddFileUndated(kVersionEntry, &empty, 0, false);

  Snapshot shot;
  if (m_situationPath.GetLength() && g_pEngine) {
    g_pEngine->BeginFrame();
    // The sector scene renderer has no scene yet: the picture is the back
    // buffer as it stands.
    shot = CaptureBackBuffer();
    g_pEngine->EndFrame();
  }

  const bool result = wdWorldInstanceBase::m_bSaveSituation(archive);
  wdSaveReport extra;
  ++(versionWritten ? extra.m_entriesWritten : extra.m_writeFailures);
  if (m_situationPath.GetLength()) {
    if (AddSnapshotFile(archive, shot)) {
      ++extra.m_entriesWritten;
    } else {
      ++extra.m_writeFailures;
    }
  }
  m_saveReport.Add(extra);
  return result;
}

bool wkWorldInstance::AddSnapshotFile(krFileZipDir* archive, const std::vector<u32>& shot) {
  if (!archive || shot.empty()) return false;
  // Straight from memory into the archive: no file is written beside the
  // situation, so a link of that name there is neither followed nor removed.
  const std::vector<u8> bytes = EncodeBmp(shot);
  if (bytes.empty()) return false;
  krStreamBin picture;
  if (!picture.SetData(bytes.data(), static_cast<u32>(bytes.size()))) return false;
  krString name(kSnapshotName);
  name.AppendText(".bmp");
  return archive->AddFileUndated(name.GetText(), &picture, picture.GetSize(), false);
}

// ---- the loading screen ---------------------------------------------------------------

void wkWorldInstance::DrawSplash() {
  SetCursor(nullptr);
  if (ovwOverlayWidgetController* overlay = Live().overlay) {
    if (koWidget* backdrop = overlay->GetWidgetManager().FindWidget("SAUVEGARDE_ECRAN_BLACK", nullptr))
      backdrop->SetBackColor(0, 0, 0, 255);
  }
  // Centred on an 800 x 600 screen (unsigned: a smaller screen puts it out
  // of sight).
  const u32 x = (g_nScreenWidth - 800) / 2;
  const u32 y = (g_nScreenHeight - 600) / 2;
  fwkFrameWnd::CopySplashToBackBuffer(static_cast<i32>(x), static_cast<i32>(y));
}

void wkWorldInstance::RedrawLoadingScreen(bool preloadTextures) {
  ovwOverlayWidgetController* overlay = Live().overlay;
  // Redrawn only over an in-game box (the campaign start screen is not built).
  if (!overlay || NoInGameBoxShown() || !g_pEngine) return;
  g_pEngine->ClearBackground();
  g_pEngine->ClearZBuffer(1.f);
  if (preloadTextures) {
    // The loaded textures go to the device now rather than in the first
    // frames of play; the drawing is cleared away again.
    dispDev* cache = g_pEngine->GetStateCache();
    if (cache && !cache->IsSceneOpen()) cache->BeginScene();
    g_pEngine->PreloadTextures(kPreloadMaxSize, kPreloadMaxSize, false);
    if (cache && cache->IsSceneOpen()) cache->EndScene();
    g_pEngine->ClearBackground();
    g_pEngine->ClearZBuffer(1.f);
  }
  if (fwkFrameWnd::GetSplashImage()) DrawSplash();
  overlay->m_vPrepareRender();
  g_pEngine->Present(nullptr, nullptr, nullptr);
}

void wkWorldInstance::m_vRefreshLoadingScreen() { RedrawLoadingScreen(false); }

void wkWorldInstance::m_vEndLoadingScreen() { RedrawLoadingScreen(true); }

void wkWorldInstance::m_vAfterLoadingScreen() {
  if (!IsSituationJustLoaded()) return;
  if (fwkFrameWnd::GetSplashImage()) DrawSplash();
  SetSituationJustLoaded(false);
}
