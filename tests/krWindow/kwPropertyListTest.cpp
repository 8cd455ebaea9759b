/*
 * Drives the property list control as a user would and checks what reaches the row buffers, the
 * owner window and the screen. The fixture nests an owner, the control and its inner list view,
 * then inserts seven rows whose values live in buffers owned by the test. A test clicks a cell to
 * open an editor, types, and ends the edit; the control writes the text into the row's buffer and
 * then notifies the owner, whose procedure logs it in g_heard. Input is queued, so the helpers
 * pump messages before a test looks at the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "User32/plComCtl32ListView.h"
#include "User32/plComDlg32.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "User32/plUser32Paint.h"
#include "window/kwPropertyList.h"

namespace {

HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(0x400000);

// One notification as the owner received it. The value is copied at that moment, so a test can
// tell whether the buffer was already updated when the message came.
struct Heard {
  UINT code;
  INT_PTR row;
  HWND from;
  std::string value;  // the row's value when the owner heard
};

// A plain window procedure has no access to the fixture, so the log and the row pointers are
// globals. They outlive each test, and SetUp has to clear them.
std::vector<Heard> g_heard;
std::vector<kwPropertyListItem*> g_rows;

// The control puts the row index in idFrom and its own window handle in wParam. The index can be
// -1 for a click below the rows, so it is checked before g_rows is read, and such a click is
// logged with an empty value.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    const auto row = static_cast<INT_PTR>(hdr->idFrom);
    const bool known = row >= 0 && row < static_cast<INT_PTR>(g_rows.size());
    g_heard.push_back({hdr->code, row, reinterpret_cast<HWND>(wParam), known ? g_rows[row]->m_pValue : ""});
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A row with its own value buffer of exactly the least size.
struct Row {
  // The buffer is zeroed first and at most size - 1 characters are copied, so the value always
  // ends in a NUL. The item points into this same object, so a Row must stay at one address; the
  // fixture therefore holds rows by unique_ptr, which lets its vector grow without moving them.
  Row(const char* name, const char* value, u32 editor, const void* data, u32 flags = 0) {
    std::memset(buffer, 0, sizeof(buffer));
    std::strncpy(buffer, value, sizeof(buffer) - 1);
    item.m_pName = name;
    item.m_pValue = buffer;
    item.m_editor = editor;
    item.m_pEditorData = data;
    item.m_flags = flags;
  }
  kwPropertyListItem item;
  char buffer[kwPROPERTY_VALUE_SIZE];
};

// Editor data is passed to a row as an untyped pointer, so its type has to match the row's editor
// kind. These constants outlive the rows that point to them.
const kwPropertyIntRange kTenRange{0, 10};
const kwPropertyFloatRange kUnitRange{0.f, 1.f};
const char* const kLevels[] = {"low", "medium", "high"};
const kwPropertyChoices kLevelChoices{kLevels, 3};
const char kModelFilters[] = "Models\0*.x\0\0";
const kwPropertyFile kModelFile{"C:\\Data", kModelFilters, 1};

// These values are the rows' positions in the list, so their order must match the order in which
// SetUp adds the rows.
enum RowIndex { kText, kInt, kFloat, kChoice, kFile, kLocked, kColoured };

class kwPropertyListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plUser32::Reset();
    plUser32::ClearFileDialogAnswers();
    g_heard.clear();
    g_rows.clear();
    // Registration is expected to succeed in each test, so the reset has to come before it.
    ASSERT_TRUE(kwRegisterPropertyList(kInstance));
    EXPECT_FALSE(kwRegisterPropertyList(kInstance));  // once only
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = kInstance;
    wc.lpszClassName = "Owner";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    m_owner =
        CreateWindowExA(0, "Owner", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, kInstance, nullptr);
    m_control = CreateWindowExA(0, "PROPERTYLIST", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, m_owner,
                                reinterpret_cast<HMENU>(5), kInstance, nullptr);
    ASSERT_NE(m_control, nullptr);
    // The control creates its list view itself, so the list can be looked up as soon as the
    // control exists.
    m_list = GetDlgItem(m_control, kwPROPERTY_LIST_ID);
    ASSERT_NE(m_list, nullptr);

    m_rows.emplace_back(std::make_unique<Row>("Title", "castle", kwPROPERTY_EDIT_TEXT, nullptr));
    m_rows.emplace_back(std::make_unique<Row>("Count", "5", kwPROPERTY_EDIT_INT, &kTenRange));
    m_rows.emplace_back(std::make_unique<Row>("Alpha", "0.50", kwPROPERTY_EDIT_FLOAT, &kUnitRange));
    m_rows.emplace_back(std::make_unique<Row>("Level", "medium", kwPROPERTY_EDIT_CHOICE, &kLevelChoices));
    m_rows.emplace_back(std::make_unique<Row>("Model", "tree", kwPROPERTY_EDIT_FILE, &kModelFile));
    m_rows.emplace_back(std::make_unique<Row>("Id", "17", kwPROPERTY_EDIT_INT, &kTenRange, kwPROPERTY_READONLY));
    m_rows.emplace_back(std::make_unique<Row>("Tint", "red", kwPROPERTY_EDIT_TEXT, nullptr,
                                              kwPROPERTY_TEXT_COLORS | kwPROPERTY_BACK_COLORS));
    m_rows.back()->item.m_nameText = RGB(1, 2, 3);
    m_rows.back()->item.m_valueText = RGB(4, 5, 6);
    m_rows.back()->item.m_nameBack = RGB(7, 8, 9);
    m_rows.back()->item.m_valueBack = RGB(10, 11, 12);
    // The message is borrowed from the list view, but lParam carries a kwPropertyListItem here.
    // The row joins g_rows before the insertion, so the expected index is the size less one: 0 for
    // the first row, 6 for the last.
    for (auto& row : m_rows) {
      g_rows.push_back(&row->item);
      EXPECT_EQ(SendMessageA(m_control, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row->item)),
                static_cast<LRESULT>(g_rows.size() - 1));
    }
  }
  void TearDown() override {
    // One test destroys the control itself, hence the check. The rows are freed with the fixture,
    // after this, so the control never outlives their buffers.
    if (IsWindow(m_control)) DestroyWindow(m_control);
    plUser32::ClearFileDialogAnswers();
    plUser32::Reset();
  }

  // Empties the queue, stopping at WM_QUIT. There is no TranslateMessage, so key presses are not
  // turned into characters here; Type posts WM_CHAR itself.
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) DispatchMessageA(&msg);
  }

  int NameWidth() const { return static_cast<int>(SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 0, 0)); }

  // Clicks 10 pixels into the chosen column and 3 below the row's top; with the name column at 90,
  // the value column is hit at x = 100. LVM_GETITEMRECT reads from the left field which rectangle
  // is wanted, hence its starting value. Button 0 is the left one, 2 the right one.
  void ClickRow(int row, bool valueColumn, int button = 0) {
    RECT r{LVIR_SELECTBOUNDS, 0, 0, 0};
    ASSERT_TRUE(SendMessageA(m_list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)));
    const int x = valueColumn ? NameWidth() + 10 : 10;
    plUser32::InjectMouseButton(m_list, button, true, x, r.top + 3);
    plUser32::InjectMouseButton(m_list, button, false, x, r.top + 3);
    Pump();
  }

  // Characters go to the window that has the focus, so an editor must already be open. The cast
  // keeps characters above 127 from becoming negative.
  static void Type(const std::string& text) {
    for (char c : text) PostMessageA(GetFocus(), WM_CHAR, static_cast<unsigned char>(c), 0);
    Pump();
  }

  static void Key(UINT key) {
    plUser32::InjectKey(key, true);
    plUser32::InjectKey(key, false);
    Pump();
  }

  // Both edit fields share one id and differ by parent: number fields sit in the control, text
  // fields in the list. GetDlgItem looks only at direct children, so each getter finds its own
  // kind and returns null when no such editor is open.
  HWND NumberEdit() const { return GetDlgItem(m_control, kwPROPERTY_EDIT_ID); }
  HWND TextEdit() const { return GetDlgItem(m_list, kwPROPERTY_EDIT_ID); }
  HWND Choice() const { return GetDlgItem(m_list, kwPROPERTY_CHOICE_ID); }
  const char* Value(int row) const { return m_rows[row]->buffer; }

  std::vector<Heard> Changes() const {
    std::vector<Heard> r;
    for (const Heard& h : g_heard)
      if (h.code == kwPROPERTY_CHANGED) r.push_back(h);
    return r;
  }

  HWND m_owner = nullptr;
  HWND m_control = nullptr;
  HWND m_list = nullptr;
  std::vector<std::unique_ptr<Row>> m_rows;
};

TEST_F(kwPropertyListTest, NumbersAreClampedFormattedAndNotifiedOnlyWhenChanged) {
  struct Case {
    int row;
    const char* typed;
    const char* stored;
    bool notified;
  };
  // The order matters, since each case starts from the value the one before left in its row. The
  // Count row goes 5, 10, 0, 7, and the second 7 changes nothing, so no notification is due. In
  // the Alpha row "1" is formatted to "1.00" before the comparison, so it also counts as
  // unchanged.
  const Case cases[] = {
      {kInt, "42", "10", true},          {kInt, "-3", "0", true},      {kInt, "7.9", "7", true},
      {kInt, "7", "7", false},           {kInt, "abc", "0", true},     {kFloat, "0.123", "0.12", true},
      {kFloat, "7", "1.00", true},       {kFloat, "1", "1.00", false}, {kFloat, "nan", "0.00", true},
      {kInt, "99999999999", "10", true},
  };
  for (const Case& c : cases) {
    g_heard.clear();
    ClickRow(c.row, true);
    HWND edit = NumberEdit();
    ASSERT_NE(edit, nullptr) << c.typed;
    EXPECT_EQ(GetFocus(), edit);
    // The range is shown under the field.
    EXPECT_EQ(GetParent(edit), m_control);
    Type(c.typed);  // replaces the selected value
    Key(VK_RETURN);
    EXPECT_EQ(NumberEdit(), nullptr);
    EXPECT_STREQ(Value(c.row), c.stored) << c.typed;
    const std::vector<Heard> changes = Changes();
    ASSERT_EQ(changes.size(), c.notified ? 1u : 0u) << c.typed;
    if (c.notified) {
      EXPECT_EQ(changes[0].row, c.row);
      EXPECT_EQ(changes[0].from, m_control);
      EXPECT_EQ(changes[0].value, c.stored);  // already in the buffer
    }
    // After Enter the focus returns to the list and the row stays marked, so the keyboard can go
    // on from there.
    EXPECT_EQ(GetFocus(), m_list);
    EXPECT_EQ(SendMessageA(m_list, LVM_GETSELECTIONMARK, 0, 0), c.row);
  }
}

TEST_F(kwPropertyListTest, RangeLabelsSitUnderTheNumberField) {
  ClickRow(kFloat, true);
  std::vector<std::string> labels;
  for (HWND w : plUser32::ListWindows()) {
    char text[32] = {};
    // Leaving out the list and the field, the control's remaining children are the range labels.
    if (GetParent(w) != m_control || w == NumberEdit() || w == m_list) continue;
    GetWindowTextA(w, text, sizeof(text));
    labels.push_back(text);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Min:0.00", "Max:1.00"}));
  Key(VK_ESCAPE);
  // Escape must remove the labels along with the field, so just the three lasting windows may
  // remain.
  for (HWND w : plUser32::ListWindows()) EXPECT_TRUE(w == m_owner || w == m_control || w == m_list);
}

TEST_F(kwPropertyListTest, TextEditsCommitWithEnterAndCancelWithEscape) {
  ClickRow(kText, true);
  HWND edit = TextEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetParent(edit), m_list);
  Type("keep");
  Key(VK_ESCAPE);
  EXPECT_EQ(TextEdit(), nullptr);
  EXPECT_STREQ(Value(kText), "castle");
  EXPECT_TRUE(Changes().empty());

  ClickRow(kText, true);
  Type("tower");
  Key(VK_RETURN);
  EXPECT_STREQ(Value(kText), "tower");
  // One change in total also confirms that the cancelled edit above sent none.
  ASSERT_EQ(Changes().size(), 1u);

  // Leaving the field commits too.
  g_heard.clear();
  ClickRow(kText, true);
  Type("keep");
  // Nothing but the loss of focus ends this edit.
  SetFocus(m_owner);
  Pump();
  EXPECT_STREQ(Value(kText), "keep");
  EXPECT_EQ(Changes().size(), 1u);
}

TEST_F(kwPropertyListTest, ALongTextIsCutToTheValueBuffer) {
  ClickRow(kText, true);
  Type(std::string(400, 'w'));
  Key(VK_RETURN);
  // One byte of the buffer is kept for the closing NUL, so 400 typed characters are cut to the
  // size less one.
  EXPECT_EQ(std::strlen(Value(kText)), kwPROPERTY_VALUE_SIZE - 1);
  plUser32::PaintListView(m_list);
  EXPECT_EQ(plUser32::PaintedListViewCell(m_list, kText, 1).text.size(), kwPROPERTY_VALUE_SIZE - 1);
}

TEST_F(kwPropertyListTest, AChoiceCommitsAtOnce) {
  ClickRow(kChoice, true);
  HWND combo = Choice();
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(GetFocus(), combo);
  EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);  // the current value
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
  // Choosing an item ends the edit by itself; no Enter follows.
  ASSERT_TRUE(plUser32::ChooseComboBoxItem(combo, 2));
  Pump();
  EXPECT_EQ(Choice(), nullptr);
  EXPECT_STREQ(Value(kChoice), "high");
  ASSERT_EQ(Changes().size(), 1u);
  EXPECT_EQ(Changes()[0].row, kChoice);
}

TEST_F(kwPropertyListTest, FilesComeBackRelativeToTheRowsFolder) {
  plUser32::ClearFileDialogHistory();
  // The answer has to be queued before the click, because the dialog runs while the click is
  // handled. The folder "C:\Data" matches "c:\DATA" regardless of case and is removed with its
  // separator, and the extension goes too, leaving "Models\oak".
  plUser32::PushFileDialogAnswer("c:\\DATA\\Models\\oak.x");
  ClickRow(kFile, true);
  EXPECT_STREQ(Value(kFile), "Models\\oak");
  EXPECT_EQ(Changes().size(), 1u);
  const auto history = plUser32::FileDialogHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].title, "Select File");
  EXPECT_EQ(history[0].initialDir, "C:\\Data");
  EXPECT_EQ(history[0].filterIndex, 1u);

  // A file outside the row's folder keeps its full path, and only the last extension is removed:
  // "pine.old.x" becomes "pine.old".
  plUser32::PushFileDialogAnswer("D:\\other\\pine.old.x");
  ClickRow(kFile, true);
  EXPECT_STREQ(Value(kFile), "D:\\other\\pine.old");
  g_heard.clear();
  plUser32::PushFileDialogCancel();
  ClickRow(kFile, true);
  EXPECT_STREQ(Value(kFile), "D:\\other\\pine.old");
  EXPECT_TRUE(Changes().empty());
  // The edit ended: a text row can be edited next.
  ClickRow(kText, true);
  EXPECT_NE(TextEdit(), nullptr);
}

TEST_F(kwPropertyListTest, ClicksReachTheOwnerAndReadOnlyRowsStayClosed) {
  ClickRow(kLocked, true);
  EXPECT_EQ(NumberEdit(), nullptr);
  ClickRow(0, false);  // Name column of the first row: no editor, no code 2
  EXPECT_EQ(TextEdit(), nullptr);
  ClickRow(0, true);  // Value column of the first row: an editor, no code 2
  EXPECT_NE(TextEdit(), nullptr);
  Key(VK_ESCAPE);
  plUser32::InjectMouseButton(m_list, 2, true, 10, 190);  // right, below the rows
  plUser32::InjectMouseButton(m_list, 2, false, 10, 190);
  Pump();
  ClickRow(kInt, false, 2);
  // The whole log is compared, so any extra notification fails the test. The read-only row reports
  // a left click instead of opening an editor, and the right click below the rows carries -1. The
  // two left clicks on the first row add nothing.
  const std::vector<std::pair<UINT, INT_PTR>> expected = {
      {kwPROPERTY_LEFT_CLICK, kLocked}, {kwPROPERTY_RIGHT_CLICK, -1}, {kwPROPERTY_RIGHT_CLICK, kInt}};
  std::vector<std::pair<UINT, INT_PTR>> got;
  for (const Heard& h : g_heard) got.emplace_back(h.code, h.row);
  EXPECT_EQ(got, expected);
}

TEST_F(kwPropertyListTest, EnterOnTheSelectedRowOpensItsEditor) {
  // A click on the name only selects the row; Enter then opens its editor.
  ClickRow(kInt, false);
  EXPECT_EQ(NumberEdit(), nullptr);
  Key(VK_RETURN);
  ASSERT_NE(NumberEdit(), nullptr);
  Type("3");
  Key(VK_RETURN);
  EXPECT_STREQ(Value(kInt), "3");
}

TEST_F(kwPropertyListTest, RowsAreDrawnInTheirColours) {
  plUser32::PaintListView(m_list);
  const plUser32::ListViewCell plain = plUser32::PaintedListViewCell(m_list, kText, 1);
  const plUser32::ListViewCell locked = plUser32::PaintedListViewCell(m_list, kLocked, 1);
  const plUser32::ListViewCell lockedName = plUser32::PaintedListViewCell(m_list, kLocked, 0);
  const plUser32::ListViewCell name = plUser32::PaintedListViewCell(m_list, kColoured, 0);
  const plUser32::ListViewCell value = plUser32::PaintedListViewCell(m_list, kColoured, 1);
  EXPECT_EQ(plain.text, "castle");
  EXPECT_EQ(plain.textColor, RGB(0, 0, 0));
  // A read-only row gets grey text and a grey background without any colour flags, but the
  // background changes only in the value column, as the name cell check shows.
  EXPECT_EQ(locked.textColor, RGB(64, 64, 64));
  EXPECT_EQ(locked.backColor, RGB(220, 220, 220));
  EXPECT_EQ(lockedName.backColor, plain.backColor);
  EXPECT_EQ(name.textColor, RGB(1, 2, 3));
  EXPECT_EQ(name.backColor, RGB(7, 8, 9));
  EXPECT_EQ(value.textColor, RGB(4, 5, 6));
  EXPECT_EQ(value.backColor, RGB(10, 11, 12));
  // CDRF_NEWFONT is the custom draw answer that makes a list view use the changed colours.
  EXPECT_EQ(value.itemAnswer, CDRF_NEWFONT);

  // The owner changes a value itself and asks for an update.
  std::strcpy(m_rows[kText]->buffer, "keep");
  // The control cannot notice a write to the buffer, so the owner sends this message before the
  // new text is expected on screen.
  SendMessageA(m_control, LVM_UPDATE, 0, 0);
  plUser32::PaintListView(m_list);
  EXPECT_EQ(plUser32::PaintedListViewCell(m_list, kText, 1).text, "keep");
}

TEST_F(kwPropertyListTest, ColumnsFollowTheSizeAndTheNameColumn) {
  EXPECT_EQ(NameWidth(), 90);  // 0.3 of 300
  // The value column takes what the name column leaves, less 4 pixels: 206 at first, then 176 once
  // the name column is dragged to 120.
  EXPECT_EQ(SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 1, 0), 300 - 90 - 4);
  ASSERT_TRUE(plUser32::DragListViewColumn(m_list, 0, 120));
  EXPECT_EQ(SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 1, 0), 300 - 120 - 4);

  // Resizing commits the edit in progress.
  ClickRow(kText, true);
  Type("wall");
  // SetWindowPos sends its messages directly, so the edit is already committed on return and no
  // Pump is needed. The dragged name width of 120 survives the resize, which leaves 76 for the
  // value.
  SetWindowPos(m_control, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(TextEdit(), nullptr);
  EXPECT_STREQ(Value(kText), "wall");
  RECT rc{};
  GetWindowRect(m_list, &rc);
  EXPECT_EQ(rc.right - rc.left, 200);
  // Rows beyond a page leave room for the scroll bar.
  EXPECT_EQ(SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 1, 0), 200 - 120 - 4);
  // The copied item still points to the first row's buffer, so both rows show the same value.
  kwPropertyListItem extra = m_rows[kText]->item;
  SendMessageA(m_control, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&extra));
  EXPECT_EQ(SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 1, 0), 200 - 120 - 4 - GetSystemMetrics(SM_CXVSCROLL));

  SendMessageA(m_control, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0), 0);
  // Numbering starts again at 0 once the rows are cleared.
  EXPECT_EQ(SendMessageA(m_control, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&extra)), 0);
}

TEST_F(kwPropertyListTest, ClearingTheRowsEndsAnEditWithoutWriting) {
  ClickRow(kText, true);
  Type("gone");
  // Unlike a resize or a loss of focus, clearing the rows drops the typed text: "gone" never
  // reaches the buffer.
  SendMessageA(m_control, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(TextEdit(), nullptr);
  EXPECT_STREQ(Value(kText), "castle");
  DestroyWindow(m_control);
  EXPECT_FALSE(IsWindow(m_list));
}

}  // namespace

namespace {

// Dark pixels in a window's client rectangle, as painted.
int Ink(HWND hwnd, int width, int height) {
  // A pixel counts as dark when its three channels add up to less than 288, so RGB(64, 64, 64)
  // with 192 counts and white with 765 does not.
  int n = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const COLORREF c = plUser32::ReadWindowPixel(hwnd, x, y);
      n += c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 96;
    }
  }
  return n;
}

}  // namespace

TEST_F(kwPropertyListTest, TheUserClicksAValueTypesAndSeesIt) {
  // The list's client origin in the owner's picture (the owner has no frame
  // at the screen's origin).
  RECT lr{};
  GetWindowRect(m_list, &lr);
  // Adjusting an empty rectangle gives the frame's thickness as negative left and top values.
  // Subtracting them moves from the window's corner to its client area: with a 2 pixel border, ox
  // is lr.left + 2.
  RECT insets{0, 0, 0, 0};
  AdjustWindowRectEx(&insets, static_cast<DWORD>(GetWindowLongA(m_list, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(m_list, GWL_EXSTYLE)));
  const int ox = lr.left - insets.left, oy = lr.top - insets.top;
  RECT row{LVIR_SELECTBOUNDS, 0, 0, 0};
  ASSERT_TRUE(SendMessageA(m_list, LVM_GETITEMRECT, kColoured, reinterpret_cast<LPARAM>(&row)));
  // The coloured row shows its own colours.
  EXPECT_EQ(plUser32::ReadWindowPixel(m_list, 1, row.top + 1), RGB(7, 8, 9));
  EXPECT_EQ(plUser32::ReadWindowPixel(m_list, NameWidth() + 1, row.top + 1), RGB(10, 11, 12));

  ASSERT_TRUE(SendMessageA(m_list, LVM_GETITEMRECT, kText, reinterpret_cast<LPARAM>(&row)));
  const int x = ox + NameWidth() + 10, y = oy + row.top + 3;
  // The click is aimed at a point in the owner's picture, not at the list, so it also tests that
  // the input finds the right child window.
  plUser32::MouseInPicture(m_owner, 0, true, x, y);
  plUser32::MouseInPicture(m_owner, 0, false, x, y);
  Pump();
  HWND edit = TextEdit();
  ASSERT_NE(edit, nullptr);
  RECT er{};
  GetClientRect(edit, &er);
  // The field opens on the whole value selected; typing replaces it.
  auto highlighted = [&] {
    // Counts the field's pixels in the system highlight colour, which stand for selected text.
    // Many are expected when the field opens and none after typing, since the first character
    // replaces the selection.
    int n = 0;
    for (int py = 0; py < er.bottom; ++py)
      for (int px = 0; px < er.right; ++px)
        n += plUser32::ReadWindowPixel(edit, px, py) == GetSysColor(COLOR_HIGHLIGHT);
    return n;
  };
  EXPECT_GT(highlighted(), 50);
  Type("castle keep");
  EXPECT_EQ(highlighted(), 0);
  EXPECT_GT(Ink(edit, er.right, er.bottom), 60);  // the typed text shows in the field
  Key(VK_RETURN);
  EXPECT_STREQ(Value(kText), "castle keep");
  EXPECT_EQ(TextEdit(), nullptr);
}
