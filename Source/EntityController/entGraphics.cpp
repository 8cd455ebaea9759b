// The graphic of an entity: a drawable root, under it a switch whose options
// are the prototype's state models, each a level-of-detail node.
#include "EntityController/entGraphics.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "EntityController/entBase.h"
#include "EntityController/entGroup.h"
#include "EntityController/entPrototypeData.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "Plateform/FootprintRect.h"
#include "PrototypeController/proDoodadModule.h"
#include "PrototypeController/proScene.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneObject/sgActor.h"
#include "SceneObject/sgGraphBuilder.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgMesh.h"
#include "SceneObject/sgSwitch.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "SpeedTree/sgSpeedTree.h"
#include "SpeedTree/stCtrl.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

constexpr f32 kTreeLevelDistance = 250000.f;
constexpr f32 kSceneLightWeight = 1.f;
constexpr f32 kActorLevelDistance = 100000000.f;
constexpr const char* kPlaceholderModel = "Fence_V1.sg";
constexpr u32 kMaxLevels = 3;
// Models that do not load are reported in the log file, without a box: the
// entity stays usable with what could be built.
constexpr i32 kGraphicLog = krLOG_WARNING_FILE;
// The footprint's debug outline: yellow, above the ground under each corner.
constexpr f32 kFootprintRise = 100.f;
constexpr u32 kFootprintColour = 0xFFFFFF00u;

// Has values for two and three levels. For one level the vector stays as the caller resized it:
// the prototype's first distance, or 0 when it lists none.
void DefaultDistances(std::vector<f32>& d, u32 n) {
  if (n == 2) d = {15000.f, 60000.f};
  if (n == 3) d = {10000.f, 25000.f, 60000.f};
}

// Compares the text after the last dot of the file name, ignoring case. A separator resets the
// dot, so "trees.old/oak" has no extension.
bool HasExtension(const krStringBasic<char>& path, const char* extension) {
  const char* dot = nullptr;
  for (const char* p = path.GetText(); *p; ++p) {
    if (*p == '.') dot = p;
    if (*p == '/' || *p == '\\') dot = nullptr;
  }
  return dot && krStringBasic<char>::StrICmp(dot + 1, extension) == 0;
}

// Cuts at the last dot of the file name and stops at a separator: "a/oak.v2.spt" becomes
// "a/oak.v2", while "a.b/oak" stays whole.
krStringBasic<char> WithoutExtension(const krStringBasic<char>& path) {
  krStringBasic<char> out(path);
  for (u32 i = out.GetLength(); i > 0; --i) {
    const char c = out[i - 1];
    if (c == '/' || c == '\\') break;
    if (c == '.') {
      out.Truncate(i - 1);
      break;
    }
  }
  return out;
}

// The scene graph's engine, when the sectors run.
sgGraphEngine* SceneEngine() { return GetSecGraphModule() ? GetSecGraphModule()->GetGraphEngine() : nullptr; }

// Scene files are tested first, so that a missing model is reported once, in
// the log file, and not by the scene reader.
bool SceneExists(const krStringBasic<char>& path) { return FileExists(path, true); }

sgNode* LoadPlaceholderLevel() {
  if (!SceneExists(krString(kPlaceholderModel))) return nullptr;
  sgNode holder;
  sgGraphBuilder builder;
  builder.Build(krString(kPlaceholderModel), &holder, SceneEngine(), nullptr);
  sgNode* child = holder.GetChild(0);
  // The holder lives on the stack, so the child is unhooked before the holder goes out of scope.
  // The caller receives a node without a parent and has to attach it.
  if (child) child->SetParent(nullptr);
  return child;
}

// One option of the switch from a model path; null when nothing loads.
sgNode* BuildOption(const entPrototypeData& data, const krStringBasic<char>& entry, u32 levels,
                    const std::vector<f32>& d) {
  sgNode holder;
  const bool tree = HasExtension(entry, "spt");
  krStringBasic<char> path = WithoutExtension(entry);
  // Whatever extension the prototype lists, the file asked for is ".spt" for a tree and ".sg" for
  // the rest: "house.max" loads "house.sg".
  path.AppendText(tree ? ".spt" : ".sg");
  if (tree) {
    sgSpeedTree* object =
        KR_NEW(krMEMCAT_GRAPH, sgSpeedTree, stCtrl::GetInstance(), path, data.treeHeight, data.treeSeed);
    sgLod* lod = KR_NEW(krMEMCAT_GRAPH, sgLod);
    // A tree gets a single level; CreateSwitchObject recognises it by its type and adds no
    // placeholder levels to it.
    lod->AddLevel(object, kTreeLevelDistance, krString("SpeedTree"));
    lod->SetParent(&holder);
  } else if (data.actor) {
    sgBuildOptions options;
    const genModuleOptionGraph* graphics = genGeneralController::GetModuleOptionGraph();
    entSetReducedGeometry(options, graphics ? graphics->GetGeometryQuality() : 0);
    KR_NEW(krMEMCAT_GRAPH, sgActor, path, SceneEngine(), &holder, &options);
  } else {
    sgGraphBuilder builder;
    if (SceneExists(path)) builder.Build(path, &holder, SceneEngine(), nullptr);
    // The test is on the holder, not on the file, so a scene that exists but yields no node also
    // falls back to the placeholder.
    if (holder.GetChildCount() == 0) {
      KR_LOG(kGraphicLog, "Unable to load <%s>.", path.GetText());
      if (SceneExists(krString(kPlaceholderModel))) {
        builder.Build(krString(kPlaceholderModel), &holder, SceneEngine(), nullptr);
      }
    }
    sgNode* first = holder.GetChild(0);
    // A plain node becomes level 0 of a new level-of-detail node, with placeholders behind it.
    // With three levels the model gets d[0] and the placeholders d[1] and d[2]. A scene that
    // brings its own levels, or an actor, passes through unchanged.
    if (first && first->GetTypeId() != sgTYPE_LOD && first->GetTypeId() != sgTYPE_ACTOR) {
      first->SetParent(nullptr);
      sgLod* lod = KR_NEW(krMEMCAT_GRAPH, sgLod);
      lod->AddLevel(first, d[0], path);
      for (u32 k = 1; k < levels; ++k) {
        if (sgNode* level = LoadPlaceholderLevel()) lod->AddLevel(level, d[k], krString(kPlaceholderModel));
      }
      lod->SetParent(&holder);
    }
  }
  // One node is handed over, the first; it leaves the stack holder for the same reason as in
  // LoadPlaceholderLevel.
  sgNode* option = holder.GetChild(0);
  if (option) option->SetParent(nullptr);
  return option;
}

// An actor option gets a level-of-detail node over its children.
sgLod* CompleteActor(sgNode* actor) {
  // Returns the level-of-detail node the actor came with, so that the caller can pad it and set
  // its distances. When one has to be made here the result is null, which tells the caller to
  // leave it alone with its single, very distant level.
  sgNode* first = actor->GetChild(0);
  if (first && first->GetTypeId() == sgTYPE_LOD) return static_cast<sgLod*>(first);
  sgNode* group = KR_NEW(krMEMCAT_GRAPH, sgNode);
  while (actor->GetChildCount() > 0) actor->GetChild(0)->SetParent(group);
  sgLod* lod = KR_NEW(krMEMCAT_GRAPH, sgLod);
  lod->AddLevel(group, kActorLevelDistance, krString("*NewObject*"));
  lod->SetParent(actor);
  return nullptr;
}

// Visits the node and everything under it: the children and, for a switch
// or a level-of-detail node, every option, not only the one attached.
template <class Visit>
void ForEachInTree(sgNode* node, const Visit& visit) {
  if (!node) return;
  visit(node);
  const i32 type = node->GetTypeId();
  if (type == sgTYPE_SWITCH || type == sgTYPE_LOD) {
    const sgSwitch* sw = static_cast<const sgSwitch*>(node);
    for (i32 i = 0; i < sw->GetOptionCount(); ++i) {
      // The active option is attached as a child, so the child loop below reaches it. Visiting it
      // here as well would put its meshes twice into the collected lists.
      if (sw->GetOption(i) != sw->GetActiveNode()) ForEachInTree(sw->GetOption(i), visit);
    }
  }
  for (u32 i = 0; i < node->GetChildCount(); ++i) ForEachInTree(node->GetChild(i), visit);
}

void CollectOfType(sgNode* node, i32 type, std::vector<sgNode*>& out) {
  ForEachInTree(node, [&](sgNode* n) {
    if (n->GetTypeId() == type) out.push_back(n);
  });
}

// Searches depth first and ignores case; the first match wins. It follows children alone, so the
// options of a switch or level-of-detail node that are not attached are not searched, unlike in
// ForEachInTree.
sgNode* FindByName(sgNode* node, const char* name) {
  if (!node) return nullptr;
  if (krStringBasic<char>::StrICmp(node->GetName().GetText(), name) == 0) return node;
  for (u32 i = 0; i < node->GetChildCount(); ++i) {
    if (sgNode* found = FindByName(node->GetChild(i), name)) return found;
  }
  return nullptr;
}

// The switch has to be the root's first child. A graphic whose models could not be built has none,
// and callers must expect null.
sgSwitch* SwitchOf(const sgGraphic* root) {
  if (!root || root->GetChildCount() == 0) return nullptr;
  sgNode* child = root->GetChild(0);
  return child && child->GetTypeId() == sgTYPE_SWITCH ? static_cast<sgSwitch*>(child) : nullptr;
}

void SelectLastLevel(sgSwitch* sw, u32 wanted) {
  sgLod* lod = FindLodNode(sw);
  if (!lod || lod->GetLevelCount() == 0) return;
  // Levels count from 0, hence the minus one. Wanting 3 of a node with 2 levels activates level 1;
  // a tree with its single level gets level 0.
  lod->SetActive(static_cast<i32>(std::min<u32>(wanted, static_cast<u32>(lod->GetLevelCount()))) - 1);
}

}  // namespace

void CollectNodesOfType(sgNode* node, i32 type, std::vector<sgNode*>& out) { CollectOfType(node, type, out); }

// Looks under the active option alone, so the answer changes with the state shown. An actor
// carries its levels as its first child, which CompleteActor ensures for an actor that came
// without them.
sgLod* FindLodNode(sgSwitch* sw) {
  if (!sw) return nullptr;
  sgNode* option = sw->GetActiveNode();
  if (!option) return nullptr;
  if (option->GetTypeId() == sgTYPE_LOD) return static_cast<sgLod*>(option);
  if (option->GetTypeId() == sgTYPE_ACTOR) {
    sgNode* first = option->GetChild(0);
    if (first && first->GetTypeId() == sgTYPE_LOD) return static_cast<sgLod*>(first);
  }
  return nullptr;
}

sgLod* FindGraphicLod(const sgGraphic* root) { return FindLodNode(SwitchOf(root)); }

sgSwitch* CreateSwitchObject(const entPrototypeData& data, u32 levels) {
  if (levels == 0 || levels > kMaxLevels) {
    KR_LOG(kGraphicLog, "CreateSwitchObject() Invalid number of LOD Level");
    return nullptr;
  }
  std::vector<f32> d = data.lodDistances;
  // The prototype's distances count only when there is one for each level. Two distances for a
  // building of three levels are dropped in favour of 10000, 25000 and 60000.
  if (d.size() != levels) {
    d.resize(levels, 0.f);
    DefaultDistances(d, levels);
  }
  sgSwitch* sw = KR_NEW(krMEMCAT_GRAPH, sgSwitch);
  for (const krStringBasic<char>& entry : data.stateModels) {
    // An empty entry takes no option number, so state numbers and option numbers can differ;
    // SetLOD converts one into the other.
    if (entry.IsEmpty()) continue;
    if (sgNode* option = BuildOption(data, entry, levels, d)) sw->AddOption(option);
  }
  sw->SetActive(0);
  const i32 count = sw->GetOptionCount();
  for (i32 i = 0; i < count; ++i) {
    sgNode* option = sw->GetOption(i);
    sgLod* lod = nullptr;
    if (option->GetTypeId() == sgTYPE_LOD) {
      lod = static_cast<sgLod*>(option);
    } else if (option->GetTypeId() == sgTYPE_ACTOR) {
      lod = CompleteActor(option);
      if (!lod) continue;
    } else {
      // One option of another kind rejects the whole switch. BuildGraphic then goes on with an
      // empty graphic.
      KR_LOG(kGraphicLog, "CreateSwitchObject() Object n\xB0%d/%d is not a LOD", i, count);
      KR_DELETE(sw);
      return nullptr;
    }
    // Trees keep the single level and the distance BuildOption gave them.
    if (lod->GetLevelCount() > 0 && lod->GetOption(0) && lod->GetOption(0)->GetTypeId() == sgTYPE_SPEED_TREE) continue;
    for (u32 k = static_cast<u32>(lod->GetLevelCount()); k < levels; ++k) {
      if (sgNode* level = LoadPlaceholderLevel()) lod->AddLevel(level, d[k], krString(kPlaceholderModel));
    }
    const u32 have = static_cast<u32>(lod->GetLevelCount());
    // When fewer levels exist than distances, the last level takes the remaining ones in turn and
    // ends with the farthest. With two levels and 10000, 25000, 60000, level 0 gets 10000 and
    // level 1 first 25000, then 60000. Levels beyond the requested number keep their own distance.
    for (u32 j = 0; j < levels && have > 0; ++j) lod->SetDistance(static_cast<i32>(std::min(j, have - 1)), d[j]);
  }
  return sw;
}

// Sets the three flags together, the hidden one being the inverse of the others. It reaches the
// options that are not attached too, so a state or level switched to later needs no second call.
void SetNodeTreeVisible(sgNode* node, bool flag) {
  ForEachInTree(node, [flag](sgNode* n) {
    if (!n->IsKindOf(sgTYPE_GRAPHIC)) return;
    sgGraphic* g = static_cast<sgGraphic*>(n);
    g->SetVisible(flag);
    g->SetInView(flag);
    g->SetHidden(!flag);
  });
}

entBase* GetNodeEntity(const sgNode* node) {
  // The cast is unchecked: a node given here must have an entNodeOwner as its owner, or none at
  // all.
  const entNodeOwner* owner = node ? static_cast<const entNodeOwner*>(node->GetOwner()) : nullptr;
  return owner ? owner->m_pEntity : nullptr;
}

void entBase::EnsureSceneNode() {
  if (m_pSceneNode) return;
  m_pSceneNode = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
  AttachOwnerRecord(entOWNER_ENTITY);
  m_pSceneNode->SetLocalBoundingSphere(kmSphere());
}

void entBase::AttachOwnerRecord(u32 ownerKind, u32 tag) {
  if (!m_pSceneNode) return;
  entNodeOwner* record = KR_NEW(krMEMCAT_DEFAULT, entNodeOwner);
  record->m_pEntity = this;
  record->m_kind = ownerKind;
  record->m_tag = tag;
  // The node is pointed at the new record before the old one is deleted, so it does not refer to
  // freed memory in between.
  m_pSceneNode->SetOwner(record);
  if (m_pOwner) KR_DELETE(m_pOwner);
  m_pOwner = record;
}

void entBase::ReleaseGraphic() {
  // A movable scene's people follow the model's dummies: it goes with them.
  if (const proScene* scene = GetPeopleScene(); scene && scene->m_bMovable) DestroyPeopleScene();
  if (m_pSceneNode) {
    // Leaves the doodad grid while the owner record is still on the node, because entDoodadOwner
    // finds the entity through that record.
    entUnfileDoodad(m_pSceneNode);
    m_pSceneNode->SetOwner(nullptr);
    m_pSceneNode->SetParent(nullptr);
    KR_DELETE(m_pSceneNode);
    m_pSceneNode = nullptr;
  }
  if (m_pOwner) {
    KR_DELETE(m_pOwner);
    m_pOwner = nullptr;
  }
  // The list holds plain pointers into the tree just deleted, so it must not outlive it.
  m_meshes.clear();
}

bool entBase::BuildGraphic() {
  const entPrototypeData* data = GetPrototypeData();
  if (!data) {
    KR_LOG(kGraphicLog, "No prototype defined.");
    return false;
  }
  EnsureSceneNode();
  // A forced level count of -1 means none is forced: buildings then get three levels and other
  // entities two. A forced 0, or more than three, is refused by CreateSwitchObject.
  const u32 levels =
      data->forcedLod != -1 ? static_cast<u32>(data->forcedLod) : (IsKindOf(entCLASS_BUILDING) ? 3u : 2u);
  // A switch that cannot be made leaves the graphic empty; the entity stays usable.
  if (sgSwitch* sw = CreateSwitchObject(*data, levels)) {
    // The switch is attached first because the visibility walk and the mesh collection both start
    // at the scene node.
    sw->SetParent(m_pSceneNode);
    SetNodeTreeVisible(m_pSceneNode, true);
    CollectMeshes();
    SelectLastLevel(sw, levels);
  } else {
    CollectMeshes();
  }
  MeasureGraphic(false);
  return true;
}

// Works out the entity's bounds: width and depth come from the prototype's footprint, centred on
// the origin, and the height from the meshes. A footprint of 20 by 10 with a highest mesh point of
// 8 gives a box from (-10, -5, 0) to (10, 5, 8). The scene node must exist, and m_meshes must be
// freshly collected.
void entBase::MeasureGraphic(bool fromEmptySphere) {
  (void)fromEmptySphere;
  const entPrototypeData* data = GetPrototypeData();
  kmSphere sphere;
  bool first = true;
  f32 top = 0.f;
  for (sgNode* node : m_meshes) {
    sgGraphic* mesh = static_cast<sgGraphic*>(node);
    if (first) {
      // The first sphere is copied rather than merged, so the default sphere has no part in the
      // result.
      sphere = mesh->GetLocalBoundingSphere();
      first = false;
    } else {
      sphere.Merge(mesh->GetLocalBoundingSphere());
    }
    kmPnt3<float> lo, hi;
    mesh->GetLocalBox(&lo, &hi);
    top = std::max({top, lo.z, hi.z});
  }
  // The list holds the meshes of every state. For a standing entity the height is therefore read
  // from one mesh, picked by the state index, instead of the highest of all.
  if (GetClassID() == entCLASS_STANDING && m_stateIndex < m_meshes.size()) {
    kmPnt3<float> lo, hi;
    static_cast<sgGraphic*>(m_meshes[m_stateIndex])->GetLocalBox(&lo, &hi);
    top = std::max(lo.z, hi.z);
  }
  const f32 w = data ? data->footprintWidth : 0.f, dp = data ? data->footprintDepth : 0.f;
  const f32 box[6] = {-w * 0.5f, -dp * 0.5f, 0.f, w * 0.5f, dp * 0.5f, top};
  m_pSceneNode->SetLocalBoundingSphere(sphere);
  m_pSceneNode->SetLocalBox(kmPnt3<float>(box[0], box[1], box[2]), kmPnt3<float>(box[3], box[4], box[5]));
  SetStoredBox(box);
  RefreshShowInfo();
  CreateFlock();
  GetModelHeight();
}

bool entBase::RebuildGraphic() {
  const bool built = BuildGraphic();
  // Lighting comes after the build because it works through the mesh list the build has just
  // refilled.
  ApplyLighting();
  return built;
}

bool entBase::BuildGraphicFrom(sgGraphic* node) {
  if (!GetPrototypeData()) {
    KR_LOG(kGraphicLog, "No prototype defined.");
    return false;
  }
  if (!node) return false;
  // The entity takes the node over and its former graphic is destroyed. Being handed its own node
  // again must not release it, hence the test. After a false return nothing has changed and the
  // node is still the caller's.
  if (node != m_pSceneNode) {
    ReleaseGraphic();
    m_pSceneNode = node;
  }
  AttachOwnerRecord(entOWNER_ENTITY);
  CollectMeshes();
  MeasureGraphic(true);
  return true;
}

// The index is a state of the prototype, not a level of detail. Without force, asking for the
// current state does nothing; Refresh forces it to apply the state to a newly built switch.
bool entBase::SetLOD(u32 index, bool force) {
  if (!m_pSceneNode) return false;
  if (!force && index == m_stateIndex) return true;
  const entPrototypeData* data = GetPrototypeData();
  if (!data || index >= data->stateModels.size()) return false;
  if (!data->stateModels[index].IsEmpty()) {
    i32 option = 0;
    // Counts the non-empty models before this one. With the models "a", "" and "b", state 2 is
    // option 1.
    for (u32 i = 0; i < index; ++i) option += data->stateModels[i].IsEmpty() ? 0 : 1;
    if (sgSwitch* sw = SwitchOf(m_pSceneNode)) {
      sw->SetActive(option);
      SelectLastLevel(sw, kMaxLevels);
    }
    m_stateIndex = index;
  }
  GetModelHeight();
  RefreshShowInfo();
  // Tests the state asked for, not the one shown: a prototype with an empty ruin model keeps its
  // old model and state index, yet its people, markers and queued upgrade still go.
  if (index == entSTATE_RUINED) {
    DisablePeopleScene();
    HideShortageMarkers();
    m_upgradeQueueIndex = -1;
  }
  return true;
}

// Besides returning the height, it stores it in m_modelHeight, which is why some callers ignore
// the result. The early return gives 0 and leaves the stored height as it was.
f32 entBase::GetModelHeight() {
  const entPrototypeData* data = GetPrototypeData();
  if (!m_pSceneNode || !data || m_stateIndex >= data->stateModels.size() || data->stateModels[m_stateIndex].IsEmpty()) {
    return 0.f;
  }
  std::vector<sgNode*> meshes;
  if (sgSwitch* sw = SwitchOf(m_pSceneNode)) CollectOfType(sw->GetActiveNode(), sgTYPE_MESH, meshes);
  f32 top = 0.f;
  bool first = true;
  for (sgNode* node : meshes) {
    kmPnt3<float> lo, hi;
    static_cast<sgGraphic*>(node)->GetLocalBox(&lo, &hi);
    // The first mesh sets the value, so a model lying wholly below its origin gets a negative
    // height. Without meshes the height is 0.
    top = first ? hi.z : std::max(top, hi.z);
    first = false;
  }
  m_modelHeight = top;
  return top;
}

void entBase::CollectMeshes() {
  m_meshes.clear();
  // Takes the meshes of all states and levels, shown or not, so that lighting covers them before
  // they appear. It must run again whenever the tree changes.
  CollectOfType(m_pSceneNode, sgTYPE_MESH, m_meshes);
}

void LightMeshLikeScene(sgNode* node) {
  if (!node || !node->IsKindOf(sgTYPE_MESH)) return;
  sgMesh* mesh = static_cast<sgMesh*>(node);
  // Cleared first, so that lighting a mesh again replaces its lights instead of adding to them. A
  // scene light that does not exist is left out.
  mesh->ClearLights();
  const secGraphModule* graph = GetSecGraphModule();
  if (sgLight* weather = graph ? graph->GetWeatherLightNode() : nullptr) mesh->AddLight(kSceneLightWeight, weather);
  if (sgLight* own = graph ? graph->GetLightNode() : nullptr) mesh->AddLight(kSceneLightWeight, own);
}

void entBase::ApplyLighting() {
  const entPrototypeData* data = GetPrototypeData();
  for (sgNode* node : m_meshes) {
    LightMeshLikeScene(node);
    sgGraphic* mesh = static_cast<sgGraphic*>(node);
    mesh->SetCastShadow(data ? data->castShadow : true);
    mesh->SetReceiveShadow(false);
  }
}

void entBase::RefreshWorldLinks() {
  RefreshWorldLinksOnly();
  if (IsInWorld() && !IsDetached()) SetFlockPositions();
}

// Files the node where it now stands; before the entity is in the world this does nothing. A
// detached entity is placed in the scene but kept out of the doodad grid.
void entBase::RefreshWorldLinksOnly() {
  if (!IsInWorld() || !m_pSceneNode) return;
  // A node outside the quad-tree's area is still drawn, from the scene root.
  if (secGraphModule* graph = GetSecGraphModule())
    if (!graph->InsertInQuadTree(m_pSceneNode) && !m_pSceneNode->GetParent())
      m_pSceneNode->SetParent(graph->GetSceneRoot());
  // The doodad grid answers the area queries, with or without a scene.
  if (!IsDetached()) entFileDoodad(m_pSceneNode, GetPrototype());
}

// Describes the entity behind a node to the doodad grid. A node without an entity gives false and
// leaves the result untouched.
bool entDoodadOwner(sgNode* node, proDoodadOwner* out) {
  auto* record = node ? static_cast<entNodeOwner*>(node->GetOwner()) : nullptr;
  entBase* entity = record ? record->m_pEntity : nullptr;
  if (!entity) return false;
  out->m_bDetached = entity->IsDetached();
  const entPrototypeData* data = entPrototypeDataOf(entity->GetPrototype());
  out->m_bActor = entity->GetAnimatedInstance() != nullptr || (data && data->actor);
  out->m_pPrototype = entity->GetPrototype();
  // The cell slot and the mesh list are handed out by address. The slot belongs to the owner
  // record, which AttachOwnerRecord replaces, so the pointer must not be kept beyond that.
  out->m_ppQuad = &record->m_pDoodadCell;
  out->m_pMeshes = &entity->GetMeshes();
  // A member of a group answers its own prototype; the group's mesh list
  // holds every member's meshes, so a member names none.
  if (entity->IsKindOf(entCLASS_GROUP)) {
    out->m_pPrototype = static_cast<const entGroup*>(entity)->FindMemberPrototype(node);
    out->m_pMeshes = nullptr;
  }
  return true;
}

void entFileDoodad(sgNode* node, const proPrototype* prototype) {
  proDoodadModule* doodads = proDoodadModule::GetInstance();
  if (!doodads || !node) return;
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  doodads->UpdateObject(node, data && data->batchHighLod, data && data->useBillboard);
}

void entUnfileDoodad(sgNode* node) {
  if (proDoodadModule* doodads = proDoodadModule::GetInstance()) doodads->RemoveObject(node);
}

void entBase::SetLocalMatrix(const kmMatrix4& matrix) {
  if (!m_pSceneNode) return;
  m_pSceneNode->SetLocalMatrix(matrix);
  // Every move made through here or SetLocalPosition refiles the node, so that drawing and area
  // queries follow the new place.
  RefreshWorldLinks();
}

void entBase::SetLocalPosition(const kmPnt3<float>& position) {
  if (!m_pSceneNode) return;
  m_pSceneNode->SetLocalPosition(position);
  RefreshWorldLinks();
}

void entBase::SetSceneParent(sgNode* parent) {
  if (m_pSceneNode) m_pSceneNode->SetParent(parent);
}

void entBase::TurnTowards(const kmPnt2<float>& from, const kmPnt2<float>& to, f32 offsetAngle) {
  if (!m_pSceneNode) return;
  kmMatrix4 m = m_pSceneNode->GetLocalMatrix();
  // The facing is the entity's negative local y axis, read from the matrix. An unturned entity has
  // m[4] = 0 and m[5] = 1, so it faces -90 degrees; a target along positive x wants 0 and gives a
  // quarter turn.
  const f32 current = std::atan2(-m[5], -m[4]);
  const f32 wanted = std::atan2(to.y - from.y, to.x - from.x) + offsetAngle;
  // Differences up to 0.01 radians, a little over half a degree, are ignored. The difference is
  // not wrapped: 3.1 against -3.1 gives 6.2, which as a rotation is the same as about -0.08.
  if (std::fabs(wanted - current) <= 0.01f) return;
  kmPnt3<float> position;
  m.GetTranslation(&position);
  kmMatrix4 turn;
  turn.SetRotationZ(wanted - current);
  kmMatrix4 result;
  result.SetProduct(m, turn);
  // The saved position is put back after the product, so the entity turns on the spot and not
  // about the origin.
  result.SetTranslation(position);
  SetLocalMatrix(result);
}

// Despite its name it moves the node to the height its posing type asks for and returns nothing.
// Without a prototype the ground under the centre counts; an unlisted type keeps the present
// height.
void entBase::GetGroundHeight() {
  const entPrototypeData* data = GetPrototypeData();
  tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!m_pSceneNode || !terrain) return;
  kmPnt3<float> p;
  m_pSceneNode->GetLocalPosition(&p);
  switch (data ? data->posingType : entPOSING_MIDDLE) {
    case entPOSING_MIDDLE:
      terrain->GetPositionHeight(p);
      break;
    case entPOSING_SEA:
      p.z = terrain->GetWaterLevel();
      break;
    case entPOSING_MIN_CORNER:
    case entPOSING_FLATTEN: {
      kmPnt3<float> corners[4];
      GetWorldBoxCorners(corners, 0.f, 0.f);
      f32 lowest = 0.f;
      for (u32 k = 0; k < 4; ++k) {
        kmPnt3<f32> c = corners[k];
        terrain->GetPositionHeight(c);
        // The lowest corner decides: ground at 12, 9, 10 and 15 puts the entity at 9, so no corner
        // hangs above the ground.
        lowest = k == 0 ? c.z : std::min(lowest, c.z);
      }
      p.z = lowest;
      break;
    }
    default:
      break;
  }
  // Set on the node directly, without the refiling that SetLocalPosition does.
  m_pSceneNode->SetLocalPosition(p);
}

bool entBase::RebuildAt(const kmMatrix4& matrix) {
  const bool built = BuildGraphic();
  if (m_pSceneNode) m_pSceneNode->SetLocalMatrix(matrix);
  return built;
}

void entBase::Refresh() {
  // Forced, because the index passed is the current one and SetLOD would otherwise return at once.
  SetLOD(m_stateIndex, true);
  ApplyLighting();
  RefreshWorldLinks();
}

bool entBase::GetBoundingBox(f32 box[6]) {
  sgSwitch* sw = SwitchOf(m_pSceneNode);
  sgLod* lod = FindLodNode(sw);
  if (!lod) return false;
  sgNode* level = lod->GetOption(0);
  // The most detailed level answers with its own box when it is a mesh or an actor. Others, such
  // as a tree or the plain group made by CompleteActor, fall back to the box stored by
  // MeasureGraphic. Without levels the result is false and the box is not written.
  if (level && (level->GetTypeId() == sgTYPE_MESH || level->GetTypeId() == sgTYPE_ACTOR)) {
    kmPnt3<float> lo, hi;
    static_cast<sgGraphic*>(level)->GetLocalBox(&lo, &hi);
    const f32 b[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    std::copy(b, b + 6, box);
  } else {
    std::copy(m_box, m_box + 6, box);
  }
  return true;
}

f32 entBase::GetBoxTop() {
  f32 box[6];
  return GetBoundingBox(box) ? box[5] : 0.f;
}

// The corners go round the rectangle, so neighbours in the array share a side; polygon and outline
// rely on this order. The margins push each side outwards, and the height is the bottom of the
// box.
void entBase::GetBoxCorners(kmPnt3<float> out[4], f32 mx, f32 my) const {
  const f32 z = m_box[2];
  out[0] = kmPnt3<float>(m_box[0] - mx, m_box[1] - my, z);
  out[1] = kmPnt3<float>(m_box[0] - mx, m_box[4] + my, z);
  out[2] = kmPnt3<float>(m_box[3] + mx, m_box[4] + my, z);
  out[3] = kmPnt3<float>(m_box[3] + mx, m_box[1] - my, z);
}

void entBase::GetWorldBoxCorners(kmPnt3<float> out[4], f32 mx, f32 my) {
  GetBoxCorners(out, mx, my);
  if (!m_pSceneNode) return;
  const kmMatrix4& w = m_pSceneNode->GetWorldMatrix();
  for (u32 k = 0; k < 4; ++k) {
    const kmPnt3<float> p = out[k];
    // Points are row vectors: the translation sits in elements 12 to 14. Without a scene node the
    // corners stay in local space.
    out[k] = kmPnt3<float>(p.x * w[0] + p.y * w[4] + p.z * w[8] + w[12], p.x * w[1] + p.y * w[5] + p.z * w[9] + w[13],
                           p.x * w[2] + p.y * w[6] + p.z * w[10] + w[14]);
  }
}

void entBase::AddFootprintToPolygon(kmPolygonContour& polygon, f32 mx, f32 my) {
  kmPnt3<float> c[4];
  GetWorldBoxCorners(c, mx, my);
  // The footprint replaces whatever the contour held; nothing is appended.
  polygon.resize(4);
  for (u32 k = 0; k < 4; ++k) polygon[k] = kmPnt2<float>(c[k].x, c[k].y);
}

bool entBase::OverlapsFootprint(const FootprintRect& other) {
  f32 box[6];
  if (!m_pSceneNode || !GetBoundingBox(box)) return false;
  FootprintRect mine;
  mine.SetFromBox(box, box + 3, m_pSceneNode->GetWorldMatrix(), 0.f);
  return mine.Overlaps(other);
}

void entBase::DrawFootprint() {
  kgImmediateDraw* draw = g_pEngine ? g_pEngine->GetImmediateDraw() : nullptr;
  if (!draw) return;
  kmPnt3<float> corners[4];
  GetWorldBoxCorners(corners, 0.f, 0.f);
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  std::vector<kmPnt3<float>> strip;
  for (kmPnt3<float> corner : corners) {
    if (terrain) terrain->GetPositionHeight(corner);
    corner.z += kFootprintRise;
    strip.push_back(corner);
  }
  draw->DrawLineStrip(strip, kFootprintColour);
}

void entSetReducedGeometry(sgBuildOptions& options, i32 geometryQuality) {
  // Quality 1 skips the first level, quality 2 the first two; any other value, including the 0
  // passed without graphic options, skips none.
  options.m_skipLevel[0] = geometryQuality == 1 || geometryQuality == 2 ? 1 : 0;
  options.m_skipLevel[1] = geometryQuality == 2 ? 1 : 0;
}

sgNode* entBase::FindDummy(const char* name) const {
  if (!m_pSceneNode || m_pSceneNode->GetChildCount() == 0 || !name) return nullptr;
  if (sgLod* lod = FindLodNode(SwitchOf(m_pSceneNode))) {
    // Levels may repeat a name, so the most detailed level of the state shown is searched first
    // and the whole graphic only after that.
    if (sgNode* found = FindByName(lod->GetOption(0), name)) return found;
  }
  return FindByName(m_pSceneNode, name);
}

entBase* entBase::FindEntityUnder(const char* name) {
  sgLod* lod = FindLodNode(SwitchOf(m_pSceneNode));
  sgNode* node = lod && name ? FindByName(lod->GetOption(0), name) : nullptr;
  // Climbs from the named node, itself included, to the nearest one whose record marks an entity.
  // Records of other kinds are passed over.
  for (; node; node = node->GetParent()) {
    const entNodeOwner* owner = static_cast<const entNodeOwner*>(node->GetOwner());
    if (owner && owner->m_kind == entOWNER_ENTITY) return owner->m_pEntity;
  }
  return nullptr;
}

bool entBase::GetStateModelPath(u32 index, krStringBasic<char>* out) const {
  const entPrototypeData* data = GetPrototypeData();
  if (!data || index >= data->stateModels.size() || data->stateModels[index].IsEmpty()) return false;
  // The result may be null when the caller just wants to know whether the state has a model. The
  // path is given as listed, extension included.
  if (out) out->AssignString(data->stateModels[index]);
  return true;
}

// Builds a graphic that belongs to no entity: it has no owner record, and the caller takes the
// node. Its box is flat, with the top at 0, since no meshes are measured.
sgGraphic* CreatePrototypeGraphic(const entPrototypeData& data, u32 levelCount) {
  sgSwitch* sw = CreateSwitchObject(data, levelCount);
  if (!sw) return nullptr;
  sgGraphic* out = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
  // The root's own sphere is its origin, as an entity's: the quad-tree files
  // the node by it, and its models are bounded by their own spheres.
  out->SetLocalBoundingSphere(kmSphere());
  sw->SetParent(out);
  SetNodeTreeVisible(out, true);
  SelectLastLevel(sw, levelCount);
  const f32 w = data.footprintWidth, d = data.footprintDepth;
  out->SetLocalBox(kmPnt3<float>(-w * 0.5f, -d * 0.5f, 0.f), kmPnt3<float>(w * 0.5f, d * 0.5f, 0.f));
  return out;
}

bool entBase::CreateGraphicFromPrototypeInto(sgGraphic*& out, u32 levelCount) const {
  const entPrototypeData* data = GetPrototypeData();
  // The output is overwritten on failure too, with null, so a graphic it still held would be lost
  // to the caller.
  out = data ? CreatePrototypeGraphic(*data, levelCount) : nullptr;
  return out != nullptr;
}

sgNode* FindNodeByName(sgNode* node, const char* name) { return name ? FindByName(node, name) : nullptr; }
