// The staging natives: the paths a script may write to, the instructions a
// level may run, the text buffer written below the user folder, and the
// interpolation and game time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "../EntityController/EntityTestSupport.h"
#include "EntityController/entClassIds.h"
#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genModuleChrono.h"
#include "ScriptModuleFixture.h"
#include "TestSupport.h"

namespace {

namespace gfs = genFunctionsScript;
namespace fs = std::filesystem;

// One script path and what UserFilePath must return for it; no value means the path is refused.
struct PathCase {
  std::string script;
  std::optional<std::string> written;  // none: refused
};

TEST(StagingNatives, ScriptPathsStayBelowTheUserFolder) {
  const PathCase cases[] = {
      {"fps.txt", "..\\users\\fps.txt"},
      {"reports/fps.txt", "..\\users\\reports\\fps.txt"},
      {"reports\\fps.txt", "..\\users\\reports\\fps.txt"},
      {"a..b.txt", "..\\users\\a..b.txt"},
      {".hidden", "..\\users\\.hidden"},
      {"", std::nullopt},
      {"..", std::nullopt},
      {"../save/game.sav", std::nullopt},
      {"reports/../../data/start.ini", std::nullopt},
      {"reports\\..\\x.txt", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\\\server\\share\\x.txt", std::nullopt},
      {"C:\\Windows\\x.txt", std::nullopt},
      {"c:x.txt", std::nullopt},
      {"x.txt:stream", std::nullopt},
      {"reports/", std::nullopt},
      {"reports//x.txt", std::nullopt},
      {"bad\nname.txt", std::nullopt},
      {std::string(64 * 1024, 'a'), std::nullopt},
  };
  for (const PathCase& c : cases) {
    // Cut to 40 characters because the last case is 65536 characters long and would flood a
    // failure message.
    SCOPED_TRACE(c.script.substr(0, 40));
    EXPECT_EQ(gfs::UserFilePath(c.script.c_str()), c.written);
  }
  // Checked apart from the table, since a std::string cannot hold a null pointer.
  EXPECT_EQ(gfs::UserFilePath(nullptr), std::nullopt);
}

// The first word decides: leading blanks are skipped, case is ignored and the word must match
// whole, so "  changemodecamera 2" runs while "ChangeModeCameraX" does not. A blank line has no
// first word and is refused.
TEST(StagingNatives, LevelScriptsRunOnlyTheirInstructions) {
  const std::pair<const char*, bool> cases[] = {
      {"ChangeModeCamera", true},
      {"  changemodecamera 2", true},
      {"InvasionRoute a b c d", true},
      {"StopSound", true},
      {"SetGold 100", true},
      {"krPrint hello", true},
      {"kgFPS 1", true},
      {"MapSim MAP_FOOD", true},
      {"Save_Situation", true},
      {"X Quit();", false},
      {"krInclude ../data/other.ini", false},
      {"krAddZipFile x.zip", false},
      {"krDataLibPath /tmp", false},
      {"krSetLanguage en", false},
      {"kgFullScreen 1", false},
      {"kgWindow 0", false},
      {"Volume 0", false},
      {"ChangeModeCameraX", false},
      {"", false},
      {"   ", false},
  };
  for (const auto& [line, allowed] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(gfs::IsLevelInstruction(line), allowed);
  }
}

// The weight belongs to the first value: result = second + (first - second) * weight. It is not
// clamped, so weight 2 gives 4 + 6 * 2 = 16 and weight -0.5 gives 4 - 3 = 1.
TEST(StagingNatives, InterpolationExtrapolatesOutsideTheWeights) {
  EXPECT_FLOAT_EQ(gfs::GetValueInterpolation(10.f, 4.f, 0.f), 4.f);
  EXPECT_FLOAT_EQ(gfs::GetValueInterpolation(10.f, 4.f, 1.f), 10.f);
  EXPECT_FLOAT_EQ(gfs::GetValueInterpolation(10.f, 4.f, 2.f), 16.f);
  EXPECT_FLOAT_EQ(gfs::GetValueInterpolation(10.f, 4.f, -0.5f), 1.f);
}

// Reads the file in text mode, so line ends compare as "\n". A file that cannot be opened also
// yields an empty text.
std::string Contents(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class StagingBuffer : public ScriptModuleFixture {};

// A measurement script's lines land in one file below the user folder; a
// refused path writes nothing anywhere and keeps the buffer.
TEST_F(StagingBuffer, LinesAreWrittenBelowTheUserFolderOnly) {
  TestSupport::TempFolder root;
  fs::create_directories(fs::path(root.Path()) / "bin");
  fs::create_directories(fs::path(root.Path()) / "users");
  TestSupport::CurrentFolder inBin(fs::path(root.Path()) / "bin");

  // The buffer outlives a single call, so it is emptied before the first line is added.
  gfs::TxtClearToFile();
  gfs::TxtAddToFile(krString("first"));
  gfs::TxtAddToFile(krString(""));
  // Percent signs must come out unchanged, which fails if the text is ever used as a printf
  // format.
  gfs::TxtAddToFile(krString("100% %n %s"));
  gfs::TxtPrintFile(krString("report.txt"));
  gfs::TxtPrintFile(krString("../report.txt"));
  gfs::TxtPrintFile(krString((fs::path(root.Path()) / "abs.txt").string().c_str()));
  // Printed after two refused paths: the same contents show that neither a successful print nor a
  // refusal empties the buffer.
  gfs::TxtPrintFile(krString("again.txt"));

  // Each added text is followed by one line break, so the empty second text leaves a blank line.
  const std::string expected = "first\n\n100% %n %s\n";
  EXPECT_EQ(Contents(fs::path(root.Path()) / "users" / "report.txt"), expected);
  EXPECT_EQ(Contents(fs::path(root.Path()) / "users" / "again.txt"), expected);
  EXPECT_FALSE(fs::exists(fs::path(root.Path()) / "report.txt"));
  EXPECT_FALSE(fs::exists(fs::path(root.Path()) / "abs.txt"));

  // Printing over the earlier report.txt with an empty buffer must leave it empty: a print
  // replaces the file and does not append.
  gfs::TxtClearToFile();
  gfs::TxtPrintFile(krString("report.txt"));
  EXPECT_EQ(Contents(fs::path(root.Path()) / "users" / "report.txt"), "");
}

class InstanceNatives : public ScriptModuleFixture {
 protected:
  void SetUp() override {
    ScriptModuleFixture::SetUp();
    m_world = std::make_unique<EntityTest::World>();
    m_prototypes.Add("House", entCLASS_STANDING, 100.f);
  }
  void TearDown() override {
    // Resetting here destroys the world before the base teardown and before m_prototypes, which
    // lives until the fixture object itself goes.
    m_world.reset();
    ScriptModuleFixture::TearDown();
  }
  // Creates a "House" entity and hands it to the world's manager; the tests keep a reference and
  // do not delete it. The scene node is made before the position is set, since At reads the
  // position back from that node.
  entBase& Make(const char* name, const kmPnt3<float>& at) {
    entBase* e = entCreateEntity(entCLASS_STANDING);
    e->SetPrototype(entFindPrototype("House"), false);
    e->SetName(name);
    m_world->Manager().AddEntity(e);
    e->EnsureSceneNode();
    e->SetLocalPosition(at);
    return *e;
  }
  static kmPnt3<float> At(const entBase& e) {
    kmPnt3<float> p;
    if (e.GetSceneNode()) e.GetSceneNode()->GetLocalPosition(&p);
    return p;
  }

  std::unique_ptr<EntityTest::World> m_world;
  EntityTest::Prototypes m_prototypes;
};

// The first of two alike names answers, whatever the case; an unknown or
// empty name reads the origin and moves nothing.
TEST_F(InstanceNatives, NamesFindTheFirstEntityCaseIgnored) {
  entBase& first = Make("GATE", kmPnt3<float>(1.f, 2.f, 3.f));
  entBase& second = Make("Gate", kmPnt3<float>(7.f, 8.f, 9.f));
  // "gate" matches both names without regard to case; 1, 2, 3 are the coordinates of the entity
  // added first.
  EXPECT_FLOAT_EQ(gfs::GetInstancePosx(krString("gate")), 1.f);
  EXPECT_FLOAT_EQ(gfs::GetInstancePosy(krString("gate")), 2.f);
  EXPECT_FLOAT_EQ(gfs::GetInstancePosz(krString("gate")), 3.f);

  gfs::SetInstancePosition(krString("gAtE"), 10.f, 20.f, 30.f);
  EXPECT_FLOAT_EQ(At(first).x, 10.f);
  EXPECT_FLOAT_EQ(At(first).z, 30.f);
  EXPECT_FLOAT_EQ(At(second).x, 7.f);

  for (const char* unknown : {"", "Tower"}) {
    EXPECT_FLOAT_EQ(gfs::GetInstancePosx(krString(unknown)), 0.f);
    gfs::SetInstancePosition(krString(unknown), 5.f, 5.f, 5.f);
    gfs::SetInstancePlanPosition(krString(unknown), 5.f, 5.f);
  }
  // The calls with unknown names passed 5, so any entity they had moved would show it here.
  EXPECT_FLOAT_EQ(At(first).x, 10.f);
  EXPECT_FLOAT_EQ(At(second).x, 7.f);
  // Nothing in this test makes an instance current, so the name is empty and the coordinate is 0.
  EXPECT_EQ(std::string(gfs::GetCurInstance().GetText()), "");
  EXPECT_FLOAT_EQ(gfs::GetCurInstancePosx(), 0.f);
}

}  // namespace
