// Scene files built into nodes: the class of each kind, side-file paths,
// switch and LOD nodes with their files and distance choice, the linking
// passes, skipped levels, and scenes whose names would loop the tree.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "Graph3D/LowLevel/kgCameraMdl.h"
#include "Graph3D/Particle/sysSuperSprayMdl.h"
#include "Graph3D/Particle/sysWindMdl.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneObject/sgCamera.h"
#include "SceneObject/sgForceField.h"
#include "SceneObject/sgGraphBuilder.h"
#include "SceneObject/sgLodBank.h"
#include "SceneObject/sgMesh.h"
#include "SceneObject/sgParticle.h"
#include "SceneObject/sgSwitch.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

using TestSupport::Put32;

void PutF(std::string& s, f32 v) {
  u32 bits;
  std::memcpy(&bits, &v, 4);
  Put32(s, bits);
}

void PutText(std::string& s, const std::string& text) {
  Put32(s, u32(text.size() + 1));
  s += text;
  s += '\0';
}

struct N {
  N(u32 k, std::string n, std::vector<N> c = {}, f32 tx = 0.f)
      : kind(k), name(std::move(n)), children(std::move(c)), x(tx) {}
  u32 kind;
  std::string name;
  std::vector<N> children;
  f32 x;  // translation of the local matrix
};

std::string Record(const N& n) {
  std::string s;
  Put32(s, 101);
  Put32(s, u32(n.children.size()));
  for (const N& c : n.children) s += Record(c);
  Put32(s, n.kind);
  PutText(s, n.name);
  PutText(s, "");
  for (int i = 0; i < 16; ++i) PutF(s, i == 12 ? n.x : (i % 5 == 0 ? 1.f : 0.f));
  for (int i = 0; i < 10; ++i) PutF(s, i == 6 || i > 6 ? 1.f : 0.f);
  s += '\0';
  return s;
}

void WriteScene(const std::string& path, const std::vector<N>& top) {
  std::string s;
  Put32(s, 102);
  s += Record({1, "Scene", top});
  TestSupport::WriteFile(path, s);
}

void WriteLod(const std::string& path, const std::vector<std::pair<std::string, f32>>& levels) {
  std::string s;
  Put32(s, 100);
  Put32(s, u32(levels.size()));
  for (const auto& [name, distance] : levels) {
    PutText(s, name);
    PutF(s, distance);
  }
  TestSupport::WriteFile(path, s);
}

std::vector<std::string> Names(sgNode* parent) {
  std::vector<std::string> out;
  for (u32 i = 0; i < parent->GetChildCount(); ++i) out.push_back(parent->GetChild(i)->GetName().GetText());
  return out;
}

class SceneBuilder : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
  }
  void TearDown() override {
    KR_DELETE(m_engineGraph);
    kgEngineFixture::TearDown();
  }

  sgNode* Build(const char* scene, const sgBuildOptions* options = nullptr) {
    sgGraphBuilder builder;
    EXPECT_TRUE(builder.Build(krString(scene), m_engineGraph->GetRoot(), m_engineGraph, options));
    return m_engineGraph->GetRoot();
  }
  sgNode* Find(const char* name) { return m_engineGraph->FindNode(krString(name), nullptr); }

  sgActionCtrl m_actions{45};
  sgGraphEngine* m_engineGraph = KR_NEW(krMEMCAT_GRAPH, sgGraphEngine, &m_actions);
};

TEST(SceneBuilderPaths, SideFilesLieBesideTheSceneAndNamesCannotLeaveIt) {
  struct Case {
    const char* scene;
    const char* node;
    const char* ext;
    const char* path;  // null: refused
  } cases[] = {
      {"../Data/_Scene/SnowGarden.sg", "Roof", "mesh", "../Data/_Scene/Roof.mesh"},
      {"../Data/_Scene/SnowGarden.sg", "Roof.001", "mesh", "../Data/_Scene/Roof.mesh"},
      {"Fence_V1.sg", "Post", "mesh", "./Post.mesh"},
      {"a\\b\\Keep.sg", "Torch", "lgt", "a\\b/Torch.lgt"},
      {"a/Keep.sg", "", "cam", "a/.cam"},
      {"a/Keep.sg", "../../etc/passwd", "mesh", nullptr},
      {"a/Keep.sg", "..\\Secret", "lod", nullptr},
      {"a/Keep.sg", "C:Secret", "lod", nullptr},
  };
  for (const Case& c : cases) {
    TestSupport::LogCapture log({krLOG_FILE});
    krString out;
    const bool ok = sgGraphBuilder::SideFilePath(out, krString(c.scene), krString(c.node), c.ext);
    EXPECT_EQ(ok, c.path != nullptr) << c.node;
    if (ok) {
      EXPECT_STREQ(out.GetText(), c.path) << c.node;
    } else {
      EXPECT_TRUE(log.HasOn(krLOG_FILE)) << c.node;
    }
  }
}

TEST(SwitchNode, ActiveOptionIsTheOnlyChildAndOptionsAreOwned) {
  sgNode holder;
  auto* sw = KR_NEW(krMEMCAT_GRAPH, sgSwitch);
  sw->SetParent(&holder);
  sgNode* options[3];
  for (sgNode*& o : options) o = KR_NEW(krMEMCAT_GRAPH, sgNode);
  options[0]->SetParent(&holder);
  for (sgNode* o : options) EXPECT_TRUE(sw->AddOption(o));
  EXPECT_EQ(holder.GetChildCount(), 1u);  // the option left its parent
  EXPECT_EQ(options[0]->GetParent(), nullptr);
  EXPECT_EQ(sw->GetActiveIndex(), -1);
  sw->SetActive(2);
  sw->SetActive(2);
  ASSERT_EQ(sw->GetChildCount(), 1u);
  EXPECT_EQ(sw->GetChild(0), options[2]);
  sw->SetActive(0);
  EXPECT_EQ(sw->GetChild(0), options[0]);
  EXPECT_EQ(sw->GetChildCount(), 1u);
  sw->SetActive(-1);
  EXPECT_EQ(sw->GetChildCount(), 0u);
  EXPECT_EQ(sw->GetActiveNode(), nullptr);
  // Nothing that would hold the switch itself, nor an option twice.
  EXPECT_FALSE(sw->AddOption(&holder));
  EXPECT_FALSE(sw->AddOption(sw));
  EXPECT_FALSE(sw->AddOption(options[1]));
  EXPECT_EQ(sw->GetOptionCount(), 3);
  sw->SetActive(1);
  // The LOD class test is not the switch's.
  sgLod lod;
  EXPECT_FALSE(lod.IsKindOf(sgTYPE_SWITCH));
  EXPECT_TRUE(lod.IsKindOf(sgTYPE_LOD));
  EXPECT_TRUE(sw->IsKindOf(sgTYPE_SWITCH));
  KR_DELETE(sw);  // options go with it (the sanitiser build sees any leak)
  EXPECT_EQ(holder.GetChildCount(), 0u);
}

TEST_F(SceneBuilder, LodFilesSortByDistanceAndAreReadOnce) {
  WriteLod("Lods/Tower.lod", {{"Lo", 80.f}, {"Hi", 10.f}, {"Mid", 30.f}, {"Mid2", 30.f}});
  sgLod lod(krString("Lods/Tower.lod"));
  ASSERT_EQ(lod.GetLevelCount(), 4);
  const char* names[] = {"Hi", "Mid", "Mid2", "Lo"};
  const f32 distances[] = {10.f, 30.f, 30.f, 80.f};
  for (i32 i = 0; i < 4; ++i) {
    EXPECT_STREQ(lod.GetLevelName(i).GetText(), names[i]);
    EXPECT_FLOAT_EQ(lod.GetDistance(i), distances[i]);
  }
  std::string forged;
  Put32(forged, 100);
  Put32(forged, 0x20000000u);
  TestSupport::WriteFile("Lods/Forged.lod", forged);
  TestSupport::LogCapture log({krLOG_FILE});
  for (const char* name : {"Lods/Missing.lod", "LODS/missing.LOD", "Lods/Forged.lod"}) {
    sgLod empty{krString(name)};
    EXPECT_EQ(empty.GetLevelCount(), 0) << name;
  }
  EXPECT_EQ(log.On(krLOG_FILE).size(), 3u);  // the missing file once, the forged one twice (count, refusal)
  EXPECT_TRUE(log.Has(krLOG_FILE, "failed to open file <Lods/Missing.lod>"));
}

TEST_F(SceneBuilder, EachKindMakesItsClassAndTargetsAreLinked) {
  kgCameraMdl cam;
  cam.m_name = "Aim";
  cam.m_fov = 1.f;
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(cam.Serialize(&out));
  TestSupport::WriteFile("Scene/Eye.cam", std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
  TestSupport::WriteFile("Scene/Blind.cam", std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
  WriteScene("Scene/Kinds.sg", {{5, "Mesh"},
                                {6, "Lamp"},
                                {7, "Aim", {}, 3.f},
                                {10, "Eye", {{24, "Pivot"}}},
                                {14, "Force"},
                                {99, "Other", {}, 2.f},
                                {12, "Spray"}});
  sgNode* root = Build("Scene/Kinds.sg");
  EXPECT_EQ(Names(root), (std::vector<std::string>{"Mesh", "Lamp", "Aim", "Eye", "Force", "Other", "Spray"}));
  const char* classes[] = {"sgMesh", "sgLight", "sgTarget", "sgCamera", "sgNode", "sgNode", "sgSuperSpray"};
  for (u32 i = 0; i < 7; ++i) {
    krString name;
    root->GetChild(i)->GetClassName(&name);
    EXPECT_STREQ(name.GetText(), classes[i]) << i;
  }
  EXPECT_FLOAT_EQ(Find("Other")->GetLocalMatrix().m[12], 2.f);
  krString dummy;
  Find("Pivot")->GetClassName(&dummy);
  EXPECT_STREQ(dummy.GetText(), "sgDummy");
  auto* eye = static_cast<sgCamera*>(Find("Eye"));
  EXPECT_EQ(eye->GetTarget(), Find("Aim"));
  EXPECT_FLOAT_EQ(eye->GetCamera().m_fov, 1.f);
}

// A spray names two forces: the wind node of that name is attached, the
// plain node named like the other is not a force and is skipped. Each
// particle and force kind reads its own side file; a missing one is
// reported and leaves the node without its system.
TEST_F(SceneBuilder, ParticleNodesLoadTheirFilesAndTheirForcesAreLinked) {
  auto save = [](auto& model, const char* path) {
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    ASSERT_TRUE(model.Serialize(&out));
    TestSupport::WriteFile(path, std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
  };
  sysSuperSprayMdl spray;
  sysSystemSettings& settings = spray.Settings();
  settings.name = "fire";
  settings.rateMode = 1;
  settings.rate = 1;
  settings.life = 10;
  settings.speed = settings.size = 1.f;
  settings.stop = settings.period = 100;
  settings.forceNames = {krString("wind01"), krString("down")};
  save(spray, "Camp/Fire.sspray");
  sysWindMdl wind;
  wind.SetStrength(0.5f);
  save(wind, "Camp/wind01.wind");
  TestSupport::LogCapture log({krLOG_FILE});
  WriteScene("Camp/Camp.sg", {{12, "Fire"}, {15, "wind01"}, {14, "down"}, {13, "Smoke"}, {16, "Pull"}});
  Build("Camp/Camp.sg");
  const char* classes[][2] = {
      {"Fire", "sgSuperSpray"}, {"wind01", "sgWind"}, {"down", "sgNode"}, {"Smoke", "sgPCloud"}, {"Pull", "sgGravity"}};
  for (const auto& [node, cls] : classes) {
    krString name;
    ASSERT_NE(Find(node), nullptr) << node;
    Find(node)->GetClassName(&name);
    EXPECT_STREQ(name.GetText(), cls) << node;
  }
  auto* fire = static_cast<sgParticle*>(Find("Fire"));
  ASSERT_TRUE(fire->GetSystem());
  ASSERT_EQ(fire->GetForceNodes().size(), 1u);
  EXPECT_EQ(fire->GetForceNodes()[0], Find("wind01"));
  EXPECT_EQ(static_cast<sgWind*>(Find("wind01"))->GetForce()->GetStrength(), 0.5f);
  EXPECT_FALSE(static_cast<sgParticle*>(Find("Smoke"))->GetSystem());
  EXPECT_TRUE(log.Has(krLOG_FILE, "failed to open file <Camp/Smoke.pcloud>"));
}

// Levels Hi, Mid and Lo of the LOD node Tower; Hi carries a child.
void WriteTowerScene() {
  WriteLod("Scene/Tower.lod", {{"Lo", 80.f}, {"Hi", 10.f}, {"Mid", 30.f}});
  WriteScene("Scene/Town.sg",
             {{21, "Tower", {}, 5.f}, {5, "Hi", {{24, "Flag"}}, 7.f}, {5, "Mid"}, {5, "Lo"}, {5, "Wall"}});
}

TEST_F(SceneBuilder, LodLevelsAreLinkedAndChosenByDistance) {
  WriteTowerScene();
  sgNode* root = Build("Scene/Town.sg");
  EXPECT_EQ(Names(root), (std::vector<std::string>{"Tower", "Wall"}));
  auto* tower = static_cast<sgLod*>(Find("Tower"));
  ASSERT_EQ(tower->GetOptionCount(), 3);
  EXPECT_EQ(tower->GetActiveIndex(), 0);
  EXPECT_STREQ(tower->GetOption(0)->GetName().GetText(), "Hi");
  EXPECT_FLOAT_EQ(tower->GetOption(0)->GetLocalMatrix().m[12], 0.f);  // levels sit on the LOD node
  EXPECT_EQ(tower->GetOption(0)->GetChildCount(), 1u);
  // The tower stands at x = 5: viewers along x.
  struct Case {
    f32 distance, scale;
    i32 level;
  } cases[] = {{10, 1, 0}, {9.9f, 1, 0}, {50, 1, 2}, {500, 1, 2}, {30, 1, 1}, {5, 2, 0}, {6, 2, 1}};
  for (const Case& c : cases) {
    m_engineGraph->SelectLod(kmPnt3<float>(5.f + c.distance, 0.f, 0.f), c.scale, nullptr);
    EXPECT_EQ(tower->GetActiveIndex(), c.level) << c.distance << " x " << c.scale;
    ASSERT_EQ(tower->GetChildCount(), 1u);
    EXPECT_EQ(tower->GetChild(0), tower->GetOption(c.level));
  }
}

TEST_F(SceneBuilder, SkippedLevelsAreNotBuiltButTheLastLevelAlwaysIs) {
  WriteTowerScene();
  sgBuildOptions options;
  options.m_skipLevel[0] = 1;
  options.m_skipLevel[2] = 1;  // Lo is the last level: never skipped
  Build("Scene/Town.sg", &options);
  EXPECT_EQ(Find("Hi"), nullptr);
  EXPECT_EQ(Find("Flag"), nullptr);
  auto* tower = static_cast<sgLod*>(Find("Tower"));
  ASSERT_EQ(tower->GetOptionCount(), 2);
  EXPECT_STREQ(tower->GetOption(0)->GetName().GetText(), "Mid");
  EXPECT_STREQ(tower->GetOption(1)->GetName().GetText(), "Lo");
  EXPECT_EQ(tower->GetActiveIndex(), 0);
  m_engineGraph->SelectLod(kmPnt3<float>(10.f, 0.f, 0.f), 1.f, nullptr);  // 5 away: level 0, which is Mid
  EXPECT_STREQ(tower->GetActiveNode()->GetName().GetText(), "Mid");
}

// Names that would put a node under itself: a node named like a LOD node
// inside it, and a LOD level that holds the LOD node. Refused, logged, and
// the graph stays a tree that walks end.
TEST_F(SceneBuilder, NamesThatWouldLoopTheTreeAreRefused) {
  WriteLod("Scene/Box.lod", {{"Holder", 10.f}, {"Small", 20.f}});
  WriteLod("Scene/Tower.lod", {{"Tower", 10.f}});
  WriteScene("Scene/Loop.sg", {{24, "Holder", {{21, "Box"}}}, {5, "Small"}, {5, "tower", {{21, "Tower"}}}});
  TestSupport::LogCapture log({krLOG_FAILED});
  sgNode* root = Build("Scene/Loop.sg");
  EXPECT_TRUE(log.HasOn(krLOG_FAILED));
  auto* box = static_cast<sgLod*>(Find("Box"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetOptionCount(), 1);  // Small only
  EXPECT_EQ(box->GetParent(), Find("Holder"));
  // Any node named like the LOD node is the LOD node, which cannot then be
  // its own child.
  auto* tower = static_cast<sgLod*>(Find("Tower"));
  ASSERT_NE(tower, nullptr);
  EXPECT_EQ(tower->GetParent(), root);
  EXPECT_EQ(tower->GetChildCount(), 0u);
  EXPECT_EQ(Names(root), (std::vector<std::string>{"Holder", "Tower"}));
  sgNodeVector meshes;
  m_engineGraph->CollectNodes(sgTYPE_MESH, &meshes, nullptr);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0]->GetParent(), box);  // Small, the active option
}

}  // namespace

namespace {

// The bones a skin names (extensions cut) are hidden when they are drawables
// anywhere in the graph; plain nodes and missing names are left alone.
TEST_F(SceneBuilder, BonesOfSkinnedMeshesAreHidden) {
  namespace fs = std::filesystem;
  fs::create_directories("Rig");
  for (const char* f : {"banner.mesh", "banner.trdt"})
    fs::copy_file(fs::path(WENDREL_SAMPLE_DATA) / "Mesh" / f, fs::path("Rig") / f);
  // Banner_Top is a drawable, Banner_Low a plain node.
  WriteScene("Rig/Flag.sg", {{5, "banner"}, {24, "Pole", {{5, "Banner_Top"}}}, {1, "Banner_Low"}});
  Build("Rig/Flag.sg");
  auto* banner = static_cast<sgMesh*>(Find("banner"));
  ASSERT_TRUE(banner->HasSkin());
  EXPECT_TRUE(static_cast<sgGraphic*>(Find("Banner_Top"))->IsHidden());
  EXPECT_FALSE(banner->IsHidden());
  EXPECT_NE(Find("Banner_Low"), nullptr);
}

}  // namespace
