// Saved games on disk: their names become hexadecimal titles that never
// leave the save folder, the listing shows the newest first with its local
// dates, the picture is the archive's first ".bmp" entry, and an archive
// that is not a saved game is refused before any load. The key shortcuts
// run only under their guards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/krFileZipDir.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "GameModeController/GAMEKEYSHORTCUT_MODULE.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GameModeController/gmoSavedGames.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "TestSupport.h"
#include "krOverlayWidget/koOverlayFixture.h"

namespace {

// One krWChar for each UTF-16 unit, closed by the zero that the constructor needs to find the end.
// An empty name still passes a valid pointer to that zero.
krWString Wide(const std::u16string& text) {
  std::vector<krWChar> units(text.begin(), text.end());
  units.push_back(0);
  return krWString(units.data());
}

// The way back from Wide, unit by unit, so names compare without going through a narrow encoding
// that could lose characters.
std::u16string Units(const krWString& text) {
  std::u16string out;
  for (u32 i = 0; i < text.GetLength(); ++i) out.push_back(static_cast<char16_t>(text[i]));
  return out;
}

// A std::string can't be built from a null pointer, so a krString without text becomes an empty
// one.
std::string Text(const krString& text) { return text.GetText() ? text.GetText() : ""; }

TEST(gmoSavedGamesTest, NamesBecomeHexadecimalTitlesInsideTheirFolder) {
  struct Case {
    std::u16string name;
    bool scenario;
    const char* path;
    std::u16string listed;  // the name the listing gives back
  };
  // Each UTF-16 unit becomes four hexadecimal digits: "a" is 0061, so "abc" gives 006100620063. A
  // colon or slash is replaced by "_" (005F) before the encoding, which is why the listing gives
  // back "a_b" for "a:b" and the original can't be recovered. Dots stay, as 002E, and can't act as
  // a parent folder or an extension once encoded.
  const Case cases[] = {
      {u"abc", false, "../Save/006100620063.ths", u"abc"},
      {u"abc", true, "../Scenarios/006100620063.scn", u"abc"},
      {u"a:b", false, "../Save/0061005F0062.ths", u"a_b"},
      {u"\u00e9\u65e5", false, "../Save/00E965E5.ths", u"\u00e9\u65e5"},
      // Separators never reach the path: the name stays one title.
      {u"../../etc/x", false, "../Save/002E002E005F002E002E005F006500740063005F0078.ths", u".._.._etc_x"},
      {u"a.b", false, "../Save/0061002E0062.ths", u"a.b"},
      {u"", false, "", u""},
  };
  for (const Case& c : cases) {
    const krString path = gmoBuildGameFilePath(Wide(c.name), c.scenario);
    EXPECT_EQ(Text(path), c.path);
    // An empty name gives an empty path, which has no title to decode.
    if (path.IsEmpty()) continue;
    krString title;
    GetFileTitleOfPath(title, path);
    EXPECT_EQ(Units(DecodeWidePath(title)), c.listed) << c.path;
  }
  // The digits spell "quicksave" in the same encoding: 0071 is "q", 0075 is "u", and so on to 0065
  // for "e". A player's save of that name would therefore get the same path.
  EXPECT_EQ(Text(gmoQuickSavePath()), "../Save/0071007500690063006B0073006100760065.ths");
}

// A zip at the path holding the entries.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  krFileZipDir zip;
  ASSERT_TRUE(zip.Open(path.c_str(), "wb"));
  for (const auto& [name, bytes] : entries) {
    krStreamBin stream;
    stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
    ASSERT_TRUE(zip.AddFileUndated(name.c_str(), &stream, stream.GetSize(), false));
  }
  // A zip's directory is written at its end, so the archive can be read only once Close has
  // succeeded.
  ASSERT_TRUE(zip.Close());
}

void SetModified(const std::string& path, int year, int month, int day, int hour, int minute) {
  // Years count from 1900 and months from 0 in std::tm, so 2024/03 is stored as 124 and 2. The -1
  // lets mktime work out whether summer time applied on that date, which keeps the local hour as
  // given.
  std::tm local{};
  local.tm_year = year - 1900, local.tm_mon = month - 1, local.tm_mday = day;
  local.tm_hour = hour, local.tm_min = minute, local.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
  // The file clock may count from another epoch than the system clock, so the time is carried over
  // as a distance from now: a date one day back is one day before now on both clocks.
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::now() + (when - std::chrono::system_clock::now()));
}

TEST(gmoSavedGamesTest, TheListingShowsTheNewestFirstWithItsLocalDate) {
  TestSupport::TempFolder folder;
  // Written in an order that is neither by date nor by name. Sorting by title would put "middle"
  // first, so only the dates can produce the expected list.
  const std::pair<const char*, int> saves[] = {{"old", 2001}, {"newest", 2024}, {"middle", 2010}};
  for (const auto& [name, year] : saves) {
    const std::string path = Text(gmoBuildGameFilePath(StringToUnicode(krString(name)), false));
    // The game's own path supplies the encoded file name, and only that part is kept, so the save
    // lands in the scratch folder and not in "../Save".
    const std::string file = folder / std::filesystem::path(path).filename().string();
    // The archive has no in-game entry and would not load, yet it has to be listed: the listing
    // doesn't judge the contents.
    WriteZip(file, {{"x", "1"}});
    SetModified(file, year, 3, 4, 5, 6);
  }
  std::ofstream(folder / "notes.txt") << "not a save";
  const std::vector<gmoSavedGame> listed = gmoListSavedGames(folder.Path().c_str(), false);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(Text(UnicodeToString(listed[0].name)), "newest");
  EXPECT_EQ(Text(UnicodeToString(listed[1].name)), "middle");
  EXPECT_EQ(Text(UnicodeToString(listed[2].name)), "old");
  // The text starts with a space, and month, day, hour and minute are padded to two digits.
  EXPECT_EQ(listed[0].date, " 2024/03/04 05:06");
  // Asked for scenarios, the same folder gives none, since the saves end in ".ths".
  EXPECT_TRUE(gmoListSavedGames(folder.Path().c_str(), true).empty());
}

TEST(gmoSavedGamesTest, ThePictureIsTheFirstBmpEntryAndABadArchiveIsRefused) {
  TestSupport::TempFolder folder;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    bool picture;
    bool loadable;
  };
  const std::string inGame = "gmoInGameScreenModule.situation.auto";
  // Picture and loading are judged apart: "noentry.ths" has a picture and can't load,
  // "nopicture.ths" the reverse. The capital ".BMP" must be found and must win over the later
  // entry, and an empty picture counts as none.
  const Case cases[] = {
      {"whole.ths",
       {{inGame, "abcd"}, {"game_snap.BMP", "first-picture"}, {"other.bmp", "second-picture"}},
       true,
       true},
      {"nopicture.ths", {{inGame, "abcd"}}, false, true},
      {"emptypicture.ths", {{inGame, "abcd"}, {"game_snap.bmp", ""}}, false, true},
      {"noentry.ths", {{"game_snap.bmp", "picture"}}, true, false},
  };
  for (const Case& c : cases) {
    const std::string path = folder / c.name;
    WriteZip(path, c.entries);
    krStreamBin picture;
    EXPECT_EQ(gmoReadThumbnail(path.c_str(), picture), c.picture) << c.name;
    // Only "whole.ths" has both, and its bytes tell the first picture from the second.
    if (c.picture && c.loadable) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture.GetData()), picture.GetSize()), "first-picture");
    }
    EXPECT_EQ(gmoCanLoadSituation(path.c_str()), c.loadable) << c.name;
  }
  // Neither a file that is no zip nor a missing one is read.
  std::ofstream(folder / "corrupt.ths") << "PK\x03\x04 broken";
  // The corrupt file begins with the signature of a real zip entry, so a look at the first four
  // bytes alone would not refuse it.
  krStreamBin picture;
  for (const char* name : {"corrupt.ths", "missing.ths"}) {
    EXPECT_FALSE(gmoReadThumbnail((folder / name).c_str(), picture)) << name;
    EXPECT_FALSE(gmoCanLoadSituation((folder / name).c_str())) << name;
  }
}

// The guards of the key shortcuts over the boxes that stop them.
class KeyShortcuts : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    // Sections without keys take the defaults, so every box starts hidden and a test shows just
    // the guard it is about. The toggle button overrides only its type.
    std::string ini = "[#DEFAULT]\nVISIBLE = 0\nENABLE = 0\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 0 0 10 10\n";
    for (const char* name : {"BOX_USERMESSAGE_PAUSE_BLACK", "BOX_USERMESSAGE_BLACK", "MS_BOXYESNO_BACK",
                             "MENUINGAME_BLACK", "SAUVEGARDE_ECRAN_BLACK"})
      ini += std::string("[") + name + "]\n";
    ini += "[BUT_NP_TOGGLEMAININTERFACE]\nTYPE = BUTTON\n";
    WriteText("keys.ini", ini);
    ASSERT_TRUE(m_manager->LoadWidgetFile("keys.ini", nullptr));
  }
  void Show(const char* name, bool show) { m_manager->FindWidget(name, nullptr)->Show(show); }
  genModuleChrono m_clock{nullptr};
};

TEST_F(KeyShortcuts, EachKeyRunsOnlyUnderItsGuards) {
  using Key = bool (*)();
  struct Case {
    const char* what;
    const char* shown;  // the widget shown for the case, if any
    i32 mission;        // the city's mission number; 0: no city
    Key key;
    bool done;
  };
  // A mission of -1 still makes a city, so the refusal comes from the guard under test. The
  // question box is tried in mission 2 because mission 1 would refuse the quick save by itself.
  const Case cases[] = {
      {"pause with the interface usable", "BUT_NP_TOGGLEMAININTERFACE", -1, GAMEKEYSHORTCUT_MODULE::OnTogglePause,
       true},
      {"pause with the interface hidden", nullptr, -1, GAMEKEYSHORTCUT_MODULE::OnTogglePause, false},
      {"faster", "BUT_NP_TOGGLEMAININTERFACE", -1, GAMEKEYSHORTCUT_MODULE::OnIncreasePlaySpeed, true},
      {"slower", "BUT_NP_TOGGLEMAININTERFACE", -1, GAMEKEYSHORTCUT_MODULE::OnDecreasePlaySpeed, true},
      {"quick save without a city", nullptr, 0, GAMEKEYSHORTCUT_MODULE::OnQuickSave, false},
      {"quick save in the first mission", nullptr, 1, GAMEKEYSHORTCUT_MODULE::OnQuickSave, false},
      {"quick save under the question", "MS_BOXYESNO_BACK", 2, GAMEKEYSHORTCUT_MODULE::OnQuickSave, false},
      {"quick load under the pause message", "BOX_USERMESSAGE_PAUSE_BLACK", -1, GAMEKEYSHORTCUT_MODULE::OnQuickLoad,
       false},
      {"quick load without a quick save", nullptr, -1, GAMEKEYSHORTCUT_MODULE::OnQuickLoad, false},
      {"repair without a selection", nullptr, -1, GAMEKEYSHORTCUT_MODULE::OnRepairEntity, false},
  };
  // "../Save" of the program's folder lies inside the scratch folder.
  TestSupport::TempFolder folder;
  std::filesystem::create_directory(folder / "bin");
  // "../Save" now resolves beside "bin", where no such folder is made, so the quick load finds
  // nothing. Declared after the scratch folder, this object is destroyed before it.
  TestSupport::CurrentFolder inside(folder / "bin");
  for (const Case& c : cases) {
    // The city lives for one case only, so a case with mission 0 really runs without any.
    std::optional<simCity> city;
    if (c.mission != 0) city.emplace().SetMissionId(c.mission, 0);
    if (c.shown) Show(c.shown, true);
    EXPECT_EQ(c.key(), c.done) << c.what;
    // Hidden again, or the box would also stop the cases after it.
    if (c.shown) Show(c.shown, false);
  }
  // Pause and speed keys go on under the plain user message, not under the
  // pause message.
  Show("BUT_NP_TOGGLEMAININTERFACE", true);
  Show("BOX_USERMESSAGE_BLACK", true);
  EXPECT_TRUE(GAMEKEYSHORTCUT_MODULE::OnTogglePause());
  // The plain message is still shown, so the pause message is the only change between the accepted
  // pause and the refused one.
  Show("BOX_USERMESSAGE_PAUSE_BLACK", true);
  EXPECT_FALSE(GAMEKEYSHORTCUT_MODULE::OnTogglePause());
  EXPECT_FALSE(GAMEKEYSHORTCUT_MODULE::OnIncreasePlaySpeed());
}

// The loading screen's tip: the draw modulo the tips counted, from TIP_01;
// no tip (and no division) when the global INI counts none.
TEST(LoadingScreen, TheTipIsDrawnAmongThoseCounted) {
  // The tip is the remainder plus one, in two digits: 25 modulo 12 is 1, hence TIP_02, and
  // 2147483647 modulo 100 is 47, hence TIP_48. A draw of 11 among 12 reaches the last tip, and a
  // count of one gives TIP_01 whatever the draw.
  const struct {
    i32 count, draw;
    const char* key;
  } cases[] = {{0, 7, ""},         {-3, 7, ""},        {1, 0, "TIP_01"},           {1, 99, "TIP_01"},
               {12, 25, "TIP_02"}, {12, 11, "TIP_12"}, {100, 2147483647, "TIP_48"}};
  for (const auto& c : cases)
    EXPECT_EQ(gmoInGameScreenModule::LoadingTipKey(c.count, c.draw), c.key) << c.count << " " << c.draw;
}

}  // namespace
