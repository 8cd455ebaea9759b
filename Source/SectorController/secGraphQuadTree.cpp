/*
 * Splits a rectangle of terrain into four quadrants per level and sorts scene objects into the
 * nodes by containment. Build must run first: it sets the rectangles, creates the children and
 * hands the leaves to the sector controller's registry under their SectorKey. Insert then descends
 * from the node it is called on and re-parents the object, while the two count methods carry the
 * change up to the root. A node's count therefore covers its whole subtree and drives its hidden
 * flag.
 */
#include "SectorController/secGraphQuadTree.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "Core/krMem.h"
#include "SectorController/secSectorController.h"

namespace {

// Names of the nodes: a counter that only grows.
u32 g_nodeCounter = 0;

constexpr f64 kSectorScale = 0.00015625;  // 1 / 6400
constexpr f32 kHalfDiagonal = 0.70710677f;

}  // namespace

secGraphQuadTree::secGraphQuadTree() {
  char name[48];
  std::snprintf(name, sizeof(name), "secGraphQuadTree:%03u", g_nodeCounter++);
  SetName(krString(name));
  SetHidden(true);
}

// The children are scene children: sgNode's destructor deletes them.
secGraphQuadTree::~secGraphQuadTree() = default;

// Row times extentY plus column, in cells of 6400 units: with extentY 25600, the point (7000,
// 13000) lies in column 1 and row 2 and gives 51201.
i32 secGraphQuadTree::SectorKey(f32 extentY, f32 x, f32 y) {
  const f64 key = static_cast<f64>(extentY) * std::floor(static_cast<f64>(y) * kSectorScale) +
                  std::floor(static_cast<f64>(x) * kSectorScale);
  // Positions no world holds land on the ends of the key range.
  if (!(key == key)) return 0;
  // Converting an f64 outside the range of i32 is undefined, so both ends are tested before the
  // cast.
  if (key <= static_cast<f64>(std::numeric_limits<i32>::min())) return std::numeric_limits<i32>::min();
  if (key >= static_cast<f64>(std::numeric_limits<i32>::max())) return std::numeric_limits<i32>::max();
  return static_cast<i32>(key);
}

// The returned reference is to a member that is rewritten on each call.
const kmSphere& secGraphQuadTree::GetWorldBoundingSphere() {
  m_sphere.m_center = m_centre;
  m_sphere.m_radius = m_radius;
  return m_sphere;
}

secGraphQuadTree* secGraphQuadTree::AsQuadTree(sgNode* node) {
  return node && node->IsKindOf(secTYPE_QUADTREE) ? static_cast<secGraphQuadTree*>(node) : nullptr;
}

void secGraphQuadTree::Build(i32 depth, f32 minX, f32 minY, f32 maxX, f32 maxY, f32 margin) {
  m_rect = {minX, minY, maxX, maxY};
  m_centre = kmPnt3<f32>((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, kCentreZ);
  m_depth = depth;
  m_bLeaf = depth == 0 ? 1 : 0;
  if (depth > 0) {
    m_children.assign(4, nullptr);
    for (secGraphQuadTree*& child : m_children) {
      child = KR_NEW(krMEMCAT_GRAPH, secGraphQuadTree);
      if (child) child->SetParent(this);
    }
    const f32 midX = m_centre.x;
    const f32 midY = m_centre.y;
    const Rect quadrants[4] = {
        {minX, minY, midX, midY}, {midX, minY, maxX, midY}, {minX, midY, midX, maxY}, {midX, midY, maxX, maxY}};
    for (u32 i = 0; i < 4; ++i)
      if (m_children[i])
        m_children[i]->Build(depth - 1, quadrants[i].minX, quadrants[i].minY, quadrants[i].maxX, quadrants[i].maxY,
                             margin);
  }
  // Widened only after the children were built from the plain bounds, so margins do not add up
  // from level to level, but neighbouring nodes overlap.
  m_rect = {minX - margin, minY - margin, maxX + margin, maxY + margin};
  m_radius = (m_rect.maxY - m_rect.minY + margin) * kHalfDiagonal;
  m_objectCount = 0;
  SetHidden(true);
  if (m_bLeaf) {
    if (secSectorController* sectors = GetSectorController()) {
      const secGraphModule* graph = sectors->GetGraphModule();
      const f32 extentY = graph ? graph->GetExtentY() : 0.f;
      sectors->RegisterLeaf(SectorKey(extentY, m_rect.minX, m_rect.minY), this);
    }
    SetVisible(true);
  }
}

bool secGraphQuadTree::Insert(sgNode* object) {
  if (!object || object == this) return false;
  kmSphere sphere;
  if (sgGraphic* graphic = dynamic_cast<sgGraphic*>(object)) {
    sphere = graphic->GetWorldBoundingSphere();
  } else {
    object->GetWorldPosition(&sphere.m_center);
  }
  const f32 x = sphere.m_center.x;
  const f32 y = sphere.m_center.y;
  const f32 r = sphere.m_radius;
  // Written as negated comparisons so that a NaN position or radius is refused too.
  if (!(x - r >= m_rect.minX) || !(x + r <= m_rect.maxX) || !(y - r >= m_rect.minY) || !(y + r <= m_rect.maxY))
    return false;
  // Where siblings overlap, the first child that holds the sphere takes it. With margin 100 and a
  // border at x = 6400, a sphere spanning 6310 to 6390 fits both sides and goes to the lower one.
  for (secGraphQuadTree* child : m_children)
    if (child && child->Insert(object)) return true;
  const bool isQuadTree = AsQuadTree(object) != nullptr;
  if (!isQuadTree) {
    // Must precede SetParent, which loses the old parent whose chain has to be counted down.
    if (secGraphQuadTree* old = AsQuadTree(object->GetParent())) old->RemoveObjectCount();
  }
  object->SetParent(this);
  Invalidate();
  if (!isQuadTree) AddObjectCount();
  return true;
}

bool secGraphQuadTree::InsertRect(sgNode* object, const Rect& rect) {
  if (!object || object == this) return false;
  if (!(rect.minX >= m_rect.minX) || !(rect.maxX <= m_rect.maxX) || !(rect.minY >= m_rect.minY) ||
      !(rect.maxY <= m_rect.maxY))
    return false;
  for (secGraphQuadTree* child : m_children)
    if (child && child->InsertRect(object, rect)) return true;
  if (object->GetParent() != this) object->SetParent(this);
  return true;
}

void secGraphQuadTree::AddObjectCount() {
  for (secGraphQuadTree* node = this; node; node = AsQuadTree(node->GetParent())) {
    ++node->m_objectCount;
    node->SetHidden(false);
  }
}

// Mirrors AddObjectCount over the same chain of parents, so the object must have been counted
// there before.
void secGraphQuadTree::RemoveObjectCount() {
  for (secGraphQuadTree* node = this; node; node = AsQuadTree(node->GetParent())) {
    --node->m_objectCount;
    if (node->m_objectCount == 0) node->SetHidden(true);
  }
}
