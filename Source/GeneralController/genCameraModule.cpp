#include "GeneralController/genCameraModule.h"

#include <strings.h>

#include <cstdint>
#include <iterator>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "GeneralController/genRasterModule.h"
#include "GeneralController/genTerrainBoundCamera.h"

namespace {

constexpr i32 kFrameStopwatch = 2;
constexpr i32 kZoomToLimitSteps = 20;
constexpr u32 kOldestStructuredVersion = 100;
constexpr u32 kShortRecordVersion = 101;
constexpr u32 kSecondViewportVersion = 103;
constexpr u32 kAbsentIndex = 0xFFFFFFFFu;
// The least a saved camera takes: its name and mode-name lengths with their
// terminating zeros, and the node's flag and is-current bytes.
constexpr u64 kLeastCameraBytes = 12;

bool FixedCamera() {
  const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  return options && options->FixedCamera;
}

}  // namespace

struct genCameraModule::Action {
  const char* name;
  void (genCameraController::*operation)(genCameraNode*, void*);
  bool skippedOverLists;
};

const genCameraModule::Action genCameraModule::kActions[kActionCount] = {
    {"CameraZoomIn", &genCameraController::ZoomIn, true},
    {"CameraZoomInChangeMode", &genCameraController::ZoomInChangeMode, false},
    {"CameraZoomOut", &genCameraController::ZoomOut, true},
    {"CameraRotateLeft", &genCameraController::RotateLeft, false},
    {"CameraRotateRight", &genCameraController::RotateRight, false},
    {"CameraRotateUp", &genCameraController::RotateUp, false},
    {"CameraRotateDown", &genCameraController::RotateDown, false},
    {"CameraZoomInQuick", &genCameraController::ZoomInQuick, true},
    {"CameraZoomOutQuick", &genCameraController::ZoomOutQuick, true},
    {"CameraRotateLeftQuick", &genCameraController::RotateLeftQuick, false},
    {"CameraRotateRightQuick", &genCameraController::RotateRightQuick, false},
    {"CameraMoveForward", &genCameraController::MoveForward, false},
    {"CameraMoveBackward", &genCameraController::MoveBackward, false},
    {"CameraMoveLeft", &genCameraController::MoveLeft, false},
    {"CameraMoveRight", &genCameraController::MoveRight, false},
    {"CameraTurnLeft", &genCameraController::TurnLeft, false},
    {"CameraTurnRight", &genCameraController::TurnRight, false},
};

genCameraModule::InterfaceQuery genCameraModule::s_pOverList = nullptr;
genCameraModule::InterfaceQuery genCameraModule::s_pModalBox = nullptr;

bool genCameraModule::NameLess::operator()(const krString& a, const krString& b) const {
  return strcasecmp(a.GetText(), b.GetText()) < 0;
}

genCameraModule::genCameraModule(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance<genCameraModule>(this) {}

genCameraModule::~genCameraModule() { DestroyCameras(); }

void genCameraModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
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
    ActivateCurrentController();
  }
  genCameraNode viewportTemplate;
  viewportTemplate.SetController(m_pSecondViewport.get());
  CreateCamera(kSecondViewportCamera, &viewportTemplate);
  SF_InitCameraModule();
}

void genCameraModule::m_vKill() {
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

void genCameraModule::DestroyCameras() {
  m_cameras.clear();
  ActiveCamera = ControlledCamera = DefaultCamera = nullptr;
}

genCameraNode* genCameraModule::CreateCamera(const char* name, const genCameraNode* templateNode) {
  const krString key(name ? name : "");
  if (m_cameras.count(key)) return nullptr;
  auto node = std::make_unique<genCameraNode>();
  node->SetName(key);
  genCameraController* controller = templateNode ? templateNode->GetController() : m_pTerrainBound.get();
  node->SetController(controller);
  genCameraNode* created = node.get();
  m_cameras.emplace(key, std::move(node));
  if (m_cameras.size() == 1) {
    SetCurrentCamera(created);
    ControlledCamera = created;
  } else {
    created->SetCurrent(0);
  }
  return created;
}

genCameraNode* genCameraModule::FindCamera(const char* name) const {
  auto it = m_cameras.find(krString(name ? name : ""));
  return it == m_cameras.end() ? nullptr : it->second.get();
}

std::vector<krString> genCameraModule::GetCameraNames() const {
  std::vector<krString> names;
  for (const auto& entry : m_cameras) names.push_back(entry.first);
  return names;
}

void genCameraModule::SetCurrentCamera(genCameraNode* node) {
  if (ActiveCamera) ActiveCamera->SetCurrent(0);
  ActiveCamera = node;
  if (node) node->SetCurrent(1);
}

void genCameraModule::SelectCamera(const char* name) {
  if (genCameraNode* node = FindCamera(name)) SetCurrentCamera(node);
}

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

void genCameraModule::RecomputeAltitudeFactor() {
  if (!ControlledCamera) return;
  if (auto* controller = dynamic_cast<genTerrainBoundCamera*>(ControlledCamera->GetController()))
    controller->RecomputeAltitudeFactor(ControlledCamera);
}

namespace {
bool ModeIs(const genCameraNode* node, const char* mode) {
  return node && node->GetController() && strcasecmp(node->GetController()->GetModeName(), mode) == 0;
}
}  // namespace

bool genCameraModule::IsSubjectiveView() const { return ModeIs(ControlledCamera, "Subjective view"); }
bool genCameraModule::IsSubjectiveNearView() const { return ModeIs(ControlledCamera, "Subjective view near"); }
bool genCameraModule::IsSubjectiveFrontView() const { return ModeIs(ControlledCamera, "Subjective view front"); }

void genCameraModule::RunAction(i32 k) {
  if (k < 1 || k > kActionCount) return;
  const Action& action = kActions[k - 1];
  if (action.skippedOverLists && s_pOverList && s_pOverList()) return;
  if (s_pModalBox && s_pModalBox()) return;
  genCameraModule* module = GetInstance();
  genCameraNode* camera = module ? module->ControlledCamera : nullptr;
  genCameraController* controller = camera ? camera->GetController() : nullptr;
  if (!controller) return;
  (controller->*action.operation)(camera, nullptr);
}

void genCameraModule::ZoomToLimit() {
  if (!ControlledCamera) return;
  auto* controller = dynamic_cast<genTerrainBoundCamera*>(ControlledCamera->GetController());
  if (!controller) return;
  constexpr i32 kZoomIn = 1, kChangeMode = 2, kZoomOut = 3;
  if (controller->GetAltitudeMode()) {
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
    const i32 k = static_cast<i32>(&action - kActions) + 1;
    // The callback finds its action by the index carried as its object.
    events->AddActionCallback(
        action.name, [](const genEventArgs&, void* object) { RunAction(static_cast<i32>(reinterpret_cast<intptr_t>(object))); },
        reinterpret_cast<void*>(static_cast<intptr_t>(k)));
  }
}

void genCameraModule::ChangeModeCamera(const krStringArray& words) {
  if (!ControlledCamera) return;
  genCameraController* next = nullptr;
  if (words.size() > 1) {
    next = FindController(words[1].GetText());
    if (!next) return;
  } else if (!m_controllers.empty()) {
    next = m_controllers.front();
    for (size_t i = 0; i < m_controllers.size(); ++i)
      if (m_controllers[i] == ControlledCamera->GetController()) next = m_controllers[(i + 1) % m_controllers.size()];
  }
  if (!next) return;
  ControlledCamera->SetController(next);
  next->Settle(ControlledCamera);
  const bool subjective = IsSubjectiveView() || IsSubjectiveNearView() || IsSubjectiveFrontView();
  ControlledCamera->SetParam(genCameraNode::kSmoothing, subjective ? 1.f : genCameraNode::SettingsSmoothing());
  KR_LOG(krLOG_TRACE, "Camera mode : %s", next->GetModeName());
}

void genCameraModule::m_vProcess() {
  genRasterModule* raster = genGeneralController::GetRasterModule();
  krStopwatch* watch = raster ? raster->GetTimer(kFrameStopwatch) : nullptr;
  f32 dt = watch ? watch->GetTickSeconds() : 0.f;
  if (dt > kLongFrame) dt = kLongFrameStep;
  if (ControlledCamera && ControlledCamera->GetController()) ControlledCamera->GetController()->FrameUpdate(ControlledCamera);
  const bool fixed = FixedCamera();
  for (auto& entry : m_cameras) {
    entry.second->UpdateInertia(dt);
    if (!fixed) entry.second->BuildFrustumPlanes();
  }
}

void genCameraModule::m_vPrepareRender() {
  if (!ActiveCamera) return;
  ActiveCamera->ApplyToEngineCamera();
  if (!FixedCamera()) ActiveCamera->BuildFrustumPlanes();
}

i32 genCameraModule::IndexOf(const genCameraNode* node) const {
  i32 index = 0;
  for (const auto& entry : m_cameras) {
    if (entry.second.get() == node) return index;
    ++index;
  }
  return -1;
}

genCameraNode* genCameraModule::AtIndex(const CameraMap& map, u32 index) const {
  if (index >= map.size()) return nullptr;
  auto it = map.begin();
  std::advance(it, index);
  return it->second.get();
}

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

bool genCameraModule::SerializeCameras(krStreamIO* stream, u32 version, u32 count) {
  const u64 left = krStreamBytesLeft(*stream);
  if (static_cast<u64>(count) > left / kLeastCameraBytes) {
    KR_LOG(krLOG_FAILED, "[genCameraModule] %u cameras announced in %llu bytes: entry refused", count,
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
      KR_LOG(krLOG_FAILED, "[genCameraModule] camera %u of %u unreadable: entry refused", i + 1, count);
      return false;
    }
    node->SetController(m_pTerrainBound.get());
    // A name met twice keeps its first camera.
    loaded.emplace(name, std::move(node));
  }
  u32 indices[2] = {kAbsentIndex, kAbsentIndex};
  if (stream->Serialize(indices, 4, 2) != 2) {
    KR_LOG(krLOG_FAILED, "[genCameraModule] camera indices missing: entry refused");
    return false;
  }
  if (version >= kOldestStructuredVersion) {
    const bool controllers = m_pFreeRoam->Serialize(stream) && m_pTerrainBound->Serialize(stream) &&
                             (version < kShortRecordVersion + 1 || m_pSubjective->Serialize(stream));
    if (!controllers) {
      KR_LOG(krLOG_FAILED, "[genCameraModule] camera controller records unreadable: entry refused");
      return false;
    }
  }
  m_cameras = std::move(loaded);
  ActiveCamera = ControlledCamera = nullptr;
  DefaultCamera = FindCamera(kDefaultCamera);
  genCameraNode* fallback = DefaultCamera ? DefaultCamera : AtIndex(m_cameras, 0);
  if (version < kShortRecordVersion + 1) {
    for (u32 index : indices)
      if (index != kAbsentIndex && index >= m_cameras.size())
        KR_LOG(krLOG_FAILED, "[genCameraModule] camera index %u beyond %u cameras: ignored", index,
               static_cast<u32>(m_cameras.size()));
    genCameraNode* controlled = AtIndex(m_cameras, indices[0]);
    genCameraNode* active = AtIndex(m_cameras, indices[1]);
    ControlledCamera = controlled ? controlled : fallback;
    ActiveCamera = active ? active : fallback;
    return true;
  }
  if (version < kSecondViewportVersion && !FindCamera(kSecondViewportCamera)) {
    genCameraNode viewportTemplate;
    viewportTemplate.SetController(m_pSecondViewport.get());
    CreateCamera(kSecondViewportCamera, &viewportTemplate);
  }
  ActiveCamera = ControlledCamera = fallback;
  return true;
}

bool genCameraModule::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream || !m_pTerrainBound) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (stream->Serialize(&version, 4, 1) != 1) return false;
  auto settle = [this] {
    if (ControlledCamera && ControlledCamera->GetController()) ControlledCamera->GetController()->Settle(ControlledCamera);
  };
  settle();
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "Erreur de version dans genCameraModule::m_bSerializeSituation");
    return false;
  }
  bool ok;
  if (!loading) {
    ok = WriteCameras(stream, version);
  } else if (version < kOldestStructuredVersion) {
    ok = SerializeCameras(stream, version, version);
  } else {
    u32 count = 0;
    ok = stream->Serialize(&count, 4, 1) == 1 && SerializeCameras(stream, version, count);
  }
  if (!ok) return false;
  settle();
  return true;
}
