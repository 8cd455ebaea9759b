/*
 * Keeps the pixels of a surface in one zeroed block and gives access to them through locks, spans
 * and rectangle fills. Span is the bounds check behind LockRect, and it first completes the draws
 * held back so that the caller sees their results. A revision counter goes up with a write lock,
 * its unlock and a writable span, which lets holders of derived data notice a change. The row
 * fills clip to the surface and to a band of rows, so one rectangle can be filled in separate
 * bands.
 */
#include "D3D9/plD3D9Surface.h"

#include <algorithm>
#include <cstring>

#include "D3D9/plD3D9Device.h"
#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9RasterDecode.h"

plD3D9Surface::plD3D9Surface(plD3D9Device* device, const D3DSURFACE_DESC& desc, bool lockable, plD3D9Child* container)
    : plD3D9ResourceOf<IDirect3DSurface9>(device, desc.Pool, container), m_desc(desc), m_lockable(lockable) {
  UINT rows = 0;
  // When the format has no layout or the allocation fails, the object exists without storage: Span
  // returns null, LockRect fails and the fills do nothing.
  if (!plD3D9Format::Layout(desc.Format, desc.Width, desc.Height, &m_pitch, &rows)) return;
  const size_t size = static_cast<size_t>(m_pitch) * rows;
  m_bits = plD3D9AllocateZeroed(size);
  if (m_bits) m_size = size;
}

plD3D9Surface::~plD3D9Surface() {
  // A draw held back may still read or write the storage. Filling it can
  // only fail for want of memory, which a destructor cannot report: the
  // draws are then dropped.
  try {
    FinishDraws();
  } catch (...) {
  }
}

void plD3D9Surface::FinishDraws() const { Device()->FinishDraws(); }

// Created on the first request and owned by the surface from then on; nothing here fills it or
// compares it with the revision.
plD3D9DecodedLevel& plD3D9Surface::DecodedCopy() {
  if (!m_decoded) m_decoded = std::make_unique<plD3D9DecodedLevel>();
  return *m_decoded;
}

HRESULT plD3D9Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = m_desc;
  return D3D_OK;
}

// The lock flags change nothing for memory that is always there, except that
// a read-only lock does not count as a write.
HRESULT plD3D9Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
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
  const bool compressed = plD3D9Format::IsCompressed(m_desc.Format);
  if (compressed && ((r.left | r.top) & 3))
    return Device()->Fail("LockRect of a compressed surface off the 4 x 4 blocks");
  // The rectangle in elements (blocks for the compressed formats).
  const UINT block = compressed ? 4 : 1;
  const UINT x = static_cast<UINT>(r.left) / block;
  const UINT y = static_cast<UINT>(r.top) / block;
  // The right and bottom edges round up to whole blocks. For a compressed rectangle with left 4
  // and right 10, x is 1 and count is (10 + 3) / 4 - 1 = 2, which covers texels 4 to 11.
  const UINT count = (static_cast<UINT>(r.right) + block - 1) / block - x;
  const UINT lastRow = (static_cast<UINT>(r.bottom) + block - 1) / block - 1;
  // The const reference picks the const Span; the other overload raises the revision, so even a
  // read-only lock would count as a write.
  const plD3D9Surface& self = *this;
  const BYTE* first = self.Span(x, y, count);
  // Checking the first and last rows is enough, since the rows between them lie at offsets in
  // between.
  if (!first || !self.Span(x, lastRow, count)) return Device()->Fail("LockRect of a surface without storage");
  m_locked = true;
  m_writeLock = !(flags & D3DLOCK_READONLY);
  // The revision rises here and again in UnlockRect because the caller writes in between: data
  // derived during the lock carries a revision that no longer matches after the unlock.
  if (m_writeLock) ++m_revision;
  locked->Pitch = static_cast<INT>(m_pitch);
  locked->pBits = m_bits.get() + (first - m_bits.get());
  return D3D_OK;
}

HRESULT plD3D9Surface::UnlockRect() {
  if (!m_locked) return Device()->Fail("UnlockRect on a surface that is not locked");
  m_locked = false;
  if (m_writeLock) ++m_revision;
  return D3D_OK;
}

// x, y and count are in elements, which are blocks for the compressed formats. begin is compared
// with m_size first, so m_size - begin cannot wrap.
const BYTE* plD3D9Surface::Span(UINT x, UINT y, UINT count) const {
  FinishDraws();
  const size_t bytes = plD3D9Format::BytesPerElement(m_desc.Format);
  const size_t begin = static_cast<size_t>(y) * m_pitch + static_cast<size_t>(x) * bytes;
  const size_t length = static_cast<size_t>(count) * bytes;
  if (!m_bits || begin > m_size || length > m_size - begin) return nullptr;
  return m_bits.get() + begin;
}

// The revision goes up before the range is checked, so a call that returns null counts as a write
// too.
BYTE* plD3D9Surface::Span(UINT x, UINT y, UINT count) {
  ++m_revision;
  return const_cast<BYTE*>(static_cast<const plD3D9Surface*>(this)->Span(x, y, count));
}

// Cuts r in place, even when nothing is left and the result is false. LONGLONG holds both the
// signed edge and the unsigned size without changing either.
bool plD3D9Surface::Clip(RECT& r) const {
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = static_cast<LONG>(std::min<LONGLONG>(r.right, m_desc.Width));
  r.bottom = static_cast<LONG>(std::min<LONGLONG>(r.bottom, m_desc.Height));
  return r.left < r.right && r.top < r.bottom;
}

namespace {

// Blocks of a fixed count, which the compiler turns into vector code, then
// the elements left one by one.
template <class T>
void MaskRow(BYTE* p, UINT count, T value, T keep) {
  // Each element becomes (old & keep) | value: old 0x12345678, keep 0x00FFFFFF and value
  // 0x80000000 give 0x80345678. The copies through memcpy let p have any alignment.
  constexpr UINT kBlock = 16;
  UINT i = 0;
  for (; i + kBlock <= count; i += kBlock, p += sizeof(T) * kBlock) {
    T block[kBlock];
    std::memcpy(block, p, sizeof(block));
    for (UINT j = 0; j < kBlock; ++j) block[j] = static_cast<T>((block[j] & keep) | value);
    std::memcpy(p, block, sizeof(block));
  }
  for (; i < count; ++i, p += sizeof(T)) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    v = static_cast<T>((v & keep) | value);
    std::memcpy(p, &v, sizeof(T));
  }
}

}  // namespace

bool plD3D9Surface::ClipRows(RECT& r, LONG top, LONG bottom, UINT bytes) const {
  if (!m_bits || bytes != plD3D9Format::BytesPerElement(m_desc.Format) || !Clip(r)) return false;
  r.top = std::max(r.top, top);
  r.bottom = std::min(r.bottom, bottom);
  return r.top < r.bottom;
}

// bits must be the surface's current storage, taken by the caller beforehand: this const method
// neither completes draws nor raises the revision.
void plD3D9Surface::FillRows(BYTE* bits, RECT r, LONG top, LONG bottom, const BYTE* element, UINT bytes) const {
  if (bits != m_bits.get() || bytes == 0 || !ClipRows(r, top, bottom, bytes)) return;
  const size_t rowBytes = static_cast<size_t>(r.right - r.left) * bytes;
  const auto row = [&](LONG y) {
    return bits + static_cast<size_t>(y) * m_pitch + static_cast<size_t>(r.left) * bytes;
  };
  // The first row doubles itself from one element; the others copy it.
  BYTE* first = row(r.top);
  std::memcpy(first, element, bytes);
  // With 4-byte elements and a 40-byte row, done goes 4, 8, 16, 32, 40. n never exceeds done, so
  // source and destination do not overlap, as memcpy requires.
  for (size_t done = bytes; done < rowBytes;) {
    const size_t n = std::min(done, rowBytes - done);
    std::memcpy(first + done, first, n);
    done += n;
  }
  for (LONG y = r.top + 1; y < r.bottom; ++y) std::memcpy(row(y), first, rowBytes);
}

void plD3D9Surface::FillMaskedRows(BYTE* bits, RECT r, LONG top, LONG bottom, DWORD value, DWORD keep,
                                   UINT bytes) const {
  // Only 2-byte and 4-byte elements can be masked; for 2 bytes the low 16 bits of value and keep
  // apply.
  if (bits != m_bits.get() || (bytes != 2 && bytes != 4) || !ClipRows(r, top, bottom, bytes)) return;
  const UINT count = static_cast<UINT>(r.right - r.left);
  for (LONG y = r.top; y < r.bottom; ++y) {
    BYTE* row = bits + static_cast<size_t>(y) * m_pitch + static_cast<size_t>(r.left) * bytes;
    if (bytes == 2)
      MaskRow<WORD>(row, count, static_cast<WORD>(value), static_cast<WORD>(keep));
    else
      MaskRow<DWORD>(row, count, value, keep);
  }
}

// The storage is taken (and the write counted) only when something is
// written.
void plD3D9Surface::Fill(RECT r, const BYTE* element, UINT bytes) {
  RECT clipped = r;
  if (bytes == 0 || !ClipRows(clipped, r.top, r.bottom, bytes)) return;
  FillRows(Bits(), clipped, clipped.top, clipped.bottom, element, bytes);
}

void plD3D9Surface::FillMasked(RECT r, DWORD value, DWORD keep, UINT bytes) {
  RECT clipped = r;
  // The band passed is the rectangle's own top and bottom, so this call clips to the surface
  // alone.
  if ((bytes != 2 && bytes != 4) || !ClipRows(clipped, r.top, r.bottom, bytes)) return;
  FillMaskedRows(Bits(), clipped, clipped.top, clipped.bottom, value, keep, bytes);
}
