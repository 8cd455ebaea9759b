// The natives through which a mission talks to the player and ends: the
// message boxes, the adviser's light messages, the yes/no question and the
// text replacements; the objectives, the countdown and the game speed; the
// victory and defeat boxes, the tutorial box and the hand-over to another
// situation; the interface blocking, the callbacks on the player's actions
// and the music.
#include <utility>

#include "Core/krLogChannelManager.h"
#include "Core/krStringUtf8.h"
#include "EntityController/entEnemy.h"
#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GameModeController/gmoStartScenarioScreenModule.h"
#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "GeneralController/genModuleSound.h"
#include "OverlayWidgetController/ovwLightmessageModule.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "OverlayWidgetController/ovwOverlayWidgetManager.h"
#include "OverlayWidgetController/ovwYesNoBoxModule.h"
#include "PrototypeController/proGeneralManager.h"
#include "SceneGraph/sgGraphic.h"

namespace {

constexpr i32 kLightMsPerSecond = 1000;
// The highest light-message time in seconds whose milliseconds fit.
constexpr i32 kMaxLightSeconds = 0x7FFFFFFF / kLightMsPerSecond;
// The upper bound for SetGameSpeed. It is unsigned, so a negative speed has to be ruled out before
// a value is compared with it.
constexpr u32 kFastestSpeed = genModuleChrono::kFastest;

// The result can be null, so the callers below test it. Without the module a command native does
// nothing and a query native gives 0.
genModuleScript* MessageScripts() { return genModuleScript::GetInstance(); }

gmoInGameScreenModule* MessageScreen() { return gmoInGameScreenModule::GetInstance(); }

// A message's text, its pending replacements consumed.
krWString TakeMessage(const krString& key) {
  // Without the script module there is nowhere to read replacements from, so the key is only
  // localised.
  genModuleScript* scripts = MessageScripts();
  if (!scripts) return genModuleScript::LocalisedText(key.GetText());
  // The text is built before the replacements are cleared. In the other order they would be lost
  // to this message, and without the clearing they would be applied again to the next one.
  krWString text = scripts->PrepareMessage(key);
  scripts->ClearTextSubstitutions();
  return text;
}

// Seconds as the light messages' milliseconds; a negative or huge time is
// kept within what the milliseconds can hold.
i32 LightMilliseconds(i32 seconds) {
  // For example, 5 gives 5000 and -3 gives 0, while 3000000 is lowered to 2147483 and gives
  // 2147483000, which still fits an i32.
  if (seconds < 0) return 0;
  // The limit is applied before the multiplication, because a signed overflow is undefined and
  // could not be corrected afterwards.
  return (seconds > kMaxLightSeconds ? kMaxLightSeconds : seconds) * kLightMsPerSecond;
}

// A light message whose button leads the camera to a point of interest.
void QueueMessageGoto(const krWString& text, const krString& picture, const kmPnt3<float>& at, i32 firstTiming,
                      i32 secondTiming) {
  const f32 target[3] = {at.x, at.y, at.z};
  if (ovwLightmessageModule* messages = ovwLightmessageModule::GetInstance())
    messages->AddMessageGoto(text, picture.GetText(), target, LightMilliseconds(firstTiming),
                             LightMilliseconds(secondTiming));
}

// Makes one wide character of each byte, with no UTF-8 decoding. That is enough for the plain
// ASCII the number overloads of ReplaceTxtInNextMsg format; localised text does not go through
// here.
krWString WidenDigits(const char* text) {
  krWString wide;
  // The step through unsigned char keeps a byte above 127 from being sign-extended into a wrong
  // wide character where char is signed.
  for (const char* p = text; *p; ++p) wide.AppendChar(static_cast<krWChar>(static_cast<unsigned char>(*p)));
  return wide;
}

// Shared by PlayerVictory and PlayerDefeat, which differ only in the flag. It does not use
// TakeMessage: the replacements are cleared after the box call, so they are still pending while
// ShowMissionEndBox runs. They are cleared even when there is no screen to show the box.
void ShowMissionEnd(bool victory, const krString& key) {
  genModuleScript* scripts = MessageScripts();
  const krWString text = scripts ? scripts->PrepareMessage(key) : genModuleScript::LocalisedText(key.GetText());
  if (gmoInGameScreenModule* screen = MessageScreen()) screen->ShowMissionEndBox(victory, text);
  if (scripts) scripts->ClearTextSubstitutions();
}

}  // namespace

// ---- messages ---------------------------------------------------------------------

void genFunctionsScript::MessageUser(const krString& textKey) {
  // The text is taken before the screen is looked up, so the replacements are consumed even if
  // nothing can be shown and do not slip into a later message.
  const krWString text = TakeMessage(textKey);
  if (gmoInGameScreenModule* screen = MessageScreen()) screen->ShowUserMessage(text);
}

// Unlike MessageUser, this goes through the script module and its queue, not straight to the
// screen.
void genFunctionsScript::MessageUserPause(const krString& textKey) {
  const krWString text = TakeMessage(textKey);
  if (genModuleScript* scripts = MessageScripts()) scripts->QueuePauseMessage(text);
}

void genFunctionsScript::ShowWaitMessageUserPause(const krString& textKey) {
  const krWString text = TakeMessage(textKey);
  if (genModuleScript* scripts = MessageScripts()) scripts->ShowPauseMessage(text);
}

// Without the script module the answer stays 0, so a script that polls for it goes on waiting.
i32 genFunctionsScript::IsPlayerHasAnsweredWaitMessageUserPause() {
  const genModuleScript* scripts = MessageScripts();
  return scripts && scripts->IsWaitMessageAnswered() ? 1 : 0;
}

// The key is localised directly and not through TakeMessage, so pending replacements are neither
// applied nor consumed here. They stay for the next message that takes them.
void genFunctionsScript::FreePlayerMessage(const krString& textKey, const krString& picture) {
  if (gmoInGameScreenModule* screen = MessageScreen())
    screen->ShowFreePlayerBox(false, genModuleScript::LocalisedText(textKey.GetText()), picture);
}

// Shows the same box as FreePlayerMessage with the flag set to true, and also records the name of
// a script function in the script module.
void genFunctionsScript::FreePlayerValidMessage(const krString& textKey, const krString& picture,
                                                const krString& function) {
  if (gmoInGameScreenModule* screen = MessageScreen())
    screen->ShowFreePlayerBox(true, genModuleScript::LocalisedText(textKey.GetText()), picture);
  genModuleScript* scripts = MessageScripts();
  // An empty function name leaves the one recorded earlier in place. The name is recorded even
  // when there was no screen to show the box.
  if (scripts && function.GetText()[0] != '\0') scripts->FreePlayerFunction = krString(function.GetText());
}

void genFunctionsScript::CloseFreePlayerMessage() {
  if (gmoInGameScreenModule* screen = MessageScreen()) screen->HideFreePlayerBoxes();
}

// Both timings are in seconds and are converted by LightMilliseconds on the way to the module.
void genFunctionsScript::LightMessage(const krString& textKey, const krString& picture, i32 firstTiming,
                                      i32 secondTiming) {
  const krWString text = TakeMessage(textKey);
  if (ovwLightmessageModule* messages = ovwLightmessageModule::GetInstance())
    messages->AddMessage(text, picture.GetText(), LightMilliseconds(firstTiming), LightMilliseconds(secondTiming));
}

// The point is in world coordinates, the same space as the scene-node position
// LightMessageGotoBrigand passes.
void genFunctionsScript::LightMessageGoto(const krString& textKey, const krString& picture, f32 x, f32 y, f32 z,
                                          i32 firstTiming, i32 secondTiming) {
  QueueMessageGoto(TakeMessage(textKey), picture, kmPnt3<float>(x, y, z), firstTiming, secondTiming);
}

// The target is the group's world position read once during this call. The message receives plain
// coordinates and not the group, so a group that moves on is not followed.
void genFunctionsScript::LightMessageGotoBrigand(const krString& textKey, const krString& picture,
                                                 const krString& group, i32 firstTiming, i32 secondTiming) {
  // Taken before the group is looked up, so a message that is dropped for want of a group still
  // consumes its replacements.
  const krWString text = TakeMessage(textKey);
  const entEnemy* enemy = entEnemy::FindByName(group.GetData());
  // An enemy that exists but has no scene node has no position to give, and is treated like an
  // unknown name.
  sgGraphic* node = enemy ? enemy->GetSceneNode() : nullptr;
  if (!node) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[LightMessageGotoBrigand] no enemy group %.64s: the message is not shown",
           group.GetText());
    return;
  }
  kmPnt3<float> at;
  node->GetWorldPosition(&at);
  QueueMessageGoto(text, picture, at, firstTiming, secondTiming);
}

// ---- the yes/no question -----------------------------------------------------------

void genFunctionsScript::ShowPlayerYesNo(const krString& textKey) {
  // The default button labels are passed as text keys, in the same form a script gives its own to
  // ShowPlayerYesNoSpec.
  ShowPlayerYesNoSpec(textKey, krString("OVW_YESNO_BOX_YES"), krString("OVW_YESNO_BOX_NO"));
}

void genFunctionsScript::ShowPlayerYesNoSpec(const krString& textKey, const krString& yesKey, const krString& noKey) {
  const genModuleScript* scripts = MessageScripts();
  // PrepareMessage is used without the clearing that TakeMessage adds, so this native does not
  // itself consume the pending replacements.
  const krWString text = scripts ? scripts->PrepareMessage(textKey) : genModuleScript::LocalisedText(textKey.GetText());
  ovwYesNoBoxModule::SF_ShowYesNoBox_Script(text, yesKey, noKey);
}

// To be polled before GetPlayerYesNoAnswer is read, as that one cannot tell whether an answer has
// been given.
i32 genFunctionsScript::IsPlayerHasAnsweredYesNo() {
  ovwYesNoBoxModule* box = ovwYesNoBoxModule::GetInstance();
  return box && box->TakeAnswered() ? 1 : 0;
}

// A 0 stands for a missing box as well as for a false answer, so it means something only once
// IsPlayerHasAnsweredYesNo has given 1.
i32 genFunctionsScript::GetPlayerYesNoAnswer() {
  const ovwYesNoBoxModule* box = ovwYesNoBoxModule::GetInstance();
  return box && box->GetAnswer() ? 1 : 0;
}

// ---- text replacements -------------------------------------------------------------

void genFunctionsScript::ReplaceTxtInNextMsg(const krString& placeholderKey, const krString& value) {
  // The value is itself a text key, localised now and not when the message is built. Replacements
  // gather in the script module until a message takes them.
  if (genModuleScript* scripts = MessageScripts())
    scripts->AddTextSubstitution(placeholderKey, genModuleScript::LocalisedText(value.GetText()));
}

void genFunctionsScript::ReplaceTxtInNextMsg(const krString& placeholderKey, i32 value) {
  krString digits;
  digits.Sprintf("%d", value);
  if (genModuleScript* scripts = MessageScripts())
    scripts->AddTextSubstitution(placeholderKey, WidenDigits(digits.GetText()));
}

void genFunctionsScript::ReplaceTxtInNextMsg(const krString& placeholderKey, f32 value) {
  krString digits;
  // Two decimals are kept, with rounding: 2.718 is inserted as 2.72 and 3 as 3.00.
  digits.Sprintf("%.2f", static_cast<double>(value));
  if (genModuleScript* scripts = MessageScripts())
    scripts->AddTextSubstitution(placeholderKey, WidenDigits(digits.GetText()));
}

// ---- objectives, countdown and speed ------------------------------------------------

void genFunctionsScript::ClearObjectives() {
  if (genModuleScript* scripts = MessageScripts()) scripts->ClearObjectives();
}

// The key is handed over as it is, where the message natives localise theirs before passing it on.
void genFunctionsScript::SetObjective(i32 n, const krString& key) {
  if (genModuleScript* scripts = MessageScripts()) scripts->SetObjective(n, key);
}

void genFunctionsScript::SetObjectiveInit(i32 n) {
  if (genModuleScript* scripts = MessageScripts()) scripts->SetObjectiveInit(n);
}

void genFunctionsScript::SetObjectiveSucceed(i32 n) {
  if (genModuleScript* scripts = MessageScripts()) scripts->SetObjectiveSucceed(n);
}

void genFunctionsScript::SetObjectiveFailed(i32 n) {
  if (genModuleScript* scripts = MessageScripts()) scripts->SetObjectiveFailed(n);
}

// A 0 covers both an objective that has not succeeded and a missing script module.
i32 genFunctionsScript::IsObjectiveSucceed(i32 n) {
  const genModuleScript* scripts = MessageScripts();
  return scripts && scripts->IsObjectiveSucceed(n) ? 1 : 0;
}

// The countdown belongs to the script module. It is separate from genModuleChrono, the clock whose
// speed SetGameSpeed sets.
void genFunctionsScript::SetChrono(i32 value) {
  if (genModuleScript* scripts = MessageScripts()) scripts->SetChrono(value);
}

void genFunctionsScript::UpdateChrono() {
  if (genModuleScript* scripts = MessageScripts()) scripts->UpdateChrono();
}

void genFunctionsScript::StopChrono() {
  if (genModuleScript* scripts = MessageScripts()) scripts->StopChrono();
}

void genFunctionsScript::SetGameSpeed(i32 speed) {
  genModuleChrono* clock = genModuleChrono::GetInstance();
  if (!clock) return;
  // The sign is tested first because the cast would turn -1 into 4294967295. A refused speed
  // leaves the clock as it was.
  if (speed < 0 || static_cast<u32>(speed) > kFastestSpeed) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[SetGameSpeed] speed %d refused: the speeds are 0 to %u", speed, kFastestSpeed);
    return;
  }
  clock->SetSpeed(static_cast<u32>(speed), 0);
}

// ---- the mission's end ------------------------------------------------------------

void genFunctionsScript::PlayerVictory(const krString& key) { ShowMissionEnd(true, key); }

void genFunctionsScript::PlayerDefeat(const krString& key) { ShowMissionEnd(false, key); }

void genFunctionsScript::ShowTutorialBox() {
  if (gmoInGameScreenModule* screen = MessageScreen()) screen->ShowTutorialBox();
}

// The order matters: the name is checked before anything changes, then the interface gives way to
// the loading title, then the save path is set, and the campaign start comes last.
void genFunctionsScript::EndCurSituationLoadSavedGame(const krString& situation) {
  // The name becomes a file of the save folder: a path, a drive or a step
  // up is refused.
  if (!cLevelPackage::IsPlainFileName(situation)) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[EndCurSituationLoadSavedGame] situation name %.64s refused: it must name a file",
           situation.GetText());
    return;
  }
  gmoInGameScreenModule* screen = MessageScreen();
  if (!screen) return;
  // The interface is hidden only while this widget exists and is visible, so one that is already
  // hidden is left alone.
  if (const koWidget* shown = gmoScreenModule::FindNamedWidget("LOW_INFORMATIONS"); shown && shown->IsVisible())
    screen->HideInGameInterface();
  // The save screen shows its loading title while the campaign takes the
  // situation from its pack (or the save folder) and plays it.
  for (const auto& [name, show] : {std::pair{"SAUVEGARDE_ECRAN", true}, std::pair{"LOAD_SAVE_TXT_SAUVEGARDE", false},
                                   std::pair{"LOAD_SAVE_TXT_CHARGEMENT", true}})
    if (koWidget* widget = gmoScreenModule::FindNamedWidget(name)) widget->Show(show);
  // The extension is added after the check, so scripts give the bare name: "mission2" becomes
  // "mission2.ths".
  krString file;
  file.Sprintf("%s.ths", situation.GetText());
  // Set before the start, so the current save path already names this file while
  // StartCampaignMission runs.
  gmoInGameScreenModule::SetCurrentSavePath(file);
  gmoStartScenarioScreenModule* campaign = gmoStartScenarioScreenModule::GetInstance();
  // A missing campaign module and a failed start end in the same log line.
  if (!campaign || !campaign->StartCampaignMission(file.GetText()))
    KR_LOG(wdLOG_EDITOR_ERROR, "[EndCurSituationLoadSavedGame] %.64s was not loaded: the current game goes on",
           situation.GetText());
}

// ---- interface blocking, callbacks and music ------------------------------------------

void genFunctionsScript::CallFuncOnClicWidget(const krString& function, const krString& widget) {
  if (genModuleScript* scripts = MessageScripts()) scripts->AddWidgetClickHook(function, widget);
}

// The three camera natives differ only in the hook they set. An empty name is ignored, so it
// cannot be used to remove a hook set earlier.
void genFunctionsScript::CallFuncIfPlayerZoom(const krString& function) {
  genModuleScript* scripts = MessageScripts();
  if (scripts && function.GetLength() != 0) scripts->SetCameraHook(genModuleScript::kZoomHook, function);
}

void genFunctionsScript::CallFuncIfPlayerRotate(const krString& function) {
  genModuleScript* scripts = MessageScripts();
  if (scripts && function.GetLength() != 0) scripts->SetCameraHook(genModuleScript::kRotateHook, function);
}

void genFunctionsScript::CallFuncIfPlayerMove(const krString& function) {
  genModuleScript* scripts = MessageScripts();
  if (scripts && function.GetLength() != 0) scripts->SetCameraHook(genModuleScript::kMoveHook, function);
}

void genFunctionsScript::BlocAllInterfaceExceptWidget(const krString& widget) {
  // A copy is needed because ToUpper changes the string in place. The lookups below use capitals,
  // so a script may write the name in any case.
  krString name(widget.GetText());
  name.ToUpper();
  ovwOverlayWidgetController* overlay = GetOverlayWidgetController();
  ovwOverlayWidgetManager* widgets = ovwOverlayWidgetManager::GetInstance();
  // An unknown name returns before the overlay is touched, so a misspelt widget does not block the
  // whole interface.
  if (!overlay || !widgets || !widgets->IsDefined(name.GetText())) return;
  // Each call adds a widget and drops none, so a script can allow several in turn.
  // StopBlocAllInterface clears them all together.
  if (koWidget* allowed = widgets->FindWidget(name.GetText(), nullptr)) overlay->AddModalWidget(allowed);
}

void genFunctionsScript::StopBlocAllInterface() {
  if (ovwOverlayWidgetController* overlay = GetOverlayWidgetController()) overlay->ClearModalWidgets();
}

void genFunctionsScript::ActivateMusic(i32 on) {
  // Any non-zero value is reduced to 1 before it reaches the sound module.
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) sound->SetSoundActive(on != 0 ? 1 : 0);
}

void genFunctionsScript::SetVolumeRatioMusic(i32 ratio) {
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) sound->SetMusicVolumeRatio(ratio);
}

void genFunctionsScript::SelectMusicTitle(const krString& title) {
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) sound->PlayMusic(title.GetText());
}

// Gives 0 when there is no general manager, the same as when no big battle is on.
i32 genFunctionsScript::IsInBigBattle() {
  const proGeneralManager* generals = proGeneralManager::GetInstance();
  return generals && generals->IsInBigBattle() ? 1 : 0;
}
