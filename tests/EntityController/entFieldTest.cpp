// Fields and fixed fields (area, workers, cost, crops by mask, food bonus,
// the saved record, the layer after a load) and hunting and fishing
// resources (placement test, hut, exhaustion, saved list).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "Core/krStringUtf8.h"
#include "EntityController/entController.h"
#include "EntityController/entField.h"
#include "EntityController/entFixedField.h"
#include "EntityController/entFlockAnim.h"
#include "EntityController/entFoodServices.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entPosing.h"
#include "EntityController/entResource.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmPolygonFunc.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simSurfaceModule.h"
#include "TestSupport.h"

namespace {

using EntityTest::GridTerrain;
using EntityTest::Prototypes;
using EntityTest::World;

// The first corner is repeated at the end, so the contour is closed and holds five points for four
// sides. The record test depends on that: it expects five outline points and counts 5 * 8 bytes
// for them.
kmPolygonContour Rect(f32 x0, f32 y0, f32 x1, f32 y1) {
  kmPolygonContour c;
  for (kmPnt2<float> p : {kmPnt2<float>(x0, y0), kmPnt2<float>(x1, y0), kmPnt2<float>(x1, y1), kmPnt2<float>(x0, y1),
                          kmPnt2<float>(x0, y0)})
    c.push_back(p);
  return c;
}

// Entities come from the memory manager and go back to it.
struct KrDelete {
  void operator()(entBase* entity) const { KR_DELETE(entity); }
};
// For entities that a test creates itself and does not hand to the world's manager. Those drawn on
// a layer or passed to AddEntity are held by plain pointers instead.
template <class T>
using Owned = std::unique_ptr<T, KrDelete>;

// The caller owns the layer, and it is not registered with simSurfaceModule. A test that needs it
// found there passes it on to AddLayer; the others must keep the pointer alive while they draw on
// the layer.
std::unique_ptr<simSurfaceLayer> LayerFrom(const char* text) {
  krINI ini;
  ini.LoadFromText(krString(text), false);
  auto layer = std::make_unique<simSurfaceLayer>();
  layer->ReadIni(ini);
  return layer;
}

// Tiles of 1000 cut in 2 x 2; sub-cell (1, 1) is empty; squares of 200.
constexpr const char* kFarmLayer =
    "[DIMENSION]\nWidth=1000\nHeight=1000\nDiv_Width=2\nDiv_Height=2\n"
    "[SPECIAL]\nRandom=0\nBorderLimit=100\n[OBJECT]\nObject_1=wheat\n"
    "[FILLINGDATA]\nDATA_1=1 1\nDATA_2=1 0\n";

// Two prototypes serve the tests: a farm that takes workers and an orchard of the fixed kind.
// Tests change them through m_farm and m_fixed before applying them to an entity. Both pointers
// are kept while more prototypes are added, so Add must not move the ones it already holds.
class FieldTest : public ::testing::Test {
 protected:
  // "wheat" must exist because kFarmLayer names it as its crop object. The services are filled
  // under kServiceOwner, the same owner the destructor empties.
  FieldTest() {
    m_farm = &m_prototypes.Add("farm", entCLASS_FIELD, 100.f);
    m_farm->constructionCost = 100.f;
    m_farm->maxWorker = 3;
    m_farm->workerArea = 50.f;
    m_fixed = &m_prototypes.Add("orchard", entCLASS_FIXED_FIELD, 100.f);
    m_fixed->constructionCost = 100.f;
    m_prototypes.Add("wheat", 4, 1.f);
    entFillSurfaceServices(&TestSupport::kServiceOwner);
  }
  // The registered layers belong to simSurfaceModule and not to the fixture, so they would carry
  // over into the next test if they were not deleted here. This body runs before the members are
  // destroyed, so the world and the prototypes still exist while the layers go.
  ~FieldTest() override {
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    simSurfaceModule::DeleteLayers();
  }
  // Takes the normal creation path through the layer, so the field is registered among the layer's
  // areas. A null result passes through the cast unchanged, which lets callers check it with
  // ASSERT_NE.
  entField* Draw(simSurfaceLayer& layer, const entPrototypeData& prototype, const kmPolygonContour& polygon,
                 bool plant = true) {
    return static_cast<entField*>(layer.CreateArea(polygon, Prototypes::Of(prototype), plant));
  }

  Prototypes m_prototypes;
  World m_world;
  entPrototypeData* m_farm;
  entPrototypeData* m_fixed;
};

// Each case sets the prototype's limits first, then builds a fresh field from an outline and that
// prototype. The workers are the area divided by the worker area, rounded up and capped at
// maxWorker; a worker area of zero must give zero workers and not a division by zero.
TEST_F(FieldTest, AreaWorkersAndCost) {
  struct Case {
    f32 side, workerArea;
    u32 maxWorker, workers;
  } cases[] = {
      {std::sqrt(2000000.f), 50.f, 3, 3},  // area 200: min(ceil(4), 3)
      {std::sqrt(600000.f), 50.f, 3, 2},   // area 60: ceil(1.2)
      {std::sqrt(2000000.f), 0.f, 3, 0},   // no worker area: no worker
      {std::sqrt(2000000.f), 50.f, 0, 0},  // no workers at all
  };
  // Declared outside the loop so that it outlives each case's field, which keeps a pointer to it.
  auto layer = LayerFrom(kFarmLayer);
  for (const Case& c : cases) {
    m_farm->workerArea = c.workerArea;
    m_farm->maxWorker = c.maxWorker;
    Owned<entField> field(static_cast<entField*>(entCreateEntity(entCLASS_FIELD)));
    field->SetSurfaceLayer(layer.get());
    field->SetPolygon(Rect(0, 0, c.side, c.side));
    field->SetPrototype(Prototypes::Of(*m_farm), false);
    // One unit of area is 10000 square units of ground, so a side of 1414.2 gives 200. The
    // tolerance covers the rounding of the square root.
    EXPECT_NEAR(field->GetArea(), c.side * c.side * 0.0001f, 0.01f);
    EXPECT_EQ(field->GetMaxWorkers(), c.workers) << c.side << " " << c.workerArea << " " << c.maxWorker;
  }
  // Cost: the field's grows with its area, the fixed field's does not.
  entField field;
  // 5000 * 7 * 0.0001 is 3.5, and 3.5 times the construction cost of 100 gives the 350 expected
  // below.
  field.SetPolygon(Rect(0, 0, 5000, 7));  // area 3.5
  field.SetPrototype(Prototypes::Of(*m_farm), false);
  EXPECT_FLOAT_EQ(field.GetCost(), 350.f);
  entFixedField fixed;
  // This outline has an area of 350000, yet the cost stays at the prototype's plain 100.
  fixed.SetPolygon(Rect(0, 0, 50000, 70000));
  fixed.SetPrototype(Prototypes::Of(*m_fixed), false);
  EXPECT_FLOAT_EQ(fixed.GetCost(), 100.f);
  // Without a prototype there is no construction cost to scale, so the cost is zero.
  entField bare;
  EXPECT_EQ(bare.GetCost(), 0.f);
}

// A field placed with its way to the road longer than 1500 from where it
// leaves its outline gets a road along that way, and its door moves to the
// way's start; a shorter way lays no road. Either way it joins the road.
TEST_F(FieldTest, ARoadIsLaidWhenTheWayToTheRoadIsLongerThan1500) {
  auto layer = LayerFrom(kFarmLayer);
  struct Case {
    f32 bottom;  // the outline's side nearest the road, which runs along y = 0
    bool laid;
  };
  // The road lies along y = 0, so the straight way from the outline is about 300 in the first case
  // and 4000 in the second, on either side of the 1500 limit.
  for (const Case c : {Case{300.f, false}, Case{4000.f, true}}) {
    SCOPED_TRACE(c.bottom);
    // A new graph for each pass keeps one case's roads out of the other's count.
    simModuleRoadGraph roads;
    roads.AddRoad(kmPnt3<f32>(0.f, 0.f, 0.f), kmPnt3<f32>(20000.f, 0.f, 0.f), 0, nullptr);
    // Counted after the main road is in, so that growth can only come from placing the field.
    const size_t before = roads.GetLinks().size();
    const EntityTest::FlatPaths paths;
    entField* field = Draw(*layer, *m_farm, Rect(4000.f, c.bottom, 6000.f, c.bottom + 1000.f), false);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(roads.GetLinks().size() > before, c.laid);
    const kmPnt3<f32> door = field->GetDoorPoint();
    if (c.laid) {
      // The outline is 1000 deep, so bottom + 500 is its centre line. A door below it has moved
      // from the centre towards the road.
      EXPECT_LT(door.y, c.bottom + 500.f);  // where the way leaves the outline
    } else {
      EXPECT_FLOAT_EQ(door.y, c.bottom + 500.f);  // the outline's centre
    }
    EXPECT_EQ(field->GetRoadLink().state, entRoadLink::kBeside);
    field->Destroy();
  }
}

// A planted field's flock holds area / WorkerArea / MaxWorker x Density
// animals, cut down; no worker area or no workers give no animal (and no
// division by zero).
TEST_F(FieldTest, TheFlockGrowsWithTheAreaPerWorker) {
  auto layer = LayerFrom(kFarmLayer);
  // The flock's animal is looked up by name, so a prototype called "sheep" has to exist before the
  // field is drawn.
  m_prototypes.Add("sheep", entCLASS_DECOR, 1.f);
  m_farm->useFlock = true;
  m_farm->flockAnimal.Assign("sheep");
  // For an area of 300, the first case gives 300 / 50 / 3 = 2, times 4 is 8. The second gives 300
  // / 70 / 3 = 1.43, times 4 is 5.71, cut to 5; cutting the 1.43 to 1 before multiplying would
  // give 4.
  struct Case {
    f32 workerArea;
    u32 maxWorker;
    i32 density;
    u32 animals;
  };
  // The field's area is 300.
  for (const Case& c :
       {Case{50.f, 3, 4, 8}, Case{70.f, 3, 4, 5}, Case{0.f, 3, 4, 0}, Case{50.f, 0, 4, 0}, Case{50.f, 3, 0, 0}}) {
    SCOPED_TRACE(c.workerArea);
    SCOPED_TRACE(c.maxWorker);
    m_farm->workerArea = c.workerArea;
    m_farm->maxWorker = c.maxWorker;
    m_farm->flockDensity = c.density;
    entField* field = Draw(*layer, *m_farm, Rect(0.f, 0.f, 2000.f, 1500.f));
    ASSERT_NE(field, nullptr);
    // The flock object is expected in every case, including those with no animals, so an empty
    // flock is not the same as a missing one.
    ASSERT_NE(field->GetFlock(), nullptr);
    EXPECT_EQ(field->GetFlock()->GetAnimalCount(), c.animals);
    field->Destroy();
  }
}

// A polygon drawn with the placement tool becomes a planted field of its
// prototype's layer; a prototype without a layer makes none.
TEST_F(FieldTest, APolygonDrawnWithThePlacementToolBecomesAField) {
  // 3000 x 3000 is 900 units of area: three workers, as many as the farm
  // takes (more would refuse the field).
  m_farm->workerArea = 300.f;
  krINI ini;
  ini.LoadFromText(krString(kFarmLayer), false);
  // The tool finds the layer through the prototype, so the layer has to be registered under the
  // farm before anything is drawn.
  simSurfaceModule::AddLayerFromIni(Prototypes::Of(*m_farm), ini);
  entPosing posing;
  entPosing::SetInstance(&posing);
  // Stands in for picking on the terrain: a screen point is scaled by ten and always hits flat
  // ground. A click at (300, 0) therefore lands at (3000, 0).
  posing.SetGroundPick([](i32 x, i32 y, kmPnt3<float>& out) {
    out = kmPnt3<float>(10.f * static_cast<f32>(x), 10.f * static_cast<f32>(y), 0.f);
    return true;
  });
  // Runs one complete drawing session, from choosing the prototype to stopping the tool, so that
  // both prototypes below go through identical steps.
  const auto draw = [&posing](const entPrototypeData& prototype) {
    posing.StartPosing(entPOSE_FIELD, true);
    posing.SetPosingPrototype(Prototypes::Of(prototype));
    // Four corners 3000 apart, then a click near the first closes it.
    for (const auto& [x, y] : {std::pair{0, 0}, {300, 0}, {300, 300}, {0, 300}, {5, 5}}) {
      const i32 point[2] = {x, y};
      posing.Click(point, false);
    }
    posing.StopPosing(true, false);
  };
  draw(*m_farm);
  // This is a reference to the manager's own list, so the size read after the second drawing is
  // the current one.
  const auto& fields = m_world.Manager().GetList(entLIST_FIELDS);
  ASSERT_EQ(fields.size(), 1u);
  const auto* field = static_cast<const entField*>(fields[0]);
  EXPECT_EQ(field->GetSurfaceLayer(), simSurfaceModule::FindLayer(Prototypes::Of(*m_farm)));
  // The area also shows that the closing click is not kept as a corner: a fifth point at (50, 50)
  // would take 75000 off the 3000 * 3000. Taking the absolute value makes the check independent of
  // the winding.
  EXPECT_NEAR(std::fabs(kmPolygonArea(field->GetSurfaceOutline())), 9e6, 1.);
  EXPECT_GT(field->GetMemberCount(), 0u);  // planted

  entPrototypeData& bare = m_prototypes.Add("bare", entCLASS_FIELD, 100.f);
  draw(bare);
  EXPECT_EQ(fields.size(), 1u);
}

// A fixed field placed as an entity is made by its layer over the
// preview's footprint.
TEST_F(FieldTest, AFixedFieldPlacedIsMadeByItsLayerOverItsFootprint) {
  krINI ini;
  ini.LoadFromText(krString(kFarmLayer), false);
  // Registered under the orchard's prototype, which is how the placement finds the layer that is
  // to make the field.
  simSurfaceModule::AddLayerFromIni(Prototypes::Of(*m_fixed), ini);
  m_fixed->footprintWidth = 3000.f;
  m_fixed->footprintDepth = 2000.f;
  simSurfaceModule surfaces(nullptr);
  entPosing posing;
  entPosing::SetInstance(&posing);
  posing.SetGroundPick([](i32 x, i32 y, kmPnt3<float>& out) {
    out = kmPnt3<float>(10.f * static_cast<f32>(x), 10.f * static_cast<f32>(y), 0.f);
    return true;
  });
  posing.StartPosing(entPOSE_ENTITY, true);
  posing.SetPosingPrototype(Prototypes::Of(*m_fixed));
  // One click is enough for an entity. The pick turns it into the ground point (5000, 5000), which
  // must become the centre of the 3000 by 2000 footprint.
  const i32 point[2] = {500, 500};
  posing.Click(point, false);
  posing.StopPosing(true, false);
  const auto& fixed = m_world.Manager().GetList(entLIST_FIXED_FIELDS);
  ASSERT_EQ(fixed.size(), 1u);
  const auto* field = static_cast<const entField*>(fixed[0]);
  EXPECT_EQ(field->GetSurfaceLayer(), simSurfaceModule::FindLayer(Prototypes::Of(*m_fixed)));
  EXPECT_NEAR(std::fabs(kmPolygonArea(field->GetSurfaceOutline())), 6e6, 1.);
  const kmPnt3<float> centre = field->GetCentre();
  EXPECT_NEAR(centre.x, 5000.f, 1.f);
  EXPECT_NEAR(centre.y, 5000.f, 1.f);
}

// Sub-cells are 500 wide, so their centres lie at 250, 750, 1250 and 1750 on each axis. With a
// side of 1840 the squares round 1750 reach 1850 and are dropped. That leaves a 3 x 3 block of
// sub-cells less the one the mask leaves empty at (750, 750), which makes 8.
TEST_F(FieldTest, CropsFillTheMaskedSubCellsWhoseSquaresFit) {
  auto layer = LayerFrom(kFarmLayer);
  struct Case {
    const char* what;
    f32 side;
    u32 crops;
  } cases[] = {
      // Two tiles a side, three masked sub-cells each.
      {"whole tiles", 2000.f, 12},
      // The squares round 1750 overhang the outline by 10.
      {"overhang", 1840.f, 8},
  };
  for (const Case& c : cases) {
    entField* field = Draw(*layer, *m_farm, Rect(0, 0, c.side, c.side));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetCropCount(), c.crops) << c.what;
    EXPECT_EQ(field->GetMemberCount(), c.crops) << c.what;
    for (u32 m = 0; m < field->GetMemberCount(); ++m) {
      const kmMatrix4& at = field->GetMember(m)->GetLocalMatrix();
      // The point 100 further along both axes, half the width of a crop's square, must still lie
      // within the outline.
      EXPECT_TRUE(kmIsPointInPolygon(field->GetSurfaceOutline(), kmPnt2<float>(at[12] + 100.f, at[13] + 100.f), true));
    }
  }
  // The fields of both cases are still in the layer. They overlap, since both start at the origin,
  // and the layer accepted the second one all the same.
  EXPECT_EQ(layer->GetAreas().size(), 2u);
  // An empty mask, a tile of no size or no cut plant nothing and divide by
  // nothing.
  for (const char* text :
       {"[FILLINGDATA]\nDATA_1=0 0 0 0\n[OBJECT]\nObject_1=wheat\n", "[DIMENSION]\nWidth=0\n[OBJECT]\nObject_1=wheat\n",
        "[DIMENSION]\nDiv_Width=0\n[OBJECT]\nObject_1=wheat\n"}) {
    auto empty = LayerFrom(text);
    // A layer that can plant nothing still makes the field; only its crops are missing.
    entField* field = Draw(*empty, *m_farm, Rect(0, 0, 9000, 9000));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetCropCount(), 0u) << text;
    EXPECT_EQ(field->GetMemberCount(), 0u) << text;
  }
}

TEST_F(FieldTest, HitPointsAtZeroHideTheCropsAndARepairShowsThem) {
  auto layer = LayerFrom(kFarmLayer);
  entField* field = Draw(*layer, *m_farm, Rect(0, 0, 2000, 2000));
  // Without this, the loops below could pass over an empty field and check nothing.
  ASSERT_GT(field->GetMemberCount(), 0u);
  // The loss is far larger than the hit points, so this also checks that they stop at zero and do
  // not go negative.
  field->ModifyHitPoints(-1000.f, false);
  EXPECT_EQ(field->GetHitPoints(), 0.f);
  for (u32 m = 0; m < field->GetMemberCount(); ++m) EXPECT_TRUE(field->GetMember(m)->IsHidden());
  // The crops were hidden and not deleted, so the repair has only to show the same members again.
  field->Repair(true);
  for (u32 m = 0; m < field->GetMemberCount(); ++m) EXPECT_FALSE(field->GetMember(m)->IsHidden());
}

TEST_F(FieldTest, ALevelOfFoodBonusCountsOnce) {
  // The levels are worth 10, 20, 40, 80 and 160, all different, so the sum tells which levels were
  // counted.
  for (int n = 0; n < 5; ++n) m_farm->foodBonusReceiverLevels[n] = 10 << n;
  // Targets and levels are parallel lists: the orchard gets level 4 and the farm the level passed
  // in. Writing "FARM" checks that the target's name matches the prototype "farm" whatever its
  // case.
  auto emitter = [&](const char* name, i32 level) {
    entPrototypeData& d = m_prototypes.Add(name, entCLASS_BUILDING, 10.f);
    d.foodBonusTargets = {krString("orchard"), krString("FARM")};
    d.foodBonusLevels = {4, level};
    return Owned<entBase>([&] {
      entBase* e = entCreateEntity(entCLASS_BUILDING);
      e->SetPrototype(Prototypes::Of(d), false);
      return e;
    }());
  };
  auto a = emitter("mill", 1), b = emitter("well", 1), c = emitter("barn", 3);
  // Declared after the emitters, so it is destroyed before them and never holds a pointer to a
  // deleted one.
  entField field;
  field.SetPrototype(Prototypes::Of(*m_farm), false);
  field.AddFoodBonusEmitter(a.get());
  field.AddFoodBonusEmitter(b.get());
  field.AddFoodBonusEmitter(c.get());
  field.ComputeFoodBonus();
  // Two emitters share level 1, which is worth 20 and counts once; the third brings level 3, worth
  // 80. The sum is 100, where counting each emitter would give 120.
  EXPECT_EQ(field.GetFoodBonus(), 20u + 80u);
  // The panel's texts are the emitters' display names, one per emitter of
  // each level reached.
  entPrototypeLookups lookups = entGetPrototypeLookups();
  // The current lookups are copied and a single entry is replaced, so the others go on working as
  // before.
  lookups.displayName = [](const proPrototype* prototype, krWString& out) {
    out = Utf8ToUnicode((std::string("The ") + entPrototypeDataOf(prototype)->name.GetText()).c_str());
  };
  entSetPrototypeLookups(lookups);
  std::vector<krWString> texts;
  std::vector<i32> values;
  // The two lists run in parallel, and each value is the worth of that emitter's whole level. The
  // values therefore add up to 120 here, more than the bonus of 100.
  field.GetFoodBonusTexts(texts, values);
  std::vector<std::string> names;
  for (const krWString& text : texts) names.push_back(UnicodeToUtf8(text).GetText());
  EXPECT_EQ(names, (std::vector<std::string>{"The mill", "The well", "The barn"}));
  EXPECT_EQ(values, (std::vector<i32>{20, 20, 80}));
  // Clearing has to reset the bonus by itself, as ComputeFoodBonus is not called again before the
  // check.
  field.ClearFoodBonusEmitters();
  EXPECT_EQ(field.GetFoodBonus(), 0u);
}

// The city's links reach the fields: a building within its range of a
// field's outline raises that field's bonus, which is the entity base's own
// (the one each month's production adds); one out of range, or switched
// off, does not; a second walk starts the bonus afresh.
TEST_F(FieldTest, TheCitysBonusLinksReachTheFieldsWithinRange) {
  // Only the two levels used below are set: level 0 is worth 5 and level 2 is worth 40.
  m_farm->foodBonusReceiverLevels[0] = 5;
  m_farm->foodBonusReceiverLevels[2] = 40;
  auto layer = LayerFrom(kFarmLayer);
  // Centre (1000, 1000); its corners lie 1414.2 away.
  entField* field = Draw(*layer, *m_farm, Rect(0, 0, 2000, 2000), false);
  ASSERT_NE(field, nullptr);
  field->SetHitPoints(100.f);
  auto emitter = [&](const char* name, i32 level, i32 range, f32 x) {
    entPrototypeData& d = m_prototypes.Add(name, entCLASS_BUILDING, 10.f);
    d.foodBonusTargets = {krString("Farm")};
    d.foodBonusLevels = {level};
    d.foodBonusRanges = {range};
    auto* e = entCreateEntity(entCLASS_BUILDING);
    e->SetPrototype(Prototypes::Of(d), false);
    // An emitter needs hit points to count, as the ruined mill shows further down.
    e->SetHitPoints(10.f);
    e->EnsureSceneNode();
    e->SetLocalPosition(kmPnt3<float>(x, 1000.f, 0.f));
    m_world.Manager().AddEntity(e);
    return e;
  };
  // The distance is measured from the circle through the field's corners: 2004 from the centre
  // less 1414.2 leaves 589.8, within the range of 600. The nearest side, at x = 2000, is 1004
  // away, so measuring to the sides would leave the mill out.
  entBase* mill = emitter("mill", 0, 600, 1000.f + 1414.f + 590.f);
  // 1614 from the centre less 1414.2 is nearly 200, beyond this emitter's range of 100.
  entBase* well = emitter("well", 2, 100, 1000.f + 1414.f + 200.f);
  // The city reaches the entities through these services, so they are filled before the first
  // walk.
  entFillFoodServices(simCityServices::Get(), &TestSupport::kServiceOwner);
  simCity city;
  city.UpdateFoodBonusLinks();
  EXPECT_EQ(field->GetFoodBonusCount(), 5u);
  EXPECT_EQ(mill->GetFoodBonusReceivers(), std::vector<entBase*>{field});
  EXPECT_TRUE(well->GetFoodBonusReceivers().empty());

  // Now 1464 from the centre, about 50 outside the corner circle and so within the range of 100.
  well->SetLocalPosition(kmPnt3<float>(1000.f, 1000.f + 1414.f + 50.f, 0.f));
  city.UpdateFoodBonusLinks();
  // 5 from the mill and 40 from the well. Had the first walk's 5 been kept, the result would be
  // 50.
  EXPECT_EQ(field->GetFoodBonusCount(), 45u);
  mill->SetHitPoints(0.f);
  city.UpdateFoodBonusLinks();
  EXPECT_EQ(field->GetFoodBonusCount(), 40u) << "a ruined mill no longer counts";
  EXPECT_TRUE(mill->GetFoodBonusReceivers().empty());
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

// Three records are loaded: the one just saved, one rebuilt by hand in the layout of version 2,
// and one with a forged point count. The last two are cut and patched at offsets counted back from
// the end of the record, so a change to what a field saves means changing those sums too.
TEST_F(FieldTest, RecordRoundTripsAndAnOldOneTakesAreaAndDoorFromItsOutline) {
  auto layer = LayerFrom(kFarmLayer);
  entField* field = Draw(*layer, *m_farm, Rect(0, 0, 2000, 4000), false);
  field->SetDoorPoint(kmPnt3<float>(11.f, 22.f, 33.f));
  field->SetRichSoilShare(0.5f);
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  m_world.Links().BeginSave();
  ASSERT_TRUE(field->Serialize(&out));
  std::string bytes(reinterpret_cast<const char*>(out.GetData()), out.GetSize());

  // Success also requires that the whole stream was read, so a reader that skips or leaves bytes
  // fails even when Serialize returns true.
  auto load = [](const std::string& b, entField& into) {
    krStreamBin in;
    in.SetData(reinterpret_cast<const u8*>(b.data()), static_cast<u32>(b.size()));
    in.SetSerializeMode(krSERIALIZE_LOAD);
    const bool ok = into.Serialize(&in);
    return ok && in.Tell() == in.GetSize();
  };
  entField back;
  ASSERT_TRUE(load(bytes, back));
  EXPECT_FLOAT_EQ(back.GetDoorPoint().y, 22.f);
  EXPECT_FLOAT_EQ(back.GetRichSoilShare(), 0.5f);
  EXPECT_FLOAT_EQ(back.GetArea(), 800.f);
  EXPECT_EQ(back.GetSurfaceOutline().size(), 5u);

  // The field's own part starts with its version, 12 + 4 + 4 + 4 bytes of
  // version 3 to 6 fields after it; version 2 keeps the rest.
  krStreamBin link;
  // An empty road link is saved on its own only to measure its size, so the offsets below follow
  // if the link's record changes.
  link.SetSerializeMode(krSERIALIZE_SAVE);
  entRoadLink none;
  none.Serialize(&link);
  // The tail is the part that version 2 shares with version 6. It ends with the outline: a count
  // of 4 bytes, then five points of 8 bytes each.
  const size_t tail = 1 + link.GetSize() + 4 + 16 + 4 + 5 * 8;
  // Going back from the end: the tail, the 24 bytes added by versions 3 to 6, then the 4 bytes of
  // the version itself.
  const size_t version = bytes.size() - tail - 24 - 4;
  u32 v = 0;
  std::memcpy(&v, &bytes[version], 4);
  // Guards the offset: if the layout has shifted, the test stops here and does not go on to build
  // a meaningless old record.
  ASSERT_EQ(v, 6u);
  // The old record is everything before the version, the number 2, then the tail, which leaves out
  // the 24 bytes in between.
  std::string old = bytes.substr(0, version);
  v = 2;
  old.append(reinterpret_cast<const char*>(&v), 4);
  old.append(bytes.substr(bytes.size() - tail));
  entField older;
  ASSERT_TRUE(load(old, older));
  EXPECT_FLOAT_EQ(older.GetArea(), 800.f);
  // The saved door at (11, 22, 33) was among the bytes left out, so the door falls back to the
  // centre of the 2000 by 4000 outline.
  EXPECT_FLOAT_EQ(older.GetDoorPoint().x, 1000.f);
  EXPECT_FLOAT_EQ(older.GetDoorPoint().y, 2000.f);

  // An outline count beyond the record is refused before anything is sized.
  std::string forged = bytes;
  // At 8 bytes a point this count would ask for 2 GiB, so it has to be compared with the bytes
  // left before any memory is reserved.
  const u32 huge = 0x10000000u;
  // The count lies directly before the five points that end the record.
  std::memcpy(&forged[bytes.size() - 5 * 8 - 4], &huge, 4);
  TestSupport::LogCapture log({krLOG_FAILED});
  entField refused;
  EXPECT_FALSE(load(forged, refused));
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "outline"));
}

TEST_F(FieldTest, LoadedFieldsAndFixedFieldsRejoinTheirLayers) {
  simSurfaceModule::AddLayer(LayerFrom(kFarmLayer));
  simSurfaceModule::AddLayer(LayerFrom(kFarmLayer));
  simSurfaceLayer* farms = simSurfaceModule::GetLayers()[0].get();
  simSurfaceLayer* orchards = simSurfaceModule::GetLayers()[1].get();
  // Each layer is tied to its prototype, which is what tells the loaded fields apart, as both
  // layers come from the same text.
  farms->SetPrototype(Prototypes::Of(*m_farm));
  orchards->SetPrototype(Prototypes::Of(*m_fixed));
  Draw(*farms, *m_farm, Rect(0, 0, 2000, 2000));
  Draw(*orchards, *m_fixed, Rect(5000, 0, 7000, 2000));
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  m_world.Links().BeginSave();
  ASSERT_TRUE(m_world.Manager().SaveEntities(&out));
  // The entities and both layers' areas are emptied, so whatever the layers hold at the end can
  // only have come from the load.
  m_world.Manager().SF_Reset();
  farms->ClearAreas();
  orchards->ClearAreas();

  m_world.Links().Reset();
  krStreamBin in;
  in.SetData(out.GetData(), out.GetSize());
  in.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(m_world.Manager().LoadEntities(&in));
  // The order matters: the entities are loaded, then their links are resolved, and only then does
  // the controller's post-link step put the fields back into their layers.
  m_world.Manager().LinkEntities();
  entController controller;
  ASSERT_TRUE(controller.m_bPostLinkSituation());
  ASSERT_EQ(farms->GetAreas().size(), 1u);
  ASSERT_EQ(orchards->GetAreas().size(), 1u);
  // The point is the middle of the orchard's square. The dynamic cast checks that the loaded
  // entity is again a fixed field and not a plain one.
  auto* fixed = dynamic_cast<entFixedField*>(orchards->FindAreaAt(kmPnt2<float>(6000.f, 1000.f)));
  ASSERT_NE(fixed, nullptr);
  // Two whole tiles a side with three masked sub-cells each, so the crops are back after the load
  // as well.
  EXPECT_EQ(fixed->GetCropCount(), 12u);
  // Destroying it takes it out of its layer and the manager.
  fixed->Destroy();
  EXPECT_TRUE(orchards->GetAreas().empty());
  EXPECT_TRUE(fixed->IsRemoved());
  // The area has already left the layer, so removing it a second time reports false.
  EXPECT_FALSE(orchards->RemoveArea(fixed));
}

// ---- resources -------------------------------------------------------------------

TEST(ResourceType, NamesIgnoreCase) {
  // Only the full names match. Anything else gives 2, including a beginning such as "fish", an
  // empty name and a null pointer.
  struct Case {
    const char* name;
    i32 type;
  } cases[] = {{"Fishing", 0}, {"HUNTING", 1}, {"fish", 2}, {"", 2}, {nullptr, 2}};
  for (const Case& c : cases) EXPECT_EQ(ResourceTypeFromName(c.name), c.type) << (c.name ? c.name : "null");
}

// Offers a fishing ground, a hunting ground and a hut, and collects the advisor's message keys in
// place of showing them. The module is declared after the world, so it is destroyed first, while
// the entities' manager still exists.
class ResourceTest : public ::testing::Test {
 protected:
  ResourceTest() : m_module(nullptr) {
    m_shoal = &m_prototypes.Add("shoal", entCLASS_RESOURCE, 10.f);
    m_shoal->resourceRange = 2000.f;
    m_shoal->resourceType = 0;
    m_game = &m_prototypes.Add("deer", entCLASS_RESOURCE, 10.f);
    m_game->resourceType = 1;
    m_hut = &m_prototypes.Add("hut", entCLASS_BUILDING, 10.f);
    entGameplayHooks::Get().advisorMessage.Set(&TestSupport::kServiceOwner,
                                               [this](const char* key) { m_messages.push_back(key); });
  }
  // The hooks are global and the callback holds this fixture's address, so it must be cleared
  // before the fixture is gone.
  ~ResourceTest() override { entGameplayHooks::Get().advisorMessage.Clear(); }
  // The resource has to go into both lists: the manager saves and loads it as an entity, while the
  // module answers the placement and lookup questions. The prototype's values must be set before
  // the call, because they are applied here.
  entResource* Place(entPrototypeData& prototype, f32 x, f32 y) {
    auto* resource = static_cast<entResource*>(entCreateEntity(entCLASS_RESOURCE));
    resource->SetPrototype(Prototypes::Of(prototype), false);
    resource->BuildGraphic();
    kmMatrix4 at;
    at.SetTranslationMatrix(kmPnt3<float>(x, y, 0.f));
    resource->SetLocalMatrix(at);
    m_world.Manager().AddEntity(resource);
    m_module.AddResource(resource);
    return resource;
  }

  Prototypes m_prototypes;
  World m_world;
  entResourceModule m_module;
  entPrototypeData* m_shoal;
  entPrototypeData* m_game;
  entPrototypeData* m_hut;
  std::vector<std::string> m_messages;
};

TEST_F(ResourceTest, PlaceIsFreeOutsideRangesAndOverWater) {
  Place(*m_shoal, 0.f, 0.f);
  // The shoal's range ends at 2000, so 500 are left up to this point: a radius of 400 fits and one
  // of 600 does not.
  EXPECT_TRUE(m_module.IsPlaceFree(kmPnt3<float>(2500.f, 0.f, 0.f), 400.f, true));
  EXPECT_FALSE(m_module.IsPlaceFree(kmPnt3<float>(2500.f, 0.f, 0.f), 600.f, true));
  // A grid of water (cell 100) but for one cell 500 from the point: a radius
  // of 100 still looks 600 around.
  GridTerrain terrain(100, 0, 0);
  std::fill(terrain.m_soil1.begin(), terrain.m_soil1.end(), 5);
  // This is about 7071 from the shoal, far outside its range, so only the terrain decides the
  // checks that follow.
  const kmPnt3<float> point(5000.f, 5000.f, 0.f);
  EXPECT_TRUE(m_module.IsPlaceFree(point, 100.f, false, &terrain));
  // Cell 55 lies at 5500, 500 from the point and within the 600 searched.
  terrain.m_soil1[terrain.At(55, 50)] = 0;
  EXPECT_FALSE(m_module.IsPlaceFree(point, 100.f, false, &terrain));
  // With the flag set, the same dry cell no longer matters.
  EXPECT_TRUE(m_module.IsPlaceFree(point, 100.f, true, &terrain));
  terrain.m_soil1[terrain.At(55, 50)] = 5;
  terrain.m_soil1[terrain.At(57, 50)] = 0;  // 700 away
  EXPECT_TRUE(m_module.IsPlaceFree(point, 100.f, false, &terrain));
  // The range's edge is exclusive: 1999 still finds the shoal and 2000 does not.
  EXPECT_EQ(m_module.FindResourceAt(kmPnt3<float>(1999.f, 0.f, 0.f)), m_module.GetResources()[0]);
  EXPECT_EQ(m_module.FindResourceAt(kmPnt3<float>(2000.f, 0.f, 0.f)), nullptr);
}

TEST_F(ResourceTest, ExhaustionClosesTheHutAndNamesItsKind) {
  // With no hut attached there is nobody to warn, so destroying the resource only takes it off the
  // module's list.
  entResource* unworked = Place(*m_shoal, 0.f, 0.f);
  unworked->Destroy();
  EXPECT_TRUE(m_messages.empty());
  EXPECT_TRUE(m_module.GetResources().empty());
  EXPECT_TRUE(unworked->IsDestroyed());

  struct Case {
    entPrototypeData* prototype;
    const char* message;
  } cases[] = {{m_shoal, "NOMORERESSOURCESFISHING_HUT"}, {m_game, "NOMORERESSOURCESHUNTING_HUT"}};
  // Both cases use the same hut prototype, so the message can only follow the kind of the
  // resource.
  for (const Case& c : cases) {
    m_messages.clear();
    entResource* resource = Place(*c.prototype, 9000.f, 0.f);
    entBase* hut = entCreateEntity(entCLASS_BUILDING);
    hut->SetPrototype(Prototypes::Of(*m_hut), false);
    m_world.Manager().AddEntity(hut);
    // The link is held on both sides and each side is set separately; the resource needs its own
    // to find the hut it must close.
    hut->SetLinkedResource(resource);
    resource->SetHut(hut);
    resource->Destroy();
    EXPECT_FALSE(hut->IsOpen());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], c.message);
  }
}

TEST_F(ResourceTest, AWorkedGroundShowsItsSceneAndAHuntingGroundItsFlockBox) {
  m_shoal->useFishHuntAnim = true;
  m_shoal->fishHuntAnim.Assign("boat");
  m_prototypes.Add("boat", entCLASS_DECOR, 1.f);
  entResource* shoal = Place(*m_shoal, 0.f, 0.f);
  // The prototype asks for a work scene, but it is only made once a hut works the ground.
  EXPECT_EQ(shoal->GetWorkScene(), nullptr);
  entBase* hut = entCreateEntity(entCLASS_BUILDING);
  hut->SetPrototype(Prototypes::Of(*m_hut), false);
  m_world.Manager().AddEntity(hut);
  hut->SetLinkedResource(shoal);
  shoal->SetHut(hut);
  ASSERT_NE(shoal->GetWorkScene(), nullptr);
  EXPECT_EQ(shoal->GetWorkScene()->GetPrototype(), entFindPrototype("boat"));
  // At zero hit points the scene is hidden but kept; it goes only when the hut is forgotten.
  shoal->ModifyHitPoints(-1000.f, false);
  EXPECT_TRUE(shoal->GetWorkScene()->IsHidden());
  shoal->ForgetLinkedEntity(hut);
  EXPECT_EQ(shoal->GetWorkScene(), nullptr);
  EXPECT_EQ(shoal->GetHut(), nullptr);

  m_game->useFlock = true;
  m_game->flockAnimal.Assign("boat");
  m_game->footprintWidth = 3000.f;
  m_game->footprintDepth = 1000.f;
  // Placed after its prototype is filled in. The stored box is centred on the resource, so the
  // footprint of 3000 by 1000 gives -1500 on one side and 500 on the other.
  entResource* game = Place(*m_game, 9000.f, 0.f);
  EXPECT_TRUE(game->HasAnimals());
  const f32* box = game->GetStoredBox();
  EXPECT_FLOAT_EQ(box[0], -1500.f);
  EXPECT_FLOAT_EQ(box[4], 500.f);
  EXPECT_FLOAT_EQ(box[5], 10.f);
  EXPECT_NE(game->GetFlock(), nullptr);
}

TEST_F(ResourceTest, AHutLeavingIsForgottenAndTheListRelinksWithoutLostEntries) {
  entResource* resource = Place(*m_shoal, 0.f, 0.f);
  Place(*m_game, 8000.f, 0.f);
  entBase* hut = entCreateEntity(entCLASS_BUILDING);
  hut->SetPrototype(Prototypes::Of(*m_hut), false);
  m_world.Manager().AddEntity(hut);
  hut->SetLinkedResource(resource);
  resource->SetHut(hut);

  // The module saves its list apart from the entities, as keys that are turned back into pointers
  // after the load.
  krStreamBin entities, list;
  entities.SetSerializeMode(krSERIALIZE_SAVE);
  list.SetSerializeMode(krSERIALIZE_SAVE);
  m_world.Links().BeginSave();
  ASSERT_TRUE(m_world.Manager().SaveEntities(&entities));
  ASSERT_TRUE(m_module.m_bSerializeSituation(&list));
  // One more key that names nothing.
  std::string bytes(reinterpret_cast<const char*>(list.GetData()), list.GetSize());
  u32 count = 0;
  // The count is the second 4-byte value and the keys end the list, so raising it by one and
  // appending four bytes makes a well-formed list with one extra entry.
  std::memcpy(&count, &bytes[4], 4);
  ++count;
  std::memcpy(&bytes[4], &count, 4);
  const u32 stranger = 0x7777;
  bytes.append(reinterpret_cast<const char*>(&stranger), 4);

  // Entities, module and links are all reset, so nothing from before the save can satisfy the
  // checks below.
  m_world.Manager().SF_Reset();
  m_module.m_vReset();
  m_world.Links().Reset();
  krStreamBin in, inList;
  in.SetData(entities.GetData(), entities.GetSize());
  in.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(m_world.Manager().LoadEntities(&in));
  inList.SetData(reinterpret_cast<const u8*>(bytes.data()), static_cast<u32>(bytes.size()));
  inList.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(m_module.m_bSerializeSituation(&inList));
  m_world.Manager().LinkEntities();
  // Runs after the entities are loaded and the list's keys are read, since it needs both to match
  // a key to its resource.
  ASSERT_TRUE(m_module.m_bLinkSituation());
  // Three keys were read, but the unknown one is dropped and leaves no null entry. The order is
  // kept too: the first entry is the shoal, with its range of 2000.
  ASSERT_EQ(m_module.GetResources().size(), 2u);
  entResource* back = m_module.GetResources()[0];
  ASSERT_NE(back->GetHut(), nullptr);
  EXPECT_FLOAT_EQ(back->GetRange(), 2000.f);
  // The hut leaves the world: the resource forgets it.
  back->GetHut()->RemoveFromWorld();
  EXPECT_EQ(back->GetHut(), nullptr);
  // Outside the landscape editor a resource offers no action.
  EXPECT_FALSE(back->CanDoAction(1));
}

}  // namespace
