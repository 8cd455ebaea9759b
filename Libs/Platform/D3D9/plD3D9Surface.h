// A surface of the software device: real storage with the format's pitch,
// locked one rectangle at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "D3D9/plD3D9Child.h"
#include "D3D9/plD3D9ZeroedBytes.h"

class plD3D9DecodedLevel;

class plD3D9Surface final : public plD3D9ResourceOf<IDirect3DSurface9> {
 public:
  // The storage is zero-filled; a surface larger than the device allows, or
  // whose storage cannot be had, has none (HasStorage). container: the
  // texture of a level surface.
  plD3D9Surface(plD3D9Device* device, const D3DSURFACE_DESC& desc, bool lockable, plD3D9Child* container = nullptr);
  ~plD3D9Surface() override;

  // Every IDirect3DSurface9 is one of these.
  static plD3D9Surface* From(IDirect3DSurface9* surface) { return static_cast<plD3D9Surface*>(surface); }

  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;
  UINT DeviceBytes() const override { return static_cast<UINT>(m_size); }

  const D3DSURFACE_DESC& Desc() const { return m_desc; }
  UINT Pitch() const { return m_pitch; }
  bool HasStorage() const { return m_size != 0; }
  size_t StorageSize() const { return m_size; }
  // Writable access counts as a write (Revision). Every access from outside
  // the rasteriser first lets the draws it holds back reach the storage.
  BYTE* Bits() {
    FinishDraws();
    return RasterBits();
  }
  const BYTE* Bits() const {
    FinishDraws();
    return RasterBits();
  }
  // The storage as the rasteriser takes it when it decodes a draw: without
  // waiting for the draws it holds back.
  BYTE* RasterBits() {
    ++m_revision;
    return m_bits.get();
  }
  const BYTE* RasterBits() const { return m_bits.get(); }
  bool IsLocked() const { return m_locked; }
  // Grows with every access that may write the storage: writable locks and
  // their unlocks, the writable Bits and Span, the fills.
  uint64_t Revision() const { return m_revision; }
  // The rasteriser's decoded copy of a compressed surface, made on first use.
  plD3D9DecodedLevel& DecodedCopy();

  // The bytes of `count` elements from (x, y); null when they are not all
  // inside the storage.
  BYTE* Span(UINT x, UINT y, UINT count);
  const BYTE* Span(UINT x, UINT y, UINT count) const;

  // Writes one encoded element (bytes long) over every element of the
  // rectangle, clipped to the surface.
  void Fill(RECT rect, const BYTE* element, UINT bytes);
  // The same for 2- and 4-byte elements, keeping the bits set in keep:
  // element = (element & keep) | value.
  void FillMasked(RECT rect, DWORD value, DWORD keep, UINT bytes);
  // The rows [top, bottom) of Fill and FillMasked, written into the storage
  // bits taken once with the writable Bits(), which lets the draws held
  // back reach it and counts the write: threads may fill disjoint rows of
  // one surface at once. Nothing is written when element and bytes do
  // not suit the format.
  void FillRows(BYTE* bits, RECT rect, LONG top, LONG bottom, const BYTE* element, UINT bytes) const;
  void FillMaskedRows(BYTE* bits, RECT rect, LONG top, LONG bottom, DWORD value, DWORD keep, UINT bytes) const;

 private:
  // Draws the device's rasteriser holds back (plD3D9Rasterizer::Finish).
  void FinishDraws() const;
  // The rectangle clipped to the surface; false when nothing is left.
  bool Clip(RECT& rect) const;
  // The same, also clipped to the rows [top, bottom); false without
  // storage or when bytes is not the format's element size.
  bool ClipRows(RECT& rect, LONG top, LONG bottom, UINT bytes) const;

  D3DSURFACE_DESC m_desc;
  bool m_lockable;
  bool m_locked = false;
  UINT m_pitch = 0;
  size_t m_size = 0;
  plD3D9ZeroedBytes m_bits;
  uint64_t m_revision = 0;
  bool m_writeLock = false;
  std::unique_ptr<plD3D9DecodedLevel> m_decoded;
};
