// The second viewport: a small picture in picture of the world inside the
// widget "WID_2NDVIEWPORT", seen by the camera "2ndVP_Camera" that circles
// slowly around a target (the generals aim it at an attacking army). The
// world is rendered a second time into the rectangle of "WID_2NDVPINSIDE",
// after the 2D interface. It shows only on screens of at least 1024 x 768,
// while the game requests it, no screen has suspended it and it is enabled;
// the enabled flag is saved with the situation. A click on it flies the
// main camera to the target.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Graph3D/LowLevel/kgViewPort.h"
#include "Math/kmPnt3.h"

class genCameraNode;
class koWidget;
struct koMouseState;

class ovw2ndViewportModule : public wdModuleBase, public krProcessInstance<ovw2ndViewportModule> {
 public:
  static constexpr const char* kFrameWidget = "WID_2NDVIEWPORT";
  static constexpr const char* kInsideWidget = "WID_2NDVPINSIDE";
  static constexpr const char* kCamera = "2ndVP_Camera";
  // The console instruction that shows or releases the view.
  static constexpr const char* kInstruction = "Show2ndViewport";
  static constexpr u32 kVersion = 0;
  static constexpr u32 kMinScreenWidth = 1024;
  static constexpr u32 kMinScreenHeight = 768;
  static constexpr f32 kNear = 100.f;
  static constexpr f32 kFar = 100000.f;
  // Where the camera stands and looks once it is set up.
  static constexpr kmPnt3<float> kSetupEye{10000.f, 10000.f, 8000.f};
  static constexpr kmPnt3<float> kSetupTarget{15000.f, 15000.f, 4096.f};
  // A click puts the main camera this far from the target, looking at it.
  static constexpr kmPnt3<float> kClickOffset{5000.f, 5000.f, 5000.f};

  // The [2NDVIEWPORT_PARAM] settings of the global INI, in radians and
  // world units.
  struct Settings {
    f32 fieldOfView;
    f32 angularSpeed;  // radians per second
    f32 groundDistance;
    f32 heightAboveGround;
    Settings();
    void Read();
  };

  explicit ovw2ndViewportModule(wdControllerBase* controller);
  ~ovw2ndViewportModule() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  // Releases the request and enables the view again.
  void m_vReset() override;
  // Moves the camera around the target while the view is showable.
  void m_vProcess() override;
  // Version 0 and the enabled flag.
  bool m_bSerializeSituation(krStreamIO* stream) override;
  const char* GetName() const override { return "ovw2ndViewportModule"; }

  // The camera's set-up and the click handler; the controller's
  // post-ignite.
  void PostIgnite();
  void SetVisible(u8 flag);
  void Suspend();
  void Resume();
  void SetEnabled(u8 flag) { m_bEnabled = flag ? 1 : 0; }
  void SetTarget(f32 x, f32 y, f32 z) { m_target = {x, y, z}; }
  // Projection, place and target of "2ndVP_Camera"; the camera module asks
  // again whenever it makes its cameras anew.
  void SetupCamera();
  // Renders the world a second time into the inside rectangle, while the
  // view is showable. The scene it opens stays open for the frame's end.
  void Draw();

  static bool IsLargeScreen();
  // Requested, not suspended and enabled: the graphic options run their
  // detail pass every frame while this holds.
  bool IsActive() const { return m_bRequested && !m_bSuspended && m_bEnabled; }
  // Active on a large enough screen: processed and drawn.
  bool IsShowable() const { return IsActive() && IsLargeScreen(); }

  u8 IsSuspended() const { return m_bSuspended; }
  u8 IsRequested() const { return m_bRequested; }
  u8 IsDrawing() const { return m_bDrawing; }
  u8 IsEnabled() const { return m_bEnabled; }
  koWidget* GetWidget() const { return m_pWidget; }
  const kgViewPort& GetViewport() const { return m_viewport; }
  const kmPnt3<float>& GetTarget() const { return m_target; }
  f32 GetAngle() const { return m_angle; }
  const Settings& GetSettings() const { return m_settings; }

  static bool OnClick(koWidget* widget, i32 code, const koMouseState* mouse);

 private:
  genCameraNode* Camera() const;
  void Unhook();

  u8 m_bSuspended = 1;
  u8 m_bRequested = 0;
  u8 m_bDrawing = 0;
  u8 m_bEnabled = 1;
  koWidget* m_pWidget = nullptr;
  kgViewPort m_viewport;
  kmPnt3<float> m_target = kSetupTarget;
  f32 m_angle = 0.f;
  Settings m_settings;
};
