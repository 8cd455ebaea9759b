/*
 * Reads and writes the nested texture maps of a material, using one Serialize per class for both
 * directions. A slot handles its amount and a flag, then SerializeKindAndMap handles the kind and
 * passes control to the map's own record. Pair and mix maps call back into slots, and a composite
 * calls SerializeKindAndMap for its entries, so recursion walks the whole tree. One shdStdmatIO is
 * shared down that recursion and carries the direction, the nesting depth and the first fault. The
 * order of the calls is the file layout, so moving a field breaks existing files.
 */
#include "Graph3D/Shader/shdTexmap.h"

#include <cstdarg>
#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"

namespace {

constexpr u32 kRecordVersion = 100;
// Raise this when the bitmap record gains a field, and gate the new field on the new number in
// shdTexmapBitmap::Serialize, so that shorter old records still read correctly.
constexpr u32 kBitmapVersion = 104;

// The record version: written as the current one, read back as stored.
bool Version(shdStdmatIO& io, u32& version, u32 current) {
  version = current;
  return io.U32(version);
}

}  // namespace

// ---------------------------------------------------------------- stream

shdStdmatIO::shdStdmatIO(krStreamIO* stream, const char* what)
    : m_pStream(stream), m_what(what), m_reading(stream->GetSerializeMode() == krSERIALIZE_LOAD) {}

// Only the first fault is logged, because later ones are usually its consequences. It returns
// false so that callers can write "return Fail(...)". Text beyond 255 characters is cut off by
// vsnprintf.
bool shdStdmatIO::Fail(const char* format, ...) {
  if (m_ok) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    KR_LOG(krLOG_FILE, "%s: %s", m_what, text);
  }
  m_ok = false;
  return false;
}

u64 shdStdmatIO::Remaining() const {
  if (!m_reading) return 0;
  const u64 size = m_pStream->GetSize();
  const u64 position = m_pStream->Tell();
  // A position at or past the end gives 0; the plain unsigned subtraction would wrap to a huge
  // value and defeat the length checks.
  return position < size ? size - position : 0;
}

// Every typed read and write ends here, so this one test of m_ok stops all further traffic after a
// fault. The data moves as one element of the given size, hence the comparison with 1.
bool shdStdmatIO::Bytes(void* data, u32 size) {
  if (!m_ok) return false;
  if (m_pStream->Serialize(data, size, 1) != 1)
    return Fail(m_reading ? "the file ends inside a record" : "the stream refused %u bytes", size);
  return true;
}

bool shdStdmatIO::String(krString& text) {
  if (!m_ok) return false;
  if (!m_reading) {
    // The terminating zero is counted and stored: "ab" gives a count of 3 and takes 7 bytes in
    // all, and an empty string gives a count of 1.
    u32 count = text.GetLength() + 1;
    return U32(count) && Bytes(const_cast<char*>(text.GetText()), count);
  }
  u32 count = 0;
  if (!U32(count)) return false;
  // Checked before the buffer is allocated, so a damaged length cannot request gigabytes.
  if (count > Remaining()) return Fail("a string of %u bytes is longer than the rest of the file", count);
  // The extra zero byte ends the text even when the stored bytes contain no terminator, and makes
  // a count of 0 an empty string. Widening before the addition keeps the largest u32 from wrapping
  // to 0.
  std::vector<char> bytes(static_cast<size_t>(count) + 1, '\0');
  if (count > 0 && !Bytes(bytes.data(), count)) return false;
  text = bytes.data();
  return true;
}

bool shdStdmatIO::StringList(std::vector<krString>& list) {
  u32 count = static_cast<u32>(list.size());
  // The minimum is 4 bytes because even an empty string carries its u32 count. With 40 bytes left,
  // a count of 11 is refused before the list is resized.
  if (!Count(count, 4, "strings")) return false;
  if (m_reading) list.resize(count);
  for (krString& text : list)
    if (!String(text)) return false;
  return true;
}

bool shdStdmatIO::Count(u32& count, u32 minBytes, const char* what) {
  if (!U32(count)) return false;
  // The product is taken in 64 bits; in 32 bits a count of 0x40000000 times 4 would wrap to 0 and
  // pass.
  if (m_reading && static_cast<u64>(count) * minBytes > Remaining())
    return Fail("%u %s do not fit in the rest of the file", count, what);
  return true;
}

bool shdStdmatIO::Enter() {
  if (!m_ok) return false;
  // The depth starts at 0, so eight nested maps are accepted and the ninth is refused. This bounds
  // the recursion when the nesting comes from a file.
  if (m_depth >= kMaxDepth) return Fail("texture maps nested deeper than %u levels", kMaxDepth);
  ++m_depth;
  return true;
}

// Defined here because shdTexmap is still an incomplete type where the header declares the
// deleter. KR_DELETE pairs with the KR_NEW used by Create and the Clone methods.
void shdTexmapDeleter::operator()(shdTexmap* map) const { KR_DELETE(map); }

// ---------------------------------------------------------------- slot

shdStdmatSlot::~shdStdmatSlot() = default;

shdStdmatSlot::shdStdmatSlot(const shdStdmatSlot& other)
    : m_amount(other.m_amount), m_map(other.m_map ? other.m_map->Clone() : shdTexmapPtr()) {}

shdStdmatSlot& shdStdmatSlot::operator=(const shdStdmatSlot& other) {
  if (this != &other) {
    m_amount = other.m_amount;
    // The clone is finished before the old map is destroyed, so the source may even be a slot
    // nested inside this slot's own map.
    m_map = other.m_map ? other.m_map->Clone() : shdTexmapPtr();
  }
  return *this;
}

bool shdStdmatSlot::IsKind(u32 kind) const { return m_map && m_map->GetKind() == kind; }

// Looks one level down only: a pair inside a pair is not searched.
bool shdStdmatSlot::UsesVertexColor() const {
  if (IsKind(shdTEXMAP_VERTEX_COLOR)) return true;
  if (!IsPair()) return false;
  const auto* pair = static_cast<const shdTexmapPair*>(m_map.get());
  return pair->m_slots[0].IsKind(shdTEXMAP_VERTEX_COLOR) || pair->m_slots[1].IsKind(shdTEXMAP_VERTEX_COLOR);
}

// Entry point for a top-level slot. Nested slots must use the other overload, since a new
// shdStdmatIO would restart the depth and forget an earlier fault.
bool shdStdmatSlot::Serialize(krStreamIO* stream) {
  shdStdmatIO io(stream, "shdStdmatSlot");
  return Serialize(io);
}

// Reads or writes a map record preceded by its kind, making the map from the
// stored kind when the holder has none of that kind.
static bool SerializeKindAndMap(shdStdmatIO& io, shdTexmapPtr& map) {
  if (!io.IsReading() && !map) return io.Fail("an empty map cannot be written");
  // The -1 is a placeholder for reading into an empty holder; the check above keeps it from being
  // written.
  i32 kind = map ? static_cast<i32>(map->GetKind()) : -1;
  if (!io.I32(kind)) return false;
  // A held map of the right kind is kept and overwritten in place. A negative stored kind becomes
  // a large u32, for which Create returns null, and so it is refused.
  if (io.IsReading() && (!map || map->GetKind() != static_cast<u32>(kind))) {
    map = shdTexmapUtil::Create(static_cast<u32>(kind));
    if (!map) return io.Fail("unknown texture map kind %d", kind);
  }
  if (!io.Enter()) return false;
  const bool ok = map->Serialize(io) && io.IsOk();
  io.Leave();
  return ok;
}

bool shdStdmatSlot::Serialize(shdStdmatIO& io) {
  u32 version = 0;
  if (!Version(io, version, kRecordVersion) || !io.F32(m_amount)) return false;
  u8 hasMap = m_map ? 1 : 0;
  if (!io.U8(hasMap)) return false;
  if (hasMap > 1) return io.Fail("a slot's map flag is %u", hasMap);
  if (hasMap == 0) {
    // When reading, this drops a map the slot held before; when writing, the map is already null.
    m_map.reset();
    return true;
  }
  return SerializeKindAndMap(io, m_map);
}

// ---------------------------------------------------------------- maps

bool shdTexmap::SerializeBase(shdStdmatIO& io) {
  // A local copy takes the stored kind, so a mismatch is detected without changing the kind the
  // object was constructed with.
  u32 kind = m_kind;
  if (!io.String(m_name) || !io.U32(kind)) return false;
  if (kind != m_kind) return io.Fail("a map of kind %u stores the kind %u", m_kind, kind);
  return true;
}

bool shdTexmapBitmap::Serialize(shdStdmatIO& io) {
  u32 version = 0;
  if (!SerializeBase(io) || !Version(io, version, kBitmapVersion)) return false;
  u32 transformVersion = 0;
  if (!io.String(m_fileName) || !io.U32(m_reserved1) || !io.U32(m_reserved2) || !io.U32(m_mappingChannel) ||
      !Version(io, transformVersion, kRecordVersion) || !io.U32(m_transform.m_value) ||
      !io.F32(m_transform.m_uOffset) || !io.F32(m_transform.m_vOffset) || !io.F32(m_transform.m_uScale) ||
      !io.F32(m_transform.m_vScale) || !io.F32(m_transform.m_rotation))
    return false;
  // Writing uses version 104 and so passes all three gates. A version 100 record stops after the
  // transform, and the fields behind the gates keep the values they had.
  if (version >= 101 && (!io.U32(m_frameCount) || !io.U32(m_frameParameter))) return false;
  if (version >= 103 && !io.U8(m_reservedFlag)) return false;
  if (version >= 104 && !io.StringList(m_frameNames)) return false;
  if (io.IsReading() && version < 102) m_reserved1 = 0;
  return true;
}

shdTexmapPtr shdTexmapBitmap::Clone() const { return shdTexmapPtr(KR_NEW(krMEMCAT_GRAPH, shdTexmapBitmap, *this)); }

// Example: "tex/wall.tga" with index 7 has its dot at position 8, so the stem is "tex/wall" and
// the result "tex/wall007.tga". In "a.b/wall" the backward scan stops at the slash, so the
// folder's dot is not taken for an extension. The padding is a minimum: index 1234 keeps all four
// digits.
krString shdTexmapBitmap::GetFrameName(u32 index) const {
  if (index == 0) return m_fileName;
  const char* text = m_fileName.GetText();
  const u32 length = m_fileName.GetLength();
  // The extension is the text after the last dot that follows the last
  // folder separator.
  u32 dot = length;
  for (u32 i = length; i > 0; --i) {
    const char c = text[i - 1];
    if (c == '/' || c == '\\') break;
    if (c == '.') {
      dot = i - 1;
      break;
    }
  }
  krString stem;
  stem.AssignRange(m_fileName, 0, dot);
  krString name;
  name.Sprintf("%s%03u.%s", stem.GetText(), index, dot < length ? text + dot + 1 : "");
  return name;
}

bool shdTexmapPair::Serialize(shdStdmatIO& io) {
  return SerializeBase(io) && m_slots[0].Serialize(io) && m_slots[1].Serialize(io);
}

shdTexmapPtr shdTexmapPair::Clone() const { return shdTexmapPtr(KR_NEW(krMEMCAT_GRAPH, shdTexmapPair, *this)); }

shdTexmapBitmap* shdTexmapPair::GetPlainSubMap(u32 n) const {
  // The && makes n count down only on a matching slot. With a ramp in slot 0 and a bitmap in slot
  // 1, n = 0 returns the map in slot 1.
  for (const shdStdmatSlot& slot : m_slots)
    if (slot.IsPlain() && n-- == 0) return static_cast<shdTexmapBitmap*>(slot.GetMap());
  return nullptr;
}

shdTexmapRamp* shdTexmapPair::GetRampSubMap(u32 n) const {
  for (const shdStdmatSlot& slot : m_slots)
    if (slot.IsRamp() && n-- == 0) return static_cast<shdTexmapRamp*>(slot.GetMap());
  return nullptr;
}

bool shdTexmapVertexColor::Serialize(shdStdmatIO& io) { return SerializeBase(io); }

shdTexmapPtr shdTexmapVertexColor::Clone() const {
  return shdTexmapPtr(KR_NEW(krMEMCAT_GRAPH, shdTexmapVertexColor, *this));
}

bool shdTexmapRamp::Serialize(shdStdmatIO& io) {
  u32 version = 0;
  return Version(io, version, kRecordVersion) && io.String(m_fileName);
}

shdTexmapPtr shdTexmapRamp::Clone() const { return shdTexmapPtr(KR_NEW(krMEMCAT_GRAPH, shdTexmapRamp, *this)); }

bool shdTexmapCube::Serialize(shdStdmatIO& io) {
  u32 version = 0;
  // The bitmap part checks the stored kind against m_kind, which is the cube's here, so a plain
  // bitmap record is refused. The cube's own version and face names follow.
  return shdTexmapBitmap::Serialize(io) && Version(io, version, kRecordVersion) && io.StringList(m_faceNames);
}

shdTexmapPtr shdTexmapCube::Clone() const { return shdTexmapPtr(KR_NEW(krMEMCAT_GRAPH, shdTexmapCube, *this)); }

void shdTexmapCube::GetFaceNames(const krString& folder, std::vector<krString>& names) const {
  // Starting with six copies of the folder guarantees six entries however many face names were
  // stored. No separator is added, so the folder must bring its own.
  names.assign(6, folder);
  for (u32 i = 0; i < 6 && i < m_faceNames.size(); ++i) names[i].Append(m_faceNames[i]);
}

bool shdComposite::Serialize(shdStdmatIO& io) {
  u32 version = 0;
  u32 count = GetCount();
  if (!Version(io, version, kRecordVersion) || !io.Count(count, 4, "composite maps")) return false;
  if (io.IsReading()) m_maps.resize(count);
  for (shdTexmapPtr& map : m_maps)
    if (!SerializeKindAndMap(io, map)) return false;
  return true;
}

// The list holds unique pointers and cannot be copied by a copy constructor as the other kinds
// are, so each entry is cloned. Null entries stay null and keep their index.
shdTexmapPtr shdComposite::Clone() const {
  shdTexmapPtr copy = shdTexmapUtil::Create(shdTEXMAP_COMPOSITE);
  auto* composite = static_cast<shdComposite*>(copy.get());
  composite->SetName(GetName().GetText());
  for (const shdTexmapPtr& map : m_maps) composite->m_maps.push_back(map ? map->Clone() : shdTexmapPtr());
  return copy;
}

shdTexmapBitmap* shdComposite::GetPlainSubMap(u32 index) const {
  if (index >= m_maps.size() || !m_maps[index] || m_maps[index]->GetKind() != shdTEXMAP_BITMAP) return nullptr;
  return static_cast<shdTexmapBitmap*>(m_maps[index].get());
}

bool shdTexmapMix::Serialize(shdStdmatIO& io) {
  u32 version = 0;
  if (!Version(io, version, kRecordVersion) || !io.U32(m_value) || !io.Color(m_colors[0]) || !io.Color(m_colors[1]))
    return false;
  for (u32 i = 0; i < 3; ++i) {
    if (!io.U8(m_present[i])) return false;
    // The flag decides whether slot data follows, in both directions. A slot with flag 0 takes no
    // bytes and is left as it was.
    if (m_present[i] != 0 && !m_slots[i].Serialize(io)) return false;
  }
  return true;
}

shdTexmapPtr shdTexmapMix::Clone() const { return shdTexmapPtr(KR_NEW(krMEMCAT_GRAPH, shdTexmapMix, *this)); }

// A new kind needs a case here, or SerializeKindAndMap will refuse its records when reading.
shdTexmapPtr shdTexmapUtil::Create(u32 kind) {
  switch (kind) {
    case shdTEXMAP_BITMAP:
      return shdTexmapPtr(KR_NEW(krMEMCAT_GRAPH, shdTexmapBitmap));
    case shdTEXMAP_PAIR:
      return shdTexmapPtr(KR_NEW(krMEMCAT_GRAPH, shdTexmapPair));
    case shdTEXMAP_VERTEX_COLOR:
      return shdTexmapPtr(KR_NEW(krMEMCAT_GRAPH, shdTexmapVertexColor));
    case shdTEXMAP_RAMP:
      return shdTexmapPtr(KR_NEW(krMEMCAT_GRAPH, shdTexmapRamp));
    case shdTEXMAP_CUBE:
      return shdTexmapPtr(KR_NEW(krMEMCAT_GRAPH, shdTexmapCube));
    case shdTEXMAP_COMPOSITE:
      return shdTexmapPtr(KR_NEW(krMEMCAT_GRAPH, shdComposite));
    case shdTEXMAP_MIX:
      return shdTexmapPtr(KR_NEW(krMEMCAT_GRAPH, shdTexmapMix));
    default:
      return shdTexmapPtr();
  }
}
