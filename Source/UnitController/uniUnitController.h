// The unit controller: the prototype module, the selection module and the
// floating information, each timed by three profiler rasters; the editor's
// "ReloadLocalisation" command and the commit of an interactive placement.
#pragma once

#include <array>
#include <memory>

#include "FrameworkBase/wdControllerBase.h"

class entBase;
class uniModulePrototype;
class uniSelectionModule;
class uniShowInfo;
class wdModuleBase;

class uniUnitController : public wdControllerBase {
 public:
  // The modules, in the order every operation reaches them.
  enum Module : u32 { kPrototype, kSelection, kShowInfo, kModuleCount };
  // The editor's "Tools" command that reloads the texts of the language.
  static constexpr const char* kReloadCommand = "ReloadLocalisation";
  // Where the texts of every language lie.
  static constexpr const char* kTextsFolder = "..\\data\\overlay\\";

  uniUnitController();
  ~uniUnitController() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override;
  void m_vProcess() override;
  void m_vPrepareRender() override;
  // Fog off, so that no drawing of the modules is fogged.
  void m_vRender() override;
  bool m_bQuery1(u32) override { return true; }
  bool m_bQuery2(u32) override { return true; }
  void m_vResetTime() override;
  void m_vSetPaused(u8 flag) override;

  static uniModulePrototype* GetModulePrototype();
  static uniSelectionModule* GetSelectionModule();
  uniShowInfo* GetShowInfo() const;
  // The profiler rasters of a module: process, render and draw (0 without
  // a profiler).
  i32 GetProcessRaster(Module module) const { return m_processRasters[module]; }
  i32 GetRenderRaster(Module module) const { return m_renderRasters[module]; }
  i32 GetDrawRaster(Module module) const { return m_drawRasters[module]; }

  // Turns the entity being placed into a real entity (the placement's
  // commit); after a house the placement goes on with a house drawn at
  // random. The placed entity, null when nothing was placed.
  static entBase* CommitPlacement();
  // Reads the texts of the language ([DISPLAY_PARAM] "LANGUAGE", "uk" by
  // default) again from every "*_<language>.ini" under the texts folder.
  static void ReloadLocalisation();

 private:
  template <class Op>
  void ForEach(Op op);
  template <class Op>
  void Timed(const std::array<i32, kModuleCount>& rasters, Op op);

  std::array<std::unique_ptr<wdModuleBase>, kModuleCount> m_modules;
  std::array<i32, kModuleCount> m_processRasters{};
  std::array<i32, kModuleCount> m_renderRasters{};
  std::array<i32, kModuleCount> m_drawRasters{};
};
