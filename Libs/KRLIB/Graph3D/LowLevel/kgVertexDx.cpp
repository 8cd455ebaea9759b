/*
 * Builds Direct3D 9 vertex and index buffers from a stored description, fills them through locks,
 * draws them, picks triangles in them and reads or writes them as chunks. Both creation paths for
 * vertices turn their input into stride, FVF and offsets and then meet in CreateDeviceBuffer,
 * which leaves the buffer locked; the caller writes vertices and then calls Unlock before drawing.
 * The description outlives the device buffer, so the restore methods can build it again from the
 * fields alone. m_pData is non-null just while a lock is held, and the writers and Unlock rely on
 * that.
 */
#include "Graph3D/LowLevel/kgVertexDx.h"

#include <cstring>
#include <limits>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Math/kmMath.h"

namespace {

// Written into each saved chunk; loading reads it but does not compare it.
constexpr u32 kVersion = 100;

// The usage handed to the device: the creator's bits the device knows, or write-only.
u32 DeviceUsage(u32 usage) {
  // Keeps bits 3 to 9, among them D3DUSAGE_DYNAMIC (0x200). A usage of 0x200 passes through as
  // 0x200, while 0 or only foreign bits, such as 0x1000, give D3DUSAGE_WRITEONLY.
  const u32 bits = usage & 0x3F8;
  return bits ? bits : D3DUSAGE_WRITEONLY;
}

// Logs the reason and answers false, so that a loader can refuse and return in one statement.
bool Refuse(const char* why) {
  KR_LOG(krLOG_FAILED, "Vertex buffer chunk refused: %s", why);
  return false;
}

// Nulls the pointer after releasing it, so a second call on the same pointer does nothing.
template <class T>
void Release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

// Incomplete primitives are dropped by the integer division: 7 vertices make 2 listed triangles,
// but 5 in a strip or fan. The tests for small counts keep the unsigned subtraction from wrapping
// below 0.
u32 kgGetPrimitiveCount(i32 primitiveType, u32 vertexCount) {
  switch (primitiveType) {
    case D3DPT_POINTLIST:
      return vertexCount;
    case D3DPT_LINELIST:
      return vertexCount / 2;
    case D3DPT_LINESTRIP:
      return vertexCount ? vertexCount - 1 : 0;
    case D3DPT_TRIANGLELIST:
      return vertexCount / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return vertexCount >= 2 ? vertexCount - 2 : 0;
    default:
      KR_LOG(krLOG_FAILED, "Unknown ePrimitiveType");
      return 0;
  }
}

// Walks the code in the order the fields lie in the vertex, giving each present field the running
// stride as its offset. Code 0x10121 has position, diffuse and one set of 2 floats: diffuse lands
// at 12, the set at 16, and the stride ends at 24. The result goes to out only on success.
bool kgComputeVertexLayout(u32 code, kgVertexLayout* out) {
  kgVertexLayout l;
  const u32 c = (code >> 1) & 7;
  const u32 sets = (code >> 8) & 0xF;
  // Sizes take 2 bits per set from bit 16, so 8 sets already reach bit 31 and a ninth would have
  // none.
  if (c == 7 || sets > 8) return false;
  if (code & 1) {
    l.stride = 12;
    l.fvf = D3DFVF_XYZ;
  } else {
    l.stride = 16;
    l.fvf = D3DFVF_XYZRHW;
  }
  if (c != 0) {
    l.offsets[kgOFFSET_BLEND] = l.stride;
    l.stride += 4 * (c - 1);
    // The position bits are replaced, not added to, because FVF encodes position and blend count
    // as one value. With c = 3 there are 2 blend values, 8 more bytes, and the bits become 8,
    // which is D3DFVF_XYZB2.
    l.fvf = (l.fvf & ~D3DFVF_POSITION_MASK) | (2 * c + 2);
    if (c - 1 != 0) l.fvf |= D3DFVF_LASTBETA_UBYTE4;
    l.blendCount = c - 1;
  }
  struct Field {
    u32 bit, offset, size, fvf;
  };
  // The table order is the byte order Direct3D expects for FVF vertices, which is why point size
  // (0x80) comes before diffuse (0x20). Sorting it by bit would shift the offsets.
  static const Field kFields[] = {{0x10, kgOFFSET_NORMAL, 12, D3DFVF_NORMAL},
                                  {0x80, kgOFFSET_PSIZE, 4, D3DFVF_PSIZE},
                                  {0x20, kgOFFSET_DIFFUSE, 4, D3DFVF_DIFFUSE},
                                  {0x40, kgOFFSET_SPECULAR, 4, D3DFVF_SPECULAR}};
  for (const Field& f : kFields) {
    if (!(code & f.bit)) continue;
    l.offsets[f.offset] = l.stride;
    l.stride += f.size;
    l.fvf |= f.fvf;
  }
  l.fvf |= sets << D3DFVF_TEXCOUNT_SHIFT;
  for (u32 i = 0; i < sets; ++i) {
    const u32 shift = 16 + 2 * i;
    const u32 value = (code >> shift) & 3;
    l.offsets[kgOFFSET_TEXCOORD0 + i] = l.stride;
    l.stride += 4 * (value + 1);
    // FVF codes 2 floats as 0, 3 as 1, 4 as 2 and 1 as 3, so the size is turned round by one:
    // value 1 (2 floats) gives 0, and value 0 (1 float) wraps to 3.
    l.fvf |= ((value - 1) & 3) << shift;
  }
  *out = l;
  return true;
}

kgVertexDx::kgVertexDx() = default;

kgVertexDx::~kgVertexDx() { ReleaseDeviceObjects(); }

// Returns the object to its freshly constructed state. The device buffer goes first, while the
// fields still describe it.
void kgVertexDx::Reset() {
  ReleaseDeviceObjects();
  m_vertexCount = 0;
  m_primitiveType = D3DPT_TRIANGLESTRIP;
  m_formatCode = 0;
  m_declaration.Clear();
  m_usage = 0;
  m_streamIndex = 0;
  m_fvf = 0;
  m_deviceUsage = 0;
  m_stride = 0;
  m_blendCount = 0;
  m_offsets.fill(0);
  m_bDiscard = true;
}

// Ends a held lock before dropping the buffer. The count, usage and layout stay, since
// RestoreDeviceObjects rebuilds from them.
void kgVertexDx::ReleaseDeviceObjects() {
  if (m_pBuffer && m_pData) m_pBuffer->Unlock();
  m_pData = nullptr;
  Release(m_pBuffer);
}

// Expects stride, count, usage and FVF to be set already. True means the buffer exists, is zeroed
// and is still locked; no device, no bytes or a failed lock give false.
bool kgVertexDx::CreateDeviceBuffer() {
  Release(m_pBuffer);
  m_pData = nullptr;
  IDirect3DDevice9* device = kgEngineDevice();
  // Multiplied in 64 bits so that the size test below sees the real product: 200,000,000 vertices
  // of 24 bytes are 4,800,000,000, which would wrap in 32 bits.
  const u64 bytes = static_cast<u64>(m_stride) * m_vertexCount;
  if (!device || bytes == 0) return false;
  if (bytes > std::numeric_limits<UINT>::max()) {
    KR_LOG(krLOG_FAILED, "vertex buffer of %u vertices too large", m_vertexCount);
    return false;
  }
  // Direct3D 9 does not allow dynamic usage in the managed pool.
  const D3DPOOL pool = IsDynamic() ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
  if (device->CreateVertexBuffer(static_cast<UINT>(bytes), m_deviceUsage, m_fvf, pool, &m_pBuffer, nullptr) != D3D_OK)
    return false;
  // LockRange also stores the pointer in m_pData, which the return value tests.
  if (u8* data = static_cast<u8*>(LockRange(0, m_vertexCount))) std::memset(data, 0, bytes);
  return m_pData != nullptr;
}

bool kgVertexDx::CreateFromFormatCode(u32 vertexCount, u32 usage, u32 formatCode, i32 primitiveType) {
  kgVertexLayout layout;
  // Worked out in a local first, so an unusable code leaves the fields and any existing device
  // buffer untouched.
  if (!kgComputeVertexLayout(formatCode, &layout)) {
    KR_LOG(krLOG_FAILED, "vertex format 0x%08X not usable", formatCode);
    return false;
  }
  m_vertexCount = vertexCount;
  m_usage = usage;
  m_formatCode = formatCode;
  m_primitiveType = primitiveType;
  m_stride = layout.stride;
  m_fvf = layout.fvf;
  m_blendCount = layout.blendCount;
  m_offsets = layout.offsets;
  m_deviceUsage = DeviceUsage(usage);
  return CreateDeviceBuffer();
}

bool kgVertexDx::CreateFromDeclaration(u32 vertexCount, u32 usage, const kgVBDeclaration& declaration, u32 streamIndex,
                                       i32 primitiveType) {
  m_vertexCount = vertexCount;
  m_usage = usage;
  // A zero code marks the buffer as laid out by declaration; restoring and loading choose their
  // path by it.
  m_formatCode = 0;
  m_primitiveType = primitiveType;
  // RestoreDeviceObjects and Serialize pass the member itself, which then needs no copy.
  if (&declaration != &m_declaration) m_declaration = declaration;
  m_streamIndex = streamIndex;
  // A stream index out of range gives stride 0, and CreateDeviceBuffer then answers false.
  m_stride = static_cast<u32>(m_declaration.GetStride(streamIndex));
  // An offset of 0 stands both for an element at the start of the vertex and for an absent one, so
  // it does not tell whether the element exists. The blend offset stays 0 on this path.
  m_offsets.fill(0);
  m_offsets[kgOFFSET_POSITION] = m_declaration.GetOffset(D3DDECLUSAGE_POSITION, 0);
  m_offsets[kgOFFSET_POSITION_RHW] = m_declaration.GetOffset(D3DDECLUSAGE_POSITIONT, 0);
  m_offsets[kgOFFSET_NORMAL] = m_declaration.GetOffset(D3DDECLUSAGE_NORMAL, 0);
  m_offsets[kgOFFSET_PSIZE] = m_declaration.GetOffset(D3DDECLUSAGE_PSIZE, 0);
  m_offsets[kgOFFSET_DIFFUSE] = m_declaration.GetOffset(D3DDECLUSAGE_COLOR, 0);
  m_offsets[kgOFFSET_SPECULAR] = m_declaration.GetOffset(D3DDECLUSAGE_COLOR, 1);
  for (u32 i = 0; i < 8; ++i) m_offsets[kgOFFSET_TEXCOORD0 + i] = m_declaration.GetOffset(D3DDECLUSAGE_TEXCOORD, i);
  m_blendCount = 0;
  m_fvf = m_declaration.GetFVF();
  m_deviceUsage = DeviceUsage(usage);
  return CreateDeviceBuffer();
}

// Asking for the flags uses up the discard: after SetDiscard the first call gives D3DLOCK_DISCARD
// and later ones D3DLOCK_NOOVERWRITE. With the latter the caller promises not to touch vertices
// the device may still be reading. Both flags are meant for dynamic buffers, hence the 0 for
// others.
u32 kgVertexDx::NextLockFlags() {
  if (!IsDynamic()) return 0;
  if (m_bDiscard) {
    m_bDiscard = false;
    return D3DLOCK_DISCARD;
  }
  return D3DLOCK_NOOVERWRITE;
}

// Takes vertices and hands Direct3D bytes. The pointer returned is that of firstVertex, not of the
// start of the buffer, and m_pData keeps it for the writers; a failure here leaves m_pData alone.
void* kgVertexDx::Lock(u32 firstVertex, u32 vertexCount, u32 flags) {
  if (!m_pBuffer) return nullptr;
  const u64 offset = static_cast<u64>(firstVertex) * m_stride;
  const u64 size = static_cast<u64>(vertexCount) * m_stride;
  if (offset > std::numeric_limits<UINT>::max() || size > std::numeric_limits<UINT>::max()) return nullptr;
  void* data = nullptr;
  if (m_pBuffer->Lock(static_cast<UINT>(offset), static_cast<UINT>(size), &data, flags) != D3D_OK) return nullptr;
  m_pData = data;
  return data;
}

void* kgVertexDx::LockRange(u32 firstVertex, u32 vertexCount) {
  // With 100 vertices and a start of 40, a count of 0 becomes 60.
  if (vertexCount == 0) vertexCount = firstVertex < m_vertexCount ? m_vertexCount - firstVertex : 0;
  m_pData = Lock(firstVertex, vertexCount, NextLockFlags());
  return m_pData;
}

// May be called without a lock; it then reaches no device call.
void kgVertexDx::Unlock() {
  if (m_pBuffer && m_pData) m_pBuffer->Unlock();
  m_pData = nullptr;
}

// Null unless a lock is held and the whole field lies inside one vertex. With a stride of 16, 8
// bytes at offset 12 would end at 20 and are refused, so a write cannot run into the next vertex.
u8* kgVertexDx::VertexAt(u32 i, u32 offset, u32 bytes) const {
  if (!m_pData || i >= m_vertexCount || static_cast<u64>(offset) + bytes > m_stride) return nullptr;
  return static_cast<u8*>(m_pData) + static_cast<u64>(i) * m_stride + offset;
}

void kgVertexDx::SetPosition(u32 i, f32 x, f32 y, f32 z) {
  const f32 v[3] = {x, y, z};
  // Position is taken to lie at the start of the vertex, whatever the offsets say. Copied by
  // bytes, which asks no alignment of the address.
  if (u8* at = VertexAt(i, 0, sizeof(v))) std::memcpy(at, v, sizeof(v));
}

void kgVertexDx::SetPositionRhw(u32 i, f32 x, f32 y, f32 z, f32 rhw) {
  const f32 v[4] = {x, y, z, rhw};
  if (u8* at = VertexAt(i, 0, sizeof(v))) std::memcpy(at, v, sizeof(v));
}

void kgVertexDx::SetDiffuse(u32 i, u32 argb) {
  if (u8* at = VertexAt(i, m_offsets[kgOFFSET_DIFFUSE], 4)) std::memcpy(at, &argb, 4);
}

void kgVertexDx::SetTexCoord(u32 i, u32 set, f32 u, f32 v) {
  const f32 uv[2] = {u, v};
  // Tested before the offset table is indexed, as it has room for 8 sets after kgOFFSET_TEXCOORD0.
  if (set >= 8) return;
  if (u8* at = VertexAt(i, m_offsets[kgOFFSET_TEXCOORD0 + set], sizeof(uv))) std::memcpy(at, uv, sizeof(uv));
}

void kgVertexDx::SetStreamSource(u32 stream) {
  if (IDirect3DDevice9* device = kgEngineDevice()) device->SetStreamSource(stream, m_pBuffer, 0, m_stride);
}

// Binds nothing itself: the stream source and the vertex format or declaration must already be set
// on the device. firstVertex counts vertices, not bytes. Each call adds one draw and its
// primitives to the engine's counts.
void kgVertexDx::Draw(u32 firstVertex, u32 primitiveCount) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(m_primitiveType), firstVertex, primitiveCount);
  g_pEngine->AddDrawCounts(static_cast<i32>(primitiveCount), 1);
}

void kgVertexDx::RestoreDeviceObjects() {
  // An existing buffer is kept with its contents, and one without vertices has nothing to make.
  if (m_pBuffer || m_vertexCount == 0) return;
  const bool made = m_formatCode
                        ? CreateFromFormatCode(m_vertexCount, m_usage, m_formatCode, m_primitiveType)
                        : CreateFromDeclaration(m_vertexCount, m_usage, m_declaration, m_streamIndex, m_primitiveType);
  // Creation leaves the buffer locked, and Direct3D cannot draw from a locked one.
  if (made) Unlock();
}

// Tests each triangle in turn against the ray under one lock of the whole buffer. The outputs are
// written only on a hit. After a triangle type has been searched the buffer is unlocked and
// m_pData is null, so writers need a new lock.
bool kgVertexDx::Pick(kmPnt3<float>* hit, kmPnt3<float>* normal, const f32 ray[6]) {
  const i32 type = m_primitiveType;
  if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN) return false;
  const u8* data = static_cast<const u8*>(LockRange(0, 0));
  bool any = false;
  // The three position floats read from the start of each vertex need 12 bytes.
  if (data && m_stride >= 12) {
    f32 keptDistance = 0;
    const u32 n = m_vertexCount;
    const u32 triangles = type == D3DPT_TRIANGLELIST ? n / 3 : (n >= 2 ? n - 2 : 0);
    auto position = [&](u32 v) {
      f32 p[3];
      std::memcpy(p, data + static_cast<u64>(v) * m_stride, sizeof(p));
      return kmPnt3<float>(p[0], p[1], p[2]);
    };
    for (u32 k = 0; k < triangles; ++k) {
      // For k = 1 a list uses vertices 3, 4, 5, a strip 1, 2, 3 and a fan 0, 2, 3.
      u32 v[3];
      if (type == D3DPT_TRIANGLELIST) {
        v[0] = 3 * k, v[1] = 3 * k + 1, v[2] = 3 * k + 2;
      } else if (type == D3DPT_TRIANGLESTRIP) {
        v[0] = k, v[1] = k + 1, v[2] = k + 2;
      } else {
        v[0] = 0, v[1] = k + 1, v[2] = k + 2;
      }
      const kmPnt3<float> p0 = position(v[0]), p1 = position(v[1]), p2 = position(v[2]);
      kmPnt3<float> at;
      if (!kmIntersectRayTriangle(&at, p0, p1, p2, ray)) continue;
      // The hit nearest the ray's origin is kept.
      const f32 dx = at.x - ray[0], dy = at.y - ray[1], dz = at.z - ray[2];
      // The squared distance orders hits the same way as the distance and saves the root.
      const f32 distance = dx * dx + dy * dy + dz * dz;
      // Of two hits equally far away, the first in the buffer stays.
      if (any && distance >= keptDistance) continue;
      any = true;
      keptDistance = distance;
      // Two edges from p0, whose cross product is the normal. Edges (1,0,0) and (0,1,0) give
      // (0,0,1); its length is twice the triangle's area.
      const kmPnt3<float> a(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
      const kmPnt3<float> b(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z);
      *normal = kmPnt3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
      *hit = at;
    }
  }
  Unlock();
  return any;
}

// Saving writes tag, version, format code, declaration, four fields and the vertex bytes; loading
// must read in exactly that order. The stride is not stored, as the loader derives it from the
// format code or the declaration. Loading gathers everything in locals and changes the object only
// from the Reset call on, which is what lets a refused chunk leave it alone.
bool kgVertexDx::Serialize(krStreamIO* stream) {
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    u32 version = kVersion;
    u32 primitiveType = static_cast<u32>(m_primitiveType);
    stream->Write("KGVB", 4, 1);
    stream->Write(&version, 4, 1);
    stream->Write(&m_formatCode, 4, 1);
    m_declaration.Serialize(stream);
    stream->Write(&m_usage, 4, 1);
    stream->Write(&m_vertexCount, 4, 1);
    stream->Write(&primitiveType, 4, 1);
    stream->Write(&m_streamIndex, 4, 1);
    const u64 bytes = static_cast<u64>(m_vertexCount) * m_stride;
    if (bytes == 0) return true;
    // A lock of its own, whole and read-only: the buffer's own lock and
    // discard flag stay as they are.
    void* data = nullptr;
    if (m_pBuffer && m_pBuffer->Lock(0, 0, &data, D3DLOCK_READONLY) == D3D_OK) {
      stream->Write(data, 1, static_cast<u32>(bytes));
      m_pBuffer->Unlock();
    } else {  // no device buffer: the chunk still holds its vertex bytes
      const std::vector<u8> zeros(bytes, 0);
      stream->Write(zeros.data(), 1, static_cast<u32>(bytes));
    }
    return true;
  }
  // Tag, version and format code, 4 bytes each.
  if (!krStreamHolds(stream, 12)) return Refuse("shorter than its header");
  char tag[4] = {};
  u32 version = 0;
  u32 formatCode = 0;
  stream->Read(tag, 4, 1);
  stream->Read(&version, 4, 1);  // any version reads the same
  stream->Read(&formatCode, 4, 1);
  if (std::memcmp(tag, "KGVB", 4) != 0) return Refuse("not a \"KGVB\" chunk");
  kgVBDeclaration declaration;
  if (!declaration.Serialize(stream)) return Refuse("its declaration does not fit");
  // Usage, vertex count, primitive type and stream index, 4 bytes each.
  if (!krStreamHolds(stream, 16)) return Refuse("shorter than its fields");
  u32 usage = 0, vertexCount = 0, primitiveType = 0, streamIndex = 0;
  stream->Read(&usage, 4, 1);
  stream->Read(&vertexCount, 4, 1);
  stream->Read(&primitiveType, 4, 1);
  stream->Read(&streamIndex, 4, 1);
  if (primitiveType < D3DPT_POINTLIST || primitiveType > D3DPT_TRIANGLEFAN) return Refuse("an unknown primitive type");
  if (streamIndex >= kgVBDeclaration::kStreamCount) return Refuse("a stream out of range");
  u32 stride = 0;
  if (formatCode) {
    kgVertexLayout layout;
    if (!kgComputeVertexLayout(formatCode, &layout)) return Refuse("a vertex format the device cannot take");
    stride = layout.stride;
  } else {
    stride = static_cast<u32>(declaration.GetStride(streamIndex));
    // An empty buffer may have no stride, but vertices without one could not be sized.
    if (vertexCount && stride == 0) return Refuse("vertices without a stride");
  }
  const u64 bytes = static_cast<u64>(vertexCount) * stride;
  // Tested before the allocation, so a wrong count cannot ask for memory the stream does not back.
  // 100 vertices of 24 bytes need 2400 bytes left in the stream.
  if (bytes > std::numeric_limits<UINT>::max() || !krStreamHolds(stream, bytes))
    return Refuse("fewer vertex bytes than its count");
  std::vector<u8> vertices(bytes);
  if (bytes) stream->Read(vertices.data(), 1, static_cast<u32>(bytes));

  // From here on nothing refuses the chunk.
  Reset();
  const i32 type = static_cast<i32>(primitiveType);
  if (formatCode) {
    m_formatCode = formatCode;
    kgVertexLayout layout;
    kgComputeVertexLayout(formatCode, &layout);
    // Set here as well as in the creation call, so that a buffer with no vertices still knows its
    // layout.
    m_stride = layout.stride;
    m_fvf = layout.fvf;
    m_blendCount = layout.blendCount;
    m_offsets = layout.offsets;
  }
  m_declaration = declaration;
  m_stride = stride;
  m_vertexCount = vertexCount;
  m_usage = usage;
  m_primitiveType = type;
  m_streamIndex = streamIndex;
  m_deviceUsage = DeviceUsage(usage);
  if (vertexCount == 0) return true;
  const bool made = formatCode ? CreateFromFormatCode(vertexCount, usage, formatCode, type)
                               : CreateFromDeclaration(vertexCount, usage, m_declaration, streamIndex, type);
  // Success means m_pData covers the whole buffer. Without a device the description stays and the
  // chunk still counts as read, since the stream has moved past it.
  if (made) {
    std::memcpy(m_pData, vertices.data(), bytes);
    Unlock();
  }
  return true;
}

kgIndexDx::~kgIndexDx() { ReleaseDeviceObjects(); }

void kgIndexDx::ReleaseDeviceObjects() {
  if (m_pBuffer && m_pData) m_pBuffer->Unlock();
  m_pData = nullptr;
  Release(m_pBuffer);
}

// Needs m_pBuffer to be null, since the new pointer is written over it; Create releases first and
// Restore checks. The managed pool lets Direct3D bring the indices back after device loss.
bool kgIndexDx::CreateDeviceBuffer() {
  IDirect3DDevice9* device = kgEngineDevice();
  const u64 bytes = static_cast<u64>(m_indexCount) * IndexSize();
  if (!device || bytes == 0 || bytes > std::numeric_limits<UINT>::max()) return false;
  return device->CreateIndexBuffer(static_cast<UINT>(bytes), DeviceUsage(m_usage), static_cast<D3DFORMAT>(m_format),
                                   D3DPOOL_MANAGED, &m_pBuffer, nullptr) == D3D_OK;
}

bool kgIndexDx::Create(u32 indexCount, u32 usage, u32 format) {
  ReleaseDeviceObjects();
  m_indexCount = indexCount;
  m_usage = usage;
  // A format other than D3DFMT_INDEX32 becomes 16-bit, which keeps IndexSize and SetIndex in
  // agreement.
  m_format = format == D3DFMT_INDEX32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
  return CreateDeviceBuffer() && Lock() != nullptr;
}

// Locks the whole buffer. When it is already locked the held pointer is returned without a second
// device lock, so a single Unlock ends it.
void* kgIndexDx::Lock() {
  void* data = nullptr;
  if (!m_pBuffer || m_pData || m_pBuffer->Lock(0, 0, &data, 0) != D3D_OK) return m_pData;
  m_pData = data;
  return data;
}

void kgIndexDx::Unlock() {
  if (m_pBuffer && m_pData) m_pBuffer->Unlock();
  m_pData = nullptr;
}

void kgIndexDx::SetIndex(u32 i, u32 value) {
  if (!m_pData || i >= m_indexCount) return;
  if (m_format == D3DFMT_INDEX16) {
    // Only the low 16 bits are kept: 65537 would be stored as 1. Meshes with larger indices need
    // D3DFMT_INDEX32.
    static_cast<u16*>(m_pData)[i] = static_cast<u16>(value);
  } else {
    static_cast<u32*>(m_pData)[i] = value;
  }
}

void kgIndexDx::SetIndices() {
  if (IDirect3DDevice9* device = kgEngineDevice()) device->SetIndices(m_pBuffer);
}

// The stream source and SetIndices must have been set before. The device adds baseVertex to each
// index, so index 3 with a base of 100 fetches vertex 103; minIndex and vertexCount bound the
// indices before that addition.
void kgIndexDx::DrawIndexed(i32 baseVertex, u32 minIndex, u32 vertexCount, u32 startIndex, u32 primitiveCount,
                            i32 primitiveType) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  device->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(primitiveType), baseVertex, minIndex, vertexCount,
                               startIndex, primitiveCount);
  g_pEngine->AddDrawCounts(static_cast<i32>(primitiveCount), 1);
}

// Only makes the buffer; the index values have to be written again by the caller.
void kgIndexDx::Restore() {
  if (m_pBuffer || m_indexCount == 0) return;
  if (CreateDeviceBuffer() && Lock()) Unlock();
}

void kgIndexDx::Reset() {
  ReleaseDeviceObjects();
  m_indexCount = 0;
  m_usage = 0;
  m_format = D3DFMT_INDEX16;
}
