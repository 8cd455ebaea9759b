// Camera nodes: their motion controllers, camera files and the engine camera
// they drive; target nodes; dummy nodes and their debug axes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgStatsDisplay.h"
#include "SceneObject/sgCamera.h"
#include "SceneObject/sgDummy.h"
#include "SceneObject/sgTarget.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// Makes a controller with a constant value from a single key at time 0. Update runs after the key
// is added so that the value is already evaluated when the camera applies it.
std::shared_ptr<motFloatController> Value(i32 kind, f32 value) {
  auto c = std::make_shared<motFloatController>(kind);
  c->GetTrack().AddKey({0.f, value});
  c->Update(false);
  return c;
}

}  // namespace

TEST(sgCameraNode, KindsOfControllers) {
  sgCamera camera;
  EXPECT_TRUE(camera.IsKindOf(sgTYPE_CAMERA) && camera.IsKindOf(sgTYPE_NODE) && !camera.IsKindOf(sgTYPE_LIGHT));
  // A value set by hand, so that the check after ApplyTrack would notice a transform controller
  // touching the field of view.
  camera.GetCamera().m_fov = 0.7f;
  auto transform = std::make_shared<motTransformController>();
  transform->GetPositionTrack().AddKey({0.f, 1.f, 2.f, 3.f});
  transform->Update(false);
  camera.SetTrack(transform);
  camera.ApplyTrack();
  kmPnt3<float> p;
  camera.GetLocalPosition(&p);
  EXPECT_EQ(p, kmPnt3<float>(1.f, 2.f, 3.f));
  EXPECT_EQ(camera.GetCamera().m_fov, 0.7f);  // a transform moves the node only
  EXPECT_EQ(camera.GetCamera().m_roll, 0.f);

  // Starts the second half clean: without the release and the reset to the origin, the position
  // check below could not tell a float controller's effect from the earlier transform.
  camera.ReleaseTrack();
  camera.SetLocalPosition(kmPnt3<float>());
  // The controller's kind selects its slot: motKIND_FLOAT_A drives the roll and motKIND_FLOAT_B
  // the field of view. Setting the second does not replace the first.
  camera.SetTrack(Value(motKIND_FLOAT_A, 0.3f));
  camera.SetTrack(Value(motKIND_FLOAT_B, 1.1f));
  camera.ApplyTrack();
  EXPECT_EQ(camera.GetCamera().m_roll, 0.3f);
  EXPECT_EQ(camera.GetCamera().m_fov, 1.1f);
  camera.GetLocalPosition(&p);
  EXPECT_EQ(p, kmPnt3<float>());
  camera.ReleaseTrack();
  EXPECT_FALSE(camera.GetRollTrack());
  EXPECT_FALSE(camera.GetFovTrack());
}

using CameraNode = kgEngineFixture;

TEST_F(CameraNode, CameraFileAndTheEngineCamera) {
  ASSERT_TRUE(Start());
  kgCameraMdl written;
  written.m_name = "Look";
  written.m_fov = 0.9f;
  written.m_aspect = 1.25f;
  written.m_near = 2.f;
  written.m_far = 500.f;
  written.m_up = kmPnt3<float>(0.f, 1.f, 0.f);
  written.m_roll = 0.2f;
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(written.Serialize(&stream));
  TestSupport::WriteFile("view.cam", std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize()));

  sgNode root;
  auto* camera = KR_NEW(krMEMCAT_GRAPH, sgCamera);
  camera->SetParent(&root);
  EXPECT_TRUE(camera->LoadCameraFile(krString("view.cam")));
  EXPECT_STREQ(camera->GetCamera().m_name.GetText(), "Look");
  EXPECT_EQ(camera->GetCamera().m_far, 500.f);
  EXPECT_EQ(camera->GetCamera().m_roll, 0.2f);

  TestSupport::LogCapture log({krLOG_ASSERT});
  EXPECT_FALSE(camera->LoadCameraFile(krString("gone.cam")));
  EXPECT_TRUE(log.Has(krLOG_ASSERT, "krFile CameraFile(_Filename<gone.cam>, \"rb\");"));
  // The failed load leaves the camera as the earlier file set it, so far is still 500.
  EXPECT_EQ(camera->GetCamera().m_far, 500.f);

  // Apply: the node's world position, the target's, and the engine takes the matrices.
  auto* target = KR_NEW(krMEMCAT_GRAPH, sgTarget);
  target->SetParent(&root);
  EXPECT_TRUE(target->IsKindOf(sgTYPE_TARGET) && target->IsKindOf(sgTYPE_NODE));
  // Raising the root separates world from local positions: the camera at local (0, 0, 20) must
  // report (0, 10, 20), and the target at its parent's origin must report (0, 10, 0).
  root.SetLocalPosition(kmPnt3<float>(0.f, 10.f, 0.f));
  camera->SetLocalPosition(kmPnt3<float>(0.f, 0.f, 20.f));
  camera->SetTarget(target);
  camera->Apply();
  EXPECT_EQ(camera->GetCamera().m_position, kmPnt3<float>(0.f, 10.f, 20.f));
  EXPECT_EQ(camera->GetCamera().m_target, kmPnt3<float>(0.f, 10.f, 0.f));
  // A copy of the applied camera computes its matrices again from the same fields, so the engine's
  // view matrix can be compared element by element without a tolerance.
  kgCamera expected = camera->GetCamera();
  expected.UpdateMatrices();
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(m_engine->GetViewMatrix()[i], expected.m_view[i]) << i;
}

TEST_F(CameraNode, DummyAxesOnlyWhenTheOwnerAsks) {
  ASSERT_TRUE(Start());
  m_engine->BeginFrame();
  kgImmediateDraw* draw = m_engine->GetImmediateDraw();
  ASSERT_NE(draw, nullptr);
  sgDummy dummy;
  EXPECT_TRUE(dummy.IsKindOf(sgTYPE_DUMMY) && dummy.IsKindOf(sgTYPE_NODE));
  sgActionCtrl actions(sgTYPE_DUMMY);
  sgDummy::RegisterCallbacks(actions);
  auto source = std::make_shared<sgDummyAxesSource>();
  sgDrawContext context;
  context.SetSourceCount(5);
  // Calls the registered render callback directly, with the context's address passed as an
  // integer. The callback returns true even when it draws nothing, so only the draw count tells
  // the cases apart.
  auto render = [&] {
    sgValueCallback callback = actions.m_pRender->GetCallback(sgTYPE_DUMMY);
    return callback(&dummy, reinterpret_cast<std::uintptr_t>(&context), actions.m_pRender);
  };

  // One starting count serves the three silent cases: no source, source switched off, and the
  // alpha phase. Each call changes a single condition, and the count must not have moved after the
  // last.
  const UINT draws = Device()->DrawCallCount();
  EXPECT_TRUE(render());  // no source
  ASSERT_TRUE(context.SetSource(source));
  EXPECT_TRUE(render());  // switched off
  source->m_on = true;
  context.m_phase = sgPHASE_ALPHA;
  EXPECT_TRUE(render());  // another phase
  EXPECT_EQ(Device()->DrawCallCount(), draws);
  context.m_phase = sgPHASE_OPAQUE;
  source->m_size = 3.f;
  const i32 lines = draw->GetLineUsed();
  EXPECT_TRUE(render());
  EXPECT_EQ(Device()->DrawCallCount(), draws + 4);  // the box and three axes
  EXPECT_EQ(draw->GetLineUsed(), lines + 6);

  // Starts at -1 so that the expected 0 proves the callback wrote a priority.
  f32 priority = -1.f;
  EXPECT_TRUE(actions.m_pPriority->GetPriority(&priority, &dummy));
  EXPECT_EQ(priority, 0.f);
  auto stats = std::make_shared<sgStatsDisplay>();
  actions.m_pStats->SetTarget(stats);
  dummy.SetName(krString("D"));
  EXPECT_TRUE(actions.m_pStats->Visit(&dummy));
  // The size is asserted first because the lines below index up to entry 2. The node's own name
  // comes first, and the class label with its icon comes last.
  ASSERT_EQ(stats->GetEntries().size(), 3u);
  EXPECT_STREQ(stats->GetEntries()[0]->m_label.GetText(), "D");
  EXPECT_STREQ(stats->GetEntries()[2]->m_label.GetText(), "Dummy");
  EXPECT_STREQ(stats->GetEntries()[2]->m_icon.GetText(), "data/texture/mesh.ico");
}
