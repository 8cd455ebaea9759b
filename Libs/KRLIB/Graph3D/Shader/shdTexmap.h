// Texture maps of a standard material and the slots that hold them. A slot
// carries an amount and at most one map; a map is one of seven kinds, from a
// plain bitmap file to a list of maps, and the kinds nest (pair and mix maps
// hold slots, a composite map holds maps). Every record goes through one
// Serialize for both directions over a shdStdmatIO.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "Graph3D/Shader/shdUVXForm.h"

class krStreamIO;
class shdTexmap;

// The stream as material records use it: reads or writes by the stream's
// mode, checks every count and string length against what remains, limits
// the nesting of maps, and keeps the first fault (reported once on the file
// channel); after a fault nothing more is read or written.
class shdStdmatIO {
 public:
  // Maps nested deeper than this are refused.
  static constexpr u32 kMaxDepth = 8;

  shdStdmatIO(krStreamIO* stream, const char* what);
  shdStdmatIO(const shdStdmatIO&) = delete;
  shdStdmatIO& operator=(const shdStdmatIO&) = delete;

  bool IsReading() const { return m_reading; }
  bool IsOk() const { return m_ok; }
  // Reports "<what>: <text>" on the file channel the first time; false.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Bytes left to read (0 when writing).
  u64 Remaining() const;

  bool Bytes(void* data, u32 size);
  bool U32(u32& value) { return Bytes(&value, 4); }
  bool I32(i32& value) { return Bytes(&value, 4); }
  bool F32(f32& value) { return Bytes(&value, 4); }
  bool U8(u8& value) { return Bytes(&value, 1); }
  bool Color(D3DCOLORVALUE& value) { return Bytes(&value, 16); }
  // A u32 count (length + 1) and that many bytes ending with a zero; read
  // back up to the first zero.
  bool String(krString& text);
  // A u32 count and that many strings.
  bool StringList(std::vector<krString>& list);
  // A u32 count of records of at least minBytes each, checked against what
  // remains when reading.
  bool Count(u32& count, u32 minBytes, const char* what);

  // One level deeper into nested maps; false (with the report) past the
  // limit. Every successful Enter is matched by a Leave.
  bool Enter();
  void Leave() { --m_depth; }

 private:
  krStreamIO* m_pStream;
  const char* m_what;
  bool m_reading;
  bool m_ok = true;
  u32 m_depth = 0;
};

struct shdTexmapDeleter {
  void operator()(shdTexmap* map) const;
};
typedef std::unique_ptr<shdTexmap, shdTexmapDeleter> shdTexmapPtr;

enum : u32 {
  shdTEXMAP_BITMAP = 0,
  shdTEXMAP_PAIR = 1,
  shdTEXMAP_VERTEX_COLOR = 2,
  shdTEXMAP_RAMP = 3,
  shdTEXMAP_CUBE = 4,
  shdTEXMAP_COMPOSITE = 5,
  shdTEXMAP_MIX = 6,
  shdTEXMAP_KIND_COUNT = 7,
};

// A material slot: an amount and an owned map. Copies copy the map.
class shdStdmatSlot {
 public:
  shdStdmatSlot() = default;
  virtual ~shdStdmatSlot();
  shdStdmatSlot(const shdStdmatSlot& other);
  shdStdmatSlot& operator=(const shdStdmatSlot& other);
  shdStdmatSlot(shdStdmatSlot&&) noexcept = default;
  shdStdmatSlot& operator=(shdStdmatSlot&&) noexcept = default;

  // Version 100, amount, has-map byte, then the map's kind and record. A
  // slot that holds a map of the stored kind lets it read its record; else
  // the factory makes one. A has-map byte other than 0 or 1, an unknown kind
  // or a too deep nesting is refused.
  bool Serialize(shdStdmatIO& io);
  bool Serialize(krStreamIO* stream);

  bool IsEmpty() const { return !m_map; }
  bool IsPlain() const { return IsKind(shdTEXMAP_BITMAP); }
  bool IsPair() const { return IsKind(shdTEXMAP_PAIR); }
  bool IsRamp() const { return IsKind(shdTEXMAP_RAMP); }
  bool IsCube() const { return IsKind(shdTEXMAP_CUBE); }
  bool IsComposite() const { return IsKind(shdTEXMAP_COMPOSITE); }
  bool IsKind(u32 kind) const;
  // A vertex-colour map, or a pair one of whose slots holds one.
  bool UsesVertexColor() const;

  f32 GetAmount() const { return m_amount; }
  void SetAmount(f32 amount) { m_amount = amount; }
  shdTexmap* GetMap() const { return m_map.get(); }
  void SetMap(shdTexmapPtr map) { m_map = std::move(map); }

 private:
  f32 m_amount = 1.f;
  shdTexmapPtr m_map;
};

class shdTexmap {
 public:
  virtual ~shdTexmap() = default;
  // The map's record after its kind; true unless the stream refused it.
  virtual bool Serialize(shdStdmatIO& io) = 0;
  // A copy of the same kind, nested maps copied.
  virtual shdTexmapPtr Clone() const = 0;

  u32 GetKind() const { return m_kind; }
  const krString& GetName() const { return m_name; }
  void SetName(const char* name) { m_name = name; }

 protected:
  explicit shdTexmap(u32 kind) : m_kind(kind) {}
  shdTexmap(const shdTexmap&) = default;
  shdTexmap& operator=(const shdTexmap&) = default;
  // Name, then the kind; a stored kind other than the class's is refused.
  bool SerializeBase(shdStdmatIO& io);

 private:
  krString m_name;
  u32 m_kind;
};

// Kind 0: an image file with its mapping channel, its texture-coordinate
// transform and its animation frames.
class shdTexmapBitmap : public shdTexmap {
 public:
  shdTexmapBitmap() : shdTexmap(shdTEXMAP_BITMAP) {}
  bool Serialize(shdStdmatIO& io) override;
  shdTexmapPtr Clone() const override;

  // Frame 0 is the file name; frame n is "%s%03d.%s" of the name without its
  // extension, n and the extension.
  krString GetFrameName(u32 index) const;

  krString m_fileName;
  u32 m_reserved1 = 1;
  u32 m_reserved2 = 0;
  // 1 selects the first texture-coordinate set, 2 or more the second.
  u32 m_mappingChannel = 1;
  shdUVXForm m_transform;
  u32 m_frameCount = 1;
  u32 m_frameParameter = 0;
  u8 m_reservedFlag = 0;
  std::vector<krString> m_frameNames;

 protected:
  explicit shdTexmapBitmap(u32 kind) : shdTexmap(kind) {}
};

// Kind 1: two slots.
class shdTexmapPair : public shdTexmap {
 public:
  shdTexmapPair() : shdTexmap(shdTEXMAP_PAIR) {}
  bool Serialize(shdStdmatIO& io) override;
  shdTexmapPtr Clone() const override;
  // The n-th bitmap (ramp) map among the two slots, in slot order; null when
  // there is none.
  shdTexmapBitmap* GetPlainSubMap(u32 n) const;
  class shdTexmapRamp* GetRampSubMap(u32 n) const;

  shdStdmatSlot m_slots[2];
};

// Kind 2: the surface takes its colour from the vertex colours.
class shdTexmapVertexColor : public shdTexmap {
 public:
  shdTexmapVertexColor() : shdTexmap(shdTEXMAP_VERTEX_COLOR) {}
  bool Serialize(shdStdmatIO& io) override;
  shdTexmapPtr Clone() const override;
};

// Kind 3: an image whose pixels form a colour ramp.
class shdTexmapRamp : public shdTexmap {
 public:
  shdTexmapRamp() : shdTexmap(shdTEXMAP_RAMP) {}
  bool Serialize(shdStdmatIO& io) override;
  shdTexmapPtr Clone() const override;

  krString m_fileName;
};

// Kind 4: a bitmap record followed by the six face file names.
class shdTexmapCube : public shdTexmapBitmap {
 public:
  shdTexmapCube() : shdTexmapBitmap(shdTEXMAP_CUBE) {}
  bool Serialize(shdStdmatIO& io) override;
  shdTexmapPtr Clone() const override;
  // Six names, folder + face name i; a missing face gives the folder alone.
  void GetFaceNames(const krString& folder, std::vector<krString>& names) const;

  std::vector<krString> m_faceNames;
};

// Kind 5: an ordered list of owned maps.
class shdComposite : public shdTexmap {
 public:
  shdComposite() : shdTexmap(shdTEXMAP_COMPOSITE) {}
  bool Serialize(shdStdmatIO& io) override;
  shdTexmapPtr Clone() const override;

  u32 GetCount() const { return static_cast<u32>(m_maps.size()); }
  // The index-th map when it is a bitmap map, else null (also past the end).
  shdTexmapBitmap* GetPlainSubMap(u32 index) const;

  std::vector<shdTexmapPtr> m_maps;
};

// Kind 6: a value, two colours and three optional slots.
class shdTexmapMix : public shdTexmap {
 public:
  shdTexmapMix() : shdTexmap(shdTEXMAP_MIX) {}
  bool Serialize(shdStdmatIO& io) override;
  shdTexmapPtr Clone() const override;

  u32 m_value = 0;
  D3DCOLORVALUE m_colors[2] = {{0.f, 0.f, 0.f, 1.f}, {1.f, 1.f, 1.f, 1.f}};
  u8 m_present[3] = {0, 0, 0};
  shdStdmatSlot m_slots[3];
};

// The only place that maps kind numbers to map classes.
class shdTexmapUtil {
 public:
  // A new map of the kind with its defaults; null outside 0 to 6.
  static shdTexmapPtr Create(u32 kind);
};
