/*
 * Checks the camera from a single node up to the tool page that edits it. The node tests work on a
 * bare genCameraNode: smoothing, view planes and saved records. The module tests start the general
 * controller over a flat ground whose height and water they can change, so expected camera heights
 * can be worked out by hand. A movement test lets some clock time pass, runs a numbered action and
 * compares the desired position. The situation tests save the cameras to bytes, alter or
 * hand-build such bytes and read them back, and the last test drives the page through window
 * messages.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Core/krStreamBin.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmTabManager.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genRasterModule.h"
#include "GeneralController/genTerrainBoundCamera.h"
#include "Input/kiKeyTranslator.h"
#include "TestSupport.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"

using TestSupport::CurrentFolder;
using TestSupport::LogCapture;
using TestSupport::TempFolder;
typedef kmPnt3<float> V3;

namespace {

// Runs the callback on a stream in save mode and returns a copy of the bytes, since the stream and
// its buffer end with this function. A failed write is reported but does not stop the test.
std::vector<u8> Write(const std::function<bool(krStreamIO*)>& serialize) {
  krStreamBin s;
  s.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(serialize(&s));
  return std::vector<u8>(s.GetData(), s.GetData() + s.GetSize());
}

// The counterpart of Write. It hands back the callback's result instead of checking it, because
// several tests expect the read to be refused. The cast is there because SetData takes a non-const
// pointer.
bool Read(const std::vector<u8>& bytes, const std::function<bool(krStreamIO*)>& serialize) {
  krStreamBin s;
  s.SetData(const_cast<u8*>(bytes.data()), static_cast<u32>(bytes.size()));
  s.SetSerializeMode(krSERIALIZE_LOAD);
  return serialize(&s);
}

// ---- the camera node ---------------------------------------------------------------

TEST(CameraNodeTest, SmoothingSnapAndParameters) {
  genCameraNode node;
  EXPECT_FLOAT_EQ(node.GetParam(genCameraNode::kSmoothing), 7.f);
  // A last argument of 1 snaps: the current position and the desired one are set together. With 0,
  // as below, the desired one moves alone and UpdateInertia has to close the gap.
  node.SetPosition(V3(100.f, 0.f, 0.f), 1);
  EXPECT_EQ(node.GetCurrentPosition(), node.GetDesiredPosition());
  node.SetPosition(V3(1100.f, 0.f, 0.f), 0);
  // A step of no time must leave the camera where it is.
  node.UpdateInertia(0.f);
  EXPECT_FLOAT_EQ(node.GetCurrentPosition().x, 100.f);
  // One 33 ms frame at rate 7 closes 1 - e^(-0.231) of the gap.
  node.UpdateInertia(0.033f);
  // With a gap of 1000 the step covers about 206.3, so x goes from 100 to about 306.3.
  EXPECT_NEAR(node.GetCurrentPosition().x, 100.f + 1000.f * (1.f - std::exp(-0.231f)), 0.01f);
  // Thirty steps of 1/30 s make one second at rate 7. The remaining gap of about 794 shrinks by
  // e^(-7) to about 0.7, hence less than 1 from the goal.
  for (int i = 0; i < 30; ++i) node.UpdateInertia(1.f / 30.f);
  EXPECT_GT(node.GetCurrentPosition().x, 100.f + 999.f);

  // SetParam returns the value it replaces, so one line checks both the default and the change.
  // The default field of view, 1.0471976 radians, is 60 degrees.
  EXPECT_FLOAT_EQ(node.SetParam(genCameraNode::kNear, 250.f), 100.f);
  EXPECT_FLOAT_EQ(node.GetEngineCamera().m_near, 250.f);
  EXPECT_FLOAT_EQ(node.SetParam(genCameraNode::kFov, 0.5f), 1.0471976f);
  EXPECT_FLOAT_EQ(node.GetEngineCamera().m_fov, 0.5f);
  // The stored far plane is set by records only and reads as 0.
  EXPECT_FLOAT_EQ(node.SetParam(genCameraNode::kStoredFar, 5.f), 0.f);
  EXPECT_FLOAT_EQ(node.GetParam(genCameraNode::kStoredFar), 0.f);
  EXPECT_FLOAT_EQ(node.GetStoredFar(), 110000.f);
  node.SetStoredFar(90000.f);
  // ApplyParams is what carries the stored far plane over to the engine camera and to kFar.
  node.ApplyParams();
  EXPECT_FLOAT_EQ(node.GetEngineCamera().m_far, 90000.f);
  EXPECT_FLOAT_EQ(node.GetParam(genCameraNode::kFar), 90000.f);
}

TEST(CameraNodeTest, FrustumPlanesAndBoxes) {
  genCameraNode node;
  // Position and target are both snapped, so no smoothing stands between the pose and the planes
  // built from it. The camera looks along +x.
  node.SetPosition(V3(0.f, 0.f, 0.f), 1);
  node.SetTarget(V3(1000.f, 0.f, 0.f), 1);
  node.ApplyToEngineCamera();
  node.BuildFrustumPlanes();
  // A point ahead inside the view gives six values of 0 or below.
  const V3 ahead(5000.f, 0.f, 0.f);
  for (const auto& plane : node.GetPlanes())
    EXPECT_LE(plane[0] * ahead.x + plane[1] * ahead.y + plane[2] * ahead.z + plane[3], 0.f);
  struct Case {
    const char* what;
    V3 min, max;
    i32 expected;
  };
  // The boxes are placed against a view along +x with the default far plane at 110000: the last
  // one runs from 100000 to 120000 and so crosses it. The one to the side starts 90000 off the
  // axis at most 1100 ahead, about 89 degrees away from the view direction.
  const Case cases[] = {
      {"ahead", V3(4000.f, -10.f, -10.f), V3(4100.f, 10.f, 10.f), genCameraNode::kInside},
      {"behind", V3(-5000.f, -10.f, -10.f), V3(-4000.f, 10.f, 10.f), genCameraNode::kOutside},
      {"around the camera", V3(-500.f, -500.f, -500.f), V3(500.f, 500.f, 500.f), genCameraNode::kStraddling},
      {"beyond the far plane", V3(200000.f, -10.f, -10.f), V3(210000.f, 10.f, 10.f), genCameraNode::kOutside},
      {"far to the side", V3(1000.f, 90000.f, -10.f), V3(1100.f, 91000.f, 10.f), genCameraNode::kOutside},
      {"across the far plane", V3(100000.f, -10.f, -10.f), V3(120000.f, 10.f, 10.f), genCameraNode::kStraddling},
  };
  for (const Case& c : cases) EXPECT_EQ(node.ClassifyBox(c.min, c.max), c.expected) << c.what;
}

TEST(CameraNodeTest, RecordsRoundTripByteForByte) {
  genCameraNode a;
  a.SetName(krString("Tower"));
  a.SetPosition(V3(1.f, 2.f, 3.f), 1);
  // The goal differs from the snapped position, so a record that swapped or merged the two would
  // be noticed.
  a.SetPosition(V3(4.f, 5.f, 6.f), 0);
  a.SetTarget(V3(7.f, 8.f, 9.f), 1);
  a.SetParam(genCameraNode::kMoveSpeed, 123.f);
  // Set away from the settings' 7 so that the check at the end can tell where the rate was taken
  // from.
  a.SetParam(genCameraNode::kSmoothing, 1.f);
  a.SetStoredFar(77000.f);
  a.SetCurrent(1);
  a.m_flag = 5;
  // Both record forms go through the same checks; the lambda picks the form and serves for writing
  // and for reading.
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "full" : "short");
    auto serialize = [full](genCameraNode& n) {
      return [&n, full](krStreamIO* s) { return full ? n.SerializeWithParams(s) : n.Serialize(s); };
    };
    // This write can itself change the node's smoothing rate, so it is compared with the next one
    // by size and not by content.
    const std::vector<u8> first = Write(serialize(a));
    genCameraNode b;
    ASSERT_TRUE(Read(first, serialize(b)));
    // The full record's smoothing rate is the settings' after a write too.
    const std::vector<u8> bytes = Write(serialize(a));
    EXPECT_EQ(bytes.size(), first.size());
    const std::vector<u8> again = Write(serialize(b));
    EXPECT_EQ(again, bytes);
    EXPECT_EQ(b.GetCurrentPosition(), V3(1.f, 2.f, 3.f));
    EXPECT_EQ(b.GetDesiredPosition(), V3(4.f, 5.f, 6.f));
    EXPECT_EQ(b.IsCurrent(), 1);
    EXPECT_EQ(b.m_flag, 5);
    EXPECT_STREQ(b.GetName().GetText(), "Tower");
    // The parameters are checked for the full form alone. The far plane that was merely stored in
    // the first node is in force in the one read back.
    if (full) {
      EXPECT_FLOAT_EQ(b.GetParam(genCameraNode::kMoveSpeed), 123.f);
      EXPECT_FLOAT_EQ(b.GetParam(genCameraNode::kFar), 77000.f);
      // The smoothing rate comes from the settings, not the record.
      EXPECT_FLOAT_EQ(b.GetParam(genCameraNode::kSmoothing), 7.f);
    }
    // Cut short or forged: refused, the node as it was.
    for (size_t cut : {bytes.size() - 1, bytes.size() / 2}) {
      genCameraNode c;
      c.SetPosition(V3(9.f, 9.f, 9.f), 1);
      EXPECT_FALSE(Read(std::vector<u8>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), serialize(c)));
    }
  }
}

// ---- the controllers and the module, over a flat test ground ----------------------------

struct FlatGround : genCameraGround {
  // The ground lies 346 above the water, so the water has no say in the camera's floor until a
  // test lowers the height. These fields are changed in the middle of tests.
  f32 height = 4096.f;
  f32 water = 3750.f;
  f32 extent = 153600.f;
  void GetExtent(f32& x, f32& y) const override { x = y = extent; }
  f32 GetHeight(f32, f32) const override { return height; }
  // A constant that does not follow the height field, so a test can tell the ground outside the
  // map from the lowered ground on it.
  f32 GetDefaultGroundHeight() const override { return 4096.f; }
  f32 GetWaterLevel() const override { return water; }
  bool PickRay(const V3& origin, const V3& direction, V3& out) const override {
    // A level or rising ray is refused first, which also keeps the division below from a zero. In
    // that case the output is left untouched.
    if (direction.z >= 0.f) return false;
    // The distance along the ray to the plane: from z 6296 with a direction z of -1 it is (4096 -
    // 6296) / -1 = 2200.
    const f32 k = (height - origin.z) / direction.z;
    out = V3(origin.x + k * direction.x, origin.y + k * direction.y, height);
    return true;
  }
};

class CameraModuleTest : public ::testing::Test {
 protected:
  // The ground has to be set before the controller starts, since the first camera is settled over
  // it at once. The working folder is an empty temporary one, so files of the real folder do not
  // reach the test.
  CameraModuleTest() : m_cwd(m_root.Path()) {
    genCameraGround::Set(&m_ground);
    m_general.m_vIgnite("");
    m_cameras = genGeneralController::GetCameraModule();
    m_camera = m_cameras->ControlledCamera;
    m_terrain = m_cameras->GetTerrainBound();
  }
  ~CameraModuleTest() override {
    // Releases CONTROL in case a test ended while holding it. The controller is then shut down
    // while the ground is still set.
    plUser32::InjectKey(VK_CONTROL, false);
    m_general.m_vKill();
    genCameraGround::Set(nullptr);
  }
  // A frame of real time for the clock: the terrain-bound steps use it.
  f32 Frame() {
    genModuleChrono* clock = genGeneralController::GetModuleChrono();
    // The first call takes up the time spent since the last frame, so that the second one measures
    // the sleep. The sleep can last longer than 15 ms, hence the measured time is returned, in
    // seconds.
    clock->m_vProcess();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    clock->m_vProcess();
    return static_cast<f32>(clock->GetFrameTime()) * 0.001f;
  }
  // The desired position, not the current one: actions move it at once, so the checks need not
  // allow for smoothing.
  V3 P() const { return m_camera->GetDesiredPosition(); }

  // The order matters: the folder has to exist before m_cwd enters it, and the ground is built
  // before the controller and outlives it.
  TempFolder m_root;
  CurrentFolder m_cwd;
  FlatGround m_ground;
  genGeneralController m_general;
  genCameraModule* m_cameras = nullptr;
  genCameraNode* m_camera = nullptr;
  genTerrainBoundCamera* m_terrain = nullptr;
  LogCapture m_log{wdLOG_EDITOR_WARNING};
};

TEST_F(CameraModuleTest, TwoInitialCamerasTheFirstActiveAndControlled) {
  ASSERT_EQ(m_cameras->GetCameraCount(), 2u);
  // Camera names are matched without regard to case: this finds genDefaultCamera, and further down
  // a clash that differs in case alone makes CreateCamera return null.
  genCameraNode* first = m_cameras->FindCamera("GENDEFAULTCAMERA");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(m_cameras->GetCurrentCamera(), first);
  EXPECT_EQ(m_cameras->ControlledCamera, first);
  EXPECT_EQ(first->IsCurrent(), 1);
  genCameraNode* viewport = m_cameras->FindCamera("2ndVP_Camera");
  ASSERT_NE(viewport, nullptr);
  EXPECT_STREQ(viewport->GetController()->GetModeName(), "2nd viewport");
  EXPECT_EQ(viewport->IsCurrent(), 0);
  EXPECT_EQ(m_cameras->CreateCamera("2ndvp_camera", nullptr), nullptr);
  genCameraNode* third = m_cameras->CreateCamera("Third", nullptr);
  ASSERT_NE(third, nullptr);
  // A null controller means the terrain-bound one, and a new camera does not become the current
  // one.
  EXPECT_EQ(third->GetController(), m_terrain);
  EXPECT_EQ(m_cameras->GetCurrentCamera(), first);
  // Settled at start: the high view's floor over the ground, the target ahead and below.
  EXPECT_FLOAT_EQ(P().z, 4096.f + 200.f + 2000.f);
  EXPECT_FLOAT_EQ(m_camera->GetDesiredTarget().z, 4296.f - 20000.f);
  EXPECT_FLOAT_EQ(m_camera->GetParam(genCameraNode::kNear), 100.f);
}

TEST_F(CameraModuleTest, ModeCycleAndNamedModes) {
  krStringArray none;
  // The first word is the command itself. Alone it steps to the next mode; a second word names the
  // mode to take.
  none.push_back(krString("ChangeModeCamera"));
  const char* const cycle[] = {"2nd viewport",          "Free-Roam",    "Subjective view", "Subjective view near",
                               "Subjective view front", "Terrain-Bound"};
  // The camera starts terrain-bound, so the six steps go through the list and end where they
  // began.
  for (const char* mode : cycle) {
    m_cameras->ChangeModeCamera(none);
    EXPECT_STREQ(m_camera->GetController()->GetModeName(), mode);
    // The subjective modes run at smoothing rate 1, and leaving them must bring back the 7 of the
    // others.
    const bool subjective = std::string(mode).rfind("Subjective", 0) == 0;
    EXPECT_FLOAT_EQ(m_camera->GetParam(genCameraNode::kSmoothing), subjective ? 1.f : 7.f) << mode;
  }
  krStringArray named = none;
  // Part of a name is not enough: no mode is called just Subjective, so the camera keeps its mode.
  // The full name below is accepted in another case.
  named.push_back(krString("Subjective"));
  m_cameras->ChangeModeCamera(named);
  EXPECT_STREQ(m_camera->GetController()->GetModeName(), "Terrain-Bound");
  named[1].Assign("subjective VIEW near");
  m_cameras->ChangeModeCamera(named);
  EXPECT_TRUE(m_cameras->IsSubjectiveNearView());
  // The next frame hands the camera back.
  m_cameras->m_vProcess();
  EXPECT_STREQ(m_camera->GetController()->GetModeName(), "Terrain-Bound");
  EXPECT_FLOAT_EQ(m_camera->GetParam(genCameraNode::kSmoothing), 7.f);
}

TEST_F(CameraModuleTest, LongFrameSmoothsAsOneShortFrame) {
  m_camera->SetPosition(V3(0.f, 0.f, 0.f), 1);
  m_camera->SetPosition(V3(1000.f, 0.f, 0.f), 0);
  // A frame of 3000 ms. At rate 7 it would close practically the whole gap, but the step is held
  // to 33 ms, hence the exponent 7 * 0.033 = 0.231 below.
  genGeneralController::GetRasterModule()->GetTimer(2)->m_tickDelta = 3000;
  m_cameras->m_vProcess();
  // The frame update settles the camera first: compare with its settled goal.
  EXPECT_NEAR(m_camera->GetCurrentPosition().x, m_camera->GetDesiredPosition().x * (1.f - std::exp(-0.231f)), 0.5f);
}

TEST_F(CameraModuleTest, ZoomStopsAtTheHighViewLimitWithoutControl) {
  // Starts halfway up, so that ten zoom steps have to be stopped by the limit of 0.2.
  m_terrain->SetAltitudeFactor(0.5f);
  for (int i = 0; i < 10; ++i) {
    // The size of a terrain-bound step comes from the clock, so a frame has to pass before each
    // action.
    Frame();
    genCameraModule::RunAction(1);
  }
  EXPECT_FLOAT_EQ(m_terrain->GetAltitudeFactor(), 0.2f);
  EXPECT_EQ(m_terrain->GetAltitudeMode(), 1);

  // With CONTROL held the zoom goes on into the low view, 1000 above ground.
  plUser32::InjectKey(VK_CONTROL, true);
  for (int i = 0; i < 10; ++i) {
    Frame();
    genCameraModule::RunAction(1);
  }
  plUser32::InjectKey(VK_CONTROL, false);
  EXPECT_FLOAT_EQ(m_terrain->GetAltitudeFactor(), 0.f);
  EXPECT_EQ(m_terrain->GetAltitudeMode(), 0);
  EXPECT_FLOAT_EQ(P().z, 4296.f + 1000.f);

  // The low view turns the other way round the pivot.
  const V3 pivot = m_terrain->GetPivot();
  // The camera's bearing around the pivot, seen from above.
  auto angle = [&] { return std::atan2(P().y - pivot.y, P().x - pivot.x); };
  const f32 before = angle();
  const f32 s = Frame();
  genCameraModule::RunAction(4);
  // The low view turns by 0.01 radian per second, here towards a growing angle: a frame of 15 ms
  // gives 0.00015.
  EXPECT_NEAR(angle() - before, s * 0.01f, 1e-4f);

  // A zoom out returns to the high view and its smoothing rate.
  m_camera->SetParam(genCameraNode::kSmoothing, 2.f);
  Frame();
  genCameraModule::RunAction(3);
  EXPECT_EQ(m_terrain->GetAltitudeMode(), 1);
  EXPECT_FLOAT_EQ(m_camera->GetParam(genCameraNode::kSmoothing), 7.f);
}

TEST_F(CameraModuleTest, WheelOverAListAndModalBoxesAndZoomToLimit) {
  m_terrain->SetAltitudeFactor(0.5f);
  m_terrain->Settle(m_camera);
  // The query answers that the mouse is over a list. It is static, as is the modal box query
  // below, so each is set back to null before the test goes on.
  genCameraModule::SetMouseOverListQuery([] { return true; });
  Frame();
  const V3 before = P();
  genCameraModule::RunAction(1);  // the wheel scrolls the list instead
  EXPECT_FLOAT_EQ(m_terrain->GetAltitudeFactor(), 0.5f);
  genCameraModule::RunAction(4);  // a keyboard turn still turns
  EXPECT_NE(P(), before);
  genCameraModule::SetMouseOverListQuery(nullptr);
  genCameraModule::SetModalBoxQuery([] { return true; });
  const V3 turned = P();
  // With a modal box open the forward move does nothing, though the turn just before it worked.
  genCameraModule::RunAction(12);
  EXPECT_EQ(P(), turned);
  genCameraModule::SetModalBoxQuery(nullptr);

  // The zoom button: down to the low view without CONTROL, then back up.
  Frame();
  m_cameras->ZoomToLimit();
  EXPECT_EQ(m_terrain->GetAltitudeMode(), 0);
  // The flag that lets this zoom pass the limit must not stay set, or a later zoom would go
  // through without CONTROL.
  EXPECT_EQ(m_cameras->ZoomToLimitFlag, 0);
  EXPECT_FLOAT_EQ(P().z, 4296.f + 1000.f);
  m_cameras->ZoomToLimit();
  EXPECT_EQ(m_terrain->GetAltitudeMode(), 1);
  EXPECT_GT(P().z, 4296.f + 2000.f);
}

TEST_F(CameraModuleTest, MovesFloorsAndNearPlane) {
  m_terrain->SetAltitudeFactor(0.5f);
  m_terrain->Settle(m_camera);
  const V3 before = P();
  const V3 view = m_camera->GetDesiredTarget();
  // The horizontal heading as a vector of length 1. The camera looks steeply down, so the height
  // must be left out to get the direction of a forward move.
  f32 hx = view.x - before.x, hy = view.y - before.y;
  const f32 length = std::sqrt(hx * hx + hy * hy);
  hx /= length;
  hy /= length;
  const f32 s = Frame();
  genCameraModule::RunAction(12);
  // Moves get faster with altitude. At factor 0.5 the speed is 4000 * 1.4 = 5600 per second, so a
  // frame of 15 ms moves the camera by 84.
  const f32 step = s * 4000.f * (1.f + 0.8f * 0.5f);
  EXPECT_NEAR(P().x - before.x, step * hx, 0.05f);
  EXPECT_NEAR(P().y - before.y, step * hy, 0.05f);
  // The height is a mix of the floor and the ceiling by the altitude factor: 6296 * 0.5 + 40000 *
  // 0.5 = 23148. A forward move over flat ground keeps it.
  EXPECT_FLOAT_EQ(P().z, (4296.f + 2000.f) * 0.5f + 0.5f * 40000.f);

  // At the ceiling the near plane is 1100; at the floor 100.
  m_terrain->SetAltitudeFactor(1.f);
  m_terrain->Settle(m_camera);
  EXPECT_FLOAT_EQ(P().z, 40000.f);
  EXPECT_FLOAT_EQ(m_camera->GetParam(genCameraNode::kNear), 1100.f);

  // Water deeper than 200 below its level: the floor follows the water.
  m_ground.height = 3000.f;
  // Factor 0 puts the camera right on its floor, so the height shows which surface counts: 3750 +
  // 200 + 2000 = 5950.
  m_terrain->SetAltitudeFactor(0.f);
  m_terrain->Settle(m_camera);
  EXPECT_FLOAT_EQ(P().z, 3750.f + 200.f + 2000.f);
  // Outside the map the default ground counts.
  m_camera->SetPosition(V3(-5000.f, -5000.f, 9000.f), 1);
  m_terrain->ApplyConstraint(m_camera);
  // The map's height is still 3000 here; 6296 can come from the default ground of 4096 alone.
  EXPECT_FLOAT_EQ(P().z, 4296.f + 2000.f);

  // A frame without application time moves nothing.
  genModuleChrono* clock = genGeneralController::GetModuleChrono();
  m_camera->SetPosition(V3(70000.f, 70000.f, 9000.f), 1);
  m_terrain->Settle(m_camera);
  Frame();
  // Makes the next clock update report a frame time of 0, which is checked before the action is
  // tried.
  clock->SkipNextDeltas = 1;
  clock->m_vProcess();
  ASSERT_EQ(clock->GetFrameTime(), 0.0);
  const V3 still = P();
  genCameraModule::RunAction(12);
  EXPECT_EQ(P(), still);
}

TEST_F(CameraModuleTest, PivotStaysOnTheMapAtItsEdge) {
  // The camera stands 600 before the map's edge at 153600 and looks straight at it, so the forward
  // moves push the pivot against the limit.
  m_camera->SetPosition(V3(153000.f, 70000.f, 9000.f), 1);
  m_camera->SetTarget(V3(200000.f, 70000.f, 0.f), 1);
  m_terrain->Settle(m_camera);
  for (int i = 0; i < 5; ++i) {
    Frame();
    genCameraModule::RunAction(12);
  }
  // The pivot stops exactly on the edge, does not slide sideways, and the camera itself stays
  // behind it.
  EXPECT_FLOAT_EQ(m_terrain->GetPivot().x, 153600.f);
  EXPECT_NEAR(m_terrain->GetPivot().y, 70000.f, 0.5f);
  EXPECT_LT(P().x, 153600.f);
}

TEST_F(CameraModuleTest, HostileSettingsDoNotDivideByZero) {
  krINI ini;
  // 6296 is also the floor over this ground, 4096 + 200 + 2000, so the range between floor and
  // ceiling is 0 and a plain division by it would not give a finite number.
  ini.LoadFromText(krString("[CAMERA_SETTINGS]\nALTITUDE_MAX=6296\nALTITUDE_ACCELERATION=1\n"), false);
  krINI* saved = wdGlobalIni;
  // The settings are swapped just while the two controllers are constructed. The pointer goes back
  // right after, as the ini is local to this test.
  wdGlobalIni = &ini;
  genTerrainBoundCamera bound;
  genFreeRoamCamera roam;
  wdGlobalIni = saved;
  bound.SetAltitudeFactor(1.f);
  bound.Settle(m_camera);
  EXPECT_TRUE(std::isfinite(m_camera->GetParam(genCameraNode::kNear)));
  EXPECT_FLOAT_EQ(m_camera->GetParam(genCameraNode::kNear), 1100.f);
  genGeneralController::GetRasterModule()->GetTimer(2)->m_tickDelta = 100;
  roam.MoveForward(m_camera, nullptr);
  EXPECT_TRUE(std::isfinite(P().x));
  EXPECT_TRUE(std::isfinite(P().y));
  bound.RecomputeAltitudeFactor(m_camera);
  EXPECT_TRUE(std::isfinite(bound.GetAltitudeFactor()));
  genTerrainBoundCamera restored;  // the shared settings back to the defaults
  EXPECT_FLOAT_EQ(genTerrainBoundCamera::GetSettings().AltitudeMax, 40000.f);
}

TEST_F(CameraModuleTest, FreeRoamFliesAndTurns) {
  krStringArray words;
  words.push_back(krString("ChangeModeCamera"));
  words.push_back(krString("Free-Roam"));
  m_cameras->ChangeModeCamera(words);
  m_camera->SetPosition(V3(0.f, 0.f, 0.f), 1);
  m_camera->SetTarget(V3(1000.f, 0.f, 0.f), 1);
  // Free-roam moves take their time from this raster timer and not from the clock, so a fixed 100
  // ms gives exact results without waiting for a frame.
  genGeneralController::GetRasterModule()->GetTimer(2)->m_tickDelta = 100;
  genCameraModule::RunAction(1);  // zoom in: down at param 4 per second
  // 1000 in 0.1 s: the speed is 10000 per second.
  EXPECT_FLOAT_EQ(P().z, -1000.f);
  genCameraModule::RunAction(4);  // turn left by 0.2 radian about the up axis
  const V3 d(m_camera->GetDesiredTarget().x - P().x, m_camera->GetDesiredTarget().y - P().y, 0.f);
  EXPECT_NEAR(std::atan2(d.y, d.x), 0.2f, 1e-5f);
  // A turn swings the target around the camera and leaves the camera in place.
  EXPECT_EQ(P(), V3(0.f, 0.f, -1000.f));
}

TEST_F(CameraModuleTest, InjectedKeysAndWheelMoveTheViewThroughTheirActions) {
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  // Each line binds an action name to a kind of event and its key or wheel direction. From here on
  // the test sends input instead of calling RunAction.
  events->ParseBindings("CameraMoveForward KEYREPEAT UP\nCameraZoomOut WHEELBACKWARD\n", "test");
  m_terrain->SetAltitudeFactor(0.5f);
  m_terrain->Settle(m_camera);
  const V3 start = P();
  Frame();
  events->KeyEvent(VK_UP, true);
  // The repeating key acts while events are processed, so the release comes after this call. The
  // wheel below acts at once.
  events->m_vProcess();
  events->KeyEvent(VK_UP, false);
  // Both coordinates grow because the default view looks diagonally across the map.
  EXPECT_GT(P().x, start.x);
  EXPECT_GT(P().y, start.y);
  const f32 t = m_terrain->GetAltitudeFactor();
  Frame();
  // One notch backwards, the direction bound to the zoom out.
  events->Wheel(-120);
  EXPECT_GT(m_terrain->GetAltitudeFactor(), t);
  EXPECT_GT(P().z, start.z);
}

// ---- the situation entry -----------------------------------------------------------------

std::vector<u8> Entry(genCameraModule* cameras) {
  // The same member function saves and loads; the mode of the stream decides which.
  return Write([cameras](krStreamIO* s) { return cameras->m_bSerializeSituation(s); });
}

TEST_F(CameraModuleTest, EntryRoundTripsAndOlderVersionsRead) {
  m_cameras->CreateCamera("Aerial", nullptr)->SetPosition(V3(1.f, 2.f, 3.f), 1);
  m_terrain->SetAltitudeFactor(0.25f);
  const std::vector<u8> bytes = Entry(m_cameras);
  // The entry opens with its version as a 32-bit number.
  EXPECT_EQ(TestSupport::Get32(std::string(bytes.begin(), bytes.end()), 0), 103u);
  // Changed after saving, so the read has to drop a camera and restore the factor, not merely
  // leave things as they were.
  m_cameras->CreateCamera("Gone", nullptr);
  m_terrain->SetAltitudeFactor(0.9f);
  ASSERT_TRUE(Read(bytes, [this](krStreamIO* s) { return m_cameras->m_bSerializeSituation(s); }));
  EXPECT_EQ(m_cameras->GetCameraCount(), 3u);
  EXPECT_EQ(m_cameras->FindCamera("Gone"), nullptr);
  EXPECT_EQ(m_cameras->GetCurrentCamera(), m_cameras->FindCamera("genDefaultCamera"));
  EXPECT_EQ(m_cameras->FindCamera("Aerial")->GetCurrentPosition(), V3(1.f, 2.f, 3.f));
  EXPECT_FLOAT_EQ(m_terrain->GetAltitudeFactor(), 0.25f);
  // Read cameras take back the controller of their saved mode, and the
  // entry reads back to the same bytes.
  EXPECT_STREQ(m_cameras->FindCamera("2ndVP_Camera")->GetController()->GetModeName(), "2nd viewport");
  EXPECT_EQ(m_cameras->FindCamera("Aerial")->GetController(), m_terrain);
  EXPECT_EQ(Entry(m_cameras), bytes);

  // Version 102: short records and three controller records, but no second
  // viewport's camera: it is made, with its own controller.
  std::vector<u8> v102 = Write([this](krStreamIO* s) {
    // The version and the number of cameras. Then come the name, record and mode name of the
    // camera, two camera indices and the controller records, in the order in which they are read.
    u32 words[2] = {102, 1};
    s->Serialize(words, 4, 2);
    krString name("genDefaultCamera"), mode("Terrain-Bound");
    name.Write(*s);
    m_cameras->FindCamera("genDefaultCamera")->Serialize(s);
    mode.Write(*s);
    u32 indices[2] = {0, 0};
    s->Serialize(indices, 4, 2);
    return m_cameras->GetFreeRoam()->Serialize(s) && m_terrain->Serialize(s) && m_terrain->Serialize(s);
  });
  ASSERT_TRUE(Read(v102, [this](krStreamIO* s) { return m_cameras->m_bSerializeSituation(s); }));
  // The default camera from the entry plus the one made for the second viewport; Aerial is gone
  // because the entry does not hold it.
  EXPECT_EQ(m_cameras->GetCameraCount(), 2u);
  ASSERT_NE(m_cameras->FindCamera("2ndVP_Camera"), nullptr);
  EXPECT_STREQ(m_cameras->FindCamera("2ndVP_Camera")->GetController()->GetModeName(), "2nd viewport");
  EXPECT_EQ(m_cameras->GetCurrentCamera(), m_cameras->FindCamera("genDefaultCamera"));

  // Version 100: full records; its indices choose the cameras.
  ASSERT_NE(m_cameras->CreateCamera("Aerial", nullptr), nullptr);
  m_cameras->ControlledCamera = m_cameras->FindCamera("Aerial");
  m_cameras->SetCurrentCamera(m_cameras->FindCamera("Aerial"));
  std::vector<u8> v100 = Write([this](krStreamIO* s) {
    u32 version = 100;
    s->Serialize(&version, 4, 1);
    u32 count = 1;
    s->Serialize(&count, 4, 1);
    krString name("Aerial"), mode("Free-Roam");
    name.Write(*s);
    m_cameras->FindCamera("Aerial")->SerializeWithParams(s);
    mode.Write(*s);
    u32 indices[2] = {0, 0};
    s->Serialize(indices, 4, 2);
    // Two controller records here, where version 102 has three. A count that does not fit the
    // version would leave the reader at the wrong place.
    return m_cameras->GetFreeRoam()->Serialize(s) && m_terrain->Serialize(s);
  });
  ASSERT_TRUE(Read(v100, [this](krStreamIO* s) { return m_cameras->m_bSerializeSituation(s); }));
  // Unlike the version 102 entry, this one gets no second viewport's camera added.
  EXPECT_EQ(m_cameras->GetCameraCount(), 1u);
  ASSERT_NE(m_cameras->FindCamera("Aerial"), nullptr);
  EXPECT_EQ(m_cameras->GetCurrentCamera(), m_cameras->FindCamera("Aerial"));
  EXPECT_EQ(m_cameras->FindCamera("Aerial")->GetController(), m_cameras->GetFreeRoam());
}

TEST_F(CameraModuleTest, ALevelShowsTheSameViewSavedAndReadBack) {
  // The camera as the module starts before a level's ground exists: not
  // settled over it. The level brings no camera entry.
  m_camera->SetPosition(V3(10000.f, 10000.f, 10000.f), 1);
  m_camera->SetTarget(V3(20000.f, 20000.f, 5000.f), 1);
  m_cameras->FindCamera("2ndVP_Camera")->SetPosition(V3(5.f, 6.f, 7.f), 1);
  m_cameras->m_vNoSituationData();
  ASSERT_TRUE(m_cameras->m_bLinkSituation() && m_cameras->m_bPostLinkSituation());
  // What a viewer would see of a camera, together with its controller, so that whole states can be
  // compared at once.
  struct View {
    V3 position, goal, target, aim;
    genCameraController* controller;
    bool operator==(const View&) const = default;
  };
  auto views = [this] {
    std::vector<View> out;
    for (const krString& name : m_cameras->GetCameraNames()) {
      const genCameraNode* c = m_cameras->FindCamera(name.GetText());
      out.push_back({c->GetCurrentPosition(), c->GetDesiredPosition(), c->GetCurrentTarget(), c->GetDesiredTarget(),
                     c->GetController()});
    }
    return out;
  };
  // The level opens on its settled view, still, at the camera's height over
  // the ground, the target ahead and below.
  const std::vector<View> shown = views();
  // Index 1 is the controlled camera; the second viewport's comes first in the names.
  EXPECT_EQ(shown[1].position, shown[1].goal);
  EXPECT_EQ(shown[1].target, shown[1].aim);
  EXPECT_FLOAT_EQ(shown[1].position.z, 10000.f);
  EXPECT_FLOAT_EQ(shown[1].target.z, 4096.f + 200.f - 20000.f);
  const std::vector<u8> bytes = Entry(m_cameras);
  // Saving must not move the cameras.
  EXPECT_TRUE(views() == shown);
  // Read back while the ground is still the previous level's (the entry
  // comes before the terrain's), then linked over the level's own.
  m_ground.height = 1000.f;
  ASSERT_TRUE(Read(bytes, [this](krStreamIO* s) { return m_cameras->m_bSerializeSituation(s); }));
  m_ground.height = 4096.f;
  ASSERT_TRUE(m_cameras->m_bLinkSituation() && m_cameras->m_bPostLinkSituation());
  EXPECT_TRUE(views() == shown);
  EXPECT_EQ(m_cameras->GetCurrentCamera(), m_cameras->FindCamera("genDefaultCamera"));
  EXPECT_EQ(Entry(m_cameras), bytes);
  // A level whose camera was written unsettled (by a tool, say) opens at
  // once where the ground places it, not gliding there over its first
  // frames: what the first frames show does not hang on their pace.
  genCameraNode* read = m_cameras->ControlledCamera;
  read->SetPosition(V3(1.f, 2.f, 3.f), 1);
  ASSERT_TRUE(m_cameras->m_bPostLinkSituation());
  EXPECT_EQ(read->GetCurrentPosition(), read->GetDesiredPosition());
  EXPECT_EQ(read->GetCurrentTarget(), read->GetDesiredTarget());
  // The height comes from the altitude factor and not from the z of 3 just set: (10000 - 6296) /
  // (40000 - 6296) is about 0.11, which gives 10000 again over this ground.
  EXPECT_FLOAT_EQ(read->GetCurrentPosition().z, 10000.f);
}

TEST_F(CameraModuleTest, HostileEntriesAreRefusedAndTheCamerasKept) {
  const std::vector<u8> good = Entry(m_cameras);
  std::string bytes(good.begin(), good.end());
  auto read = [this](const std::string& b) {
    return Read(std::vector<u8>(b.begin(), b.end()),
                [this](krStreamIO* s) { return m_cameras->m_bSerializeSituation(s); });
  };
  std::string newer = bytes;
  // One above the 103 that is written today, so it has to be refused.
  TestSupport::Set32(newer, 0, 104);
  EXPECT_FALSE(read(newer));
  std::string many = bytes;
  // The camera count follows the version. This one is far beyond what the bytes could hold.
  TestSupport::Set32(many, 4, 0x40000000);
  EXPECT_FALSE(read(many));
  // This cut shows up at the very end, after the cameras have been read, so the live ones may be
  // replaced only once the whole entry is in.
  EXPECT_FALSE(read(bytes.substr(0, bytes.size() - 3)));
  EXPECT_FALSE(read(bytes.substr(0, 20)));
  EXPECT_EQ(m_cameras->GetCameraCount(), 2u);
  EXPECT_EQ(m_cameras->GetCurrentCamera(), m_cameras->FindCamera("genDefaultCamera"));

  // An index beyond the cameras (or -1) in a version-100 entry is ignored.
  auto v100 = [this](const char* modeName) {
    return Write([this, modeName](krStreamIO* s) {
      u32 words[2] = {100, 1};
      s->Serialize(words, 4, 2);
      krString name("Only"), mode(modeName);
      name.Write(*s);
      m_cameras->FindCamera("genDefaultCamera")->SerializeWithParams(s);
      mode.Write(*s);
      u32 indices[2] = {7, 0xFFFFFFFFu};
      s->Serialize(indices, 4, 2);
      return m_cameras->GetFreeRoam()->Serialize(s) && m_terrain->Serialize(s);
    });
  };
  // Both entries are written before either is read: the writer needs genDefaultCamera, and the
  // first read leaves Only as the sole camera.
  const std::vector<u8> modeless = v100("");
  const std::vector<u8> unknown = v100("Hover");
  m_log.Clear();
  ASSERT_TRUE(Read(modeless, [this](krStreamIO* s) { return m_cameras->m_bSerializeSituation(s); }));
  // With both indices out of range the controlled and the current camera fall back to the one that
  // was read.
  EXPECT_EQ(m_cameras->ControlledCamera, m_cameras->FindCamera("Only"));
  EXPECT_EQ(m_cameras->GetCurrentCamera(), m_cameras->FindCamera("Only"));
  EXPECT_TRUE(m_log.HasPart(wdLOG_EDITOR_WARNING, "index 7"));
  // No mode, or one that no controller has: terrain-bound, the latter told.
  EXPECT_EQ(m_cameras->FindCamera("Only")->GetController(), m_terrain);
  // Checked before the second entry is read, since the log keeps its lines until it is cleared.
  EXPECT_FALSE(m_log.HasPart(wdLOG_EDITOR_WARNING, "unknown camera mode"));
  ASSERT_TRUE(Read(unknown, [this](krStreamIO* s) { return m_cameras->m_bSerializeSituation(s); }));
  EXPECT_EQ(m_cameras->FindCamera("Only")->GetController(), m_terrain);
  EXPECT_TRUE(m_log.HasPart(wdLOG_EDITOR_WARNING, "unknown camera mode <Hover>"));
}

}  // namespace

namespace {

std::string TextOf(HWND page, int id) {
  // Zeroed, so a call that writes nothing gives an empty string.
  char text[256] = {};
  GetWindowTextA(GetDlgItem(page, id), text, sizeof(text));
  return text;
}

// The page "Camera" in a headless tool window.
TEST(CameraPageTest, ShowsAndEditsTheControlledCamera) {
  TempFolder root;
  CurrentFolder cwd(root.Path());
  plUser32::Reset();
  plUser32::ClearDialogResources();
  // The dialog resources and the tab manager have to be there before the controller starts,
  // because the page is built on them.
  tbmRegisterDialogResources();
  tbmTabManager::Create();
  {
    // The controller lives in a block of its own, so it is gone before the tab manager is
    // destroyed.
    genGeneralController general;
    general.m_vIgnite("");
    genCameraModule* cameras = genGeneralController::GetCameraModule();
    HWND page = cameras->GetPage();
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, 7088);
    EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(GetDlgItem(page, 7089), CB_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(SendMessageA(GetDlgItem(page, 7089), CB_GETCURSEL, 0, 0), 4);  // terrain-bound
    // The box shows that the controlled camera is the active one, but cannot be unticked by the
    // user.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 7090)));
    EXPECT_EQ(SendMessageA(GetDlgItem(page, 7090), BM_GETCHECK, 0, 0), BST_CHECKED);
    const kmPnt3<float> p = cameras->ControlledCamera->GetCurrentPosition();
    char expected[128];
    // Formatted like the page, with one decimal, because the texts are compared as strings.
    std::snprintf(expected, sizeof(expected), "Position: %.1f x,%.1f y,%.1f z", p.x, p.y, p.z);
    EXPECT_EQ(TextOf(page, 7098), expected);
    EXPECT_EQ(TextOf(page, 7094), "60.0");
    EXPECT_EQ(TextOf(page, 7103), "2.00000");
    EXPECT_EQ(TextOf(page, 7104), "0.80");

    // Edits reach the controlled camera; the field of view in degrees.
    // As typed: the box's text, then its change notification.
    auto type = [page](int id, const char* text) {
      // Setting the text does not count as typing here, so the notification is sent by hand: the
      // control's id in the low word, EN_CHANGE in the high word.
      SetWindowTextA(GetDlgItem(page, id), text);
      SendMessageA(page, WM_COMMAND, static_cast<WPARAM>(id | (EN_CHANGE << 16)),
                   reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
    };
    type(7094, "90");
    // 90 degrees are 1.5707963 radians.
    EXPECT_NEAR(cameras->ControlledCamera->GetParam(genCameraNode::kFov), 1.5707963f, 1e-5f);
    type(7092, "50000");
    EXPECT_FLOAT_EQ(cameras->ControlledCamera->GetStoredFar(), 50000.f);

    // A clone under the typed name becomes controlled and active.
    SetWindowTextA(GetDlgItem(page, 7096), "Copy");
    SendMessageA(GetDlgItem(page, 7097), BM_CLICK, 0, 0);
    ASSERT_NE(cameras->FindCamera("Copy"), nullptr);
    EXPECT_EQ(cameras->ControlledCamera, cameras->FindCamera("Copy"));
    // The name box is emptied once the clone is made.
    EXPECT_EQ(TextOf(page, 7096), "");
    // Choosing the free-roam entry changes the camera's controller.
    plUser32::ChooseComboBoxItem(GetDlgItem(page, 7089), 0);
    EXPECT_STREQ(cameras->ControlledCamera->GetController()->GetModeName(), "Free-Roam");
    general.m_vKill();
  }
  tbmTabManager::Destroy();
}

}  // namespace
