// The vertex-buffer manager: makes buffers, keeps its own reference to each
// and carries the dynamic ones through device loss.
#pragma once

#include <memory>
#include <vector>

#include "Core/krMemSTL.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgVertexDx.h"

class krStreamIO;

class kgVertexCtrl {
 public:
  kgVertexCtrl() = default;
  virtual ~kgVertexCtrl() = default;
  kgVertexCtrl(const kgVertexCtrl&) = delete;
  kgVertexCtrl& operator=(const kgVertexCtrl&) = delete;

  // A new buffer, locked and zero-filled; null when it cannot be made.
  std::shared_ptr<kgVertexDx> CreateFVF(u32 vertexCount, u32 usage, u32 formatCode, i32 primitiveType);
  std::shared_ptr<kgVertexDx> Create(u32 vertexCount, u32 usage, const kgVBDeclaration& declaration,
                                     i32 primitiveType) {
    return CreateStream(vertexCount, usage, declaration, 0, primitiveType);
  }
  std::shared_ptr<kgVertexDx> CreateStream(u32 vertexCount, u32 usage, const kgVBDeclaration& declaration,
                                           u32 streamIndex, i32 primitiveType);
  // Saving: the buffer's chunk. Loading: a new buffer from the chunk takes
  // the place of the one the pointer held; a refused chunk changes nothing.
  bool SerializeShared(std::shared_ptr<kgVertexDx>& buffer, krStreamIO* stream);
  // Drops the manager's reference to the buffer.
  void Release(const std::shared_ptr<kgVertexDx>& buffer);
  // Drops the buffers only the manager holds.
  void ReleaseUnused();
  void DiscardAll();
  // Dynamic buffers only: managed ones survive device loss.
  void InvalidateDeviceObjects();
  void RestoreDeviceObjects();

  u32 GetCount() const { return static_cast<u32>(m_entries.size()); }

 private:
  static std::shared_ptr<kgVertexDx> NewBuffer();

  std::vector<std::shared_ptr<kgVertexDx>, krMemSTL<std::shared_ptr<kgVertexDx>, krMEMCAT_GRAPH_MESHES>> m_entries;
};
