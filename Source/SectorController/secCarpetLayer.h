// All the ground polygons of one carpet type, stored under the keys the
// layer hands out and drawn with one effect in one draw call per pass from
// two dynamic streams: geometry, and one overlay colour per vertex.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "SectorController/secCarpetPolygon.h"

class kgVertexDx;
class krStreamIO;
class shdFXCarpet;

// The effect settings of a carpet section.
struct secCarpetParameters {
  i32 Magnification1 = 2;
  i32 Magnification2 = 2;
  f32 SpecularLevel = 1.f;
};

// One vertex colour of the overlay: the simulation map's colour rules.
// P and N are the positive and negative colours, g the minimum strength
// on roads; the alpha byte is truncated and never wraps.
u32 secRoadOverlayColour(f32 value, u32 positive, u32 negative, f32 g);
u32 secHouseOverlayColour(f32 value, f32 threshold, u32 positive, u32 negative);

class secCarpetLayer {
 public:
  enum EffectKind : u32 { kRoadBump = 0, kField = 1 };
  static constexpr u32 kVersion = 1;
  static constexpr u32 kFirstCapacity = 100;
  // Stored road lengths stop growing the extension here.
  static constexpr f32 kRoadExtensionLength = 4000.f;

  secCarpetLayer();
  virtual ~secCarpetLayer();
  secCarpetLayer(const secCarpetLayer&) = delete;
  secCarpetLayer& operator=(const secCarpetLayer&) = delete;

  void SetCarpetType(u32 type) { m_carpetType = type; }
  void Init(u32 effectKind, const std::vector<krString>& textures, const secCarpetParameters& parameters);

  u32 AddOutline(const kmPolygonContour& outline, f32 strength);
  u32 AddRoadSegment(void* owner, const kmPnt2<f32>& start, const kmPnt2<f32>& end, f32 halfWidth);
  u32 AddSquareQuad(void* owner, const kmPolygonContour& quad);
  u32 AddYardQuad(void* owner, const kmPolygonContour& quad);
  u32 AddPolygon(secCarpetPolygon* polygon);
  secCarpetPolygon* TakePolygon(u32 key);
  void RemovePolygon(u32 key);
  secCarpetPolygon* FindPolygon(u32 key) const;

  void Clear();
  void RefreshHeightsInRect(const secCarpetRect& rect);
  void RestoreBuffers();
  void LinkSituation();
  bool m_bSerializeSituation(krStreamIO* stream);
  void Render();
  void ApplyMapColours();
  void Rebuild();

  // The extension at each end of a road segment of length L.
  static f32 RoadExtension(f32 length);

  u32 GetCarpetType() const { return m_carpetType; }
  u32 GetEffectKind() const { return m_effectKind; }
  u32 GetNextKey() const { return m_nextKey; }
  u32 GetCapacity() const { return m_capacity; }
  u32 GetVertexCount() const { return m_vertexCount; }
  bool IsDirty() const { return m_dirty; }
  u32 GetPolygonCount() const { return static_cast<u32>(m_polygons.size()); }
  const std::map<u32, std::unique_ptr<secCarpetPolygon>>& GetPolygons() const { return m_polygons; }
  shdFXCarpet* GetEffect() const { return m_effect.get(); }
  const std::shared_ptr<kgVertexDx>& GetStream(u32 i) const { return i ? m_stream1 : m_stream0; }

 private:
  u32 Store(std::unique_ptr<secCarpetPolygon> polygon);
  bool CreateBuffers(u32 capacity);
  void ReleaseBuffers();
  // The capacity after `vertices` more are appended from `count`, growth
  // checked before every three.
  u32 CapacityFor(u32 vertices) const;
  bool GrowBuffers(u32 capacity);

  std::unique_ptr<shdFXCarpet> m_effect;
  u32 m_nextKey = 0;
  std::map<u32, std::unique_ptr<secCarpetPolygon>> m_polygons;
  kgVBDeclaration m_declaration;
  std::shared_ptr<kgVertexDx> m_stream0;
  std::shared_ptr<kgVertexDx> m_stream1;
  u32 m_capacity = 0;
  u32 m_vertexCount = 0;
  u32 m_carpetType = 3;
  u32 m_effectKind = kRoadBump;
  bool m_dirty = false;
};
