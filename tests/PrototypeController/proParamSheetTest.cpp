/*
 * Checks that a prototype's parameter sheet lists its fields in a fixed order and that a value
 * typed into the property list ends up in the prototype. The fixture puts a PROPERTYLIST control
 * into an owner window, feeds it clicks and keys through plUser32, and reads rows back with list
 * view messages. A changed row travels as WM_NOTIFY to the owner's window procedure, which hands
 * it to the sheet. A file-level pointer joins that procedure to the fixture's sheet, and it is set
 * between SetUp and TearDown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proTreePrototype.h"
#include "PrototypeController/simTransmitter.h"
#include "User32/plComCtl32ListView.h"
#include "User32/plUser32.h"
#include "proTestSupport.h"
#include "window/kwParamSet.h"
#include "window/kwPropertyList.h"

namespace {

HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(0x400000);
// A window procedure receives no fixture, so it finds the sheet here. While this is null,
// WM_NOTIFY falls through to DefWindowProcA.
kwParamSet* g_pSheet = nullptr;

// The editor page's part: a changed row goes back into the prototype.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && g_pSheet) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // idFrom carries the changed row here, not the control's id as is usual for WM_NOTIFY.
    if (hdr->code == kwPROPERTY_CHANGED) g_pSheet->OnChanged(static_cast<i32>(hdr->idFrom));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

class proParamSheetTest : public proScratchTest {
 protected:
  void SetUp() override {
    plUser32::Reset();
    kwRegisterPropertyList(kInstance);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = kInstance;
    wc.lpszClassName = "SheetOwner";
    RegisterClassExA(&wc);
    m_owner = CreateWindowExA(0, "SheetOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 2400, nullptr, nullptr, kInstance,
                              nullptr);
    // For a WS_CHILD window the menu argument is the child's id, here 5. A height of 2300 leaves
    // about 34 pixels for each of the 67 rows, so Edit can click a row without scrolling.
    m_control = CreateWindowExA(0, "PROPERTYLIST", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 2300, m_owner,
                                reinterpret_cast<HMENU>(5), kInstance, nullptr);
    ASSERT_NE(m_control, nullptr);
    m_list = GetDlgItem(m_control, kwPROPERTY_LIST_ID);
    krINI ini;
    ini.LoadFromText(krString("[SIM]\nFaithImpact=2.5\nTechnology=3\nEmitFaith=1\n"), false);
    m_building.ReadIni(ini);
    g_pSheet = &m_sheet;
  }
  void TearDown() override {
    // Cleared first, so a notification sent while the windows are destroyed cannot reach the
    // sheet.
    g_pSheet = nullptr;
    m_sheet.Clear();
    if (IsWindow(m_owner)) DestroyWindow(m_owner);
    plUser32::Reset();
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) DispatchMessageA(&msg);
  }
  // Types a new value into a row as the designer does (the control is tall
  // enough to show every row).
  void Edit(int row, const std::string& text) {
    // LVM_GETITEMRECT reads from the left member which rectangle is wanted, then overwrites the
    // whole structure.
    RECT r{LVIR_SELECTBOUNDS, 0, 0, 0};
    ASSERT_TRUE(SendMessageA(m_list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)));
    // Ten pixels past the first column's width lies in the second column, which holds the values.
    const int x = static_cast<int>(SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 0, 0)) + 10;
    plUser32::InjectMouseButton(m_list, 0, true, x, r.top + 3);
    plUser32::InjectMouseButton(m_list, 0, false, x, r.top + 3);
    Pump();
    // The click is handled by now, so the focus is where the text belongs. The cast keeps a char
    // above 127 from being sign-extended.
    for (char c : text) PostMessageA(GetFocus(), WM_CHAR, static_cast<unsigned char>(c), 0);
    Pump();
    plUser32::InjectKey(VK_RETURN, true);
    plUser32::InjectKey(VK_RETURN, false);
    Pump();
  }
  std::string Shown(int row) const {
    char text[kwPROPERTY_VALUE_SIZE] = {};
    LVITEMA item{};
    item.iSubItem = 1;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(m_list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  // The entry index doubles as the list row because Show makes one row per entry (67 of both). An
  // unknown label gives -1.
  int Row(const char* label) const {
    for (u32 i = 0; i < m_sheet.GetCount(); ++i)
      if (m_sheet.GetEntry(i).m_label.EqualsNoCase(label)) return static_cast<int>(i);
    return -1;
  }

  HWND m_owner = nullptr;
  HWND m_control = nullptr;
  HWND m_list = nullptr;
  proBuildingPrototype m_building;
  // Declared after the building it writes into, so it is destroyed before it.
  kwParamSet m_sheet;
};

TEST_F(proParamSheetTest, TheSheetsListTheirEntriesInOrder) {
  m_building.FillParamSet(m_sheet);
  ASSERT_EQ(m_sheet.GetCount(), 67u);
  EXPECT_STREQ(m_sheet.GetEntry(0).m_label.GetText(), "Name");
  EXPECT_STREQ(m_sheet.GetEntry(1).m_label.GetText(), "UpkeepCost");
  EXPECT_STREQ(m_sheet.GetEntry(56).m_label.GetText(), "EmitDefensiveObstacle");
  EXPECT_STREQ(m_sheet.GetEntry(60).m_label.GetText(), "_PosingType");
  EXPECT_EQ(m_sheet.GetEntry(60).m_type, kwPARAM_ENUM);
  EXPECT_EQ(m_sheet.GetEntry(0).m_pChanged, nullptr);
  EXPECT_STREQ(m_sheet.GetEntry(66).m_label.GetText(), "_DesctructionDuration");
  proTreePrototype tree;
  krINI ini;
  // An empty ini leaves the tree with its defaults, since the labels do not depend on values.
  tree.ReadIni(ini);
  kwParamSet treeSheet;
  tree.FillParamSet(treeSheet);
  ASSERT_EQ(treeSheet.GetCount(), 65u);
  EXPECT_STREQ(treeSheet.GetEntry(57).m_label.GetText(), "_RandomOrientation");
  EXPECT_STREQ(treeSheet.GetEntry(64).m_label.GetText(), "_DesctructionDuration");
}

TEST_F(proParamSheetTest, ThePropertyListShowsAndEditsThePrototype) {
  m_building.FillParamSet(m_sheet);
  m_sheet.Show(m_control);
  EXPECT_EQ(SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0), 67);
  EXPECT_EQ(Shown(Row("FaithImpact")), "2.5");
  EXPECT_EQ(Shown(Row("Technology")), "3");
  EXPECT_EQ(Shown(Row("EmitFaith")), "1");
  EXPECT_EQ(Shown(Row("_PosingType")), "E_TYPE_GROUND_MIDLE");

  Edit(Row("_ConstructionCost"), "275.5");
  EXPECT_EQ(m_building.m_constructionCost, 275.5f);
  Edit(Row("FaithImpact"), "7");
  // Transmitter values are looked up by key in m_pTransmitter, while costs and flags are plain
  // members, so both ways of writing back are covered.
  EXPECT_EQ(m_building.m_pTransmitter->GetReal("FaithImpact"), 7.f);
  Edit(Row("Technology"), "4");
  EXPECT_EQ(m_building.m_pTransmitter->GetWhole("Technology"), 4);
  Edit(Row("_CastShadow"), "0");
  EXPECT_EQ(m_building.m_bCastShadow, 0);
  // Text that is no number leaves the value as it was and shows it again.
  Edit(Row("_DesctructionCost"), "lots");
  EXPECT_EQ(m_building.m_destructionCost, 1000.f);
  EXPECT_EQ(Shown(Row("_DesctructionCost")), "1000");
}
