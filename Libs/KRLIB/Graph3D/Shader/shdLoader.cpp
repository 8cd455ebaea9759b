/*
 * Holds the helpers with which loaders build standard shaders, and the water loader, which leaves
 * the actual shader construction to hooks set from outside. CreateShader declines with an empty
 * pointer or fills a request with paths, sky cube and colour for the make hook. The hooks are
 * shared by the water loaders and have to be set before Enable and loading can have effect.
 */
#include "Graph3D/Shader/shdLoader.h"

#include <cstring>

#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdEffectLoaders.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdStdShader.h"

shdLoader::~shdLoader() = default;

// The current pass still belongs to the previous shader until NewPass is called.
std::shared_ptr<shdShader> shdLoader::NewShader() {
  m_shader = std::make_shared<shdStdShader>(m_pDevice);
  return m_shader;
}

// The answer refers to the loader's own member, so the next call changes what it refers to; copy
// the pointer to keep a pass.
std::shared_ptr<shdPass>& shdLoader::NewPass() {
  m_pass = std::make_shared<shdPass>(m_pDevice);
  if (m_shader) m_shader->AddPass(m_pass);
  return m_pass;
}

namespace {

shdFXWaterLoader::Hooks& shdWaterLoaderHooks() {
  // Built on first use, so SetHooks works regardless of the order in which static objects are
  // constructed.
  static shdFXWaterLoader::Hooks hooks;
  return hooks;
}

}  // namespace

void shdFXWaterLoader::SetHooks(Hooks hooks) { shdWaterLoaderHooks() = std::move(hooks); }

shdFXWaterLoader::shdFXWaterLoader(dispDev* device) : shdLoader(device), krProcessInstance<shdFXWaterLoader>(this) {
  if (g_pEngine) g_pEngine->AddDeviceListener(this);
}

shdFXWaterLoader::~shdFXWaterLoader() {
  if (g_pEngine) g_pEngine->RemoveDeviceListener(this);
}

void shdFXWaterLoader::Enable() {
  const Hooks& hooks = shdWaterLoaderHooks();
  // Without the hook the loader stays off. The answer is stored, so a later change counts only
  // after another Enable.
  m_bEnabled = hooks.isWaterReduced && !hooks.isWaterReduced() ? 1 : 0;
}

// Alpha is the top byte, then red, green and blue: 0x80FF4000 gives about (1, 0.25, 0, 0.5).
void shdFXWaterLoader::ColourToRgba(u32 c, f32 out[4]) {
  out[0] = static_cast<f32>((c >> 16) & 255) / 255.f;
  out[1] = static_cast<f32>((c >> 8) & 255) / 255.f;
  out[2] = static_cast<f32>(c & 255) / 255.f;
  out[3] = static_cast<f32>(c >> 24) / 255.f;
}

krStringArray shdFXWaterLoader::FaceNames(const char* skyName) {
  krStringArray faces;
  const std::string base = skyName ? skyName : "";
  // The order of the suffixes fixes the order of the cube's faces.
  for (const char* suffix : kFaceSuffixes) faces.push_back(krString((base + suffix).c_str()));
  return faces;
}

std::shared_ptr<shdShader> shdFXWaterLoader::Load(const char* file, bool, const shdLoadContext* context) {
  return CreateShader(file, context);
}

std::shared_ptr<shdShader> shdFXWaterLoader::CreateShader(const char* material, const shdLoadContext* context) {
  // The tag may stand anywhere in the name, but its case must match.
  if (!m_bEnabled || !material || !std::strstr(material, kWaterTag)) return {};
  const Hooks& hooks = shdWaterLoaderHooks();
  if (!hooks.make) return {};
  // Without a resolve hook, names are used as given.
  const auto resolve = [&hooks](const char* name) { return hooks.resolve ? hooks.resolve(name) : std::string(name); };
  shdWaterRequest request;
  request.material = material;
  request.context = context;
  request.reduced = (hooks.isQualityReduced && hooks.isQualityReduced()) || !kgHasPixelShaders();
  request.effectPath = resolve(kEffectFile);
  if (kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr) {
    krStringArray faces;
    for (const krString& face : FaceNames(m_skyName.GetData()))
      faces.push_back(krString(resolve(face.GetData()).c_str()));
    request.cube = textures->LoadCubeTexture(faces, 0, false);
  }
  ColourToRgba(m_colour, request.colour);
  return hooks.make(request);
}

namespace {

template <class T>
std::shared_ptr<shdLoader> MakeLoader(dispDev* device) {
  // The deleter pairs KR_DELETE with KR_NEW; deleting through the base pointer relies on
  // shdLoader's virtual destructor.
  return std::shared_ptr<shdLoader>(KR_NEW(krMEMCAT_GRAPH, T, device), [](shdLoader* p) { KR_DELETE(p); });
}

}  // namespace

void shdRegisterLoaders(shdBank& bank) {
  dispDev* device = bank.GetStateCache();
  bank.AddLoader(MakeLoader<shdFXWaterLoader>(device));
  bank.AddLoader(MakeLoader<shdCompositeLoader>(device));
  bank.AddLoader(MakeLoader<shdFXDX8StdmatLoader>(device));
}
