// The terrain's brush module: the 59 brushes of "ZEVBrush.ini", the named
// input actions of the brush tool, the strokes they make and the outline
// drawn on the ground around the active brush.
#pragma once

#include <memory>
#include <vector>

#include "FrameworkBase/wdModuleBase.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"
#include "TERRAINCONTROLLER/tcBrush.h"

class kgVertexDx;
class krINI;
class tcTerrainController;
struct genEventArgs;

class tcBrushModule : public wdModuleBase {
 public:
  static constexpr const char* kBrushFile = "ZEVBrush.ini";
  static constexpr u32 kOutlinePoints = 200;
  static constexpr i32 kMaxSizeLevel = 6;
  static constexpr f32 kDefaultBrushSize = 8000.f;

  explicit tcBrushModule(tcTerrainController* controller);
  ~tcBrushModule() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vProcess() override;
  void m_vPrepareRender() override;
  void m_vRender() override;
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  const char* GetName() const override { return "tcBrushModule"; }

  void SelectBrush(u32 index);
  void SetActive(bool active) { m_active = active; }
  void ResetBrush();
  void SetForestSet(i32 set);
  void ReloadBrushes(bool takeDefaultSet);
  // The tree lists of the current forest set, their names resolved through
  // the forest services (once the prototypes are loaded).
  void ReloadTreeLists();
  // What the tree brushes plant with; the entity layer fills it.
  static void SetForestServices(const tcForestServices& services);
  static const tcForestServices& GetForestServices();
  // The territories, kept by the simulation above the terrain, re-sample the
  // heights of their points over the samples (x0, y0) .. (x1, y1) after a
  // height stroke; null while there are none.
  using TerritoryHeightRefresh = void (*)(i32 x0, i32 y0, i32 x1, i32 y1);
  static void SetTerritoryHeightRefresh(TerritoryHeightRefresh refresh);
  // The share of a tree that the tree brushes' strokes have gathered.
  f32& TreeAccumulator() { return m_treeAccumulator; }
  // Group 0: the height brushes, group 1: the soil brushes.
  tcBrush* FindBrushByName(const char* name, i32 group) const;
  void SetPosition(f32 x, f32 y);
  void SetLevelTarget(f32 z) { m_levelTarget = z; }
  static void GetBrushTypeName(u32 index, krString& out);

  // The mouse actions, at a pixel of the view.
  void MouseMove(i32 x, i32 y, bool shift);
  void MousePaint();
  void MouseClickLeft(i32 x, i32 y, bool shift);
  void MouseClickUpLeft();
  void ChangeSizeLevel(i32 step);
  void ChangePrototype(bool forward);

  // What the brushes read.
  f32 GetDefaultSize() const { return m_defaultSize; }
  f32 GetFrameTime() const;
  bool IsPainting() const { return m_painting; }
  bool IsActive() const { return m_active; }
  f32 GetLevelTarget() const { return m_levelTarget; }
  const kmPnt2<f32>& GetPosition() const { return m_position; }
  i32 GetSizeLevel() const { return m_sizeLevel; }
  i32 GetForestSet() const { return m_forestSet; }
  tcBrush* GetActiveBrush() const { return m_pActive; }
  tcBrush* GetBrush(u32 index) const { return index < m_brushes.size() ? m_brushes[index].get() : nullptr; }
  bool HasHit() const { return m_hit; }
  const std::vector<f32>& GetOutline() const { return m_outline; }
  tcTerrainController* GetTerrain() const { return m_pTerrain; }
  // The ray through a view pixel, from the current camera; false without a
  // camera or a device.
  static bool PixelRay(i32 x, i32 y, kmPnt3<f32>& origin, kmPnt3<f32>& direction);

 private:
  void CreateBrushes();
  // Init of brushes [first, last] from the INI.
  void InitBrushes(u32 first, u32 last, krINI& ini);
  bool LoadForestSet(krINI& global, krINI& out);
  void LoadTreeLists(krINI& forests);
  void ApplyShift(bool shift);
  // The kind a tree brush previews while shift is held; null otherwise.
  const void* ShiftPreviewPrototype() const;
  bool Pick(i32 x, i32 y, kmPnt3<f32>& point) const;
  // The active brush's footprint at the brush's position.
  void UpdateFootprint();
  void RegisterActions();
  // While the passage brush is active: at most once a second, when the
  // heights or passages changed since the last time, the simulation is
  // told to recompute and show its wall-feeling maps.
  void RefreshWallFeeling();

  tcTerrainController* m_pTerrain;
  std::vector<std::unique_ptr<tcBrush>> m_brushes;
  tcBrush* m_pActive = nullptr;
  bool m_active = false;
  bool m_painting = false;
  f32 m_defaultSize = kDefaultBrushSize;
  i32 m_sizeLevel = 2;
  bool m_bWallCheckStarted = false;
  i64 m_wallCheckTime = 0;
  i64 m_wallStamp = 0;
  std::shared_ptr<kgVertexDx> m_outlineBuffer;
  std::vector<f32> m_outline;  // x, y, z of each point
  u32 m_outlineColour = 0;
  bool m_hit = false;
  kmPnt3<f32> m_hitPoint{0.f, 0.f, 0.f};
  kmPnt2<f32> m_position{0.f, 0.f};
  f32 m_levelTarget = 0.f;
  kmPnt2<f32> m_previous{0.f, 0.f};
  // Whether the active brush's footprint lies at m_position.
  bool m_footprintCurrent = false;
  bool m_shift = false;
  i32 m_forestSet = 0;
  f32 m_treeAccumulator = 0.f;
  i32 m_lastMouse[2] = {-1, -1};
  i64 m_checkTime = -1;
  i64 m_seenStamp = -1;
};
