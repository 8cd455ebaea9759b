// Interactive placement: the [POSING] parameters, the error texts, the posing
// items, the start and stop of a placement, the cursor over a ground the test
// picks itself, the price and the commit of an entity into the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>

#include "BackBuffer.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Config.h"
#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entEnemyCamp.h"
#include "EntityController/entField.h"
#include "EntityController/entForest.h"
#include "EntityController/entGroup.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingFlags.h"
#include "EntityController/entPosingRender.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entResource.h"
#include "EntityController/entStanding.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "EntityController/entWaterFord.h"
#include "EntityController/shdFXPosing.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/Shader/shdPass.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proUnitPrototype.h"
#include "PrototypeController/simTransmitter.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simModuleRoad.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryModule.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

using EntityTest::GridTerrain;
using EntityTest::Prototypes;
using EntityTest::World;

// An INI of the text, in place (an INI is not copied).
#define INI_OF(name, text) \
  krINI name;              \
  name.LoadFromText(krString(text), false)

std::string Narrow(const krStringBasic<unsigned short>& text) {
  std::string out;
  for (u32 i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text.GetText()[i]);
  return out;
}

// The ground the tests pick: every pixel (x, y) lies at (10 x, 10 y, 0),
// except pixels at x < 0, which miss.
bool FlatGround(i32 x, i32 y, kmPnt3<float>& out) {
  if (x < 0) return false;
  out = kmPnt3<float>(10.f * static_cast<f32>(x), 10.f * static_cast<f32>(y), 0.f);
  return true;
}

// A city of the test's own in the placement's services, emptied at the end.
struct City {
  simCity treasury;
  i32 cursorKind = -1;
  bool roadDisplay = false;
  bool panelHolds = false;
  i32 refreshes = 0;
  std::vector<std::string> built;
  City() {
    entPosingServices& s = entPosingServices::Get();
    treasury.SetGold(1000.f);
    s.recordConstruction.Set(&TestSupport::kServiceOwner,
                             [this](const char* name, i32, const kmPnt3<float>&, entBase*) { built.push_back(name); });
    s.setCursorKind.Set(&TestSupport::kServiceOwner, [this](i32 kind) { cursorKind = kind; });
    s.setRoadConnectionDisplay.Set(&TestSupport::kServiceOwner, [this](bool on) { roadDisplay = on; });
    s.panelHoldsPrototype.Set(&TestSupport::kServiceOwner, [this] { return panelHolds; });
    s.releasePanelPrototype.Set(&TestSupport::kServiceOwner, [this] { panelHolds = false; });
    simCityServices::Get().refreshConstructionPanel.Set(&TestSupport::kServiceOwner, [this] { ++refreshes; });
    s.lookupText.Set(&TestSupport::kServiceOwner, [](const char* key, krStringBasic<unsigned short>& out) {
      out.Truncate(0);
      for (const char* c = key; *c; ++c) out.AppendChar(static_cast<unsigned short>(*c));
    });
  }
  ~City() { wdEmptyServicesOf(&TestSupport::kServiceOwner); }
};

// A placement over the flat ground with a house prototype and a world.
struct Placing {
  World world;
  EntityTest::DoodadGrid doodads;
  Prototypes prototypes;
  City city;
  entPosing posing;
  entPrototypeData* house;
  Placing() : house(&prototypes.Add("Maison", entCLASS_BUILDING, 100.f)) {
    house->constructionCost = 50.f;
    posing.SetGroundPick(FlatGround);
    entPosing::SetInstance(&posing);
  }
  const proPrototype* House() const { return Prototypes::Of(*house); }
  void Move(i32 x, i32 y, bool shift = false) {
    const i32 p[2] = {x, y};
    posing.UpdateCursor(p, shift);
  }
  void Click(i32 x, i32 y) {
    const i32 p[2] = {x, y};
    posing.Click(p, false);
  }
  static kmPnt3<float> Where(const entBase* e) {
    kmPnt3<float> p;
    e->GetSceneNode()->GetLocalMatrix().GetTranslation(&p);
    return p;
  }
  // An entity of the prototype's class standing at the point, in the world.
  entBase* Spawn(const entPrototypeData& data, const kmPnt3<float>& at) {
    entBase* e = entCreateEntity(static_cast<u32>(data.classId));
    e->SetPrototype(Prototypes::Of(data), false);
    e->BuildGraphic();
    e->SetLocalPosition(at);
    world.Manager().AddEntity(e);
    return e;
  }
};

TEST(entPosingParams, DefaultsAndKeys) {
  entPosing::PosingParams params;
  INI_OF(empty, "[OTHER]\nA=1\n");
  params.SF_PosingParamsInit(&empty);
  EXPECT_EQ(params.snapRoadPoint, 500.f);
  EXPECT_EQ(params.nbSnapTestLocation, 7);
  EXPECT_STREQ(params.firstRoadName.GetText(), "Ground_Track");
  EXPECT_NEAR(params.minWallAngle, 20.f * 0.017453292f, 1e-7f);
  EXPECT_EQ(params.fieldCollisionTolerance, 80.f);

  INI_OF(ini,
         "[POSING]\nMin_Wall_Angle=90\nNb_Snap_Test_Location=3\nFirst_Road_Name=\nRoad_Linear_Dist_For_Cost=1000\n");
  params.SF_PosingParamsInit(&ini);
  EXPECT_NEAR(params.minWallAngle, 1.5707963f, 1e-6f);
  EXPECT_EQ(params.nbSnapTestLocation, 3);
  EXPECT_STREQ(params.firstRoadName.GetText(), "");
  EXPECT_EQ(params.roadLinearDistForCost, 1000.f);
  EXPECT_EQ(params.snapBuilding, 800.f);
}

TEST(entPosing, ErrorTextsByIndex) {
  City city;
  entPosing posing;
  krStringBasic<unsigned short> text;
  const std::pair<i32, const char*> cases[] = {
      {0, "POSINGERROR_NOTENOUGHGOLD"}, {13, "POSINGERROR_TIGHTWALLANGLE"}, {29, "POSINGERROR_ONLYATTACKHERE"}};
  for (const auto& [index, key] : cases) {
    posing.SetError(index);
    posing.GetErrorText(text);
    EXPECT_EQ(Narrow(text), key) << index;
  }
  // Outside 0..29 the caller's text stays.
  for (i32 index : {30, -1, 1000}) {
    posing.SetError(index);
    posing.GetErrorText(text);
    EXPECT_EQ(Narrow(text), "POSINGERROR_ONLYATTACKHERE") << index;
  }
}

TEST(entPosingFlags, FlagNamesStopAtTheFirstGap) {
  entPosingFlags flags;
  INI_OF(ini, "[POSING_FLAGS]\nFlag0=Camp_A\nFlag1=Camp_B\nFlag3=Camp_D\n");
  flags.LoadFlagNames(&ini);
  ASSERT_EQ(flags.GetFlagNames().size(), 2u);
  EXPECT_STREQ(flags.GetFlagNames()[1].GetText(), "Camp_B");
  INI_OF(none, "[POSING_FLAGS]\nFlag1=Camp_B\n");
  flags.LoadFlagNames(&none);
  EXPECT_TRUE(flags.GetFlagNames().empty());
}

TEST(entPosingFlags, SectionsOfTheEightyItems) {
  const std::pair<u32, const char*> cases[] = {{0, "POSING_ITEM1"},      {54, "POSING_ITEM55"},
                                               {55, "POSING_RESOURCE1"}, {69, "POSING_RESOURCE15"},
                                               {70, "POSING_ENEMY1"},    {79, "POSING_ENEMY10"}};
  krStringBasic<char> section;
  for (const auto& [index, name] : cases) {
    entPosingFlags::GetItemSection(index, section);
    EXPECT_STREQ(section.GetText(), name) << index;
  }
  entPosingFlags::GetItemSection(80, section);
  EXPECT_STREQ(section.GetText(), "POSING_ENEMY10");
}

TEST(entPosingFlags, ItemsStartPlacementsByClass) {
  Placing p;
  TestSupport::LogCapture quiet({krLOG_WARNING});
  p.prototypes.Add("Gisement", entCLASS_RESOURCE, 1.f);
  p.prototypes.Add("Brigands", entCLASS_ENEMY, 1.f);
  p.prototypes.Add("Statue", entCLASS_DECOR, 1.f);
  p.prototypes.Add("Gue", entCLASS_WATER_FORD, 1.f);
  p.prototypes.Add("Chimere", 99, 1.f);
  INI_OF(ini,
         "[POSING_ITEM1]\nName=Maison\n[POSING_ITEM2]\nName=Nowhere\n[POSING_ITEM3]\n"
         "[POSING_RESOURCE1]\nName=gisement\n[POSING_ENEMY1]\nName=Brigands\n[POSING_ITEM4]\nName=Statue\n"
         "[POSING_ITEM5]\nName=Gue\n[POSING_ITEM6]\nName=Chimere\n");
  entPosingFlags flags;
  flags.LoadItems(&ini);
  // The unknown prototype and the prototype of no entity class are each
  // logged and skipped.
  ASSERT_EQ(quiet.Count(), 2u);
  EXPECT_NE(quiet.Reports()[0].message.find("Nowhere"), std::string::npos);
  EXPECT_NE(quiet.Reports()[1].message.find("Chimere"), std::string::npos);
  quiet.Clear();
  krStringBasic<char> name;
  flags.GetItemName(55, name);
  EXPECT_STREQ(name.GetText(), "Gisement");
  for (u32 empty : {1u, 2u, 5u, 6u, 79u, 80u, 1000u}) {
    flags.GetItemName(empty, name);
    EXPECT_STREQ(name.GetText(), "") << empty;
    EXPECT_FALSE(flags.StartItemPlacement(empty, p.posing)) << empty;
    EXPECT_FALSE(p.posing.IsActive());
  }
  EXPECT_EQ(quiet.Count(), 2u) << "the item numbers past the last are logged";
  const std::pair<u32, i32> cases[] = {
      {0, entPOSE_ENTITY}, {55, entPOSE_RESOURCE}, {70, entPOSE_ENEMY_GROUP}, {3, entPOSE_DECOR}, {4, entPOSE_FORD}};
  for (const auto& [index, type] : cases) {
    ASSERT_TRUE(flags.StartItemPlacement(index, p.posing)) << index;
    EXPECT_EQ(p.posing.GetType(), type) << index;
    EXPECT_TRUE(p.posing.IsFree());
    EXPECT_EQ(p.posing.GetPrototype(), flags.GetItem(index));
    // Entity types follow the cursor with a preview; a ford has none.
    EXPECT_EQ(p.posing.GetPlacingEntity() != nullptr, type != entPOSE_FORD) << index;
    p.posing.StopPosing(true, false);
  }
}

TEST(entPosing, StartAndStop) {
  Placing p;
  // Every type with its cursor kind.
  const std::pair<i32, i32> kinds[] = {{entPOSE_ROAD, 1},        {entPOSE_SQUARE, 5},   {entPOSE_ENTITY, 6},
                                       {entPOSE_BRIDGE, 2},      {entPOSE_WALL, 4},     {entPOSE_FIELD, 3},
                                       {entPOSE_TROOP_ORDER, 0}, {entPOSE_POLYGON, 0},  {entPOSE_CAMP, 0},
                                       {entPOSE_BORDER, 0},      {entPOSE_RESOURCE, 0}, {entPOSE_ENEMY_GROUP, 0},
                                       {entPOSE_DECOR, 0},       {entPOSE_FORD, 0},     {entPOSE_DESTRUCTION, 7}};
  for (const auto& [type, kind] : kinds) {
    p.posing.StartPosing(type, false);
    EXPECT_EQ(p.city.cursorKind, kind) << type;
    EXPECT_EQ(p.city.roadDisplay, type == entPOSE_ROAD || type == entPOSE_BRIDGE) << type;
    // The entity types place a preview entity that follows the cursor.
    p.posing.SetPosingPrototype(p.House());
    const bool entityType = type == entPOSE_ENTITY || type == entPOSE_CAMP || type == entPOSE_RESOURCE ||
                            type == entPOSE_ENEMY_GROUP || type == entPOSE_DECOR;
    EXPECT_EQ(p.posing.GetPlacingEntity() != nullptr, entityType) << type;
    p.posing.StopPosing(true, false);
    EXPECT_EQ(p.city.cursorKind, 0);
    EXPECT_FALSE(p.city.roadDisplay);
    EXPECT_EQ(p.posing.GetType(), entPOSE_NONE);
  }
  // A road is ready only once its first point is down.
  p.posing.StartPosing(entPOSE_ROAD, false);
  EXPECT_EQ(p.posing.IsReady(), 0);
  p.Click(10, 10);
  EXPECT_EQ(p.posing.GetPointCount(), 1u);
  EXPECT_EQ(p.posing.IsReady(), 1);
  // Right click: the segment start goes, then the placement.
  p.posing.CancelStep();
  EXPECT_TRUE(p.posing.IsActive());
  EXPECT_EQ(p.posing.GetPointCount(), 0u);
  p.posing.CancelStep();
  EXPECT_FALSE(p.posing.IsActive());

  // A stop without force waits while the panel holds a prototype.
  const i32 refreshes = p.city.refreshes;
  p.posing.StartPosing(entPOSE_ENTITY, false);
  p.posing.SetPosingPrototype(p.House());
  p.city.panelHolds = true;
  p.posing.StopPosing(false, true);
  EXPECT_TRUE(p.posing.IsActive());
  EXPECT_NE(p.posing.GetPlacingEntity(), nullptr);
  p.posing.StopPosing(true, true);
  EXPECT_FALSE(p.posing.IsActive());
  EXPECT_EQ(p.posing.GetPlacingEntity(), nullptr);
  EXPECT_EQ(p.city.refreshes, refreshes + 1);
  // A second stop finds no placement: the panel is not refreshed again.
  p.posing.StopPosing(true, true);
  EXPECT_EQ(p.city.refreshes, refreshes + 1);
}

// A building placed shows the city map of the first thing its transmitter
// emits (water, health, faith, defence, leisure), and the map goes when the
// placement ends.
TEST(entPosing, APlacedBuildingShowsTheMapOfWhatItEmits) {
  Placing p;
  std::vector<std::string> shown;
  entPosingServices::Get().showInfluenceMap.Set(&TestSupport::kServiceOwner,
                                                [&](const char* map) { shown.push_back(map); });
  entPosingServices::Get().hideInfluenceMap.Set(&TestSupport::kServiceOwner, [&] { shown.push_back("-"); });
  simTransmitter transmitter;
  p.house->transmitter = &transmitter;
  struct Case {
    i32 influence;
    u8 simTransmitter::*emits[2];
    const char* map;
  };
  const Case cases[] = {
      {proINFLUENCE_BY_RADIUS, {&simTransmitter::m_bEmitsLeisure, &simTransmitter::m_bEmitsWater}, "MAP_WATER"},
      {proINFLUENCE_BY_ROAD, {&simTransmitter::m_bEmitsFaith, &simTransmitter::m_bEmitsHealth}, "MAP_HEALTH"},
      {proINFLUENCE_BY_RADIUS, {&simTransmitter::m_bEmitsLeisure, &simTransmitter::m_bEmitsFaith}, "MAP_FAITH"},
      {proINFLUENCE_BY_RADIUS,
       {&simTransmitter::m_bEmitsLeisure, &simTransmitter::m_bEmitsSafety},
       "MAP_DEFENSIVE_FEELING"},
      {proINFLUENCE_BY_RADIUS, {&simTransmitter::m_bEmitsTrade, &simTransmitter::m_bEmitsLeisure}, "MAP_LEISURE"},
      {proINFLUENCE_BY_RADIUS, {&simTransmitter::m_bEmitsTrade, &simTransmitter::m_bEmitsTrade}, "-"},
      {proINFLUENCE_NONE, {&simTransmitter::m_bEmitsWater, &simTransmitter::m_bEmitsWater}, "-"}};
  for (const Case& c : cases) {
    for (u8 simTransmitter::*flag :
         {&simTransmitter::m_bEmitsWater, &simTransmitter::m_bEmitsHealth, &simTransmitter::m_bEmitsFaith,
          &simTransmitter::m_bEmitsSafety, &simTransmitter::m_bEmitsLeisure, &simTransmitter::m_bEmitsTrade})
      transmitter.*flag = 0;
    for (u8 simTransmitter::*flag : c.emits) transmitter.*flag = 1;
    p.house->influenceType = c.influence;
    shown.clear();
    p.posing.StartPosing(entPOSE_ENTITY, false);
    p.posing.SetPosingPrototype(p.House());
    p.posing.StopPosing(true, false);
    EXPECT_EQ(shown, (std::vector<std::string>{c.map, "-"})) << c.map;
  }
  // Other placements show no map.
  shown.clear();
  p.posing.StartPosing(entPOSE_DECOR, true);
  p.posing.SetPosingPrototype(p.House());
  EXPECT_TRUE(shown.empty());
  p.posing.StopPosing(true, false);
}

TEST(entPosing, PriceRoundsHalfUpWithAMinimum) {
  Placing p;
  struct Case {
    i32 type;
    f32 unit;
    f32 price;
  };
  const Case cases[] = {{entPOSE_ENTITY, 0.3f, 1.f}, {entPOSE_ENTITY, 1.5f, 2.f}, {entPOSE_ENTITY, 2.49f, 2.f},
                        {entPOSE_ENTITY, 0.f, 1.f},  {entPOSE_WALL, 0.3f, 0.f},   {entPOSE_DESTRUCTION, 0.3f, 0.f}};
  for (const Case& c : cases) {
    p.house->constructionCost = c.unit;
    p.posing.StartPosing(c.type, false);
    p.posing.SetPosingPrototype(c.type == entPOSE_DESTRUCTION ? nullptr : p.House());
    EXPECT_TRUE(p.posing.ComputeCost());
    EXPECT_EQ(p.posing.GetWork().cost, c.price) << c.type << " " << c.unit;
    p.posing.StopPosing(true, false);
  }
  // Extra prices and road length come on top of the rounded price.
  p.house->constructionCost = 10.f;
  p.prototypes.Add("Ground_Track", entCLASS_ROAD, 1.f).constructionCost = 4.f;
  p.posing.StartPosing(entPOSE_ENTITY, false);
  p.posing.SetPosingPrototype(p.House());
  p.posing.Work().extraCosts1.push_back({0.25f, {}});
  p.posing.Work().roadSegments.push_back({kmPnt3<float>(0.f, 0.f, 0.f), kmPnt3<float>(3000.f, 4000.f, 9.f)});
  ASSERT_TRUE(p.posing.ComputeCost());
  EXPECT_FLOAT_EQ(p.posing.GetWork().cost, 10.f + 0.25f + 5000.f * 4.f / 2000.f);
}

TEST(entPosing, EntityFollowsTheCursorAndIsPlacedAndPaid) {
  Placing p;
  p.posing.StartPosing(entPOSE_ENTITY, false);
  p.posing.SetPosingPrototype(p.House());
  entBase* preview = p.posing.GetPlacingEntity();
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(preview->IsInWorld());
  p.Move(30, 40);
  EXPECT_TRUE(p.posing.IsValid());
  EXPECT_EQ(Placing::Where(preview), kmPnt3<float>(300.f, 400.f, 0.f));
  // Shift turns the entity by the horizontal movement, in place.
  p.Move(40, 90, true);
  EXPECT_TRUE(p.posing.IsRotating());
  const kmMatrix4& m = preview->GetSceneNode()->GetLocalMatrix();
  EXPECT_NEAR(std::atan2(m[1], m[0]), 10 * 3.1415927f * 0.01f, 1e-4f);
  EXPECT_EQ(Placing::Where(preview), kmPnt3<float>(300.f, 400.f, 0.f));

  p.Click(50, 60);
  EXPECT_FALSE(p.posing.IsRotating());
  ASSERT_EQ(p.world.Manager().GetEntities().size(), 1u);
  entBase* placed = p.world.Manager().GetEntities()[0];
  EXPECT_NE(placed, preview);
  EXPECT_EQ(placed->GetPrototype(), p.House());
  EXPECT_TRUE(placed->IsInWorld());
  EXPECT_EQ(Placing::Where(placed), kmPnt3<float>(500.f, 600.f, 0.f));
  EXPECT_EQ(p.city.treasury.GetGold(), 950.f);
  EXPECT_EQ(p.city.built, std::vector<std::string>{"Maison"});
  // The placement goes on with the same preview.
  EXPECT_TRUE(p.posing.IsActive());
  EXPECT_EQ(p.posing.GetPlacingEntity(), preview);
}

TEST(entPosing, RefusedClicksPlaceNothing) {
  Placing p;
  p.posing.StartPosing(entPOSE_ENTITY, false);
  // No prototype chosen.
  p.Click(10, 10);
  p.posing.SetPosingPrototype(p.House());
  // A pick that misses the ground; then Shift does not turn either.
  p.Click(-5, 10);
  EXPECT_FALSE(p.posing.IsOnTerrain());
  p.Move(-3, 10, true);
  EXPECT_FALSE(p.posing.IsRotating());
  // A point of the ground off the map.
  p.Click(10, -5);
  EXPECT_FALSE(p.posing.IsOnTerrain());
  EXPECT_TRUE(p.world.Manager().GetEntities().empty());
  // A price the city cannot pay.
  p.city.treasury.SetGold(49.f);
  p.Move(10, 10);
  EXPECT_FALSE(p.posing.IsValid());
  EXPECT_EQ(p.posing.GetError(), entPOSERR_NOTENOUGHGOLD);
  p.Click(10, 10);
  EXPECT_TRUE(p.world.Manager().GetEntities().empty());
  EXPECT_EQ(p.city.treasury.GetGold(), 49.f);
  // A free placement needs no gold and pays nothing.
  p.posing.StopPosing(true, false);
  p.posing.StartPosing(entPOSE_ENTITY, true);
  p.posing.SetPosingPrototype(p.House());
  p.Click(10, 10);
  EXPECT_EQ(p.world.Manager().GetEntities().size(), 1u);
  EXPECT_EQ(p.city.treasury.GetGold(), 49.f);
  EXPECT_TRUE(p.city.built.empty());
}

TEST(entPosing, OneShotPanelPlacementEnds) {
  Placing p;
  p.posing.StartPosing(entPOSE_ENTITY, false);
  p.posing.SetPosingPrototype(p.House());
  p.city.panelHolds = true;
  p.Click(10, 10);
  EXPECT_EQ(p.world.Manager().GetEntities().size(), 1u);
  EXPECT_FALSE(p.city.panelHolds);
  EXPECT_FALSE(p.posing.IsActive());
}

TEST(entPosing, SquareCellsAndFieldPoints) {
  Placing p;
  entPosingServices::Get().roadWidth.Set(&TestSupport::kServiceOwner,
                                         [] { return 100.f / std::sqrt(2.f); });  // a cell of 100
  p.posing.StartPosing(entPOSE_SQUARE, true);
  p.Click(0, 0);
  ASSERT_EQ(p.posing.GetPointCount(), 1u);
  // Cursor distance (in pixels of 10 units) -> cells.
  const std::pair<i32, u32> cases[] = {{0, 2}, {5, 2}, {25, 2}, {35, 3}, {45, 4}, {90, 4}};
  for (const auto& [x, cells] : cases) {
    p.Move(x, 0);
    EXPECT_EQ(p.posing.GetWork().squareCells, cells) << x;
    EXPECT_FLOAT_EQ(p.posing.GetCursor().x, 100.f * cells) << x;
    EXPECT_EQ(p.posing.GetCursor().y, 0.f);
  }
  p.posing.StopPosing(true, false);

  // A field takes a point 101 from the last one, not one at 99.
  p.posing.StartPosing(entPOSE_FIELD, true);
  p.posing.SetGroundPick([](i32 x, i32, kmPnt3<float>& out) {
    out = kmPnt3<float>(static_cast<f32>(x), 0.f, 0.f);
    return true;
  });
  p.Click(1000, 0);
  p.Click(1099, 0);
  EXPECT_EQ(p.posing.GetPointCount(), 1u);
  p.Click(1101, 0);
  EXPECT_EQ(p.posing.GetPointCount(), 2u);
  EXPECT_EQ(p.posing.GetPoint(1).x, 1101.f);
}

// A building placed over a 40 x 40 grid of 100-unit cells: flat, steep
// from x = 3000 on, heights above the water; its footprint is 300 x 300.
struct Validity : Placing {
  GridTerrain terrain{40, 1000, 0};
  Validity() {
    terrain.m_steepFrom = 30;
    INI_OF(ini, "[POSING]\nTerrain_Type_BoxExt=0\nBuilding_Collision_Tolerance=10\nBBox_Collision_Ext=1000\n");
    posing.SF_PosingIgnite(&ini);
    posing.SetTerrain(&terrain);
    Shape(*house);
    house->invalidSoils = {entSOIL_DRY, entSOIL_RIVER};
    house->slopeTolerance = 0.35f;
  }
  // A footprint of 300 x 300 from a graphic of three states.
  static void Shape(entPrototypeData& data) {
    data.footprintWidth = data.footprintDepth = 300.f;
    data.stateModels = {krString("m.spt"), krString(""), krString("r.spt")};
  }
  // An entity of a new prototype of its own, standing at (x, y).
  entBase* Put(const char* name, i32 classId, f32 x, f32 y, i32 resourceType = 2) {
    entPrototypeData& data = prototypes.Add(name, classId, 100.f);
    Shape(data);
    data.resourceType = resourceType;
    return Spawn(data, kmPnt3<float>(x, y, 250.f));
  }
  // A wall run from a to b with one element of a new prototype (its strip
  // half as wide as given) at the point.
  entWallDefense* PutWallRun(const char* name, f32 width, const kmPnt3<float>& a, const kmPnt3<float>& b,
                             const kmPnt3<float>& element) {
    entPrototypeData& data = prototypes.Add(name, entCLASS_WALL, 1.f);
    data.linearCollisionWidth = width;
    auto* defence = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
    defence->SetSegment(a, b);
    world.Manager().AddEntity(defence);
    auto* wall = static_cast<entWall*>(Spawn(data, element));
    defence->AddElement(wall);
    wall->AddDefence(defence);
    return defence;
  }
  void Start(entPrototypeData& data) {
    posing.StopPosing(true, false);
    posing.StartPosing(entPOSE_ENTITY, false);
    posing.SetPosingPrototype(Prototypes::Of(data));
  }
};

TEST(entPosingValidity, GroundTestsGiveTheirErrors) {
  Validity v;
  v.terrain.m_soil1[v.terrain.At(15, 15)] = entSOIL_RIVER;
  v.terrain.m_soil2[v.terrain.At(20, 20)] = entSOIL_DRY;
  v.terrain.m_soil2[v.terrain.At(25, 25)] = entSOIL_SWAMP;
  v.Start(*v.house);
  struct Case {
    const char* what;
    i32 x, y;
    i32 error;  // -1: valid
  };
  const Case cases[] = {{"open ground", 100, 100, entPOSERR_NONE},
                        {"a corner within a cell of the map's edge", 10, 100, entPOSERR_NOROOM},
                        {"a corner past the far edge", 100, 375, entPOSERR_NOROOM},
                        {"a river cell under it", 150, 150, entPOSERR_INVALIDTERRAINTYPE},
                        {"a dry cell under it", 200, 200, entPOSERR_DRYTERRAINTYPE},
                        {"a swamp, which this building accepts", 250, 250, entPOSERR_NONE},
                        {"steep ground", 320, 100, entPOSERR_SLOPETOOHIGH}};
  for (const Case& c : cases) {
    v.Move(c.x, c.y);
    EXPECT_EQ(v.posing.IsValid(), c.error == entPOSERR_NONE) << c.what;
    if (c.error != entPOSERR_NONE) {
      EXPECT_EQ(v.posing.GetError(), c.error) << c.what;
    }
  }
  // Steep ground within the prototype's tolerance, but not walkable 200
  // inside the edges of a wider footprint.
  v.house->slopeTolerance = 1.1f;
  v.house->footprintWidth = v.house->footprintDepth = 800.f;
  v.Start(*v.house);
  v.Move(330, 100);
  EXPECT_FALSE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetError(), entPOSERR_INVALIDTERRAINTYPE);
}

TEST(entPosingValidity, RuinsAndResourcesAreClearedStandingHousesBlock) {
  Validity v;
  entBase* house = v.Put("Chaumiere", entCLASS_STANDING, 1000.f, 1000.f);
  entBase* stone = v.Put("Pierre", entCLASS_RESOURCE, 1500.f, 1500.f);
  v.Start(*v.house);
  v.Move(100, 100);
  EXPECT_FALSE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetError(), entPOSERR_NOROOM);
  // Beside it (the footprints touch) the spot is free.
  v.Move(130, 100);
  EXPECT_TRUE(v.posing.IsValid());
  // The same house as a ruin is cleared, and so is a resource in the way.
  ASSERT_TRUE(house->SetLOD(entSTATE_RUINED, true));
  v.Move(100, 100);
  EXPECT_TRUE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetWork().entitiesToDestroy, entPosing::EntityList{house});
  v.Move(150, 150);
  EXPECT_TRUE(v.posing.IsValid());
  ASSERT_EQ(v.posing.GetWork().entitiesToDestroy, entPosing::EntityList{stone});
  ASSERT_EQ(v.posing.GetWork().extraCosts1.size(), 1u);
  EXPECT_EQ(v.posing.GetWork().extraCosts1[0].where.z, 1250.f);

  // A click that would destroy the resource asks first: "No" places
  // nothing; "Yes" replays the same click, which places the building and
  // clears the resource, even one the resource module does not list.
  entResourceModule resources(nullptr);
  void (*yes)() = nullptr;
  void (*no)() = nullptr;
  std::string asked;
  entPosingServices::Get().askYesNo.Set(&TestSupport::kServiceOwner,
                                        [&](const krStringBasic<unsigned short>& text, void (*y)(), void (*n)()) {
                                          asked = Narrow(text);
                                          yes = y;
                                          no = n;
                                          return true;
                                        });
  const size_t before = v.world.Manager().GetEntities().size();
  v.Click(150, 150);
  EXPECT_EQ(asked, "POSINGWARNING_RESOURCETOBEDESTROYED");
  ASSERT_NE(no, nullptr);
  EXPECT_EQ(v.world.Manager().GetEntities().size(), before);
  no();
  EXPECT_EQ(v.world.Manager().GetEntities().size(), before);
  EXPECT_EQ(v.city.treasury.GetGold(), 1000.f);
  yes = nullptr;
  v.Move(300, 300);  // elsewhere between the question and the next click
  v.Click(150, 150);
  ASSERT_NE(yes, nullptr);
  v.Move(300, 300);
  yes();
  const auto& entities = v.world.Manager().GetEntities();
  EXPECT_TRUE(stone->IsDestroyed()) << "the resource is cleared";
  EXPECT_TRUE(stone->IsRemoved()) << "and leaves the world: a save no longer holds it";
  const auto placed =
      std::find_if(entities.begin(), entities.end(), [&](const entBase* e) { return e->GetPrototype() == v.House(); });
  ASSERT_NE(placed, entities.end());
  EXPECT_EQ(Placing::Where(*placed).x, 1500.f);
  EXPECT_EQ(Placing::Where(*placed).y, 1500.f);
  EXPECT_LT(v.city.treasury.GetGold(), 1000.f);
}

TEST(entPosingValidity, FarmsNeedAHouseAndFishersAFreeFishResource) {
  Validity v;
  entPrototypeData& farm = v.prototypes.Add("Poulailler", entCLASS_BUILDING, 100.f);
  Validity::Shape(farm);
  farm.posingSpecific = 3;
  farm.specificDistance = 1000.f;
  v.Start(farm);
  v.Move(100, 100);
  EXPECT_EQ(v.posing.GetError(), 6);
  entBase* far = v.Put("Maison1", entCLASS_STANDING, 1000.f, 1800.f);
  entBase* near = v.Put("Maison2", entCLASS_STANDING, 1500.f, 1000.f);
  v.Move(100, 100);
  EXPECT_TRUE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetWork().linkedHouse, near);
  (void)far;

  entPrototypeData& hut = v.prototypes.Add("Pecheur", entCLASS_BUILDING, 100.f);
  Validity::Shape(hut);
  hut.posingSpecific = 1;
  hut.specificDistance = 1000.f;
  v.Start(hut);
  entBase* deer = v.Put("Cerf", entCLASS_RESOURCE, 1000.f, 400.f, 1);
  v.Move(100, 100);
  EXPECT_EQ(v.posing.GetError(), 5);
  entBase* fish = v.Put("Poisson", entCLASS_RESOURCE, 400.f, 1000.f, 0);
  v.Move(100, 100);
  EXPECT_TRUE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetWork().linkedResource, fish);
  // A fish resource another building works is not free.
  deer->SetLinkedResource(nullptr);
  near->SetLinkedResource(fish);
  v.Move(100, 100);
  EXPECT_EQ(v.posing.GetError(), 5);
}

// A resource stands clear of the listed resources' ranges and is listed
// once placed; a hut placed in reach of a free resource works it.
TEST(entPosingValidity, ResourcesAreListedAndHutsWorkThem) {
  Validity v;
  entResourceModule resources(nullptr);
  auto* game = static_cast<entResource*>(v.Put("Cerf", entCLASS_RESOURCE, 1000.f, 1000.f, 1));
  resources.AddResource(game);
  entPrototypeData& deer = v.prototypes.Add("Biche", entCLASS_RESOURCE, 1.f);
  Validity::Shape(deer);
  deer.resourceType = 1;  // hunting: no water needed
  deer.resourceRange = 500.f;
  game->SetPrototype(Prototypes::Of(deer), false);
  v.posing.StopPosing(true, false);
  v.posing.StartPosing(entPOSE_RESOURCE, true);
  v.posing.SetPosingPrototype(Prototypes::Of(deer));
  v.Move(150, 150);  // 707 from the other: within 500 + 500
  EXPECT_FALSE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetError(), entPOSERR_NOROOM);
  v.Move(300, 300);
  EXPECT_TRUE(v.posing.IsValid());
  v.Click(300, 300);
  ASSERT_EQ(resources.GetResources().size(), 2u);
  EXPECT_FLOAT_EQ(Validity::Where(resources.GetResources()[1]).x, 3000.f);

  entPrototypeData& hut = v.prototypes.Add("Chasseur", entCLASS_BUILDING, 100.f);
  Validity::Shape(hut);
  hut.posingSpecific = 2;
  hut.specificDistance = 1000.f;
  v.posing.StopPosing(true, false);
  v.posing.StartPosing(entPOSE_ENTITY, true);
  v.posing.SetPosingPrototype(Prototypes::Of(hut));
  v.Move(100, 180);
  ASSERT_TRUE(v.posing.IsValid());
  ASSERT_EQ(v.posing.GetWork().linkedResource, game);
  v.Click(100, 180);
  ASSERT_NE(game->GetHut(), nullptr);
  EXPECT_FLOAT_EQ(Validity::Where(game->GetHut()).y, 1800.f);
}

// The territory editor's camp placement: the camp placed joins the selected
// territory's camps; without a selected territory it joins none.
TEST(entPosingCommit, ACampPlacedInTheTerritoryEditorJoinsItsTerritory) {
  Validity v;
  simTerritoryModule territories(nullptr);
  territories.SetMapFrame(40, 40, 100.f);
  territories.m_vReset();
  simTerritory* territory = territories.AddTerritory();
  entPrototypeData& camp = v.prototypes.Add("Campement", entCLASS_ENEMY_CAMP, 1.f);
  Validity::Shape(camp);
  for (const bool selected : {false, true}) {
    territories.SelectTerritory(selected ? territory : nullptr);
    v.posing.StopPosing(true, false);
    v.posing.StartPosing(entPOSE_CAMP, true);
    v.posing.SetPosingPrototype(Prototypes::Of(camp));
    v.Move(100, 100);
    ASSERT_TRUE(v.posing.IsValid());
    v.Click(100, 100);
    EXPECT_EQ(territory->camps.size(), selected ? 1u : 0u);
  }
  ASSERT_EQ(territory->camps.size(), 1u);
  EXPECT_EQ(territory->camps[0]->GetPrototype(), Prototypes::Of(camp));
  EXPECT_TRUE(territory->objectives.empty());
  v.posing.StopPosing(true, false);
}

// The access path to the road runs straight north 1700 from the building;
// a house of 600 x 600 stands across it, so the path goes round it, and
// its length (2300 round, 1700 straight) decides against the limit.
// The tests of the types without chains: a square over its diagonal, an
// enemy group, a decoration, a border segment; each refusal with its index.
TEST(entPosingValidity, SquaresGroupsDecorAndBordersGiveTheirErrors) {
  Validity v;
  entPosingServices::Get().roadWidth.Set(&TestSupport::kServiceOwner, [] { return 100.f; });
  v.terrain.m_soil1[v.terrain.At(12, 12)] = entSOIL_RIVER;
  v.terrain.m_h[v.terrain.At(20, 20)] = 0;
  v.terrain.m_water = 500;
  v.Put("Chaumiere", entCLASS_STANDING, 2200.f, 2200.f);
  const auto start = [&](i32 type, entPrototypeData& data) {
    v.posing.StopPosing(true, false);
    v.posing.StartPosing(type, false);
    v.posing.SetPosingPrototype(Prototypes::Of(data));
  };
  struct Case {
    const char* what;
    i32 type;
    i32 first[2];  // x < 0: no first point
    i32 cursor[2];
    i32 error;  // -2: valid
  };
  constexpr i32 kValid = -2;
  // A square of four road cells: 400 units a side from its first point.
  const Case cases[] = {
      {"a square on open ground", entPOSE_SQUARE, {50, 50}, {100, 100}, kValid},
      {"a square over a river cell", entPOSE_SQUARE, {100, 100}, {150, 150}, entPOSERR_INVALIDTERRAINTYPE},
      {"a square over a house", entPOSE_SQUARE, {190, 190}, {240, 240}, entPOSERR_NOROOM},
      {"a square on steep ground", entPOSE_SQUARE, {290, 100}, {340, 150}, entPOSERR_SLOPETOOHIGH},
      {"an enemy group on open ground", entPOSE_ENEMY_GROUP, {-1, 0}, {100, 100}, kValid},
      {"an enemy group at the map's edge", entPOSE_ENEMY_GROUP, {-1, 0}, {10, 100}, entPOSERR_NOROOM},
      {"an enemy group on a river cell", entPOSE_ENEMY_GROUP, {-1, 0}, {120, 120}, entPOSERR_INVALIDTERRAINTYPE},
      {"an enemy group on steep ground", entPOSE_ENEMY_GROUP, {-1, 0}, {320, 100}, entPOSERR_SLOPETOOHIGH},
      {"a decoration on the ground", entPOSE_DECOR, {-1, 0}, {100, 100}, kValid},
      {"a decoration in the water", entPOSE_DECOR, {-1, 0}, {200, 200}, entPOSERR_INVALIDTERRAINTYPE},
      {"a border segment", entPOSE_BORDER, {100, 100}, {150, 130}, kValid},
      {"a border segment straight along y", entPOSE_BORDER, {100, 100}, {100, 150}, entPOSERR_NONE},
      {"a border segment straight along x", entPOSE_BORDER, {100, 100}, {150, 100}, entPOSERR_NONE},
  };
  entPrototypeData& brigands = v.prototypes.Add("Brigands", entCLASS_ENEMY, 100.f);
  Validity::Shape(brigands);
  brigands.invalidSoils = {entSOIL_RIVER};
  brigands.slopeTolerance = 0.35f;
  entPrototypeData& statue = v.prototypes.Add("Statue", entCLASS_DECOR, 100.f);
  Validity::Shape(statue);
  for (const Case& c : cases) {
    entPrototypeData& data = c.type == entPOSE_ENEMY_GROUP ? brigands : c.type == entPOSE_DECOR ? statue : *v.house;
    start(c.type, data);
    if (c.first[0] >= 0) v.Click(c.first[0], c.first[1]);
    v.posing.SetError(entPOSERR_NOTENOUGHGOLD);
    v.Move(c.cursor[0], c.cursor[1]);
    EXPECT_EQ(v.posing.IsValid(), c.error == kValid) << c.what;
    if (c.error != kValid) {
      EXPECT_EQ(v.posing.GetError(), c.error) << c.what;
    }
  }
  // A click in the water places nothing.
  start(entPOSE_DECOR, statue);
  const size_t standing = v.world.Manager().GetEntities().size();
  v.Click(200, 200);
  EXPECT_EQ(v.world.Manager().GetEntities().size(), standing);
  const FootprintRect& square = v.posing.GetWork().footprint;
  start(entPOSE_SQUARE, *v.house);
  v.Click(50, 50);
  v.Move(100, 100);
  kmPnt2<float> corners[4];
  square.GetCorners(corners);
  EXPECT_NEAR(corners[0].x, 500.f, 0.01f);
  EXPECT_NEAR(corners[2].x, 900.f, 0.1f);
  EXPECT_NEAR(corners[2].y, 900.f, 0.1f);
  v.posing.StopPosing(true, false);
}

// A wall run's strip blocks a building; the trees under a building are
// priced and cleared with it.
// The ground a planted tree may not take: a square of side 2 x radius that
// meets a building's footprint, a wall run's strip or a road.
TEST(entPosingValidity, TreesKeepOffBuildingsWallsAndRoads) {
  Validity v;
  v.Put("Chaumiere", entCLASS_STANDING, 1000.f, 1000.f);  // 850 .. 1150
  v.PutWallRun("Mur", 100.f, kmPnt3<float>(1000.f, 3000.f, 0.f), kmPnt3<float>(3000.f, 3000.f, 0.f),
               kmPnt3<float>(2000.f, 3000.f, 250.f));  // y 2900 .. 3100
  simModuleRoadGraph roads;
  roads.AddRoad(kmPnt3<float>(0.f, 2000.f, 0.f), kmPnt3<float>(4000.f, 2000.f, 0.f), simROAD_PLAIN, nullptr);
  const f32 road = 2000.f + roads.GetRoadType(simROAD_PLAIN)->roadWidth * 0.5f;
  struct Case {
    const char* what;
    f32 x, y;
    bool built;
  };
  const Case cases[] = {
      {"on the house", 1000.f, 1000.f, true},           {"reaching the house's side", 1240.f, 1000.f, true},
      {"beside the house", 1260.f, 1000.f, false},      {"reaching the wall's strip", 2000.f, 3190.f, true},
      {"beside the wall", 2000.f, 3210.f, false},       {"reaching the road's edge", 3000.f, road + 90.f, true},
      {"beside the road", 3000.f, road + 110.f, false}, {"open ground", 3500.f, 1000.f, false}};
  for (const Case& c : cases) EXPECT_EQ(v.posing.IsGroundBuilt(c.x, c.y, 100.f), c.built) << c.what;
}

TEST(entPosingValidity, WallStripsBlockAndTreesAreCleared) {
  Validity v;
  entWallDefense* defence = v.PutWallRun("Mur", 100.f, kmPnt3<float>(1000.f, 3000.f, 0.f),
                                         kmPnt3<float>(3000.f, 3000.f, 0.f), kmPnt3<float>(2000.f, 3000.f, 250.f));
  v.Start(*v.house);
  // Half the footprint less the tolerance (140) reaches the strip (100 off
  // the wall's line) from 230 away, not from 250.
  v.Move(150, 277);
  EXPECT_FALSE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetError(), entPOSERR_NOROOM);
  v.Move(150, 275);
  EXPECT_TRUE(v.posing.IsValid());
  entPosing::EntityList solids, fields, groups, walls, resources;
  const f32 box[4] = {0.f, 2500.f, 4000.f, 3500.f};
  v.posing.CollectNeighbours(box, solids, fields, groups, walls, resources);
  EXPECT_EQ(walls, entPosing::EntityList{defence});

  entForestModule forests(nullptr);
  forests.InitGrid(40, 40, 100.f);
  entPrototypeData& oak = v.prototypes.Add("Chene", entCLASS_TREE, 10.f);
  oak.destructionCost = 7.f;
  entForest* forest = forests.GetGrid().GetCellAt(1000.f, 1000.f);
  ASSERT_NE(forest, nullptr);
  // One tree under the footprint grown by the default 800, one beyond.
  for (const f32 x : {1000.f, 3000.f}) {
    sgGraphic* node = forest->CreateMemberGraphic(Prototypes::Of(oak));
    ASSERT_NE(node, nullptr);
    node->SetLocalPosition(kmPnt3<float>(x, 1000.f, 250.f));
    forest->AddMember(node, Prototypes::Of(oak));
  }
  v.Move(100, 100);
  ASSERT_TRUE(v.posing.IsValid());
  // The tree under the footprint is priced once, however often it is tested.
  v.Move(100, 100);
  ASSERT_EQ(v.posing.GetWork().extraCosts1.size(), 1u);
  EXPECT_EQ(v.posing.GetWork().extraCosts1[0].amount, 7.f);
  EXPECT_EQ(v.posing.GetWork().cost, 57.f);
  v.Click(100, 100);
  EXPECT_EQ(v.city.treasury.GetGold(), 1000.f - 57.f);
  ASSERT_EQ(forest->GetMemberCount(), 1u);
  EXPECT_EQ(forest->GetMember(0)->GetLocalMatrix()[12], 3000.f);
  v.posing.StopPosing(true, false);
}

// A building within reach of a road stands beside it, its door (local +y)
// towards the road; beyond reach it stays at the cursor, turned as it was.
TEST(entPosingSnap, BuildingsStandBesideTheRoadFacingIt) {
  Validity v;
  simModuleRoadGraph roads;
  roads.AddRoad(kmPnt3<float>(0.f, 2000.f, 0.f), kmPnt3<float>(4000.f, 2000.f, 0.f), simROAD_PLAIN, nullptr);
  const f32 halfRoad = roads.GetRoadType(simROAD_PLAIN)->roadWidth * 0.5f;
  v.Start(*v.house);
  struct Case {
    const char* what;
    i32 x, y;
    f32 atY, doorY;  // where the house stands, and its +y axis
    bool snapped;
  };
  // Reach: half the 300-unit footprint plus half the road.
  const f32 reach = 150.f + halfRoad;
  const Case cases[] = {
      {"south of the road, within reach", 100, 190, 2000.f - reach, 1.f, true},
      {"north of the road, within reach", 100, 215, 2000.f + reach, -1.f, true},
      {"beyond reach", 100, 130, 1300.f, -1.f, false},
  };
  for (const Case& c : cases) {
    v.Move(c.x, c.y);
    const kmMatrix4& m = v.posing.GetPlacingEntity()->GetSceneNode()->GetLocalMatrix();
    EXPECT_NEAR(m[12], 1000.f, 0.5f) << c.what;
    EXPECT_NEAR(m[13], c.atY, 0.5f) << c.what;
    EXPECT_NEAR(m[5], c.doorY, 1e-4f) << c.what;
    EXPECT_NEAR(m[4], 0.f, 1e-4f) << c.what;
    EXPECT_EQ(v.posing.IsValid(), true) << c.what;
  }
  v.posing.StopPosing(true, false);
}

// A tower within half its footprint of a wall run goes onto the run's line.
// A click ties the new building to what its placement found: a hut works
// its resource and the resource knows its hut, a poultry farm takes its
// house. What is tied is taken: a second one beside it is refused, and the
// hut is no longer refused a repair for want of a resource.
TEST(entPosingCommit, ANewBuildingIsTiedToItsResourceOrHouse) {
  struct Case {
    const char* what;
    i32 specific;
    i32 targetClass;
    i32 resourceType;
    f32 x, y;
    i32 secondError;
  };
  const Case cases[] = {
      {"a fishing hut", entSPECIFIC_FISH, entCLASS_RESOURCE, 0, 400.f, 1000.f, entPOSERR_RESOURCETOOFAR},
      {"a hunting hut", entSPECIFIC_HUNT, entCLASS_RESOURCE, 1, 400.f, 1000.f, entPOSERR_RESOURCETOOFAR},
      {"a poultry farm", entSPECIFIC_FARM, entCLASS_STANDING, 2, 1500.f, 1000.f, entPOSERR_STANDINGTOOFAR}};
  for (const Case& c : cases) {
    Validity v;
    entBase* target = v.Put("Cible", c.targetClass, c.x, c.y, c.resourceType);
    entPrototypeData& data = v.prototypes.Add("Cabane", entCLASS_BUILDING, 100.f);
    Validity::Shape(data);
    data.posingSpecific = c.specific;
    data.specificDistance = 1000.f;
    v.Start(data);
    v.Move(100, 100);
    ASSERT_TRUE(v.posing.IsValid()) << c.what;
    v.Click(100, 100);
    const auto& entities = v.world.Manager().GetEntities();
    const auto placed = std::find_if(entities.begin(), entities.end(),
                                     [&](const entBase* e) { return e->GetPrototype() == Prototypes::Of(data); });
    ASSERT_NE(placed, entities.end()) << c.what;
    EXPECT_EQ((*placed)->GetLinkedResource(), target) << c.what;
    if (auto* resource = dynamic_cast<entResource*>(target))
      EXPECT_EQ(resource->GetHut(), *placed) << c.what;
    else
      EXPECT_EQ(static_cast<entStanding*>(target)->GetLinkedEntity(), *placed) << c.what;
    (*placed)->SetHitPoints(50.f);
    EXPECT_TRUE((*placed)->IsActionEnabled(entACTION_REPAIR)) << c.what;
    v.Move(100, 140);
    EXPECT_FALSE(v.posing.IsValid()) << c.what;
    EXPECT_EQ(v.posing.GetError(), c.secondError) << c.what;
  }
}

// A flattened prototype pays the levelling of its footprint (grown by the
// large box when it has one) and the ground under it is levelled when it is
// placed.
TEST(entPosingCommit, AFlattenedBuildingPaysForAndLevelsItsGround) {
  for (const bool large : {false, true}) {
    Validity v;
    v.city.treasury.SetGold(1e9f);
    v.terrain.SetHeight(10, 10, 1400);
    v.terrain.SetHeight(11, 10, 600);
    v.house->posingType = entPOSING_FLATTEN;
    v.house->largeFlatten = large;
    v.Start(*v.house);
    v.Move(100, 100);
    ASSERT_TRUE(v.posing.IsValid()) << large;
    FootprintRect levelled = v.posing.GetWork().footprint;
    const f32 grow = v.posing.GetParams().terrainLevelLargeBoxExt;
    if (large) levelled.SetGrown(v.posing.GetWork().footprint, grow, grow);
    const f32 levelling = levelled.GetLevelingCost(v.posing.GetParams().terrainLevelCost, -1.f, v.terrain);
    ASSERT_GT(levelling, 0.f);
    EXPECT_FLOAT_EQ(v.posing.GetWork().cost, std::floor(50.f + levelling + 0.5f)) << large;
    v.Click(100, 100);
    EXPECT_EQ(v.terrain.Height(10, 10), v.terrain.Height(11, 10)) << large;
  }
}

// A quick-build from the construction panel lays a ring of roads round the
// footprint, half a road width out.
TEST(entPosingCommit, AQuickBuildIsRingedWithRoads) {
  Validity v;
  simModuleRoadGraph roads;
  entPosingServices::Get().roadWidth.Set(&TestSupport::kServiceOwner, [] { return 100.f; });
  v.city.panelHolds = true;
  v.Start(*v.house);
  v.Move(100, 100);
  ASSERT_TRUE(v.posing.IsValid());
  v.Click(100, 100);
  ASSERT_EQ(roads.GetLinks().size(), 4u);
  for (const auto& link : roads.GetLinks()) {
    for (const simRoadPoint* end : {link->a, link->b}) {
      EXPECT_NEAR(std::fabs(end->position.x - 1000.f), 200.f, 0.01f);
      EXPECT_NEAR(std::fabs(end->position.y - 1000.f), 200.f, 0.01f);
    }
  }
}

// A field reaches the roads from its centre: with no road in reach it is
// refused with 4; otherwise its access road starts where the way leaves
// the field and goes round another field standing in the way.
TEST(entPosingValidity, AFieldNeedsItsWayToTheRoads) {
  Validity v;
  entPrototypeData& crop = v.prototypes.Add("Champ", entCLASS_FIELD, 1.f);
  crop.workerArea = 10.f;
  crop.maxWorker = 5;
  crop.maxDistanceToRoads = 6000.f;
  entPrototypeData& other = v.prototypes.Add("Pre", entCLASS_FIELD, 1.f);
  auto* meadow = static_cast<entField*>(v.Spawn(other, kmPnt3<float>(750.f, 2200.f, 250.f)));
  kmPolygonContour outline;
  for (const auto& [x, y] :
       {std::pair{400.f, 2000.f}, {1100.f, 2000.f}, {1100.f, 2400.f}, {400.f, 2400.f}, {400.f, 2000.f}})
    outline.push_back(kmPnt2<float>(x, y));
  meadow->SetPolygon(outline);
  // Its crop stands for it in the doodad grid.
  if (sgGraphic* crop = meadow->CreateMemberGraphic(Prototypes::Of(other), 1)) {
    crop->SetLocalPosition(kmPnt3<float>(750.f, 2200.f, 250.f));
    meadow->AddMember(crop, Prototypes::Of(other));
  }
  const auto draw = [&] {
    v.posing.StopPosing(true, false);
    v.posing.StartPosing(entPOSE_FIELD, false);
    v.posing.SetPosingPrototype(Prototypes::Of(crop));
    for (const auto& [x, y] : {std::pair{50, 50}, {110, 50}, {110, 110}, {50, 110}}) {
      v.Move(x, y);
      v.Click(x, y);
    }
    v.Move(50, 50);
  };
  entPosingServices::Get().findPathToRoad.Set(&TestSupport::kServiceOwner,
                                              [](const kmPnt3<float>&, std::vector<kmPnt3<float>>&) { return false; });
  draw();
  EXPECT_FALSE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetError(), entPOSERR_ROADSTOOFAR);
  kmPnt3<float> start;
  entPosingServices::Get().findPathToRoad.Set(&TestSupport::kServiceOwner,
                                              [&](const kmPnt3<float>& from, std::vector<kmPnt3<float>>& path) {
                                                start = from;
                                                path = {from, kmPnt3<float>(from.x, 3800.f, from.z)};
                                                return true;
                                              });
  draw();
  ASSERT_TRUE(v.posing.IsValid()) << v.posing.GetError();
  EXPECT_FLOAT_EQ(start.x, 740.f) << "the mean of the closed polygon's points";
  EXPECT_FLOAT_EQ(start.y, 740.f);
  const auto& segments = v.posing.GetWork().roadSegments;
  ASSERT_GE(segments.size(), 3u);
  EXPECT_FLOAT_EQ(segments.front().from.y, 1100.f) << "the road starts at the field's edge";
  for (const auto& segment : segments) {
    const f32 mx = (segment.from.x + segment.to.x) * 0.5f, my = (segment.from.y + segment.to.y) * 0.5f;
    EXPECT_FALSE(mx > 401.f && mx < 1099.f && my > 2001.f && my < 2399.f) << mx << "," << my;
  }
}

// Snaps: a wall end goes onto the element where a wall run passes within
// reach, a field point onto a road within 800, a road end onto the door of
// a building waiting for its road.
TEST(entPosingSnap, EndsGoOntoWallRunsRoadsAndWaitingDoors) {
  Validity v;
  entBuilder builder;
  simModuleRoadGraph roads;
  entWallDefense* run = v.PutWallRun("Rempart", 50.f, kmPnt3<float>(500.f, 3000.f, 250.f),
                                     kmPnt3<float>(2500.f, 3000.f, 250.f), kmPnt3<float>(1500.f, 3000.f, 250.f));
  entPrototypeData& wall = v.prototypes.Add("Mur", entCLASS_WALL_DEFENSE, 1.f);
  wall.minLinearLength = 100.f;
  wall.maxLinearLength = 10000.f;
  v.posing.StartPosing(entPOSE_WALL, true);
  v.posing.SetPosingPrototype(Prototypes::Of(wall));
  v.Move(150, 292);
  EXPECT_FLOAT_EQ(v.posing.GetCursor().x, 1500.f);
  EXPECT_FLOAT_EQ(v.posing.GetCursor().y, 3000.f);
  EXPECT_EQ(v.posing.GetSnap(0).entity, run->GetElements().front());
  v.posing.StopPosing(true, false);

  roads.AddRoad(kmPnt3<float>(0.f, 2500.f, 250.f), kmPnt3<float>(3900.f, 2500.f, 250.f), simROAD_PLAIN, nullptr);
  v.posing.StartPosing(entPOSE_FIELD, true);
  v.Move(100, 100);
  v.Click(100, 100);
  struct Case {
    i32 y;
    f32 atY;
  };
  for (const Case c : {Case{130, 1300.f}, Case{180, 2500.f}}) {
    v.Move(100, c.y);
    EXPECT_FLOAT_EQ(v.posing.GetCursor().y, c.atY) << c.y;
  }
  v.posing.StopPosing(true, false);

  entBase* mill = v.Put("Moulin", entCLASS_BUILDING, 3000.f, 600.f);
  const kmPnt3<float> door = static_cast<entBuilding*>(mill)->GetDoorOnFootprint();
  v.posing.StartPosing(entPOSE_ROAD, true);
  v.Move(static_cast<i32>(door.x / 10.f) + 2, static_cast<i32>(door.y / 10.f) + 2);
  EXPECT_FLOAT_EQ(v.posing.GetCursor().x, door.x);
  EXPECT_FLOAT_EQ(v.posing.GetCursor().y, door.y);
  v.posing.StopPosing(true, false);
}

TEST(entPosingSnap, TowersGoOntoANearWall) {
  Validity v;
  entBuilder builder;  // the builder finds the towers and wall runs
  auto* run = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
  run->SetSegment(kmPnt3<float>(1000.f, 3000.f, 0.f), kmPnt3<float>(3000.f, 3000.f, 0.f));
  v.world.Manager().AddEntity(run);
  entPrototypeData& tower = v.prototypes.Add("Tour", entCLASS_TOWER, 100.f);
  Validity::Shape(tower);
  v.Start(tower);
  struct Case {
    i32 x, y;
    f32 atX, atY;
  };
  const Case cases[] = {{150, 290, 1500.f, 3000.f}, {305, 305, 3000.f, 3000.f}, {150, 280, 1500.f, 2800.f}};
  for (const Case& c : cases) {
    v.Move(c.x, c.y);
    kmPnt3<float> at = Placing::Where(v.posing.GetPlacingEntity());
    EXPECT_NEAR(at.x, c.atX, 0.01f) << c.x << ":" << c.y;
    EXPECT_NEAR(at.y, c.atY, 0.01f) << c.x << ":" << c.y;
  }
  v.posing.StopPosing(true, false);
}

TEST(entPosingValidity, AccessPathsGoRoundHousesAndCountTheirLength) {
  Validity v;
  entPosingServices::Get().findPathToRoad.Set(&TestSupport::kServiceOwner,
                                              [](const kmPnt3<float>& from, std::vector<kmPnt3<float>>& path) {
                                                path = {from, kmPnt3<float>(from.x, from.y + 1700.f, from.z)};
                                                return true;
                                              });
  entPrototypeData& big = v.prototypes.Add("Manoir", entCLASS_STANDING, 100.f);
  big.footprintWidth = big.footprintDepth = 600.f;
  big.stateModels = {krString("m.spt")};
  v.Spawn(big, kmPnt3<float>(1000.f, 1900.f, 250.f));

  v.house->maxDistanceToRoads = 2000.f;
  v.Start(*v.house);
  v.Move(100, 100);
  EXPECT_FALSE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetError(), entPOSERR_ROADSTOOFAR);
  v.house->maxDistanceToRoads = 2500.f;
  v.Move(100, 101);
  v.Move(100, 100);
  ASSERT_TRUE(v.posing.IsValid());
  EXPECT_NEAR(v.posing.GetChainLength(), 2300.f, 1.f);
  // The road to lay follows the house's side, never through it.
  const auto& segments = v.posing.GetWork().roadSegments;
  ASSERT_EQ(segments.size(), 5u);
  for (const auto& segment : segments) {
    const f32 mx = (segment.from.x + segment.to.x) * 0.5f, my = (segment.from.y + segment.to.y) * 0.5f;
    EXPECT_FALSE(mx > 701.f && mx < 1299.f && my > 1601.f && my < 2199.f) << mx << "," << my;
  }
  // No path to a road at all.
  entPosingServices::Get().findPathToRoad.Set(&TestSupport::kServiceOwner,
                                              [](const kmPnt3<float>&, std::vector<kmPnt3<float>>&) { return false; });
  v.Move(100, 101);
  EXPECT_EQ(v.posing.GetError(), entPOSERR_ROADSTOOFAR);
}

TEST(entPosingSnap, FieldsAndPolygonsCloseOnTheirFirstPoint) {
  Validity v;
  v.posing.StartPosing(entPOSE_FIELD, true);
  v.Click(100, 100);
  v.Click(200, 100);
  // An edge is at most 5000 long.
  v.Move(900, 100);
  EXPECT_FLOAT_EQ(v.posing.GetCursor().x, 7000.f);
  EXPECT_FALSE(v.posing.GetWork().fieldClosed);
  v.Click(200, 200);
  // Within 400 of the first point the cursor goes onto it and closes the field.
  v.Move(103, 96);
  EXPECT_EQ(v.posing.GetCursor(), v.posing.GetPoint(0));
  EXPECT_TRUE(v.posing.GetWork().fieldClosed);
  v.Move(140, 100);
  EXPECT_FALSE(v.posing.GetWork().fieldClosed);
  // Nine points close it wherever the cursor is.
  // (The points go round without crossing an edge: a crossing refuses the
  // click.)
  for (i32 k = 0; k < 6; ++k) v.Click(180 - 20 * k, 220);
  ASSERT_EQ(v.posing.GetPointCount(), 9u);
  v.Move(330, 330);
  EXPECT_TRUE(v.posing.GetWork().fieldClosed);
  EXPECT_EQ(v.posing.GetCursor(), v.posing.GetPoint(0));
  v.posing.StopPosing(true, false);

  // A free polygon's point near the map's edge goes onto the edge.
  v.posing.StartPosing(entPOSE_POLYGON, true);
  v.Move(5, 385);
  EXPECT_EQ(v.posing.GetCursor().x, 0.f);
  EXPECT_EQ(v.posing.GetCursor().y, 3900.f);
  v.Move(150, 150);
  EXPECT_EQ(v.posing.GetCursor().x, 1500.f);
}

TEST(entPosingSnap, BridgeEndsGoToTheBankAndKeepTheirLength) {
  Validity v;
  // Water beyond x = 2000.
  for (i32 j = 0; j < 40; ++j)
    for (i32 i = 20; i < 40; ++i) v.terrain.SetHeight(i, j, -400);
  entPrototypeData& bridge = v.prototypes.Add("Pont", entCLASS_BRIDGE, 1.f);
  bridge.minLinearLength = 1000.f;
  bridge.maxLinearLength = 2000.f;
  kmPnt3<float> edge, direction;
  ASSERT_TRUE(v.posing.FindWaterEdge(kmPnt3<float>(1500.f, 1000.f, 250.f), 2000.f, edge, direction));
  EXPECT_NEAR(edge.x, 1950.f, 2.f);
  EXPECT_NEAR(direction.x, 1.f, 1e-5f);
  EXPECT_FALSE(v.posing.FindWaterEdge(kmPnt3<float>(2500.f, 1000.f, 0.f), 2000.f, edge, direction));
  EXPECT_FALSE(v.posing.FindWaterEdge(kmPnt3<float>(500.f, 1000.f, 0.f), 1000.f, edge, direction));

  v.posing.StartPosing(entPOSE_BRIDGE, true);
  v.posing.SetPosingPrototype(Prototypes::Of(bridge));
  // The end is set 1000 back from the bank it found.
  v.Move(150, 100);
  EXPECT_NEAR(v.posing.GetCursor().x, 950.f, 2.f);
  v.Click(150, 100);
  ASSERT_EQ(v.posing.GetPointCount(), 1u);
  // Too long once on the bank: pulled back to 2000, the bank snap dropped.
  v.Move(100, 390);
  EXPECT_NEAR(
      std::hypot(v.posing.GetCursor().x - v.posing.GetPoint(0).x, v.posing.GetCursor().y - v.posing.GetPoint(0).y),
      2000.f, 0.5f);
  EXPECT_TRUE(v.posing.GetWork().bridgeTooLong);
  // Too short: pushed out to 1000.
  v.Move(100, 105);
  EXPECT_FALSE(v.posing.GetWork().bridgeTooLong);
  EXPECT_NEAR(
      std::hypot(v.posing.GetCursor().x - v.posing.GetPoint(0).x, v.posing.GetCursor().y - v.posing.GetPoint(0).y),
      1000.f, 0.5f);
}

TEST(entPosingSnap, ShortWallsCollapseAndTowersAttract) {
  Validity v;
  entBuilder builder;  // the builder finds the towers and wall runs
  entPrototypeData& wall = v.prototypes.Add("Mur", entCLASS_WALL_DEFENSE, 1.f);
  wall.minLinearLength = 2000.f;
  wall.maxLinearLength = 5000.f;
  entBase* tower = v.Put("Tour", entCLASS_TOWER, 1000.f, 1000.f);
  v.posing.StartPosing(entPOSE_WALL, true);
  v.posing.SetPosingPrototype(Prototypes::Of(wall));
  // The first end goes onto a tower within reach.
  v.Move(108, 95);
  EXPECT_EQ(v.posing.GetCursor().x, 1000.f);
  EXPECT_EQ(v.posing.GetCursor().y, 1000.f);
  v.Click(108, 95);
  ASSERT_EQ(v.posing.GetPointCount(), 1u);
  // Shorter than the minimum: onto the first point.
  v.Move(200, 100);
  EXPECT_EQ(v.posing.GetCursor().x, 1000.f);
  // Longer than the maximum: held at it.
  v.Move(800, 100);
  EXPECT_FLOAT_EQ(v.posing.GetCursor().x, 6000.f);
  (void)tower;
}

TEST(entPosingRender, ColoursByStateAndPulse) {
  struct Case {
    bool valid, workersBad;
    i32 type;
    f32 phase;
    bool fixedFunction;
    u32 factor;
  };
  // Bytes are x 255 rounded: 0.8 x 0.2 = 0.16 gives 41, and so on.
  const Case cases[] = {{false, false, entPOSE_ENTITY, 0.f, true, 0xB3CC2929u},
                        {true, true, entPOSE_FIELD, 0.f, true, 0xB3CC6633u},
                        {true, false, entPOSE_DESTRUCTION, 0.f, true, 0xB30C68B6u},
                        {true, false, entPOSE_ENTITY, 0.f, true, 0xB329A300u},
                        {true, false, entPOSE_ENTITY, 0.25f, true, 0xB3218500u},
                        {true, false, entPOSE_ENTITY, 0.f, false, 0xB329A300u},
                        {true, false, entPOSE_ENTITY, 0.5f, false, 0xB30A2900u}};
  for (const Case& c : cases) {
    const entPosingColour colour = entPosingRender::Colour(c.valid, c.workersBad, c.type, c.phase, c.fixedFunction);
    EXPECT_EQ(entPosingRender::TextureFactor(colour), c.factor) << c.valid << c.workersBad << c.type << c.phase;
  }
}

// The preview drawn by the software device, seen from straight above: the
// footprint of the house being placed is tinted green where it may stand
// and red where it may not, blended over the black ground, and nothing
// outside it is touched.
TEST(entPosingRender, ValidAndInvalidFootprintsSeenFromAbove) {
  constexpr int kSize = 64;
  plD3D9::ResetMachine();
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.BackBufferWidth = pp.BackBufferHeight = kSize;
  pp.BackBufferFormat = D3DFMT_A8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  pp.hDeviceWindow = reinterpret_cast<HWND>(0x1000);
  IDirect3DDevice9* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
  // World (x, y) in 800..1600 fills the picture, y up.
  D3DMATRIX identity{}, projection{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
  projection._11 = projection._22 = 1.f / 400.f;
  projection._41 = projection._42 = -3.f;
  projection._43 = 0.5f;
  projection._44 = 1.f;
  device->SetTransform(D3DTS_VIEW, &identity);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  const auto screen = [&](f32 x, f32 y) {
    return std::make_pair(((x - 1200.f) / 400.f + 1.f) * 0.5f * kSize, (1.f - (y - 1200.f) / 400.f) * 0.5f * kSize);
  };

  Validity v;
  v.terrain.m_soil1[v.terrain.At(16, 12)] = entSOIL_RIVER;
  v.Start(*v.house);
  struct Case {
    const char* what;
    i32 x, y;
    bool valid;
    f32 r, g, b;  // the tint, before the pulse of 0.8
  };
  const Case cases[] = {{"valid", 120, 120, true, 0.2f, 0.8f, 0.f},
                        {"on a river cell", 150, 120, false, 1.f, 0.2f, 0.2f}};
  for (const Case& c : cases) {
    v.Move(c.x, c.y);
    ASSERT_EQ(v.posing.IsValid(), c.valid) << c.what;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.f, 0);
    device->BeginScene();
    v.posing.DrawPreview(device);
    device->EndScene();
    // The footprint: 300 x 300 around the cursor.
    const f32 cx = 10.f * static_cast<f32>(c.x), cy = 10.f * static_cast<f32>(c.y);
    const auto [x0, y1] = screen(cx - 150.f, cy - 150.f);
    const auto [x1, y0] = screen(cx + 150.f, cy + 150.f);
    const auto blend = [](f32 tint) { return static_cast<int>(std::lround(tint * 0.8f * 255.f) * 179 / 255); };
    int inside = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const f32 px = static_cast<f32>(x) + 0.5f, py = static_cast<f32>(y) + 0.5f;
        const D3DCOLOR got = TestSupport::BackBufferPixel(device, x, y) & 0xFFFFFFu;
        // Pixels on the footprint's edge may go either way.
        if (std::fabs(px - x0) < 1.f || std::fabs(px - x1) < 1.f || std::fabs(py - y0) < 1.f ||
            std::fabs(py - y1) < 1.f)
          continue;
        if (px > x0 && px < x1 && py > y0 && py < y1) {
          ++inside;
          const int want[3] = {blend(c.r), blend(c.g), blend(c.b)};
          const int have[3] = {int(got >> 16 & 255), int(got >> 8 & 255), int(got & 255)};
          for (int k = 0; k < 3; ++k) ASSERT_NEAR(have[k], want[k], 2) << c.what << " at " << x << "," << y;
        } else {
          ASSERT_EQ(got, 0u) << c.what << " at " << x << "," << y;
        }
      }
    }
    EXPECT_GT(inside, 300) << c.what;
  }
  device->Release();
  d3d->Release();
  plD3D9::ResetMachine();
}

TEST(entPosing, NeighboursByKindInTheBox) {
  Placing p;
  struct Case {
    const char* name;
    i32 classId;
    f32 x;
  };
  // Inside the box (x below 1000) and one building two doodad quads on.
  const Case cases[] = {{"Grenier", entCLASS_GRANARY, 100.f},  {"Champ", entCLASS_FIELD, 200.f},
                        {"Troupeau", entCLASS_GROUP, 300.f},   {"Tour", entCLASS_TOWER, 400.f},
                        {"Mur", entCLASS_WALL, 500.f},         {"Pierre", entCLASS_RESOURCE, 600.f},
                        {"Oiseaux", entCLASS_RESOURCE, 650.f}, {"Place", entCLASS_SQUARE, 700.f},
                        {"Statue", entCLASS_DECOR, 800.f},     {"Loin", entCLASS_GRANARY, 30000.f}};
  std::map<std::string, entBase*> made;
  for (const Case& c : cases) {
    entPrototypeData& data = p.prototypes.Add(c.name, c.classId, 1.f);
    data.flyingResource = std::string(c.name) == "Oiseaux";
    made[c.name] = p.Spawn(data, kmPnt3<float>(c.x, 50.f, 0.f));
  }
  // A group stands in the grid through its members.
  auto* herd = static_cast<entGroup*>(made["Troupeau"]);
  if (sgGraphic* member = herd->CreateMemberGraphic(herd->GetPrototype(), 1)) {
    member->SetLocalPosition(kmPnt3<float>(300.f, 50.f, 0.f));
    herd->AddMember(member, herd->GetPrototype());
  }
  const f32 box[4] = {0.f, 0.f, 1000.f, 100.f};
  entPosing::EntityList solids, fields, groups, walls, resources;
  fields.push_back(made["Champ"]);
  EXPECT_EQ(p.posing.CollectNeighbours(box, solids, fields, groups, walls, resources), 1u);
  EXPECT_EQ(solids, (entPosing::EntityList{made["Grenier"], made["Tour"], made["Statue"]}));
  // A field already listed is not listed again; the flying resource stays out.
  EXPECT_EQ(fields, entPosing::EntityList{made["Champ"]});
  EXPECT_EQ(groups, entPosing::EntityList{made["Troupeau"]});
  EXPECT_EQ(resources, entPosing::EntityList{made["Pierre"]});
  entPosing::EntityList buildings;
  p.posing.CollectBuildings(box, buildings);
  EXPECT_EQ(buildings, entPosing::EntityList{made["Grenier"]});
  // A box across two quads visits both and finds the far granary.
  const f32 wide[4] = {13000.f, 0.f, 30000.f, 100.f};
  buildings.clear();
  p.posing.CollectBuildings(wide, buildings);
  EXPECT_EQ(buildings, entPosing::EntityList{made["Loin"]});
  // A quad that holds nothing leaves the lists as they were.
  const f32 empty[4] = {60000.f, 60000.f, 61000.f, 61000.f};
  EXPECT_EQ(p.posing.CollectNeighbours(empty, solids, fields, groups, walls, resources), 1u);
  EXPECT_EQ(solids.size(), 3u);
  // A moved entity is found where it stands now.
  made["Loin"]->SetLocalPosition(kmPnt3<float>(800.f, 50.f, 0.f));
  buildings.clear();
  p.posing.CollectBuildings(box, buildings);
  std::sort(buildings.begin(), buildings.end());
  entPosing::EntityList expected{made["Grenier"], made["Loin"]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(buildings, expected);
  buildings.clear();
  p.posing.CollectBuildings(wide, buildings);
  EXPECT_TRUE(buildings.empty());
}

// The area query reads only the doodad quads its box touches; on random
// small worlds it finds what a scan of every entity's filed objects finds,
// object by object.
TEST(entPosing, TheQuadQueryFindsWhatTheWholeScanFinds) {
  std::mt19937 random(7);
  std::uniform_real_distribution<f32> across(-2000.f, 60000.f);
  for (int world = 0; world < 4; ++world) {
    Placing p;
    entPrototypeData& granary = p.prototypes.Add("Grenier", entCLASS_GRANARY, 1.f);
    entPrototypeData& herd = p.prototypes.Add("Troupeau", entCLASS_GROUP, 1.f);
    for (int i = 0; i < 60; ++i) p.Spawn(granary, kmPnt3<float>(across(random), across(random), 0.f));
    for (int i = 0; i < 10; ++i) {
      auto* group = static_cast<entGroup*>(p.Spawn(herd, kmPnt3<float>(across(random), across(random), 0.f)));
      for (int m = 0; m < 3; ++m) {
        sgGraphic* member = group->CreateMemberGraphic(Prototypes::Of(herd), 1);
        if (!member) continue;
        member->SetLocalPosition(kmPnt3<float>(across(random), across(random), 0.f));
        group->AddMember(member, Prototypes::Of(herd));
      }
    }
    // The plain form: every entity, once per object it files, in the box.
    const auto plain = [&](const f32 box[4]) {
      std::multiset<entBase*> found;
      const auto in = [&](const sgNode* node) {
        const kmMatrix4& m = node->GetLocalMatrix();
        return m.m[12] >= box[0] && m.m[12] <= box[2] && m.m[13] >= box[1] && m.m[13] <= box[3];
      };
      for (entBase* e : p.world.Manager().GetEntities()) {
        if (e->IsKindOf(entCLASS_GROUP)) {
          auto* group = static_cast<entGroup*>(e);
          for (u32 m = 0; m < group->GetMemberCount(); ++m)
            if (in(group->GetMember(m))) found.insert(e);
        } else if (in(e->GetSceneNode())) {
          found.insert(e);
        }
      }
      return found;
    };
    for (int q = 0; q < 25; ++q) {
      const f32 x = across(random), y = across(random);
      std::uniform_real_distribution<f32> side(0.f, 20000.f);
      const f32 box[4] = {x, y, x + side(random), y + side(random)};
      entPosing::EntityList fast;
      entPosing::CollectInBox(box, fast);
      EXPECT_EQ(std::multiset<entBase*>(fast.begin(), fast.end()), plain(box)) << world << " " << q;
    }
  }
}

}  // namespace

namespace {

// A placement of the type with a first point at the first pixel (none when
// its x is negative) and the cursor at the second.
void TryLine(Validity& v, i32 type, const proPrototype* prototype, const i32 first[2], const i32 cursor[2]) {
  v.posing.StopPosing(true, false);
  v.posing.StartPosing(type, true);
  v.posing.SetPosingPrototype(prototype);
  if (first[0] >= 0) {
    v.Move(first[0], first[1]);
    v.Click(first[0], first[1]);
  }
  v.posing.SetError(entPOSERR_NOTENOUGHGOLD);
  v.Move(cursor[0], cursor[1]);
}

}  // namespace

// Roads and road removal: straight lines refused without a message, what
// blocks them, the ground under them, and the element a removal takes.
TEST(entPosingValidity, RoadsAndRoadRemovalGiveTheirErrors) {
  Validity v;
  simModuleRoadGraph roads;
  roads.AddRoad(kmPnt3<float>(500.f, 2500.f, 250.f), kmPnt3<float>(2500.f, 2500.f, 250.f), simROAD_PLAIN, nullptr);
  v.Put("Chaumiere", entCLASS_STANDING, 1500.f, 1500.f);
  v.terrain.m_soil1[v.terrain.At(12, 6)] = entSOIL_ROCK;
  for (i32 j = 0; j < 40; ++j)
    for (i32 i = 25; i < 30; ++i) v.terrain.SetHeight(i, j, -400);
  entPrototypeData& road = v.prototypes.Add("Chemin", entCLASS_ROAD, 1.f);
  road.slopeTolerance = 0.35f;
  struct Case {
    const char* what;
    i32 type;
    i32 first[2];
    i32 cursor[2];
    i32 error;  // -2: valid
  };
  constexpr i32 kValid = -2;
  const Case cases[] = {
      {"a road on open ground", entPOSE_ROAD, {20, 20}, {80, 70}, kValid},
      {"a road straight along x", entPOSE_ROAD, {20, 20}, {80, 20}, entPOSERR_NONE},
      {"a road through a house", entPOSE_ROAD, {120, 120}, {180, 170}, entPOSERR_NOROOM},
      {"a road over rock", entPOSE_ROAD, {80, 40}, {120, 60}, entPOSERR_INVALIDTERRAINTYPE},
      {"a road into the water", entPOSE_ROAD, {220, 100}, {270, 120}, entPOSERR_INVALIDTERRAINTYPE},
      {"a road up a cliff", entPOSE_ROAD, {50, 300}, {120, 330}, entPOSERR_SLOPETOOHIGH},
      {"a removal on a road", entPOSE_DESTRUCTION, {-1, 0}, {150, 253}, kValid},
      {"a removal far from every road", entPOSE_DESTRUCTION, {-1, 0}, {150, 150}, entPOSERR_NONE},
  };
  v.terrain.SetHeight(10, 31, 3000);
  v.terrain.SetHeight(10, 32, 3000);
  for (const Case& c : cases) {
    TryLine(v, c.type, c.type == entPOSE_ROAD ? Prototypes::Of(road) : nullptr, c.first, c.cursor);
    EXPECT_EQ(v.posing.IsValid(), c.error == kValid) << c.what;
    if (c.error != kValid) {
      EXPECT_EQ(v.posing.GetError(), c.error) << c.what;
    }
  }
  // A valid road is laid by the click and goes on from its end.
  TryLine(v, entPOSE_ROAD, Prototypes::Of(road), cases[0].first, cases[0].cursor);
  v.Click(cases[0].cursor[0], cases[0].cursor[1]);
  simRoadLink* laid = nullptr;
  kmPnt3<float> on;
  EXPECT_LT(roads.FindNearestRoad(laid, on, kmPnt3<float>(500.f, 450.f, 250.f)), 1.f);
  EXPECT_EQ(v.posing.GetPoint(0).x, 800.f);
  // The removal takes the road it was shown, and the click removes it.
  const i32 none[2] = {-1, 0}, onRoad[2] = {150, 253};
  TryLine(v, entPOSE_DESTRUCTION, nullptr, none, onRoad);
  ASSERT_NE(v.posing.GetWork().destroyTarget, nullptr);
  v.Click(150, 253);
  simRoadLink* left = nullptr;
  kmPnt3<float> at;
  EXPECT_GT(roads.FindNearestRoad(left, at, kmPnt3<float>(1500.f, 2530.f, 250.f)), 500.f);
  v.posing.StopPosing(true, false);
}

// A road across a wall run opens a gate there and pays for it; a run too
// short for a gate refuses the road; removing the road shows the gate's
// price again.
TEST(entPosingValidity, RoadsAcrossWallsPayForTheirGates) {
  Validity v;
  entBuilder builder;
  simModuleRoadGraph roads;
  entPrototypeData& road = v.prototypes.Add("Chemin", entCLASS_ROAD, 1.f);
  road.slopeTolerance = 0.35f;
  v.prototypes.Add("Porte", entCLASS_DOOR, 1.f).constructionCost = 30.f;
  entPrototypeData& element = v.prototypes.Add("Rempart", entCLASS_WALL, 1.f);
  element.defenseDoor.AssignString("Porte");
  auto* run = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
  run->SetSegment(kmPnt3<float>(500.f, 2000.f, 250.f), kmPnt3<float>(2000.f, 2000.f, 250.f));
  v.world.Manager().AddEntity(run);
  for (const f32 x : {750.f, 1250.f, 1750.f}) {
    auto* wall = static_cast<entWall*>(v.Spawn(element, kmPnt3<float>(x, 2000.f, 250.f)));
    run->AddElement(wall);
    wall->AddDefence(run);
  }
  v.PutWallRun("Palissade", 50.f, kmPnt3<float>(500.f, 3200.f, 250.f), kmPnt3<float>(2000.f, 3200.f, 250.f),
               kmPnt3<float>(1250.f, 3200.f, 250.f));
  const i32 across[2][2] = {{100, 150}, {150, 250}}, tooShort[2][2] = {{100, 290}, {150, 350}};
  TryLine(v, entPOSE_ROAD, Prototypes::Of(road), tooShort[0], tooShort[1]);
  EXPECT_FALSE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetError(), entPOSERR_NOROOM);
  TryLine(v, entPOSE_ROAD, Prototypes::Of(road), across[0], across[1]);
  ASSERT_TRUE(v.posing.IsValid());
  ASSERT_EQ(v.posing.GetWork().extraCosts2.size(), 1u);
  EXPECT_EQ(v.posing.GetWork().extraCosts2[0].amount, 30.f);
  EXPECT_EQ(v.posing.GetWork().extraCosts2[0].where.x, 1250.f);
  // The gate opened, a road through it.
  kmPnt3<float> a, b;
  ASSERT_TRUE(
      run->MakeGateAt(v.posing.GetPoint(0), v.posing.GetCursor(), kmPnt3<float>(1250.f, 2000.f, 250.f), &a, &b));
  roads.AddRoad(a, b, simROAD_PLAIN, nullptr);
  const i32 none[2] = {-1, 0}, atGate[2] = {126, 200};
  TryLine(v, entPOSE_DESTRUCTION, nullptr, none, atGate);
  ASSERT_TRUE(v.posing.IsValid());
  ASSERT_EQ(v.posing.GetWork().extraCosts2.size(), 1u);
  EXPECT_EQ(v.posing.GetWork().extraCosts2[0].amount, 30.f);
  v.posing.StopPosing(true, false);
  v.world.Manager().ProcessDeletionQueue();
}

// A road laid across two wall runs opens a gate in each; removing the road
// through a gate closes that wall again and leaves the other gate.
TEST(entPosingCommit, ARoadOpensAGateInEveryRunItCrossesAndItsRemovalClosesOne) {
  Validity v;
  entBuilder builder;
  simModuleRoad roads(nullptr);
  entPrototypeData& road = v.prototypes.Add("Chemin", entCLASS_ROAD, 1.f);
  road.slopeTolerance = 0.35f;
  v.prototypes.Add("Porte", entCLASS_DOOR, 1.f);
  entPrototypeData& element = v.prototypes.Add("Rempart", entCLASS_WALL, 1.f);
  element.defenseDoor.AssignString("Porte");
  const auto run = [&](f32 y) {
    auto* defence = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
    defence->SetSegment(kmPnt3<float>(500.f, y, 250.f), kmPnt3<float>(2000.f, y, 250.f));
    v.world.Manager().AddEntity(defence);
    for (const f32 x : {750.f, 1250.f, 1750.f}) {
      auto* wall = static_cast<entWall*>(v.Spawn(element, kmPnt3<float>(x, y, 250.f)));
      defence->AddElement(wall);
      wall->AddDefence(defence);
    }
    return defence;
  };
  const auto gates = [](const entWallDefense* defence) {
    u32 n = 0;
    for (const entWall* wall : defence->GetElements()) n += wall->IsKindOf(entCLASS_DOOR) ? 1 : 0;
    return n;
  };
  entWallDefense* near = run(1700.f);
  entWallDefense* far = run(2300.f);
  const i32 from[2] = {100, 100}, to[2] = {150, 290};
  TryLine(v, entPOSE_ROAD, Prototypes::Of(road), from, to);
  ASSERT_TRUE(v.posing.IsValid()) << v.posing.GetError();
  v.Click(to[0], to[1]);
  EXPECT_EQ(gates(near), 1u);
  EXPECT_EQ(gates(far), 1u);

  const i32 none[2] = {-1, 0}, atNearGate[2] = {126, 170};
  TryLine(v, entPOSE_DESTRUCTION, nullptr, none, atNearGate);
  ASSERT_TRUE(v.posing.IsValid());
  v.Click(atNearGate[0], atNearGate[1]);
  EXPECT_EQ(gates(near), 0u);
  EXPECT_EQ(gates(far), 1u);
  v.posing.StopPosing(true, false);
  v.world.Manager().ProcessDeletionQueue();
}

// Walls: too few elements, roads crossing them (gates or refusals), other
// walls met at a tight angle.
TEST(entPosingValidity, WallsTakeGatesAndRefuseTightAngles) {
  Validity v;
  entBuilder builder;  // the builder finds the towers and wall runs
  simModuleRoadGraph roads;
  entPrototypeData& gate = v.prototypes.Add("Porte", entCLASS_WALL, 1.f);
  gate.constructionCost = 30.f;
  entPrototypeData& wall = v.prototypes.Add("Mur", entCLASS_WALL_DEFENSE, 1.f);
  wall.minLinearLength = 100.f;
  wall.maxLinearLength = 10000.f;
  wall.wallLength = 500.f;
  wall.linearCollisionWidth = 50.f;
  wall.slopeTolerance = 0.35f;
  wall.defenseDoor.AssignString("Porte");
  const i32 first[2] = {50, 100};
  const auto tryWall = [&](i32 x, i32 y) {
    const i32 cursor[2] = {x, y};
    TryLine(v, entPOSE_WALL, Prototypes::Of(wall), first, cursor);
  };
  tryWall(250, 100);
  EXPECT_TRUE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetWork().chainCount, 4u);
  // Two elements cannot stand alone.
  tryWall(150, 100);
  EXPECT_EQ(v.posing.IsValid(), false);
  EXPECT_EQ(v.posing.GetError(), entPOSERR_NOROOM);
  // A plain road through the third element makes a priced gate of it.
  roads.AddRoad(kmPnt3<float>(1800.f, 500.f, 250.f), kmPnt3<float>(1800.f, 1500.f, 250.f), simROAD_PLAIN, nullptr);
  tryWall(250, 100);
  ASSERT_TRUE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetWork().gateIndices, std::vector<u32>{2u});
  ASSERT_EQ(v.posing.GetWork().extraCosts2.size(), 1u);
  EXPECT_EQ(v.posing.GetWork().extraCosts2[0].amount, 30.f);
  // A square's paving cannot take a gate.
  roads.AddRoad(kmPnt3<float>(1200.f, 500.f, 250.f), kmPnt3<float>(1200.f, 1500.f, 250.f), simROAD_SQUARE_1, nullptr);
  tryWall(250, 100);
  EXPECT_EQ(v.posing.GetError(), entPOSERR_NOROOM);

  // A wall started on a tower of an existing run meets it at an angle.
  v.PutWallRun("Rempart", 50.f, kmPnt3<float>(500.f, 3000.f, 250.f), kmPnt3<float>(2500.f, 3000.f, 250.f),
               kmPnt3<float>(1500.f, 3000.f, 250.f));
  entBase* tower = v.Put("Tour", entCLASS_TOWER, 2500.f, 3000.f);
  (void)tower;
  const i32 onTower[2] = {250, 300};
  struct Case {
    const char* what;
    i32 x, y;
    bool valid;
  };
  const Case cases[] = {{"back along the run", 140, 298, false}, {"square to the run", 250, 150, true}};
  for (const Case& c : cases) {
    const i32 cursor[2] = {c.x, c.y};
    TryLine(v, entPOSE_WALL, Prototypes::Of(wall), onTower, cursor);
    EXPECT_EQ(v.posing.IsValid(), c.valid) << c.what;
    if (!c.valid) {
      EXPECT_EQ(v.posing.GetError(), entPOSERR_TIGHTWALLANGLE) << c.what;
    }
  }
  v.posing.StopPosing(true, false);
}

// Fields: crossing edges, dry and invalid soil, worker counts; bridges:
// banks, heights and water under the deck.
TEST(entPosingValidity, FieldsAndBridgesGiveTheirErrors) {
  Validity v;
  entPrototypeData& field = v.prototypes.Add("Champ", entCLASS_FIELD, 1.f);
  field.invalidSoils = {entSOIL_DRY, entSOIL_ROCK};
  field.workerArea = 10.f;
  field.maxWorker = 5;
  field.slopeTolerance = 0.35f;
  // Draws the points, then moves the cursor to the last one.
  const auto draw = [&](std::initializer_list<std::array<i32, 2>> points) {
    v.posing.StopPosing(true, false);
    v.posing.StartPosing(entPOSE_FIELD, true);
    v.posing.SetPosingPrototype(Prototypes::Of(field));
    const auto last = points.end() - 1;
    for (auto p = points.begin(); p != last; ++p) {
      v.Move((*p)[0], (*p)[1]);
      v.Click((*p)[0], (*p)[1]);
    }
    v.Move((*last)[0], (*last)[1]);
  };
  // 800 x 800 is 64 units of area: 6 workers, one too many; 600 x 600, 4.
  draw({{50, 50}, {130, 50}, {130, 130}, {50, 130}, {50, 50}});
  EXPECT_TRUE(v.posing.GetWork().fieldClosed);
  EXPECT_FALSE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetError(), entPOSERR_TOOMANYWORKERS);
  draw({{50, 50}, {130, 50}, {130, 130}, {50, 130}});
  EXPECT_TRUE(v.posing.IsValid()) << "an open field may hold too many";
  field.workerArea = 1000.f;
  draw({{50, 50}, {130, 50}, {130, 130}, {50, 130}, {50, 50}});
  EXPECT_EQ(v.posing.GetError(), entPOSERR_NOTENOUGHWORKERS);
  field.workerArea = 10.f;
  draw({{50, 50}, {110, 50}, {50, 110}, {110, 110}});
  EXPECT_EQ(v.posing.GetError(), entPOSERR_FIELDSELFINTERSECTION);
  draw({{50, 50}, {110, 50}, {110, 110}, {50, 110}, {50, 50}});
  EXPECT_TRUE(v.posing.IsValid());
  EXPECT_NEAR(v.posing.GetWork().fieldWorkers, 3.6f, 1e-4f);
  // Nine dry corners inside pass; the tenth refuses; one rock corner
  // refuses with 1.
  for (i32 k = 0; k < 9; ++k) v.terrain.m_soil2[v.terrain.At(6 + k % 5, 6 + k / 5)] = entSOIL_DRY;
  draw({{50, 50}, {110, 50}, {110, 110}, {50, 110}, {50, 50}});
  EXPECT_TRUE(v.posing.IsValid());
  v.terrain.m_soil2[v.terrain.At(10, 7)] = entSOIL_DRY;
  draw({{50, 50}, {110, 50}, {110, 110}, {50, 110}, {50, 50}});
  EXPECT_EQ(v.posing.GetError(), entPOSERR_DRYTERRAINTYPE);
  v.terrain.m_soil1[v.terrain.At(20, 9)] = entSOIL_ROCK;
  draw({{150, 50}, {250, 50}, {250, 110}, {150, 110}, {150, 50}});
  EXPECT_EQ(v.posing.GetError(), entPOSERR_INVALIDTERRAINTYPE);
  v.posing.StopPosing(true, false);

  // Water from x = 2000 to 2600; the far bank rises at x = 3400.
  for (i32 j = 0; j < 40; ++j)
    for (i32 i = 20; i < 27; ++i) v.terrain.SetHeight(i, j, -400);
  for (i32 j = 20; j < 40; ++j)
    for (i32 i = 27; i < 40; ++i) v.terrain.SetHeight(i, j, 4000);
  v.terrain.m_steepFrom = 40;
  entPrototypeData& bridge = v.prototypes.Add("Pont", entCLASS_BRIDGE, 1.f);
  bridge.minLinearLength = 500.f;
  bridge.maxLinearLength = 6000.f;
  bridge.linearCollisionWidth = 100.f;
  struct Case {
    const char* what;
    i32 first[2];
    i32 cursor[2];
    i32 error;  // -2: valid
  };
  constexpr i32 kValid = -2;
  const Case cases[] = {
      {"across the water", {160, 100}, {290, 100}, kValid},
      {"one end off the banks", {160, 100}, {120, 100}, entPOSERR_PLACEBRIDGEALONGRIVER},
      {"onto a high bank", {160, 300}, {290, 300}, entPOSERR_DELTAALTITUDETOOHIGH},
  };
  for (const Case& c : cases) {
    TryLine(v, entPOSE_BRIDGE, Prototypes::Of(bridge), c.first, c.cursor);
    EXPECT_EQ(v.posing.IsValid(), c.error == kValid) << c.what;
    if (c.error != kValid) {
      EXPECT_EQ(v.posing.GetError(), c.error) << c.what;
    }
  }
  v.posing.StopPosing(true, false);
}

// A building on a square's edge needs the right to stand there.
TEST(entPosingValidity, OnlySomeBuildingsStandOnASquare) {
  Validity v;
  simModuleRoadGraph roads;
  roads.AddRoad(kmPnt3<float>(0.f, 2000.f, 250.f), kmPnt3<float>(4000.f, 2000.f, 250.f), simROAD_PLAIN, nullptr);
  v.Start(*v.house);
  v.Move(100, 190);
  ASSERT_TRUE(v.posing.IsValid());
  v.posing.Work().roadLinkKind = PosingWork::kOnSquare;
  v.posing.CheckPlacement();
  EXPECT_EQ(v.posing.GetError(), entPOSERR_INVALIDPOSINGONSQUARE);
  v.house->canBeOnSquare = true;
  v.posing.CheckPlacement();
  EXPECT_TRUE(v.posing.IsValid());
  // Straight across a road the house is refused.
  v.house->canBeOnSquare = false;
  v.posing.Work().roadLinkKind = PosingWork::kNoRoad;
  v.posing.GetPlacingEntity()->SetLocalPosition(kmPnt3<float>(1000.f, 2000.f, 250.f));
  v.posing.CheckPlacement();
  EXPECT_EQ(v.posing.GetError(), entPOSERR_NOROOM);
  v.posing.StopPosing(true, false);
}

// A building beside a road slides along it until it touches the nearest
// building on its side within reach; beyond reach, or across the road, it
// stays where the cursor put it.
TEST(entPosingSnap, BuildingsSlideAgainstTheirNeighbourAlongTheRoad) {
  Validity v;
  simModuleRoadGraph roads;
  roads.AddRoad(kmPnt3<float>(0.f, 2000.f, 0.f), kmPnt3<float>(4000.f, 2000.f, 0.f), simROAD_PLAIN, nullptr);
  const f32 besideRoad = 2000.f - 150.f - roads.GetRoadType(simROAD_PLAIN)->roadWidth * 0.5f;
  auto* next = static_cast<entBuilding*>(v.Put("Forge", entCLASS_BUILDING, 2000.f, besideRoad));
  simRoadLink* link = nullptr;
  kmPnt3<float> at;
  roads.FindNearestRoad(link, at, kmPnt3<float>(2000.f, 1800.f, 0.f));
  ASSERT_NE(link, nullptr);
  link->AddEntity(next);
  next->RoadLink().state = entRoadLink::kBeside;
  next->RoadLink().link = link;
  next->RoadLink().point = kmPnt3<float>(2000.f, 2000.f, 0.f);
  v.Start(*v.house);
  struct Case {
    const char* what;
    i32 x, y;
    f32 atX;
  };
  // Snap_Building is 800: a gap of 200 or 700 closes, one of 900 stays.
  const Case cases[] = {{"a gap of 200 to the west", 150, 190, 1700.f},
                        {"a gap of 200 to the east", 250, 190, 2300.f},
                        {"a gap of 700", 100, 190, 1700.f},
                        {"a gap of 900", 80, 190, 800.f},
                        {"across the road", 150, 210, 1500.f}};
  for (const Case& c : cases) {
    v.Move(c.x, c.y);
    const kmMatrix4& m = v.posing.GetPlacingEntity()->GetSceneNode()->GetLocalMatrix();
    EXPECT_NEAR(m[12], c.atX, 1.f) << c.what;
  }
  v.posing.StopPosing(true, false);
}

// The ground the flat pick gives, except at pixel x 9998 (no number) and
// 9999 (far off any map).
bool WildGround(i32 x, i32 y, kmPnt3<float>& out) {
  if (x < 9998) return FlatGround(x, y, out);
  const f32 v = x == 9998 ? std::nanf("") : 1e30f;
  out = kmPnt3<float>(v, v * 0.5f, 0.f);
  return true;
}

// Cursors far off the map or not numbers: every line type is refused at
// once, with no search left running.
TEST(entPosingValidity, LinesToNowhereAreRefused) {
  Validity v;
  v.posing.SetGroundPick(WildGround);
  entPrototypeData& road = v.prototypes.Add("Chemin", entCLASS_ROAD, 1.f);
  entPrototypeData& wall = v.prototypes.Add("Mur", entCLASS_WALL_DEFENSE, 1.f);
  wall.maxLinearLength = 1e30f;
  wall.wallLength = 500.f;
  entPrototypeData& bridge = v.prototypes.Add("Pont", entCLASS_BRIDGE, 1.f);
  bridge.maxLinearLength = 1e30f;
  entPrototypeData& field = v.prototypes.Add("Champ", entCLASS_FIELD, 1.f);
  field.workerArea = 10.f;
  for (const i32 type : {entPOSE_ROAD, entPOSE_WALL, entPOSE_BRIDGE, entPOSE_FIELD}) {
    entPrototypeData& data = type == entPOSE_ROAD     ? road
                             : type == entPOSE_WALL   ? wall
                             : type == entPOSE_BRIDGE ? bridge
                                                      : field;
    for (const i32 wild : {9998, 9999}) {
      v.posing.StopPosing(true, false);
      v.posing.StartPosing(type, true);
      v.posing.SetPosingPrototype(Prototypes::Of(data));
      v.Click(50, 50);
      if (type == entPOSE_FIELD) v.Click(150, 50);
      v.Move(wild, 50);
      EXPECT_FALSE(v.posing.IsValid()) << type << " at pixel " << wild;
    }
  }
  v.posing.StopPosing(true, false);
}

// A border segment starts or ends on a border: the map's edge is one, and
// an end within reach goes onto it.
TEST(entPosingSnap, BordersJoinTheBordersThereAre) {
  Validity v;
  simTerritoryModule territories(nullptr);
  territories.SetMapFrame(40, 40, 100.f);
  territories.m_vReset();
  struct Case {
    const char* what;
    i32 first[2];
    i32 cursor[2];
    bool valid;
    f32 firstX;  // where the first end went
  };
  const Case cases[] = {{"from near the map's edge", {20, 100}, {150, 130}, true, 0.f},
                        {"between two free points", {100, 100}, {150, 130}, false, 1000.f}};
  for (const Case& c : cases) {
    v.posing.StopPosing(true, false);
    v.posing.StartPosing(entPOSE_BORDER, true);
    v.Move(c.first[0], c.first[1]);
    v.Click(c.first[0], c.first[1]);
    v.posing.SetError(entPOSERR_NOTENOUGHGOLD);
    v.Move(c.cursor[0], c.cursor[1]);
    EXPECT_EQ(v.posing.GetPoint(0).x, c.firstX) << c.what;
    EXPECT_EQ(v.posing.IsValid(), c.valid) << c.what;
    if (!c.valid) {
      EXPECT_EQ(v.posing.GetError(), entPOSERR_NONE) << c.what;
    }
  }
  // A valid segment joins the borders.
  v.posing.StopPosing(true, false);
  v.posing.StartPosing(entPOSE_BORDER, true);
  v.Move(20, 100);
  v.Click(20, 100);
  const size_t segments = territories.Segments().size();
  v.Click(150, 130);
  EXPECT_GT(territories.Segments().size(), segments);
  v.posing.StopPosing(true, false);
}

namespace {

// The entities of the manager of one class.
std::vector<entBase*> OfClass(World& world, u32 classId) {
  std::vector<entBase*> out;
  for (entBase* e : world.Manager().GetEntities())
    if (e->GetClassID() == classId) out.push_back(e);
  return out;
}

}  // namespace

// Walls: a click lays a run of elements between two towers, a road through
// it makes a gate, the next run starts on the tower just built, and a wall
// too short to stand leaves a tower alone.
TEST(entPosingChains, WallsBuildTowersElementsAndGates) {
  Validity v;
  entBuilder builder;  // the builder finds the towers and wall runs
  simModuleRoadGraph roads;
  entPrototypeData& gate = v.prototypes.Add("Porte", entCLASS_DOOR, 1.f);
  gate.constructionCost = 30.f;
  entPrototypeData& tower = v.prototypes.Add("Tour", entCLASS_TOWER, 100.f);
  Validity::Shape(tower);
  tower.constructionCost = 60.f;
  entPrototypeData& wall = v.prototypes.Add("Mur", entCLASS_WALL, 1.f);
  wall.constructionCost = 5.f;
  wall.minLinearLength = 1000.f;
  wall.maxLinearLength = 10000.f;
  wall.wallLength = 500.f;
  wall.linearCollisionWidth = 50.f;
  wall.slopeTolerance = 0.35f;
  wall.defenseDoor.AssignString("Porte");
  wall.defenseTower.AssignString("Tour");
  roads.AddRoad(kmPnt3<float>(1800.f, 500.f, 250.f), kmPnt3<float>(1800.f, 1500.f, 250.f), simROAD_PLAIN, nullptr);
  const size_t linksBefore = roads.GetLinks().size();

  v.posing.StartPosing(entPOSE_WALL, false);
  v.posing.SetPosingPrototype(Prototypes::Of(wall));
  EXPECT_EQ(v.posing.GetEndPrototype(), Prototypes::Of(tower));
  // 40 elements of the longest wall, and a tower at each end.
  EXPECT_EQ(v.posing.GetWork().previewObjects.size(), 22u);
  v.Move(50, 100);
  v.Click(50, 100);
  v.Move(250, 100);
  ASSERT_TRUE(v.posing.IsValid()) << v.posing.GetError();
  EXPECT_EQ(v.posing.GetWork().chainCount, 4u);
  // Two towers, four elements and the gate's own price.
  EXPECT_EQ(v.posing.GetWork().cost, 2 * 60.f + 4 * 5.f + 30.f);
  const f32 gold = v.city.treasury.GetGold();
  v.Click(250, 100);
  EXPECT_EQ(v.city.treasury.GetGold(), gold - 170.f);
  const auto runs = OfClass(v.world, entCLASS_WALL_DEFENSE);
  ASSERT_EQ(runs.size(), 1u);
  const auto* run = static_cast<const entWallDefense*>(runs[0]);
  ASSERT_EQ(run->GetElements().size(), 4u);
  EXPECT_EQ(run->GetElements()[2]->GetClassID(), static_cast<u32>(entCLASS_DOOR));
  EXPECT_EQ(run->GetElements()[1]->GetClassID(), static_cast<u32>(entCLASS_WALL));
  EXPECT_EQ(run->GetTowers().size(), 2u);
  EXPECT_EQ(OfClass(v.world, entCLASS_TOWER).size(), 2u);
  // The road is cut where the wall stands.
  EXPECT_GT(roads.GetLinks().size(), linksBefore);

  // The wall goes on from the tower at its end: one new tower only.
  ASSERT_EQ(v.posing.GetPointCount(), 1u);
  EXPECT_EQ(v.posing.GetPoint(0).x, 2500.f);
  v.Move(250, 300);
  ASSERT_TRUE(v.posing.IsValid()) << v.posing.GetError();
  v.Click(250, 300);
  EXPECT_EQ(OfClass(v.world, entCLASS_WALL_DEFENSE).size(), 2u);
  EXPECT_EQ(OfClass(v.world, entCLASS_TOWER).size(), 3u);

  // Shorter than its minimum the wall collapses onto its first point: one
  // tower, no run.
  v.posing.StopPosing(true, false);
  v.posing.StartPosing(entPOSE_WALL, true);
  v.posing.SetPosingPrototype(Prototypes::Of(wall));
  v.Move(100, 200);
  v.Click(100, 200);
  v.Move(105, 200);
  ASSERT_TRUE(v.posing.IsValid()) << v.posing.GetError();
  v.Click(105, 200);
  EXPECT_EQ(OfClass(v.world, entCLASS_WALL_DEFENSE).size(), 2u);
  EXPECT_EQ(OfClass(v.world, entCLASS_TOWER).size(), 4u);
  v.posing.StopPosing(true, false);
  EXPECT_TRUE(v.posing.GetWork().previewObjects.empty());
}

// Bridges: priced and built element by element with their end pieces, their
// deck joins the road graph, and a bridge without end pieces still builds.
TEST(entPosingChains, BridgesAndFordsAreBuilt) {
  Validity v;
  simModuleRoadGraph roads;
  // Water from x = 2000 to 2600, gentle banks.
  for (i32 j = 0; j < 40; ++j)
    for (i32 i = 20; i < 27; ++i) v.terrain.SetHeight(i, j, -400);
  v.terrain.m_steepFrom = 40;
  entPrototypeData& bridge = v.prototypes.Add("Pont", entCLASS_BRIDGE, 1.f);
  bridge.constructionCost = 10.f;
  bridge.minLinearLength = 500.f;
  bridge.maxLinearLength = 6000.f;
  bridge.linearCollisionWidth = 100.f;
  bridge.wallLength = 500.f;
  entPrototypeData& ends = v.prototypes.Add("begin_Pont", entCLASS_BRIDGE, 1.f);
  ends.constructionCost = 40.f;
  // The same bridge without end pieces of its own.
  entPrototypeData& plain = v.prototypes.Add("Passerelle", entCLASS_BRIDGE, 1.f);
  const std::string plainName = plain.name.GetText();
  plain = bridge;
  plain.name.Assign(plainName.c_str());

  struct Case {
    const char* what;
    bool withEnds;
  };
  for (const Case& c : {Case{"with its end pieces", true}, Case{"without", false}}) {
    const entPrototypeData& placed = c.withEnds ? bridge : plain;
    v.posing.StopPosing(true, false);
    v.posing.StartPosing(entPOSE_BRIDGE, false);
    v.posing.SetPosingPrototype(Prototypes::Of(placed));
    EXPECT_EQ(v.posing.GetEndPrototype() != nullptr, c.withEnds) << c.what;
    const i32 y = c.withEnds ? 100 : 300;
    v.Move(160, y);
    v.Click(160, y);
    v.Move(290, y);
    ASSERT_TRUE(v.posing.IsValid()) << c.what << " " << v.posing.GetError();
    const kmPnt3<float> a = v.posing.GetPoint(0), b = v.posing.GetCursor();
    const u32 n = static_cast<u32>(std::hypot(b.x - a.x, b.y - a.y) / 500.f + 0.5f);
    EXPECT_EQ(v.posing.GetWork().chainCount, n) << c.what;
    const f32 end = c.withEnds ? 40.f : 10.f;
    EXPECT_EQ(v.posing.GetWork().cost, 2.f * end + static_cast<f32>(n - 2) * 10.f) << c.what;
    const size_t before = OfClass(v.world, entCLASS_BRIDGE).size();
    v.Click(290, y);
    const auto made = OfClass(v.world, entCLASS_BRIDGE);
    ASSERT_EQ(made.size(), before + 1) << c.what;
    const auto* built = static_cast<const entGroup*>(made.back());
    EXPECT_EQ(built->GetMemberCount(), n) << c.what;
    EXPECT_EQ(built->GetMemberPrototype(0), c.withEnds ? Prototypes::Of(ends) : Prototypes::Of(placed)) << c.what;
    EXPECT_EQ(built->GetMemberPrototype(1), Prototypes::Of(placed)) << c.what;
    // The deck: two ramps of plain road and three links of deck road.
    u32 ramps = 0, deck = 0;
    for (const auto& link : roads.GetLinks()) {
      if (link->owner != made.back()) continue;
      ramps += link->type == simROAD_PLAIN;
      deck += link->type == simROAD_DECK;
    }
    EXPECT_EQ(ramps, 2u) << c.what;
    EXPECT_EQ(deck, 3u) << c.what;
    EXPECT_EQ(v.posing.GetPointCount(), 0u) << c.what;
  }

  // A ford is one entity over the river; its bed is levelled under water.
  entPrototypeData& ford = v.prototypes.Add("Gue", entCLASS_WATER_FORD, 1.f);
  ford.linearCollisionWidth = 200.f;
  v.posing.StopPosing(true, false);
  v.posing.StartPosing(entPOSE_FORD, true);
  v.posing.SetPosingPrototype(Prototypes::Of(ford));
  v.Move(150, 200);
  v.Click(150, 200);
  v.Move(280, 200);
  ASSERT_TRUE(v.posing.IsValid());
  v.Click(280, 200);
  const auto fords = OfClass(v.world, entCLASS_WATER_FORD);
  ASSERT_EQ(fords.size(), 1u);
  const f32* segment = static_cast<const entWaterFord*>(fords[0])->GetSegment();
  EXPECT_EQ(segment[0], 1500.f);
  EXPECT_EQ(segment[3], 2800.f);
  EXPECT_LT(v.terrain.Height(17, 20), 1000);
  EXPECT_EQ(v.posing.GetPointCount(), 0u);
  v.posing.StopPosing(true, false);
}

// The territories refuse a building: a brigand camp near it (the general
// kept for the preview), the AI's land by its kind, a blocked cell.
TEST(entPosingValidity, TerritoriesRefuseWithTheirErrors) {
  Validity v;
  simTerritoryModule territories(nullptr);
  territories.SetMapFrame(40, 40, 100.f);
  territories.m_vReset();
  static const int general = 0;
  bool brigand = false;
  i32 aiKind = -1;
  entPosingServices& s = entPosingServices::Get();
  s.brigandCampNear.Set(&TestSupport::kServiceOwner,
                        [&](const kmPnt2<float>*, u32) -> const void* { return brigand ? &general : nullptr; });
  s.aiTerritoryKind.Set(&TestSupport::kServiceOwner, [&](const kmPnt2<float>*, u32, bool) { return aiKind; });
  struct Case {
    const char* what;
    bool brigand;
    i32 aiKind;
    i32 error;
  };
  const Case cases[] = {{"free land", false, -1, entPOSERR_NONE},
                        {"a brigand camp near", true, -1, entPOSERR_NEARBRIGANDCAMP},
                        {"an enemy's land", false, 0, entPOSERR_NOCIVILINENEMYTERRITORY},
                        {"brigand land", false, 1, entPOSERR_BRIGAND},
                        {"land to attack only", false, 2, entPOSERR_ONLYATTACKHERE}};
  for (const Case& c : cases) {
    brigand = c.brigand;
    aiKind = c.aiKind;
    v.Start(*v.house);
    v.Move(100, 100);
    EXPECT_EQ(v.posing.IsValid(), c.error == entPOSERR_NONE) << c.what;
    if (c.error != entPOSERR_NONE) {
      EXPECT_EQ(v.posing.GetError(), c.error) << c.what;
    }
    EXPECT_EQ(v.posing.GetWork().testWord, c.brigand ? &general : nullptr) << c.what;
  }
  brigand = false;
  aiKind = -1;
  ASSERT_NE(territories.GetCellAt(1000.f, 1000.f), nullptr);
  territories.GetCellAt(1000.f, 1000.f)->blocked = 1;
  v.Move(100, 100);
  EXPECT_FALSE(v.posing.IsValid());
  EXPECT_EQ(v.posing.GetError(), entPOSERR_TERRITORYCELLBLOCKED);
  v.posing.StopPosing(true, false);
}

namespace {

// The area the triangles cover seen from above.
f32 AreaOf(const std::vector<kmPnt3<float>>& triangles) {
  f32 area = 0.f;
  for (size_t k = 0; k + 2 < triangles.size(); k += 3) {
    const kmPnt3<float>&a = triangles[k], &b = triangles[k + 1], &c = triangles[k + 2];
    area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) * 0.5f;
  }
  return area;
}

}  // namespace

// The preview's ground shapes cover what they show, whatever their shape,
// and follow the terrain; ribbons are cut into pieces and fade along.
TEST(entPosingRender, DecalsAndRibbonsCoverTheirShapes) {
  GridTerrain terrain(40, 1000, 0);
  std::vector<kmPnt3<float>> triangles;
  // An L of 7 cells' worth, not convex, its closing point repeated.
  const std::vector<kmPnt2<float>> ell = {{1000.f, 1000.f}, {1300.f, 1000.f}, {1300.f, 1100.f}, {1100.f, 1100.f},
                                          {1100.f, 1400.f}, {1000.f, 1400.f}, {1000.f, 1000.f}};
  entPosingRender::AppendPolygonDecal(ell, terrain, triangles);
  EXPECT_NEAR(AreaOf(triangles), 30000.f + 30000.f, 1.f);
  for (const kmPnt3<float>& p : triangles) ASSERT_EQ(p.z, 250.f);
  // A turned strip half off the map keeps the part on it.
  triangles.clear();
  FootprintRect strip;
  strip.SetFromSegment(kmPnt2<float>(-500.f, 1000.f), kmPnt2<float>(500.f, 1000.f), 0.f, 50.f);
  entPosingRender::AppendFootprintDecal(strip, terrain, triangles);
  EXPECT_NEAR(AreaOf(triangles), 500.f * 100.f, 1.f);

  std::vector<entPosingRibbonVertex> ribbon;
  struct Case {
    const char* what;
    f32 length;
    u32 pieces;
  };
  for (const Case& c : {Case{"short", 100.f, 1}, Case{"long", 1000.f, 3}}) {
    ribbon.clear();
    entPosingRender::AppendRibbon(ribbon, kmPnt3<float>(1000.f, 1000.f, 0.f),
                                  kmPnt3<float>(1000.f + c.length, 1000.f, 0.f), 35.f, 0xFF00FF00u, 0x0000FF00u,
                                  &terrain, 300.f);
    ASSERT_EQ(ribbon.size(), 6u * c.pieces) << c.what;
    EXPECT_EQ(ribbon.front().colour, 0xFF00FF00u) << c.what;
    EXPECT_EQ(ribbon.back().colour, 0x0000FF00u) << c.what;
    for (const entPosingRibbonVertex& v : ribbon) {
      ASSERT_EQ(v.z, 280.f) << c.what;
      ASSERT_EQ(std::fabs(v.y - 1000.f), 35.f) << c.what;
    }
  }
  ribbon.clear();
  entPosingRender::AppendRibbon(ribbon, kmPnt3<float>(1.f, 1.f, 0.f), kmPnt3<float>(1.f, 1.f, 0.f), 35.f, 0u, 0u,
                                &terrain, 300.f);
  EXPECT_TRUE(ribbon.empty());
}

// A building's influence circles: pieces of about 350 units, none under a
// radius of 350 / 2 pi, every point kept on the map; a building shows its
// second circle only when its radius is above 0, and only while valid.
TEST(entPosingRender, InfluenceCirclesKeepToTheMap) {
  GridTerrain terrain(40, 1000, 0);
  struct Case {
    const char* what;
    f32 x, radius;
    size_t pieces;
    f32 leftmost;  // of the circle's middle line
  };
  const Case cases[] = {{"too small to show", 2000.f, 50.f, 0, 0.f},
                        {"in the map", 2000.f, 1000.f, 17, 1000.f},
                        {"at the map's edge", 0.f, 1000.f, 17, 0.f}};
  for (const Case& c : cases) {
    std::vector<entPosingRibbonVertex> ribbon;
    entPosingRender::AppendInfluenceCircle(ribbon, kmPnt3<float>(c.x, 2000.f, 0.f), c.radius, 0xFF0000FFu, terrain);
    ASSERT_EQ(ribbon.size(), 6u * c.pieces) << c.what;
    f32 leftmost = 1e9f;
    // The middle line runs between the two sides of each piece's start.
    for (size_t k = 0; k < ribbon.size(); k += 6) {
      const f32 middle = 0.5f * (ribbon[k].x + ribbon[k + 2].x);
      leftmost = std::min(leftmost, middle);
      EXPECT_LE(std::hypot(middle - c.x, 0.5f * (ribbon[k].y + ribbon[k + 2].y) - 2000.f), c.radius + 0.5f) << c.what;
    }
    // Seventeen points miss the circle's leftmost by r (1 - cos(pi / 17)).
    if (c.pieces > 0) {
      EXPECT_NEAR(leftmost, c.leftmost, 20.f) << c.what;
    }
  }

  Validity v;
  v.house->influenceType = 1;
  v.house->influenceRange = 1000.f;
  for (const f32 second : {0.f, 500.f}) {
    v.house->influenceRange2 = second;
    v.Start(*v.house);
    v.Move(200, 100);
    ASSERT_TRUE(v.posing.IsValid()) << v.posing.GetError();
    v.posing.BuildPreview();
    // The second circle: 8 pieces of about 380.
    EXPECT_EQ(v.posing.GetRender().GetRibbons().size(), 6u * (17u + (second > 0.f ? 8u : 0u))) << second;
  }
  v.Move(150, 375);
  ASSERT_FALSE(v.posing.IsValid());
  v.posing.BuildPreview();
  EXPECT_TRUE(v.posing.GetRender().GetRibbons().empty()) << "a refused spot shows no influence";
  v.posing.StopPosing(true, false);
}

// What each placement shows on the ground: a field its polygon and outline,
// a wall its strip and end pieces, a border its segment.
TEST(entPosingRender, PlacementsBuildTheirPreview) {
  Validity v;
  entPrototypeData& field = v.prototypes.Add("Champ", entCLASS_FIELD, 1.f);
  field.workerArea = 10.f;
  field.maxWorker = 50;
  v.posing.StartPosing(entPOSE_FIELD, true);
  v.posing.SetPosingPrototype(Prototypes::Of(field));
  for (const auto& p : {std::array<i32, 2>{50, 50}, std::array<i32, 2>{110, 50}, std::array<i32, 2>{110, 110}}) {
    v.Move(p[0], p[1]);
    v.Click(p[0], p[1]);
  }
  v.Move(50, 110);
  v.posing.BuildPreview();
  EXPECT_NEAR(AreaOf(v.posing.GetRender().GetTriangles()), 600.f * 600.f, 1.f);
  // Four edges and the closing one, each cut into two pieces of 300.
  EXPECT_EQ(v.posing.GetRender().GetRibbons().size(), 4u * 2u * 6u);
  EXPECT_EQ(v.posing.GetRender().GetRibbons().back().colour, 0x643296FFu);

  entPrototypeData& tower = v.prototypes.Add("Tour", entCLASS_TOWER, 100.f);
  Validity::Shape(tower);
  entPrototypeData& wall = v.prototypes.Add("Mur", entCLASS_WALL, 1.f);
  wall.minLinearLength = 100.f;
  wall.wallLength = 500.f;
  wall.linearCollisionWidth = 50.f;
  wall.slopeTolerance = 0.35f;
  wall.defenseTower.AssignString("Tour");
  const i32 first[2] = {50, 100}, cursor[2] = {250, 100};
  TryLine(v, entPOSE_WALL, Prototypes::Of(wall), first, cursor);
  ASSERT_TRUE(v.posing.IsValid()) << v.posing.GetError();
  v.posing.BuildPreview();
  EXPECT_NEAR(AreaOf(v.posing.GetRender().GetTriangles()), 2000.f * 100.f + 2.f * 300.f * 300.f, 1.f);

  v.posing.StopPosing(true, false);
  v.posing.StartPosing(entPOSE_BORDER, true);
  v.Move(50, 50);
  v.Click(50, 50);
  v.Move(80, 50);
  v.posing.BuildPreview();
  EXPECT_TRUE(v.posing.GetRender().GetTriangles().empty());
  EXPECT_EQ(v.posing.GetRender().GetRibbons().size(), 6u);
  v.posing.StopPosing(true, false);
  v.posing.BuildPreview();
  EXPECT_TRUE(v.posing.GetRender().GetRibbons().empty());
}

// A building whose influence follows the roads reaches the links within its
// range less the length of its way to the road, and shows them with that
// way; a link end no other reached link shares fades out.
TEST(entPosingRender, RoadInfluenceReachesAlongTheRoads) {
  Validity v;
  simModuleRoadGraph roads;
  for (const auto& [from, to] : {std::pair{0.f, 1500.f}, std::pair{1500.f, 2500.f}, std::pair{2500.f, 3900.f}})
    roads.AddRoad(kmPnt3<float>(from, 2000.f, 0.f), kmPnt3<float>(to, 2000.f, 0.f), simROAD_PLAIN, nullptr);
  entPosingServices::Get().findPathToRoad.Set(&TestSupport::kServiceOwner,
                                              [](const kmPnt3<float>& from, std::vector<kmPnt3<float>>& path) {
                                                path = {from, kmPnt3<float>(from.x, 2000.f, from.z)};
                                                return true;
                                              });
  v.house->influenceType = proINFLUENCE_BY_ROAD;
  v.house->influenceColor = 0xFF3366CCu;
  v.house->maxDistanceToRoads = 5000.f;  // so the way is measured
  struct Case {
    f32 range;
    size_t reached;
  };
  // The way from the door (150 before the centre) is 1000 long; the road
  // meets it 1000 from x = 0, 500 from each end of the first link's
  // neighbour and 1500 from the third link.
  const Case cases[] = {{900.f, 0}, {2400.f, 2}, {3000.f, 3}};
  for (const Case& c : cases) {
    v.house->influenceRange = c.range;
    v.Start(*v.house);
    v.Move(100, 85);
    ASSERT_TRUE(v.posing.IsValid()) << v.posing.GetError();
    EXPECT_EQ(v.posing.GetReachedRoadLinks().size(), c.reached) << c.range;
  }
  v.house->influenceRange = 2400.f;
  v.Start(*v.house);
  v.Move(100, 85);
  v.posing.BuildPreview();
  const std::vector<entPosingRibbonVertex>& ribbons = v.posing.GetRender().GetRibbons();
  // Both links and the way, in pieces of 300: 5 + 3 + 3, six corners each.
  ASSERT_EQ(ribbons.size(), (5u + 3u + 3u) * 6u);
  EXPECT_EQ(ribbons.front().colour, 0x003366CCu) << "the road's end at x = 0 fades";
  EXPECT_EQ(ribbons.back().colour, 0xFF3366CCu);
  v.posing.StopPosing(true, false);
}

// A paid price floats for its lifetime; nothing is shown for nothing; the
// error message fades in and is cut at once.
TEST(entPosingRender, FloatingPricesAndTheErrorFade) {
  Placing p;
  INI_OF(ini, "[POSING_RENDER]\nDisplay_Cost_Time=1.5\n");
  p.posing.SF_PosingIgnite(&ini);
  p.posing.StartPosing(entPOSE_ENTITY, false);
  p.posing.SetPosingPrototype(p.House());
  p.Move(100, 100);
  p.Click(100, 100);
  entPosingRender& render = p.posing.GetRender();
  ASSERT_EQ(render.GetFloatingPrices().size(), 1u);
  EXPECT_EQ(render.GetFloatingPrices()[0].amount, 50.f);
  EXPECT_EQ(render.GetFloatingPrices()[0].where.z, 2000.f);
  render.AddFloatingPrice(0.f, kmPnt3<float>());
  render.AddFloatingPrice(-3.f, kmPnt3<float>());
  EXPECT_EQ(render.GetFloatingPrices().size(), 1u);
  render.AgePrices(1.5f, 1.5f);
  EXPECT_EQ(render.GetFloatingPrices().size(), 1u);
  render.AgePrices(0.01f, 1.5f);
  EXPECT_TRUE(render.GetFloatingPrices().empty());
  p.posing.StopPosing(true, false);

  EXPECT_NEAR(render.AdvanceErrorFade(0.15f, true), 0.5f, 1e-6f);
  EXPECT_NEAR(render.AdvanceErrorFade(1.f, true), 1.f, 1e-6f);
  EXPECT_EQ(render.AdvanceErrorFade(0.1f, false), 0.f);
  EXPECT_NEAR(render.AdvanceErrorFade(0.03f, true), 0.1f, 1e-6f);
}

namespace {

// The placement effects on an adapter with or without pixel shaders: the
// technique each takes, and the colour the decal gets for a refused spot.
class PosingEffects : public kgEngineFixture {
 protected:
  void StartWith(bool shaders) {
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
      type.caps.PixelShaderVersion = shaders ? D3DPS_VERSION(1, 1) : 0;
      type.caps.VertexShaderVersion = shaders ? D3DVS_VERSION(1, 1) : 0;
    }
    ASSERT_TRUE(Start());
    for (const char* fx : {"Posing.fx", "PosingInfluence.fx"})
      TestSupport::WriteFile(fx, TestSupport::ReadFile(std::string(WENDREL_SAMPLE_DATA "/FxCode/Shaders/") + fx));
  }
  // The effects live and die while the device does.
  void TestEffects(bool shaders);
};

TEST_F(PosingEffects, TechniquesAndTheRefusedColour) {
  for (const bool shaders : {false, true}) {
    StartWith(shaders);
    TestEffects(shaders);
    m_engine->End3D();
  }
}

void PosingEffects::TestEffects(bool shaders) {
  {
    shdFXPosing decal(m_engine->GetStateCache());
    ASSERT_TRUE(decal.Init("Posing.fx")) << shaders;
    ASSERT_NE(decal.GetEffect(), nullptr);
    EXPECT_EQ(decal.GetTechnique(), decal.GetEffect()->GetTechniqueByName(shaders ? "t0" : "t1")) << shaders;
    EXPECT_EQ(decal.GetRepeatWidth(), 1u);
    shdFXPosingInfluence influence(m_engine->GetStateCache());
    ASSERT_TRUE(influence.Init("PosingInfluence.fx", "nowhere.tga")) << shaders;
    EXPECT_EQ(influence.GetTechnique(), influence.GetEffect()->GetTechniqueByName(shaders ? "t0" : "t1"));
    EXPECT_EQ(influence.GetTexture(), nullptr);

    // No placement runs: the spot counts as refused, red at 0.8, alpha 0.7.
    ASSERT_EQ(entPosing::GetInstance(), nullptr);
    decal.SetStandardParameters(0);
    if (shaders) {
      f32 colour[4] = {}, wave[4] = {}, scale[4] = {};
      decal.GetEffect()->GetVector("PosingColor", reinterpret_cast<D3DXVECTOR4*>(colour));
      decal.GetEffect()->GetVector("Wave", reinterpret_cast<D3DXVECTOR4*>(wave));
      decal.GetEffect()->GetVector("UVScale", reinterpret_cast<D3DXVECTOR4*>(scale));
      EXPECT_FLOAT_EQ(colour[0], 1.f);
      EXPECT_FLOAT_EQ(colour[1], 0.2f);
      EXPECT_FLOAT_EQ(colour[3], 0.7f);
      EXPECT_FLOAT_EQ(wave[0], 0.8f);
      EXPECT_FLOAT_EQ(scale[0], 0.00125f);
    } else {
      // 0.7 x 255, 0.8 x 255, 0.16 x 255, rounded.
      EXPECT_EQ(decal.GetPass(0)->GetStateSet().GetRenderState(D3DRS_TEXTUREFACTOR), 0xB3CC2929u);
    }
  }
}

}  // namespace

// A turn with Shift ends at the first plain move, which puts the system
// pointer back over the turned entity where the camera shows it: the ray
// through the pointer meets the ground under the entity.
class PosingPointer : public kgEngineFixture {};

TEST_F(PosingPointer, TheMoveAfterATurnPutsThePointerOverTheEntity) {
  kgFakeClock clock;
  genGeneralController general;
  general.m_vIgnite("");
  ASSERT_TRUE(Start());
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  genCameraNode* node = cameras ? cameras->GetCurrentCamera() : nullptr;
  ASSERT_NE(node, nullptr);
  kgCamera& camera = node->GetEngineCamera();
  camera.m_up = kmPnt3<f32>(0.f, 1.f, 0.f);
  camera.m_aspect = static_cast<f32>(kClientWidth) / kClientHeight;
  camera.m_near = 100.f;
  camera.m_far = 100000.f;
  node->SetPosition(kmPnt3<f32>(5000.f, 5000.f, 20000.f), 1);
  node->SetTarget(kmPnt3<f32>(5000.f, 5000.f, 0.f), 1);
  node->ApplyToEngineCamera();

  Placing p;
  p.posing.StartPosing(entPOSE_ENTITY, true);
  p.posing.SetPosingPrototype(p.House());
  p.Move(300, 400);  // the entity at (3000, 4000)
  POINT before{};
  GetCursorPos(&before);
  p.Move(320, 400, true);
  POINT still{};
  GetCursorPos(&still);
  EXPECT_EQ(still.x, before.x) << "a turn leaves the pointer alone";
  EXPECT_EQ(still.y, before.y);
  p.Move(700, 100);
  EXPECT_FALSE(p.posing.IsRotating());
  POINT pointer{};
  ASSERT_TRUE(GetCursorPos(&pointer));
  ASSERT_TRUE(ScreenToClient(m_engine->GetWindow(), &pointer));
  const f32 pixel[2] = {static_cast<f32>(pointer.x), static_cast<f32>(pointer.y)};
  const f32 viewport[4] = {0.f, 0.f, static_cast<f32>(kClientWidth), static_cast<f32>(kClientHeight)};
  kgRay ray;
  node->ScreenToRay(ray, pixel, viewport);
  ASSERT_LT(ray.m_direction.z, 0.f);
  const f32 t = -ray.m_origin.z / ray.m_direction.z;
  // A pixel of this view is some 30 units on the ground.
  EXPECT_NEAR(ray.m_origin.x + t * ray.m_direction.x, 3000.f, 60.f);
  EXPECT_NEAR(ray.m_origin.y + t * ray.m_direction.y, 4000.f, 60.f);
}

// Troop orders: the flag goes onto a tower near the cursor; on open ground a
// camp must fit, and any building there, even a ruin, refuses it.
TEST(entPosingTroops, OrdersGoOntoDefencesOrCampOnOpenGround) {
  Validity v;
  entBuilder builder;
  entPrototypeData& camp = v.prototypes.Add("Soldiers_Barrack", entCLASS_SOLDIER, 1.f);
  Validity::Shape(camp);
  entBase* tower = v.Put("Tour", entCLASS_TOWER, 1000.f, 1000.f);
  entBase* ruin = v.Put("Chaumiere", entCLASS_STANDING, 2500.f, 1000.f);
  ASSERT_TRUE(ruin->SetLOD(entSTATE_RUINED, true));
  entBase* flag = entCreateEntity(entCLASS_BASE);
  flag->EnsureSceneNode();
  v.posing.StartPosing(entPOSE_TROOP_ORDER, true);
  v.posing.SetOrderFlag(flag);
  bool brigand = false;
  static const int general = 0;
  entPosingServices::Get().brigandCampNear.Set(
      &TestSupport::kServiceOwner,
      [&](const kmPnt2<float>*, u32) -> const void* { return brigand ? &general : nullptr; });
  struct Case {
    const char* what;
    i32 x, y;
    bool brigand;
    i32 error;  // -2: valid
    f32 flagX;
  };
  constexpr i32 kValid = -2;
  const Case cases[] = {{"near the tower", 105, 95, false, kValid, 1000.f},
                        {"open ground", 250, 250, false, kValid, 2500.f},
                        {"on the ruin", 250, 100, false, entPOSERR_TROOPS, 2500.f},
                        {"near a brigand camp", 250, 250, true, entPOSERR_NEARBRIGANDCAMP, 2500.f}};
  for (const Case& c : cases) {
    brigand = c.brigand;
    v.Move(c.x, c.y);
    EXPECT_EQ(v.posing.IsValid(), c.error == kValid) << c.what;
    if (c.error != kValid) {
      EXPECT_EQ(v.posing.GetError(), c.error) << c.what;
    }
    EXPECT_EQ(Placing::Where(flag).x, c.flagX) << c.what;
  }
  v.posing.StopPosing(true, false);
  KR_DELETE(flag);
  (void)tower;
}

// The click of a troop order: the troops that can walk there go into the
// defence or camp on open ground and leave the mouse, and the last of them
// ends the placement; troops that cannot get there stay under the mouse
// and a red cross shows where they were sent.
TEST(entPosingTroops, ClicksOrderTheTroopsThatCanGetThere) {
  Validity v;
  entBuilder builder;
  Validity::Shape(v.prototypes.Add("Soldiers_Barrack", entCLASS_SOLDIER, 1.f));
  v.prototypes.Add("soldiers_barrackghost", entCLASS_TOWER, 1.f).waitingTower = true;
  entBase* tower = v.Put("Tour", entCLASS_TOWER, 1000.f, 1000.f);
  // Room in the tower for the troops of two orders of five.
  const_cast<entPrototypeData*>(tower->GetPrototypeData())->soldiersMaxShoot = 10;
  entBase* flag = entCreateEntity(entCLASS_BASE);
  flag->EnsureSceneNode();
  TroopsPackageManager troops;
  std::vector<std::unique_ptr<proPuppetIA>> units;
  std::vector<entTroopOrder> orders;
  std::vector<kmPnt3<float>> crosses;
  entTroopHooks::Get().addTask.Set(&TestSupport::kServiceOwner, [&](const entTroopOrder& order) {
    orders.push_back(order);
    return true;
  });
  entPosingServices& services = entPosingServices::Get();
  services.showIcon.Set(&TestSupport::kServiceOwner,
                        [&](const char* model, const kmPnt3<float>& at, u32 colour, f32 scale, f32) {
                          EXPECT_STREQ(model, "Forbidden_Cross_V1.sg");
                          EXPECT_EQ(colour, 0xFFFF0000u);
                          EXPECT_EQ(scale, 1.5f);
                          crosses.push_back(at);
                        });
  // Troops standing west of x = 0 find no way anywhere.
  services.troopsCanReach.Set(&TestSupport::kServiceOwner,
                              [](const kmPnt3<float>& from, const kmPnt3<float>&) { return from.x >= 0.f; });
  struct Case {
    const char* what;
    i32 x, y;
    std::vector<f32> troopsAt;
    size_t ordered, left;
    bool intoTower;
    bool player = true;
  };
  // An enemy troop's order ends there: no new enemy troop comes under the
  // mouse.
  const Case cases[] = {{"open ground, every troop gets there", 250, 250, {100.f, 200.f}, 2, 0, false},
                        {"open ground, one troop cannot", 250, 250, {200.f, -100.f}, 1, 1, false},
                        {"into the tower", 105, 95, {100.f}, 1, 0, true},
                        {"an enemy troop", 250, 250, {100.f}, 1, 0, false, false},
                        {"the tower out of reach", 105, 95, {-100.f}, 0, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orders.clear();
    crosses.clear();
    for (f32 x : c.troopsAt) {
      TroopsPackage* troop = TroopsPackage::Create("BOWMAN");
      for (int i = 0; i < 5; ++i) {
        units.push_back(std::make_unique<proPuppetIA>());
        troop->AddUnit(units.back().get(), false);
      }
      troop->SetPlayer(c.player);
      troop->RefreshChief(false);
      troop->SetPosition(kmPnt3<float>(x, 0.f, 0.f));
      troops.BeginPlacement(troop, nullptr, 5, false);
    }
    ASSERT_EQ(v.posing.GetType(), entPOSE_TROOP_ORDER) << "taking troops starts the order";
    v.posing.SetOrderFlag(flag);
    v.Move(c.x, c.y);
    ASSERT_TRUE(v.posing.IsValid()) << v.posing.GetError();
    const kmPnt3<float> sent = v.posing.GetCursor();
    const size_t packages = troops.GetPackages().size();
    v.Click(c.x, c.y);
    EXPECT_EQ(orders.size(), c.ordered);
    EXPECT_EQ(troops.GetPackages().size(), packages) << "no troop is made by the order";
    for (const entTroopOrder& order : orders) {
      if (c.intoTower) {
        EXPECT_EQ(order.target, tower);
      } else {
        EXPECT_EQ(order.to.x, sent.x);
        EXPECT_TRUE(order.buildBarracks) << "a camp is built on open ground";
      }
    }
    EXPECT_EQ(troops.GetPlacements().size(), c.left);
    EXPECT_EQ(v.posing.GetType(), c.left > 0 ? entPOSE_TROOP_ORDER : entPOSE_NONE);
    ASSERT_EQ(crosses.size(), c.left > 0 ? 1u : 0u);
    if (!crosses.empty()) {
      EXPECT_EQ(crosses[0].z, sent.z + 20.f);
    }
    // A right click gives the troops left back and ends the order.
    v.posing.CancelStep();
    EXPECT_TRUE(troops.GetPlacements().empty());
    EXPECT_EQ(v.posing.GetType(), entPOSE_NONE);
  }
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
  KR_DELETE(flag);
}

// A barracks ghost takes troops of its kind up to 25 in all: with 5 waiting
// an order of 20 goes into it; with 6 waiting the snap is dropped and the
// order camps on the open ground under the cursor.
TEST(entPosingTroops, ABarrackGhostTakesTroopsUpToTwentyFive) {
  Validity v;
  entBuilder builder;
  Validity::Shape(v.prototypes.Add("Soldiers_Barrack", entCLASS_SOLDIER, 1.f));
  v.prototypes.Add("BowmanTroops", entCLASS_ENEMY, 1.f);
  auto* ghost = static_cast<entWall*>(entCreateEntity(entCLASS_TOWER));
  ghost->SetPrototype(Prototypes::Of(v.prototypes.Add("soldiers_barrackghost", entCLASS_TOWER, 1.f)), false);
  ghost->EnsureSceneNode();
  ghost->SetLocalPosition(kmPnt3<float>(1000.f, 1000.f, 250.f));
  v.world.Manager().AddBarrackGhost(ghost);
  ghost->SetWaitingTroopKind(TROOPS_KIND_FOOT);
  ghost->AddExpectedUnits(5);
  entBase* flag = entCreateEntity(entCLASS_BASE);
  flag->EnsureSceneNode();
  TroopsPackageManager troops;
  for (const bool joins : {true, false}) {
    SCOPED_TRACE(joins ? "5 waiting" : "6 waiting");
    if (!joins) ghost->AddExpectedUnits(1);
    troops.BeginPlacement(TroopsPackage::Create("BOWMAN"), nullptr, 20, true);
    ASSERT_EQ(v.posing.GetType(), entPOSE_TROOP_ORDER);
    v.posing.SetOrderFlag(flag);
    v.Move(105, 95);  // (1050, 950): within reach of the ghost
    EXPECT_EQ(v.posing.GetCursor().x, joins ? 1000.f : 1050.f);
    EXPECT_EQ(v.posing.GetCursor().y, joins ? 1000.f : 950.f);
    v.posing.CancelStep();
    EXPECT_EQ(v.posing.GetType(), entPOSE_NONE);
  }
  v.world.Manager().RemoveEntity(ghost);
  v.world.Manager().ProcessDeletionQueue();
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
  KR_DELETE(flag);
}

// A spot refused for a brigand camp near shows the outline of the camp's
// land, in its colour, in pieces of about 150; an accepted spot shows none.
TEST(entPosingRender, ABrigandCampNearShowsItsLand) {
  Validity v;
  static const int general = 0;
  bool near = true;
  entPosingServices& s = entPosingServices::Get();
  s.brigandCampNear.Set(&TestSupport::kServiceOwner,
                        [&](const kmPnt2<float>*, u32) -> const void* { return near ? &general : nullptr; });
  s.campOutline.Set(&TestSupport::kServiceOwner,
                    [](const void* who, std::vector<kmPolygonContour>& contours, u32& colour) {
                      ASSERT_EQ(who, &general);
                      kmPolygonContour square;
                      for (const auto& p : {kmPnt2<float>(1000.f, 1000.f), kmPnt2<float>(1600.f, 1000.f),
                                            kmPnt2<float>(1600.f, 1600.f), kmPnt2<float>(1000.f, 1600.f)})
                        square.push_back(p);
                      contours.push_back(square);
                      colour = 0xE6123456u;
                    });
  v.Start(*v.house);
  v.Move(100, 100);
  ASSERT_EQ(v.posing.GetError(), entPOSERR_NEARBRIGANDCAMP);
  v.posing.BuildPreview();
  const std::vector<entPosingRibbonVertex>& camp = v.posing.GetRender().GetCampRibbons();
  // Four sides of 600, four pieces each.
  ASSERT_EQ(camp.size(), 4u * 4u * 6u);
  for (const entPosingRibbonVertex& p : camp) ASSERT_EQ(p.colour, 0xE6123456u);
  near = false;
  v.Move(100, 100);
  ASSERT_TRUE(v.posing.IsValid()) << v.posing.GetError();
  v.posing.BuildPreview();
  EXPECT_TRUE(v.posing.GetRender().GetCampRibbons().empty());
  v.posing.StopPosing(true, false);
}

// The area queries beyond the kinds: a wall piece stands for its wall
// defence (listed once), a forest is no obstacle, an enemy camp only while its territory is enabled and shows
// it among its active camps; towers that wait for troops, and training
// camps, have their own queries.
TEST(entPosing, AreaQueriesOfWallsCampsAndTowers) {
  Placing p;
  simTerritory land;
  const auto put = [&](const char* name, i32 classId, f32 x) {
    return p.Spawn(p.prototypes.Add(name, classId, 1.f), kmPnt3<float>(x, 50.f, 0.f));
  };
  auto* defence = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
  defence->SetSegment(kmPnt3<float>(0.f, 50.f, 0.f), kmPnt3<float>(400.f, 50.f, 0.f));
  p.world.Manager().AddEntity(defence);
  for (const f32 x : {100.f, 200.f}) {
    auto* piece = static_cast<entWall*>(put(x < 150.f ? "Mur" : "Mur2", entCLASS_WALL, x));
    defence->AddElement(piece);
    piece->AddDefence(defence);
  }
  put("Caserne", entCLASS_SOLDIER, 300.f);
  put("Foret", entCLASS_FOREST, 350.f);
  entPrototypeData& waiting = p.prototypes.Add("Guet", entCLASS_TOWER, 1.f);
  waiting.waitingTower = true;
  entBase* watch = p.Spawn(waiting, kmPnt3<float>(450.f, 50.f, 0.f));
  put("Tour", entCLASS_TOWER, 500.f);
  entBase* camp = put("Entrainement", entCLASS_TRAINING_CAMP, 550.f);
  auto* enemy = static_cast<entEnemyCamp*>(put("Repaire", entCLASS_ENEMY_CAMP, 600.f));
  enemy->SetTerritory(&land);
  land.camps = {enemy};
  const f32 box[4] = {0.f, 0.f, 1000.f, 100.f};
  struct Case {
    const char* what;
    bool enabled;
    u32 shown;
    bool camp;
  };
  const Case cases[] = {{"an active camp", true, 1, true},
                        {"a camp not shown", true, 0, false},
                        {"a camp of a disabled land", false, 1, false}};
  for (const Case& c : cases) {
    land.enabled = c.enabled ? 1 : 0;
    land.shownCampCount = c.shown;
    entPosing::EntityList solids, fields, groups, walls, resources;
    p.posing.CollectNeighbours(box, solids, fields, groups, walls, resources);
    EXPECT_EQ(walls, entPosing::EntityList{defence}) << c.what;
    EXPECT_EQ(std::count(solids.begin(), solids.end(), enemy), c.camp ? 1 : 0) << c.what;
    // The soldiers' building (a building first), the two towers and the
    // training camp are solids; the forest is not.
    EXPECT_EQ(solids.size(), 4u + (c.camp ? 1u : 0u)) << c.what;
  }
  entPosing::EntityList towers, camps, defences;
  p.posing.CollectWaitingTowers(box, towers);
  EXPECT_EQ(towers, entPosing::EntityList{watch});
  p.posing.CollectTrainingCamps(box, camps);
  EXPECT_EQ(camps, entPosing::EntityList{camp});
  p.posing.CollectWallDefenses(box, defences);
  EXPECT_EQ(defences, entPosing::EntityList{defence});
  enemy->SetTerritory(nullptr);
}
