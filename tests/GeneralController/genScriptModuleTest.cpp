/*
 * Exercises the script module from compiling and running functions to saving, loading and the
 * "Script" page. Most tests compile a script, start functions or timed calls, advance the game
 * with Frame, and read the outcome from script globals through Global. Saved entries are byte
 * vectors made by Save or written by hand in OldEntry, then given to Load. Loading only fills the
 * lists and raises flags; the project is compiled and InitGame started in a later played frame.
 * Tests that exchange a global pointer put the old one back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/krFileZipDir.h"
#include "Core/krINI.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmTabManager.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "Overlay/Loc/lcTextManager.h"
#include "OverlayWidget/koWidget.h"
#include "ScriptModuleFixture.h"
#include "TestSupport.h"
#include "User32/plComDlg32.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "script/kscEngine.h"

using TestSupport::CurrentFolder;
using TestSupport::TempFolder;
namespace fs = std::filesystem;

namespace {

// Answers the module's question whether a saved game is being loaded; one test runs with both
// answers.
bool g_savedGame = false;
bool SavedGame() { return g_savedGame; }

// The script module over a game folder whose script folder has a
// "Standard" folder; the record helpers and the saved-game source.
class ScriptModuleTest : public ScriptModuleFixture {
 protected:
  // The source is installed before the base set-up creates the module, and the "Standard" folder
  // after it, when the script folder is known.
  void SetUp() override {
    g_savedGame = false;
    genModuleScript::SetLoadingSavedGameSource(SavedGame);
    ScriptModuleFixture::SetUp();
    fs::create_directories(Scripts() / "Standard");
  }
  // The module goes first, while its saved-game source is still valid.
  void TearDown() override {
    ScriptModuleFixture::TearDown();
    genModuleScript::SetLoadingSavedGameSource(nullptr);
  }

  // Binary keeps "\n" as one byte; the parent folder must exist, since opening a stream does not
  // create it.
  static void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Saving and loading go through the same method; the stream's mode decides the direction.
  std::vector<u8> Save() {
    krStreamBin s;
    s.SetSerializeMode(krSERIALIZE_SAVE);
    EXPECT_TRUE(m_module->m_bSerializeSituation(&s));
    return std::vector<u8>(s.GetData(), s.GetData() + s.GetSize());
  }
  // Passes on the module's verdict, so that callers can also check refusals.
  static bool Load(genModuleScript& module, const std::vector<u8>& bytes) {
    krStreamBin s;
    s.SetData(bytes.data(), static_cast<u32>(bytes.size()));
    s.SetSerializeMode(krSERIALIZE_LOAD);
    return module.m_bSerializeSituation(&s);
  }
};

// Function C, due every frame, serves as the probe: its counter rises only on frames where scripts
// may run.
TEST_F(ScriptModuleTest, NothingRunsOutsidePlayOrWhileAMessageWaits) {
  ASSERT_TRUE(Compile(kCounters));
  m_module->StartLatentFunction(krString("Zero"));
  i32 everyFrame = 1;
  m_module->AddTimedCallEveryFrames(krString("C"), everyFrame);
  // In screen state 5 the call is held back and c stays 0; in state 14 it runs.
  Frame(0);
  SetScreenState(5);
  Frame(0);
  EXPECT_EQ(Global("c"), 0);
  SetScreenState(14);
  Frame(0);
  EXPECT_EQ(Global("c"), 1);
  // A speed other than the normal one, to show that the module remembers what was set before the
  // pause.
  m_clock->SetSpeed(genModuleChrono::kFast, 1);
  const unsigned short text[] = {'H', 'i', 0};
  m_module->QueuePauseMessage(krStringBasic<unsigned short>(text));
  m_module->QueuePauseMessage(krStringBasic<unsigned short>(text));
  // The first message opens the box, pauses the clock and stores the fast speed, and C does not
  // run on this frame.
  Frame(0);
  EXPECT_EQ(Global("c"), 1);
  EXPECT_TRUE(m_box.IsVisible());
  EXPECT_EQ(m_clock->GetSpeed(), genModuleChrono::kPause);
  EXPECT_EQ(m_module->GetSpeedToRestore(), genModuleChrono::kFast);
  Frame(0);  // the second waits for the box to close
  EXPECT_EQ(m_module->GetPauseQueueSize(), 1u);
  m_box.Show(false);
  // Closing the first box lets the second message out of the queue, so the box is open again and
  // has to be closed once more before C runs.
  Frame(0);
  EXPECT_EQ(m_module->GetPauseQueueSize(), 0u);
  m_box.Show(false);
  Frame(0);
  EXPECT_EQ(Global("c"), 2);
  // A missing box blocks the scripts just as an open one does.
  m_module->SetPauseBox(nullptr);  // without a box nothing runs
  Frame(0);
  EXPECT_EQ(Global("c"), 2);
}

// An entry of the given version with one timed call, written field by field.
std::vector<u8> OldEntry(u32 version) {
  krStreamBin s;
  s.SetSerializeMode(krSERIALIZE_SAVE);
  auto u32w = [&](u32 v) { s.Serialize(&v, 4, 1); };
  // A string is stored as its length with the closing zero, then its bytes: "Tick" is written as 5
  // followed by five bytes.
  auto str = [&](const char* t) {
    krString k(t);
    u32w(k.GetLength() + 1);
    s.Serialize(const_cast<char*>(k.GetText()), 1, k.GetLength() + 1);
  };
  u32w(version);
  // Later versions put their blocks in front of the older ones, so a version 1 entry goes straight
  // from the version number to the run list, while version 6 starts with the hooks.
  if (version >= 6) u32w(0), u32w(0);  // widget-click hooks
  if (version >= 5) u32w(0);           // forbidden prototypes
  if (version >= 3) {
    u32w(1), str("level"), u32w(1), u32w(42);  // f32 globals
    u32w(0), u32w(0);
    // Only version 3 has this extra list. A reader that did not step over it would take its count
    // for the length of the string "Farm".
    if (version == 3) u32w(1), str("dropped"), u32w(0);
  }
  if (version >= 2) str("Farm");
  u32w(1), str("mine.spj");
  // Three rows of five follow, each after its own count: two rows of flags and the objective keys,
  // of which two are filled.
  u32w(5);
  for (u8 b : {1, 0, 0, 0, 0}) s.Serialize(&b, 1, 1);
  u32w(5);
  for (u8 b : {0, 1, 0, 0, 0}) s.Serialize(&b, 1, 1);
  u32w(5);
  for (const char* k : {"OBJ_1", "OBJ_2", "", "", ""}) str(k);
  // One timed call: due at 3000, repeated every 1000, with both frame fields at 0 as it runs by
  // time.
  u32w(1);
  i64 due = 3000, period = 1000;
  i32 countdown = 0, frames = 0;
  s.Serialize(&due, 8, 1), s.Serialize(&period, 8, 1), s.Serialize(&countdown, 4, 1), s.Serialize(&frames, 4, 1);
  str("Tick");
  u8 run = 1;
  s.Serialize(&run, 1, 1);
  return std::vector<u8>(s.GetData(), s.GetData() + s.GetSize());
}

// Fills each part of the entry, loads it into a second module and saves that again. Then reads the
// hand-written older layouts.
TEST_F(ScriptModuleTest, EntryRoundTripsByteForByteAndOlderVersionsRead) {
  ASSERT_TRUE(Compile(std::string(kCounters) + "f32 speed;\nvoid Setup() { Zero(); a = 7; speed = 2.5; }\n"));
  m_module->StartLatentFunction(krString("Setup"));
  i32 seconds = 3, frames = 2;
  m_module->AddTimedCallEvery(krString("B"), seconds, 0);
  m_module->AddTimedCallEveryFrames(krString("C"), frames);
  // Runs Setup, so the script globals hold real values before they are saved.
  Frame(0);
  m_module->AddForbiddenPrototype(krString("Tower"));
  m_module->AddWidgetClickHook(krString("A"), krString("BUTTON_OK"));
  m_module->SetObjective(1, krString("OBJ_WIN"));
  m_module->SetObjectiveSucceed(1);
  m_module->ForcedConstruction = krString("Farm");
  m_module->RunList.push_back(krString("mine.spj"));
  m_module->RunInitGame = 1;
  const std::vector<u8> bytes = Save();

  genModuleScript other(nullptr);
  ASSERT_TRUE(Load(other, bytes));
  // Forbidden names are found without regard to case: "Tower" was added.
  EXPECT_TRUE(other.IsForbiddenPrototype(krString("TOWER")));
  EXPECT_EQ(other.GetObjectiveCount(), 1u);
  // Set under number 1, it is the only objective counted and comes back under index 0.
  EXPECT_STREQ(other.GetObjectiveKey(0).GetText(), "OBJ_WIN");
  ASSERT_EQ(other.GetTimedCalls().size(), 2u);
  // The two calls keep their order: the timed one with its last argument 0 comes first, then the
  // one for every 2 frames.
  EXPECT_EQ(other.GetTimedCalls().front().RunsInBattle, 0);
  EXPECT_EQ(other.GetTimedCalls().back().FramePeriod, 2);
  EXPECT_TRUE(other.JustLoaded && other.CompilePending && other.RunInitGame);
  // This module has not run a frame, so nothing is compiled yet; the loaded globals must be kept
  // and written back from what was read.
  krStreamBin again;
  again.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(other.m_bSerializeSituation(&again));
  EXPECT_EQ(std::vector<u8>(again.GetData(), again.GetData() + again.GetSize()), bytes);

  for (u32 version : {1u, 2u, 3u, 6u}) {
    SCOPED_TRACE(version);
    genModuleScript old(nullptr);
    ASSERT_TRUE(Load(old, OldEntry(version)));
    ASSERT_EQ(old.GetTimedCalls().size(), 1u);
    EXPECT_EQ(old.GetTimedCalls().front().RunsInBattle, 1);
    EXPECT_EQ(old.GetTimedCalls().front().DueTime, 3000);
    // Version 1 has no forced construction, so the name stays empty; from version 2 on it is
    // "Farm".
    EXPECT_STREQ(old.ForcedConstruction.GetText(), version >= 2 ? "Farm" : "");
    // Counts the filled keys only, two of the five.
    EXPECT_EQ(old.GetObjectiveCount(), 2u);
    ASSERT_EQ(old.RunList.size(), 1u);
    EXPECT_EQ(old.RunInitGame, 1);
  }
}

// Each bad entry is loaded into the same module, whose run list must come through untouched; a
// partial load would replace "keep.spj".
TEST_F(ScriptModuleTest, DamagedEntriesAreRefusedWhole) {
  m_module->RunList.push_back(krString("keep.spj"));
  const std::vector<u8> good = OldEntry(6);
  // Every truncation, then forged counts: the run list's count, and four
  // objective keys where five are expected.
  std::vector<std::vector<u8>> bad;
  // The cuts begin right after the four-byte version and go on in steps of three bytes, all of
  // them shorter than the full entry.
  for (size_t n = 4; n < good.size(); n += 3) bad.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
  std::vector<u8> forged = OldEntry(1);
  // In version 1 the run list's count sits right after the version. Low byte first, these bytes
  // make 0x7FFFFFFF, far more names than the entry can hold.
  forged[4] = 0xFF, forged[5] = 0xFF, forged[6] = 0xFF, forged[7] = 0x7F;
  bad.push_back(forged);
  std::vector<u8> four = OldEntry(1);
  // Version 4, count 4, length 4 and the 9 bytes of "mine.spj" make 21; two flag rows of 4 + 5
  // bring it to 39, where the count of the keys stands.
  const size_t keys = 4 + 4 + 4 + 9 + 4 + 5 + 4 + 5;
  // Guards the sum: if OldEntry changes its layout, this stops the test before a wrong byte is
  // altered.
  ASSERT_EQ(four[keys], 5);
  four[keys] = 4;
  bad.push_back(four);
  for (const std::vector<u8>& entry : bad) {
    EXPECT_FALSE(Load(*m_module, entry));
    ASSERT_EQ(m_module->RunList.size(), 1u);
    EXPECT_STREQ(m_module->RunList[0].GetText(), "keep.spj");
  }
}

// One run list is loaded twice, as a new situation and as a saved game. In both, the scripts are
// compiled and the saved global restored; only the new situation starts InitGame.
TEST_F(ScriptModuleTest, LoadCompilesTheRunListRestoresGlobalsAndStartsInitGame) {
  WriteFile(Scripts() / "Standard" / "StandardBase.scp", "s32 started; s32 level;\n");
  WriteFile(Scripts() / "Standard" / "Standard.scp", "void Mark() { started = 7777; }\n");
  WriteFile(Scripts() / "lvl.scp", "void InitGame() { Mark(); }\n");
  // Comes first in the project, so the scripts after it must still be compiled when it fails.
  WriteFile(Scripts() / "broken.scp", "void Broken( {\n");
  TempFolder elsewhere;
  const fs::path outside = fs::path(elsewhere.Path()) / "outside.scp";
  // Lies outside the game folder and has an InitGame of its own. A result of 7777 and not 100
  // shows that the one in lvl.scp was used.
  WriteFile(outside, "void InitGame() { started = 100; }\n");
  WriteFile(Scripts() / "lvl.spj", "..\\data\\general\\script\\broken.scp\n/nowhere/missing.scp\n" + outside.string() +
                                       "\n..\\data\\general\\script\\lvl.scp\n");
  WriteFile(fs::path(m_root.Path()) / "evil.spj", "..\\data\\general\\script\\lvl.scp\n");

  // An entry whose run list names the project, an escaping name and a level
  // global saved as 9.
  for (bool saved : {false, true}) {
    SCOPED_TRACE(saved);
    // The new module has no message box yet, and without one nothing would run.
    m_module = std::make_unique<genModuleScript>(nullptr);
    m_module->SetPauseBox(&m_box);
    g_savedGame = saved;
    ASSERT_TRUE(Load(*m_module, OldEntry(3)));
    // The list can still be exchanged here, because loading has only marked the compilation as
    // pending.
    m_module->RunList.clear();
    m_module->RunList.push_back(krString("..\\..\\evil.spj"));
    m_module->RunList.push_back(krString("lvl.spj"));
    SetScreenState(3);
    Frame(0);
    EXPECT_TRUE(m_module->JustLoaded);  // waits for the first played frame
    SetScreenState(18);
    // This single frame compiles the project, restores the globals and clears both flags.
    Frame(0);
    EXPECT_FALSE(m_module->CompilePending);
    EXPECT_FALSE(m_module->JustLoaded);
    // For a saved game InitGame must not run again, since it would reset progress already made;
    // RunInitGame then stays at 1 instead of going to 0.
    if (saved)
      EXPECT_NE(Global("started"), 7777);
    else
      EXPECT_EQ(Global("started"), 7777);
    // The entry holds 42 under the name "level", and the freshly compiled script declares a global
    // of that name.
    EXPECT_EQ(Global("level"), 42);  // restored by name
    EXPECT_EQ(m_module->RunInitGame, saved ? 1 : 0);
  }
}

// While a level package is active, its project is added to the run list even when the saved entry
// itself cannot be read.
TEST_F(ScriptModuleTest, ALevelPackageRunsItsProject) {
  WriteFile(Scripts() / "Standard" / "StandardBase.scp", "s32 started;\n");
  krFileZipDir archive;
  cLevelPackage package;
  cLevelPackage* const old = g_pLevelPackage;
  g_pLevelPackage = &package;
  package.SetArchive(&archive);  // as while a situation loads; it empties the level's folder
  fs::create_directories(fs::path(m_root.Path()) / "bin" / "__THtempory");
  WriteFile(fs::path(m_root.Path()) / "bin" / "__THtempory" / "level.spj", "__THtempory\\level.scp\n");
  WriteFile(fs::path(m_root.Path()) / "bin" / "__THtempory" / "level.scp", "void InitGame() { started = 31; }\n");
  std::vector<u8> entry = OldEntry(6);  // its run list holds "mine.spj"
  const bool loaded = Load(*m_module, entry);
  // Three bytes short, so the entry breaks off inside the timed call's name.
  std::vector<u8> damaged(entry.begin(), entry.end() - 3);
  genModuleScript other(nullptr);
  const bool damagedLoaded = Load(other, damaged);
  package.Clear();
  // Put back before the first ASSERT, which could otherwise leave the global pointing at a package
  // that no longer exists.
  g_pLevelPackage = old;
  ASSERT_TRUE(loaded);
  // "mine.spj" from the entry stays first and the level's project follows it.
  ASSERT_EQ(m_module->RunList.size(), 2u);
  EXPECT_STREQ(m_module->RunList[1].GetText(), "level.spj");
  EXPECT_FALSE(damagedLoaded);
  // Nothing of the damaged entry is kept, so "mine.spj" is absent and the level's project stands
  // alone.
  ASSERT_EQ(other.RunList.size(), 1u);  // a damaged entry still runs the level
  EXPECT_TRUE(other.CompilePending && other.JustLoaded);
  Frame(0);
  EXPECT_EQ(Global("started"), 31);
}

// A hook is used up by the first matching event. Two zooms therefore run A once, and the move, for
// which no hook was set, does nothing.
TEST_F(ScriptModuleTest, HooksStartTheirFunctionOnceAndTutorialsAreKnownByTitle) {
  ASSERT_TRUE(Compile(std::string(kCounters) + "s32 Named(krString s) { return 40 + 2; }\n"));
  m_module->StartLatentFunction(krString("Zero"));
  Frame(0);
  m_module->SetCameraHook(genModuleScript::kZoomHook, krString("A"));
  m_module->AddWidgetClickHook(krString("B"), krString("OK_BUTTON"));
  m_module->OnCameraAction(genModuleScript::kZoomHook);
  m_module->OnCameraAction(genModuleScript::kZoomHook);
  m_module->OnCameraAction(genModuleScript::kMoveHook);
  // Widget names match without regard to case, so this click already uses up the hook and the next
  // one finds none.
  m_module->OnWidgetClicked(krString("ok_button"));
  m_module->OnWidgetClicked(krString("OK_BUTTON"));
  Frame(0);
  EXPECT_EQ(Global("a"), 1);
  EXPECT_EQ(Global("b"), 1);
  krString me("General");
  // Runs the function at once and hands back its result; -1 means it could not be called, either
  // for an unsuitable argument or, below, for an unknown name.
  EXPECT_EQ(m_module->CallFunctionWithString(krString("Named"), &me), 42);
  EXPECT_EQ(m_module->CallFunctionWithString(krString("A"), &me), -1);  // no krString argument
  EXPECT_EQ(m_module->StartLatentFunction(krString("Nobody")), -1);

  krINI ini;
  // FILE2 is missing, so reading stops there and "Later" under FILE3 never gets on the list.
  ini.LoadFromText(krString("[TUTORIAL]\nFILE0 = Tuto_1\nFILE1 = tuto_2\nFILE3 = Later\n"), false);
  krINI* const old = wdGlobalIni;
  // PostIgnite reads the global ini, so the test's own is put in place for just that call.
  wdGlobalIni = &ini;
  m_module->PostIgnite();
  wdGlobalIni = old;
  EXPECT_EQ(m_module->GetTutorialList().size(), 2u);  // the first empty key ends the list
  // Folder and extension are cut off and case is ignored: the path comes down to "TUTO_2", which
  // matches "tuto_2".
  EXPECT_TRUE(m_module->IsTutorialSituation(krString("..\\Data\\Situations\\TUTO_2.sit")));
  EXPECT_FALSE(m_module->IsTutorialSituation(krString("Later.sit")));
}

// A substitution names a text key. The localised text of that key, here "<gold>" for GOLD, is what
// gets searched for and replaced.
TEST_F(ScriptModuleTest, TextSubstitutionsReplaceTheLocalisedKeyText) {
  // A localisation file: UTF-16 with its byte-order mark.
  const std::u16string file = u"\uFEFF#FILE_VERSION 3\r\n#FIELD_ID GOLD\r\n<gold>\r\n";
  std::string bytes;
  // Writes each unit low byte first, so the mark 0xFEFF becomes FF FE at the start of the file.
  for (char16_t c : file) bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
  WriteFile(fs::path(m_root.Path()) / "texts.txt", bytes);
  lcTextManager texts;
  ASSERT_TRUE(texts.LoadFile((fs::path(m_root.Path()) / "texts.txt").string().c_str()));
  auto wide = [](const char16_t* t) {
    // The added 1 copies the closing zero too, which the string's constructor needs to find the
    // end.
    std::vector<unsigned short> units(t, t + std::char_traits<char16_t>::length(t) + 1);
    return krStringBasic<unsigned short>(units.data());
  };
  m_module->AddTextSubstitution(krString("GOLD"), wide(u"120"));
  // Has no localised text, so there is nothing to search for and the sentence must not change on
  // its account.
  m_module->AddTextSubstitution(krString("NO_SUCH_KEY"), wide(u"x"));
  krStringBasic<unsigned short> text = wide(u"Pay <gold> now, <gold> later");
  m_module->ApplyTextSubstitutions(text, &texts);
  // The lengths are compared first, so the comparison of characters cannot run past the shorter
  // text.
  EXPECT_TRUE(text.GetLength() == wide(u"Pay 120 now, 120 later").GetLength() &&
              std::equal(text.GetText(), text.GetText() + text.GetLength(), wide(u"Pay 120 now, 120 later").GetText()));
  m_module->ClearTextSubstitutions();
  krStringBasic<unsigned short> same = wide(u"<gold>");
  m_module->ApplyTextSubstitutions(same, &texts);
  EXPECT_EQ(same.GetLength(), 6u);
}

// The instruction must stand between quotes. A bare X, a lone quote or an unquoted word is turned
// down before any file is written.
TEST_F(ScriptModuleTest, ConsoleLineRunsInItsOwnFunction) {
  ASSERT_TRUE(Compile("s32 x;\n"));
  const fs::path console = Scripts() / "Console" / "Console.scp";
  for (std::vector<std::string> words : {std::vector<std::string>{"X"}, {"X", "\""}, {"X", "q"}}) {
    krStringArray w;
    for (const std::string& s : words) w.emplace_back(s.c_str());
    genModuleScript::ConsoleScriptInstruction(w, m_module.get());
    EXPECT_FALSE(fs::exists(console));
  }
  krStringArray words;
  // The words are joined without spaces and the quotes dropped, which gives x=5.
  for (const char* s : {"X", "\"x", "=", "5\""}) words.emplace_back(s);
  genModuleScript::ConsoleScriptInstruction(words, m_module.get());
  const std::string text = ReadFile(console);
  const size_t open = text.find("()\n{\n    x=5;\n}");
  ASSERT_NE(open, std::string::npos) << text;
  EXPECT_EQ(text.rfind("s32 Console", 0), 0u);
  // The searched piece is 15 characters long, so nothing may follow the closing brace.
  EXPECT_EQ(text.size(), open + 15);
  // The call was only queued; x changes when the scheduler runs.
  m_engine->m_scheduler.Run(0);
  EXPECT_EQ(Global("x"), 5);
}

// Goes through scanning the folder, choosing a project and making it the one to run.
TEST_F(ScriptModuleTest, ProjectsListTheirScripts) {
  // The first line is no script path, so only "one" may appear among the titles.
  WriteFile(Scripts() / "Alpha.spj", "x\n..\\data\\general\\script\\one.scp\n");
  WriteFile(Scripts() / "beta.spj", "");
  WriteFile(Scripts() / "other.txt", "");
  // With no project chosen yet, this leaves the run list empty and InitGame off.
  m_module->SetRunProject();
  EXPECT_TRUE(m_module->RunList.empty());
  EXPECT_EQ(m_module->RunInitGame, 0);
  m_module->ScanProjects();
  // Only ".spj" files count, so other.txt is passed over; titles lose their extension, while the
  // run list keeps it.
  ASSERT_EQ(m_module->GetProjectTitles().size(), 2u);
  EXPECT_STREQ(m_module->GetProjectTitles()[0].GetText(), "Alpha");
  m_module->SelectProject(0);
  ASSERT_EQ(m_module->GetScriptTitles().size(), 1u);
  EXPECT_STREQ(m_module->GetScriptTitles()[0].GetText(), "one");
  m_module->SetRunProject();
  ASSERT_EQ(m_module->RunList.size(), 1u);
  EXPECT_STREQ(m_module->RunList[0].GetText(), "Alpha.spj");
  EXPECT_EQ(m_module->RunInitGame, 1);
}

}  // namespace

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> ListItems(HWND list) {
  std::vector<std::string> items;
  // On an error the count is -1, and the result is simply empty.
  const i32 n = static_cast<i32>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (i32 i = 0; i < n; ++i) {
    char text[256] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.emplace_back(text);
  }
  return items;
}

// The page "Script" in a headless tool window, in a game folder.
TEST(ScriptPanelTest, ListsProjectsAndEditsTheirScripts) {
  TempFolder root;
  const fs::path scripts = fs::path(root.Path()) / "Data" / "General" / "Script";
  fs::create_directories(scripts);
  fs::create_directories(fs::path(root.Path()) / "bin");
  // Writing an empty text still creates the file, which gives the page one project to list.
  std::ofstream(scripts / "First.spj") << "";
  CurrentFolder cwd(fs::path(root.Path()) / "bin");
  plUser32::Reset();
  plUser32::ClearDialogResources();
  tbmRegisterDialogResources();
  tbmTabManager::Create();
  {
    // The block ends the controller's life before the tab manager is destroyed.
    genGeneralController general;
    general.m_vIgnite("");
    genModuleScript* module = genGeneralController::GetModuleScript();
    HWND page = module->GetPanel();
    ASSERT_NE(page, nullptr);
    // The page refills its lists on its timer, so new files and scripts show only after a tick.
    auto tick = [page] { SendMessageA(page, WM_TIMER, 0, 0); };
    auto click = [page](int id) {
      // WM_COMMAND carries the control's number in the low word and the notification in the high
      // word.
      SendMessageA(page, WM_COMMAND, static_cast<WPARAM>(id | (BN_CLICKED << 16)),
                   reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
    };
    auto choose = [page](int id, int index) {
      SendMessageA(GetDlgItem(page, id), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
      // Setting the selection by message does not notify the parent, so the change is sent by hand
      // as a user's click would cause it.
      SendMessageA(page, WM_COMMAND, static_cast<WPARAM>(id | (LBN_SELCHANGE << 16)),
                   reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
    };
    tick();
    EXPECT_EQ(ListItems(GetDlgItem(page, 7065)), std::vector<std::string>{"First"});

    // "New": a name without extension gets ".spj"; another extension stays
    // and the project is not listed.
    plUser32::PushFileDialogAnswer((scripts / "Second").string());
    click(7067);
    plUser32::PushFileDialogAnswer((scripts / "notes.txt").string());
    click(7067);
    // Both files are created, but after the tick only Second.spj shows up as a project.
    EXPECT_TRUE(fs::exists(scripts / "Second.spj"));
    EXPECT_TRUE(fs::exists(scripts / "notes.txt"));
    tick();
    EXPECT_EQ(ListItems(GetDlgItem(page, 7065)), (std::vector<std::string>{"First", "Second"}));

    // "Add" twice the same script, then another: the project lists two.
    choose(7065, 1);
    plUser32::PushFileDialogAnswer((scripts / "one").string());
    click(7068);
    // "one" was completed to one.scp, so this names the same file and must not add a second line.
    plUser32::PushFileDialogAnswer((scripts / "one.scp").string());
    click(7068);
    plUser32::PushFileDialogAnswer((scripts / "two.scp").string());
    click(7068);
    EXPECT_TRUE(fs::exists(scripts / "one.scp"));
    // Paths are stored relative to "bin", in lower-case folders with backslashes, whatever path
    // the dialog gave.
    EXPECT_EQ(ReadAll(scripts / "Second.spj"),
              "..\\data\\general\\script\\one.scp\n..\\data\\general\\script\\two.scp\n");
    tick();
    EXPECT_EQ(ListItems(GetDlgItem(page, 7066)), (std::vector<std::string>{"one", "two"}));

    // "Remove" both: the project file is empty.
    choose(7066, 1);
    click(7069);
    // The last row was removed first, so row 0 is still the script "one".
    choose(7066, 0);
    click(7069);
    EXPECT_EQ(ReadAll(scripts / "Second.spj"), "");

    // Run at load puts the project alone on the run list.
    click(7119);
    ASSERT_EQ(module->RunList.size(), 1u);
    EXPECT_STREQ(module->RunList[0].GetText(), "Second.spj");
    EXPECT_EQ(module->RunInitGame, 1);

    // Hiding the editor the first time writes "users.ini" whole.
    module->ShowEditor(true);
    tick();
    EXPECT_EQ(SendMessageA(GetDlgItem(page, 7062), BM_GETCHECK, 0, 0), BST_CHECKED);
    RECT r{};
    // The rectangle is read while the window is open, since hiding it is what writes these
    // numbers.
    GetWindowRect(module->GetEditorWindow(), &r);
    module->ShowEditor(false);
    char expected[160];
    // The first three lines end in a space before the line break and the last does not; the
    // comparison is exact.
    std::snprintf(expected, sizeof(expected), "[SCRIPT_EDITOR]\nLeft = %d \nTop = %d \nRight = %d \nBottom = %d\n",
                  static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                  static_cast<int>(r.bottom));
    EXPECT_EQ(ReadAll("users.ini"), expected);
    general.m_vKill();
  }
  tbmTabManager::Destroy();
}

}  // namespace
