#include "D3D9/plD3D9Surface.h"

#include "D3D9/plD3D9Device.h"
#include "D3D9/plD3D9Format.h"

plD3D9Surface::plD3D9Surface(plD3D9Device* device, const D3DSURFACE_DESC& desc, bool lockable, plD3D9Child* container)
    : plD3D9ResourceOf<IDirect3DSurface9>(device, desc.Pool, container), m_desc(desc), m_lockable(lockable) {
  UINT rows = 0;
  if (plD3D9Format::Layout(desc.Format, desc.Width, desc.Height, &m_pitch, &rows))
    m_bits.assign(static_cast<size_t>(m_pitch) * rows, 0);
}

HRESULT plD3D9Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = m_desc;
  return D3D_OK;
}

// The lock flags change nothing for memory that is always there.
HRESULT plD3D9Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
  if (!locked) return Device()->Fail("LockRect without a result record");
  if (!m_lockable) return Device()->Fail("LockRect on a surface that cannot be locked");
  if (m_locked) return Device()->Fail("LockRect on a surface that is already locked");
  RECT r = {0, 0, static_cast<LONG>(m_desc.Width), static_cast<LONG>(m_desc.Height)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > r.right || rect->bottom > r.bottom)
      return Device()->Fail("LockRect with a rectangle outside the surface");
    r = *rect;
  }
  size_t offset;
  if (plD3D9Format::IsCompressed(m_desc.Format)) {
    if ((r.left | r.top) & 3) return Device()->Fail("LockRect of a compressed surface off the 4 x 4 blocks");
    offset = static_cast<size_t>(r.top / 4) * m_pitch +
             static_cast<size_t>(r.left / 4) * plD3D9Format::BytesPerElement(m_desc.Format);
  } else {
    offset = static_cast<size_t>(r.top) * m_pitch +
             static_cast<size_t>(r.left) * plD3D9Format::BytesPerElement(m_desc.Format);
  }
  if (m_bits.empty()) return Device()->Fail("LockRect of a surface without storage");
  m_locked = true;
  locked->Pitch = static_cast<INT>(m_pitch);
  locked->pBits = m_bits.data() + offset;
  return D3D_OK;
}

HRESULT plD3D9Surface::UnlockRect() {
  if (!m_locked) return Device()->Fail("UnlockRect on a surface that is not locked");
  m_locked = false;
  return D3D_OK;
}
