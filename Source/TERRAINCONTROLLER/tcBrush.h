// The terrain brushes: a footprint that follows the mouse (a square of the
// brush's size, axis-aligned or turned along the stroke, with its inscribed
// disc) and what one paint step does inside it: shape the height map with a
// profile or an image, paint soils, texture variants or passages, plant or
// clear trees.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt2.h"

class krINI;
class tcBrush;
class tcBrushModule;

enum tcBrushKind : i32 {
  tcBRUSH_HEIGHT = 0,
  tcBRUSH_SOIL = 1,
  tcBRUSH_TREE = 2,
  tcBRUSH_TOOL = 3,
  tcBRUSH_TEXTURE = 4,
  tcBRUSH_CLEAR_FOREST = 5,
  tcBRUSH_PASSAGE = 6,
};

// Brush types: their index ranges in the module's table.
enum : u32 {
  tcBRUSH_FIRST_SOIL = 21,
  tcBRUSH_FIRST_TREE = 27,
  tcBRUSH_FIRST_TOOL = 51,
  tcBRUSH_TEXTURE_TYPE = 55,
  tcBRUSH_CLEAR_FOREST_TYPE = 56,
  tcBRUSH_FIRST_PASSAGE = 57,
  tcBRUSH_COUNT = 59,
};

// The name of a brush type (its INI section), null for any other index.
const char* tcBrushTypeName(u32 type);

// One step of a height profile: the sample's new height.
struct tcProfileArgs {
  f32 x, y;  // the sample's world position
  f32 u, v;  // its footprint coordinates
  f32 rate;  // frame time in seconds x speed
  u16 h;     // its height
  i32 i, j;  // its column and row
};
typedef u16 (*tcHeightProfile)(const tcProfileArgs& a, const tcBrush& brush);

class tcBrush {
 public:
  tcBrush(tcBrushModule* module, i32 kind) : m_pModule(module), m_kind(kind) {}
  virtual ~tcBrush() = default;
  tcBrush(const tcBrush&) = delete;
  tcBrush& operator=(const tcBrush&) = delete;

  virtual void Init(u32 type, krINI& ini);
  virtual void Clear() {}
  virtual void UpdateFootprint(const kmPnt2<f32>& position, const kmPnt2<f32>& previous, f32 sizeOverride);
  virtual void Apply() {}
  virtual void Click() {}
  virtual void ResetFootprint() { UpdateFootprint(kmPnt2<f32>(0.f, 0.f), kmPnt2<f32>(0.f, 0.f), 0.f); }
  // ARGB.
  virtual u32 GetOutlineColour(bool shift) const { return (void)shift, 0xFF00C800u; }
  virtual bool ShowIndicator(bool shift) const { return (void)shift, true; }
  virtual void SetSizeScale(f32 scale) { m_sizeScale = scale; }

  // Footprint coordinates of a world point.
  void FootprintUV(f32 x, f32 y, f32& u, f32& v) const;
  static bool InSquare(f32 u, f32 v) { return u >= 0.f && u <= 1.f && v >= 0.f && v <= 1.f; }
  static bool InDisc(f32 u, f32 v) {
    return InSquare(u, v) && (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) <= 0.25f;
  }
  // Calls f(i, j, x, y, u, v) for every sample of the cell rectangle, columns
  // outer.
  template <class F>
  void ForEachSample(F&& f) const;

  i32 GetKind() const { return m_kind; }
  u32 GetType() const { return m_type; }
  const krString& GetName() const { return m_name; }
  f32 GetSize() const { return m_size; }
  f32 GetSizeScale() const { return m_sizeScale; }
  f32 GetBaseSize() const { return m_baseSize; }
  f32 GetPhase() const { return m_phase; }
  const kmPnt2<f32>& GetOrigin() const { return m_origin; }
  const kmPnt2<f32>& GetAxisU() const { return m_axisU; }
  const kmPnt2<f32>& GetAxisV() const { return m_axisV; }
  const i32* GetCellMin() const { return m_cellMin; }
  const i32* GetCellMax() const { return m_cellMax; }
  tcBrushModule* GetModule() const { return m_pModule; }

 protected:
  tcBrushModule* m_pModule;
  i32 m_kind;
  u32 m_type = 0;
  krString m_name;
  f32 m_phase = 0.f;
  f32 m_baseSize = 0.f;
  f32 m_sizeScale = 1.f;
  f32 m_size = 0.f;
  i32 m_axisAligned = 1;
  kmPnt2<f32> m_origin{0.f, 0.f};
  kmPnt2<f32> m_axisU{0.f, 0.f};
  kmPnt2<f32> m_axisV{0.f, 0.f};
  i32 m_cellMin[2] = {0, 0};
  i32 m_cellMax[2] = {0, 0};
};

// The brush image: column-major lookups of 16-bit values, row by row.
struct tcBrushImage {
  u32 width = 0;
  u32 height = 0;
  std::vector<u16> values;
  u16 At(u32 col, u32 row) const { return values[static_cast<std::size_t>(row) * width + col]; }
};

class tcHeightBrush : public tcBrush {
 public:
  // The largest brush image side: a bigger image is refused.
  static constexpr u32 kMaxImageSide = 4096;

  explicit tcHeightBrush(tcBrushModule* module) : tcBrush(module, tcBRUSH_HEIGHT) {}
  void Init(u32 type, krINI& ini) override;
  void Clear() override { m_image.reset(); }
  void Apply() override;

  // The profile of a brush type (dome when the table has none).
  static tcHeightProfile ProfileOf(u32 type);
  tcHeightProfile GetProfile() const { return m_profile; }
  f32 GetSpeed() const { return m_speed; }
  const tcBrushImage* GetImage() const { return m_image.get(); }
  bool IsImageAbsolute() const { return m_imageAbsolute != 0; }
  f32 GetImageAbsoluteSize() const { return m_imageAbsoluteSize; }
  // The image from a file; false (logged, no image kept) when it cannot be
  // read or is too large.
  bool LoadImage(const char* path);

 private:
  f32 m_speed = 1.f;
  std::unique_ptr<tcBrushImage> m_image;
  i32 m_imageAbsolute = 0;
  i32 m_imageZOffset = 0;
  i32 m_imageZScale = 1;
  f32 m_imageAbsoluteSize = 10000.f;
  tcHeightProfile m_profile = nullptr;
};

class tcSoilBrush : public tcBrush {
 public:
  explicit tcSoilBrush(tcBrushModule* module) : tcBrush(module, tcBRUSH_SOIL) {}
  void Init(u32 type, krINI& ini) override;
  void Apply() override;
  i32 GetCode() const { return m_code; }

 private:
  i32 m_code = 0;
};

// What the tree brushes ask of the forests and of the prototypes they plant,
// both kept by the entity layer above the terrain: it fills the table when
// its controller starts and empties it when it leaves. Prototypes stay
// opaque here. Without the table the tree lists stay empty, so the brushes
// plant nothing and show no preview.
struct tcForestServices {
  // The prototype of a name, null when none has it.
  const void* (*findPrototype)(const char* name) = nullptr;
  // Its footprint size ("GabaritWidth").
  f32 (*footprintSize)(const void* prototype) = nullptr;
  // Whether it floats on the water.
  bool (*floats)(const void* prototype) = nullptr;
  // The ground kinds it may not stand on; null for none.
  const std::vector<i32>* (*excludedGrounds)(const void* prototype) = nullptr;
  // False when a tree of the forests in the square point +- radius stands
  // closer than radius plus half its own footprint size.
  bool (*hasRoomFor)(f32 x, f32 y, f32 radius) = nullptr;
  // Whether a building, a field, a wall or a road stands on the square
  // point +- radius: no tree is planted there.
  bool (*builtOn)(f32 x, f32 y, f32 radius) = nullptr;
  // One tree of the prototype standing at the point, turned about z, added
  // to the forest of its cell (made when missing); false when none was.
  bool (*plant)(const void* prototype, f32 x, f32 y, f32 z, f32 angle) = nullptr;
  // Removes every tree standing within the radius of the point (x, y) and
  // tells where each one stood.
  void (*clear)(f32 x, f32 y, f32 radius, const std::function<void(f32 x, f32 y)>& removed) = nullptr;
  // Removes the whole forests of every forest cell over the samples
  // (i0, j0) .. (i1, j1): the ground under them is being reshaped.
  void (*removeForests)(u32 i0, u32 j0, u32 i1, u32 j1) = nullptr;
  // The preview of a kind: a new entity of the prototype standing at the
  // point becomes the entity being placed (the one before goes); a null
  // prototype leaves nothing placed.
  void (*preview)(const void* prototype, f32 x, f32 y, f32 z) = nullptr;
  // The entity being placed moved to the point.
  void (*movePreview)(f32 x, f32 y, f32 z) = nullptr;
};

class tcTreeBrush : public tcBrush {
 public:
  static constexpr u32 kMaxAttempts = 50;

  explicit tcTreeBrush(tcBrushModule* module) : tcBrush(module, tcBRUSH_TREE) {}
  void Init(u32 type, krINI& ini) override;
  void Clear() override { m_prototypes.clear(); }
  void Apply() override;
  void Click() override;
  u32 GetOutlineColour(bool shift) const override { return shift ? 0x960000C8u : tcBrush::GetOutlineColour(false); }
  bool ShowIndicator(bool shift) const override { return !shift; }
  // The list under "Tree0", "Tree1", ... of the brush's section, up to the
  // first missing key; names that no prototype has are left out.
  void LoadTreeList(krINI& ini);
  void NextPrototype(bool forward);
  f32 GetSpeed() const { return m_speed; }
  u32 GetPrototypeCount() const { return static_cast<u32>(m_prototypes.size()); }
  // The current prototype, null with an empty list.
  const void* GetCurrentPrototype() const {
    return m_prototypes.empty() ? nullptr : m_prototypes[m_current % m_prototypes.size()];
  }

 private:
  // The point clamped to the map; false without a terrain.
  bool ClampToMap(f32& x, f32& y) const;
  bool UnderWater(const void* prototype, f32 x, f32 y) const;
  bool PlantAt(const void* prototype, f32 x, f32 y) const;

  std::vector<const void*> m_prototypes;
  f32 m_speed = 1.f;
  u32 m_current = 0;
};

class tcToolBrush : public tcBrush {
 public:
  explicit tcToolBrush(tcBrushModule* module) : tcBrush(module, tcBRUSH_TOOL) {}
  void Init(u32 type, krINI& ini) override;
  void Clear() override { m_pHeight = nullptr, m_pSoil = nullptr; }
  void UpdateFootprint(const kmPnt2<f32>& position, const kmPnt2<f32>& previous, f32 sizeOverride) override;
  void Apply() override;
  void SetSizeScale(f32 scale) override;
  tcBrush* GetHeightBrush() const { return m_pHeight; }
  tcBrush* GetSoilBrush() const { return m_pSoil; }

 private:
  tcBrush* m_pHeight = nullptr;
  tcBrush* m_pSoil = nullptr;
};

class tcTextureBrush : public tcBrush {
 public:
  explicit tcTextureBrush(tcBrushModule* module) : tcBrush(module, tcBRUSH_TEXTURE) {}
  void Apply() override;
  void SetTarget(i32 code, i32 pair, i32 bit, bool randomBit) {
    m_code = code, m_pair = pair, m_bit = bit, m_randomBit = randomBit;
  }
  // The soil type, texture set, variant and shuffle it paints.
  i32 GetCode() const { return m_code; }
  i32 GetPair() const { return m_pair; }
  i32 GetBit() const { return m_bit; }
  bool IsRandomBit() const { return m_randomBit; }

 private:
  i32 m_code = 0;
  i32 m_pair = 0;
  i32 m_bit = 0;
  bool m_randomBit = false;
};

class tcClearForestBrush : public tcBrush {
 public:
  explicit tcClearForestBrush(tcBrushModule* module) : tcBrush(module, tcBRUSH_CLEAR_FOREST) {}
  void Apply() override;
  u32 GetOutlineColour(bool) const override { return 0xFFB4B400u; }
  bool ShowIndicator(bool) const override { return false; }
};

class tcPassageBrush : public tcBrush {
 public:
  explicit tcPassageBrush(tcBrushModule* module) : tcBrush(module, tcBRUSH_PASSAGE) {}
  void Init(u32 type, krINI& ini) override;
  void Apply() override;

 private:
  i32 m_code = 0;
};
