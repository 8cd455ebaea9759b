// The game's camera as a scene node: the engine camera it drives, the
// desired position and target the displayed ones glide to with exponential
// smoothing, eleven parameters edited by index (lens, speeds, smoothing
// rate), the six frustum planes of its culling box test, and the controller
// that moves it.
#pragma once

#include "Graph3D/LowLevel/kgCamera.h"
#include "SceneGraph/sgNode.h"

class genCameraController;

// The base of the game's camera nodes: one flag byte saved with the node.
class genCameraNodeBase : public sgNode {
 public:
  void GetClassName(krString* out) const override { out->Assign("genCameraNodeBase"); }
  // The scene-node record, then the flag byte.
  bool Serialize(krStreamIO* stream) override;

  u8 m_flag = 0;
};

class genCameraNode : public genCameraNodeBase {
 public:
  enum Param : i32 {
    kFov = 0,
    kAspect = 1,
    kNear = 2,
    kFar = 3,
    kMoveSpeed = 4,
    kStrafeSpeed = 5,
    kRotationSpeed = 6,
    kUnused = 7,
    kSmoothing = 8,
    kTargetDistance = 9,
    kStoredFar = 10,
    kParamCount = 11
  };
  enum BoxClass : i32 { kInside = 0, kOutside = 1, kStraddling = 2 };
  static constexpr f32 kDefaultSmoothing = 7.f;

  genCameraNode();

  void GetClassName(krString* out) const override { out->Assign("genCameraNode"); }
  // The short record: the base record, the four points, the engine camera's
  // record and the is-current byte.
  bool Serialize(krStreamIO* stream) override;
  virtual void SetPosition(const kmPnt3<float>& point, u8 snap);
  virtual void SetTarget(const kmPnt3<float>& point, u8 snap);
  // The target at the direction's unit vector times parameter 9 (a point,
  // not an offset from the position).
  virtual void SetTargetDirection(const kmPnt3<float>& direction, u8 snap);
  // The engine camera's ray through a screen point of the viewport (x, y,
  // width, height).
  virtual void ScreenToRay(kgRay& out, const f32 screen[2], const f32 viewport[4]) const;
  virtual void UpdateInertia(f32 dt);
  // The displayed position and target into the engine camera, which becomes
  // the engine's current camera.
  virtual void ApplyToEngineCamera();
  virtual void ResetDefaults();
  // The previous value; index 10 (the stored far plane) is only set by a
  // record and answers 0, as does any index outside 0..10.
  virtual f32 SetParam(i32 index, f32 value);
  virtual f32 GetParam(i32 index) const;
  virtual void BuildFrustumPlanes();
  virtual i32 ClassifyBox(const kmPnt3<float>& min, const kmPnt3<float>& max) const;

  // Every parameter into the engine camera, the stored far plane as far.
  void ApplyParams();
  // The full record: the short record's first three items, ten parameters
  // and the is-current byte; the smoothing rate comes from the settings
  // afterwards, whatever the record held.
  bool SerializeWithParams(krStreamIO* stream);

  kgCamera& GetEngineCamera() { return m_camera; }
  const kgCamera& GetEngineCamera() const { return m_camera; }
  const kmPnt3<float>& GetCurrentPosition() const { return m_currentPosition; }
  const kmPnt3<float>& GetDesiredPosition() const { return m_desiredPosition; }
  const kmPnt3<float>& GetCurrentTarget() const { return m_currentTarget; }
  const kmPnt3<float>& GetDesiredTarget() const { return m_desiredTarget; }
  f32 GetStoredFar() const { return m_params[kStoredFar]; }
  void SetStoredFar(f32 far) { m_params[kStoredFar] = far; }
  const f32 (&GetPlanes() const)[6][4] { return m_planes; }
  u8 IsCurrent() const { return m_bCurrent; }
  void SetCurrent(u8 flag) { m_bCurrent = flag; }
  genCameraController* GetController() const { return m_pController; }
  void SetController(genCameraController* controller) { m_pController = controller; }

  // [CAMERA_SETTINGS] STOP_INERTIE of the global INI.
  static f32 SettingsSmoothing();

 private:
  // Items 1 to 3 of both records.
  bool SerializeHead(krStreamIO* stream);

  kgCamera m_camera;
  kmPnt3<float> m_currentPosition;
  kmPnt3<float> m_desiredPosition;
  kmPnt3<float> m_currentTarget;
  kmPnt3<float> m_desiredTarget;
  f32 m_params[kParamCount] = {};
  f32 m_planes[6][4] = {};
  u8 m_bCurrent = 0;
  genCameraController* m_pController = nullptr;
};
