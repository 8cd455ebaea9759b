// Not built yet: the options screen's quality rows, presets, volumes and
// saved settings; it is the front end's screen "OPTIONSSCREEN" with its
// back button, and the start-up's list of display modes and chosen mode.
#pragma once

#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "GameModeController/gmoScreenModule.h"

struct gmoDisplayMode {
  u32 m_width = 0;
  u32 m_height = 0;
  bool operator==(const gmoDisplayMode&) const = default;
};

class gmoOptionsScreen : public gmoScreenModule, public krProcessInstance<gmoOptionsScreen> {
 public:
  static constexpr const char* kRootWidget = "OPTIONSSCREEN";

  // The start-up makes it without a controller; the game-mode controller
  // adopts it.
  explicit gmoOptionsScreen(wdControllerBase* controller);
  ~gmoOptionsScreen() override;

  const char* GetName() const override { return "gmoOptionsScreen"; }
  void m_vIgnite(const char* name) override { IgniteHidden(name); }
  bool BuildWidgets() override;

  // The sizes of the engine's display modes of at least 800 x 600, each
  // once, in the engine's order. The chosen mode is the current one: the
  // requested size, which the list normally holds; a size it does not hold
  // (a command-line size) is kept as it is.
  void BuildModeList();
  gmoDisplayMode GetChosenMode() const { return m_chosen; }
  const std::vector<gmoDisplayMode>& GetModes() const { return m_modes; }

  // The start-up's step: makes the process-wide options screen once,
  // builds its list and answers its chosen mode.
  static bool ChooseStartMode(u32* width, u32* height);
  // Null before the start-up or the game-mode controller made it.
  // The game-mode controller takes the start-up's screen (or a new one when
  // the start-up made none) as its own, to free with its modules.
  static gmoOptionsScreen* Adopt(wdControllerBase* controller);

 private:
  static bool OnBack(koWidget*, i32, const koMouseState*);

  std::vector<gmoDisplayMode> m_modes;
  gmoDisplayMode m_chosen;
};
