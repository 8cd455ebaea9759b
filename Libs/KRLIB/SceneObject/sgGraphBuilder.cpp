/*
 * Builds a scene in two stages: first the nodes, then the links between them. Build makes the LOD
 * nodes ahead of the tree, so that their level names are known when the meshes come up, then walks
 * the import tree, where CreateNode hands back the LOD nodes already made. The Link methods and
 * HideBones run last because they look nodes up by name in the finished graph; without an engine
 * they do nothing. m_built and m_levelNames carry the LOD results into the walk.
 */
#include "SceneObject/sgGraphBuilder.h"

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Graph3D/Mesh/mshModifier.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "Graph3D/Shader/shdDrawContextView.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneImport/siGraphBank.h"
#include "SceneObject/sgCamera.h"
#include "SceneObject/sgDummy.h"
#include "SceneObject/sgForceField.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgLodBank.h"
#include "SceneObject/sgMesh.h"
#include "SceneObject/sgParticle.h"
#include "SceneObject/sgSwitch.h"
#include "SceneObject/sgTarget.h"

namespace {

// The shaders' view of a draw context: its phase, its shadow-map source and
// its value plug-in.
void ReadDrawContext(const sgDrawContext& context, shdDrawContextView* view) {
  view->phase = context.m_phase;
  if (const auto* value = dynamic_cast<const dispValuePlugin*>(context.GetSource(dispPLUGIN_VALUE))) {
    view->hasValue = true;
    view->value = value->GetValue();
  }
  auto* source = dynamic_cast<sgShadowMapSource*>(context.GetSource(dispPLUGIN_SHADOW_MAP));
  view->hasShadowSource = source != nullptr;
  if (!source) return;
  view->castShadow = source->GetCastShadow();
  view->receiveShadow = source->GetReceiveShadow();
  view->valid = source->IsValid();
  view->lightPosition = source->m_lightPosition;
  view->lightView = source->m_lightView;
  view->lightProjection = source->m_lightProjection;
  view->shadowTexture = &source->m_shadowTexture;
}

// Attaches the node, unless the parent lies in its subtree: a node taken
// from the built-node cache may already hold the place it is asked into.
bool Attach(sgNode* node, sgNode* parent) {
  // Climbs from the parent to the top of the graph. Meeting the node on the way, or the parent
  // being the node itself, means SetParent would close a loop, and a climb like this one would
  // then never end.
  for (sgNode* up = parent; up; up = up->GetParent()) {
    if (up == node) {
      KR_LOG(krLOG_FAILED, "sgGraphBuilder : <%s> cannot be placed under its own subtree", node->GetName().GetText());
      return false;
    }
  }
  node->SetParent(parent);
  return true;
}

template <class T>
T* NewNode() {
  return KR_NEW(krMEMCAT_GRAPH, T);
}

}  // namespace

sgGraphBuilder::sgGraphBuilder() {
  for (NameSet*& set : m_levelNames) set = KR_NEW(krMEMCAT_GRAPH, NameSet, 100);
}

sgGraphBuilder::~sgGraphBuilder() {
  for (NameSet*& set : m_levelNames) KR_DELETE(set);
}

void sgGraphBuilder::RegisterSceneObjects(sgActionCtrl& actions) {
  sgMesh::RegisterCallbacks(actions);
  sgLight::RegisterCallbacks(actions);
  sgDummy::RegisterCallbacks(actions);
  sgLod::RegisterCallbacks(actions);
  // No node class derives from these: nothing to inherit, and inheriting
  // again would refill entries a game controller emptied on purpose.
  shdSetDrawContextReader(&ReadDrawContext);
}

bool sgGraphBuilder::SideFilePath(krString& out, const krString& sceneFile, const krString& nodeName,
                                  const char* extension) {
  // Checked before out is written, so a refused name leaves out as it was.
  for (u32 i = 0; i < nodeName.GetLength(); ++i) {
    const char c = nodeName[i];
    if (c == '/' || c == '\\' || c == ':') {
      KR_LOG(krLOG_FILE, "scene <%s>: node name <%s> leaves the scene's folder, side file not read",
             sceneFile.GetText(), nodeName.GetText());
      return false;
    }
  }
  u32 cut = 0;
  bool found = false;
  for (u32 i = 0; i < sceneFile.GetLength(); ++i)
    if (sceneFile[i] == '/' || sceneFile[i] == '\\') {
      cut = i;
      found = true;
    }
  // The flag is needed because 0 is also a real position: for "/town.scn" the cut is 0 and out
  // begins with "/". For "maps/town.scn", node "lamp" and extension "lgt", the cut is 4 and the
  // result is "maps/lamp.lgt".
  if (found) {
    out.Assign(sceneFile.GetText());
    out.Truncate(cut);
  } else {
    out.Assign(".");
  }
  out.Append(krString("/"));
  out.Append(nodeName);
  ChangeExtensionOfPath(out, krString(extension));
  return true;
}

bool sgGraphBuilder::Build(const krString& sceneFile, sgNode* parent, sgGraphEngine* engine,
                           const sgBuildOptions* options) {
  if (options) m_options = *options;
  m_pParent = parent;
  m_pEngine = engine;
  if (engine && engine->GetActions()) RegisterSceneObjects(*engine->GetActions());
  siGraphBank* bank = siGraphBank::GetInstance();
  if (!bank) return true;
  std::shared_ptr<siGraph> graph = bank->GetGraph(sceneFile);

  for (siNode* lodNode : graph->GetLodList()) {
    sgNode* made = CreateNode(sceneFile, lodNode);
    bool inserted = false;
    auto* entry = m_built.Insert(lodNode->m_name, lodNode->m_name, made, &inserted);
    if (!inserted) entry->m_value = made;
    if (!made || made->GetTypeId() != sgTYPE_LOD) continue;
    auto* lod = static_cast<sgLod*>(made);
    const i32 n = lod->GetLevelCount();
    if (n == 1) continue;
    // Records levels 0 to n - 2, capped at the number of skip flags. The last level is left out,
    // so no flag skips its mesh on this node's account: with three levels, only the names of
    // levels 0 and 1 go into sets 0 and 1.
    for (i32 i = 0; i < n - 1 && i < i32(sgBuildOptions::kLevelCount); ++i)
      m_levelNames[size_t(i)]->Insert(lod->GetLevelName(i), lod->GetLevelName(i), u8(1), nullptr);
  }

  if (siNode* root = graph->GetRoot()) {
    // The root itself gets no node; its children hang directly from the parent. When a child is
    // skipped or cannot be attached, its subtree is not visited.
    for (u32 i = 0; i < root->GetChildCount(); ++i) {
      const siNode* child = root->GetChild(i);
      sgNode* made = CreateNode(sceneFile, child);
      if (!made || !Attach(made, parent)) continue;
      BuildChildren(sceneFile, child, made);
    }
  }

  LinkCameraTargets();
  LinkLightTargets();
  LinkParticleForces();
  LinkLodLevels();
  HideBones();
  return true;
}

bool sgGraphBuilder::BuildChildren(const krString& sceneFile, const siNode* node, sgNode* sceneNode) {
  // Depth-first with an explicit stack, in file order.
  struct Pending {
    const siNode* node;
    sgNode* made;
  };
  std::vector<Pending> pending{{node, sceneNode}};
  while (!pending.empty()) {
    const Pending at = pending.back();
    pending.pop_back();
    std::vector<Pending> children;
    for (u32 i = 0; i < at.node->GetChildCount(); ++i) {
      const siNode* child = at.node->GetChild(i);
      sgNode* made = CreateNode(sceneFile, child);
      // A skipped mesh takes its subtree with it.
      if (!made || !Attach(made, at.made)) continue;
      children.push_back({child, made});
    }
    // Reversed so that the first child ends on top of the stack. With children A and B, B is
    // pushed and then A, so everything below A is built before anything below B, though A and B
    // themselves were both made above.
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return true;
}

// The first set that knows the name decides: a mesh that is level 0 of one LOD node and level 2 of
// another follows flag 0 alone. A name in no set is built.
bool sgGraphBuilder::IsSkippedLevel(const krString& name) const {
  for (u32 i = 0; i < sgBuildOptions::kLevelCount; ++i)
    if (m_levelNames[i]->Find(name)) return m_options.m_skipLevel[i] != 0;
  return false;
}

// Only Build fills the cache, and only from the LOD list, so two meshes of one name, unless it is
// a LOD node's, still become two nodes. A cached node comes back as it is, its matrix and name
// already set.
sgNode* sgGraphBuilder::CreateNode(const krString& sceneFile, const siNode* node) {
  if (sgNode** cached = m_built.Find(node->m_name)) return *cached;
  sgNode* made = MakeOfKind(sceneFile, node);
  if (!made) return nullptr;
  made->SetLocalMatrix(node->m_local);
  made->SetName(node->m_name);
  return made;
}

sgNode* sgGraphBuilder::MakeOfKind(const krString& sceneFile, const siNode* node) {
  krString path;
  auto side = [&](const char* extension) { return SideFilePath(path, sceneFile, node->m_name, extension); };
  switch (node->m_kind) {
    case sgTYPE_MESH: {
      if (IsSkippedLevel(node->m_name)) return nullptr;
      sgMesh* mesh = NewNode<sgMesh>();
      if (!mesh) return nullptr;
      if (side("mesh")) {
        // Lends the name's buffer to the loader for this one Load. The pointer is cleared
        // afterwards because the settings live as long as the builder, while the name belongs to
        // the import tree.
        m_options.m_meshSettings.m_pLoaderText = node->m_name.GetText();
        mesh->Load(path, m_options.m_meshSettings);
        m_options.m_meshSettings.m_pLoaderText = nullptr;
      }
      mesh->SetCastShadow(node->m_castShadow != 0);
      return mesh;
    }
    case sgTYPE_LIGHT: {
      sgLight* light = NewNode<sgLight>();
      if (light && side("lgt")) light->SetLightFile(path, m_options.m_uniqueLight != 0);
      return light;
    }
    case sgTYPE_TARGET:
      return NewNode<sgTarget>();
    case sgTYPE_CAMERA: {
      sgCamera* camera = NewNode<sgCamera>();
      if (camera && side("cam")) camera->LoadCameraFile(path);
      return camera;
    }
    // A name that would leave the scene's folder gives the kind's node
    // without its file.
    case sgTYPE_SUPER_SPRAY:
      if (!side("sspray")) return NewNode<sgSuperSpray>();
      return KR_NEW(krMEMCAT_GRAPH, sgSuperSpray, path.GetText());
    case sgTYPE_PCLOUD:
      if (!side("pcloud")) return NewNode<sgPCloud>();
      return KR_NEW(krMEMCAT_GRAPH, sgPCloud, path.GetText());
    case sgTYPE_WIND:
      if (!side("wind")) return NewNode<sgWind>();
      return KR_NEW(krMEMCAT_GRAPH, sgWind, path.GetText());
    case sgTYPE_GRAVITY:
      // The false makes a node without a force, so GetForce answers null until a file is loaded.
      if (!side("gravity")) return KR_NEW(krMEMCAT_GRAPH, sgGravity, false);
      return KR_NEW(krMEMCAT_GRAPH, sgGravity, path.GetText());
    case sgTYPE_LOD: {
      if (!side("lod")) return NewNode<sgLod>();
      return KR_NEW(krMEMCAT_GRAPH, sgLod, path);
    }
    case sgTYPE_DUMMY:
      return NewNode<sgDummy>();
    default:
      // A kind without a case here still gets a plain node, so its children have a parent and its
      // matrix stays in the chain.
      return NewNode<sgNode>();
  }
}

void sgGraphBuilder::LinkCameraTargets() {
  if (!m_pEngine) return;
  sgNodeVector cameras;
  m_pEngine->CollectNodes(sgTYPE_CAMERA, &cameras, m_pParent);
  for (sgNode* node : cameras) {
    auto* camera = static_cast<sgCamera*>(node);
    const krString& name = camera->GetCamera().m_name;
    if (name.IsEmpty()) continue;
    camera->SetTarget(m_pEngine->FindNode(name, m_pParent));
  }
}

void sgGraphBuilder::LinkLightTargets() {
  if (!m_pEngine) return;
  sgNodeVector lights;
  m_pEngine->CollectNodes(sgTYPE_LIGHT, &lights, m_pParent);
  for (sgNode* node : lights) {
    auto* light = static_cast<sgLight*>(node);
    if (!light->GetLight() || !light->HasTargetName()) continue;
    light->SetTargetNode(m_pEngine->FindNode(light->GetTargetName(), m_pParent));
  }
}

void sgGraphBuilder::LinkParticleForces() {
  if (!m_pEngine) return;
  sgNodeVector systems;
  m_pEngine->CollectNodes(sgTYPE_SUPER_SPRAY, &systems, m_pParent);
  m_pEngine->CollectNodes(sgTYPE_PCLOUD, &systems, m_pParent);
  for (sgNode* node : systems) {
    auto* particle = static_cast<sgParticle*>(node);
    for (u32 i = 0; i < particle->GetForceNameCount(); ++i) {
      sgNode* force = m_pEngine->FindNode(particle->GetForceName(i), m_pParent);
      // IsKindOf also accepts gravity and wind nodes, which derive from the force field. The test
      // is what makes the cast valid, since the name could just as well find a mesh.
      if (force && force->IsKindOf(sgTYPE_FORCE_FIELD)) particle->AddForce(static_cast<sgForceField*>(force));
    }
  }
}

void sgGraphBuilder::LinkLodLevels() {
  if (!m_pEngine) return;
  sgNodeVector lods;
  m_pEngine->CollectNodes(sgTYPE_LOD, &lods, m_pParent);
  for (sgNode* node : lods) {
    auto* lod = static_cast<sgLod*>(node);
    for (i32 j = 0; j < lod->GetLevelCount(); ++j) {
      sgNode* level = m_pEngine->FindNode(lod->GetLevelName(j), m_pParent);
      if (!level) continue;
      // The level's placement from the scene file is replaced by a default matrix before the node
      // becomes an option.
      level->SetLocalMatrix(kmMatrix4());
      lod->AddOption(level);  // refuses (logged) a level that holds the LOD node
    }
  }
  // A second pass, so the options of all LOD nodes are in place before the first one chooses. A
  // LOD node whose names led to no option is passed over, as it has no option 0.
  for (sgNode* node : lods) {
    auto* lod = static_cast<sgLod*>(node);
    if (lod->GetOptionCount() > 0) lod->SetActive(0);
  }
}

void sgGraphBuilder::HideBones() {
  if (!m_pEngine) return;
  sgNodeVector meshes;
  m_pEngine->CollectNodes(sgTYPE_MESH, &meshes, m_pParent);
  for (sgNode* node : meshes) {
    auto* mesh = static_cast<sgMesh*>(node);
    if (!mesh->HasSkin()) continue;
    for (u32 i = 0; i < mesh->GetBoneCount(); ++i) {
      krString name;
      // The extension is cut off because the bone is looked up by its bare name. The lookup gets
      // null instead of m_pParent, unlike the other links.
      RemoveExtensionOfPath(name, mesh->GetBone(i).m_name);
      sgNode* bone = m_pEngine->FindNode(name, nullptr);
      if (bone && bone->IsKindOf(sgTYPE_GRAPHIC)) static_cast<sgGraphic*>(bone)->SetHidden(true);
    }
  }
}
