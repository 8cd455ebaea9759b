// A window into a 3D scene: while it runs its process step the device's
// viewport is its own rectangle and depth range, so that what its process
// callbacks render lands inside it; its own drawing comes after, over the
// scene.
#pragma once

#include "OverlayWidget/koWidget.h"

class kgViewPort;
struct koSceneGraphEntry;

class koWidgetRenderView : public koWidget {
 public:
  koWidgetRenderView();
  ~koWidgetRenderView() override;

  void CopyFrom(const koWidget& other) override;
  void LoadProperties(krINI& ini, const char* section) override;
  void LoadChildProperties(krINI&, const char*) override {}
  void DoSetSize(f32 width, f32 height) override;
  void Update() override;

  void SetDepthRange(f32 minimum, f32 maximum) {
    m_depthMin = minimum;
    m_depthMax = maximum;
  }
  f32 GetDepthMin() const { return m_depthMin; }
  f32 GetDepthMax() const { return m_depthMax; }
  const krString& GetSceneGraphName() const { return m_sceneGraph; }
  void SetSceneGraphName(const krString& name) { m_sceneGraph = name; }
  const koSceneGraphEntry* FindSceneGraph() const;
  const kgViewPort* GetViewPort() const { return m_pViewPort.get(); }

 private:
  koOverlayPtr<kgViewPort> m_pViewPort;
  f32 m_depthMin = 0.f;
  f32 m_depthMax = 1.f;
  krString m_sceneGraph;
};
