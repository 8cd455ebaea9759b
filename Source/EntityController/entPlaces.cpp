/*
 * Holds the standing spots of an entity and tells which are free. Spots come from named dummies of
 * the entity's graphic, from the corners of an outline, or from a stream. FindFree leaves the flag
 * alone, so its caller has to mark the spot as taken; a spot is given back by its flag or by its
 * exact position. The list owns the spots through unique_ptr, so a pointer handed out stays good
 * while the list grows but ends when SetFromPolygon or loading replaces the list.
 */
#include "EntityController/entPlaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entBase.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "Math/kmPolygonFunc.h"
#include "Plateform/PlateformUtil.h"
#include "SceneGraph/sgGraphic.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

constexpr u32 kFreePlaceColour = 0xFF00FF00u;
constexpr u32 kTakenPlaceColour = 0xFFFF0000u;
constexpr u32 kCountColour = 0xFFFF0000u;
// The entry record of version 0 has no direction.
constexpr u32 kPlaceWithoutDirection = 0;

// Works both ways: v starts with the current point for saving, and setting p from v afterwards
// changes nothing in that case.
bool MovePlacePoint(krStreamIO* stream, kmPnt3<float>& p) {
  f32 v[3] = {p.x, p.y, p.z};
  if (stream->Serialize(v, 4, 3) != 3) return false;
  p = kmPnt3<float>(v[0], v[1], v[2]);
  return true;
}

// The smallest place record (version 0: position and flag).
constexpr u64 kSmallestPlaceBytes = 4 + 12 + 1;

}  // namespace

entPlace* entPlaces::AddFromDummy(const char* name, const entBase& entity) {
  sgNode* dummy = entity.FindDummy(name);
  if (!dummy) return nullptr;
  const kmMatrix4& world = dummy->GetWorldMatrix();
  kmPnt3<float> position;
  dummy->GetWorldPosition(&position);
  // Elements 4 to 6 are taken as they stand, so a scaled dummy gives a direction whose length is
  // not 1.
  const kmPnt3<float> direction(-world[4], -world[5], -world[6]);
  m_places.push_back(std::make_unique<entPlace>(position, direction));
  return m_places.back().get();
}

void entPlaces::AddFromDummies(const entBase& entity, u32 first, u32 last, const char* prefix) {
  for (u32 i = first; i <= last; ++i) {
    char name[128];
    std::snprintf(name, sizeof(name), "%s%u", prefix ? prefix : "", i);
    // With the prefix Dummy_People, a graphic holding 1, 2 and 4 gives two places: 4 is not looked
    // for once 3 is missing.
    if (!AddFromDummy(name, entity)) return;
  }
}

void entPlaces::SetFromPolygon(const kmPolygonContour& polygon) {
  m_places.clear();
  const std::size_t m = polygon.size();
  if (m < 2) return;
  kmPnt2<float> centre(0.f, 0.f);
  // The repeated last vertex is left out of the mean; counting it would pull the centre towards
  // that corner.
  for (std::size_t i = 0; i + 1 < m; ++i) centre.x += polygon[i].x, centre.y += polygon[i].y;
  centre.x /= static_cast<f32>(m - 1);
  centre.y /= static_cast<f32>(m - 1);
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  for (std::size_t i = 0; i + 1 < m; ++i) {
    const f32 dx = polygon[i].x - centre.x, dy = polygon[i].y - centre.y;
    const f32 length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.f) continue;
    const f32 half = length * 0.5f;
    // Centre (0, 0) and vertex (6, 8): length 10, half 5, so the place lies at (3, 4).
    const kmPnt2<float> candidate(centre.x + half * dx / length, centre.y + half * dy / length);
    // A concave outline can put this midpoint outside; that vertex then gives no place.
    if (!kmIsPointInPolygon(polygon, candidate, true)) continue;
    const f32 z = terrain ? terrain->GetHeight(candidate.x, candidate.y) : 0.f;
    m_places.push_back(std::make_unique<entPlace>(kmPnt3<float>(candidate.x, candidate.y, z), kmPnt3<float>()));
  }
}

entPlace* entPlaces::FindFree() {
  for (auto& place : m_places)
    if (place->m_bFree) return place.get();
  return nullptr;
}

void entPlaces::FreeAll() {
  for (auto& place : m_places) place->m_bFree = 1;
}

void entPlaces::TakeAll() {
  for (auto& place : m_places) place->m_bFree = 0;
}

void entPlaces::FreeAtPosition(const kmPnt3<float>& position) {
  for (auto& place : m_places) {
    const kmPnt3<float>& p = place->m_position;
    // The exact comparison needs a position copied unchanged from the place; one that is even
    // slightly off frees nothing.
    if (p.x == position.x && p.y == position.y && p.z == position.z) place->m_bFree = 1;
  }
}

void entPlaces::FreeAtEntity(entBase& entity) {
  sgGraphic* node = entity.GetSceneNode();
  if (!node) return;
  kmPnt3<float> position;
  node->GetWorldPosition(&position);
  FreeAtPosition(position);
}

void entPlaces::Draw() const {
  kgEngineDx* engine = g_pEngine;
  kgImmediateDraw* draw = engine ? engine->GetImmediateDraw() : nullptr;
  if (!draw || m_places.empty()) return;
  char count[16];
  std::snprintf(count, sizeof(count), "%d", static_cast<i32>(m_places.size()));
  DrawWorldText(m_places.front()->m_position, kmPnt2<float>(0.f, 0.f), krStringBasic<char>(count), kCountColour);
  for (const auto& place : m_places) {
    kmPnt3<float> at = place->m_position;
    if (!place->m_bFree) at.z += kTakenMarkerRise;
    draw->DrawSphere(at, kMarkerRadius, place->m_bFree ? kFreePlaceColour : kTakenPlaceColour, false);
  }
}

bool entPlaces::Serialize(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (version != kVersion) return true;
  u32 count = GetCount();
  if (!krStreamMove(stream, &count, 4)) return false;
  if (loading) {
    // The count is tested against the smallest possible record before the old places are dropped,
    // so a refused count leaves them in place.
    if (!krStreamFits(stream, count, kSmallestPlaceBytes)) {
      KR_LOG(krLOG_FAILED, "places: %u places do not fit in the record", count);
      return false;
    }
    m_places.clear();
    for (u32 i = 0; i < count; ++i) {
      auto place = std::make_unique<entPlace>();
      u32 placeVersion = 0;
      if (!krStreamMove(stream, &placeVersion, 4)) return false;
      // Places read before an entry of a newer version are kept.
      if (placeVersion > entPlace::kVersion) return true;
      if (placeVersion > kPlaceWithoutDirection && !MovePlacePoint(stream, place->m_direction)) return false;
      if (!MovePlacePoint(stream, place->m_position) || !krStreamMove(stream, &place->m_bFree, 1)) return false;
      m_places.push_back(std::move(place));
    }
    return true;
  }
  for (auto& place : m_places) {
    u32 placeVersion = entPlace::kVersion;
    if (!krStreamMove(stream, &placeVersion, 4) || !MovePlacePoint(stream, place->m_direction) ||
        !MovePlacePoint(stream, place->m_position) || !krStreamMove(stream, &place->m_bFree, 1))
      return false;
  }
  return true;
}

void entPointsBounds(std::vector<kmPnt2<float>> points, f32 out[4]) {
  std::fill(out, out + 4, 0.f);
  if (points.empty()) return;
  // Starting from the first point rather than from the zeros above keeps the origin out of the
  // rectangle when the points lie far from it.
  out[0] = out[2] = points[0].x;
  out[1] = out[3] = points[0].y;
  for (const kmPnt2<float>& p : points) {
    out[0] = std::min(out[0], p.x), out[1] = std::min(out[1], p.y);
    out[2] = std::max(out[2], p.x), out[3] = std::max(out[3], p.y);
  }
}
