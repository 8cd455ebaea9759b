/*
 * Runs the dialog helpers on a small dialog of five child controls and compares the outcome with
 * the controls' own state. The fixture rebuilds the dialog for each test, so a test can write
 * through one helper and read back through another or through SendMessageA. File dialogs need no
 * user: a test queues an answer through plUser32 before the call, then reads the last history
 * record to see which filter, folder, title and flags were requested. With nothing queued, the
 * call is expected to return false.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "TestSupport.h"
#include "User32/plComDlg32.h"
#include "User32/plUser32.h"
#include "window/kwCallWin32.h"

namespace {

// For a WS_CHILD window, CreateWindowExA takes the control id in its menu argument, and GetDlgItem
// finds the control by it, so these ids must differ within the dialog.
enum : i32 { kEdit = 10, kCombo = 11, kList = 12, kCheck = 13, kSlider = 14 };

class kwCallWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queued answers and the history do not belong to the fixture object, so they are emptied
    // before each test; otherwise an answer left by one test could be taken by the next.
    plUser32::Reset();
    plUser32::ClearFileDialogAnswers();
    plUser32::ClearFileDialogHistory();
    m_log.Clear();

    HINSTANCE instance = reinterpret_cast<HINSTANCE>(0x400000);
    m_dialog = CreateWindowExA(0, WC_STATICA, "dialog", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(m_dialog, nullptr);
    Child(WC_EDITA, kEdit);
    Child(WC_COMBOBOXA, kCombo);
    Child(WC_LISTBOXA, kList);
    Child(WC_BUTTONA, kCheck);
    Child(TRACKBAR_CLASSA, kSlider);
  }
  void TearDown() override {
    plUser32::ClearFileDialogAnswers();
    plUser32::Reset();
  }

  // ASSERT_NE needs a void function and returns only from this helper, so SetUp goes on with the
  // next control. googletest still skips the test body after a fatal failure in SetUp.
  void Child(const char* cls, i32 id) {
    HWND child = CreateWindowExA(0, cls, "", WS_CHILD, 0, 0, 50, 20, m_dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    ASSERT_NE(child, nullptr) << cls;
  }

  // Uses the Win32 call directly, so the number getters are tested apart from the kwSetDlgItem
  // helpers.
  void SetText(const char* text) { SetWindowTextA(GetDlgItem(m_dialog, kEdit), text); }

  static krStringArray Texts(std::initializer_list<const char*> texts) {
    krStringArray list;
    for (const char* t : texts) list.push_back(krString(t));
    return list;
  }

  HWND m_dialog = nullptr;
  TestSupport::LogCapture m_log{krLOG_TRACE};
};

// Leading blanks are skipped and reading stops at the first character that does not fit: "
// -3.5abc" gives -3.5, and -3 as an integer, cut towards zero. Exponents are not read, so "1e3"
// gives 1, and a leading plus makes the text unreadable, which gives 0.
TEST_F(kwCallWin32Test, NumbersAreScannedFromTheStartOfTheText) {
  struct Case {
    const char* text;
    f32 asFloat;
    i32 asInt;
    bool readable;
  };
  const Case cases[] = {
      {"  -3.5abc", -3.5f, -3, true}, {"1e3", 1.f, 1, true}, {"12.7", 12.7f, 12, true}, {"\t\r\n42 ", 42.f, 42, true},
      {"+5", 0.f, 0, false},          {"", 0.f, 0, false},   {"abc", 0.f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetText(c.text);
    m_log.Clear();
    EXPECT_FLOAT_EQ(kwGetDlgItemFloat(m_dialog, kEdit), c.asFloat);
    EXPECT_EQ(kwGetDlgItemInt(m_dialog, kEdit), c.asInt);
    // Each case is read twice, as float and as int, so an unreadable text leaves two complaints in
    // the log, one per getter.
    const std::vector<std::string> complaints =
        c.readable ? std::vector<std::string>{} : std::vector<std::string>{"Valeur incorrecte.", "Valeur incorrecte."};
    EXPECT_EQ(m_log.On(krLOG_TRACE), complaints);
  }
}

TEST_F(kwCallWin32Test, NumbersAndTextsAreWrittenInTheirFormats) {
  krString text;
  kwSetDlgItemFloat(m_dialog, kEdit, 0.25f);
  kwGetDlgItemText(m_dialog, kEdit, text);
  EXPECT_STREQ(text.GetText(), "0.25");
  // 4000000000 is above the signed 32-bit limit of 2147483647, so a signed format would print
  // -294967296 here.
  kwSetDlgItemUInt(m_dialog, kEdit, 4000000000u);
  kwGetDlgItemText(m_dialog, kEdit, text);
  EXPECT_STREQ(text.GetText(), "4000000000");

  // A text longer than the 255 characters the helpers read is cut.
  const std::string longText(300, 'x');
  kwSetDlgItemText(m_dialog, kEdit, krString(longText.c_str()));
  kwGetDlgItemText(m_dialog, kEdit, text);
  EXPECT_EQ(std::string(text.GetText()), longText.substr(0, 255));
  // The string still holds 255 characters from the step before, so an empty result shows that the
  // getter overwrites it even when the control has no text.
  kwSetDlgItemText(m_dialog, kEdit, krString(""));
  kwGetDlgItemText(m_dialog, kEdit, text);
  EXPECT_TRUE(text.IsEmpty());
}

TEST_F(kwCallWin32Test, ComboAndListBoxesAreFilledAndRead) {
  // Both outputs start with values that no correct answer gives, which proves that the getters
  // write them even when nothing is selected.
  krString text("stale");
  i32 index = 7;
  kwFillComboBox(m_dialog, kCombo, Texts({"alpha", "beta", "gamma"}));
  kwGetComboBoxText(m_dialog, kCombo, text);
  kwGetComboBoxSelection(m_dialog, kCombo, index);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(index, -1);

  kwSetComboBoxSelection(m_dialog, kCombo, 2);
  kwGetComboBoxText(m_dialog, kCombo, text);
  kwGetComboBoxSelection(m_dialog, kCombo, index);
  EXPECT_STREQ(text.GetText(), "gamma");
  EXPECT_EQ(index, 2);

  // Filling again replaces the entries and clears the selection.
  kwFillComboBox(m_dialog, kCombo, Texts({std::string(400, 'y').c_str()}));
  kwGetComboBoxSelection(m_dialog, kCombo, index);
  EXPECT_EQ(index, -1);
  kwSetComboBoxSelection(m_dialog, kCombo, 0);
  kwGetComboBoxText(m_dialog, kCombo, text);
  EXPECT_EQ(text.GetLength(), 255u);

  kwFillListBox(m_dialog, kList, Texts({"one", "two"}));
  kwGetListBoxSelection(m_dialog, kList, index);
  EXPECT_EQ(index, -1);
  // The selection is set by raw message, so the getter is checked against the list box itself.
  SendMessageA(GetDlgItem(m_dialog, kList), LB_SETCURSEL, 1, 0);
  kwGetListBoxSelection(m_dialog, kList, index);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(SendMessageA(GetDlgItem(m_dialog, kList), LB_GETCOUNT, 0, 0), 2);
}

TEST_F(kwCallWin32Test, ButtonsSlidersAndEnabling) {
  EXPECT_FALSE(kwIsDlgButtonChecked(m_dialog, kCheck));
  kwCheckDlgButton(m_dialog, kCheck, true);
  EXPECT_TRUE(kwIsDlgButtonChecked(m_dialog, kCheck));
  kwCheckDlgButton(m_dialog, kCheck, false);
  EXPECT_FALSE(kwIsDlgButtonChecked(m_dialog, kCheck));

  HWND slider = GetDlgItem(m_dialog, kSlider);
  // Setting the range is expected to set the slider's selection range too, hence the four reads
  // for two numbers.
  kwSetSliderRange(m_dialog, kSlider, 10, 50);
  EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMIN, 0, 0), 10);
  EXPECT_EQ(SendMessageA(slider, TBM_GETRANGEMAX, 0, 0), 50);
  EXPECT_EQ(SendMessageA(slider, TBM_GETSELSTART, 0, 0), 10);
  EXPECT_EQ(SendMessageA(slider, TBM_GETSELEND, 0, 0), 50);
  kwSetSliderPos(m_dialog, kSlider, 30);
  EXPECT_EQ(kwGetSliderPos(m_dialog, kSlider), 30);

  kwEnableDlgItem(m_dialog, kEdit, false);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_dialog, kEdit)));
  kwEnableDlgItem(m_dialog, kEdit, true);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m_dialog, kEdit)));
}

// The filter list as the dialog saw it, one text per element.
std::vector<std::string> Split(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The loop runs one step past the last character, so the final piece is closed without a
  // trailing NUL. For "All\0*.*", i = 3 yields "All" and i = 7, the size, yields "*.*". A trailing
  // NUL would add an empty piece, so the comparisons below also check how the list ends.
  for (size_t i = 0; i <= filter.size(); ++i) {
    if (i == filter.size() || filter[i] == '\0') {
      parts.push_back(filter.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

TEST_F(kwCallWin32Test, FileDialogChoosesItsFilterFromTheKind) {
  const std::vector<std::string> standard = {"All",
                                             "*.*",
                                             "Images",
                                             "*.tga;*.bmp;*.jpg;*.jpeg;*.png",
                                             "Max Files",
                                             "*.x;*.flx;*.s3d",
                                             "textes (*.txt)",
                                             "*.txt",
                                             "macro (*.ini)",
                                             "*.ini"};
  struct Case {
    const char* kind;
    DWORD index;
  };
  // The index counts pairs of label and pattern from 1, so "max" selects the third pair. Case does
  // not matter, and a leading dot is accepted for the text kinds.
  for (const Case& c : {Case{"", 1}, Case{"IMAGES", 2}, Case{"max", 3}, Case{".TXT", 4}, Case{".ini", 5}}) {
    krString path;
    // No answer is queued, so the call returns false, but the request is still recorded and can be
    // inspected.
    EXPECT_FALSE(kwFileDialog(path, c.kind, "", 0, false));
    const plUser32::FileDialogRecord rec = plUser32::FileDialogHistory().back();
    EXPECT_EQ(rec.filterIndex, c.index) << c.kind;
    EXPECT_EQ(Split(rec.filter), standard);
    EXPECT_EQ(rec.initialDir, ".");
    EXPECT_EQ(rec.title, "Open File");
    EXPECT_EQ(rec.flags, static_cast<DWORD>(OFN_NOCHANGEDIR));
  }

  krString path;
  kwFileDialog(path, "*.sg", "../Data/Scenes", OFN_FILEMUSTEXIST, true);
  const plUser32::FileDialogRecord rec = plUser32::FileDialogHistory().back();
  std::vector<std::string> withPattern = standard;
  // An unknown kind is added as its own label and pattern, which makes twelve strings and
  // therefore pair 6.
  withPattern.insert(withPattern.end(), {"*.sg", "*.sg"});
  EXPECT_EQ(Split(rec.filter), withPattern);
  EXPECT_EQ(rec.filterIndex, 6u);
  EXPECT_TRUE(rec.save);
  EXPECT_EQ(rec.title, "Open File");
  EXPECT_EQ(rec.initialDir, "..\\Data\\Scenes");
  EXPECT_EQ(rec.flags, static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR));
}

TEST_F(kwCallWin32Test, AVeryLongKindIsCutToTheFilterBuffer) {
  const std::string kind(2000, 'k');
  krString path;
  kwFileDialog(path, kind.c_str(), ".", 0, false);
  const plUser32::FileDialogRecord rec = plUser32::FileDialogHistory().back();
  // The record leaves out the two closing NULs, hence the + 2. The ten standard strings take 103
  // characters and ten NULs, 113 in all, so at most 198 characters remain for each copy of the
  // kind. Both copies must be cut alike, or the label would differ from the pattern.
  EXPECT_LE(rec.filter.size() + 2, 512u);
  const std::vector<std::string> parts = Split(rec.filter);
  ASSERT_EQ(parts.size(), 12u);
  EXPECT_EQ(parts[10], parts[11]);
  EXPECT_GT(parts[10].size(), 100u);
  EXPECT_EQ(rec.filterIndex, 6u);
}

TEST_F(kwCallWin32Test, FileDialogAnswersComeBackWithForwardSlashes) {
  krString path("kept");
  plUser32::PushFileDialogCancel();
  EXPECT_FALSE(kwOpenFileDialog(path, ".txt"));
  EXPECT_STREQ(path.GetText(), "kept");

  plUser32::PushFileDialogAnswer("C:\\levels\\one.zip");
  EXPECT_TRUE(kwOpenFileDialog(path, ""));
  EXPECT_STREQ(path.GetText(), "C:/levels/one.zip");

  // The length is given because the text has NULs inside: 9 for the folder, 4 for each name and 2
  // separators make 19. Without it the string would end after the folder.
  plUser32::PushFileDialogAnswer(std::string("C:\\levels\0a.sg\0b.sg", 19));
  EXPECT_TRUE(kwFileDialog(path, "*.sg", ".", OFN_ALLOWMULTISELECT | OFN_EXPLORER, false));
  EXPECT_STREQ(path.GetText(), "C:/levels\na.sg\nb.sg");
}

TEST_F(kwCallWin32Test, FileDialogExTakesTheCallersFilterTitleAndName) {
  static const char kFilters[] = "Situations\0*.zip\0\0";
  krString path;
  plUser32::PushFileDialogAnswer("..\\save\\game.zip");
  // The last argument runs opposite to that of kwFileDialog: false opens a save dialog here, while
  // true does so there.
  EXPECT_TRUE(kwFileDialogEx("Save level", path, kFilters, "../save", "game.zip", false));
  EXPECT_STREQ(path.GetText(), "../save/game.zip");
  plUser32::FileDialogRecord rec = plUser32::FileDialogHistory().back();
  EXPECT_TRUE(rec.save);
  EXPECT_EQ(rec.title, "Save level");
  EXPECT_EQ(Split(rec.filter), (std::vector<std::string>{"Situations", "*.zip"}));
  EXPECT_EQ(rec.filterIndex, 0u);
  EXPECT_EQ(rec.initialDir, "..\\save");
  EXPECT_EQ(rec.initialFile, "game.zip");
  EXPECT_EQ(rec.flags, static_cast<DWORD>(OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT));

  // The only queued answer was used by the first call, so this one returns false and must leave
  // the earlier path in place.
  EXPECT_FALSE(kwFileDialogEx("Open level", path, kFilters, "", "", true));
  rec = plUser32::FileDialogHistory().back();
  EXPECT_FALSE(rec.save);
  EXPECT_EQ(rec.initialDir, ".");
  EXPECT_EQ(rec.flags, static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR));
  EXPECT_STREQ(path.GetText(), "../save/game.zip");
}

}  // namespace
