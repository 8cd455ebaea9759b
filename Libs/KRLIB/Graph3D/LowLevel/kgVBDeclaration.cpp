/*
 * Builds a Direct3D 9 vertex declaration element by element, stores and reads it as a "decl"
 * chunk, and creates the device object when it is first asked for. The element list ends with the
 * D3DDECL_END marker at all times, which lets its data go straight to Direct3D. The strides grow
 * with the elements and supply the offset of the next one in each stream. Loaded data is checked
 * in local copies before it replaces the members.
 */
#include "Graph3D/LowLevel/kgVBDeclaration.h"

#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "D3D9/plD3D9VertexElement.h"
#include "D3DX9/plD3DX9Mesh.h"
#include "Graph3D/LowLevel/kgEngineDx.h"

static_assert(sizeof(D3DVERTEXELEMENT9) == 8, "the chunk stores 8-byte element records");

namespace {

constexpr u32 kVersion = 100;
constexpr D3DVERTEXELEMENT9 kEnd = D3DDECL_END();

bool IsEnd(const D3DVERTEXELEMENT9& e) { return e.Stream == 0xFF && e.Type == D3DDECLTYPE_UNUSED; }

bool Refuse(const char* why) {
  KR_LOG(krLOG_FAILED, "Vertex declaration chunk refused: %s", why);
  return false;
}

// What makes an element list unfit for the strides it comes with; null when it fits.
const char* ElementFault(const std::vector<D3DVERTEXELEMENT9>& elements, const std::array<i32, 8>& strides) {
  // The list must not be empty, or size() - 1 and back() would have no meaning; Serialize refuses
  // a count of 0 first. An end marker before the last place is caught as a stream out of range.
  for (size_t i = 0; i + 1 < elements.size(); ++i) {
    const D3DVERTEXELEMENT9& e = elements[i];
    if (e.Stream >= kgVBDeclaration::kStreamCount) return "an element on a stream out of range";
    if (e.Type >= D3DDECLTYPE_UNUSED || e.Method > D3DDECLMETHOD_LOOKUPPRESAMPLED || e.Usage > D3DDECLUSAGE_SAMPLE)
      return "an element of unknown type, method or usage";
    // The stream and type checks come first because both values are used here for a look-up. A
    // FLOAT3 (12 bytes) at offset 12 needs a stride of at least 24.
    if (static_cast<i64>(e.Offset) + kgDeclTypeSize(e.Type) > strides[e.Stream])
      return "an element past the stride of its stream";
  }
  return IsEnd(elements.back()) ? nullptr : "an element list without its end element";
}

}  // namespace

u32 kgDeclTypeSize(u32 type) { return plD3D9VertexElement::Bytes(type); }

kgVBDeclaration::kgVBDeclaration() : m_elements{kEnd} {}

// The device object is not shared with the copy, which creates its own on demand, so neither
// releases the other's.
kgVBDeclaration::kgVBDeclaration(const kgVBDeclaration& other)
    : m_strides(other.m_strides), m_elements(other.m_elements) {}

kgVBDeclaration::~kgVBDeclaration() { ReleaseDevice(); }

kgVBDeclaration& kgVBDeclaration::operator=(const kgVBDeclaration& other) {
  m_strides = other.m_strides;
  m_elements = other.m_elements;
  return *this;
}

void kgVBDeclaration::ReleaseDevice() {
  if (m_pDeclaration) m_pDeclaration->Release();
  m_pDeclaration = nullptr;
}

// Returns the number of elements including the end marker. An element that differs only in its
// stream counts as already present, and the list stays as it is.
u32 kgVBDeclaration::AddElement(u32 stream, u32 type, u32 method, u32 usage, u32 usageIndex) {
  for (const D3DVERTEXELEMENT9& e : m_elements) {
    if (e.Stream != 0xFF && e.Type == type && e.Method == method && e.Usage == usage && e.UsageIndex == usageIndex)
      return static_cast<u32>(m_elements.size());
  }
  if (stream >= kStreamCount) {
    KR_LOG(krLOG_ASSERT, "vertex stream %u out of range", stream);
    return static_cast<u32>(m_elements.size());
  }
  // The new element overwrites the end marker and a fresh marker is appended. Its offset is the
  // stride so far: FLOAT3 then FLOAT2 on stream 0 get offsets 0 and 12 and leave a stride of 20.
  D3DVERTEXELEMENT9& slot = m_elements.back();
  slot = {static_cast<WORD>(stream), static_cast<WORD>(m_strides[stream]),
          static_cast<BYTE>(type),   static_cast<BYTE>(method),
          static_cast<BYTE>(usage),  static_cast<BYTE>(usageIndex)};
  if (type >= D3DDECLTYPE_UNUSED) {
    KR_LOG(krLOG_ASSERT, "unknwon D3DDECLTYPE");
  } else {
    m_strides[stream] += static_cast<i32>(kgDeclTypeSize(type));
  }
  m_elements.push_back(kEnd);
  return static_cast<u32>(m_elements.size());
}

void kgVBDeclaration::Clear() {
  m_strides.fill(0);
  m_elements.assign(1, kEnd);
  ReleaseDevice();
}

// Returns the cached object without adding a reference, so it lasts only until ReleaseDevice.
// Without an engine device the result is null and a later call tries again.
IDirect3DVertexDeclaration9* kgVBDeclaration::GetD3DDeclaration() {
  if (!m_pDeclaration && g_pEngine && g_pEngine->GetDevice())
    g_pEngine->GetDevice()->CreateVertexDeclaration(m_elements.data(), &m_pDeclaration);
  return m_pDeclaration;
}

u32 kgVBDeclaration::GetFVF() const {
  DWORD fvf = 0;
  // 0 also stands for a layout that no FVF code can express.
  return D3DXFVFFromDeclarator(m_elements.data(), &fvf) == D3D_OK ? fvf : 0;
}

u32 kgVBDeclaration::GetOffset(u32 usage, u32 usageIndex) const {
  for (const D3DVERTEXELEMENT9& e : m_elements) {
    if (e.Stream != 0xFF && e.Usage == usage && e.UsageIndex == usageIndex) return e.Offset;
  }
  // The same value as for an element at the start of its stream, so 0 does not prove that the
  // element exists.
  return 0;
}

bool kgVBDeclaration::Serialize(krStreamIO* stream) {
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    u32 version = kVersion;
    u32 count = static_cast<u32>(m_elements.size());
    stream->Write("decl", 4, 1);
    stream->Write(&version, 4, 1);
    stream->Write(m_strides.data(), 4, kStreamCount);
    stream->Write(&count, 4, 1);
    stream->Write(m_elements.data(), sizeof(D3DVERTEXELEMENT9), count);
    return true;
  }
  char tag[4] = {};
  u32 version = 0;
  std::array<i32, kStreamCount> strides{};
  u32 count = 0;
  // 4 bytes of tag, 4 of version, 8 strides of 4 and 4 of count make 44.
  if (!krStreamHolds(stream, 44)) return Refuse("shorter than its header");
  stream->Read(tag, 4, 1);
  stream->Read(&version, 4, 1);  // any version reads the same
  stream->Read(strides.data(), 4, kStreamCount);
  stream->Read(&count, 4, 1);
  if (std::memcmp(tag, "decl", 4) != 0) return Refuse("not a \"decl\" chunk");
  for (i32 s : strides) {
    if (s < 0 || s > 0xFFFF) return Refuse("a stream stride out of range");
  }
  // The limit leaves room for the end marker, which is part of the count.
  if (count == 0 || count > MAXD3DDECLLENGTH + 1) return Refuse("an element count out of range");
  // Checked before the vector is allocated and filled; a count of 3 needs 24 more bytes.
  if (!krStreamHolds(stream, static_cast<u64>(count) * sizeof(D3DVERTEXELEMENT9)))
    return Refuse("fewer elements than its count");
  std::vector<D3DVERTEXELEMENT9> elements(count);
  stream->Read(elements.data(), sizeof(D3DVERTEXELEMENT9), count);
  if (const char* fault = ElementFault(elements, strides)) return Refuse(fault);
  // Reached only when every check has passed, so a refused chunk leaves the declaration unchanged.
  // The old device object describes the old elements and has to go with them.
  ReleaseDevice();
  m_strides = strides;
  m_elements = std::move(elements);
  return true;
}
