// The world's second controller: it owns the entity layer (the manager of
// every live entity, the class registry and the managers of the entity
// kinds), runs their work each frame in a fixed order, and saves and loads
// the entities of a situation in its entry "entController.situation".
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class krStreamIO;

class entController : public wdControllerBase {
 public:
  static constexpr const char* kEntryName = "entController.situation";
  // Situations below these versions get the old fix-ups after linking.
  static constexpr u32 kWallChainVersion = 7;
  static constexpr u32 kSoldierTerritoryVersion = 17;
  // The construction block is read from situations above this version.
  static constexpr u32 kConstructionBlockVersion = 1;
  static constexpr u32 kWorkerPoolVersion = 0;
  static constexpr u32 kConstructionVersion = 0;
  // The editor's log channel.
  static constexpr i32 kEditorChannel = 0x10000002;

  entController();
  ~entController() override;

  void m_vIgnite(const char* name) override;
  bool m_bPostIgnite() override;
  void m_vKill() override;
  void m_vReset() override { SF_EntControllerReset(); }
  void m_vProcess() override;
  void m_vPrepareRender() override;
  void m_vRender() override;
  bool m_bLoadSituation(krFileZipDir* archive) override;
  bool m_bSaveSituation(krFileZipDir* archive) override;
  bool m_bLinkSituation() override;
  bool m_bPostLinkSituation() override;

  void SF_EntControllerReset();
  void SF_EntControllerLink();

  // The three blocks of the entry, in memory. Reading stops at the first
  // block that cannot be read (false, logged).
  bool WriteEntry(krStreamIO* stream);
  bool ReadEntry(krStreamIO* stream, u32 situationVersion);

  // What the last post-link ran, for the old situations' fix-ups.
  bool RanWallChainRebuild() const { return m_bRanWallChains != 0; }
  bool RanSoldierTerritories() const { return m_bRanSoldierTerritories != 0; }

 private:
  void DestroyServices();
  void FillWorldHooks();
  // The city reads its houses and their taxes through its services.
  void FillCityServices();
  // The game clock of timed work and the road graph's notices to buildings.
  void FillWorkHooks();

  // The services this controller made (and destroys).
  u8 m_bOwnsManager = 0;
  u8 m_bOwnsRegistry = 0;
  u8 m_bOwnsAnimations = 0;
  u8 m_bOwnsActionKeys = 0;
  u8 m_bOwnsPosing = 0;
  u8 m_bRanWallChains = 0;
  u8 m_bRanSoldierTerritories = 0;
  u8 m_bOwnsBuilder = 0;
  u8 m_bOwnsTroops = 0;
  u8 m_bOwnsForests = 0;
  u8 m_bOwnsFieldModules = 0;  // resources and flocks
  u8 m_bOwnsWorkParts = 0;     // worker pools, particle links, construction
};
