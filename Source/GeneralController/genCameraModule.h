// The owner of every camera of the world: named camera nodes, the active
// camera (rendered, giving the view volume and used for picking) and the
// controlled camera (moved by the camera actions and the mode switch), the
// six camera controllers, the seventeen named camera actions, the cameras'
// smoothing each frame, and the situation entry that saves them.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"
#include "User32/plUser32Types.h"

struct genEventArgs;
class genCameraController;
class genCameraNode;
class genTerrainBoundCamera;
class genFreeRoamCamera;
class genSubjectiveCamera;
class genSubjectiveNearCamera;
class genSubjectiveFrontCamera;
class gen2ndViewportCamera;

class genCameraModule : public wdModuleBase, public krProcessInstance<genCameraModule> {
 public:
  static constexpr u32 kVersion = 103;
  static constexpr i32 kActionCount = 17;
  static constexpr const char* kDefaultCamera = "genDefaultCamera";
  static constexpr const char* kSecondViewportCamera = "2ndVP_Camera";
  static constexpr f32 kLongFrame = 1.f;
  static constexpr f32 kLongFrameStep = 0.033f;

  // The play interface's answers for the actions: whether the mouse is over
  // a list (the wheel scrolls it rather than zooming) and whether an in-game
  // box holds the input; given by their owners, none meaning no.
  typedef bool (*InterfaceQuery)();
  static void SetMouseOverListQuery(InterfaceQuery query) { s_pOverList = query; }
  static void SetModalBoxQuery(InterfaceQuery query) { s_pModalBox = query; }
  // The second viewport sets its camera up again whenever a loaded entry
  // makes the cameras anew; given by its owner.
  typedef void (*CameraSetup)();
  static void SetSecondViewportSetup(CameraSetup setup) { s_pSecondViewportSetup = setup; }
  static CameraSetup GetSecondViewportSetup() { return s_pSecondViewportSetup; }

  explicit genCameraModule(wdControllerBase* controller);
  ~genCameraModule() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vProcess() override;
  void m_vPrepareRender() override;
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  // Once the level is linked, the controlled camera is settled over its
  // ground; the camera of a level without the camera entry goes there at once.
  bool m_bPostLinkSituation() override;
  void m_vNoSituationData() override;
  const char* GetName() const override { return "genCameraModule"; }

  genCameraNode* CreateCamera(const char* name, const genCameraNode* templateNode);
  genCameraNode* FindCamera(const char* name) const;
  genCameraNode* GetCurrentCamera() const { return ActiveCamera; }
  void SetCurrentCamera(genCameraNode* node);
  void SelectCamera(const char* name);
  bool AddController(genCameraController* controller);
  void ActivateCurrentController();
  void RecomputeAltitudeFactor();
  bool IsSubjectiveView() const;
  bool IsSubjectiveNearView() const;
  bool IsSubjectiveFrontView() const;
  void ZoomToLimit();
  // Binds the seventeen camera actions.
  void SF_InitCameraModule();
  // Word 1, when given, names the mode; otherwise the next in the list.
  void ChangeModeCamera(const krStringArray& words);

  u32 GetCameraCount() const { return static_cast<u32>(m_cameras.size()); }
  // The names in map order.
  std::vector<krString> GetCameraNames() const;
  const std::vector<genCameraController*>& GetControllers() const { return m_controllers; }
  genCameraController* FindController(const char* modeName) const;
  genTerrainBoundCamera* GetTerrainBound() const { return m_pTerrainBound.get(); }
  genFreeRoamCamera* GetFreeRoam() const { return m_pFreeRoam.get(); }
  // Runs action k (1 to 17) as its binding would.
  static void RunAction(i32 k);

  // The editor page "Camera".
  static constexpr i32 kPageDialog = 717;
  static INT_PTR OnCameraPanel(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnCameraSelected();
  void OnControllerSelected();
  void CloneSelectedCamera();
  void RefreshPanel();
  // The position and target texts only (once a second).
  void RefreshPositions();
  HWND GetPage() const { return m_hPage; }

  genCameraNode* ActiveCamera = nullptr;
  genCameraNode* ControlledCamera = nullptr;
  genCameraNode* DefaultCamera = nullptr;
  u8 ZoomToLimitFlag = 0;

 private:
  struct NameLess {
    bool operator()(const krString& a, const krString& b) const;
  };
  typedef std::map<krString, std::unique_ptr<genCameraNode>, NameLess> CameraMap;
  struct Action;
  static const Action kActions[kActionCount];

  template <i32 K>
  static void ActionCallback(const genEventArgs& args, void* object);
  void DestroyCameras();
  // The map position of a camera, -1 when it is not in the map.
  i32 IndexOf(const genCameraNode* node) const;
  genCameraNode* AtIndex(const CameraMap& map, u32 index) const;
  bool SerializeCameras(krStreamIO* stream, u32 version, u32 count);
  // The controller of a saved mode name; an unknown name gives the
  // terrain-bound one.
  genCameraController* SavedController(const krString& mode) const;
  bool WriteCameras(krStreamIO* stream, u32 version);

  void OnEditChanged(i32 id);
  void FillPageLists();

  CameraMap m_cameras;
  HWND m_hPage = nullptr;
  u8 m_bRefreshing = 0;
  u8 m_bSettleAfterLink = 0;
  f32 m_sinceRefresh = 0.f;
  std::unique_ptr<genFreeRoamCamera> m_pFreeRoam;
  std::unique_ptr<genTerrainBoundCamera> m_pTerrainBound;
  std::unique_ptr<genSubjectiveCamera> m_pSubjective;
  std::unique_ptr<genSubjectiveNearCamera> m_pSubjectiveNear;
  std::unique_ptr<genSubjectiveFrontCamera> m_pSubjectiveFront;
  std::unique_ptr<gen2ndViewportCamera> m_pSecondViewport;
  std::vector<genCameraController*> m_controllers;

  static InterfaceQuery s_pOverList;
  static InterfaceQuery s_pModalBox;
  static CameraSetup s_pSecondViewportSetup;
};
