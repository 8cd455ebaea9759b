// The screen of a situation played (state 18), edited (15) or shown as a
// cut-scene (14). It owns the city and the panel tree of the in-game
// interface, the in-game menu (pause, save, load, restart, abandon) and the
// save box that lists, writes and reads the saved games and scenarios; it
// runs the deferred save and the quick save and load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "GameModeController/gmoScreenModule.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class gmoMainPanel;
class koWidget;
class simCity;
struct koMouseState;

class gmoInGameScreenModule : public gmoScreenModule, public krProcessInstance<gmoInGameScreenModule> {
 public:
  // Frames between the save box's closing and the save.
  static constexpr i32 kSaveDelayFrames = 15;

  explicit gmoInGameScreenModule(wdControllerBase* controller);
  ~gmoInGameScreenModule() override;

  const char* GetName() const override { return "gmoInGameScreenModule"; }
  // Makes the city when there is none and registers the menu key, then
  // the screen's ignite; the kill deletes what it made.
  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  // The main panel, bound to the widgets that are defined, and the menu's
  // and the save box's widgets.
  bool BuildWidgets() override;
  void Hide() override;
  void Show() override;
  // The entry's own u32 version 0, then the city's record.
  bool m_bSerializeSituation(krStreamIO* stream) override;
  // The city takes its pending start gold.
  bool m_bLinkSituation() override;

  // The loading progress bar, 0 to 100 (values above 100 become 100).
  static void SetLoadProgress(f32 percent);
  static f32 GetLoadProgress();
  // The loading screen over the save box: the bar at 0, a tip and a
  // picture drawn by lot, drawn once before the load blocks the thread.
  static void ShowLoadingScreen();
  // The tip's key ("TIP_01".."TIP_nn") a draw gives among the tips counted;
  // empty when none is counted.
  static std::string LoadingTipKey(i32 tipCount, i32 draw);

  // Cleared when a situation load ends.
  bool GetLoadingFlag() const { return m_bLoadingFlag != 0; }
  void SetLoadingFlag(bool on) { m_bLoadingFlag = on ? 1 : 0; }

  // The panel tree, bound once the widget manager holds widgets.
  gmoMainPanel* GetMainPanel() const { return m_pMainPanel; }
  // Each frame: the deferred save, in play the panel tree's processing and
  // the city's maps rebuilt on their schedule.
  void m_vProcess() override;

  // ---- boxes and the interface ----
  // No box that takes the game's keys is up (options, save box, objectives,
  // yes/no question, in-game menu).
  static bool NoInGameBoxShown();
  // A box that stops the menu key is up (the user-message boxes counted,
  // the menu not), or a cut-scene plays.
  static bool AnyInGameBoxShown();
  static void HideInGameInterface();
  static void ShowInGameInterface();

  // ---- the in-game menu ----
  // Opens or closes the menu; nothing while another box is up.
  static void ToggleInGameMenu();
  static bool IsInGameMenuShown();
  // Back to the game from the menu.
  static void OnMenuContinue();
  // Leaves the game for the main menu; the game face resets its world.
  static void ReturnToMainMenu();
  // The free-player message box hidden by the menu stays hidden when the
  // menu closes (the editor's panel asks it).
  static void ForgetFreeCameraMessage();
  // None of the boxes the menu hid comes back.
  static void ForgetMenuBoxes();

  // ---- the save box ----
  static void OpenSaveBox();
  static void OpenLoadBox();
  // The listing mode: saved games (false) or scenarios (true).
  static void SetListingScenarios(bool scenarios);
  // The list of the folder, newest first.
  static void ListGames();
  // A line of the list chosen: the current path and the name box follow it.
  static void SelectListedGame(i32 line);
  // The highlight put on the selected line, shown only while that line
  // lies inside the list.
  static void PlaceListSelection();
  // The picture of the game chosen in the box, empty when none.
  static const kgTexturePtr& GetThumbnail();
  // The texture resources that no picture holds any more released.
  static void ReleaseThumbnails();
  // Each frame of the box's picture widget: the chosen game's picture over it.
  static void DrawThumbnail(koWidget* widget, std::intptr_t);
  // The box's confirmation: in save mode asks before overwriting, then
  // saves or loads.
  static void OnSaveBoxValidate();
  static void OnSaveBoxExit();
  // Loads in load mode, schedules the save in save mode.
  static void RunSaveOrLoad();
  // Writes the archive named by the name box; false (the previous file
  // kept) when nothing was written.
  static bool SaveGame();
  // Loads the current save path; false when the archive cannot be read
  // (the game in play is kept).
  static bool LoadGame();
  // The load of a saved game, in the box's load mode, and play in it: the
  // quick load's, the campaign's and the scripts' door to another game.
  static bool LoadSavedGame(const krString& path);
  // Reloads the mission played: the situation file it came from.
  static void RestartMission();
  static bool QuickSave();
  static bool QuickLoad();

  // The archive the next save or load uses.
  static const krString& GetCurrentSavePath();
  static void SetCurrentSavePath(const krString& path);
  // Frames before the deferred save, -1 when none is pending.
  static i32 GetSaveCountdown();
  // While set, the situation being loaded does not start "InitGame".
  static bool IsSavedGameLoad();
  // The save box's name box, as typed.
  static krWString GetTypedName();
  static void SetTypedName(const krWString& name);

  // ---- the boxes through which scripts and the mission's end speak to the
  // player (gmoInGameScreenBoxes.cpp) ----
  // A box that pauses the game keeps the speed it found; its buttons give
  // it back.
  void PauseForBox();
  void RestoreSpeedBeforeBox();
  u32 GetSpeedBeforeBox() const { return m_speedBeforeBox; }
  // The plain message box; the game goes on.
  void ShowUserMessage(const krWString& text);
  // The victory or defeat box: any question and pause message closed, the
  // interface unblocked and hidden, the timed calls and a placement in
  // progress ended, the game paused.
  void ShowMissionEndBox(bool victory, const krWString& text);
  // One of the two free-player boxes, with its picture when one is named.
  void ShowFreePlayerBox(bool withValidation, const krWString& text, const krString& picture);
  void HideFreePlayerBoxes();
  void ShowTutorialBox();
  void HideTutorialBox();
  void OpenObjectivesBox();
  // The title and history keys the objectives box shows for the city: its
  // own when its scripts set a history, else those of the campaign's
  // mission record of the city's mission; false when there are none.
  static bool ObjectivesTexts(const simCity& city, krString& titleKey, krString& historyKey);
  static bool IsObjectivesBoxShown();
  // The scripts' interface blocking put aside, every widget answering, and
  // the list brought back.
  void PutAsideBlocking();
  void RestoreBlocking();
  // The list put aside is dropped, and the one in force too.
  void ForgetBlocking();
  // Whether the situation's name is one of the eight tutorial missions.
  static bool IsTutorialMission(const char* name);
  // Set by the scripts when the tutorial has ended: the tutorial box then
  // offers no return.
  void SetTutorialEnd(bool ended) { m_bTutorialEnd = ended ? 1 : 0; }

  static bool OnPauseMessageClose(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnUserMessageClose(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnVictoryContinue(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnVictoryNext(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnDefeatContinue(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnDefeatNext(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnObjectivesClose(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnTutorialReturn(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnFreePlayerValid(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnFreePlayerValidReturn(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnFreePlayerReturn(koWidget* widget, i32 code, const koMouseState* mouse);
  // The tutorial's choice n (1 to 8) goes to the scripts.
  void OnTutorialChoice(i32 n);

 private:
  void DeleteMainPanel();
  static void BindMenuWidgets();
  void BindBoxes();
  // Leaves the mission for the victory and defeat screen.
  void EndMission(bool victory, bool resetWorld);

  u8 m_bLoadingFlag = 0;
  gmoMainPanel* m_pMainPanel = nullptr;
  simCity* m_pCity = nullptr;
  u32 m_speedBeforeBox = 0;
  std::vector<koWidget*> m_savedBlocking;
  u8 m_bTutorialEnd = 0;
};
