// The live values of the hint texts: an integer of a type-definition file
// named by a "@PROTO" word, the city's population and treasure; and the
// replace-all underneath.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krStringReplace.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GameModeController/gmoHintMacros.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

krWString WideOf(const std::string& text) { return StringToUnicode(krString(text.c_str())); }
std::string NarrowOf(const krWString& text) { return UnicodeToString(text).GetText(); }

class HintMacros : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oldTable = g_pVirtualTable;
    g_pVirtualTable = &m_table;
    ClearHintMacroCache();
    AddFile("house.ini", "[#INCLUDE]\nFILE0=house_base.ini\n[COST]\nGold=150\nHuge=2147483647\n");
    AddFile("house_base.ini", "[UPKEEP]\nGold=7\n");
    AddFile("broken.ini", "");
  }
  void TearDown() override {
    ClearHintMacroCache();
    g_pVirtualTable = m_oldTable;
  }
  void AddFile(const char* name, const std::string& text) {
    TestSupport::WriteFile(name, text);
    krString key;
    cVirtualTable::MakeKey(key, name);
    m_table.Insert(key, krString((fs::current_path() / name).string().c_str()));
  }
  static std::string Expand(const std::string& text) {
    krWString wide = WideOf(text);
    ExpandHintMacros(wide);
    return NarrowOf(wide);
  }

  cVirtualTable m_table;
  cVirtualTable* m_oldTable = nullptr;
};

TEST_F(HintMacros, ProtoWordsBecomeTheValueOfTheirKey) {
  const std::pair<const char*, const char*> cases[] = {
      {"Cost: @PROTO@@house@@COST@@Gold gold", "Cost: 150 gold"},
      {"@PROTO@@house@@cost@@gold", "150"},
      // Read through the file's include.
      {"@PROTO@@house@@UPKEEP@@Gold", "7"},
      // A missing key, section or file takes the word away, blanks stay.
      {"a @PROTO@@house@@COST@@Wood b", "a  b"},
      {"a @PROTO@@house@@NONE@@Gold b", "a  b"},
      {"a @PROTO@@nofile@@COST@@Gold b", "a  b"},
      // The stored sentinel counts as missing.
      {"@PROTO@@house@@COST@@Huge", ""},
      // A full stop glued to the word belongs to its key.
      {"@PROTO@@house@@COST@@Gold.", ""},
      // The same word twice: both go at the first replacement.
      {"@PROTO@@house@@COST@@Gold\n@PROTO@@house@@COST@@Gold", "150\n150"},
      // A word runs to the next blank, whatever it holds.
      {"@PROTO@@house@@COST@@Gold/@PROTO@@house@@COST@@Gold!", ""},
      // Fewer fields, no "@@", a folder in the name, a file that is empty.
      {"x @PROTO@@house@@COST", "x "},
      {"x @PROTOhouse", "x "},
      {"@PROTO@@../house@@COST@@Gold", ""},
      {"@PROTO@@broken@@COST@@Gold", ""},
      {"", ""},
      {"no macro at all", "no macro at all"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Expand(in), out) << in;
}

TEST_F(HintMacros, AMissingFieldIsReportedOnce) {
  TestSupport::LogCapture log({krLOG_FAILED});
  EXPECT_EQ(Expand("@PROTO@@house@@COST"), "");
  EXPECT_EQ(log.On(krLOG_FAILED).size(), 1u);
  log.Clear();
  EXPECT_EQ(Expand("@PROTO@@nofile@@COST@@Gold"), "");
  EXPECT_FALSE(log.HasOn(krLOG_FAILED)) << "a missing file is no syntax error";
}

TEST_F(HintMacros, TheCityGivesPopulationAndTreasure) {
  EXPECT_EQ(Expand("@POPULATION @TREASURE"), "0 0") << "without a city";
  simCity city;
  simCityServices::Get().playerTroopUnits.Set(&TestSupport::kServiceOwner, [] { return 12u; });
  const std::string people = std::to_string(simCity::DisplayedPeople(12));
  const std::pair<f32, const char*> golds[] = {{99.9f, "99"}, {-0.5f, "0"}, {1000.f, "1000"}};
  for (const auto& [gold, shown] : golds) {
    city.SetGold(gold);
    EXPECT_EQ(Expand("@POPULATION people, @TREASURE gold"), people + " people, " + shown + " gold") << gold;
  }
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

TEST(ReplaceAll, ReplacesLeftToRightWithoutExpandingAgain) {
  struct Case {
    const char *text, *pattern, *replacement, *out;
  };
  const Case cases[] = {
      {"aaaa", "aa", "a", "aa"}, {"ab", "a", "aa", "aab"}, {"a@@b@@c", "@@", " ", "a b c"}, {"xx", "xx", "", ""},
      {"abc", "", "z", "abc"},   {"", "a", "z", ""},       {"abc", "abcd", "z", "abc"},
  };
  for (const Case& c : cases) {
    krString narrow(c.text);
    ReplaceAll(narrow, krString(c.pattern), krString(c.replacement));
    EXPECT_EQ(std::string(narrow.GetText()), c.out) << c.text << " / " << c.pattern;
    krWString wide = WideOf(c.text);
    ReplaceAllWide(wide, WideOf(c.pattern), WideOf(c.replacement));
    EXPECT_EQ(NarrowOf(wide), c.out) << c.text << " / " << c.pattern;
  }
}

}  // namespace
