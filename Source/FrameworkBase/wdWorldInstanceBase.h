// The base of the world instance: one per process, it owns the list of
// controllers and passes every life-cycle step, frame step and situation
// phase down to them in registration order.
#pragma once

#include <cstdint>

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "FrameworkBase/wdControllerBase.h"
#include "FrameworkBase/wdWorldHooks.h"

class krFileZipDir;

// Developer mode: while it is clear, loading a situation extracts its level
// package. Set by the program's entry.
extern u8 g_bDeveloperMode;

class wdWorldInstanceBase {
 public:
  typedef krList<wdControllerBase*> ControllerList;

  wdWorldInstanceBase();
  virtual ~wdWorldInstanceBase();
  wdWorldInstanceBase(const wdWorldInstanceBase&) = delete;
  wdWorldInstanceBase& operator=(const wdWorldInstanceBase&) = delete;

  virtual void m_vIgnite();
  virtual void m_vPostIgnite();
  virtual void m_vKill();
  virtual void m_vProcess();
  virtual void m_vPrepareRender();
  virtual void m_vRender();
  virtual void m_vReset();
  // Redraw of the loading display after each progress step.
  virtual void m_vRefreshLoadingScreen() {}
  // Last redraw when a situation has been loaded.
  virtual void m_vEndLoadingScreen() {}
  // Per-frame hook that consumes the situation-just-loaded flag.
  virtual void m_vAfterLoadingScreen() {}
  // Queries without a use in the framework (m_bQuery1..3): they keep the
  // order of the virtual table. The first is given the level archive at
  // start-up, so its word is pointer-sized.
  virtual bool m_bQuery1(std::intptr_t value) {
    (void)value;
    return false;
  }
  virtual bool m_bQuery2(u32 value) {
    (void)value;
    return false;
  }
  virtual bool m_bLoadSituation(krFileZipDir* archive);
  virtual bool m_bSaveSituation(krFileZipDir* archive);
  virtual bool m_bQuery3(u32 value) {
    (void)value;
    return false;
  }
  virtual void m_vSendMessage(u32 id, std::intptr_t param1, std::intptr_t param2);

  bool m_bRegisterController(wdControllerBase* controller);
  bool m_bUnregisterController(wdControllerBase* controller);

  // The second half of a load: link and post-link phases, then the fixed
  // steps. result is ANDed with the phases' answers.
  void SF_WIBLoadSituation(bool& result, u32& step, f32& progress, f32& extra, krFileZipDir* archive);

  // After a saved game has been loaded from the in-game screens.
  static void RefreshAfterLoad();

  // Saves the situation into a temporary archive beside the path (archive
  // mode "wb" or "wbpk") and renames it over the path when the save is
  // complete (wdSaveReport). True when the path now holds this save; false
  // when it was not written, the previous file being kept.
  bool SaveSituationFile(const char* path, const char* mode);
  // What the last save did: the sum of the controllers' reports and the
  // puppet entry.
  const wdSaveReport& GetSaveReport() const { return m_saveReport; }

  const ControllerList& GetControllers() const { return m_controllers; }

  // The subsystems' steps: a controller fills its slots once it has
  // registered; they are emptied when it unregisters.
  void SetHook(wdWorldHook slot, const wdControllerBase* owner, wdHook hook);
  const wdWorldHooks& GetHooks() const { return m_hooks; }
  // Fills a slot of the process-wide world; false without one.
  static bool SetWorldHook(wdWorldHook slot, const wdControllerBase* owner, wdHook hook);

  // The process-wide world: set by m_vIgnite, cleared by m_vKill.
  static wdWorldInstanceBase* GetInstance();
  // "ShowLoadingTime" of [DEBUG_GLOBAL] in the global INI, read at ignite.
  static bool GetShowLoadingTime();
  static void SetShowLoadingTime(bool on);
  // The path of the situation the world loads and saves; null for a world
  // that keeps none.
  virtual const krString* GetCurrentSituationPath() const { return nullptr; }
  // Names the situation the world saves next (and takes a picture of).
  virtual void SetCurrentSituationPath(const char* path) { (void)path; }
  // The world of a new game, when a game ends: every controller's reset;
  // the program's world also drops what the game left behind it.
  virtual void ResetGameWorld() { m_vReset(); }
  // Set at the end of every situation load.
  static bool IsSituationJustLoaded();
  static void SetSituationJustLoaded(bool on);
  // While set, the world's render pass draws nothing. Set at program start
  // and by every situation load; the game screens clear it when the
  // landscape editor or play is entered.
  static bool IsWorldHidden();
  static void SetWorldHidden(bool hidden);

 protected:
  // Worlds that add entries of their own count them here, after the base save.
  wdSaveReport m_saveReport;

 private:
  void ShowProgressStep(const u32* table, u32 size, u32& step, f32& progress);

  void ShowProgress(f32 progress);

  ControllerList m_controllers;
  wdWorldHooks m_hooks;
};
