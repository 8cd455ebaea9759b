// Owners of what the overlay allocates: widgets' texts, hints and callback
// tables, the registry's images and the manager's owned objects all live in
// the tracked memory category "Overlay".
#pragma once

#include <memory>

#include "Core/krMem.h"

struct koOverlayDelete {
  template <class T>
  void operator()(T* p) const {
    KR_DELETE(p);
  }
};

template <class T>
using koOverlayPtr = std::unique_ptr<T, koOverlayDelete>;

// Null when the memory manager has no block to give.
template <class T, class... A>
koOverlayPtr<T> koMakeOverlay(A&&... args) {
  return koOverlayPtr<T>(KR_NEW(krMEMCAT_OVERLAY, T, std::forward<A>(args)...));
}
