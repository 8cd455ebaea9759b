#include "D3D9/plD3D9Buffer.h"

#include "D3D9/plD3D9Device.h"

plD3D9BufferStorage::plD3D9BufferStorage(UINT length, uint64_t id) : m_data(plD3D9AllocateZeroed(length)), m_id(id) {
  if (m_data) m_length = length;
}

HRESULT plD3D9BufferStorage::Lock(plD3D9Device* device, UINT offset, UINT size, void** data, DWORD flags, DWORD usage) {
  if (!data) return device->Fail("Lock of a buffer without a result pointer");
  const DWORD discard = flags & D3DLOCK_DISCARD;
  const DWORD noOverwrite = flags & D3DLOCK_NOOVERWRITE;
  if ((discard || noOverwrite) && !(usage & D3DUSAGE_DYNAMIC))
    return device->Fail("D3DLOCK_DISCARD or D3DLOCK_NOOVERWRITE on a buffer that is not dynamic");
  if (discard && noOverwrite) return device->Fail("D3DLOCK_DISCARD with D3DLOCK_NOOVERWRITE");
  if ((flags & D3DLOCK_READONLY) && (discard || noOverwrite))
    return device->Fail("D3DLOCK_READONLY with D3DLOCK_DISCARD or D3DLOCK_NOOVERWRITE");
  const UINT length = Length();
  // Size 0 locks from the offset to the end.
  if (offset > length || size > length - offset) return device->Fail("Lock of a range outside the buffer");
  if (!(flags & D3DLOCK_READONLY)) {
    device->WritingBuffer(*this, offset, size ? size : length - offset);
    ++m_revision;
  }
  *data = m_data.get() + offset;
  ++m_lockCount;
  m_lastFlags = flags;
  return D3D_OK;
}

HRESULT plD3D9BufferStorage::Unlock(plD3D9Device* device) {
  if (m_lockCount == 0) return device->Fail("Unlock of a buffer that is not locked");
  --m_lockCount;
  return D3D_OK;
}

plD3D9VertexBuffer::plD3D9VertexBuffer(plD3D9Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : plD3D9ResourceOf<IDirect3DVertexBuffer9>(device, pool),
      m_storage(length, device->NextBufferId()),
      m_usage(usage),
      m_fvf(fvf) {}

// A draw held back may still read the storage. Filling it can only fail for
// want of memory, which a destructor cannot report: the draws are then
// dropped.
plD3D9VertexBuffer::~plD3D9VertexBuffer() {
  try {
    Device()->WritingBuffer(m_storage, 0, m_storage.Length());
  } catch (...) {
  }
}

HRESULT plD3D9VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  return m_storage.Lock(Device(), offset, size, data, flags, m_usage);
}

HRESULT plD3D9VertexBuffer::Unlock() { return m_storage.Unlock(Device()); }

HRESULT plD3D9VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return Device()->Fail("GetDesc without a result record");
  *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_usage, Pool(), m_storage.Length(), m_fvf};
  return D3D_OK;
}

plD3D9IndexBuffer::plD3D9IndexBuffer(plD3D9Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : plD3D9ResourceOf<IDirect3DIndexBuffer9>(device, pool),
      m_storage(length, device->NextBufferId()),
      m_usage(usage),
      m_format(format) {}

// A draw held back may still read the storage. Filling it can only fail for
// want of memory, which a destructor cannot report: the draws are then
// dropped.
plD3D9IndexBuffer::~plD3D9IndexBuffer() {
  try {
    Device()->WritingBuffer(m_storage, 0, m_storage.Length());
  } catch (...) {
  }
}

HRESULT plD3D9IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  return m_storage.Lock(Device(), offset, size, data, flags, m_usage);
}

HRESULT plD3D9IndexBuffer::Unlock() { return m_storage.Unlock(Device()); }

HRESULT plD3D9IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return Device()->Fail("GetDesc without a result record");
  *desc = {m_format, D3DRTYPE_INDEXBUFFER, m_usage, Pool(), m_storage.Length()};
  return D3D_OK;
}
