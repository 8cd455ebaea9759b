// The boxes of the selection window: each holds the widgets of one part of
// the window (looked up once by name in the overlay definitions), fills
// their texts, colours and sizes, and shows or hides them. A box never
// places itself; the window stacks the visible ones. A widget missing from
// the definitions is reported once and its box works without it.
#pragma once

#include <array>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class koWidget;
struct koMouseState;
class entBase;
class entBuilding;
class entStanding;
class entTrainingCamp;

// Widget access shared by the boxes.
namespace uniWindow {
// The widget of that name in the overlay definitions; a missing one is
// reported once in the log and answers null.
koWidget* Find(const char* name);
// Forgets which missing names were reported (a new set of definitions).
void ResetReports();
// The localised text of a key.
krWString Text(const char* key);
// Ten blanks: the text a box clears its lines with.
const krWString& Blank();
// A wide text from a narrow format in which "%ls" takes wide texts.
template <class... Args>
krWString Format(const char* format, Args... args) {
  krWString wideFormat, out;
  StringToUnicodeInto(krString(format), wideFormat);
  out.Sprintf(wideFormat.GetText(), args...);
  return out;
}
// The city's FactorPopulation (10 without a city).
i32 Factor();
// Each of these does nothing on a null widget.
void SetText(koWidget* widget, const krWString& text);
void Show(koWidget* widget, bool on);
void SetColour(koWidget* widget, const u8 rgba[4]);
void SetHint(koWidget* widget, const krWString& hint);
bool IsShown(const koWidget* widget);
// Second widget's y minus the first's; 0 with fewer than two.
f32 Pitch(const std::vector<koWidget*>& widgets);
// Installs a mouse handler on a widget.
using MouseHandler = bool (*)(koWidget*, i32, const koMouseState*);
void OnMouseDown(koWidget* widget, MouseHandler handler);
void OnMouseUp(koWidget* widget, MouseHandler handler);

inline constexpr u8 kStandard[4] = {215, 210, 225, 255};
inline constexpr u8 kRed[4] = {255, 0, 0, 255};
}  // namespace uniWindow

// What every box has: a back widget whose visibility is the box's, and the
// geometry the window's layout reads.
class uniBoxBack {
 public:
  bool IsVisible() const { return uniWindow::IsShown(m_pBack); }
  f32 GetWidth() const;
  f32 GetHeight() const;
  void Place(f32 x, f32 y, bool keepInside);
  koWidget* GetBack() const { return m_pBack; }

 protected:
  void LookUpBack(const char* name) { m_pBack = uniWindow::Find(name); }
  // The back resized to (its width, height) and shown.
  void ResizeBack(f32 height);
  koWidget* m_pBack = nullptr;
};

// The title bar: the name of the selected thing on its category's colour.
class uniBoxBuildingTitle : public uniBoxBack {
 public:
  void Init();
  void Hide();
  // The title widget's colour and the text in its colour, both shown.
  void Fill(const krWString& text, const u8 back[4], const u8 colour[4]);
  koWidget* GetTextWidget() const { return m_pText; }

 private:
  koWidget* m_pText = nullptr;
};

// Lines of text, each with an optional value: a box of a fixed number of
// lines whose back grows with the lines in use.
class uniBoxEntInfo : public uniBoxBack {
 public:
  static constexpr u32 kLines = 20;
  static constexpr f32 kMargin = 6.f;
  void Init();
  void Hide();
  void AddLine(const krWString& text, bool red);
  void AddLineWithValue(const krWString& text, const krWString& value, bool red);
  void AddLineWithNumber(const krWString& text, i32 number, bool red);
  u32 GetLineCount() const { return m_count; }
  // The text and value of a line in use (tests and the window's checks).
  krWString GetLineText(u32 line) const;
  krWString GetLineValue(u32 line) const;

 private:
  void Grow();
  std::vector<koWidget*> m_texts, m_values, m_backs;
  u32 m_count = 0;
};

class uniBoxFoodBonus : public uniBoxBack {
 public:
  static constexpr u32 kLines = 9;
  static constexpr f32 kMargin = 30.f;
  void Init();
  void Hide();
  void AddLine(const krWString& text, bool red);
  void AddWorkersLine(const krWString& name, i32 amount, bool red);
  u32 GetLineCount() const { return m_count; }
  krWString GetLineText(u32 line) const;

 private:
  std::vector<koWidget*> m_texts, m_values;
  u32 m_count = 0;
};

class uniBoxImpact : public uniBoxBack {
 public:
  static constexpr u32 kLines = 4;
  static constexpr f32 kMargin = 3.f;
  void Init();
  void Hide();
  void AddImpact(i32 frame, const krWString& name, i32 value, i32 range);
  u32 GetLineCount() const { return m_count; }

 private:
  std::vector<koWidget*> m_icons, m_texts, m_values, m_buttons, m_ranges;
  u32 m_count = 0;
};

// The six needs of a house, each a gauge of 11 frames and a percentage; the
// lowest ones are highlighted unless all are nearly met.
class uniBoxHouseNeed : public uniBoxBack {
 public:
  static constexpr u32 kNeeds = 6;
  // The map kinds of water, food, faith, health, leisure and defense.
  static constexpr u32 kMapKinds[kNeeds] = {8, 12, 0, 9, 5, 14};
  static constexpr f32 kAllMet = 98.f;
  void Init();
  void Hide() { uniWindow::Show(m_pBack, false); }
  void Show() { uniWindow::Show(m_pBack, true); }
  void Update(const entStanding& house);
  // A need's percentage from its map value: water is -1 or 1, the others
  // 0 to 1; 0 to 100, 0 for what is not a number.
  static f32 Percent(u32 need, f32 mapValue);
  // The gauge frame of a percentage, 0 to 10.
  static i32 GaugeFrame(f32 percent);
  // Which needs are highlighted: those at the lowest value, none when all
  // are at least 98.
  static std::array<bool, kNeeds> Highlighted(const std::array<f32, kNeeds>& percents);

 private:
  std::array<koWidget*, kNeeds> m_gauges{}, m_values{}, m_icons{};
};

// The gameplay-action buttons of the selected thing.
class uniBoxEntAction : public uniBoxBack {
 public:
  static constexpr u32 kButtons = 10;
  static constexpr u32 kActions = 40;
  static constexpr f32 kMargin = 7.f;
  static constexpr f32 kWallMargin = 10.f;
  void Init();
  void Hide();
  void Fill(entBase& entity);
  void FillWallActions(entBase& wall);
  koWidget* GetButton(u32 index) const { return index < m_buttons.size() ? m_buttons[index] : nullptr; }
  u32 GetButtonCount() const { return m_count; }

 private:
  void Offer(entBase& entity, u32 first, u32 last, f32 margin);
  std::vector<koWidget*> m_buttons;
  u32 m_count = 0;
};

// The edit field of the selected thing (a troop's name).
class uniBoxEntEdits : public uniBoxBack, public krProcessInstance<uniBoxEntEdits> {
 public:
  uniBoxEntEdits() : krProcessInstance(this) {}
  static constexpr u32 kLines = 10;
  void Init();
  void Hide();
  void Fill(entBase& entity);
  // The edit widgets lose the keyboard: Enter pressed and released on each,
  // then their focus and active state cleared.
  void ReleaseFocus();
  koWidget* GetEdit(u32 line) const { return line < m_edits.size() ? m_edits[line] : nullptr; }
  u32 GetLineCount() const { return m_count; }

 private:
  static bool OnConfirm(koWidget* widget, i32 code, const koMouseState* mouse);
  koWidget* m_pConfirm = nullptr;
  std::vector<koWidget*> m_edits, m_titles;
  u32 m_count = 0;
};

// A house's moral over the last twelve months, drawn as a curve.
class uniBoxCurveMoral : public uniBoxBack {
 public:
  static constexpr u32 kMonths = 12;
  void Init();
  void Hide();
  void Fill(const entStanding& house);
  void Draw() const;
  // The curve's height share of a moral value: 1 at 0 %, 0 at 100 %, clamped.
  static f32 CurveShare(f32 moral);
  const std::array<f32, kMonths>& GetValues() const { return m_values; }

 private:
  koWidget *m_pFrame = nullptr, *m_pMoral = nullptr, *m_pNextMoral = nullptr, *m_pYear = nullptr;
  std::array<f32, kMonths> m_values{};
};

// The taxes of a house: the city's rate and its effects. The full box and
// the compact one of an 800-pixel screen share the same widgets' roles.
class uniBoxHouseTaxes : public uniBoxBack {
 public:
  static constexpr u32 kRates = 5;
  void Hide() { uniWindow::Show(m_pBack, false); }
  // The border of the city's rate button and the effect texts.
  void Highlight();
  // "+12 %" for 0 and above, "-5 %" below; the product truncated.
  static krWString EffectText(f32 effect);

 protected:
  void InitTaxes(const char* label, const char* buttonBase, const char* serenity, const char* leisure,
                 const char* granary);
  void FillGranary(const entStanding& house);
  koWidget *m_pLabel = nullptr, *m_pSerenity = nullptr, *m_pLeisure = nullptr, *m_pGranary = nullptr;
  std::array<koWidget*, kRates> m_rates{};
};

class uniBoxHouseInfoTax : public uniBoxHouseTaxes {
 public:
  void Init();
  void Fill(const entStanding& house);
};

class uniBoxHouseInfo800 : public uniBoxHouseTaxes {
 public:
  void Init();
  void Fill(const entStanding& house);

 private:
  koWidget *m_pMoral = nullptr, *m_pNextMoral = nullptr;
};

// The food stock of a granary or keep.
class uniBoxCurveFoodStock : public uniBoxBack {
 public:
  void Init();
  void Hide();
  void Fill(entBase& granary);

 private:
  koWidget* m_pText = nullptr;
};

// A producer's food per month, drawn as bars against its reference month.
class uniBoxCurveFoodProd : public uniBoxBack {
 public:
  static constexpr u32 kMonths = 12;
  static constexpr f32 kFullHeight = 120.f;
  static constexpr f32 kShortHeight = 50.f;
  void Init();
  void Hide();
  void Fill(const entBase& entity);
  void Draw() const;
  // The chart's top: the reference rounded up to hundreds, 100 for none.
  static f32 ScaleTop(f32 reference);
  // The top of a month's bar as a share of the frame's height from its top
  // (0 at the reference, below 0 above it); the bar stands on the bottom.
  // A reference of 0 or less, or values that are not numbers, give no bar
  // (answer 1).
  static f32 BarTop(f32 value, f32 reference);
  f32 GetReference() const { return m_reference; }
  // One of the texts, null before Init or when it is not defined.
  koWidget* ProdText(u32 index) const { return index < m_texts.size() ? m_texts[index] : nullptr; }
  f32 GetScaleTop() const { return m_scaleTop; }

 private:
  koWidget* m_pFrame = nullptr;
  std::vector<koWidget*> m_texts;  // 0 %, 100 %, January, December, now, production, more
  std::array<f32, kMonths> m_values{};
  f32 m_reference = 0.f, m_scaleTop = 0.f;
};

// Recruiting in a training camp.
class uniBoxTrainingCamp : public uniBoxBack {
 public:
  void Init();
  void Hide() { uniWindow::Show(m_pBack, false); }
  void Fill(entTrainingCamp& camp);
  // The information text's key for the camp, empty when recruiting goes on.
  static const char* StopReason(const entTrainingCamp& camp);
  // The buttons' rules, on the selected camp (null: nothing).
  static void AddRecruit(entTrainingCamp* camp);
  static void RemoveRecruit(entTrainingCamp* camp);
  static void TakeTroop(entTrainingCamp* camp);
  static void GiveBackTroop(entTrainingCamp* camp);

 private:
  koWidget *m_pReady = nullptr, *m_pQueued = nullptr, *m_pProgress = nullptr, *m_pBlock = nullptr, *m_pInfo = nullptr;
  koWidget *m_pAdd = nullptr, *m_pRemove = nullptr, *m_pTake = nullptr, *m_pGiveBack = nullptr;
};

// The repair team of a damaged bonus building.
class uniBoxSpecialRepair : public uniBoxBack, public krProcessInstance<uniBoxSpecialRepair> {
 public:
  uniBoxSpecialRepair() : krProcessInstance(this) {}
  void Init();
  void Hide();
  void Fill(entBuilding& building);
  // Nobody can be hired: the team is not full, repair is wanted, the pool
  // offers no one more and the repair is not done.
  static bool NobodyToEmploy(const entBuilding& building);
  entBuilding* GetTarget() const { return m_pTarget; }
  // The building leaves the game: the buttons no longer act on it.
  void Forget(const entBase* entity);

 private:
  static bool OnHire(koWidget*, i32, const koMouseState*);
  static bool OnCancel(koWidget*, i32, const koMouseState*);
  static bool OnDismiss(koWidget*, i32, const koMouseState*);
  entBuilding* m_pTarget = nullptr;
  koWidget *m_pRecruits = nullptr, *m_pWorkers = nullptr, *m_pHire = nullptr, *m_pCancel = nullptr,
           *m_pDismiss = nullptr, *m_pHiring = nullptr, *m_pRepair = nullptr, *m_pNobody = nullptr;
};
