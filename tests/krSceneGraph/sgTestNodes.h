// Nodes, motion controllers and view volumes the scene-graph tests share: drawables
// that record what they are asked to do, a track with settable values and a
// camera looking down the negative z axis.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Motion/motController.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneGraph/sgGraphic.h"

namespace sgTest {

struct DrawRecord {
  std::string m_name;
  u32 m_phase;
  bool operator==(const DrawRecord& o) const { return m_name == o.m_name && m_phase == o.m_phase; }
};

// What the recording drawables were asked to do.
struct Recorder {
  std::vector<DrawRecord> m_draws;
  std::vector<std::string> m_calls;  // "Animate a", "Advance a 7", ...
};

// A drawable of a chosen type id (a mesh unless told otherwise) that draws
// itself and records every operation the graph actions call.
class RecordingDrawable : public sgGraphic {
 public:
  RecordingDrawable(Recorder* recorder, i32 typeId = sgTYPE_MESH) : m_pRecorder(recorder), m_typeId(typeId) {}
  i32 GetTypeId() const override { return m_typeId; }
  bool IsKindOf(i32 typeId) const override { return typeId == m_typeId || sgGraphic::IsKindOf(typeId); }
  bool IsDrawable() const override { return true; }
  void Draw(sgDrawContext& context) override {
    sgGraphic::Draw(context);
    if (m_pRecorder) m_pRecorder->m_draws.push_back({GetName().GetText(), context.m_phase});
  }
  void UpdateModifiers() override { Record("Modifiers"); }
  void InvalidateModifiers() override { Record("Invalidate"); }
  void Animate() override { Record("Animate"); }
  void Advance(u32 value) override { Record("Advance " + std::to_string(value)); }

 private:
  void Record(const std::string& what) {
    if (m_pRecorder) m_pRecorder->m_calls.push_back(what + " " + GetName().GetText());
  }
  Recorder* m_pRecorder;
  i32 m_typeId;
};

// A visibility controller whose step keys give values[i] from frame i on
// (the frame i + 0.5 reads it), with one more key to end the range.
inline std::shared_ptr<motVisibilityController> VisibilitySteps(std::initializer_list<f32> values) {
  auto c = std::make_shared<motVisibilityController>();
  f32 time = 0.f;
  for (f32 v : values) {
    c->GetTrack().AddKey({time, v});
    time += motFloatTrack::kTicksPerFrame;
  }
  c->GetTrack().AddKey({time, 1.f});
  return c;
}

template <class T, class... A>
T* Make(sgNode* parent, const char* name, A&&... args) {
  T* node = KR_NEW(krMEMCAT_GRAPH, T, std::forward<A>(args)...);
  node->SetName(krString(name));
  if (parent) node->SetParent(parent);
  return node;
}

inline kmMatrix4 Translation(f32 x, f32 y, f32 z) {
  kmMatrix4 m;
  m.SetTranslationMatrix(kmPnt3<float>(x, y, z));
  return m;
}

inline void SetBounds(sgGraphic* g, f32 radius) { g->SetLocalBoundingSphere(kmSphere(kmPnt3<float>(), radius)); }

// A perspective camera at the origin looking down -z: 90 degrees, square,
// depth 1 to 1000.
inline kgCamera LookDownNegativeZ() {
  kgCamera camera;
  camera.m_position = kmPnt3<float>(0.f, 0.f, 0.f);
  camera.m_target = kmPnt3<float>(0.f, 0.f, -1.f);
  camera.m_up = kmPnt3<float>(0.f, 1.f, 0.f);
  camera.m_fov = 1.5707964f;
  camera.m_aspect = 1.f;
  camera.m_near = 1.f;
  camera.m_far = 1000.f;
  return camera;
}

inline kmFrustum ViewVolume() {
  kmFrustum f;
  LookDownNegativeZ().BuildFrustum(f);
  return f;
}

}  // namespace sgTest
