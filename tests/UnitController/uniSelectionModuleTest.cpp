// The selection: a click takes the entity whose scene node was hit (a
// building, the chain of a wall element, the building behind its
// scaffolding), else the field, resource or footprint under the ground
// point; an entity that leaves the game is no longer selected; the saved
// entry is four bytes and a forged one is refused with the selection empty;
// a pick that leaves editing empties the parameter window, selecting closes
// the city's detail panels, a troop's banner takes its home's troop and the
// editor's F11 garrisons the active keeps.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "EntityController/EntityTestSupport.h"
#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entField.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entPosing.h"
#include "EntityController/entResource.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "PrototypeController/proPuppetIA.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simSurfaceLayer.h"
#include "SimulationController/simSurfaceModule.h"
#include "TestSupport.h"
#include "UnitController/uniSelectionModule.h"
#include "UnitController/uniSelectionWindowHooks.h"
#include "uniTestEntities.h"
#include "window/kwParamSet.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

// Builds a closed ring of five points: the corner (x0, y0) is repeated at the end, and the square
// extends from it towards larger x and y. The fixture's field, Square(20000, 0, 2000), therefore
// spans x 20000 to 22000 and y 0 to 2000, so the test point (21000, 1000) is its centre.
kmPolygonContour Square(f32 x0, f32 y0, f32 side) {
  kmPolygonContour c;
  for (kmPnt2<float> p : {kmPnt2<float>(x0, y0), kmPnt2<float>(x0 + side, y0), kmPnt2<float>(x0 + side, y0 + side),
                          kmPnt2<float>(x0, y0 + side), kmPnt2<float>(x0, y0)})
    c.push_back(p);
  return c;
}

// Puts one entity of each pickable kind along the x axis, mostly 10000 apart, so a ground point
// can fall on only one of them. The scaffolding is the exception: it stands at 300 beside the
// house it belongs to. The selection is reached through static functions and so outlives a fixture
// object, which is why the destructor has to reset it.
class SelectionTest : public ::testing::Test {
 protected:
  SelectionTest() {
    m_houseData = &m_prototypes.Add("house", entCLASS_BUILDING, 100.f);
    m_wallData = &m_prototypes.Add("wall", entCLASS_WALL, 100.f);
    m_shoalData = &m_prototypes.Add("shoal", entCLASS_RESOURCE, 10.f);
    // The resource is found by distance, not by outline: the shoal stands at x 30000 and the test
    // clicks at x 30400, which is 400 away and inside this range of 500.
    m_shoalData->resourceRange = 500.f;
    m_scaffoldData = &m_prototypes.Add("scaffold", entCLASS_BASE, 1.f);
    m_module.m_vIgnite("");

    // The manager owns what it holds.
    m_houseNode = m_house.Build(*m_houseData, 0.f, 0.f, 300.f);
    m_wallNode = m_wall.Build(*m_wallData, 10000.f, 0.f, 100.f);
    // The link is made in both directions: the chain lists the element, and the wall names the
    // chain. A click hits the wall's node, yet the expected selection is the chain.
    m_chain.AddElement(&m_wall);
    m_wall.AddDefence(&m_chain);
    m_scaffoldNode = m_scaffold.Build(*m_scaffoldData, 300.f, 0.f, 50.f);
    m_scaffold.AttachOwnerRecord(entOWNER_KIND3);
    // The owner link leads from the scaffolding to the house, so a click on the scaffolding's node
    // is expected to select m_house.
    m_scaffold.SetOwnerLink(&m_house);
    m_field.SetPolygon(Square(20000.f, 0.f, 2000.f));
    auto layer = std::make_unique<simSurfaceLayer>();
    layer->AddArea(&m_field);
    // The layer moves into the module's static list, so it stays there until DeleteLayers. It was
    // handed the address of m_field, a fixture member, hence the destructor empties the list while
    // the field still exists.
    simSurfaceModule::AddLayer(std::move(layer));
    m_shoal = static_cast<entResource*>(entCreateEntity(entCLASS_RESOURCE));
    m_shoal->SetPrototype(Prototypes::Of(*m_shoalData), false);
    m_shoal->BuildGraphic();
    m_shoal->EnsureSceneNode();  // no model: a bare node where it stands
    kmMatrix4 at;
    at.SetTranslationMatrix(kmPnt3<float>(30000.f, 0.f, 0.f));
    m_shoal->SetLocalMatrix(at);
    m_world.Manager().AddEntity(m_shoal);
    m_resources.AddResource(m_shoal);
    // The last argument is half the side, so the barn covers x 39700 to 40300 and y -300 to 300.
    // The footprint click at (40250, -250) lies just inside a corner.
    m_barn.Build(*m_houseData, 40000.f, 0.f, 300.f);
    // Only the two heap-allocated buildings go to the manager. The wall, the scaffolding, the
    // chain and the field are fixture members held by value; handing them to an owner that frees
    // its entities would destroy them twice.
    for (entBase* e : {static_cast<entBase*>(&m_house), static_cast<entBase*>(&m_barn)}) m_world.Manager().AddEntity(e);
  }
  // This body runs before any member is destroyed, so the selection, the resource list and the
  // layers let go of the entities while these are still alive. The developer flag is global, and
  // the F11 test ends with it set to 1, so it must return to 0 for the next test.
  ~SelectionTest() override {
    uniSelectionModule::ClearSelection();
    g_bDeveloperMode = 0;
    m_resources.RemoveResource(m_shoal);
    simSurfaceModule::DeleteLayers();
    m_module.m_vKill();
  }

  // Members are destroyed in reverse order of declaration. With the prototypes first and the world
  // second, the world and the entities it owns go before the prototype data they point to.
  Prototypes m_prototypes;
  World m_world;
  // The footprint pick asks the doodad grid what stands near.
  EntityTest::DoodadGrid m_doodads;
  entPrototypeData *m_houseData, *m_wallData, *m_shoalData, *m_scaffoldData;
  simSurfaceModule m_surfaces{nullptr};
  entResourceModule m_resources{nullptr};
  uniSelectionModule m_module{nullptr};
  // A reference to a heap object, so tests can write m_house like an ordinary member. The fixture
  // never deletes it, because the manager takes ownership in the constructor.
  Boxed<entBuilding>& m_house = *KR_NEW(krMEMCAT_DEFAULT, Boxed<entBuilding>);
  Boxed<entBuilding>& m_barn = *KR_NEW(krMEMCAT_DEFAULT, Boxed<entBuilding>);
  Boxed<entWall> m_wall;
  Boxed<entBase> m_scaffold;
  entResource* m_shoal;
  entWallDefense m_chain;
  entField m_field;
  sgGraphic *m_houseNode, *m_wallNode, *m_scaffoldNode;
};

TEST_F(SelectionTest, APickTakesWhatLiesUnderTheClick) {
  using Pick = uniSelectionModule::Pick;
  // Returns a closure that holds x and y by value. The point is built only when the pick runs, so
  // its address is valid for exactly that call.
  const auto ground = [](f32 x, f32 y) {
    return [x, y] {
      const kmPnt3<float> at(x, y, 0.f);
      return uniSelectionModule::PickGround(&at);
    };
  };
  struct Case {
    const char* what;
    u8 editor;
    std::function<Pick()> pick;
    entBase* taken;
    // Expected second entity: the wall element itself, kept beside its chain, and only when the
    // editor flag is set.
    entBase* second;
  } cases[] = {
      {"house", 0, [&] { return uniSelectionModule::PickNode(m_houseNode); }, &m_house, nullptr},
      {"scaffolding", 0, [&] { return uniSelectionModule::PickNode(m_scaffoldNode); }, &m_house, nullptr},
      {"wall in the game", 0, [&] { return uniSelectionModule::PickNode(m_wallNode); }, &m_chain, nullptr},
      {"wall in the editor", 1, [&] { return uniSelectionModule::PickNode(m_wallNode); }, &m_chain, &m_wall},
      {"field", 0, ground(21000.f, 1000.f), &m_field, nullptr},
      {"resource", 0, ground(30400.f, 0.f), m_shoal, nullptr},
      {"footprint", 0, ground(40250.f, -250.f), &m_barn, nullptr},
      {"bare ground", 0, ground(60000.f, 60000.f), nullptr, nullptr},
      {"terrain missed", 0, [] { return uniSelectionModule::PickGround(nullptr); }, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Each click starts from a selection left by the one before.
    uniSelectionModule::SelectEntity(&m_barn);
    uniSelectionModule::SetSecondEntity(&m_wall);
    // Must be set before the pick: the two wall rows click the same node and differ only in this
    // flag.
    g_bDeveloperMode = c.editor;
    const Pick pick = c.pick();
    EXPECT_EQ(pick.taken, c.taken) << c.what;
    EXPECT_EQ(pick.second, c.second) << c.what;
    EXPECT_EQ(uniSelectionModule::GetSelectedEntity(), c.taken) << c.what;
    EXPECT_EQ(uniSelectionModule::GetSecondEntity(), c.second) << c.what;
  }
}

TEST_F(SelectionTest, AnEntityThatLeavesTheGameIsNoLongerSelected) {
  uniSelectionModule::PickNode(m_houseNode);
  ASSERT_EQ(uniSelectionModule::GetSelectedEntity(), &m_house);
  m_house.Destroy();
  EXPECT_EQ(uniSelectionModule::GetSelectedEntity(), nullptr);

  // Freed without leaving the manager first (a record refused on load).
  auto* gone = KR_NEW(krMEMCAT_DEFAULT, entBuilding);
  // This entity was never added to the manager, so leaving the game cannot clear the three
  // pointers set here; its deletion has to.
  uniSelectionModule::SelectEntity(gone);
  uniSelectionModule::SetSecondEntity(gone);
  uniSelectionModule::SetDebugEntity(gone, 0);
  KR_DELETE(gone);
  EXPECT_EQ(uniSelectionModule::GetSelectedEntity(), nullptr);
  EXPECT_EQ(uniSelectionModule::GetSecondEntity(), nullptr);
  EXPECT_EQ(uniSelectionModule::GetDebugEntity(), nullptr);

  // The entity being placed is the placement's preview, which goes when
  // placing stops (the placement owns it).
  entPosing posing;
  // The module keeps no separate answer for the entity being placed: what is set through it must
  // also be readable from this posing instance, and the reverse check after clearing must agree
  // too.
  entPosing::SetInstance(&posing);
  auto* preview = KR_NEW(krMEMCAT_DEFAULT, entBuilding);
  uniSelectionModule::SetPlacingEntity(preview);
  EXPECT_EQ(posing.GetPlacingEntity(), preview);
  EXPECT_EQ(uniSelectionModule::GetPlacingEntity(), preview);
  uniSelectionModule::SetPlacingEntity(nullptr);
  EXPECT_EQ(posing.GetPlacingEntity(), nullptr);
  EXPECT_EQ(uniSelectionModule::GetPlacingEntity(), nullptr);
}

TEST_F(SelectionTest, TheEntryIsFourZeroBytesAndAForgedOneIsRefused) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(m_module.m_bSerializeSituation(&out));
  ASSERT_EQ(out.GetSize(), 4u);
  // The length is passed explicitly because the data is all zero bytes; a C string comparison
  // would stop at the first one.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), 4), std::string(4, '\0'));

  // The version is a global that every row overwrites, so it is put back after the loop.
  const u32 saved = wdSituationVersion;
  struct Case {
    const char* what;
    std::string bytes;
    u32 version;
    bool accepted;
  } cases[] = {
      {"whole", std::string(4, '\0'), wdCURRENT_SITUATION_VERSION, true},
      {"short", std::string(2, '\0'), wdCURRENT_SITUATION_VERSION, false},
      {"unknown version", std::string(4, '\0'), wdCURRENT_SITUATION_VERSION + 1, false},
  };
  for (const Case& c : cases) {
    // All three pointers are filled before each load, so finding them null afterwards shows that
    // the load emptied them, whether the entry was accepted or refused.
    uniSelectionModule::SelectEntity(&m_house);
    uniSelectionModule::SetSecondEntity(&m_wall);
    uniSelectionModule::SetDebugEntity(&m_barn, 0);
    // A new capture for each row keeps the message of a refused entry from counting towards the
    // next row.
    TestSupport::LogCapture log({krLOG_FILE});
    krStreamBin in;
    in.SetData(c.bytes.data(), static_cast<u32>(c.bytes.size()));
    in.SetSerializeMode(krSERIALIZE_LOAD);
    wdSituationVersion = c.version;
    EXPECT_EQ(m_module.m_bSerializeSituation(&in), c.accepted) << c.what;
    EXPECT_EQ(log.HasPart(krLOG_FILE, "uniSelectionModule"), !c.accepted) << c.what;
    EXPECT_EQ(uniSelectionModule::GetSelectedEntity(), nullptr) << c.what;
    EXPECT_EQ(uniSelectionModule::GetSecondEntity(), nullptr) << c.what;
    EXPECT_EQ(uniSelectionModule::GetDebugEntity(), nullptr) << c.what;
  }
  wdSituationVersion = saved;
}

TEST_F(SelectionTest, APickThatLeavesEditingEmptiesTheParameterWindow) {
  const kmPnt3<float> bare(60000.f, 60000.f, 0.f);
  struct Case {
    const char* what;
    std::function<void()> pick;
    // Scaffolding counts as leaving editing although it selects the same house, because the node
    // hit is not the building's own.
    bool emptied;
  } cases[] = {
      {"a building's own node", [&] { uniSelectionModule::PickNode(m_houseNode); }, false},
      {"scaffolding", [&] { uniSelectionModule::PickNode(m_scaffoldNode); }, true},
      {"bare ground", [&] { uniSelectionModule::PickGround(&bare); }, true},
      {"terrain missed", [] { uniSelectionModule::PickGround(nullptr); }, true},
  };
  i32 value = 7;
  for (const Case& c : cases) {
    kwParamSet& sheet = uniSelectionModule::GetParamSet();
    sheet.Clear();
    // The sheet now holds exactly one entry, so a count of 1 means the pick left it alone and 0
    // means it was emptied. It receives the address of a local, hence the final Clear before that
    // local goes out of scope.
    sheet.AddInt("UpkeepCost", &value, nullptr, nullptr);
    c.pick();
    EXPECT_EQ(sheet.GetCount(), c.emptied ? 0u : 1u) << c.what;
  }
  uniSelectionModule::GetParamSet().Clear();
}

// Selecting an entity closes the city's detail panels and the technology
// tree every time; the population panel's view goes off only when the
// selection moves to another entity. Clearing the selection leaves them.
TEST_F(SelectionTest, SelectingAnEntityClosesTheCityPanelsAndResetsThePopulationView) {
  u32 closed = 0, resets = 0, trees = 0;
  uniSelectionWindowHooks& hooks = uniSelectionWindowHooks::Get();
  hooks.hideInfoPanels.Set(&TestSupport::kServiceOwner, [&closed] { ++closed; });
  hooks.resetPopulationPanel.Set(&TestSupport::kServiceOwner, [&resets] { ++resets; });
  hooks.closeTechnoTree.Set(&TestSupport::kServiceOwner, [&trees] { ++trees; });
  // Starts with nothing selected, so the first row is a real change of selection. The calls this
  // may trigger don't matter, since each row zeroes the counters.
  uniSelectionModule::SelectEntity(nullptr);
  struct Case {
    const char* what;
    entBase* entity;
    // Expected calls per selection. Selecting the house twice gives resets 1 then 0, while
    // selecting it again after nothing gives 1: the comparison is with the current selection, not
    // with the last entity chosen.
    u32 closed, resets, trees;
  } cases[] = {
      {"a house", &m_house, 1, 1, 1},         {"the same house again", &m_house, 1, 0, 1},
      {"nothing", nullptr, 0, 0, 0},          {"the house after nothing", &m_house, 1, 1, 1},
      {"another building", &m_barn, 1, 1, 1},
  };
  for (const Case& c : cases) {
    closed = resets = trees = 0;
    uniSelectionModule::SelectEntity(c.entity);
    // The window closes them too when what it shows changes.
    EXPECT_EQ(closed > 0, c.closed > 0) << c.what;
    EXPECT_EQ(resets, c.resets) << c.what;
    EXPECT_EQ(trees, c.trees) << c.what;
  }
  // The hooks capture local counters by reference, so they are removed before those go out of
  // scope.
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

// A troop's banner is a member of its home's troop: a click on it selects
// the banner (the window shows the troop) and takes the troop under the
// mouse in groups of five.
TEST_F(SelectionTest, ABannerClickSelectsItAndTakesItsHomesTroop) {
  TroopsPackageManager troops;
  m_prototypes.Add("BowmanTroops", entCLASS_ENEMY, 1.f);
  m_prototypes.Add(TroopsPackage::kBannerPrototype, entCLASS_BASE, 1.f);
  TroopsPackage* troop = TroopsPackage::Create("BOWMAN");
  ASSERT_NE(troop, nullptr);
  std::vector<std::unique_ptr<proPuppetIA>> units;
  for (int i = 0; i < 7; ++i) {
    units.push_back(std::make_unique<proPuppetIA>());
    troop->AddUnit(units.back().get(), true);
  }
  auto* home = static_cast<entWall*>(entCreateEntity(entCLASS_WALL));
  home->SetPrototype(Prototypes::Of(*m_wallData), false);
  m_world.Manager().AddEntity(home);
  // The banner is created with the home, not the troop, so this link is how a click on it reaches
  // the troop's units.
  home->SetTroopPackage(troop);
  entBase* banner = TroopsPackage::MakeBannerAt(TroopsPackage::kBannerPrototype, kmPnt3<float>(0.f, 0.f, 0.f), home);
  ASSERT_NE(banner, nullptr);
  ASSERT_NE(banner->GetSceneNode(), nullptr);
  const uniSelectionModule::Pick pick = uniSelectionModule::PickNode(banner->GetSceneNode());
  EXPECT_EQ(pick.taken, banner);
  EXPECT_EQ(uniSelectionModule::GetSelectedEntity(), banner);
  std::vector<i32> groups;
  for (const TroopsPlacement* entry : troops.GetPlacements()) groups.push_back(entry->count);
  // Seven units in groups of at most five: one full group of 5, then the remaining 2.
  EXPECT_EQ(groups, (std::vector<i32>{5, 2}));
  troops.EndPlacement(true);
}

TEST_F(SelectionTest, F11InTheEditorGarrisonsEveryActiveKeepWithBowmen) {
  entPrototypeData& keepData = m_prototypes.Add("Donjon", entCLASS_DUNGEON, 1000.f);
  std::vector<entBase*> keeps;
  // The middle keep is inactive, so a key press that works must ask for two packages, not three.
  for (bool active : {true, false, true}) {
    entBase* keep = entCreateEntity(entCLASS_DUNGEON);
    keep->SetPrototype(Prototypes::Of(keepData), false);
    m_world.Manager().AddEntity(keep);
    keep->SetActive(active);
    keeps.push_back(keep);
  }
  std::vector<std::string> made;
  // Stands in for the real creation: it records each request as "name/player" and returns null, so
  // the test counts requests without any troop being made.
  entGarrisonServices::Get().create.Set(&TestSupport::kServiceOwner,
                                        [&made](const void*, const char* name, u8 player) -> TroopsPackage* {
                                          made.push_back(std::string(name ? name : "") + "/" + std::to_string(player));
                                          return nullptr;
                                        });
  u8 keys[256] = {}, previous[256] = {};
  // F11 is down in every row; only the editor flag and the previous state vary. The action needs
  // the key to go down in this frame, so holding it does not garrison again.
  keys[uniSelectionModule::kKeyF11] = 1;
  struct Case {
    const char* what;
    u8 editor;
    u8 heldBefore;
    size_t packages;
  } cases[] = {
      {"in the game", 0, 0, 0},
      {"held from the frame before", 1, 1, 0},
      {"went down in the editor", 1, 0, 2},
  };
  for (const Case& c : cases) {
    made.clear();
    g_bDeveloperMode = c.editor;
    previous[uniSelectionModule::kKeyF11] = c.heldBefore;
    uniSelectionModule::ProcessDebugKeys(keys, previous);
    EXPECT_EQ(made.size(), c.packages) << c.what;
    for (const std::string& m : made) EXPECT_EQ(m, "BOWMAN/1") << c.what;
  }
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

}  // namespace
