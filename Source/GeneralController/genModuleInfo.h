// The editor's "Info" page: the frame rate and a few counters once a
// second and, when asked, the selected object's parts: the switch options
// of the chosen part, the camera's distance to it, its level-of-detail
// distances and current level, its sub-nodes drawn as boxes, and the world
// in wireframe.
#pragma once

#include <utility>
#include <vector>

#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"
#include "User32/plUser32Types.h"

class sgNode;

// One part of the selected object: its prototype's name, its scene node,
// and the options of its prototype that have a model (option index, model
// file).
struct genInfoPart {
  krString m_name;
  sgNode* m_pNode = nullptr;
  std::vector<std::pair<i32, krString>> m_models;
};

// What the page reads from the subsystems above it, given by their owners;
// a missing answer counts as none.
struct genInfoSources {
  // The selected object, null without one.
  void* (*selection)() = nullptr;
  // The parts of an object, by its class.
  void (*parts)(void* selection, std::vector<genInfoPart>& out) = nullptr;
  // The name of a prototype state number.
  bool (*stateName)(i32 number, krString& out) = nullptr;
  // The sector graph's wireframe drawing.
  void (*wireframe)(bool on) = nullptr;
  // The entity animations' counter and animated instances.
  void (*animation)(i32& counter, i32& instances) = nullptr;
  // The editor's start flag and the edit-mode-button flag.
  u32 (*loadInEditMode)() = nullptr;
  u32 (*editModeButton)() = nullptr;
};

class genModuleInfo : public wdModuleBase {
 public:
  static constexpr i32 kPageDialog = 720;
  enum Control : i32 {
    kIdcFps = 7112,
    kIdcShowInfo = 7113,
    kIdcPrimitives = 7114,
    kIdcLoadInEditMode = 7115,
    kIdcStates = 7116,
    kIdcParts = 7117,
    kIdcEditModeButton = 7118,
    kIdcDrawSelection = 7122,
    kIdcDistance = 7124,
    kIdcWireframe = 7125,
    kIdcLodDistances = 7128,
    kIdcCurrentLod = 7132,
  };

  static void SetSources(const genInfoSources& sources);

  explicit genModuleInfo(wdControllerBase* controller);
  ~genModuleInfo() override;

  void m_vIgnite(const char* name) override;
  void m_vProcess() override;
  void m_vRender() override;
  bool m_bSerializeSituation(krStreamIO*) override { return true; }
  const char* GetName() const override { return "genModuleInfo"; }

  void ShowInfo(HWND window, bool on);
  void SetDrawSelectionInfo(bool on) { m_bDrawSelectionInfo = on ? 1 : 0; }
  void SetWireframe(bool on);
  void RefreshParts(HWND window);
  void RefreshStates(HWND window);
  void OnStateSelected(HWND window);
  void OnPartSelected(HWND window);
  void DrawSelectionInfo(i32 part);

  static INT_PTR InfoPanelProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

  f32 FrameSeconds = 0.f;
  i32 PrimitiveCount = 0;
  i32 CurrentPart = -1;

  HWND GetPanel() const { return m_hPanel; }
  const std::vector<genInfoPart>& GetParts() const { return m_parts; }
  const std::vector<i32>& GetOptionRows() const { return m_optionRows; }
  bool IsShowingInfo() const { return m_bShowInfo != 0; }

 private:
  // The part's switch (its first child) and the level-of-detail node under
  // it; null when there is none.
  sgNode* PartSwitch(i32 part) const;
  sgNode* PartLod(i32 part) const;

  u8 m_bShowInfo = 0;
  u8 m_bDrawSelectionInfo = 0;
  std::vector<genInfoPart> m_parts;
  std::vector<i32> m_optionRows;
  void* m_pLastSelection = nullptr;
  HWND m_hPanel = nullptr;
};
