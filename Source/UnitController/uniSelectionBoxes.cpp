/*
 * Fills and paints the information boxes for a selected entity: title, text lines, food bonuses,
 * impacts, house needs, actions, an edit field, moral, taxes and food. Each box looks its widgets
 * up by name in Init and keeps the pointers; Hide, Fill and the adders then work on those. The
 * line boxes count their used lines: Hide sets the count to 0, an added line raises it, and the
 * back's height follows from it. Both curve boxes store monthly values in Fill and paint them in
 * Draw. Clicks come back through free callbacks that ask uniSelectionModule for the selected
 * entity.
 */
#include "UnitController/uniSelectionBoxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "Core/krLogChannelManager.h"
#include "EntityController/entActionText.h"
#include "EntityController/entBase.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityFood.h"
#include "SimulationController/simTimeModule.h"
#include "UnitController/uniSelectionModule.h"

namespace {

// The names reported missing since the last reset.
std::set<std::string>& Reported() {
  // The set keeps its own copies of the names, which it must, since FindNumbered passes a buffer
  // that is gone once it returns.
  static std::set<std::string> names;
  return names;
}

// Joins base, number and suffix: "BOX_ENT_INFO_LINE", 3 and "_VALUE" look up
// BOX_ENT_INFO_LINE3_VALUE. The buffer holds 95 characters and the terminator; snprintf cuts a
// longer name, which would then miss its widget.
koWidget* FindNumbered(const char* base, u32 index, const char* suffix = "") {
  char name[96];
  std::snprintf(name, sizeof name, "%s%u%s", base, index, suffix);
  return uniWindow::Find(name);
}

// The standard colour is put back here because AddLine sets a colour for red lines alone; without
// this a line that was red for one entity would stay red for the next.
void ClearLine(koWidget* widget) {
  uniWindow::SetText(widget, uniWindow::Blank());
  uniWindow::Show(widget, false);
  uniWindow::SetColour(widget, uniWindow::kStandard);
}

krWString TextOf(const koWidget* widget) {
  const krWString* text = widget ? widget->GetText() : nullptr;
  return text ? *text : krWString();
}

// Takes alpha last but packs it into the top byte: (95, 175, 175, 255) becomes 0xFF5FAFAF.
u32 Argb(u8 r, u8 g, u8 b, u8 a) {
  return static_cast<u32>(a) << 24 | static_cast<u32>(r) << 16 | static_cast<u32>(g) << 8 | b;
}

// Null as long as there is no engine; both Draw methods give up on that before they touch a
// widget.
kgDraw2D* Draw2D() { return g_pEngine ? g_pEngine->GetDraw2D() : nullptr; }

const simCityParams* CityParams() {
  const simCity* city = simCity::GetInstance();
  return city ? city->GetParams() : nullptr;
}

// An assigned granary is enough, and so is a single one within reach; the amount of food in it
// plays no part.
bool SuppliedWithFood(const entStanding& house) {
  return house.GetGranary() != nullptr || !house.GetReachableGranaries().empty();
}

// The house's level 1 to 9 and the moral its next level needs.
i32 NextMoral(const entStanding& house) { return house.GetNextLevelThreshold(); }

}  // namespace

// ---- widget access ---------------------------------------------------------------------------

koWidget* uniWindow::Find(const char* name) {
  koWidget* widget = koWidgetManager::FindNamed(name);
  // Each missing name is logged once, because insert reports success for a new name alone. The
  // manager is tested before the insert: a lookup made without a manager must not mark the name as
  // reported, or its real absence would go unlogged later.
  if (!widget && koWidgetManager::GetInstance() && Reported().insert(name).second)
    KR_LOG(krLOG_FAILED, "[uniSelectionInterface] the widget \"%s\" is not in the overlay definitions", name);
  return widget;
}

// After this a name that is still missing is logged again at its next lookup.
void uniWindow::ResetReports() { Reported().clear(); }

// Without a manager the result is an empty string, so callers can format it without a test of
// their own.
krWString uniWindow::Text(const char* key) {
  const koWidgetManager* manager = koWidgetManager::GetInstance();
  return manager ? manager->Translate(key) : krWString();
}

// A run of spaces rather than an empty string, converted once and kept for the whole run. Code
// that tests a widget's text for length 0 therefore doesn't see a blanked widget as empty.
const krWString& uniWindow::Blank() {
  static const krWString blank = [] {
    krWString text;
    StringToUnicodeInto(krString("          "), text);
    return text;
  }();
  return blank;
}

i32 uniWindow::Factor() { return simCity::DisplayedPeople(1); }

void uniWindow::SetText(koWidget* widget, const krWString& text) {
  if (widget) widget->SetText(text);
}

void uniWindow::Show(koWidget* widget, bool on) {
  if (widget) widget->Show(on);
}

void uniWindow::SetColour(koWidget* widget, const u8 rgba[4]) {
  if (widget) widget->SetTextColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void uniWindow::SetHint(koWidget* widget, const krWString& hint) {
  if (widget) widget->SetHint(hint);
}

bool uniWindow::IsShown(const koWidget* widget) { return widget && widget->IsVisible(); }

// Takes the distance between the first two widgets as the line height, so the lines must be evenly
// spaced: tops at 100 and 118 give 18. With fewer than two widgets, or a null among the first two,
// the pitch is 0 and a height built from it shrinks to the margin.
f32 uniWindow::Pitch(const std::vector<koWidget*>& widgets) {
  if (widgets.size() < 2 || !widgets[0] || !widgets[1]) return 0.f;
  return widgets[1]->GetY() - widgets[0]->GetY();
}

void uniWindow::OnMouseDown(koWidget* widget, MouseHandler handler) {
  if (widget) widget->CreateCallbackTable()->OnMouseDown = handler;
}

void uniWindow::OnMouseUp(koWidget* widget, MouseHandler handler) {
  if (widget) widget->CreateCallbackTable()->OnMouseUp = handler;
}

// ---- geometry --------------------------------------------------------------------------------

f32 uniBoxBack::GetWidth() const { return m_pBack ? m_pBack->GetWidth() : 0.f; }
f32 uniBoxBack::GetHeight() const { return m_pBack ? m_pBack->GetHeight() : 0.f; }

void uniBoxBack::Place(f32 x, f32 y, bool keepInside) {
  if (m_pBack) m_pBack->SetPosition(x, y, keepInside);
}

// Only the height follows the content; the width is read back and kept. Showing the back here
// means that a line box becomes visible with its first line and stays hidden when it gets none.
void uniBoxBack::ResizeBack(f32 height) {
  if (!m_pBack) return;
  m_pBack->SetSize(m_pBack->GetWidth(), height);
  m_pBack->Show(true);
}

// ---- title -----------------------------------------------------------------------------------

void uniBoxBuildingTitle::Init() {
  LookUpBack("BOX_BUILDING_TITLE");
  m_pText = uniWindow::Find("BOX_BUILDING_TITLE_TEXT");
}

void uniBoxBuildingTitle::Hide() {
  uniWindow::SetText(m_pText, uniWindow::Blank());
  uniWindow::Show(m_pText, false);
  uniWindow::Show(m_pBack, false);
}

// Hide leaves both colours as they are, so every Fill has to set them again. Each array holds four
// bytes in the order red, green, blue, alpha.
void uniBoxBuildingTitle::Fill(const krWString& text, const u8 back[4], const u8 colour[4]) {
  if (m_pBack) m_pBack->SetBackColor(back[0], back[1], back[2], back[3]);
  uniWindow::Show(m_pBack, true);
  uniWindow::SetText(m_pText, text);
  uniWindow::SetColour(m_pText, colour);
  uniWindow::Show(m_pText, true);
}

// ---- information lines -----------------------------------------------------------------------

void uniBoxEntInfo::Init() {
  m_count = 0;
  LookUpBack("BOX_ENT_INFO_BACK");
  // Emptying the lists lets Init run again without doubling the lines. The three are filled
  // together and so have equal length, which is why a check against m_texts also covers the other
  // two.
  m_texts.clear(), m_values.clear(), m_backs.clear();
  // The lines in use are those whose widgets are all defined, up to the
  // first that lacks one.
  for (u32 i = 0; i < kLines; ++i) {
    koWidget* text = FindNumbered("BOX_ENT_INFO_LINE", i);
    koWidget* value = FindNumbered("BOX_ENT_INFO_LINE", i, "_VALUE");
    koWidget* back = FindNumbered("BOX_ENT_INFO_LINE", i, "_BACK");
    if (!text || !value || !back) break;
    m_texts.push_back(text), m_values.push_back(value), m_backs.push_back(back);
  }
}

void uniBoxEntInfo::Hide() {
  for (u32 i = 0; i < m_texts.size(); ++i) {
    ClearLine(m_texts[i]);
    ClearLine(m_values[i]);
    uniWindow::SetText(m_backs[i], uniWindow::Blank());
    uniWindow::Show(m_backs[i], false);
  }
  uniWindow::Show(m_pBack, false);
  m_count = 0;
}

// The count goes up first so that the height includes the new line: with a pitch of 18 the third
// line makes the back 54 plus kMargin high.
void uniBoxEntInfo::Grow() {
  ++m_count;
  ResizeBack(uniWindow::Pitch(m_backs) * static_cast<f32>(m_count) + kMargin);
}

// Writes into the first unused line, and drops the text without notice once all lines are taken. A
// colour is set for red alone; the standard colour comes from the Hide that precedes a new
// filling.
void uniBoxEntInfo::AddLine(const krWString& text, bool red) {
  if (m_count >= m_texts.size()) return;
  koWidget* line = m_texts[m_count];
  uniWindow::SetText(line, text);
  uniWindow::Show(line, true);
  uniWindow::Show(m_backs[m_count], true);
  if (red) uniWindow::SetColour(line, uniWindow::kRed);
  Grow();
}

// The value has to be written before AddLine runs, because AddLine raises m_count and the same
// index would then mean the next line. The bound is tested here as well, since m_values is indexed
// before AddLine makes its own test.
void uniBoxEntInfo::AddLineWithValue(const krWString& text, const krWString& value, bool red) {
  if (m_count >= m_texts.size()) return;
  koWidget* valueWidget = m_values[m_count];
  uniWindow::SetText(valueWidget, value);
  uniWindow::Show(valueWidget, true);
  if (red) uniWindow::SetColour(valueWidget, uniWindow::kRed);
  AddLine(text, red);
}

void uniBoxEntInfo::AddLineWithNumber(const krWString& text, i32 number, bool red) {
  AddLineWithValue(uniWindow::Format("%ls", text.GetText()), uniWindow::Format("%d", number), red);
}

// A line past the used count yields an empty string, even though its widget holds the spaces that
// Hide wrote.
krWString uniBoxEntInfo::GetLineText(u32 line) const {
  return line < m_count && line < m_texts.size() ? TextOf(m_texts[line]) : krWString();
}

krWString uniBoxEntInfo::GetLineValue(u32 line) const {
  return line < m_count && line < m_values.size() ? TextOf(m_values[line]) : krWString();
}

// ---- food bonus ------------------------------------------------------------------------------

void uniBoxFoodBonus::Init() {
  m_count = 0;
  LookUpBack("BOX_FOODBONUS");
  m_texts.clear(), m_values.clear();
  // A line needs both its text and its value widget; the first gap ends the list, so a later
  // complete pair isn't used.
  for (u32 i = 0; i < kLines; ++i) {
    koWidget* text = FindNumbered("BOX_FOODBONUS_LINE", i);
    koWidget* value = FindNumbered("BOX_FOODBONUS_LINE", i, "_VALUE");
    if (!text || !value) break;
    m_texts.push_back(text), m_values.push_back(value);
  }
}

void uniBoxFoodBonus::Hide() {
  for (u32 i = 0; i < m_texts.size(); ++i) {
    ClearLine(m_texts[i]);
    ClearLine(m_values[i]);
  }
  uniWindow::Show(m_pBack, false);
  m_count = 0;
}

// These lines have no back of their own, so the pitch comes from the text widgets. The value
// beside the text isn't touched: it keeps the blank from Hide unless AddWorkersLine has just
// filled it.
void uniBoxFoodBonus::AddLine(const krWString& text, bool red) {
  if (m_count >= m_texts.size()) return;
  uniWindow::SetText(m_texts[m_count], text);
  uniWindow::Show(m_texts[m_count], true);
  if (red) uniWindow::SetColour(m_texts[m_count], uniWindow::kRed);
  ++m_count;
  ResizeBack(uniWindow::Pitch(m_texts) * static_cast<f32>(m_count) + kMargin);
}

krWString uniBoxFoodBonus::GetLineText(u32 line) const {
  return line < m_count && line < m_texts.size() ? TextOf(m_texts[line]) : krWString();
}

// Shows how many workers come per displayed unit of people: an amount of 2 with a Factor of 5
// reads "+2 /5" and the word for workers. The plus sign is part of the format, so amount is
// expected not to be negative. As with the information lines, the value goes in before AddLine
// moves the count on.
void uniBoxFoodBonus::AddWorkersLine(const krWString& name, i32 amount, bool red) {
  if (m_count >= m_texts.size()) return;
  const krWString workers = uniWindow::Text("TEXT_DETAIL_POPULATION_CITY_WORKERS");
  koWidget* value = m_values[m_count];
  uniWindow::SetText(value, uniWindow::Format("+%d /%d %ls", amount, uniWindow::Factor(), workers.GetText()));
  uniWindow::Show(value, true);
  if (red) uniWindow::SetColour(value, uniWindow::kRed);
  AddLine(uniWindow::Format("%ls", name.GetText()), red);
}

// ---- impacts ---------------------------------------------------------------------------------

void uniBoxImpact::Init() {
  m_count = 0;
  LookUpBack("BOX_IMPACT");
  m_icons.clear(), m_texts.clear(), m_values.clear(), m_buttons.clear(), m_ranges.clear();
  // All five widgets of a line must exist, so the five lists stay equally long and one index
  // serves them all.
  for (u32 i = 0; i < kLines; ++i) {
    koWidget* icon = FindNumbered("BOX_IMPACT_ICON_LINE", i);
    koWidget* text = FindNumbered("BOX_IMPACT_TEXT_LINE", i);
    koWidget* value = FindNumbered("BOX_IMPACT_INFO_LINE", i);
    koWidget* button = FindNumbered("BOX_IMPACT_BOUTON_RANGE_LINE", i);
    koWidget* range = FindNumbered("BOX_IMPACT_RANGE_LINE", i);
    if (!icon || !text || !value || !button || !range) break;
    m_icons.push_back(icon), m_texts.push_back(text), m_values.push_back(value);
    m_buttons.push_back(button), m_ranges.push_back(range);
  }
}

// Clears every defined line and not just the used ones. Colours can stay, because AddImpact sets
// them for positive and negative values alike.
void uniBoxImpact::Hide() {
  for (u32 i = 0; i < m_texts.size(); ++i) {
    for (koWidget* w : {m_texts[i], m_values[i], m_ranges[i]}) uniWindow::SetText(w, uniWindow::Blank());
    for (koWidget* w : {m_buttons[i], m_icons[i], m_texts[i], m_values[i], m_ranges[i]}) uniWindow::Show(w, false);
    uniWindow::SetHint(m_icons[i], uniWindow::Blank());
  }
  uniWindow::Show(m_pBack, false);
  m_count = 0;
}

void uniBoxImpact::AddImpact(i32 frame, const krWString& name, i32 value, i32 range) {
  if (m_count >= m_texts.size()) return;
  const u32 n = m_count;
  const krWString meter = uniWindow::Text("METER");
  if (m_icons[n]) m_icons[n]->SetTextureFrame(frame);
  uniWindow::SetHint(m_icons[n], name);
  uniWindow::SetText(m_texts[n], name);
  // The name is stored in the text widget but kept hidden; the player reads it as the icon's hint.
  // The hidden widgets still supply the pitch for the height below.
  uniWindow::Show(m_texts[n], false);
  // A plus is added for values above 0, while a minus comes with the number: 15 reads "+15%", -10
  // reads "-10%" and 0 reads "0%". The zero also keeps the standard colour, as red starts below 0.
  uniWindow::SetText(m_values[n], uniWindow::Format(value > 0 ? "+%d%%" : "%d%%", value));
  uniWindow::SetText(m_ranges[n], uniWindow::Format("%d %ls", range, meter.GetText()));
  for (koWidget* w : {m_buttons[n], m_icons[n], m_values[n], m_ranges[n]}) uniWindow::Show(w, true);
  const u8* colour = value < 0 ? uniWindow::kRed : uniWindow::kStandard;
  for (koWidget* w : {m_values[n], m_ranges[n], m_buttons[n]}) uniWindow::SetColour(w, colour);
  ++m_count;
  ResizeBack(uniWindow::Pitch(m_texts) * static_cast<f32>(m_count) + kMargin);
}

// ---- house needs -----------------------------------------------------------------------------

void uniBoxHouseNeed::Init() {
  LookUpBack("BOX_HOUSE_NEED_BACK");
  // The position in this list is the need's index. It has to agree with kMapKinds, which Update
  // reads with the same index, and WATER must stay first because Percent gives index 0 a scale of
  // its own.
  const char* names[kNeeds] = {"WATER", "FOOD", "FAITH", "HEALTH", "LEISURE", "DEFENSE"};
  for (u32 i = 0; i < kNeeds; ++i) {
    const std::string base = std::string("BOX_HOUSE_NEED_") + names[i];
    m_gauges[i] = uniWindow::Find((base + "_STATE").c_str());
    m_values[i] = uniWindow::Find((base + "_VALUE").c_str());
    m_icons[i] = uniWindow::Find(base.c_str());
  }
}

// Need 0 is taken from a map that runs from -1 to 1, so -1 gives 0, 0 gives 50 and 0.5 gives 75.
// The others run from 0 to 1 and get half a point extra, so that the later cut to a whole number
// rounds: 0.376 becomes 38.1 and shows as 38.
f32 uniBoxHouseNeed::Percent(u32 need, f32 mapValue) {
  const f32 percent = need == 0 ? (mapValue + 1.f) * 0.5f * 100.f : mapValue * 100.f + 0.5f;
  // Written as a negated comparison so that a NaN also ends up as 0; a plain test for less than 0
  // would let it through to the gauge.
  if (!(percent >= 0.f)) return 0.f;
  return std::min(percent, 100.f);
}

// One frame per full ten percent, from 0 to 10: 37.9 gives frame 3 and 100 gives frame 10. The
// upper limit keeps a larger input from asking for a frame past the last.
i32 uniBoxHouseNeed::GaugeFrame(f32 percent) {
  if (!(percent > 0.f)) return 0;
  return std::min(static_cast<i32>(percent * 0.1f), 10);
}

// Lights the need with the lowest percentage, together with all that tie with it: 40, 70, 40, 90,
// 90, 90 lights the first and the third if 40 is below kAllMet. Once even the lowest reaches
// kAllMet nothing is lit. The exact comparison works because lowest is a copy of one of the
// entries.
std::array<bool, uniBoxHouseNeed::kNeeds> uniBoxHouseNeed::Highlighted(const std::array<f32, kNeeds>& percents) {
  std::array<bool, kNeeds> out{};
  const f32 lowest = *std::min_element(percents.begin(), percents.end());
  if (lowest >= kAllMet) return out;
  for (u32 i = 0; i < kNeeds; ++i) out[i] = percents[i] == lowest;
  return out;
}

void uniBoxHouseNeed::Update(const entStanding& house) {
  std::array<f32, kNeeds> percents{};
  for (u32 i = 0; i < kNeeds; ++i) {
    percents[i] = Percent(i, house.GetMapValue(kMapKinds[i]));
    const krWString text = uniWindow::Format("%d %%", static_cast<i32>(percents[i]));
    uniWindow::SetHint(m_gauges[i], text);
    uniWindow::SetText(m_values[i], text);
    if (m_gauges[i]) m_gauges[i]->SetTextureFrame(GaugeFrame(percents[i]));
  }
  // The icons need a second pass, since the lowest need is known only after all the percentages
  // have been read.
  const std::array<bool, kNeeds> lit = Highlighted(percents);
  for (u32 i = 0; i < kNeeds; ++i)
    if (m_icons[i]) m_icons[i]->SetTextureFrame(lit[i] ? 1 : 0);
}

// ---- actions ---------------------------------------------------------------------------------

namespace {

// Shared by all the action buttons; the clicked one tells its action through its user id. Every
// path returns true, also when nothing was done.
bool OnActionButton(koWidget* widget, i32 code, const koMouseState* mouse) {
  (void)code, (void)mouse;
  // In the player city, a modal list up lets only its own buttons act.
  const simCity* city = simCity::GetInstance();
  const ovwOverlayWidgetController* overlay = GetOverlayWidgetController();
  if (city && city->IsPlayerCity() && overlay && overlay->IsOutsideModalList(widget)) return true;
  // Offer stores the action number in the user id, or -1 for an action that is shown but disabled,
  // so a click on a grey button ends here.
  const i32 action = widget ? widget->GetUserId() : -1;
  if (action < 0) return true;
  // A refresh is requested only if the entity reports that it carried the action out, whereas the
  // panel is refreshed after any attempt, even with nothing selected.
  if (entBase* selected = uniSelectionModule::GetSelectedEntity())
    if (selected->DoAction(static_cast<u32>(action))) uniSelectionModule::RequestRefresh();
  uniSelectionModule::RefreshSelectionPanel();
  return true;
}

}  // namespace

void uniBoxEntAction::Init() {
  m_count = 0;
  LookUpBack("BOX_ENT_ACTION_BACK");
  m_buttons.clear();
  // Unlike the line boxes this keeps a null entry for a missing button, so that the list index
  // stays the button's number. Hide and Offer therefore test each pointer.
  for (u32 i = 0; i < kButtons; ++i) {
    m_buttons.push_back(FindNumbered("BOX_ENT_ACTION_BUTTON", i));
    uniWindow::OnMouseDown(m_buttons.back(), &OnActionButton);
  }
}

void uniBoxEntAction::Hide() {
  for (koWidget* button : m_buttons) {
    if (!button) continue;
    button->Show(false);
    button->SetText(uniWindow::Blank());
    // Offer sets a text colour just for disabled actions, so black has to be restored here, or a
    // button greyed for one entity would stay grey for the next.
    button->SetTextColor(0, 0, 0, 255);
    // Offer also leaves the hint alone when an action has none, so an old hint would otherwise
    // remain on the button.
    if (button->GetHint()) button->ClearHint();
  }
  if (m_pBack) {
    m_pBack->SetSize(m_pBack->GetWidth(), 0.f);
    m_pBack->Show(false);
  }
  m_count = 0;
}

// Packs the actions the entity can do into the buttons without gaps: if 0, 3 and 7 are possible,
// the first three buttons get the user ids 0, 3 and 7. Both first and last are included, and
// actions beyond the last button are dropped. It goes on from the current m_count, so Hide has to
// run between two entities.
void uniBoxEntAction::Offer(entBase& entity, u32 first, u32 last, f32 margin) {
  uniWindow::Show(m_pBack, false);
  for (u32 i = first; i <= last && m_count < m_buttons.size(); ++i) {
    if (!entity.CanDoAction(i)) continue;
    koWidget* button = m_buttons[m_count++];
    if (!button) continue;
    krWString text, hint;
    // When the entity has no text of its own for the action, the general text for that action
    // number is used, without a hint.
    if (entity.GetActionText(i, &text, &hint)) {
      button->SetText(text);
      if (hint.GetLength() != 0) button->SetHint(hint);
    } else {
      button->SetText(entActionKeyText(i));
    }
    button->Show(true);
    button->SetUserId(static_cast<i32>(i));
    // A disabled action stays visible but grey. Its user id must be overwritten after the real
    // number was set above, because -1 is what makes OnActionButton ignore the click.
    if (!entity.IsActionEnabled(i)) {
      button->SetTextColor(100, 100, 100, 255);
      button->SetUserId(-1);
    }
  }
  // With no action on offer the back stays hidden, as the start of this method left it.
  if (m_count == 0 || !m_pBack) return;
  m_pBack->SetSize(m_pBack->GetWidth(), static_cast<f32>(m_count) * uniWindow::Pitch(m_buttons) + margin);
  m_pBack->Show(true);
}

// The upper bound is inclusive, hence the minus one.
void uniBoxEntAction::Fill(entBase& entity) { Offer(entity, 0, kActions - 1, kMargin); }

// Offers the run of action numbers from hiring to taking troops, so any number that lies between
// the two constants is offered as well.
void uniBoxEntAction::FillWallActions(entBase& wall) {
  Offer(wall, entACTION_HIRE_TROOPS, entACTION_TAKE_TROOPS, kWallMargin);
}

// ---- edit field ------------------------------------------------------------------------------

void uniBoxEntEdits::Init() {
  m_count = 0;
  LookUpBack("BOX_ENT_EDITS_BACK");
  m_pConfirm = uniWindow::Find("BOX_ENT_EDITS_VALID");
  uniWindow::OnMouseUp(m_pConfirm, &OnConfirm);
  m_edits.clear(), m_titles.clear();
  // Missing edits and titles stay in the lists as null, so both keep kLines entries and share one
  // index.
  for (u32 i = 0; i < kLines; ++i) {
    m_edits.push_back(FindNumbered("BOX_ENT_EDIT_LINE", i));
    m_titles.push_back(FindNumbered("BOX_ENT_EDIT_TITLE", i));
  }
}

void uniBoxEntEdits::Hide() {
  for (u32 i = 0; i < m_edits.size(); ++i) {
    uniWindow::Show(m_titles[i], false);
    uniWindow::SetText(m_titles[i], uniWindow::Blank());
    uniWindow::Show(m_edits[i], false);
    uniWindow::SetText(m_edits[i], uniWindow::Blank());
    if (m_edits[i]) m_edits[i]->SetUserId(0);
  }
  if (m_pBack) {
    // The hidden back is left one line high, whereas Fill sizes it by the number of fields in use.
    m_pBack->SetSize(m_pBack->GetWidth(), uniWindow::Pitch(m_edits));
    m_pBack->Show(false);
  }
  m_count = 0;
  ReleaseFocus();
}

// Offers field 0 of the entity and no other, and leaves the back hidden if the entity has no such
// field. The m_count test keeps the write inside the list.
void uniBoxEntEdits::Fill(entBase& entity) {
  uniWindow::Show(m_pBack, false);
  if (m_count < m_edits.size() && entity.HasEditorField(0)) {
    const entPlayerActionModule* module = entPlayerActionModule::GetInstance();
    uniWindow::SetText(m_titles[m_count], uniWindow::Text(module ? module->GetEnemyKey(0).GetText() : ""));
    uniWindow::Show(m_titles[m_count], true);
    krStringBasic<unsigned short> text;
    entity.GetEditorField(0, &text);
    uniWindow::SetText(m_edits[m_count], text);
    uniWindow::Show(m_edits[m_count], true);
    // The user id holds the entity's field number, which OnConfirm hands back to SetEditorField.
    if (m_edits[m_count]) m_edits[m_count]->SetUserId(0);
    ++m_count;
  }
  if (m_count == 0 || !m_pBack) return;
  m_pBack->SetSize(m_pBack->GetWidth(), static_cast<f32>(m_count) * uniWindow::Pitch(m_edits));
  m_pBack->Show(true);
}

// Sends the Enter character to each edit and then takes away its active state and focus. The key
// goes first so that it arrives before the field is switched off.
void uniBoxEntEdits::ReleaseFocus() {
  constexpr u32 kEnter = 13;
  for (koWidget* edit : m_edits) {
    if (!edit) continue;
    edit->SendSyntheticKey(kEnter, nullptr);
    edit->SetActive(false);
    edit->SetFocus(false);
  }
}

// Writes the edited texts to the selected entity and then clears the selection. The entity is
// fetched at the start, since after SelectEntity(nullptr) it could no longer be asked for.
bool uniBoxEntEdits::OnConfirm(koWidget* widget, i32 code, const koMouseState* mouse) {
  (void)widget, (void)code, (void)mouse;
  uniBoxEntEdits* box = GetInstance();
  entBase* selected = uniSelectionModule::GetSelectedEntity();
  if (!box || !selected) return true;
  // The bound on m_count matters because an unused edit holds the spaces from Hide, which the
  // length test below would not skip.
  for (u32 i = 0; i < box->m_count && i < box->m_edits.size(); ++i) {
    const koWidget* edit = box->m_edits[i];
    const krWString* text = edit ? edit->GetText() : nullptr;
    // An emptied field is passed over, so deleting the text and confirming leaves the entity's old
    // value in place.
    if (!text || text->GetLength() == 0) continue;
    const krString narrow = UnicodeToString(*text);
    selected->SetEditorField(static_cast<u32>(edit->GetUserId()), narrow.GetText());
  }
  box->ReleaseFocus();
  uniSelectionModule::SelectEntity(nullptr);
  return true;
}

// ---- moral curve -----------------------------------------------------------------------------

void uniBoxCurveMoral::Init() {
  LookUpBack("BOX_CURVE_HOUSE_MORAL");
  m_pFrame = uniWindow::Find("BOX_CURVE_HOUSE_MORAL_FRAME");
  m_pMoral = uniWindow::Find("BOX_CURVE_HOUSE_MORAL_TEXT_MORAL");
  m_pNextMoral = uniWindow::Find("BOX_CURVE_HOUSE_MORAL_TEXT_NEXT_MORAL");
  m_pYear = uniWindow::Find("BOX_CURVE_HOUSE_MORAL_TEXT_YEAR");
  m_values.fill(0.f);
}

void uniBoxCurveMoral::Hide() {
  for (koWidget* w : {m_pMoral, m_pNextMoral, m_pYear}) uniWindow::SetText(w, uniWindow::Blank());
  uniWindow::Show(m_pBack, false);
  m_values.fill(0.f);
}

void uniBoxCurveMoral::Fill(const entStanding& house) {
  f32 history[kMonths] = {};
  // The history is read into a local array and copied on success alone. If the house has none, the
  // curve keeps its former values, which are zeros after Hide.
  if (house.GetMoralHistory(history, kMonths)) std::copy(std::begin(history), std::end(history), m_values.begin());
  const i32 moral = house.GetMoral();
  const i32 needed = NextMoral(house);
  const krWString moralKey = uniWindow::Text("BOX_HOUSE_TEXT_MORAL");
  uniWindow::SetText(m_pMoral, uniWindow::Format("%ls %d%%", moralKey.GetText(), moral));
  if (m_pNextMoral) {
    // The widget's own position is turned into an offset from its parent before it goes back into
    // SetPosition, so that the text keeps its column while its height changes.
    const koWidget* parent = m_pNextMoral->GetParentWidget();
    const f32 parentX = parent ? parent->GetX() : 0.f, parentY = parent ? parent->GetY() : 0.f;
    const f32 x = m_pNextMoral->GetX() - parentX;
    // The threshold has to be exceeded and not just reached, hence the needed + 1 below. With a
    // threshold of 60 a moral of 60 still asks for 61%, and from 61 on the text says that the
    // house grows.
    if (needed < moral) {
      m_pNextMoral->SetText(uniWindow::Text("TEXT_SELECTION_STANDING_LEVEL_GROW"));
      m_pNextMoral->SetPosition(x, 34.f, true);
    } else {
      const krWString next = uniWindow::Text("UNITSELECTION_FOR_NEXT_STANDING_MORAL");
      m_pNextMoral->SetText(uniWindow::Format("%ls %d%%", next.GetText(), needed + 1));
      m_pNextMoral->SetPosition(x, m_pMoral ? m_pMoral->GetY() - parentY : 0.f, true);
    }
    // Level 9 is treated as the last, so there is no next moral to announce.
    m_pNextMoral->Show(house.GetLevelNumber() < 9);
  }
  const simTimeModule* calendar = simTimeModule::GetInstance();
  // The label names the year before the current one: in year 12 it shows 11. Without a calendar it
  // shows 0.
  uniWindow::SetText(m_pYear, uniWindow::Format("%d", calendar ? calendar->GetDate().year - 1 : 0));
  uniWindow::Show(m_pBack, true);
}

// Turns a moral into a distance from the top of the frame as a share of its height: 100 gives 0,
// 25 gives 0.75 and 0 gives 1, the bottom edge. Values outside 0 to 100 are held at the edges, and
// a NaN ends up at the top.
f32 uniBoxCurveMoral::CurveShare(f32 moral) {
  const f32 share = 1.f - moral * 0.01f;
  if (!(share >= 0.f)) return 0.f;
  return std::min(share, 1.f);
}

void uniBoxCurveMoral::Draw() const {
  kgDraw2D* draw = Draw2D();
  if (!draw || !m_pFrame) return;
  const f32 x = m_pFrame->GetX(), y = m_pFrame->GetY(), w = m_pFrame->GetWidth(), h = m_pFrame->GetHeight();
  // A step of one eleventh of the width puts the first of twelve points on the left edge and the
  // last on the right. The grid gets a depth slightly apart from that of the curve, so the two
  // don't share one.
  const f32 step = w * 0.09090909f, d = m_pFrame->GetZ() * 0.95f;
  for (i32 i = 0; i < 8; ++i) {
    // Eight lines an eighth of the height apart, starting at the top; the bottom edge isn't among
    // them because the axis is drawn there later.
    const f32 at = y + static_cast<f32>(i) * h * 0.125f;
    draw->DrawLine({x, at}, {x + w, at}, d + 0.01f, Argb(0, 64, 128, 255));
  }
  std::vector<kgDraw2D::Point> curve;
  for (u32 i = 0; i < kMonths; ++i) curve.push_back({x + static_cast<f32>(i) * step, y + h * CurveShare(m_values[i])});
  draw->DrawLineStrip(curve, d, Argb(95, 175, 175, 255));
  draw->DrawLine({x, y + h}, {x + w, y + h}, d, Argb(215, 210, 255, 255));
  draw->DrawLine({x, y + h}, {x, y}, d, Argb(215, 210, 255, 255));
}

// ---- taxes -----------------------------------------------------------------------------------

namespace {

// Lets the free focus callback reach the boxes. The list doesn't own them, so a registered box has
// to live as long as its label can receive focus events.
std::vector<uniBoxHouseTaxes*>& TaxBoxes() {
  static std::vector<uniBoxHouseTaxes*> boxes;
  return boxes;
}

// Both tax boxes share this handler, so it finds the right one by comparing the label's parent
// with each box's back. The two flags are ignored, which makes gaining and losing focus act alike.
void OnTaxLabelFocus(koWidget* widget, bool, bool) {
  for (uniBoxHouseTaxes* box : TaxBoxes())
    if (box->GetBack() && widget && widget->GetParentWidget() == box->GetBack()) box->Highlight();
}

// Clicking a rate opens the city panel; the tax itself isn't changed here.
bool OnTaxButton(koWidget*, i32, const koMouseState*) {
  uniSelectionModule::OpenCityPanel();
  return true;
}

}  // namespace

// The two tax boxes differ in their widget names alone, so they share this lookup and all that
// follows from it.
void uniBoxHouseTaxes::InitTaxes(const char* label, const char* buttonBase, const char* serenity, const char* leisure,
                                 const char* granary) {
  m_pLabel = uniWindow::Find(label);
  if (m_pLabel) m_pLabel->CreateCallbackTable()->OnUpdateFocus = &OnTaxLabelFocus;
  for (u32 i = 0; i < kRates; ++i) {
    m_rates[i] = FindNumbered(buttonBase, i);
    if (m_rates[i]) m_rates[i]->SetUserId(static_cast<i32>(i));
    uniWindow::OnMouseUp(m_rates[i], &OnTaxButton);
  }
  m_pSerenity = uniWindow::Find(serenity);
  m_pLeisure = uniWindow::Find(leisure);
  m_pGranary = uniWindow::Find(granary);
  // The search keeps a second Init from registering the box twice, which would make each focus
  // event highlight it twice.
  if (std::find(TaxBoxes().begin(), TaxBoxes().end(), this) == TaxBoxes().end()) TaxBoxes().push_back(this);
}

// The share is cut to a whole percentage towards zero: 0.25 reads "+25 %", 0.125 reads "+12 %" and
// -0.5 reads "-50 %". The sign is chosen before the cut, and 0 counts as positive.
krWString uniBoxHouseTaxes::EffectText(f32 effect) {
  const f32 product = effect * 100.f;
  return uniWindow::Format(product >= 0.f ? "+%d %%" : "%d %%", static_cast<i32>(product));
}

void uniBoxHouseTaxes::Highlight() {
  if (!IsVisible()) return;
  // All borders are cleared first, because the rate may have changed since the last call and its
  // old button would otherwise stay marked.
  for (koWidget* rate : m_rates)
    if (rate) rate->SetBorderColor(0, 0, 0, 0);
  const simCity* city = simCity::GetInstance();
  const simCityParams* params = CityParams();
  if (!city || !params) return;
  const i32 level = city->GetTaxRateIndex();
  // The level indexes both the buttons and the city's effect tables, so one outside kRates must
  // stop here. No button is marked then, and the two effect texts keep what they had.
  if (level < 0 || level >= static_cast<i32>(kRates)) return;
  if (m_rates[level]) m_rates[level]->SetBorderColor(255, 188, 79, 255);
  uniWindow::SetText(m_pSerenity, EffectText(params->Wisdom[level]));
  uniWindow::SetText(m_pLeisure, EffectText(params->Leisure[level]));
}

void uniBoxHouseTaxes::FillGranary(const entStanding& house) {
  uniWindow::SetText(m_pGranary, uniWindow::Text(SuppliedWithFood(house) ? "OVW_YESNO_BOX_YES" : "OVW_YESNO_BOX_NO"));
}

void uniBoxHouseInfoTax::Init() {
  LookUpBack("BOX_HOUSE_INFO_TAX_CATA");
  // The pointer isn't kept, as no method changes the title; the call still logs the widget if it
  // is undefined.
  uniWindow::Find("BOX_HOUSE_INFO_TAX_CATA_TITLE");
  InitTaxes("BOX_HOUSE_INFO_TAX_CATA_TEXT_TAX", "BOX_HOUSE_INFO_TAX_CATA_TEXT_TAX_VALUE",
            "BOX_HOUSE_INFO_TAX_CATA_TEXT_SERENITY_VALUE", "BOX_HOUSE_INFO_TAX_CATA_TEXT_LEISURE_VALUE",
            "BOX_HOUSE_INFO_TAX_CATA_TEXT_GRANARY_VALUE");
}

void uniBoxHouseInfoTax::Fill(const entStanding& house) {
  FillGranary(house);
  uniWindow::Show(m_pBack, true);
}

void uniBoxHouseInfo800::Init() {
  LookUpBack("BOX_HOUSE_INFO_MORAL_800_600");
  m_pMoral = uniWindow::Find("BOX_HOUSE_INFO_MORAL_800_600_TEXT_MORAL");
  m_pNextMoral = uniWindow::Find("BOX_HOUSE_INFO_MORAL_800_600_TEXT_NEXT_MORAL");
  InitTaxes("BOX_HOUSE_INFO_MORAL_800_600_TEXT_TAX", "BOX_HOUSE_INFO_MORAL_800_600_TAX_VALUE",
            "BOX_HOUSE_INFO_MORAL_800_600_TEXT_SERENITY_VALUE", "BOX_HOUSE_INFO_MORAL_800_600_TEXT_LEISURE_VALUE",
            "BOX_HOUSE_INFO_MORAL_800_600_TEXT_GRANARY_VALUE");
}

void uniBoxHouseInfo800::Fill(const entStanding& house) {
  const i32 moral = house.GetMoral(), needed = NextMoral(house);
  const krWString moralKey = uniWindow::Text("BOX_HOUSE_TEXT_MORAL");
  const krWString moralText = uniWindow::Format("%ls %d%%", moralKey.GetText(), moral);
  // Once the threshold is exceeded the growth message takes the place of the moral and the second
  // text is emptied. Otherwise both are shown, with the next moral one above the threshold, as in
  // the moral curve.
  if (needed < moral) {
    uniWindow::SetText(m_pMoral, uniWindow::Text("TEXT_SELECTION_STANDING_LEVEL_GROW"));
    uniWindow::SetText(m_pNextMoral, krWString());
  } else {
    const krWString next = uniWindow::Text("UNITSELECTION_FOR_NEXT_STANDING_MORAL");
    uniWindow::SetText(m_pMoral, moralText);
    uniWindow::SetText(m_pNextMoral, uniWindow::Format("%ls %d%%", next.GetText(), needed + 1));
  }
  FillGranary(house);
  // This has to come after the choice above, because at level 9 it replaces a growth message with
  // the plain moral and hides the second text.
  if (house.GetLevelNumber() >= 9) {
    uniWindow::SetText(m_pMoral, moralText);
    uniWindow::Show(m_pNextMoral, false);
  } else {
    uniWindow::Show(m_pNextMoral, true);
  }
  uniWindow::Show(m_pBack, true);
}

// ---- food stock ------------------------------------------------------------------------------

void uniBoxCurveFoodStock::Init() {
  LookUpBack("BOX_CURVE_HOUSE_FOODSTOCK");
  m_pText = uniWindow::Find("BOX_CURVE_HOUSE_FOODSTOCK_TEXT_FOOD_STOCK");
}

void uniBoxCurveFoodStock::Hide() {
  uniWindow::Show(m_pBack, false);
  uniWindow::SetText(m_pText, uniWindow::Blank());
}

void uniBoxCurveFoodStock::Fill(entBase& granary) {
  // An entity that is no granary leaves the box as it was, which after Hide means hidden.
  const auto* stock = dynamic_cast<const simFoodGranary*>(&granary);
  if (!stock) return;
  const krWString key = uniWindow::Text("TEXT_BOX_STOCK_CURRENT");
  uniWindow::SetText(m_pText, uniWindow::Format("%ls %.0f/%.0f", key.GetText(), static_cast<f64>(stock->GetStock()),
                                                static_cast<f64>(stock->GetSurface())));
  uniWindow::Show(m_pBack, true);
}

// ---- food production -------------------------------------------------------------------------

namespace {
constexpr const char* kProdTexts[] = {
    "BOX_CURVE_HOUSE_FOODPROD_TEXT_0_PERCENT",     "BOX_CURVE_HOUSE_FOODPROD_TEXT_100_PERCENT",
    "BOX_CURVE_HOUSE_FOODPROD_TEXT_JANUARY",       "BOX_CURVE_HOUSE_FOODPROD_TEXT_DECEMBER",
    "BOX_CURVE_HOUSE_FOODPROD_TEXT_NOW",           "BOX_CURVE_HOUSE_FOODPROD_TEXT_FOOD_PROD",
    "BOX_CURVE_HOUSE_FOODPROD_TEXT_FOOD_PROD_MORE"};
// Indices into kProdTexts and, through Init, into m_texts, so the order of both has to match.
// Inside the methods below, ProdText names the method that takes such an index and not this enum.
enum ProdText { k0Percent, k100Percent, kJanuary, kDecember, kNow, kProduction, kMore };
}  // namespace

void uniBoxCurveFoodProd::Init() {
  LookUpBack("BOX_CURVE_HOUSE_FOODPROD");
  m_pFrame = uniWindow::Find("BOX_CURVE_HOUSE_FOODPROD_FRAME");
  m_texts.clear();
  // A missing text is stored as null and not skipped, since a shorter list would shift the indices
  // of those after it.
  for (const char* name : kProdTexts) m_texts.push_back(uniWindow::Find(name));
}

void uniBoxCurveFoodProd::Hide() {
  uniWindow::Show(m_pBack, false);
  uniWindow::Show(m_pFrame, false);
  for (koWidget* text : m_texts) uniWindow::Show(text, false);
  uniWindow::SetText(ProdText(k100Percent), uniWindow::Blank());
  uniWindow::SetText(ProdText(kProduction), uniWindow::Blank());
  m_values.fill(0.f);
  m_reference = m_scaleTop = 0.f;
}

// Rounds up to the next full hundred: 230 gives 300. A reference of 0, an infinity or a NaN gives
// 100, so the label always has a usable number.
f32 uniBoxCurveFoodProd::ScaleTop(f32 reference) {
  const f32 top = std::ceil(reference * 0.01f) * 100.f;
  return top == 0.f || !std::isfinite(top) ? 100.f : top;
}

// Gives the bar's upper edge as a share of the frame's height, counted from the top: 50 against a
// reference of 200 gives 0.75, a bar over the lowest quarter. The reference itself gives 0, the
// full height. Unusable input gives 1, which Draw takes as no bar.
f32 uniBoxCurveFoodProd::BarTop(f32 value, f32 reference) {
  if (!(reference > 0.f) || !std::isfinite(reference) || !std::isfinite(value)) return 1.f;
  return 1.f - value / reference;
}

void uniBoxCurveFoodProd::Fill(const entBase& entity) {
  const entPrototypeData* data = entity.GetPrototypeData();
  // Without a full year in the prototype's table nothing is filled or shown. The check also guards
  // the ranges over foodMonths below.
  if (!data || data->foodMonths.size() < kMonths) return;
  const simTimeModule* calendar = simTimeModule::GetInstance();
  const i32 month = calendar ? calendar->GetDate().month : 0;
  const f32 current = entity.GetMonthFoodProduction(month);
  for (u32 i = 0; i < kMonths; ++i) m_values[i] = entity.GetMonthFoodProduction(static_cast<i32>(i));
  const krWString food = uniWindow::Text("TEXT_BOX_PROD_FOOD");
  // Whether production is steady is judged by the prototype's table, whereas the numbers shown
  // come from the entity itself.
  const bool flat = std::all_of(data->foodMonths.begin(), data->foodMonths.begin() + kMonths,
                                [&](f32 v) { return v == data->foodMonths[0]; });
  if (flat) {
    // Draw paints nothing while the back is less than 90 high, so the height chosen in each branch
    // also decides whether the chart appears.
    if (m_pBack) m_pBack->SetSize(m_pBack->GetWidth(), kShortHeight);
    const krWString perMonth = uniWindow::Text("TEXT_BOX_PROD_FOOD_MONTH");
    uniWindow::SetText(ProdText(kProduction),
                       uniWindow::Format("%ls %d/%ls", food.GetText(), static_cast<i32>(current), perMonth.GetText()));
    m_reference = current;
    uniWindow::Show(ProdText(kProduction), true);
  } else {
    uniWindow::Show(m_pFrame, true);
    for (koWidget* text : m_texts) uniWindow::Show(text, true);
    if (m_pBack) m_pBack->SetSize(m_pBack->GetWidth(), kFullHeight);
    // The reference month: the one of the table's largest value.
    const auto peak = std::max_element(data->foodMonths.begin(), data->foodMonths.begin() + kMonths);
    // Of several equal peaks max_element picks the first. The index starts at 0 but the text keys
    // at 1, so index 4 uses TEXT_BOX_PROD_FOOD_MONTH5.
    const i32 extra = static_cast<i32>(peak - data->foodMonths.begin());
    char key[48];
    std::snprintf(key, sizeof key, "TEXT_BOX_PROD_FOOD_MONTH%d", extra + 1);
    m_reference = entity.GetMonthFoodProduction(extra);
    uniWindow::SetText(ProdText(kProduction), uniWindow::Format("%ls %d", food.GetText(), static_cast<i32>(current)));
    const krWString label = uniWindow::Text(key);
    uniWindow::SetText(ProdText(kMore), uniWindow::Format("%ls %d", label.GetText(), static_cast<i32>(m_reference)));
  }
  m_scaleTop = ScaleTop(m_reference);
  uniWindow::SetText(ProdText(k100Percent), uniWindow::Format("%d", static_cast<i32>(m_scaleTop)));
  uniWindow::Show(m_pBack, true);
}

void uniBoxCurveFoodProd::Draw() const {
  kgDraw2D* draw = Draw2D();
  if (!draw || !m_pFrame || !m_pBack || m_pBack->GetHeight() < 90.f) return;
  const f32 x = m_pFrame->GetX(), y = m_pFrame->GetY(), w = m_pFrame->GetWidth(), h = m_pFrame->GetHeight();
  // Here each month is a column and not a point, so the width is split into twelve, where the
  // moral curve uses elevenths.
  const f32 step = w * 0.083333336f, d = m_pFrame->GetZ() * 0.95f;
  for (i32 i = 0; i < 12; ++i) {
    const f32 at = x + static_cast<f32>(i) * step;
    draw->DrawLine({at, y}, {at, y + h}, d + 0.01f, Argb(255, 163, 0, 140));
  }
  const simTimeModule* calendar = simTimeModule::GetInstance();
  const i32 month = calendar ? std::clamp(calendar->GetDate().month, 0, 11) : 0;
  // The marker stands in the middle of the month's column: in a frame 240 wide a step is 20, so
  // month 3 lies at 70 from the left edge.
  const f32 now = x + static_cast<f32>(month) * step + step * 0.5f;
  draw->DrawLine({now, y + h}, {now, y}, d - 0.01f, Argb(8, 243, 249, 255));
  // The label's x is made relative to the back and set one column to the left of the marker.
  if (koWidget* text = ProdText(kNow)) text->SetPosition(now - step - m_pBack->GetX(), 50.f, false);
  for (u32 i = 0; i < kMonths; ++i) {
    const f32 v = m_values[i];
    // The negated test drops a NaN along with zero and negative months.
    if (!(v > 0.f)) continue;
    const f32 top = BarTop(v, m_reference);
    if (top >= 1.f) continue;
    const f32 left = x + static_cast<f32>(i) * step;
    // Exact equality holds for the peak month because Fill got both numbers from the same call.
    // Other months with the same value are marked as well.
    const bool peak = v == m_reference;
    draw->DrawRectCorners({left, y + h * top}, {left + step, y + h}, d,
                          peak ? Argb(80, 215, 161, 255) : Argb(224, 215, 207, 255), peak);
  }
  draw->DrawLine({x, y + h}, {x + w, y + h}, d, Argb(255, 163, 0, 255));
  draw->DrawLine({x, y + h}, {x, y}, d, Argb(255, 163, 0, 255));
}
