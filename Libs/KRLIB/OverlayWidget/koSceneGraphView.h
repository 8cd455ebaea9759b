// A small animated 3D scene drawn into the rectangle of a RENDER widget: one
// scene file loaded as the actor "MainActor" with one motion, the scene's
// camera "Camera01", its lights, and an ambient colour of its own, in a
// private scene-graph engine independent of the game world.
//
// Scene files are read by a scene reader: the scene objects' actor loader,
// unless another is set (SetSceneReader). It builds the actor under the
// view's graph and plays the named motion on it. Without a reader the view
// draws nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "SceneGraph/sgTypes.h"

class koWidget;
class sgActionCtrl;
class sgCamera;
class sgDrawContext;
class sgGraphEngine;
class sgLightSet;
class sgNode;

class koSceneGraphView {
 public:
  // What the view needs of the scene reader: the actor built from a scene
  // file under the engine's root, its motion queued (looping or not), and
  // the actor's time set with the motion applied.
  struct SceneReader {
    sgNode* (*buildActor)(sgGraphEngine* engine, const krString& sceneFile, const krString& motionName,
                          bool loop) = nullptr;
    void (*setActorTime)(sgNode* actor, f32 time) = nullptr;
  };
  static constexpr u32 kAmbientColour = 0xFF5A5A5Au;  // 90, 90, 90, 255

  koSceneGraphView();
  virtual ~koSceneGraphView();
  koSceneGraphView(const koSceneGraphView&) = delete;
  koSceneGraphView& operator=(const koSceneGraphView&) = delete;

  virtual void Render();
  virtual void RenderShadowMaps();

  // Binds the view to the RENDER widget of that name and loads its scene
  // entry; false when there is no such widget or entry.
  bool Attach(const char* widgetName, bool loop);

  static void SetSceneReader(const SceneReader& reader);
  static SceneReader GetSceneReader();

  koWidget* GetWidget() const { return m_pWidget; }
  sgGraphEngine* GetEngine() const { return m_pEngine.get(); }
  sgNode* GetActor() const { return m_pActor; }
  sgCamera* GetCamera() const { return m_pCamera; }
  const sgNodeVector& GetLights() const { return m_lights; }
  const krString& GetMotionName() const { return m_motionName; }
  f32 GetAnimationTime() const { return m_animationTime; }
  f32 GetSpeed() const { return m_speed; }
  u32 GetAmbient() const { return m_ambient; }
  // The ambient colour pushed while the scene draws (ARGB).
  void SetAmbient(u32 argb) { m_ambient = argb; }
  // The main actor's animation back to its start.
  void RewindAnimation();

 protected:
  // The scene's first node of that name, without regard to case, becomes
  // the camera; false (and no camera) when the scene has no such camera.
  bool UseCamera(const char* name);

 private:
  static void OnProcessData(koWidget* widget, std::intptr_t view);

  koWidget* m_pWidget = nullptr;
  std::unique_ptr<sgActionCtrl> m_pActions;
  std::unique_ptr<sgGraphEngine> m_pEngine;
  std::unique_ptr<sgDrawContext> m_pContext;
  sgNode* m_pActor = nullptr;
  krString m_motionName;
  sgCamera* m_pCamera = nullptr;
  sgNodeVector m_lights;
  u32 m_ambient = kAmbientColour;
  std::shared_ptr<sgLightSet> m_pLightSet;
  f32 m_depthOffset = 0.f;
  f32 m_depthBias = 0.f;
  f32 m_shadowDensity = 0.f;
  f32 m_lastClock = 0.f;
  f32 m_animationTime = 0.f;
  f32 m_speed = 1.f;
};
