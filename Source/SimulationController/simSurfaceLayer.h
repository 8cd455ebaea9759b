// What all fields of one field prototype share: the tile and sub-cell
// pattern of their crops, the crop prototypes, the tree-name variants per
// forest set, the ground-carpet layer that paints them and the element laid
// along their outline; and the set of fields made from it, its areas.
#pragma once

#include <functional>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmArray2.h"
#include "Math/kmPnt2.h"
#include "Math/kmPolygon.h"

class krINI;
class krStreamIO;
class proPrototype;
class secCarpetLayer;
class simSurfaceLayer;

// A field as the surface layers see it; the entity kind implements it.
class simSurfaceArea {
 public:
  // The closed outline (the last vertex repeats the first).
  virtual const kmPolygonContour& GetSurfaceOutline() const = 0;
  // Minimum x, minimum y, maximum x, maximum y of the outline.
  virtual void GetSurfaceBounds(f32 out[4]) const = 0;
  // The layer dropped the field: its carpet polygon goes, it leaves the
  // entity manager and is hidden.
  virtual void OnDroppedFromSurface() = 0;
  // The object whose key stands for the field in a save.
  virtual const void* GetSurfaceKeyObject() const = 0;

 protected:
  ~simSurfaceArea() = default;
};

// What the surface layers ask of the entity kinds, filled by the entity
// controller; empty, no area can be made.
struct simSurfaceServices {
  // Makes a field of the prototype's class in the layer from the closed
  // polygon, plants it when asked and places it; null when none is made.
  wdServiceSlot<simSurfaceArea*(simSurfaceLayer& layer, const kmPolygonContour& polygon, const proPrototype* prototype,
                                bool plant)>
      createArea;
  // The selection module forgets the entity being placed.
  wdServiceSlot<void()> clearPlacingEntity;

  static simSurfaceServices& Get();
};

class simSurfaceLayer {
 public:
  static constexpr u32 kCacheVersion = 0;
  static constexpr u32 kSituationVersion = 0;
  static constexpr u32 kDefaultTileSize = 3000;
  static constexpr u32 kDefaultDivisions = 4;
  static constexpr f32 kDefaultBorderLimit = 400.f;
  // A tree set names one variant per forest set.
  static constexpr u32 kTreeSetSize = 3;
  // The sub-cells a tile may be cut into on each axis; more is refused.
  static constexpr u32 kMaxDivisions = 1024;

  simSurfaceLayer() = default;
  ~simSurfaceLayer();
  simSurfaceLayer(const simSurfaceLayer&) = delete;
  simSurfaceLayer& operator=(const simSurfaceLayer&) = delete;

  // The layer's sections of the prototype's INI; missing keys keep their
  // defaults.
  bool ReadIni(krINI& ini);
  void SetPrototype(const proPrototype* prototype) { m_pPrototype = prototype; }
  const proPrototype* GetPrototype() const { return m_pPrototype; }
  void SetCarpetLayer(secCarpetLayer* layer) { m_pCarpetLayer = layer; }
  secCarpetLayer* GetCarpetLayer() const { return m_pCarpetLayer; }

  simSurfaceArea* CreateArea(const kmPolygonContour& polygon, const proPrototype* prototype, bool plant);
  void AddArea(simSurfaceArea* area);
  bool RemoveArea(simSurfaceArea* area);
  void ClearAreas() { m_areas.clear(); }
  bool HoldsArea(const simSurfaceArea* area) const;
  const std::vector<simSurfaceArea*>& GetAreas() const { return m_areas; }
  simSurfaceArea* FindAreaAt(const kmPnt2<float>& point) const;
  // The variant of the current forest set of the group holding the name
  // (case ignored); the name itself when no group holds it.
  krString GetTreeVariant(const char* name) const;
  krString GetTreeVariant(const char* name, i32 forestSet) const;

  // The prototype cache form; false (logged) on a short or forged record.
  bool SerializeCache(krStreamIO* stream);
  virtual bool m_bSerializeSituation(krStreamIO* stream);
  // The prototype's saved key, read from the cache until the link; the
  // link puts the prototype read with that key in its place.
  u32 GetSavedPrototype() const { return m_savedPrototype; }
  void LinkPrototype();

  // The filling data read by the planting of crops.
  u32 GetTileWidth() const { return m_width; }
  u32 GetTileDepth() const { return m_height; }
  u32 GetDivWidth() const { return m_divWidth; }
  u32 GetDivHeight() const { return m_divHeight; }
  // The mask byte of sub-cell (i, j); 0 outside the grid.
  u8 GetFilling(u32 i, u32 j) const;
  bool IsRandom() const { return m_bRandom != 0; }
  f32 GetBorderLimit() const { return m_borderLimit; }
  const std::vector<krString>& GetObjects() const { return m_objects; }
  const krString& GetOutlineElement() const { return m_outlineElement; }
  u32 GetCarpetType() const { return m_carpetType; }
  u32 GetTreeSetCount() const { return static_cast<u32>(m_treeSets.size() / kTreeSetSize); }

 private:
  void SizeFilling(u32 width, u32 height);

  u8 m_flag = 1;
  std::vector<simSurfaceArea*> m_areas;  // not owned, each once
  const proPrototype* m_pPrototype = nullptr;
  kmArray2<u8> m_filling;
  std::vector<krString> m_objects;
  u32 m_width = kDefaultTileSize;
  u32 m_height = kDefaultTileSize;
  u32 m_divWidth = kDefaultDivisions;
  u32 m_divHeight = kDefaultDivisions;
  std::vector<krString> m_treeSets;  // three names a group
  secCarpetLayer* m_pCarpetLayer = nullptr;
  u32 m_carpetType = 0;
  u8 m_bRandom = 1;
  f32 m_borderLimit = kDefaultBorderLimit;
  krString m_outlineElement;
  u32 m_savedPrototype = 0;
};
