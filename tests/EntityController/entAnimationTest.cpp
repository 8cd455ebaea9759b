#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/krINI.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "EntityController/entAnimatedInstance.h"
#include "EntityController/entAnimationManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entPrototypeAdapter.h"
#include "FrameworkBase/cVirtualTable.h"
#include "GeneralController/genModuleChrono.h"
#include "Motion/motActorMotion.h"
#include "Motion/motMotionData.h"
#include "PrototypeController/proAnimation.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "SceneObject/sgActor.h"
#include "SceneObject/sgGroup.h"
#include "TestSupport.h"

namespace {

struct Played {
  std::string name;
  i32 category;
  f32 x;
};
std::vector<Played> s_played;

void Record(const char* name, i32 category, const kmPnt3<float>& position) {
  s_played.push_back({name ? name : "", category, position.x});
}

class entAnimationTest : public ::testing::Test {
 protected:
  entAnimationTest() {
    TestSupport::WriteFile(m_root / "gate_open.mot", "m");
    TestSupport::WriteFile(m_root / "gate_close.mot", "m");
    m_table.Scan(m_root.Path().c_str());
    g_pVirtualTable = &m_table;
    m_manager.FillNameTable();
    m_manager.SetSoundPlayer(Record);
    s_played.clear();
    krINI ini;
    ini.LoadFromText(krString("[Animation]\nopen=gate_open.mot\nopen_FrameSound0=10\nopen_NameSound0=creak\n"
                              "open_FrameSound1=30\nopen_CategorySound1=7\nclose=gate_close.mot\n"),
                     false);
    m_prototype.ReadIni(ini);
  }
  ~entAnimationTest() override { g_pVirtualTable = nullptr; }

  TestSupport::TempFolder m_root;
  cVirtualTable m_table;
  entAnimationManager m_manager;
  proBuildingPrototype m_prototype;
};

TEST_F(entAnimationTest, NamesTurnIntoIndicesIgnoringCase) {
  EXPECT_EQ(m_manager.GetAnimationIndex("WALK"), 6);
  EXPECT_EQ(m_manager.GetAnimationIndex("Open"), 4);
  EXPECT_EQ(m_manager.GetAnimationIndex("run"), 0);
  EXPECT_EQ(m_manager.GetAnimationIndex(""), 0);
}

// The current index rules: the first call always takes effect, the same
// index is a no-op, an index outside the table finds no entry.
TEST_F(entAnimationTest, SetAnimationTakesEachNewIndexOnce) {
  entAnimatedInstance instance(nullptr, &m_prototype);
  instance.SetAnimation(proANIM_IDLE, false);
  EXPECT_EQ(instance.GetCurrentIndex(), proANIM_IDLE);
  EXPECT_EQ(instance.GetCurrentEntry(), nullptr);  // idle is not defined
  instance.SetAnimation(proANIM_OPEN, true);
  const proAnimationEntry* open = instance.GetCurrentEntry();
  ASSERT_NE(open, nullptr);
  EXPECT_FALSE(instance.IsPlaying());  // no node to play on
  instance.SetAnimation(proANIM_OPEN, false);
  EXPECT_EQ(instance.GetCurrentEntry(), open);
  for (i32 index : {7, 99, -3}) {
    instance.SetAnimation(index, false);
    EXPECT_EQ(instance.GetCurrentIndex(), index);
    EXPECT_EQ(instance.GetCurrentEntry(), nullptr) << index;
  }
}

// An event at frame 10 sounds once while the frame is within 6..10, and
// again only after the motion has wrapped to its start.
TEST_F(entAnimationTest, FrameSoundsOncePerPass) {
  entAnimatedInstance instance(nullptr, &m_prototype);
  instance.SetAnimation(proANIM_OPEN, false);
  const kmPnt3<float> at(5.f, 0.f, 0.f);
  for (f32 frame : {0.f, 3.f, 5.9f, 6.f, 8.f, 10.f, 12.f, 26.5f, 29.f, 40.f}) instance.PlayFrameSounds(frame, at);
  ASSERT_EQ(s_played.size(), 2u);
  EXPECT_EQ(s_played[0].name, "creak");
  EXPECT_EQ(s_played[0].x, 5.f);
  // The second event has no name: it plays by its category.
  EXPECT_EQ(s_played[1].name, "");
  EXPECT_EQ(s_played[1].category, 7);
  instance.PlayFrameSounds(9.f, at);  // wrapped
  instance.PlayFrameSounds(9.5f, at);
  ASSERT_EQ(s_played.size(), 3u);
  EXPECT_EQ(s_played[2].name, "creak");
}

// A motion that has ended (no current motion on the actor) brings the index
// back to 0, so that the same animation can start again; a paused clock
// advances nothing.
TEST_F(entAnimationTest, AnEndedMotionFreesTheIndexAndThePauseHoldsAll) {
  TestSupport::LogCapture quiet({krLOG_WARNING});
  sgGroup* node = KR_NEW(krMEMCAT_DEFAULT, sgGroup);
  node->AddChild(KR_NEW(krMEMCAT_DEFAULT, sgActor));
  node->SetVisible(true);
  entAnimatedInstance instance(node, &m_prototype);
  instance.SetAnimation(proANIM_CLOSE, false);
  EXPECT_TRUE(instance.IsPlaying());
  m_manager.Add(&instance);
  m_manager.Add(&instance);
  m_manager.Remove(&instance);
  EXPECT_EQ(m_manager.GetCount(), 0u);
  m_manager.Add(&instance);

  genModuleChrono clock(nullptr);
  clock.SetPaused(1);
  m_manager.Update();
  EXPECT_EQ(m_manager.GetAdvancedCount(), 0u);
  EXPECT_EQ(instance.GetCurrentIndex(), proANIM_CLOSE);
  clock.SetPaused(0);
  m_manager.Update();
  EXPECT_EQ(m_manager.GetAdvancedCount(), 1u);
  EXPECT_EQ(instance.GetCurrentIndex(), 0);
  instance.SetAnimation(proANIM_CLOSE, false);
  EXPECT_EQ(instance.GetCurrentIndex(), proANIM_CLOSE);
  // A frozen or hidden instance is not advanced.
  instance.SetFrozen(true);
  m_manager.Update();
  EXPECT_EQ(m_manager.GetAdvancedCount(), 0u);
  instance.SetFrozen(false);
  node->SetVisible(false);
  m_manager.Update();
  EXPECT_EQ(m_manager.GetAdvancedCount(), 0u);
  KR_DELETE(node);
}

// An entity whose prototype has an animation table gets its instance when
// activated in the world, and takes it out of the manager when destroyed.
TEST_F(entAnimationTest, ActivationAddsTheEntitysInstanceAndDestructionRemovesIt) {
  TestSupport::LogCapture quiet({krLOG_WARNING});
  entConnectPrototypes();
  entBase* entity = KR_NEW(krMEMCAT_DEFAULT, entBase);
  entity->SetPrototype(&m_prototype, false);
  entity->EnsureSceneNode();
  entity->Activate();
  entity->Activate();
  ASSERT_NE(entity->GetAnimatedInstance(), nullptr);
  EXPECT_EQ(m_manager.GetCount(), 1u);
  entity->PlayAnimation(proANIM_OPEN, false);
  EXPECT_EQ(entity->GetAnimatedInstance()->GetCurrentIndex(), proANIM_OPEN);
  KR_DELETE(entity);
  EXPECT_EQ(m_manager.GetCount(), 0u);
  entDisconnectPrototypes();
}

}  // namespace

// A looping motion starts on a random frame below its end frame; one whose
// keys all lie on frame 0 (end frame 0) starts on frame 0 instead of taking
// a random number modulo 0.
TEST_F(entAnimationTest, ALoopOfNoFramesStartsOnItsFirst) {
  TestSupport::LogCapture quiet({krLOG_WARNING});
  motMotionData still;
  motTransformRecord root;
  root.head.name = "Skeleton";
  root.positionCount = 1;
  root.rotationCount = 1;
  root.scaleCount = 1;
  still.transforms = {root};
  still.positionKeys = {{0.f, 0.f, 0.f, 0.f}};
  still.rotationKeys = {{0.f, kmQuaternion()}};
  still.scaleKeys = {{0.f, 1.f, 1.f, 1.f}};
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(still.Serialize(out));
  TestSupport::WriteFile(m_root / "gate_open.mot",
                         std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
  sgGroup* node = KR_NEW(krMEMCAT_DEFAULT, sgGroup);
  node->AddChild(KR_NEW(krMEMCAT_DEFAULT, sgActor));
  node->SetVisible(true);
  entAnimatedInstance instance(node, &m_prototype);
  instance.SetAnimation(proANIM_OPEN, true);
  EXPECT_TRUE(instance.IsPlaying());
  const motActorMotionPtr motion = m_manager.FindMotion(m_prototype.m_pAnimation->GetEntry(proANIM_OPEN)->m_file);
  ASSERT_NE(motion, nullptr);
  ASSERT_GT(motion->GetControllerCount(), 0u);
  EXPECT_EQ(motion->GetEndFrame(), 0.f);
  EXPECT_EQ(motion->GetCurrentFrame(), 0.f);
  KR_DELETE(node);
}
