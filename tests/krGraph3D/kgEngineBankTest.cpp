/*
 * Tests the banks that keep one shared copy of each named resource, first on their own and then as
 * the set an engine bank owns. FindOrAdd returns the slot itself, so the tests fill a bank by
 * assigning to the call's result and later read it back with Find. ReleaseUnused goes by shared
 * ownership, so each release test settles the outcome through the local pointers it keeps or
 * drops. The device tests let recording subclasses write into one list, which shows the order
 * across banks. The last test needs a started engine and compares the engine's accessors with the
 * bank behind them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Graph3D/LowLevel/kgEngineBank.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdFXBank.h"
#include "Graph3D/Shader/shdPixelShaderBank.h"
#include "Motion/motActorMotion.h"
#include "kgEngineFixture.h"

namespace {

// Callers upper-case their keys: the hash depends on case.
TEST(kgBank, OneCopyPerName) {
  kgBank<mshMorphData> bank("nActor");
  EXPECT_EQ(bank.Find(krString("KNIGHT")), nullptr);
  auto knight = std::make_shared<mshMorphData>();
  // The assignment goes through the returned reference into the bank. Asking again for the same
  // name gives that slot back, so the count stays at 1.
  bank.FindOrAdd(krString("KNIGHT")) = knight;
  EXPECT_EQ(bank.FindOrAdd(krString("KNIGHT")), knight);
  EXPECT_EQ(bank.GetCount(), 1u);
  bank.FindOrAdd(krString("ARCHER")) = std::make_shared<mshMorphData>();
  EXPECT_EQ(bank.GetCount(), 2u);
  EXPECT_NE(bank.Find(krString("ARCHER")), knight);
  EXPECT_STREQ(bank.GetStatLabel(), "nActor");
}

TEST(kgBank, ReleaseUnusedKeepsWhatOthersHold) {
  kgBank<mshTriMeshData> bank("nTriMesh");
  std::shared_ptr<mshTriMeshData> held = std::make_shared<mshTriMeshData>();
  bank.FindOrAdd(krString("A.TRI")) = held;
  // A weak pointer watches the object without owning it, so it can show that the release destroyed
  // the object and did not merely forget its name.
  std::weak_ptr<mshTriMeshData> dropped;
  {
    // The block ends this local owner before the release. Were it still alive, B.TRI would count
    // as held and stay.
    auto only = std::make_shared<mshTriMeshData>();
    dropped = only;
    bank.FindOrAdd(krString("B.TRI")) = only;
  }
  EXPECT_EQ(bank.ReleaseUnused(), 1u);
  EXPECT_TRUE(dropped.expired());
  EXPECT_EQ(bank.GetCount(), 1u);
  EXPECT_EQ(bank.Find(krString("A.TRI")), held);

  std::weak_ptr<mshTriMeshData> watch = held;
  // Once the test lets go, the bank is the sole owner. The object then lives on until the next
  // ReleaseUnused, not just until its last outside user is gone.
  held.reset();
  EXPECT_FALSE(watch.expired());  // the bank still holds it
  EXPECT_EQ(bank.ReleaseUnused(), 1u);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(bank.GetCount(), 0u);
}

// Many entries over growing bucket counts: every unused one goes, every held
// one stays.
TEST(kgBank, ReleaseUnusedOverManyEntries) {
  kgBank<mshMorphData> bank("nMorph");
  std::vector<std::shared_ptr<mshMorphData>> held;
  for (int i = 0; i < 500; ++i) {
    krString name;
    name.Sprintf("MORPH%d", i);
    auto morph = std::make_shared<mshMorphData>();
    bank.FindOrAdd(name) = morph;
    // Held are the indices 0, 3, up to 498, which makes 167 entries, so the release has to report
    // 333.
    if (i % 3 == 0) held.push_back(morph);
  }
  EXPECT_EQ(bank.ReleaseUnused(), 500u - held.size());
  EXPECT_EQ(bank.GetCount(), held.size());
  for (int i = 0; i < 500; i += 3) {
    krString name;
    name.Sprintf("MORPH%d", i);
    // The held pointers were pushed in index order, so MORPH6 belongs to held[2].
    EXPECT_EQ(bank.Find(name), held[i / 3]) << i;
  }
}

// Writes down the device calls instead of doing device work. The journal is borrowed, so the
// vector has to outlive the shader.
class JournalShader : public shdShader {
 public:
  JournalShader(std::vector<std::string>* journal) : shdShader(nullptr), m_journal(journal) {}
  void InvalidateDeviceObjects() override { m_journal->push_back("shader.lost"); }
  void RestoreDeviceObjects() override { m_journal->push_back("shader.reset"); }

 private:
  std::vector<std::string>* m_journal;
};

// Effects are told of the device through differently named methods than shaders. Writing to the
// same kind of journal lets a test compare the order of the two.
class JournalEffect : public shdFX {
 public:
  explicit JournalEffect(std::vector<std::string>* journal) : m_journal(journal) {}
  void OnLostDevice() override { m_journal->push_back("fx.lost"); }
  void OnResetDevice() override { m_journal->push_back("fx.reset"); }

 private:
  std::vector<std::string>* m_journal;
};

TEST(kgEngineBank, BanksTheirLabelsAndTheSequenceManager) {
  {
    // The inner block limits the life of the bank. While it lives, motActorMotion hands out its
    // sequence manager; once it is destroyed, that static pointer has to be null again and not
    // dangle.
    kgEngineBank bank(nullptr, nullptr);
    const char* labels[] = {bank.GetMeshBank()->GetStatLabel(),     bank.GetTriMeshBank()->GetStatLabel(),
                            bank.GetMorphBank()->GetStatLabel(),    bank.GetLightBank()->GetStatLabel(),
                            bank.GetShaderBank()->GetStatLabel(),   bank.GetPixelShaderBank()->GetStatLabel(),
                            bank.GetFRShaderBank()->GetStatLabel(), bank.GetActorBank()->GetStatLabel(),
                            bank.GetFXBank()->GetStatLabel()};
    const char* expected[] = {"nMesh", "nTriMesh", "nMorph", "nLight", "nShader", "nPShad", "nFRShad", "nActor", "nFX"};
    for (int i = 0; i < 9; ++i) EXPECT_STREQ(labels[i], expected[i]);
    EXPECT_EQ(motActorMotion::GetSequenceManager(), bank.GetSeqManager());
    EXPECT_NE(bank.GetSeqManager(), nullptr);
  }
  EXPECT_EQ(motActorMotion::GetSequenceManager(), nullptr);
}

TEST(kgEngineBank, ReleaseUnusedWalksEveryBank) {
  kgEngineBank bank(nullptr, nullptr);
  // The mesh bank gets a held entry beside a free one, to show that the walk still tells them
  // apart. The banks filled below get a single free entry each, so a bank that the walk skipped
  // would still count 1.
  auto meshHeld = std::make_shared<mshTriMesh>();
  bank.GetMeshBank()->FindOrAdd(krString("HELD")) = meshHeld;
  bank.GetMeshBank()->FindOrAdd(krString("FREE")) = std::make_shared<mshTriMesh>();
  bank.GetTriMeshBank()->FindOrAdd(krString("FREE")) = std::make_shared<mshTriMeshData>();
  bank.GetMorphBank()->FindOrAdd(krString("FREE")) = std::make_shared<mshMorphData>();
  bank.GetLightBank()->FindOrAdd(krString("FREE")) = std::make_shared<lgtLight>();
  bank.GetShaderBank()->FindOrAdd(krString("FREE")) = std::make_shared<shdShader>(nullptr);
  bank.GetFRShaderBank()->FindOrAdd(krString("FREE")) = std::make_shared<sysFRShader>(krString("missing/free"), 0);
  bank.GetFXBank()->FindOrAdd(krString("FREE")) = std::make_shared<shdFX>();
  bank.ReleaseUnused();
  EXPECT_EQ(bank.GetMeshBank()->GetCount(), 1u);
  EXPECT_EQ(bank.GetMeshBank()->Find(krString("HELD")), meshHeld);
  EXPECT_EQ(bank.GetTriMeshBank()->GetCount(), 0u);
  EXPECT_EQ(bank.GetMorphBank()->GetCount(), 0u);
  EXPECT_EQ(bank.GetLightBank()->GetCount(), 0u);
  EXPECT_EQ(bank.GetShaderBank()->GetCount(), 0u);
  EXPECT_EQ(bank.GetFRShaderBank()->GetCount(), 0u);
  EXPECT_EQ(bank.GetActorBank()->GetCount(), 0u);
  EXPECT_EQ(bank.GetFXBank()->GetCount(), 0u);
}

TEST(kgEngineBank, DeviceLossAndReset) {
  kgEngineBank bank(nullptr, nullptr);
  std::vector<std::string> journal;
  auto used = std::make_shared<lgtLight>();
  auto idle = std::make_shared<lgtLight>();
  bank.GetLightBank()->FindOrAdd(krString("USED")) = used;
  bank.GetLightBank()->FindOrAdd(krString("IDLE")) = idle;
  // With both flags cleared here, a true value at the end can only come from the restore.
  used->SetChanged(false);  // as the state cache leaves a light it sent
  idle->SetChanged(false);
  bank.GetShaderBank()->FindOrAdd(krString("S")) = std::make_shared<JournalShader>(&journal);
  bank.GetFXBank()->FindOrAdd(krString("E")) = std::make_shared<JournalEffect>(&journal);

  bank.InvalidateDeviceObjects();
  // Shaders come before effects on loss and again on reset; the second pass does not run in
  // reverse.
  EXPECT_EQ(journal, (std::vector<std::string>{"shader.lost", "fx.lost"}));
  EXPECT_FALSE(used->IsChanged());
  journal.clear();
  bank.RestoreDeviceObjects();
  EXPECT_EQ(journal, (std::vector<std::string>{"shader.reset", "fx.reset"}));
  // Restoring marks the lights as changed, whereas losing the device left the flag alone. A reset
  // device has lost its light settings, so the lights must count as unsent.
  EXPECT_TRUE(used->IsChanged());
  EXPECT_TRUE(idle->IsChanged());
}

using EngineBanks = kgEngineFixture;

TEST_F(EngineBanks, ReachedThroughTheEngineWhileIn3D) {
  // Before the start the accessor answers null, so callers cannot count on a bank until 3D is
  // running.
  EXPECT_EQ(m_engine->GetMeshBank(), nullptr);
  ASSERT_TRUE(Start());
  kgEngineBank* bank = m_engine->GetEngineBank();
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(m_engine->GetMeshBank(), bank->GetMeshBank());
  EXPECT_EQ(m_engine->GetTriMeshBank(), bank->GetTriMeshBank());
  EXPECT_EQ(m_engine->GetMorphBank(), bank->GetMorphBank());
  EXPECT_EQ(m_engine->GetLightBank(), bank->GetLightBank());
  EXPECT_EQ(m_engine->GetPixelShaderBank(), bank->GetPixelShaderBank());
  EXPECT_EQ(m_engine->GetFRShaderBank(), bank->GetFRShaderBank());
  EXPECT_EQ(m_engine->GetActorBank(), bank->GetActorBank());
  EXPECT_EQ(m_engine->GetFXBank(), bank->GetFXBank());
  // The effect bank has to hold the engine's own device, since effects belong to the device that
  // made them.
  EXPECT_EQ(bank->GetFXBank()->GetDevice(), m_engine->GetDevice());

  // The engine's release of unused resources reaches the banks.
  m_engine->GetMorphBank()->FindOrAdd(krString("M")) = std::make_shared<mshMorphData>();
  m_engine->ReleaseUnusedResources();
  EXPECT_EQ(m_engine->GetMorphBank()->GetCount(), 0u);
}

}  // namespace
