/*
 * Carries the parts of the graph actions that are not templates: picking and name indexing. A pick
 * callback reports through flags, and Visit turns a hit into a squared distance that AddHit
 * compares and lists. The callback's answer alone decides whether the walk descends.
 */
#include "SceneGraph/sgAction.h"

#include <cctype>

#include "Core/krCharClass.h"
#include "Core/krLogChannelManager.h"
#include "SceneGraph/sgGraphic.h"

void sgReportTypeOutsideTable(i32 typeId, u32 tableSize) {
  KR_LOG(krLOG_ASSERT, "graph action: type id %d is outside the callback table (%u entries)", typeId, tableSize);
}

bool sgPickAction::Visit(sgNode* node) {
  sgPickCallback cb = Lookup(node);
  if (!cb) return true;
  u8 flags = 0;
  const bool answer = cb(node, m_ray, &flags, this);
  if (flags & sgPICK_HIT) {
    kmPnt3<float> c;
    if (node->IsKindOf(sgTYPE_GRAPHIC)) {
      c = static_cast<sgGraphic*>(node)->GetWorldBoundingSphere().m_center;
    } else {
      node->GetWorldPosition(&c);
    }
    const kmPnt3<float> d(c.x - m_ray.m_origin.x, c.y - m_ray.m_origin.y, c.z - m_ray.m_origin.z);
    AddHit(node, d.x * d.x + d.y * d.y + d.z * d.z);
  }
  return answer;
}

// Leaves the hit lists as they are, just as ClearLists leaves the nearest hit; a fresh pick needs
// both.
void sgPickAction::Reset(const sgPickRay& ray) {
  m_ray = ray;
  m_pNearest = nullptr;
  m_nearestSquaredDistance = 3.4028235e38f;
}

void sgPickAction::ClearLists() {
  m_hits.clear();
  m_hitPointsA.clear();
  m_hitPointsB.clear();
}

void sgPickAction::AddHitRecords(const kmPnt3<float>& a, const kmPnt3<float>& b) {
  m_hitPointsA.push_back(a);
  m_hitPointsB.push_back(b);
}

void sgPickAction::AddHit(sgNode* node, f32 squaredDistance) {
  if (squaredDistance < m_nearestSquaredDistance) {
    m_nearestSquaredDistance = squaredDistance;
    m_pNearest = node;
  }
  m_hits.push_back(node);
}

// Doubles the hash and XORs in each upper-cased byte: "ab" and "AB" both go from 65 to 130 ^ 66 =
// 192.
u32 sgNameIndexTraits::Hash(const krString& name) {
  u32 h = 0;
  for (u32 i = 0; i < name.GetLength(); ++i) {
    const char c = krToUpperAscii(name[i]);
    h = 2 * h ^ static_cast<u32>(static_cast<i32>(static_cast<i8>(c)));
  }
  return h;
}

void sgNameIndexAction::Add(sgNode* node) {
  if (!m_pIndex || node->GetName().IsEmpty()) return;
  m_pIndex->Insert(node->GetName(), node->GetName(), node, nullptr)->m_value = node;
}
