// The "Info" page driven by its dialog messages: what "Show info" enables,
// the selected object's parts and states, and the state a row selects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/krMem.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmTabManager.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleInfo.h"
#include "SceneGraph/sgNode.h"
#include "SceneObject/sgSwitch.h"
#include "TestSupport.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"

namespace {

// The selected object: a house whose part carries a switch of three
// options; option 1 has no model, option 2 is a level-of-detail node.
struct InfoWorld {
  sgNode* part = nullptr;
  sgSwitch* options = nullptr;
  sgLod* lod = nullptr;
  int object = 0;
  bool selected = true;
  bool hasParts = true;
  std::vector<bool> wireframe;
};
InfoWorld* g_world = nullptr;

void MakeWorld(InfoWorld& w) {
  w.part = KR_NEW(krMEMCAT_GRAPH, sgNode);
  w.options = KR_NEW(krMEMCAT_GRAPH, sgSwitch);
  for (int i = 0; i < 2; ++i) w.options->AddOption(KR_NEW(krMEMCAT_GRAPH, sgNode));
  w.lod = KR_NEW(krMEMCAT_GRAPH, sgLod);
  w.lod->AddLevel(KR_NEW(krMEMCAT_GRAPH, sgNode), 1000.f, krString("near"));
  w.lod->AddLevel(KR_NEW(krMEMCAT_GRAPH, sgNode), 5000.f, krString("far"));
  w.lod->SetActive(0);
  w.options->AddOption(w.lod);
  w.options->SetActive(0);
  w.part->AddChild(w.options);
}

genInfoSources InfoSources() {
  genInfoSources s;
  s.selection = []() -> void* { return g_world->selected ? &g_world->object : nullptr; };
  s.parts = [](void*, std::vector<genInfoPart>& out) {
    if (!g_world->hasParts) return;
    genInfoPart part;
    part.m_name = "House";
    part.m_pNode = g_world->part;
    part.m_models = {{0, krString("Models\\house_idle.sg")}, {2, krString("Models/house_built.sg")}};
    out.push_back(part);
  };
  s.stateName = [](i32 number, krString& out) {
    const char* names[] = {"Idle", "Broken", "Built"};
    if (number < 0 || number > 2) return false;
    out = names[number];
    return true;
  };
  s.wireframe = [](bool on) { g_world->wireframe.push_back(on); };
  return s;
}

class InfoPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plUser32::Reset();
    plUser32::ClearDialogResources();
    tbmRegisterDialogResources();
    tbmTabManager::Create();
    MakeWorld(m_world);
    g_world = &m_world;
    genModuleInfo::SetSources(InfoSources());
    m_general.m_vIgnite("");
    m_info = static_cast<genModuleInfo*>(m_general.GetModule(genGeneralController::kInfo));
    m_page = m_info->GetPanel();
  }
  void TearDown() override {
    m_general.m_vKill();
    tbmTabManager::Destroy();
    genModuleInfo::SetSources(genInfoSources());
    KR_DELETE(m_world.part);
    g_world = nullptr;
  }
  HWND Item(int id) { return GetDlgItem(m_page, id); }
  LRESULT Count(int id) { return SendMessageA(Item(id), CB_GETCOUNT, 0, 0); }
  std::string Row(int id, int row) {
    char text[128] = {};
    SendMessageA(Item(id), CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    return text;
  }

  TestSupport::TempFolder m_dir;
  TestSupport::CurrentFolder m_current{m_dir.Path()};
  InfoWorld m_world;
  genGeneralController m_general;
  genModuleInfo* m_info = nullptr;
  HWND m_page = nullptr;
};

const int kSelectionControls[] = {7122, 7125, 7124, 7128, 7132, 7116, 7117};

TEST_F(InfoPageTest, ShowInfoListsThePartsAndARowSelectsItsOwnOption) {
  ASSERT_NE(m_page, nullptr);
  for (int id : kSelectionControls) EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
  EXPECT_FALSE(m_info->IsShowingInfo());

  SendMessageA(Item(7125), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(Item(7113), BM_CLICK, 0, 0);
  EXPECT_TRUE(m_info->IsShowingInfo());
  for (int id : kSelectionControls) EXPECT_TRUE(IsWindowEnabled(Item(id))) << id;
  EXPECT_EQ(m_world.wireframe.back(), true);
  ASSERT_EQ(Count(7117), 1);
  EXPECT_EQ(Row(7117, 0), "House");
  ASSERT_EQ(Count(7116), 2);
  EXPECT_EQ(Row(7116, 0), "Idle : house_idle");
  EXPECT_EQ(Row(7116, 1), "Built : house_built");
  EXPECT_EQ(SendMessageA(Item(7116), CB_GETCURSEL, 0, 0), 0);

  // The second row is option 2 (option 1 has no model).
  plUser32::ChooseComboBoxItem(Item(7116), 1);
  EXPECT_EQ(m_world.options->GetActiveIndex(), 2);
  m_info->RefreshStates(m_page);
  EXPECT_EQ(SendMessageA(Item(7116), CB_GETCURSEL, 0, 0), 1);

  // Off again: disabled, wireframe off.
  SendMessageA(Item(7113), BM_CLICK, 0, 0);
  for (int id : kSelectionControls) EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
  EXPECT_EQ(m_world.wireframe.back(), false);
}

TEST_F(InfoPageTest, NoSelectionOrNoPartsLeavesTheListsEmpty) {
  m_world.hasParts = false;
  SendMessageA(Item(7113), BM_CLICK, 0, 0);
  EXPECT_EQ(Count(7117), 0);
  EXPECT_EQ(m_info->CurrentPart, -1);
  EXPECT_FALSE(IsWindowEnabled(Item(7116)));
  m_world.selected = false;
  m_info->RefreshParts(m_page);
  EXPECT_FALSE(IsWindowEnabled(Item(7117)));
  EXPECT_TRUE(m_info->GetParts().empty());
}

TEST_F(InfoPageTest, APartWithoutOptionsLeavesTheStatesDisabled) {
  // The part's first child is a switch with no option.
  m_world.part->RemoveChild(m_world.options);
  KR_DELETE(m_world.options);
  m_world.part->AddChild(KR_NEW(krMEMCAT_GRAPH, sgSwitch));
  SendMessageA(Item(7113), BM_CLICK, 0, 0);
  EXPECT_EQ(Count(7117), 1);
  EXPECT_FALSE(IsWindowEnabled(Item(7116)));
  EXPECT_TRUE(m_info->GetOptionRows().empty());
}

}  // namespace

namespace {

TEST_F(InfoPageTest, WhileShownTheDistanceAndLevelsOfTheChosenPartAreListed) {
  // The tool window shown, the rollout opened.
  tbmTabManager::Show(0);
  ShowWindow(m_page, SW_SHOWNA);
  ASSERT_TRUE(IsWindowVisible(m_page));
  // The part shows option 2, the level-of-detail node.
  m_world.options->SetActive(2);
  SendMessageA(Item(7113), BM_CLICK, 0, 0);
  m_info->m_vProcess();
  char text[64] = {};
  GetWindowTextA(Item(7128), text, sizeof(text));
  EXPECT_STREQ(text, "1000  5000  ");
  GetWindowTextA(Item(7132), text, sizeof(text));
  EXPECT_STREQ(text, "near");
  GetWindowTextA(Item(7124), text, sizeof(text));
  EXPECT_STRNE(text, "");
  // Show info off: the texts are no longer refreshed, the selection is
  // forgotten.
  SendMessageA(Item(7113), BM_CLICK, 0, 0);
  m_info->m_vProcess();
  GetWindowTextA(Item(7132), text, sizeof(text));
  EXPECT_STREQ(text, "near");
}

}  // namespace
