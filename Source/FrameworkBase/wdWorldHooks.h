// The steps of the game subsystems that the world runs at fixed points of its
// life: after ignition, around the load and save of a situation and after a
// saved game has been loaded; and a few services that lower libraries ask of
// a later subsystem (the editor's pages, the ground's overlay). The framework
// fixes the slots and the order in which it calls them; a subsystem fills
// its own slots when its controller has registered with the world, and the
// world empties them when that controller leaves. An empty slot is skipped.
#pragma once

#include <functional>

#include "Core/krTypes.h"

class kgImageClass;
class krFileZipDir;
class wdControllerBase;
struct wdSaveReport;

enum class wdWorldHook : u32 {
  // m_vPostIgnite: around the controllers' post-ignite.
  PostIgniteBegin,  // general: opens the loading-time scope
  PostIgniteEnd,    // general: closes it and writes the loading report
  StartMusic,       // general: the first music category, sound on
  // m_bLoadSituation, in the order the load runs them.
  HideScreens,         // game mode: hides every front-end screen
  ShowProgress,        // game mode: the loading display shows the progress
  FixOldSituation,     // simulation: situations of version 7 or lower
  LoadPuppets,         // prototype: the puppets' own entry
  PostLoadPuppets,     // prototype: re-links the puppets
  LinkProjectiles,     // prototype: situations of version 11 or more
  LinkActions,         // prototype: link and post-link of actions and tasks
  PostLoadEntities,    // entity: after every saved pointer is re-linked
  OutdatePathFinding,  // simulation: the path-finding grids are rebuilt
  RefreshOptionGraph,  // general: the periodic graphics update runs at once
  EndLoading,          // game mode: clears the in-game screen's loading flag
  // m_bSaveSituation, after the controllers.
  SavePuppets,  // prototype: the puppets' own entry
  // RefreshAfterLoad.
  ClearSounds,  // general: stops and frees every sound
  RecountCity,  // simulation: the city's totals, food links and roads
  // The editor's pages.
  SceneStatistics,  // sector: opens and fills the scene statistics viewer
  // The ground's overlay, which one subsystem arbitrates so that one
  // overlay shows at a time; without it the terrain shows its own.
  ShowOverlay,     // simulation: makes the mode current with the image
  HideOverlay,     // simulation: hides the overlay when the mode is current
  IsOverlayShown,  // simulation: whether the mode is the overlay shown
  // The terrain's texture set changed (a rebuild of its layers).
  TreeTextureSet,  // prototype: the trees' composite map of the same set
  // The passage brush changed the ground the walls stand on.
  WallFeelingChanged,  // simulation: the wall-feeling maps recomputed and shown
  Count
};

// What a step receives: the situation archive (load and save steps), the
// progress to show (ShowProgress), the report a save step counts its entry
// in (SavePuppets), the overlay mode and its image (the overlay steps, whose
// owner keeps the image while it is shown). The world does not use a step's
// answer.
struct wdHookArgs {
  krFileZipDir* m_archive = nullptr;
  f32 m_progress = 0.f;
  wdSaveReport* m_report = nullptr;
  i32 m_overlayMode = 0;
  const kgImageClass* m_overlayImage = nullptr;
};

typedef std::function<bool(const wdHookArgs&)> wdHook;

// The table the world keeps: one step and its owner per slot.
class wdWorldHooks {
 public:
  // Fills the slot; the owner's leaving empties it.
  void Set(wdWorldHook slot, const wdControllerBase* owner, wdHook hook);
  // Empties every slot the owner filled.
  void ClearOwner(const wdControllerBase* owner);
  bool Has(wdWorldHook slot) const { return static_cast<bool>(m_slots[Index(slot)].m_hook); }
  // Runs the slot's step: its answer, false for an empty slot.
  bool Run(wdWorldHook slot, const wdHookArgs& args = wdHookArgs()) const;

 private:
  struct Slot {
    const wdControllerBase* m_owner = nullptr;
    wdHook m_hook;
  };
  static u32 Index(wdWorldHook slot) { return static_cast<u32>(slot); }

  Slot m_slots[static_cast<u32>(wdWorldHook::Count)];
};
