/*
 * Swaps objects between their own meshes and crowd sprites according to their distance from the
 * camera. The group's TryAdd filters the objects and makes the node for the first one it accepts;
 * the node's AddObject resolves the sprite motion once, at that moment. From then on Draw takes
 * the camera, day phase and distance of the frame and hands them to PrepareSprites, which sets the
 * hidden flags and queues the entries. The entries hold plain node pointers, so an object has to
 * be taken out with RemoveObject or ReleaseObjects before it dies if the node is still to be
 * drawn.
 */
#include "PrototypeController/proGroupBillboard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/krMem.h"
#include "FrameworkBase/cVirtualTable.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "PrototypeController/crwRender.h"
#include "PrototypeController/proDoodadModule.h"
#include "PrototypeController/proPrototype.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgMesh.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"

namespace {

// The sprite pass multiplies each texel by four times the colour.
constexpr f32 kSpriteLightShare = 0.25f;

// Null without a graph module; SetSpriteColour and TryAdd both test for it.
sgLight* BillboardWeatherLight() {
  const secGraphModule* graph = GetSecGraphModule();
  return graph ? graph->GetWeatherLightNode() : nullptr;
}

u32 SpriteByte(f32 c) {
  if (c >= 1.f) return 255;
  if (c <= 0.f) return 0;
  return static_cast<u32>(c * 255.f + 0.5f);
}

// The sprites' colour: the weather light's diffuse colour plus the device's
// ambient colour, times the light's intensity, a quarter of it.
void SetSpriteColour(crwRender& crowd) {
  sgLight* node = BillboardWeatherLight();
  const lgtLight* light = node ? node->GetLight().get() : nullptr;
  // Without a weather light the crowd keeps the colour it had.
  if (!light) return;
  f32 ambient[4] = {0.f, 0.f, 0.f, 0.f};
  if (g_pEngine && g_pEngine->GetStateCache()) g_pEngine->GetStateCache()->GetAmbient(ambient);
  const lgtColour& d = light->GetDiffuse();
  const f32 diffuse[4] = {d.r, d.g, d.b, d.a};
  u32 bytes[4];
  // Diffuse 0.8 and ambient 0.2 at intensity 1 give 1.0, a quarter of it 0.25, hence byte 64; the
  // pass's factor of four brings that back to about full brightness.
  for (int i = 0; i < 4; ++i)
    bytes[i] = SpriteByte((diffuse[i] + ambient[i]) * light->GetIntensity() * kSpriteLightShare);
  // Alpha goes in the top byte, then red, green and blue.
  crowd.SetColour(bytes[3] << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2]);
}

}  // namespace

const proPrototype* GetObjectPrototype(sgNode* node) {
  proDoodadOwner owner;
  return proDoodadModule::QueryOwner(node, &owner) ? owner.m_pPrototype : nullptr;
}

// ---- the node ---------------------------------------------------------------------

proGraphicGroupBillboard::proGraphicGroupBillboard(proDoodadQuad* quad) : m_pQuad(quad) {
  SetName(krString("proGraphicGroupBillboard"));
  if (quad) SetParent(quad);
}

// The objects are not touched: at the scene's end they may be gone already.
proGraphicGroupBillboard::~proGraphicGroupBillboard() = default;

// A prototype named "oak" is looked up as "oak.anim" and "oak.sg", and the two paths found select
// the crowd motion. When a part of that chain is missing the object is still entered, with motion
// 0. The entry sits on the heap, so the pointer later given to Queue stays good when the vector
// grows.
void proGraphicGroupBillboard::AddObject(sgNode* node) {
  auto entry = std::make_unique<crwRenderEntry>();
  i32 motion = -1;
  const proPrototype* prototype = GetObjectPrototype(node);
  const proDoodadModule* doodads = proDoodadModule::GetInstance();
  crwRender* crowd = doodads ? doodads->GetCrowdRenderer().get() : nullptr;
  if (prototype && crowd && g_pVirtualTable) {
    krString anim(prototype->GetName()), scene(prototype->GetName());
    anim.Append(".anim");
    scene.Append(".sg");
    const krString* animPath = g_pVirtualTable->Lookup(anim.GetText());
    const krString* scenePath = g_pVirtualTable->Lookup(scene.GetText());
    if (animPath && scenePath) motion = crowd->FindMotion(scenePath->GetText(), animPath->GetText());
  }
  entry->m_motion = motion < 0 ? 0 : motion;
  m_entries.emplace_back(node, std::move(entry));
}

void proGraphicGroupBillboard::RemoveObject(sgNode* node) {
  const auto it =
      std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& pair) { return pair.first == node; });
  if (it == m_entries.end()) return;
  // A far object leaves the node drawn as itself.
  if (it->first->IsKindOf(sgTYPE_GRAPHIC)) static_cast<sgGraphic*>(it->first)->SetHidden(false);
  m_entries.erase(it);
}

// Reads every node through its pointer, so it must run while the objects still exist, unlike the
// destructor.
void proGraphicGroupBillboard::ReleaseObjects() {
  for (auto& pair : m_entries)
    if (pair.first->IsKindOf(sgTYPE_GRAPHIC)) static_cast<sgGraphic*>(pair.first)->SetHidden(false);
  m_entries.clear();
}

f32 proBillboardDayPhase(const sgDrawContext& context) {
  const auto* value = dynamic_cast<const dispValuePlugin*>(context.GetSource(dispPLUGIN_VALUE));
  if (!value) return 0.f;
  // The source holds a plain 32-bit word whose bits are those of a float: 0x3F000000 is 0.5.
  const u32 bits = value->GetValue();
  f32 phase = 0.f;
  std::memcpy(&phase, &bits, sizeof(phase));
  // The finite test comes first because clamp would let a NaN through.
  return std::isfinite(phase) ? std::clamp(phase, 0.f, 1.f) : 0.f;
}

void proGraphicGroupBillboard::Draw(sgDrawContext& context) {
  sgGraphic::Draw(context);
  // The opaque pass alone: the other passes (and the shadow map's, drawn
  // from the light) would queue the sprites again.
  if (context.m_phase != sgPHASE_OPAQUE || m_entries.empty() || !g_pEngine) return;
  // The translation part of the inverted view matrix is the camera's place in the world.
  kmMatrix4 inverse;
  inverse.SetInverse(g_pEngine->GetViewMatrix());
  const secGraphModule* graph = GetSecGraphModule();
  PrepareSprites(kmPnt3<float>(inverse.m[12], inverse.m[13], inverse.m[14]), proBillboardDayPhase(context),
                 graph ? graph->GetBillboardDistance() : kDefaultDistance);
}

void proGraphicGroupBillboard::PrepareSprites(const kmPnt3<float>& camera, f32 dayPhase, f32 distance) {
  const proDoodadModule* doodads = proDoodadModule::GetInstance();
  crwRender* crowd = doodads ? doodads->GetCrowdRenderer().get() : nullptr;
  if (crowd) SetSpriteColour(*crowd);
  // Squares are compared, which spares a root per object. With 8000 the limit is 64,000,000: an
  // object 6000 away on two axes reaches 72,000,000 and is hidden, while one exactly at the limit
  // stays shown.
  const f32 limit = distance * distance;
  for (auto& [node, entry] : m_entries) {
    if (!node->IsKindOf(sgTYPE_GRAPHIC)) continue;
    sgGraphic* object = static_cast<sgGraphic*>(node);
    const kmMatrix4& world = object->GetWorldMatrix();
    const f32 dx = world.m[12] - camera.x, dy = world.m[13] - camera.y, dz = world.m[14] - camera.z;
    // Read before SetHidden changes the flag. The call that first hides an object therefore queues
    // no sprite for it, and the call that shows it again still queues one. An object hidden by its
    // track counts as hidden too.
    const bool wasHidden = object->IsHidden() || object->IsHiddenByTrack();
    object->SetHidden(dx * dx + dy * dy + dz * dz > limit);
    if (!wasHidden) continue;
    entry->m_world = world;
    entry->m_phase = dayPhase;
    if (crowd) crowd->Queue(entry.get());
  }
}

// ---- the group --------------------------------------------------------------------

proGroupBillboard::~proGroupBillboard() {
  // The node is taken off its parent before it is deleted, so the cell is not left with a dead
  // child.
  if (!m_pNode) return;
  m_pNode->SetParent(nullptr);
  KR_DELETE(m_pNode);
  m_pNode = nullptr;
}

bool proGroupBillboard::TryAdd(sgNode* node, bool batchHighLod, bool billboard, bool) {
  if (!batchHighLod || !billboard || !GetObjectPrototype(node)) return false;
  std::vector<sgNode*> meshes;
  GetLowerLod(node, meshes, 0);
  // Meshes that already have a light are passed over, so adding an object again does not give them
  // the weather light twice.
  if (sgLight* weather = BillboardWeatherLight())
    for (sgNode* mesh : meshes)
      if (mesh->IsKindOf(sgTYPE_MESH) && static_cast<sgMesh*>(mesh)->GetLightCount() == 0)
        static_cast<sgMesh*>(mesh)->AddLight(proGROUP_LIGHT_WEIGHT, weather);
  if (!m_pNode) m_pNode = KR_NEW(krMEMCAT_GRAPH, proGraphicGroupBillboard, GetQuad());
  if (m_pNode) m_pNode->AddObject(node);
  return true;
}

bool proGroupBillboard::Remove(sgNode* node) {
  if (m_pNode) m_pNode->RemoveObject(node);
  return true;
}

// The emptied node stays under the cell, where Draw returns early, and the next TryAdd uses it
// again.
void proGroupBillboard::ReleaseObjects() {
  if (m_pNode) m_pNode->ReleaseObjects();
}
