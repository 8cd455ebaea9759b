// The simulation controller: the world's tenth controller. It owns the seven
// simulation modules, made and run in a fixed order, and processes them only
// while a game is played (screen state 18); it runs the world's steps of the
// city and offers the editor its "Tools" commands and "City Update" switch.
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class wdModuleBase;

class simSimulationController : public wdControllerBase {
 public:
  static constexpr u32 kModuleCount = 7;
  // The game-mode screen state of a running game.
  static constexpr i32 kPlayState = 18;
  static constexpr f32 kCheatGold = 100000.f;

  simSimulationController();
  ~simSimulationController() override;

  // Creates the modules in their order and ignites each with the argument.
  void m_vIgnite(const char* name) override;
  // The post-ignite of the history, the roads and the territories, all asked.
  bool m_bPostIgnite() override;
  void m_vKill() override;
  // The modules' reset, then the city's.
  void m_vReset() override;
  // The modules' processing, only in the play state.
  void m_vProcess() override;
  void m_vPrepareRender() override;
  // Every module but the history.
  void m_vRender() override;
  bool m_bSaveSituation(krFileZipDir* archive) override;
  bool m_bLinkSituation() override;
  bool m_bPostLinkSituation() override;

  // An editor "Tools" command of the simulation.
  struct ToolsCommand {
    const char* text;
    void (*run)();
  };
  // In the editor's order; those that act on entities, troops, cheats of
  // the game screens or the scripts go through simToolsServices.
  static constexpr u32 kToolsCommandCount = 22;
  static const ToolsCommand kToolsCommands[kToolsCommandCount];
  static constexpr f32 kCheatFood = 500.f;
  static constexpr u32 kCheatFoodRounds = 10;

  // The module of the given place in the order, null before ignition.
  wdModuleBase* GetModule(u32 index) const { return index < kModuleCount ? m_modules[index] : nullptr; }
  // The profiler rasters of a module, made at ignite when there is a
  // profiler: "Process" timed by the play-state processing, "Draw" by the
  // per-frame preparation, "Render" made but never timed.
  enum RasterPhase : u32 { kRasterProcess, kRasterRender, kRasterDraw, kRasterPhaseCount };
  i32 GetRaster(RasterPhase phase, u32 index) const {
    return phase < kRasterPhaseCount && index < kModuleCount ? m_rasters[phase][index] : 0;
  }

  // The debug switches of fire and river ([DEBUG_GLOBAL] "ProcessFire" and
  // "ProcessRiver", read at ignite); the input action
  // "FireRiverProcessActivation" sets both to the negation of the fire one
  // and tells the console. No rule of the simulation reads them.
  static constexpr const char* kFireRiverAction = "FireRiverProcessActivation";
  static bool IsFireProcessOn() { return s_bProcessFire != 0; }
  static bool IsRiverProcessOn() { return s_bProcessRiver != 0; }
  static void ToggleFireRiverProcess();

  // The master switch of the city rules: while it is off the calendar counts
  // days but no rule runs.
  static bool IsCityUpdateOn() { return s_bCityUpdate != 0; }
  static void SetCityUpdate(bool on) { s_bCityUpdate = on ? 1 : 0; }
  static u8* GetCityUpdateFlag() { return &s_bCityUpdate; }

  // The trailer mode, for filming the game: the floating information and the
  // game interface hidden, no floating text, road transfer, world gauge or
  // new adviser message shown while it is on.
  static bool IsTrailerMode() { return s_bTrailer != 0; }
  static void TrailerOn();
  static void TrailerOff();

  // Brings the city of a situation of version 7 or lower up to date.
  static void FixOldSituation();

 private:
  void DestroyModules();
  // The world's steps of this controller: the old-situation fix-up and the
  // path-finding rebuild of a load, the city's recount after a saved game.
  void FillWorldHooks();
  // The city's grid computations answer the map rebuilds while the
  // controller lives (entries already filled are left to their owner).
  void FillGridServices();
  // The "Sim" page, the rasters, the fire and river switches and their
  // input action.
  void IgniteEditorAndDebug();
  template <class Op>
  void Timed(RasterPhase phase, Op op);
  static void AddCheatFood();
  static void AddMoneyTechnoFood();

  wdModuleBase* m_modules[kModuleCount] = {};
  i32 m_rasters[kRasterPhaseCount][kModuleCount] = {};
  static inline u8 s_bCityUpdate = 1;
  static inline u8 s_bProcessFire = 1;
  static inline u8 s_bProcessRiver = 1;
  static inline u8 s_bTrailer = 0;
};
