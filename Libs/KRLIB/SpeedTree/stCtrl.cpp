/*
 * Draws trees in batches by model. CreateTree keeps one model for each file, seed and size and
 * hands out instances; scene nodes list these with AddToRenderList, and Render walks the lists to
 * draw branches, fronds, leaves and billboards. SetTime advances the wind and should come before
 * Render, which uploads the resulting matrices. Render leaves the lists filled, so a shadow pass
 * and a colour pass can share them until ClearRenderLists. The register numbers in the vertex
 * programs and in the constants below must be changed together.
 */
#include "SpeedTree/stCtrl.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "Core/krCharClass.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Game/Profiler/proProfiler.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Light/lgtBank.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneGraph/sgTypes.h"
#include "SceneObject/sgLight.h"
#include "SpeedTree/stCompositeTextureLoader.h"
#include "SpeedTree/stShadowSpriteCtrl.h"

// Wind first: v8.x picks a matrix from c54 on and v8.y weighs its effect, 0 leaving the vertex
// still and 1 moving it fully. Then c52 is added as an offset and c0 to c3 project the result. The
// colour is the normal's dot product with c71, times c73 and c74, plus c72.
const char* const stCtrl::kBranchVertexProgram =
    "vs.1.1\ndcl_position\t\tv0\ndcl_normal\t\t\tv3\ndcl_texcoord0\t\tv7\ndcl_texcoord1\t\tv8\ndcl_texcoord2\t\tv9\nmov"
    "\t\toT0.xy,\tv7\nmov\t\toT1.xy, v9\nmov\t\ta0.x,\tv8.x\nm4x4\t\tr1,\t\tv0,\t\t\tc[54+a0.x]\nsub\t\tr2,\t\tr1,"
    "\t\t\tv0\nmov\t\tr3.x,\tv8.y\nmad\t\tr1,\t\tr2,\t\t\tr3.x,\t\tv0\nadd\t\tr2,\t\tc[52],\t\tr1\nm4x4\t\toPos,"
    "\tr2,\t\t\tc[0]\nmov\t\tr1,\t\tc[74]\nmul\t\tr5,\t\tc[73],\t\tr1\nmov\t\tr4,\t\tc[72]\ndp3\t\tr2.x,   v3,"
    "\t\t\tc[71]\nmad\t\toD0,\tr2.x,\t\tr5,\t\t\tr4\n";
// As for branches, but after the wind it adds the register numbered by v9.x, scaled by v9.y. The
// max with c70.x sets a floor under the light term, so leaves turned away from the light don't
// fall below it.
const char* const stCtrl::kLeafVertexProgram =
    "vs.1.1\ndcl_position\t\tv0\ndcl_normal\t\t\tv3\ndcl_texcoord0\t\tv7\ndcl_texcoord1\t\tv8\ndcl_texcoord2\t\tv9\nmov"
    "\t\toT0.xy,\tv7\nmov\t\ta0.x,\tv8.x\nm4x4\t\tr1,\t\tv0,\t\t\tc[54+a0.x]\nsub\t\tr2,\t\tr1,\t\t\tv0\nmov\t\tr3.x,"
    "\tv8.y\nmad\t\tr0,\t\tr2,\t\t\tr3.x,\t\tv0\nmov\t\ta0.x,\tv9.x\nmul\t\tr1,\t\tc[a0.x],\tv9.y\nadd\t\tr0,\t\tr1,"
    "\t\t\tr0\nadd\t\tr0,\t\tc[52],\t\tr0\nm4x4\t\toPos,\tr0,\t\t\tc[0]\nmov\t\tr1,\t\tc[74]\nmul\t\tr5,\t\tc[73],"
    "\t\tr1\nmov\t\tr4,\t\tc[72]\ndp3\t\tr2.x,   v3,\t\t\tc[71]\nmax\t\tr2.x,\tr2.x,\t\tc[70].x\nmad\t\toD0,\tr2.x,"
    "\t\tr5,\t\t\tr4\n";
// Computes alpha minus 0.04, and texkill drops the pixel when that is negative, so the leaf's
// outline is cut out of the shadow. The output is c1, which SetShadowDistance fills for each tree.
const char* const stCtrl::kShadowPixelProgram =
    "ps.2.0 \ndef c0, 1.0, -0.04, 0.0, 0.0\ndcl t0.rg\ndcl_2d s0\ntexld r1, t0, s0\nmad r0, c0.r, r1.a, c0.g\nmov oC0, "
    "c1\ntexkill r0\n";

namespace {

constexpr f32 kDegrees = 0.017453292f;
constexpr f32 kUnlimited = 1.8446743e19f;
// One row per wind matrix: the first frequency drives its sine, the second its cosine.
constexpr f32 kWindFrequencies[4][2] = {{0.15f, 0.17f}, {0.25f, 0.15f}, {0.19f, 0.05f}, {0.15f, 0.22f}};
// Four matrices of four registers each take c54 to c69, below the light's c71 to c73.
constexpr u32 kWindRegister = 54;
constexpr u32 kLightDirectionRegister = 71;
constexpr u32 kLightAmbientRegister = 72;
constexpr u32 kLightDiffuseRegister = 73;

// The wind state all controllers share.
struct WindState {
  // Time of the last update in seconds, from which the next step is measured.
  f32 previousTime = 0.f;
  f32 previousStrength = 0.f;
  // False until the first update, which has no earlier strength to rescale the phases from.
  bool started = false;
  f32 phases[4] = {0, 0, 0, 0};
};
WindState& Wind() {
  static WindState state;
  return state;
}

// Clamps to 0 to 1 and rounds to nearest, so 0.5 gives 128; read back by Quantise that is about
// 0.502.
u32 ToByte(f32 c) {
  if (c >= 1.f) return 255;
  if (c <= 0.f) return 0;
  return static_cast<u32>(c * 255.f + 0.5f);
}
// A colour as the device stores it: through 8 bits a channel, alpha 1.
void Quantise(f32* out, f32 r, f32 g, f32 b) {
  out[0] = static_cast<f32>(ToByte(r)) * (1.f / 255.f);
  out[1] = static_cast<f32>(ToByte(g)) * (1.f / 255.f);
  out[2] = static_cast<f32>(ToByte(b)) * (1.f / 255.f);
  out[3] = 1.f;
}
// Alpha in the top byte, then red, green and blue, as Direct3D colour states expect.
u32 Pack(f32 r, f32 g, f32 b, f32 a) { return ToByte(a) << 24 | ToByte(r) << 16 | ToByte(g) << 8 | ToByte(b); }

dispDev* Cache() { return g_pEngine ? g_pEngine->GetStateCache() : nullptr; }
// Writes straight to the device, not through the state cache, and does nothing without a device.
void SetConstant(u32 reg, f32 x, f32 y, f32 z, f32 w) {
  const f32 v[4] = {x, y, z, w};
  if (IDirect3DDevice9* d = kgEngineDevice()) d->SetVertexShaderConstantF(reg, v, 1);
}

void SetStateCached(u32 state, u32 value) {
  if (dispDev* c = Cache()) c->SetRenderState(state, value);
}

// Position (translation row) and direction (third row) of the camera.
void CameraFromView(kmPnt3<float>* position, kmPnt3<float>* direction) {
  // The inverse of the view matrix is the camera's own placement in the world. The direction is
  // normalised, and left alone when its length is zero.
  kmMatrix4 inverse;
  if (g_pEngine) inverse.SetInverse(g_pEngine->GetViewMatrix());
  *position = kmPnt3<float>(inverse.m[12], inverse.m[13], inverse.m[14]);
  f32 x = inverse.m[8], y = inverse.m[9], z = inverse.m[10];
  f32 l = std::sqrt(x * x + y * y + z * z);
  if (l > 0.f) x /= l, y /= l, z /= l;
  *direction = kmPnt3<float>(x, y, z);
}

// While the controller hides its trees the node is made invisible without the usual test, and
// sgSpeedTree::Draw then lists nothing.
bool CullSpeedTree(sgNode* node, const kmFrustum& viewVolume, sgAction* action) {
  stCtrl* ctrl = stCtrl::GetCurrent();
  if (ctrl && ctrl->m_bHidden) {
    static_cast<sgGraphic*>(node)->SetVisible(false);
    return true;
  }
  return sgGraphic::CullCallback(node, viewVolume, action);
}

// Cut-out by alpha test, not blending, means trees need no sorting by depth.
void CommonAlphaTest(shdPass& pass) {
  pass.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  pass.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  pass.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
}

}  // namespace

std::shared_ptr<shdShader> stCtrl::NewShader(dispDev* cache) {
  auto shader =
      std::shared_ptr<shdShader>(KR_NEW(krMEMCAT_GRAPH, shdShader, cache), [](shdShader* p) { KR_DELETE(p); });
  krString name("DefaultShaderObject");
  // A unique name gives each shader its own bank slot; with a shared name one would replace
  // another. The slot holds a reference of its own.
  MakeUniqueName(name);
  shader->SetName(name.GetText());
  if (g_pEngine && g_pEngine->GetShaderBank()) g_pEngine->GetShaderBank()->GetSlot(name) = shader;
  return shader;
}

// The next UpdateWind then counts as the first and steps from time zero.
void stCtrl::ResetWind() { Wind() = WindState(); }

krString stCtrl::MakeModelKey(const krString& fileName, i32 seed, f32 size) {
  // The whole path, so that files of the same name in different folders
  // stay different models.
  std::string path(fileName.GetText() ? fileName.GetText() : "");
  // Slashes and letter case are evened out, so different spellings of one path share a model.
  for (char& c : path) c = c == '\\' ? '/' : krToLowerAscii(c);
  krString key;
  // Seed 3 and size 25 turn "trees/oak.spt" into "trees/oak.spt325.000000". Sizes equal to six
  // decimals share a model.
  key.Sprintf("%s%d%f", path.c_str(), seed, static_cast<double>(size));
  return key;
}

stCtrl::stCtrl(sgActionCtrl* actions, const krString& compositeTexture, const stShadowSettings* settings)
    : krProcessInstance<stCtrl>(this) {
  // UpdateWind writes only the rotation entries and the last one, so the others stay zero because
  // of this fill.
  for (auto& m : m_windMatrices) std::fill(std::begin(m.m), std::end(m.m), 0.f);
  if (settings) {
    // Has to be known before the shaders are built, since they add their shadow passes according
    // to it.
    m_shadowMode = settings->m_mode;
    if (m_shadowMode == stSHADOW_SPRITES) {
      m_shadowSprites = std::shared_ptr<stShadowSpriteCtrl>(KR_NEW(krMEMCAT_TREE, stShadowSpriteCtrl),
                                                            [](stShadowSpriteCtrl* p) { KR_DELETE(p); });
      m_selfShadowWidth = settings->m_width;
      m_selfShadowHeight = settings->m_height;
    }
  }
  if (actions) {
    // Trees are treated like other graphics in scene-graph actions except for culling, where the
    // callback adds the hidden switch.
    actions->Inherit(sgTYPE_SPEED_TREE, sgTYPE_GRAPHIC);
    if (actions->m_pCull) actions->m_pCull->SetCallback(sgTYPE_SPEED_TREE, CullSpeedTree);
  }
  m_compositeTexture = stCompositeTextureLoader::Load(compositeTexture);
  BuildBranchShader();
  BuildLeafShader();
  BuildBillboardShader();

  m_lightDirection = kmPnt3<float>(0.707f, 0.f, 0.707f);
  Quantise(m_diffuse, 1.f, 1.f, 1.f);
  Quantise(m_ambient, 0.5f, 0.5f, 0.5f);
  Quantise(m_specular, 1.f, 1.f, 1.f);
  m_lightScale = 1.f;

  m_sunLight = std::shared_ptr<lgtLight>(KR_NEW(krMEMCAT_GRAPH, lgtLight), [](lgtLight* p) { KR_DELETE(p); });
  krString key("DefaultBankObject");
  kgFormatUniqueKey(key, sgLight::NextUniqueNumber());
  if (g_pEngine && g_pEngine->GetLightBank()) g_pEngine->GetLightBank()->GetSlot(key) = m_sunLight;
  // Placed extremely far along the light direction, so its rays reach all trees practically
  // parallel.
  m_sunLight->SetPosition(
      kmPnt3<float>(m_lightDirection.x * kUnlimited, m_lightDirection.y * kUnlimited, m_lightDirection.z * kUnlimited));
  m_sunLight->SetDiffuse(lgtColour{m_diffuse[0] * 0.5f, m_diffuse[1] * 0.5f, m_diffuse[2] * 0.5f, 1.f});

  // Needs the direction, colours and scale set above. Device states are left alone here; Render
  // sets them when it draws.
  UpdateLighting(false);
  CSpeedTreeRT::SetLightState(0, true);
  m_windStrength = 0.3f;
  // Both factors go to each model as CreateTree builds it, so later changes don't pass through
  // here to existing models.
  m_nearLodFactor = 5.f;
  m_farLodFactor = 50.f;
  stLodRange::m_fMinimum = 0.f;
  stLodRange::m_fMaximum = 1.f;
  m_bHidden = false;
}

stCtrl::~stCtrl() {
  m_shadowSprites.reset();
  // The lists hold plain pointers, so they are emptied before the models go. Swapping with an
  // empty vector also frees the storage.
  for (auto& list : m_renderLists) std::vector<stTree*>().swap(list);
  m_models.Clear();
  m_billboardShader.reset();
  m_leafShader.reset();
  m_branchShader.reset();
  m_compositeTexture.reset();
  m_sunLight.reset();
}

// The first request for a key builds the model, later ones only make another instance. Callers
// never get the model itself.
std::shared_ptr<stTree> stCtrl::CreateTree(const krString& fileName, f32 size, i32 seed) {
  const krString key = MakeModelKey(fileName, seed, size);
  if (std::shared_ptr<stTree>* model = m_models.Find(key)) return (*model)->MakeInstance();
  // Models are numbered 0, 1, 2 and so on in order of creation, and the number selects the render
  // list.
  const i32 index = static_cast<i32>(m_models.GetCount());
  auto model =
      std::shared_ptr<stTree>(KR_NEW(krMEMCAT_TREE, stTree, fileName, index, size, m_nearLodFactor, m_farLodFactor,
                                     seed, m_shadowMode == stSHADOW_SPRITES, m_selfShadowWidth, m_selfShadowHeight),
                              [](stTree* p) { KR_DELETE(p); });
  m_models.Insert(key, key, model, nullptr);
  return model->MakeInstance();
}

void stCtrl::AddToRenderList(stTree* tree) {
  if (!tree) return;
  // The list doesn't own the tree, so an instance must outlive its entry: clear the lists before
  // rendering again once trees are gone.
  const i32 index = tree->GetIndex();
  // Models beyond the lists are loaded but not drawn.
  if (index < 0 || static_cast<u32>(index) >= kRenderLists) {
    // Logged only once, as this would otherwise repeat for each such tree in each frame.
    if (!m_bReportedFullLists) {
      KR_LOG(krLOG_WARNING, "stCtrl: more than %u tree models: model %d and later are not drawn", kRenderLists, index);
      m_bReportedFullLists = true;
    }
    return;
  }
  m_renderLists[static_cast<u32>(index)].push_back(tree);
}

void stCtrl::ClearRenderLists() {
  // clear keeps the capacity, so refilling a list of similar length needs no new memory.
  for (auto& list : m_renderLists) list.clear();
}

// The fourth value is ignored: Quantise stores alpha as 1.
void stCtrl::SetDiffuse(f32 r, f32 g, f32 b, f32) {
  Quantise(m_diffuse, r, g, b);
  UpdateLighting(false);
}

void stCtrl::SetAmbient(f32 r, f32 g, f32 b, f32) {
  Quantise(m_ambient, r, g, b);
  UpdateLighting(false);
}

void stCtrl::SetLightScale(f32 scale) {
  m_lightScale = scale;
  UpdateLighting(false);
}

void stCtrl::UpdateLighting(bool applyDeviceStates) {
  f32 d[4], a[4], s[4];
  for (int i = 0; i < 4; ++i) {
    // Halved because the texture stages use MODULATE2X, which doubles again: white at scale 1 is
    // sent as 0.5 and ends at full brightness. It also leaves room for a scale up to 2 before
    // clamping.
    d[i] = m_diffuse[i] * m_lightScale * 0.5f;
    a[i] = m_ambient[i] * 0.5f;
    s[i] = m_specular[i] * 0.5f;
  }
  const f32 attributes[16] = {m_lightDirection.x,
                              m_lightDirection.y,
                              m_lightDirection.z,
                              d[0],
                              d[1],
                              d[2],
                              a[0],
                              a[1],
                              a[2],
                              s[0],
                              s[1],
                              s[2],
                              0.f,
                              1.f,
                              0.f,
                              0.f};
  CSpeedTreeRT::SetLightAttributes(0, attributes);
  SetConstant(kLightDirectionRegister, m_lightDirection.x, m_lightDirection.y, m_lightDirection.z, 1.f);
  SetConstant(kLightAmbientRegister, a[0], a[1], a[2], 1.f);
  SetConstant(kLightDiffuseRegister, d[0], d[1], d[2], 1.f);
  if (applyDeviceStates) {
    // Ambient plus diffuse is the fully lit colour. Billboards take it as their only light, since
    // their texture stage reads the texture factor.
    SetStateCached(D3DRS_TEXTUREFACTOR, Pack(a[0] + d[0], a[1] + d[1], a[2] + d[2], a[3] + d[3]));
    SetStateCached(D3DRS_AMBIENT, Pack(a[0], a[1], a[2], a[3]));
  }
  if (!kgHasPixelShaders() && Cache() && m_sunLight) {
    // Without shaders the fixed pipeline lights the trees with the sun. Removing lights first
    // keeps repeated calls from adding it several times.
    Cache()->RemoveLights(true);
    Cache()->AddLight(m_sunLight, true);
  }
}

// Takes milliseconds, while the tree run time, the wind and the shadow sprites all work in
// seconds.
void stCtrl::SetTime(f32 milliseconds) {
  const f32 seconds = milliseconds * 0.001f;
  CSpeedTreeRT::SetTime(seconds);
  UpdateWind(seconds);
  if (m_shadowSprites) m_shadowSprites->SetClock(seconds);
}

void stCtrl::UpdateWind(f32 seconds) {
  WindState& w = Wind();
  if (!w.started) {
    w.previousStrength = m_windStrength;
    w.started = true;
  }
  const f32 dt = seconds - w.previousTime;
  w.previousTime = seconds;
  // The four phases advance by the same step and differ only through the frequencies applied to
  // them.
  for (f32& phase : w.phases) phase += dt;
  // The largest swing in degrees and the speed factor, both growing with strength: at 0.3 they are
  // 10.5 and 6.
  const f32 s = m_windStrength * 35.f, k = m_windStrength * 20.f;
  for (u32 i = 0; i < 4; ++i) {
    // Keeps phase times strength unchanged when the strength changes, so trees don't jump. Phase
    // 10 going from 0.3 to 0.6 becomes 5, and 5 * 0.6 equals 10 * 0.3. Zero strength is left out
    // to avoid a division by zero.
    if (m_windStrength != 0.f) w.phases[i] = w.phases[i] * w.previousStrength / m_windStrength;
    const f32 a = std::sin(kWindFrequencies[i][0] * w.phases[i] * k);
    const f32 b = std::cos(kWindFrequencies[i][1] * w.phases[i] * k);
    const f32 ax = a * s * kDegrees, ay = b * s * kDegrees;
    const f32 sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay);
    f32* m = m_windMatrices[i].m;
    // A rotation about two axes; with both angles zero it is the identity and the vertices stay
    // put.
    m[0] = cy;
    m[2] = -sy;
    m[4] = sy * sx;
    m[5] = cx;
    m[6] = cy * sx;
    m[8] = cx * sy;
    m[9] = -sx;
    m[10] = cy * cx;
    m[15] = 1.f;
    // Overwritten on each turn, so the fourth matrix's value remains. DrawLeaves passes it on to
    // the shadow sprites.
    m_windAngle = a * k * kDegrees;
  }
  w.previousStrength = m_windStrength;
}

// The maximum comes first. The range is static, so it applies to the trees of any controller.
void stCtrl::SetLodRange(f32 maximum, f32 minimum) {
  stLodRange::m_fMinimum = minimum;
  stLodRange::m_fMaximum = maximum;
}

void stCtrl::SetCompositeTexture(const krString& fileName) {
  m_compositeTexture = stCompositeTextureLoader::Load(fileName);
}

// Asked both when the shaders are built and at each draw, so the shadow path should be settled
// before the controller is created.
bool stCtrl::FloatDepthShadows() const {
  return g_pEngine && g_pEngine->GetShadowMapCtrl() &&
         g_pEngine->GetShadowMapCtrl()->GetPath() == kgShadowMapCtrl::kFloatDepthPath;
}

// Pass 0 is the colour pass and pass 1 the shadow pass; Render's pass number selects between them.
void stCtrl::BuildBranchShader() {
  dispDev* cache = Cache();
  m_branchShader = NewShader(cache);
  auto pass = std::make_shared<shdPass>(cache);
  CommonAlphaTest(*pass);
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE2X, D3DTA_DIFFUSE, D3DTA_CURRENT);
  pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  if (kgHasPixelShaders()) {
    pass->SetVertexShader(kBranchVertexProgram);
  } else {
    // The fixed pipeline has no program to write texture coordinates, so it is told to use the
    // first set untransformed.
    pass->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    pass->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
  }
  m_branchShader->AddPass(pass);
  // DrawBranchesAndFronds makes the same test before it draws shadows, so the two must agree or it
  // would activate a pass that isn't there.
  if (m_shadowMode != stSHADOW_NONE) {
    auto shadow = std::make_shared<shdPass>(cache);
    CommonAlphaTest(*shadow);
    // Together with the greater-than test this drops texels with an alpha of 4 or less out of 255.
    shadow->SetRenderState(D3DRS_ALPHAREF, 4);
    if (FloatDepthShadows() && kgHasPixelShaders())
      shadow->SetPixelShaderByName("stShadowMapPixelShader", kShadowPixelProgram);
    if (kgHasPixelShaders()) shadow->SetVertexShader(kBranchVertexProgram);
    shadow->SetDefaultTexCoordIndices();
    m_branchShader->AddPass(shadow);
  }
}

void stCtrl::BuildLeafShader() {
  dispDev* cache = Cache();
  m_leafShader = NewShader(cache);
  auto pass = std::make_shared<shdPass>(cache);
  CommonAlphaTest(*pass);
  // Leaf cards are flat and must show from both sides.
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE2X, D3DTA_DIFFUSE, D3DTA_CURRENT);
  pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  if (kgHasPixelShaders()) pass->SetVertexShader(kLeafVertexProgram);
  pass->SetDefaultTexCoordIndices();
  m_leafShader->AddPass(pass);
  // Sprite mode gets no shadow pass here, because DrawLeaves then draws the self-shadow mask as
  // sprites and returns first.
  if (m_shadowMode == stSHADOW_LEAVES) {
    auto shadow = std::make_shared<shdPass>(cache);
    CommonAlphaTest(*shadow);
    shadow->SetRenderState(D3DRS_ALPHAREF, 4);
    shadow->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    if (FloatDepthShadows() && kgHasPixelShaders())
      shadow->SetPixelShaderByName("stShadowMapPixelShader", kShadowPixelProgram);
    if (kgHasPixelShaders()) shadow->SetVertexShader(kLeafVertexProgram);
    shadow->SetDefaultTexCoordIndices();
    m_leafShader->AddPass(shadow);
  }
}

void stCtrl::BuildBillboardShader() {
  dispDev* cache = Cache();
  m_billboardShader = NewShader(cache);
  auto pass = std::make_shared<shdPass>(cache);
  CommonAlphaTest(*pass);
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE2X, D3DTA_TFACTOR, D3DTA_CURRENT);
  pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  // The only pass, as Render draws billboards in the colour pass alone.
  m_billboardShader->AddPass(pass);
}

void stCtrl::SetShadowDistance(const stTree* tree, u32 pass) {
  if (pass != 1 || !FloatDepthShadows()) return;
  kmPnt3<float> eye, direction;
  CameraFromView(&eye, &direction);
  const kmPnt3<float>& p = tree->GetPosition();
  const f32 dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
  // The squared distance needs no root: an offset of (3, 4, 0) gives 25. It goes to c1, the colour
  // the shadow pixel program writes.
  const f32 d2 = dx * dx + dy * dy + dz * dz;
  const f32 v[4] = {d2, d2, d2, d2};
  if (IDirect3DDevice9* d = kgEngineDevice()) d->SetPixelShaderConstantF(1, v, 1);
}

// Pass 0 draws colours, pass 1 shadows. With computeLod false the trees keep the detail levels
// computed earlier.
void stCtrl::Render(bool computeLod, u32 pass) {
  if (!g_pEngine) return;
  proBase::Begin("SpeedTree:Render");
  // UpdateLighting overwrites the ambient state, so it is saved here and restored by PopAmbient at
  // the end; an early return in between would leave the two unpaired.
  if (dispDev* c = Cache()) c->PushAmbient(nullptr);

  kmPnt3<float> eye, direction;
  CameraFromView(&eye, &direction);
  const f32 position[3] = {eye.x, eye.y, eye.z}, dir[3] = {direction.x, direction.y, direction.z};
  // Set before the loop, since the run time needs this camera when the trees compute their level
  // of detail.
  CSpeedTreeRT::SetCamera(position, dir);

  kmMatrix4 viewProjection, transposed;
  viewProjection.SetProduct(g_pEngine->GetProjectionMatrix(), g_pEngine->GetViewMatrix());
  // m4x4 takes one dot product per register, so each register must hold a column of the matrix.
  transposed.SetTranspose(viewProjection);
  IDirect3DDevice9* device = kgEngineDevice();
  if (device) device->SetVertexShaderConstantF(0, transposed.m, 4);
  UpdateLighting(true);
  // Lands at c54, c58, c62 and c66, where the vertex programs index them through a0.x.
  for (u32 i = 0; i < 4 && device; ++i) device->SetVertexShaderConstantF(kWindRegister + 4 * i, m_windMatrices[i].m, 4);

  for (auto& list : m_renderLists) {
    if (list.empty()) continue;
    if (computeLod)
      for (stTree* tree : list) tree->ComputeLod();
    // A model the run time could not compute has nothing to bind or draw.
    if (!list.front()->IsComputed()) continue;
    // All trees in a list share one model, so the first one's check and bindings stand for the
    // rest.
    DrawBranchesAndFronds(list, pass);
    DrawLeaves(list, pass);
    if (pass == 0) DrawBillboards(list);
  }

  if (dispDev* c = Cache()) {
    // Takes away the sun that UpdateLighting may have added, so that it doesn't light what is
    // drawn next.
    c->RemoveLights(true);
    c->PopAmbient();
  }
  proBase::End();
}

void stCtrl::DrawBranchesAndFronds(const std::vector<stTree*>& list, u32 pass) {
  if (pass == 1 && m_shadowMode == stSHADOW_NONE) return;
  if (!m_branchShader) return;
  m_branchShader->Begin(nullptr);
  m_branchShader->ActivatePass(pass == 0 ? 0 : 1);
  // Set after ActivatePass, so the pass can't put its own fog state back over it.
  SetStateCached(D3DRS_FOGENABLE, 0);
  // Bound once per list, since the geometry is the model's; only the position and shadow distance
  // change from tree to tree.
  list.front()->BindBranches();
  for (stTree* tree : list) {
    tree->ApplyPosition();
    SetShadowDistance(tree, pass);
    tree->DrawBranches();
  }
  if (m_compositeTexture) m_compositeTexture->Bind(0);
  // Fronds reuse the branch pass, which culls one side, but they are flat and need both.
  SetStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
  list.front()->BindFronds();
  for (stTree* tree : list) {
    tree->ApplyPosition();
    SetShadowDistance(tree, pass);
    tree->DrawFronds();
  }
  m_branchShader->End();
}

void stCtrl::DrawLeaves(const std::vector<stTree*>& list, u32 pass) {
  if (pass == 1) {
    if (m_shadowMode == stSHADOW_NONE) return;
    if (m_shadowMode == stSHADOW_SPRITES) {
      const kgTexturePtr& mask = list.front()->GetSelfShadowTexture();
      // Without a mask the model's leaves cast no shadow; its branches and fronds still do.
      if (!mask || !m_shadowSprites) return;
      mask->Bind(0);
      m_shadowSprites->Begin();
      for (stTree* tree : list) m_shadowSprites->AddSprite(tree->GetPosition(), tree->GetFoliageBox(), m_windAngle);
      // The sprites are gathered while the buffer is locked, and it must be unlocked before Flush
      // can draw from it.
      m_shadowSprites->Unlock();
      m_shadowSprites->Flush();
      return;
    }
  }
  if (!m_leafShader) return;
  m_leafShader->Begin(nullptr);
  m_leafShader->ActivatePass(pass == 0 ? 0 : 1);
  SetStateCached(D3DRS_FOGENABLE, 0);
  if (m_compositeTexture) m_compositeTexture->Bind(0);
  UpdateLighting(true);
  list.front()->BindLeaves();
  for (stTree* tree : list) {
    tree->ApplyPosition();
    SetShadowDistance(tree, pass);
    tree->DrawLeaves();
  }
  m_leafShader->End();
}

void stCtrl::DrawBillboards(const std::vector<stTree*>& list) {
  if (!m_billboardShader) return;
  m_billboardShader->Begin(nullptr);
  m_billboardShader->ActivatePass(0);
  SetStateCached(D3DRS_FOGENABLE, 0);
  if (m_compositeTexture) m_compositeTexture->Bind(0);
  UpdateLighting(true);
  for (stTree* tree : list) {
    if (!tree->HasBillboard()) continue;
    // The billboard pass has no vertex program, so the tree's position goes through the world
    // matrix, not a shader constant.
    kmMatrix4 world;
    world.SetTranslationMatrix(tree->GetPosition());
    // Used without a null test because Render, which calls this, returns early when there is no
    // engine.
    g_pEngine->SetWorldMatrix(world, true);
    tree->DrawBillboard();
  }
  m_billboardShader->End();
}
