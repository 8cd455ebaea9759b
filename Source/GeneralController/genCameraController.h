// A camera controller turns the seventeen camera actions into moves of one
// camera node and keeps that camera within its mode's limits. The terrain
// answers the controllers' ground questions through genCameraGround, which
// the terrain controller gives while it lives.
#pragma once

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class genCameraNode;
class krStreamIO;

class genCameraGround {
 public:
  virtual ~genCameraGround() = default;
  // The map's extent in world units: BlocksX and BlocksY blocks of cells.
  virtual void GetExtent(f32& x, f32& y) const = 0;
  virtual f32 GetHeight(f32 x, f32 y) const = 0;
  virtual f32 GetDefaultGroundHeight() const = 0;
  virtual f32 GetWaterLevel() const = 0;
  // The first terrain point the ray meets.
  virtual bool PickRay(const kmPnt3<float>& origin, const kmPnt3<float>& direction, kmPnt3<float>& out) const = 0;

  static void Set(genCameraGround* ground) { s_pGround = ground; }
  static genCameraGround* Get() { return s_pGround; }

 private:
  static genCameraGround* s_pGround;
};

class genCameraController {
 public:
  virtual ~genCameraController() = default;
  virtual void ZoomIn(genCameraNode* node, void* object) = 0;
  virtual void ZoomInChangeMode(genCameraNode* node, void* object) = 0;
  virtual void ZoomOut(genCameraNode* node, void* object) = 0;
  virtual void RotateLeft(genCameraNode* node, void* object) = 0;
  virtual void RotateRight(genCameraNode* node, void* object) = 0;
  virtual void RotateUp(genCameraNode* node, void* object) = 0;
  virtual void RotateDown(genCameraNode* node, void* object) = 0;
  virtual void ZoomInQuick(genCameraNode* node, void* object) = 0;
  virtual void ZoomOutQuick(genCameraNode* node, void* object) = 0;
  virtual void RotateLeftQuick(genCameraNode* node, void* object) = 0;
  virtual void RotateRightQuick(genCameraNode* node, void* object) = 0;
  virtual void MoveForward(genCameraNode* node, void* object) = 0;
  virtual void MoveBackward(genCameraNode* node, void* object) = 0;
  virtual void MoveLeft(genCameraNode* node, void* object) = 0;
  virtual void MoveRight(genCameraNode* node, void* object) = 0;
  virtual void TurnLeft(genCameraNode* node, void* object) = 0;
  virtual void TurnRight(genCameraNode* node, void* object) = 0;
  virtual void Settle(genCameraNode* node) = 0;
  virtual void ClampToMap(genCameraNode* node) = 0;
  virtual bool Serialize(krStreamIO* stream) = 0;
  virtual void FrameUpdate(genCameraNode* node) = 0;
  virtual const char* GetModeName() const = 0;
  virtual void ApplyConstraint(genCameraNode* node) = 0;
  virtual void ResetNearClip(genCameraNode* node) = 0;
};
