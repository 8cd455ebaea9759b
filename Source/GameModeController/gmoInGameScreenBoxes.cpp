// The in-game screen's boxes: the scripts' messages, the victory and defeat
// boxes that end a mission, the objectives box, the tutorial box with its
// choices and the two free-player boxes. A box's black background, shown,
// says the box is up.
#include <strings.h>

#include <iterator>

#include "EntityController/entPosing.h"
#include "EntityController/entTroopHooks.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GameModeController/gmoMainPanel.h"
#include "GameModeController/gmoStartScenarioScreenModule.h"
#include "GameModeController/gmoVictoryEndModule.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "SimulationController/simCity.h"

namespace {

constexpr const char* kPauseBox = "BOX_USERMESSAGE_PAUSE_BLACK";
constexpr const char* kUserBox = "BOX_USERMESSAGE_BLACK";
constexpr const char* kUserList = "USERMESSAGE_LISTBOX1";
constexpr const char* kVictoryBox = "BOX_USERMESSAGE_VICTORY_BLACK";
constexpr const char* kVictoryList = "USERMESSAGE_VICTORY_LISTBOX1";
constexpr const char* kDefeatBox = "BOX_USERMESSAGE_DEFEAT_BLACK";
constexpr const char* kDefeatList = "USERMESSAGE_DEFEAT_LISTBOX1";
constexpr const char* kQuestionBox = "MS_BOXYESNO_BACK";
constexpr const char* kObjectivesBox = "BOX_OBJECTIVES_BLACK";
constexpr const char* kMenuBox = "MENUINGAME_BLACK";
constexpr const char* kTutorialBox = "BOXTUTORIAL_BACK";
constexpr const char* kTutorialReturn = "BOXTUTORIAL_RETURN";
constexpr const char* kFreePlayerBox = "BOX_FREEPLAYER_MSG";
constexpr const char* kFreePlayerValidBox = "BOX_FREEPLAYER_VALID_MSG";
constexpr const char* kInterfaceShown = "LOW_INFORMATIONS";
constexpr i32 kEndBoxLinesWithoutScrollBar = 14;
constexpr i32 kFreePlayerLinesWithoutScrollBar = 12;
// Far more lines than a message will hold, so the limit is in effect switched off for this list.
constexpr i32 kUserMessageLinesWithoutScrollBar = 1 << 30;
constexpr i32 kTutorialChoices = 8;
// Also the value EndMission falls back on when there is no city to read from.
constexpr i32 kNoMission = -1;

koWidget* FindBox(const char* name) { return koWidgetManager::FindNamed(name); }

bool IsBoxShown(const char* name) {
  const koWidget* widget = FindBox(name);
  // A widget that cannot be found counts as not shown.
  return widget && widget->IsVisible();
}

void ShowBox(const char* name, bool show) {
  if (koWidget* widget = FindBox(name)) widget->Show(show);
}

void ShowInList(const char* name, const krWString& text, i32 linesWithoutScrollBar) {
  if (koWidgetListBox* list = koWidgetListBox::From(FindBox(name))) list->ShowText(text, linesWithoutScrollBar);
}

void EmptyList(const char* name) {
  if (koWidgetListBox* list = koWidgetListBox::From(FindBox(name))) list->ClearLines();
}

genModuleScript* BoxScripts() { return genModuleScript::GetInstance(); }

gmoInGameScreenModule* BoxScreen() { return gmoInGameScreenModule::GetInstance(); }

bool TakeBoxPress(koWidget*, i32, const koMouseState*) { return true; }

// A black background takes every press, so nothing behind the box is
// clicked; the validation box takes the releases too.
void GuardBackground(const char* name, bool releases) {
  koWidget* widget = FindBox(name);
  if (!widget) return;
  koWidgetCallbacks* callbacks = widget->CreateCallbackTable();
  callbacks->OnMouseDown = TakeBoxPress;
  if (releases) callbacks->OnMouseUp = TakeBoxPress;
}

// Both numbers -1: a situation played outside the campaign.
bool OutsideCampaign(const simCity* city) {
  // Without a city the answer is false, so callers treat that case like the campaign.
  return city && city->GetMissionId(0) == kNoMission && city->GetMissionId(1) == kNoMission;
}

// A situation played outside the campaign (mission -1) leaves the
// campaign's progress file alone.
void RecordCompletedMission(const simCity* city) {
  gmoStartScenarioScreenModule* campaign = gmoStartScenarioScreenModule::GetInstance();
  if (!city || !campaign || city->GetMissionId(0) == kNoMission) return;
  campaign->OnMissionCompleted(city->GetMissionId(0), city->GetMissionId(1));
}

// The tutorial's choice handlers, one per choice.
template <i32 N>
bool OnChoice(koWidget*, i32, const koMouseState*) {
  // The button callback carries no choice number, so each number gets its own instantiation with N
  // fixed at compile time.
  if (gmoInGameScreenModule* screen = BoxScreen()) screen->OnTutorialChoice(N);
  return true;
}

// The table follows the order of its arguments: with 1 to 8, index 0 holds the handler of choice
// 1.
template <i32... N>
constexpr gmoScreenModule::ButtonHandler kChoiceHandlers[] = {&OnChoice<N>...};

}  // namespace

void gmoInGameScreenModule::BindBoxes() {
  for (const char* background : {kPauseBox, kVictoryBox, kDefeatBox, kUserBox}) GuardBackground(background, false);
  GuardBackground(kFreePlayerValidBox, true);
  // The pause box stands for the whole set: without it no button is bound, while the backgrounds
  // found above keep their guard.
  if (!FindBox(kPauseBox)) return;
  BindButton("BOX_USERMESSAGE_PAUSE_CLOSE_BUTTON", OnPauseMessageClose);
  BindButton("BOX_USERMESSAGE_CLOSE_BUTTON", OnUserMessageClose);
  BindButton("BOX_USERMESSAGE_VICTORY_CONTINUE_BUTTON", OnVictoryContinue);
  BindButton("BOX_USERMESSAGE_VICTORY_NEXT_BUTTON", OnVictoryNext);
  BindButton("BOX_USERMESSAGE_DEFEAT_CONTINUE_BUTTON", OnDefeatContinue);
  BindButton("BOX_USERMESSAGE_DEFEAT_NEXT_BUTTON", OnDefeatNext);
  BindButton("BOX_OBJECTIVES_CLOSE_BUTTON", OnObjectivesClose);
  constexpr auto& choices = kChoiceHandlers<1, 2, 3, 4, 5, 6, 7, 8>;
  // Ties the written list of handlers to the constant, so changing one without the other does not
  // compile.
  static_assert(std::size(choices) == kTutorialChoices);
  // Binds choices 1 to 7 by their numbered names. The eighth has no numbered button: it is the
  // quit button bound after the loop.
  for (i32 n = 1; n < kTutorialChoices; ++n) {
    krString name;
    name.Sprintf("BOXTUTORIAL_CHOICE%d", n);
    BindButton(name.GetText(), choices[n - 1]);
  }
  BindButton("BOXTUTORIAL_QUIT", choices[kTutorialChoices - 1]);
  BindButton(kTutorialReturn, OnTutorialReturn);
  BindButton("BOX_FREEPLAYER_VALID_MSG_VALID_BUTTON", OnFreePlayerValid);
  BindButton("BOX_FREEPLAYER_VALID_MSG_RETOUR_MENU_BUTTON", OnFreePlayerValidReturn);
  BindButton("BOX_FREEPLAYER_MSG_RETOUR_MENU_BUTTON", OnFreePlayerReturn);
}

// ---- speed and blocking ------------------------------------------------------------

void gmoInGameScreenModule::PauseForBox() {
  genModuleChrono* clock = genModuleChrono::GetInstance();
  if (!clock) return;
  // Saved even when the game is already paused, so restoring leaves it paused. There is one slot,
  // so a second call before RestoreSpeedBeforeBox stores the pause itself.
  m_speedBeforeBox = clock->GetSpeed();
  if (m_speedBeforeBox != genModuleChrono::kPause) clock->SetSpeed(genModuleChrono::kPause, 0);
}

void gmoInGameScreenModule::RestoreSpeedBeforeBox() {
  // Relies on an earlier PauseForBox having filled the saved speed.
  if (genModuleChrono* clock = genModuleChrono::GetInstance()) clock->SetSpeed(m_speedBeforeBox, 0);
}

void gmoInGameScreenModule::PutAsideBlocking() {
  // Overwrites what was put aside before; only the latest list can be restored.
  if (ovwOverlayWidgetController* overlay = GetOverlayWidgetController()) m_savedBlocking = overlay->TakeModalWidgets();
}

void gmoInGameScreenModule::RestoreBlocking() {
  // The exchange empties the saved list as it hands it over, so a second restore in a row would
  // give the overlay an empty list.
  if (ovwOverlayWidgetController* overlay = GetOverlayWidgetController())
    overlay->SetModalWidgets(std::exchange(m_savedBlocking, {}));
}

void gmoInGameScreenModule::ForgetBlocking() {
  // Drops both the list put aside and the one in force, so a later RestoreBlocking has nothing to
  // bring back.
  m_savedBlocking.clear();
  if (ovwOverlayWidgetController* overlay = GetOverlayWidgetController()) overlay->ClearModalWidgets();
}

// ---- messages and the mission's end ------------------------------------------------

void gmoInGameScreenModule::ShowUserMessage(const krWString& text) {
  // Unlike the mission's end boxes, this one neither pauses the clock nor touches the modal
  // widgets; the game goes on behind it.
  ShowBox(kUserBox, true);
  ShowInList(kUserList, text, kUserMessageLinesWithoutScrollBar);
}

void gmoInGameScreenModule::ShowMissionEndBox(bool victory, const krWString& text) {
  // The question and pause boxes are closed first, so the end box does not share the screen with
  // them.
  ShowBox(kQuestionBox, false);
  ShowBox(kPauseBox, false);
  genModuleScript* scripts = BoxScripts();
  if (scripts) scripts->SetWaitMessageState(scripts->IsWaitMessageShown(), 1);
  if (IsBoxShown(kInterfaceShown)) HideInGameInterface();
  PutAsideBlocking();
  // Timed calls are stopped before the box appears, so none comes due while the player reads it.
  if (scripts) scripts->StopAllTimedCalls();
  if (entPosing* posing = entPosing::GetInstance()) posing->StopPosing(false, true);
  ShowBox(victory ? kVictoryBox : kDefeatBox, true);
  ShowInList(victory ? kVictoryList : kDefeatList, text, kEndBoxLinesWithoutScrollBar);
  // Remembers the speed that OnVictoryContinue or EndMission gives back later; one of the two has
  // to follow.
  PauseForBox();
}

void gmoInGameScreenModule::EndMission(bool victory, bool resetWorld) {
  // Undoes the pause made by ShowMissionEndBox, whether or not the world is reset afterwards.
  RestoreSpeedBeforeBox();
  if (resetWorld) {
    // The reset gives the city a new game's values: the mission numbers
    // are written back, so the end screen can lead back to the campaign.
    simCity* city = simCity::GetInstance();
    // Both numbers are read before the reset, while the city still holds them.
    const i32 mission = city ? city->GetMissionId(0) : kNoMission;
    const i32 subMission = city ? city->GetMissionId(1) : kNoMission;
    if (wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance()) world->ResetGameWorld();
    // The city is fetched again, so the write does not rely on a pointer taken before the reset.
    if ((city = simCity::GetInstance())) city->SetMissionId(mission, subMission);
  }
  // The outcome is set before the state is requested, so the end screen has it when it opens.
  if (gmoVictoryEndModule* end = gmoVictoryEndModule::GetInstance()) end->SetVictory(victory);
  RequestState(gmoSCREEN_STATE_VICTORY);
}

bool gmoInGameScreenModule::OnPauseMessageClose(koWidget*, i32, const koMouseState*) {
  // The scripts are told and deal with the closing; unlike the user message below, the box is not
  // hidden here.
  if (genModuleScript* scripts = BoxScripts()) scripts->OnPauseMessageClosed();
  return true;
}

bool gmoInGameScreenModule::OnUserMessageClose(koWidget*, i32, const koMouseState*) {
  ShowBox(kUserBox, false);
  return true;
}

bool gmoInGameScreenModule::OnVictoryContinue(koWidget*, i32, const koMouseState*) {
  gmoInGameScreenModule* screen = BoxScreen();
  if (!screen) return true;
  // Play goes on in the same world after a victory: the interface and the speed come back and the
  // mission is recorded, but EndMission is not called.
  screen->ShowInGameInterface();
  ShowBox(kVictoryBox, false);
  screen->RestoreSpeedBeforeBox();
  RecordCompletedMission(simCity::GetInstance());
  return true;
}

bool gmoInGameScreenModule::OnVictoryNext(koWidget*, i32, const koMouseState*) {
  ShowBox(kVictoryBox, false);
  // Recorded before EndMission, because the mission numbers are read from the city and the reset
  // changes it.
  RecordCompletedMission(simCity::GetInstance());
  if (gmoInGameScreenModule* screen = BoxScreen()) screen->EndMission(true, true);
  return true;
}

bool gmoInGameScreenModule::OnDefeatContinue(koWidget*, i32, const koMouseState*) {
  ShowBox(kDefeatBox, false);
  // After a defeat, continuing also leads to the end screen; the difference from the next button
  // is that the world is not reset. Neither defeat button records the mission.
  if (gmoInGameScreenModule* screen = BoxScreen()) screen->EndMission(false, false);
  return true;
}

bool gmoInGameScreenModule::OnDefeatNext(koWidget*, i32, const koMouseState*) {
  ShowBox(kDefeatBox, false);
  if (gmoInGameScreenModule* screen = BoxScreen()) screen->EndMission(false, true);
  return true;
}

// ---- the objectives box ------------------------------------------------------------

bool gmoInGameScreenModule::ObjectivesTexts(const simCity& city, krString& titleKey, krString& historyKey) {
  // The city's own keys, set by its scripts, come first.
  if (city.GetHistoryKey().GetLength() > 0) {
    // Only the history key decides this branch, so the title key may be empty here.
    titleKey = city.GetTitleKey();
    historyKey = city.GetHistoryKey();
    return true;
  }
  const gmoStartScenarioScreenModule* campaign = gmoStartScenarioScreenModule::GetInstance();
  if (!campaign) return false;
  // The mission record of the situation the campaign plays for the city's
  // mission; the first record stands for the first mission.
  krString name;
  campaign->GetProgressionFileName(name, city.GetMissionId(0), city.GetMissionId(1));
  const std::vector<gmoCampaignMission>& missions = campaign->GetCampaign().missions;
  for (size_t i = 0; i < missions.size(); ++i) {
    // An empty name must not match, or it would pick a record whose file name is empty too.
    const bool named = !name.IsEmpty() && strcasecmp(missions[i].filename.GetText(), name.GetText()) == 0;
    // For mission 1 the search ends at index 0 whatever its file name, before a later record can
    // match by name.
    if (!named && !(city.GetMissionId(0) == 1 && i == 0)) continue;
    titleKey = missions[i].Title;
    historyKey = missions[i].History;
    return true;
  }
  // No record fits; OpenObjectivesBox then leaves the box closed.
  return false;
}

void gmoInGameScreenModule::OpenObjectivesBox() {
  genModuleScript* scripts = BoxScripts();
  const u32 count = scripts ? scripts->GetObjectiveCount() : 0;
  // This return and the two below come before any widget or the clock is touched, so a refused
  // opening changes nothing on screen.
  if (count == 0) return;
  const simCity* city = simCity::GetInstance();
  if (!city) return;
  krString titleKey;
  krString historyKey;
  if (!ObjectivesTexts(*city, titleKey, historyKey)) return;
  if (koWidget* title = FindBox("BOX_OBJECTIVES_TEXT_NAME"))
    title->SetText(genModuleScript::LocalisedText(titleKey.GetText()));
  // AddText adds to what the list holds, so the text of an earlier opening has to go first.
  EmptyList("OBJECTIVES_LISTBOX1");
  if (koWidgetListBox* history = koWidgetListBox::From(FindBox("OBJECTIVES_LISTBOX1")))
    history->AddText(genModuleScript::LocalisedText(historyKey.GetText()), 0);
  for (u32 n = 1; n <= genModuleScript::kObjectiveCount; ++n) {
    krString name;
    name.Sprintf("BOX_OBJECTIVES_VALIDATE_%u", n);
    // The loop covers every row, not just those in use: with 3 objectives, rows 1 to 3 are shown
    // and the others hidden, including rows left from an earlier mission.
    ShowBox(name.GetText(), count >= n);
  }
  // The menu gives way to the box and is brought back by OnObjectivesClose.
  ShowBox(kMenuBox, false);
  ShowBox(kObjectivesBox, true);
  PauseForBox();
}

bool gmoInGameScreenModule::IsObjectivesBoxShown() { return IsBoxShown(kObjectivesBox); }

bool gmoInGameScreenModule::OnObjectivesClose(koWidget*, i32, const koMouseState*) {
  ShowBox(kObjectivesBox, false);
  // The menu's continue closes the menu again and gives the game the speed
  // the menu found.
  ShowBox(kMenuBox, true);
  OnMenuContinue();
  return true;
}

// ---- the tutorial box --------------------------------------------------------------

void gmoInGameScreenModule::OnTutorialChoice(i32 n) {
  // Handlers pass 1 to 8, and the number becomes part of a script function's name below, so others
  // are refused.
  if (n < 1 || n > kTutorialChoices) return;
  HideTutorialBox();
  // Puts the modal widgets aside until ShowTutorialBox restores them, which pairs the two calls.
  PutAsideBlocking();
  genModuleScript* scripts = BoxScripts();
  if (!scripts) return;
  krString function;
  // Choice 3 starts "TutorialPlayerChoose3", and the quit button "TutorialPlayerChoose8".
  function.Sprintf("TutorialPlayerChoose%d", n);
  scripts->StartLatentFunction(function);
  scripts->CallFunctionNow(function);
}

bool gmoInGameScreenModule::OnTutorialReturn(koWidget*, i32, const koMouseState*) {
  // Outside the campaign the box stays open and the press is reported as not handled.
  // ShowTutorialBox hides this button in that case as well.
  if (OutsideCampaign(simCity::GetInstance())) return false;
  if (gmoInGameScreenModule* screen = BoxScreen()) {
    screen->HideTutorialBox();
    screen->PutAsideBlocking();
  }
  return true;
}

void gmoInGameScreenModule::ShowTutorialBox() {
  // The steps inside run only when the box goes from hidden to shown. Repeating them would call
  // RestoreBlocking with an already emptied list and so remove the modal widgets it had just put
  // back.
  if (!IsBoxShown(kTutorialBox)) {
    entTroopHooks::Get().clearSelection();
    ShowBox(kTutorialBox, true);
    RestoreBlocking();
    const simCity* city = simCity::GetInstance();
    // Has to follow RestoreBlocking: from mission 2 on, the widgets just restored are dropped
    // again, while mission 1 and situations outside the campaign keep them.
    if (city && city->GetMissionId(0) > 1) ForgetBlocking();
    if (city) ShowBox(kTutorialReturn, !OutsideCampaign(city));
  }
  // Stands outside the test above, so it applies to a box that is already open too, and overrides
  // the choice made for the campaign.
  if (m_bTutorialEnd) ShowBox(kTutorialReturn, false);
}

void gmoInGameScreenModule::HideTutorialBox() { ShowBox(kTutorialBox, false); }

bool gmoInGameScreenModule::IsTutorialMission(const char* name) {
  if (!name) return false;
  // Covers "1__tutorial_A" to "1__tutorial_H"; case is ignored, so "1__TUTORIAL_c" matches as
  // well.
  for (char letter = 'A'; letter <= 'H'; ++letter) {
    krString tutorial;
    tutorial.Sprintf("1__tutorial_%c", letter);
    if (strcasecmp(name, tutorial.GetText()) == 0) return true;
  }
  return false;
}

// ---- the free-player boxes ---------------------------------------------------------

void gmoInGameScreenModule::HideFreePlayerBoxes() {
  for (const char* box : {kFreePlayerValidBox, kFreePlayerBox})
    if (IsBoxShown(box)) ShowBox(box, false);
  // The lists are emptied even when their boxes were hidden, so no old text waits for the next
  // showing.
  EmptyList("BOX_FREEPLAYER_MSG_LISTBOX1");
  EmptyList("BOX_FREEPLAYER_VALID_MSG_LISTBOX1");
}

void gmoInGameScreenModule::ShowFreePlayerBox(bool withValidation, const krWString& text, const krString& picture) {
  // Closing both first means that at most one of the two is up, and that its list starts empty.
  HideFreePlayerBoxes();
  const char* box = withValidation ? kFreePlayerValidBox : kFreePlayerBox;
  ShowBox(box, true);
  krString part;
  // The parts are named after their box, for example "BOX_FREEPLAYER_MSG_LISTBOX1", so one code
  // path serves both boxes.
  part.Sprintf("%s_LISTBOX1", box);
  ShowInList(part.GetText(), text, kFreePlayerLinesWithoutScrollBar);
  part.Sprintf("%s_LOGO", box);
  if (koWidget* logo = FindBox(part.GetText())) {
    if (picture.GetLength() != 0) logo->SetTexture(picture.GetText());
    // Without a picture the logo is hidden, or the one from an earlier message would stay visible.
    logo->Show(picture.GetLength() != 0);
  }
  if (koWidgetManager* widgets = koWidgetManager::GetInstance()) {
    // The widgets are processed and drawn within this call, so the box does not wait for the next
    // regular pass.
    widgets->Process();
    widgets->Render();
  }
}

bool gmoInGameScreenModule::OnFreePlayerValid(koWidget*, i32, const koMouseState*) {
  // The boxes are closed before the script function starts, so a box opened by that function is
  // not closed again by this handler.
  if (gmoInGameScreenModule* screen = BoxScreen()) screen->HideFreePlayerBoxes();
  genModuleScript* scripts = BoxScripts();
  // An empty name means the scripts asked for nothing to follow the message.
  if (scripts && scripts->FreePlayerFunction.GetLength() != 0)
    scripts->StartLatentFunction(scripts->FreePlayerFunction);
  return true;
}

bool gmoInGameScreenModule::OnFreePlayerValidReturn(koWidget* widget, i32 code, const koMouseState* mouse) {
  // Returning to the menu still counts as validating: the boxes close and the script function
  // starts, then the tutorial box opens.
  OnFreePlayerValid(widget, code, mouse);
  if (gmoInGameScreenModule* screen = BoxScreen()) screen->ShowTutorialBox();
  return true;
}

bool gmoInGameScreenModule::OnFreePlayerReturn(koWidget*, i32, const koMouseState*) {
  // There is nothing to validate in the plain box, so no script function is started on the way to
  // the tutorial box.
  if (gmoInGameScreenModule* screen = BoxScreen()) screen->ShowTutorialBox();
  return true;
}
