/*
 * Gives scripts a set of functions that create, find, move, link and destroy nodes of the scene
 * graph. kscgCtrl::Create makes the one shared instance and binds the functions to the compiler's
 * function table; being plain functions, they reach the graph's root through that instance. Nodes
 * are addressed by name: a lookup walks the graph afresh from the root, ignores case and takes the
 * first match, and a name not found generally makes the call do nothing. New nodes go through
 * Attach, which names them and hangs them under the root.
 */
#include "ScriptGraph/kscgCtrl.h"

#include <vector>

#include "Core/krGlobals.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgOnScreenErrorList.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneObject/sgActorLoader.h"
#include "SceneObject/sgCamera.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgMesh.h"
#include "SceneObject/sgTarget.h"
#include "Win32/plShlwapi.h"
#include "script/kscCompilator.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscNativeBinder.h"

namespace {

kscgCtrl* g_pScriptGraph = nullptr;
// May be set to null through SetActorBuilder; ScgCreateActor then logs a warning and creates
// nothing.
kscgCtrl::ActorBuilder g_actorBuilder = &sgActorLoader::BuildScriptActor;

constexpr u32 kConsoleDurationMs = 1800;
// Switches off the type test in kscgFindNode, so no real node type may have the number -1.
constexpr i32 kAnyType = -1;

sgNode* Root() {
  kscgCtrl* ctrl = kscgCtrl::GetInstance();
  return ctrl ? ctrl->GetRoot() : nullptr;
}

sgNode* Find(const krString& name, i32 typeId) { return kscgFindNode(Root(), name, typeId); }

// The cast is unchecked and rests on the type id matched by the search. A node of the same name
// but another type is passed over and the search goes on.
sgLight* FindLight(const krString& name) { return static_cast<sgLight*>(Find(name, sgTYPE_LIGHT)); }

lgtColour ScriptColour(const lgtColour& old, f32 r, f32 g, f32 b) {
  // Scripts give red, green and blue; the alpha stays the light's.
  return {r, g, b, old.a};
}

// Takes over the node: it either ends up under the root or is deleted, so callers must not use it
// afterwards. Names already in use are not refused; later searches then return whichever node the
// walk meets first.
void Attach(sgNode* node, const krString& name) {
  sgNode* root = Root();
  if (!root) {
    // No scene graph to hold it: the node would belong to nobody.
    KR_LOG(krLOG_WARNING, "sg: no scene graph for <%s>", name.GetText());
    KR_DELETE(node);
    return;
  }
  node->SetName(name);
  node->SetParent(root);
}

// ---- natives ---------------------------------------------------------------------------

void ScgPrintConsole(const krString& text) {
  if (g_pOnScreenErrorList) g_pOnScreenErrorList->Add(text.GetText(), kConsoleDurationMs);
}

void ScgSetBackgroundColor(i32 red, i32 green, i32 blue) {
  // The low eight bits of each value are kept, without clamping: 256 becomes 0 and -1 becomes 255.
  // Red 255, green 128 and blue 0 give 0xFFFF8000.
  const u32 r = static_cast<u32>(red) & 0xFF, g = static_cast<u32>(green) & 0xFF, b = static_cast<u32>(blue) & 0xFF;
  if (g_pEngine) g_pEngine->SetBackgroundColor(0xFF000000u | (r << 16) | (g << 8) | b);
}

void ScgSetLocalPosition(const krString& name, f32 x, f32 y, f32 z) {
  if (sgNode* node = Find(name, kAnyType)) node->SetLocalPosition(kmPnt3<float>(x, y, z));
}

void ScgGetLocalPosition(const krString& name, f32& x, f32& y, f32& z) {
  sgNode* node = Find(name, kAnyType);
  // When the node is not found, the script's three variables keep the values they had.
  if (!node) return;
  kmPnt3<float> p;
  node->GetLocalPosition(&p);
  x = p.x;
  y = p.y;
  z = p.z;
}

void ScgDestroy(const krString& name) {
  sgNode* node = Find(name, kAnyType);
  if (!node) return;
  // The graph cannot lose its root: every later search starts there.
  if (node == Root()) {
    KR_LOG(krLOG_WARNING, "sgDestroy: %s is the graph's root and stays", name.GetText());
    return;
  }
  KR_DELETE(node);
}

void ScgLink(const krString& childName, const krString& parentName) {
  sgNode* child = Find(childName, kAnyType);
  if (!child) return;
  sgNode* parent = Find(parentName, kAnyType);
  if (child == Root()) {
    KR_LOG(krLOG_WARNING, "sgLink: the root %s takes no parent", childName.GetText());
    return;
  }
  // A node under itself or under one of its descendants would make a loop
  // that no walk of the graph ends.
  for (sgNode* p = parent; p; p = p->GetParent()) {
    // The walk starts at the new parent itself, which also catches a node linked to itself. With A
    // above B above C, linking A under C meets C, B and then A, and is refused; linking C under A
    // meets A and its ancestors, and is allowed.
    if (p == child) {
      KR_LOG(krLOG_WARNING, "sgLink: %s under %s would make a loop", childName.GetText(), parentName.GetText());
      return;
    }
  }
  child->SetParent(parent);
}

void ScgCreateMesh(const krString& name, const krString& file) {
  if (!kscgCtrl::IsDataPath(file)) {
    KR_LOG(krLOG_WARNING, "sgCreateMesh: <%s> leaves the data folder", file.GetText());
    return;
  }
  auto* mesh = KR_NEW(krMEMCAT_GRAPH, sgMesh);
  if (!mesh) return;
  mesh->Load(file);
  Attach(mesh, name);
}

// The kind goes to SetLightType as it is: 0 for a point light, 1 for a spot and 2 for a
// directional one, as the three functions below pass it.
void CreateLight(const krString& name, i32 kind) {
  auto* light = KR_NEW(krMEMCAT_GRAPH, sgLight);
  if (!light) return;
  light->SetLightType(kind);
  Attach(light, name);
}
void ScgCreateLightPoint(const krString& name) { CreateLight(name, 0); }
void ScgCreateLightSpot(const krString& name) { CreateLight(name, 1); }
void ScgCreateLightDirectionnal(const krString& name) { CreateLight(name, 2); }

void ScgSetLightDiffuse(const krString& name, f32 r, f32 g, f32 b) {
  if (sgLight* l = FindLight(name)) l->SetDiffuse(ScriptColour(l->GetLight()->GetDiffuse(), r, g, b));
}
void ScgSetLightAmbient(const krString& name, f32 r, f32 g, f32 b) {
  if (sgLight* l = FindLight(name)) l->SetAmbient(ScriptColour(l->GetLight()->GetAmbient(), r, g, b));
}
void ScgSetLightSpecular(const krString& name, f32 r, f32 g, f32 b) {
  if (sgLight* l = FindLight(name)) l->SetSpecular(ScriptColour(l->GetLight()->GetSpecular(), r, g, b));
}

void ScgSetLightActive(const krString& name, bool active) {
  if (sgLight* l = FindLight(name)) l->SetEnabled(active);
}

void ScgSetLightDirection(const krString& name, f32 x, f32 y, f32 z) {
  sgLight* l = FindLight(name);
  if (!l) return;
  const kmPnt3<float>& p = l->GetLight()->GetPosition();
  // The light is aimed at a point, so the direction is added to its position: from (1, 2, 3), the
  // direction (0, -1, 0) gives the target (1, 1, 3). The point is worked out once, from the
  // position held at the moment of the call.
  l->GetLight()->SetTargetPosition(kmPnt3<float>(p.x + x, p.y + y, p.z + z));
}

void ScgSetLightTarget(const krString& name, const krString& target) {
  // The name is stored without looking for such a node, unlike ScgSetCameraTarget, which needs the
  // node itself.
  if (sgLight* l = FindLight(name)) l->GetLight()->SetTargetName(target);
}

void ScgCreateActor(const krString& name, const krString& scene, const krString& motion) {
  // IsDataPath refuses an empty path, so an actor needs both a scene and a motion name.
  if (!kscgCtrl::IsDataPath(scene) || !kscgCtrl::IsDataPath(motion)) {
    KR_LOG(krLOG_WARNING, "sgCreateActor: <%s> or <%s> leaves the data folder", scene.GetText(), motion.GetText());
    return;
  }
  kscgCtrl* ctrl = kscgCtrl::GetInstance();
  kscgCtrl::ActorBuilder build = kscgCtrl::GetActorBuilder();
  if (!ctrl || !build) {
    KR_LOG(krLOG_WARNING, "sgCreateActor: no scene reader for <%s>", scene.GetText());
    return;
  }
  sgNode* actor = build(ctrl->GetEngine(), scene, motion, ctrl->GetKeptMotions());
  if (actor) Attach(actor, name);
}

void ScgCreateCamera(const krString& name) {
  if (auto* camera = KR_NEW(krMEMCAT_GRAPH, sgCamera)) Attach(camera, name);
}

void ScgSetCameraFov(const krString& name, f32 fov) {
  if (auto* camera = static_cast<sgCamera*>(Find(name, sgTYPE_CAMERA))) camera->GetCamera().m_fov = fov;
}

void ScgSetCameraTarget(const krString& name, const krString& targetName) {
  auto* camera = static_cast<sgCamera*>(Find(name, sgTYPE_CAMERA));
  if (!camera) return;
  // A target that is not found leaves the camera's present target in place.
  if (sgNode* target = Find(targetName, kAnyType)) camera->SetTarget(target);
}

void ScgCreateTarget(const krString& name) {
  if (auto* target = KR_NEW(krMEMCAT_GRAPH, sgTarget)) Attach(target, name);
}

}  // namespace

// ---- search ----------------------------------------------------------------------------

bool kscgFindNodeAction::Visit(sgNode* node) {
  const krString& name = node->GetName();
  // A nameless node matches an empty search name, so searching for "" finds the first node without
  // a name that also fits the type. When just one of the two names is empty, there is no match.
  const bool bothAbsent = name.IsEmpty() && m_name.IsEmpty();
  const bool equal = !name.IsEmpty() && !m_name.IsEmpty() && krString::StrICmp(name.GetText(), m_name.GetText()) == 0;
  if (!bothAbsent && !equal) return false;
  if (m_bMatchType && node->GetTypeId() != m_typeId) return false;
  m_pResult = node;
  return true;
}

sgNode* kscgFindNodeAction::Run(sgNode* root) {
  m_pResult = nullptr;
  // Depth first without recursion, children in their order.
  std::vector<sgNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    sgNode* node = stack.back();
    stack.pop_back();
    if (Visit(node)) return m_pResult;
    // Children are pushed from last to first so that the first is popped next: for children A and
    // B, A and everything below it are visited before B. The test comes before the decrement, so a
    // node without children ends the loop at once.
    for (u32 i = node->GetChildCount(); i-- > 0;)
      if (sgNode* child = node->GetChild(i)) stack.push_back(child);
  }
  return nullptr;
}

sgNode* kscgFindNode(sgNode* root, const krString& name, i32 typeId) {
  kscgFindNodeAction action;
  action.m_name = name;
  action.m_bMatchType = typeId != kAnyType ? 1 : 0;
  action.m_typeId = typeId;
  return action.Run(root);
}

// ---- the instance ----------------------------------------------------------------------

kscgCtrl::kscgCtrl(kscCompilator* compiler, sgGraphEngine* engine) : m_pCompiler(compiler), m_pEngine(engine) {}

kscgCtrl::~kscgCtrl() {
  // An instance other than the shared one may be destroyed without cutting the scripts off from
  // the graph.
  if (g_pScriptGraph == this) g_pScriptGraph = nullptr;
  m_keptMotions.clear();
}

kscgCtrl* kscgCtrl::GetInstance() { return g_pScriptGraph; }
void kscgCtrl::SetActorBuilder(ActorBuilder builder) { g_actorBuilder = builder; }
kscgCtrl::ActorBuilder kscgCtrl::GetActorBuilder() { return g_actorBuilder; }

sgNode* kscgCtrl::GetRoot() const { return m_pEngine ? m_pEngine->GetRoot() : nullptr; }

// Once an instance exists, further calls are ignored and the first compiler and engine stay in
// use. The engine may be null: GetRoot then gives null and the lookups find nothing.
void kscgCtrl::Create(kscCompilator* compiler, sgGraphEngine* engine) {
  if (g_pScriptGraph || !compiler) return;
  kscgCtrl* ctrl = KR_NEW(krMEMCAT_SCRIPT, kscgCtrl, compiler, engine);
  if (!ctrl) return;
  g_pScriptGraph = ctrl;
  if (kscFunctionCtrl* functions = compiler->GetFunctions()) ctrl->RegisterFunctions(*functions);
  if (krGlobals* globals = krGlobals::Instance()) globals->AddSingleton(ctrl);
}

void kscgCtrl::RegisterFunctions(kscFunctionCtrl& functions) {
  // Every one is declared "s32" and writes no result.
  constexpr kscNativeForm kStatement = kscNativeForm::Statement;
  // The text is the name scripts call the function by, so changing its spelling,
  // "sgCreateLightDirectionnal" included, breaks the scripts that use it.
  kscBindNative<&ScgPrintConsole, kStatement>(functions, "sgPrintConsole");
  kscBindNative<&ScgSetBackgroundColor, kStatement>(functions, "sgSetBackgroundColor");
  kscBindNative<&ScgSetLocalPosition, kStatement>(functions, "sgSetLocalPosition");
  kscBindNative<&ScgGetLocalPosition, kStatement>(functions, "sgGetLocalPosition");
  kscBindNative<&ScgDestroy, kStatement>(functions, "sgDestroy");
  kscBindNative<&ScgLink, kStatement>(functions, "sgLink");
  kscBindNative<&ScgCreateMesh, kStatement>(functions, "sgCreateMesh");
  kscBindNative<&ScgCreateLightPoint, kStatement>(functions, "sgCreateLightPoint");
  kscBindNative<&ScgCreateLightSpot, kStatement>(functions, "sgCreateLightSpot");
  kscBindNative<&ScgCreateLightDirectionnal, kStatement>(functions, "sgCreateLightDirectionnal");
  kscBindNative<&ScgSetLightDiffuse, kStatement>(functions, "sgSetLightDiffuse");
  kscBindNative<&ScgSetLightAmbient, kStatement>(functions, "sgSetLightAmbient");
  kscBindNative<&ScgSetLightSpecular, kStatement>(functions, "sgSetLightSpecular");
  kscBindNative<&ScgSetLightActive, kStatement>(functions, "sgSetLightActive");
  kscBindNative<&ScgSetLightDirection, kStatement>(functions, "sgSetLightDirection");
  kscBindNative<&ScgSetLightTarget, kStatement>(functions, "sgSetLightTarget");
  kscBindNative<&ScgCreateActor, kStatement>(functions, "sgCreateActor");
  kscBindNative<&ScgCreateCamera, kStatement>(functions, "sgCreateCamera");
  kscBindNative<&ScgSetCameraFov, kStatement>(functions, "sgSetCameraFov");
  kscBindNative<&ScgSetCameraTarget, kStatement>(functions, "sgSetCameraTarget");
  kscBindNative<&ScgCreateTarget, kStatement>(functions, "sgCreateTarget");
}

// Judges the text of the path alone and does not look at the disk.
bool kscgCtrl::IsDataPath(const krString& path) {
  const char* p = path.GetText();
  if (!p[0] || plWin32::IsPathSeparator(p[0]) || (p[0] && p[1] == ':')) return false;
  std::vector<std::string> parts(1);
  for (; *p; ++p) {
    if (plWin32::IsPathSeparator(*p))
      parts.emplace_back();
    else
      parts.back() += *p;
  }
  size_t i = 0;
  // A leading "..\DATA\" leads into the data folder itself, so its two parts are skipped and do
  // not count as leaving it. More must follow: "..\DATA" alone has two parts, is not skipped and
  // is refused for its "..".
  if (parts.size() > 2 && parts[0] == ".." && krString::StrICmp(parts[1].c_str(), "DATA") == 0) i = 2;
  i32 depth = 0;
  for (; i < parts.size(); ++i) {
    if (parts[i].empty() || parts[i] == ".") continue;
    depth += parts[i] == ".." ? -1 : 1;
    // The depth is tested at each step and not just at the end: "a\..\b" runs 1, 0, 1 and passes,
    // while "..\b" would end at 0 but is refused at -1.
    if (depth < 0) return false;
  }
  return true;
}
