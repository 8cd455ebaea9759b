// A standard material, one per ".stdmat" file: name, colours, specular level
// and glossiness, self-illumination, a transparency mode, seven texture-map
// slots and a free user text. Renderers only read it; it also turns itself
// into a pass's Direct3D material and render states.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "Graph3D/Shader/shdTexmap.h"

class krStreamIO;
class shdPass;

// Slot roles.
enum : u32 {
  shdSLOT_DIFFUSE = 0,
  shdSLOT_OPACITY = 1,
  shdSLOT_BUMP = 2,
  shdSLOT_REFLECTION = 3,
  shdSLOT_SELF_ILLUM = 4,
  shdSLOT_SPECULAR = 5,
  shdSLOT_COUNT = 7,
};

// A colour component clamped to 0..1 (NaN gives 0), times 255.99, truncated.
u8 shdQuantize(f32 component);
// Each component quantised and brought back as byte / 255.
D3DCOLORVALUE shdQuantizeColor(const D3DCOLORVALUE& color);

class shdStdmat {
 public:
  static constexpr u32 kVersion = 103;

  shdStdmat() = default;
  virtual ~shdStdmat() = default;
  shdStdmat(const shdStdmat&) = default;
  shdStdmat& operator=(const shdStdmat&) = default;
  shdStdmat(shdStdmat&&) = default;
  shdStdmat& operator=(shdStdmat&&) = default;

  // Writes version 103 and every field, or reads any version, each version
  // gate taken as "at least". A stream with nothing to read leaves the
  // material as it is. A record that breaks off or holds a bad map kind,
  // count, string length or nesting is reported on the file channel and
  // leaves the material unchanged; the answer is false then.
  bool Serialize(krStreamIO* stream);
  // Reads the file; a file that does not open leaves the defaults.
  bool Load(const char* path);

  bool HasMap(u32 slot) const { return !m_slots[slot].IsEmpty(); }
  shdTexmapBitmap* GetPlainMap(u32 slot) const;
  // The bitmap map's file name, empty without one.
  krString GetPlainMapName(u32 slot) const;
  shdTexmapPair* GetPairMap(u32 slot) const;
  shdTexmapRamp* GetRampMap(u32 slot) const;
  shdTexmapCube* GetCubeMap(u32 slot) const;
  shdComposite* GetCompositeMap(u32 slot) const;
  u32 GetCompositeCount(u32 slot) const;
  // The file name of the index-th sub-map when it is a bitmap map, else empty.
  krString GetCompositeSubMapName(u32 slot, u32 index) const;

  bool IsSelfIllumColor() const { return m_selfIllumUsesColor != 0; }
  bool HasSelfIllumAmount() const { return m_selfIllumAmount > 0.f && !IsSelfIllumColor(); }
  // The colour when the flag is set, else the amount in all four components.
  D3DCOLORVALUE GetSelfIllumColor() const;

  // The pass's Direct3D material, cull mode, blending and depth by the
  // transparency mode and the opacity slot, and the vertex-colour sources.
  void ApplyToPass(shdPass& pass) const;

  krString m_name;
  D3DCOLORVALUE m_ambient = {0.f, 0.f, 0.f, 1.f};
  D3DCOLORVALUE m_diffuse = {1.f, 1.f, 1.f, 1.f};
  D3DCOLORVALUE m_specular = {1.f, 1.f, 1.f, 1.f};
  f32 m_specularLevel = 50.f;
  f32 m_glossiness = 1.f;
  D3DCOLORVALUE m_selfIllumColor = {0.f, 0.f, 0.f, 0.f};
  f32 m_selfIllumAmount = 0.f;
  shdStdmatSlot m_slots[shdSLOT_COUNT];
  u32 m_transparency = 0;
  f32 m_reservedValue = 1.f;
  u8 m_reservedFlag = 0;
  u8 m_selfIllumUsesColor = 0;
  krString m_userText;

 private:
  bool Transfer(shdStdmatIO& io);
};
