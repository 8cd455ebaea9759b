// Not built yet: the options screen of the game screens, without its panel:
// its list of display modes and the mode it chooses.
#pragma once

#include <vector>

#include "Core/krTypes.h"

class koWidget;

struct gmoDisplayMode {
  u32 m_width = 0;
  u32 m_height = 0;
  bool operator==(const gmoDisplayMode&) const = default;
};

class gmoOptionsScreen {
 public:
  explicit gmoOptionsScreen(koWidget* parent);
  gmoOptionsScreen(const gmoOptionsScreen&) = delete;
  gmoOptionsScreen& operator=(const gmoOptionsScreen&) = delete;

  // The sizes of the engine's display modes of at least 800 x 600, each
  // once, in the engine's order. The chosen mode is the current one: the
  // requested size, which the list normally holds; a size it does not hold
  // (a command-line size) is kept as it is.
  void BuildModeList();
  gmoDisplayMode GetChosenMode() const { return m_chosen; }
  const std::vector<gmoDisplayMode>& GetModes() const { return m_modes; }

  // The start-up's step: makes the process-wide options screen (no parent)
  // once, builds its list and answers its chosen mode.
  static bool ChooseStartMode(u32* width, u32* height);
  // Null before the start-up made it.
  static gmoOptionsScreen* GetInstance();

 private:
  koWidget* m_pParent;
  std::vector<gmoDisplayMode> m_modes;
  gmoDisplayMode m_chosen;
};
