/*
 * Places a light in the scene: the node holds an lgtLight, which other nodes may share through the
 * light bank. ApplyTrack copies animated values into it, and ComputeInfluence copies the node's
 * position, direction and target before scoring how strongly the light reaches a sphere. Those
 * writes land in the held object, so each node sharing it sees them. The constructor gives the
 * node a light at once, and the methods that use m_light without a test rely on that.
 */
#include "SceneObject/sgLight.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Graph3D/Light/lgtBank.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgDrawContext.h"

namespace {

std::shared_ptr<lgtLight> NewLight() {
  return std::shared_ptr<lgtLight>(KR_NEW(krMEMCAT_GRAPH, lgtLight), [](lgtLight* p) { KR_DELETE(p); });
}

lgtBank* LightBank() { return g_pEngine ? g_pEngine->GetLightBank() : nullptr; }

kmPnt3<float> Sub(const kmPnt3<float>& a, const kmPnt3<float>& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
f32 Dot(const kmPnt3<float>& a, const kmPnt3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The weights add up to 1, so white gives 1; (1, 0.5, 0) gives 0.5 + 0.15 = 0.65.
f32 Luminance(const lgtColour& c) { return 0.5f * c.r + 0.3f * c.g + 0.2f * c.b; }

}  // namespace

i32 sgLight::NextUniqueNumber() {
  static i32 counter = 0;
  return ++counter;
}

sgLight::sgLight() {
  krString key("DefaultBankObject");
  // The number keeps the keys of default lights apart; without it each new node would take over
  // the same bank slot.
  kgFormatUniqueKey(key, NextUniqueNumber());
  std::shared_ptr<lgtLight> light = NewLight();
  if (lgtBank* bank = LightBank()) bank->GetSlot(key) = light;
  m_light = light;
}

sgLight::~sgLight() {
  m_rollTrack.reset();
  m_lightTrack.reset();
  m_light.reset();
}

void sgLight::UpdateWorldMatrix() {
  if (IsDirty()) sgNode::UpdateWorldMatrix();
}

// The track's kind picks the member it goes to; a light or roll track whose class does not match
// its kind is dropped, not passed to sgNode. Null is ignored, so clearing tracks takes
// ReleaseTrack.
void sgLight::SetTrack(const motControllerPtr& track) {
  if (!track) return;
  if (track->GetKind() == motKIND_FLOAT_A) {
    if (auto roll = std::dynamic_pointer_cast<motFloatController>(track)) m_rollTrack = std::move(roll);
    return;
  }
  if (track->GetKind() == motKIND_LIGHT) {
    if (auto light = std::dynamic_pointer_cast<motLightController>(track)) m_lightTrack = std::move(light);
    return;
  }
  sgNode::SetTrack(track);
}

void sgLight::ApplyTrack() {
  sgNode::ApplyTrack();
  if (m_lightTrack) {
    m_light->SetRange(m_lightTrack->GetValue(0));
    const kmPnt3<f32>& c = m_lightTrack->GetColour();
    const lgtColour colour{c.x, c.y, c.z, 1.f};
    m_light->SetDiffuse(colour);
    m_light->SetSpecular(colour);
    m_light->SetCones(m_lightTrack->GetValue(1), m_lightTrack->GetValue(2));
  }
  if (m_rollTrack) m_light->SetRoll(m_rollTrack->GetValue());
}

void sgLight::ReleaseTrack() {
  sgNode::ReleaseTrack();
  m_lightTrack.reset();
  m_rollTrack.reset();
}

bool sgLight::SetLightFile(const krString& fileName, bool unique) {
  krString key(fileName);
  key.ToUpper();
  lgtBank* bank = LightBank();
  if (!bank) {
    // Without an engine there is no bank to share through: a light of its own.
    std::shared_ptr<lgtLight> light = NewLight();
    if (light) light->Load(key);
    if (light) m_light = light;
    return true;
  }
  if (unique) {
    // The number makes a new key, so the bank does not answer with a light loaded earlier. The
    // file name is built again below because the numbered key no longer names the file.
    kgFormatUniqueKey(key, NextUniqueNumber());
  } else if (bank->Find(key)) {
    m_light = bank->Find(key);
    return true;
  }
  krString name(fileName);
  name.ToUpper();
  std::shared_ptr<lgtLight>& slot = bank->LoadLight(name, key);
  if (slot) m_light = slot;
  return true;
}

f32 sgLight::ComputeInfluence(const kmSphere& sphere) {
  lgtLight& light = *m_light;
  const kmMatrix4& world = GetWorldMatrix();
  kmPnt3<float> position;
  world.GetTranslation(&position);
  light.SetPosition(position);
  const i32 kind = light.GetType();
  if (kind == lgtKIND_DIRECTIONAL) {
    // Rotates the direction by the matrix and leaves out the translation: a local (0, 0, 1)
    // becomes (world[8], world[9], world[10]).
    const kmPnt3<float>& d = m_localDirection;
    light.SetDirection(kmPnt3<float>(d.x * world[0] + d.y * world[4] + d.z * world[8],
                                     d.x * world[1] + d.y * world[5] + d.z * world[9],
                                     d.x * world[2] + d.y * world[6] + d.z * world[10]));
  }
  if (m_pTarget) {
    kmPnt3<float> target;
    m_pTarget->GetWorldPosition(&target);
    light.SetTargetPosition(target);
  }

  const kmPnt3<float>& c = sphere.m_center;
  const f32 radius = sphere.m_radius;
  f32 distanceFactor = 1.f;
  if (kind != lgtKIND_DIRECTIONAL && light.GetAttenuation()) {
    const f32 r = light.GetRange();
    // Compares extents axis by axis. A sphere at 10 with radius 2 begins at 8, beyond a light at 0
    // with range 5, so only the bias is returned.
    const auto apart = [r, radius](f32 centre, f32 at) { return centre + radius < at - r || centre - radius > at + r; };
    if (apart(c.x, position.x) || apart(c.y, position.y) || apart(c.z, position.z)) return m_influenceBias;
    const f32 d = Sub(c, position).Length();
    // Falls from 1, where the light touches or lies in the sphere, to 0 at full range: with range
    // 10, distance 8 and radius 3 the gap is 5 and the factor 0.5.
    distanceFactor = r > 0.f ? (r - std::min(std::max(d - radius, 0.f), r)) / r : 0.f;
  }

  f32 coneFactor = 1.f;
  if (kind == lgtKIND_SPOT || kind == lgtKIND_SPOT_APART) {
    const kmPnt3<float> toCentre = Sub(c, position);
    const f32 distance = toCentre.Length();
    // A light within the sphere keeps the factor 1; for a radius of 0 or more the test also keeps
    // the divisor below above 0.
    if (distance > radius) {
      // The cone angles are kept in degrees.
      const f32 cosInner = std::cos(light.GetInnerCone() * lgtLightMdl::kDegreesToRadians * 0.5f);
      const f32 cosOuter = std::cos(light.GetOuterCone() * lgtLightMdl::kDegreesToRadians * 0.5f);
      kmPnt3<float> direction;
      light.GetDirection(&direction);
      const f32 k = Dot(direction, toCentre) / distance;
      const f32 span = cosInner - cosOuter;
      if (span > 0.f) {
        // Cosines of 0.9 inner, 0.5 outer and 0.7 for the centre give 1 - 0.2 / 0.4 = 0.5.
        // Clamping k holds the result between 0 and 1.
        coneFactor = 1.f - (cosInner - std::min(std::max(k, cosOuter), cosInner)) / span;
      } else {
        coneFactor = k >= cosInner ? 1.f : 0.f;  // a cone without a soft edge
      }
    }
  } else if (kind != lgtKIND_POINT && kind != lgtKIND_DIRECTIONAL) {
    // An unknown type is only logged and goes on with a cone factor of 1.
    KR_LOG(krLOG_ASSERT, "unknwon light type");
  }

  const f32 luminance =
      std::max({Luminance(light.GetDiffuse()), Luminance(light.GetSpecular()), Luminance(light.GetAmbient())}) *
      light.GetIntensity();
  return luminance * coneFactor * distanceFactor + m_influenceBias;
}

void sgLight::DrawDebug(const sgDebugDrawContext& context) {
  if (!context.m_drawLights || context.m_phase != sgPHASE_OPAQUE) return;
  kgImmediateDraw* draw = g_pEngine ? g_pEngine->GetImmediateDraw() : nullptr;
  if (!draw) return;
  kmPnt3<float> position;
  GetWorldPosition(&position);
  draw->DrawBoundingSphere(kmSphere(position, 10.f), kLightColour);
  // A light with a target shows the line to it and no range sphere.
  if (m_pTarget) {
    kmPnt3<float> target;
    m_pTarget->GetWorldPosition(&target);
    draw->DrawBoundingSphere(kmSphere(target, 5.f), kTargetColour);
    draw->DrawLine(position, target, kTargetColour);
  } else if (m_light->GetRange() < lgtLightMdl::kUnlimitedRange) {
    draw->DrawBoundingSphere(kmSphere(m_light->GetPosition(), m_light->GetRange()), kRangeColour);
  }
}

bool sgLight::DebugDrawCallback(sgNode* node, std::uintptr_t context, sgAction*) {
  if (context) static_cast<sgLight*>(node)->DrawDebug(*reinterpret_cast<const sgDebugDrawContext*>(context));
  return true;
}

void sgLight::RegisterCallbacks(sgActionCtrl& actions) {
  if (actions.m_pDebugDraw) actions.m_pDebugDraw->SetCallback(sgTYPE_LIGHT, &sgLight::DebugDrawCallback);
}
