// The class registry, the entity base, the manager's lists and removal,
// the entity record and the graphic's state models.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "EntityController/entBase.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entPrototypeAdapter.h"
#include "EntityTestSupport.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proScene.h"
#include "PrototypeController/proSceneDef.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneObject/sgDummy.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgMesh.h"
#include "SceneObject/sgSwitch.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TestSupport.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

// The size is passed explicitly because the saved data is full of zero bytes; a string built from
// the pointer alone would end at the first one, and the byte-for-byte comparisons would then cover
// only the first few bytes.
std::string Bytes(krStreamBin& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize()); }

void Fill(krStreamBin& s, const std::string& bytes) {
  s.SetData(bytes.data(), static_cast<u32>(bytes.size()));
  s.SetSerializeMode(krSERIALIZE_LOAD);
}

// An entity record of the given version with the base's default values in
// every section, built by hand from the record's layout.
std::string Record(u32 version, u32 key, const std::string& prototype, u32 state = 0) {
  // After the version and key, sections run from newest to oldest, so a lower version simply lacks
  // the leading ones. With an empty prototype name a version 14 record takes 150 bytes: 8 of
  // header, 63 of versioned sections and 79 that every version has. The offsets patched by the
  // tests below rest on this order, so a new section moves them.
  std::string r;
  TestSupport::Put32(r, version);
  TestSupport::Put32(r, key);
  const auto u8v = [&](u8 v) { r.push_back(static_cast<char>(v)); };
  // Texts are stored with their terminator counted: an empty text is the length 1 and one zero
  // byte, five bytes in all, and "Sapin" takes 4 + 6.
  const auto str = [&](const std::string& s) {
    TestSupport::Put32(r, static_cast<u32>(s.size() + 1));
    r += s;
    u8v(0);
  };
  // The comma operator keeps both writes under the one condition. Split into two statements
  // without braces, the second would be written for every version and shift all that follows.
  if (version >= 14) u8v(0), TestSupport::Put32(r, 0);
  if (version >= 13) TestSupport::Put32(r, 0);
  if (version >= 12) u8v(0);
  if (version >= 11) TestSupport::Put32(r, 0xFFFFFFFFu), TestSupport::Put32(r, 0), TestSupport::Put32(r, 0);
  if (version >= 10) TestSupport::Put32(r, 0);
  if (version >= 9) TestSupport::Put32(r, 0);
  if (version >= 8) TestSupport::Put32(r, 0);
  if (version >= 7) u8v(1);
  if (version >= 6) TestSupport::Put32(r, 0xFFFFFFFFu), TestSupport::Put32(r, 0), TestSupport::Put32(r, 0), str("");
  if (version >= 5) TestSupport::Put32(r, 0);
  if (version >= 4) u8v(0);
  if (version >= 3) u8v(1);
  // The length 4 is needed because the first two bytes are zero; without it append would take the
  // literal as an empty text and add nothing.
  if (version >= 2) r.append("\0\0\x7a\x43", 4);  // 250.0f
  if (version >= 1) u8v(0);
  TestSupport::Put32(r, 0);
  str(prototype);
  TestSupport::Put32(r, state);
  u8v(1), u8v(0);
  // The translation sits in elements 12 to 14 as 5, 6, 7, so a reader that is off by a few bytes
  // shows up: the older-version test looks for the 7 in element 14.
  const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  r.append(reinterpret_cast<const char*>(identity), sizeof identity);
  return r;
}

TEST(entClassRegistry, TwentySevenClassesByIdAndName) {
  World world;
  entClassRegister& r = world.Registry();
  EXPECT_EQ(r.GetCount(), 27u);
  for (u32 id : {0u, 19u, 29u}) EXPECT_EQ(r.Find(id), nullptr) << id;
  EXPECT_EQ(r.FindIDByName("ENTSTANDING"), 11u);
  EXPECT_EQ(r.FindIDByName("EntStanding"), 11u);
  EXPECT_EQ(r.FindIDByName(""), 0u);
  EXPECT_EQ(r.FindIDByName(nullptr), 0u);
  EXPECT_EQ(r.FindIDByName("entnothing"), 0u);
  // Each class and its bases.
  const std::pair<u32, u32> bases[] = {{entCLASS_BRIDGE, entCLASS_GROUP},
                                       {entCLASS_BUILDING, entCLASS_BASE},
                                       {entCLASS_FEATURE, entCLASS_BASE},
                                       {entCLASS_FIELD, entCLASS_GROUP},
                                       {entCLASS_SOLDIER, entCLASS_BUILDING},
                                       {entCLASS_TREE, entCLASS_BASE},
                                       {entCLASS_WALL, entCLASS_BASE},
                                       {entCLASS_GROUP, entCLASS_BASE},
                                       {entCLASS_WORKER, entCLASS_BUILDING},
                                       {entCLASS_STANDING, entCLASS_BUILDING},
                                       {entCLASS_ROAD, entCLASS_BASE},
                                       {entCLASS_SQUARE, entCLASS_BASE},
                                       {entCLASS_GRANARY, entCLASS_BUILDING},
                                       {entCLASS_FIXED_FIELD, entCLASS_FIELD},
                                       {entCLASS_WALL_DEFENSE, entCLASS_BASE},
                                       {entCLASS_TOWER, entCLASS_WALL},
                                       {entCLASS_MARKET, entCLASS_BUILDING},
                                       {entCLASS_FOREST, entCLASS_GROUP},
                                       {entCLASS_RESOURCE, entCLASS_BASE},
                                       {entCLASS_ENEMY, entCLASS_BASE},
                                       {entCLASS_DOOR, entCLASS_WALL},
                                       {entCLASS_DUNGEON, entCLASS_GRANARY},
                                       {entCLASS_TRAINING_CAMP, entCLASS_BUILDING},
                                       {entCLASS_DECOR, entCLASS_BASE},
                                       {entCLASS_WATER_FORD, entCLASS_BASE},
                                       {entCLASS_ENEMY_CAMP, entCLASS_BASE},
                                       {entCLASS_BASE, entCLASS_NONE}};
  // Gives the direct base from the table above, and the none class both for entCLASS_BASE and for
  // an id that isn't listed, which is what ends the walk below.
  const auto baseOf = [&](u32 id) {
    for (const auto& [cls, base] : bases)
      if (cls == id) return base;
    return u32(entCLASS_NONE);
  };
  // The classes come from the prototype layer's own table while the instances come from the entity
  // registry, so this loop also holds the ids and names of the two layers together.
  for (const proEntityClassEntry& entry : proENTITY_CLASSES) {
    const u32 id = static_cast<u32>(entry.m_id);
    entBase* made = entCreateEntity(id);
    ASSERT_NE(made, nullptr);
    krStringBasic<char> name;
    made->GetClassName(&name);
    EXPECT_STREQ(name.GetText(), entry.m_pName);
    EXPECT_EQ(made->GetClassID(), id);
    // Climbs from the class to the root and expects a match at each step, for example dungeon,
    // granary, building, base. A class given a new base in the code needs its row in the table
    // changed too.
    for (u32 base = id; base != entCLASS_NONE; base = baseOf(base))
      EXPECT_TRUE(made->IsKindOf(base)) << entry.m_pName << " of " << base;
    // The climb alone would also pass if IsKindOf answered true to everything. No class in the
    // table derives from the road, so only the road itself may match here.
    EXPECT_FALSE(made->IsKindOf(entCLASS_ROAD) && id != entCLASS_ROAD);
    // The instance was never handed to a manager, so the test has to delete it itself.
    KR_DELETE(made);
  }
  entBase* plain = entCreateEntity(entCLASS_BASE);
  EXPECT_TRUE(plain->IsKindOf(entCLASS_BASE));
  EXPECT_FALSE(plain->IsKindOf(entCLASS_BUILDING));
  KR_DELETE(plain);
  // A second instance for a registered id leaves the first one there.
  const entBase* first = r.Find(entCLASS_BUILDING);
  entBase* second = first->CreateInstance();
  // A refused instance isn't taken over by the registry: it still belongs to the caller, who
  // deletes it below.
  EXPECT_FALSE(r.Register(second));
  EXPECT_EQ(r.Find(entCLASS_BUILDING), first);
  KR_DELETE(second);
}

TEST(entManager, FilesEachClassInItsLists) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  entManager& m = world.Manager();
  entBase* keep = entCreateEntity(entCLASS_DUNGEON);
  entBase* house = entCreateEntity(entCLASS_STANDING);
  entBase* road = entCreateEntity(entCLASS_ROAD);
  entBase* plain = entCreateEntity(entCLASS_BASE);
  for (entBase* e : {keep, house, road, plain}) m.AddEntity(e);
  const auto in = [&](entBase* e, entList list) {
    const auto& l = m.GetList(list);
    // Counting, rather than searching, makes an entity filed twice in the same list fail as well.
    return std::count(l.begin(), l.end(), e);
  };
  // A dungeon is a granary and a building by descent, and is filed under those as well as under
  // its own list: one entity, four lists, once in each.
  for (entList list : {entLIST_KEEPS, entLIST_WORKPLACES, entLIST_BUILDINGS, entLIST_GRANARIES})
    EXPECT_EQ(in(keep, list), 1);
  EXPECT_EQ(in(house, entLIST_HOUSES), 1);
  EXPECT_EQ(in(house, entLIST_BUILDINGS), 1);
  EXPECT_EQ(in(house, entLIST_WORKPLACES), 0);
  for (u32 list = 0; list < entLIST_COUNT; ++list) EXPECT_EQ(in(road, entList(list)), 0) << list;
  EXPECT_EQ(m.GetEntities().size(), 4u);
  EXPECT_EQ(m.GetCameraFacing().size(), 1u);  // the plain entity
}

TEST(entManager, RemovalWaitsForTheFrame) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  entManager& m = world.Manager();
  entBase* house = entCreateEntity(entCLASS_STANDING);
  house->SetName("Manoir");
  m.AddEntity(house);
  m.RemoveEntity(house);
  // The second request for the same entity must not add a second queue entry, or the queue would
  // hold an entity that its first entry had already removed.
  m.RemoveEntity(house);
  EXPECT_EQ(m.GetDeletionQueue().size(), 1u);
  // Until the queue is processed the entity stays in its lists and can be found by name, so code
  // running in between may still meet an entity whose removal was requested.
  EXPECT_EQ(m.GetList(entLIST_HOUSES).size(), 1u);
  EXPECT_EQ(m.FindEntityByName("MANOIR"), house);
  m.ProcessDeletionQueue();
  EXPECT_TRUE(m.GetEntities().empty());
  EXPECT_TRUE(m.GetList(entLIST_HOUSES).empty());
  EXPECT_EQ(m.FindEntityByName("manoir"), nullptr);
}

TEST(entManager, SmokeTimerNeedsTenHouses) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  entManager& m = world.Manager();
  for (int i = 0; i < 9; ++i) m.AddEntity(entCreateEntity(entCLASS_STANDING));
  m.UpdateChimneySmoke(5.f);
  // With nine houses the call leaves the timer at its starting value of 58; the 5 seconds are not
  // added.
  EXPECT_FLOAT_EQ(m.GetSmokeTimer(), 58.f);
  m.AddEntity(entCreateEntity(entCLASS_STANDING));
  m.UpdateChimneySmoke(5.f);
  // The tenth house lets time count: 58 + 5 = 63. The limit of 60 is compared before the time is
  // added, so passing it in this call doesn't start a pass yet; the next call finds 63, starts
  // over from 0 and adds its own 1.
  EXPECT_FLOAT_EQ(m.GetSmokeTimer(), 63.f);
  m.UpdateChimneySmoke(1.f);  // above 60: a pass, then the time
  EXPECT_FLOAT_EQ(m.GetSmokeTimer(), 1.f);
}

TEST(entBase, PrototypeHitPointsAndAvailability) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  Prototypes prototypes;
  entPrototypeData& tower = prototypes.Add("tour", entCLASS_TOWER, 500.f);
  entBase* e = entCreateEntity(entCLASS_TOWER);
  e->SetInWorld(false);
  e->SetPrototype(Prototypes::Of(tower), true);
  // The 500 is the maximum given to the prototype above; the entity takes it over in SetPrototype.
  EXPECT_FLOAT_EQ(e->GetHitPoints(), 500.f);
  EXPECT_TRUE(e->IsAvailable());
  int record = 0;
  // A construction record alone makes the entity unavailable, though its hit points are full. The
  // record is a local of this test, so it is taken off again before the entity goes.
  e->SetConstruction(&record);
  EXPECT_FALSE(e->IsAvailable());
  e->SetConstruction(nullptr);
  e->Close();
  e->SetActive(false);
  EXPECT_TRUE(e->IsOpen());  // switching off a closed entity reopens it
  KR_DELETE(e);
}

TEST(entGraphics, SwitchOfStateModels) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  TestSupport::LogCapture log({krLOG_WARNING_FILE});
  entPrototypeData data;
  // The upper-case extension must still be recognised as a tree, and the empty name in the middle
  // stands for a state without a model.
  data.stateModels = {krString("chene.SPT"), krString(""), krString("souche.spt")};
  sgSwitch* sw = CreateSwitchObject(data, 2);
  ASSERT_NE(sw, nullptr);
  // The empty state gets no option, so option numbers and state numbers drift apart: "souche.spt"
  // is state 2 but option 1. Code that switches states has to map one to the other.
  EXPECT_EQ(sw->GetOptionCount(), 2);
  sgLod* lod = FindLodNode(sw);
  ASSERT_NE(lod, nullptr);
  // Two levels were asked for, but a tree model brings a single one, with its own far distance of
  // 250000.
  ASSERT_EQ(lod->GetLevelCount(), 1);
  EXPECT_EQ(lod->GetOption(0)->GetTypeId(), sgTYPE_SPEED_TREE);
  EXPECT_FLOAT_EQ(lod->GetDistance(0), 250000.f);
  EXPECT_STREQ(lod->GetLevelName(0).GetText(), "SpeedTree");
  KR_DELETE(sw);
  // Level counts of 4 and 0 are both refused with a null result, so a caller must check the
  // pointer before using the switch.
  EXPECT_EQ(CreateSwitchObject(data, 4), nullptr);
  EXPECT_EQ(CreateSwitchObject(data, 0), nullptr);
  EXPECT_TRUE(log.Has(krLOG_WARNING_FILE, "CreateSwitchObject() Invalid number of LOD Level"));
}

using EntityTest::WriteScene;

TEST(entGraphics, StaticModelsGetPlaceholderLevels) {
  TestSupport::LogCapture log({krLOG_WARNING_FILE});
  TestSupport::TempFolder folder;
  TestSupport::CurrentFolder here(folder.Path());
  // Only "Mur.sg" and the placeholder "Fence_V1.sg" exist in the current folder. The node names
  // "Mur" and "Post" written into them tell later which of the two files a level was loaded from.
  WriteScene(folder / "Mur.sg", "Mur");
  WriteScene(folder / "Fence_V1.sg", "Post");
  entPrototypeData data;
  // The ".max" names are looked up as ".sg" files, as the logged "Absent.sg" shows. A model that
  // is named but can't be loaded still keeps its option, unlike an empty name, so the switch has
  // two.
  data.stateModels = {krString("Mur.max"), krString("Absent.max")};
  sgSwitch* sw = CreateSwitchObject(data, 3);
  ASSERT_NE(sw, nullptr);
  ASSERT_EQ(sw->GetOptionCount(), 2);
  sgLod* lod = FindLodNode(sw);
  ASSERT_NE(lod, nullptr);
  ASSERT_EQ(lod->GetLevelCount(), 3);
  // Without distances in the prototype data, three levels get these defaults; lodDistances, set
  // further down, replaces them.
  const f32 distances[3] = {10000.f, 25000.f, 60000.f};
  const char* names[3] = {"Mur", "Post", "Post"};
  for (i32 i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(lod->GetDistance(i), distances[i]);
    EXPECT_STREQ(lod->GetOption(i)->GetName().GetText(), names[i]);
  }
  EXPECT_TRUE(log.Has(krLOG_WARNING_FILE, "Unable to load <Absent.sg>."));
  // FindLodNode follows the active option: after the switch to option 1 it returns the levels of
  // the absent model, whose nearest level is the placeholder too.
  sw->SetActive(1);
  ASSERT_NE(FindLodNode(sw), nullptr);
  EXPECT_STREQ(FindLodNode(sw)->GetOption(0)->GetName().GetText(), "Post");  // the stand-in
  KR_DELETE(sw);
  data.stateModels = {krString("Mur.sg")};
  data.lodDistances = {111.f, 222.f};
  sw = CreateSwitchObject(data, 2);
  ASSERT_NE(sw, nullptr);
  EXPECT_FLOAT_EQ(FindLodNode(sw)->GetDistance(0), 111.f);
  EXPECT_FLOAT_EQ(FindLodNode(sw)->GetDistance(1), 222.f);
  KR_DELETE(sw);
}

// The graphic is measured and shown over every level of every state model,
// not only over the level and the state attached when it is built: the
// largest level here lies in the second state, farthest level first.
TEST(entGraphics, EveryLevelOfEveryStateIsMeasuredAndShown) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  Prototypes prototypes;
  entPrototypeData& data = prototypes.Add("Chaumiere", entCLASS_STANDING, 100.f);
  data.stateModels = {krString("a.sg"), krString("b.sg")};
  sgGraphic* root = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
  sgSwitch* sw = KR_NEW(krMEMCAT_GRAPH, sgSwitch);
  std::vector<sgMesh*> meshes;
  for (i32 option = 0; option < 2; ++option) {
    sgLod* lod = KR_NEW(krMEMCAT_GRAPH, sgLod);
    for (i32 level = 0; level < 3; ++level) {
      sgMesh* mesh = KR_NEW(krMEMCAT_GRAPH, sgMesh);
      // Radii run 100, 200, 300 in the first state and 400, 500, 600 in the second. Each centre
      // lies one radius above the ground and 50 further along x per level, so no sphere shares its
      // centre with another.
      const f32 radius = 100.f * static_cast<f32>(1 + level + 3 * option);
      mesh->SetLocalBoundingSphere(kmSphere(kmPnt3<float>(50.f * static_cast<f32>(level), 0.f, radius), radius));
      // Each mesh starts hidden, so the visibility check at the end can pass only if
      // SetNodeTreeVisible reached it, also in levels and states that aren't active.
      mesh->SetHidden(true);
      lod->AddLevel(mesh, 1000.f * static_cast<f32>(level + 1), krString("level"));
      meshes.push_back(mesh);
    }
    // The active pair is state 0, level 2, with a radius of 300. A measurement of the active nodes
    // alone would miss the 600 sphere of the other state.
    lod->SetActive(2);
    sw->AddOption(lod);
  }
  sw->SetActive(0);
  sw->SetParent(root);
  entBase* e = entCreateEntity(entCLASS_STANDING);
  e->SetPrototype(Prototypes::Of(data), false);
  ASSERT_TRUE(e->BuildGraphicFrom(root));
  const kmSphere& all = root->GetLocalBoundingSphere();
  SetNodeTreeVisible(root, true);
  for (sgMesh* mesh : meshes) {
    const kmSphere& own = mesh->GetLocalBoundingSphere();
    const kmPnt3<float> d(own.m_center.x - all.m_center.x, own.m_center.y - all.m_center.y,
                          own.m_center.z - all.m_center.z);
    // One sphere contains another when the distance of the centres plus the inner radius doesn't
    // exceed the outer radius; the 0.01 allows for float rounding.
    EXPECT_LE(d.Length() + own.m_radius, all.m_radius + 0.01f);
    EXPECT_FALSE(mesh->IsHidden());
  }
  KR_DELETE(e);
}

// Every mesh of every state is lit by the weather's light and then the
// sector registry's own, once however often the entity is lit again;
// without weather by the registry's alone, and by none once it let its
// light go.
TEST(entGraphics, MeshesAreLitByTheWeatherAndTheSectorLightOnce) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  Prototypes prototypes;
  tcTerrainController terrain;
  secSectorController sectors;
  terrain.m_vIgnite("");
  sectors.m_vIgnite("");
  entPrototypeData& data = prototypes.Add("Chaumiere", entCLASS_STANDING, 100.f);
  data.castShadow = false;
  sgGraphic* root = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
  sgSwitch* sw = KR_NEW(krMEMCAT_GRAPH, sgSwitch);
  std::vector<sgMesh*> meshes;
  for (i32 option = 0; option < 2; ++option) {
    sgMesh* mesh = KR_NEW(krMEMCAT_GRAPH, sgMesh);
    mesh->SetLocalBoundingSphere(kmSphere(kmPnt3<float>(), 100.f));
    sw->AddOption(mesh);
    meshes.push_back(mesh);
  }
  // Only the first mesh belongs to the active state; the second is there to prove that lighting
  // reaches the inactive one as well.
  sw->SetActive(0);
  sw->SetParent(root);
  entBase* e = entCreateEntity(entCLASS_STANDING);
  e->SetPrototype(Prototypes::Of(data), false);
  ASSERT_TRUE(e->BuildGraphicFrom(root));
  sgLight weather;
  // The module is given the address of a local light, so it must be cleared again before the test
  // ends, which the null call below does.
  GetSecGraphModule()->SetWeatherLightNode(&weather);
  sgLight* own = GetSecGraphModule()->GetLightNode();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetLight(), GetSecGraphModule()->GetShadowLight());
  e->ApplyLighting();
  // Called twice on purpose: the light set must be made afresh on each call, since appending would
  // leave four entries instead of two.
  e->ApplyLighting();
  for (sgMesh* mesh : meshes) {
    ASSERT_EQ(mesh->GetLightCount(), 2u);
    EXPECT_EQ(mesh->GetLightSet()->GetEntries()[0], sgLightSet::Entry(1.f, &weather));
    EXPECT_EQ(mesh->GetLightSet()->GetEntries()[1], sgLightSet::Entry(1.f, own));
    EXPECT_FALSE(mesh->GetCastShadow());
    EXPECT_FALSE(mesh->GetReceiveShadow());
  }
  // Changing the module's light doesn't touch the meshes by itself in this test; the entity is lit
  // again after each change, and the counts go from 2 to 1 to 0.
  GetSecGraphModule()->SetWeatherLightNode(nullptr);
  e->ApplyLighting();
  for (sgMesh* mesh : meshes) {
    ASSERT_EQ(mesh->GetLightCount(), 1u);
    EXPECT_EQ(mesh->GetLightSet()->GetEntries()[0], sgLightSet::Entry(1.f, own));
  }
  GetSecGraphModule()->DeleteLight();
  EXPECT_EQ(GetSecGraphModule()->GetLightNode(), nullptr);
  e->ApplyLighting();
  for (sgMesh* mesh : meshes) EXPECT_EQ(mesh->GetLightCount(), 0u);
  // The entity goes before the controllers are shut down, and those go in the reverse of their
  // starting order.
  KR_DELETE(e);
  sectors.m_vKill();
  terrain.m_vKill();
}

// An entity whose prototype has a people scene gets it when it comes to
// life: one person at each people dummy of its model, numbered from 1 up
// to the first one missing (1, 2 and 4 give two), where the dummy stands in
// the world. Closing the building stops the scene; the entity lets it go.
TEST(entGraphics, ThePeopleSceneStandsAtTheModelsPeopleDummies) {
  TestSupport::LogCapture quiet({krLOG_FAILED, krLOG_WARNING_FILE});
  TestSupport::TempFolder folder;
  TestSupport::WriteFile(folder / "puppet.ini", "[PUPPET]\nFARMER=farmer.sg\n[FARMER]\nprobability=100\n");
  // Both managers are declared before the world and therefore destroyed after it, so they still
  // exist while the world is torn down.
  proPuppetManager puppets;
  ASSERT_TRUE(puppets.ReadIni((folder / "puppet.ini").c_str()));
  proSceneManager scenes;
  World world;
  Prototypes prototypes;
  proSceneDef scene;
  // The scene names its puppet in lower case while the ini has it in capitals; the check on
  // m_pKind below expects both to lead to the same kind.
  scene.m_puppet = "farmer";
  scene.m_animations = {1};
  entPrototypeData& data = prototypes.Add("Chaumiere", entCLASS_STANDING, 100.f);
  // The prototype keeps a pointer to this local definition, so the definition has to live as long
  // as entities use the prototype.
  data.scene = &scene;
  sgGraphic* root = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
  for (i32 i : {1, 2, 4}) {
    sgDummy* dummy = KR_NEW(krMEMCAT_GRAPH, sgDummy);
    dummy->SetName(krString(("DUMMY_PEOPLE" + std::to_string(i)).c_str()));
    kmMatrix4 at;
    at.SetTranslation(kmPnt3<float>(100.f * static_cast<f32>(i), 0.f, 0.f));
    dummy->SetLocalMatrix(at);
    dummy->SetParent(root);
  }
  entBase* e = entCreateEntity(entCLASS_STANDING);
  e->SetPrototype(Prototypes::Of(data), false);
  ASSERT_TRUE(e->BuildGraphicFrom(root));
  kmMatrix4 place;
  place.SetTranslation(kmPnt3<float>(5000.f, 6000.f, 70.f));
  // The entity is placed before it comes to life, because the people are expected at world
  // positions: dummy 1 at x = 100 gives 5000 + 100 = 5100, and dummy 2 gives 5200.
  e->SetLocalMatrix(place);
  e->Activate();
  // A second activation must not create a second scene; the count of one below depends on it.
  e->Activate();
  ASSERT_EQ(scenes.GetCivil().size(), 1u);
  proScene* people = e->GetPeopleScene();
  ASSERT_NE(people, nullptr);
  ASSERT_EQ(people->GetPuppets().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const proPuppetIA& puppet = *people->GetPuppets()[i];
    EXPECT_FLOAT_EQ(puppet.m_position[0], 5000.f + 100.f * static_cast<f32>(i + 1));
    EXPECT_FLOAT_EQ(puppet.m_position[1], 6000.f);
    EXPECT_FLOAT_EQ(puppet.m_position[2], 70.f);
    EXPECT_EQ(puppet.m_pKind, puppets.FindKindExact("FARMER"));
  }
  e->Close();
  // Closing leaves the scene in existence, merely disabled and hidden, so the pointer is still
  // valid here. Deleting the entity is what takes it off the manager's list.
  EXPECT_FALSE(people->m_bEnabled);
  EXPECT_TRUE(people->m_bHidden);
  KR_DELETE(e);
  EXPECT_TRUE(scenes.GetCivil().empty());
}

TEST(entGraphics, DamageSelectsTheStateModel) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  Prototypes prototypes;
  entPrototypeData& data = prototypes.Add("arbre", entCLASS_TREE, 100.f);
  data.stateModels = {krString("a.spt"), krString(""), krString("c.spt")};
  entBase* e = entCreateEntity(entCLASS_TREE);
  e->SetPrototype(Prototypes::Of(data), false);
  ASSERT_TRUE(e->BuildGraphic());
  sgSwitch* sw = static_cast<sgSwitch*>(e->GetSceneNode()->GetChild(0));
  ASSERT_EQ(sw->GetTypeId(), sgTYPE_SWITCH);
  ASSERT_TRUE(e->SetLOD(2, false));
  // State 2 is shown by option 1, because the empty state 1 has no option of its own. State 3
  // doesn't exist, and SetLOD reports that with false.
  EXPECT_EQ(sw->GetActiveIndex(), 1);
  EXPECT_FALSE(e->SetLOD(3, true));
  struct Case {
    f32 hp;
    u32 state;
  };
  // State 1 has no model: the entity keeps its state then.
  for (const Case c : {Case{61.f, 0u}, Case{10.f, 2u}, Case{61.f, 0u}, Case{60.f, 0u}}) {
    e->SetHitPoints(c.hp);
    e->UpdateDamageLOD(false);
    EXPECT_EQ(e->GetStateIndex(), c.state) << c.hp;
  }
  KR_DELETE(e);
  // With a model for state 1, the same 60 points now select it. A new entity is needed, as the
  // first one's graphic was built without that option.
  data.stateModels[1] = krString("b.spt");
  entBase* d = entCreateEntity(entCLASS_TREE);
  d->SetPrototype(Prototypes::Of(data), false);
  ASSERT_TRUE(d->BuildGraphic());
  d->SetHitPoints(60.f);
  d->UpdateDamageLOD(false);
  EXPECT_EQ(d->GetStateIndex(), 1u);
  KR_DELETE(d);
}

TEST(entRecord, WritesVersion14AndReadsItBack) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  Prototypes prototypes;
  entPrototypeData& data = prototypes.Add("Grenier", entCLASS_GRANARY, 800.f);
  data.stateModels = {krString("g.spt")};
  entBase* e = entCreateEntity(entCLASS_GRANARY);
  entBase* target = entCreateEntity(entCLASS_ENEMY);
  e->SetPrototype(Prototypes::Of(data), false);
  e->BuildGraphic();
  kmMatrix4 placed;
  placed[12] = 100.f;
  placed[13] = 200.f;
  e->SetLocalMatrix(placed);
  e->SetHitPoints(321.f);
  e->SetCombatFlag(true);
  e->SetCombatTarget(target);
  e->SetExtraFlag(true);
  e->SetExtraValue(77);
  e->SetBlockDelay(3);
  // The time is larger than 32 bits can hold (4294967295), so a field cut to 32 bits on its way
  // through the record would be noticed.
  e->QueueUpgrade("Grenier2", 123456789012ull);
  e->QueueRepair(55);
  world.Manager().AddEntity(e);
  world.Manager().AddEntity(target);

  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  // Save keys are started afresh before each save. Both saves then number the entities alike,
  // which the byte comparison at the end relies on.
  world.Links().BeginSave();
  ASSERT_TRUE(world.Manager().SaveEntities(&out));
  const std::string first = Bytes(out);

  krStreamBin in;
  Fill(in, first);
  world.Links().Reset();
  ASSERT_TRUE(world.Manager().LoadEntities(&in));
  EXPECT_EQ(in.Tell(), in.GetSize());
  // Loading only reads the target's key; the pointer exists once all entities are loaded and
  // linked, since the granary refers to an entity that comes after it in the block.
  world.Manager().LinkEntities();
  ASSERT_EQ(world.Manager().GetEntities().size(), 2u);
  // The load replaced the manager's entities, two and not four, so the test takes its pointers
  // from the list again and leaves the earlier ones alone.
  entBase* back = world.Manager().GetEntities()[0];
  EXPECT_EQ(back->GetClassID(), u32(entCLASS_GRANARY));
  EXPECT_EQ(back->GetPrototype(), Prototypes::Of(data));
  EXPECT_FLOAT_EQ(back->GetHitPoints(), 321.f);
  EXPECT_EQ(back->GetCombatTarget(), world.Manager().GetEntities()[1]);
  EXPECT_STREQ(back->GetUpgradeTarget().GetText(), "Grenier2");
  EXPECT_EQ(back->GetUpgradeQueueTime(), 123456789012ull);
  EXPECT_EQ(back->GetExtraValue(), 77u);
  EXPECT_FLOAT_EQ(back->GetSceneNode()->GetLocalMatrix()[13], 200.f);

  krStreamBin again;
  again.SetSerializeMode(krSERIALIZE_SAVE);
  world.Links().BeginSave();
  ASSERT_TRUE(world.Manager().SaveEntities(&again));
  // Equal bytes also cover what isn't checked one by one above, such as the block delay and the
  // queued repair.
  EXPECT_EQ(Bytes(again), first);
}

// An entity removed since the last frame (a resource a placement cleared in
// the editor, which runs no frames of the entity controller) is not saved.
TEST(entRecord, RemovedEntitiesAreNotSaved) {
  World world;
  entBase* kept = entCreateEntity(entCLASS_FEATURE);
  entBase* gone = entCreateEntity(entCLASS_FEATURE);
  world.Manager().AddEntity(kept);
  world.Manager().AddEntity(gone);
  // The entity is still waiting in the deletion queue when the save runs, as no frame has
  // processed it.
  world.Manager().RemoveEntity(gone);
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  world.Links().BeginSave();
  ASSERT_TRUE(world.Manager().SaveEntities(&out));
  krStreamBin in;
  Fill(in, Bytes(out));
  world.Links().Reset();
  ASSERT_TRUE(world.Manager().LoadEntities(&in));
  // Reading exactly to the end shows that the stored count leaves the removed entity out too; a
  // count of 2 with one record would make the load fail.
  EXPECT_EQ(in.Tell(), in.GetSize());
  EXPECT_EQ(world.Manager().GetEntities().size(), 1u);
}

TEST(entRecord, EmptyTargetAndIdentityWithoutNode) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  entBase* e = entCreateEntity(entCLASS_FEATURE);
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(e->Serialize(&out));
  const std::string bytes = Bytes(out);
  const std::string expected = Record(14, world.Links().GetSaveKey(e), "");
  // The same layout as the hand-made record, but with the identity matrix
  // and the constructor's hit points.
  ASSERT_EQ(bytes.size(), expected.size());
  // The terms are the header and then the sections of versions 14 down to 7, ending with the 12
  // bytes that precede the text in version 6. At offset 55 stands the empty upgrade target: length
  // 1 and its terminator.
  const size_t target = 8 + 5 + 4 + 1 + 12 + 4 + 4 + 4 + 1 + 12;
  EXPECT_EQ(bytes.substr(target, 5), std::string("\x01\0\0\0\0", 5));
  f32 matrix[16];
  // The matrix closes the record, so it is found from the end whatever the length of the prototype
  // name; copying avoids reading floats from an unaligned address.
  std::memcpy(matrix, bytes.data() + bytes.size() - 64, 64);
  kmMatrix4 identity;
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(matrix[i], identity[i]) << i;
  KR_DELETE(e);
}

TEST(entRecord, OlderVersionsKeepTheDefaults) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  Prototypes prototypes;
  prototypes.Add("Sapin", entCLASS_TREE, 100.f).stateModels = {krString("s.spt")};
  for (u32 version : {0u, 13u, 14u}) {
    std::string block;
    // A block is the number of entities, then for each one its class id followed by its record.
    TestSupport::Put32(block, 1);
    TestSupport::Put32(block, entCLASS_TREE);
    block += Record(version, 9, "sapin");
    krStreamBin in;
    Fill(in, block);
    ASSERT_TRUE(world.Manager().LoadEntities(&in)) << version;
    EXPECT_EQ(in.Tell(), in.GetSize());
    entBase* e = world.Manager().GetEntities().at(0);
    EXPECT_NE(e->GetPrototype(), nullptr);
    // Loading takes the stored 250 as it is, above the prototype's maximum of 100, and linking
    // brings it down. Version 0 has no hit points section, so the value stays 0, which linking
    // doesn't raise.
    EXPECT_FLOAT_EQ(e->GetHitPoints(), version >= 2 ? 250.f : 0.f);
    EXPECT_TRUE(e->IsOpen());
    EXPECT_FALSE(e->GetCombatFlag());
    EXPECT_FLOAT_EQ(e->GetSceneNode()->GetLocalMatrix()[14], 7.f);
    world.Manager().LinkEntities();
    EXPECT_FLOAT_EQ(e->GetHitPoints(), version >= 2 ? 100.f : 0.f);  // clamped to the maximum
  }
}

TEST(entRecord, HostileBlocksStopAtTheBadRecord) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  Prototypes prototypes;
  prototypes.Add("Sapin", entCLASS_TREE, 100.f);
  const std::string good = Record(14, 1, "Sapin");
  struct Case {
    const char* what;
    std::string bad;
    const char* logged;
  };
  std::string longName = Record(14, 2, "Sapin");
  // Counted from the end: 64 bytes of matrix, two single bytes, the state, the six bytes of
  // "Sapin" and the four of its length. That is 80 back from 155, so the length at offset 75 is
  // overwritten.
  TestSupport::Set32(longName, longName.size() - 64 - 4 - 2 - 4 - 6, 0xFFFFFFFFu);
  std::string cells = Record(14, 2, "Sapin");
  // The cell count follows the header and the five bytes of version 14. It must be checked against
  // the bytes that remain before any cell is read or room is made for them.
  TestSupport::Set32(cells, 8 + 5, 0x40000000u);
  // Its layout is the same as version 14's, so only the version number can be the reason for
  // refusing it.
  std::string future = Record(15, 2, "Sapin");
  // Each bad part begins with its class id, built with an explicit length because of the zero
  // bytes. Id 19 has no class; id 7 has one, so the failure comes from the record behind it. The
  // cut at 40 bytes falls inside the version 8 field.
  const Case cases[] = {
      {"unknown class", std::string("\x13\0\0\0", 4) + good, "EntBase Not found  ClassID:19"},
      {"text of 4 GB", std::string("\x07\0\0\0", 4) + longName, "a text of"},
      {"cells beyond the entry", std::string("\x07\0\0\0", 4) + cells, "territory cells"},
      {"version 15", std::string("\x07\0\0\0", 4) + future, "version 15"},
      {"cut short", std::string("\x07\0\0\0", 4) + good.substr(0, 40), "cannot be read"},
  };
  for (const Case& c : cases) {
    TestSupport::LogCapture log({krLOG_FAILED});
    std::string block;
    TestSupport::Put32(block, 2);
    TestSupport::Put32(block, entCLASS_TREE);
    // A good record comes first, to show that a failing load keeps what it had read. The size of 1
    // in every round also shows that the previous round's entity was cleared.
    block += good + c.bad;
    krStreamBin in;
    Fill(in, block);
    EXPECT_FALSE(world.Manager().LoadEntities(&in)) << c.what;
    EXPECT_EQ(world.Manager().GetEntities().size(), 1u) << c.what;  // the first one stays
    EXPECT_TRUE(log.HasPart(krLOG_FAILED, c.logged)) << c.what;
  }
  std::string huge;
  // A count of over two billion with nothing behind it has to fail at the first missing record,
  // without the count being trusted for anything.
  TestSupport::Put32(huge, 0x7FFFFFFFu);
  krStreamBin in;
  Fill(in, huge);
  EXPECT_FALSE(world.Manager().LoadEntities(&in));
}

TEST(entRecord, UnknownKeysLinkToNull) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  std::string record = Record(14, 3, "");
  // Offset 9 is the word after the header and the first byte of version 14. The only key in this
  // block is 3, so 999 can't be resolved, and linking must leave null rather than fail.
  TestSupport::Set32(record, 8 + 1, 999);  // combat target
  std::string block;
  TestSupport::Put32(block, 1);
  TestSupport::Put32(block, entCLASS_BASE);
  block += record;
  krStreamBin in;
  Fill(in, block);
  ASSERT_TRUE(world.Manager().LoadEntities(&in));
  world.Manager().LinkEntities();
  EXPECT_EQ(world.Manager().GetEntities()[0]->GetCombatTarget(), nullptr);
}

}  // namespace

namespace {

// The loading display moves after every third of 52 entities (52 / 26 = 2).
TEST(entRecord, LoadingProgressSteps) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  std::string block;
  TestSupport::Put32(block, 52);
  for (u32 i = 0; i < 52; ++i) {
    TestSupport::Put32(block, entCLASS_BASE);
    block += Record(14, i + 1, "");
  }
  std::vector<u32> raisedAfter;
  // The hook holds references to two locals, so it must not be called after this test's scope
  // ends.
  world.Manager().SetLoadProgressHook(
      [&] { raisedAfter.push_back(static_cast<u32>(world.Manager().GetEntities().size())); });
  krStreamBin in;
  Fill(in, block);
  ASSERT_TRUE(world.Manager().LoadEntities(&in));
  // 52 entities hold 17 full groups of three, with one left over. The hook runs before the third
  // of a group is filed, so the sizes seen are 2, 5, 8 and so on.
  ASSERT_EQ(raisedAfter.size(), 17u);
  EXPECT_EQ(raisedAfter[0], 2u);  // raised while the 3rd entity is read
  EXPECT_EQ(raisedAfter[1], 5u);
}

}  // namespace

namespace {

// The prototype layer asks the entity registry for class ids through its hook.
TEST(entPrototypeAdapter, ClassIdsByNameReachThePrototypes) {
  World world;
  // The hooks are shared by the whole program, so this holds only if whoever connected them before
  // has disconnected them, as this test does at its end.
  EXPECT_EQ(proGetEntityHooks().m_pFindIDByName, nullptr);
  entConnectPrototypes();
  EXPECT_NE(proGetEntityHooks().m_pFindIDByName, nullptr);
  EXPECT_EQ(proFindClassIDByName("ENTTOWER"), proCLASS_TOWER);
  EXPECT_EQ(proFindClassIDByName(""), proCLASS_NONE);
  EXPECT_EQ(entFindPrototype("nothing"), nullptr);  // no prototype controller
  entDisconnectPrototypes();
  // Without the registry the prototype layer answers from its class table.
  EXPECT_EQ(proGetEntityHooks().m_pFindIDByName, nullptr);
  // The name is still found whatever its case, so callers get the same id whether or not the
  // entity registry is connected.
  EXPECT_EQ(proFindClassIDByName("enttower"), proCLASS_TOWER);
}

}  // namespace
