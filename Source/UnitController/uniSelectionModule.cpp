/*
 * Turns a click on the screen into a selected entity and keeps that choice in step with the
 * outline, the selection window and the side panels. A click first casts a ray into the scene;
 * what it hits, or failing that what lies at the ground point, becomes a pick, and the pick is
 * applied through one common last step. The selection lives in file-level pointers that the static
 * methods share, so they work without a module instance, while the module owns the outline and the
 * window and drives them from its process and render calls. Entities that go away must be reported
 * through the forget path, because the pointers are plain and own nothing.
 */
#include "UnitController/uniSelectionModule.h"

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entManager.h"
#include "EntityController/entPosing.h"
#include "EntityController/entResource.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "Input/kiInputDx8.h"
#include "Plateform/FootprintRect.h"
#include "SceneGraph/sgAction.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneGraph/sgNode.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simSimulationController.h"
#include "SimulationController/simSurfaceLayer.h"
#include "SimulationController/simSurfaceModule.h"
#include "SimulationController/simTimeModule.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "UnitController/uniSelectionInterface.h"
#include "UnitController/uniSelectionSquare.h"
#include "UnitController/uniSelectionWindowHooks.h"
#include "User32/plUser32.h"
#include "window/kwParamSet.h"

namespace {

entBase* g_pSelected = nullptr;
entBase* g_pSecond = nullptr;
entBase* g_pDebug = nullptr;
u8 g_bDebugSuppress = 0;
// Set once for the rest of the run.
u8 g_bDebugKeys = 0;
// The outline of the module last built.
uniSelectionSquare* g_pOutline = nullptr;
// An action asked for the selection window's refresh.
u8 g_bRefreshRequested = 0;

// Both actions are registered with the same callback, so a click with either one picks in the same
// way.
constexpr const char* kSelectionActions[] = {"UnitSelection", "UnitSelectionCtrl"};

// The editor's parameter window: the values of what the editor works on.
kwParamSet g_paramSet;

// The owner record of a node, when it names an entity with that kind.
entBase* OwnerOfKind(const sgNode* node, u32 kind) {
  // The node's owner is cast without a check, so the kind stored in the record is what tells
  // whether its entity is the one wanted.
  const auto* owner = static_cast<const entNodeOwner*>(node->GetOwner());
  return owner && owner->m_kind == kind ? owner->m_pEntity : nullptr;
}

// The first node from this one up to the root whose owner record has the kind.
const sgNode* FirstOwnerUp(const sgNode* node, u32 kind) {
  for (; node; node = node->GetParent())
    if (OwnerOfKind(node, kind)) return node;
  return nullptr;
}

// The hit node itself counts as well as its ancestors, since the walk starts at the node and ends
// after the root.
bool UnderHitType(const sgNode* node) {
  for (; node; node = node->GetParent())
    if (node->IsKindOf(uniSelectionModule::kHitNodeType)) return true;
  return false;
}

// A click leaves whatever was being done in the editor's windows.
void LeaveEditing() {
  // Emptied, the set also empties the control that showed it: refreshed, it
  // shows nothing.
  g_paramSet.Clear();
  uniSelectionModule::ClearSelection();
  uniSelectionModule::SetPlacingEntity(nullptr);
}

// The entity whose footprint (model box under its world matrix) holds the
// ground point, among those the placement finds around it.
entBase* FootprintAt(const kmPnt3<float>& point) {
  // The search square reaches h to each side: with h = 10 and a point at (50, 80) it would run
  // from (40, 70) to (60, 90). It only gathers candidates; the footprint test below decides.
  const f32 h = uniSelectionModule::kFootprintSearchHalfSide;
  const f32 box[4] = {point.x - h, point.y - h, point.x + h, point.y + h};
  std::vector<entBase*> near;
  entPosing::CollectInBox(box, near);
  const kmPnt2<float> at(point.x, point.y);
  for (entBase* entity : near) {
    FootprintRect footprint;
    // Where footprints overlap, the first match in the collected order wins.
    if (entPosing::GetEntityFootprint(entity, 0.f, footprint) && footprint.Contains(at)) return entity;
  }
  return nullptr;
}

}  // namespace

uniSelectionModule::uniSelectionModule(wdControllerBase* controller)
    : wdModuleBase(controller),
      krProcessInstance(this),
      m_pOutline(std::make_unique<uniSelectionSquare>()),
      m_pWindow(std::make_unique<uniSelectionInterface>()) {
  g_pSelected = nullptr;
  SetPlacingEntity(nullptr);
  g_pOutline = m_pOutline.get();
  fwkFrameWnd::SetSelectionSource(this);
}

uniSelectionModule::~uniSelectionModule() {
  // The shared pointer is cleared only if it still names this module's outline. If a second module
  // was built before this one is destroyed, the pointer already names the second outline and must
  // stay.
  if (g_pOutline == m_pOutline.get()) g_pOutline = nullptr;
  if (fwkFrameWnd::GetSelectionSource() == this) fwkFrameWnd::SetSelectionSource(nullptr);
}

void uniSelectionModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  if (genModuleEvent* events = genGeneralController::GetModuleEvent())
    for (const char* action : kSelectionActions) events->AddActionCallbackKind2(action, &OnSelectionAction, nullptr);
  // Entity code reaches the selection through these two hooks, so an entity that goes away is
  // dropped from the pointers here before they can dangle.
  entGameplayHooks::Get().forgetSelectedEntity.Set(ServiceOwner(), [](const entBase* e) { ForgetEntity(e); });
  entTroopHooks::Get().clearSelection.Set(ServiceOwner(), [] { ClearSelection(); });
  m_pWindow->Init();
}

void uniSelectionModule::m_vReset() { g_pSelected = nullptr; }

void uniSelectionModule::m_vProcess() {
  if (g_bRefreshRequested) {
    // The flag is cleared before the refresh, so a request raised during it is kept for the next
    // pass. Several requests between two passes cost one refresh.
    g_bRefreshRequested = 0;
    RefreshSelectionPanel();
  }
  m_pWindow->Process();
  ProcessDebugKeys(kiInputDx8::GetKeys(), kiInputDx8::GetPreviousKeys());
}

bool uniSelectionModule::AreDebugKeysEnabled() { return g_bDebugKeys != 0; }

void uniSelectionModule::ProcessDebugKeys(const u8* keys, const u8* previous) {
  if (!keys || !previous) return;
  // The input manager keeps 1 for a key down.
  const auto wentDown = [&](u32 code) { return keys[code] != 0 && previous[code] == 0; };
  // Both keys must go down in the same pass: C newly down in one pass and D in the next does not
  // count. Nothing here sets the flag back to 0.
  if (wentDown(kKeyC) && wentDown(kKeyD)) g_bDebugKeys = 1;
  if (g_bDebugKeys) {
    genModuleChrono* chrono = genGeneralController::GetModuleChrono();
    // A negative result means the key is down now, so a held key repeats its command on each pass.
    // The else chain lets one command through: with F1 and F2 both held, F1 wins.
    if (GetAsyncKeyState(VK_F1) < 0) {
      if (chrono) chrono->SetSpeed(genModuleChrono::kPause, 0);
    } else if (GetAsyncKeyState(VK_F2) < 0) {
      if (chrono) chrono->SetSpeed(genModuleChrono::kNormal, 0);
    } else if (GetAsyncKeyState(VK_F3) < 0) {
      simSimulationController::TrailerOn();
    } else if (GetAsyncKeyState(VK_F4) < 0) {
      simSimulationController::TrailerOff();
    }
  }
  if (!g_bDeveloperMode) return;
  if (wentDown(kKeyF8)) {
    simTimeModule::RefreshSlopeAndDefense(false);
    if (simMapManagerModule* maps = simMapManagerModule::GetInstance())
      maps->ShowMap(uniSelectionModule::kDefensiveFeelingMap);
  }
  if (wentDown(kKeyF11)) GarrisonActiveKeeps();
}

void uniSelectionModule::GarrisonActiveKeeps() {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  // A copy: a new package may change the lists while they are walked.
  const entManager::EntityList keeps = manager->GetList(entLIST_KEEPS);
  for (entBase* keep : keeps)
    if (keep->IsActive())
      entDungeon::CreateGarrison(keep, entDungeon::kFirstGarrisonUnits, 1, entDungeon::kFirstGarrisonType);
}

void uniSelectionModule::m_vRender() {
  if (entBase* debug = GetDebugEntity()) debug->DrawDebugInfo();
  m_pOutline->Render();
}

bool uniSelectionModule::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 value = 0;
  // Saving writes a 4-byte zero as a placeholder; the selection itself is not stored. Loading must
  // still read those 4 bytes to keep the stream in position, and drops their value.
  if (!loading) return stream->Serialize(&value, 4, 1) == 1;
  // Nothing of the game before the load stays selected, whatever the entry holds.
  ClearSelection();
  SetPlacingEntity(nullptr);
  SetDebugEntity(nullptr, 0);
  if (wdSituationVersion > wdCURRENT_SITUATION_VERSION) {
    KR_LOG(krLOG_FILE, "uniSelectionModule : unknown situation version %u", wdSituationVersion);
    return false;
  }
  if (stream->Serialize(&value, 4, 1) != 1) {
    KR_LOG(krLOG_FILE, "uniSelectionModule : the entry is shorter than its 4 bytes");
    return false;
  }
  return true;
}

bool uniSelectionModule::m_bCancelSelection() {
  SelectEntity(nullptr);
  SetPlacingEntity(nullptr);
  return false;
}

entBase* uniSelectionModule::GetSelectedEntity() { return g_pSelected; }
entBase* uniSelectionModule::GetSecondEntity() { return g_pSecond; }
entBase* uniSelectionModule::GetPlacingEntity() {
  const entPosing* posing = entPosing::GetInstance();
  return posing ? posing->GetPlacingEntity() : nullptr;
}
kwParamSet& uniSelectionModule::GetParamSet() { return g_paramSet; }
// Suppressing hides the debug entity from callers without losing the pointer.
entBase* uniSelectionModule::GetDebugEntity() { return g_bDebugSuppress ? nullptr : g_pDebug; }

void uniSelectionModule::SelectEntity(entBase* entity) {
  // Compared before the pointer is overwritten. The pick methods set the pointer to null first, so
  // clicking the entity that is already selected also counts as a change here.
  const bool changed = entity != g_pSelected;
  if (g_pOutline) g_pOutline->SetSelected(entity);
  // Must come before the refresh, which reads the pointer rather than this argument.
  g_pSelected = entity;
  RefreshSelectionPanel();
  if (!entity) return;
  const uniSelectionWindowHooks& panels = uniSelectionWindowHooks::Get();
  panels.hideInfoPanels();
  if (changed) panels.resetPopulationPanel();
  panels.closeTechnoTree();
}

// This does not refresh the window; a caller that wants the new second entity shown has to refresh
// afterwards.
void uniSelectionModule::SetSecondEntity(entBase* entity) {
  if (g_pOutline) g_pOutline->SetSecond(entity);
  g_pSecond = entity;
}

void uniSelectionModule::ClearSelection() {
  SelectEntity(nullptr);
  SetSecondEntity(nullptr);
}

void uniSelectionModule::RefreshSelectionPanel() {
  if (uniSelectionInterface* window = uniSelectionInterface::GetInstance()) window->Refresh(g_pSelected, g_pSecond);
}

void uniSelectionModule::RequestRefresh() { g_bRefreshRequested = 1; }
bool uniSelectionModule::IsRefreshRequested() { return g_bRefreshRequested != 0; }
void uniSelectionModule::OpenCityPanel() { uniSelectionWindowHooks::Get().openCityPanel(); }

void uniSelectionModule::SetPlacingEntity(entBase* entity) {
  if (entPosing* posing = entPosing::GetInstance()) posing->SetPlacingEntity(entity);
}

void uniSelectionModule::SetDebugEntity(entBase* entity, u8 suppress) {
  g_pDebug = entity;
  g_bDebugSuppress = suppress;
}

void uniSelectionModule::ForgetEntity(const entBase* entity) {
  // Without this test a null argument would match every empty pointer below.
  if (!entity) return;
  if (g_pSelected == entity) SelectEntity(nullptr);
  if (g_pSecond == entity) SetSecondEntity(nullptr);
  if (g_pDebug == entity) SetDebugEntity(nullptr, 0);
  if (uniSelectionInterface* window = uniSelectionInterface::GetInstance()) window->ForgetEntity(entity);
}

uniSelectionModule::Pick uniSelectionModule::PickAt(i32 x, i32 y) {
  g_pSelected = nullptr;
  sgNode* hit = nullptr;
  kmPnt3<float> origin, direction;
  secGraphModule* graph = GetSecGraphModule();
  sgGraphEngine* engine = graph ? graph->GetGraphEngine() : nullptr;
  if (engine && tcBrushModule::PixelRay(x, y, origin, direction)) {
    sgPickRay ray;
    ray.m_origin = origin;
    ray.m_direction = direction;
    hit = engine->Pick(ray, graph->GetSceneRoot());
  }
  // The ground is tried only when the ray hits no node, which includes having no scene graph or no
  // ray for the pixel.
  if (hit) return PickNode(hit);
  kmPnt3<float> ground;
  return PickGround(entPosing::PickGround(x, y, ground) ? &ground : nullptr);
}

uniSelectionModule::Pick uniSelectionModule::PickNode(sgNode* hit) {
  g_pSelected = nullptr;
  Pick pick;
  if (!hit) return Finish(pick);
  pick.hit = UnderHitType(hit) ? 1 : 0;
  // The order of these tests is a priority, not a distance. Each one climbs to the root, so a
  // KIND3 owner high above the hit beats an ENTITY owner on the hit node itself.
  if (const sgNode* site = FirstOwnerUp(hit, entOWNER_KIND3)) {
    // Scaffolding stands for the building under construction.
    entBase* entity = OwnerOfKind(site, entOWNER_KIND3);
    pick.taken = entity->GetOwnerLink() ? entity->GetOwnerLink() : entity;
    LeaveEditing();
  } else if (const sgNode* own = FirstOwnerUp(hit, entOWNER_ENTITY)) {
    pick.taken = OwnerOfKind(own, entOWNER_ENTITY);
  } else if (const sgNode* member = FirstOwnerUp(hit, entOWNER_KIND5)) {
    // A troop's banner: its home's troop is taken as well.
    pick.taken = OwnerOfKind(member, entOWNER_KIND5);
    if (pick.taken && pick.taken->GetOwnerLink())
      if (TroopsPackageManager* troops = TroopsPackageManager::GetInstance()) troops->SelectTroopsOfFlag(pick.taken);
  }
  if (pick.taken && pick.taken->IsKindOf(entCLASS_WALL)) {
    auto* element = static_cast<entWall*>(pick.taken);
    // For a wall element with a troop package that belongs to a wall defense, the defense becomes
    // the selection and the element the second entity. Without a package, outside developer mode,
    // the defense is selected alone.
    if (element->GetTroopPackage() || g_bDeveloperMode) pick.second = element;
    if (entBase* chain = element->GetWallDefense()) pick.taken = chain;
  }
  return Finish(pick);
}

uniSelectionModule::Pick uniSelectionModule::PickGround(const kmPnt3<float>* ground) {
  g_pSelected = nullptr;
  // Clearing comes first, so the early returns below can hand back an empty pick and leave nothing
  // selected.
  LeaveEditing();
  if (!ground) return {};
  Pick pick;
  const simSurfaceModule* surfaces = simSurfaceModule::GetInstance();
  // The cast gives null for an area that is not an entity, and the search then goes on to
  // resources and finally to footprints.
  if (simSurfaceArea* area = surfaces ? surfaces->FindAreaAt(kmPnt2<float>(ground->x, ground->y)) : nullptr)
    pick.taken = dynamic_cast<entBase*>(area);
  if (!pick.taken)
    if (const entResourceModule* resources = entResourceModule::GetInstance())
      pick.taken = resources->FindResourceAt(*ground);
  if (!pick.taken) pick.taken = FootprintAt(*ground);
  if (!pick.taken) return {};
  return Finish(pick);
}

uniSelectionModule::Pick uniSelectionModule::Finish(const Pick& pick) {
  // The second entity is set first because SelectEntity refreshes the window with both pointers;
  // the other way round the window would be filled with the previous second entity. An empty pick
  // clears both.
  SetSecondEntity(pick.second);
  SelectEntity(pick.taken);
  if (pick.taken) pick.taken->ShowInfo();
  return pick;
}

void uniSelectionModule::OnSelectionAction(const genEventArgs& args, void* object) {
  (void)object;
  // An event without a position is ignored and leaves the selection as it was.
  if (args.position) PickAt(args.position[0], args.position[1]);
}
