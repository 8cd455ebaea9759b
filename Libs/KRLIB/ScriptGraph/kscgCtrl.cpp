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

namespace {

kscgCtrl* g_pScriptGraph = nullptr;
kscgCtrl::ActorBuilder g_actorBuilder = &sgActorLoader::BuildScriptActor;

constexpr u32 kConsoleDurationMs = 1800;
constexpr i32 kAnyType = -1;

template <class T>
T& Arg(kscStackWord* top, int n) {
  return *reinterpret_cast<T*>(top[-n]);
}

sgNode* Root() {
  kscgCtrl* ctrl = kscgCtrl::GetInstance();
  return ctrl ? ctrl->GetRoot() : nullptr;
}

sgNode* Find(kscStackWord* t, int n, i32 typeId) { return kscgFindNode(Root(), Arg<krString>(t, n), typeId); }

sgLight* FindLight(kscStackWord* t) { return static_cast<sgLight*>(Find(t, 2, sgTYPE_LIGHT)); }

lgtColour ScriptColour(const lgtColour& old, kscStackWord* t) {
  // Scripts give red, green and blue; the alpha stays the light's.
  return {Arg<f32>(t, 3), Arg<f32>(t, 4), Arg<f32>(t, 5), old.a};
}

void Attach(sgNode* node, kscStackWord* t) {
  sgNode* root = Root();
  if (!root) {
    // No scene graph to hold it: the node would belong to nobody.
    KR_LOG(krLOG_WARNING, "sg: no scene graph for <%s>", Arg<krString>(t, 2).GetText());
    KR_DELETE(node);
    return;
  }
  node->SetName(Arg<krString>(t, 2));
  node->SetParent(root);
}

// ---- natives ---------------------------------------------------------------------------

void ScgPrintConsole(kscStackWord* t) {
  if (g_pOnScreenErrorList) g_pOnScreenErrorList->Add(Arg<krString>(t, 2).GetText(), kConsoleDurationMs);
}

void ScgSetBackgroundColor(kscStackWord* t) {
  const u32 r = static_cast<u32>(Arg<i32>(t, 2)) & 0xFF, g = static_cast<u32>(Arg<i32>(t, 3)) & 0xFF,
            b = static_cast<u32>(Arg<i32>(t, 4)) & 0xFF;
  if (g_pEngine) g_pEngine->SetBackgroundColor(0xFF000000u | (r << 16) | (g << 8) | b);
}

void ScgSetLocalPosition(kscStackWord* t) {
  if (sgNode* node = Find(t, 2, kAnyType))
    node->SetLocalPosition(kmPnt3<float>(Arg<f32>(t, 3), Arg<f32>(t, 4), Arg<f32>(t, 5)));
}

void ScgGetLocalPosition(kscStackWord* t) {
  sgNode* node = Find(t, 2, kAnyType);
  if (!node) return;
  kmPnt3<float> p;
  node->GetLocalPosition(&p);
  Arg<f32>(t, 3) = p.x;
  Arg<f32>(t, 4) = p.y;
  Arg<f32>(t, 5) = p.z;
}

void ScgDestroy(kscStackWord* t) {
  sgNode* node = Find(t, 2, kAnyType);
  if (!node) return;
  // The graph cannot lose its root: every later search starts there.
  if (node == Root()) {
    KR_LOG(krLOG_WARNING, "sgDestroy: %s is the graph's root and stays", Arg<krString>(t, 2).GetText());
    return;
  }
  KR_DELETE(node);
}

void ScgLink(kscStackWord* t) {
  sgNode* child = Find(t, 2, kAnyType);
  if (!child) return;
  sgNode* parent = Find(t, 3, kAnyType);
  if (child == Root()) {
    KR_LOG(krLOG_WARNING, "sgLink: the root %s takes no parent", Arg<krString>(t, 2).GetText());
    return;
  }
  // A node under itself or under one of its descendants would make a loop
  // that no walk of the graph ends.
  for (sgNode* p = parent; p; p = p->GetParent()) {
    if (p == child) {
      KR_LOG(krLOG_WARNING, "sgLink: %s under %s would make a loop", Arg<krString>(t, 2).GetText(),
             Arg<krString>(t, 3).GetText());
      return;
    }
  }
  child->SetParent(parent);
}

void ScgCreateMesh(kscStackWord* t) {
  const krString& file = Arg<krString>(t, 3);
  if (!kscgCtrl::IsDataPath(file)) {
    KR_LOG(krLOG_WARNING, "sgCreateMesh: <%s> leaves the data folder", file.GetText());
    return;
  }
  auto* mesh = KR_NEW(krMEMCAT_GRAPH, sgMesh);
  if (!mesh) return;
  mesh->Load(file);
  Attach(mesh, t);
}

void CreateLight(kscStackWord* t, i32 kind) {
  auto* light = KR_NEW(krMEMCAT_GRAPH, sgLight);
  if (!light) return;
  light->SetLightType(kind);
  Attach(light, t);
}
void ScgCreateLightPoint(kscStackWord* t) { CreateLight(t, 0); }
void ScgCreateLightSpot(kscStackWord* t) { CreateLight(t, 1); }
void ScgCreateLightDirectionnal(kscStackWord* t) { CreateLight(t, 2); }

void ScgSetLightDiffuse(kscStackWord* t) {
  if (sgLight* l = FindLight(t)) l->SetDiffuse(ScriptColour(l->GetLight()->GetDiffuse(), t));
}
void ScgSetLightAmbient(kscStackWord* t) {
  if (sgLight* l = FindLight(t)) l->SetAmbient(ScriptColour(l->GetLight()->GetAmbient(), t));
}
void ScgSetLightSpecular(kscStackWord* t) {
  if (sgLight* l = FindLight(t)) l->SetSpecular(ScriptColour(l->GetLight()->GetSpecular(), t));
}

void ScgSetLightActive(kscStackWord* t) {
  if (sgLight* l = FindLight(t)) l->SetEnabled(Arg<u8>(t, 3) != 0);
}

void ScgSetLightDirection(kscStackWord* t) {
  sgLight* l = FindLight(t);
  if (!l) return;
  const kmPnt3<float>& p = l->GetLight()->GetPosition();
  l->GetLight()->SetTargetPosition(kmPnt3<float>(p.x + Arg<f32>(t, 3), p.y + Arg<f32>(t, 4), p.z + Arg<f32>(t, 5)));
}

void ScgSetLightTarget(kscStackWord* t) {
  if (sgLight* l = FindLight(t)) l->GetLight()->SetTargetName(Arg<krString>(t, 3));
}

void ScgCreateActor(kscStackWord* t) {
  const krString& scene = Arg<krString>(t, 3);
  const krString& motion = Arg<krString>(t, 4);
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
  if (actor) Attach(actor, t);
}

void ScgCreateCamera(kscStackWord* t) {
  if (auto* camera = KR_NEW(krMEMCAT_GRAPH, sgCamera)) Attach(camera, t);
}

void ScgSetCameraFov(kscStackWord* t) {
  if (auto* camera = static_cast<sgCamera*>(Find(t, 2, sgTYPE_CAMERA))) camera->GetCamera().m_fov = Arg<f32>(t, 3);
}

void ScgSetCameraTarget(kscStackWord* t) {
  auto* camera = static_cast<sgCamera*>(Find(t, 2, sgTYPE_CAMERA));
  if (!camera) return;
  if (sgNode* target = Find(t, 3, kAnyType)) camera->SetTarget(target);
}

void ScgCreateTarget(kscStackWord* t) {
  if (auto* target = KR_NEW(krMEMCAT_GRAPH, sgTarget)) Attach(target, t);
}

}  // namespace

// ---- search ----------------------------------------------------------------------------

bool kscgFindNodeAction::Visit(sgNode* node) {
  const krString& name = node->GetName();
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
  if (g_pScriptGraph == this) g_pScriptGraph = nullptr;
  m_keptMotions.clear();
}

kscgCtrl* kscgCtrl::GetInstance() { return g_pScriptGraph; }
void kscgCtrl::SetActorBuilder(ActorBuilder builder) { g_actorBuilder = builder; }
kscgCtrl::ActorBuilder kscgCtrl::GetActorBuilder() { return g_actorBuilder; }

sgNode* kscgCtrl::GetRoot() const { return m_pEngine ? m_pEngine->GetRoot() : nullptr; }

void kscgCtrl::Create(kscCompilator* compiler, sgGraphEngine* engine) {
  if (g_pScriptGraph || !compiler) return;
  kscgCtrl* ctrl = KR_NEW(krMEMCAT_SCRIPT, kscgCtrl, compiler, engine);
  if (!ctrl) return;
  g_pScriptGraph = ctrl;
  if (kscFunctionCtrl* functions = compiler->GetFunctions()) ctrl->RegisterFunctions(*functions);
  if (krGlobals* globals = krGlobals::Instance()) globals->AddSingleton(ctrl);
}

void kscgCtrl::RegisterFunctions(kscFunctionCtrl& functions) {
  struct Native {
    const char* name;
    std::vector<const char*> args;
    kscNativeAdapter adapter;
  };
  const Native natives[] = {
      {"sgPrintConsole", {"krString"}, ScgPrintConsole},
      {"sgSetBackgroundColor", {"s32", "s32", "s32"}, ScgSetBackgroundColor},
      {"sgSetLocalPosition", {"krString", "f32", "f32", "f32"}, ScgSetLocalPosition},
      {"sgGetLocalPosition", {"krString", "f32", "f32", "f32"}, ScgGetLocalPosition},
      {"sgDestroy", {"krString"}, ScgDestroy},
      {"sgLink", {"krString", "krString"}, ScgLink},
      {"sgCreateMesh", {"krString", "krString"}, ScgCreateMesh},
      {"sgCreateLightPoint", {"krString"}, ScgCreateLightPoint},
      {"sgCreateLightSpot", {"krString"}, ScgCreateLightSpot},
      {"sgCreateLightDirectionnal", {"krString"}, ScgCreateLightDirectionnal},
      {"sgSetLightDiffuse", {"krString", "f32", "f32", "f32"}, ScgSetLightDiffuse},
      {"sgSetLightAmbient", {"krString", "f32", "f32", "f32"}, ScgSetLightAmbient},
      {"sgSetLightSpecular", {"krString", "f32", "f32", "f32"}, ScgSetLightSpecular},
      {"sgSetLightActive", {"krString", "krBool"}, ScgSetLightActive},
      {"sgSetLightDirection", {"krString", "f32", "f32", "f32"}, ScgSetLightDirection},
      {"sgSetLightTarget", {"krString", "krString"}, ScgSetLightTarget},
      {"sgCreateActor", {"krString", "krString", "krString"}, ScgCreateActor},
      {"sgCreateCamera", {"krString"}, ScgCreateCamera},
      {"sgSetCameraFov", {"krString", "f32"}, ScgSetCameraFov},
      {"sgSetCameraTarget", {"krString", "krString"}, ScgSetCameraTarget},
      {"sgCreateTarget", {"krString"}, ScgCreateTarget},
  };
  for (const Native& n : natives) {
    std::vector<krString> args;
    for (const char* a : n.args) args.emplace_back(a);
    const i32 index = functions.DeclareFunction(krString(n.name), krString("s32"), args, false);
    if (index != -1) functions.BindNative(index, n.adapter);
  }
}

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
  if (parts.size() > 2 && parts[0] == ".." && krString::StrICmp(parts[1].c_str(), "DATA") == 0) i = 2;
  i32 depth = 0;
  for (; i < parts.size(); ++i) {
    if (parts[i].empty() || parts[i] == ".") continue;
    depth += parts[i] == ".." ? -1 : 1;
    if (depth < 0) return false;
  }
  return true;
}
