// A mesh group: many small static meshes merged into a few buckets, each
// with one vertex buffer in world space, one 16-bit index buffer and one
// texture page, so that they draw with few draw calls. One shader draws all
// buckets: the composite shader with pixel programs, a fixed-function
// shader otherwise.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Math/kmMatrix4.h"

class kgIndexDx;
class kgTexturePagePool;
class kgVertexDx;
class mshTriMesh;
class sgDrawContext;
class shdShader;
class shdStdmat;

// Where a mesh's texture lies: the page, the rectangle in it (offset u,
// offset v, scale u, scale v) and the pages of a composite's further layers.
struct mshGroupPlacement {
  kgTexturePtr m_page;
  std::array<f32, 4> m_uv = {0.f, 0.f, 1.f, 1.f};
  std::vector<kgTexturePtr> m_extraPages;
};

class mshGroupBucket {
 public:
  // Fewer vertices than this fit a bucket (16-bit indices).
  static constexpr u32 kMaxVertices = 65536;

  mshGroupBucket() = default;
  virtual ~mshGroupBucket();
  mshGroupBucket(const mshGroupBucket&) = delete;
  mshGroupBucket& operator=(const mshGroupBucket&) = delete;

  // Takes the mesh when it fits the bucket's limits and its page.
  bool TryAdd(const mshTriMesh& mesh, const kmMatrix4& matrix, const mshGroupPlacement& placement);
  // The buffers, with every mesh in world space and in its page rectangle.
  void BuildBuffers();
  // The triangles the device draws in one call (unlimited without one).
  static u32 MaxPrimitives();

  u32 m_vertexBase = 0;
  u32 m_indexPosition = 0;
  u32 m_vertexCount = 0;
  u32 m_indexCount = 0;
  u32 m_minVertex = 0xFFFFFFFFu;
  u32 m_maxVertex = 0;
  std::shared_ptr<kgVertexDx> m_vertexBuffer;
  std::shared_ptr<kgIndexDx> m_indexBuffer;
  std::vector<const mshTriMesh*> m_meshes;
  std::vector<kmMatrix4> m_matrices;
  std::vector<std::array<f32, 4>> m_uvRects;
  kgTexturePtr m_page;
  std::vector<kgTexturePtr> m_extraPages;
};

class mshGroup {
 public:
  mshGroup() = default;
  virtual ~mshGroup();
  mshGroup(const mshGroup&) = delete;
  mshGroup& operator=(const mshGroup&) = delete;

  // Places the texture of the material's first layer (and of a composite's
  // further layers) through the page pool, then adds the mesh. False, with
  // a log line, when the texture is on no page or the mesh fits no bucket.
  bool AddMesh(const mshTriMesh& mesh, const kmMatrix4& matrix, const kgTexturePagePool& pool,
               const shdStdmat* material, const krString& folder);
  // The first bucket that takes the mesh, else a new one; a mesh that would
  // not fit even an empty bucket is refused.
  bool AddPlaced(const mshTriMesh& mesh, const kmMatrix4& matrix, const mshGroupPlacement& placement);
  void Build();
  void CreateShader();
  void Draw(const sgDrawContext* context);

  // The material's texture: slot 0's bitmap, else its composite's first
  // sub-map, under the folder; empty for any other map.
  static krString TextureName(const shdStdmat& material, const krString& folder);

  const std::vector<std::unique_ptr<mshGroupBucket>>& GetBuckets() const { return m_buckets; }
  const std::vector<std::shared_ptr<shdShader>>& GetShaders() const { return m_shaders; }

 private:
  std::vector<std::unique_ptr<mshGroupBucket>> m_buckets;
  std::vector<std::shared_ptr<shdShader>> m_shaders;
};
