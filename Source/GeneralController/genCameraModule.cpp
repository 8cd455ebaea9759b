/*
 * Keeps named camera nodes in a map and controllers in a list, and lets key actions, a console
 * command, saved levels and an editor page work on them. ControlledCamera is the node moved by the
 * actions and by FrameUpdate through its controller; ActiveCamera is the one applied to the engine
 * for rendering. Both point into the map, which owns the nodes. Each frame m_vProcess advances the
 * nodes and m_vPrepareRender applies the active one. Controllers are made before the cameras and
 * freed after them. Loading replaces the whole map, so the pointers are set anew.
 */
#include "GeneralController/genCameraModule.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/tbmTabManager.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "GeneralController/genModuleScript.h"
#include "GeneralController/genRasterModule.h"
#include "GeneralController/genTerrainBoundCamera.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"

namespace {

constexpr i32 kFrameStopwatch = 2;
constexpr i32 kZoomToLimitSteps = 20;
// Steps of the saved format: below 100 the first word is itself the camera count; below 101 each
// node carries its parameters; from 102 the subjective controller's record is added and the saved
// indices no longer choose the cameras; below 103 a missing second viewport camera is created
// after loading.
constexpr u32 kOldestStructuredVersion = 100;
constexpr u32 kShortRecordVersion = 101;
constexpr u32 kSecondViewportVersion = 103;
// What IndexOf's -1 becomes as a u32, so a missing camera is saved as this value and AtIndex finds
// nothing for it.
constexpr u32 kAbsentIndex = 0xFFFFFFFFu;
// The least a saved camera takes: its name and mode-name lengths with their
// terminating zeros, and the node's flag and is-current bytes.
constexpr u64 kLeastCameraBytes = 12;

void RegisterPageResource();
constexpr f32 kPositionRefreshSeconds = 1.f;

// While the option is on, the frustum planes are not rebuilt here although the cameras still move.
// Without the option module the answer is false and the planes follow the cameras.
bool FixedCamera() {
  const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  return options && options->FixedCamera;
}

}  // namespace

// One row of the action table. The member pointer names a virtual method, so the call lands in the
// override of whichever controller the camera has at that moment.
struct genCameraModule::Action {
  const char* name;
  void (genCameraController::*operation)(genCameraNode*, void*);
  bool skippedOverLists;
  // The scripts' one-shot wait this action answers; the count: none.
  genModuleScript::CameraHook scriptHook;
};

namespace {

constexpr genModuleScript::CameraHook kZoom = genModuleScript::kZoomHook;
constexpr genModuleScript::CameraHook kRotate = genModuleScript::kRotateHook;
constexpr genModuleScript::CameraHook kMove = genModuleScript::kMoveHook;
constexpr genModuleScript::CameraHook kNoHook = genModuleScript::kCameraHookCount;

}  // namespace

// The order matters: RunAction takes row k - 1, and ZoomToLimit counts on 1, 2 and 3 being zoom
// in, change mode and zoom out. A row inserted among the first three would change what it runs.
const genCameraModule::Action genCameraModule::kActions[kActionCount] = {
    {"CameraZoomIn", &genCameraController::ZoomIn, true, kZoom},
    {"CameraZoomInChangeMode", &genCameraController::ZoomInChangeMode, false, kNoHook},
    {"CameraZoomOut", &genCameraController::ZoomOut, true, kZoom},
    {"CameraRotateLeft", &genCameraController::RotateLeft, false, kRotate},
    {"CameraRotateRight", &genCameraController::RotateRight, false, kRotate},
    {"CameraRotateUp", &genCameraController::RotateUp, false, kRotate},
    {"CameraRotateDown", &genCameraController::RotateDown, false, kRotate},
    {"CameraZoomInQuick", &genCameraController::ZoomInQuick, true, kZoom},
    {"CameraZoomOutQuick", &genCameraController::ZoomOutQuick, true, kZoom},
    {"CameraRotateLeftQuick", &genCameraController::RotateLeftQuick, false, kRotate},
    {"CameraRotateRightQuick", &genCameraController::RotateRightQuick, false, kRotate},
    {"CameraMoveForward", &genCameraController::MoveForward, false, kMove},
    {"CameraMoveBackward", &genCameraController::MoveBackward, false, kMove},
    {"CameraMoveLeft", &genCameraController::MoveLeft, false, kMove},
    {"CameraMoveRight", &genCameraController::MoveRight, false, kMove},
    {"CameraTurnLeft", &genCameraController::TurnLeft, false, kRotate},
    {"CameraTurnRight", &genCameraController::TurnRight, false, kRotate},
};

// Optional hooks: RunAction takes a null query as a no, and SerializeCameras skips a null setup.
genCameraModule::InterfaceQuery genCameraModule::s_pOverList = nullptr;
genCameraModule::InterfaceQuery genCameraModule::s_pModalBox = nullptr;
genCameraModule::CameraSetup genCameraModule::s_pSecondViewportSetup = nullptr;

// Ignores case, so "Default" and "DEFAULT" are one key: creating the second is refused, and either
// spelling finds the camera.
bool genCameraModule::NameLess::operator()(const krString& a, const krString& b) const {
  return strcasecmp(a.GetText(), b.GetText()) < 0;
}

genCameraModule::genCameraModule(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance<genCameraModule>(this) {}

genCameraModule::~genCameraModule() { DestroyCameras(); }

// Builds in order of dependence: the page resource before the rollout made from it, and the
// controllers before the cameras, since CreateCamera gives the terrain-bound one to a camera made
// without a template.
void genCameraModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  RegisterPageResource();
  m_hPage = tbmTabManager::AddRollout("General", "Camera", kPageDialog, &genCameraModule::OnCameraPanel,
                                      reinterpret_cast<LONG_PTR>(this));
  // The AddController calls below set the cycle that ChangeModeCamera steps through: free roam,
  // the three subjective views, terrain-bound, second viewport, then free roam again. The list
  // holds bare pointers; the unique_ptr members own the controllers.
  m_controllers.clear();
  m_pFreeRoam = std::make_unique<genFreeRoamCamera>();
  AddController(m_pFreeRoam.get());
  m_pSubjective = std::make_unique<genSubjectiveCamera>();
  m_pSubjectiveNear = std::make_unique<genSubjectiveNearCamera>();
  m_pSubjectiveFront = std::make_unique<genSubjectiveFrontCamera>();
  m_pSecondViewport = std::make_unique<gen2ndViewportCamera>();
  AddController(m_pSubjective.get());
  AddController(m_pSubjectiveNear.get());
  AddController(m_pSubjectiveFront.get());
  m_pTerrainBound = std::make_unique<genTerrainBoundCamera>();
  AddController(m_pTerrainBound.get());
  AddController(m_pSecondViewport.get());

  if (genCameraNode* camera = CreateCamera(kDefaultCamera, nullptr)) {
    DefaultCamera = camera;
    camera->SetPosition(kmPnt3<float>(10000.f, 10000.f, 10000.f), 1);
    camera->SetTarget(kmPnt3<float>(20000.f, 20000.f, 5000.f), 1);
    camera->ApplyParams();
    // As the first camera in the map it already is the controlled one, so this settles and clamps
    // the pose just given to it.
    ActivateCurrentController();
  }
  // A local node is enough as a template: CreateCamera takes its controller pointer and keeps no
  // link to the node.
  genCameraNode viewportTemplate;
  viewportTemplate.SetController(m_pSecondViewport.get());
  CreateCamera(kSecondViewportCamera, &viewportTemplate);
  SF_InitCameraModule();
  if (krInstruction* decoder = krInstruction::Instance()) {
    krInstructionDesc desc{"ChangeModeCamera",
                           [](krStringArray& words) {
                             // The module is looked up at each call rather than captured, so the
                             // command does nothing when there is no instance.
                             if (genCameraModule* module = GetInstance()) module->ChangeModeCamera(words);
                           },
                           0, 1, "Camera mode: the next one, or the one named : ChangeModeCamera [mode]"};
    decoder->Register(desc);
  }
  FillPageLists();
  RefreshPanel();
}

// Dropping the page handle first turns the page functions into no-ops. The cameras go before the
// controllers, because their nodes hold bare pointers to them.
void genCameraModule::m_vKill() {
  m_hPage = nullptr;
  DestroyCameras();
  m_controllers.clear();
  m_pFreeRoam.reset();
  m_pTerrainBound.reset();
  m_pSubjective.reset();
  m_pSubjectiveNear.reset();
  m_pSubjectiveFront.reset();
  m_pSecondViewport.reset();
  wdModuleBase::m_vKill();
}

// The three pointers refer to nodes owned by the map, so they are cleared together with it and
// cannot dangle.
void genCameraModule::DestroyCameras() {
  m_cameras.clear();
  ActiveCamera = ControlledCamera = DefaultCamera = nullptr;
}

// Returns null when the name is taken and leaves the existing camera as it is. The new node gets
// the template's controller, even a null one, or the terrain-bound one when there is no template;
// position and parameters are not copied.
genCameraNode* genCameraModule::CreateCamera(const char* name, const genCameraNode* templateNode) {
  const krString key(name ? name : "");
  if (m_cameras.count(key)) return nullptr;
  auto node = std::make_unique<genCameraNode>();
  node->SetName(key);
  genCameraController* controller = templateNode ? templateNode->GetController() : m_pTerrainBound.get();
  node->SetController(controller);
  genCameraNode* created = node.get();
  m_cameras.emplace(key, std::move(node));
  FillPageLists();
  // The first camera takes both roles at once, so that there is one to render and one to move.
  // Later ones stay in the background until they are selected.
  if (m_cameras.size() == 1) {
    SetCurrentCamera(created);
    ControlledCamera = created;
    RefreshPanel();
  } else {
    created->SetCurrent(0);
  }
  return created;
}

// A null name is looked up as the empty string, and case does not matter.
genCameraNode* genCameraModule::FindCamera(const char* name) const {
  auto it = m_cameras.find(krString(name ? name : ""));
  return it == m_cameras.end() ? nullptr : it->second.get();
}

std::vector<krString> genCameraModule::GetCameraNames() const {
  std::vector<krString> names;
  for (const auto& entry : m_cameras) names.push_back(entry.first);
  return names;
}

// Moves the is-current flag from the old active camera to the new one. ControlledCamera is left
// alone, so the camera shown and the one the actions move may differ. Null leaves no active
// camera, and m_vPrepareRender then does nothing.
void genCameraModule::SetCurrentCamera(genCameraNode* node) {
  if (ActiveCamera) ActiveCamera->SetCurrent(0);
  ActiveCamera = node;
  if (node) node->SetCurrent(1);
}

void genCameraModule::SelectCamera(const char* name) {
  if (genCameraNode* node = FindCamera(name)) SetCurrentCamera(node);
}

// Refuses null and duplicates. A duplicate would trap the mode cycle: with A, B, A in the list,
// the search from A ends on the last match, index 2, and (2 + 1) % 3 leads back to A, so B is
// never reached.
bool genCameraModule::AddController(genCameraController* controller) {
  if (!controller) return false;
  for (genCameraController* c : m_controllers)
    if (c == controller) return false;
  m_controllers.push_back(controller);
  return true;
}

genCameraController* genCameraModule::FindController(const char* modeName) const {
  for (genCameraController* c : m_controllers)
    if (modeName && strcasecmp(c->GetModeName(), modeName) == 0) return c;
  return nullptr;
}

void genCameraModule::ActivateCurrentController() {
  if (!ControlledCamera || !ControlledCamera->GetController()) return;
  ControlledCamera->GetController()->Settle(ControlledCamera);
  ControlledCamera->GetController()->ClampToMap(ControlledCamera);
}

// The factor belongs to the terrain-bound controller; the cast lets controllers of other types
// pass without effect.
void genCameraModule::RecomputeAltitudeFactor() {
  if (!ControlledCamera) return;
  if (auto* controller = dynamic_cast<genTerrainBoundCamera*>(ControlledCamera->GetController()))
    controller->RecomputeAltitudeFactor(ControlledCamera);
}

namespace {
// Compares the mode's name, not the controller's type. The texts below must match what GetModeName
// returns, or ChangeModeCamera would give a subjective view the ordinary smoothing.
bool ModeIs(const genCameraNode* node, const char* mode) {
  return node && node->GetController() && strcasecmp(node->GetController()->GetModeName(), mode) == 0;
}
}  // namespace

bool genCameraModule::IsSubjectiveView() const { return ModeIs(ControlledCamera, "Subjective view"); }
bool genCameraModule::IsSubjectiveNearView() const { return ModeIs(ControlledCamera, "Subjective view near"); }
bool genCameraModule::IsSubjectiveFrontView() const { return ModeIs(ControlledCamera, "Subjective view front"); }

// Runs row k - 1 on the controlled camera, so 4 is CameraRotateLeft; numbers outside the table are
// ignored. A yes from s_pOverList stops just the marked rows, the plain and quick zooms, while a
// yes from s_pModalBox stops every action.
void genCameraModule::RunAction(i32 k) {
  if (k < 1 || k > kActionCount) return;
  const Action& action = kActions[k - 1];
  if (action.skippedOverLists && s_pOverList && s_pOverList()) return;
  if (s_pModalBox && s_pModalBox()) return;
  genCameraModule* module = GetInstance();
  genCameraNode* camera = module ? module->ControlledCamera : nullptr;
  genCameraController* controller = camera ? camera->GetController() : nullptr;
  if (!controller) return;
  // The scripts are told after the checks above, so an action that was blocked, or that had no
  // controller to run it, does not answer a script's wait.
  if (genModuleScript* scripts = genModuleScript::GetInstance(); scripts && action.scriptHook != kNoHook)
    scripts->OnCameraAction(action.scriptHook);
  (controller->*action.operation)(camera, nullptr);
}

// Repeats the plain zoom action twenty times within one call and ends with the mode change: inward
// when GetAltitudeMode is true, outward when it is not. Going through RunAction keeps the
// interface checks and the script hook in force at each step. Cameras without a terrain-bound
// controller are left alone.
void genCameraModule::ZoomToLimit() {
  if (!ControlledCamera) return;
  auto* controller = dynamic_cast<genTerrainBoundCamera*>(ControlledCamera->GetController());
  if (!controller) return;
  constexpr i32 kZoomIn = 1, kChangeMode = 2, kZoomOut = 3;
  if (controller->GetAltitudeMode()) {
    // Raised for the inward run and its mode change, then cleared before returning so that later
    // actions do not run with it set.
    ZoomToLimitFlag = 1;
    for (i32 i = 0; i < kZoomToLimitSteps; ++i) RunAction(kZoomIn);
    RunAction(kChangeMode);
    ZoomToLimitFlag = 0;
  } else {
    for (i32 i = 0; i < kZoomToLimitSteps; ++i) RunAction(kZoomOut);
    RunAction(kChangeMode);
  }
}

void genCameraModule::SF_InitCameraModule() {
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  if (!events) return;
  for (const Action& action : kActions) {
    // The distance from the table's start gives the row, and 1 is added: the third row,
    // CameraZoomOut, is bound with 3, which RunAction turns back into row 2.
    const i32 k = static_cast<i32>(&action - kActions) + 1;
    // The callback finds its action by the index carried as its object.
    events->AddActionCallback(
        action.name,
        [](const genEventArgs&, void* object) { RunAction(static_cast<i32>(reinterpret_cast<intptr_t>(object))); },
        reinterpret_cast<void*>(static_cast<intptr_t>(k)));
  }
}

// words[0] is the command itself and words[1], if present, a mode name. An unknown name leaves the
// camera in its mode.
void genCameraModule::ChangeModeCamera(const krStringArray& words) {
  if (!ControlledCamera) return;
  genCameraController* next = nullptr;
  if (words.size() > 1) {
    next = FindController(words[1].GetText());
    if (!next) return;
  } else if (!m_controllers.empty()) {
    // The first controller is the answer when the present one is not in the list. Otherwise the
    // next one is taken, wrapping at the end: with six controllers, index 4 leads to 5, and 5
    // leads to (5 + 1) % 6 = 0.
    next = m_controllers.front();
    for (size_t i = 0; i < m_controllers.size(); ++i)
      if (m_controllers[i] == ControlledCamera->GetController()) next = m_controllers[(i + 1) % m_controllers.size()];
  }
  if (!next) return;
  ControlledCamera->SetController(next);
  next->Settle(ControlledCamera);
  // Asked after SetController, because the three tests read the controller the camera has now.
  // Asked earlier, they would choose the smoothing for the mode being left.
  const bool subjective = IsSubjectiveView() || IsSubjectiveNearView() || IsSubjectiveFrontView();
  ControlledCamera->SetParam(genCameraNode::kSmoothing, subjective ? 1.f : genCameraNode::SettingsSmoothing());
  KR_LOG(krLOG_TRACE, "Camera mode : %s", next->GetModeName());
}

void genCameraModule::m_vProcess() {
  genRasterModule* raster = genGeneralController::GetRasterModule();
  krStopwatch* watch = raster ? raster->GetTimer(kFrameStopwatch) : nullptr;
  f32 dt = watch ? watch->GetTickSeconds() : 0.f;
  // A frame longer than kLongFrame counts as kLongFrameStep, so that a stall does not throw the
  // cameras forward by the whole gap. Without a stopwatch dt stays 0.
  if (dt > kLongFrame) dt = kLongFrameStep;
  // The page's position texts follow the camera once a second.
  m_sinceRefresh += dt;
  if (m_sinceRefresh >= kPositionRefreshSeconds) {
    m_sinceRefresh = 0.f;
    RefreshPositions();
  }
  // The controller goes first and touches just the controlled camera; UpdateInertia then runs for
  // every camera in the map, so the others keep advancing too.
  if (ControlledCamera && ControlledCamera->GetController())
    ControlledCamera->GetController()->FrameUpdate(ControlledCamera);
  const bool fixed = FixedCamera();
  for (auto& entry : m_cameras) {
    entry.second->UpdateInertia(dt);
    if (!fixed) entry.second->BuildFrustumPlanes();
  }
}

// Renders from ActiveCamera, not from the controlled one; after SelectCamera the two can be
// different nodes.
void genCameraModule::m_vPrepareRender() {
  if (!ActiveCamera) return;
  ActiveCamera->ApplyToEngineCamera();
  if (!FixedCamera()) ActiveCamera->BuildFrustumPlanes();
}

// Counts in the map's order, which is by name without regard to case. The page's camera list and
// the saved indices use the same order. A node not in the map, null included, gives -1.
i32 genCameraModule::IndexOf(const genCameraNode* node) const {
  i32 index = 0;
  for (const auto& entry : m_cameras) {
    if (entry.second.get() == node) return index;
    ++index;
  }
  return -1;
}

// The reverse of IndexOf. The range check has to come before std::advance, which would otherwise
// walk past the end of the map.
genCameraNode* genCameraModule::AtIndex(const CameraMap& map, u32 index) const {
  if (index >= map.size()) return nullptr;
  auto it = map.begin();
  std::advance(it, index);
  return it->second.get();
}

// Writes in the order SerializeCameras reads: the count; name, node and mode of each camera; the
// two indices; the records of the free-roam, terrain-bound and subjective controllers. A change on
// one side needs the same change on the other.
bool genCameraModule::WriteCameras(krStreamIO* stream, u32 version) {
  u32 count = static_cast<u32>(m_cameras.size());
  if (stream->Serialize(&count, 4, 1) != 1) return false;
  for (auto& entry : m_cameras) {
    krString name(entry.first);
    genCameraNode* node = entry.second.get();
    krString mode(node->GetController() ? node->GetController()->GetModeName() : "");
    const bool full = version < kShortRecordVersion;
    if (!name.Write(*stream) || !(full ? node->SerializeWithParams(stream) : node->Serialize(stream)) ||
        !mode.Write(*stream))
      return false;
  }
  u32 indices[2] = {static_cast<u32>(IndexOf(ControlledCamera)), static_cast<u32>(IndexOf(ActiveCamera))};
  if (stream->Serialize(indices, 4, 2) != 2) return false;
  return m_pFreeRoam->Serialize(stream) && m_pTerrainBound->Serialize(stream) && m_pSubjective->Serialize(stream);
}

// An empty mode is what WriteCameras stores for a camera without a controller, so it falls back
// silently; an unknown name falls back too, but is logged.
genCameraController* genCameraModule::SavedController(const krString& mode) const {
  if (genCameraController* controller = FindController(mode.GetText())) return controller;
  if (mode.GetLength() > 0)
    KR_LOG(wdLOG_EDITOR_WARNING, "[genCameraModule] unknown camera mode <%s>: the camera is terrain-bound",
           mode.GetText());
  return m_pTerrainBound.get();
}

// Reads the cameras into a local map and puts it in place after the whole entry has been read, so
// a refused entry leaves the present cameras and the pointers to them as they were.
bool genCameraModule::SerializeCameras(krStreamIO* stream, u32 version, u32 count) {
  const u64 left = krStreamBytesLeft(*stream);
  // Catches a corrupt count before the loop starts. With 35 bytes left, 35 / 12 allows 2 cameras,
  // so a count of 3 is refused.
  if (static_cast<u64>(count) > left / kLeastCameraBytes) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[genCameraModule] %u cameras announced in %llu bytes: entry refused", count,
           static_cast<unsigned long long>(left));
    return false;
  }
  CameraMap loaded;
  const bool full = version < kShortRecordVersion;
  for (u32 i = 0; i < count; ++i) {
    krString name;
    auto node = std::make_unique<genCameraNode>();
    krString mode;
    if (!name.Read(*stream) || !(full ? node->SerializeWithParams(stream) : node->Serialize(stream)) ||
        !mode.Read(*stream)) {
      KR_LOG(wdLOG_EDITOR_WARNING, "[genCameraModule] camera %u of %u unreadable: entry refused", i + 1, count);
      return false;
    }
    node->SetController(SavedController(mode));
    // A name met twice keeps its first camera.
    loaded.emplace(name, std::move(node));
  }
  // Read whatever the version, even where they are not used afterwards, because the controller
  // records follow them in the stream.
  u32 indices[2] = {kAbsentIndex, kAbsentIndex};
  if (stream->Serialize(indices, 4, 2) != 2) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[genCameraModule] camera indices missing: entry refused");
    return false;
  }
  // Entries below version 100 end with the indices. Versions 100 and 101 add the free-roam and
  // terrain-bound records, and 102 adds the subjective one; reading a record that is not there
  // would fail the whole entry.
  if (version >= kOldestStructuredVersion) {
    const bool controllers = m_pFreeRoam->Serialize(stream) && m_pTerrainBound->Serialize(stream) &&
                             (version < kShortRecordVersion + 1 || m_pSubjective->Serialize(stream));
    if (!controllers) {
      KR_LOG(wdLOG_EDITOR_WARNING, "[genCameraModule] camera controller records unreadable: entry refused");
      return false;
    }
  }
  // The move frees the previous nodes, so the three pointers are reset at once, before
  // CreateCamera or FillPageLists below can read them.
  m_cameras = std::move(loaded);
  ActiveCamera = ControlledCamera = nullptr;
  DefaultCamera = FindCamera(kDefaultCamera);
  // Without the default camera the first by name is taken; an entry with no cameras leaves this
  // null.
  genCameraNode* fallback = DefaultCamera ? DefaultCamera : AtIndex(m_cameras, 0);
  // Entries up to version 101 restore the saved choice of cameras. An index past the end is logged
  // and an absent one is not, but both end at the fallback.
  if (version < kShortRecordVersion + 1) {
    for (u32 index : indices)
      if (index != kAbsentIndex && index >= m_cameras.size())
        KR_LOG(wdLOG_EDITOR_WARNING, "[genCameraModule] camera index %u beyond %u cameras: ignored", index,
               static_cast<u32>(m_cameras.size()));
    genCameraNode* controlled = AtIndex(m_cameras, indices[0]);
    genCameraNode* active = AtIndex(m_cameras, indices[1]);
    ControlledCamera = controlled ? controlled : fallback;
    ActiveCamera = active ? active : fallback;
    FillPageLists();
    RefreshPanel();
    return true;
  }
  // Of the versions that come this far, only 102 passes the test, since older ones returned above.
  // It gets the second viewport's camera here unless the file already had one of that name.
  if (version < kSecondViewportVersion && !FindCamera(kSecondViewportCamera)) {
    genCameraNode viewportTemplate;
    viewportTemplate.SetController(m_pSecondViewport.get());
    CreateCamera(kSecondViewportCamera, &viewportTemplate);
  }
  // From version 102 on, both roles start at the default camera whatever the indices say. The
  // setup hook runs after this, when the pointers are valid again.
  ActiveCamera = ControlledCamera = fallback;
  if (s_pSecondViewportSetup) s_pSecondViewportSetup();
  FillPageLists();
  RefreshPanel();
  return true;
}

bool genCameraModule::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream || !m_pTerrainBound) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (stream->Serialize(&version, 4, 1) != 1) return false;
  // Reads ControlledCamera when it is called, not when it is made: the first call settles the
  // camera about to be saved or replaced, the second the one just loaded.
  auto settle = [this] {
    if (ControlledCamera && ControlledCamera->GetController())
      ControlledCamera->GetController()->Settle(ControlledCamera);
  };
  settle();
  // Refused before anything more is read, as the layout of a newer entry is not known here; the
  // present cameras stay.
  if (loading && version > kVersion) {
    KR_LOG(wdLOG_EDITOR_WARNING, "Erreur de version dans genCameraModule::m_bSerializeSituation");
    return false;
  }
  bool ok;
  if (!loading) {
    ok = WriteCameras(stream, version);
  } else if (version < kOldestStructuredVersion) {
    // In these entries the first word is the count, so it is passed as both version and count. A
    // first word of 2 means two cameras, with parameters in their records and no controller
    // records at the end.
    ok = SerializeCameras(stream, version, version);
  } else {
    u32 count = 0;
    ok = stream->Serialize(&count, 4, 1) == 1 && SerializeCameras(stream, version, count);
  }
  if (!ok) return false;
  settle();
  return true;
}

// Just notes that the level brought no cameras. The placing waits for m_bPostLinkSituation, when
// the level's own ground can be asked.
void genCameraModule::m_vNoSituationData() { m_bSettleAfterLink = 1; }

bool genCameraModule::m_bPostLinkSituation() {
  // The entry is read before the level's ground, so its settling met the
  // ground of the level before: the controlled camera is settled again over
  // this one, where a move or a save would place it, and put there at once,
  // so that the level opens on the view it was saved with rather than
  // gliding to it over the first frames.
  const bool unplaced = m_bSettleAfterLink != 0;
  // Cleared on each link, so that a later level which does bring its cameras is not handled as one
  // without them.
  m_bSettleAfterLink = 0;
  genCameraNode* camera = ControlledCamera;
  if (!camera || !camera->GetController()) return true;
  if (unplaced) {
    // A level that keeps no camera opens on the one the module holds, at
    // its height (the altitude factor taken from it, as when a script
    // places the camera).
    RecomputeAltitudeFactor();
    ActivateCurrentController();
  } else {
    camera->GetController()->Settle(camera);
  }
  camera->SetPosition(camera->GetDesiredPosition(), 1);
  camera->SetTarget(camera->GetDesiredTarget(), 1);
  return true;
}

// ---- the editor page --------------------------------------------------------------

namespace {

// Control ids shared by the template, the refresh and the message handler. Plain labels and group
// boxes take 0xFFFF instead, as no code addresses them.
enum : i32 {
  kIdcName = 7096,
  kIdcClone = 7097,
  kIdcCameras = 7088,
  kIdcActive = 7090,
  kIdcPosition = 7098,
  kIdcTarget = 7099,
  kIdcNear = 7091,
  kIdcFar = 7092,
  kIdcAspect = 7093,
  kIdcFov = 7094,
  kIdcControllers = 7089,
  kIdcMoveSpeed = 7101,
  kIdcStrafing = 7102,
  kIdcRotation = 7103,
  kIdcInterpolation = 7095,
  kIdcTargetDistance = 7100,
  kIdcAltitudeAcceleration = 7104,
};
// The node keeps its field of view in radians and the page shows degrees: 0.7854 is shown as 45.0,
// and 45 typed in is stored as about 0.7854.
constexpr f32 kDegreesToRadians = 0.017453292f;
constexpr f32 kRadiansToDegrees = 57.295776f;
constexpr DWORD kAutoCheckBox = 0x0003;

void RegisterPageResource() {
  using Item = plUser32::DialogItemTemplate;
  plUser32::DialogTemplate page;
  page.style = WS_CHILD | DS_SETFONT;
  page.cx = 180;
  page.cy = 262;
  page.fontName = "MS Sans Serif";
  page.pointSize = 8;
  const DWORD edit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  const DWORD label = WS_VISIBLE | SS_LEFT;
  // Without CBS_SORT the entries keep the order in which they are added. This must stay so,
  // because a list position is used directly as an index into the map or the controller list.
  const DWORD list = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
  page.items = {
      Item{"BUTTON", "Creation", 0xFFFF, WS_VISIBLE | BS_GROUPBOX, 0, 2, 2, 176, 96},
      Item{"STATIC", "Camera Name", 0xFFFF, label, 0, 8, 14, 70, 8},
      Item{"EDIT", "", kIdcName, edit, 0, 80, 12, 92, 12},
      Item{"BUTTON", "Clone Selected", kIdcClone, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 80, 27, 92, 13},
      Item{"STATIC", "Select Camera", 0xFFFF, label, 0, 8, 45, 70, 8},
      Item{"COMBOBOX", "", kIdcCameras, list, 0, 80, 43, 92, 80},
      Item{"BUTTON", "Active Camera", kIdcActive, WS_VISIBLE | kAutoCheckBox, 0, 8, 58, 100, 10},
      Item{"STATIC", "CameraPosition", kIdcPosition, label, 0, 8, 72, 166, 9},
      Item{"STATIC", "CameraTarget", kIdcTarget, label, 0, 8, 84, 166, 9},
      Item{"BUTTON", "Properties", 0xFFFF, WS_VISIBLE | BS_GROUPBOX, 0, 2, 100, 176, 160},
  };
  struct Row {
    const char* text;
    UINT id;
    DWORD style;
  };
  const Row rows[] = {{"Near Clipping Plane", kIdcNear, edit},
                      {"Far Clipping Plane", kIdcFar, edit},
                      {"Aspect Ratio", kIdcAspect, edit},
                      {"Field Of View (Deg.)", kIdcFov, edit},
                      {"Select Controller", kIdcControllers, list},
                      {"Speed Move...", kIdcMoveSpeed, edit},
                      {"Strafing...", kIdcStrafing, edit},
                      {"Rotation", kIdcRotation, edit},
                      {"Interpolation", kIdcInterpolation, edit},
                      {"Target Dist.", kIdcTargetDistance, edit | WS_DISABLED},
                      {"Alt. Accel. Coef.", kIdcAltitudeAcceleration, edit}};
  // Eleven rows, 13 units apart, start at 112: the last one lies at 112 + 10 * 13 = 242 and its
  // field ends at 254, inside the group box that ends at 260. Another row needs a taller box and
  // page.
  short y = 112;
  for (const Row& row : rows) {
    page.items.push_back(Item{"STATIC", row.text, 0xFFFF, label, 0, 8, static_cast<short>(y + 2), 70, 8});
    // A drop-down's height includes its opened list, hence 80 for the combo box against 12 for an
    // edit field.
    page.items.push_back(Item{row.id == kIdcControllers ? "COMBOBOX" : "EDIT", "", row.id, row.style, 0, 80, y, 92,
                              static_cast<short>(row.id == kIdcControllers ? 80 : 12)});
    y = static_cast<short>(y + 13);
  }
  plUser32::RegisterDialogResource(genCameraModule::kPageDialog, page);
}

// The buffer holds the largest f32 in the formats used here: 39 digits before the point, a sign
// and up to five decimals.
void SetText(HWND page, i32 id, const char* format, f32 value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, static_cast<double>(value));
  SetWindowTextA(GetDlgItem(page, id), text);
}

// An empty or non-numeric text reads as 0, and text after a leading number is ignored. There is no
// range check, so the node receives the value as typed.
f32 TextValue(HWND page, i32 id) {
  char text[64] = {};
  GetWindowTextA(GetDlgItem(page, id), text, sizeof(text));
  return static_cast<f32>(std::atof(text));
}

}  // namespace

// Refills both lists from scratch, the cameras in map order so that positions agree with IndexOf
// and AtIndex. Does nothing while there is no page.
void genCameraModule::FillPageLists() {
  if (!m_hPage) return;
  HWND cameras = GetDlgItem(m_hPage, kIdcCameras);
  SendMessageA(cameras, CB_RESETCONTENT, 0, 0);
  i32 selected = -1, index = 0;
  for (const auto& entry : m_cameras) {
    SendMessageA(cameras, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.first.GetText()));
    if (entry.second.get() == ControlledCamera) selected = index;
    ++index;
  }
  // Still -1 when no listed camera is the controlled one, which clears the selection. Setting it
  // from code sends no CBN_SELCHANGE, so OnCameraSelected is not triggered.
  SendMessageA(cameras, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  HWND controllers = GetDlgItem(m_hPage, kIdcControllers);
  // Emptying the list also loses its selection; RefreshPanel sets it again from the camera's
  // controller.
  SendMessageA(controllers, CB_RESETCONTENT, 0, 0);
  for (genCameraController* c : m_controllers)
    SendMessageA(controllers, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c->GetModeName()));
}

// Shows where the controlled camera is now, not the desired pose it may still be gliding towards.
void genCameraModule::RefreshPositions() {
  if (!m_hPage || !ControlledCamera) return;
  char text[128];
  const kmPnt3<float> p = ControlledCamera->GetCurrentPosition(), t = ControlledCamera->GetCurrentTarget();
  std::snprintf(text, sizeof(text), "Position: %.1f x,%.1f y,%.1f z", static_cast<double>(p.x),
                static_cast<double>(p.y), static_cast<double>(p.z));
  SetWindowTextA(GetDlgItem(m_hPage, kIdcPosition), text);
  std::snprintf(text, sizeof(text), "Target: %.1f x,%.1f y,%.1f z", static_cast<double>(t.x), static_cast<double>(t.y),
                static_cast<double>(t.z));
  SetWindowTextA(GetDlgItem(m_hPage, kIdcTarget), text);
}

void genCameraModule::RefreshPanel() {
  if (!m_hPage || !ControlledCamera) return;
  genCameraNode* c = ControlledCamera;
  // Writing an edit field's text sends EN_CHANGE, which reaches OnEditChanged. Without this flag
  // the rounded text would be stored back: a near plane of 1.26 is shown as 1.3 and would become
  // 1.3.
  m_bRefreshing = 1;
  SendMessageA(GetDlgItem(m_hPage, kIdcActive), BM_SETCHECK, c->IsCurrent() ? BST_CHECKED : BST_UNCHECKED, 0);
  RefreshPositions();
  SetText(m_hPage, kIdcNear, "%.1f", c->GetParam(genCameraNode::kNear));
  SetText(m_hPage, kIdcFar, "%.1f", c->GetStoredFar());
  SetText(m_hPage, kIdcAspect, "%.1f", c->GetParam(genCameraNode::kAspect));
  SetText(m_hPage, kIdcFov, "%.1f", c->GetParam(genCameraNode::kFov) * kRadiansToDegrees);
  SetText(m_hPage, kIdcMoveSpeed, "%.1f", c->GetParam(genCameraNode::kMoveSpeed));
  SetText(m_hPage, kIdcStrafing, "%.1f", c->GetParam(genCameraNode::kStrafeSpeed));
  SetText(m_hPage, kIdcInterpolation, "%.1f", c->GetParam(genCameraNode::kSmoothing));
  SetText(m_hPage, kIdcTargetDistance, "%.1f", c->GetParam(genCameraNode::kTargetDistance));
  SetText(m_hPage, kIdcRotation, "%.5f", c->GetParam(genCameraNode::kRotationSpeed));
  SetText(m_hPage, kIdcAltitudeAcceleration, "%.2f", genTerrainBoundCamera::GetSettings().AltitudeAcceleration);
  // Stays -1 when the camera's controller is not in the list, and the selection is then cleared.
  i32 index = -1;
  for (size_t i = 0; i < m_controllers.size(); ++i)
    if (m_controllers[i] == c->GetController()) index = static_cast<i32>(i);
  SendMessageA(GetDlgItem(m_hPage, kIdcControllers), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  m_bRefreshing = 0;
}

// The chosen camera becomes both the one rendered and the one moved. With nothing selected the
// list answers -1, and the cameras stay as they are.
void genCameraModule::OnCameraSelected() {
  if (!m_hPage) return;
  const LRESULT index = SendMessageA(GetDlgItem(m_hPage, kIdcCameras), CB_GETCURSEL, 0, 0);
  genCameraNode* node = index >= 0 ? AtIndex(m_cameras, static_cast<u32>(index)) : nullptr;
  if (!node) return;
  ControlledCamera = ActiveCamera = node;
  RefreshPanel();
}

void genCameraModule::OnControllerSelected() {
  if (!m_hPage || !ControlledCamera) return;
  const LRESULT index = SendMessageA(GetDlgItem(m_hPage, kIdcControllers), CB_GETCURSEL, 0, 0);
  if (index < 0 || static_cast<size_t>(index) >= m_controllers.size()) return;
  ControlledCamera->SetController(m_controllers[static_cast<size_t>(index)]);
  // The new controller settles the camera at once, so its limits hold before the next action.
  ControlledCamera->GetController()->Settle(ControlledCamera);
}

// Runs at each change of the text, so a value takes effect while it is being typed. Changes made
// by RefreshPanel itself are dropped.
void genCameraModule::OnEditChanged(i32 id) {
  if (m_bRefreshing || !ControlledCamera) return;
  const f32 value = TextValue(m_hPage, id);
  genCameraNode* c = ControlledCamera;
  switch (id) {
    case kIdcNear:
      c->SetParam(genCameraNode::kNear, value);
      break;
    // The far plane is shown and edited through its stored value, unlike the other fields, which
    // use the node's parameters directly.
    case kIdcFar:
      c->SetStoredFar(value);
      break;
    case kIdcAspect:
      c->SetParam(genCameraNode::kAspect, value);
      break;
    case kIdcFov:
      c->SetParam(genCameraNode::kFov, value * kDegreesToRadians);
      break;
    case kIdcInterpolation:
      c->SetParam(genCameraNode::kSmoothing, value);
      break;
    case kIdcTargetDistance:
      c->SetParam(genCameraNode::kTargetDistance, value);
      break;
    case kIdcMoveSpeed:
      c->SetParam(genCameraNode::kMoveSpeed, value);
      break;
    case kIdcStrafing:
      c->SetParam(genCameraNode::kStrafeSpeed, value);
      break;
    case kIdcRotation:
      c->SetParam(genCameraNode::kRotationSpeed, value);
      break;
    // The name box arrives here too; its text is read when the clone button is pressed.
    default:
      break;  // the altitude acceleration is read, not applied
  }
}

// Makes a camera with the selected one's controller under the name typed. A name already in use
// creates nothing; the name box is cleared either way.
void genCameraModule::CloneSelectedCamera() {
  if (!m_hPage) return;
  HWND list = GetDlgItem(m_hPage, kIdcCameras);
  const LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
  genCameraNode* selected = index >= 0 ? AtIndex(m_cameras, static_cast<u32>(index)) : nullptr;
  char name[256] = {};
  GetWindowTextA(GetDlgItem(m_hPage, kIdcName), name, sizeof(name));
  if (ControlledCamera && selected) {
    const char* chosen = name[0] ? name : selected->GetName().GetText();
    if (!name[0]) {
      auto it = m_cameras.begin();
      std::advance(it, index);
      chosen = it->first.GetText();
    }
    if (genCameraNode* created = CreateCamera(chosen, selected)) {
      // The new name may shift the positions, as a B between A and C takes index 1. So the lists
      // are filled first, the new entry is then selected, and OnCameraSelected reads that
      // selection back.
      FillPageLists();
      SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(IndexOf(created)), 0);
      OnCameraSelected();
    }
  }
  SetWindowTextA(GetDlgItem(m_hPage, kIdcName), "");
}

// The page's static callback: it reaches the module through GetInstance and sorts WM_COMMAND by
// control id and notification code.
INT_PTR genCameraModule::OnCameraPanel(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  genCameraModule* module = GetInstance();
  switch (msg) {
    case WM_INITDIALOG:
      if (lParam == kPageDialog) EnableWindow(GetDlgItem(dialog, kIdcActive), FALSE);
      return TRUE;
    case WM_COMMAND: {
      // Notifications sent while AddRollout is still creating the page are ignored, since m_hPage
      // is not yet set; so are those after m_vKill has cleared it.
      if (!module || module->m_hPage != dialog) return FALSE;
      const i32 id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      if (id == kIdcCameras && code == CBN_SELCHANGE)
        module->OnCameraSelected();
      else if (id == kIdcControllers && code == CBN_SELCHANGE)
        module->OnControllerSelected();
      else if (id == kIdcClone && code == BN_CLICKED)
        module->CloneSelectedCamera();
      else if (code == EN_CHANGE)
        module->OnEditChanged(id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}
