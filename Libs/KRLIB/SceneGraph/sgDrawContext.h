// The draw context a render engine's owner keeps and hands to the engine:
// the phase being drawn, the eye, the light limits and the table of render
// sources (display plug-ins indexed by their type). The debug-draw context
// adds the owner's debug-draw settings and the drawer they draw with.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"
#include "SceneGraph/sgTypes.h"

class kmSphere;
class kgTextureDx;

// Plug-in types, which are also their indexes in the source table.
enum : i32 {
  dispPLUGIN_SHADOW_MAP = 0,
  dispPLUGIN_VALUE = 1,
  dispPLUGIN_SELECTION = 2,
  dispPLUGIN_CURRENT_OBJECT = 3,
};

class dispPlugin {
 public:
  explicit dispPlugin(i32 type) : m_type(type) {}
  virtual ~dispPlugin() = default;
  i32 GetType() const { return m_type; }

 private:
  i32 m_type;
};

// The object being drawn, written by every drawable just before it draws.
class dispCurrentObjectPlugin : public dispPlugin {
 public:
  dispCurrentObjectPlugin() : dispPlugin(dispPLUGIN_CURRENT_OBJECT) {}
  void SetObject(void* object) { m_pObject = object; }
  void* GetObject() const { return m_pObject; }

 private:
  void* m_pObject = nullptr;
};

// One 32-bit value that frame set-up code writes and shaders read (a
// time-of-day factor as a float, for instance).
class dispValuePlugin : public dispPlugin {
 public:
  dispValuePlugin() : dispPlugin(dispPLUGIN_VALUE) {}
  void SetValue(u32 value) { m_value = value; }
  void SetFloat(f32 value) { std::memcpy(&m_value, &value, sizeof(value)); }
  u32 GetValue() const { return m_value; }

 private:
  u32 m_value = 0;
};

// Shadow data of the object being drawn: the drawers write its two flags;
// the code that renders shadow maps fills the light's data, its map and the
// valid flag (while it is clear the shadow shaders do not use the source).
class sgShadowMapSource : public dispPlugin {
 public:
  sgShadowMapSource() : dispPlugin(dispPLUGIN_SHADOW_MAP) {}
  void SetCastShadow(bool flag) { m_castShadow = flag; }
  bool GetCastShadow() const { return m_castShadow; }
  void SetReceiveShadow(bool flag) { m_receiveShadow = flag; }
  bool GetReceiveShadow() const { return m_receiveShadow; }
  void SetValid(bool flag) { m_valid = flag; }
  bool IsValid() const { return m_valid; }

  kmPnt3<float> m_lightPosition;
  kmMatrix4 m_lightProjection;
  kmMatrix4 m_lightView;
  f32 m_density = 0.5f;
  std::shared_ptr<kgTextureDx> m_shadowTexture;

 private:
  bool m_castShadow = true;
  bool m_receiveShadow = true;
  bool m_valid = false;
};

class sgDrawContext {
 public:
  sgDrawContext() = default;
  virtual ~sgDrawContext() = default;

  // Resizes the source table; new entries are empty, dropped ones released.
  void SetSourceCount(u32 count) { m_sources.resize(count); }
  u32 GetSourceCount() const { return static_cast<u32>(m_sources.size()); }
  // Stores the source at the index of its type; false (nothing stored) when
  // the source is empty or its type is outside the table.
  bool SetSource(const std::shared_ptr<dispPlugin>& source);
  // The source at the index, null at or beyond the table's end.
  dispPlugin* GetSource(u32 index) const { return index < m_sources.size() ? m_sources[index].get() : nullptr; }

  u32 m_phase = sgPHASE_OPAQUE;
  // The opacity the drawable being drawn is seen at: below 1 it is drawn
  // blended over what lies behind it (see sgGraphic::SetOpacity).
  f32 m_opacity = 1.f;
  kmPnt3<float> m_eye;
  i32 m_maxProjectedLights = 4;
  i32 m_maxLights = 4;
  i32 m_maxShadowLights = 1;

 private:
  std::vector<std::shared_ptr<dispPlugin>> m_sources;
};

// The immediate-mode debug drawer as the drawables use it: world-space
// shapes in 32-bit ARGB colours.
class sgDebugDrawer {
 public:
  virtual ~sgDebugDrawer() = default;
  virtual void DrawBoundingSphere(const kmSphere& sphere, u32 argb) = 0;
  // The edges of the box (minimum, maximum) carried by the matrix.
  virtual void DrawBox(const kmMatrix4& world, const kmPnt3<float>& boxMin, const kmPnt3<float>& boxMax, u32 argb) = 0;
};

class sgDebugDrawContext : public sgDrawContext {
 public:
  sgDebugDrawer* m_pDrawer = nullptr;
  bool m_drawOwnSpheres = false;
  bool m_drawHierarchySpheres = false;
  bool m_drawLights = false;
  bool m_drawMeshBoxes = false;
};
