/*
 * Drives dialogs and the tab, list view, edit and combo box controls by messages and simulated
 * input, then checks what they report. TestDialogProc and OwnerProc sit at the receiving end and
 * record what arrives in the globals, which SetUp clears before each test together with the
 * windows, dialog templates and queued dialog actions. Injected input waits in the message queue
 * until Pump dispatches it, while SendMessageA acts at once, so the records of injected input can
 * be checked only after pumping.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "User32/plComCtl32ListView.h"
#include "User32/plGdi32.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"

namespace {

constexpr UINT kDialogId = 500;
constexpr UINT kTabId = 1000;
constexpr UINT kButtonId = 1001;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(0x400000);

// Clicks fill in item and subItem; other notifications store -2 there. That keeps them apart from
// -1, which a click beyond the rows reports.
struct Notice {
  UINT code;
  int item;
  int subItem;
};

std::vector<UINT> g_dialogMessages;
LPARAM g_initParam = 0;
std::vector<Notice> g_notices;
std::vector<std::pair<WORD, WORD>> g_commands;  // id, code
bool g_refuseTabChange = false;

INT_PTR TestDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_dialogMessages.push_back(msg);
  switch (msg) {
    case WM_INITDIALOG:
      // For WM_INITDIALOG, lParam is the last argument given to CreateDialogParamA or
      // DialogBoxParamA.
      g_initParam = lParam;
      return TRUE;
    case WM_NOTIFY:
      if (reinterpret_cast<NMHDR*>(lParam)->code == TCN_SELCHANGING) {
        // A dialog procedure's return value says only that the message was handled, so the answer
        // itself travels through DWLP_MSGRESULT. TRUE there forbids the tab change.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, g_refuseTabChange ? TRUE : FALSE);
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND:
      // Recorded before EndDialog, so the command that closes the box is logged too.
      g_commands.push_back({LOWORD(wParam), HIWORD(wParam)});
      if (LOWORD(wParam) == kButtonId) EndDialog(dialog, 42);
      return TRUE;
    default:
      return FALSE;
  }
}

// An owner that records the list view's notifications and colours rows.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) g_commands.push_back({LOWORD(wParam), HIWORD(wParam)});
  // WM_COMMAND passes here as well: it is recorded above and still gets the default handling.
  if (msg != WM_NOTIFY) return DefWindowProcA(hwnd, msg, wParam, lParam);
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  switch (hdr->code) {
    case LVN_GETDISPINFOA: {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
      // Builds the text from the row alone, limited to the buffer the control supplied.
      std::snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "value %d", info->item.iItem);
      return 0;
    }
    case NM_CUSTOMDRAW: {
      auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
      // Custom drawing goes stage by stage. The control announces items only if this answer asks
      // for them, and subitems only if the next one does; without both, the colouring below is
      // never reached.
      if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
      if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
      // Matches a single cell, the second column of the second row; other cells keep the control's
      // colours.
      if (cd->iSubItem == 1 && cd->nmcd.dwItemSpec == 1) {
        cd->clrText = RGB(64, 64, 64);
        cd->clrTextBk = RGB(220, 220, 220);
      }
      return CDRF_NEWFONT;
    }
    default: {
      // The cast fits click notifications only. Other codes may carry a different structure, so
      // its fields are read only when item is true.
      auto* n = reinterpret_cast<NMITEMACTIVATE*>(lParam);
      bool item = hdr->code == NM_CLICK || hdr->code == NM_RCLICK;
      g_notices.push_back({hdr->code, item ? n->iItem : -2, item ? n->iSubItem : -2});
      return 0;
    }
  }
}

class plUser32DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plUser32::Reset();
    plUser32::ClearDialogResources();
    plUser32::ClearDialogBoxActions();
    g_dialogMessages.clear();
    g_notices.clear();
    g_commands.clear();
    g_initParam = 0;
    g_refuseTabChange = false;
    plUser32::DialogTemplate t;
    t.caption = "box";
    // Without WS_VISIBLE here, the dialog stays hidden after creation. Positions and sizes in the
    // template are dialog units, not pixels.
    t.style = WS_POPUP | WS_CAPTION;
    t.exStyle = WS_EX_TOOLWINDOW;
    t.cx = 100;
    t.cy = 80;
    t.fontName = "MS Sans Serif";
    t.items.push_back({WC_TABCONTROLA, "", kTabId, WS_VISIBLE | TCS_HOTTRACK, 0, 0, 0, 100, 60});
    t.items.push_back({"BUTTON", "OK", kButtonId, WS_VISIBLE | WS_TABSTOP, 0, 10, 62, 40, 14});
    plUser32::RegisterDialogResource(kDialogId, t);

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = kInstance;
    wc.lpszClassName = "Owner";
    // A fatal failure in SetUp keeps the test body from running without its window class.
    ASSERT_NE(RegisterClassExA(&wc), 0);
  }

  // Empties the queue and returns without waiting. A WM_QUIT is taken off the queue and ends the
  // loop undispatched.
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) DispatchMessageA(&msg);
  }
};

TEST_F(plUser32DialogTest, TemplatesGiveControlsInPixelsAndTheProcedureSeesItsParameter) {
  HWND dialog = CreateDialogParamA(kInstance, MAKEINTRESOURCEA(kDialogId), nullptr, TestDialogProc, -1);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(g_initParam, -1);
  EXPECT_FALSE(IsWindowVisible(dialog));  // the template does not ask for it
  RECT client{};
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, 150);   // 100 units of a 6-pixel font, 4 to a character
  EXPECT_EQ(client.bottom, 130);  // 80 units of a 13-pixel font, 8 to a line
  HWND tab = GetDlgItem(dialog, kTabId);
  HWND button = GetDlgItem(dialog, kButtonId);
  ASSERT_TRUE(tab && button);
  RECT r{};
  GetClientRect(tab, &r);
  // 60 units give 60 * 13 / 8 = 97.5 pixels, and the fraction is dropped.
  EXPECT_EQ(r.bottom, 97);
  EXPECT_NE(SendMessageA(dialog, WM_GETFONT, 0, 0), 0);
  // An unknown template and a null instance both yield no dialog.
  EXPECT_EQ(CreateDialogParamA(kInstance, MAKEINTRESOURCEA(kDialogId + 1), nullptr, TestDialogProc, 0), nullptr);
  EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kDialogId), nullptr, TestDialogProc, 0), nullptr);

  // A notification's answer is the message result the procedure set.
  TCITEMA item{TCIF_TEXT, 0, 0, const_cast<LPSTR>("a"), 0, -1, 0};
  SendMessageA(tab, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  SendMessageA(tab, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&item));
  g_refuseTabChange = true;
  // ClickTab first asks the dialog through TCN_SELCHANGING; its result tells whether the change
  // was allowed.
  EXPECT_FALSE(plUser32::ClickTab(tab, 1));
  g_refuseTabChange = false;
  EXPECT_TRUE(plUser32::ClickTab(tab, 1));
  EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 1);

  // The mask now names only the parameter, so the tab's text stays out of the exchange.
  item.mask = TCIF_PARAM;
  item.lParam = 77;
  EXPECT_TRUE(SendMessageA(tab, TCM_SETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
  // Cleared so that the 77 checked below can come only from the control.
  item.lParam = 0;
  SendMessageA(tab, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.lParam, 77);
  RECT area{0, 0, 200, 100};
  // FALSE shrinks a window rectangle to the display area inside the tabs, and TRUE reverses it.
  // The two steps together must give back the bounds they started from.
  SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  RECT back = area;
  SendMessageA(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
  EXPECT_TRUE(area.top > 0 && area.left > 0 && area.right < 200 && area.bottom < 100);
  EXPECT_EQ(back.top, 0);
  EXPECT_EQ(back.right, 200);
  DestroyWindow(dialog);
}

TEST_F(plUser32DialogTest, DialogBoxesNeverBlock) {
  // A queued action clicks OK; the box answers what EndDialog was given.
  plUser32::PushDialogBoxAction([](HWND dialog) { SendMessageA(GetDlgItem(dialog, kButtonId), BM_CLICK, 0, 0); });
  // The action has to be queued before this call, because the call returns only once the box is
  // closed.
  EXPECT_EQ(DialogBoxParamA(kInstance, MAKEINTRESOURCEA(kDialogId), nullptr, TestDialogProc, 5), 42);
  EXPECT_EQ(g_initParam, 5);
  // Without one the user closes it.
  g_commands.clear();
  // The procedure merely records IDCANCEL and never calls EndDialog for it, yet the box must still
  // close and return.
  EXPECT_EQ(DialogBoxParamA(kInstance, MAKEINTRESOURCEA(kDialogId), nullptr, TestDialogProc, 0), IDCANCEL);
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0].first, IDCANCEL);
  // A box that cannot be created answers -1, and no window of the earlier boxes may remain.
  EXPECT_EQ(DialogBoxParamA(kInstance, MAKEINTRESOURCEA(kDialogId + 7), nullptr, TestDialogProc, 0), -1);
  EXPECT_TRUE(plUser32::ListWindows().empty());
}

TEST_F(plUser32DialogTest, PropertiesWorkAreaAndStockFont) {
  HWND owner = CreateWindowExA(0, "Owner", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, kInstance, nullptr);
  int value = 3;
  EXPECT_TRUE(SetPropA(owner, "ControlInstance", &value));
  // Property names match without regard to case.
  EXPECT_EQ(GetPropA(owner, "controlinstance"), &value);
  // Removal hands the stored pointer back; the integer it points to still belongs to the test.
  EXPECT_EQ(RemovePropA(owner, "ControlInstance"), &value);
  EXPECT_EQ(GetPropA(owner, "ControlInstance"), nullptr);
  RECT area{};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
  EXPECT_EQ(area.right, GetSystemMetrics(SM_CXSCREEN));
  RECT custom{0, 0, 800, 570};
  plUser32::SetWorkArea(&custom);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  EXPECT_EQ(area.bottom, 570);
  plUser32::SetWorkArea(nullptr);
  EXPECT_NE(GetStockObject(DEFAULT_GUI_FONT), nullptr);
  EXPECT_NE(LoadCursorA(nullptr, IDC_HAND), nullptr);
}

TEST_F(plUser32DialogTest, ListViewRowsClicksAndCustomDraw) {
  HWND owner =
      CreateWindowExA(0, "Owner", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, kInstance, nullptr);
  HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 200, 100,
                              owner, reinterpret_cast<HMENU>(7), kInstance, nullptr);
  ASSERT_NE(list, nullptr);
  LVCOLUMNA column{LVCF_TEXT | LVCF_WIDTH, 0, 60, const_cast<LPSTR>("Name"), 0, 0};
  EXPECT_EQ(SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column)), 0);
  column.cx = 140;
  column.pszText = const_cast<LPSTR>("Value");
  EXPECT_EQ(SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column)), 1);
  for (int i = 0; i < 3; ++i) {
    std::string name = "row" + std::to_string(i);
    // Item 99 lies beyond the end, so each row is appended and the returned index is i. The name
    // dies with this pass of the loop, so the control must keep its own copy for "row1" to be
    // found later.
    LVITEMA item{LVIF_TEXT | LVIF_PARAM, 99, 0, 0, 0, name.data(), 0, 0, 100 + i, 0};
    EXPECT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), i);
    item.iItem = i;
    item.iSubItem = 1;
    // Instead of storing a text, the control asks the owner through LVN_GETDISPINFOA when it needs
    // one.
    item.pszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  // The columns are 4 pixels wider than the client area: the horizontal bar
  // takes its room below the rows.
  EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL);
  // That leaves 63 pixels, and 63 / 16 = 3: a partly visible row does not count.
  EXPECT_EQ(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0), (100 - 17 - 4 - 16) / 16);
  char text[8];
  LVITEMA get{};
  get.iSubItem = 1;
  get.pszText = text;
  get.cchTextMax = sizeof(text);
  // "value 2" has 7 characters and fills the 8-byte buffer together with its terminator.
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&get)), 7);
  EXPECT_STREQ(text, "value 2");  // the owner's text, cut to the buffer

  // Painting sends the custom draw notifications and keeps each cell's text and colours for
  // PaintedListViewCell to return.
  plUser32::PaintListView(list);
  plUser32::ListViewCell plain = plUser32::PaintedListViewCell(list, 0, 1);
  plUser32::ListViewCell grey = plUser32::PaintedListViewCell(list, 1, 1);
  EXPECT_TRUE(plain.painted);
  EXPECT_EQ(plain.text, "value 0");
  EXPECT_EQ(plain.textColor, RGB(0, 0, 0));
  EXPECT_EQ(grey.textColor, RGB(64, 64, 64));
  EXPECT_EQ(grey.backColor, RGB(220, 220, 220));
  EXPECT_EQ(plUser32::PaintedListViewCell(list, 1, 0).text, "row1");

  // A click on the second row's value column, one beyond the rows, a right click, Enter.
  RECT rect{LVIR_SELECTBOUNDS, 0, 0, 0};
  // On the way in, the left field holds the LVIR code; the call replaces it with the row's bounds.
  ASSERT_TRUE(SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rect)));
  // The first column is 60 wide, so x = 80 falls into the second, and 3 pixels below the top is
  // inside the row.
  plUser32::InjectMouseButton(list, 0, true, 80, rect.top + 3);
  plUser32::InjectMouseButton(list, 0, false, 80, rect.top + 3);
  // Only the first click gets a release. A press alone already produces a notice and the release
  // adds none, so three presses and the later key make four.
  plUser32::InjectMouseButton(list, 0, true, 10, 95);
  plUser32::InjectMouseButton(list, 2, true, 10, rect.top + 3);
  // The list view takes the focus while the clicks are dispatched, so they must be handled before
  // the key is injected.
  Pump();
  plUser32::InjectKey(VK_RETURN, true);  // to the focus, the list view since the click
  Pump();
  ASSERT_EQ(g_notices.size(), 4u);
  EXPECT_EQ(g_notices[0].code, NM_CLICK);
  EXPECT_EQ(g_notices[0].item, 1);
  EXPECT_EQ(g_notices[0].subItem, 1);
  EXPECT_EQ(g_notices[1].item, -1);
  EXPECT_EQ(g_notices[2].code, NM_RCLICK);
  EXPECT_EQ(g_notices[2].subItem, 0);
  EXPECT_EQ(g_notices[3].code, NM_RETURN);
  // The right click on row 1 came after the click beyond the rows, so the mark ends on row 1.
  EXPECT_EQ(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0), 1);
  EXPECT_EQ(GetFocus(), list);

  EXPECT_TRUE(plUser32::DragListViewColumn(list, 0, 90));
  EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), 90);
  // The header's notification reaches the owner as well, where the default branch records it.
  EXPECT_EQ(g_notices.back().code, HDN_ITEMCHANGEDA);
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
  // With no rows left, the mark falls back to -1.
  EXPECT_EQ(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0), -1);
}

TEST_F(plUser32DialogTest, EditFieldsTypeAndComboBoxesChoose) {
  HWND owner =
      CreateWindowExA(0, "Owner", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, kInstance, nullptr);
  HWND edit = CreateWindowExA(0, "EDIT", "12", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 50, 20, owner,
                              reinterpret_cast<HMENU>(11), kInstance, nullptr);
  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 30, 50, 200, owner,
                               reinterpret_cast<HMENU>(12), kInstance, nullptr);
  SetFocus(edit);
  // 0 to -1 selects the whole text, so the first character typed replaces "12".
  SendMessageA(edit, EM_SETSEL, 0, -1);
  // The text goes from "12" to "4", then empty, "7" and "73": four changes, each with its own
  // EN_CHANGE.
  for (char c : std::string("4\b73")) SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(c), 0);
  char buffer[16];
  GetWindowTextA(edit, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "73");  // the selection was replaced, then a character taken back
  for (const char* entry : {"low", "Medium", "high"})
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  // A start of -1 searches from the top, and "med" matches the beginning of "Medium" regardless of
  // case. Index 1 also shows that entries stay in the order added; sorted, it would be 2.
  EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("med")), 1);
  EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("x")), CB_ERR);
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  SetFocus(combo);
  // The failed search for "x" left entry 1 selected, so one step down reaches entry 2.
  SendMessageA(combo, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
  // Choosing an entry also closes the list that CB_SHOWDROPDOWN opened.
  EXPECT_TRUE(plUser32::ChooseComboBoxItem(combo, 0));
  EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  // Index 5 is beyond the three entries, so the choice is refused and sends no command.
  EXPECT_FALSE(plUser32::ChooseComboBoxItem(combo, 5));
  // The edit field loses the focus before the combo box gains it. The two CBN_SELCHANGE come from
  // the down key and ChooseComboBoxItem; selecting by CB_SELECTSTRING notifies nobody.
  const std::vector<std::pair<WORD, WORD>> expected = {{11, EN_SETFOCUS},  {11, EN_CHANGE},     {11, EN_CHANGE},
                                                       {11, EN_CHANGE},    {11, EN_CHANGE},     {11, EN_KILLFOCUS},
                                                       {12, CBN_SETFOCUS}, {12, CBN_SELCHANGE}, {12, CBN_SELCHANGE}};
  EXPECT_EQ(g_commands, expected);
}

}  // namespace
