// The "Territory" page driven by clicks and keys: what the player's
// territory disables, creating and naming a territory, the invasion time's
// bounds, the colour dialog, painting and unpainting cells, and a puzzle
// exported and imported through the file dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmTabManager.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "SimulationController/simTerritoryModule.h"
#include "SimulationController/simTerritoryServices.h"
#include "TestSupport.h"
#include "User32/plComDlg32.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"

namespace {

using Ed = simTerritoryModule;
using P = kmPnt3<f32>;

class TerritoryPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plUser32::Reset();
    plUser32::ClearDialogResources();
    plUser32::ClearFileDialogAnswers();
    plUser32::ClearColorDialogs();
    tbmRegisterDialogResources();
    tbmTabManager::Create();
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    m_oldTable = g_pLinkTable;
    g_pLinkTable = &m_table;
    m.SetMapFrame(9, 9, 100.f);
    m.m_vReset();
    m.RegisterEditor();
    m_page = m.GetEditorPage();
  }
  void TearDown() override {
    tbmTabManager::Destroy();
    g_pLinkTable = m_oldTable;
  }
  HWND Item(int id) { return GetDlgItem(m_page, id); }
  void Click(int id) { SendMessageA(Item(id), BM_CLICK, 0, 0); }
  // Typing replaces the edit's text, key by key.
  void Type(int id, const std::string& text) {
    SendMessageA(Item(id), EM_SETSEL, 0, -1);
    SendMessageA(Item(id), WM_CHAR, VK_BACK, 0);
    for (char c : text) SendMessageA(Item(id), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
  }
  LRESULT Count(int id) { return SendMessageA(Item(id), CB_GETCOUNT, 0, 0); }
  std::string Row(int id, int row) {
    char text[128] = {};
    SendMessageA(Item(id), CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    return text;
  }
  std::string Text(int id) {
    char text[128] = {};
    GetWindowTextA(Item(id), text, sizeof(text));
    return text;
  }

  TestSupport::TempFolder m_dir;
  // The tab manager keeps its window's place in "users.ini" of the current
  // folder: the scratch folder, not the one the tests run from.
  TestSupport::CurrentFolder m_here{m_dir.Path()};
  cLinkTable m_table;
  cLinkTable* m_oldTable = nullptr;
  simTerritoryModule m{nullptr};
  HWND m_page = nullptr;
};

TEST_F(TerritoryPageTest, ThePlayerAloneAndANewTerritory) {
  ASSERT_NE(m_page, nullptr);
  // Only the player's territory: its controls are disabled, "Player" shown.
  for (int id : {Ed::kIdcRemove, Ed::kIdcType, Ed::kIdcName, Ed::kIdcEnabled, Ed::kIdcPaint})
    EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
  EXPECT_TRUE(IsWindowEnabled(Item(Ed::kIdcUnpaint)));
  ASSERT_EQ(Count(Ed::kIdcType), 4);
  EXPECT_EQ(SendMessageA(Item(Ed::kIdcType), CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(Row(Ed::kIdcType, 3), "Player");
  EXPECT_EQ(Text(Ed::kIdcName), "*PLAYER*");

  // "Create": a new territory, selected, with three types and its name.
  Click(Ed::kIdcCreate);
  ASSERT_EQ(m.Territories().size(), 2u);
  simTerritory* t = m.GetSelectedTerritory();
  ASSERT_EQ(t, m.Territories()[1]);
  EXPECT_EQ(Count(Ed::kIdcTerritories), 2);
  EXPECT_EQ(Count(Ed::kIdcType), 3);
  EXPECT_TRUE(IsWindowEnabled(Item(Ed::kIdcRemove)));
  EXPECT_TRUE(IsWindowEnabled(Item(Ed::kIdcPaint)));
  Type(Ed::kIdcName, "Loups");
  EXPECT_STREQ(t->name.GetText(), "Loups");
  EXPECT_EQ(Row(Ed::kIdcTerritories, 1), "Loups");

  // The invasion time: 0 or less is never, more than 100000 is cut.
  Type(Ed::kIdcInvasion, "0");
  EXPECT_EQ(t->invasionTime, -1.f);
  Type(Ed::kIdcInvasion, "250000");
  EXPECT_EQ(t->invasionTime, 100000.f);
  Type(Ed::kIdcAlpha, "90");
  EXPECT_EQ(t->alpha, 90);

  // Type Invasion: painting is no longer offered.
  plUser32::ChooseComboBoxItem(Item(Ed::kIdcType), 2);
  EXPECT_EQ(t->type, simTERRITORY_INVASION);
  EXPECT_FALSE(IsWindowEnabled(Item(Ed::kIdcPaint)));

  // The colour dialog opens on the colour and stores the choice opaque.
  plUser32::PushColorDialogAnswer(RGB(10, 20, 30));
  Click(Ed::kIdcColour);
  EXPECT_EQ(t->colour, 0xFF0A141Eu);
  ASSERT_EQ(plUser32::ColorDialogHistory().size(), 1u);
  EXPECT_EQ(plUser32::ColorDialogHistory()[0].initial, RGB(255, 0, 0));
  plUser32::PushColorDialogCancel();
  Click(Ed::kIdcColour);
  EXPECT_EQ(t->colour, 0xFF0A141Eu);

  // "Remove": gone, nothing selected, then the first is selected again.
  Click(Ed::kIdcRemove);
  EXPECT_EQ(m.Territories().size(), 1u);
  EXPECT_EQ(m.GetSelectedTerritory(), m.GetPlayerTerritory());
}

TEST_F(TerritoryPageTest, PaintingFollowsAdjacencyAndUnpaintTakesAnyCell) {
  m.AddBorderLine(P(0, 300, 0), P(800, 300, 0));
  m.AddBorderLine(P(0, 600, 0), P(800, 600, 0));
  simTerritoryCell* low = m.GetCellAt(400, 100);
  simTerritoryCell* mid = m.GetCellAt(400, 400);
  simTerritoryCell* high = m.GetCellAt(400, 700);
  Click(Ed::kIdcCreate);
  simTerritory* t = m.GetSelectedTerritory();
  // Without cells any cell is taken; then only neighbours.
  m.PaintCell(low);
  EXPECT_EQ(low->owner, t);
  m.PaintCell(high);
  EXPECT_EQ(high->owner, nullptr);
  m.PaintCell(mid);
  m.PaintCell(high);
  EXPECT_EQ(high->owner, t);
  // Unpaint takes the cell from whichever territory holds it.
  Click(Ed::kIdcCreate);
  m.UnpaintCell(mid);
  EXPECT_EQ(mid->owner, nullptr);
  EXPECT_FALSE(t->HasCell(mid));
}

TEST_F(TerritoryPageTest, PuzzleExportAndImportThroughTheFileDialogs) {
  m.AddBorderLine(P(0, 300, 0), P(800, 300, 0));
  const std::string path = m_dir / "two.ter";
  plUser32::PushFileDialogAnswer(path);
  Click(Ed::kIdcExport);
  ASSERT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(plUser32::FileDialogHistory().size(), 1u);
  EXPECT_TRUE(plUser32::FileDialogHistory()[0].save);
  EXPECT_EQ(plUser32::FileDialogHistory()[0].initialDir, "..\\Data");
  EXPECT_EQ(plUser32::FileDialogHistory()[0].filter, std::string("Puzzle files (*.ter)\0*.ter", 26));

  m.m_vReset();
  ASSERT_EQ(m.Cells().size(), 1u);
  plUser32::PushFileDialogCancel();
  Click(Ed::kIdcImport);
  EXPECT_EQ(m.Cells().size(), 1u);
  plUser32::PushFileDialogAnswer(path);
  Click(Ed::kIdcImport);
  EXPECT_EQ(m.Cells().size(), 2u);
  EXPECT_EQ(Text(Ed::kIdcCellCount), "2");
}

}  // namespace
