// The vertex-buffer manager. So far it manages no buffer.
#pragma once

class kgVertexCtrl {
 public:
  kgVertexCtrl() = default;
  virtual ~kgVertexCtrl() = default;
  kgVertexCtrl(const kgVertexCtrl&) = delete;
  kgVertexCtrl& operator=(const kgVertexCtrl&) = delete;

  // Sets the discard flag of every managed buffer.
  void DiscardAll() {}
  void ReleaseUnused() {}
  void InvalidateDeviceObjects() {}
  void RestoreDeviceObjects() {}
};
