// The campaign screen ("PANEL_SELECTION_MISSION"): the campaign map, a 3D
// scene in which every mission is a territory with its wonder, glow and,
// once won, the player's flag. The player clicks a mission's zone, reads its
// texts, chooses a difficulty and plays it; the mission's situation comes
// from the campaign pack "m_campaign.pak". The screen owns the campaign's
// progress, which a won mission moves on.
#pragma once

#include <string>
#include <vector>

#include "Core/krProcessInstance.h"
#include "GameModeController/gmoCampaignDifficultyPanel.h"
#include "GameModeController/gmoCampaignMap.h"
#include "GameModeController/gmoCampaignProgress.h"
#include "GameModeController/gmoScreenModule.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "OverlayWidget/koWidget.h"

class krINI;
class sgGraphEngine;
class sgNode;

class gmoStartScenarioScreenModule : public gmoScreenModule, public krProcessInstance<gmoStartScenarioScreenModule> {
 public:
  static constexpr const char* kRootWidget = "PANEL_SELECTION_MISSION";
  static constexpr const char* kPackFile = "m_campaign.pak";
  static constexpr const char* kFlagScene = "Player_Flag.sg";
  static constexpr const char* kFlagMotion = "Player_Flag.anim";
  static constexpr u32 kZones = 8;
  // The list indices the map treats apart: the first three wonders always
  // stand, the eighth never does.
  static constexpr u32 kAlwaysBuiltWonders = 3;
  static constexpr u32 kWonderlessMission = 7;
  // A story or objectives list scrolls beyond this many lines.
  static constexpr u32 kListLinesWithoutScroll = 4;

  explicit gmoStartScenarioScreenModule(wdControllerBase* controller);
  ~gmoStartScenarioScreenModule() override;

  const char* GetName() const override { return "gmoStartScenarioScreenModule"; }
  // The screen's ignite, then "campaign.ini" and the progress.
  void m_vIgnite(const char* name) override;
  void m_vProcess() override;
  void Hide() override;
  void Show() override;
  bool BuildWidgets() override;

  // "campaign.ini" read into the lists, then the progress initialised from
  // its PROGRESSION pairs and loaded.
  void ReadCampaign(krINI* ini);

  // The situation of the first PROGRESSION entry with that pair; out is
  // left as it is when none matches.
  void GetProgressionFileName(krString& out, i32 mission, i32 subMission) const;
  // Whether a mission plays that situation (names compared without case).
  bool IsCampaignMission(const char* situationName) const;
  void OnMissionCompleted(i32 mission, i32 subMission);
  bool IsMissionUnlocked(i32 mission) const;
  bool IsMissionKnown(i32 mission, i32 subMission) const;
  // The selected mission's picture, read from its situation by the
  // saved-game picture loader; empty when it has none.
  const kgTexturePtr& GetMissionPicture() const { return m_missionPicture; }
  void ReleaseMissionPicture();
  // Takes the mission's situation out of the campaign pack (or, without a
  // pack, from the save folder) and plays it. A name that is not a plain
  // file name, or a mission the pack lacks, is refused with a message.
  bool StartCampaignMission(const char* entryName);
  const gmoCampaignMission* GetSelectedMission() const { return m_pSelected; }
  // The pack entry of the mission last started: the situation's own name,
  // by which its briefing and tutorial are found.
  const std::string& GetPlayedSituationName() const { return m_playedSituation; }
  const gmoCampaignMission* GetHoveredMission() const { return s_pHovered; }
  gmoCampaignProgress& GetProgress() { return m_progress; }
  const gmoCampaignMap& GetCampaign() const { return m_campaign; }

  // The map's scene: the campaign view's while the screen is shown; tests
  // give their own.
  void SetMapScene(sgGraphEngine* scene) { m_pScene = scene; }
  sgGraphEngine* GetMapScene() const { return m_pScene; }
  // The mission map rebuilt from the lists, then from the progress.
  void ResetMap();
  void RefreshMissionStates();
  // A click on the zone of mission n (1 to 8): selects it when it may be
  // played; a locked one leaves the selection as it was.
  void ClickZone(i32 n);
  void HoverZone(i32 n);
  // The zone's rectangle at the requested resolution: its size scaled by
  // W/800 and H/600 around its centre.
  static koRect ScaledZone(const koRect& zone, f32 width, f32 height);
  // The mission's pack entry: its file name with ".ths".
  static std::string EntryNameOf(const gmoCampaignMission& mission);
  // Renders the terrain water's reflection and hands it to the water loader,
  // whose waters the map scene draws; nothing where it is unavailable.
  static void ShowWaterReflection();

  gmoCampaignDifficultyPanel& GetDifficultyPanel() { return m_difficulty; }

 private:
  static bool OnCampaignBack(koWidget*, i32, const koMouseState*);
  static bool OnCampaignPlay(koWidget*, i32, const koMouseState*);
  static bool OnClickMission(koWidget*, i32, const koMouseState*);
  static void OnMouseOverMission(koWidget*, const koMouseState*);
  static void DrawMissionPicture(koWidget*, std::intptr_t);

  void ShowNode(const krString& name, bool show);
  sgNode* FindNode(const krString& name) const;
  void ShowWonder(const gmoCampaignMission& mission, bool built);
  void ShowGlow(const gmoCampaignMission& mission);
  void HideSelectionNodes();
  void ShowMissionInfo();
  void FillList(koWidget* list, const krString& key);
  void PlaceFlag(gmoCampaignMission& mission);
  void DeleteFlags();
  void RescaleZones();
  gmoCampaignMission* MissionOfZone(i32 n);

  gmoCampaignMap m_campaign;
  koWidget* m_zones[kZones] = {};
  koWidget* m_pPanel = nullptr;
  koWidget* m_pMapName = nullptr;
  koWidget* m_pStory = nullptr;
  koWidget* m_pTarget = nullptr;
  koWidget* m_pMissionPanel = nullptr;
  koWidget* m_pPicture = nullptr;
  gmoCampaignMission* m_pSelected = nullptr;
  kgTexturePtr m_missionPicture;
  std::string m_playedSituation;
  gmoCampaignProgress m_progress;
  gmoCampaignDifficultyPanel m_difficulty;
  sgGraphEngine* m_pScene = nullptr;
  u8 m_bOwnView = 0;

  static inline gmoCampaignMission* s_pHovered = nullptr;
  static inline u8 s_bHoverSeen = 0;
};
