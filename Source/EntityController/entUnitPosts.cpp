/*
 * Gives the units of a troop their standing places at the entity that holds them. entPostUnits
 * picks the way of posting from the entity's class, and each way walks the package's unit list
 * through a shared index that tells the next step where to go on. An empty slot in the list still
 * uses up its post or place. StandAt is the last step for each unit: it writes position, target
 * and presence straight into the unit and starts its waiting animation, with no walk in between.
 */
#include "EntityController/entUnitPosts.h"

#include <algorithm>
#include <cmath>

#include "EntityController/TroopsPackage.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entPlaces.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entWallDefense.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetIA.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneGraph/sgNode.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

// Without walk dummies, the walk runs this high above the ground.
constexpr f32 kWalkHeightWithoutDummy = 1100.f;
// The share of the wall's width between two posts.
constexpr f32 kPostSpacingShare = 0.2f;
constexpr f32 kHalfTurn = 3.14159265f;
// A unit inside a building is not drawn.
constexpr u8 kInside = 1;
constexpr u8 kOutside = 0;

// The old position is copied before the new one overwrites it. The heading is left alone, so a
// caller that needs one sets it itself.
void StandAt(proPuppetIA& unit, const kmPnt3<float>& at, entBase& holder, u8 presence) {
  for (int k = 0; k < 3; ++k) unit.m_previousPosition[k] = unit.m_position[k];
  unit.m_position[0] = at.x, unit.m_position[1] = at.y, unit.m_position[2] = at.z;
  unit.m_pTarget = &holder;
  unit.m_presence = presence;
  unit.Play(proPUPPET_ANIM_WAIT, true);
}

// Works on a copy, so the caller's point keeps its height. Without a terrain controller the
// point's own z comes back.
f32 GroundHeight(const kmPnt3<float>& p) {
  kmPnt3<float> q = p;
  if (const tcTerrainController* terrain = tcTerrainController::GetInstance()) terrain->GetPositionHeight(q);
  return q.z;
}

// Leaves *out untouched when the dummy is missing, so a caller must fill in its own fallback on
// false.
bool DummyPosition(const entBase& entity, const char* name, kmPnt3<float>* out) {
  sgNode* dummy = entity.FindDummy(name);
  if (dummy) dummy->GetWorldPosition(out);
  return dummy != nullptr;
}

}  // namespace

bool entPostOnWall(const std::vector<proPuppetIA*>& units, size_t& index, u32 last, entBase& wall) {
  f32 box[6];
  if (!wall.GetBoundingBox(box)) return false;
  // Reads only the low x side and doubles it, which takes the box as symmetric about the element's
  // origin: a low side of -250 gives a width of 500.
  const f32 width = -2.f * box[0];
  kmPnt3<float> c[4];
  wall.GetWorldBoxCorners(c, 0.f, 0.f);
  kmPnt3<float> road0, road1;
  if (DummyPosition(wall, "Dummy_road0", &road0) && DummyPosition(wall, "Dummy_road1", &road1)) {
    // Each end of the walk is the middle of one corner at road0's height and one at road1's, so
    // both ends get the mean of the two: 900 and 1100 put the whole walk at 1000.
    c[0].z = c[2].z = road0.z;
    c[1].z = c[3].z = road1.z;
  } else {
    for (kmPnt3<float>& corner : c) corner.z = GroundHeight(corner) + kWalkHeightWithoutDummy;
  }
  kmPnt3<float> a((c[0].x + c[1].x) * 0.5f, (c[0].y + c[1].y) * 0.5f, (c[0].z + c[1].z) * 0.5f);
  const kmPnt3<float> b((c[2].x + c[3].x) * 0.5f, (c[2].y + c[3].y) * 0.5f, (c[2].z + c[3].z) * 0.5f);
  kmPnt3<float> u(b.x - a.x, b.y - a.y, b.z - a.z);
  const f32 length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  // With both ends on one point u stays zero, which avoids a division by zero and puts each post
  // on that point.
  if (length > 0.f) u = kmPnt3<float>(u.x / length, u.y / length, u.z / length);
  a = kmPnt3<float>(a.x + u.x * entWALL_POST_INSET, a.y + u.y * entWALL_POST_INSET, a.z + u.z * entWALL_POST_INSET);
  // A width of 500 gives 100 between posts, so post 3 stands 300 beyond the first one.
  const f32 spacing = width * kPostSpacingShare;
  // The index moves on only between posts. With last = 5 and 14 units from index 0, units 0 to 5
  // are posted and the index stays at 5, so a caller that goes on must step past it.
  for (u32 k = 0; index < units.size(); ++k) {
    const f32 d = static_cast<f32>(k) * spacing;
    if (units[index])
      StandAt(*units[index], kmPnt3<float>(a.x + u.x * d, a.y + u.y * d, a.z + u.z * d), wall, kOutside);
    if (k >= last) return true;
    ++index;
  }
  return false;
}

void entPostOnPlaces(const std::vector<proPuppetIA*>& units, size_t& index, entBase& building) {
  entPlaces* places = building.GetPlaces();
  for (entPlace* place = places ? places->FindFree() : nullptr; place && index < units.size();
       place = places->FindFree(), ++index) {
    // The place is marked taken before FindFree is asked again, or the same place could come back
    // for the next unit.
    place->m_bFree = 0;
    if (!units[index]) continue;
    // Half a turn is added to face the other way: a direction of (1, 0) has angle 0 and gives a
    // heading of pi.
    units[index]->m_heading = std::atan2(place->m_direction.y, place->m_direction.x) + kHalfTurn;
    StandAt(*units[index], place->m_position, building, kOutside);
  }
}

bool entPostInBuilding(const std::vector<proPuppetIA*>& units, size_t& index, entBase& building) {
  if (index >= units.size()) return false;
  kmPnt3<float> flag;
  if (!DummyPosition(building, "Dummy_flag1", &flag)) {
    // The origin serves if the building has no scene node either. On this path the member places
    // are not used, even if some are free.
    flag = kmPnt3<float>(0.f, 0.f, 0.f);
    if (sgGraphic* node = building.GetSceneNode()) node->GetWorldPosition(&flag);
    for (; index < units.size(); ++index)
      if (units[index]) StandAt(*units[index], flag, building, kInside);
    return true;
  }
  entPostOnPlaces(units, index, building);
  // The index now stands on the first unit that found no place, so the loop covers just those left
  // over.
  for (; index < units.size(); ++index)
    if (units[index]) StandAt(*units[index], flag, building, kInside);
  return true;
}

void entPostUnits(TroopsPackage* package, entBase* around) {
  if (!package || !around) return;
  const std::vector<proPuppetIA*>& units = package->GetUnits();
  size_t index = 0;
  // The switch goes by the exact class ID, which is also what makes the cast to entWallDefense
  // valid. For other classes the units stay as they are.
  switch (around->GetClassID()) {
    case entCLASS_WALL:
    case entCLASS_DOOR:
      entPostOnWall(units, index, entWALL_POST_LAST, *around);
      break;
    case entCLASS_TOWER:
    case entCLASS_DUNGEON:
      entPostInBuilding(units, index, *around);
      break;
    case entCLASS_WALL_DEFENSE:
      entPostOnRun(units, index, *static_cast<entWallDefense*>(around));
      break;
    default:
      break;
  }
}

u32 entPostOnRun(const std::vector<proPuppetIA*>& units, size_t& index, entWallDefense& run) {
  // The min keeps the unsigned subtraction from wrapping when the index is past the end. 17 units
  // ask for 17 / 5 = 3 elements.
  u32 wanted = static_cast<u32>(units.size() - std::min(index, units.size())) / entWALL_POSTS_PER_ELEMENT;
  const entBuilder* builder = entBuilder::GetInstance();
  if (wanted == 0 || !builder) return 0;
  // The run stands for its whole segment; its middle is its position.
  const kmPnt3<float> at((run.GetBegin().x + run.GetEnd().x) * 0.5f, (run.GetBegin().y + run.GetEnd().y) * 0.5f,
                         (run.GetBegin().z + run.GetEnd().z) * 0.5f);
  const entPrototypeData* data = entPrototypeDataOf(run.GetPrototype());
  std::vector<entBase*> towers, elements;
  builder->CollectDefenceTargets(at, data ? data->fireRangeMax : 0.f, wanted, false, towers, elements);
  u32 manned = 0;
  // With 17 units and three elements, the first takes units 0 to 5, the second 6 to 11 and the
  // third 12 to 16. The third is not full but has moved the index, so it counts and the answer is
  // 3.
  for (entBase* element : elements) {
    const size_t first = index;
    const bool full = entPostOnWall(units, index, entWALL_POST_LAST, *element);
    if (full || index > first) ++manned;
    // Not full means that the units ran out or the element has no bounding box; either way the
    // posting ends here.
    if (!full) break;
    // The next element starts with the next unit.
    ++index;
  }
  return manned;
}
