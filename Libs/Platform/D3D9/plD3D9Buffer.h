// Vertex and index buffers of the software device: real storage, locked by
// byte range (size 0: to the end); locks nest and each Unlock ends one.
// D3DLOCK_DISCARD and D3DLOCK_NOOVERWRITE are for dynamic buffers only and
// exclude each other; D3DLOCK_READONLY goes with neither. A discarding lock
// hands out the same storage: its content is the caller's to rewrite.
#pragma once

#include <cstdint>
#include <memory>

#include "D3D9/plD3D9Child.h"
#include "D3D9/plD3D9ZeroedBytes.h"

// The storage and lock rules the two buffer kinds share.
class plD3D9BufferStorage {
 public:
  // Zero-filled; without storage (length 0) when it cannot be had. id:
  // unique among the device's buffers, not 0.
  plD3D9BufferStorage(UINT length, uint64_t id);

  HRESULT Lock(plD3D9Device* device, UINT offset, UINT size, void** data, DWORD flags, DWORD usage);
  HRESULT Unlock(plD3D9Device* device);
  UINT Length() const { return m_length; }
  const BYTE* Data() const { return m_data.get(); }
  UINT LockCount() const { return m_lockCount; }
  // The flags of the last successful lock.
  DWORD LastLockFlags() const { return m_lastFlags; }
  // Unique among the device's buffers, never 0.
  uint64_t Id() const { return m_id; }
  // Moves with every lock that may write, so that copies made from the
  // content can tell when it may have changed.
  uint64_t Revision() const { return m_revision; }

 private:
  plD3D9ZeroedBytes m_data;
  uint64_t m_id;
  uint64_t m_revision = 0;
  UINT m_length = 0;
  UINT m_lockCount = 0;
  DWORD m_lastFlags = 0;
};

class plD3D9VertexBuffer final : public plD3D9ResourceOf<IDirect3DVertexBuffer9> {
 public:
  plD3D9VertexBuffer(plD3D9Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  ~plD3D9VertexBuffer() override;

  static plD3D9VertexBuffer* From(IDirect3DVertexBuffer9* b) { return static_cast<plD3D9VertexBuffer*>(b); }

  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  UINT DeviceBytes() const override { return m_storage.Length(); }

  const plD3D9BufferStorage& Storage() const { return m_storage; }

 private:
  plD3D9BufferStorage m_storage;
  DWORD m_usage;
  DWORD m_fvf;
};

class plD3D9IndexBuffer final : public plD3D9ResourceOf<IDirect3DIndexBuffer9> {
 public:
  plD3D9IndexBuffer(plD3D9Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  ~plD3D9IndexBuffer() override;

  static plD3D9IndexBuffer* From(IDirect3DIndexBuffer9* b) { return static_cast<plD3D9IndexBuffer*>(b); }

  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  UINT DeviceBytes() const override { return m_storage.Length(); }

  const plD3D9BufferStorage& Storage() const { return m_storage; }
  D3DFORMAT Format() const { return m_format; }

 private:
  plD3D9BufferStorage m_storage;
  DWORD m_usage;
  D3DFORMAT m_format;
};
