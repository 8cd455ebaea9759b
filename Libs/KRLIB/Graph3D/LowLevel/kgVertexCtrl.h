// Not built yet: the vertex-buffer manager; it manages no buffer, and its
// operations do nothing.
#pragma once

class kgVertexCtrl {
 public:
  kgVertexCtrl() = default;
  virtual ~kgVertexCtrl() = default;
  kgVertexCtrl(const kgVertexCtrl&) = delete;
  kgVertexCtrl& operator=(const kgVertexCtrl&) = delete;

  void DiscardAll() {}
  void ReleaseUnused() {}
  void InvalidateDeviceObjects() {}
  void RestoreDeviceObjects() {}
};
