// The sector quad-tree: a fixed, regular subdivision of the terrain's extent
// whose nodes are scene nodes. Each placed object hangs under the smallest
// node whose rectangle holds its bounding sphere, so that culling rejects
// whole rectangles of the world at once; a node that holds no object is
// hidden.
#pragma once

#include <memory>
#include <vector>

#include "SceneGraph/sgGraphic.h"

// The scene-node type of the quad-tree's nodes.
constexpr i32 secTYPE_QUADTREE = 30;

class secGraphQuadTree : public sgGraphic {
 public:
  struct Rect {
    f32 minX, minY, maxX, maxY;
  };
  // The z of every node's centre.
  static constexpr f32 kCentreZ = 4096.f;

  secGraphQuadTree();
  ~secGraphQuadTree() override;

  i32 GetTypeId() const override { return secTYPE_QUADTREE; }
  void GetClassName(krString* out) const override { out->Assign("secGraphQuadTree"); }
  bool IsKindOf(i32 typeId) const override { return typeId == secTYPE_QUADTREE || sgGraphic::IsKindOf(typeId); }
  // The fixed centre and radius, not a sphere derived from geometry.
  const kmSphere& GetWorldBoundingSphere() override;
  // A quad-tree node draws nothing of its own.
  void Draw(sgDrawContext&) override {}

  // Builds this node and its subtree depth-first, child 0 first, and
  // registers the leaves by the sector key of their lower corner.
  void Build(i32 depth, f32 minX, f32 minY, f32 maxX, f32 maxY, f32 margin);
  // Hangs the object under the smallest node that holds its world sphere;
  // false (nothing changed) when the root does not hold it.
  bool Insert(sgNode* object);
  // The same by an explicit rectangle; no count changes.
  bool InsertRect(sgNode* object, const Rect& rect);
  void AddObjectCount();
  void RemoveObjectCount();

  const Rect& GetRect() const { return m_rect; }
  i32 GetDepth() const { return m_depth; }
  bool IsLeaf() const { return m_bLeaf != 0; }
  i32 GetObjectCount() const { return m_objectCount; }
  f32 GetRadius() const { return m_radius; }
  const std::vector<secGraphQuadTree*>& GetChildren() const { return m_children; }

  // The sector key of a world position; set by the module that builds the
  // tree (extent along y).
  static i32 SectorKey(f32 extentY, f32 x, f32 y);

 private:
  static secGraphQuadTree* AsQuadTree(sgNode* node);

  Rect m_rect{0.f, 0.f, 0.f, 0.f};
  kmPnt3<f32> m_centre;
  f32 m_radius = 0.f;
  i32 m_depth = 0;
  u8 m_bLeaf = 1;
  i32 m_objectCount = 0;
  // Owned through the scene graph: they are this node's scene children.
  std::vector<secGraphQuadTree*> m_children;
  kmSphere m_sphere;
};
