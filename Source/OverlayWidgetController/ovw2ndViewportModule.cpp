/*
 * Keeps a second camera circling a target and renders the world through it into a rectangle taken
 * from the interface. m_vIgnite finds the widgets, reads the settings and installs the static
 * hooks; PostIgnite relies on these results to set up the camera and the click callback, and
 * Unhook takes the hooks out again. The requested, suspended and enabled flags, together with the
 * screen size, gate both m_vProcess, which moves the camera, and Draw, which borrows the
 * current-camera slot and gives it back. The hooks and the console instruction reach the module
 * through its process instance.
 */
#include "OverlayWidgetController/ovw2ndViewportModule.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Core/krINI.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "Core/krStringArray.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Math/kmMath.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

constexpr const char* kViewportSection = "2NDVIEWPORT_PARAM";
constexpr f32 kViewportRadiansPerDegree = 0.017453292f;
constexpr f32 kViewportSecondsPerMs = 0.001f;

genCameraModule* ViewportCameras() { return genGeneralController::GetCameraModule(); }

// Whether the view is active now, for the graphic options' detail pass.
bool ViewportActiveNow() {
  const ovw2ndViewportModule* view = ovw2ndViewportModule::GetInstance();
  // IsActive leaves out the screen size, so this can be true on a screen too small to show the
  // view.
  return view && view->IsActive();
}

// The camera module made its cameras anew: the second one is set up again.
void ViewportSetupAgain() {
  if (ovw2ndViewportModule* view = ovw2ndViewportModule::GetInstance()) view->SetupCamera();
}

// "Show2ndViewport [0|1]": shows the view aimed at what the main camera
// looks at (as a general's battle does), or releases it.
void OnShowViewportInstruction(krStringArray& words) {
  ovw2ndViewportModule* view = ovw2ndViewportModule::GetInstance();
  if (!view) return;
  // Without an argument the instruction shows the view. Text that is not a number reads as 0 and
  // hides it.
  const bool show = words.size() < 2 || std::atoi(words[1].GetText()) != 0;
  if (!show) {
    view->SetVisible(0);
    return;
  }
  genCameraModule* cameras = ViewportCameras();
  // Without a current camera the view keeps the target it already had.
  if (const genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr) {
    const kmPnt3<float>& target = camera->GetCurrentTarget();
    view->SetTarget(target.x, target.y, target.z);
  }
  // The module starts suspended, so the request alone would not make the view showable. Resume
  // lifts the suspension first, then SetVisible sets the request and shows the widget.
  view->Resume();
  view->SetVisible(1);
}

}  // namespace

// The same values serve as fallbacks in Read, so a missing INI and an INI without these keys give
// the same view.
ovw2ndViewportModule::Settings::Settings()
    : fieldOfView(60.f * kViewportRadiansPerDegree),
      angularSpeed(10.f * kViewportRadiansPerDegree),
      groundDistance(3000.f),
      heightAboveGround(1800.f) {}

void ovw2ndViewportModule::Settings::Read() {
  *this = Settings();
  if (!wdGlobalIni) return;
  krINI& ini = *wdGlobalIni;
  // The INI gives angles in degrees and the fields hold radians: 60 becomes about 1.047.
  fieldOfView = ini.GetFloat(kViewportSection, "CameraFOV", 60.f) * kViewportRadiansPerDegree;
  angularSpeed = ini.GetFloat(kViewportSection, "CameraAngleSpeed", 10.f) * kViewportRadiansPerDegree;
  groundDistance = ini.GetFloat(kViewportSection, "CameraGroundDist", 3000.f);
  heightAboveGround = ini.GetFloat(kViewportSection, "CameraDeltaZ", 1800.f);
}

ovw2ndViewportModule::ovw2ndViewportModule(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this) {}

ovw2ndViewportModule::~ovw2ndViewportModule() { Unhook(); }

// Runs from both m_vKill and the destructor. A second run is harmless because m_pWidget is null by
// then and each hook is cleared only while it still points at this module's function.
void ovw2ndViewportModule::Unhook() {
  // The callback table is touched only while its userData is this module, so a handler installed
  // by another owner stays in place.
  if (m_pWidget)
    if (koWidgetCallbacks* callbacks = m_pWidget->GetCallbacks())
      if (callbacks->userData == reinterpret_cast<std::intptr_t>(this)) {
        callbacks->OnMouseUp = nullptr;
        callbacks->userData = 0;
      }
  m_pWidget = nullptr;
  if (genModuleOptionGraph::GetSecondViewportQuery() == &ViewportActiveNow)
    genModuleOptionGraph::SetSecondViewportQuery(nullptr);
  if (genCameraModule::GetSecondViewportSetup() == &ViewportSetupAgain)
    genCameraModule::SetSecondViewportSetup(nullptr);
}

void ovw2ndViewportModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  const koWidgetManager* widgets = koWidgetManager::GetInstance();
  m_pWidget = widgets ? widgets->FindWidget(kFrameWidget, nullptr) : nullptr;
  const koWidget* inside = widgets ? widgets->FindWidget(kInsideWidget, nullptr) : nullptr;
  // Without its widgets the view has nowhere to show: it stays empty.
  if (widgets && (!m_pWidget || !inside))
    KR_LOG(krLOG_WARNING, "[ovw2ndViewportModule] the interface defines no \"%s\" or \"%s\": no second view",
           kFrameWidget, kInsideWidget);
  // The rectangle is copied once, here, so a later move or resize of the inside widget does not
  // reach m_viewport.
  const koRect r = inside ? inside->GetRect() : koRect{};
  m_viewport.Set(r.x, r.y, r.w, r.h, 0.f, 1.f);
  m_settings.Read();
  // Not requested and suspended: the view appears only after both SetVisible(1) and Resume, in
  // either order.
  m_bRequested = 0;
  m_bSuspended = 1;
  m_bEnabled = 1;
  genModuleOptionGraph::SetSecondViewportQuery(&ViewportActiveNow);
  genCameraModule::SetSecondViewportSetup(&ViewportSetupAgain);
  if (krInstruction* decoder = krInstruction::Instance()) {
    krInstructionDesc desc{};
    std::snprintf(desc.m_name, sizeof(desc.m_name), "%s", kInstruction);
    std::snprintf(desc.m_help, sizeof(desc.m_help), "Shows the second viewport : %s [0|1]", kInstruction);
    desc.m_pHandler = OnShowViewportInstruction;
    desc.m_minimum = 0;
    desc.m_maximum = 1;
    decoder->Register(desc);
  }
}

void ovw2ndViewportModule::m_vKill() {
  wdModuleBase::m_vKill();
  Unhook();
}

void ovw2ndViewportModule::PostIgnite() {
  // Comes before the widget check, so the camera is placed even when the frame widget is missing.
  SetupCamera();
  if (!m_pWidget) return;
  if (koWidgetCallbacks* callbacks = m_pWidget->CreateCallbackTable()) {
    callbacks->OnMouseUp = &ovw2ndViewportModule::OnClick;
    callbacks->userData = reinterpret_cast<std::intptr_t>(this);
  }
}

// A static callback, so the module comes from the table's userData, which Unhook sets to 0. With
// the set-up target (15000, 15000, 4096) the main camera lands at (20000, 20000, 9096). The result
// is true even when no camera was moved.
bool ovw2ndViewportModule::OnClick(koWidget* widget, i32, const koMouseState*) {
  const koWidgetCallbacks* callbacks = widget ? widget->GetCallbacks() : nullptr;
  const auto* view = callbacks ? reinterpret_cast<const ovw2ndViewportModule*>(callbacks->userData) : nullptr;
  genCameraModule* cameras = ViewportCameras();
  genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  if (view && camera) {
    camera->SetPosition(view->m_target + kClickOffset, 1);
    camera->SetTarget(view->m_target, 1);
  }
  return true;
}

// ---- showing and hiding ------------------------------------------------------------------

bool ovw2ndViewportModule::IsLargeScreen() {
  const fwkDisplayMode& screen = g_DisplaySettings.m_current;
  // Both sides have to reach their minimum: 1280 x 720 fails because 720 is below 768.
  return screen.m_width >= kMinScreenWidth && screen.m_height >= kMinScreenHeight;
}

// The request is stored even when the view cannot show yet, so that a later Resume can bring the
// widget up. Hiding reaches the widget in every state, showing only when the view is showable.
void ovw2ndViewportModule::SetVisible(u8 flag) {
  m_bRequested = flag ? 1 : 0;
  if (!m_pWidget) return;
  if (IsShowable() || !m_bRequested) m_pWidget->Show(m_bRequested != 0);
}

// Leaves m_bRequested alone, which lets Resume restore a view that was requested before the
// suspension.
void ovw2ndViewportModule::Suspend() {
  m_bSuspended = 1;
  if (m_pWidget) m_pWidget->Show(false);
}

void ovw2ndViewportModule::Resume() {
  m_bSuspended = 0;
  if (m_pWidget && IsShowable()) m_pWidget->Show(true);
}

// The suspension is not touched: a suspended view stays suspended after a reset.
void ovw2ndViewportModule::m_vReset() {
  SetVisible(0);
  m_bEnabled = 1;
}

// ---- the camera ----------------------------------------------------------------------------

genCameraNode* ovw2ndViewportModule::Camera() const {
  genCameraModule* cameras = ViewportCameras();
  return cameras ? cameras->FindCamera(kCamera) : nullptr;
}

// Also puts m_target back to the set-up target, so a target given earlier by SetTarget is lost and
// has to be set again.
void ovw2ndViewportModule::SetupCamera() {
  genCameraNode* camera = Camera();
  if (!camera) {
    KR_LOG(krLOG_WARNING, "[ovw2ndViewportModule] no camera \"%s\": the second view stays empty", kCamera);
    return;
  }
  // The shape of the inside rectangle: 320 x 240 gives about 1.33. A height of 0 gives 1 instead
  // of a division by zero.
  const f32 aspect =
      m_viewport.Height > 0 ? static_cast<f32>(m_viewport.Width) / static_cast<f32>(m_viewport.Height) : 1.f;
  camera->SetParam(genCameraNode::kFov, m_settings.fieldOfView);
  camera->SetParam(genCameraNode::kAspect, aspect);
  camera->SetParam(genCameraNode::kNear, kNear);
  camera->SetParam(genCameraNode::kFar, kFar);
  camera->SetPosition(kSetupEye, 1);
  m_target = kSetupTarget;
  camera->SetTarget(m_target, 1);
}

void ovw2ndViewportModule::m_vProcess() {
  // The angle stands still while the view is hidden, so the circle continues from where it
  // stopped.
  if (!IsShowable()) return;
  const genModuleChrono* clock = genGeneralController::GetModuleChrono();
  const f32 frameMs = clock ? static_cast<f32>(clock->GetApplicationFrameTime()) : 0.f;
  // At the default 10 degrees per second a 20 ms frame turns the camera by 0.2 degrees, and a full
  // circle takes 36 seconds. Without a clock the angle does not advance.
  m_angle = std::fmod(m_angle + frameMs * kViewportSecondsPerMs * m_settings.angularSpeed, kmTWO_PI);
  // fmod keeps the sign of its first argument, so a negative speed can give -0.1; adding a full
  // turn makes that about 6.18.
  if (m_angle < 0.f) m_angle += kmTWO_PI;
  kmPnt3<float> eye{m_target.x + std::cos(m_angle) * m_settings.groundDistance,
                    m_target.y + std::sin(m_angle) * m_settings.groundDistance, 0.f};
  const tcTerrainController* terrain = GetTerrainController();
  // The height is taken from the ground under the eye, not under the target, so the camera rises
  // and sinks with the terrain along its circle. Without a terrain the ground counts as 0.
  eye.z = (terrain ? terrain->GetHeight(eye.x, eye.y) : 0.f) + m_settings.heightAboveGround;
  if (genCameraNode* camera = Camera()) {
    camera->SetPosition(eye, 1);
    camera->SetTarget(m_target, 1);
  }
}

// ---- drawing -------------------------------------------------------------------------------

void ovw2ndViewportModule::Draw() {
  if (!IsShowable() || !g_pEngine) return;
  genCameraModule* cameras = ViewportCameras();
  genCameraNode* camera = Camera();
  dispDev* dev = g_pEngine->GetStateCache();
  // All the checks come before the first state change, so leaving early keeps the scene and the
  // current camera as they were.
  if (!cameras || !camera || !dev || m_viewport.Width == 0 || m_viewport.Height == 0) return;
  m_bDrawing = 1;
  // Direct3D 9 scenes cannot nest, so an open one has to end before the BeginScene below.
  if (dev->IsSceneOpen()) dev->EndScene();
  genCameraNode* previous = cameras->GetCurrentCamera();
  // The second camera has to be current before the shadow map and both prepare steps, so that they
  // run for this view and not for the main one.
  cameras->SetCurrentCamera(camera);
  if (kgHasPixelShaders())
    if (secGraphModule* graph = GetSecGraphModule()) graph->RenderShadowMap();
  genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  cameras->m_vPrepareRender();
  if (options) options->m_vPrepareRender();
  dev->PushViewport(&m_viewport);
  if (IDirect3DDevice9* device = kgEngineDevice()) {
    // A D3DRECT holds corners, not sizes: X 800 with width 200 spans 800 to 1000. Clearing only
    // this rectangle keeps the main picture around it.
    const D3DRECT rect{static_cast<LONG>(m_viewport.X), static_cast<LONG>(m_viewport.Y),
                       static_cast<LONG>(m_viewport.X + m_viewport.Width),
                       static_cast<LONG>(m_viewport.Y + m_viewport.Height)};
    device->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
  }
  dev->BeginScene();
  if (wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance()) world->m_vRender();
  dev->PopViewport();
  // Puts the main camera back and runs both prepare steps again, since their last run was made
  // with the second camera current.
  cameras->SetCurrentCamera(previous);
  cameras->m_vPrepareRender();
  if (options) options->m_vPrepareRender();
  m_bDrawing = 0;
}

// ---- the situation entry -------------------------------------------------------------------

bool ovw2ndViewportModule::m_bSerializeSituation(krStreamIO* stream) {
  // Only a missing stream returns false. A truncated entry or an unknown version returns true and
  // leaves m_bEnabled unchanged, so the caller does not see it as a failure. The layout is a
  // 4-byte version, then the 1-byte flag, for loading and saving alike.
  if (!stream) return false;
  const bool reading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (stream->Serialize(&version, 4, 1) != 1) {
    if (reading) KR_LOG(krLOG_FILE, "[ovw2ndViewportModule] situation entry truncated: the view stays enabled");
    return true;
  }
  if (version != kVersion) {
    if (reading)
      KR_LOG(krLOG_FILE, "[ovw2ndViewportModule] situation version %u unknown: the view stays enabled", version);
    return true;
  }
  // Goes through a local copy so that a failed read cannot alter the member; when loading, any
  // nonzero byte is stored as 1.
  u8 enabled = m_bEnabled;
  if (stream->Serialize(&enabled, 1, 1) != 1) {
    if (reading) KR_LOG(krLOG_FILE, "[ovw2ndViewportModule] situation entry truncated: the view stays enabled");
    return true;
  }
  if (reading) m_bEnabled = enabled ? 1 : 0;
  return true;
}
