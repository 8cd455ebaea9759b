// Actor motions loaded from motion files made in the test, sequence tracks
// and their manager, and the playlist's queue, cross-fades and mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "Motion/motActorMotion.h"
#include "Motion/motKeyTrack.h"
#include "Motion/motMotionData.h"
#include "Motion/motPlaylist.h"
#include "Motion/motSequence.h"
#include "TestSupport.h"

namespace {

// A key that remembers its text or link target; a handler that records what
// it is given.
struct TextKey : motSeqKey {
  explicit TextKey(std::string t) : motSeqKey(2), text(std::move(t)) {}
  std::string text;
};

// CreateKey turns the record behind an untyped pointer into text and ApplyKeys appends the texts
// it is given, so a test can follow a key from its source to its delivery by comparing strings.
struct Recorder : motSeqHandler {
  explicit Recorder(const char* name, bool link = false) : motSeqHandler(name), m_link(link) {}
  motSeqKey* CreateKey(const void* data) override {
    if (m_link) {
      // The pointer carries no type, so m_link decides how it is read: a handler made with link
      // set must be given link constraint keys, the others a krString or null.
      const auto* key = static_cast<const motLinkConstraintKey*>(data);
      // Owner and target are joined with ">", so owner Sword and target Hand give "Sword>Hand".
      return KR_NEW(krMEMCAT_DEFAULT, TextKey, std::string(key->owner.GetText()) + ">" + key->target.GetText());
    }
    return KR_NEW(krMEMCAT_DEFAULT, TextKey, data ? static_cast<const krString*>(data)->GetText() : "");
  }
  void ApplyKeys(void* target, const motSeqKeyList& keys) override {
    // The cast is unchecked, so a track with this handler may hold only TextKeys, which Key() and
    // CreateKey both make.
    for (motSeqKey* k : keys) delivered.push_back(static_cast<TextKey*>(k)->text);
    lastTarget = target;
  }
  bool m_link;
  // Grows with each delivery and is not emptied by the handler; a test clears it or expects the
  // earlier texts as well.
  std::vector<std::string> delivered;
  void* lastTarget = nullptr;
};

// Makes a key without going through a handler. The tests pass it to AddKey and do not delete it
// afterwards.
motSeqKey* Key(f32 time, const char* text) {
  auto* k = KR_NEW(krMEMCAT_DEFAULT, TextKey, text);
  k->SetTime(time);
  return k;
}

TEST(SequenceTrack, KeysInTimeOrderAndRangesInclusiveAtBothEnds) {
  Recorder handler("Sound");
  motSeqTrack track(&handler);
  // AddKey returns the number of keys in the track after the call.
  EXPECT_EQ(track.AddKey(Key(2.f, "2a")), 1u);
  track.AddKey(Key(1.f, "1"));
  // This key has the same time as "2a" and was added later, so it must come out behind it.
  EXPECT_EQ(track.AddKey(Key(2.f, "2b")), 3u);
  // The count staying at 3 shows that the key was not taken in.
  EXPECT_EQ(track.AddKey(Key(NAN, "nan")), 3u);  // no place in time order
  // The target is handed through to ApplyKeys as a bare pointer, so the address of the handler
  // serves here as a value that is easy to recognise.
  track.CollectRange(&handler, 0.f, 10.f);
  EXPECT_EQ(handler.delivered, (std::vector<std::string>{"1", "2a", "2b"}));
  EXPECT_EQ(handler.lastTarget, &handler);
  // The keys stand at 1, 2 and 2. A range of 1 to 2 gets all three, 2 to 2 still gets both keys at
  // 2, and the reversed range 3 to 1 gets none.
  struct Case {
    f32 from, to;
    std::vector<std::string> keys;
  } cases[] = {{0, 1, {"1"}}, {1, 2, {"1", "2a", "2b"}}, {2, 2, {"2a", "2b"}}, {1.5f, 1.9f, {}}, {3, 1, {}}};
  for (const Case& c : cases) {
    // Without this the texts of the earlier cases would still be in front, because the recorder
    // only appends.
    handler.delivered.clear();
    track.CollectRange(nullptr, c.from, c.to);
    EXPECT_EQ(handler.delivered, c.keys) << c.from << ".." << c.to;
  }
  motSeqTrack orphan(nullptr);
  orphan.AddKey(Key(1.f, "x"));
  orphan.CollectRange(nullptr, 0.f, 2.f);  // collected, delivered to nobody
  // The result list belongs to the track, so it can be read even when there is no handler to
  // deliver to.
  EXPECT_EQ(orphan.GetResult().size(), 1u);
}

// Two lookups with opposite rules are compared: making a track or key by name takes the first
// handler added, while the link constraint switch acts on the last one. Both ignore case.
TEST(SequenceManager, FirstHandlerOfANameMakesTracksAndTheLastLinkHandlerIsSwitched) {
  motSeqManager manager;
  auto* sound = KR_NEW(krMEMCAT_DEFAULT, Recorder, "Sound");
  auto* shout = KR_NEW(krMEMCAT_DEFAULT, Recorder, "SOUND");
  auto* link1 = KR_NEW(krMEMCAT_DEFAULT, Recorder, "LinkConstraint", true);
  auto* link2 = KR_NEW(krMEMCAT_DEFAULT, Recorder, "linkconstraint", true);
  // The order of this list is what the test depends on: sound comes before shout and link1 before
  // link2.
  for (motSeqHandler* h : std::initializer_list<motSeqHandler*>{sound, shout, link1, link2}) manager.AddHandler(h);
  for (const char* name : {"Sound", "SOUND", "sOuNd"}) {
    motSeqTrack* track = manager.CreateTrack(krString(name));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetHandler(), sound) << name;
    // A track from CreateTrack is the caller's to delete, as is a key from CreateKey further down.
    KR_DELETE(track);
  }
  // An unknown name is no error but gives null, so callers have to check before using the track or
  // key.
  EXPECT_EQ(manager.CreateTrack(krString("Nobody")), nullptr);
  EXPECT_EQ(manager.CreateKey(krString("Nobody"), 1.f, nullptr), nullptr);
  const krString text("boom");
  // The manager finds the handler by name, lets its CreateKey build the key from the data and then
  // the key carries the given time. The cast to TextKey below holds because a Recorder made it.
  motSeqKey* key = manager.CreateKey(krString("sound"), 4.f, &text);
  ASSERT_NE(key, nullptr);
  EXPECT_FLOAT_EQ(key->GetTime(), 4.f);
  EXPECT_EQ(static_cast<TextKey*>(key)->text, "boom");
  KR_DELETE(key);
  motSeqTrack* linkTrack = manager.CreateTrack(krString("LinkConstraint"));
  EXPECT_EQ(linkTrack->GetHandler(), link1);
  KR_DELETE(linkTrack);
  EXPECT_EQ(manager.GetLinkConstraintHandler(), link2);
  // Only link2 changes state. Tracks made by name are bound to link1, which stays enabled.
  manager.DisableLinkConstraint();
  EXPECT_FALSE(link2->IsEnabled());
  EXPECT_TRUE(link1->IsEnabled());
  manager.EnableLinkConstraint();
  EXPECT_TRUE(link2->IsEnabled());
}

// Motion files written by the motion data's own writer.
class ActorMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    m_dir = std::filesystem::temp_directory_path() / ("motActor" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
    // Both handlers must be in the manager before a motion is loaded, because loading makes a
    // sequence track only for names the manager knows.
    m_manager.AddHandler(m_link = KR_NEW(krMEMCAT_DEFAULT, Recorder, "LinkConstraint", true));
    m_manager.AddHandler(m_sound = KR_NEW(krMEMCAT_DEFAULT, Recorder, "Sound"));
    // The manager is set for the class and not for one motion, so all motions loaded in the test
    // use it.
    motActorMotion::SetSequenceManager(&m_manager);
  }
  void TearDown() override {
    // The class-wide pointer would otherwise outlast m_manager, which goes away with the fixture
    // after each test.
    motActorMotion::SetSequenceManager(nullptr);
    std::filesystem::remove_all(m_dir);
  }
  std::string Write(const char* name, const motMotionData& source) {
    // Serialize is called on a copy, so the caller's data stays const and can be written again.
    motMotionData data = source;
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    EXPECT_TRUE(data.Serialize(out));
    const std::string path = (m_dir / name).string();
    // The size is passed along because the bytes are binary: a string built from the pointer alone
    // would end at the first zero byte.
    TestSupport::WriteFile(path, std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
    return path;
  }
  // Keys at frame 0 and at the last frame (key times count ticks).
  static motFloatTrackRecord Track(const char* name, f32 last) {
    motFloatTrackRecord r;
    r.head.name = name;
    // The value rises from 0 to 1. A last frame of 30 puts the second key at 30 * kTicksPerFrame,
    // and the longest track sets the duration of the motion.
    r.keys = {{0.f, 0.f}, {last * motFloatTrack::kTicksPerFrame, 1.f}};
    return r;
  }

  std::filesystem::path m_dir;
  motSeqManager m_manager;
  Recorder* m_link = nullptr;
  Recorder* m_sound = nullptr;
};

TEST_F(ActorMotion, LoadBuildsControllersFrameRangeNamesAndSequenceTracks) {
  motMotionData data;
  data.floatTracksC = {Track("Flag", 30.f)};
  data.floatTracksA = {Track("Eye", 10.f)};
  data.nodeNames = {krString(""), krString("Arm")};
  motLinkConstraintRecord link;
  link.head.name = "Sword";
  link.keys.resize(2);
  // Sequence times are in frames: at 30 frames per second, key 15 falls on 500 ms. No target is
  // set for it, and it is delivered with ROOT as its target.
  link.keys[0].time = 15.f;
  link.keys[1].time = 16.f;
  link.keys[1].target = "Hand";
  data.linkConstraints = {link};
  motSequenceRecord seq;
  seq.head.name = "Body";
  seq.entries.resize(2);
  seq.entries[0].handlerName = "Nobody";
  seq.entries[0].keys = {{1.f, krString("lost")}};
  // The spelling differs from the handler's "Sound" on purpose of the lookup, which ignores case.
  seq.entries[1].handlerName = "sound";
  seq.entries[1].keys = {{30.f, krString("step")}};
  data.sequences = {seq};
  motActorMotion motion;
  ASSERT_TRUE(motion.Load(krString(Write("walk.mot", data).c_str())));
  // The title is the file name without folder and extension.
  EXPECT_STREQ(motion.GetTitle().GetText(), "walk");
  ASSERT_EQ(motion.GetControllerCount(), 2u);
  EXPECT_EQ(motion.GetController(0)->GetKind(), motKIND_FLOAT_A);  // kinds in their order, not the file's
  EXPECT_EQ(motion.GetController(1)->GetKind(), motKIND_VISIBILITY);
  // An index past the last controller gives an empty result instead of failing.
  EXPECT_FALSE(motion.GetController(5));
  EXPECT_FLOAT_EQ(motion.GetStartFrame(), 0.f);
  // The longest track ends at frame 30, so the frames run from 0 to 29, while the duration is the
  // full 30 frames: 30 / 30 s = 1000 ms.
  EXPECT_FLOAT_EQ(motion.GetLastFrame(), 29.f);
  EXPECT_FLOAT_EQ(motion.GetDuration(), 1000.f);
  ASSERT_EQ(motion.GetNodeNameCount(), 2u);
  EXPECT_STREQ(motion.GetNodeName(0).GetText(), "ROOT");
  ASSERT_NE(motion.GetSequence(), nullptr);
  // One track comes from the link constraint and one from the "sound" entry.
  EXPECT_EQ(motion.GetSequence()->GetTrackCount(), 2u);  // the unknown handler's entry is skipped

  // The time is in milliseconds and is passed on to the controllers as a frame: 1000 * 30 / 1000 =
  // 30.
  motion.SetTime(1000.f);
  EXPECT_FLOAT_EQ(motion.GetCurrentFrame(), 30.f);
  EXPECT_FLOAT_EQ(motion.GetController(1)->GetFrame(), 30.f);
  // 500 ms is frame 15: both ends of a range are delivered.
  motion.PlaySequences(this, 0.f, 500.f);
  EXPECT_EQ(m_link->delivered, std::vector<std::string>{"Sword>ROOT"});
  motion.PlaySequences(this, 500.f, 1000.f);
  // The key at frame 15 lies on the edge shared by both ranges and so is delivered twice; the last
  // two texts come from the second call, for frames 15 to 30.
  EXPECT_EQ(m_link->delivered, (std::vector<std::string>{"Sword>ROOT", "Sword>ROOT", "Sword>Hand"}));
  EXPECT_EQ(m_sound->delivered, std::vector<std::string>{"step"});
  EXPECT_EQ(m_sound->lastTarget, this);

  // The capture has to exist before the failing load, since it looks for the message that the load
  // logs.
  TestSupport::LogCapture log({krLOG_ASSERT});
  EXPECT_FALSE(motion.Load(krString((m_dir / "none.mot").string().c_str())));
  EXPECT_TRUE(log.HasPart(krLOG_ASSERT, "motion file<"));
  EXPECT_EQ(motion.GetControllerCount(), 2u);  // unchanged
}

TEST_F(ActorMotion, EmptyFileCoversEveryFrameAndBlendingPairsKindAndName) {
  motActorMotion empty;
  ASSERT_TRUE(empty.Load(krString(Write("empty.mot", motMotionData()).c_str())));
  EXPECT_EQ(empty.GetControllerCount(), 0u);
  // With no track to give a length, the end frame is the largest value, so no frame lies past the
  // end.
  EXPECT_FLOAT_EQ(empty.GetEndFrame(), motActorMotion::kFloatMax);
  EXPECT_EQ(empty.GetSequence(), nullptr);

  motMotionData a, b;
  a.floatTracksA = {Track("Eye", 10.f), Track("Ear", 10.f)};
  b.floatTracksB = {Track("Eye", 10.f)};  // same name, other kind
  // Differs from "Eye" only in case and has the same kind, so this is the track that must be
  // paired, not the one in floatTracksB.
  b.floatTracksA = {Track("EYE", 20.f)};
  motActorMotion first, second;
  ASSERT_TRUE(first.Load(krString(Write("a.mot", a).c_str())));
  ASSERT_TRUE(second.Load(krString(Write("b.mot", b).c_str())));
  // 500 ms in the second motion is frame 15, which the blend stores together with the weight.
  // "Ear" has no partner and gets no blend.
  first.BlendFrom(second, 500.f, 0.25f);
  ASSERT_EQ(first.GetController(0)->GetBlends().size(), 1u);
  EXPECT_EQ(first.GetController(0)->GetBlends()[0].source, second.GetController(0));
  EXPECT_FLOAT_EQ(first.GetController(0)->GetBlends()[0].frame, 15.f);
  EXPECT_TRUE(first.GetController(1)->GetBlends().empty());
  first.ClearBlends();
  EXPECT_TRUE(first.GetController(0)->GetBlends().empty());
}

// Playlists over motions of known durations (frames at 30 per second).
class Playlist : public ActorMotion {
 protected:
  motActorMotionPtr Motion(const char* name, f32 milliseconds) {
    motMotionData data;
    // 0.03 frames per millisecond is 30 per second: 1000 ms gives a last key at frame 30, 500 ms
    // at frame 15.
    data.floatTracksA = {Track("Value", milliseconds * 0.03f)};
    auto motion = std::make_shared<motActorMotion>();
    EXPECT_TRUE(motion->Load(krString(Write(name, data).c_str())));
    EXPECT_FLOAT_EQ(motion->GetDuration(), milliseconds);
    return motion;
  }
  static motPlaylistEntry Entry(const motActorMotionPtr& m, f32 blendIn, i32 wrap) {
    return motPlaylistEntry{m, blendIn, wrap, 0.f};
  }
  struct Slot {
    const motActorMotion* motion;
    f32 time, weight;
  };
  // Slot 0 holds the current motion and the next slot the one fading out, so the order of the
  // expected slots counts.
  static void ExpectMixer(motPlaylist& list, std::vector<Slot> slots) {
    motMixer& mixer = list.GetMixer();
    // A wrong count ends this helper before it asks for a slot that is not there; the calling test
    // goes on.
    ASSERT_EQ(mixer.GetSlotCount(), i32(slots.size()));
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(mixer.GetSlot(i32(i)).motion.get(), slots[i].motion) << i;
      EXPECT_NEAR(mixer.GetSlot(i32(i)).time, slots[i].time, 1e-3) << i;
      EXPECT_NEAR(mixer.GetSlot(i32(i)).weight, slots[i].weight, 1e-5) << i;
    }
  }
};

TEST_F(Playlist, CrossFadeFromAnEndingEntryIntoTheNext) {
  auto a = Motion("a.mot", 1000.f), b = Motion("b.mot", 1000.f);
  motPlaylist list(0.f);
  list.Queue(0, Entry(a, 0.f, motWRAP_CLAMP));
  list.Queue(0, Entry(b, 300.f, motWRAP_CLAMP));
  list.Update(200.f);
  ExpectMixer(list, {{a.get(), 200.f, 1.f}});
  // B has a blend-in of 300 ms, but the fade does not start ahead of A's end: at 900 A still has
  // the full weight.
  list.Update(900.f);
  ExpectMixer(list, {{a.get(), 900.f, 1.f}});
  // B starts where A ended, at 1000, so it is 200 ms in and has 200 / 300 of the weight. A is held
  // at 900, the time of its last update, and gets the rest.
  list.Update(1200.f);
  EXPECT_EQ(list.GetCurrentMotion(), b);
  EXPECT_EQ(list.GetLayer(0).GetCount(), 1u);  // A left the queue
  EXPECT_EQ(list.GetFadingMotion(), a);
  EXPECT_FLOAT_EQ(list.GetFadeLocalTime(), 900.f);
  // Equals the last update before the change, 900, plus the 300 ms of blend-in. At exactly this
  // time A is still in the mixer.
  EXPECT_FLOAT_EQ(list.GetFadeEndTime(), 1200.f);
  ExpectMixer(list, {{b.get(), 200.f, 200.f / 300.f}, {a.get(), 900.f, 1.f - 200.f / 300.f}});
  // Applying makes A's controller a blend source of B's at A's frame.
  list.GetMixer().Apply();
  // 200 ms is frame 6 for B, and A's held 900 ms is frame 27.
  EXPECT_FLOAT_EQ(b->GetCurrentFrame(), 6.f);
  ASSERT_EQ(b->GetController(0)->GetBlends().size(), 1u);
  EXPECT_FLOAT_EQ(b->GetController(0)->GetBlends()[0].frame, 27.f);
  EXPECT_NEAR(b->GetController(0)->GetBlends()[0].weight, 1.f / 3.f, 1e-6);
  list.Update(1300.f);
  EXPECT_FALSE(list.GetFadingMotion());
  ExpectMixer(list, {{b.get(), 300.f, 1.f}});
  EXPECT_TRUE(b->GetController(0)->GetBlends().empty());  // the reset cleared the base's blends
}

TEST_F(Playlist, WrapModesLoopsStopsAndTimeRunningBack) {
  auto a = Motion("a.mot", 1000.f), b = Motion("b.mot", 500.f);
  {
    motPlaylist list(0.f);
    list.Queue(0, Entry(a, 0.f, motWRAP_LOOP));
    // 2500 ms is two full rounds of 1000 and 500 ms into the third.
    list.Update(2500.f);
    ExpectMixer(list, {{a.get(), 500.f, 1.f}});
    EXPECT_EQ(list.GetCurrentMotion(), a);
    list.Update(100.f);  // earlier than the last update: restart at 0
    ExpectMixer(list, {{a.get(), 0.f, 1.f}});
  }
  {
    motPlaylist list(0.f);
    list.Queue(0, Entry(a, 0.f, motWRAP_REVERSE_CLAMP));
    // Played backwards, 250 ms after the start is 1000 - 250 = 750.
    list.Update(250.f);
    ExpectMixer(list, {{a.get(), 750.f, 1.f}});
  }
  {
    // A single clamped entry shows its last pose once, then ends frozen.
    motPlaylist list(0.f);
    list.Queue(0, Entry(a, 0.f, motWRAP_CLAMP));
    // The time is already past the end at 1000, yet this update shows the pose just before it; the
    // next one, only half a millisecond later, empties the queue.
    list.Update(1005.f);
    ExpectMixer(list, {{a.get(), 999.999f, 1.f}});
    list.Update(1005.5f);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetMixer().GetSlotCount(), 0);
    EXPECT_EQ(list.GetFadingMotion(), a);
  }
  {
    // Loop mode 1: the queue starts over and keeps its entries.
    motPlaylist list(0.f);
    list.SetLoopMode(1);
    list.Queue(0, Entry(a, 0.f, motWRAP_CLAMP));
    list.Queue(0, Entry(b, 0.f, motWRAP_CLAMP));
    list.Update(1200.f);
    EXPECT_EQ(list.GetCurrentMotion(), b);
    // A runs to 1000 and B to 1500, then A starts again and is 100 ms in. B is held at 200, its
    // time in the update at 1200.
    list.Update(1600.f);
    EXPECT_EQ(list.GetCurrentMotion(), a);
    EXPECT_EQ(list.GetLayer(0).GetCount(), 2u);
    // Without blend-in the motion left fades with weight 0.
    ExpectMixer(list, {{a.get(), 100.f, 1.f}, {b.get(), 200.f, 0.f}});
  }
  {
    // Stop without fade keeps the motion fading with no end; the next
    // entry blends in from it.
    motPlaylist list(0.f);
    list.Queue(0, Entry(a, 0.f, motWRAP_LOOP));
    list.Update(400.f);
    list.Stop(0, 0.f);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetFadingMotion(), a);
    EXPECT_FLOAT_EQ(list.GetFadeLocalTime(), 400.f);
    // B starts at the last update, 400, so at 500 it is 100 ms into a 200 ms blend-in: half the
    // weight each. A stays at 400.
    list.Queue(0, Entry(b, 200.f, motWRAP_LOOP));
    list.Update(500.f);
    ExpectMixer(list, {{b.get(), 100.f, 0.5f}, {a.get(), 400.f, 0.5f}});
  }
}

}  // namespace
