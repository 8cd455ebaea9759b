/*
 * Builds and drives the modules and managers behind trees, buildings, doodads and puppets, and
 * fills the tree and building registries that FindPrototype searches. Ignition creates the modules
 * first, then the managers, the crowd renderer and the tree controllers; post-ignition reads the
 * prototypes from the cache file or, failing that, from the INI files of the design folder. After
 * that the world calls in each frame to process and render, and at load or save to move generals,
 * actions and projectiles through entries of a situation archive. Puppets, and the linking of
 * actions and projectiles, go through hooks installed on the world instead. Teardown runs through
 * ReleaseOwned, which both m_vKill and the destructor use.
 */
#include "PrototypeController/proPrototypeController.h"

#include "Core/krFile.h"
#include "Core/krFileZipDir.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krSafeFile.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "PrototypeController/crwRender.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proBuildingManager.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proConstructionMenu.h"
#include "PrototypeController/proDoodadModule.h"
#include "PrototypeController/proEnemy.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proModuleBuilding.h"
#include "PrototypeController/proModuleTree.h"
#include "PrototypeController/proParamPage.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proPrototypeIni.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proPuppetModule.h"
#include "PrototypeController/proTreeManager.h"
#include "PrototypeController/proTreePrototype.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "SpeedTree/stCtrl.h"
#include "SpeedTree/stShadowSpriteCtrl.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"
#include "Win32/plCrt.h"

namespace {

// Indexes into m_modules. The loops over that array follow this numbering, so a new order here
// also changes the order of ignition, reset, rendering and teardown.
enum ModuleSlot : u32 { kTree = 0, kBuilding = 1, kDoodad = 2, kPuppet = 3 };

// The one message id that m_vOnMessage passes on to the doodad module.
constexpr u32 kDoodadMessage = 0x20001;
constexpr const char* kWorkshopNames[] = {"1_carpenter_workshop", "4_mason_workshop",      "2_blacksmith_workshop",
                                          "5_architect_workshop", "3_mecanician_workshop", "6_ingeneer_workshop"};
// Loading and saving share these three entry names; changing one makes the entry in existing saves
// count as absent.
constexpr const char* kGeneralEntry = "GeneralManager.situation.auto";
constexpr const char* kActionEntry = "action.situation.auto";
constexpr const char* kProjectileEntry = "projectile.situation.auto";
constexpr const char* kGlobalIni = "../Data/DefaultGlobal.INI";
constexpr const char* kTreeSetSection = "SPEEDTREE_TEXTURE_SETS";
constexpr const char* kTreeSetKey = "Set%d";
constexpr const char* kDefaultCompositeMap = "CompositeMap.tga";

// Takes the pointer by reference so that the owner's own variable becomes null. A second call then
// does nothing, which lets ReleaseOwned run from m_vKill and again from the destructor.
template <class T>
void DestroyOwned(T*& p) {
  if (p) KR_DELETE(p);
  p = nullptr;
}

// A missing chrono module counts as a running clock, so processing goes on without one.
bool IsClockPaused() {
  const genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  return chrono && chrono->IsPaused();
}

// Reads a manager's entry: false only when the entry was found and its
// content refused; found tells whether there was content.
bool LoadEntry(krFileZipDir* archive, const char* name, bool& found, bool (*serialize)(krStreamIO*)) {
  KR_LOG(wdLOG_EDITOR_INFO, "Situation %s : ", name);
  krStreamBin stream;
  // An entry shorter than the four bytes of its version counts as absent, just like a missing
  // entry or a null archive. Absence is no error: the caller learns of it through found alone.
  found = archive && archive->ExtractFile(name, &stream) && stream.GetSize() >= 4;
  if (!found) return true;
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  u32 version = 0;
  stream.Serialize(&version, 4, 1);
  // The version is published globally before the manager's reader runs, so the global describes
  // the entry being read and no longer the one before it.
  wdSituationVersion = version;
  return serialize(&stream);
}

// Builds the whole entry in memory, version first, before the archive is touched; a manager that
// refuses to serialize therefore adds nothing to the archive. A null archive also gives false.
bool SaveEntry(krFileZipDir* archive, const char* name, bool (*serialize)(krStreamIO*)) {
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  u32 version = wdCURRENT_SITUATION_VERSION;
  stream.Serialize(&version, 4, 1);
  if (!serialize(&stream)) return false;
  // The archive takes its bytes out of this same stream, so the stream is rewound and switched
  // from writing to reading first.
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return archive && archive->AddFileUndated(name, &stream, stream.GetSize(), false);
}

// A missing manager counts as success, here and in the two functions below. Saving then yields an
// entry of just the four version bytes, which LoadEntry still accepts as found because its limit
// is exactly four.
bool SerializeGenerals(krStreamIO* stream) {
  proGeneralManager* generals = proGeneralManager::GetInstance();
  return !generals || generals->Serialize(stream);
}
bool SerializeActions(krStreamIO* stream) {
  proActionManager* actions = proActionManager::GetInstance();
  return !actions || actions->Serialize(stream);
}
bool SerializeProjectiles(krStreamIO* stream) {
  proProjectileManager* projectiles = proProjectileManager::GetInstance();
  return !projectiles || projectiles->Serialize(stream);
}

}  // namespace

// Trees are searched before buildings, so a name present in both registries gives the tree. With
// neither module alive the result is null.
proPrototype* FindPrototype(const char* name) {
  if (const proModuleTree* trees = proModuleTree::GetInstance())
    if (proPrototype* prototype = trees->GetRegistry().Find(name)) return prototype;
  if (const proModuleBuilding* buildings = proModuleBuilding::GetInstance()) return buildings->GetRegistry().Find(name);
  return nullptr;
}

proPrototype* FindPrototype(const krString& name) { return FindPrototype(name.GetText()); }

// Compares without regard to case; a null name is no house.
bool proIsHouseName(const char* name) {
  if (!name) return false;
  for (const char* house : proHouseNames)
    if (krStringBasic<char>::StrICmp(name, house) == 0) return true;
  return false;
}

// The cast to unsigned comes before the remainder, which keeps the index between 0 and the count
// less one. With a count of 4, a draw of 10 would pick index 2.
const char* proRandomHouseName() { return proHouseNames[static_cast<u32>(plCrt::Rand()) % proHouseNameCount]; }

proPrototypeController::proPrototypeController() : krProcessInstance(this) {}

// The workshop table is freed here and not in ReleaseOwned, so it outlives m_vKill.
proPrototypeController::~proPrototypeController() {
  ReleaseOwned();
  DestroyOwned(m_pWorkshops);
}

// The order matters: LoadCrowd hands its renderer to the doodad and puppet modules, so these must
// exist by then, and CreateTreeSprites gives up unless CreateTreeController has set m_pTrees.
// World hooks are installed only by a registered controller.
void proPrototypeController::m_vIgnite(const char*) {
  wdControllerBase::m_vIgnite("");
  m_modules[kTree] = KR_NEW(krMEMCAT_DEFAULT, proModuleTree, this);
  m_modules[kBuilding] = KR_NEW(krMEMCAT_DEFAULT, proModuleBuilding, this);
  m_modules[kDoodad] = KR_NEW(krMEMCAT_DEFAULT, proDoodadModule, this);
  m_modules[kPuppet] = KR_NEW(krMEMCAT_DEFAULT, proPuppetModule, this);
  IgniteModules("");
  m_pActions = KR_NEW(krMEMCAT_DEFAULT, proActionManager);
  m_pProjectiles = KR_NEW(krMEMCAT_DEFAULT, proProjectileManager);
  m_pEnemies = KR_NEW(krMEMCAT_DEFAULT, proEnemy);
  m_pGenerals = KR_NEW(krMEMCAT_DEFAULT, proGeneralManager);
  m_pBattle = KR_NEW(krMEMCAT_DEFAULT, proGeneralBattle);
  LoadCrowd();
  CreateTreeController();
  CreateTreeSprites();
  if (IsRegistered()) FillWorldHooks();
}

// Creates the crowd renderer and shares it with the doodad and puppet modules. They receive it
// even when no file was loaded into it, so a world without a data table still has a renderer
// object.
void proPrototypeController::LoadCrowd() {
  m_crowd = std::make_shared<crwRender>();
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(kCrowdFile) : nullptr;
  if (path) {
    m_crowd->Load(path->GetText());
  } else {
    KR_LOG(krLOG_FAILED, "Error crowd.bboard not found");
    // The data table that the program's entry built lacks the file: the
    // game cannot draw its crowds, and the start ends with an error code.
    // (A world made without a data table, as tests make it, goes on.)
    if (g_pVirtualTable) {
      KR_LOG(wdLOG_EDITOR_ERROR, "Error crowd.bboard not found: the program ends");
      fwkFrameWnd::FailStart(kExitNoCrowdFile);
    }
  }
  if (proDoodadModule* doodads = proDoodadModule::GetInstance()) doodads->SetCrowdRenderer(m_crowd);
  if (proPuppetModule* puppets = proPuppetModule::GetInstance()) puppets->SetCrowdRenderer(m_crowd);
}

// Finds the composite map for the terrain's current texture set. Set 2 looks up the key "Set2" in
// the tree set section, falling back to "CompositeMap.tga"; the virtual table then turns that name
// into a path, or the bare name is returned when it has no entry. Without a terrain the set is 0.
krString proPrototypeController::TreeCompositeMapName() {
  i32 set = 0;
  if (const tcTerrainController* terrain = tcTerrainController::GetInstance())
    if (const tcTerrainShaderModule* shaders = terrain->GetShaderModule()) set = shaders->GetTextureSet();
  krINI own;
  // The shared settings are used when they are loaded; otherwise a local copy is read from disk
  // for this call. Comparing the addresses below tells which of the two was chosen.
  krINI& global = wdGlobalIni && wdGlobalIni->IsLoaded() ? *wdGlobalIni : own;
  if (&global == &own) own.Load(kGlobalIni);
  krString key;
  key.Sprintf(kTreeSetKey, set);
  global.GetString(kTreeSetSection, key.GetText(), kDefaultCompositeMap);
  krString name;
  name.AssignString(global.GetCurrentValue());
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(name.GetText()) : nullptr;
  return path ? *path : name;
}

// Replaces any earlier controller. Without a scene graph engine or a graphics engine m_pTrees
// stays null, and the code that uses the trees tests for that.
void proPrototypeController::CreateTreeController() {
  DestroyOwned(m_pTrees);
  secGraphModule* graph = GetSecGraphModule();
  sgGraphEngine* scene = graph ? graph->GetGraphEngine() : nullptr;
  if (!scene || !g_pEngine) return;
  m_pTrees = KR_NEW(krMEMCAT_TREE, stCtrl, scene->GetActions(), TreeCompositeMapName(), nullptr);
}

void proPrototypeController::CreateTreeSprites() {
  DestroyOwned(m_pTreeSprites);
  if (!m_pTrees || !tcTerrainController::GetInstance()) return;
  genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  // The tree texture quality is in force only while the sprite controller is constructed. The push
  // and the pop test the same pointer, so they stay paired.
  if (options) options->PushTextureQuality(options->GetTreeTextureQuality());
  m_pTreeSprites = KR_NEW(krMEMCAT_TREE, stShadowSpriteCtrl, m_pTrees, TreeCompositeMapName(), 0);
  if (options) options->PopTextureQuality();
  if (!m_pTreeSprites || !options) return;
  // The near distance is a tenth of the far one: a tree LOD coefficient of 50 gives 5 and 50.
  // Without the options module the controller keeps the values it was constructed with.
  m_pTreeSprites->SetDistances(0.1f * options->GetTreeLODCoeff(), options->GetTreeLODCoeff());
  m_pTreeSprites->SetNearGeometry(options->GetTreeGeometryNearCoeff(), 0);
}

void proPrototypeController::IgniteModules(const char* name) {
  proGetEvolutionTable();
  for (wdModuleBase* module : m_modules)
    if (module) module->m_vIgnite(name);
}

// Puppet settings and enemy types are read before any prototype, and the hook that resolves
// prototype names runs only once the registries are filled. Success is reported whichever source
// the prototypes came from.
bool proPrototypeController::m_bPostIgnite() {
  if (proPuppetManager* puppets = proPuppetManager::GetInstance()) puppets->ReadIni();
  // The prototypes look their enemy types up while they are read.
  if (m_pEnemies) m_pEnemies->Load();
  // The cache is read only when the settings ask for it, and the default is not to. Writing does
  // not depend on this switch: a scan of the design folder is followed by a new cache file in
  // either case.
  const bool use = wdGlobalIni && wdGlobalIni->GetBool("PROTOTYPE_DAT", "Use", false);
  // A cache that cannot be read whole is not trusted: the design folder is
  // scanned and the cache written anew.
  const bool cached = use && FileExists(kCacheFile, true) && ReadPrototypeCache(kCacheFile);
  if (!cached) {
    ScanDesignFolder();
  } else {
    // ScanDesignFolder arranges the construction menu at its own end, so only the cached path has
    // to do it here.
    proConstructionMenuHooks::Get().arrange();
  }
  // From here on LoadPrototypeIni refreshes existing prototypes instead of creating them. Set
  // before the scan above, it would leave the registries empty.
  SetReloading(true);
  WarmUpHouses();
  // The forest brushes, the placement, the construction stages and the
  // catastrophes resolve the prototype names they keep.
  if (proGetEntityHooks().m_pPrototypesLoaded) proGetEntityHooks().m_pPrototypesLoaded();
  if (!cached) SavePrototypeCache();
  m_pParamPage = std::make_unique<proParamPage>();
  m_pParamPage->AddToEditor();
  return true;
}

// House names without a prototype are skipped, and with no hook installed nothing is looked up at
// all.
void proPrototypeController::WarmUpHouses() {
  const proEntityHooks& hooks = proGetEntityHooks();
  if (!hooks.m_pWarmUpHouse) return;
  for (const char* name : proHouseNames)
    if (proPrototype* house = FindPrototype(name)) hooks.m_pWarmUpHouse(house);
}

// The field layers refer to prototypes, so they are cleared while the registries that hold those
// prototypes still exist.
void proPrototypeController::m_vKill() {
  if (const proEntityHooks& hooks = proGetEntityHooks(); hooks.m_pClearFieldLayers) hooks.m_pClearFieldLayers();
  ReleaseOwned();
  wdControllerBase::m_vKill();
}

void proPrototypeController::ReleaseOwned() {
  m_pParamPage.reset();
  // All modules are killed before the first one is deleted, so a module's shutdown code never runs
  // beside a sibling that is already freed. The IsKilled test keeps a module from being killed
  // twice.
  for (wdModuleBase* module : m_modules)
    if (module && !module->IsKilled()) module->m_vKill();
  for (wdModuleBase*& module : m_modules) DestroyOwned(module);
  DestroyOwned(m_pActions);
  DestroyOwned(m_pProjectiles);
  DestroyOwned(m_pEnemies);
  DestroyOwned(m_pGenerals);
  DestroyOwned(m_pBattle);
  m_crowd.reset();
  DestroyOwned(m_pTrees);
  DestroyOwned(m_pTreeSprites);
}

// Resets running state only. The tree controllers, the crowd renderer and the enemy table get no
// call here.
void proPrototypeController::m_vReset() {
  for (wdModuleBase* module : m_modules)
    if (module) module->m_vReset();
  if (proGeneralManager* generals = proGeneralManager::GetInstance()) generals->Reset();
  if (proGeneralBattle* battle = proGeneralBattle::GetInstance()) battle->Reset();
  if (proActionManager* actions = proActionManager::GetInstance()) actions->Reset();
  if (proProjectileManager* projectiles = proProjectileManager::GetInstance()) projectiles->Reset();
}

// While the clock is paused, trees, buildings, generals, actions and projectiles stand still, but
// puppets and doodads are still called. Puppets run after the buildings and before the managers,
// and doodads come last.
void proPrototypeController::m_vProcess() {
  const bool paused = IsClockPaused();
  if (!paused) {
    if (m_modules[kTree]) m_modules[kTree]->m_vProcess();
    if (m_modules[kBuilding]) m_modules[kBuilding]->m_vProcess();
  }
  if (m_modules[kPuppet]) m_modules[kPuppet]->m_vProcess();
  if (!paused) {
    if (proGeneralManager* generals = proGeneralManager::GetInstance()) generals->Process();
    if (proActionManager* actions = proActionManager::GetInstance()) actions->Process();
    if (proProjectileManager* projectiles = proProjectileManager::GetInstance()) projectiles->Process();
  }
  if (m_modules[kDoodad]) m_modules[kDoodad]->m_vProcess();
}

void proPrototypeController::m_vPrepareRender() {
  for (wdModuleBase* module : m_modules)
    if (module) module->m_vPrepareRender();
}

void proPrototypeController::m_vRender() {
  for (wdModuleBase* module : m_modules)
    if (module) module->m_vRender();
  if (proGeneralManager* generals = proGeneralManager::GetInstance()) generals->Render();
  // The arrows join the crowd sprites; the world draws their ribbons after
  // the controllers' render.
  if (proProjectileManager* projectiles = proProjectileManager::GetInstance()) projectiles->RenderArrows();
  // Drawn last because the sprites have to be gathered first; whatever is added after this call
  // misses this pass.
  if (m_crowd) m_crowd->Render();
}

void proPrototypeController::m_vRenderPuppetShadows() {
  // The shadows gathered while the puppets were drawn.
  if (proPuppetModule* puppets = proPuppetModule::GetInstance()) puppets->RenderShadows();
}

bool proPrototypeController::m_bLoadSituation(krFileZipDir* archive) {
  if (proDoodadModule* doodads = proDoodadModule::GetInstance()) doodads->BuildGrid();
  bool found = false;
  const bool generals = LoadEntry(archive, kGeneralEntry, found, SerializeGenerals);
  // Without an entry the serializer never runs, so the generals of the previous situation would
  // survive the load. They are deleted here instead. This must stay ahead of the next LoadEntry,
  // which overwrites found.
  if (!found)
    if (proGeneralManager* manager = proGeneralManager::GetInstance()) manager->DeleteAll();
  const bool actions = LoadEntry(archive, kActionEntry, found, SerializeActions);
  // The result is dropped: refused projectiles do not make the load fail, while refused generals
  // or actions do.
  LoadEntry(archive, kProjectileEntry, found, SerializeProjectiles);
  return generals && actions;
}

// All three entries are attempted even when an earlier one fails. The return value speaks for the
// generals alone; the other outcomes show only in m_saveReport. If just the actions fail, the
// report holds two entries written and one failure, and the result is still true.
bool proPrototypeController::m_bSaveSituation(krFileZipDir* archive) {
  m_saveReport = wdSaveReport();
  const bool generals = SaveEntry(archive, kGeneralEntry, SerializeGenerals);
  const bool actions = SaveEntry(archive, kActionEntry, SerializeActions);
  const bool projectiles = SaveEntry(archive, kProjectileEntry, SerializeProjectiles);
  for (bool saved : {generals, actions, projectiles})
    ++(saved ? m_saveReport.m_entriesWritten : m_saveReport.m_writeFailures);
  return generals;
}

// Links the generals only. Projectiles and actions are linked by the world through the hooks set
// in FillWorldHooks.
bool proPrototypeController::m_bLinkSituation() {
  if (proGeneralManager* generals = proGeneralManager::GetInstance()) generals->Link();
  return true;
}

bool proPrototypeController::m_bPostLinkSituation() {
  if (proGeneralManager* generals = proGeneralManager::GetInstance()) generals->PostLink();
  return true;
}

void proPrototypeController::m_vOnMessage(u32 id, std::intptr_t param1, std::intptr_t param2) {
  if (id != kDoodadMessage) return;
  if (proDoodadModule* doodads = proDoodadModule::GetInstance()) doodads->OnMessage(id, param1, param2);
}

void proPrototypeController::m_vResetTime() {
  for (wdModuleBase* module : m_modules)
    if (module) module->m_vResetTime();
}

void proPrototypeController::m_vSetPaused(u8 flag) {
  for (wdModuleBase* module : m_modules)
    if (module) module->m_vSetPaused(flag);
}

// The name table is built on the first call and kept for later ones. Its names are in lower case,
// as are the names LoadPrototypeIni gives to prototypes. A null prototype is no workshop.
bool proPrototypeController::IsWorkshop(const proPrototype* prototype) {
  if (!m_pWorkshops) {
    m_pWorkshops = KR_NEW(krMEMCAT_DEFAULT, std::remove_pointer_t<decltype(m_pWorkshops)>);
    if (!m_pWorkshops) return false;
    for (const char* name : kWorkshopNames) (*m_pWorkshops)[krString(name)] = 1;
  }
  return prototype && m_pWorkshops->count(prototype->GetName()) != 0;
}

// Swaps the texture in the existing controllers rather than rebuilding them. The world reaches
// this through its TreeTextureSet hook when the set changes.
void proPrototypeController::RefreshTreeCompositeMap() {
  if (m_pTrees) m_pTrees->SetCompositeTexture(TreeCompositeMapName());
  if (m_pTreeSprites) m_pTreeSprites->SetCompositeMap(TreeCompositeMapName());
}

// ---- the design folder ----------------------------------------------------------

void proPrototypeController::ScanDesignFolder() {
  krStringArray files;
  FindFilesOnly(files, kDesignFolder, "*.*", true);
  krString extension;
  for (const krString& path : files) {
    GetExtensionOfPath(extension, path);
    if (extension.EqualsNoCase("ini")) LoadPrototypeIni(path);
  }
  // The menu is arranged once, after the last file, when all prototypes are registered.
  proConstructionMenuHooks::Get().arrange();
}

// Turns one INI file into a registered prototype, or refreshes the existing one while reloading.
// The class name decides both whether the file describes a prototype and which registry it joins.
void proPrototypeController::LoadPrototypeIni(const krString& path) {
  krINI ini;
  if (!ini.LoadWithResolver(path.GetText(), proResolveInclude)) return;
  ini.GetString("IDENTITY", "ClassName", "");
  krString className = ini.GetCurrentValue();
  className.ToLower();
  const i32 classID = proFindClassIDByName(className.GetText());
  const proPrototypeKind kind = proPrototypeKindOfClass(classID);
  // Only a class name that is given but unknown earns a warning. A file without one, or with a
  // real entity class that has no prototype kind, is passed over silently.
  if (kind == proPROTOTYPE_NONE) {
    if (!className.IsEmpty() && classID == proCLASS_NONE)
      KR_LOG(krLOG_WARNING_FILE, "%s : [IDENTITY] ClassName \"%s\" is no entity class", path.GetText(),
             className.GetText());
    return;
  }
  // The file's title in lower case is the prototype's name: a title "Big_Oak" becomes "big_oak".
  // Searches by name depend on this form.
  krString name;
  GetFileTitleOfPath(name, path);
  name.ToLower();
  if (IsReloading()) {
    // The object is read again in place, so pointers held by others stay valid. A file whose name
    // is not registered is ignored, and the class ID keeps its first value even if the file now
    // names another class.
    if (proPrototype* existing = FindPrototype(name)) existing->ReadIni(ini);
    return;
  }
  proPrototype* prototype = nullptr;
  if (kind == proPROTOTYPE_TREE) {
    proTreePrototype* tree = KR_NEW(krMEMCAT_DEFAULT, proTreePrototype);
    prototype = tree;
  } else {
    prototype = KR_NEW(krMEMCAT_DEFAULT, proBuildingPrototype);
  }
  if (!prototype) return;
  prototype->SetName(name);
  prototype->ReadIni(ini);
  if (kind == proPROTOTYPE_TREE) {
    proModuleTree* trees = proModuleTree::GetInstance();
    if (!trees) {
      // Not yet in a registry, the prototype still belongs to this function and has to be freed
      // here.
      KR_DELETE(prototype);
      return;
    }
    trees->GetRegistry().Add(prototype);
  } else {
    proModuleBuilding* buildings = proModuleBuilding::GetInstance();
    if (!buildings) {
      KR_DELETE(prototype);
      return;
    }
    buildings->GetRegistry().Add(prototype);
  }
  prototype->SetClassID(classID);
  const proEntityHooks& hooks = proGetEntityHooks();
  // Field layers are read from the same INI while it is still open. This comes after registration,
  // and the reloading path above returns before reaching it.
  if ((classID == proCLASS_FIELD || classID == proCLASS_FIXEDFIELD) && hooks.m_pFieldLayerRead)
    hooks.m_pFieldLayerRead(prototype, ini);
}

// ---- the cache file ---------------------------------------------------------------

void proPrototypeController::SavePrototypeCache() { WritePrototypeCache(kCacheFile); }

// Writes the version and then the blocks in the order ReadCacheBlocks expects. The link table is
// put into saving state before the first record is serialized. Everything is collected in memory,
// so the file is written in one go.
bool proPrototypeController::WritePrototypeCache(const char* path) {
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  u32 version = wdCURRENT_SITUATION_VERSION;
  stream.Serialize(&version, 4, 1);
  if (g_pLinkTable) g_pLinkTable->BeginSave();
  SerializePrototypeCache(stream);
  return krWriteFileSafely(path, stream.GetData(), stream.GetSize());
}

// Returns true only when the complete cache was accepted. On any failure the registries are left
// as they were, and the caller can scan the design folder into them.
bool proPrototypeController::ReadPrototypeCache(const char* path) {
  // The file is read whole, then its records from memory.
  krStreamBin stream;
  {
    krFile file;
    if (!file.Open(path, "rb")) {
      KR_LOG(krLOG_WARNING_FILE, "%s : the prototype cache cannot be opened; the INI files are read", path);
      return false;
    }
    krVector<u8> bytes(file.GetLength());
    // An empty file skips this read and gets through to the version check, which then refuses it
    // because no version can be read.
    if (!bytes.empty() && file.Read(bytes.data(), 1, static_cast<u32>(bytes.size())) != bytes.size()) {
      KR_LOG(krLOG_WARNING_FILE, "%s : the prototype cache cannot be read whole; the INI files are read", path);
      return false;
    }
    stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  }
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  u32 version = 0;
  // Only the exact current version is accepted; older and newer caches alike lead back to the INI
  // files.
  if (stream.Serialize(&version, 4, 1) != 1 || version != wdCURRENT_SITUATION_VERSION) {
    KR_LOG(krLOG_WARNING_FILE, "%s : prototype cache of version %u, not %u; the INI files are read", path, version,
           wdCURRENT_SITUATION_VERSION);
    return false;
  }
  wdSituationVersion = version;
  if (g_pLinkTable) g_pLinkTable->Reset();
  // The records are read aside and join the registries only when the whole
  // file has been read and nothing follows it.
  proTreeManager trees;
  proBuildingManager buildings;
  // Reading without an error is not enough: the position must also be the end of the data, so
  // leftover bytes mark the cache as damaged.
  const bool whole = ReadCacheBlocks(stream, trees, buildings) && stream.Tell() == stream.GetSize();
  // The field layers name their prototypes by the keys just read.
  const proEntityHooks& hooks = proGetEntityHooks();
  // The hook is called after a failed read too, with false, so that the keeper of the field layers
  // learns the outcome either way.
  if (hooks.m_pLinkFieldLayers) hooks.m_pLinkFieldLayers(whole);
  if (g_pLinkTable) g_pLinkTable->Clear();
  if (!whole) {
    KR_LOG(krLOG_WARNING_FILE, "%s : the prototype cache is damaged at byte %u of %u; the INI files are read", path,
           stream.Tell(), stream.GetSize());
    return false;
  }
  // The prototypes move from the temporary managers to the live registries only now, past the last
  // point of failure.
  if (proModuleTree* module = proModuleTree::GetInstance()) module->GetRegistry().TakeAll(trees);
  if (proModuleBuilding* module = proModuleBuilding::GetInstance()) module->GetRegistry().TakeAll(buildings);
  return true;
}

// Reads trees, field layers and buildings in exactly the order SerializePrototypeCache writes
// them. The blocks carry no markers that are checked here, so a changed order on one side would
// misread the rest. Reading stops at the first block that fails.
bool proPrototypeController::ReadCacheBlocks(krStreamIO& stream, proPrototypeRegistry& trees,
                                             proPrototypeRegistry& buildings) {
  if (!trees.Serialize(stream)) return false;
  const proEntityHooks& hooks = proGetEntityHooks();
  if (hooks.m_pSerializeFieldLayers) {
    if (!hooks.m_pSerializeFieldLayers(stream)) return false;
  } else {
    // No one keeps field layers: a block that holds any is refused.
    u32 surfaceVersion = 0;
    u32 surfaceCount = 0;
    if (stream.Serialize(&surfaceVersion, 4, 1) != 1 || stream.Serialize(&surfaceCount, 4, 1) != 1 || surfaceCount)
      return false;
  }
  return buildings.Serialize(stream);
}

// Handles the blocks after the version, which the callers deal with themselves. Loading goes
// straight into the live registries, unlike ReadPrototypeCache, and the outcome reaches only the
// field layer hook: the return value is true in every case.
bool proPrototypeController::SerializePrototypeCache(krStreamIO& stream) {
  proModuleTree* trees = proModuleTree::GetInstance();
  proModuleBuilding* buildings = proModuleBuilding::GetInstance();
  if (stream.GetSerializeMode() == krSERIALIZE_LOAD) {
    if (!trees || !buildings) return true;
    const bool read = ReadCacheBlocks(stream, trees->GetRegistry(), buildings->GetRegistry());
    if (const proEntityHooks& hooks = proGetEntityHooks(); hooks.m_pLinkFieldLayers) hooks.m_pLinkFieldLayers(read);
    return true;
  }
  if (trees) trees->GetRegistry().Serialize(stream);
  const proEntityHooks& hooks = proGetEntityHooks();
  if (hooks.m_pSerializeFieldLayers) {
    hooks.m_pSerializeFieldLayers(stream);
  } else {
    // With no keeper of field layers, an empty block of two zeros, eight bytes in all, holds its
    // place. ReadCacheBlocks expects those two numbers before the buildings.
    u32 surfaceVersion = 0;
    u32 surfaceCount = 0;
    stream.Serialize(&surfaceVersion, 4, 1);
    stream.Serialize(&surfaceCount, 4, 1);
  }
  if (buildings) buildings->GetRegistry().Serialize(stream);
  return true;
}

// ---- the world's steps ------------------------------------------------------------

void proPrototypeController::FillWorldHooks() {
  wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  world->SetHook(wdWorldHook::TreeTextureSet, this, [](const wdHookArgs&) {
    proPrototypeController* prototypes = GetInstance();
    if (prototypes) prototypes->RefreshTreeCompositeMap();
    return prototypes != nullptr;
  });
  world->SetHook(wdWorldHook::LoadPuppets, this, [](const wdHookArgs& args) {
    proPuppetManager* puppets = proPuppetManager::GetInstance();
    return puppets && puppets->LoadSituation(args.m_archive);
  });
  world->SetHook(wdWorldHook::PostLoadPuppets, this, [](const wdHookArgs&) {
    proPuppetManager* puppets = proPuppetManager::GetInstance();
    if (puppets) puppets->PostLoadSituation();
    return puppets != nullptr;
  });
  world->SetHook(wdWorldHook::LinkProjectiles, this, [](const wdHookArgs&) {
    proProjectileManager* projectiles = proProjectileManager::GetInstance();
    if (projectiles) projectiles->Link();
    return projectiles != nullptr;
  });
  world->SetHook(wdWorldHook::LinkActions, this, [](const wdHookArgs&) {
    proActionManager* actions = proActionManager::GetInstance();
    if (!actions) return false;
    // Linking comes first, so AfterLoad works on actions that are already linked.
    actions->Link();
    actions->AfterLoad();
    return true;
  });
  world->SetHook(wdWorldHook::SavePuppets, this, [](const wdHookArgs& args) {
    proPuppetManager* puppets = proPuppetManager::GetInstance();
    if (!puppets) return false;
    // A lost entry is a failed write.
    const bool saved = puppets->SaveSituation(args.m_archive);
    // The report is optional. When present, the puppets' entry is counted in it just as
    // m_bSaveSituation counts its own three.
    if (args.m_report) ++(saved ? args.m_report->m_entriesWritten : args.m_report->m_writeFailures);
    return saved;
  });
}
