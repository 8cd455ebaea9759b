// The main menu ("MAINSCREEN"): the campaign, loading, the landscape editor,
// the options, the credits, the maker's page and the exit, with the 3D scene
// behind it while it is shown.
#pragma once

#include <string>

#include "Core/krProcessInstance.h"
#include "GameModeController/gmoScreenModule.h"

class gmoMainScreenModule : public gmoScreenModule, public krProcessInstance<gmoMainScreenModule> {
 public:
  static constexpr const char* kRootWidget = "MAINSCREEN";
  static constexpr const char* kVersionText = "1.04";
  static constexpr const char* kWebVersion = "100";
  static constexpr const char* kWebAddress = "http://www.wendrel-game.example/web_redir.php";
  static constexpr u64 kCreditsPause = 1000;  // ms after the last credits ended

  explicit gmoMainScreenModule(wdControllerBase* controller);
  ~gmoMainScreenModule() override;

  const char* GetName() const override { return "gmoMainScreenModule"; }
  // Consumes the maker's page request of "MAINSCREEN_FREEGAME".
  void m_vProcess() override;
  // The base's, then the menu scene freed.
  void Hide() override;
  // The base's, then the menu scene built behind the screen.
  void Show() override;
  bool BuildWidgets() override;

  bool IsBrowserRequested() const { return m_bBrowserRequest != 0; }
  // The address of the maker's page for a language (percent-encoded).
  static std::string WebAddress(const char* language);
  // The last address handed to the "open URL" service.
  const std::string& GetLastWebAddress() const { return m_lastWebAddress; }

  // The application clock the credits button reads (ms); tests set it.
  using Clock = u64 (*)();
  static void SetClock(Clock clock);

 private:
  static bool OnLoad(koWidget*, i32, const koMouseState*);
  static bool OnScenario(koWidget*, i32, const koMouseState*);
  static bool OnFreeGame(koWidget*, i32, const koMouseState*);
  static bool OnEditor(koWidget*, i32, const koMouseState*);
  static bool OnCredits(koWidget*, i32, const koMouseState*);
  static bool OnExit(koWidget*, i32, const koMouseState*);
  void PlaceVersion();
  void OpenMakerPage();

  u8 m_bBrowserRequest = 0;
  u64 m_creditsEnded = 0;
  std::string m_lastWebAddress;
};
