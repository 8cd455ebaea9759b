/*
 * Lets the player pick one of four difficulty levels or tune a custom one through rows of switches
 * and three-stop bars, with the catastrophe rows on a panel of their own. Bind looks up the
 * widgets and hooks the callbacks, so it has to run before the other methods have anything to act
 * on. The static callbacks reach the panel through the start scenario screen and hand the widget
 * to PressLevel, ClickSwitch or DragBar. Settings are kept in simDifficultyTable, which the
 * handlers write and Refresh reads back into titles, switches and thumbs.
 */
#include "GameModeController/gmoCampaignDifficultyPanel.h"

#include <string>

#include "GameModeController/gmoInterfacePanel.h"
#include "GameModeController/gmoScreenModule.h"
#include "GameModeController/gmoStartScenarioScreenModule.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/koWidget.h"

namespace {

constexpr i32 kButtonUp = 1;
constexpr const char* kGlobalTitle = "TEXT_CHOOSE_DIFFICULTY_GLOBAL";
constexpr const char* kLevelNames[gmoCampaignDifficultyPanel::kLevelButtons] = {
    "PANEL_SELECTION_MISSION_BUTTON_EASY", "PANEL_SELECTION_MISSION_BUTTON_MIDDLE",
    "PANEL_SELECTION_MISSION_BUTTON_HARD", "PANEL_SELECTION_MISSION_BUTTON_CUSTOM"};

// What each custom row's bar sets; row 9 sets the two upset factors, and the
// global row is apart.
constexpr simDiff kDifficultyBars[gmoCampaignDifficultyPanel::kGlobalRow] = {
    simDiff::FactorOnGoldAtStartGame,  simDiff::FactorOnFoodAtStartGame,
    simDiff::FatherHelpPossible,       simDiff::TaxeFactor,
    simDiff::DestructionCostFactor,    simDiff::PoorLandProductionFactor,
    simDiff::EnemyQuantityFactor,      simDiff::BrigandProgressionFrequencyFactor,
    simDiff::RazziaFrequencyFactor,    simDiff::UpsetTaxeImpactFactor,
    simDiff::CataGlobalFrequencyFactor};
// Rows count from 0 here while widget names count from 1, so row 9 is the one whose switch is
// named with 10.
constexpr u32 kUpsetRow = 9;
constexpr u32 kRazziaRow = 8;

// Null while the start scenario screen has no instance; the callbacks then do nothing but still
// answer true.
gmoCampaignDifficultyPanel* DifficultyPanel() {
  gmoStartScenarioScreenModule* screen = gmoStartScenarioScreenModule::GetInstance();
  return screen ? &screen->GetDifficultyPanel() : nullptr;
}

// The type is checked before the static cast, so a missing widget or one of another kind gives
// null and the two helpers below tolerate it.
koWidgetButton* SwitchButton(koWidget* widget) {
  return widget && widget->GetType() == koTYPE_BUTTON ? static_cast<koWidgetButton*>(widget) : nullptr;
}

void SetSwitchDown(koWidget* widget, bool down) {
  if (koWidgetButton* button = SwitchButton(widget)) button->SetState(down ? gmoBUTTON_DOWN : kButtonUp);
}

bool IsSwitchDown(koWidget* widget) {
  koWidgetButton* button = SwitchButton(widget);
  return button && button->GetState() == gmoBUTTON_DOWN;
}

koWidget* PanelWidget(const std::string& name) { return gmoScreenModule::FindNamedWidget(name.c_str()); }

void ShowPanel(koWidget* widget, bool show) {
  if (widget) widget->SetVisible(show);
}

const krWString& EntryTitle(simDiff entry) {
  const simDifficultyTable* table = simDifficultyTable::Get();
  return gmoInterfacePanel::Localised(table ? table->GetEntry(entry).GetName().GetText() : "");
}

}  // namespace

// Splits the bar at a quarter and three quarters of its width, so each end stop takes a quarter
// and the middle stop takes half. With a width of 200, half is 100: d up to 50 gives 0, 51 to 150
// gives 1, and 151 or more gives 2. A negative d, left of the bar, also gives 0.
i32 gmoCampaignDifficultyPanel::SliderStop(i32 barWidth, i32 d) {
  const i32 half = static_cast<i32>(static_cast<f32>(barWidth) * 0.5f);
  if (d <= static_cast<i32>(static_cast<f32>(half) * 0.5f)) return 0;
  if (d > static_cast<i32>(static_cast<f32>(half) * 1.5f)) return 2;
  return 1;
}

// The global row answers with every entry of the table, so one drag there sets the catastrophe
// entries too. A row past it gives an empty list, which makes the setter do nothing.
std::vector<simDiff> gmoCampaignDifficultyPanel::DifficultyBarEntries(u32 row) {
  if (row == kUpsetRow) return {simDiff::UpsetTaxeImpactFactor, simDiff::UpsetDelayFactor};
  if (row < kGlobalRow) return {kDifficultyBars[row]};
  if (row != kGlobalRow) return {};
  std::vector<simDiff> all;
  for (u32 i = 0; i < simDifficultyTable::kEntryCount; ++i) all.push_back(static_cast<simDiff>(i));
  return all;
}

// Switch 9 sets the upset switch it shows, so that what the panel shows is
// what the game plays with.
std::vector<simDiff> gmoCampaignDifficultyPanel::DifficultySwitchEntries(u32 row) {
  switch (row) {
    // Row 2 uses the same entry for its bar and its switch: the bar writes its custom level, the
    // switch its custom switch.
    case 2:
      return {simDiff::FatherHelpPossible};
    case 7:
      return {simDiff::BrigandProgressionPossible};
    case kRazziaRow:
      return {simDiff::RazziaPossible, simDiff::UpsetPossible};
    case kUpsetRow:
      return {simDiff::UpsetPossible};
    case 10:
      return {simDiff::CataPossible};
    default:
      return {};
  }
}

// Leaves entry untouched when the row has no switch, so callers may read it only after a true
// answer.
bool gmoCampaignDifficultyPanel::ShownSwitch(u32 row, simDiff& entry) {
  if (row == kRazziaRow) {
    entry = simDiff::RazziaPossible;
    return true;
  }
  const std::vector<simDiff> entries = DifficultySwitchEntries(row);
  if (entries.empty()) return false;
  entry = entries.front();
  return true;
}

void gmoCampaignDifficultyPanel::SetDifficultyStop(simDifficultyTable& table, u32 row, i32 stop) {
  for (simDiff entry : DifficultyBarEntries(row)) table.GetEntry(entry).SetCustomLevel(stop);
}

void gmoCampaignDifficultyPanel::SetCatastropheStop(simDifficultyTable& table, u32 row, i32 stop) {
  if (row < kCatastropheRows) table.GetEntry(simDiffCataStrength(row)).SetCustomLevel(stop);
}

void gmoCampaignDifficultyPanel::SetDifficultySwitch(simDifficultyTable& table, u32 row, bool on) {
  for (simDiff entry : DifficultySwitchEntries(row)) table.GetEntry(entry).SetCustomSwitch(on ? 1 : 0);
}

void gmoCampaignDifficultyPanel::SetCatastropheSwitch(simDifficultyTable& table, u32 row, bool on) {
  if (row < kCatastropheRows) table.GetEntry(simDiffCataPossible(row)).SetCustomSwitch(on ? 1 : 0);
}

// Widgets that are not found stay null, and the methods below check for that before using them.
void gmoCampaignDifficultyPanel::Bind() {
  for (u32 i = 0; i < kLevelButtons; ++i) {
    m_levels[i] = gmoScreenModule::BindButton(kLevelNames[i], OnLevel);
    SetSwitchDown(m_levels[i], false);
  }
  auto bindRows = [](Row* rows, u32 count, const std::string& prefix) {
    // k is the number in the widget names and k - 1 the row index: the first difficulty row takes
    // PANEL_MISSION_DIFFICULTY_TITLE1 and its thumb PANEL_MISSION_DIFFICULTY_HSCROLL_1_THUMBTRACK.
    for (u32 k = 1; k <= count; ++k) {
      Row& row = rows[k - 1];
      const std::string n = std::to_string(k);
      row.title = PanelWidget(prefix + "_TITLE" + n);
      row.bar = PanelWidget(prefix + "_HSCROLL_" + n);
      row.button = gmoScreenModule::BindButton((prefix + "_SWITCH" + n).c_str(), OnSwitch);
      row.thumb = PanelWidget(prefix + "_HSCROLL_" + n + "_THUMBTRACK");
      if (row.bar)
        if (koWidgetCallbacks* callbacks = row.bar->CreateCallbackTable()) callbacks->OnMouseMove = OnSlider;
    }
  };
  bindRows(m_difficulty, kDifficultyRows, "PANEL_MISSION_DIFFICULTY");
  bindRows(m_catastrophe, kCatastropheRows, "PANEL_MISSION_CATA_PARAM");
  m_pCustom = PanelWidget("PANEL_MISSION_DIFFICULTY");
  m_pCatastrophe = PanelWidget("PANEL_MISSION_CATA_PARAM");
  m_pMissionPanel = PanelWidget("PANEL_SELECTION_MISSION_PANEL");
  gmoScreenModule::BindButton("PANEL_MISSION_DIFFICULTY_SWITCH11_DETAIL", OnShowCatastrophes);
  gmoScreenModule::BindButton("PANEL_MISSION_DIFFICULTY_CLOSE", OnClose);
  gmoScreenModule::BindButton("PANEL_MISSION_CATA_PARAM_CLOSE", OnClose);
  gmoScreenModule::BindButton("PANEL_MISSION_CATA_PARAM_BACK", OnCatastropheBack);
}

// Without a table the medium button is shown down. Only the buttons change here; the table keeps
// its level.
void gmoCampaignDifficultyPanel::Reset() {
  HidePanels();
  const simDifficultyTable* table = simDifficultyTable::Get();
  const i32 level = table ? table->GetLevel() : simDIFFICULTY_MEDIUM;
  for (u32 i = 0; i < kLevelButtons; ++i) SetSwitchDown(m_levels[i], static_cast<i32>(i) == level);
}

void gmoCampaignDifficultyPanel::HidePanels() {
  ShowPanel(m_pCustom, false);
  ShowPanel(m_pCatastrophe, false);
}

// Puts both panels directly above the mission panel and keeps their x. The parent's position is
// taken off because SetPosition is given an offset from the parent: with the mission panel at y
// 500, a height of 300 and a parent at 50, the offset is 150, which is 200 on screen, and the
// bottom edge meets 500.
void gmoCampaignDifficultyPanel::PlacePanels() {
  if (!m_pMissionPanel) return;
  for (koWidget* panel : {m_pCatastrophe, m_pCustom}) {
    if (!panel) continue;
    koWidget* parent = panel->GetParentWidget();
    const f32 parentX = parent ? parent->GetX() : 0.f;
    const f32 parentY = parent ? parent->GetY() : 0.f;
    panel->SetPosition(panel->GetX() - parentX, m_pMissionPanel->GetY() - panel->GetHeight() - parentY, false);
  }
}

// A stop out of range leaves the thumb where it is. In a parent 200 wide, a thumb 20 wide goes to
// 0, 90 or 180, so it touches the edges at the end stops without leaving the bar.
void gmoCampaignDifficultyPanel::PlaceThumb(koWidget* thumb, i32 stop) {
  if (!thumb || stop < 0 || stop >= kStops) return;
  koWidget* parent = thumb->GetParentWidget();
  const f32 width = parent ? parent->GetWidth() : 0.f;
  const f32 x = stop == 0 ? 0.f : stop == 1 ? width * 0.5f - thumb->GetWidth() * 0.5f : width - thumb->GetWidth();
  thumb->SetPosition(x, 0.f, true);
}

void gmoCampaignDifficultyPanel::Refresh() {
  simDifficultyTable* table = simDifficultyTable::Get();
  if (!table) return;
  for (u32 r = 0; r < kDifficultyRows; ++r) {
    Row& row = m_difficulty[r];
    if (row.title)
      row.title->SetText(r == kGlobalRow ? gmoInterfacePanel::Localised(kGlobalTitle) : EntryTitle(kDifficultyBars[r]));
    simDiff shown;
    if (ShownSwitch(r, shown)) SetSwitchDown(row.button, table->GetEntry(shown).GetCustomSwitch() != 0);
    // The upset row's thumb follows the first of its two entries; a drag writes the same stop to
    // both. The global row has no entry of its own and shows the table's level instead.
    if (r < kGlobalRow)
      PlaceThumb(row.thumb, table->GetEntry(kDifficultyBars[r]).GetCustomLevel());
    else
      PlaceThumb(row.thumb, table->GetLevel());
  }
  for (u32 r = 0; r < kCatastropheRows; ++r) {
    Row& row = m_catastrophe[r];
    if (row.title) row.title->SetText(EntryTitle(simDiffCataPossible(r)));
    SetSwitchDown(row.button, table->GetEntry(simDiffCataPossible(r)).GetCustomSwitch() != 0);
    PlaceThumb(row.thumb, table->GetEntry(simDiffCataStrength(r)).GetCustomLevel());
  }
}

// Expects the clicked button to have changed state already, since it reads that state to tell a
// new choice from a click on the current one.
void gmoCampaignDifficultyPanel::PressLevel(i32 level) {
  if (level < 0 || level >= static_cast<i32>(kLevelButtons)) return;
  koWidget* clicked = m_levels[level];
  // This runs before the state check, so clicking custom again while it is the current level still
  // opens or closes its panel.
  if (level == simDIFFICULTY_CUSTOM) {
    PlacePanels();
    ShowPanel(m_pCatastrophe, false);
    if (m_pCustom) m_pCustom->SetVisible(!m_pCustom->IsVisible());
    Refresh();
  } else {
    HidePanels();
  }
  // One level button always stays down: clicking the one that was down
  // presses it again.
  if (!IsSwitchDown(clicked)) {
    // The button was the current choice, so it goes back down and the table's level and the other
    // buttons stay as they are.
    SetSwitchDown(clicked, true);
    return;
  }
  if (simDifficultyTable* table = simDifficultyTable::Get()) table->SetLevel(level);
  for (u32 i = 0; i < kLevelButtons; ++i)
    if (static_cast<i32>(i) != level) SetSwitchDown(m_levels[i], false);
}

void gmoCampaignDifficultyPanel::ClickSwitch(koWidget* button) {
  simDifficultyTable* table = simDifficultyTable::Get();
  // A null button must stop here, or it would match the first row whose button was not found.
  if (!table || !button) return;
  const bool on = IsSwitchDown(button);
  for (u32 r = 0; r < kDifficultyRows; ++r) {
    if (m_difficulty[r].button != button) continue;
    SetDifficultySwitch(*table, r, on);
    // The razzia switch also sets the upset switch: the upset row shows it.
    simDiff shown;
    // Switching row 8 off clears both entries and lifts the button of row 9 as well. The reverse
    // does not hold: row 9 writes only the upset entry and leaves row 8 alone.
    if (ShownSwitch(kUpsetRow, shown))
      SetSwitchDown(m_difficulty[kUpsetRow].button, table->GetEntry(shown).GetCustomSwitch() != 0);
    return;
  }
  for (u32 r = 0; r < kCatastropheRows; ++r)
    if (m_catastrophe[r].button == button) SetCatastropheSwitch(*table, r, on);
}

// Called on mouse moves, so it acts only while at least one mouse button is held; merely passing
// over a bar changes nothing.
void gmoCampaignDifficultyPanel::DragBar(koWidget* bar, const koMouseState* mouse) {
  if (!bar || !mouse) return;
  bool held = false;
  for (u8 down : mouse->down) held = held || down != 0;
  if (!held) return;
  simDifficultyTable* table = simDifficultyTable::Get();
  if (!table) return;
  const i32 width = static_cast<i32>(bar->GetWidth());
  const i32 stop = SliderStop(width, mouse->x - static_cast<i32>(bar->GetX()));
  for (u32 r = 0; r < kDifficultyRows; ++r) {
    Row& row = m_difficulty[r];
    if (row.bar != bar) continue;
    // A bar without a thumb sets nothing, so the table never takes a stop that the row could not
    // show.
    if (!row.thumb) return;
    PlaceThumb(row.thumb, stop);
    SetDifficultyStop(*table, r, stop);
    // The global drag has just changed every entry, so all rows of both panels are redrawn.
    // Refresh also places the global thumb again, from the table's level; a level outside the
    // stops leaves it where the drag put it.
    if (r == kGlobalRow) Refresh();
    return;
  }
  for (u32 r = 0; r < kCatastropheRows; ++r) {
    Row& row = m_catastrophe[r];
    if (row.bar != bar) continue;
    if (!row.thumb) return;
    PlaceThumb(row.thumb, stop);
    SetCatastropheStop(*table, r, stop);
    return;
  }
}

// The level is the index of the button that matches the widget, in the order of kLevelNames.
bool gmoCampaignDifficultyPanel::OnLevel(koWidget* widget, i32, const koMouseState*) {
  gmoCampaignDifficultyPanel* panel = DifficultyPanel();
  if (!panel) return true;
  for (u32 i = 0; i < kLevelButtons; ++i)
    if (panel->m_levels[i] == widget) panel->PressLevel(static_cast<i32>(i));
  return true;
}

bool gmoCampaignDifficultyPanel::OnSwitch(koWidget* widget, i32, const koMouseState*) {
  if (gmoCampaignDifficultyPanel* panel = DifficultyPanel()) panel->ClickSwitch(widget);
  return true;
}

void gmoCampaignDifficultyPanel::OnSlider(koWidget* widget, const koMouseState* mouse) {
  if (gmoCampaignDifficultyPanel* panel = DifficultyPanel()) panel->DragBar(widget, mouse);
}

bool gmoCampaignDifficultyPanel::OnShowCatastrophes(koWidget*, i32, const koMouseState*) {
  if (gmoCampaignDifficultyPanel* panel = DifficultyPanel()) {
    ShowPanel(panel->m_pCustom, false);
    ShowPanel(panel->m_pCatastrophe, true);
  }
  return true;
}

bool gmoCampaignDifficultyPanel::OnClose(koWidget*, i32, const koMouseState*) {
  if (gmoCampaignDifficultyPanel* panel = DifficultyPanel()) {
    panel->PlacePanels();
    panel->HidePanels();
  }
  return true;
}

// Returns from the catastrophe panel to the custom one, redrawing the rows from the table as it is
// shown.
bool gmoCampaignDifficultyPanel::OnCatastropheBack(koWidget*, i32, const koMouseState*) {
  if (gmoCampaignDifficultyPanel* panel = DifficultyPanel()) {
    panel->PlacePanels();
    ShowPanel(panel->m_pCatastrophe, false);
    ShowPanel(panel->m_pCustom, true);
    panel->Refresh();
  }
  return true;
}
