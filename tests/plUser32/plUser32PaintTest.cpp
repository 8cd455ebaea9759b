#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "User32/plComCtl32ListView.h"
#include "User32/plComCtl32StatusBar.h"
#include "User32/plComCtl32TreeView.h"
#include "User32/plComDlg32.h"
#include "User32/plDisplay.h"
#include "User32/plGdi32.h"
#include "User32/plRichEdit.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "User32/plUser32Paint.h"
#include "User32/plUser32Timer.h"
#include "Win32/plWin32File.h"
#include "krCore/FakeTimeSource.h"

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
  HWND hidden =
      CreateWindowExA(0, "PaintTestBare", "hidden", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, kInstance, nullptr);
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

// Drawing through the DC of a control whose page is hidden (another tab's)
// reaches nothing: the window shown in its place keeps its pixels.
TEST_F(plUser32PaintTest, DrawingOnAControlOfAHiddenPageReachesNoPicture) {
  HWND shown = Child(WC_STATICA, "", 0, 10, 10, 60, 40, 1);
  HWND page = Child(WC_STATICA, "", 0, 10, 10, 60, 40, 2);
  HWND swatch =
      CreateWindowExA(0, WC_STATICA, "", WS_CHILD | WS_VISIBLE, 5, 5, 20, 10, page, nullptr, kInstance, nullptr);
  ShowWindow(page, SW_HIDE);
  Pump();
  const RECT place{5, 5, 25, 15};  // the swatch's place in the shown window's client area
  const COLORREF red = RGB(255, 0, 0);
  HBRUSH brush = CreateSolidBrush(red);
  HDC dc = GetDC(swatch);
  RECT all{0, 0, 20, 10};
  FillRect(dc, &all, brush);
  ReleaseDC(swatch, dc);
  EXPECT_EQ(Count(shown, place, red), 0);
  // Shown again, it draws where it stands.
  ShowWindow(page, SW_SHOW);
  Pump();
  dc = GetDC(swatch);
  FillRect(dc, &all, brush);
  ReleaseDC(swatch, dc);
  DeleteObject(brush);
  EXPECT_EQ(Count(swatch, all, red), 20 * 10);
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

// A tab in a rich edit is blank up to the next stop (every 48 pixels from
// the 2-pixel margin), where the text goes on; a click there finds it.
TEST_F(plUser32PaintTest, RichEditTabsReachTheNextStop) {
  if (!HaveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
  HWND edit = Child(RICHEDIT_CLASSA, "\tX\rab\tY", ES_MULTILINE, 10, 10, 200, 60);
  Pump();
  HDC measure = CreateCompatibleDC(nullptr);
  TEXTMETRICA tm{};
  GetTextMetricsA(measure, &tm);
  SIZE ab{};
  GetTextExtentPoint32A(measure, "ab", 2, &ab);
  DeleteDC(measure);
  const int line = tm.tmHeight;
  const COLORREF blank = GetSysColor(COLOR_WINDOW);
  for (int row : {0, 1}) {
    const int top = 2 + row * line;
    // Before the stop: "ab" on the second line, nothing where the tab is.
    const int tabFrom = row == 0 ? 0 : 2 + ab.cx + 1;
    EXPECT_EQ(Count(edit, RECT{tabFrom, top, 49, top + line}, blank), (49 - tabFrom) * line) << "row " << row;
    const int right = 50 + tm.tmAveCharWidth + 2;
    EXPECT_LT(Count(edit, RECT{50, top, right, top + line}, blank), (right - 50) * line) << "row " << row;
  }
  Click(10 + 51, 10 + 2 + line / 2);
  DWORD start = 9, end = 9;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 1u);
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
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, 7, 7), ink);         // the bar of the plus and minus
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, 7, 5), ink);         // collapsed: a plus
  EXPECT_EQ(plUser32::ReadWindowPixel(tree, 7, 16 + 7), paper);  // "Other" has no box
  EXPECT_GT(Count(tree, row(1), ink), 5);                        // "Other" right below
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
  // The first button has the focus, though the owner is disabled: Enter
  // presses it; Escape cancels.
  for (const Case& c : {Case{VK_RETURN, IDYES}, Case{VK_ESCAPE, IDCANCEL}}) {
    g_onApp = [&] {
      plUser32::InjectKey(c.type, true);
      plUser32::InjectKey(c.type, false);
    };
    PostMessageA(top_, kPoke, 0, 0);
    EXPECT_EQ(plUser32::RunMessageBox(top_, "Save?", "Wendrel", MB_YESNOCANCEL), c.answer);
  }
}

// A button's "&x" underlines x under the baseline and shows no ampersand;
// "&&" is one ampersand.
TEST_F(plUser32PaintTest, ButtonsUnderlineTheirMnemonic) {
  if (!HaveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
  HDC measure = CreateCompatibleDC(nullptr);
  TEXTMETRICA tm{};
  GetTextMetricsA(measure, &tm);
  DeleteDC(measure);
  constexpr int kHeight = 24;
  const int underline = (kHeight - tm.tmHeight) / 2 + tm.tmAscent + 1;  // the label is centred
  struct Case {
    const char* text;
    const char* shown;  // the same label without mnemonic
    bool underlined;
  };
  for (const Case& c :
       {Case{"&Abort", "Abort", true}, Case{"Abort", "Abort", false}, Case{"Rock && Roll", "Rock & Roll", false}}) {
    HWND button = Child(WC_BUTTONA, c.text, 0, 10, 10, 120, kHeight);
    // Dark columns of the label's rows (inside the button's raised edge).
    int left = 1000, right = -1, under = 0;
    for (int x = 4; x < 116; ++x) {
      for (int y = 2; y < kHeight - 2; ++y) {
        const COLORREF p = plUser32::ReadWindowPixel(button, x, y);
        if (GetRValue(p) + GetGValue(p) + GetBValue(p) >= 3 * 96) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        under += y == underline;
      }
    }
    EXPECT_EQ(under > 4, c.underlined) << c.text << ": " << under << " dark pixels on the underline's row";
    EXPECT_LE(right - left + 1, plUser32::LabelWidth(c.shown) + 1) << c.text;
    EXPECT_GE(right - left + 1, plUser32::LabelWidth(c.shown) - 3) << c.text;
    DestroyWindow(button);
  }
}

// A box's default button is the first unless the type names another it
// has; it holds the focus, so Enter presses it. A button's mnemonic letter
// presses that button.
TEST_F(plUser32PaintTest, MessageBoxesStartOnTheirDefaultButtonAndTakeMnemonics) {
  struct Case {
    UINT type;
    UINT key;
    int answer;
  };
  const Case cases[] = {
      {MB_ABORTRETRYIGNORE, VK_RETURN, IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, VK_RETURN, IDRETRY},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, VK_RETURN, IDIGNORE},
      {MB_YESNO | MB_DEFBUTTON3, VK_RETURN, IDYES},  // no third button: the first
      {MB_ABORTRETRYIGNORE, 'I', IDIGNORE},
      {MB_ABORTRETRYIGNORE, 'R', IDRETRY},
      {MB_YESNOCANCEL, 'N', IDNO},
      {MB_OKCANCEL, 'X', IDOK},  // no such mnemonic: the key does nothing, then Enter
  };
  for (const Case& c : cases) {
    int focused = 0;
    g_onApp = [&] {
      focused = GetDlgCtrlID(GetFocus());
      plUser32::InjectKey(c.key, true);
      plUser32::InjectKey(c.key, false);
      if (c.key != VK_RETURN) {
        plUser32::InjectKey(VK_RETURN, true);
        plUser32::InjectKey(VK_RETURN, false);
      }
    };
    PostMessageA(top_, kPoke, 0, 0);
    EXPECT_EQ(plUser32::RunMessageBox(top_, "Failed", "Error", c.type), c.answer) << std::hex << c.type << " " << c.key;
    if (c.key == VK_RETURN) {
      EXPECT_EQ(focused, c.answer) << std::hex << c.type;
    }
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

// A window that is destroyed gives its picture back at once: a dialog
// opened and closed again and again held a picture each until the end.
TEST_F(plUser32PaintTest, DestroyedWindowsGiveTheirPictureBack) {
  ASSERT_NE(plUser32::PaintedSurface(top_), nullptr);
  const std::size_t before = plUser32::WindowPictureCount();
  for (int i = 0; i < 3; ++i) {
    HWND dialog = CreateWindowExA(0, "PaintTestFrame", "dialog", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, top_, nullptr,
                                  kInstance, nullptr);
    ASSERT_NE(plUser32::PaintedSurface(dialog), nullptr);
    EXPECT_EQ(plUser32::WindowPictureCount(), before + 1);
    DestroyWindow(dialog);
    EXPECT_EQ(plUser32::WindowPictureCount(), before);
  }
  EXPECT_NE(plUser32::PaintedSurface(top_), nullptr);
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

// A child that moves or hides leaves no trace where it was: its parent
// paints that part again.
TEST_F(plUser32PaintTest, MovedAndHiddenChildrenUncoverTheirParent) {
  if (!HaveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
  auto ink = [&](RECT r) {
    int width = 0, height = 0, n = 0;
    std::vector<std::uint32_t> pixels;
    EXPECT_TRUE(plUser32::GetWindowPicture(top_, &width, &height, &pixels));
    const std::uint32_t black = plGdi::ToPixel(GetSysColor(COLOR_BTNTEXT));
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x)
        n += pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x] == black;
    }
    return n;
  };
  // On a window with a background brush, and on a dialog (which paints its
  // face itself) covering the same place.
  plUser32::DialogTemplate page;
  page.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
  page.cx = 200;
  page.cy = 150;
  plUser32::RegisterDialogResource(700, page);
  auto quiet = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
  for (int onDialog = 0; onDialog < 2; ++onDialog) {
    HWND parent = onDialog ? CreateDialogParamA(kInstance, MAKEINTRESOURCEA(700), top_, quiet, 0) : top_;
    ASSERT_NE(parent, nullptr);
    HWND label = CreateWindowExA(0, WC_STATICA, "Script", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, parent, nullptr,
                                 kInstance, nullptr);
    const RECT first{10, 10, 110, 30}, second{10, 100, 110, 120};
    EXPECT_GT(ink(first), 10);
    SetWindowPos(label, nullptr, 10, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(ink(first), 0) << onDialog;
    EXPECT_GT(ink(second), 10);
    ShowWindow(label, SW_HIDE);
    EXPECT_EQ(ink(second), 0) << onDialog;
    DestroyWindow(label);
  }
  plUser32::ClearDialogResources();
}

TEST_F(plUser32PaintTest, MenuBarOpensPopupsAndItemsSendCommands) {
  constexpr UINT kOpen = 101, kGrey = 102, kQuit = 103;
  plUser32::RegisterMenuResource(1, {plUser32::MenuItemTemplate{"&File",
                                                                0,
                                                                MF_POPUP,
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

// Alt with a title's underlined letter opens that menu on its first item,
// from a child that has the keyboard too; a letter no title underlines
// opens none, and "&&" underlines nothing.
TEST_F(plUser32PaintTest, AltWithATitlesLetterOpensItsMenu) {
  constexpr UINT kAbout = 301;
  plUser32::RegisterMenuResource(3, {plUser32::MenuItemTemplate{"&File", 0, MF_POPUP, {{"E&xit", 300, 0, {}}}},
                                     plUser32::MenuItemTemplate{"R && D", 0, MF_POPUP, {{"Plans", 302, 0, {}}}},
                                     plUser32::MenuItemTemplate{"&Tools", 0, MF_POPUP, {{"About", kAbout, 0, {}}}}});
  ASSERT_TRUE(SetMenu(top_, LoadMenuA(kInstance, MAKEINTRESOURCEA(3))));
  SetFocus(Child("EDIT", "", 0, 10, 10, 100, 20));
  Pump();
  g_commands.clear();  // the field's own notices
  auto alt = [](UINT vk) {
    plUser32::InjectKey(VK_MENU, true);
    plUser32::InjectKey(vk, true);
    plUser32::InjectKey(vk, false);
    plUser32::InjectKey(VK_MENU, false);
    Pump();
  };
  alt('Z');
  alt('D');
  EXPECT_EQ(plUser32::OpenPopupMenu(), nullptr);
  alt('T');
  ASSERT_NE(plUser32::OpenPopupMenu(), nullptr);
  plUser32::InjectKey(VK_RETURN, true);
  Pump();
  EXPECT_EQ(plUser32::OpenPopupMenu(), nullptr);
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(LOWORD(g_commands[0].wParam), kAbout);
}

// A resized window shows its menu bar again, even when the program paints
// the window itself (UpdateWindow) before the picture is read.
TEST_F(plUser32PaintTest, TheMenuBarShowsAfterAResize) {
  if (!HaveFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
  plUser32::RegisterMenuResource(3, {plUser32::MenuItemTemplate{"&File", 0, MF_POPUP, {{"E&xit", 1, 0, {}}}},
                                     plUser32::MenuItemTemplate{"&View", 0, MF_POPUP, {{"Any", 2, 0, {}}}}});
  ASSERT_TRUE(SetMenu(top_, LoadMenuA(kInstance, MAKEINTRESOURCEA(3))));
  const int bar = plUser32::MenuBarHeight(top_);
  auto barInk = [&] {
    int w = 0, h = 0, n = 0;
    std::vector<std::uint32_t> picture;
    if (!plUser32::GetWindowPicture(top_, &w, &h, &picture)) return -1;
    for (int y = 0; y < bar; ++y)
      for (int x = 0; x < std::min(w, 120); ++x) {
        const COLORREF c =
            plGdi::ToColor(picture[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]);
        n += GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 96;
      }
    return n;
  };
  const int before = barInk();
  EXPECT_GT(before, 20);
  for (const SIZE size : {SIZE{420, 260}, SIZE{250, 150}}) {
    MoveWindow(top_, 0, 0, size.cx, size.cy, TRUE);
    UpdateWindow(top_);
    EXPECT_EQ(barInk(), before) << size.cx << " x " << size.cy;
  }
}

// A submenu shows an arrow and opens beside its item when the mouse rests
// on it or it is clicked; its items send their commands. The keys walk the
// same menus: Down, Right into a submenu, Left out of it, Enter, Escape.
TEST_F(plUser32PaintTest, NestedMenusCascadeByMouseAndKeys) {
  constexpr UINT kLow = 201, kHigh = 202, kQuit = 203, kAbout = 204;
  plUser32::RegisterMenuResource(
      2, {plUser32::MenuItemTemplate{
              "&View",
              0,
              MF_POPUP,
              {{"&Graphique", 0, MF_POPUP, {{"Low", kLow, 0, {}}, {"High", kHigh, 0, {}}}}, {"&Quit", kQuit, 0, {}}}},
          plUser32::MenuItemTemplate{"&Help", 0, MF_POPUP, {{"About", kAbout, 0, {}}}}});
  ASSERT_TRUE(SetMenu(top_, LoadMenuA(kInstance, MAKEINTRESOURCEA(2))));
  const int bar = plUser32::MenuBarHeight(top_);
  constexpr int kRow = 19, kFirst = 2;  // item rows under the popup's edge
  auto open = [] { return plUser32::OpenMenuWindows(); };
  auto hover = [&](HWND popup, int row) {
    plUser32::MouseInPicture(popup, -1, false, 30, kFirst + row * kRow + kRow / 2);
    Pump();
  };
  auto click = [&](HWND popup, int row) {
    const int y = kFirst + row * kRow + kRow / 2;
    plUser32::MouseInPicture(popup, 0, true, 30, y);
    plUser32::MouseInPicture(popup, 0, false, 30, y);
    Pump();
  };
  auto key = [](UINT vk) {
    plUser32::InjectKey(vk, true);
    plUser32::InjectKey(vk, false);
    Pump();
  };

  plUser32::MouseInPicture(top_, 0, true, 8, bar / 2);
  ASSERT_EQ(open().size(), 1u);
  const HWND view = open()[0];
  // The arrow: ink at the right end of the submenu's row, none on the plain
  // item's row.
  RECT client{};
  GetClientRect(view, &client);
  const COLORREF text = GetSysColor(COLOR_MENUTEXT);
  EXPECT_GT(Count(view, RECT{client.right - 16, kFirst, client.right - 4, kFirst + kRow}, text), 4);
  EXPECT_EQ(Count(view, RECT{client.right - 16, kFirst + kRow, client.right - 4, kFirst + 2 * kRow}, text), 0);

  // Hovering the submenu's item opens it beside the item; hovering "Quit"
  // closes it again.
  hover(view, 0);
  ASSERT_EQ(open().size(), 2u);
  RECT outer{}, inner{};
  GetWindowRect(view, &outer);
  GetWindowRect(open()[1], &inner);
  EXPECT_GE(inner.left, outer.right - 4);
  EXPECT_EQ(inner.top, outer.top + kFirst);
  EXPECT_TRUE(IsWindowVisible(open()[1]));
  hover(view, 1);
  EXPECT_EQ(open().size(), 1u);
  // A click on it opens it too and closes nothing; its item sends its command.
  click(view, 0);
  ASSERT_EQ(open().size(), 2u);
  EXPECT_TRUE(g_commands.empty());
  click(open()[1], 1);
  EXPECT_TRUE(open().empty());
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(LOWORD(g_commands[0].wParam), kHigh);

  // By keys: Down highlights "Graphique", Right opens it on "Low", Left
  // closes it, Right and Enter choose "Low"; Escape closes one level at a
  // time; Right on a plain item moves to the bar's next menu.
  g_commands.clear();
  plUser32::MouseInPicture(top_, 0, true, 8, bar / 2);
  key(VK_DOWN);
  key(VK_RIGHT);
  EXPECT_EQ(open().size(), 2u);
  key(VK_LEFT);
  EXPECT_EQ(open().size(), 1u);
  key(VK_RIGHT);
  key(VK_RETURN);
  EXPECT_TRUE(open().empty());
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(LOWORD(g_commands[0].wParam), kLow);
  plUser32::MouseInPicture(top_, 0, true, 8, bar / 2);
  key(VK_DOWN);
  key(VK_RETURN);
  EXPECT_EQ(open().size(), 2u);
  key(VK_ESCAPE);
  EXPECT_EQ(open().size(), 1u);
  key(VK_DOWN);  // "Quit"
  key(VK_RIGHT);
  ASSERT_EQ(open().size(), 1u);
  EXPECT_NE(open()[0], view);  // "Help"
  key(VK_RETURN);
  ASSERT_EQ(g_commands.size(), 2u);
  EXPECT_EQ(LOWORD(g_commands[1].wParam), kAbout);
  // Keys go to the program again once the menus are closed.
  plUser32::MouseInPicture(top_, 0, true, 8, bar / 2);
  key(VK_ESCAPE);
  EXPECT_TRUE(open().empty());
  EXPECT_FALSE(plUser32::MenuKey(VK_DOWN));
}

}  // namespace

// A pane with its own scroll bars: what the bars tell it, and its sizes.
std::vector<std::pair<WORD, WORD>> g_scrolls;  // (code, position)
std::vector<int> g_paneWidths;

LRESULT PaneProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_VSCROLL || msg == WM_HSCROLL) g_scrolls.emplace_back(LOWORD(wParam), HIWORD(wParam));
  if (msg == WM_SIZE) g_paneWidths.push_back(LOWORD(lParam));
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class plUser32ScrollBarTest : public plUser32PaintTest {
 protected:
  // A 120 x 100 pane at (10, 10) with a vertical bar: x 114..129 of the
  // picture, arrows of 16 pixels, a track of 68 between them.
  void SetUp() override {
    plUser32PaintTest::SetUp();
    g_scrolls.clear();
    g_paneWidths.clear();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PaneProc;
    wc.hInstance = kInstance;
    wc.lpszClassName = "ScrollTestPane";
    ASSERT_TRUE(RegisterClassExA(&wc));
    pane_ = Child("ScrollTestPane", "", WS_VSCROLL, 10, 10, 120, 100);
    ASSERT_NE(pane_, nullptr);
  }
  void SetBar(int min, int max, UINT page, int pos, UINT extra = 0) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS | extra, min, max, page, pos, 0};
    SetScrollInfo(pane_, SB_VERT, &info, TRUE);
  }
  // The thumb's rows along the bar's middle column, in bar coordinates:
  // the pixels between the arrows that are not the track's colour.
  std::pair<int, int> ThumbRows() {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    EXPECT_TRUE(plUser32::GetWindowPicture(top_, &width, &height, &pixels));
    const std::uint32_t track = plGdi::ToPixel(GetSysColor(COLOR_SCROLLBAR));
    int first = -1, last = -1;
    for (int y = kArrow; y < 100 - kArrow; ++y) {
      if (pixels[static_cast<size_t>(10 + y) * static_cast<size_t>(width) + kBarX + 8] != track) {
        if (first < 0) first = y;
        last = y;
      }
    }
    return {first, last + 1};
  }
  static constexpr int kBarX = 114, kArrow = 16, kTrack = 68;
  HWND pane_ = nullptr;
};

TEST_F(plUser32ScrollBarTest, TheThumbShowsRangePageAndPosition) {
  RECT rc{};
  GetClientRect(pane_, &rc);
  EXPECT_EQ(rc.right, 120 - 16);  // the bar takes its room beside the client area
  struct Case {
    int max;
    UINT page;
    int pos;
    int start, end;  // the thumb, worked out by hand from the track of 68
  };
  const Case cases[] = {
      {99, 20, 0, 16, 16 + 13},        // 68 * 20 / 100 = 13 pixels, at the top
      {99, 20, 40, 16 + 27, 16 + 40},  // (68 - 13) * 40 / 80 = 27 down
      {99, 20, 80, 84 - 13, 84},       // the last position touches the lower arrow
      {99, 20, 500, 84 - 13, 84},      // a position past the end is the last one
      {999, 1, 0, 16, 16 + 8},         // a tiny page still gets a thumb of 8
      {10, 0, 5, 16 + 26, 16 + 42},    // no page: a square thumb, (68 - 16) * 5 / 10
  };
  for (const Case& c : cases) {
    SetBar(0, c.max, c.page, c.pos);
    EXPECT_EQ(ThumbRows(), std::make_pair(c.start, c.end)) << c.max << " " << c.page << " " << c.pos;
  }
  EXPECT_EQ(GetScrollPos(pane_, SB_VERT), 5);
}

TEST_F(plUser32ScrollBarTest, ANothingToScrollRangeHidesOrDisablesTheBar) {
  SetBar(0, 99, 20, 40);
  SetBar(0, 9, 20, 0);  // everything fits: the bar goes and the client area grows
  EXPECT_FALSE(GetWindowLongA(pane_, GWL_STYLE) & WS_VSCROLL);
  RECT rc{};
  GetClientRect(pane_, &rc);
  EXPECT_EQ(rc.right, 120);
  ASSERT_FALSE(g_paneWidths.empty());
  EXPECT_EQ(g_paneWidths.back(), 120);
  EXPECT_EQ(plUser32::ReadWindowPixel(pane_, 119, 50), GetSysColor(COLOR_WINDOW));
  SetBar(0, 9, 20, 0, SIF_DISABLENOSCROLL);  // shown, but without a thumb
  EXPECT_TRUE(GetWindowLongA(pane_, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(g_paneWidths.back(), 104);
  EXPECT_EQ(ThumbRows().first, -1);
  Click(kBarX + 8, 10 + 50);  // a disabled bar does nothing
  EXPECT_TRUE(g_scrolls.empty());
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(pane_, SB_VERT, &info));
  EXPECT_EQ(info.nMax, 9);
  EXPECT_EQ(info.nPage, 10u);  // a page larger than the range is cut to it
}

TEST_F(plUser32ScrollBarTest, ClicksAndDragsTellTheWindowWhatTheUserAsks) {
  SetBar(0, 99, 20, 40);  // the thumb on rows 43..55 of the bar
  using Scroll = std::pair<WORD, WORD>;
  Click(kBarX + 8, 10 + 5);   // the upper arrow
  Click(kBarX + 8, 10 + 95);  // the lower arrow
  Click(kBarX + 8, 10 + 30);  // the track above the thumb
  Click(kBarX + 8, 10 + 70);  // the track below it
  const std::vector<Scroll> clicks{{SB_LINEUP, 0}, {SB_ENDSCROLL, 0}, {SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0},
                                   {SB_PAGEUP, 0}, {SB_ENDSCROLL, 0}, {SB_PAGEDOWN, 0}, {SB_ENDSCROLL, 0}};
  EXPECT_EQ(g_scrolls, clicks);
  // The window moves on as each code asks.
  EXPECT_EQ(plUser32::ScrollRequestPosition(pane_, SB_VERT, SB_LINEDOWN), 41);
  EXPECT_EQ(plUser32::ScrollRequestPosition(pane_, SB_VERT, SB_PAGEUP), 20);
  EXPECT_EQ(plUser32::ScrollRequestPosition(pane_, SB_VERT, SB_PAGEDOWN), 60);
  EXPECT_EQ(plUser32::ScrollRequestPosition(pane_, SB_VERT, SB_BOTTOM), 80);

  // The thumb is grabbed 4 pixels into it and dragged 11 pixels down, past
  // the window (the drag holds the mouse), then released.
  g_scrolls.clear();
  plUser32::MouseInPicture(top_, 0, true, kBarX + 8, 10 + 43 + 4);
  plUser32::MouseInPicture(top_, -1, false, kBarX + 40, 10 + 43 + 4 + 11);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0, 0};
  GetScrollInfo(pane_, SB_VERT, &info);
  const int dragged =
      (27 + 11) * 80 / 55 + ((27 + 11) * 80 % 55 * 2 >= 55 ? 1 : 0);  // 55 pixels of travel for 80 steps
  EXPECT_EQ(info.nTrackPos, dragged);
  EXPECT_EQ(info.nPos, 40);                                        // the window decides where it goes
  plUser32::MouseInPicture(top_, -1, false, kBarX + 8, 10 + 400);  // far below: the last position
  plUser32::MouseInPicture(top_, 0, false, kBarX + 8, 10 + 400);
  const std::vector<Scroll> drag{{SB_THUMBTRACK, 40},
                                 {SB_THUMBTRACK, static_cast<WORD>(dragged)},
                                 {SB_THUMBTRACK, 80},
                                 {SB_THUMBPOSITION, 80},
                                 {SB_ENDSCROLL, 0}};
  EXPECT_EQ(g_scrolls, drag);
  EXPECT_EQ(plUser32::ScrollBarDragWindow(), nullptr);
}

TEST_F(plUser32ScrollBarTest, ListsScrollTheirRowsWithTheBar) {
  // A list box of 7 rows (13 pixels each) with 30 entries, and one that fits.
  HWND list = Child(WC_LISTBOXA, "", WS_VSCROLL, 140, 10, 100, 91, 2);
  HWND small = Child(WC_LISTBOXA, "", WS_VSCROLL, 140, 110, 100, 40, 3);
  for (int i = 0; i < 30; ++i) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(i).c_str()));
  SendMessageA(small, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alone"));
  EXPECT_FALSE(GetWindowLongA(small, GWL_STYLE) & WS_VSCROLL);
  ASSERT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(list, SB_VERT, &info);
  EXPECT_EQ(info.nMax, 29);
  EXPECT_EQ(info.nPage, 7u);
  // Three clicks on the lower arrow, then a click on the first row shown.
  for (int i = 0; i < 3; ++i) Click(140 + 100 - 8, 10 + 91 - 4);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 3);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 3);
  Click(140 + 20, 10 + 6);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(plUser32::ReadWindowPixel(list, 80, 6), GetSysColor(COLOR_HIGHLIGHT));
  // The selection set by the program scrolls into view; the wheel scrolls.
  SendMessageA(list, LB_SETCURSEL, 29, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 23);
  SetFocus(list);
  plUser32::InjectMouseWheel(WHEEL_DELTA);
  Pump();
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 20);

  // A list view of 20 rows in room for 5: dragging the thumb to the end
  // shows the last rows under the header.
  DestroyWindow(pane_);
  HWND view =
      Child(WC_LISTVIEWA, "", LVS_REPORT, 10, 10, 120, plUser32::kListHeaderHeight + 5 * plUser32::kListRowHeight, 4);
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 100;
  column.pszText = const_cast<LPSTR>("Name");
  SendMessageA(view, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  for (int i = 0; i < 20; ++i) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<LPSTR>("row");
    SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  ASSERT_TRUE(GetWindowLongA(view, GWL_STYLE) & WS_VSCROLL);
  const int barX = 10 + 120 - 8, barTop = 10 + 16;
  plUser32::MouseInPicture(top_, 0, true, barX, barTop + 2);
  plUser32::MouseInPicture(top_, -1, false, barX, barTop + 500);
  plUser32::MouseInPicture(top_, 0, false, barX, barTop + 500);
  Pump();
  EXPECT_EQ(GetScrollPos(view, SB_VERT), 15);
  RECT row{};
  SendMessageA(view, LVM_GETITEMRECT, 15, reinterpret_cast<LPARAM>(&row));
  EXPECT_EQ(row.top, plUser32::kListHeaderHeight);
  Click(10 + 20, 10 + plUser32::kListHeaderHeight + 4);
  EXPECT_EQ(SendMessageA(view, LVM_GETSELECTIONMARK, 0, 0), 15);
  // The header stays on top of the scrolled rows.
  EXPECT_EQ(plUser32::ReadWindowPixel(view, 0, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(plUser32ScrollBarTest, TreesAndRichEditsScrollALineAtTheLowerArrow) {
  DestroyWindow(pane_);
  HWND tree = Child(WC_TREEVIEWA, "", 0, 10, 10, 120, 80, 2);
  for (int i = 0; i < 12; ++i) AddTreeItem(tree, TVI_ROOT, "item");
  HWND rich = Child(RICHEDIT_CLASSA, "", WS_VSCROLL | WS_HSCROLL, 150, 10, 120, 80, 3);
  SetWindowTextA(rich, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
  EXPECT_FALSE(GetWindowLongA(rich, GWL_STYLE) & WS_HSCROLL);  // lines are not scrolled sideways
  for (HWND w : {tree, rich}) {
    ASSERT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
    RECT r{};
    GetWindowRect(w, &r);
    Click(r.right - 8, r.bottom - 4);
    Click(r.right - 8, r.bottom - 4);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 2);
  }
  EXPECT_EQ(SendMessageA(rich, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
  // The tree's first row shown is now its third item: a click there selects it.
  Click(10 + 30, 10 + 4);
  const auto caret = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
  auto third = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
  for (int i = 0; i < 2; ++i) third = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, third);
  EXPECT_EQ(caret, third);
}

// The file dialog in a folder of the test's own: two INI files (one named
// with a '\'), a text file and a sub-folder with one more INI file.
class plUser32FileDialogTest : public plUser32PaintTest {
 protected:
  void SetUp() override {
    plUser32PaintTest::SetUp();
    root_ = std::filesystem::temp_directory_path() / ("wendrel_filedialog_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "maps");
    for (const char* name : {"a.ini", "b.txt", "maps/m.ini", "x\\y.ini"}) std::ofstream(root_ / name) << "x";
    plUser32::ClearFileDialogHistory();
    plWin32::ClearMessageBoxAnswers();
    plWin32::ClearMessageBoxHistory();
  }
  void TearDown() override {
    std::filesystem::remove_all(root_);
    plUser32PaintTest::TearDown();
  }
  static std::vector<std::string> Entries(HWND dialog) {
    HWND list = GetDlgItem(dialog, lst1);
    std::vector<std::string> out;
    for (LRESULT i = 0, n = SendMessageA(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
      char text[MAX_PATH] = {};
      SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // The user clicks (or double-clicks) a control of the dialog at a point of
  // its client area; what the clicks post is delivered before the next step.
  static void ClickIn(HWND dialog, HWND control, int x, int y, bool twice = false) {
    RECT r{};
    GetWindowRect(control, &r);
    const POINT origin = plUser32::PictureOrigin(dialog);
    RECT client{};
    GetClientRect(control, &client);
    const int px = r.left - origin.x + x, py = r.top - origin.y + y;
    plUser32::MouseInPicture(dialog, 0, true, px, py);
    plUser32::MouseInPicture(dialog, 0, false, px, py);
    if (twice) {
      plUser32::MouseInPicture(dialog, 0, true, px, py, true);
      plUser32::MouseInPicture(dialog, 0, false, px, py);
    }
    Pump();
  }
  static void Type(HWND field, const std::string& text) {
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 0, -1);
    for (char c : text) SendMessageA(field, WM_CHAR, static_cast<unsigned char>(c), 0);
  }
  OPENFILENAMEA Request(char* file, DWORD size, DWORD flags) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = top_;
    ofn.lpstrFilter = "INI files\0*.ini\0All files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = size;
    folder_ = root_.string();
    ofn.lpstrInitialDir = folder_.c_str();
    ofn.Flags = flags;
    return ofn;
  }
  std::filesystem::path root_;
  std::string folder_;
};

TEST_F(plUser32FileDialogTest, TheUserBrowsesIntoAFolderAndPicksAFile) {
  std::vector<std::string> first, inside;
  g_onApp = [&] {
    HWND dialog = LastTopWindow(top_);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(IsWindowEnabled(top_));
    first = Entries(dialog);
    // A double-click on the folder's row (the second, 13 pixels each) enters it.
    ClickIn(dialog, GetDlgItem(dialog, lst1), 20, 13 + 6, true);
    inside = Entries(dialog);
    ClickIn(dialog, GetDlgItem(dialog, lst1), 20, 13 + 6);  // selects "m.ini"
    ClickIn(dialog, GetDlgItem(dialog, IDOK), 10, 10);
  };
  PostMessageA(top_, kPoke, 0, 0);
  char file[MAX_PATH] = {};
  OPENFILENAMEA ofn = Request(file, sizeof(file), OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
  ASSERT_TRUE(plUser32::ShowFileDialog(&ofn, false));
  // The filter keeps the INI files; the name holding a '\' is not offered.
  EXPECT_EQ(first, (std::vector<std::string>{"[..]", "[maps]", "a.ini"}));
  EXPECT_EQ(inside, (std::vector<std::string>{"[..]", "m.ini"}));
  EXPECT_EQ(std::string(file), folder_ + "\\maps\\m.ini");
  EXPECT_EQ(std::string(file + ofn.nFileOffset), "m.ini");
  EXPECT_TRUE(IsWindowEnabled(top_));
  ASSERT_EQ(plUser32::FileDialogHistory().size(), 1u);
  EXPECT_TRUE(plUser32::FileDialogHistory().back().accepted);
}

TEST_F(plUser32FileDialogTest, TypedNamesPassTheCallersConditionsOrTheDialogStays) {
  // Open: a pattern filters the list, a missing file is refused with a
  // warning, ".." goes up, and a path typed from there is taken.
  struct Step {
    std::string typed;
    std::vector<std::string> entries;  // the list after OK
  };
  const std::vector<Step> steps{
      {"*.txt", {"[..]", "[maps]", "b.txt"}},
      {"c.ini", {"[..]", "[maps]", "b.txt"}},
  };
  const std::string parent = root_.parent_path().string(), name = root_.filename().string();
  std::vector<std::vector<std::string>> seen;
  std::vector<bool> stayed;
  std::string folderAbove;
  g_onApp = [&] {
    HWND dialog = LastTopWindow(top_);
    ASSERT_NE(dialog, nullptr);
    for (const Step& step : steps) {
      Type(GetDlgItem(dialog, edt1), step.typed);
      ClickIn(dialog, GetDlgItem(dialog, IDOK), 10, 10);
      seen.push_back(Entries(dialog));
      stayed.push_back(IsWindowVisible(dialog) != FALSE);
    }
    Type(GetDlgItem(dialog, edt1), "..");
    ClickIn(dialog, GetDlgItem(dialog, IDOK), 10, 10);
    char folder[MAX_PATH] = {};
    GetWindowTextA(GetDlgItem(dialog, stc1), folder, sizeof(folder));
    folderAbove = folder;
    // Enter in the name field presses the default button.
    Type(GetDlgItem(dialog, edt1), name + "\\maps\\..\\.\\maps\\m.ini");
    plUser32::InjectKey(VK_RETURN, true);
    plUser32::InjectKey(VK_RETURN, false);
  };
  PostMessageA(top_, kPoke, 0, 0);
  char file[MAX_PATH] = {};
  OPENFILENAMEA ofn = Request(file, sizeof(file), OFN_FILEMUSTEXIST);
  ASSERT_TRUE(plUser32::ShowFileDialog(&ofn, false));
  ASSERT_EQ(seen.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(seen[i], steps[i].entries) << steps[i].typed;
  EXPECT_EQ(stayed, (std::vector<bool>{true, true}));
  EXPECT_EQ(folderAbove, parent);
  EXPECT_EQ(std::string(file), parent + "\\" + name + "\\maps\\m.ini");
  ASSERT_EQ(plWin32::MessageBoxHistory().size(), 1u);  // "c.ini" was not found
  EXPECT_NE(plWin32::MessageBoxHistory()[0].text.find("c.ini"), std::string::npos);

  // Save: the default extension is added, replacing a file is asked first
  // (no: the dialog stays, then Escape cancels); too small a buffer is an
  // error.
  plWin32::PushMessageBoxAnswer(IDNO);
  bool stayedAfterNo = false;
  g_onApp = [&] {
    HWND dialog = LastTopWindow(top_);
    ASSERT_NE(dialog, nullptr);
    Type(GetDlgItem(dialog, edt1), "a");
    ClickIn(dialog, GetDlgItem(dialog, IDOK), 10, 10);
    stayedAfterNo = IsWindowVisible(dialog) != FALSE;
    plUser32::InjectKey(VK_ESCAPE, true);
    plUser32::InjectKey(VK_ESCAPE, false);
  };
  PostMessageA(top_, kPoke, 0, 0);
  file[0] = 0;
  ofn = Request(file, sizeof(file), OFN_OVERWRITEPROMPT);
  ofn.lpstrDefExt = "ini";
  EXPECT_FALSE(plUser32::ShowFileDialog(&ofn, true));
  EXPECT_TRUE(stayedAfterNo);
  ASSERT_EQ(plWin32::MessageBoxHistory().size(), 2u);
  EXPECT_NE(plWin32::MessageBoxHistory()[1].text.find("a.ini already exists"), std::string::npos);

  g_onApp = [&] {
    HWND dialog = LastTopWindow(top_);
    ASSERT_NE(dialog, nullptr);
    Type(GetDlgItem(dialog, edt1), "new");
    ClickIn(dialog, GetDlgItem(dialog, IDOK), 10, 10);
  };
  PostMessageA(top_, kPoke, 0, 0);
  char small[8] = {};
  ofn = Request(small, sizeof(small), OFN_OVERWRITEPROMPT);
  ofn.lpstrDefExt = "ini";
  EXPECT_FALSE(plUser32::ShowFileDialog(&ofn, true));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(plUser32::FileDialogHistory().back().result, "");
}

namespace {

// The line height of the fields' font, as a DC of the window measures it.
int FontLineHeight(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(hwnd, dc);
  return tm.tmHeight;
}

// The text lines of a field that hold ink: which row bands (of `lineHeight`
// from y = 1) have pixels other than the background left of the bar.
std::vector<int> InkedBands(HWND hwnd, int lineHeight, int bands) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  std::vector<int> inked;
  for (int band = 0; band < bands; ++band) {
    bool ink = false;
    for (int y = 1 + band * lineHeight; y < 1 + (band + 1) * lineHeight && y < rc.bottom && !ink; ++y) {
      for (int x = 0; x < rc.right && !ink; ++x)
        ink = plUser32::ReadWindowPixel(hwnd, x, y) != GetSysColor(COLOR_WINDOW);
    }
    if (ink) inked.push_back(band);
  }
  return inked;
}

// The thumb's rows along the middle column of a window's vertical bar, in
// bar coordinates (first, end), or (-1, 0) without a thumb.
std::pair<int, int> VerticalThumbOf(HWND top, HWND hwnd) {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  EXPECT_TRUE(plUser32::GetWindowPicture(top, &width, &height, &pixels));
  RECT r{};
  GetWindowRect(hwnd, &r);
  const int barHeight = r.bottom - r.top - ((GetWindowLongA(hwnd, GWL_STYLE) & WS_HSCROLL) ? 16 : 0);
  const std::uint32_t track = plGdi::ToPixel(GetSysColor(COLOR_SCROLLBAR));
  int first = -1, last = -1;
  for (int y = 16; y < barHeight - 16; ++y) {
    const size_t at = static_cast<size_t>(r.top + y) * static_cast<size_t>(width) + static_cast<size_t>(r.right - 8);
    if (pixels[at] != track) {
      if (first < 0) first = y;
      last = y;
    }
  }
  return {first, last + 1};
}

// The thumb worked out from the bar's geometry: arrows of 16, a thumb of at
// least 8 pixels in proportion to the page.
std::pair<int, int> ExpectedThumb(int barHeight, int lines, int page, int pos) {
  const int track = barHeight - 32;
  const int thumb = std::max(8, track * page / lines);
  const int start = 16 + (track - thumb) * pos / (lines - page);
  return {start, start + thumb};
}

}  // namespace

// Ten lines in a field of four: only line 7 holds text, so the inked row
// band shows which line is first; the bar's thumb follows.
TEST_F(plUser32ScrollBarTest, MultiLineEditsScrollTheirLinesAndKeepTheCaretInView) {
  if (!HaveFont()) GTEST_SKIP() << "no DejaVu font";
  DestroyWindow(pane_);
  HWND probe = Child(WC_EDITA, "", 0, 0, 0, 10, 10, 9);
  const int lh = FontLineHeight(probe);
  DestroyWindow(probe);
  const int height = 4 * lh + 1;
  HWND edit = Child(WC_EDITA, "", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 10, 10, 120, height, 2);
  ASSERT_NE(edit, nullptr);
  SetWindowTextA(edit, "\r\n\r\n\r\n\r\n\r\n\r\n\r\nXXXX\r\n\r\n");
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &info));
  EXPECT_EQ(info.nMax, 9);
  EXPECT_EQ(info.nPage, 4u);
  EXPECT_EQ(InkedBands(edit, lh, 4), std::vector<int>{});  // line 7 is below the field

  // The program scrolls: by lines, then the caret into view.
  EXPECT_TRUE(SendMessageA(edit, EM_LINESCROLL, 0, 5));
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 5);
  EXPECT_EQ(InkedBands(edit, lh, 4), std::vector<int>{2});
  EXPECT_EQ(VerticalThumbOf(top_, edit), ExpectedThumb(height, 10, 4, 5));
  SendMessageA(edit, EM_LINESCROLL, 0, 100);  // no further than the last page
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 6);
  SendMessageA(edit, EM_SETSEL, 0, 0);
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 6);  // a selection alone does not scroll
  SendMessageA(edit, EM_SCROLLCARET, 0, 0);
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  EXPECT_EQ(VerticalThumbOf(top_, edit), ExpectedThumb(height, 10, 4, 0));

  // The user moves the caret down past the field's foot, then types a line.
  SetFocus(edit);
  for (int i = 0; i < 5; ++i) {
    plUser32::InjectKey(VK_DOWN, true);
    plUser32::InjectKey(VK_DOWN, false);
  }
  Pump();
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 2);  // the caret on line 5, the field's last
  EXPECT_EQ(InkedBands(edit, lh, 4), std::vector<int>{3});         // nothing but the caret
  SendMessageA(edit, WM_CHAR, VK_RETURN, 0);
  SendMessageA(edit, WM_CHAR, 'W', 0);
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 3);  // line 6 now holds the caret
  EXPECT_EQ(InkedBands(edit, lh, 4), (std::vector<int>{3}));       // the typed W on the last band
  DWORD start = 0, end = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 5u * 2 + 2 + 1);
  GetScrollInfo(edit, SB_VERT, &info);
  EXPECT_EQ(info.nMax, 10);  // the bar counts the new line

  // The wheel and the bar's lower arrow scroll; a click on the first band
  // puts the caret on the first line shown.
  plUser32::InjectMouseWheel(-WHEEL_DELTA);
  Pump();
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 6);  // three lines, down to the last page
  Click(10 + 120 - 8, 10 + 5);                                     // the upper arrow
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 5);
  EXPECT_EQ(InkedBands(edit, lh, 4), (std::vector<int>{1, 3}));  // W and the caret on line 6, XXXX on line 8
  Click(10 + 3, 10 + 1 + lh / 2);
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 5u * 2);  // the start of line 5
  // Backspace takes a line break whole.
  SendMessageA(edit, WM_CHAR, VK_BACK, 0);
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 4u * 2);
  GetScrollInfo(edit, SB_VERT, &info);
  EXPECT_EQ(info.nMax, 9);
}

// A single-line field that scrolls sideways keeps the typed caret in view
// and goes back with Home; one without ES_AUTOHSCROLL stays put.
TEST_F(plUser32ScrollBarTest, EditFieldsScrollSidewaysToTheCaret) {
  if (!HaveFont()) GTEST_SKIP() << "no DejaVu font";
  DestroyWindow(pane_);
  HWND edit = Child(WC_EDITA, "", ES_AUTOHSCROLL, 10, 10, 60, 20, 2);
  SetFocus(edit);
  for (int i = 0; i < 30; ++i) SendMessageA(edit, WM_CHAR, 'm', 0);
  EXPECT_GT(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // The caret, a full-height column of the text colour, stays inside the field.
  auto caretColumn = [&] {
    for (int x = 0; x < 60; ++x) {
      bool column = true;
      for (int y = 5; y < 15 && column; ++y)
        column = plUser32::ReadWindowPixel(edit, x, y) == GetSysColor(COLOR_WINDOWTEXT);
      if (column) return x;
    }
    return -1;
  };
  EXPECT_GE(caretColumn(), 50);
  plUser32::InjectKey(VK_HOME, true);
  Pump();
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  EXPECT_EQ(caretColumn(), 2);
  EXPECT_FALSE(SendMessageA(edit, EM_LINESCROLL, 3, 0));  // single-line fields do not take it
  // A read-only field scrolls but takes no typing.
  SetWindowLongA(edit, GWL_STYLE, GetWindowLongA(edit, GWL_STYLE) | ES_READONLY);
  SendMessageA(edit, WM_CHAR, 'x', 0);
  SendMessageA(edit, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(GetWindowTextLengthA(edit), 30);

  HWND fixed = Child(WC_EDITA, "", 0, 10, 40, 60, 20, 3);
  SetFocus(fixed);
  for (int i = 0; i < 30; ++i) SendMessageA(fixed, WM_CHAR, 'm', 0);
  EXPECT_EQ(SendMessageA(fixed, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

// A held arrow repeats after a first pause, then on every tick, only while
// the mouse stays on it; the release ends it. Time is the test's own.
TEST_F(plUser32ScrollBarTest, HeldArrowsAndTrackRepeatUntilReleased) {
  FakeTimeSource clock;
  SetBar(0, 99, 20, 40);
  using Scroll = std::pair<WORD, WORD>;
  auto after = [&](DWORD ms) {
    clock.Advance(ms, 1);
    Pump();
    const auto seen = g_scrolls;
    g_scrolls.clear();
    return seen;
  };
  const std::vector<Scroll> none, down{{SB_LINEDOWN, 0}};
  plUser32::MouseInPicture(top_, 0, true, kBarX + 8, 10 + 95);  // held on the lower arrow
  EXPECT_EQ(after(0), down);
  EXPECT_EQ(after(399), none);  // the first pause
  EXPECT_EQ(after(1), down);
  EXPECT_EQ(after(50), down);
  EXPECT_EQ(after(50), down);
  plUser32::MouseInPicture(top_, -1, false, kBarX + 8, 10 + 50);  // off the arrow: it waits
  EXPECT_EQ(after(50), none);
  plUser32::MouseInPicture(top_, -1, false, kBarX + 8, 10 + 90);  // back on it
  EXPECT_EQ(after(50), down);
  plUser32::MouseInPicture(top_, 0, false, 200, 150);  // released away from the bar
  EXPECT_EQ(after(0), (std::vector<Scroll>{{SB_ENDSCROLL, 0}}));
  EXPECT_EQ(after(1000), none);
  EXPECT_EQ(plUser32::LiveTimerCount(), 0);

  // A list of 30 rows in room for 7: the track held near its foot pages
  // down until the thumb reaches the mouse. The track is 91 - 32 = 59
  // pixels, the thumb 59 * 7 / 30 = 13, starting 16 + 46 * top / 23 down:
  // 30 at 7, 44 at 14, 58 at 21, which covers the press at 70.
  DestroyWindow(pane_);
  HWND list = Child(WC_LISTBOXA, "", WS_VSCROLL, 140, 10, 100, 91, 2);
  for (int i = 0; i < 30; ++i) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("row"));
  plUser32::MouseInPicture(top_, 0, true, 140 + 100 - 8, 10 + 70);
  Pump();
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 7);
  for (int i = 0; i < 10; ++i) after(i == 0 ? 400 : 50);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 21);
  plUser32::MouseInPicture(top_, 0, false, 140 + 100 - 8, 10 + 70);
  Pump();
  EXPECT_EQ(plUser32::ScrollBarMouseOwner(), nullptr);
}

// A combo box whose open list shows 5 of its 12 entries: the list is a
// top-level pop-up over its siblings, hanging below the field; the selection
// is scrolled into view, the list's own bar shows where, and the wheel, the
// bar's arrow and a click on a row work on the list; a press elsewhere
// closes it.
TEST_F(plUser32ScrollBarTest, ComboListsScrollToTheSelectionAndWithTheirBar) {
  DestroyWindow(pane_);
  // A field of 15 + 6 rows, then a framed list of 5 rows of 13: rows from
  // y = 22, the bar at x 83..98 from y 22 to 87.
  HWND combo = Child(WC_COMBOBOXA, "", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 100, 21 + 2 + 5 * 13, 7);
  for (int i = 0; i < 12; ++i) {
    const std::string entry = "entry " + std::to_string(i);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  // A sibling made after the combo box, under its list.
  HWND sibling = Child(WC_STATICA, "under", 0, 10, 50, 100, 40, 8);
  SendMessageA(combo, CB_SETCURSEL, 9, 0);
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  HWND list = LastTopWindow(top_);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(GetWindowLongA(list, GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(GetWindowLongA(list, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT shown{}, field{};
  GetWindowRect(list, &shown);
  GetWindowRect(combo, &field);
  EXPECT_EQ(shown.left, field.left);
  EXPECT_EQ(shown.top, field.top + 21);
  EXPECT_EQ(shown.bottom, field.bottom);
  InvalidateRect(sibling, nullptr, TRUE);
  UpdateWindow(sibling);
  // The list's pixels, in the combo box's client coordinates.
  auto pixel = [&](int x, int y) { return plUser32::ReadWindowPixel(list, x, y - 21); };
  auto highlightedRow = [&] {
    for (int row = 0; row < 5; ++row) {
      if (pixel(60, 22 + row * 13 + 6) == GetSysColor(COLOR_HIGHLIGHT)) return row;
    }
    return -1;
  };
  auto thumb = [&] {
    const COLORREF track = GetSysColor(COLOR_SCROLLBAR);
    int first = -1, last = -1;
    for (int y = 22 + 16; y < 87 - 16; ++y) {
      if (pixel(91, y) != track) {
        if (first < 0) first = y - 22;
        last = y - 22;
      }
    }
    return std::make_pair(first, last + 1);
  };
  EXPECT_EQ(highlightedRow(), 4);  // entry 9 is the last row shown: rows 5..9
  // A track of 65 - 32 = 33, a thumb of 33 * 5 / 12 = 13, (33 - 13) * top / 7 down.
  EXPECT_EQ(thumb(), std::make_pair(16 + 20 * 5 / 7, 16 + 20 * 5 / 7 + 13));
  SetFocus(combo);
  plUser32::InjectMouseWheel(-WHEEL_DELTA);  // three rows down, as far as 7
  Pump();
  EXPECT_EQ(highlightedRow(), 2);
  EXPECT_EQ(thumb(), std::make_pair(16 + 20, 16 + 20 + 13));
  Click(10 + 91, 10 + 22 + 4);  // the bar's upper arrow: top 6
  EXPECT_EQ(highlightedRow(), 3);
  g_commands.clear();
  Click(10 + 30, 10 + 22 + 6);  // the first row shown: entry 6 is chosen and the list closes
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 6);
  EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(HIWORD(g_commands[0].wParam), CBN_SELCHANGE);
  EXPECT_FALSE(IsWindow(list));
  Click(10 + 30, 10 + 8);  // the field opens the list again, entry 6 on top
  EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  list = LastTopWindow(top_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(highlightedRow(), 0);
  // The thumb (at 16 + 20 * 6 / 7 = 33) dragged far down shows the last rows.
  plUser32::MouseInPicture(top_, 0, true, 10 + 91, 10 + 22 + 33 + 2);
  Pump();
  plUser32::MouseInPicture(top_, -1, false, 10 + 91, 10 + 180);
  Pump();
  plUser32::MouseInPicture(top_, 0, false, 10 + 91, 10 + 180);
  Pump();
  EXPECT_EQ(thumb(), std::make_pair(16 + 20, 16 + 20 + 13));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 6);  // dragging chooses nothing
  // The open list holds the mouse; a press beside it closes it and chooses
  // nothing.
  EXPECT_EQ(GetCapture(), combo);
  Click(200, 150);
  EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 6);
}

namespace {

// The pixels of a window's client rows [top, bottom) and columns [left,
// right), as painted.
std::vector<COLORREF> Pixels(HWND hwnd, int left, int right, int top, int bottom) {
  std::vector<COLORREF> out;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) out.push_back(plUser32::ReadWindowPixel(hwnd, x, y));
  }
  return out;
}

}  // namespace

// Columns wider than a list view, and a rich edit line longer than the
// window, bring the horizontal bar; scrolled by k pixels, the picture is
// the unscrolled one moved k to the left.
TEST_F(plUser32ScrollBarTest, WideListsAndLongLinesScrollSideways) {
  if (!HaveFont()) GTEST_SKIP() << "no DejaVu font";
  DestroyWindow(pane_);
  HWND view = Child(WC_LISTVIEWA, "", LVS_REPORT, 10, 10, 120, 100, 4);
  for (const char* title : {"Name", "Value"}) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 100;
    column.pszText = const_cast<LPSTR>(title);
    SendMessageA(view, LVM_INSERTCOLUMNA, title[0] == 'N' ? 0 : 1, reinterpret_cast<LPARAM>(&column));
  }
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<LPSTR>("row");
  SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  ASSERT_TRUE(GetWindowLongA(view, GWL_STYLE) & WS_HSCROLL);
  EXPECT_FALSE(GetWindowLongA(view, GWL_STYLE) & WS_VSCROLL);
  RECT rc{};
  GetClientRect(view, &rc);
  EXPECT_EQ(rc.bottom, 100 - 16);
  const std::vector<COLORREF> before = Pixels(view, 32, 120, 0, 40);
  Click(10 + 120 - 8, 10 + 100 - 8);  // the right arrow, twice: 16 pixels a step
  Click(10 + 120 - 8, 10 + 100 - 8);
  EXPECT_EQ(GetScrollPos(view, SB_HORZ), 32);
  EXPECT_EQ(Pixels(view, 0, 88, 0, 40), before);
  RECT row{};
  SendMessageA(view, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  EXPECT_EQ(row.left, -32);
  EXPECT_EQ(row.right, 200 - 32);
  SendMessageA(view, WM_HSCROLL, SB_RIGHT, 0);  // as far as the columns go
  EXPECT_EQ(GetScrollPos(view, SB_HORZ), 200 - 120);
  // Columns narrowed to fit take the bar away and the scroll back.
  SendMessageA(view, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(20, 0));
  EXPECT_FALSE(GetWindowLongA(view, GWL_STYLE) & WS_HSCROLL);
  SendMessageA(view, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
  EXPECT_EQ(row.left, 0);

  HWND rich = Child(RICHEDIT_CLASSA, "", WS_VSCROLL | WS_HSCROLL, 150, 10, 120, 80, 5);
  SetWindowTextA(rich, "short");
  EXPECT_FALSE(GetWindowLongA(rich, GWL_STYLE) & WS_HSCROLL);
  SetWindowTextA(rich, "short\nmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm");
  ASSERT_TRUE(GetWindowLongA(rich, GWL_STYLE) & WS_HSCROLL);
  HDC dc = GetDC(rich);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(rich, dc);
  const int step = tm.tmAveCharWidth;
  const std::vector<COLORREF> lines = Pixels(rich, step, 100, 0, 2 + 2 * tm.tmHeight);
  EXPECT_FALSE(GetWindowLongA(rich, GWL_STYLE) & WS_VSCROLL);  // two lines fit
  Click(150 + 120 - 8, 10 + 80 - 8);                           // the horizontal bar's right arrow
  EXPECT_EQ(GetScrollPos(rich, SB_HORZ), step);
  EXPECT_EQ(Pixels(rich, 0, 100 - step, 0, 2 + 2 * tm.tmHeight), lines);
  // Typing at the end of the long line keeps the caret in view: the last position.
  SendMessageA(rich, WM_HSCROLL, SB_LEFT, 0);
  SendMessageA(rich, EM_SETSEL, 100, 100);
  SetFocus(rich);
  SendMessageA(rich, WM_CHAR, 'm', 0);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(rich, SB_HORZ, &info);
  EXPECT_EQ(info.nPos, info.nMax - static_cast<int>(info.nPage) + 1);
}

// A top-level window with both bars: they take their room inside it, show
// in its picture beside and below the client area, and take clicks.
TEST_F(plUser32ScrollBarTest, TopLevelWindowsShowAndUseTheirBars) {
  HWND window = CreateWindowExA(0, "ScrollTestPane", "scrolled", WS_POPUP | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 400,
                                0, 120, 100, nullptr, nullptr, kInstance, nullptr);
  ASSERT_NE(window, nullptr);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 40, 0};
  SetScrollInfo(window, SB_VERT, &info, TRUE);
  SetScrollInfo(window, SB_HORZ, &info, TRUE);
  RECT rc{};
  GetClientRect(window, &rc);
  EXPECT_EQ(rc.right, 120 - 16);
  EXPECT_EQ(rc.bottom, 100 - 16);
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  ASSERT_TRUE(plUser32::GetWindowPicture(window, &width, &height, &pixels));
  ASSERT_EQ(width, 120);
  ASSERT_EQ(height, 100);
  // The vertical bar is 84 pixels long: a track of 52, a thumb of
  // 52 * 20 / 100 = 10 at 16 + 42 * 40 / 80 = 37. The horizontal one is
  // 104: a track of 72, a thumb of 14 at 16 + 58 * 40 / 80 = 45.
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 120 + static_cast<size_t>(x)]; };
  const std::uint32_t track = plGdi::ToPixel(GetSysColor(COLOR_SCROLLBAR));
  auto thumbAlong = [&](int length, bool vertical) {
    int first = -1, last = -1;
    for (int i = 16; i < length - 16; ++i) {
      if ((vertical ? at(104 + 8, i) : at(i, 84 + 8)) != track) {
        if (first < 0) first = i;
        last = i;
      }
    }
    return std::make_pair(first, last + 1);
  };
  EXPECT_EQ(thumbAlong(84, true), std::make_pair(37, 47));
  EXPECT_EQ(thumbAlong(104, false), std::make_pair(45, 59));
  EXPECT_EQ(at(110, 90), plGdi::ToPixel(GetSysColor(COLOR_BTNFACE)));  // the corner
  EXPECT_EQ(plUser32::WindowFromPicturePoint(window, 110, 50, nullptr), window);
  g_scrolls.clear();
  plUser32::MouseInPicture(window, 0, true, 104 + 8, 84 - 4);  // the lower arrow
  plUser32::MouseInPicture(window, 0, false, 104 + 8, 84 - 4);
  plUser32::MouseInPicture(window, 0, true, 4, 84 + 8);  // the left arrow
  plUser32::MouseInPicture(window, 0, false, 4, 84 + 8);
  const std::vector<std::pair<WORD, WORD>> clicks{
      {SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}, {SB_LINELEFT, 0}, {SB_ENDSCROLL, 0}};
  EXPECT_EQ(g_scrolls, clicks);
}
