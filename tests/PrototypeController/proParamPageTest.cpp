// The editor page of the prototypes' parameters: the list of the registered
// prototypes, the sheet of the chosen one, and an edit typed into the sheet
// that reaches the prototype.
#include <gtest/gtest.h>

#include <string>

#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmTabManager.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proModuleBuilding.h"
#include "PrototypeController/proModuleTree.h"
#include "PrototypeController/proParamPage.h"
#include "PrototypeController/proTreePrototype.h"
#include "PrototypeController/simTransmitter.h"
#include "User32/plComCtl32ListView.h"
#include "User32/plUser32.h"
#include "proTestSupport.h"
#include "window/kwPropertyList.h"

namespace {

HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(0x400000);

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) DispatchMessageA(&msg);
}

}  // namespace

// A tree prototype and two building prototypes in the registries, and the
// page made from its template under a window of the test's own.
class proParamPageTest : public proScratchTest {
 protected:
  void SetUp() override {
    plUser32::Reset();
    plUser32::ClearDialogResources();
    kwRegisterPropertyList(kInstance);
    proParamPage::RegisterResource();
    Add<proTreePrototype>(m_trees.GetRegistry(), "oak", "[SIM]\nFaithImpact=1.5\n");
    Add<proBuildingPrototype>(m_buildings.GetRegistry(), "house", "[SIM]\nFaithImpact=2.5\nTechnology=3\n");
    Add<proBuildingPrototype>(m_buildings.GetRegistry(), "keep", "[SIM]\nConstructionCost=1000\n");
  }
  void TearDown() override {
    m_page.Detach();
    if (m_owner && IsWindow(m_owner)) DestroyWindow(m_owner);
    plUser32::ClearDialogResources();
    plUser32::Reset();
  }
  template <class Prototype, class Registry>
  static void Add(Registry& registry, const char* name, const char* text) {
    auto* prototype = KR_NEW(krMEMCAT_DEFAULT, Prototype);
    krINI ini;
    Parse(ini, text);
    prototype->ReadIni(ini);
    prototype->SetName(krString(name));
    registry.Add(prototype);
  }
  // The page as a dialog of its own template under a window, as the
  // rollout makes it.
  void Open() {
    m_owner =
        CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 2400, nullptr, nullptr, kInstance, nullptr);
    m_dialog = CreateDialogParamA(kInstance, MAKEINTRESOURCEA(proParamPage::kPageDialog), m_owner,
                                  &proParamPage::PageProc, proParamPage::kPageDialog);
    ASSERT_NE(m_dialog, nullptr);
    SetWindowLongPtrA(m_dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_page));
    m_page.Attach(m_dialog);
    m_list = GetDlgItem(GetDlgItem(m_dialog, proParamPage::kIdcSheet), kwPROPERTY_LIST_ID);
  }
  // Chooses a row of the prototype list as the user does.
  void Choose(int row) {
    HWND combo = GetDlgItem(m_dialog, proParamPage::kIdcPrototypes);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageA(m_dialog, WM_COMMAND, MAKEWPARAM(proParamPage::kIdcPrototypes, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
  }
  std::string ComboText(int row) const {
    char text[64] = {};
    SendMessageA(GetDlgItem(m_dialog, proParamPage::kIdcPrototypes), CB_GETLBTEXT, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(text));
    return text;
  }
  int Rows() const { return static_cast<int>(SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0)); }
  int Row(const char* label) const {
    for (u32 i = 0; i < m_page.GetSheet().GetCount(); ++i)
      if (m_page.GetSheet().GetEntry(i).m_label.EqualsNoCase(label)) return static_cast<int>(i);
    return -1;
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
  // Types a value into a row of the sheet and confirms it with Enter.
  void Edit(int row, const std::string& text) {
    RECT r{LVIR_SELECTBOUNDS, 0, 0, 0};
    ASSERT_TRUE(SendMessageA(m_list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)));
    const int x = static_cast<int>(SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 0, 0)) + 10;
    plUser32::InjectMouseButton(m_list, 0, true, x, r.top + 3);
    plUser32::InjectMouseButton(m_list, 0, false, x, r.top + 3);
    Pump();
    for (char c : text) PostMessageA(GetFocus(), WM_CHAR, static_cast<unsigned char>(c), 0);
    Pump();
    plUser32::InjectKey(VK_RETURN, true);
    plUser32::InjectKey(VK_RETURN, false);
    Pump();
  }

  proModuleTree m_trees{nullptr};
  proModuleBuilding m_buildings{nullptr};
  proParamPage m_page;
  HWND m_owner = nullptr;
  HWND m_dialog = nullptr;
  HWND m_list = nullptr;
};

TEST_F(proParamPageTest, ChoosingAPrototypeShowsItsSheet) {
  Open();
  // The tree registry first, as FindPrototype looks them up; nothing chosen.
  ASSERT_EQ(SendMessageA(GetDlgItem(m_dialog, proParamPage::kIdcPrototypes), CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(ComboText(0), "oak");
  EXPECT_EQ(ComboText(2), "keep");
  EXPECT_EQ(m_page.GetSelected(), nullptr);
  EXPECT_EQ(Rows(), 0);

  Choose(1);
  EXPECT_EQ(m_page.GetSelected(), m_buildings.GetRegistry().Find("house"));
  ASSERT_EQ(Rows(), 67);
  EXPECT_EQ(Shown(0), "house");
  EXPECT_EQ(Shown(Row("FaithImpact")), "2.5");
  EXPECT_EQ(Shown(Row("Technology")), "3");

  // Another prototype replaces the rows; the tree's sheet is its own.
  Choose(0);
  ASSERT_EQ(Rows(), 65);
  EXPECT_EQ(Shown(Row("FaithImpact")), "1.5");
  Choose(2);
  EXPECT_EQ(Shown(Row("_ConstructionCost")), "1000");

  // A row outside the list leaves the sheet empty.
  EXPECT_FALSE(m_page.Select(7));
  EXPECT_EQ(m_page.GetSelected(), nullptr);
  EXPECT_EQ(Rows(), 0);
}

TEST_F(proParamPageTest, AnEditReachesThePrototypeAndTheListKeepsTheChoice) {
  Open();
  Choose(1);
  auto* house = dynamic_cast<proBuildingPrototype*>(m_buildings.GetRegistry().Find("house"));
  ASSERT_NE(house, nullptr);
  Edit(Row("FaithImpact"), "7");
  EXPECT_EQ(house->m_pTransmitter->GetReal("FaithImpact"), 7.f);
  Edit(Row("_ConstructionCost"), "275.5");
  EXPECT_EQ(house->m_constructionCost, 275.5f);
  EXPECT_EQ(Shown(Row("_ConstructionCost")), "275.5");

  // A prototype registered later joins the list; the choice stays.
  Add<proBuildingPrototype>(m_buildings.GetRegistry(), "granary", "");
  m_page.RefreshList();
  EXPECT_EQ(SendMessageA(GetDlgItem(m_dialog, proParamPage::kIdcPrototypes), CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageA(GetDlgItem(m_dialog, proParamPage::kIdcPrototypes), CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(m_page.GetSelected(), house);
}

TEST_F(proParamPageTest, TheEditorHostsThePageOnThePrototypeTab) {
  tbmRegisterDialogResources();
  proParamPage::RegisterResource();
  tbmTabManager::Create();
  m_page.AddToEditor();
  EXPECT_NE(tbmTabManager::FindPage(proParamPage::kTabName), nullptr);
  ASSERT_NE(m_page.GetWindow(), nullptr);
  m_dialog = m_page.GetWindow();
  m_list = GetDlgItem(GetDlgItem(m_dialog, proParamPage::kIdcSheet), kwPROPERTY_LIST_ID);
  Choose(2);
  EXPECT_EQ(Shown(0), "keep");
  m_page.Detach();
  tbmTabManager::Destroy();
}
