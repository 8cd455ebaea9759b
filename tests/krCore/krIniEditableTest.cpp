/*
 * Checks that an ini file can be edited in memory and saved with the rest of its text kept. A test
 * writes users.ini, loads it, edits it through the Set calls or RemoveKey and compares the saved
 * file with the exact text expected. The getters answer with the edited values at once, while the
 * file changes only at Save, which also leaves the earlier text in a .bak file. The edit calls
 * return whether they changed something, so their results are checked too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Core/krIniEditable.h"
#include "SmallDisk.h"
#include "krCore/krConfigTestSupport.h"

using namespace krConfigTest;

namespace {

class krIniEditableTest : public ::testing::Test {
 protected:
  std::string Path() { return m_dir / "users.ini"; }
  // An ASSERT macro leaves only the function it stands in, so a failed load ends this helper while
  // the calling test goes on.
  void Load(const std::string& text) {
    WriteFile(Path(), text);
    ASSERT_TRUE(m_ini.Load(Path().c_str()));
  }
  // Uses EXPECT because the ASSERT macros need a function that returns void.
  std::string Saved() {
    EXPECT_TRUE(m_ini.Save());
    return ReadFile(Path());
  }
  TempFolder m_dir;
  krIniEditable m_ini;
};

// Holds lines that a loose search for Width would also hit: a commented-out Width, WidthMax, and a
// Width in another section. The semicolon inside the quotes does not start a comment.
const char kUsers[] =
    "; window placements\n"
    "[WINDOW_CONTROLLER]\n"
    "Left = 10 ; from the left\n"
    "  Top=20\n"
    "; Width = 5 is a comment\n"
    "WidthMax = 900\n"
    "Width = 640\n"
    "Name = \"a;b\" ; quoted\n"
    "\n"
    "[OTHER]\n"
    "Width = 1\n";

TEST_F(krIniEditableTest, UntouchedLinesSurviveAndEditsTouchOnlyTheirKey) {
  Load(kUsers);
  // Section and key are found without regard to case, and the line keeps its own spelling of Left.
  EXPECT_TRUE(m_ini.SetInt("window_controller", "left", 11));
  EXPECT_TRUE(m_ini.SetInt("WINDOW_CONTROLLER", "Top", 21));
  EXPECT_TRUE(m_ini.SetInt("WINDOW_CONTROLLER", "Width", 800));
  EXPECT_TRUE(m_ini.SetText("WINDOW_CONTROLLER", "Name", "x y"));
  EXPECT_EQ(m_ini.GetInt("WINDOW_CONTROLLER", "Width", 0), 800);  // the maps answer at once
  // Only the value is replaced. A trailing comment stays, but the blank before its semicolon goes
  // with the old value, as do the quotes around a;b.
  EXPECT_EQ(Saved(),
            "; window placements\n"
            "[WINDOW_CONTROLLER]\n"
            "Left = 11; from the left\n"
            "  Top=21\n"
            "; Width = 5 is a comment\n"
            "WidthMax = 900\n"
            "Width = 800\n"
            "Name = x y; quoted\n"
            "\n"
            "[OTHER]\n"
            "Width = 1\n");
  EXPECT_EQ(ReadFile(Path() + ".bak"), kUsers);
}

// Setting the value already stored returns false. For SetBool, true is the same as 1, so Width = 1
// in OTHER already matches.
TEST_F(krIniEditableTest, SameValueIsNoChange) {
  Load(kUsers);
  EXPECT_FALSE(m_ini.SetInt("WINDOW_CONTROLLER", "Left", 10));
  EXPECT_FALSE(m_ini.SetString("WINDOW_CONTROLLER", "WIDTHMAX", krString("900")));
  EXPECT_FALSE(m_ini.SetBool("OTHER", "Width", true));
  EXPECT_EQ(Saved(), kUsers);
}

// A new key goes directly below its section header, so the one added last stands first: NEG above
// HALF above X. New key names are written in upper case, while a new section keeps its spelling
// and follows a blank line at the end.
TEST_F(krIniEditableTest, NewKeysAndSections) {
  Load("[A]\nX = 1\n");
  EXPECT_TRUE(m_ini.SetFloat("A", "Half", 0.5f));
  EXPECT_TRUE(m_ini.SetInt("A", "Neg", -3));
  EXPECT_TRUE(m_ini.SetBool("New Section", "Flag", true));
  EXPECT_FLOAT_EQ(m_ini.GetFloat("A", "Half", 0.f), 0.5f);
  EXPECT_EQ(Saved(),
            "[A]\n"
            "NEG = -3\n"
            "HALF = 0.5\n"
            "X = 1\n"
            "\n"
            "[New Section]\n"
            "FLAG = 1\n");
}

TEST_F(krIniEditableTest, RemovedKeyTakesOnlyItsLine) {
  Load(kUsers);
  EXPECT_TRUE(m_ini.RemoveKey("WINDOW_CONTROLLER", "Width"));
  EXPECT_FALSE(m_ini.RemoveKey("WINDOW_CONTROLLER", "Width"));
  EXPECT_FALSE(m_ini.GetString("WINDOW_CONTROLLER", "Width"));
  std::string expected = kUsers;
  // 12 is the length of the line with its line feed. Searching for the value as well passes over
  // the commented Width and WidthMax.
  expected.erase(expected.find("Width = 640\n"), 12);
  EXPECT_EQ(Saved(), expected);
}

// Sequences of edits: the saved text holds every change in the order it was
// made, and reads back as the maps answered before the save.
TEST_F(krIniEditableTest, EditSequencesAreSavedInTheOrderMade) {
  struct Case {
    const char* name;
    const char* file;
    std::function<void(krIniEditable&)> edit;
    const char* saved;
  } cases[] = {
      {"added then changed", "[A]\nX = 1\n",
       [](krIniEditable& ini) {
         EXPECT_TRUE(ini.SetInt("A", "Y", 1));
         EXPECT_TRUE(ini.SetInt("A", "Y", 2));
       },
       "[A]\nY = 2\nX = 1\n"},
      {"new section, key added then changed", "[A]\nX = 1\n",
       [](krIniEditable& ini) {
         // Both calls mean the same section and key, so one line results; the header keeps the
         // spelling of the first call.
         EXPECT_TRUE(ini.SetText("New", "K", "a"));
         EXPECT_TRUE(ini.SetText("NEW", "k", "b"));
       },
       "[A]\nX = 1\n\n[New]\nK = b\n"},
      {"removed then set", "[A]\nX = 1 ; note\nZ = 3\n",
       [](krIniEditable& ini) {
         // Removal takes the whole line with its note, so the later Set writes a new line without
         // one.
         EXPECT_TRUE(ini.RemoveKey("A", "X"));
         EXPECT_TRUE(ini.SetInt("A", "X", 5));
       },
       "[A]\nX = 5\nZ = 3\n"},
      {"added, removed, added again", "[A]\n",
       [](krIniEditable& ini) {
         // The line being removed exists only in memory. If its addition outlived the removal, the
         // saved text would hold Y = 1 as well.
         EXPECT_TRUE(ini.SetInt("A", "Y", 1));
         EXPECT_TRUE(ini.RemoveKey("A", "Y"));
         EXPECT_TRUE(ini.SetInt("A", "Y", 3));
       },
       "[A]\nY = 3\n"},
      {"key under the second header of a section", "[A]\nX = 1\n[B]\nZ = 1\n[a]\nZ = 1\n",
       [](krIniEditable& ini) { EXPECT_TRUE(ini.SetInt("A", "Z", 2)); }, "[A]\nX = 1\n[B]\nZ = 1\n[a]\nZ = 2\n"},
      {"key written twice is changed in both lines", "[A]\nX = 1\nX = 2 ; later\n",
       [](krIniEditable& ini) { EXPECT_TRUE(ini.SetInt("A", "X", 7)); }, "[A]\nX = 7\nX = 7; later\n"},
      {"key written in two blocks is removed from both", "[A]\nX = 1\nY = 0\n[B]\nX = 9\n[A]\nX = 2\n",
       [](krIniEditable& ini) { EXPECT_TRUE(ini.RemoveKey("A", "X")); }, "[A]\nY = 0\n[B]\nX = 9\n[A]\n"},
      {"changed, removed, set again", "[A]\nX = 1\n",
       [](krIniEditable& ini) {
         EXPECT_TRUE(ini.SetInt("A", "X", 2));
         EXPECT_TRUE(ini.RemoveKey("A", "X"));
         EXPECT_TRUE(ini.SetInt("A", "X", 3));
         EXPECT_TRUE(ini.SetInt("A", "X", 4));
       },
       "[A]\nX = 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case keeps pending edits of one case out of the next, as all cases
    // share one path.
    krIniEditable ini;
    WriteFile(Path(), c.file);
    ASSERT_TRUE(ini.Load(Path().c_str()));
    c.edit(ini);
    EXPECT_TRUE(ini.Save());
    EXPECT_EQ(ReadFile(Path()), c.saved);
    // The saved file answers what the edited object answered.
    krINI reread;
    ASSERT_TRUE(reread.Load(Path().c_str()));
    // Asks for more keys than a case uses, so a key missing before the save must also be missing
    // after it.
    for (const char* key : {"X", "Y", "Z", "K"}) {
      for (const char* section : {"A", "NEW"}) {
        bool had = ini.GetString(section, key);
        // GetCurrentValue takes no key; it has to follow the GetString call on the same object.
        std::string value = ini.GetCurrentValue().GetText();
        EXPECT_EQ(reread.GetString(section, key), had) << section << " " << key;
        EXPECT_EQ(reread.GetCurrentValue().GetText(), value) << section << " " << key;
      }
    }
  }
}

TEST_F(krIniEditableTest, KeyOfAParentSectionGoesToANewOwnSection) {
  // A parent's section is not a line of this file.
  WriteFile(m_dir / "parent.ini", "[Shared]\nK = 1\n");
  // FILE0 names the parent file. The bracketed name inside the Note value must not pass for a
  // header, or the new K would land below it.
  Load("[#INCLUDE]\nFILE0 = parent.ini\nNote = [SHARED] is not a header\n");
  EXPECT_EQ(m_ini.GetInt("Shared", "K", 0), 1);
  EXPECT_TRUE(m_ini.SetInt("Shared", "K", 2));  // added to a new own section
  EXPECT_EQ(Saved(), "[#INCLUDE]\nFILE0 = parent.ini\nNote = [SHARED] is not a header\n\n[Shared]\nK = 2\n");
}

TEST_F(krIniEditableTest, FailedSaveLeavesFileAndCopy) {
  SmallDisk::Run(m_dir.Path(), 64 << 10, [&] {
    LogCapture log;
    Load("[A]\nX = 1\n");
    // Written before the disk is filled, with text unlike the ini file, so that a backup replaced
    // during the failed save would show.
    WriteFile(Path() + ".bak", "old copy");
    SmallDisk::Fill(m_dir.Path());  // the new text cannot be written
    EXPECT_TRUE(m_ini.SetInt("A", "X", 2));
    EXPECT_FALSE(m_ini.Save());
    EXPECT_TRUE(log.HasPart(krLOG_TRACE, "Unable to save '"));
    EXPECT_EQ(ReadFile(Path()), "[A]\nX = 1\n");
    EXPECT_EQ(ReadFile(Path() + ".bak"), "old copy");
  });
}

// Edits are accepted even after a failed Load, but Save refuses to create the file and logs the
// same message as for a read-only one.
TEST_F(krIniEditableTest, MissingFileIsNotCreated) {
  LogCapture log;
  EXPECT_FALSE(m_ini.Load(Path().c_str()));
  EXPECT_TRUE(m_ini.SetInt("A", "X", 1));
  EXPECT_FALSE(m_ini.Save());
  EXPECT_TRUE(log.Has(krLOG_TRACE, "Unable to save '" + Path() + "'.\nFile is write-protected"));
  EXPECT_FALSE(fs::exists(Path()));
}

TEST_F(krIniEditableTest, ReadOnlyFileIsNotWritten) {
  LogCapture log;
  Load("[A]\nX = 1\n");
  fs::permissions(Path(), fs::perms::owner_read);
  EXPECT_TRUE(m_ini.SetInt("A", "X", 2));
  EXPECT_FALSE(m_ini.Save());
  EXPECT_TRUE(log.Has(krLOG_TRACE, "Unable to save '" + Path() + "'.\nFile is write-protected"));
  // Unlike on the full disk, the backup has been made here although the save itself is refused.
  EXPECT_EQ(ReadFile(Path() + ".bak"), "[A]\nX = 1\n");
  fs::permissions(Path(), fs::perms::owner_all);
  EXPECT_EQ(ReadFile(Path()), "[A]\nX = 1\n");
}

}  // namespace
