/*
 * Runs what the player meets around a game in progress: the pause menu, the box that saves, loads
 * and deletes games, the loading screen, quick saves and the hiding of the interface. Callbacks
 * bound to widgets by name lead to static methods, which share one InGameState instead of module
 * members. A listed or typed name becomes a path; OnSaveBoxValidate checks it, then RunSaveOrLoad
 * loads at once or starts a countdown that m_vProcess ends with SaveGame. The visible title widget
 * tells whether the box loads or saves, so the titles must be set before RunSaveOrLoad. The module
 * also keeps the main panel and the city it created, and serializes the city with a situation.
 */
#include "GameModeController/gmoInGameScreenModule.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Core/krFileZipDir.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStreamIO.h"
#include "EntityController/entPosing.h"
#include "EntityController/entTroopHooks.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoMainPanel.h"
#include "GameModeController/gmoPannelManager.h"
#include "GameModeController/gmoSavedGames.h"
#include "GameModeController/gmoStartGamePanel.h"
#include "GameModeController/gmoStartScenarioScreenModule.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genModuleScript.h"
#include "GeneralController/genModuleSound.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/Objects/koWidgetEditText.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/Objects/koWidgetProgressBar.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidget/koWidgetMessage.h"
#include "OverlayWidgetController/ovw2ndViewportModule.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "OverlayWidgetController/ovwYesNoBoxModule.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"

namespace {

constexpr const char* kMenu = "MENUINGAME_BLACK";
constexpr const char* kSaveBoxBack = "SAUVEGARDE_ECRAN_BLACK";
constexpr const char* kSaveBox = "SAUVEGARDE_ECRAN";
constexpr const char* kSaveBoxLoading = "SAUVEGARDE_ECRAN_LOADING";
constexpr const char* kList = "LIST_SAUVEGARDE";
constexpr const char* kListSelection = "LIST_SAUVEGARDE_SELECTION";
constexpr const char* kNameBox = "EDIT_SAUVEGARDE";
constexpr const char* kLoadTitle = "LOAD_SAVE_TXT_CHARGEMENT";
constexpr const char* kSaveTitle = "LOAD_SAVE_TXT_SAUVEGARDE";
constexpr const char* kDeleteQuestion = "DELETE_SCREEN_PAUSE_BLACK";
constexpr const char* kOverwriteQuestion = "DELETE2_SCREEN_PAUSE_BLACK";
constexpr const char* kProgressBar = "LOAD_SAVE_PROGRESSBAR";
constexpr const char* kThumbnailPicture = "PICTURE_LEVEL_SAUVEGARDE";
constexpr const char* kCampaignProgressBar = "PANEL_SELECTION_MISSION_PROGRESSBAR";
constexpr const char* kLoadingTips = "LOADING_LISTBOX2";
// The picture lies just before its widget.
constexpr f32 kThumbnailDepthOffset = 0.001f;
// The highlight shows while its top lies strictly inside the list, this
// many pixels up.
constexpr f32 kSelectionMargin = 5.f;
constexpr const char* kInGameToggle = "BUT_NP_TOGGLEMAININTERFACE";
constexpr const char* kMainScreen = "MAINSCREEN";
constexpr const char* kMainScreenDecor[] = {"MAINSCREEN_TITLE", "MAINSCREEN_BACK_BUTTONS", "MAINSCREEN_VERSION"};
constexpr const char* kMainScreenButtons[] = {"MAINSCREEN_CAMPAIGN", "MAINSCREEN_SCENAR",   "MAINSCREEN_LOAD",
                                              "MAINSCREEN_OPTION",   "MAINSCREEN_FREEGAME", "MAINSCREEN_EDITOR",
                                              "MAINSCREEN_CREDITS",  "MAINSCREEN_EXIT"};
// NoInGameBoxShown goes through these. The menu is in this list but not in kMenuStoppers, so the
// two lists answer different questions.
constexpr const char* kKeyBoxes[] = {"OPTION_ECRAN_BLACK", kSaveBoxBack, "BOX_OBJECTIVES_BLACK", "MS_BOXYESNO_BACK",
                                     kMenu};
// Any of these being up makes ToggleInGameMenu do nothing. The menu itself must stay out of the
// list, or it could never be closed by the same toggle.
constexpr const char* kMenuStoppers[] = {"OPTION_ECRAN_BLACK",
                                         kSaveBoxBack,
                                         "BOX_OBJECTIVES_BLACK",
                                         "MS_BOXYESNO_BACK",
                                         "BOX_USERMESSAGE_VICTORY_BLACK",
                                         "BOX_USERMESSAGE_DEFEAT_BLACK",
                                         "BOX_USERMESSAGE_PAUSE_BLACK"};
// The boxes the menu hides while it is up.
constexpr const char* kMenuHidesTutorial = "BOXTUTORIAL_BACK";
constexpr const char* kMenuHidesFreePlayer = "BOX_FREEPLAYER_MSG";
constexpr const char* kMenuHidesFreePlayerValid = "BOX_FREEPLAYER_VALID_MSG";
constexpr const char* kSaveButton = "MENUINGAME_SAUVEGARDER";
constexpr i32 kToggleNormal = 1;
constexpr i32 kToggleDown = 2;
constexpr i32 kMusicMainMenu = 1001;
constexpr i32 kEnterKey = 13;
// The first campaign mission refuses saving but in its sub-mission 7.
constexpr i32 kFirstCampaignMission = 1;
constexpr i32 kFirstMissionSaveable = 7;

// What has to last between one widget callback and the next. It belongs to no module instance, so
// deleting the module does not reset it.
struct InGameState {
  krString savePath;
  // Frames left before a requested save is written, -1 when none is pending. RunSaveOrLoad sets it
  // and m_vProcess counts it down.
  i32 saveCountdown = -1;
  // Clock speed to give back when the menu closes or a save is confirmed. It holds kPause if the
  // menu was opened outside play.
  u32 speedBeforeMenu = genModuleChrono::kNormal;
  // Chooses the scenario folder instead of the saved games' folder, both for the list and for the
  // paths built from names; the two must agree or a listed game would not be found.
  bool scenarios = false;
  // Whether the box was validated from the landscape editor. LoadGame hands it to
  // EnterLoadedSituation and then clears it.
  bool editorLoad = false;
  bool savedGameLoad = false;
  // Set while PutNameBoxAtRest changes the name box, so that an Enter reaching the box in the
  // meantime does not validate it again.
  bool enterSuppressed = false;
  bool listBound = false;
  // The picture of the game chosen in the box.
  kgTexturePtr thumbnail;
  // What the menu hid when it opened, shown again when it closes.
  bool tutorialHidden = false;
  bool freePlayerHidden = false;
  bool freePlayerValidHidden = false;
  // Indexed by DetailPanel, so its size must follow kDetailPanels.
  bool detailPanelsOpen[4] = {};
};

// The detail panels the menu remembers, in the order it reopens them.
enum DetailPanel : u32 { kCityPanel, kFoodPanel, kTechnoPanel, kPopulationPanel, kDetailPanels };

// Built at the first call, so nothing here depends on the order in which static objects of
// different files are constructed.
InGameState& State() {
  static InGameState state;
  return state;
}

// Last progress given, in percent, kept apart from the bar so that GetLoadProgress has an answer
// when the definitions have no bar.
f32 g_loadProgress = 0.f;

// A widget of the loaded definitions, null (quietly) when they lack it.
koWidget* InGameWidget(const char* name) { return koWidgetManager::FindNamed(name); }

// A widget the definitions lack counts as hidden, so tests on optional boxes need no null check.
bool IsInGameWidgetShown(const char* name) {
  const koWidget* widget = InGameWidget(name);
  return widget && widget->IsVisible();
}

void ShowInGameWidget(const char* name, bool show) {
  if (koWidget* widget = InGameWidget(name)) widget->Show(show);
}

void ShowAll(const char* const* names, size_t count, bool show) {
  for (size_t i = 0; i < count; ++i) ShowInGameWidget(names[i], show);
}

void ShowMainScreenButtons(bool show) {
  ShowAll(kMainScreenButtons, sizeof kMainScreenButtons / sizeof *kMainScreenButtons, show);
}

// Does nothing unless the main screen is up: the save box also opens over a running game, where
// these pieces must not appear.
void ShowMainScreenDecor(bool show) {
  if (IsInGameWidgetShown(kMainScreen))
    ShowAll(kMainScreenDecor, sizeof kMainScreenDecor / sizeof *kMainScreenDecor, show);
}

genModuleChrono* Clock() { return genModuleChrono::GetInstance(); }

void SetSpeedForced(u32 speed) {
  if (genModuleChrono* clock = Clock()) clock->SetSpeed(speed, 1);
}

// The mode is read from the widget and stored nowhere else. If the definitions lack the load
// title, the box is taken to be saving.
bool IsLoadMode() { return IsInGameWidgetShown(kLoadTitle); }

// The toggle button's state, then the interface shown or hidden by it.
void SetInterfaceByToggle(i32 state) {
  if (koWidget* toggle = InGameWidget(kInGameToggle); toggle && toggle->GetType() == koTYPE_BUTTON)
    static_cast<koWidgetButton*>(toggle)->SetState(state);
  // Any state other than kToggleNormal hides the interface, even when the toggle widget is
  // missing.
  if (state == kToggleNormal) {
    gmoInGameScreenModule::ShowInGameInterface();
  } else {
    gmoInGameScreenModule::HideInGameInterface();
  }
}

// The type is checked before the cast because the definitions decide what kind of widget bears a
// name; another kind is treated like a missing one. NameBox and GameList follow the same rule.
koWidgetProgressBar* ProgressBar(const char* name) {
  koWidget* widget = InGameWidget(name);
  return widget && widget->GetType() == koTYPE_PROGRESS ? static_cast<koWidgetProgressBar*>(widget) : nullptr;
}

koWidgetEditText* NameBox() {
  koWidget* widget = InGameWidget(kNameBox);
  return widget && widget->GetType() == koTYPE_EDIT ? static_cast<koWidgetEditText*>(widget) : nullptr;
}

koWidgetListBox* GameList() {
  koWidget* widget = InGameWidget(kList);
  return widget && widget->GetType() == koTYPE_LIST ? static_cast<koWidgetListBox*>(widget) : nullptr;
}

// The name box at rest: not edited, neither active nor focused, hidden.
void PutNameBoxAtRest() {
  koWidgetEditText* box = NameBox();
  if (!box) return;
  // Leaving the editing state may send messages to the box, and OnNameBoxEvent must not take one
  // of them for a confirmation. The text is left alone: SaveGame still reads it some frames later.
  State().enterSuppressed = true;
  box->SetEditing(false);
  box->SetActive(false);
  box->SetFocus(false);
  box->Show(false);
  State().enterSuppressed = false;
}

// A typed name keeps only the characters valid in a file name.
void CleanTypedName(koWidgetEditText* box) {
  const krWString* text = box ? box->GetText() : nullptr;
  if (!text) return;
  krWString clean;
  bool changed = false;
  for (u32 i = 0; i < text->GetLength(); ++i) {
    const krWChar c = (*text)[i];
    // Only characters below 0x80 are tested, so the cast to char loses nothing; accented and other
    // wide characters are kept as typed. If '/' is refused, "a/b" becomes "ab" and the cursor goes
    // to 2.
    if (c < 0x80 && !krString::IsValidFileNameChar(static_cast<char>(c))) {
      changed = true;
      continue;
    }
    clean.AppendChar(c);
  }
  // An unchanged text is not set again, which leaves the cursor where the player put it.
  if (!changed) return;
  box->SetText(clean);
  box->SetCursorPos(static_cast<i32>(clean.GetLength()));
}

void OnNameBoxEvent(koWidget* widget, i32 id, koMsgValue v1, koMsgValue, koMsgValue, koMsgValue) {
  if (id != koMsgKeyDown && id != koMsgKeyUp) return;
  // Cleaning comes before the Enter test, so that the name OnSaveBoxValidate turns into a path has
  // already lost its refused characters.
  CleanTypedName(widget && widget->GetType() == koTYPE_EDIT ? static_cast<koWidgetEditText*>(widget) : nullptr);
  if (id == koMsgKeyDown && v1 == kEnterKey && !State().enterSuppressed) gmoInGameScreenModule::OnSaveBoxValidate();
}

simCity* City() { return simCity::GetInstance(); }

// Gives -1 without a city, which fails both the "first mission" and the "past the first mission"
// tests.
i32 MissionNumber() {
  const simCity* city = City();
  return city ? city->GetMissionId(0) : -1;
}

// Returns a copy because the narrow string is local. A null widget, a null text and an empty one
// all give "".
std::string WidgetText(const koWidget* widget) {
  const krWString* text = widget ? widget->GetText() : nullptr;
  const krString narrow = text ? UnicodeToString(*text) : krString();
  return narrow.GetText() ? narrow.GetText() : "";
}

// What the player sees of the game saved or loaded: the information bar's
// treasury and date, refreshed from the city.
void LogGameShown(const char* what, const krString& path) {
  gmoPannelManager* bar = gmoPannelManager::GetInstance();
  if (bar) bar->RefreshInfoBar();
  KR_LOG(wdLOG_EDITOR_INFO, "[gmoInGameScreenModule] %s %s: treasury %s, date %s", what, path.GetText(),
         WidgetText(bar ? bar->GetTreasureText() : nullptr).c_str(),
         WidgetText(bar ? bar->GetDateText() : nullptr).c_str());
}

// ---- what the in-game menu puts aside ----

void HideRemembered(const char* box, bool& remembered) {
  if (!IsInGameWidgetShown(box)) return;
  remembered = true;
  ShowInGameWidget(box, false);
}

// The flag is cleared even when nothing was shown, so a second closing does not bring back a box
// the player has dismissed since.
void ShowRemembered(const char* box, bool& remembered) {
  if (remembered) ShowInGameWidget(box, true);
  remembered = false;
}

// Rewrites all four entries, to false when there is no panel manager, so nothing is left over from
// an earlier opening of the menu.
void RememberDetailPanels() {
  bool* open = State().detailPanelsOpen;
  const gmoPannelManager* panels = gmoPannelManager::GetInstance();
  open[kCityPanel] = panels && panels->IsCityPanelShown();
  open[kFoodPanel] = panels && panels->IsFoodPanelShown();
  open[kTechnoPanel] = panels && panels->IsTechnoTreeShown();
  open[kPopulationPanel] = panels && panels->IsPopulationPanelShown();
}

// The first remembered detail panel opened again by its button.
void ReopenDetailPanel() {
  // One panel at most comes back. If both the city and the techno panel were noted, only the city
  // button is pressed, and the clearing loop below forgets the other.
  bool* open = State().detailPanelsOpen;
  if (gmoPannelManager* panels = gmoPannelManager::GetInstance()) {
    if (open[kCityPanel]) {
      panels->PressCityButton();
    } else if (open[kFoodPanel]) {
      panels->PressFoodButton();
    } else if (open[kTechnoPanel]) {
      panels->PressTechnoButton();
    } else if (open[kPopulationPanel]) {
      panels->PressPopulationButton();
    }
  }
  for (u32 i = 0; i < kDetailPanels; ++i) open[i] = false;
}

// The scripts' blocking put aside while the menu is up, so that every
// widget of the menu answers; past the first mission it is dropped.
void PutAsideBlockingForMenu() {
  gmoInGameScreenModule* screen = gmoInGameScreenModule::GetInstance();
  if (!screen) return;
  screen->PutAsideBlocking();
  // Holds for mission 2 and above. In mission 1, and without a city, where the number is -1, the
  // blocking is kept for BringBackBlockingAfterMenu.
  if (MissionNumber() > kFirstCampaignMission) screen->ForgetBlocking();
}

void BringBackBlockingAfterMenu() {
  gmoInGameScreenModule* screen = gmoInGameScreenModule::GetInstance();
  if (!screen) return;
  screen->RestoreBlocking();
  if (MissionNumber() > kFirstCampaignMission) screen->ForgetBlocking();
}

// The save button of the menu: refused in a tutorial and before the game
// starts (unless it was loaded), with the reason as its hint.
void SetSaveButtonState() {
  koWidget* save = InGameWidget(kSaveButton);
  if (!save) return;
  const genModuleScript* script = genGeneralController::GetModuleScript();
  const wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  const krString* situation = world ? world->GetCurrentSituationPath() : nullptr;
  // Null means saving is allowed. The tutorial is tested first, so its hint wins when both reasons
  // hold.
  const char* reason = nullptr;
  if (script && situation && script->IsTutorialSituation(*situation)) {
    reason = "TUTORIAL_BLOCK_SAVE";
  } else if (gmoStartGamePanel::IsStartGameBoxPending() && !State().savedGameLoad) {
    reason = "BOX_MAIN_BUTTON_CANT_SAVE_BEFORE_START";
  }
  save->SetEnable(reason == nullptr);
  // The hint is emptied when the button is enabled; otherwise the reason of an earlier refusal
  // would still be displayed.
  save->SetHint(reason ? krWString(genModuleScript::LocalisedText(reason)) : krWString());
}

// The chosen game's picture dropped with what nothing holds any more.
void DropThumbnail() {
  State().thumbnail.reset();
  gmoInGameScreenModule::ReleaseThumbnails();
}

void ShowStartGameBoxAgain() {
  if (!gmoStartGamePanel::IsStartGameBoxPending()) return;
  if (gmoStartGamePanel* box = gmoStartGamePanel::GetInstance()) box->Show();
}

// ---- handlers ----

template <void (*Action)()>
bool OnClick(koWidget*, i32, const koMouseState*) {
  Action();
  return true;
}

void ReopenMenu() { ShowInGameWidget(kMenu, true); }

// The menu is hidden here but not closed through ToggleInGameMenu, so the clock stays paused and
// the remembered boxes stay remembered. "No" therefore only has to show the menu again.
void AskRestart() {
  ShowInGameWidget(kMenu, false);
  ovwYesNoBoxModule::SF_ShowYesNoBox_CPP(StringToUnicode(krString("Restart the mission?")), krString("Yes"),
                                         krString("No"), gmoInGameScreenModule::RestartMission, ReopenMenu);
  ShowInGameWidget("BOX_USERMESSAGE_PAUSE_BLACK", false);
}

void AskAbandon() {
  ShowInGameWidget(kMenu, false);
  ovwYesNoBoxModule::SF_ShowYesNoBox_CPP(StringToUnicode(krString("Leave the game?")), krString("Yes"), krString("No"),
                                         gmoInGameScreenModule::ReturnToMainMenu, ReopenMenu);
  ShowInGameWidget("BOX_USERMESSAGE_PAUSE_BLACK", false);
  ShowInGameWidget("BOX_PAUSE", false);
}

void AskDelete() {
  if (!State().savePath.IsEmpty()) ShowInGameWidget(kDeleteQuestion, true);
}

void DeleteChosen() {
  if (!State().savePath.IsEmpty()) {
    if (!DeleteFileAt(State().savePath))
      KR_LOG(wdLOG_EDITOR_ERROR, "[gmoInGameScreenModule] %s cannot be deleted", State().savePath.GetText());
    // The choice is dropped even when the deletion failed. The list is then built again, so it
    // shows what the folder holds and not what was expected.
    State().savePath = krString();
    DropThumbnail();
    gmoInGameScreenModule::ListGames();
  }
  ShowInGameWidget(kDeleteQuestion, false);
}

void KeepChosen() { ShowInGameWidget(kDeleteQuestion, false); }

// Goes straight to RunSaveOrLoad: through OnSaveBoxValidate the existing file would raise the same
// question again.
void OverwriteChosen() {
  ShowInGameWidget(kOverwriteQuestion, false);
  if (!State().savePath.IsEmpty()) gmoInGameScreenModule::RunSaveOrLoad();
}

void KeepOverwritten() { ShowInGameWidget(kOverwriteQuestion, false); }

bool OnListPress(koWidget* widget, i32, const koMouseState*) {
  // The list has selected the line under the mouse before it calls here.
  if (widget && widget->GetType() == koTYPE_LIST)
    gmoInGameScreenModule::SelectListedGame(static_cast<koWidgetListBox*>(widget)->GetSelectedLine());
  return true;
}

bool OnMenuKey() {
  gmoInGameScreenModule::ToggleInGameMenu();
  return true;
}

void MenuKeyCallback(const genEventArgs&, void*) { OnMenuKey(); }

// Called as the box's back is processed, so the highlight follows its line when the list scrolls
// and not just when a line is clicked.
void OnSaveBoxFrame(koWidget* back) {
  if (back && back->IsVisible()) gmoInGameScreenModule::PlaceListSelection();
}

// The level being played: the title of the world's situation file (the
// name a loaded city takes); empty before any.
const char* CurrentLevelName() {
  static krString title;
  const wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  const krString* situation = world ? world->GetCurrentSituationPath() : nullptr;
  title = krString();
  if (situation && !situation->IsEmpty()) GetFileTitleOfPath(title, *situation);
  return title.GetText() ? title.GetText() : "";
}

}  // namespace

gmoInGameScreenModule::gmoInGameScreenModule(wdControllerBase* controller)
    : gmoScreenModule(controller), krProcessInstance(this) {}

// m_vKill sets both pointers to null, so a destruction that follows it deletes nothing twice.
gmoInGameScreenModule::~gmoInGameScreenModule() {
  DeleteMainPanel();
  if (m_pCity) KR_DELETE(m_pCity);
}

void gmoInGameScreenModule::DeleteMainPanel() {
  if (m_pMainPanel) KR_DELETE(m_pMainPanel);
  m_pMainPanel = nullptr;
}

void gmoInGameScreenModule::m_vIgnite(const char* name) {
  // The city is created only when none exists. One made elsewhere is not put in m_pCity, so this
  // module does not delete it.
  if (!simCity::GetInstance()) m_pCity = KR_NEW(krMEMCAT_DEFAULT, simCity);
  simCityServices::Get().currentLevelName.Set(ServiceOwner(), CurrentLevelName);
  // A negative index means the action is not registered yet. The test keeps a second ignition from
  // adding the callback twice, which would open and close the menu on one key press.
  if (genModuleEvent* events = genGeneralController::GetModuleEvent(); events && events->FindCallback("MenuToExit") < 0)
    events->AddActionCallback("MenuToExit", MenuKeyCallback, nullptr);
  gmoScreenModule::m_vIgnite(name);
}

// May be called again after the widgets are reloaded: the callbacks are bound anew each time,
// while the main panel is created once, and only when its root widget exists. Missing widgets are
// no failure, so the result is true on every path.
bool gmoInGameScreenModule::BuildWidgets() {
  BindBoxes();
  koWidgetManager* widgets = koWidgetManager::GetInstance();
  if (!widgets) return true;
  BindMenuWidgets();
  if (m_pMainPanel || !widgets->FindWidget(gmoMainPanel::kRootWidget, nullptr)) return true;
  m_pMainPanel = KR_NEW(krMEMCAT_DEFAULT, gmoMainPanel);
  if (!m_pMainPanel) return true;
  m_pMainPanel->Create();
  m_pMainPanel->BuildInterface();
  return true;
}

void gmoInGameScreenModule::BindMenuWidgets() {
  // Names the definitions lack are skipped, so a reduced set of widgets still binds the buttons it
  // has.
  const auto bind = [](const char* name, ButtonHandler handler) {
    if (koWidget* widget = InGameWidget(name))
      if (koWidgetCallbacks* callbacks = widget->CreateCallbackTable()) callbacks->OnMouseUp = handler;
  };
  bind("IGS_BACK_MS", OnClick<ToggleInGameMenu>);
  bind("MENUINGAME_CONTINUER", OnClick<OnMenuContinue>);
  bind("MENUINGAME_RECOMMENCER_MISSION", OnClick<AskRestart>);
  bind("MENUINGAME_CHARGER_JEU", OnClick<OpenLoadBox>);
  bind("MENUINGAME_SAUVEGARDER", OnClick<OpenSaveBox>);
  bind("MENUINGAME_ABANDONNER", OnClick<AskAbandon>);
  bind("SAUVEGARDE_VALID", OnClick<OnSaveBoxValidate>);
  bind("SAUVEGARDE_DELETE", OnClick<AskDelete>);
  bind("SAUVEGARDE_EXIT", OnClick<OnSaveBoxExit>);
  bind("DELETE_BOX_SCREEN_PAUSE_YES_BUTTON", OnClick<DeleteChosen>);
  bind("DELETE_BOX_SCREEN_PAUSE_NO_BUTTON", OnClick<KeepChosen>);
  bind("DELETE2_BOX_SCREEN_PAUSE_YES_BUTTON", OnClick<OverwriteChosen>);
  bind("DELETE2_BOX_SCREEN_PAUSE_NO_BUTTON", OnClick<KeepOverwritten>);
  if (koWidget* list = InGameWidget(kList))
    if (koWidgetCallbacks* callbacks = list->CreateCallbackTable()) callbacks->OnMouseDown = OnListPress;
  if (koWidget* box = NameBox())
    if (koWidgetCallbacks* callbacks = box->CreateCallbackTable()) callbacks->OnEvent = OnNameBoxEvent;
  if (koWidget* back = InGameWidget(kSaveBoxBack))
    if (koWidgetCallbacks* callbacks = back->CreateCallbackTable()) callbacks->OnProcess = OnSaveBoxFrame;
  if (koWidget* picture = InGameWidget(kThumbnailPicture))
    if (koWidgetCallbacks* callbacks = picture->CreateCallbackTable()) {
      // The picture has no texture in its definition that this code relies on; DrawThumbnail
      // paints the chosen game's picture over the widget's rectangle and makes no use of userData.
      callbacks->OnProcessData = DrawThumbnail;
      callbacks->userData = 0;
    }
  // The save box's editor button serves the editor's own face only.
  ShowInGameWidget("SAUVEGARDE_EDIT", false);
}

void gmoInGameScreenModule::Hide() {
  gmoScreenModule::Hide();
  if (!m_pMainPanel) return;
  m_pMainPanel->Hide();
  SetInGameInterfaceHidden(true);
}

void gmoInGameScreenModule::Show() {
  gmoScreenModule::Show();
  if (m_pMainPanel) m_pMainPanel->Show();
}

void gmoInGameScreenModule::m_vProcess() {
  const i32 state = GetScreenState();
  InGameState& s = State();
  // A pending save advances only in play or in the landscape editor. In any other screen state it
  // waits with its count unchanged.
  if ((state == gmoSCREEN_STATE_LANDSCAPE_EDITOR || state == gmoSCREEN_STATE_PLAY) && s.saveCountdown >= 0) {
    // With 2 pending, the first frame leaves 1 and the second reaches 0, resets the count to -1
    // and saves. The reset comes before SaveGame, so the save finds no other one pending.
    if (--s.saveCountdown == 0) {
      s.saveCountdown = -1;
      SaveGame();
    }
  }
  if (m_pMainPanel) m_pMainPanel->Process();
  simCity* city = simCity::GetInstance();
  // The city's map work runs in play only, so it stands still in the editor and in the main menu.
  if (city && state == gmoSCREEN_STATE_PLAY) city->RunMapScheduler();
}

void gmoInGameScreenModule::m_vKill() {
  DeleteMainPanel();
  if (m_pCity) KR_DELETE(m_pCity);
  m_pCity = nullptr;
  gmoScreenModule::m_vKill();
}

// Serves both directions: a u32 version, then the city. When saving, the version written is 0;
// when loading, the same variable receives the stored one, and anything but 0 is refused.
bool gmoInGameScreenModule::m_bSerializeSituation(krStreamIO* stream) {
  simCity* city = simCity::GetInstance();
  if (!stream || !city) return false;
  u32 version = 0;
  if (stream->Serialize(&version, 4, 1) != 1) return false;
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) {
    // The boxes of the previous game are cleared before the version is checked, so this happens
    // even if the entry is then refused. Forgetting the menu's flags keeps a later closing from
    // showing the old game's boxes.
    HideFreePlayerBoxes();
    if (gmoPannelManager* panels = gmoPannelManager::GetInstance()) panels->LoadTechnoTree();
    ShowInGameWidget(kMenuHidesTutorial, false);
    ForgetMenuBoxes();
  }
  if (version != 0) {
    KR_LOG(krLOG_WARNING_FILE, "[gmoInGameScreenModule] entry version %u refused", version);
    return false;
  }
  return city->Serialize(stream);
}

bool gmoInGameScreenModule::m_bLinkSituation() {
  if (simCity* city = simCity::GetInstance()) city->ApplyStartGold();
  if (gmoMainPanel* panel = gmoMainPanel::GetInstance()) panel->RefreshTimeButtons();
  return true;
}

// Only the upper end is cut: 120 becomes 100. The save box's bar is fed whether visible or not,
// the campaign's bar only while it is shown.
void gmoInGameScreenModule::SetLoadProgress(f32 percent) {
  g_loadProgress = percent > 100.f ? 100.f : percent;
  if (koWidgetProgressBar* bar = ProgressBar(kProgressBar)) bar->SetValueAndRange(g_loadProgress, 0.f, 100.f);
  if (IsInGameWidgetShown(kCampaignProgressBar))
    if (koWidgetProgressBar* bar = ProgressBar(kCampaignProgressBar)) bar->SetValueAndRange(g_loadProgress, 0.f, 100.f);
}

f32 gmoInGameScreenModule::GetLoadProgress() {
  // The bar is asked first, so once LoadGame has put it back to 0 this gives 0. The stored value
  // serves only when there is no such bar.
  const koWidgetProgressBar* bar = ProgressBar(kProgressBar);
  return bar ? bar->GetValue() : g_loadProgress;
}

// Keys count from 1 and are padded to two digits: with 12 tips, a draw of 25 leaves 1 and gives
// "TIP_02". The unsigned casts keep a negative draw in range: -1 leaves 3 and gives "TIP_04". A
// count of zero or less returns an empty key before the division.
std::string gmoInGameScreenModule::LoadingTipKey(i32 tipCount, i32 draw) {
  if (tipCount <= 0) return std::string();
  // Large enough for any count: "TIP_" takes 4 characters, the number at most 10, and the
  // terminator 1.
  char key[16];
  std::snprintf(key, sizeof key, "TIP_%02d", static_cast<i32>(static_cast<u32>(draw) % static_cast<u32>(tipCount)) + 1);
  return key;
}

void gmoInGameScreenModule::ShowLoadingScreen() {
  if (koWidget* valid = InGameWidget("SAUVEGARDE_VALID")) valid->SetHint(krWString());
  ShowInGameWidget(kSaveBoxBack, true);
  if (koWidgetProgressBar* bar = ProgressBar(kProgressBar)) {
    bar->SetValueAndRange(0.f, 0.f, 100.f);
    bar->Show(true);
  }
  if (koWidget* back = InGameWidget(kSaveBoxBack)) {
    // The back covers the whole loading phase in black. LoadGame sets the colours to zero again,
    // because the same widget lies behind the save box.
    back->SetBackColor(0, 0, 0, 255);
    back->SetBorderColor(0, 0, 0, 255);
  }
  // The box proper gives way to its loading face, while the back, already shown, carries both.
  ShowInGameWidget(kSaveBox, false);
  ShowInGameWidget(kSaveBoxLoading, true);
  ShowInGameWidget(kInGameToggle, false);
  // A tip and a picture drawn by lot among those the global INI counts;
  // none of either when it counts none.
  const i32 tips = wdGlobalIni ? wdGlobalIni->GetInt("TIPS", "CountTips", 0) : 0;
  const i32 pictures = wdGlobalIni ? wdGlobalIni->GetInt("SCREEN", "PictureCount", 0) : 0;
  // Both numbers are drawn whatever the counts and widgets are, so each loading screen uses up
  // exactly two values of the random sequence.
  const i32 tipDraw = std::rand();
  const i32 pictureDraw = std::rand();
  if (koWidgetListBox* list = koWidgetListBox::From(InGameWidget(kLoadingTips))) {
    list->ClearLines();
    list->Show(true);
    const std::string key = LoadingTipKey(tips, tipDraw);
    if (!key.empty()) list->AddText(genModuleScript::LocalisedText(key.c_str()), 0);
  }
  if (pictures > 0 && wdGlobalIni) {
    // Pictures count from 0, unlike the tips: with 4 pictures, a draw of 10 leaves 2 and gives
    // "Picture2".
    char key[24];
    std::snprintf(key, sizeof key, "Picture%d",
                  static_cast<i32>(static_cast<u32>(pictureDraw) % static_cast<u32>(pictures)));
    // GetString only tells whether the key was found; the text itself is read from
    // GetCurrentValue, so no other INI lookup may come between the two.
    if (wdGlobalIni->GetString("SCREEN", key) && !wdGlobalIni->GetCurrentValue().IsEmpty())
      fwkFrameWnd::LoadSplashImage(wdGlobalIni->GetCurrentValue().GetText());
  }
  // The screen shows the loading state before the load blocks the thread.
  if (wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance()) world->m_vRefreshLoadingScreen();
}

// ---- boxes and the interface --------------------------------------------------------

bool gmoInGameScreenModule::NoInGameBoxShown() {
  for (const char* name : kKeyBoxes)
    if (IsInGameWidgetShown(name)) return false;
  return true;
}

bool gmoInGameScreenModule::AnyInGameBoxShown() {
  for (const char* name : kMenuStoppers)
    if (IsInGameWidgetShown(name)) return true;
  // A cut scene counts as a box, which keeps the menu, the quick save and the quick load from
  // interrupting it.
  return GetScreenState() == gmoSCREEN_STATE_CUT_SCENE;
}

void gmoInGameScreenModule::HideInGameInterface() {
  if (gmoMainPanel* panel = gmoMainPanel::GetInstance()) panel->Hide();
  SetInGameInterfaceHidden(true);
  ShowInGameWidget("LOW_LIST_ADVISERS", false);
  ShowInGameWidget("WID_NAVIGATION", false);
  // The second viewport is suspended here and brought back by RestoreSecondViewport in
  // ShowInGameInterface, so the two methods should stay paired.
  if (ovw2ndViewportModule* view = ovw2ndViewportModule::GetInstance()) view->Suspend();
  ShowInGameWidget("LOW_INFORMATIONS", false);
}

void gmoInGameScreenModule::ShowInGameInterface() {
  if (gmoMainPanel* panel = gmoMainPanel::GetInstance()) panel->Show();
  SetInGameInterfaceHidden(false);
  ShowInGameWidget("LOW_LIST_ADVISERS", true);
  ShowInGameWidget("WID_NAVIGATION", true);
  gmoGameModeController::RestoreSecondViewport();
  // The speed is not changed, only applied again. The buttons are synced after it so that they
  // show the speed the clock really has.
  if (genModuleChrono* clock = Clock()) clock->SetSpeed(clock->GetSpeed(), 1);
  if (gmoMainPanel* panel = gmoMainPanel::GetInstance()) panel->SyncTimeButtons();
}

// ---- the in-game menu ---------------------------------------------------------------

bool gmoInGameScreenModule::IsInGameMenuShown() { return IsInGameWidgetShown(kMenu); }

// Opens or closes the menu depending on whether it is visible. Opening pauses the clock and notes
// what was on screen; closing gives it back from the same notes. Nothing happens while a box of
// kMenuStoppers or a cut scene is up.
void gmoInGameScreenModule::ToggleInGameMenu() {
  if (AnyInGameBoxShown()) return;
  koWidget* menu = InGameWidget(kMenu);
  if (!menu) return;
  const bool open = !menu->IsVisible();
  menu->Show(open);
  const bool playing = GetScreenState() == gmoSCREEN_STATE_PLAY;
  InGameState& s = State();
  if (open) {
    if (entPosing* posing = entPosing::GetInstance(); posing && posing->IsActive()) posing->StopPosing(true, true);
    HideRemembered(kMenuHidesTutorial, s.tutorialHidden);
    HideRemembered(kMenuHidesFreePlayer, s.freePlayerHidden);
    HideRemembered(kMenuHidesFreePlayerValid, s.freePlayerValidHidden);
    // The panels must be noted while they are still up, before SetInterfaceByToggle hides the
    // interface below.
    RememberDetailPanels();
    SetSaveButtonState();
    PutAsideBlockingForMenu();
    genModuleChrono* clock = Clock();
    // Has to be read before the pause on the next line, or closing the menu would restore the
    // pause. Outside play it is kPause on purpose, so closing the menu does not set the clock
    // running.
    s.speedBeforeMenu = playing && clock ? clock->GetSpeed() : static_cast<u32>(genModuleChrono::kPause);
    SetSpeedForced(genModuleChrono::kPause);
    if (playing) SetInterfaceByToggle(kToggleDown);
    entTroopHooks::Get().clearSelection();
    return;
  }
  BringBackBlockingAfterMenu();
  // Comes before the interface is shown, because ShowInGameInterface applies the clock's current
  // speed again and syncs the time buttons to it.
  SetSpeedForced(s.speedBeforeMenu);
  ShowRemembered(kMenuHidesFreePlayer, s.freePlayerHidden);
  ShowRemembered(kMenuHidesFreePlayerValid, s.freePlayerValidHidden);
  ReopenDetailPanel();
  // Outside play the interface stays as it is, and the tutorial box keeps its flag for a later
  // closing.
  if (playing) {
    SetInterfaceByToggle(kToggleNormal);
    ShowRemembered(kMenuHidesTutorial, s.tutorialHidden);
  }
  ShowStartGameBoxAgain();
}

// The menu's own continue button. It closes without asking AnyInGameBoxShown, and outside play it
// leaves the remembered boxes and panels untouched, still noted for a later closing.
void gmoInGameScreenModule::OnMenuContinue() {
  InGameState& s = State();
  BringBackBlockingAfterMenu();
  if (GetScreenState() == gmoSCREEN_STATE_PLAY) {
    SetInterfaceByToggle(kToggleNormal);
    ShowRemembered(kMenuHidesTutorial, s.tutorialHidden);
    ShowRemembered(kMenuHidesFreePlayer, s.freePlayerHidden);
    ShowRemembered(kMenuHidesFreePlayerValid, s.freePlayerValidHidden);
    ReopenDetailPanel();
  }
  ShowInGameWidget(kMenu, false);
  SetSpeedForced(s.speedBeforeMenu);
  ShowStartGameBoxAgain();
}

// Without this, closing the menu would show a box whose message no longer applies.
void gmoInGameScreenModule::ForgetFreeCameraMessage() { State().freePlayerHidden = false; }

void gmoInGameScreenModule::ForgetMenuBoxes() {
  InGameState& s = State();
  s.tutorialHidden = s.freePlayerHidden = s.freePlayerValidHidden = false;
}

void gmoInGameScreenModule::ReturnToMainMenu() {
  // The start box of the game being left must not come back: ShowStartGameBoxAgain shows it
  // whenever this flag is set.
  gmoStartGamePanel::SetStartGameBoxPending(false);
  ShowInGameWidget(kMenu, false);
  if (ovwOverlayWidgetController* overlay = GetOverlayWidgetController()) {
    overlay->ClearModalWidgets();
    overlay->HideScriptShownWidgets();
  }
  // What was put aside for the menu belongs to the game being left and must not carry over into
  // the next one.
  if (gmoInGameScreenModule* screen = GetInstance()) screen->m_savedBlocking.clear();
  // A later closing of the menu shows these boxes again, unless a loaded
  // situation or the editor's panel forgets them first.
  State().tutorialHidden = State().freePlayerHidden = true;
  HidePanelManagerDetails();
  if (genModuleEvent* events = genGeneralController::GetModuleEvent()) events->RestoreDefaultBindings();
  RequestScreenState(gmoSCREEN_STATE_MAIN_MENU);
  if (gmoMainPanel* panel = gmoMainPanel::GetInstance()) panel->HideEditorPanel();
  ShowInGameWidget("BOX_BATTLE_CHRONOS", false);
  if (genModuleScript* script = genGeneralController::GetModuleScript()) {
    // Calls already scheduled by the left game's scripts would otherwise still fire in the main
    // menu.
    script->StopAllTimedCalls();
    script->ClearObjectives();
  }
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) {
    // Everything is stopped before the menu's music starts; the other way round, the music would
    // be cut as well.
    sound->StopAllSounds();
    sound->PlayMusicCategory(kMusicMainMenu);
  }
  // In developer mode the world is left as it stands instead of being reset.
  if (!g_bDeveloperMode)
    if (wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance()) world->ResetGameWorld();
}

// ---- the save box -------------------------------------------------------------------

void gmoInGameScreenModule::SetListingScenarios(bool scenarios) { State().scenarios = scenarios; }

namespace {

// What opening the box in either mode shares.
void OpenBox(bool loadMode) {
  if (GetScreenState() == gmoSCREEN_STATE_PLAY) {
    HidePanelManagerDetails();
    SetInterfaceByToggle(kToggleDown);
  }
  // The editor works on scenarios, so it forces their folder. The flag stays set afterwards until
  // SetListingScenarios changes it.
  if (GetScreenState() == gmoSCREEN_STATE_LANDSCAPE_EDITOR) State().scenarios = true;
  if (loadMode && GetScreenState() != gmoSCREEN_STATE_PLAY) ShowMainScreenDecor(false);
  ShowInGameWidget(kMenu, false);
  // Each opening starts without a choice. Validating the load box before choosing a line thus
  // gives LoadGame an empty path, and it loads nothing.
  State().savePath = krString();
  DropThumbnail();
  gmoInGameScreenModule::ListGames();
  ShowInGameWidget(kSaveBoxBack, true);
  ShowInGameWidget(kSaveBox, true);
  ShowInGameWidget(kSaveBoxLoading, false);
  ShowInGameWidget(kListSelection, false);
  ShowMainScreenButtons(false);
  // Exactly one of the two titles is shown. They are more than decoration, since IsLoadMode reads
  // them when the box is validated.
  ShowInGameWidget(kSaveTitle, !loadMode);
  ShowInGameWidget(kLoadTitle, loadMode);
  ShowInGameWidget(kNameBox, !loadMode);
  // Saving starts with the name box in editing and the cursor after the text it already holds, so
  // the player can extend or confirm the name at once.
  if (koWidgetEditText* box = NameBox(); box && !loadMode) {
    box->SetEditing(true);
    box->SetCursorPos(box->GetText() ? static_cast<i32>(box->GetText()->GetLength()) : 0);
  }
}

}  // namespace

void gmoInGameScreenModule::OpenSaveBox() {
  const i32 mission = MissionNumber();
  if (!City()) return;
  // Mission 1 can be saved only in sub-mission 7: 1/6 is refused and 1/7 opens the box. Other
  // missions are not restricted here.
  if (mission == kFirstCampaignMission && City()->GetMissionId(1) != kFirstMissionSaveable) {
    KR_LOG(wdLOG_EDITOR_INFO, "[gmoInGameScreenModule] saving is refused in the first mission");
    return;
  }
  OpenBox(false);
}

void gmoInGameScreenModule::OpenLoadBox() { OpenBox(true); }

// A line keeps only the name and the date. SelectListedGame builds the path back from the name in
// cell 0, so that cell must hold the name unaltered.
void gmoInGameScreenModule::ListGames() {
  koWidgetListBox* list = GameList();
  if (!list) return;
  list->ClearLines();
  const bool scenarios = State().scenarios;
  for (const gmoSavedGame& game : gmoListSavedGames(scenarios ? gmoSCENARIO_FOLDER : gmoSAVE_FOLDER, scenarios)) {
    koWidgetListBoxLine* line = list->AddLine(0);
    if (!line) break;
    line->SetCellText(0, game.name);
    // The date is written only when the list's definition gives its lines a second cell.
    if (line->GetCellCount() > 1) line->SetCellText(1, StringToUnicode(krString(game.date.c_str())));
  }
  ReleaseThumbnails();
}

void gmoInGameScreenModule::SelectListedGame(i32 index) {
  koWidgetListBox* list = GameList();
  koWidgetListBoxLine* line = list && index >= 0 ? list->GetLine(index) : nullptr;
  // A click beside the lines hides the highlight, but the path and picture of the last chosen game
  // remain.
  if (!line) {
    ShowInGameWidget(kListSelection, false);
    return;
  }
  PlaceListSelection();
  koWidget* cell = line->GetCell(0);
  const krWString* name = cell ? cell->GetText() : nullptr;
  if (!name || name->GetLength() == 0) return;
  State().savePath = gmoBuildGameFilePath(*name, State().scenarios);
  ReleaseThumbnails();
  // The first release runs while the old picture is still held. The assignment lets go of it, and
  // the second release can then free it.
  State().thumbnail = gmoLoadThumbnail(State().savePath.GetText());
  ReleaseThumbnails();
  // The name goes into the edit box in save mode too, so that clicking a listed game and
  // validating writes over that game, after the question.
  SetTypedName(*name);
}

void gmoInGameScreenModule::PlaceListSelection() {
  koWidget* selection = InGameWidget(kListSelection);
  if (!selection) return;
  const koWidgetListBox* list = GameList();
  const i32 index = list ? list->GetSelectedLine() : -1;
  const koWidgetListBoxLine* line = index >= 0 ? list->GetLine(index) : nullptr;
  const koWidget* cell = line ? line->GetCell(0) : nullptr;
  // No selected line, or one whose cell is not visible, leaves nothing to highlight.
  if (!cell || !cell->IsVisible()) {
    selection->Show(false);
    return;
  }
  selection->SetPosition(selection->GetX(), cell->GetY(), false);
  const f32 top = selection->GetY();
  // With a list at 100 and 200 high, the highlight shows while its top is strictly between 95 and
  // 295. This hides it for lines scrolled past either edge.
  selection->Show(top > list->GetY() - kSelectionMargin && top < list->GetY() + list->GetHeight() - kSelectionMargin);
}

// Refers to the live handle, not to a copy: it is null while no game is chosen and changes with
// each new choice.
const kgTexturePtr& gmoInGameScreenModule::GetThumbnail() { return State().thumbnail; }

// The campaign screen is asked to release its mission picture first, so that its resources can go
// in the same sweep. Handles held elsewhere are not affected.
void gmoInGameScreenModule::ReleaseThumbnails() {
  // The pictures never stay in the texture manager's map and make no cache
  // file: what is left is the resources nothing holds any more.
  if (gmoStartScenarioScreenModule* campaign = gmoStartScenarioScreenModule::GetInstance())
    campaign->ReleaseMissionPicture();
  if (!g_pEngine) return;
  if (kgTextureCtrl* textures = g_pEngine->GetTextureCtrl()) textures->ReleaseUnused();
}

void gmoInGameScreenModule::DrawThumbnail(koWidget* widget, std::intptr_t) {
  const kgTexturePtr& picture = State().thumbnail;
  // The whole chain of parents must be visible, because the picture is drawn directly and would
  // otherwise appear after the box around it is hidden.
  if (!widget || !widget->IsVisibleInTree() || !picture || !picture->GetTexture() || !g_pEngine) return;
  if (kgDraw2D* draw = g_pEngine->GetDraw2D())
    draw->DrawTexturedRect({widget->GetX(), widget->GetY(), widget->GetWidth(), widget->GetHeight()},
                           widget->GetZ() - kThumbnailDepthOffset, picture->GetTexture(), false, nullptr);
}

void gmoInGameScreenModule::OnSaveBoxValidate() {
  InGameState& s = State();
  // Noted now, while the screen state still tells where the box was opened; LoadGame needs it once
  // the situation has been read.
  s.editorLoad = GetScreenState() == gmoSCREEN_STATE_LANDSCAPE_EDITOR;
  ShowMainScreenDecor(true);
  if (IsLoadMode()) {
    s.savedGameLoad = false;
  } else {
    const krWString name = GetTypedName();
    if (name.GetLength() == 0) {
      // Nothing to save under: the box stays open.
      KR_LOG(wdLOG_EDITOR_INFO, "[gmoInGameScreenModule] no name given: nothing saved");
      return;
    }
    // The path always comes from the typed name when saving, so a name edited after a click on the
    // list takes precedence over the chosen line.
    s.savePath = gmoBuildGameFilePath(name, s.scenarios);
    // If the definitions have no overwrite question, the save goes on without asking. Otherwise it
    // stops here, and OverwriteChosen carries on with the path just stored.
    if (ExistsOnDisk(s.savePath, false) && InGameWidget(kOverwriteQuestion)) {
      ShowInGameWidget(kOverwriteQuestion, true);
      return;
    }
  }
  RunSaveOrLoad();
}

// Carries out the box's action according to IsLoadMode. Loading is finished when this returns;
// saving is only scheduled.
void gmoInGameScreenModule::RunSaveOrLoad() {
  // Both folders are created beforehand, so a first save does not fail for want of its folder.
  CreateFolder(krString(gmoSAVE_FOLDER));
  CreateFolder(krString(gmoSCENARIO_FOLDER));
  InGameState& s = State();
  const bool load = IsLoadMode();
  if (load) {
    gmoStartGamePanel::SetStartGameBoxPending(false);
    LoadGame();
  } else {
    ShowInGameWidget(kSaveBoxBack, false);
    ShowInGameWidget(kListSelection, false);
    ShowMainScreenButtons(true);
    // The box is hidden above and the file is written only after this many frames, so these frames
    // are drawn without the box.
    s.saveCountdown = kSaveDelayFrames;
  }
  PutNameBoxAtRest();
  // A loaded game starts at normal speed; a saved one goes on at the speed
  // it had when the menu opened.
  SetSpeedForced(load ? static_cast<u32>(genModuleChrono::kNormal) : s.speedBeforeMenu);
  // Comes after the load or the scheduling, since neither needs the picture; SaveGame drops it
  // again once the file is written.
  DropThumbnail();
}

// Runs some frames after the box was validated. It builds the path again from the name box and
// does not use savePath, so the text must still be there.
bool gmoInGameScreenModule::SaveGame() {
  InGameState& s = State();
  const krWString name = GetTypedName();
  bool saved = false;
  if (name.GetLength() > 0) {
    const krString path = gmoBuildGameFilePath(name, s.scenarios);
    saved = gmoSaveSituation(path.GetText());
    DropThumbnail();
    if (saved) LogGameShown("game saved", path);
  }
  // Done whether the save succeeded or not, because OpenBox hid the interface in play.
  if (GetScreenState() == gmoSCREEN_STATE_PLAY) SetInterfaceByToggle(kToggleNormal);
  return saved;
}

bool gmoInGameScreenModule::LoadGame() {
  InGameState& s = State();
  ShowInGameWidget("BOX_BATTLE_CHRONOS", false);
  bool loaded = false;
  // The path is copied before the stored one is emptied, so no later action can start from the
  // path of a finished or failed load.
  const krString path = s.savePath;
  s.savePath = krString();
  // Checked before anything is stopped: a file that cannot be loaded leaves the running game's
  // scripts and objectives alone.
  if (!path.IsEmpty() && gmoCanLoadSituation(path.GetText())) {
    if (genModuleScript* script = genGeneralController::GetModuleScript()) {
      script->StopAllTimedCalls();
      script->ClearObjectives();
    }
    ShowLoadingScreen();
    wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
    krFileZipDir archive;
    if (world && archive.Open(path.GetText(), "rb")) {
      // Set before the load, so that whatever asks for the current situation while loading gets
      // the new path. A failed load does not put the old one back.
      world->SetCurrentSituationPath(path.GetText());
      loaded = world->m_bLoadSituation(&archive);
      archive.Close();
      if (!loaded) KR_LOG(wdLOG_EDITOR_ERROR, "[gmoInGameScreenModule] %s was not loaded whole", path.GetText());
      if (koWidgetProgressBar* bar = ProgressBar(kProgressBar)) {
        bar->Show(false);
        bar->SetValueAndRange(0.f, 0.f, 100.f);
      }
      if (koWidget* back = InGameWidget(kSaveBoxBack)) {
        back->SetBackColor(0, 0, 0, 0);
        back->SetBorderColor(0, 0, 0, 0);
      }
      // Done even when the load reported failure, since the world may already have been changed in
      // part. Only the return value and the log tell the difference.
      EnterLoadedSituation(s.editorLoad);
      // The state is asked again here because EnterLoadedSituation may have changed it.
      if (GetScreenState() == gmoSCREEN_STATE_PLAY) SetInterfaceByToggle(kToggleNormal);
      SetSpeedForced(genModuleChrono::kNormal);
      if (loaded) LogGameShown("game loaded", path);
    }
  }
  // Reached on every path, so the box closes and the main screen's buttons return even if nothing
  // was loaded.
  ShowInGameWidget(kSaveBoxBack, false);
  ShowInGameWidget(kListSelection, false);
  ShowMainScreenButtons(true);
  s.editorLoad = false;
  return loaded;
}

void gmoInGameScreenModule::OnSaveBoxExit() {
  ReleaseThumbnails();
  ShowInGameWidget(kSaveBoxBack, false);
  // The normal face is put back under the hidden back, in case the loading face was the last one
  // used.
  ShowInGameWidget(kSaveBox, true);
  ShowInGameWidget(kSaveBoxLoading, false);
  ShowInGameWidget(kListSelection, false);
  ShowMainScreenButtons(true);
  // Tells where the box was opened from: the main screen gets its decor back, a running game its
  // menu.
  if (IsInGameWidgetShown(kMainScreen)) {
    ShowMainScreenDecor(true);
  } else {
    ShowInGameWidget(kMenu, true);
  }
  PutNameBoxAtRest();
  State().savePath = krString();
  ShowStartGameBoxAgain();
}

void gmoInGameScreenModule::RestartMission() {
  // The mission's own file, found where it lies: the scenario of the
  // city's name (encoded, so it stays in its folder), else the level the
  // game was started from; a saved game is no mission.
  const simCity* city = City();
  krString path =
      city && !city->GetName().IsEmpty() ? gmoBuildGameFilePath(StringToUnicode(city->GetName()), true) : krString();
  if (path.IsEmpty() || !ExistsOnDisk(path, false)) {
    const wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
    const krString* current = world ? world->GetCurrentSituationPath() : nullptr;
    // A saved game's path is refused as a fallback, because loading it would resume that game
    // instead of starting the mission again.
    path = current && !gmoIsSavedGamePath(*current) ? *current : krString();
  }
  if (path.IsEmpty() || !ExistsOnDisk(path, false)) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[gmoInGameScreenModule] the mission's situation file is not found: no restart");
    return;
  }
  State().savePath = path;
  // RunSaveOrLoad takes its mode from these titles. If the save title were still the one in force,
  // a restart would schedule a save instead of a load.
  ShowInGameWidget(kLoadTitle, true);
  ShowInGameWidget(kSaveTitle, false);
  RunSaveOrLoad();
}

// Writes at once, without the box or the countdown. Mission 1 is refused entirely, including the
// sub-mission 7 that OpenSaveBox accepts.
bool gmoInGameScreenModule::QuickSave() {
  if (!City() || MissionNumber() == kFirstCampaignMission || AnyInGameBoxShown()) return false;
  const krString path = gmoQuickSavePath();
  State().savePath = path;
  if (!gmoSaveSituation(path.GetText())) return false;
  LogGameShown("game saved", path);
  return true;
}

bool gmoInGameScreenModule::QuickLoad() {
  if (AnyInGameBoxShown()) return false;
  const krString path = gmoQuickSavePath();
  // Tested before the interface is hidden, so that a missing quick save changes nothing on screen.
  if (!ExistsOnDisk(path, false)) return false;
  HideInGameInterface();
  return LoadSavedGame(path);
}

// Loads a given file without the box. It calls LoadGame directly instead of RunSaveOrLoad, which
// lets it return whether the load succeeded.
bool gmoInGameScreenModule::LoadSavedGame(const krString& path) {
  State().savePath = path;
  ShowInGameWidget(kLoadTitle, true);
  ShowInGameWidget(kSaveTitle, false);
  gmoStartGamePanel::SetStartGameBoxPending(false);
  CreateFolder(krString(gmoSAVE_FOLDER));
  const bool loaded = LoadGame();
  SetSpeedForced(genModuleChrono::kNormal);
  return loaded;
}

// Refers to the live state: choosing another game changes it and LoadGame empties it, so copy the
// path if it must outlast that.
const krString& gmoInGameScreenModule::GetCurrentSavePath() { return State().savePath; }

void gmoInGameScreenModule::SetCurrentSavePath(const krString& path) { State().savePath = path; }

// Negative when no save is pending.
i32 gmoInGameScreenModule::GetSaveCountdown() { return State().saveCountdown; }

bool gmoInGameScreenModule::IsSavedGameLoad() { return State().savedGameLoad; }

krWString gmoInGameScreenModule::GetTypedName() {
  const koWidgetEditText* box = NameBox();
  const krWString* text = box ? box->GetText() : nullptr;
  return text ? *text : krWString();
}

void gmoInGameScreenModule::SetTypedName(const krWString& name) {
  if (koWidgetEditText* box = NameBox()) {
    box->SetText(name);
    // The cursor goes to the end, so that typing extends the name instead of being inserted before
    // it.
    box->SetCursorPos(static_cast<i32>(name.GetLength()));
  }
}
