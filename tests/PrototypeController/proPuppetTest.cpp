// The puppet kinds of "puppet.ini", the puppets' lists and removal, their
// animation state, and the situation entry "proPuppetManager.situation".
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genGeneralController.h"
#include "Math/kmFrustum.h"
#include "Motion/motActorMotion.h"
#include "Motion/motKeyTrack.h"
#include "Motion/motMotionData.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proPuppetShadow.h"
#include "PrototypeController/proScene.h"
#include "PrototypeController/proSceneDef.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneImport/siGraph.h"
#include "Win32/plCrt.h"
#include "proTestSupport.h"

namespace {

using TestSupport::LogCapture;

// The default kinds. The probabilities of FARMER and BOWMAN add up to 100, GENERIC has no section
// of its own, BOWMAN's generic names no kind, and walk.anim is not written by the fixture, so the
// fallbacks can be checked on the same text.
constexpr const char* kKinds =
    "[MANAGER]\nscale=3\n"
    "[PUPPET]\nFARMER=farmer.sg\nBOWMAN=bowman.sg\nGENERIC=generic.sg\nWIFE=wife.sg\n"
    "[FARMER]\nprobability=60\nwalk=walk.anim\n"
    "[BOWMAN]\nprobability=40\nclass=2\ngeneric=nobody\n"
    "[WIFE]\nvehicule=1\n";

// Tests call Load first to fill the manager, then work on it directly. Save and the static Load
// pass a situation entry through a string, so that a test can measure it, cut it or forge it.
class proPuppets : public proScratchTest {
 protected:
  void Load(const std::string& text = kKinds) {
    WriteData("puppet.ini", text);
    m_manager.ReadIni(DataPath("puppet.ini").c_str());
  }
  // Gives a kind animations of frames 0 to last without motion files.
  static void GiveAnimations(proPuppetGraphics* kind, f32 last) {
    // A fatal assertion returns only from this helper, not from the test that called it.
    ASSERT_NE(kind, nullptr);
    // Each slot gets its own object with a last frame but no motion, which is enough for the clock
    // and the end of an animation; posing an actor needs a real motion.
    for (auto& animation : kind->m_animations) {
      animation = std::make_shared<proPuppetMotion>();
      animation->m_lastFrame = last;
    }
  }
  // The bytes are copied out because the stream dies with this function. The check is not a fatal
  // one, since those need a function returning void.
  static std::string Save(proPuppetManager& manager) {
    krStreamBin stream;
    stream.SetSerializeMode(krSERIALIZE_SAVE);
    EXPECT_TRUE(manager.SaveSituation(stream));
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
  }
  static std::string Bytes(const std::function<bool(krStreamBin&)>& write) {
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    EXPECT_TRUE(write(out));
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  }
  // Returns the manager's answer unchecked, because some tests expect a refusal.
  static bool Load(proPuppetManager& manager, const std::string& bytes) {
    krStreamBin stream;
    stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    return manager.LoadSituation(stream);
  }

  proPuppetManager m_manager;
};

TEST_F(proPuppets, KindsAreReadLoadedLazilyAndFoundWithTheirFallback) {
  Load();
  EXPECT_EQ(m_manager.GetKindCount(), 4u);
  EXPECT_EQ(m_manager.GetScale()[2], 3.f);
  // FARMER, BOWMAN and GENERIC are loaded at start, in that order; WIFE waits.
  EXPECT_EQ(m_manager.GetLoadedKindCount(), 3u);
  EXPECT_EQ(m_manager.GetKindIndex("BOWMAN"), 1u);
  // The exact search returns the kind without loading it; the count of loaded kinds stays at 3
  // until WIFE is asked for below.
  EXPECT_FALSE(m_manager.FindKindExact("WIFE")->m_bLoaded);
  // An unknown name gives index 0, that of FARMER, and loads nothing.
  EXPECT_EQ(m_manager.GetKindIndex("nobody"), 0u);
  EXPECT_EQ(m_manager.GetLoadedKindCount(), 3u);
  // WIFE takes index 3, right after the three kinds loaded at start.
  EXPECT_EQ(m_manager.FindKind("wife", true)->m_kindIndex, 3u);
  EXPECT_TRUE(m_manager.FindKindExact("wife")->m_bVehicle);
  EXPECT_EQ(m_manager.FindKind("nobody", false), m_manager.FindKindExact("FARMER"));
  EXPECT_EQ(m_manager.FindKindExact("nobody"), nullptr);
  EXPECT_EQ(m_manager.FindKindExact("bowman")->m_class, 2);
  EXPECT_EQ(m_manager.FindKindExact("bowman")->m_pGeneric, m_manager.FindKindExact("FARMER"));
  // GetKind takes the index by reference and corrects it: 7 is past the loaded kinds, so the
  // caller gets FARMER and an index of 0 to match.
  u32 index = 7;
  EXPECT_EQ(m_manager.GetKind(index), m_manager.FindKindExact("FARMER"));
  EXPECT_EQ(index, 0u);
  // The walk names a file that is not there: no motion, and its crowd motion
  // is that of a missing key.
  EXPECT_FALSE(m_manager.FindKindExact("FARMER")->HasAnimation(proPUPPET_ANIM_WALK));
}

TEST_F(proPuppets, KindsNamingOneMotionFileTitleShareOneMotion) {
  // A default motion serialized as it stands is a readable file, and its content does not matter
  // here.
  krStreamBin motion;
  motion.SetSerializeMode(krSERIALIZE_SAVE);
  motMotionData data;
  ASSERT_TRUE(data.Serialize(motion));
  const std::string bytes(reinterpret_cast<const char*>(motion.GetData()), motion.GetSize());
  // All three files hold the same bytes, so any sharing between kinds must come from the title and
  // not from the content.
  for (const char* file : {"walk.anim", "Other/WALK.anim", "run.anim"}) WriteData(file, bytes);
  // A motion file outside the data folder is not read.
  TestSupport::WriteFile(m_root / "outside.anim", bytes);
  Load(
      "[PUPPET]\nFARMER=f.sg\nBOWMAN=b.sg\n[FARMER]\nprobability=50\nwalk=../Data/walk.anim\nwait=../outside.anim\n"
      "[BOWMAN]\nprobability=50\nwalk=../Data/Other/WALK.anim\nwait=../Data/run.anim\n");
  const proPuppetGraphics* farmer = m_manager.FindKindExact("FARMER");
  const proPuppetGraphics* bowman = m_manager.FindKindExact("BOWMAN");
  ASSERT_TRUE(farmer->HasAnimation(proPUPPET_ANIM_WALK));
  // Folder and letter case do not count: walk.anim and Other/WALK.anim have one title and give one
  // motion object.
  EXPECT_EQ(farmer->GetAnimation(proPUPPET_ANIM_WALK), bowman->GetAnimation(proPUPPET_ANIM_WALK));
  ASSERT_TRUE(bowman->HasAnimation(proPUPPET_ANIM_WAIT));
  EXPECT_NE(bowman->GetAnimation(proPUPPET_ANIM_WAIT), bowman->GetAnimation(proPUPPET_ANIM_WALK));
  // The file exists, but its path leads out of the data folder, so the slot stays empty.
  EXPECT_FALSE(farmer->HasAnimation(proPUPPET_ANIM_WAIT));
}

TEST_F(proPuppets, TheWeightedDrawWalksTheKindsInTheirOrder) {
  Load();
  // The first kind with a probability takes r up to its probability.
  const proPuppetGraphics* first = m_manager.PickWeighted(0);
  ASSERT_NE(first, nullptr);
  // The test does not fix which kind comes first, only that the draw follows one order. With
  // FARMER first, 0 to 60 gives FARMER and 61 gives BOWMAN; with BOWMAN first, the border lies at
  // 40. A draw of 99 falls to the second kind either way.
  const proPuppetGraphics* second = first == m_manager.FindKindExact("FARMER") ? m_manager.FindKindExact("BOWMAN")
                                                                               : m_manager.FindKindExact("FARMER");
  EXPECT_EQ(m_manager.PickWeighted(first->m_probability), first);
  EXPECT_EQ(m_manager.PickWeighted(first->m_probability + 1), second);
  EXPECT_EQ(m_manager.PickWeighted(99), second);
  plCrt::Srand(1);
  proPuppetIA* puppet = m_manager.CreatePuppetWeighted(nullptr, false);
  ASSERT_NE(puppet, nullptr);
  EXPECT_EQ(puppet->m_mode, proPuppetIA::kModeActive);
  EXPECT_EQ(m_manager.GetActiveCount(), 1u);
  EXPECT_GE(puppet->m_lateralOffset[0], -249.f);
  EXPECT_LE(puppet->m_lateralOffset[0], 250.f);
  // With true the puppet enters no list, so the count stays at 1 and the caller must delete it.
  proPuppetIA* unlisted = m_manager.CreatePuppetWeighted(nullptr, true);
  EXPECT_EQ(unlisted->m_mode, proPuppetIA::kModeNone);
  EXPECT_EQ(m_manager.GetPuppetCount(), 1u);
  KR_DELETE(unlisted);
}

TEST_F(proPuppets, MissingKindsAndShortProbabilitiesGiveNoCrash) {
  LogCapture log({krLOG_WARNING_FILE});
  // Without an ini there are no kinds: the weighted creation and GetKind return null, yet
  // CreatePuppet still makes a crowd puppet with kind index 0.
  EXPECT_FALSE(m_manager.ReadIni(DataPath("none.ini").c_str()));
  EXPECT_EQ(m_manager.CreatePuppetWeighted(nullptr, false), nullptr);
  u32 index = 3;
  EXPECT_EQ(m_manager.GetKind(index), nullptr);
  proPuppetIA* crowd = m_manager.CreatePuppet(nullptr);
  EXPECT_EQ(crowd->m_kindIndex, 0u);

  proPuppetManager::GetInstance()->Kill();
  // A name met twice, in any case, makes one kind.
  Load("[PUPPET]\nA=a.sg\na=b.sg\n[A]\nprobability=30\n");
  EXPECT_EQ(m_manager.GetKindCount(), 1u);
  EXPECT_TRUE(log.HasPart(krLOG_WARNING_FILE, "below 100"));
  // The sum is only 30, so a draw of 31 matches no kind. PickWeighted reports that with null,
  // while CreatePuppetWeighted has to fall back; the loop draws 20 times to make draws above 30
  // likely.
  EXPECT_EQ(m_manager.PickWeighted(31), nullptr);
  // A draw past the sum takes the first kind that has a probability.
  for (int i = 0; i < 20; ++i)
    EXPECT_STREQ(m_manager.CreatePuppetWeighted(nullptr, false)->m_pKind->m_name.GetText(), "A");

  // Probabilities whose sum passes the largest int are summed without
  // overflow.
  proPuppetManager::GetInstance()->Kill();
  // 1 + 2147483647 is one more than a 32-bit int can hold. A wrapped, negative sum would let the
  // largest draw miss B.
  Load("[PUPPET]\nA=a.sg\nB=b.sg\n[A]\nprobability=1\n[B]\nprobability=2147483647\n");
  EXPECT_EQ(m_manager.PickWeighted(0x7FFFFFFF), m_manager.FindKindExact("B"));
}

TEST_F(proPuppets, RemovalIsQueuedOnceAndFlushedFromEveryList) {
  Load();
  proPuppetIA* a = m_manager.CreatePuppet(nullptr);
  proPuppetIA* b = m_manager.CreatePuppetWeighted(nullptr, false);
  // Removing only queues: a second call for the same puppet and a null add nothing, and the puppet
  // stays in the crowd list until FlushRemovals. Code that walks the lists can therefore ask for a
  // removal.
  m_manager.RemovePuppet(a);
  m_manager.RemovePuppet(a);
  m_manager.RemovePuppet(nullptr);
  EXPECT_EQ(m_manager.GetRemovalCount(), 1u);
  EXPECT_EQ(m_manager.GetCrowdCount(), 1u);
  m_manager.FlushRemovals();
  EXPECT_EQ(m_manager.GetCrowdCount(), 0u);
  EXPECT_EQ(m_manager.GetPuppetCount(), 1u);
  // The manager's own address serves as the owner here; RemovePuppetsOfOwner finds b through
  // m_pTarget. The flush must then take b out of both the full list and the active list.
  b->m_pTarget = &m_manager;
  m_manager.RemovePuppetsOfOwner(&m_manager);
  m_manager.FlushRemovals();
  EXPECT_EQ(m_manager.GetPuppetCount(), 0u);
  EXPECT_EQ(m_manager.GetActiveCount(), 0u);
}

TEST_F(proPuppets, AtMost2000PuppetsAreVisibleOr10000WithTheGeneralFlag) {
  Load();
  // 10050 puppets are more than either limit, so both counts below come from the cap and not from
  // the number of puppets.
  for (int i = 0; i < 10050; ++i) m_manager.CreatePuppet(nullptr);
  // The camera stands at the origin and looks along y, so a puppet's y is its depth: 40000 lies
  // beyond the skip distance and 10 becomes the m_viewDepth checked at the end.
  const f32 camera[3] = {0.f, 0.f, 0.f}, forward[3] = {0.f, 1.f, 0.f};
  m_manager.Update(16.f, camera, forward, nullptr);
  EXPECT_EQ(m_manager.GetVisible().size(), 2000u);
  m_manager.SetGeneralFlag(true);
  m_manager.Update(16.f, camera, forward, nullptr);
  EXPECT_EQ(m_manager.GetVisible().size(), 10000u);
  // Beyond the skip distance and hidden puppets are not drawn.
  m_manager.SetGeneralFlag(false);
  for (proPuppetIA* puppet : m_manager.GetAll()) puppet->m_position[1] = 40000.f;
  m_manager.GetAll()[0]->m_position[1] = 10.f;
  m_manager.GetAll()[1]->m_position[1] = 10.f;
  // This puppet is as near as the first, so only its presence value of 2 can keep it out.
  m_manager.GetAll()[1]->m_presence = 2;
  m_manager.Update(16.f, camera, forward, nullptr);
  ASSERT_EQ(m_manager.GetVisible().size(), 1u);
  EXPECT_EQ(m_manager.GetVisible()[0]->m_viewDepth, 10.f);
}

TEST_F(proPuppets, AnimationsPlayOnceThenReturnAndCarryTheBanner) {
  Load();
  proPuppetGraphics* farmer = m_manager.FindKindExact("FARMER");
  GiveAnimations(farmer, 10.f);
  proPuppetIA* puppet = m_manager.CreatePuppet(nullptr);
  puppet->SetKind(farmer);
  proPuppetAnimState& state = *puppet->m_pAnimState;

  // The clock runs at 30 frames a second: 200 ms are 6 frames, and another 200 ms give 12, past
  // the last frame 10. The follow-up then starts at frame 0; the 2 frames left over are not
  // carried into it.
  puppet->PlayOnceThen(proPUPPET_ANIM_ATTACK, proPUPPET_ANIM_WAIT);
  EXPECT_EQ(state.m_currentAnimation, proPUPPET_ANIM_ATTACK);
  state.Advance(200.f);  // frame 6
  EXPECT_FLOAT_EQ(state.m_frame, 6.f);
  state.Advance(200.f);  // frame 12: the end
  EXPECT_EQ(state.m_currentAnimation, proPUPPET_ANIM_WAIT);
  EXPECT_TRUE(state.m_bLoop);
  EXPECT_EQ(state.m_frame, 0.f);
  // The same animation again does not restart it.
  state.Advance(100.f);
  // The 100 ms before this call gave frame 3, which must survive it. Callers can ask for the same
  // animation repeatedly without freezing it at its start.
  puppet->Play(proPUPPET_ANIM_WAIT, true);
  EXPECT_FLOAT_EQ(state.m_frame, 3.f);
  // A banner bearer walks with the banner; the number asked for stays.
  puppet->m_bBanner = 1;
  puppet->Play(proPUPPET_ANIM_WALK, true);
  // Two numbers are kept: the animation asked for and the one really played.
  EXPECT_EQ(state.m_currentAnimation, proPUPPET_ANIM_WALK);
  EXPECT_EQ(state.m_playedAnimation, proPUPPET_ANIM_WALKBANNER);
  // Dead and climbing puppets cast no shadow.
  puppet->Play(proPUPPET_ANIM_DEAD, false);
  EXPECT_LT(puppet->m_shadow, 0);
  puppet->Play(proPUPPET_ANIM_BURN, true);
  // The missing shadow belongs to the animation and not to the puppet, so it returns with the next
  // one.
  EXPECT_EQ(puppet->m_shadow, 0);
  // An animation whose last frame is 0 starts at its start.
  GiveAnimations(farmer, 0.f);
  // With a last frame of 0 there is no range to draw a random phase from.
  puppet->PlayRandomPhase(proPUPPET_ANIM_DANCE, true);
  EXPECT_EQ(state.m_elapsed, 0.f);
  // A removed puppet plays nothing more.
  puppet->m_bRemoved = 1;
  puppet->Play(proPUPPET_ANIM_DRINK, true);
  // The request for DRINK is dropped and DANCE, the last one accepted, stays.
  EXPECT_EQ(state.m_currentAnimation, proPUPPET_ANIM_DANCE);
}

TEST_F(proPuppets, AnEmptySituationEntryIsEightBytes) {
  Load();
  m_manager.CreatePuppetWeighted(nullptr, false);  // active puppets are not saved
  // A count of 0, then the end mark 0xFFAABBCC with its lowest byte first. The length of 8 is
  // passed because the text begins with zero bytes, which would otherwise end it at once.
  EXPECT_EQ(Save(m_manager), std::string("\x00\x00\x00\x00\xCC\xBB\xAA\xFF", 8));
}

TEST_F(proPuppets, CrowdPuppetsComeBackFromTheirRecords) {
  Load();
  GiveAnimations(m_manager.FindKindExact("BOWMAN"), 20.f);
  cLinkTable links;
  // Saving and loading reach the link table through this global. It points to a local object, so
  // it is set back to null before the test ends.
  g_pLinkTable = &links;
  links.BeginSave();
  proPuppetIA* walker = m_manager.CreatePuppet(nullptr);
  // A variable, because GetKind takes its index by reference and may change it.
  u32 bowman = 1;
  walker->SetKind(m_manager.GetKind(bowman));
  // The index is set as well as the kind, since SetKind is given only the pointer and the record
  // carries an index.
  walker->m_kindIndex = 1;
  walker->m_position[0] = 12.5f;
  walker->m_heading = 1.25f;
  walker->m_taskValue = -7;
  walker->m_taskBytes[1] = 9;
  walker->Play(proPUPPET_ANIM_WALK, true);
  proPuppetIA* corpse = m_manager.CreatePuppet(nullptr);
  corpse->SetKind(m_manager.GetKind(bowman));
  corpse->m_kindIndex = 1;
  corpse->Play(proPUPPET_ANIM_DEAD, false);
  const std::string bytes = Save(m_manager);
  // A count of 4 bytes, two records of 94 and an end mark of 4 make 200 bytes. A version 3 record
  // is 4 + 8 + 8 + 4 + 36 + 24 + 6 + 4 = 94, as Record below lays it out.
  EXPECT_EQ(bytes.size(), 4u + 2u * 94u + 4u);
  links.EndSave();

  // The manager and the table are both emptied before the load, so what is found afterwards comes
  // from the bytes alone. PostLoadSituation must come after the whole entry is read.
  proPuppetManager::GetInstance()->Clear();
  links.Reset();
  ASSERT_TRUE(Load(m_manager, bytes));
  m_manager.PostLoadSituation();
  g_pLinkTable = nullptr;
  ASSERT_EQ(m_manager.GetCrowdCount(), 2u);
  const proPuppetIA* back = m_manager.GetCrowd()[0];
  EXPECT_EQ(back->m_mode, proPuppetIA::kModeCrowd);
  EXPECT_EQ(back->m_position[0], 12.5f);
  EXPECT_EQ(back->m_heading, 1.25f);
  EXPECT_EQ(back->m_taskValue, -7);
  EXPECT_EQ(back->m_taskBytes[1], 9);
  EXPECT_EQ(back->m_pKind, m_manager.FindKindExact("BOWMAN"));
  EXPECT_EQ(back->m_pAnimState->m_currentAnimation, proPUPPET_ANIM_WALK);
  EXPECT_TRUE(back->m_pAnimState->m_bLoop);
  const proPuppetAnimState& dead = *m_manager.GetCrowd()[1]->m_pAnimState;
  EXPECT_EQ(dead.m_currentAnimation, proPUPPET_ANIM_DEAD);
  EXPECT_FALSE(dead.m_bPlaying);
  // The last frame is 20, and the corpse comes back standing at 19 with playback off, so it lies
  // where its animation ended and does not fall again.
  EXPECT_EQ(dead.m_frame, 19.f);
}

// Records of each version, written by hand: the fields after the version.
std::string Record(u32 version, u32 animation, u32 kindIndex) {
  // Each version adds its fields in front of the common ones, newest first. Version 0 would take
  // 74 bytes, version 1 takes 78, version 2 takes 86 and version 3 takes 94.
  std::string r;
  TestSupport::Put32(r, version);
  if (version >= 3) {
    TestSupport::Put32(r, 0);  // owner
    TestSupport::Put32(r, 2);  // owner type
  }
  if (version >= 2) {
    TestSupport::Put32(r, 0);  // own key
    TestSupport::Put32(r, 0);  // owner
  }
  if (version >= 1) TestSupport::Put32(r, 0);                     // troop package
  for (int i = 0; i < 9; ++i) TestSupport::Put32(r, 0x3F800000);  // positions and offset: 1.0
  // Six numbers, of which only the second, the kind index, varies between the tests.
  for (int i = 0; i < 6; ++i) TestSupport::Put32(r, i == 1 ? kindIndex : 0);
  // Six single bytes; the first comes back as m_shadow, 5. The explicit length keeps the zero
  // bytes.
  r += std::string("\x05\x01\x00\x00\x00\x00", 6);
  TestSupport::Put32(r, animation);
  return r;
}

// The end mark can be chosen so that a test can spoil it while the count and the records stay
// right.
std::string Entry(const std::vector<std::string>& records, u32 sentinel = 0xFFAABBCC) {
  std::string e;
  TestSupport::Put32(e, static_cast<u32>(records.size()));
  for (const std::string& r : records) e += r;
  TestSupport::Put32(e, sentinel);
  return e;
}

TEST_F(proPuppets, OlderRecordsAreReadAndForgedEntriesRefusedWhole) {
  Load();
  // One entry mixes versions 1, 2 and 3, since each record carries its own. Kind index 2 is within
  // the three loaded kinds and stays; 50 is not.
  ASSERT_TRUE(Load(m_manager, Entry({Record(1, 0, 2), Record(2, 99, 50), Record(3, 0xFFFFFFFF, 0)})));
  ASSERT_EQ(m_manager.GetCrowdCount(), 3u);
  EXPECT_EQ(m_manager.GetCrowd()[0]->m_position[2], 1.f);
  EXPECT_EQ(m_manager.GetCrowd()[0]->m_shadow, 5);
  EXPECT_EQ(m_manager.GetCrowd()[0]->m_kindIndex, 2u);
  // An animation number outside the table plays nothing; a kind index past
  // the loaded kinds gives kind 0.
  EXPECT_EQ(m_manager.GetCrowd()[1]->m_pAnimState->m_currentAnimation, -1);
  EXPECT_EQ(m_manager.GetCrowd()[1]->m_kindIndex, 0u);
  EXPECT_EQ(m_manager.GetCrowd()[2]->m_ownerType, 2);

  LogCapture log({krLOG_FILE, wdLOG_EDITOR_WARNING});
  // A good entry of one record has 4 + 94 + 4 = 102 bytes, so a cut at 50 falls inside the record.
  // The last entry claims 0x0FFFFFFF records and holds only the end mark.
  const std::string forged[] = {
      Entry({Record(4, 0, 0)}),                            // a version past 3
      Entry({Record(3, 0, 0)}, 0x12345678),                // a wrong end mark
      Entry({Record(3, 0, 0)}).substr(0, 50),              // truncated
      std::string("\xFF\xFF\xFF\x0F\xCC\xBB\xAA\xFF", 8),  // a count past the end
  };
  for (const std::string& bytes : forged) {
    EXPECT_FALSE(Load(m_manager, bytes));
    // The three puppets loaded before must survive each refusal: a bad entry neither adds puppets
    // nor clears the old ones.
    EXPECT_EQ(m_manager.GetCrowdCount(), 3u);
    EXPECT_EQ(m_manager.GetPuppetCount(), 3u);
  }
  EXPECT_GE(log.Count(), 4u);

  // A refused entry leaves no puppet of it in the link table.
  std::string keyed = Record(3, 0, 0);
  // Offset 12 follows the version, the owner and the owner type, four bytes each.
  TestSupport::Set32(keyed, 12, 77);  // the own key
  cLinkTable links;
  links.Reset();
  g_pLinkTable = &links;
  // The end mark is wrong but both records are good, so the fault shows only after they have been
  // read. Anything entered in the link table by then has to be taken out again, or the table would
  // keep pointers to discarded puppets.
  EXPECT_FALSE(Load(m_manager, Entry({keyed, keyed}, 0)));
  EXPECT_EQ(links.GetPuppetCount(), 0u);
  EXPECT_TRUE(Load(m_manager, Entry({keyed})));
  EXPECT_EQ(links.GetPuppetCount(), 1u);
  g_pLinkTable = nullptr;
}

// A scene puts one person of its kind at each spot, unlisted, playing one of
// its animations; a people spot's heading is drawn. Civil scenes are drawn
// only in their play phase and not while hidden or disabled, military ones
// only under the general manager's flag, which stops the civil ones.
TEST_F(proPuppets, ScenesStandTheirPeopleAtTheSpotsAndDrawThemInPlay) {
  Load();
  proPuppetGraphics* bowman = m_manager.FindKindExact("BOWMAN");
  GiveAnimations(bowman, 20.f);
  GiveAnimations(m_manager.FindKindExact("FARMER"), 20.f);
  proSceneManager scenes;
  proSceneDef definition;
  definition.m_puppet = "bowman";
  // With a single animation in the list, the random pick can only give this one.
  definition.m_animations = {proPUPPET_ANIM_WAIT};
  std::vector<proSceneSpot> spots(2);
  spots[0].m_position[1] = 100.f;
  spots[0].m_heading = 0.5f;
  spots[1].m_position[1] = 300.f;
  spots[1].m_bRandomHeading = true;
  // The seed makes the heading and the phase times the same in each run. That matters below: the
  // shortest idle and play, 6 + 10 seconds, would already be over after the 17 seconds the test
  // lets pass.
  plCrt::Srand(3);
  proScene* scene = scenes.CreateScene(nullptr, definition, spots);
  ASSERT_EQ(scene->GetPuppets().size(), 2u);
  EXPECT_EQ(m_manager.GetPuppetCount(), 0u);
  for (size_t i = 0; i < 2; ++i) {
    const proPuppetIA& puppet = *scene->GetPuppets()[i];
    EXPECT_EQ(puppet.m_pKind, bowman);
    EXPECT_EQ(puppet.m_position[1], spots[i].m_position[1]);
    EXPECT_EQ(puppet.m_pAnimState->m_currentAnimation, proPUPPET_ANIM_WAIT);
  }
  EXPECT_EQ(scene->GetPuppets()[0]->m_heading, 0.5f);
  const f32 drawn = scene->GetPuppets()[1]->m_heading;
  // The drawn heading is a whole number from 0 to 19999, which the cast to an integer and back
  // proves.
  EXPECT_TRUE(drawn >= 0.f && drawn < 20000.f && drawn == static_cast<f32>(static_cast<i32>(drawn)));

  proSceneView view;
  view.m_direction[0] = 0.f;
  view.m_direction[1] = 1.f;
  view.m_direction[2] = 0.f;
  // Puppets of a kind share one actor, and m_pCurrentPuppet names the last one it was posed for.
  // Cleared before the draw, it stays null if nothing was drawn; otherwise it is the puppet at the
  // second spot, drawn after the first.
  auto drawnBy = [&](bool generalFlag) {
    bowman->m_pCurrentPuppet = nullptr;
    scenes.Draw(view, 16.f, false, generalFlag);
    return bowman->m_pCurrentPuppet;
  };
  // Idle first: nothing drawn until the idle time has passed.
  scenes.Update(1000.f, false);
  EXPECT_EQ(drawnBy(false), nullptr);
  // The manager takes milliseconds, while the scene's own times are seconds. One second has passed
  // already, so these make 17, past the longest first idle of 15.
  for (int second = 0; second < 16; ++second) scenes.Update(1000.f, false);
  ASSERT_TRUE(scene->m_bAnimating);
  EXPECT_EQ(drawnBy(false), scene->GetPuppets()[1]);
  scene->m_bHidden = 1;
  EXPECT_EQ(drawnBy(false), nullptr);
  scene->m_bHidden = 0;
  scene->m_bEnabled = 0;
  EXPECT_EQ(drawnBy(false), nullptr);
  scene->m_bEnabled = 1;

  proScene* military = scenes.CreateMilitaryScene(nullptr, definition, spots);
  EXPECT_FALSE(military->m_bAnimating);
  // Under the general flag the civil clock must stand still, so its idle time is compared before
  // and after the update. The military scene needs no idle time and animates at the first update.
  const f32 idle = scene->m_idleElapsed;
  scenes.Update(16.f, true);
  EXPECT_TRUE(military->m_bAnimating);
  EXPECT_EQ(scene->m_idleElapsed, idle);
  EXPECT_EQ(drawnBy(true), military->GetPuppets()[1]);

  // A definition without animations gives people who play nothing.
  definition.m_animations.clear();
  proScene* still = scenes.CreateScene(nullptr, definition, spots);
  EXPECT_EQ(still->GetPuppets()[0]->m_pAnimState->m_currentAnimation, -1);
  // Destroying a scene twice, or after the manager was cleared, is harmless.
  scenes.DestroyScene(still);
  EXPECT_EQ(scenes.GetCivil().size(), 1u);
  scenes.Clear();
  // The manager no longer lists this scene, so the call must find nothing to do.
  scenes.DestroyScene(scene);
  EXPECT_TRUE(scenes.GetCivil().empty() && scenes.GetMilitary().empty());
}

// The kind is one actor built from its scene and hung nowhere; a near puppet
// poses it at its place and heading, with its animation at its frame.
TEST_F(proPuppets, ANearPuppetPosesItsKindsActor) {
  Load();
  // The scene holds a root and one dummy. The track below carries the same name, Body, which is
  // how the motion finds the node it moves.
  siGraph graph;
  graph.ResetToEmptyRoot();
  siNode* body = graph.GetRoot()->AddChild();
  body->m_kind = sgTYPE_DUMMY;
  body->m_name = "Body";
  WriteData("farmer.sg", Bytes([&](krStreamBin& out) { return graph.Serialize(&out, true); }));
  // The body rises 30 units over 30 frames.
  motMotionData rise;
  motTransformRecord track;
  track.head.name = "Body";
  track.positionCount = 2;
  track.rotationCount = 1;
  track.scaleCount = 1;
  rise.transforms = {track};
  // Each key is a time and x, y, z. Height 0 at frame 0 and 30 at frame 30 make the height of Body
  // equal to the frame number, so the checks below read the frame straight from the matrix.
  rise.positionKeys = {{0.f, 0.f, 0.f, 0.f}, {30 * motFloatTrack::kTicksPerFrame, 0.f, 0.f, 30.f}};
  rise.rotationKeys = {{0.f, kmQuaternion()}};
  rise.scaleKeys = {{0.f, 1.f, 1.f, 1.f}};
  WriteData("rise.anim", Bytes([&](krStreamBin& out) { return rise.Serialize(out); }));
  auto motion = std::make_shared<motActorMotion>();
  ASSERT_TRUE(motion->Load(krString(DataPath("rise.anim").c_str())));
  motion->SetFramesPerSecond(30.f);

  // The engine keeps a pointer to the action control, so this is declared first and destroyed
  // last.
  sgActionCtrl actions(proPuppetGraphics::kTypeId);
  auto engine = std::make_unique<sgGraphEngine>(&actions);
  proPuppetGraphics* farmer = m_manager.FindKindExact("FARMER");
  // A missing scene file makes the build fail, but the kind can still be built afterwards.
  EXPECT_FALSE(farmer->BuildActor(krString(DataPath("nobody.sg").c_str()), engine.get()));
  ASSERT_TRUE(farmer->BuildActor(krString(DataPath("farmer.sg").c_str()), engine.get()));
  EXPECT_EQ(farmer->GetParent(), nullptr);
  EXPECT_STREQ(farmer->GetName().GetText(), "farmer");
  EXPECT_TRUE(farmer->IsKindOf(proPuppetGraphics::kTypeId) && farmer->IsKindOf(sgTYPE_ACTOR));
  sgNode* bodyNode = farmer->FindIndexedNode(krString("Body"));
  ASSERT_NE(bodyNode, nullptr);
  auto walk = std::make_shared<proPuppetMotion>();
  walk->m_motion = motion;
  walk->m_lastFrame = 29.f;
  farmer->m_animations[proPUPPET_ANIM_WALK] = walk;

  proPuppetIA* puppet = m_manager.CreatePuppet(nullptr);
  puppet->SetKind(farmer);
  puppet->m_position[0] = 100.f;
  puppet->m_position[1] = 200.f;
  puppet->m_position[2] = 5.f;
  puppet->m_heading = 0.5f;
  puppet->Play(proPUPPET_ANIM_WALK, true);
  // 500 ms at 30 frames a second give frame 15, within the last frame of 29.
  puppet->m_pAnimState->Advance(500.f);  // frame 15
  // Set by hand, because no manager update has worked out the depth here.
  puppet->m_viewDepth = 1000.f;
  puppet->DrawNear();
  EXPECT_EQ(farmer->m_pCurrentPuppet, puppet);
  EXPECT_EQ(farmer->GetAppliedMotion(), motion);
  const kmMatrix4& placed = farmer->GetLocalMatrix();
  // The heading turns the actor about the z axis, and the position stands in elements 12 to 14 of
  // the matrix.
  EXPECT_FLOAT_EQ(placed.m[0], std::cos(0.5f));
  EXPECT_FLOAT_EQ(placed.m[1], std::sin(0.5f));
  EXPECT_FLOAT_EQ(placed.m[12], 100.f);
  EXPECT_FLOAT_EQ(placed.m[13], 200.f);
  EXPECT_FLOAT_EQ(placed.m[14], 5.f);
  // This is the node's matrix within its actor, so the height is 15 and the puppet's own height of
  // 5 is not added.
  EXPECT_NEAR(bodyNode->GetLocalMatrix().m[14], 15.f, 1e-3);
  // A second puppet of the kind reposes the shared actor.
  proPuppetIA* other = m_manager.CreatePuppet(nullptr);
  other->SetKind(farmer);
  other->Play(proPUPPET_ANIM_WALK, true);
  // The actor now stands at the origin at frame 0 and the first puppet's pose is gone. A puppet
  // must therefore be drawn before the next one of its kind is posed.
  other->DrawNear();
  EXPECT_EQ(farmer->GetLocalMatrix().m[12], 0.f);
  EXPECT_NEAR(bodyNode->GetLocalMatrix().m[14], 0.f, 1e-3);

  // A time source gives the frame in place of the puppet's clock, until the
  // next animation started.
  struct Source : proFrameSource {
    f32 GetCurrentFrame() const override { return 24.f; }
  } source;
  other->m_pAnimState->SetTimeSource(&source);
  other->m_pAnimState->Advance(100.f);
  EXPECT_EQ(other->m_pAnimState->m_frame, 24.f);
  EXPECT_EQ(other->m_pAnimState->m_elapsed, 0.f) << "the clock stands while a source leads";
  other->DrawNear();
  EXPECT_NEAR(bodyNode->GetLocalMatrix().m[14], 24.f, 1e-3);
  // Asking for WALK again would not restart it, so WAIT is given a motion and played in between.
  // The WALK after it is a real start, which drops the source and sets the clock to 0.
  farmer->m_animations[proPUPPET_ANIM_WAIT] = walk;
  other->Play(proPUPPET_ANIM_WAIT, true);
  other->Play(proPUPPET_ANIM_WALK, true);
  other->m_pAnimState->Advance(100.f);  // frame 3
  other->DrawNear();
  EXPECT_NEAR(bodyNode->GetLocalMatrix().m[14], 3.f, 1e-3);

  // Each frame the manager makes the kinds' trees drawable again.
  farmer->SetDrawableTree(false);
  // The tree was made undrawable just before, so its visibility can only come from this call.
  m_manager.UpdateKindClocks();
  EXPECT_TRUE(farmer->IsVisible());
}

TEST_F(proPuppets, NothingIsInRangeWhileTheGameIsStopped) {
  Load();
  proPuppetIA* puppet = m_manager.CreatePuppet(nullptr);
  // The puppet stands at the origin, so this target is exactly 5 away. A range of 5 still reaches
  // it: the limit is inclusive.
  const f32 target[3] = {3.f, 4.f, 0.f};
  EXPECT_TRUE(puppet->InRange(5.f, target));
  EXPECT_FALSE(puppet->InRange(4.9f, target));
  genGeneralController::SetGameStopped(true);
  EXPECT_FALSE(puppet->InRange(5.f, target));
  // The stop is a static flag shared by the whole program and has to be lifted again, or later
  // tests would find nothing in range.
  genGeneralController::SetGameStopped(false);
  EXPECT_TRUE(puppet->InRange(5.f, target));
}

TEST(proPuppetDrawing, NearPuppetsTurnToSpritesAtTheirDepths) {
  struct Case {
    bool cameraFlag;
    i32 crowdMotion;
    f32 depth;
    bool sprite;
  };
  // The change comes at 5000 with the camera flag and at 20000 without it, the limit itself
  // already giving a sprite. A crowd motion of -1 means there is none to show, so the puppet stays
  // a model even at 50000; 0 is a valid motion.
  for (const Case& c : {Case{true, 3, 4999.f, false}, Case{true, 3, 5000.f, true}, Case{false, 3, 19999.f, false},
                        Case{false, 3, 20000.f, true}, Case{false, -1, 50000.f, false}, Case{true, 0, 5000.f, true}})
    EXPECT_EQ(proPuppetNearAsSprite(c.cameraFlag, c.crowdMotion, c.depth), c.sprite)
        << c.cameraFlag << " " << c.crowdMotion << " " << c.depth;
}

// Puppet scene nodes are culled by their depth along the view and the view
// volume; hidden ones stay out.
TEST(proPuppetDrawing, PuppetNodesAreSeenUpToTheViewDistance) {
  // The type number is what marks a node as a puppet node, so a bare graphic that returns it is
  // enough.
  class PuppetNode : public sgGraphic {
   public:
    i32 GetTypeId() const override { return proPUPPET_NODE_TYPE; }
  };
  // The settings are shared by the program, so the last line of the test puts the defaults back.
  proGetPuppetSettings().m_viewDistance = 30000.f;
  kmFrustum view;
  view.m_direction = kmPnt3<float>(1.f, 0.f, 0.f);
  // The far plane lies well beyond the view distance of 30000, so that distance alone decides. The
  // view looks along x, which makes a node's x its depth.
  view.m_far = 1e6f;
  PuppetNode node;
  auto seenAt = [&](f32 x) {
    node.SetLocalPosition(kmPnt3<float>(x, 0.f, 0.f));
    return proIsPuppetNodeVisible(&node, view, nullptr);
  };
  EXPECT_TRUE(seenAt(30000.f));
  EXPECT_TRUE(node.IsVisible() && node.IsInView());
  EXPECT_FALSE(seenAt(30000.1f));
  // The call also writes its answer into the node: both flags were set by the visible case and
  // must be cleared here, not left over.
  EXPECT_FALSE(node.IsVisible() || node.IsInView());
  node.SetHidden(true);
  // At a depth of 10 the node would be seen, so only its hidden state refuses it.
  EXPECT_FALSE(seenAt(10.f));
  EXPECT_FALSE(node.IsInView());
  proGetPuppetSettings() = proPuppetSettings();
}

}  // namespace
