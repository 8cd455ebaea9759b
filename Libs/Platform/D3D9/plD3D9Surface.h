// A surface of the software device: real storage with the format's pitch,
// locked one rectangle at a time.
#pragma once

#include <vector>

#include "D3D9/plD3D9Child.h"

class plD3D9Surface final : public plD3D9ResourceOf<IDirect3DSurface9> {
 public:
  // The storage is zero-filled. container: the texture of a level surface.
  plD3D9Surface(plD3D9Device* device, const D3DSURFACE_DESC& desc, bool lockable, plD3D9Child* container = nullptr);

  // Every IDirect3DSurface9 is one of these.
  static plD3D9Surface* From(IDirect3DSurface9* surface) { return static_cast<plD3D9Surface*>(surface); }

  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;
  UINT DeviceBytes() const override { return static_cast<UINT>(m_bits.size()); }

  const D3DSURFACE_DESC& Desc() const { return m_desc; }
  UINT Pitch() const { return m_pitch; }
  BYTE* Bits() { return m_bits.data(); }
  const BYTE* Bits() const { return m_bits.data(); }
  bool IsLocked() const { return m_locked; }

 private:
  D3DSURFACE_DESC m_desc;
  bool m_lockable;
  bool m_locked = false;
  UINT m_pitch = 0;
  std::vector<BYTE> m_bits;
};
