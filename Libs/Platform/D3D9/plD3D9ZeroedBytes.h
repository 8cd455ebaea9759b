// Zero-filled storage of surfaces and buffers. calloc takes a large block
// straight from fresh pages of the system, which are zero already, so no
// page is touched before its owner writes it; a new[] with () would write
// every byte first (at start-up, about a tenth of the processor time went
// to filling and faulting in storage that loading then overwrote).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "Win32/plWin32Types.h"

struct plD3D9FreeBytes {
  void operator()(BYTE* bytes) const { std::free(bytes); }
};

using plD3D9ZeroedBytes = std::unique_ptr<BYTE[], plD3D9FreeBytes>;

// Null when the storage cannot be had.
inline plD3D9ZeroedBytes plD3D9AllocateZeroed(size_t size) {
  return plD3D9ZeroedBytes(static_cast<BYTE*>(std::calloc(size == 0 ? 1 : size, 1)));
}
