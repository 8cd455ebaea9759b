// Vertex buffers laid out by an engine vertex-format code or by a vertex
// declaration, and index buffers. Buffers are made locked and zero-filled;
// dynamic ones live in the default pool, are relocked each frame (the first
// lock after SetDiscard discards, later ones do not overwrite) and come back
// zero-filled after device loss; the others are managed.
#pragma once

#include <array>

#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Math/kmPnt3.h"

class krStreamIO;

// Primitives that vertexCount vertices make; 0 with "Unknown ePrimitiveType"
// for a type other than 1-6.
u32 kgGetPrimitiveCount(i32 primitiveType, u32 vertexCount);

// The layout an engine vertex-format code gives.
struct kgVertexLayout {
  u32 stride = 0;
  u32 fvf = 0;
  u32 blendCount = 0;
  // Byte offsets: position, pre-transformed position, blend weights, normal,
  // point size, diffuse, specular, then the 8 texture sets.
  std::array<u32, 15> offsets{};
};
enum : u32 {
  kgOFFSET_POSITION = 0,
  kgOFFSET_POSITION_RHW,
  kgOFFSET_BLEND,
  kgOFFSET_NORMAL,
  kgOFFSET_PSIZE,
  kgOFFSET_DIFFUSE,
  kgOFFSET_SPECULAR,
  kgOFFSET_TEXCOORD0,
};
// Bit 0 position (set: 3 floats, clear: 4 with rhw), bits 1-3 blend count
// plus one, 0x10 normal, 0x80 point size, 0x20 diffuse, 0x40 specular, bits
// 8-11 texture sets, 2 bits per set from bit 16 (floats minus one). False
// for a code the device cannot take (7 in bits 1-3, more than 8 sets).
bool kgComputeVertexLayout(u32 formatCode, kgVertexLayout* out);

class kgVertexDx {
 public:
  kgVertexDx();
  kgVertexDx(const kgVertexDx&) = delete;
  kgVertexDx& operator=(const kgVertexDx&) = delete;
  virtual ~kgVertexDx();

  virtual void Reset();
  virtual void ReleaseDeviceObjects();
  // The "KGVB" chunk. A chunk whose declaration, format code, primitive
  // type, stream or vertex bytes do not fit is refused with a message and
  // leaves the buffer as it was.
  virtual bool Serialize(krStreamIO* stream);
  virtual void* Lock(u32 firstVertex, u32 vertexCount, u32 flags);
  // Count 0: to the end. Dynamic buffers discard when their flag is set
  // (clearing it) and else do not overwrite; others lock with 0.
  virtual void* LockRange(u32 firstVertex, u32 vertexCount);
  virtual void Unlock();
  virtual void SetDiscard() { m_bDiscard = true; }
  // The nearest hit of the ray (origin, direction) on the triangles, with
  // the unnormalised normal of the triangle hit; false for points and lines.
  virtual bool Pick(kmPnt3<float>* hit, kmPnt3<float>* normal, const f32 ray[6]);
  virtual void Draw(u32 firstVertex, u32 primitiveCount);
  virtual void InvalidateDeviceObjects() { ReleaseDeviceObjects(); }
  // Re-creates a missing device buffer, zero-filled and unlocked.
  virtual void RestoreDeviceObjects();

  bool CreateFromFormatCode(u32 vertexCount, u32 usage, u32 formatCode, i32 primitiveType);
  bool CreateFromDeclaration(u32 vertexCount, u32 usage, const kgVBDeclaration& declaration, u32 streamIndex,
                             i32 primitiveType);

  // Writers on the locked data; nothing for a vertex outside it.
  void SetPosition(u32 i, f32 x, f32 y, f32 z);
  void SetPositionRhw(u32 i, f32 x, f32 y, f32 z, f32 rhw);
  void SetDiffuse(u32 i, u32 argb);
  void SetTexCoord(u32 i, u32 set, f32 u, f32 v);

  void SetStreamSource(u32 stream);
  IDirect3DVertexDeclaration9* GetD3DDeclaration() { return m_declaration.GetD3DDeclaration(); }
  void* GetData() const { return m_pData; }

  u32 GetVertexCount() const { return m_vertexCount; }
  i32 GetPrimitiveType() const { return m_primitiveType; }
  u32 GetFormatCode() const { return m_formatCode; }
  u32 GetUsage() const { return m_usage; }
  u32 GetStreamIndex() const { return m_streamIndex; }
  u32 GetFVF() const { return m_fvf; }
  u32 GetStride() const { return m_stride; }
  u32 GetBlendCount() const { return m_blendCount; }
  u32 GetOffset(u32 which) const { return which < m_offsets.size() ? m_offsets[which] : 0; }
  bool IsDynamic() const { return (m_usage & D3DUSAGE_DYNAMIC) != 0; }
  bool GetDiscard() const { return m_bDiscard; }
  const kgVBDeclaration& GetDeclaration() const { return m_declaration; }
  IDirect3DVertexBuffer9* GetDeviceBuffer() const { return m_pBuffer; }

 private:
  bool CreateDeviceBuffer();
  u32 NextLockFlags();
  u8* VertexAt(u32 i, u32 offset, u32 bytes) const;

  u32 m_vertexCount = 0;
  i32 m_primitiveType = D3DPT_TRIANGLESTRIP;
  u32 m_formatCode = 0;
  kgVBDeclaration m_declaration;
  u32 m_usage = 0;
  u32 m_streamIndex = 0;
  void* m_pData = nullptr;
  u32 m_fvf = 0;
  u32 m_deviceUsage = 0;
  u32 m_stride = 0;
  u32 m_blendCount = 0;
  std::array<u32, 15> m_offsets{};
  IDirect3DVertexBuffer9* m_pBuffer = nullptr;
  bool m_bDiscard = true;
};

class kgIndexDx {
 public:
  kgIndexDx() = default;
  kgIndexDx(const kgIndexDx&) = delete;
  kgIndexDx& operator=(const kgIndexDx&) = delete;
  virtual ~kgIndexDx();
  virtual void ReleaseDeviceObjects();
  // Re-creates a missing device buffer (locked, then unlocked).
  virtual void Restore();

  // A managed buffer of 16-bit (D3DFMT_INDEX16) or 32-bit indices, left locked.
  bool Create(u32 indexCount, u32 usage, u32 format);
  void* Lock();
  void Unlock();
  // Nothing for an index outside the locked data.
  void SetIndex(u32 i, u32 value);
  void SetIndices();
  void DrawIndexed(i32 baseVertex, u32 minIndex, u32 vertexCount, u32 startIndex, u32 primitiveCount,
                   i32 primitiveType);
  void Reset();

  void* GetData() const { return m_pData; }
  u32 GetIndexCount() const { return m_indexCount; }
  u32 GetFormat() const { return m_format; }
  IDirect3DIndexBuffer9* GetDeviceBuffer() const { return m_pBuffer; }

 private:
  u32 IndexSize() const { return m_format == D3DFMT_INDEX32 ? 4u : 2u; }
  bool CreateDeviceBuffer();

  void* m_pData = nullptr;
  u32 m_indexCount = 0;
  u32 m_usage = 0;
  u32 m_format = D3DFMT_INDEX16;
  IDirect3DIndexBuffer9* m_pBuffer = nullptr;
};
