/*
 * Owns the puppets and their kinds: reads the kinds from an INI file, loads their actors and
 * motions, creates and destroys puppets, and saves and loads the crowd. A listed puppet stands in
 * m_all, and the crowd and active lists split puppets by mode. Update chooses m_visible and keeps
 * the camera; Render then draws that choice, so Update must come first. Removal is deferred:
 * RemovePuppet only queues, and FlushRemovals destroys. Loading also takes two steps,
 * LoadSituation for the records and PostLoadSituation to turn saved keys into live objects.
 */
#include "PrototypeController/proPuppetManager.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Core/krFileZipDir.h"
#include "Core/krINISection.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdModuleBase.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "GeneralController/genModuleChrono.h"
#include "Motion/motActorMotion.h"
#include "PrototypeController/crwRender.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proPrototypeIni.h"
#include "PrototypeController/proPuppetModule.h"
#include "PrototypeController/proTaskChief.h"
#include "SceneObject/sgActorLoader.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "Win32/plCrt.h"

namespace {

constexpr const char* kEntryName = proPuppetManager::kEntryName;
// The least record: a version 0 record (version, the common block).
constexpr u32 kMinPuppetBytes = 4 + 36 + 24 + 6 + 4;
// ReadIni loads these in this order. A kind's index is its place in the loading order, and index 0
// is what GetKind and GetKindIndex fall back to, so the order matters.
constexpr const char* kWarmKinds[] = {"FARMER", "BOWMAN", "GENERIC"};
constexpr const char* kFallbackKind = "FARMER";
constexpr i32 kWeightRange = 100;
constexpr i32 kLateralRange = 500;
constexpr i32 kLateralHalf = 250;
constexpr f32 kMotionFrameRate = 30.f;

// One table for the whole program. A hook may be unset, so the code here tests each pointer before
// calling it.
proPuppetHooks s_hooks;

// The bytes of a puppet record of each version 0 to 3: the common block
// and the fields each version adds before it.
constexpr u32 kRecordBytes[] = {4 + 70, 4 + 4 + 70, 4 + 12 + 70, 4 + 20 + 70};

// Walks the entry without reading it into puppets: every record's version
// known and whole, then the end mark. The records are read only after this
// passes, so a refused entry records no puppet in the link table.
bool EntryIsSound(krStreamIO& stream, const char* name) {
  // Kept so that the stream can be put back: LoadRecords reads the same count and records again
  // from this place.
  const u32 start = stream.Tell();
  u32 count = 0;
  bool sound = wdModuleBase::SerializeCount(&stream, &count, kMinPuppetBytes, name);
  for (u32 i = 0; sound && i < count; ++i) {
    const u32 at = stream.Tell();
    u32 version = 0;
    // The version must index kRecordBytes, and the whole record must fit in the stream. A version
    // 3 record takes 4 + 20 + 70 = 94 bytes, so one at offset 1000 needs a stream of at least
    // 1094. The sum is made in 64 bits so that it cannot wrap.
    if (stream.Serialize(&version, 4, 1) != 1 || version >= std::size(kRecordBytes) ||
        static_cast<u64>(at) + kRecordBytes[version] > stream.GetSize()) {
      KR_LOG(krLOG_FILE, "%s : puppet %u of %u has a bad version or is truncated", name, i, count);
      sound = false;
      break;
    }
    // Measured from the record's start, because the table's sizes include the 4 version bytes
    // already read.
    stream.Seek(static_cast<i32>(at + kRecordBytes[version]), 0);
  }
  u32 sentinel = 0;
  if (sound && (stream.Serialize(&sentinel, 4, 1) != 1 || sentinel != proPuppetManager::kEndSentinel)) {
    KR_LOG(krLOG_FILE, "%s : end mark 0x%08X instead of 0x%08X", name, sentinel, proPuppetManager::kEndSentinel);
    sound = false;
  }
  // Done for a refused entry as well as a sound one.
  stream.Seek(static_cast<i32>(start), 0);
  return sound;
}

krString Upper(const char* name) {
  krString text(name);
  text.ToUpper();
  return text;
}

}  // namespace

proPuppetHooks& proGetPuppetHooks() { return s_hooks; }

// Each animation starts as its own banner form, and only walk and wait are then given another. The
// shadow value 255 of the dead and climbing animations comes out of GetShadowOf as -1, since it is
// returned as a signed byte.
proPuppetManager::proPuppetManager() : krProcessInstance(this) {
  for (u32 i = 0; i < proPUPPET_ANIM_COUNT; ++i) {
    m_shadowTable[i] = (i == proPUPPET_ANIM_DEAD || i == proPUPPET_ANIM_CLIMB) ? 255 : 0;
    m_bannerTable[i] = static_cast<i32>(i);
  }
  m_bannerTable[proPUPPET_ANIM_WALK] = proPUPPET_ANIM_WALKBANNER;
  m_bannerTable[proPUPPET_ANIM_WAIT] = proPUPPET_ANIM_WAITBANNER;
}

// Kill works on empty containers too, so an earlier explicit Kill does no harm.
proPuppetManager::~proPuppetManager() { Kill(); }

i8 proPuppetManager::GetShadowOf(i32 animation) const {
  if (animation < 0 || animation >= static_cast<i32>(proPUPPET_ANIM_COUNT)) return 0;
  return static_cast<i8>(m_shadowTable[animation]);
}

// A number outside the table is handed back unchanged, so -1 (no animation) stays -1.
i32 proPuppetManager::GetBannerOf(i32 animation) const {
  if (animation < 0 || animation >= static_cast<i32>(proPUPPET_ANIM_COUNT)) return animation;
  return m_bannerTable[animation];
}

// ---- the kinds -------------------------------------------------------------------------

bool proPuppetManager::ReadIni(const char* path) {
  // A given path is used as it is; without one the settings file is looked up in the virtual
  // table, which may itself be missing.
  const krString* found = path ? nullptr : (g_pVirtualTable ? g_pVirtualTable->Lookup(kSettingsFile) : nullptr);
  const char* file = path ? path : (found ? found->GetText() : nullptr);
  if (!file || !m_settings.Load(file, true)) {
    KR_LOG(krLOG_WARNING_FILE, "%s : cannot be read; there are no puppet kinds", file ? file : kSettingsFile);
    return false;
  }
  m_range1 = m_settings.GetInt("MANAGER", "range1", 0);
  m_range2 = m_settings.GetInt("MANAGER", "range2", 0);
  const f32 scale = m_settings.GetFloat("MANAGER", "scale", 2.f);
  m_scale[0] = m_scale[1] = m_scale[2] = scale;
  const krINISection* section = m_settings.FindSection("PUPPET");
  // Unlike an unreadable file this still counts as success: the manager's ranges and scale have
  // been read, there are just no kinds.
  if (!section) {
    KR_LOG(krLOG_WARNING_FILE, "%s : no [PUPPET] section; there are no puppet kinds", file);
    return true;
  }
  // The pairs are copied out because they are walked twice: once to make the kinds, and again for
  // the generic links, which may name a kind that stands later in the section.
  std::vector<std::pair<krString, krString>> keys;
  section->ForEach([&keys](const char* key, const char* value) { keys.emplace_back(krString(key), krString(value)); });
  for (const auto& [name, scene] : keys) {
    // A name met twice keeps its first kind.
    if (m_kindsByName.count(name)) continue;
    auto kind = std::make_unique<proPuppetGraphics>();
    kind->m_probability = m_settings.GetInt(name.GetText(), "probability", 0);
    kind->m_class = m_settings.GetInt(name.GetText(), "class", 0);
    kind->m_bVehicle = m_settings.GetBool(name.GetText(), "vehicule", false) ? 1 : 0;
    kind->m_name = name;
    kind->m_sceneFile = scene;
    for (i32& motion : kind->m_crowdMotions) motion = 0;
    // The map borrows the pointer and m_kinds owns the kind. Each kind has its own allocation, so
    // the pointer holds while the vector grows.
    m_kindsByName[name] = kind.get();
    m_kinds.push_back(std::move(kind));
  }
  // Summed wide: each probability is any int the file holds.
  i64 total = 0;
  // A negative probability counts as zero, as it does in PickWeighted.
  for (const auto& kind : m_kinds) total += kind->m_probability > 0 ? kind->m_probability : 0;
  if (!m_kinds.empty() && total < kWeightRange)
    KR_LOG(krLOG_WARNING_FILE, "%s : the kinds' probabilities sum to %d, below 100", file, static_cast<i32>(total));
  if (proProjectileManager* projectiles = proProjectileManager::GetInstance()) projectiles->LoadArrowSprite();
  for (const char* name : kWarmKinds) GetKindIndex(name);
  for (const auto& [name, scene] : keys) {
    // The generic kind is linked without being loaded. An unknown generic name gives the fallback
    // kind, not null.
    proPuppetGraphics* kind = FindKindExact(name.GetText());
    if (kind && m_settings.GetString(name.GetText(), "generic", nullptr))
      kind->m_pGeneric = FindKind(krString(m_settings.GetCurrentValue()).GetText(), false);
  }
  return true;
}

proPuppetGraphics* proPuppetManager::FindKindExact(const char* name) const {
  if (!name) return nullptr;
  auto it = m_kindsByName.find(name);
  return it == m_kindsByName.end() ? nullptr : it->second;
}

// The name is put in capitals before the search. A null, empty or unknown name gives the fallback
// kind, and the result is null only when that kind is missing too, so callers must still test it.
proPuppetGraphics* proPuppetManager::FindKind(const char* name, bool load) {
  proPuppetGraphics* kind = FindKindExact(Upper(name ? name : "").GetText());
  if (!kind) kind = FindKindExact(kFallbackKind);
  if (kind && load) kind->EnsureLoaded();
  return kind;
}

// An unknown name gives 0, which is also the index of the first loaded kind; the caller cannot
// tell the two apart.
u32 proPuppetManager::GetKindIndex(const char* name) {
  proPuppetGraphics* kind = FindKindExact(name);
  if (!kind) return 0;
  kind->EnsureLoaded();
  return kind->m_kindIndex;
}

// An index past the end is set to 0 in the caller's own variable, so a stale index is corrected
// for later calls as well. Null comes back only while no kind is loaded.
proPuppetGraphics* proPuppetManager::GetKind(u32& index) const {
  if (index >= m_loadedKinds.size()) index = 0;
  return m_loadedKinds.empty() ? nullptr : m_loadedKinds[index];
}

// Adds up the probabilities in file order and stops at the first sum that reaches r. With 50, 30
// and 20 the sums are 50, 80 and 100: a draw of 50 takes the first kind, 51 the second and 81 the
// third. Null means that the draw lies above the total.
proPuppetGraphics* proPuppetManager::PickWeighted(i32 r) const {
  i64 sum = 0;
  for (const auto& kind : m_kinds) {
    if (kind->m_probability <= 0) continue;
    sum += kind->m_probability;
    if (r <= sum) return kind.get();
  }
  return nullptr;
}

// Motions are cached by file title in capitals, without the folder: two paths with the same title
// share the motion loaded first. The shared pointer lets a kind keep its motion whatever happens
// to the cache.
std::shared_ptr<proPuppetMotion> proPuppetManager::LoadMotion(const krString& path) {
  krString title;
  GetFileTitleOfPath(title, path);
  title.ToUpper();
  auto it = m_motions.find(title);
  if (it != m_motions.end()) return it->second;
  // Kinds naming the same file share the engine bank's motion.
  const motActorMotionPtr motion = sgActorLoader::LoadMotion(path, title);
  // A failure is not cached, so the next kind naming this file tries again.
  if (!motion) return nullptr;
  // The same rate as proPuppetAnimState::kFrameRate, so a puppet's clock and the motion count
  // frames alike.
  motion->SetFramesPerSecond(kMotionFrameRate);
  auto animation = std::make_shared<proPuppetMotion>();
  animation->m_motion = motion;
  animation->m_firstFrame = motion->GetStartFrame();
  animation->m_lastFrame = motion->GetLastFrame();
  m_motions[title] = animation;
  return animation;
}

namespace {

// A kind's file named by a path reaches outside the data folder when the
// file table does not know it: that is worth a warning. A bare name the
// table does not know is a file the data does not ship, and the kind is
// drawn as sprites.
bool NamesAFolder(const krString& name) {
  const char* text = name.GetText();
  return text && std::strpbrk(text, "/\\") != nullptr;
}

}  // namespace

// Runs once per kind, guarded by m_bLoaded: a second run would give the kind another index and
// list it twice.
void proPuppetManager::LoadKindGraphics(proPuppetGraphics* kind) {
  if (!kind || kind->m_bLoaded) return;
  // The kind's files are read from the data folder only.
  krString scene;
  if (!proResolveDataFile(kind->m_sceneFile, scene) && NamesAFolder(kind->m_sceneFile))
    KR_LOG(krLOG_WARNING_FILE, "%s : the scene %s of %s is not a file of the data folder", kSettingsFile,
           kind->m_sceneFile.GetText(), kind->m_name.GetText());
  // The kind's actor, built for the engine that draws the 3D puppets and
  // lit as the world's objects are. Without it the kind's puppets are
  // drawn as sprites.
  const secGraphModule* graph = GetSecGraphModule();
  if (graph && !scene.IsEmpty()) kind->BuildActor(scene, graph->GetGraphEngine());
  // The index is the kind's place in m_loadedKinds, so it must be taken before the push. It stays
  // valid because kinds leave that list only in Kill, all together.
  kind->m_kindIndex = static_cast<u32>(m_loadedKinds.size());
  m_loadedKinds.push_back(kind);
  kind->SetInView(false);
  proPuppetModule* module = proPuppetModule::GetInstance();
  // Each slot is emptied first, so an animation without a key in the kind's section ends with no
  // motion and crowd motion 0.
  for (u32 i = 0; i < proPUPPET_ANIM_COUNT; ++i) {
    kind->m_animations[i] = nullptr;
    kind->m_crowdMotions[i] = 0;
    if (!m_settings.GetString(kind->m_name.GetText(), proPUPPET_ANIM_NAMES[i], nullptr)) continue;
    const krString given(m_settings.GetCurrentValue());
    krString motion;
    if (!proResolveDataFile(given, motion))
      KR_LOG(krLOG_WARNING_FILE, "%s : the motion %s of %s is not a file of the data folder", kSettingsFile,
             given.GetText(), kind->m_name.GetText());
    // A motion file that is not there leaves the animation empty.
    const bool listed = g_pVirtualTable && g_pVirtualTable->Lookup(given.GetText());
    // A motion counts as present when the virtual table lists it or the file is on disk; either is
    // enough.
    if (!motion.IsEmpty() && (listed || FileExists(motion, false))) kind->m_animations[i] = LoadMotion(motion);
    // Registered even when the 3D motion was not loaded, since sprites are drawn from the crowd
    // motion. Without a puppet module the value is -1.
    kind->m_crowdMotions[i] = module ? module->RegisterCrowdMotionPaths(scene.GetText(), motion.GetText()) : -1;
  }
  kind->m_bLoaded = 1;
}

// False means that nothing was drawn, because the kind has no actor or there is no engine.
bool proPuppetManager::DrawKind3D(proPuppetGraphics* kind) {
  secGraphModule* graph = GetSecGraphModule();
  if (!kind || !kind->HasActor() || !graph || !graph->GetGraphEngine()) return false;
  // The lights are taken afresh: the weather makes its light again with a
  // new level.
  kind->LightMeshes(graph->GetWeatherLightNode(), graph->GetLightNode());
  kind->Draw3D(graph->GetGraphEngine(), graph->GetDrawContext());
  return true;
}

// ---- puppets ---------------------------------------------------------------------------

proPuppetIA* proPuppetManager::CreatePuppetWeighted(void* owner, bool unlisted) {
  // A draw from 0 to 99, matched against probabilities meant to add up to 100.
  const i32 r = plCrt::Rand() % kWeightRange;
  proPuppetGraphics* kind = PickWeighted(r);
  // Probabilities that sum below the draw: the first kind that has one.
  if (!kind)
    for (const auto& candidate : m_kinds)
      if (candidate->m_probability > 0) {
        kind = candidate.get();
        break;
      }
  // Reached only when no kind has a probability above zero.
  if (!kind) return nullptr;
  proPuppetIA* puppet = KR_NEW(krMEMCAT_PUPPET, proPuppetIA);
  if (!puppet) return nullptr;
  puppet->CreateChief();
  puppet->m_pOwner = owner;
  puppet->m_ownerType = proPuppetIA::kOwnerEntity;
  puppet->SetKind(kind);
  puppet->m_kindIndex = kind->m_kindIndex;
  // An unlisted puppet has been put in no list by this method and given no mode, so Update and
  // Clear do not reach it; the caller has to look after it.
  if (unlisted) return puppet;
  puppet->SetActiveMode();
  if (!kind->m_bVehicle) {
    // Gives a whole offset from -249 to 250, so that walkers do not all follow the same line.
    // Vehicles keep offset 0 and walk style 0.
    const i32 s = kLateralHalf - plCrt::Rand() % kLateralRange;
    puppet->m_walkStyle = proPUPPET_ANIM_WALK;
    if (kind->HasAnimation(proPUPPET_ANIM_WALKCARRYBAG)) {
      const i32 r2 = plCrt::Rand() % kWeightRange;
      // Of 100 draws, 0 to 59 walk plainly, 60 to 79 carry a bag and 80 to 99 carry water. A kind
      // without the bag animation keeps the plain walk.
      puppet->m_walkStyle =
          r2 < 60 ? proPUPPET_ANIM_WALK : (r2 < 80 ? proPUPPET_ANIM_WALKCARRYBAG : proPUPPET_ANIM_WALKCARRYWATER);
    }
    puppet->m_lateralOffset[0] = static_cast<f32>(s);
    puppet->m_lateralOffset[1] = puppet->m_lateralOffset[2] = 0.f;
  }
  m_all.push_back(puppet);
  const proPuppetHooks& hooks = proGetPuppetHooks();
  f32 reference[3];
  if (owner && hooks.m_pClassOf && hooks.m_pClassOf(owner) == proCLASS_BUILDING && hooks.m_pReferencePoint &&
      hooks.m_pReferencePoint(owner, reference)) {
    // The old position is saved before the building's reference point overwrites it; the other way
    // round both would hold the new point.
    std::copy(puppet->m_position, puppet->m_position + 3, puppet->m_previousPosition);
    std::copy(reference, reference + 3, puppet->m_position);
  }
  return puppet;
}

proPuppetIA* proPuppetManager::CreatePuppet(void* owner) {
  proPuppetIA* puppet = KR_NEW(krMEMCAT_PUPPET, proPuppetIA);
  if (!puppet) return nullptr;
  puppet->m_pOwner = owner;
  puppet->m_ownerType = proPuppetIA::kOwnerChief;
  // Loaded kinds are drawn evenly here, without their probabilities. The empty test avoids a
  // remainder by zero.
  puppet->m_kindIndex = m_loadedKinds.empty() ? 0 : static_cast<u32>(plCrt::Rand()) % m_loadedKinds.size();
  m_all.push_back(puppet);
  puppet->SetCrowdMode();
  return puppet;
}

// Only marks and queues the puppet, so it can be called while a puppet list is being walked. The
// mark makes a second call do nothing, which keeps the puppet from being queued twice.
void proPuppetManager::RemovePuppet(proPuppetIA* puppet) {
  if (!puppet || puppet->m_bRemoved) return;
  if (puppet->m_pAnimState) puppet->m_pAnimState->m_pAttachedProjectile = nullptr;
  puppet->m_bRemoved = 1;
  m_removals.push_back(puppet);
}

// Goes by m_pTarget, not m_pOwner: puppets whose target is the entity leave their home at once and
// are queued for removal. Nothing is erased from m_all here, so the loop stays valid.
void proPuppetManager::RemovePuppetsOfOwner(const void* entity) {
  for (proPuppetIA* puppet : m_all)
    if (puppet->m_pTarget == entity) {
      LeaveHome(puppet);
      RemovePuppet(puppet);
    }
}

void proPuppetManager::FlushRemovals() {
  std::vector<proPuppetIA*> queue;
  // The queue is swapped out first because DestroyPuppet erases from m_removals, which would upset
  // a loop over that list. A removal asked for meanwhile waits for the next flush.
  queue.swap(m_removals);
  for (proPuppetIA* puppet : queue) DestroyPuppet(puppet);
}

void proPuppetManager::LeaveHome(proPuppetIA* puppet) {
  // The hook runs while m_pHome is still set, so it can see which home is being left. Clearing the
  // pointer afterwards makes a second call harmless.
  if (const proPuppetHooks& hooks = proGetPuppetHooks(); puppet->m_pHome && hooks.m_pLeaveHome)
    hooks.m_pLeaveHome(puppet);
  puppet->m_pHome = nullptr;
}

void proPuppetManager::EraseAll(std::vector<proPuppetIA*>& list, proPuppetIA* puppet) {
  list.erase(std::remove(list.begin(), list.end(), puppet), list.end());
}

// Each holder of the puppet's address lets go before the memory is freed: the mode lists, its
// chief, home and troop package, the action manager, the projectiles and the manager's own lists.
// A new list that stores puppets must be added here and in Clear.
void proPuppetManager::DestroyPuppet(proPuppetIA* puppet) {
  if (!puppet) return;
  // The mode is tested bit by bit, so a puppet with both bits set would leave both lists.
  if (puppet->m_mode & proPuppetIA::kModeCrowd) RemoveFromCrowdList(puppet);
  if (puppet->m_mode & proPuppetIA::kModeActive) RemoveFromActiveList(puppet);
  LeaveChief(puppet);
  LeaveHome(puppet);
  if (const proPuppetHooks& hooks = proGetPuppetHooks(); puppet->m_pTroopPackage && hooks.m_pLeavePackage)
    hooks.m_pLeavePackage(puppet);
  if (proActionManager* actions = proActionManager::GetInstance())
    actions->GetGlobalChiefA().RemoveFromFirstList(puppet);
  if (proProjectileManager* projectiles = proProjectileManager::GetInstance()) projectiles->ForgetPuppet(puppet);
  EraseAll(m_all, puppet);
  EraseAll(m_visible, puppet);
  EraseAll(m_targeted, puppet);
  EraseAll(m_removals, puppet);
  KR_DELETE(puppet);
}

// Adding does not look for duplicates, but removal erases every copy and accepts a puppet that is
// not in the list.
void proPuppetManager::AddToCrowdList(proPuppetIA* puppet) { m_crowd.push_back(puppet); }
void proPuppetManager::RemoveFromCrowdList(proPuppetIA* puppet) { EraseAll(m_crowd, puppet); }
void proPuppetManager::AddToActiveList(proPuppetIA* puppet) { m_active.push_back(puppet); }
void proPuppetManager::RemoveFromActiveList(proPuppetIA* puppet) { EraseAll(m_active, puppet); }

// ---- the frame -------------------------------------------------------------------------

void proPuppetManager::Update(f32 frameTime, const f32 cameraPosition[3], const f32 cameraDirection[3],
                              const void* view) {
  // The flags are lowered through the list before it is emptied, since the list is what tells
  // which puppets were targeted.
  for (proPuppetIA* puppet : m_targeted) puppet->m_bTargeted = 0;
  m_targeted.clear();
  // The fraction of a millisecond is dropped: 16.7 becomes 16. Render cuts its time in the same
  // way.
  const f32 dt = static_cast<f32>(static_cast<i32>(frameTime));
  if (!m_bGeneralFlag) UpdateErrands(dt);
  m_visible.clear();
  const u32 cap = m_bGeneralFlag ? kVisibleCapWithFlag : kVisibleCap;
  const proPuppetHooks& hooks = proGetPuppetHooks();
  // Both calls share one cap and the crowd goes first, so active puppets get only the places it
  // leaves. Hidden puppets take no place. IsVisible also stores the view depth that Render reads.
  auto select = [&](const std::vector<proPuppetIA*>& list) {
    for (proPuppetIA* puppet : list) {
      if (m_visible.size() >= cap) return;
      if (puppet->m_presence == 0 &&
          puppet->IsVisible(cameraPosition, cameraDirection, hooks.GetDistanceSkip(), hooks.m_pSphereVisible, view))
        m_visible.push_back(puppet);
    }
  };
  select(m_crowd);
  if (!m_bGeneralFlag) select(m_active);
  std::copy(cameraPosition, cameraPosition + 3, m_view.m_position);
  std::copy(cameraDirection, cameraDirection + 3, m_view.m_direction);
  m_view.m_pSphereVisible = hooks.m_pSphereVisible;
  // Only the pointer is kept, so the view object must live until Render has passed m_view to the
  // scenes.
  m_view.m_pView = view;
  m_view.m_distanceSkip = hooks.GetDistanceSkip();
  if (proSceneManager* scenes = proSceneManager::GetInstance()) scenes->Update(dt, m_bGeneralFlag != 0);
  UpdateKindClocks();
  // The dead lie on the field while a battle runs.
  const proGeneralManager* generals = proGeneralManager::GetInstance();
  if (proActionManager* actions = proActionManager::GetInstance();
      actions && (!generals || !generals->IsBattleMusicOn()))
    actions->GetGlobalChiefA().Release();
}

void proPuppetManager::UpdateErrands(f32 frameTime) {
  // By index: an errand handed out may not add puppets, but stays safe if
  // it does.
  for (std::size_t i = 0; i < m_active.size(); ++i) m_active[i]->UpdateActive(frameTime);
  // The active puppets are updated in every call, but those without a task are offered one only
  // once the timer has passed the period. The timer restarts from 0, so any time beyond the period
  // is dropped.
  m_evaluationTimer += frameTime;
  if (m_evaluationTimer <= kEvaluationPeriod) return;
  for (std::size_t i = 0; i < m_active.size(); ++i)
    if (!m_active[i]->GetTask()) m_active[i]->Reevaluate();
  m_evaluationTimer = 0.f;
}

// Puppets of one kind share that kind's clock, so it moves once per frame here and not once per
// puppet. The engine passed on is null when there is no graph module.
void proPuppetManager::UpdateKindClocks() {
  const f32 time = static_cast<f32>(genModuleChrono::GetApplicationTime());
  const secGraphModule* graph = GetSecGraphModule();
  sgGraphEngine* engine = graph ? graph->GetGraphEngine() : nullptr;
  for (proPuppetGraphics* kind : m_loadedKinds) {
    kind->UpdateClock(time, engine);
    kind->SetDrawableTree(true);
  }
}

void proPuppetManager::Render(f32 frameTime, bool paused) {
  const f32 dt = static_cast<f32>(static_cast<i32>(frameTime));
  const f32 skip = proGetPuppetHooks().GetDistanceSkip();
  for (proPuppetIA* puppet : m_visible) {
    // Puppets nearer than the skip distance run their own animation clock; those beyond it are
    // drawn without advancing it. While paused the near ones are still drawn, but their clock
    // stands still.
    if (puppet->m_viewDepth < skip) {
      if (!paused && puppet->m_pAnimState) puppet->m_pAnimState->Advance(dt);
      puppet->DrawNear();
    } else {
      puppet->DrawFar();
    }
  }
  if (proSceneManager* scenes = proSceneManager::GetInstance()) scenes->Draw(m_view, dt, paused, m_bGeneralFlag != 0);
  // The projectiles that landed in this frame go.
  if (proProjectileManager* projectiles = proProjectileManager::GetInstance()) projectiles->PurgeDeleted();
}

void proPuppetManager::LeaveChief(proPuppetIA* puppet) {
  // The chief is stored as a void pointer, so whoever sets m_pChief must store the address of a
  // proTaskChief itself; the cast cannot adjust any other type.
  if (auto* chief = static_cast<proTaskChief*>(puppet->m_pChief)) chief->RemoveMember(puppet);
}

// Deletes the puppets directly instead of through DestroyPuppet, which would erase from m_all
// while this loop walks it. The lists are emptied together afterwards, as their pointers are then
// dead.
void proPuppetManager::Clear() {
  for (proPuppetIA* puppet : m_all) {
    LeaveChief(puppet);
    LeaveHome(puppet);
    if (proActionManager* actions = proActionManager::GetInstance())
      actions->GetGlobalChiefA().RemoveFromFirstList(puppet);
    KR_DELETE(puppet);
  }
  m_all.clear();
  m_crowd.clear();
  m_active.clear();
  m_visible.clear();
  m_removals.clear();
  m_targeted.clear();
  m_evaluationTimer = 0.f;
}

// The puppets go first because they point at their kinds, and the lists of borrowed kind pointers
// are emptied before m_kinds frees the kinds themselves.
void proPuppetManager::Kill() {
  Clear();
  if (proSceneManager* scenes = proSceneManager::GetInstance()) scenes->Clear();
  m_loadedKinds.clear();
  m_kindsByName.clear();
  m_kinds.clear();
  m_motions.clear();
  m_settings.Clear();
}

// ---- situations ------------------------------------------------------------------------

bool proPuppetManager::SaveSituation(krStreamIO& stream) {
  // Only crowd puppets are written, as a count, their records and the end mark; active puppets are
  // not part of the entry.
  u32 count = static_cast<u32>(m_crowd.size());
  if (stream.Serialize(&count, 4, 1) != 1) return false;
  for (proPuppetIA* puppet : m_crowd)
    if (!puppet->Serialize(stream)) return false;
  u32 sentinel = kEndSentinel;
  return stream.Serialize(&sentinel, 4, 1) == 1;
}

bool proPuppetManager::SaveSituation(krFileZipDir* archive) {
  KR_LOG(wdLOG_EDITOR_INFO, "[proPuppetManager] Saving...");
  // The entry is built in memory: no fixed file name on disk.
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  if (!SaveSituation(stream)) return false;
  // The finished stream is rewound and turned to reading, because the archive now takes its bytes
  // from it.
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return archive && archive->AddFileUndated(kEntryName, &stream, stream.GetSize(), false);
}

bool proPuppetManager::LoadRecords(krStreamIO& stream, std::vector<proPuppetIA*>& read) {
  u32 count = 0;
  if (!wdModuleBase::SerializeCount(&stream, &count, kMinPuppetBytes, kEntryName)) return false;
  for (u32 i = 0; i < count; ++i) {
    proPuppetIA* puppet = KR_NEW(krMEMCAT_PUPPET, proPuppetIA);
    if (!puppet) return false;
    // Listed before it is read, so that a puppet whose record fails is still deleted by
    // LoadSituation.
    read.push_back(puppet);
    if (!puppet->Serialize(stream)) {
      KR_LOG(krLOG_FILE, "%s : puppet %u of %u has a bad version or is truncated", kEntryName, i, count);
      return false;
    }
  }
  u32 sentinel = 0;
  if (stream.Serialize(&sentinel, 4, 1) != 1 || sentinel != kEndSentinel) {
    KR_LOG(krLOG_FILE, "%s : end mark 0x%08X instead of 0x%08X", kEntryName, sentinel, kEndSentinel);
    return false;
  }
  return true;
}

// All or nothing: the walk over the entry comes first, and puppets enter the manager only once the
// whole entry is read. A failure deletes those read so far and leaves the existing puppets as they
// were. Success adds to them, without clearing first.
bool proPuppetManager::LoadSituation(krStreamIO& stream) {
  std::vector<proPuppetIA*> read;
  if (!EntryIsSound(stream, kEntryName) || !LoadRecords(stream, read)) {
    for (proPuppetIA* puppet : read) KR_DELETE(puppet);
    return false;
  }
  for (proPuppetIA* puppet : read) {
    m_all.push_back(puppet);
    puppet->SetCrowdMode();
    puppet->JoinSavedPackage();
  }
  return true;
}

bool proPuppetManager::LoadSituation(krFileZipDir* archive) {
  KR_LOG(wdLOG_EDITOR_INFO, "[proPuppetManager] Loading...");
  // An older situation, a missing archive or a missing entry counts as success with no puppets
  // loaded; only an entry that is present but refused gives false.
  if (wdSituationVersion < 5 || !archive) return true;
  krStreamBin stream;
  if (!archive->ExtractFile(kEntryName, &stream)) return true;
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  const bool loaded = LoadSituation(stream);
  // Called after a refused entry as well, so the troops are refreshed either way.
  if (const proPuppetHooks& hooks = proGetPuppetHooks(); hooks.m_pRefreshTroops) hooks.m_pRefreshTroops();
  return loaded;
}

// Must run once the objects that the saved keys name have been loaded, as Relink turns those keys
// into live pointers. The crowd list is enough, since LoadSituation puts its puppets in crowd
// mode.
void proPuppetManager::PostLoadSituation() {
  for (proPuppetIA* puppet : m_crowd) puppet->Relink();
}
