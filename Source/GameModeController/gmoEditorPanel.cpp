/*
 * Runs the map editor's button panel, which picks a terrain brush, an item to place or a ground
 * texture. Constant tables pair widget name suffixes with id ranges; building the interface turns
 * them into bound buttons whose user ids are brush types, item numbers or texture positions. A
 * click on a category shows the buttons whose ids fall in its range, and a click on one of those
 * goes to a Choose method that restores the default input bindings before it sets up the new tool.
 * The texture sub-panel keeps its soil, texture index and shuffle flag in m_texture, and the root
 * widget's process callback draws its previews.
 */
#include "GameModeController/gmoEditorPanel.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Core/krLogChannelManager.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingFlags.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GameModeController/gmoPannelManager.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleEvent.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/koWidgetManager.h"
#include "TERRAINCONTROLLER/tcBrush.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcTerrainShader.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

namespace {

constexpr const char* kPrefix = "LEFT_EDIT_BUTTON";
constexpr f32 kPreviewDepth = 0.01f;

// The borders of the texture sub-panel's chosen and other buttons.
void MarkChosen(koWidget* button, bool chosen) {
  if (chosen) {
    button->SetBorderColor(0, 255, 0, 255);
  } else {
    button->SetBorderColor(0, 0, 0, 125);
  }
}

// Null when there is no terrain controller or it has no brush module, so callers test the result
// before each use.
tcBrushModule* Brushes() {
  tcTerrainController* terrain = GetTerrainController();
  return terrain ? terrain->GetBrushModule() : nullptr;
}

tcHeightMap* Heights() {
  tcTerrainController* terrain = GetTerrainController();
  tcTerrainModule* ground = terrain ? terrain->GetTerrainModule() : nullptr;
  return ground ? ground->GetHeightMap() : nullptr;
}

// Without a terrain controller or shader module the list is empty, which SelectSoil and
// DrawTexturePreviews treat as a soil with no texture sets.
std::vector<tcTerrainSoilShader*> TextureSetsOf(i32 soilType) {
  std::vector<tcTerrainSoilShader*> sets;
  tcTerrainController* terrain = GetTerrainController();
  if (tcTerrainShaderModule* shader = terrain ? terrain->GetShaderModule() : nullptr)
    shader->GetTextureSetsOfSoil(soilType, sets);
  return sets;
}

// One row per input action. A key of 0 makes BindBrushActions use BindAction instead of
// BindKeyAction, so a key binding needs a nonzero code.
struct ActionBinding {
  const char* action;
  u32 kind;
  u32 key;  // 0: a mouse event
  u32 modifier;
  bool texture;  // bound for the texture brush too
};
// The brush tool's input actions, in the order they are bound.
constexpr ActionBinding kBrushActions[] = {
    {"tcBrushModule::MouseMove", genEVT_MOVE, 0, genMOD_NONE, true},
    {"tcBrushModule::MouseMove_Shift", genEVT_MOVE, 0, genMOD_SHIFT, false},
    {"tcBrushModule::MousePaint", genEVT_CLICREPEATLEFT, 0, genMOD_NONE, true},
    {"tcBrushModule::MouseClickLeft", genEVT_CLICDOWNLEFT, 0, genMOD_NONE, true},
    {"tcBrushModule::MouseClickUpLeft", genEVT_CLICUPLEFT, 0, genMOD_NONE, false},
    {"tcBrushModule::MouseClickLeft_Shift", genEVT_CLICDOWNLEFT, 0, genMOD_SHIFT, false},
    {"IncreaseBrushSize", genEVT_KEYUP, gmoEditorPanel::kIncreaseKey, genMOD_NONE, true},
    {"DecreaseBrushSize", genEVT_KEYUP, gmoEditorPanel::kDecreaseKey, genMOD_NONE, true},
    {"IncreaseBrushPrototype", genEVT_KEYUP, gmoEditorPanel::kIncreaseKey, genMOD_SHIFT, false},
    {"DecreaseBrushPrototype", genEVT_KEYUP, gmoEditorPanel::kDecreaseKey, genMOD_SHIFT, false},
};

// The texture brush gets five of the ten rows: plain move, paint, left click and the two size
// keys. The Shift rows and the left button's release are bound for the other brushes alone.
// Callers restore the default bindings first, so one tool's actions are not added on top of
// another's.
void BindBrushActions(bool textureBrush) {
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  if (!events) return;
  for (const ActionBinding& b : kBrushActions) {
    if (textureBrush && !b.texture) continue;
    if (b.key) {
      events->BindKeyAction(b.action, static_cast<u8>(b.key), b.kind, b.modifier);
    } else {
      events->BindAction(b.action, b.kind, b.modifier);
    }
  }
}

// Each half runs on its own: the bindings are restored even when there is no brush module to
// reset.
void RestoreBindingsAndBrush() {
  if (genModuleEvent* events = genGeneralController::GetModuleEvent()) events->RestoreDefaultBindings();
  if (tcBrushModule* brushes = Brushes()) brushes->ResetBrush();
}

// What a category or command button does.
enum class Press { ShowGroup, ShowBrushes, ShowItems, Ground, Texture, ClearForest, BrushBig, BrushSmall };

// The meaning of first depends on press: for ShowGroup it is an index into m_groups, for
// ShowBrushes, ShowItems and Ground it opens an inclusive id range that last closes. "_ITEM_FORDS"
// with 0 and 0 therefore shows the single item id 0. A range may be wider than the buttons that
// exist, since it only filters them.
struct Category {
  const char* suffix;
  i32 group;  // the group the button belongs to, -1 for none
  Press press;
  i32 first, last;  // the group shown or the id range
};
using G = gmoEditorPanel;
// The category and command buttons, in binding order.
constexpr Category kCategories[] = {
    {"_RELIEF", -1, Press::ShowGroup, G::kReliefGroup, 0},
    {"_RELIEF_HILLS", G::kReliefGroup, Press::ShowBrushes, 0, 6},
    {"_RELIEF_VALLEYS", G::kReliefGroup, Press::ShowBrushes, 7, 10},
    {"_RELIEF_LEVELS", G::kReliefGroup, Press::ShowBrushes, 11, 20},
    {"_TOOLS", -1, Press::ShowBrushes, 51, 54},
    {"_GROUND", -1, Press::Ground, 21, 26},
    {"_TEXTURE", -1, Press::Texture, 0, 0},
    {"_VEGETATION", -1, Press::ShowGroup, G::kVegetationGroup, 0},
    {"_FORESTS", G::kVegetationGroup, Press::ShowBrushes, 27, 36},
    {"_VEGETATIONS", G::kVegetationGroup, Press::ShowBrushes, 37, 40},
    {"_ROCKS", G::kVegetationGroup, Press::ShowBrushes, 41, 50},
    {"_CLEARFOREST", G::kVegetationGroup, Press::ClearForest, tcBRUSH_CLEAR_FOREST_TYPE, 0},
    {"_ITEMDECOR", -1, Press::ShowGroup, G::kItemGroup, 0},
    {"_ITEM_FORDS", G::kItemGroup, Press::ShowItems, 0, 0},
    {"_ITEM_ITEMS", G::kItemGroup, Press::ShowItems, 5, 54},
    {"_RESOURCES", -1, Press::ShowGroup, G::kResourceGroup, 0},
    {"_RESOURCE1", G::kResourceGroup, Press::ShowItems, 55, 58},
    {"_RESOURCE2", G::kResourceGroup, Press::ShowItems, 59, 62},
    {"_RESOURCE3", G::kResourceGroup, Press::ShowItems, 63, 69},
    {"_BRUSH_BIG", -1, Press::BrushBig, 0, 0},
    {"_BRUSH_SMALL", -1, Press::BrushSmall, 0, 0},
};

// A run of numbered buttons: "<prefix><suffix><n>" for n from 1, with user
// ids from a first one.
struct Run {
  // Button n receives the id firstId + n - 1. For {"_FOREST", 10, 27}, "LEFT_EDIT_BUTTON_FOREST1"
  // gets 27 and "LEFT_EDIT_BUTTON_FOREST10" gets 36, which is exactly the range of the "_FORESTS"
  // category. Changing a run's ids means changing the matching category row too.
  const char* suffix;
  i32 count;
  i32 firstId;
};
// The brush buttons: the relief shapes, the soils, then these.
constexpr Run kReliefRuns[] = {{"_RELIEF_HILL", 7, 0}, {"_RELIEF_VALLEY", 4, 7}, {"_RELIEF_LEVEL", 6, 11}};
constexpr Run kPlantRuns[] = {{"_FOREST", 10, 27}, {"_VEGETATION", 4, 37}, {"_ROCK", 10, 41}, {"_TOOL", 4, 51}};
constexpr const char* kGroundButtons[] = {"_GROUND_ARID", "_GROUND_POOR", "_GROUND_RICH"};
constexpr i32 kFirstGround = tcBRUSH_FIRST_SOIL;
constexpr Run kItemRuns[] = {
    {"_RESOURCE1_V", 3, 55}, {"_RESOURCE2_V", 3, 59}, {"_RESOURCE3_V", 7, 63},
    {"_ITEM_FORD", 1, 0},    {"_ITEM_ITEM", 24, 5},
};
constexpr const char* kPassageButtons[] = {"_PASSAGE_NO", "_PASSAGE_YES"};
// The position in the array is the soil's offset from kFirstSoil, so the order matters.
// BindTexturePanel loops to a literal 6, which has to follow the length of this array.
constexpr const char* kSoilButtons[] = {"_TEXTURE_DRY",  "_TEXTURE_POOR",  "_TEXTURE_RICH",
                                        "_TEXTURE_ROCK", "_TEXTURE_RIVER", "_TEXTURE_SWAMP"};
// Two texture buttons belong to each shuffle button, hence 8 and 4: set i owns textures 2i and 2i
// + 1 and shuffle i.
constexpr i32 kTextureButtons = 8;
constexpr i32 kShuffleButtons = 4;

// A number of 0 adds no digit, so numbered buttons have to count from 1. The result is a temporary
// string; its c_str() lasts until the end of the full expression, long enough for the Bind calls
// that use it.
std::string Name(const char* suffix, i32 number = 0) {
  char name[64];
  if (number > 0) {
    std::snprintf(name, sizeof(name), "%s%s%d", kPrefix, suffix, number);
  } else {
    std::snprintf(name, sizeof(name), "%s%s", kPrefix, suffix);
  }
  return name;
}

// Category buttons are found by their exact name, case included, because BindCategories passes -1
// and gives them no user id to look up.
const Category* CategoryOf(const koWidget* widget) {
  for (const Category& c : kCategories)
    if (std::strcmp(widget->GetName().GetText(), Name(c.suffix).c_str()) == 0) return &c;
  return nullptr;
}

bool OnCategoryButton(koWidget* widget, i32, const koMouseState*) {
  gmoEditorPanel* panel = gmoEditorPanel::GetInstance();
  const Category* c = CategoryOf(widget);
  if (!panel || !c) return true;
  // A button outside any group closes everything that is open. A button inside a group hides only
  // the tool buttons, so its siblings stay on screen for the next choice.
  const bool topLevel = c->group < 0;
  switch (c->press) {
    case Press::ShowGroup:
      panel->HideAllGroups();
      // HideAllGroups comes first; called after this loop it would hide the group just shown.
      for (koWidgetButton* button : panel->GetGroup(static_cast<gmoEditorPanel::Group>(c->first))) button->Show(true);
      break;
    case Press::ShowBrushes:
    case Press::ShowItems:
      if (topLevel) {
        panel->HideAllGroups();
      } else {
        panel->HideToolButtons();
      }
      if (c->press == Press::ShowBrushes) {
        panel->ShowBrushButtons(c->first, c->last);
      } else {
        panel->ShowItemButtons(c->first, c->last);
      }
      break;
    case Press::Ground:
      panel->HideAllGroups();
      panel->ShowBrushButtons(c->first, c->last);
      // ShowBrushButtons only adds to what is visible, so the soils and the passage brushes can be
      // shown by two calls. The upper bound is inclusive, hence tcBRUSH_COUNT - 1.
      panel->ShowBrushButtons(tcBRUSH_FIRST_PASSAGE, tcBRUSH_COUNT - 1);
      panel->ShowPassageCommands();
      break;
    case Press::Texture:
      panel->HideAllGroups();
      panel->OpenTexturePanel();
      break;
    case Press::BrushBig:
    case Press::BrushSmall:
      // Only the size level moves, one step up or down; the visible buttons and the chosen brush
      // are left as they are.
      if (tcBrushModule* brushes = Brushes()) brushes->ChangeSizeLevel(c->press == Press::BrushBig ? 1 : -1);
      break;
    case Press::ClearForest:
      // This button acts as a brush button itself: it selects the brush at once and leaves the
      // open group visible.
      gmoEditorPanel::ChooseBrush(tcBRUSH_CLEAR_FOREST_TYPE);
      break;
  }
  return true;
}

bool OnEditorBrushButton(koWidget* widget, i32, const koMouseState*) {
  gmoEditorPanel::ChooseBrush(widget->GetUserId());
  return true;
}

bool OnEditorItemButton(koWidget* widget, i32, const koMouseState*) {
  gmoEditorPanel::ChooseItem(widget->GetUserId());
  return true;
}

bool OnPassageReset(koWidget*, i32, const koMouseState*) {
  if (tcHeightMap* heights = Heights()) heights->ResetPassage();
  return true;
}

bool OnPassageRecalcSlope(koWidget*, i32, const koMouseState*) {
  if (tcHeightMap* heights = Heights()) heights->RefreshPassage();
  return true;
}

bool OnSoilButton(koWidget* widget, i32, const koMouseState*) {
  if (gmoEditorPanel* panel = gmoEditorPanel::GetInstance()) panel->ChooseSoil(widget->GetUserId());
  return true;
}

bool OnTextureButton(koWidget* widget, i32, const koMouseState*) {
  if (gmoEditorPanel* panel = gmoEditorPanel::GetInstance()) panel->ChooseTexture(widget->GetUserId());
  return true;
}

bool OnShuffleButton(koWidget* widget, i32, const koMouseState*) {
  if (gmoEditorPanel* panel = gmoEditorPanel::GetInstance()) panel->ChooseShuffle(widget->GetUserId());
  return true;
}

// The localised text of a name, or the name itself where no text has it.
krWString TextOrName(const char* name) {
  const krWString& text = gmoInterfacePanel::Localised(name);
  if (!text.IsEmpty()) return text;
  krWString out;
  // Reading the name as unsigned char keeps bytes above 127 from being sign-extended when they are
  // widened to a character.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) out.AppendChar(*p);
  return out;
}

// Accepts null, since Bind returns null for a button it leaves out and the bar's widgets may be
// absent.
void ShowPanelWidget(koWidget* widget, bool on) {
  if (widget) widget->Show(on);
}

}  // namespace

gmoEditorPanel::gmoEditorPanel() : krProcessInstance(this) {}

gmoEditorPanel::~gmoEditorPanel() = default;

void gmoEditorPanel::Show() {
  gmoInterfacePanel::Show();
  gmoPannelManager* bar = gmoPannelManager::GetInstance();
  if (!bar) return;
  // Both the text widget and its surrounding info widget must exist before either is touched. The
  // text is set on every Show, so whatever the field held before is replaced by the starting
  // amount.
  if (bar->GetEditFoodInfo() && bar->GetEditFood()) {
    bar->GetEditFood()->SetText(krWString(reinterpret_cast<const krWChar*>(u"400")));
    bar->GetEditFoodInfo()->Show(true);
  }
  if (bar->GetEditGoldInfo() && bar->GetEditGold()) {
    bar->GetEditGold()->SetText(krWString(reinterpret_cast<const krWChar*>(u"10000")));
    bar->GetEditGoldInfo()->Show(true);
  }
  for (u32 i = 0; i < gmoPannelManager::kTextureSets; ++i) ShowPanelWidget(bar->GetTextureSetButton(i), true);
}

void gmoEditorPanel::Hide() {
  gmoInterfacePanel::Hide();
  gmoPannelManager* bar = gmoPannelManager::GetInstance();
  if (!bar) return;
  ShowPanelWidget(bar->GetEditFoodInfo(), false);
  ShowPanelWidget(bar->GetEditGoldInfo(), false);
  for (u32 i = 0; i < gmoPannelManager::kTextureSets; ++i) ShowPanelWidget(bar->GetTextureSetButton(i), false);
}

void gmoEditorPanel::HideAllSubPanels() {
  gmoInterfacePanel::HideAllSubPanels();
  HideAllGroups();
}

// Returns null, with nothing changed, when the button does not exist or has no picture. A list
// therefore never receives null, and the loops over the lists need no check. A negative userId
// leaves the button's id alone, and a null list means that the caller keeps track of the button
// itself.
koWidgetButton* gmoEditorPanel::Bind(const char* name, bool (*handler)(koWidget*, i32, const koMouseState*), i32 userId,
                                     std::vector<koWidgetButton*>* list) {
  koWidgetButton* button = FindButton(name);
  if (!button) return nullptr;
  if (!button->GetDrawAttr().HasImage()) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[gmoEditorPanel] button %s has no picture: left out", name);
    return nullptr;
  }
  if (koWidgetCallbacks* callbacks = button->CreateCallbackTable()) callbacks->OnMouseDown = handler;
  if (userId >= 0) button->SetUserId(userId);
  if (list) list->push_back(button);
  return button;
}

void gmoEditorPanel::BindCategories() {
  for (const Category& c : kCategories) {
    // Buttons with group -1 go into no group list, which is why HideAllGroups never hides them.
    AddButton(Bind(Name(c.suffix).c_str(), OnCategoryButton, -1, c.group >= 0 ? &m_groups[c.group] : nullptr));
  }
}

void gmoEditorPanel::BindTools() {
  // Numbers start at 1 while ids start at firstId: the second valley button gets 7 + 2 - 1 = 8.
  auto bindBrushes = [this](const Run& run) {
    for (i32 n = 1; n <= run.count; ++n)
      AddButton(Bind(Name(run.suffix, n).c_str(), OnEditorBrushButton, run.firstId + n - 1, &m_brushButtons));
  };
  for (const Run& run : kReliefRuns) bindBrushes(run);
  for (i32 g = 0; g < 3; ++g)
    AddButton(Bind(Name(kGroundButtons[g]).c_str(), OnEditorBrushButton, kFirstGround + g, &m_brushButtons));
  for (const Run& run : kPlantRuns) bindBrushes(run);
  for (const Run& run : kItemRuns)
    for (i32 n = 1; n <= run.count; ++n)
      AddButton(Bind(Name(run.suffix, n).c_str(), OnEditorItemButton, run.firstId + n - 1, &m_itemButtons));
  // The passage brushes share m_brushButtons with the other brushes, so the same range filter and
  // the same hiding apply to them.
  for (i32 p = 0; p < 2; ++p)
    AddButton(Bind(Name(kPassageButtons[p]).c_str(), OnEditorBrushButton, tcBRUSH_FIRST_PASSAGE + p, &m_brushButtons));
  // The two passage commands select no brush and have no id, so they stay out of the lists and are
  // shown and hidden through these pointers.
  m_pPassageReset = Bind("LEFT_EDIT_BUTTON_PASSAGE_RESET", OnPassageReset, -1, nullptr);
  m_pPassageRecalcSlope = Bind("LEFT_EDIT_BUTTON_PASSAGE_RECALC_SLOPE", OnPassageRecalcSlope, -1, nullptr);
}

// Soil buttons carry real soil types counted from kFirstSoil, while texture and shuffle buttons
// carry positions from 0 that SelectTexture compares with m_textureIndex.
void gmoEditorPanel::BindTexturePanel() {
  for (i32 s = 0; s < 6; ++s)
    Bind(Name(kSoilButtons[s]).c_str(), OnSoilButton, gmoEditorTexturePanel::kFirstSoil + s, &m_texture.m_soilButtons);
  for (i32 t = 0; t < kTextureButtons; ++t)
    Bind(Name("_TEXTURE_", t + 1).c_str(), OnTextureButton, t, &m_texture.m_textureButtons);
  for (i32 s = 0; s < kShuffleButtons; ++s)
    Bind(Name("_TEXTURE_SHUFFLE", s + 1).c_str(), OnShuffleButton, s, &m_texture.m_shuffleButtons);
}

bool gmoEditorPanel::BuildInterface() {
  // If the root widget cannot be set, the buttons are still bound, but no process callback is
  // installed to draw the texture previews.
  if (SetRootWidget(kRootWidget)) {
    koWidgetCallbacks* callbacks = GetRootWidget()->CreateCallbackTable();
    if (callbacks) {
      callbacks->OnProcess = OnRootProcess;
      callbacks->userData = 0;
    }
  }
  BindCategories();
  BindTools();
  BindTexturePanel();
  // Runs after the binding calls, because they fill the button list. A hint that is already there
  // is kept; ShowBrushButtons and ShowItemButtons may replace it later with the brush's or item's
  // own name.
  for (koWidgetButton* button : GetButtons())
    if (!button->GetHint() || button->GetHint()->IsEmpty())
      button->SetHint(gmoInterfacePanel::Localised(button->GetName().GetText()));
  return gmoInterfacePanel::BuildInterface();
}

void gmoEditorPanel::HideToolButtons() {
  for (koWidgetButton* button : m_brushButtons) button->Show(false);
  for (koWidgetButton* button : m_itemButtons) button->Show(false);
  ShowPanelWidget(m_pPassageReset, false);
  ShowPanelWidget(m_pPassageRecalcSlope, false);
  for (auto* list : {&m_texture.m_soilButtons, &m_texture.m_textureButtons, &m_texture.m_shuffleButtons})
    for (koWidgetButton* button : *list) button->Show(false);
  // The previews are drawn by position and not by the buttons' visibility, so this flag must fall
  // together with the buttons or the images would stay on screen.
  m_texture.m_bOpen = false;
}

void gmoEditorPanel::ShowPassageCommands() {
  ShowPanelWidget(m_pPassageReset, true);
  ShowPanelWidget(m_pPassageRecalcSlope, true);
}

// Covers the tool buttons and the texture sub-panel as well as the groups, so it leaves just the
// top-level buttons as they were.
void gmoEditorPanel::HideAllGroups() {
  HideToolButtons();
  for (const std::vector<koWidgetButton*>& group : m_groups)
    for (koWidgetButton* button : group) button->Show(false);
}

// Shows the brush buttons with ids from first to last, both included, and hides none, so callers
// clear the old ones beforehand. For labelled brushes the hint is refreshed from the brush's name
// at each showing; without a brush module or a name the earlier hint remains.
void gmoEditorPanel::ShowBrushButtons(i32 first, i32 last) {
  for (koWidgetButton* button : m_brushButtons) {
    const i32 id = button->GetUserId();
    if (id < first || id > last) continue;
    button->Show(true);
    if (id < kFirstLabelledBrush || id > kLastLabelledBrush) continue;
    tcBrushModule* brushes = Brushes();
    const tcBrush* brush = brushes ? brushes->GetBrush(static_cast<u32>(id)) : nullptr;
    if (brush && !brush->GetName().IsEmpty()) button->SetHint(TextOrName(brush->GetName().GetText()));
  }
}

void gmoEditorPanel::ShowItemButtons(i32 first, i32 last) {
  const entPosingFlags* flags = entPosingFlags::GetInstance();
  for (koWidgetButton* button : m_itemButtons) {
    const i32 id = button->GetUserId();
    if (id < first || id > last) continue;
    button->Show(true);
    // The button is already visible at this point; only its hint depends on the posing flags.
    if (!flags) continue;
    krStringBasic<char> name;
    flags->GetItemName(static_cast<u32>(id), name);
    if (!name.IsEmpty()) button->SetHint(TextOrName(name.GetText()));
  }
}

// The default bindings come back before the brush module is checked, so without one the input is
// still left in its default state. The old brush is reset before the new one is selected, and the
// brush actions are bound last, onto the restored defaults.
void gmoEditorPanel::ChooseBrush(i32 type) {
  if (genModuleEvent* events = genGeneralController::GetModuleEvent()) events->RestoreDefaultBindings();
  tcBrushModule* brushes = Brushes();
  if (!brushes) return;
  brushes->ResetBrush();
  brushes->SelectBrush(static_cast<u32>(type));
  brushes->SetActive(true);
  BindBrushActions(false);
}

void gmoEditorPanel::ChooseItem(i32 item) {
  // Placing an item is not a brush tool, so the brush and its input actions are dropped before the
  // placement starts.
  RestoreBindingsAndBrush();
  entPosing* posing = entPosing::GetInstance();
  const entPosingFlags* flags = entPosingFlags::GetInstance();
  if (posing && flags) flags->StartItemPlacement(static_cast<u32>(item), *posing);
}

// Call it after HideAllGroups, which clears m_bOpen and hides the soil buttons; the other order
// would close the panel again. Each opening starts at the first soil, whatever was chosen before.
void gmoEditorPanel::OpenTexturePanel() {
  for (koWidgetButton* button : m_texture.m_soilButtons) button->Show(true);
  m_texture.m_bOpen = true;
  m_texture.m_soilType = gmoEditorTexturePanel::kFirstSoil;
  SelectSoil(true);
}

void gmoEditorPanel::SelectSoil(bool withBrush) {
  // The loop runs to kMaxSets and not just to the number of sets, so buttons left from a soil with
  // more sets get hidden. With three sets, texture buttons 0 to 5 and shuffle buttons 0 to 2 are
  // shown and later ones hidden.
  const u32 sets = static_cast<u32>(TextureSetsOf(m_texture.m_soilType).size());
  for (u32 i = 0; i < gmoEditorTexturePanel::kMaxSets; ++i) {
    const bool shown = i < sets;
    for (u32 t : {2 * i, 2 * i + 1})
      if (t < m_texture.m_textureButtons.size()) m_texture.m_textureButtons[t]->Show(shown);
    if (i < m_texture.m_shuffleButtons.size()) m_texture.m_shuffleButtons[i]->Show(shown);
  }
  for (koWidgetButton* button : m_texture.m_soilButtons)
    MarkChosen(button, button->GetUserId() == m_texture.m_soilType);
  // The old index may point past the new soil's sets, so the choice returns to the first texture,
  // without shuffle.
  m_texture.m_bShuffle = false;
  m_texture.m_textureIndex = 0;
  SelectTexture(withBrush);
}

// One index serves both modes: m_bShuffle decides whether it marks a texture button or, halved, a
// shuffle button, so the two lists are never marked together. With withBrush false only the
// borders change and the current tool stays.
void gmoEditorPanel::SelectTexture(bool withBrush) {
  const gmoEditorTexturePanel& t = m_texture;
  for (koWidgetButton* button : t.m_textureButtons)
    MarkChosen(button, !t.m_bShuffle && button->GetUserId() == t.m_textureIndex);
  for (koWidgetButton* button : t.m_shuffleButtons)
    MarkChosen(button, t.m_bShuffle && button->GetUserId() == t.m_textureIndex / 2);
  if (!withBrush) return;
  RestoreBindingsAndBrush();
  tcBrushModule* brushes = Brushes();
  if (!brushes) return;
  brushes->SelectBrush(kTextureBrush);
  brushes->SetActive(true);
  // The kind is checked before the downcast, as the brush in that slot could be of another class.
  // The index splits into set and texture: 5 gives set 2, texture 1.
  if (tcBrush* brush = brushes->GetBrush(kTextureBrush); brush && brush->GetKind() == tcBRUSH_TEXTURE)
    static_cast<tcTextureBrush*>(brush)->SetTarget(t.m_soilType, t.m_textureIndex / 2, t.m_textureIndex % 2,
                                                   t.m_bShuffle);
  BindBrushActions(true);
}

void gmoEditorPanel::ChooseSoil(i32 soilType) {
  m_texture.m_soilType = soilType;
  SelectSoil(true);
}

void gmoEditorPanel::ChooseTexture(i32 index) {
  m_texture.m_textureIndex = index;
  m_texture.m_bShuffle = false;
  SelectTexture(true);
}

// The set is stored as the index of its first texture, so that halving it gives the set back:
// shuffle button 3 stores 6, and 6 / 2 is 3.
void gmoEditorPanel::ChooseShuffle(i32 set) {
  m_texture.m_bShuffle = true;
  m_texture.m_textureIndex = set * 2;
  SelectTexture(true);
}

// The callback receives only the widget, so the panel is reached through its process instance, and
// nothing is drawn when there is none.
void gmoEditorPanel::OnRootProcess(koWidget*) {
  if (gmoEditorPanel* panel = GetInstance()) panel->DrawTexturePreviews();
}

void gmoEditorPanel::DrawTexturePreviews() {
  if (!m_texture.m_bOpen || !g_pEngine || !g_pEngine->GetDraw2D()) return;
  kgDraw2D* draw = g_pEngine->GetDraw2D();
  const std::vector<tcTerrainSoilShader*> sets = TextureSetsOf(m_texture.m_soilType);
  for (u32 i = 0; i < sets.size() && i < gmoEditorTexturePanel::kMaxSets; ++i) {
    for (u32 j = 0; j < 2; ++j) {
      const std::shared_ptr<kgTextureDx>& image = j == 0 ? sets[i]->GetTexture0() : sets[i]->GetTexture1();
      // Skips just this image; the set's other texture is still drawn.
      if (!image || !image->GetTexture()) continue;
      if (2 * i + j < m_texture.m_textureButtons.size()) {
        const koWidget* button = m_texture.m_textureButtons[2 * i + j];
        draw->DrawTexturedRect({button->GetX(), button->GetY(), button->GetWidth(), button->GetHeight()}, kPreviewDepth,
                               image->GetTexture(), false, nullptr);
      }
      if (i < m_texture.m_shuffleButtons.size()) {
        const koWidget* button = m_texture.m_shuffleButtons[i];
        // A shuffle button shows both textures of its set side by side. At a width of 64 each gets
        // 32, the first from the button's left edge and the second 32 further right.
        const f32 half = button->GetWidth() / 2.f;
        draw->DrawTexturedRect({button->GetX() + half * static_cast<f32>(j), button->GetY(), half, button->GetHeight()},
                               kPreviewDepth, image->GetTexture(), false, nullptr);
      }
    }
  }
}
