// Scenario packing: the pack a situation becomes, driven through the
// "Scenario" page as a user would, and what bad situations and a full disk
// leave behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Core/krFileZipDir.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmTabManager.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleScenario.h"
#include "Graph2D/kgImageClass.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "User32/plComDlg32.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::map<std::string, std::string>;

// Returns void because the ASSERT macros need it; a failed one leaves only this helper, not the
// calling test. Entries go in by name order, as the map holds them.
void MakeArchive(const std::string& path, const Entries& entries) {
  krFileZipDir zip;
  ASSERT_TRUE(zip.Open(path.c_str(), "wbpk"));
  for (const auto& [name, content] : entries) {
    krStreamBin stream;
    stream.SetData(content.data(), static_cast<u32>(content.size()));
    ASSERT_TRUE(zip.AddFileUndated(name.c_str(), &stream, static_cast<u32>(content.size()), false));
  }
  ASSERT_TRUE(zip.Close());
}

// The catalogue must be read before the names are asked for. An archive that does not open gives
// an empty map and an entry that cannot be extracted is left out, so either shows up as a
// difference when maps are compared.
Entries ReadArchive(const std::string& path) {
  Entries entries;
  krFileZipDir zip;
  if (!zip.Open(path.c_str(), "rbpk")) return entries;
  zip.ReadCatalog();
  const krStringArray names = zip.GetEntryNames();
  for (const krString& name : names) {
    krStreamBin out;
    // Extraction writes into the stream, so it is put in save mode first.
    out.SetSerializeMode(krSERIALIZE_SAVE);
    if (zip.ExtractFile(name.GetText(), &out))
      entries[name.GetText()] = std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  }
  return entries;
}

// Whole content in binary, for byte for byte comparison; a missing file gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A situation that was packed once before: its file list and old.scp must go when it is packed
// again, while the other entries stay. The first content contains zero bytes, so its length is
// given: four bytes plus the five letters of "clock" make 9; without it the string would end after
// the first byte.
const Entries kSituation = {{"genModuleChrono.situation.auto", std::string("\x03\0\0\0clock", 9)},
                            {"extract.ini", "[FILE0]\ntype=SCRIPT\nfile=old.scp\n\n"},
                            {"old.scp", "s32 Old() { return 0; }"},
                            {"game_snap.bmp", "old picture"}};

// Drives the page through window messages and queued file dialog answers, in a temporary folder
// that holds two scripts, a text file and a situation.
class ScenarioPanelTest : public ::testing::Test {
 protected:
  // The dialog templates and the tab manager have to be there before the ignite, because the
  // module's page is fetched straight after it. Resetting the window layer first clears what an
  // earlier test left.
  void SetUp() override {
    plUser32::Reset();
    plUser32::ClearDialogResources();
    plUser32::ClearFileDialogAnswers();
    tbmRegisterDialogResources();
    tbmTabManager::Create();
    m_general.m_vIgnite("");
    m_module = static_cast<genModuleScenario*>(m_general.GetModule(genGeneralController::kScenario));
    m_page = m_module->GetPanel();
    fs::create_directories("users/scripts");
    fs::create_directories("users/localisation");
    TestSupport::WriteFile("users/scripts/a.scp", "s32 A() { return 1; }");
    TestSupport::WriteFile("users/scripts/b.scp", "s32 B() { return 2; }");
    TestSupport::WriteFile("users/localisation/texts.ini", "[T]\nHELLO=Bonjour\n");
    MakeArchive("level.scn", kSituation);
  }
  // The controller goes before the tab manager, the reverse of the set-up, so its pages are not
  // left without their owner.
  void TearDown() override {
    m_general.m_vKill();
    tbmTabManager::Destroy();
    plUser32::ClearFileDialogAnswers();
  }

  // SendMessage returns only after the button's handler has run, so the result can be checked at
  // once.
  void Click(int id) { SendMessageA(GetDlgItem(m_page, id), BM_CLICK, 0, 0); }
  // The answer is queued first because the dialog opens and closes inside the click.
  void AddThroughDialog(const std::string& path) {
    plUser32::PushFileDialogAnswer(path);
    Click(genModuleScenario::kIdcAddFile);
  }
  // Reads the rows from the list box itself, so it sees what a user would see and not the module's
  // own file list.
  std::vector<std::string> ListRows() {
    std::vector<std::string> rows;
    HWND list = GetDlgItem(m_page, genModuleScenario::kIdcFileList);
    for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
      char text[260] = {};
      SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      rows.emplace_back(text);
    }
    return rows;
  }

  TestSupport::TempFolder m_dir;
  TestSupport::CurrentFolder m_current{m_dir.Path()};
  genGeneralController m_general;
  genModuleScenario* m_module = nullptr;
  HWND m_page = nullptr;
};

// Follows one situation from choosing files, through packing it twice, to loading it back as a
// level.
TEST_F(ScenarioPanelTest, PackedSituationCarriesTheListedFilesAndLoadsAsALevel) {
  ASSERT_NE(m_page, nullptr);
  EXPECT_EQ(SendMessageA(GetDlgItem(m_page, genModuleScenario::kIdcScript), BM_GETCHECK, 0, 0), BST_CHECKED);
  AddThroughDialog("users/scripts/a.scp");
  AddThroughDialog("users/scripts/b.scp");
  // Paths are compared without regard to case, so this adds no third row.
  AddThroughDialog("USERS/scripts/A.SCP");  // the same file: listed once
  EXPECT_EQ(ListRows(), (std::vector<std::string>{"a.scp", "b.scp"}));
  // The list shows only files of the chosen type. The two scripts disappear from view but stay in
  // the module, as the packed file list below proves.
  Click(genModuleScenario::kIdcLocalisation);
  EXPECT_TRUE(ListRows().empty());
  AddThroughDialog("users/localisation/texts.ini");
  EXPECT_EQ(ListRows(), (std::vector<std::string>{"texts.ini"}));
  const std::vector<plUser32::FileDialogRecord> history = plUser32::FileDialogHistory();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back().title, "Localisation Files");
  EXPECT_EQ(history.back().initialDir, "..\\users\\localisation");

  // Sections are numbered in one run across both types, in the order the files were added, and
  // hold bare file names without folders.
  const std::string extract =
      "[FILE0]\ntype=SCRIPT\nfile=a.scp\n\n[FILE1]\ntype=SCRIPT\nfile=b.scp\n\n"
      "[FILE2]\ntype=LOCALISATION\nfile=texts.ini\n\n";
  // In the second round the situation already holds the three files and their list. The result
  // must be the same, with no doubles; old.scp is gone from the first round on, and the preview
  // picture is carried along each time.
  for (int pass = 0; pass < 2; ++pass) {  // packing a pack again replaces its files
    plUser32::PushFileDialogAnswer("level.scn");
    Click(genModuleScenario::kIdcPack);
    const Entries packed = ReadArchive("level.scn");
    const Entries expected = {{"genModuleChrono.situation.auto", kSituation.at("genModuleChrono.situation.auto")},
                              {"game_snap.bmp", "old picture"},
                              {"extract.ini", extract},
                              {"a.scp", "s32 A() { return 1; }"},
                              {"b.scp", "s32 B() { return 2; }"},
                              {"texts.ini", "[T]\nHELLO=Bonjour\n"}};
    EXPECT_EQ(packed, expected) << pass;
  }
  // The staging folder is left empty.
  for (const auto& entry : fs::recursive_directory_iterator(genModuleScenario::kStaging))
    EXPECT_TRUE(entry.is_directory()) << entry.path();

  // The pack loads back as a level: its files are extracted beside it.
  krFileZipDir archive;
  // The staging folder plays no part from here: the package reads only the archive.
  ASSERT_TRUE(archive.Open("level.scn", "rbpk"));
  cLevelPackage package;
  package.SetArchive(&archive);
  ASSERT_TRUE(package.Extract());
  // One entry for each section of the packed file list.
  ASSERT_EQ(package.GetEntries().size(), 3u);
  EXPECT_EQ(FileBytes(std::string(cLevelPackage::kTempFolder) + "/b.scp"), "s32 B() { return 2; }");
  EXPECT_EQ(FileBytes(std::string(cLevelPackage::kTempFolder) + "/texts.ini"), "[T]\nHELLO=Bonjour\n");
  package.Clear();
  package.DeleteTempFolder();
  archive.Close();

  // Remove and Reset.
  Click(genModuleScenario::kIdcScript);
  // Row 1 is b.scp; with the page back on scripts, a.scp is the only row left.
  SendMessageA(GetDlgItem(m_page, genModuleScenario::kIdcFileList), LB_SETCURSEL, 1, 0);
  Click(genModuleScenario::kIdcRemoveFile);
  EXPECT_EQ(ListRows(), (std::vector<std::string>{"a.scp"}));
  // Two files remain, a.scp and the hidden texts.ini, so removing touched only the selected row.
  // Reset, in contrast, clears both types.
  EXPECT_EQ(m_module->GetFiles().size(), 2u);
  Click(genModuleScenario::kIdcReset);
  EXPECT_TRUE(m_module->GetFiles().empty());
  EXPECT_TRUE(ListRows().empty());
}

// With the box set, game_snap.bmp in the current folder decides: it replaces the picture in the
// pack, and when there is none the old picture is dropped instead of kept.
TEST_F(ScenarioPanelTest, InsertScreenReplacesOrDropsThePreview) {
  // Set, and no picture in the current folder: the old one is dropped.
  SendMessageA(GetDlgItem(m_page, genModuleScenario::kIdcInsertScreen), BM_SETCHECK, BST_CHECKED, 0);
  ASSERT_TRUE(m_module->PackToScenario("level.scn"));
  EXPECT_EQ(ReadArchive("level.scn").count("game_snap.bmp"), 0u);
  // Set, with a picture: it goes in.
  TestSupport::WriteFile("game_snap.bmp", "new picture");
  ASSERT_TRUE(m_module->PackToScenario("level.scn"));
  EXPECT_EQ(ReadArchive("level.scn").at("game_snap.bmp"), "new picture");
}

// The 64 by 48 picture is enlarged five times in both directions and saved as the snapshot file,
// from which the size is read back.
TEST_F(ScenarioPanelTest, LoadScreenMakesA320By240PreviewAndShowsIt) {
  kgImageClass picture;
  ASSERT_TRUE(picture.Create(kgImageSize{64, 48}, 11));  // X8R8G8B8, as a screen shot
  ASSERT_TRUE(picture.Save("shot.bmp"));
  EXPECT_EQ(m_module->GetPreview(), nullptr);
  plUser32::PushFileDialogAnswer("shot.bmp");
  Click(genModuleScenario::kIdcLoadScreen);
  ASSERT_NE(m_module->GetPreview(), nullptr);
  kgImageClass snap;
  ASSERT_TRUE(snap.Load(genModuleScenario::kSnapFile));
  EXPECT_EQ(snap.GetWidth(), 320);
  EXPECT_EQ(snap.GetHeight(), 240);
  Click(genModuleScenario::kIdcPreview);
  HWND preview = m_module->GetPreviewWindow();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(IsWindowVisible(preview));
  // A window closed by itself is tolerated by the next Preview.
  SendMessageA(GetDlgItem(preview, genModuleScenario::kIdcSnapClose), BM_CLICK, 0, 0);
  // The window was destroyed by its own Close button, so a handle the module had kept would now be
  // stale; the next Preview has to bring up a window all the same.
  EXPECT_FALSE(IsWindow(preview));
  Click(genModuleScenario::kIdcPreview);
  EXPECT_NE(m_module->GetPreviewWindow(), nullptr);
}

// Situations that must not become packs: the target stays byte for byte.
TEST(ScenarioPackTest, BadSituationsAreRefusedAndKept) {
  TestSupport::TempFolder dir;
  TestSupport::CurrentFolder current(dir.Path());
  // Working one level down keeps "../escape.txt" inside the temporary folder, where the checks
  // below can look for it.
  fs::create_directories("work");
  fs::current_path("work");
  TestSupport::WriteFile("a.scp", "s32 A() { return 1; }");
  genModuleScenario module(nullptr);
  ASSERT_TRUE(module.AddFile("a.scp", genModuleScenario::kScript));
  // In the first row a good entry stands beside the bad one: a single bad name refuses the whole
  // situation. The third climbs out only after entering "sub". In the last, both names become
  // x.dat once the folders are dropped.
  const Entries cases[] = {
      {{"../escape.txt", "out"}, {"genModuleChrono.situation.auto", "x"}},
      {{"/tmp/abs.txt", "out"}},
      {{"sub/../../escape.txt", "out"}},
      {{"one/x.dat", "1"}, {"two/x.dat", "2"}},  // flattened names collide
  };
  for (const Entries& entries : cases) {
    MakeArchive("level.scn", entries);
    const std::string before = FileBytes("level.scn");
    EXPECT_FALSE(module.PackToScenario("level.scn")) << entries.begin()->first;
    EXPECT_EQ(FileBytes("level.scn"), before);
    // Looks for a stray file both above the working folder and in it.
    EXPECT_FALSE(fs::exists("../escape.txt"));
    EXPECT_FALSE(fs::exists("escape.txt"));
  }
  // Not an archive, or no file at all.
  TestSupport::WriteFile("broken.scn", "this is no zip archive");
  EXPECT_FALSE(module.PackToScenario("broken.scn"));
  EXPECT_EQ(FileBytes("broken.scn"), "this is no zip archive");
  // A refused pack must not create the target either.
  EXPECT_FALSE(module.PackToScenario("missing.scn"));
  EXPECT_FALSE(fs::exists("missing.scn"));
}

// The disk holds 256 << 10 = 262144 bytes. Script, situation and module are prepared while there
// is room; only then is the rest filled, so the failure can only come from packing. The old
// situation must survive, which rules out writing over it before the new pack is complete.
TEST(ScenarioPackTest, AFullDiskKeepsThePreviousSituation) {
  TestSupport::TempFolder dir;
  SmallDisk::Run(dir.Path(), 256 << 10, [&] {
    // Lives inside the function, so the folder is left again before SmallDisk::Run finishes with
    // the disk.
    TestSupport::CurrentFolder current(dir.Path());
    TestSupport::WriteFile("a.scp", std::string(4000, 'a'));
    MakeArchive("level.scn", kSituation);
    const std::string before = FileBytes("level.scn");
    genModuleScenario module(nullptr);
    module.AddFile("a.scp", genModuleScenario::kScript);
    SmallDisk::Fill(dir.Path());
    EXPECT_FALSE(module.PackToScenario("level.scn"));
    EXPECT_EQ(FileBytes("level.scn"), before);
  });
}

}  // namespace

namespace {

// A balance: it must return to 0, or the trailer switch was left on.
int g_trailer = 0;  // +1 on, -1 off

class ScenarioSnapshotTest : public kgEngineFixture {};

// Two coloured halves show that the picture is scaled whole and not cropped, mirrored or with red
// and blue exchanged.
TEST_F(ScenarioSnapshotTest, TheSnapshotIsTheBackBufferAt320By240) {
  ASSERT_TRUE(Start());
  // Left half red, right half blue.
  const D3DRECT left{0, 0, kClientWidth / 2, kClientHeight}, right{kClientWidth / 2, 0, kClientWidth, kClientHeight};
  m_engine->GetDevice()->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000u, 1.f, 0);
  m_engine->GetDevice()->Clear(1, &right, D3DCLEAR_TARGET, 0xFF0000FFu, 1.f, 0);
  // The lambda captures nothing, so it can serve as a plain function and has to count in a global.
  genModuleScenario::SetTrailerSwitch([](bool on) { g_trailer += on ? 1 : -1; });
  genModuleScenario module(nullptr);
  // Without a visible page the countdown does not run.
  module.StartSnapshot();
  EXPECT_EQ(g_trailer, 1);
  // Three calls would have used up a countdown of 2, yet it still stands at 2.
  for (int i = 0; i < 3; ++i) module.m_vProcess();
  EXPECT_EQ(module.GetSnapshotCountdown(), 2);
  // Takes the picture at once, whatever the countdown says, then ends it with -1 and switches the
  // trailer back.
  module.MakeSnapshot();
  EXPECT_EQ(g_trailer, 0);
  EXPECT_EQ(module.GetSnapshotCountdown(), -1);
  genModuleScenario::SetTrailerSwitch(nullptr);

  kgImageClass snap;
  ASSERT_TRUE(snap.Load(genModuleScenario::kSnapFile));
  ASSERT_EQ(snap.GetWidth(), 320);
  ASSERT_EQ(snap.GetHeight(), 240);
  kgImageClass argb;
  ASSERT_TRUE(argb.ToA8R8G8B8(snap));
  // A pixel lies in memory as blue, green, red, alpha. The result is 0xRRGGBB without alpha, so
  // the bytes FF 00 00 give 0x0000FF, pure blue.
  auto pixel = [&argb](int x, int y) {
    const u8* p = argb.GetRow(static_cast<u32>(y)) + x * 4;
    return (u32(p[2]) << 16) | (u32(p[1]) << 8) | p[0];
  };
  // The seam falls on column 160 of 320. Columns 150 and 170 keep ten pixels away from it, so
  // blending at the edge cannot disturb the colours; the rows are the first, a middle one and the
  // last.
  for (int y : {0, 120, 239}) {
    EXPECT_EQ(pixel(10, y), 0xFF0000u) << y;
    EXPECT_EQ(pixel(150, y), 0xFF0000u) << y;
    EXPECT_EQ(pixel(170, y), 0x0000FFu) << y;
    EXPECT_EQ(pixel(310, y), 0x0000FFu) << y;
  }
  ASSERT_NE(module.GetPreview(), nullptr);
}

}  // namespace
