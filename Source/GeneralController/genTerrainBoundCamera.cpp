/*
 * Turns move, rotate and zoom commands into new desired positions and targets for a camera node.
 * In the terrain-bound camera a step scaled by frame time moves or turns the node, then the height
 * is rebuilt from m_altitudeFactor and the ground, the pivot is found ahead of the camera and the
 * target is placed; ClampToMap finishes by pulling the pivot back onto the map. The free-roam
 * camera moves the node directly, with speeds taken from the node. The settings are static, so
 * constructing a terrain-bound camera rereads them for all users.
 */
#include "GeneralController/genTerrainBoundCamera.h"

#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genCameraMath.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genRasterModule.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "User32/plUser32.h"

using namespace genCameraMath;

genCameraGround* genCameraGround::s_pGround = nullptr;
genCameraSettings genTerrainBoundCamera::s_settings;

namespace {

constexpr f32 kFreeRoamCeiling = 32767.5f;
constexpr i32 kFrameStopwatch = 2;
constexpr i32 kDefaultScreenWidth = 1024;
constexpr i32 kDefaultScreenHeight = 768;

// The left and right CONTROL keys' own virtual-key codes.
constexpr int kVkLeftControl = 0xA2;
constexpr int kVkRightControl = 0xA3;

// GetAsyncKeyState reports the key's state at this moment, without waiting for window messages;
// bit 0x8000 means it is down.
bool ControlHeld() {
  for (int key : {static_cast<int>(VK_CONTROL), kVkLeftControl, kVkRightControl})
    if (GetAsyncKeyState(key) & 0x8000) return true;
  return false;
}

// The map starts at (0, 0) and its edges count as inside. The ground must not be null.
bool Inside(const genCameraGround* ground, f32 x, f32 y) {
  f32 ex = 0.f, ey = 0.f;
  ground->GetExtent(ex, ey);
  return x >= 0.f && x <= ex && y >= 0.f && y <= ey;
}

// The horizontal view direction, unit length.
V3 Horizontal(const genCameraNode* node) {
  // Height is dropped before normalising, so a steep view still gives a full-length horizontal
  // direction.
  V3 d = Sub(node->GetDesiredTarget(), node->GetDesiredPosition());
  d.z = 0.f;
  return Normalize(d);
}

// The view direction without its part along the up vector, unit length.
V3 AlongView(const genCameraNode* node) {
  const V3 d = Sub(node->GetDesiredTarget(), node->GetDesiredPosition());
  const V3 up = Normalize(node->GetEngineCamera().m_up);
  // With d = (3, 0, -4) and up = (0, 0, 1) the dot product is -4; taking that part away leaves (3,
  // 0, 0), which normalises to (1, 0, 0).
  return Normalize(Sub(d, up * Dot(d, up)));
}

// Shifting position and target by the same vector keeps the view direction and distance.
void MoveBoth(genCameraNode* node, const V3& by) {
  node->SetPosition(Add(node->GetDesiredPosition(), by), 0);
  node->SetTarget(Add(node->GetDesiredTarget(), by), 0);
}

genCameraNode* ActiveCamera(genCameraNode* fallback) {
  genCameraModule* cameras = genCameraModule::GetInstance();
  genCameraNode* active = cameras ? cameras->GetCurrentCamera() : nullptr;
  return active ? active : fallback;
}

}  // namespace

// Starts from a fresh set of defaults, so a second read does not inherit values from the first.
// Without a global INI the defaults stand.
void genCameraSettings::Read() {
  *this = genCameraSettings();
  if (!wdGlobalIni) return;
  krINI& ini = *wdGlobalIni;
  const char* s = "CAMERA_SETTINGS";
  struct Key {
    const char* name;
    f32* value;
  } keys[] = {{"ALTITUDE_MIN", &AltitudeMin},
              {"ALTITUDE_MAX", &AltitudeMax},
              {"ALTITUDE_SUBJECTIV", &AltitudeSubjectiv},
              {"TARGET_DISTANCE", &TargetDistance},
              {"TARGET_LOWER_DISTANCE", &TargetLowerDistance},
              {"TARGET_SUBJECTIV_DISTANCE", &TargetSubjectivDistance},
              {"ALTITUDE_ACCELERATION", &AltitudeAcceleration},
              {"SPEED", &Speed},
              {"SPEED_ANGULAR", &SpeedAngular},
              {"SPEED_ANGULAR_WHEEL_MULTIPLICATOR", &SpeedAngularWheelMultiplicator},
              {"SPEED_SUBJECTIV", &SpeedSubjectiv},
              {"ZOOM_POWER", &ZoomPower},
              {"SPEED_ZOOM", &SpeedZoom},
              {"SPEED_ZOOM_WHEEL_MULTIPLICATOR", &SpeedZoomWheelMultiplicator},
              {"LIMITE_VUE_HAUTE", &LimiteVueHaute},
              {"STOP_INERTIE", &StopInertie},
              {"STOP_INERTIE_SUBJECTIV", &StopInertieSubjectiv}};
  for (const Key& key : keys) {
    const f32 value = ini.GetFloat(s, key.name, *key.value);
    // A NaN or infinity would spread through the camera's arithmetic into its position, so it is
    // refused here, key by key.
    if (std::isfinite(value))
      *key.value = value;
    else
      KR_LOG(wdLOG_EDITOR_WARNING, "[CAMERA_SETTINGS] %s is no finite number: default kept", key.name);
  }
  const f32 delay = ini.GetFloat(s, "DELAY_BEFORE_SUBJECTIV", 1000.f);
  // Converting a float outside the range of i64 is undefined in C++. The 9.0e18 bound stays below
  // the i64 maximum of about 9.22e18; beyond it the delay falls back to 1000.
  DelayBeforeSubjectiv = std::isfinite(delay) && std::fabs(delay) < 9.0e18f ? static_cast<i64>(delay) : 1000;
}

genTerrainBoundCamera::genTerrainBoundCamera() { s_settings.Read(); }

// With no ground at all the point's own height stands in for the terrain; beyond the map edge the
// terrain counts as height 0.
f32 genTerrainBoundCamera::GroundHeightForCamera(const kmPnt3<float>& p) {
  const genCameraGround* ground = genCameraGround::Get();
  if (!ground) return p.z + kGroundClearance;
  if (Inside(ground, p.x, p.y)) return ground->GetHeight(p.x, p.y) + kGroundClearance;
  return kGroundClearance;
}

// Distance for this frame: a frame time of 20 at a speed of 100 gives 20 * 0.001 * 100 = 2 units.
// Without a clock the step is 0 and the camera stays put.
f32 genTerrainBoundCamera::MoveStep() const {
  const genModuleChrono* clock = genGeneralController::GetModuleChrono();
  const f32 s = clock ? static_cast<f32>(clock->GetFrameTime()) * 0.001f : 0.f;
  return s * (m_altitudeMode ? s_settings.Speed : s_settings.SpeedSubjectiv);
}

f32 genTerrainBoundCamera::RotateStep() const {
  const genModuleChrono* clock = genGeneralController::GetModuleChrono();
  return (clock ? static_cast<f32>(clock->GetFrameTime()) * 0.001f : 0.f) * s_settings.SpeedAngular;
}

f32 genTerrainBoundCamera::ZoomStep() const {
  const genModuleChrono* clock = genGeneralController::GetModuleChrono();
  return (clock ? static_cast<f32>(clock->GetFrameTime()) * 0.001f : 0.f) * s_settings.SpeedZoom;
}

// Applies to the module's current camera, which need not be the node a command was given.
void genTerrainBoundCamera::SetActiveSmoothing(f32 rate) {
  genCameraModule* cameras = genCameraModule::GetInstance();
  if (genCameraNode* active = cameras ? cameras->GetCurrentCamera() : nullptr)
    active->SetParam(genCameraNode::kSmoothing, rate);
}

// Factor 1 is the top of the range and LimiteVueHaute the normal lower stop. Passing that stop
// needs CONTROL or ZoomToLimitFlag and switches to the low view. With a stop of 0.3, a factor of
// 0.35 and a delta of -0.1, the result is 0.3 normally, or 0.25 in the low view when allowed.
void genTerrainBoundCamera::ChangeAltitudeFactor(f32 delta) {
  m_altitudeFactor += delta;
  if (m_altitudeFactor > 1.f) m_altitudeFactor = 1.f;
  genCameraModule* cameras = genCameraModule::GetInstance();
  m_bLowViewAllowed = ControlHeld() || (cameras && cameras->ZoomToLimitFlag) ? 1 : 0;
  if (!m_bLowViewAllowed) {
    if (m_altitudeFactor < s_settings.LimiteVueHaute) m_altitudeFactor = s_settings.LimiteVueHaute;
  } else if (m_altitudeFactor < s_settings.LimiteVueHaute) {
    m_altitudeMode = 0;
    SetActiveSmoothing(s_settings.StopInertieSubjectiv);
    if (m_altitudeFactor < 0.f) m_altitudeFactor = 0.f;
  }
}

void genTerrainBoundCamera::ZoomAlongView(genCameraNode* node, f32 amount) {
  MoveBoth(node, AlongView(node) * amount);
  Settle(node);
}

void genTerrainBoundCamera::Zoom(genCameraNode* node, f32 step) {
  if (!node) return;
  const f32 t0 = m_altitudeFactor;
  ChangeAltitudeFactor(-step);
  // The move uses the change that survived the limits, not the requested step. From 0.5 to 0.4 the
  // node goes forward by 0.1 * ZoomPower; at a stop that cannot be passed it gets no push.
  ZoomAlongView(node, (t0 - m_altitudeFactor) * s_settings.ZoomPower);
  ClampToMap(node);
}

void genTerrainBoundCamera::ZoomOutBy(genCameraNode* node, f32 step) {
  if (!node) return;
  // Altitude mode is restored before the factor changes. Coming from the low view, a factor still
  // under LimiteVueHaute is then lifted to it, unless CONTROL or ZoomToLimitFlag allows low
  // values, in which case ChangeAltitudeFactor returns to the low view.
  m_altitudeMode = 1;
  m_bLowViewAllowed = 0;
  const f32 t0 = m_altitudeFactor;
  ChangeAltitudeFactor(step);
  ZoomAlongView(node, (t0 - m_altitudeFactor) * s_settings.ZoomPower);
  ClampToMap(node);
  SetActiveSmoothing(s_settings.StopInertie);
}

void genTerrainBoundCamera::ZoomIn(genCameraNode* node, void*) { Zoom(node, ZoomStep()); }
void genTerrainBoundCamera::ZoomInQuick(genCameraNode* node, void*) {
  Zoom(node, ZoomStep() * s_settings.SpeedZoomWheelMultiplicator);
}
void genTerrainBoundCamera::ZoomOut(genCameraNode* node, void*) { ZoomOutBy(node, ZoomStep()); }
void genTerrainBoundCamera::ZoomOutQuick(genCameraNode* node, void*) {
  ZoomOutBy(node, ZoomStep() * s_settings.SpeedZoomWheelMultiplicator);
}

void genTerrainBoundCamera::ZoomInChangeMode(genCameraNode*, void*) {
  // The exact float comparison works because ChangeAltitudeFactor assigns this very value when it
  // stops the factor there.
  if (m_altitudeFactor != s_settings.LimiteVueHaute) return;
  m_bLowViewAllowed = 1;
  m_altitudeMode = 1;
  SetActiveSmoothing(s_settings.StopInertie);
}

// Turns position and target around the vertical line through m_pivot, leaving their heights to
// ApplyConstraint. With the pivot at (10, 10), a quarter turn takes (12, 10) to (10, 12). The
// pivot itself is not updated here; callers follow with ClampToMap, which settles the node.
void genTerrainBoundCamera::RotateAroundPivot(genCameraNode* node, f32 angle) {
  const f32 c = std::cos(angle), s = std::sin(angle);
  auto turn = [&](const V3& p) {
    const f32 x = p.x - m_pivot.x, y = p.y - m_pivot.y;
    return V3(m_pivot.x + x * c - y * s, m_pivot.y + x * s + y * c, p.z);
  };
  node->SetPosition(turn(node->GetDesiredPosition()), 0);
  node->SetTarget(turn(node->GetDesiredTarget()), 0);
  ApplyConstraint(node);
}

void genTerrainBoundCamera::RotateLeft(genCameraNode* node, void*) {
  if (!node) return;
  const f32 a = RotateStep();
  // The sign flips with the mode; in the low view this is the same direction of turn as MoveLeft.
  RotateAroundPivot(node, m_altitudeMode ? -a : a);
  ClampToMap(node);
}

void genTerrainBoundCamera::RotateRight(genCameraNode* node, void*) {
  if (!node) return;
  const f32 a = RotateStep();
  RotateAroundPivot(node, m_altitudeMode ? a : -a);
  ClampToMap(node);
}

void genTerrainBoundCamera::RotateLeftQuick(genCameraNode* node, void*) {
  if (!node) return;
  const f32 a = RotateStep() * s_settings.SpeedAngularWheelMultiplicator;
  RotateAroundPivot(node, m_altitudeMode ? -a : a);
  ClampToMap(node);
}

void genTerrainBoundCamera::RotateRightQuick(genCameraNode* node, void*) {
  if (!node) return;
  const f32 a = RotateStep() * s_settings.SpeedAngularWheelMultiplicator;
  RotateAroundPivot(node, m_altitudeMode ? a : -a);
  ClampToMap(node);
}

void genTerrainBoundCamera::MoveAlongView(genCameraNode* node, f32 x) {
  // Speed grows with height: an acceleration of 2 at factor 0.5 doubles the step. A negative x
  // moves backwards.
  MoveBoth(node, AlongView(node) * (x * (1.f + s_settings.AltitudeAcceleration * m_altitudeFactor)));
  Settle(node);
}

void genTerrainBoundCamera::Strafe(genCameraNode* node, f32 x) {
  const V3 d = Sub(node->GetDesiredTarget(), node->GetDesiredPosition());
  // View direction cross up points to the right: looking along +y with +z up gives +x. A negative
  // x therefore strafes left.
  const V3 r = Normalize(Cross(d, node->GetEngineCamera().m_up));
  const f32 factor =
      node->GetDesiredPosition().z > 0.f ? 1.f + s_settings.AltitudeAcceleration * m_altitudeFactor : 1.f;
  MoveBoth(node, r * (x * factor));
  Settle(node);
}

void genTerrainBoundCamera::MoveForward(genCameraNode* node, void*) {
  if (!node) return;
  MoveAlongView(node, MoveStep());
  ClampToMap(node);
}

void genTerrainBoundCamera::MoveBackward(genCameraNode* node, void*) {
  if (!node) return;
  MoveAlongView(node, -MoveStep());
  ClampToMap(node);
}

void genTerrainBoundCamera::MoveLeft(genCameraNode* node, void*) {
  if (!node) return;
  // In the low view the sideways commands turn the camera around the pivot instead of strafing.
  if (m_altitudeMode)
    Strafe(node, -MoveStep());
  else
    RotateAroundPivot(node, RotateStep());
  ClampToMap(node);
}

void genTerrainBoundCamera::MoveRight(genCameraNode* node, void*) {
  if (!node) return;
  if (m_altitudeMode)
    Strafe(node, MoveStep());
  else
    RotateAroundPivot(node, -RotateStep());
  ClampToMap(node);
}

// Derives the camera height from the factor and the ground, then sets the near plane to suit that
// height. It does nothing without a ground, and reads m_altitudeFactor and m_altitudeMode, so both
// must be up to date before the call.
void genTerrainBoundCamera::ApplyConstraint(genCameraNode* node) {
  const genCameraGround* ground = genCameraGround::Get();
  if (!node || !ground) return;
  const genCameraSettings& k = s_settings;
  V3 p = node->GetDesiredPosition();
  p.z = std::fmin(std::fmax(p.z, k.AltitudeMin), k.AltitudeMax);
  node->SetPosition(p, 0);
  f32 g = ground->GetDefaultGroundHeight() + kGroundClearance;
  if (Inside(ground, p.x, p.y)) {
    g = ground->GetHeight(p.x, p.y) + kGroundClearance;
    // Over water deeper than the clearance, the water surface replaces the sea bed as the ground.
    if (g < ground->GetWaterLevel()) g = ground->GetWaterLevel() + kGroundClearance;
  }
  const f32 t = m_altitudeFactor;
  // Blends from just above the ground to the fixed ceiling. With g = 100, AltitudeMin = 50,
  // AltitudeMax = 1000 and t = 0.5 the height is 150 * 0.5 + 500 = 575. At t = 1 the terrain no
  // longer matters; the low view ignores the factor and follows the ground.
  p.z = m_altitudeMode ? (g + k.AltitudeMin) * (1.f - t) + t * k.AltitudeMax : g + k.AltitudeSubjectiv;
  node->SetPosition(p, 0);

  // m is the height at which the near plane starts to move out: the higher of the ground under the
  // camera and the ground at the screen centre, plus AltitudeMin.
  f32 m = GroundHeightForCamera(p) + k.AltitudeMin;
  if (genCameraNode* active = ActiveCamera(node)) {
    f32 width = kDefaultScreenWidth, height = kDefaultScreenHeight;
    // Without an engine, or with a back buffer of zero width, the default screen size keeps the
    // centre ray usable.
    if (g_pEngine && g_pEngine->GetBackBufferDesc().Width) {
      width = static_cast<f32>(g_pEngine->GetBackBufferDesc().Width);
      height = static_cast<f32>(g_pEngine->GetBackBufferDesc().Height);
    }
    const f32 centre[2] = {width / 2.f, height / 2.f};
    const f32 viewport[4] = {0.f, 0.f, width, height};
    kgRay ray;
    active->ScreenToRay(ray, centre, viewport);
    V3 hit;
    if (ground->PickRay(ray.m_origin, ray.m_direction, hit))
      m = std::fmax(m, GroundHeightForCamera(hit) + k.AltitudeMin);
  }
  f32 nearPlane = kNearBase;
  if (p.z >= m) {
    // A ceiling at or below the floor leaves no range: the camera is at the top.
    const f32 range = k.AltitudeMax - m;
    // Grows in a straight line from m up to AltitudeMax: with m = 200, a ceiling of 1000 and a
    // height of 600, half of kNearRange is added. A farther near plane leaves more depth precision
    // for distant terrain.
    nearPlane = range > 0.f ? std::fmin((p.z - m) / range, 1.f) * kNearRange + kNearBase : kNearRange + kNearBase;
  }
  node->SetParam(genCameraNode::kNear, nearPlane);
}

void genTerrainBoundCamera::UpdatePivot(genCameraNode* node) {
  const V3 p = node->GetDesiredPosition();
  const V3 h = Horizontal(node);
  const f32 g = GroundHeightForCamera(p);
  const f32 d = p.z - g;
  // The pivot lies on the ground as far ahead as the camera is high, where a 45 degree downward
  // view would land. From (0, 0, 50) facing +x over ground at 10 it is (40, 0, 10).
  m_pivot = V3(p.x + d * h.x, p.y + d * h.y, g);
}

// Keeps the heading but rebuilds the pitch: the target sits at a fixed distance ahead and a fixed
// depth below the ground, so a higher camera looks down more steeply.
void genTerrainBoundCamera::PlaceTarget(genCameraNode* node) {
  const V3 p = node->GetDesiredPosition();
  const V3 h = Horizontal(node);
  const f32 g = GroundHeightForCamera(p);
  const f32 lower = m_altitudeMode ? s_settings.TargetLowerDistance : s_settings.TargetSubjectivDistance;
  node->SetTarget(V3(p.x + s_settings.TargetDistance * h.x, p.y + s_settings.TargetDistance * h.y, g - lower), 0);
}

// The height must be settled first, because the pivot and the target are both computed from the
// constrained position.
void genTerrainBoundCamera::Settle(genCameraNode* node) {
  if (!node) return;
  ApplyConstraint(node);
  UpdatePivot(node);
  PlaceTarget(node);
}

// The pivot is held on the map, not the camera, which may hang outside the edge. With an extent of
// 1000 and a pivot at x = 1040, the node is shifted by -40 and then settled at its new place.
void genTerrainBoundCamera::ClampToMap(genCameraNode* node) {
  const genCameraGround* ground = genCameraGround::Get();
  if (!node || !ground) return;
  f32 ex = 0.f, ey = 0.f;
  ground->GetExtent(ex, ey);
  const V3 before = m_pivot;
  m_pivot.x = std::fmin(std::fmax(m_pivot.x, 0.f), ex);
  m_pivot.y = std::fmin(std::fmax(m_pivot.y, 0.f), ey);
  MoveBoth(node, Sub(m_pivot, before));
  Settle(node);
}

void genTerrainBoundCamera::RecomputeAltitudeFactor(genCameraNode* node) {
  const genCameraGround* ground = genCameraGround::Get();
  if (!node) return;
  const f32 g0 = (ground ? ground->GetDefaultGroundHeight() : 0.f) + kGroundClearance;
  const f32 range = s_settings.AltitudeMax - (g0 + s_settings.AltitudeMin);
  // No range between floor and ceiling: the factor stays as it is.
  if (range == 0.f) return;
  // Inverts the height blend of ApplyConstraint, but with the default ground height. A floor of
  // 150, a ceiling of 1000 and a height of 575 give 425 / 850 = 0.5. The result is not limited to
  // 0..1 here.
  m_altitudeFactor = (node->GetDesiredPosition().z - (g0 + s_settings.AltitudeMin)) / range;
}

bool genTerrainBoundCamera::Serialize(krStreamIO* stream) {
  u32 word = 0;
  if (stream->Serialize(&word, 4, 1) != 1) return false;
  // A non-zero first word means no factor follows, and the current one is kept as a success.
  if (word != 0) return true;
  // The factor goes through a local, so a failed transfer or a non-finite value leaves the member
  // as it was.
  f32 t = m_altitudeFactor;
  if (stream->Serialize(&t, 4, 1) != 1) return false;
  if (!std::isfinite(t)) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[genTerrainBoundCamera] altitude factor is no finite number: kept");
    return false;
  }
  m_altitudeFactor = t;
  return true;
}

void genTerrainBoundCamera::ResetNearClip(genCameraNode* node) {
  if (node) node->SetParam(genCameraNode::kNear, kNearBase);
}

// ---- free roam ----------------------------------------------------------------

f32 genFreeRoamCamera::FrameSeconds() {
  genRasterModule* raster = genGeneralController::GetRasterModule();
  // Uses the raster module's stopwatch, not the chrono of the terrain-bound steps. Without it the
  // time is 0 and the camera does not move.
  krStopwatch* watch = raster ? raster->GetTimer(kFrameStopwatch) : nullptr;
  return watch ? watch->GetTickSeconds() : 0.f;
}

void genFreeRoamCamera::Translate(genCameraNode* node, const kmPnt3<float>& by) { MoveBoth(node, by); }

// Zooming in free roam slides the camera and its target along the up vector, in for down and out
// for up; the altitude factor plays no part.
void genFreeRoamCamera::ZoomIn(genCameraNode* node, void*) {
  if (!node) return;
  Translate(node,
            Normalize(node->GetEngineCamera().m_up) * (-node->GetParam(genCameraNode::kMoveSpeed) * FrameSeconds()));
}

void genFreeRoamCamera::ZoomOut(genCameraNode* node, void*) {
  if (!node) return;
  Translate(node,
            Normalize(node->GetEngineCamera().m_up) * (node->GetParam(genCameraNode::kMoveSpeed) * FrameSeconds()));
}

void genFreeRoamCamera::Turn(genCameraNode* node, const kmPnt3<float>& axis, f32 a) {
  const V3 n = Normalize(axis);
  const V3 d = Sub(node->GetDesiredTarget(), node->GetDesiredPosition());
  const f32 c = std::cos(a), s = std::sin(a);
  // Rodrigues' rotation of the view vector about the unit axis n, with the position fixed and the
  // distance to the target kept. For n = (0, 0, 1), d = (1, 0, 0) and a quarter turn it gives (0,
  // 1, 0).
  const V3 turned = Add(Add(d * c, Cross(n, d) * s), n * (Dot(n, d) * (1.f - c)));
  node->SetTarget(Add(node->GetDesiredPosition(), turned), 0);
}

void genFreeRoamCamera::RotateLeft(genCameraNode* node, void*) {
  if (node) Turn(node, node->GetEngineCamera().m_up, node->GetParam(genCameraNode::kRotationSpeed) * FrameSeconds());
}

void genFreeRoamCamera::RotateRight(genCameraNode* node, void*) {
  if (node) Turn(node, node->GetEngineCamera().m_up, -node->GetParam(genCameraNode::kRotationSpeed) * FrameSeconds());
}

void genFreeRoamCamera::RotateUp(genCameraNode* node, void*) {
  if (!node) return;
  const V3 d = Sub(node->GetDesiredTarget(), node->GetDesiredPosition());
  // Up cross view is the sideways axis, about which a positive angle tips the view down; looking
  // up therefore needs the minus sign.
  Turn(node, Cross(node->GetEngineCamera().m_up, d), -node->GetParam(genCameraNode::kRotationSpeed) * FrameSeconds());
}

void genFreeRoamCamera::RotateDown(genCameraNode* node, void*) {
  if (!node) return;
  const V3 d = Sub(node->GetDesiredTarget(), node->GetDesiredPosition());
  Turn(node, Cross(node->GetEngineCamera().m_up, d), node->GetParam(genCameraNode::kRotationSpeed) * FrameSeconds());
}

// Moves along a unit direction, faster with height above the ground. Halfway to the ceiling with
// an acceleration of 0.5, k = 1 + 0.5 / 0.5 = 2. At or below height 0 the speed stays plain.
void genFreeRoamCamera::Fly(genCameraNode* node, const kmPnt3<float>& direction, f32 sign) {
  const V3 p = node->GetDesiredPosition();
  f32 k = 1.f;
  if (p.z > 0.f) {
    const genCameraGround* ground = genCameraGround::Get();
    const f32 h = (ground ? ground->GetHeight(p.x, p.y) : 0.f) + kGroundClearance;
    const f32 ceiling = kFreeRoamCeiling - h;
    const f32 keep = 1.f - s_settings.AltitudeAcceleration;
    // With no room under the ceiling or no acceleration divisor the speed
    // gets no altitude gain.
    if (ceiling != 0.f && keep != 0.f) k = 1.f + ((p.z - h) / ceiling) / keep;
  }
  Translate(node, direction * (sign * node->GetParam(genCameraNode::kMoveSpeed) * FrameSeconds() * k));
}

void genFreeRoamCamera::MoveForward(genCameraNode* node, void*) {
  if (node) Fly(node, AlongView(node), 1.f);
}

void genFreeRoamCamera::MoveBackward(genCameraNode* node, void*) {
  if (node) Fly(node, AlongView(node), -1.f);
}

void genFreeRoamCamera::MoveLeft(genCameraNode* node, void*) {
  if (!node) return;
  const V3 d = Sub(node->GetDesiredTarget(), node->GetDesiredPosition());
  // The cross product points right, so the sign of -1 makes it a move to the left.
  Fly(node, Normalize(Cross(d, node->GetEngineCamera().m_up)), -1.f);
}

void genFreeRoamCamera::MoveRight(genCameraNode* node, void*) {
  if (!node) return;
  const V3 d = Sub(node->GetDesiredTarget(), node->GetDesiredPosition());
  Fly(node, Normalize(Cross(d, node->GetEngineCamera().m_up)), 1.f);
}

// Transfers a single word and drops it; unlike the terrain-bound camera, no altitude factor
// follows whatever the word says.
bool genFreeRoamCamera::Serialize(krStreamIO* stream) {
  u32 word = 0;
  return stream->Serialize(&word, 4, 1) == 1;
}

// Does not move the node itself: each update hands the camera module the words that ask for the
// Terrain-Bound mode.
void genSubjectiveCamera::FrameUpdate(genCameraNode*) {
  if (genCameraModule* cameras = genCameraModule::GetInstance()) {
    krStringArray words;
    words.push_back(krString("ChanCtrlCam"));
    words.push_back(krString("Terrain-Bound"));
    cameras->ChangeModeCamera(words);
  }
}
