/*
 * Moves troop members to their own spots and works out where those spots lie in front of an
 * entity. PlaceMembersAlong uses GetFaceCorners to find the face and creates one follower per
 * member with a target in a row; Update, called once per frame, then walks the puppet there. A
 * saved follower stores its callback as a number and its puppet as a link key, so the callbacks
 * must be registered before loading and Link must run afterwards.
 */
#include "PrototypeController/microPathFollower.h"

#include <cmath>
#include <numbers>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proTaskChief.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

// The climbing action's phases, by number (0 unused).
microPathFollower::StepCallback s_numbered[microPathFollower::kCallbackCount + 1] = {};

// The first row starts at slot 2 and so holds slots 2 to 5, four members; later rows start at 0.
constexpr i32 kFirstRowSlot = 2;
constexpr i32 kSlotsPerRow = 6;

kmPnt3<float> PuppetPosition(const proPuppetIA& p) { return {p.m_position[0], p.m_position[1], p.m_position[2]}; }

f32 Dot(const kmPnt3<float>& a, const kmPnt3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

void microPathFollower::SetNumberedCallback(i32 number, StepCallback step) {
  if (number >= 1 && number <= static_cast<i32>(kCallbackCount)) s_numbered[number] = step;
}

i32 microPathFollower::NumberOf(StepCallback step) {
  // Unset table places are null too, so without this test a null callback could match one of them.
  if (!step) return kNoCallback;
  for (i32 n = 1; n <= static_cast<i32>(kCallbackCount); ++n)
    if (s_numbered[n] == step) return n;
  return kNoCallback;
}

bool microPathFollower::Update(f32 dt, f32 speed, i32 walkAnimation, i32 arriveAnimation, const entBase* face,
                               bool turn, bool snapToGround) {
  // Arrival is sticky: to send the follower to a new target, arrived has to be cleared as well.
  if (arrived) return true;
  if (!puppet) return false;
  const kmPnt3<float> p = PuppetPosition(*puppet);
  const kmPnt3<float> toTarget = target - p;
  const f32 d = std::sqrt(Dot(toTarget, toTarget));
  const f32 s = speed * dt;
  // With 100 to go and a step of 20 the puppet covers a fifth of the way; with 15 to go it lands
  // on the target instead of overshooting.
  kmPnt3<float> next = d < s ? target : p + toTarget * (s / d);
  if (snapToGround)
    if (const tcTerrainController* terrain = tcTerrainController::GetInstance())
      next.z = terrain->GetHeight(next.x, next.y);
  for (int k = 0; k < 3; ++k) puppet->m_previousPosition[k] = puppet->m_position[k];
  puppet->m_position[0] = next.x, puppet->m_position[1] = next.y, puppet->m_position[2] = next.z;
  // The heading is the direction's angle plus a quarter turn: a target towards -y gives 0, one
  // towards +x gives 90 degrees.
  if (turn) puppet->m_heading = std::atan2(target.y - p.y, target.x - p.x) + std::numbers::pi_v<f32> / 2.f;
  // The arrival is judged from where the puppet stood before the step.
  const f32 dx = p.x - target.x, dy = p.y - target.y;
  // From 70 away, a step of 20 leads to 50 and answers false; the next call still moves, to 30,
  // and answers true.
  if (dx * dx + dy * dy < kArrivalSq) {
    puppet->PlayRandomPhase(arriveAnimation, true);
    kmPnt3<float> origin, yAxis, corners[4];
    // On arrival the puppet turns to the entity's origin, replacing the heading set for the walk.
    if (face && proPathServices::Get().entityFrame(face, origin, yAxis, corners))
      puppet->m_heading = std::atan2(origin.y - next.y, origin.x - next.x) + std::numbers::pi_v<f32> / 2.f;
    arrived = 1;
    return true;
  }
  puppet->PlayRandomPhase(walkAnimation, true);
  arrived = 0;
  return false;
}

i32 microPathFollower::CallCallback(f32 dt, proActionBase* owner) {
  if (phase == 0 || !callback) return 0;
  return callback(dt, this, owner);
}

bool microPathFollower::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kRecordVersion;
  if (!krStreamMove(s, version)) return false;
  if (loading && version != kRecordVersion) {
    KR_LOG(krLOG_FAILED, "microPathFollower: record of version %u refused", version);
    return false;
  }
  // Everything is read into locals first, so a record that breaks off leaves the follower
  // unchanged. The order of the moves below is the record's layout.
  i32 number = NumberOf(callback), savedPhase = phase;
  u32 savedPuppet = cLinkTable::SaveKeyOf(puppet);
  u8 savedArrived = arrived;
  u32 savedReserved = reserved;
  kmPnt3<float> savedTarget = target;
  if (!krStreamMove(s, number) || !krStreamMove(s, savedPuppet) || !krStreamMove(s, savedPhase) ||
      !krStreamMove(s, savedArrived) || !krStreamMove(s, savedReserved) || !krStreamMove(s, savedTarget.x) ||
      !krStreamMove(s, savedTarget.y) || !krStreamMove(s, savedTarget.z))
    return false;
  if (loading) {
    // Numbers 1 to 5 name a callback; any other leaves it as it was.
    if (number >= 1 && number <= static_cast<i32>(kCallbackCount)) callback = s_numbered[number];
    // Only the key is known here; puppet keeps its old value until Link looks the key up.
    m_savedPuppet = savedPuppet;
    phase = savedPhase;
    arrived = savedArrived;
    reserved = savedReserved;
    target = savedTarget;
  }
  return true;
}

bool microPathFollower::Link() {
  // Without a link table the puppet becomes null, and Update then answers false without moving
  // anything.
  puppet = g_pLinkTable ? g_pLinkTable->FindPuppetAddress<proPuppetIA>(m_savedPuppet) : nullptr;
  return true;
}

f32 GetFaceCorners(const entBase* entity, const kmPnt3<float>& point, bool otherSide, kmPnt3<float>& corner1,
                   kmPnt3<float>& corner2, kmPnt3<float>& normal) {
  kmPnt3<float> origin, yAxis, corners[4];
  if (!proPathServices::Get().entityFrame(entity, origin, yAxis, corners)) {
    corner1 = corner2 = point;
    normal = kmPnt3<float>(0.f, 0.f, 0.f);
    return 0.f;
  }
  const kmPnt3<float> n = yAxis * -1.f;
  // The normal is the reversed y axis whichever face is chosen; the sign of the returned distance
  // tells on which side the chosen face lies.
  normal = n;
  f32 c = Dot(point - origin, n);
  // The flipped value is also what is returned, and PlaceMembersAlong relies on its sign.
  if (otherSide) c = -c;
  // The first two corners on the chosen side; with fewer (a flat footprint)
  // the last found, else the origin, stands for the missing ones.
  kmPnt3<float>* outs[2] = {&corner1, &corner2};
  u32 found = 0;
  for (const kmPnt3<float>& corner : corners) {
    const f32 side = Dot(corner - origin, n);
    // Corners exactly on the plane through the origin belong to neither side.
    if (found < 2 && (c >= 0.f ? side > 0.f : side < 0.f)) *outs[found++] = corner;
  }
  if (found == 0) corner1 = origin;
  if (found < 2) corner2 = corner1;
  return c;
}

void PlaceMembersAlong(const entBase* entity, const proTaskChief& chief, const std::vector<proPuppetIA*>& members,
                       std::vector<microPathFollower*>& out, bool otherSide) {
  f32 box[6];
  if (!proPathServices::Get().entityBox(entity, box)) return;
  kmPnt3<float> a, b, n;
  const f32 c = GetFaceCorners(entity, chief.GetPosition(), otherSide, a, b, n);
  // With box[0] at -300 the spacing is 100, so slots 0 to 5 lie 0 to 500 from the first corner and
  // the first row uses 200 to 500.
  const f32 spacing = -2.f * box[0] / static_cast<f32>(kSlotsPerRow);
  kmPnt3<float> u = b - a;
  const f32 length = std::sqrt(Dot(u, u));
  // When both corners coincide there is no direction, and the members of a row share one spot.
  u = length > 0.f ? u * (1.f / length) : kmPnt3<float>(0.f, 0.f, 0.f);
  // The normal does not turn with the chosen face, so the sign of h makes the rows grow away from
  // the entity on that side.
  const f32 h = c < 0.f ? -chief.GetSpacing() : chief.GetSpacing();
  a = a + n * h;
  i32 slot = kFirstRowSlot;
  for (proPuppetIA* member : members) {
    // The followers are appended to out without clearing it, and the caller has to free them.
    auto* follower = KR_NEW(krMEMCAT_DEFAULT, microPathFollower);
    follower->puppet = member;
    follower->target = a + u * (static_cast<f32>(slot) * spacing);
    // After slot 5 the start moves out by one more chief spacing and the count returns to 0.
    if (++slot == kSlotsPerRow) {
      a = a + n * h;
      slot = 0;
    }
    out.push_back(follower);
  }
}
