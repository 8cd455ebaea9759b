// The scene statistics window: the tree it builds from the entries the
// nodes report (a node item, its "Desc" item and the further entries under
// it), the icons, the description shown for the selected item, the bounded
// text conversion and the window's lifetime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/krMem.h"
#include "SceneGraph/sgNode.h"
#include "SceneGraph/sgStatsDisplay.h"
#include "User32/plComCtl32TreeView.h"
#include "User32/plSystemLibraries.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"

namespace {

constexpr int kDialog = 30002;
constexpr int kTree = 40029;
constexpr int kText = 40030;

class StatsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    plUser32::Reset();
    plUser32::DialogTemplate stats;
    stats.caption = "Dialog";
    stats.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    stats.cx = 300;
    stats.cy = 200;
    stats.items = {
        plUser32::DialogItemTemplate{"SysTreeView32", "", kTree, WS_VISIBLE, 0, 7, 7, 280, 120},
        plUser32::DialogItemTemplate{"EDIT", "", kText, WS_VISIBLE, 0, 7, 130, 280, 60},
    };
    plUser32::RegisterDialogResource(kDialog, stats);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "StatsParent";
    RegisterClassExA(&wc);
    m_parent =
        CreateWindowExA(0, "StatsParent", "Main", WS_POPUP, 10, 20, 400, 300, nullptr, nullptr, nullptr, nullptr);
    m_root = KR_NEW(krMEMCAT_GRAPH, sgNode);
    m_child = KR_NEW(krMEMCAT_GRAPH, sgNode);
    m_child->SetParent(m_root);
  }
  void TearDown() override {
    KR_DELETE(m_root);
    plUser32::ClearDialogResources();
    plUser32::Reset();
  }

  // The items under `parent` (the roots for null): label, image, parameter.
  struct Item {
    std::string label;
    int image;
    LPARAM param;
    HTREEITEM handle;
  };
  static std::vector<Item> Children(HWND tree, HTREEITEM parent) {
    std::vector<Item> out;
    LRESULT item = parent ? SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent))
                          : SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    for (; item; item = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, item)) {
      char text[64] = {};
      TVITEMA tv{};
      tv.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM;
      tv.hItem = reinterpret_cast<HTREEITEM>(item);
      tv.pszText = text;
      tv.cchTextMax = sizeof(text);
      SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
      out.push_back({text, tv.iImage, tv.lParam, tv.hItem});
    }
    return out;
  }
  static std::string Text(HWND control) {
    char text[256] = {};
    GetWindowTextA(control, text, sizeof(text));
    return text;
  }

  HWND m_parent = nullptr;
  sgNode* m_root = nullptr;
  sgNode* m_child = nullptr;
};

TEST_F(StatsWindow, NodeItemsWithTheirDescriptions) {
  sgStats stats;
  std::shared_ptr<sgStatsDisplay> display =
      stats.CreateDisplay(GetModuleHandleA(nullptr), m_parent, kDialog, kTree, kText);
  ASSERT_NE(display->GetDialog(), nullptr);
  ASSERT_NE(display->GetTree(), nullptr);
  EXPECT_TRUE(IsWindowVisible(display->GetDialog()));

  display->AddEntry(m_root, "ROOT", "", krString("root"));
  display->AddEntry(m_child, "Child", "data/texture/mesh.ico", krString("a\tb\nc"));
  display->AddEntry(m_child, "Second", "", krString("two"));
  display->AddEntry(m_child, "Third", "data/texture/light.ico", krString("three"));
  stats.Refresh(m_root);

  // Icons in the order first given, after the node and description icons.
  EXPECT_EQ(display->GetIcons(), (std::vector<std::string>{"data/texture/node.ico", "data/texture/desc.ico",
                                                           "data/texture/mesh.ico", "data/texture/light.ico"}));
  HWND tree = display->GetTree();
  const std::vector<Item> roots = Children(tree, nullptr);
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].label, "ROOT");
  EXPECT_EQ(roots[0].image, 0);  // an empty icon shows the node icon
  const std::vector<Item> underRoot = Children(tree, roots[0].handle);
  ASSERT_EQ(underRoot.size(), 2u);
  EXPECT_EQ(underRoot[0].label, "Desc");
  EXPECT_EQ(underRoot[0].image, 1);
  EXPECT_EQ(underRoot[0].param, 0);
  EXPECT_EQ(underRoot[1].label, "Child");
  EXPECT_EQ(underRoot[1].image, 2);
  const std::vector<Item> childDesc = Children(tree, underRoot[1].handle);
  ASSERT_EQ(childDesc.size(), 1u);
  const std::vector<Item> further = Children(tree, childDesc[0].handle);
  ASSERT_EQ(further.size(), 2u);
  EXPECT_EQ(further[0].label, "Second");
  EXPECT_EQ(further[0].image, 0);
  EXPECT_EQ(further[1].label, "Third");
  EXPECT_EQ(further[1].image, 3);

  // Selecting an entry shows its description converted; a "Desc" item
  // changes nothing.
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(underRoot[1].handle));
  EXPECT_EQ(Text(display->GetTextControl()), "a    b\r\nc");
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(childDesc[0].handle));
  EXPECT_EQ(Text(display->GetTextControl()), "a    b\r\nc");
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(further[1].handle));
  EXPECT_EQ(Text(display->GetTextControl()), "three");
  // A click on the first row (the root; rows are 16 pixels high) selects it.
  SendMessageA(tree, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 3));
  EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), reinterpret_cast<LRESULT>(roots[0].handle));
  EXPECT_EQ(Text(display->GetTextControl()), "root");
  // Expanded, the root shows its "Desc" and child rows: the third row is
  // the child.
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(roots[0].handle));
  SendMessageA(tree, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 2 * 16 + 3));
  EXPECT_EQ(Text(display->GetTextControl()), "a    b\r\nc");

  // Closing keeps the display and its entries; a new display replaces it.
  SendMessageA(display->GetDialog(), WM_CLOSE, 0, 0);
  EXPECT_EQ(display->GetDialog(), nullptr);
  EXPECT_EQ(display->GetEntries().size(), 4u);
  std::shared_ptr<sgStatsDisplay> next =
      stats.CreateDisplay(GetModuleHandleA(nullptr), m_parent, kDialog, kTree, kText);
  EXPECT_NE(next, display);
  EXPECT_EQ(stats.GetDisplay(), next);
}

// Line feeds become two characters and tabs four: a long description is
// cut where the next piece would not fit the text buffer.
TEST_F(StatsWindow, TextConversionIsBounded) {
  krString out;
  sgStatsDisplay::ConvertText(krString("a\tb\nc"), out);
  EXPECT_STREQ(out.GetText(), "a    b\r\nc");
  const std::string tabs(sgStatsDisplay::kTextSize, '\t');
  sgStatsDisplay::ConvertText(krString(tabs.c_str()), out);
  EXPECT_EQ(out.GetLength(), (sgStatsDisplay::kTextSize - 1) / 4 * 4);
  const std::string lines(sgStatsDisplay::kTextSize, '\n');
  sgStatsDisplay::ConvertText(krString(lines.c_str()), out);
  EXPECT_EQ(out.GetLength(), (sgStatsDisplay::kTextSize - 1) / 2 * 2);
  EXPECT_EQ(std::string(out.GetText()).substr(0, 4), "\r\n\r\n");
}

}  // namespace
