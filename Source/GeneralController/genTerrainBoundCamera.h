// The camera controllers. The terrain-bound controller is the game's camera:
// it flies over the landscape at an altitude set by a zoom factor, looks at
// a point ahead and below, keeps the ground point it turns around inside the
// map, and with CONTROL held zooms down into a low view. The free-roam
// controller flies freely for the editor. The subjective views hand their
// camera back to the terrain-bound controller at the next frame; the
// second-viewport controller only names the second viewport's camera.
#pragma once

#include "GeneralController/genCameraController.h"

// [CAMERA_SETTINGS] of the global INI.
struct genCameraSettings {
  f32 AltitudeMin = 2000.f;
  f32 AltitudeMax = 40000.f;
  f32 AltitudeSubjectiv = 1000.f;
  f32 TargetDistance = 45000.f;
  f32 TargetLowerDistance = 20000.f;
  f32 TargetSubjectivDistance = 20000.f;
  f32 AltitudeAcceleration = 0.8f;
  f32 Speed = 4000.f;
  f32 SpeedAngular = 0.01f;
  f32 SpeedAngularWheelMultiplicator = 1.7f;
  f32 SpeedSubjectiv = 4000.f;
  f32 ZoomPower = 4.f;
  f32 SpeedZoom = 10.f;
  f32 SpeedZoomWheelMultiplicator = 3.f;
  f32 LimiteVueHaute = 0.2f;
  f32 StopInertie = 7.f;
  f32 StopInertieSubjectiv = 7.f;
  i64 DelayBeforeSubjectiv = 1000;

  void Read();
};

class genTerrainBoundCamera : public genCameraController {
 public:
  // Above the ground: the camera's floor and the pivot's ground.
  static constexpr f32 kGroundClearance = 200.f;
  static constexpr f32 kNearBase = 100.f;
  static constexpr f32 kNearRange = 1000.f;

  genTerrainBoundCamera();

  void ZoomIn(genCameraNode* node, void* object) override;
  void ZoomInChangeMode(genCameraNode* node, void* object) override;
  void ZoomOut(genCameraNode* node, void* object) override;
  void RotateLeft(genCameraNode* node, void* object) override;
  void RotateRight(genCameraNode* node, void* object) override;
  void RotateUp(genCameraNode*, void*) override {}
  void RotateDown(genCameraNode*, void*) override {}
  void ZoomInQuick(genCameraNode* node, void* object) override;
  void ZoomOutQuick(genCameraNode* node, void* object) override;
  void RotateLeftQuick(genCameraNode* node, void* object) override;
  void RotateRightQuick(genCameraNode* node, void* object) override;
  void MoveForward(genCameraNode* node, void* object) override;
  void MoveBackward(genCameraNode* node, void* object) override;
  void MoveLeft(genCameraNode* node, void* object) override;
  void MoveRight(genCameraNode* node, void* object) override;
  void TurnLeft(genCameraNode*, void*) override {}
  void TurnRight(genCameraNode*, void*) override {}
  void Settle(genCameraNode* node) override;
  void ClampToMap(genCameraNode* node) override;
  bool Serialize(krStreamIO* stream) override;
  void FrameUpdate(genCameraNode*) override {}
  const char* GetModeName() const override { return "Terrain-Bound"; }
  void ApplyConstraint(genCameraNode* node) override;
  void ResetNearClip(genCameraNode* node) override;

  void RecomputeAltitudeFactor(genCameraNode* node);
  f32 GetAltitudeFactor() const { return m_altitudeFactor; }
  void SetAltitudeFactor(f32 t) { m_altitudeFactor = t; }
  u8 GetAltitudeMode() const { return m_altitudeMode; }
  u8 IsLowViewAllowed() const { return m_bLowViewAllowed; }
  const kmPnt3<float>& GetPivot() const { return m_pivot; }
  static const genCameraSettings& GetSettings() { return s_settings; }

  // The ground under a point for the camera: the terrain + 200 inside the
  // map, 200 outside it, the point's own height + 200 without a terrain.
  static f32 GroundHeightForCamera(const kmPnt3<float>& p);

 protected:
  f32 MoveStep() const;
  f32 RotateStep() const;
  f32 ZoomStep() const;
  void ChangeAltitudeFactor(f32 delta);
  void ZoomAlongView(genCameraNode* node, f32 amount);
  void Zoom(genCameraNode* node, f32 step);
  void ZoomOutBy(genCameraNode* node, f32 step);
  void RotateAroundPivot(genCameraNode* node, f32 angle);
  void MoveAlongView(genCameraNode* node, f32 x);
  void Strafe(genCameraNode* node, f32 x);
  void UpdatePivot(genCameraNode* node);
  void PlaceTarget(genCameraNode* node);
  static void SetActiveSmoothing(f32 rate);

  static genCameraSettings s_settings;
  f32 m_altitudeFactor = 0.f;
  u8 m_altitudeMode = 1;
  u8 m_bLowViewAllowed = 0;
  kmPnt3<float> m_pivot;
};

class genFreeRoamCamera : public genTerrainBoundCamera {
 public:
  void ZoomIn(genCameraNode* node, void* object) override;
  void ZoomOut(genCameraNode* node, void* object) override;
  void RotateLeft(genCameraNode* node, void* object) override;
  void RotateRight(genCameraNode* node, void* object) override;
  void RotateUp(genCameraNode* node, void* object) override;
  void RotateDown(genCameraNode* node, void* object) override;
  void ZoomInQuick(genCameraNode* node, void* object) override { ZoomIn(node, object); }
  void ZoomOutQuick(genCameraNode* node, void* object) override { ZoomOut(node, object); }
  void RotateLeftQuick(genCameraNode* node, void* object) override { RotateLeft(node, object); }
  void RotateRightQuick(genCameraNode* node, void* object) override { RotateRight(node, object); }
  void MoveForward(genCameraNode* node, void* object) override;
  void MoveBackward(genCameraNode* node, void* object) override;
  void MoveLeft(genCameraNode* node, void* object) override;
  void MoveRight(genCameraNode* node, void* object) override;
  void TurnLeft(genCameraNode* node, void* object) override { RotateLeft(node, object); }
  void TurnRight(genCameraNode* node, void* object) override { RotateRight(node, object); }
  bool Serialize(krStreamIO* stream) override;
  const char* GetModeName() const override { return "Free-Roam"; }
  void ApplyConstraint(genCameraNode*) override {}

 private:
  static f32 FrameSeconds();
  void Translate(genCameraNode* node, const kmPnt3<float>& by);
  void Turn(genCameraNode* node, const kmPnt3<float>& axis, f32 angle);
  void Fly(genCameraNode* node, const kmPnt3<float>& direction, f32 sign);
};

// The inert cameras: no action, no constraint, no settling.
class genInertCamera : public genTerrainBoundCamera {
 public:
  void ZoomIn(genCameraNode*, void*) override {}
  void ZoomOut(genCameraNode*, void*) override {}
  void RotateLeft(genCameraNode*, void*) override {}
  void RotateRight(genCameraNode*, void*) override {}
  void ZoomInQuick(genCameraNode*, void*) override {}
  void ZoomOutQuick(genCameraNode*, void*) override {}
  void RotateLeftQuick(genCameraNode*, void*) override {}
  void RotateRightQuick(genCameraNode*, void*) override {}
  void MoveForward(genCameraNode*, void*) override {}
  void MoveBackward(genCameraNode*, void*) override {}
  void MoveLeft(genCameraNode*, void*) override {}
  void MoveRight(genCameraNode*, void*) override {}
  void Settle(genCameraNode*) override {}
  void ClampToMap(genCameraNode*) override {}
  void ApplyConstraint(genCameraNode*) override {}
};

class genSubjectiveCamera : public genInertCamera {
 public:
  // Back to the terrain-bound controller.
  void FrameUpdate(genCameraNode* node) override;
  const char* GetModeName() const override { return "Subjective view"; }
};

class genSubjectiveNearCamera : public genSubjectiveCamera {
 public:
  const char* GetModeName() const override { return "Subjective view near"; }
};

class genSubjectiveFrontCamera : public genSubjectiveCamera {
 public:
  const char* GetModeName() const override { return "Subjective view front"; }
};

class gen2ndViewportCamera : public genInertCamera {
 public:
  const char* GetModeName() const override { return "2nd viewport"; }
};
