/*
 * Makes, drives and destroys the seven simulation modules held in m_modules, whose enum places set
 * the order of every loop but the kill. m_vIgnite fills the array, ignites the modules, then makes
 * their profiler rasters and publishes callbacks: grid computations in simMapServices and, for a
 * registered controller, hooks in the world. The later calls walk the same array and skip null
 * places, so they do no module work before ignition or after the kill. Hooks and tool commands
 * capture nothing; they look up the city, the maps or the path finding at each call instead of
 * keeping a pointer to them.
 */
#include "SimulationController/simSimulationController.h"

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "FrameworkBase/tbmTabManager.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genModuleProfiler.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityFunc.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simHistoric.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simMapServices.h"
#include "SimulationController/simModulePathFinding.h"
#include "SimulationController/simModuleRoad.h"
#include "SimulationController/simSurfaceModule.h"
#include "SimulationController/simTerritoryModule.h"
#include "SimulationController/simTerritoryServices.h"
#include "SimulationController/simTimeModule.h"
#include "SimulationController/simToolsServices.h"

namespace {

constexpr const char* kEditorPage = "Sim";
constexpr const char* kDebugSection = "DEBUG_GLOBAL";
constexpr u32 kRasterColour = 0xFFFFFFFF;
// The editor's enemy soldiers, placed on the ground as an entity.
constexpr i32 kEntityPlacement = 2;
constexpr const char* kEnemySoldiers = "Soldiers_enemy";

// The places of the modules in the order every loop follows.
enum : u32 { kMapManager, kRoad, kSurface, kTime, kPathFinding, kHistoric, kTerritory };
// The order of the kill.
constexpr u32 kKillOrder[simSimulationController::kModuleCount] = {kSurface,     kRoad,     kTime,     kMapManager,
                                                                   kPathFinding, kHistoric, kTerritory};

}  // namespace

simSimulationController::simSimulationController() = default;

// After m_vKill the places are already null, so this second pass does nothing; it matters for a
// controller destroyed without a kill.
simSimulationController::~simSimulationController() { DestroyModules(); }

void simSimulationController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  // The page the modules add their editor pages to.
  tbmTabManager::AddTab(kEditorPage);
  // The first place stands for the whole array, since all seven are made and cleared together. A
  // repeated ignite therefore keeps the modules and ignites them again, while one after
  // DestroyModules makes new ones.
  if (!m_modules[kMapManager]) {
    // Each module must go into the place of its own type: m_bPostIgnite casts by place without
    // checking, and the render loop leaves out the history by its place.
    m_modules[kMapManager] = KR_NEW(krMEMCAT_DEFAULT, simMapManagerModule, this);
    m_modules[kRoad] = KR_NEW(krMEMCAT_DEFAULT, simModuleRoad, this);
    m_modules[kSurface] = KR_NEW(krMEMCAT_DEFAULT, simSurfaceModule, this);
    m_modules[kTime] = KR_NEW(krMEMCAT_DEFAULT, simTimeModule, this);
    m_modules[kPathFinding] = KR_NEW(krMEMCAT_DEFAULT, simModulePathFinding, this);
    m_modules[kHistoric] = KR_NEW(krMEMCAT_DEFAULT, simHistoric, this);
    m_modules[kTerritory] = KR_NEW(krMEMCAT_DEFAULT, simTerritoryModule, this);
  }
  // This loop starts only when all seven modules are constructed, so no module is ignited while a
  // later one is still missing.
  for (wdModuleBase* module : m_modules)
    if (module) module->m_vIgnite(name);
  // This has to follow the creation above, because a raster is made from the module object itself
  // and an empty place gets none.
  IgniteEditorAndDebug();
  // FillWorldHooks uses the world instance without testing it, so it is reached only by a
  // registered controller.
  if (IsRegistered()) FillWorldHooks();
  FillGridServices();
}

void simSimulationController::IgniteEditorAndDebug() {
  // Without a profiler the raster handles keep their initial 0. Timed asks for the profiler again
  // before it uses a handle.
  if (genModuleProfiler* profiler = genGeneralController::GetModuleProfiler()) {
    // The phase number indexes both this table and m_rasters, so the names must stay in the order
    // of RasterPhase.
    constexpr const char* kPhases[kRasterPhaseCount] = {"Process", "Render", "Draw"};
    for (u32 phase = 0; phase < kRasterPhaseCount; ++phase)
      for (u32 index = 0; index < kModuleCount; ++index)
        if (m_modules[index])
          m_rasters[phase][index] = profiler->CreateModuleRaster(kPhases[phase], *m_modules[index], kRasterColour);
  }
  // A missing key counts as on. Without the ini object both switches keep the value they had,
  // which is on at program start.
  if (wdGlobalIni) {
    s_bProcessFire = wdGlobalIni->GetBool(kDebugSection, "ProcessFire", true) ? 1 : 0;
    s_bProcessRiver = wdGlobalIni->GetBool(kDebugSection, "ProcessRiver", true) ? 1 : 0;
  }
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  // A negative answer means the action has no callback yet. The test keeps a repeated ignite from
  // adding a second one, which would flip the switches twice for one press and so leave them where
  // they were.
  if (events && events->FindCallback(kFireRiverAction) < 0)
    events->AddActionCallback(
        kFireRiverAction, [](const genEventArgs&, void*) { ToggleFireRiverProcess(); }, nullptr);
}

void simSimulationController::ToggleFireRiverProcess() {
  // Only the fire switch decides. With fire on and river off, the first call turns both off and
  // the next turns both on, so the two agree after any toggle.
  const u8 on = s_bProcessFire ? 0 : 1;
  s_bProcessFire = s_bProcessRiver = on;
  simToolsServices::Get().consoleMessage(on ? "Fire and River Process activated"
                                            : "Fire and River Process deactivated");
}

template <class Op>
void simSimulationController::Timed(RasterPhase phase, Op op) {
  // The profiler is fetched once for the whole loop, so each BeginRaster has its EndRaster on the
  // same object. Without one the operation still runs on each module, only untimed.
  genModuleProfiler* profiler = genGeneralController::GetModuleProfiler();
  for (u32 index = 0; index < kModuleCount; ++index) {
    if (!m_modules[index]) continue;
    if (profiler) profiler->BeginRaster(m_rasters[phase][index]);
    op(*m_modules[index]);
    if (profiler) profiler->EndRaster(m_rasters[phase][index]);
  }
}

bool simSimulationController::m_bPostIgnite() {
  bool ok = true;
  // The call stands to the left of "&& ok" on purpose: written the other way round, a failure here
  // would short-circuit and the roads and territories would never be asked. One false still makes
  // the final answer false.
  if (auto* history = static_cast<simHistoric*>(m_modules[kHistoric])) ok = history->m_bPostIgnite() && ok;
  if (auto* road = static_cast<simModuleRoad*>(m_modules[kRoad])) ok = road->m_bPostIgnite() && ok;
  if (auto* territory = static_cast<simTerritoryModule*>(m_modules[kTerritory])) ok = territory->m_bPostIgnite() && ok;
  return ok;
}

// The declared size must match the entries. One too many does not compile, but one too few leaves
// a last entry with null text and a null function. The lambdas have to stay without captures to
// convert to the plain function pointer in ToolsCommand.
const simSimulationController::ToolsCommand simSimulationController::kToolsCommands[kToolsCommandCount] = {
    {"PLAYER_CONNECT_ALL", [] { simToolsServices::Get().setPlayerConstructionsActive(true); }},
    {"PLAYER_DISCONNECT_ALL", [] { simToolsServices::Get().setPlayerConstructionsActive(false); }},
    {"Reset_sim_historic",
     [] {
       if (simHistoric* history = simHistoric::GetInstance()) history->m_vReset();
     }},
    {"Reload City.ini",
     [] {
       if (simCity* city = simCity::GetInstance()) city->GetParams()->Load();
     }},
    {"AddMoney_100000", [] { simCity::ChangeGold(kCheatGold); }},
    {"AddMoneyTechnoFood", AddMoneyTechnoFood},
    {"AddFood_500", AddCheatFood},
    {"ShowMapInvasion", [] { simMapServices::Get().toggleInvasionMap(); }},
    {"Reset Enemys", [] { simToolsServices::Get().releaseWaitingEnemies(); }},
    {"ShowDebugInfo", [] { simTerritoryServices::Get().toggleDebugInfo(); }},
    {"RestoreOriginalParamaters", [] { simToolsServices::Get().restoreHitPoints(); }},
    {"Cheat Construction", [] { simToolsServices::Get().toggleInstantConstruction(); }},
    {"AddTroopsToMouse", [] { simToolsServices::Get().troopsToMouse(simTroopCheat::kBowmen); }},
    {"AddTroopsToMouse_Enemy", [] { simToolsServices::Get().troopsToMouse(simTroopCheat::kEnemies); }},
    {"AddTroopsToMouse_Cavalry", [] { simToolsServices::Get().troopsToMouse(simTroopCheat::kCavalry); }},
    {"AddTroopsToMouse_EnemyToGround",
     [] { simTerritoryServices::Get().startPosing(kEntityPlacement, 0, kEnemySoldiers); }},
    {"Mode Editor Troops ON", [] { simToolsServices::Get().setEditorTroopsMode(true); }},
    {"Mode Editor Troops OFF", [] { simToolsServices::Get().setEditorTroopsMode(false); }},
    {"Trailer ON", TrailerOn},
    {"Trailer OFF", TrailerOff},
    {"ShowEnemyCamp", [] { simToolsServices::Get().showEnemyCamp(); }},
    {simTimeModule::kSlopeAndDefenseCommand, [] { simTimeModule::RefreshSlopeAndDefense(true); }},
};

void simSimulationController::AddCheatFood() {
  if (simCity* city = simCity::GetInstance()) city->AddFoodToEveryGranary(kCheatFood);
}

void simSimulationController::AddMoneyTechnoFood() {
  simCity::ChangeGold(kCheatGold);
  simToolsServices::Get().enableFreeTechnology();
  // The food is asked for in ten rounds of 500, so 5000 in sum. Without a city each round does
  // nothing.
  for (u32 round = 0; round < kCheatFoodRounds; ++round) AddCheatFood();
}

void simSimulationController::TrailerOn() {
  // The flag changes before the interface is told, so whatever the service runs already reads the
  // new mode from IsTrailerMode. TrailerOff keeps the same order.
  s_bTrailer = 1;
  simCityServices::Get().trailerInterface(true);
}

void simSimulationController::TrailerOff() {
  s_bTrailer = 0;
  simCityServices::Get().trailerInterface(false);
}

void simSimulationController::FillGridServices() {
  simMapServices& services = simMapServices::Get();
  // SetIfEmpty makes a repeated ignite harmless, as an entry already filled stays as it is. The
  // three lambdas only pass their arguments on to simCityFunc, fetched anew at each call.
  services.computeFromSoil.SetIfEmpty(ServiceOwner(), [](i32 soil, i32 mapId, f32 blur, f32 value, f32 offset,
                                                         bool threshold, f32 limit, bool houses, f32 houseAmount) {
    simCityFunc::Get().ComputeFromSoil(soil, mapId, blur, value, offset, threshold, limit, houses, houseAmount);
  });
  services.smoothMap.SetIfEmpty(ServiceOwner(),
                                [](i32 mapId, f32 sideWeight) { simCityFunc::Get().SmoothMap(mapId, sideWeight); });
  services.computeWallSecurity.SetIfEmpty(
      ServiceOwner(), [](simRawSimulationMap& map) { simCityFunc::Get().ComputeWallSecurity(map); });
}

void simSimulationController::FillWorldHooks() {
  wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  // The hooks are set under this controller as their owner. The answer of a hook tells whether its
  // target existed, except here, where it is true even without a city.
  world->SetHook(wdWorldHook::FixOldSituation, this, [](const wdHookArgs&) {
    FixOldSituation();
    return true;
  });
  world->SetHook(wdWorldHook::OutdatePathFinding, this, [](const wdHookArgs&) {
    simModulePathFinding* pathFinding = simModulePathFinding::GetInstance();
    // The grids are only marked as outdated here; the hook itself rebuilds nothing.
    if (pathFinding) pathFinding->SetGridsOutdated(true);
    return pathFinding != nullptr;
  });
  // The terrain's own overlay (its soil map) goes through the map manager.
  world->SetHook(wdWorldHook::ShowOverlay, this, [](const wdHookArgs& args) {
    simMapManagerModule* maps = simMapManagerModule::GetInstance();
    if (maps) maps->SetOverlayMode(args.m_overlayMode, args.m_overlayImage);
    return maps != nullptr;
  });
  world->SetHook(wdWorldHook::HideOverlay, this, [](const wdHookArgs& args) {
    simMapManagerModule* maps = simMapManagerModule::GetInstance();
    // Hiding is refused unless the requested mode is the one on show, so that one overlay's owner
    // cannot close a map that somebody else has opened since.
    if (!maps || !maps->IsOverlayMode(args.m_overlayMode)) return false;
    maps->HideMap();
    return true;
  });
  world->SetHook(wdWorldHook::IsOverlayShown, this, [](const wdHookArgs& args) {
    const simMapManagerModule* maps = simMapManagerModule::GetInstance();
    return maps && maps->IsOverlayMode(args.m_overlayMode);
  });
  world->SetHook(wdWorldHook::RecountCity, this, [](const wdHookArgs&) {
    simCity* city = simCity::GetInstance();
    if (!city) return false;
    city->RecountTotals();
    city->UpdateFoodBonusLinks();
    city->UpdateRoadConnection();
    return true;
  });
  world->SetHook(wdWorldHook::WallFeelingChanged, this, [](const wdHookArgs&) {
    simCity* city = simCity::GetInstance();
    // The old values are invalidated before the map is shown. The map is shown even when there is
    // no city, yet the answer reports only whether there was one.
    if (city) city->InvalidateWallFeeling();
    if (simMapManagerModule* maps = simMapManagerModule::GetInstance()) maps->ShowMap("MAP_WALL_FEELING");
    return city != nullptr;
  });
}

void simSimulationController::m_vKill() {
  // The modules were given this controller when they were made, so they go before the base class
  // takes its own part down.
  DestroyModules();
  wdControllerBase::m_vKill();
}

void simSimulationController::DestroyModules() {
  // kKillOrder must name each place exactly once: a place left out would never be killed or
  // deleted. It differs from the creation order, starting with the surface and the roads and
  // taking the map manager only fourth.
  for (u32 index : kKillOrder) {
    wdModuleBase* module = m_modules[index];
    if (!module) continue;
    module->m_vKill();
    KR_DELETE(module);
    // The cleared place is what lets this method run twice and what tells m_vIgnite to make the
    // modules again.
    m_modules[index] = nullptr;
  }
}

void simSimulationController::m_vReset() {
  for (wdModuleBase* module : m_modules)
    if (module) module->m_vReset();
  if (simCity* city = simCity::GetInstance()) city->Reset();
}

void simSimulationController::m_vProcess() {
  // In any other screen state the modules stand still, while m_vPrepareRender and m_vRender go on
  // without this test.
  if (genModuleChrono::GetScreenState() != kPlayState) return;
  Timed(kRasterProcess, [](wdModuleBase& module) { module.m_vProcess(); });
}

void simSimulationController::m_vPrepareRender() {
  Timed(kRasterDraw, [](wdModuleBase& module) { module.m_vPrepareRender(); });
}

void simSimulationController::m_vRender() {
  for (u32 index = 0; index < kModuleCount; ++index)
    if (m_modules[index] && index != kHistoric) m_modules[index]->m_vRender();
}

bool simSimulationController::m_bSaveSituation(krFileZipDir* archive) {
  // The override adds nothing but this log line; the result is that of the base class.
  KR_LOG(wdLOG_EDITOR_INFO, "[simSimulationController] Saving...");
  return wdControllerBase::m_bSaveSituation(archive);
}

bool simSimulationController::m_bLinkSituation() {
  // The modules' answers are dropped, so one that fails to link neither stops those after it nor
  // turns the result false.
  for (wdModuleBase* module : m_modules)
    if (module) module->m_bLinkSituation();
  return true;
}

bool simSimulationController::m_bPostLinkSituation() {
  // Only the territories get this second pass from here, and their answer is dropped as well.
  if (m_modules[kTerritory]) m_modules[kTerritory]->m_bPostLinkSituation();
  return true;
}

void simSimulationController::FixOldSituation() {
  if (simCity* city = simCity::GetInstance()) city->FixOldSituation();
}
