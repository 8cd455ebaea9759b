/*
 * Exercises locking of vertex and index buffers and their fate when the device is reset. Buffers
 * are made and locked through the public interface, then plD3D9VertexBuffer::From reaches the
 * storage behind one, so lock count, last flags and raw bytes can be compared with what the
 * interface answered. The tests release their own buffers.
 */
#include "D3D9/plD3D9Buffer.h"
#include "plD3D9Fixture.h"

namespace {

class Buffers : public plD3D9Fixture {};

TEST_F(Buffers, LockFlagsFollowTheUsage) {
  Device();
  IDirect3DVertexBuffer9* dynamic = nullptr;
  IDirect3DVertexBuffer9* managed = nullptr;
  ASSERT_EQ(m_device->CreateVertexBuffer(48, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_DEFAULT,
                                         &dynamic, nullptr),
            D3D_OK);
  ASSERT_EQ(m_device->CreateVertexBuffer(48, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &managed, nullptr),
            D3D_OK);
  IDirect3DVertexBuffer9* refused = nullptr;
  // Dynamic usage and the managed pool exclude each other, so the creation itself is refused.
  EXPECT_EQ(m_device->CreateVertexBuffer(48, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, &refused, nullptr),
            D3DERR_INVALIDCALL);
  const struct {
    DWORD flags;
    HRESULT onDynamic, onManaged;
  } cases[] = {
      {0, D3D_OK, D3D_OK},
      {D3DLOCK_READONLY, D3D_OK, D3D_OK},
      {D3DLOCK_DISCARD, D3D_OK, D3DERR_INVALIDCALL},
      {D3DLOCK_NOOVERWRITE, D3D_OK, D3DERR_INVALIDCALL},
      {D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL},
      {D3DLOCK_READONLY | D3DLOCK_DISCARD, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL},
      {D3DLOCK_READONLY | D3DLOCK_NOOVERWRITE, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    // Both buffers take the same flags on bytes 12 to 35 of 48. A refused lock must leave the
    // count at zero, because the next row locks the same buffer again.
    for (auto [buffer, expected] : {std::pair{dynamic, c.onDynamic}, std::pair{managed, c.onManaged}}) {
      void* data = nullptr;
      ASSERT_EQ(buffer->Lock(12, 24, &data, c.flags), expected);
      const plD3D9BufferStorage& s = plD3D9VertexBuffer::From(buffer)->Storage();
      if (expected != D3D_OK) {
        EXPECT_EQ(s.LockCount(), 0u);
        continue;
      }
      EXPECT_EQ(data, s.Data() + 12);
      EXPECT_EQ(s.LastLockFlags(), c.flags);
      EXPECT_EQ(buffer->Unlock(), D3D_OK);
    }
  }
  IDirect3DIndexBuffer9* indices = nullptr;
  ASSERT_EQ(m_device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), D3D_OK);
  void* data = nullptr;
  // Offset 0 with size 0 locks the whole buffer. Discard is refused because the buffer was created
  // without dynamic usage, as for vertex buffers.
  EXPECT_EQ(indices->Lock(0, 0, &data, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
  EXPECT_EQ(indices->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(indices->Unlock(), D3D_OK);
  indices->Release();
  dynamic->Release();
  managed->Release();
}

TEST_F(Buffers, DefaultPoolBuffersMustGoBeforeAResetManagedOnesKeepTheirBytes) {
  Device();
  IDirect3DVertexBuffer9* dynamic = nullptr;
  IDirect3DVertexBuffer9* managed = nullptr;
  ASSERT_EQ(m_device->CreateVertexBuffer(12, D3DUSAGE_DYNAMIC, D3DFVF_XYZ, D3DPOOL_DEFAULT, &dynamic, nullptr), D3D_OK);
  ASSERT_EQ(m_device->CreateVertexBuffer(12, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(managed->Lock(0, 0, &data, 0), D3D_OK);
  static_cast<BYTE*>(data)[5] = 0xAB;
  managed->Unlock();

  D3DPRESENT_PARAMETERS pp = m_pp;
  EXPECT_EQ(m_device->Reset(&pp), D3DERR_INVALIDCALL);  // the dynamic buffer is still held
  dynamic->Release();
  // Reset takes a writable pointer, so the second attempt starts from a fresh copy of m_pp.
  pp = m_pp;
  ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
  const plD3D9BufferStorage& s = plD3D9VertexBuffer::From(managed)->Storage();
  EXPECT_EQ(s.Data()[5], 0xAB);
  managed->Release();
}

}  // namespace
