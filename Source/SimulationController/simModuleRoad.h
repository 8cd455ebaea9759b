// The road module of the simulation controller: owns the road graph, saves
// it in its situation entry, re-types roads and squares every two seconds
// by the level of the houses around them and demolishes roads for the
// construction panel.
#pragma once

#include <memory>

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"
#include "SimulationController/simModuleRoadGraph.h"

class simModuleRoad : public wdModuleBase, public krProcessInstance<simModuleRoad> {
 public:
  static constexpr u32 kVersion = 0;
  static constexpr f32 kUpgradePeriod = 2.f;  // seconds of application time
  static constexpr f32 kDemolishRadius = 500.f;

  explicit simModuleRoad(wdControllerBase* controller);
  ~simModuleRoad() override;

  void m_vIgnite(const char* name) override;
  void m_vReset() override;
  void m_vProcess() override;
  // The debug views that the View menu's two switches turn on.
  void m_vRender() override;
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO* stream) override { return m_bSerializeSituation(stream); }
  bool m_bLinkSituation() override;
  const char* GetName() const override { return "simModuleRoad"; }
  // The carpet layers exist once every controller is ignited.
  virtual bool m_bPostIgnite();
  virtual void m_vOwnSlot2() {}

  simModuleRoadGraph* GetGraph() const { return m_pGraph.get(); }
  // The road graph of the running module; null without one.
  static simModuleRoadGraph* GetRunningGraph() {
    simModuleRoad* roads = GetInstance();
    return roads ? roads->GetGraph() : nullptr;
  }
  // Advances the upgrade timer by the frame's application seconds.
  void AdvanceUpgrade(f32 seconds);
  u32 GetUpgradeCursor() const { return m_upgradeCursor; }

  // Removes the ownerless links at the road point nearest to a screen
  // position or a world position, when one lies within 500.
  void DeleteRoadAtScreen(i32 x, i32 y);
  void DeleteRoadAt(const kmPnt3<f32>& position);

  // The View menu's switches, both off at start: "Road Point & Segment"
  // and "Road Segment link".
  static inline u8 s_bShowPointsAndSegments = 0;
  static inline u8 s_bShowLinkEntities = 0;
  // The two colours of a point's cube by its incident links (0 to 3 and
  // more), as the immediate drawing takes them.
  static u32 PointOutlineColour(size_t links);
  static u32 PointFillColour(size_t links);

  static bool IsShowRoad() { return s_bShowRoad; }
  static void SetShowRoad(bool show) { s_bShowRoad = show; }
  // The colour with its first and third bytes exchanged.
  static u32 SwapRedBlue(u32 colour) {
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
  }

 private:
  void DrawLinks() const;
  void DrawPoints() const;
  void DrawLinkEntities() const;

  std::unique_ptr<simModuleRoadGraph> m_pGraph;
  f32 m_upgradeTimer = 0.f;
  u32 m_upgradeCursor = 0;

  static inline bool s_bShowRoad = true;
};
