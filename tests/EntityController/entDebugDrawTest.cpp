// The entities' debug drawing through the engine's immediate drawer: the
// footprint as a line strip above the ground, a wall element's bounding box
// as a wire box where the element stands.
#include <gtest/gtest.h>

#include "Core/krMem.h"
#include "EntityController/entWall.h"
#include "EntityTestSupport.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

using EntityTest::Prototypes;

class DebugWall : public entWall {
 public:
  void SetBox(const f32 box[6]) { SetStoredBox(box); }
};

using entDebugDraw = kgEngineFixture;

TEST_F(entDebugDraw, TheFootprintAndAWallElementsBoxAreDrawnWhereTheEntityStands) {
  ASSERT_TRUE(Start());
  m_engine->BeginFrame();
  kgImmediateDraw* draw = m_engine->GetImmediateDraw();
  ASSERT_NE(draw, nullptr);
  EntityTest::World world;
  Prototypes prototypes;
  const entPrototypeData& data = prototypes.Add("Wall", entCLASS_WALL, 100.f);
  auto* wall = KR_NEW(krMEMCAT_DEFAULT, DebugWall);
  wall->SetPrototype(Prototypes::Of(data), false);
  ASSERT_TRUE(wall->BuildGraphicFrom(EntityTest::OneLevelGraphic()));
  const f32 box[6] = {-500.f, -100.f, 0.f, 500.f, 100.f, 300.f};
  wall->SetBox(box);
  wall->SetLocalPosition(kmPnt3<float>(1000.f, 2000.f, 50.f));
  world.Manager().AddEntity(wall);
  const auto& calls = Device()->FrameDrawCalls();

  // Four corners, one strip of three segments.
  const i32 lines = draw->GetLineUsed();
  size_t before = calls.size();
  wall->DrawFootprint();
  EXPECT_EQ(draw->GetLineUsed(), lines + 4);
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().type, D3DPT_LINESTRIP);
  EXPECT_EQ(calls.back().primitiveCount, 3u);

  // The debug display of the element: its box, twelve edges.
  before = calls.size();
  wall->DrawSpotList();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().primitiveCount, 12u);

  // An element without a graphic has no box to draw.
  auto* bare = KR_NEW(krMEMCAT_DEFAULT, DebugWall);
  bare->SetPrototype(Prototypes::Of(data), false);
  world.Manager().AddEntity(bare);
  before = calls.size();
  bare->DrawSpotList();
  EXPECT_EQ(calls.size(), before);
}

}  // namespace
