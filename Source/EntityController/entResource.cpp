/*
 * Runs resource entities, which show either a flock or an ordinary model, and the module that
 * lists them. A resource may be tied to a hut, each side holding a pointer to the other, and while
 * tied it can show an animated work scene that it owns. Saving writes pointers as link keys;
 * loading keeps the keys until the link step turns them back into pointers, so Serialize has to
 * run before Link. The module's list does not own its resources: each one takes itself off in its
 * destructor.
 */
#include "EntityController/entResource.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entAnimatedInstance.h"
#include "EntityController/entAnimationManager.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entFlockAnim.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "FrameworkBase/cLinkTable.h"
#include "GeneralController/genModuleChrono.h"
#include "Math/kmMatrix4.h"
#include "Plateform/FootprintRect.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "Win32/plCrt.h"

namespace {

constexpr f32 ResourcekTwoPi = 6.28318530718f;
// Brings a random value from 0 to 32767 to a fraction below 1; 16384 gives 0.5, which Start turns
// into half a turn.
constexpr f32 ResourcekRandScale = 1.f / 32768.f;
// The scene plays its "idle" animation; it is built with two levels.
constexpr i32 ResourcekIdleAnimation = 1;
constexpr u32 ResourcekSceneLevels = 2;
// The game-mode screen of the landscape editor.

kmPnt3<float> ResourcePositionOf(const entBase* entity) {
  // Without an entity or scene node, the point is returned as its constructor left it.
  kmPnt3<float> p;
  if (entity && entity->GetSceneNode()) entity->GetSceneNode()->GetWorldMatrix().GetTranslation(&p);
  return p;
}

}  // namespace

// Case is ignored, and a null or unknown name falls through to the "other" type.
i32 ResourceTypeFromName(const char* name) {
  if (name && krStringBasic<char>::StrICmp(name, "fishing") == 0) return entRESOURCE_FISHING;
  if (name && krStringBasic<char>::StrICmp(name, "hunting") == 0) return entRESOURCE_HUNTING;
  return entRESOURCE_OTHER;
}

// ---- the work scene --------------------------------------------------------------

entFishHuntAnim::~entFishHuntAnim() {
  // The animated instance was built on the graphic, so it goes first, and it leaves the manager
  // before deletion so that the manager keeps no dangling pointer.
  if (m_pInstance) {
    if (entAnimationManager* animations = entAnimationManager::GetInstance()) animations->Remove(m_pInstance);
    KR_DELETE(m_pInstance);
  }
  if (m_pGraphic) {
    // The cast relies on Start having set an entNodeOwner. The graphic's pointer to it is cleared
    // before the owner is deleted.
    if (auto* owner = static_cast<entNodeOwner*>(m_pGraphic->GetOwner())) {
      m_pGraphic->SetOwner(nullptr);
      KR_DELETE(owner);
    }
    m_pGraphic->SetParent(nullptr);
    KR_DELETE(m_pGraphic);
  }
}

// Leaves the scene empty when the prototype has no data or its graphic cannot be built; the other
// methods and the destructor test for that. Meant to be called once per object, since it
// overwrites the pointers without freeing what they held.
void entFishHuntAnim::Start(const proPrototype* prototype) {
  m_pPrototype = prototype;
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  m_pGraphic = data ? CreatePrototypeGraphic(*data, ResourcekSceneLevels) : nullptr;
  if (!m_pGraphic) return;
  entNodeOwner* owner = KR_NEW(krMEMCAT_DEFAULT, entNodeOwner);
  owner->m_pEntity = m_pOwner;
  m_pGraphic->SetOwner(owner);
  kmMatrix4 matrix;
  // The heading is random, from 0 to just under a full turn. The resource's world position is used
  // as the local translation.
  matrix.SetRotationZ(static_cast<f32>(plCrt::Rand()) * ResourcekRandScale * ResourcekTwoPi);
  matrix.SetTranslation(ResourcePositionOf(m_pOwner));
  m_pGraphic->SetLocalMatrix(matrix);
  if (secGraphModule* graph = GetSecGraphModule()) graph->InsertInQuadTree(m_pGraphic);
  ApplyLighting();
  // Only an animated prototype plays; its table is read through the
  // prototype's data, as an entity's is.
  if (!data->animated) return;
  m_pInstance = KR_NEW(krMEMCAT_DEFAULT, entAnimatedInstance, m_pGraphic, prototype);
  if (entAnimationManager* animations = entAnimationManager::GetInstance()) animations->Add(m_pInstance);
  m_pInstance->SetAnimation(ResourcekIdleAnimation, true);
}

// The cast to sgGraphic depends on the collection being limited to mesh nodes.
void entFishHuntAnim::ApplyLighting() {
  std::vector<sgNode*> meshes;
  CollectNodesOfType(m_pGraphic, sgTYPE_MESH, meshes);
  for (sgNode* node : meshes) {
    LightMeshLikeScene(node);
    auto* mesh = static_cast<sgGraphic*>(node);
    mesh->SetCastShadow(true);
    mesh->SetReceiveShadow(false);
  }
}

// The flag is stored even without a graphic, so IsHidden still reports what was asked for.
void entFishHuntAnim::SetHidden(bool flag) {
  m_bHidden = flag;
  if (m_pGraphic) m_pGraphic->SetHidden(flag);
}

bool entFishHuntAnim::IsHidden() const { return m_bHidden; }

// ---- the resource ----------------------------------------------------------------

entResource::~entResource() {
  // The module must forget this resource before its memory goes. The hut's link is cleared only if
  // it still points here, since the hut may have been given another resource in the meantime.
  DeleteWorkScene();
  if (entResourceModule* resources = entResourceModule::GetInstance()) resources->Forget(this);
  if (m_pHut && m_pHut->GetLinkedResource() == this) m_pHut->SetLinkedResource(nullptr);
}

bool entResource::BuildGraphic() {
  const entPrototypeData* data = GetPrototypeData();
  if (!data) {
    KR_LOG(krLOG_FAILED, "No prototype defined.");
    return false;
  }
  // A flock needs both the flag and an animal prototype that can be found by name. If the name is
  // unknown, the resource falls back to the ordinary model.
  m_bAnimal = data->useFlock && entFindPrototype(data->flockAnimal.GetText()) ? 1 : 0;
  bool built = true;
  if (m_bAnimal) {
    EnsureSceneNode();
    // The flock's box is made from the footprint, centred on the node and standing on its ground
    // level: 2000 by 2000 gives -1000 to 1000 on both axes, and 0 to kFlockBoxHeight upwards.
    const f32 box[6] = {-data->footprintWidth * 0.5f, -data->footprintDepth * 0.5f, 0.f,
                        data->footprintWidth * 0.5f,  data->footprintDepth * 0.5f,  kFlockBoxHeight};
    GetSceneNode()->SetLocalBox(kmPnt3<float>(box[0], box[1], box[2]), kmPnt3<float>(box[3], box[4], box[5]));
    SetStoredBox(box);
    CreateFlock();
  } else {
    built = entBase::BuildGraphic();
  }
  m_range = data->resourceRange;
  return built;
}

// A flock has no model to switch, so only the index is recorded and the call succeeds.
bool entResource::SetLOD(u32 stateIndex, bool force) {
  if (!m_bAnimal) return entBase::SetLOD(stateIndex, force);
  SetStateIndexOnly(stateIndex);
  return true;
}

void entResource::Destroy() {
  // The module's list may not hold it (a level whose resource entry lists
  // none): it leaves the world all the same.
  if (entResourceModule* resources = entResourceModule::GetInstance()) resources->RemoveResource(this);
  // RemoveResource has already asked for this if the resource was listed, so the manager may be
  // asked twice. The object itself is not deleted here.
  if (entManager* manager = entManager::GetInstance()) manager->RemoveEntity(this);
  MarkDestroyed();
  ReportExhausted();
}

// Does nothing without a hut. Otherwise the hut closes, and any type other than fishing, or
// missing data, gets the hunting message.
void entResource::ReportExhausted() {
  if (!m_pHut) return;
  m_pHut->Close();
  const entPrototypeData* data = GetPrototypeData();
  const bool fishing = data && data->resourceType == entRESOURCE_FISHING;
  entGameplayHooks::Get().advisorMessage(fishing ? kFishingMessage : kHuntingMessage);
}

// The order is the record's layout: base part, version, hut key, range. A version 0 record has no
// hut key, so its range follows the version directly. For a version above kVersion, reading stops
// there with success, and the hut key and range keep their present values.
bool entResource::Serialize(krStreamIO* stream) {
  if (!entBase::Serialize(stream)) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (loading && version > kVersion) return true;
  if (version >= 1) {
    u32 key = loading ? 0 : cLinkTable::SaveKeyOf(m_pHut);
    if (!krStreamMove(stream, &key, 4)) return false;
    // Only the key is kept, because the hut itself may not be loaded yet; Link resolves it.
    if (loading) m_savedHut = key;
  }
  return krStreamMove(stream, &m_range, 4);
}

bool entResource::Link() {
  entBase::Link();
  m_pHut = g_pLinkTable ? g_pLinkTable->FindNew<entBase>(m_savedHut) : nullptr;
  m_savedHut = 0;
  if (m_pHut) {
    StartWorkScene();
    // The scene is created first and then hidden, so it is there to be shown again later.
    if (m_pHut->IsDestroyed() || !m_pHut->IsOpen()) SetWorkSceneVisible(false);
  }
  return true;
}

// Only the hut's side of the link is cleared; this resource keeps its own pointer and its work
// scene.
void entResource::RemoveFromWorld() {
  entBase::RemoveFromWorld();
  if (m_pHut && m_pHut->GetLinkedResource() == this) m_pHut->SetLinkedResource(nullptr);
}

// Reacts only when zero is crossed: 40 to 0 hides the scene, 0 to 40 shows it, and 40 to 20
// changes nothing.
void entResource::OnHitPointsChanged(f32 oldValue, f32 newValue) {
  entBase::OnHitPointsChanged(oldValue, newValue);
  if (oldValue > 0.f && newValue == 0.f) SetWorkSceneVisible(false);
  if (oldValue == 0.f && newValue > 0.f) SetWorkSceneVisible(true);
}

bool entResource::InEditor() const {
  return genModuleChrono::GetScreenState() == genModuleChrono::kScreenLandscapeEditor;
}

// Outside the landscape editor the three action calls answer false without asking the base class.
bool entResource::CanDoAction(u32 action) { return InEditor() && entBase::CanDoAction(action); }
bool entResource::IsActionEnabled(u32 action) { return InEditor() && entBase::IsActionEnabled(action); }
bool entResource::DoAction(u32 action) { return InEditor() && entBase::DoAction(action); }

void entResource::ForgetLinkedEntity(entBase* entity) {
  if (!entity || entity != m_pHut) return;
  m_pHut = nullptr;
  DeleteWorkScene();
}

// Settles a link that the two sides disagree on, and the hut's side wins. A hut without a resource
// takes this one; a hut already tied to another makes this resource drop the hut and its scene.
void entResource::AgreeWithHut() {
  if (!m_pHut) return;
  if (!m_pHut->GetLinkedResource()) m_pHut->SetLinkedResource(this);
  if (m_pHut->GetLinkedResource() != this) ForgetLinkedEntity(m_pHut);
}

// Sets this side only. The hut's own link is set elsewhere, for instance by AgreeWithHut.
void entResource::SetHut(entBase* hut) {
  m_pHut = hut;
  StartWorkScene();
}

// May be called repeatedly: an existing scene is kept, and a call that comes before the resource
// has a node or is in the world does nothing, so a later one can succeed. The prototype is looked
// up before the allocation, so an unknown name leaves no empty scene behind.
void entResource::StartWorkScene() {
  if (m_pWorkScene) return;
  const entPrototypeData* data = GetPrototypeData();
  if (!data || !GetSceneNode() || !IsInWorld() || !data->useFishHuntAnim) return;
  const proPrototype* scene = entFindPrototype(data->fishHuntAnim.GetText());
  if (!scene) return;
  m_pWorkScene = KR_NEW(krMEMCAT_DEFAULT, entFishHuntAnim, this);
  m_pWorkScene->Start(scene);
}

void entResource::DeleteWorkScene() {
  if (!m_pWorkScene) return;
  KR_DELETE(m_pWorkScene);
  m_pWorkScene = nullptr;
}

void entResource::SetWorkSceneVisible(bool flag) {
  if (m_pWorkScene) m_pWorkScene->SetHidden(!flag);
}

// ---- the module ------------------------------------------------------------------

void entResourceModule::AddResource(entResource* resource) {
  if (resource && std::find(m_resources.begin(), m_resources.end(), resource) == m_resources.end())
    m_resources.push_back(resource);
}

// The iterator is used again after the manager call, so RemoveEntity must not change m_resources.
// A resource that is not listed is left alone, manager included.
void entResourceModule::RemoveResource(entResource* resource) {
  auto it = std::find(m_resources.begin(), m_resources.end(), resource);
  if (it == m_resources.end()) return;
  if (entManager* manager = entManager::GetInstance()) manager->RemoveEntity(resource);
  m_resources.erase(it);
}

// Compares addresses and never reads through the given pointer, so it also serves to ask whether a
// pointer still belongs to a listed resource.
entResource* entResourceModule::FindListed(const entBase* entity) {
  const entResourceModule* resources = GetInstance();
  if (!resources || !entity) return nullptr;
  for (entResource* resource : resources->m_resources)
    if (resource == entity) return resource;
  return nullptr;
}

// Unlike RemoveResource, touches only the list and leaves the manager out, as suits a call from
// the destructor.
void entResourceModule::Forget(const entResource* resource) {
  m_resources.erase(std::remove(m_resources.begin(), m_resources.end(), resource), m_resources.end());
}

bool entResourceModule::IsPlaceFree(const kmPnt3<float>& point, f32 radius, bool skipTerrain) const {
  return IsPlaceFree(point, radius, skipTerrain, GetWorldFootprintTerrain());
}

bool entResourceModule::IsPlaceFree(const kmPnt3<float>& point, f32 radius, bool skipTerrain,
                                    const FootprintTerrain* terrain) const {
  for (const entResource* resource : m_resources) {
    const entPrototypeData* data = resource->GetPrototypeData();
    // The two circles must not overlap. A range of 2000 and a radius of 500 give a reach of 2500:
    // a point 2400 away is refused, one exactly 2500 away is accepted.
    const f32 reach = (data ? data->resourceRange : 0.f) + radius;
    const kmPnt3<float> at = ResourcePositionOf(resource);
    const f32 dx = at.x - point.x, dy = at.y - point.y;
    if (dx * dx + dy * dy < reach * reach) return false;
  }
  if (skipTerrain || !terrain) return true;
  const f32 cell = terrain->CellSize();
  // Written as a negation so that NaN is refused along with zero and negative sizes, before the
  // division below.
  if (!(cell > 0.f)) return false;
  const f32 r = std::max(radius, kMinTerrainRadius);
  auto index = [cell](f32 v) { return plCrt::ClampToInteger<i32>(v / cell); };
  // The bounds are a generous square cut to the grid, and the distance test below narrows it to
  // the circle. With cells of 250, x at 1000 and r at 300, columns 3 to 5 (750 to 1250) pass on
  // the centre row.
  const i32 c0 = std::max(index(point.x - r), 0), c1 = std::min(index(point.x + r) + 1, terrain->Columns() - 1);
  const i32 r0 = std::max(index(point.y - r), 0), r1 = std::min(index(point.y + r) + 1, terrain->Rows() - 1);
  for (i32 row = r0; row <= r1; ++row) {
    for (i32 col = c0; col <= c1; ++col) {
      const f32 dx = static_cast<f32>(col) * cell - point.x, dy = static_cast<f32>(row) * cell - point.y;
      // Every grid point inside the circle must be of the water type; the first other one refuses
      // the place.
      if (dx * dx + dy * dy <= r * r && terrain->SoilLayer1(col, row) != kWaterCellType) return false;
    }
  }
  return true;
}

// Where ranges overlap, the first resource in list order wins. The comparison is strict, so a
// range of 0 matches nothing.
entResource* entResourceModule::FindResourceAt(const kmPnt3<float>& point) const {
  for (entResource* resource : m_resources) {
    const kmPnt3<float> at = ResourcePositionOf(resource);
    const f32 dx = at.x - point.x, dy = at.y - point.y, range = resource->GetRange();
    if (dx * dx + dy * dy < range * range) return resource;
  }
  return nullptr;
}

bool entResourceModule::m_bSerializeSituation(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (loading) {
    m_resources.clear();
    // The version must match exactly, unlike in a resource's own record. The list has been emptied
    // by then, so a failed load leaves it empty.
    if (version != kVersion) {
      KR_LOG(krLOG_FAILED, "Version Inconnue dans entResourceModule::m_bSerializeSituation");
      return false;
    }
    return krSerializeCountedList(stream, m_savedKeys, 4, "entResourceModule", "saved pointers");
  }
  std::vector<u32> keys;
  for (const entResource* resource : m_resources) keys.push_back(cLinkTable::SaveKeyOf(resource));
  return krSerializeCountedList(stream, keys, 4, "entResourceModule", "saved pointers");
}

// Keys that do not lead to an entity of the resource class are dropped, which is what makes the
// cast valid, and AddResource skips repeats. The keys are used up here: a second call without a
// new load would leave the list empty.
bool entResourceModule::m_bLinkSituation() {
  m_resources.clear();
  for (u32 key : m_savedKeys) {
    if (entBase* resource = entFindLinked(key, entCLASS_RESOURCE)) AddResource(static_cast<entResource*>(resource));
  }
  m_savedKeys.clear();
  return true;
}
