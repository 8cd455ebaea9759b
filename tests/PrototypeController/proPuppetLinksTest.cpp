// The [PUPPETLINK] and [SCENE] sections of a prototype, and the phase timers
// of a puppet scene.
#include <gtest/gtest.h>

#include <string>

#include "Core/krINI.h"
#include "Core/krStreamBin.h"
#include "PrototypeController/proPuppetLinks.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proScene.h"
#include "PrototypeController/proSceneDef.h"
#include "Win32/plCrt.h"
#include "proTestSupport.h"

namespace {

// Links hold pointers to puppet kinds found by name, so the constructor fills the manager with
// FARMER and BOWMAN before a test reads any link. The manager is a member and outlives the links
// each test declares.
class proLinks : public proScratchTest {
 protected:
  proLinks() {
    WriteData("puppet.ini", "[PUPPET]\nFARMER=farmer.sg\nBOWMAN=bowman.sg\n[FARMER]\nprobability=100\n");
    m_manager.ReadIni(DataPath("puppet.ini").c_str());
  }
  proPuppetManager m_manager;
};

// Three outcomes are kept apart: walk=bowman gives BOWMAN in slot 0, die=stranger names an unknown
// kind and gives FARMER in slot 3, and an activity without a key stays null.
TEST_F(proLinks, ActivitiesFallBackToFarmerAndObjectsStopAtTheFirstEmptyKey) {
  krINI ini;
  Parse(ini, "[PUPPETLINK]\nobject0=\nobject1=bowman\nwalk=bowman\ndie=stranger\n");
  proPuppetLinks links;
  links.ReadIni(ini);
  EXPECT_TRUE(links.m_objects.empty());
  ASSERT_EQ(links.m_activities.size(), 21u);
  EXPECT_EQ(links.m_activities[0], m_manager.FindKindExact("BOWMAN"));
  EXPECT_EQ(links.m_activities[3], m_manager.FindKindExact("FARMER"));
  for (u32 i : {1u, 2u, 4u, 20u}) EXPECT_EQ(links.m_activities[i], nullptr) << i;

  krINI objects;
  Parse(objects, "[PUPPETLINK]\nobject0=Farmer\nobject1=nobody\nobject2=BOWMAN\n");
  proPuppetLinks more;
  more.ReadIni(objects);
  // Unlike an empty key, an unknown name does not end the list: nobody is skipped and object2
  // still follows Farmer.
  EXPECT_EQ(more.m_objects,
            (std::vector<proPuppetGraphics*>{m_manager.FindKindExact("FARMER"), m_manager.FindKindExact("BOWMAN")}));
}

// The cache record names each activity's kind and finds it again; objects
// are not kept; a count past the end is refused.
TEST_F(proLinks, TheRecordFindsTheKindsAgain) {
  krINI ini;
  Parse(ini, "[PUPPETLINK]\nobject1=bowman\nwalk=bowman\n");
  proPuppetLinks links;
  links.ReadIni(ini);
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(links.Serialize(out));
  const std::string bytes(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  krStreamBin in;
  in.SetData(reinterpret_cast<const u8*>(bytes.data()), static_cast<u32>(bytes.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  proPuppetLinks again;
  ASSERT_TRUE(again.Serialize(in));
  // The load has to consume exactly what the save wrote, or whatever follows the record in a cache
  // would be read from the wrong place.
  EXPECT_EQ(in.Tell(), bytes.size());
  EXPECT_EQ(again.m_activities, links.m_activities);
  EXPECT_TRUE(again.m_objects.empty());

  // The first four bytes stay as saved; the next four become a count of 0xFFFFFFFF with no data
  // behind it.
  std::string forged = bytes.substr(0, 4);
  TestSupport::Put32(forged, 0xFFFFFFFFu);
  krStreamBin bad;
  bad.SetData(reinterpret_cast<const u8*>(forged.data()), static_cast<u32>(forged.size()));
  bad.SetSerializeMode(krSERIALIZE_LOAD);
  proPuppetLinks refused;
  EXPECT_FALSE(refused.Serialize(bad));
  EXPECT_TRUE(refused.m_activities.empty());
}

TEST(proSceneDef, AnimationWordsAndTheFirstMissingKey) {
  // Reading stops at the first missing number: without anim1, anim2=dance is ignored and applause
  // alone expands to 11 to 14. An unknown word such as juggle is skipped without stopping, so WAIT
  // still gives 1.
  struct Case {
    const char* text;
    krVector<i32> animations;
  };
  const Case cases[] = {
      {"[SCENE]\nanim0=applause\nanim2=dance\n", {11, 12, 13, 14}},
      {"[SCENE]\nanim0=juggle\nanim1=WAIT\n", {1}},
      {"[SCENE]\nanim0=action1\nanim1=action6\nanim2=drink\n", {17, 22, 16}},
      {"[SCENE]\npuppet=farmer\nmilitary=1\n", {}},
  };
  for (const Case& c : cases) {
    krINI ini;
    ini.LoadFromText(krString(c.text), false);
    proSceneDef scene;
    scene.ReadIni(ini);
    EXPECT_EQ(scene.m_animations, c.animations) << c.text;
  }
  krINI ini;
  ini.LoadFromText(krString("[SCENE]\npuppet=farmer\nmilitary=1\nUseVirtualDummy=1\n"), false);
  proSceneDef scene;
  scene.ReadIni(ini);
  EXPECT_STREQ(scene.m_puppet.GetText(), "farmer");
  EXPECT_TRUE(scene.m_bMilitary);
  EXPECT_TRUE(scene.m_bUseVirtualDummy);
  EXPECT_FALSE(scene.m_bMovable);
  // A scene without animations picks none.
  EXPECT_EQ(proScene::PickAnimation(scene), -1);
}

TEST(proScene, IdleThenPlayThenLongerIdles) {
  for (unsigned seed : {1u, 7u, 12345u}) {
    plCrt::Srand(seed);
    proScene scene;
    EXPECT_GE(scene.m_idleDuration, 6.f);
    EXPECT_LE(scene.m_idleDuration, 15.f);
    EXPECT_GE(scene.m_playDuration, 10.f);
    EXPECT_LE(scene.m_playDuration, 19.f);
    const f32 idle = scene.m_idleDuration, play = scene.m_playDuration;
    f32 t = 0.f, started = -1.f, ended = -1.f;
    // 400 steps of 0.25 reach 100 seconds, well past the longest idle plus play, 15 + 19 = 34. The
    // end is seen by m_playElapsed falling back to 0, so play time must already count in the step
    // that starts the phase.
    for (int step = 0; step < 400 && ended < 0.f; ++step, t += 0.25f) {
      scene.UpdateTimer(0.25f);
      if (scene.m_bAnimating && started < 0.f) started = t;
      if (started >= 0.f && scene.m_playElapsed == 0.f) ended = t;
    }
    // The tolerance is two steps, because a change of phase is only noticed at a step.
    EXPECT_NEAR(started, idle, 0.5f);
    EXPECT_NEAR(ended - started, play, 0.5f);
    // The idle time has been drawn again by now, from 10 to 39 instead of the first 6 to 15.
    EXPECT_GE(scene.m_idleDuration, 10.f);
    EXPECT_LE(scene.m_idleDuration, 39.f);
  }
}

}  // namespace
