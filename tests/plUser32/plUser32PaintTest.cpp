#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "User32/plComCtl32ListView.h"
#include "User32/plDisplay.h"
#include "User32/plComCtl32StatusBar.h"
#include "User32/plComCtl32TreeView.h"
#include "User32/plGdi32.h"
#include "User32/plRichEdit.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "User32/plUser32Paint.h"

namespace {

const HINSTANCE kInstance = reinterpret_cast<HINSTANCE>(0x400000);

std::vector<MSG> g_commands;
constexpr UINT kPoke = 0x8000;  // the first message free for programs
std::function<void()> g_onApp;  // what the frame does on kPoke

LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) g_commands.push_back(MSG{hwnd, msg, wParam, lParam, 0, {}});
  if (msg == kPoke && g_onApp) g_onApp();
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A grey top-level window (no frame) at the screen's origin with controls
// made on it; messages are delivered as the program's loop would.
class plUser32PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plUser32::Reset();
    g_commands.clear();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = kInstance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = "PaintTestFrame";
    ASSERT_TRUE(RegisterClassExA(&wc));
    top_ = CreateWindowExA(0, "PaintTestFrame", "frame", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                           kInstance, nullptr);
    ASSERT_NE(top_, nullptr);
  }
  void TearDown() override {
    g_onApp = nullptr;
    plUser32::Reset();
  }
  HWND Child(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id = 1, DWORD ex = 0) {
    return CreateWindowExA(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, top_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), kInstance, nullptr);
  }
  static void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  void Click(int x, int y) {
    plUser32::MouseInPicture(top_, 0, true, x, y);
    Pump();
    plUser32::MouseInPicture(top_, 0, false, x, y);
    Pump();
  }
  // How many pixels of a window's client rectangle have the colour.
  static int Count(HWND hwnd, RECT r, COLORREF color) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) n += plUser32::ReadWindowPixel(hwnd, x, y) == color;
    }
    return n;
  }
  HWND top_ = nullptr;
};

bool HaveFont() { return std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"); }

// As on Win32, what is drawn on a window that has never been shown reaches
// no picture (and costs none); its DC still measures text. Once shown, the
// window shows what it paints then.
TEST_F(plUser32PaintTest, DrawingOnAHiddenWindowReachesNoPicture) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = kInstance;
  wc.lpszClassName = "PaintTestBare";  // no background brush: nothing erases
  ASSERT_TRUE(RegisterClassExA(&wc));
  HWND hidden = CreateWindowExA(0, "PaintTestBare", "hidden", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, kInstance,
                                nullptr);
  ASSERT_NE(hidden, nullptr);
  const COLORREF red = RGB(255, 0, 0);
  HDC dc = GetDC(hidden);
  ASSERT_NE(dc, nullptr);
  HBRUSH brush = CreateSolidBrush(red);
  RECT all{0, 0, 40, 30};
  FillRect(dc, &all, brush);
  SIZE extent{};
  EXPECT_TRUE(GetTextExtentPoint32A(dc, "text", 4, &extent));
  EXPECT_GT(extent.cx, 0);
  ReleaseDC(hidden, dc);
  DeleteObject(brush);
  ShowWindow(hidden, SW_SHOW);
  UpdateWindow(hidden);
  Pump();
  EXPECT_EQ(Count(hidden, all, red), 0);
}

TEST_F(plUser32PaintTest, CheckBoxesAndRadioButtonsShowTheirState) {
  constexpr DWORD kAutoCheck = 0x03, kRadio = 0x04;
  HWND check = Child(WC_BUTTONA, "Grid", kAutoCheck, 10, 10, 100, 20);
  HWND radio = Child(WC_BUTTONA, "Snap", kRadio, 10, 40, 100, 20, 2);
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  // The box is 13 pixels square at the left, centred on the height.
  const RECT box{2, 5, 11, 14};
  EXPECT_EQ(Count(check, box, ink), 0);
  EXPECT_EQ(plUser32::ReadWindowPixel(check, 6, 5), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(plUser32::ReadWindowPixel(radio, 6, 9), GetSysColor(COLOR_WINDOW));

  // A click on the box (through the frame's picture) checks it.
  Click(10 + 6, 10 + 10);
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_GT(Count(check, box, ink), 8);
  ASSERT_FALSE(g_commands.empty());
  EXPECT_EQ(LOWORD(g_commands.back().wParam), 1);

  SendMessageA(radio, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(plUser32::ReadWindowPixel(radio, 6, 9), ink);  // the dot
  SendMessageA(radio, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(plUser32::ReadWindowPixel(radio, 6, 9), GetSysColor(COLOR_WINDOW));
}

TEST_F(plUser32PaintTest, PushButtonsAreRaisedAndShowTheirText) {
  if (!HaveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
  HWND button = Child(WC_BUTTONA, "Apply", 0, 20, 20, 80, 24);
  EXPECT_EQ(plUser32::ReadWindowPixel(button, 0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(plUser32::ReadWindowPixel(button, 79, 23), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_GT(Count(button, RECT{4, 4, 76, 20}, GetSysColor(COLOR_BTNTEXT)), 5);
  // Held down, the edges swap.
  plUser32::MouseInPicture(top_, 0, true, 30, 30);
  Pump();
  EXPECT_EQ(plUser32::ReadWindowPixel(button, 0, 0), GetSysColor(COLOR_BTNSHADOW));
  plUser32::MouseInPicture(top_, 0, false, 30, 30);
  Pump();
  EXPECT_EQ(plUser32::ReadWindowPixel(button, 0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(plUser32PaintTest, EditFieldsShowCaretAndSelection) {
  if (!HaveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
  HWND edit = Child(WC_EDITA, "abc", 0, 10, 10, 120, 20);
  // Where the caret belongs: after the text's width, measured apart.
  HDC measure = CreateCompatibleDC(nullptr);
  SIZE size{};
  GetTextExtentPoint32A(measure, "abc", 3, &size);
  DeleteDC(measure);
  const int caretX = 2 + size.cx;
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  SendMessageA(edit, EM_SETSEL, 3, 3);
  // Without the focus there is no caret.
  EXPECT_EQ(Count(edit, RECT{caretX, 0, caretX + 1, 20}, ink), 0);
  SetFocus(edit);
  EXPECT_GE(Count(edit, RECT{caretX, 0, caretX + 1, 20}, ink), size.cy - 1);
  // Typing moves the caret on by the new character's width.
  plUser32::InjectKey('D', true);
  plUser32::InjectKey('D', false);
  Pump();
  char text[16] = {};
  GetWindowTextA(edit, text, sizeof(text));
  EXPECT_STREQ(text, "abcd");
  SIZE d{};
  measure = CreateCompatibleDC(nullptr);
  GetTextExtentPoint32A(measure, "abcd", 4, &d);
  DeleteDC(measure);
  EXPECT_GE(Count(edit, RECT{2 + d.cx, 0, 3 + d.cx, 20}, ink), size.cy - 1);
  // A selection shows in the highlight.
  SendMessageA(edit, EM_SETSEL, 0, 4);
  EXPECT_GT(Count(edit, RECT{2, 0, caretX, 20}, GetSysColor(COLOR_HIGHLIGHT)), size.cx);
  // A click places the caret at the nearest character.
  Click(10 + 2 + 1, 15);
  DWORD start = 9, end = 9;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 0u);
}

TEST_F(plUser32PaintTest, ListsHighlightTheSelectedRow) {
  HWND list = Child(WC_LISTBOXA, "", 0, 10, 10, 100, 60);
  for (const char* s : {"one", "two", "three"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(Count(list, RECT{0, 0, 100, 60}, highlight), 0);
  // The user clicks the second row (13 pixels high).
  Click(10 + 50, 10 + 13 + 6);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(plUser32::ReadWindowPixel(list, 99, 13), highlight);
  EXPECT_EQ(plUser32::ReadWindowPixel(list, 99, 12), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(plUser32::ReadWindowPixel(list, 99, 26), GetSysColor(COLOR_WINDOW));
}

// The owner colours row 1's cells red through custom draw.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
    if (cd->nmcd.hdr.code == NM_CUSTOMDRAW) {
      if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
      if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.dwItemSpec == 1) cd->clrTextBk = RGB(255, 0, 0);
      return CDRF_DODEFAULT;
    }
  }
  return FrameProc(hwnd, msg, wParam, lParam);
}

TEST_F(plUser32PaintTest, ListViewsPaintHeaderRowsAndOwnerColours) {
  SetWindowLongPtrA(top_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerProc));
  HWND list = Child(WC_LISTVIEWA, "", LVS_REPORT, 0, 0, 200, 100);
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 80;
  column.pszText = const_cast<LPSTR>("Name");
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  column.pszText = const_cast<LPSTR>("Value");
  SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
  for (int i = 0; i < 3; ++i) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<LPSTR>("row");
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  const int y0 = plUser32::kListHeaderHeight, rh = plUser32::kListRowHeight;
  EXPECT_EQ(plUser32::ReadWindowPixel(list, 0, 1), GetSysColor(COLOR_BTNHIGHLIGHT));  // the header
  EXPECT_EQ(plUser32::ReadWindowPixel(list, 79, 1), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(plUser32::ReadWindowPixel(list, 150, y0 + rh + 2), RGB(255, 0, 0));
  EXPECT_EQ(plUser32::ReadWindowPixel(list, 150, y0 + 2), GetSysColor(COLOR_WINDOW));
  // A click selects row 2; with the focus its first cell shows the highlight.
  Click(70, y0 + 2 * rh + 8);
  EXPECT_EQ(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0), 2);
  EXPECT_EQ(plUser32::ReadWindowPixel(list, 70, y0 + 2 * rh + 8), GetSysColor(COLOR_HIGHLIGHT));
}

HTREEITEM AddTreeItem(HWND tree, HTREEITEM parent, const char* text) {
  TVINSERTSTRUCTA in{};
  in.hParent = parent;
  in.hInsertAfter = TVI_LAST;
  in.item.mask = TVIF_TEXT;
  in.item.pszText = const_cast<char*>(text);
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&in)));
}

int TextWidth(const char* text) {
  HDC measure = CreateCompatibleDC(nullptr);
  SIZE size{};
  GetTextExtentPoint32A(measure, text, static_cast<int>(std::string(text).size()), &size);
  DeleteDC(measure);
  return size.cx;
}

TEST_F(plUser32PaintTest, TreeViewsShowExpandStateAndSelection) {
  if (!HaveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
  HWND tree = Child(WC_TREEVIEWA, "", 0, 10, 10, 150, 100);
  HTREEITEM root = AddTreeItem(tree, TVI_ROOT, "Root");
  AddTreeItem(tree, root, "Alpha");
  HTREEITEM beta = AddTreeItem(tree, root, "Beta");
  AddTreeItem(tree, TVI_ROOT, "Other");
  // Rows are 16 pixels; a level indents by 16; the 9-pixel box sits in the
  // middle of the indent before an item with children.
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT), paper = GetSysColor(COLOR_WINDOW);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  auto row = [](int r, int left = 16, int right = 150) { return RECT{left, r * 16, right, r * 16 + 16}; };
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, 7, 7), ink);  // the bar of the plus and minus
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, 7, 5), ink);  // collapsed: a plus
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, 7, 16 + 7), paper);  // "Other" has no box
  EXPECT_GT(Count(tree, row(1), ink), 5);                  // "Other" right below
  EXPECT_EQ(Count(tree, row(2, 0), ink), 0);

  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, 7, 5), paper);  // expanded: a minus
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, 7, 7), ink);
  // The children, one level in, then "Other".
  EXPECT_EQ(Count(tree, row(1, 0, 32), ink), 0);
  EXPECT_GT(Count(tree, row(1, 32), ink), 5);
  EXPECT_GT(Count(tree, row(3), ink), 5);
  EXPECT_EQ(Count(tree, RECT{0, 0, 150, 100}, highlight), 0);

  // The selection's label is in the highlight, as wide as its text and a
  // margin of two on each side.
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(beta));
  const int labelRight = 32 + TextWidth("Beta") + 4;
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, 32, 2 * 16), highlight);
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, labelRight - 1, 2 * 16 + 15), highlight);
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, labelRight, 2 * 16), paper);
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, 31, 2 * 16), paper);
  EXPECT_GT(Count(tree, row(2, 32), GetSysColor(COLOR_HIGHLIGHTTEXT)), 5);
  EXPECT_EQ(Count(tree, row(1, 0), highlight) + Count(tree, row(3, 0), highlight), 0);

  // A click on the last row moves the highlight there; collapsing hides the
  // children and the selected row moves up.
  Click(10 + 20, 10 + 3 * 16 + 8);
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, 17, 3 * 16 + 1), highlight);
  EXPECT_EQ(Count(tree, row(2, 0), highlight), 0);
  SendMessageA(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(root));
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, 17, 16 + 1), highlight);
  EXPECT_EQ(Count(tree, row(2, 0), ink) + Count(tree, row(3, 0), ink), 0);
}

TEST_F(plUser32PaintTest, StatusBarsShowTheirPartsAndTexts) {
  if (!HaveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
  HWND bar = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "", top_, 7);
  ASSERT_NE(bar, nullptr);
  RECT client{};
  GetClientRect(bar, &client);
  ASSERT_EQ(client.right, 300);
  ASSERT_EQ(client.bottom, plUser32::kStatusBarHeight);
  const int edges[] = {100, 200, -1};
  SendMessageA(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
  SendMessageA(bar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Ready"));
  SendMessageA(bar, SB_SETTEXTA, 2, reinterpret_cast<LPARAM>("x: 12"));
  const COLORREF ink = GetSysColor(COLOR_BTNTEXT), face = GetSysColor(COLOR_BTNFACE);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  // Each part is a sunken box: shadow along its top and left, light along
  // its bottom and right, a gap of face between parts.
  struct Part {
    int left, right;
    bool text;
  };
  for (const Part& p : {Part{0, 100, true}, Part{102, 200, false}, Part{202, 300, true}}) {
    SCOPED_TRACE(p.left);
    EXPECT_EQ(plUser32::ReadWindowPixel(bar, p.left, 10), shadow);
    EXPECT_EQ(plUser32::ReadWindowPixel(bar, p.left + 10, 2), shadow);
    EXPECT_EQ(plUser32::ReadWindowPixel(bar, p.right - 1, 10), light);
    EXPECT_EQ(plUser32::ReadWindowPixel(bar, p.left + 10, client.bottom - 1), light);
    if (p.left > 0) {
      EXPECT_EQ(plUser32::ReadWindowPixel(bar, p.left - 1, 10), face);
    }
    const int inked = Count(bar, RECT{p.left + 1, 3, p.right - 1, client.bottom - 1}, ink);
    if (p.text) {
      EXPECT_GT(inked, 5);
    } else {
      EXPECT_EQ(inked, 0);
    }
  }
  // A new text shows at once.
  SendMessageA(bar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(""));
  EXPECT_EQ(Count(bar, RECT{1, 3, 99, client.bottom - 1}, ink), 0);
}

TEST_F(plUser32PaintTest, RichEditsPaintColouredTextSelectionAndCaret) {
  if (!HaveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
  HWND edit = Child(RICHEDIT_CLASSA, "", ES_MULTILINE, 10, 10, 200, 100);
  SetWindowTextA(edit, "wide\nmoor");
  const COLORREF red = RGB(200, 0, 0), ink = GetSysColor(COLOR_WINDOWTEXT);
  CHARFORMAT2A f{};
  f.cbSize = sizeof(f);
  f.dwMask = CFM_COLOR;
  f.crTextColor = red;
  SendMessageA(edit, EM_SETSEL, 5, 6);  // the first "m"
  SendMessageA(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
  // Lines are a font height apart from y 2; characters start at x 2.
  HDC measure = CreateCompatibleDC(nullptr);
  TEXTMETRICA tm{};
  GetTextMetricsA(measure, &tm);
  DeleteDC(measure);
  const int h = tm.tmHeight;
  auto cell = [&](int line, const char* before, const char* upTo) {
    return RECT{2 + TextWidth(before), 2 + line * h, 2 + TextWidth(upTo), 2 + (line + 1) * h};
  };
  // Without the focus the selection and caret do not show: the "m" is in
  // red, every other letter in the window text colour.
  EXPECT_GT(Count(edit, cell(1, "", "m"), red), 5);
  EXPECT_EQ(Count(edit, cell(1, "m", "moor"), red), 0);
  EXPECT_GT(Count(edit, cell(1, "m", "moor"), ink), 5);
  EXPECT_EQ(Count(edit, cell(0, "", "wide"), red), 0);
  EXPECT_EQ(Count(edit, RECT{0, 0, 200, 100}, GetSysColor(COLOR_HIGHLIGHT)), 0);

  // With the focus, the selection shows in the highlight and an empty one
  // shows the caret at its place.
  SetFocus(edit);
  EXPECT_GT(Count(edit, cell(1, "", "m"), GetSysColor(COLOR_HIGHLIGHT)), 5);
  EXPECT_EQ(Count(edit, cell(1, "", "m"), red), 0);
  SendMessageA(edit, EM_SETSEL, 7, 7);  // between the two "o"
  const int caretX = 2 + TextWidth("mo");
  EXPECT_GE(Count(edit, RECT{caretX, 2 + h, caretX + 1, 2 + 2 * h}, ink), h - 1);
  EXPECT_EQ(Count(edit, RECT{0, 0, 200, 100}, GetSysColor(COLOR_HIGHLIGHT)), 0);

  // Scrolled down a line, "moor" is the first line shown.
  SendMessageA(edit, EM_LINESCROLL, 0, 1);
  EXPECT_GT(Count(edit, cell(0, "", "m"), red), 5);
  EXPECT_EQ(Count(edit, cell(1, "", "moor"), ink), 0);
}

// The visible top-level window made last other than the frame.
HWND LastTopWindow(HWND except) {
  HWND found = nullptr;
  for (HWND w : plUser32::ListWindows()) {
    if (w != except && IsWindowVisible(w) && !(GetWindowLongA(w, GWL_STYLE) & WS_CHILD)) found = w;
  }
  return found;
}

TEST_F(plUser32PaintTest, MessageBoxesWaitInANestedLoopForTheUsersChoice) {
  if (!HaveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
  // Once the box waits, the frame's posted message lets the "user" look at
  // it and press "No" in its picture.
  HWND seen = nullptr;
  bool ownerDisabled = false;
  int inkedLines = 0;
  g_onApp = [&] {
    HWND box = seen = LastTopWindow(top_);
    ASSERT_NE(box, nullptr);
    ownerDisabled = !IsWindowEnabled(top_);
    char caption[32] = {};
    GetWindowTextA(box, caption, sizeof(caption));
    EXPECT_STREQ(caption, "Wendrel");
    HWND no = GetDlgItem(box, IDNO), text = GetDlgItem(box, 0xFFFF);
    ASSERT_NE(no, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(GetDlgItem(box, IDYES), nullptr);
    EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
    // Both lines of the text show, one font height apart.
    HDC measure = CreateCompatibleDC(nullptr);
    TEXTMETRICA tm{};
    GetTextMetricsA(measure, &tm);
    DeleteDC(measure);
    RECT client{};
    GetClientRect(text, &client);
    for (int line = 0; line < 2; ++line) {
      inkedLines += Count(text, RECT{0, line * tm.tmHeight, client.right, (line + 1) * tm.tmHeight},
                          GetSysColor(COLOR_WINDOWTEXT)) > 5;
    }
    RECT r{};
    GetWindowRect(no, &r);
    const POINT origin = plUser32::PictureOrigin(box);
    const int x = (r.left + r.right) / 2 - origin.x, y = (r.top + r.bottom) / 2 - origin.y;
    plUser32::MouseInPicture(box, 0, true, x, y);
    plUser32::MouseInPicture(box, 0, false, x, y);
  };
  PostMessageA(top_, kPoke, 0, 0);
  EXPECT_EQ(plUser32::RunMessageBox(top_, "Save the map?\nIt has changed.", "Wendrel", MB_YESNO | MB_ICONQUESTION),
            IDNO);
  EXPECT_NE(seen, nullptr);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_EQ(inkedLines, 2);
  EXPECT_TRUE(IsWindowEnabled(top_));
  EXPECT_FALSE(IsWindow(seen));

  // Closing the box cancels it, or acknowledges it when OK is all it offers.
  struct Case {
    UINT type;
    int answer;
  };
  for (const Case& c : {Case{MB_OK, IDOK}, Case{MB_OKCANCEL, IDCANCEL}}) {
    g_onApp = [&] { PostMessageA(LastTopWindow(top_), WM_CLOSE, 0, 0); };
    PostMessageA(top_, kPoke, 0, 0);
    EXPECT_EQ(plUser32::RunMessageBox(top_, "Done", "Wendrel", c.type), c.answer);
  }
}

TEST_F(plUser32PaintTest, MessageBoxesWithoutADisplayAnswerAtOnce) {
  if (plUser32::DisplayWanted()) GTEST_SKIP() << "windows go to a display";
  plUser32::ShowMessageBoxesOnDisplay();  // the hook shows nothing without a display
  plWin32::ClearMessageBoxAnswers();
  plWin32::PushMessageBoxAnswer(IDYES);
  EXPECT_EQ(MessageBoxA(top_, "Quit?", "Wendrel", MB_YESNO), IDYES);  // queued
  EXPECT_EQ(MessageBoxA(top_, "Quit?", "Wendrel", MB_YESNO), IDNO);   // the default
  EXPECT_EQ(LastTopWindow(top_), nullptr);
  EXPECT_TRUE(IsWindowEnabled(top_));
  plWin32::SetMessageBoxWindow(nullptr);
}

TEST_F(plUser32PaintTest, ClicksReachTheControlUnderThePixel) {
  // A group box framing a button: clicks pass through the box's frame.
  HWND group = Child(WC_BUTTONA, "Group", BS_GROUPBOX, 10, 10, 200, 100, 5);
  HWND button = Child(WC_BUTTONA, "Go", 0, 30, 40, 60, 20, 6);
  HWND stat = Child(WC_STATICA, "label", 0, 100, 40, 60, 20, 7);
  POINT at{};
  EXPECT_EQ(plUser32::WindowFromPicturePoint(top_, 35, 45, &at), button);
  EXPECT_EQ(at.x, 5);
  EXPECT_EQ(at.y, 5);
  EXPECT_EQ(plUser32::WindowFromPicturePoint(top_, 12, 50, nullptr), top_);
  EXPECT_EQ(plUser32::WindowFromPicturePoint(top_, 120, 50, nullptr), top_);
  EXPECT_EQ(plUser32::WindowFromPicturePoint(top_, 300, 50, nullptr), nullptr);
  // A hidden window takes no clicks.
  ShowWindow(button, SW_HIDE);
  EXPECT_EQ(plUser32::WindowFromPicturePoint(top_, 35, 45, nullptr), top_);
  (void)group;
  (void)stat;
}

TEST_F(plUser32PaintTest, OnlyChangedWindowsPaintAgainAndSiblingsAboveStay) {
  constexpr DWORD kAutoCheck = 0x03;
  HWND below = Child(WC_STATICA, "", 0, 10, 10, 100, 40, 1);
  HWND above = Child(WC_BUTTONA, "", 0, 50, 20, 40, 20, 2);
  HWND apart = Child(WC_BUTTONA, "x", kAutoCheck, 150, 10, 100, 20, 3);
  EXPECT_GT(plUser32::PaintPending(), 0);
  EXPECT_EQ(plUser32::PaintPending(), 0);  // nothing changed
  SendMessageA(apart, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(plUser32::PaintPending(), 1);
  // The window below repaints: the one above it paints again over it.
  InvalidateRect(below, nullptr, TRUE);
  EXPECT_EQ(plUser32::PaintPending(), 2);
  EXPECT_EQ(plUser32::ReadWindowPixel(above, 0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(plUser32PaintTest, MenuBarOpensPopupsAndItemsSendCommands) {
  constexpr UINT kOpen = 101, kGrey = 102, kQuit = 103;
  plUser32::RegisterMenuResource(
      1, {plUser32::MenuItemTemplate{"&File", 0, MF_POPUP,
                                     {{"&Open\tCtrl+O", kOpen, 0, {}},
                                      {"Grey", kGrey, MF_GRAYED, {}},
                                      {"", 0, MF_SEPARATOR, {}},
                                      {"&Quit", kQuit, 0, {}}}},
          plUser32::MenuItemTemplate{"&Help", 0, MF_POPUP, {{"About", 104, 0, {}}}}});
  ASSERT_TRUE(SetMenu(top_, LoadMenuA(kInstance, MAKEINTRESOURCEA(1))));
  int w = 0, h = 0;
  std::vector<std::uint32_t> picture;
  ASSERT_TRUE(plUser32::GetWindowPicture(top_, &w, &h, &picture));
  const int bar = plUser32::MenuBarHeight(top_);
  EXPECT_EQ(bar, GetSystemMetrics(SM_CYMENU));
  RECT client{};
  GetClientRect(top_, &client);
  EXPECT_EQ(h, client.bottom + bar);
  EXPECT_EQ(plGdi::ToColor(picture[static_cast<size_t>(w) * 2 + 250]), GetSysColor(COLOR_MENU));

  // A click on "File" opens its pop-up under it.
  plUser32::MouseInPicture(top_, 0, true, 8, bar / 2);
  HWND popup = plUser32::OpenPopupMenu();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(IsWindowVisible(popup));
  RECT pr{};
  GetWindowRect(popup, &pr);
  EXPECT_EQ(pr.top, bar);
  // The grey item sends nothing; "Quit" (after the separator) sends its id.
  plUser32::MouseInPicture(popup, 0, true, 10, 2 + 19 + 5);
  plUser32::MouseInPicture(popup, 0, false, 10, 2 + 19 + 5);
  Pump();
  EXPECT_TRUE(g_commands.empty());
  plUser32::MouseInPicture(popup, 0, false, 10, 2 + 19 * 2 + 9 + 5);
  Pump();
  EXPECT_EQ(plUser32::OpenPopupMenu(), nullptr);
  EXPECT_FALSE(IsWindow(popup));
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(LOWORD(g_commands[0].wParam), kQuit);
  // A click elsewhere closes an open pop-up without a command.
  plUser32::MouseInPicture(top_, 0, true, 8, bar / 2);
  ASSERT_NE(plUser32::OpenPopupMenu(), nullptr);
  plUser32::MouseInPicture(top_, 0, true, 150, 150);
  EXPECT_EQ(plUser32::OpenPopupMenu(), nullptr);
  EXPECT_EQ(g_commands.size(), 1u);
}

}  // namespace
