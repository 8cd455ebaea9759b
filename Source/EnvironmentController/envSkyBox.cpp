/*
 * Draws the sky as a cube that moves with the camera and looks up its colours in a cube map.
 * Create loads the two effects and builds the vertex and index buffers; after that Draw places the
 * cube, begins the sky effect and issues one indexed call. The effects share BuildPass for their
 * render state and upload their shader constants in SetStandardParameters, which reads the
 * engine's current matrices. Layer textures are held by the box itself, but layer weights live in
 * the environment effect, so they exist only after Create. Draw needs a texture in layer 0 and
 * quietly does nothing without one.
 */
#include "EnvironmentController/envSkyBox.h"

#include <cstring>
#include <string>

#include "Core/krStreamIO.h"
#include "FrameworkBase/cVirtualTable.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "Math/kmMatrix4.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

constexpr u32 kSkyEffectVersion = 1;

// The real path of an effect file named by data; the name itself when the
// virtual file table does not know it.
std::string envSkyEffectPath(const char* name) {
  if (g_pVirtualTable) {
    if (const krString* path = g_pVirtualTable->Lookup(name))
      if (path->GetData()) return path->GetData();
  }
  return name ? name : "";
}

}  // namespace

// ---------------------------------------------------------------------------
// The sky effect.

shdFXSkyBox::shdFXSkyBox(dispDev* cache) : shdFXShader(cache) {}

shdFXSkyBox::~shdFXSkyBox() = default;

// Gives a blank effect of the same class on the same state cache; the contents come over only
// through CopyFrom.
std::shared_ptr<shdShader> shdFXSkyBox::Create() const { return std::make_shared<shdFXSkyBox>(GetStateCache()); }

void shdFXSkyBox::CopyFrom(const shdShader& other) {
  shdFXShader::CopyFrom(other);
  // The file name is taken only from another sky effect. For a different kind of shader the base
  // part is copied and this name stays as it was.
  if (const auto* sky = dynamic_cast<const shdFXSkyBox*>(&other)) m_fileName.AssignString(sky->m_fileName);
}

void shdFXSkyBox::SelectTechnique() {
  ID3DXEffect* fx = GetEffect();
  if (!fx) return;
  // LoadFromFile uses the same pixel shader test to choose the fixed-function stage setup, so
  // technique and pass states agree. Change both together.
  SetTechniqueHandle(fx->GetTechniqueByName(kgHasPixelShaders() ? "t0" : "t1"));
}

void shdFXSkyBox::SetStandardParameters(u32) {
  if (!g_pEngine || !g_pEngine->GetDevice()) return;
  kmMatrix4 transposed;
  // Direct3D matrices here act on row vectors. Transposing puts one column in each of the four
  // registers, so a shader can get each output coordinate with a single dot product.
  transposed.SetTranspose(g_pEngine->GetWorldViewProjMatrix());
  g_pEngine->GetDevice()->SetVertexShaderConstantF(0, transposed.m, 4);
}

// The layout is a version word, a byte count, then the file name with its closing zero. Loading
// and saving must keep the same order and sizes.
bool shdFXSkyBox::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  u32 version = kSkyEffectVersion;
  stream->Serialize(&version, 4, 1);
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) {
    u32 count = 0;
    if (stream->Serialize(&count, 4, 1) != 1) return false;
    const u32 size = stream->GetSize(), at = stream->Tell();
    // The count is held to the bytes left in the stream before the buffer is allocated. With a
    // size of 100 and a position of 8, at most 92 is accepted; a position at or past the end
    // leaves room for 0.
    if (count > (at < size ? size - at : 0)) return false;
    std::string bytes(count, '\0');
    if (count && stream->Serialize(bytes.data(), 1, count) != count) return false;
    // Going through c_str ends the name at the first zero, so the stored terminator does not
    // become part of it.
    m_fileName.Assign(bytes.c_str());
  } else {
    const char* name = m_fileName.GetData() ? m_fileName.GetData() : "";
    // The closing zero is counted: "Skybox.fx" has 9 characters and is written as count 10
    // followed by 10 bytes.
    u32 count = static_cast<u32>(std::strlen(name)) + 1;
    stream->Serialize(&count, 4, 1);
    stream->Serialize(const_cast<char*>(name), 1, count);
  }
  return false;
}

void shdFXSkyBox::BuildPass(bool depthTest, u32 samplerCount, bool fixedFunctionStage) {
  if (GetPassCount() != 0) return;  // built by the first load
  auto pass = std::make_shared<shdPass>(GetStateCache());
  pass->SetRenderState(D3DRS_ZENABLE, depthTest ? 1 : 0);
  // With no depth written, the cube cannot hide anything that is drawn after it, however near its
  // faces are.
  pass->SetRenderState(D3DRS_ZWRITEENABLE, 0);
  pass->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  pass->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  pass->SetRenderState(D3DRS_FOGENABLE, 0);
  pass->SetRenderState(D3DRS_LIGHTING, 0);
  for (u32 s = 0; s < samplerCount; ++s) {
    pass->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    pass->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    pass->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    pass->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    pass->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    pass->SetSamplerState(s, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
  }
  // Texture coordinates must reach the sampler as the vertices give them, so a transform left on
  // by another pass is turned off.
  for (u32 s = 0; s < 3; ++s) pass->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  if (fixedFunctionStage) {
    pass->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // Stage 0 passes the texture's colour and alpha through unchanged, and disabling stage 1 ends
    // the chain there. Vertex colour and lighting have no part in the result.
    pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    pass->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  } else {
    // Stage s reads coordinate set s, which undoes any other mapping set on the device.
    for (u32 s = 0; s < 3; ++s) pass->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
  }
  AddPass(pass);
}

// The name is stored as given, not as the resolved path, and both the name and the pass are set
// even when the effect fails to load. The return value reports the effect alone.
bool shdFXSkyBox::LoadFromFile(const char* name) {
  const std::string path = envSkyEffectPath(name);
  const bool loaded = LoadEffect(path.c_str(), nullptr);
  m_fileName.Assign(name ? name : "");
  BuildPass(true, 1, !kgHasPixelShaders());
  return loaded;
}

// ---------------------------------------------------------------------------
// The environment sky effect.

shdFXEnvSkyBox::shdFXEnvSkyBox(dispDev* cache) : shdFXSkyBox(cache) {}

shdFXEnvSkyBox::~shdFXEnvSkyBox() = default;

std::shared_ptr<shdShader> shdFXEnvSkyBox::Create() const { return std::make_shared<shdFXEnvSkyBox>(GetStateCache()); }

void shdFXEnvSkyBox::CopyFrom(const shdShader& other) {
  shdFXSkyBox::CopyFrom(other);
  if (const auto* env = dynamic_cast<const shdFXEnvSkyBox*>(&other)) m_weights = env->m_weights;
}

// Unlike the base class this has no "t1" fallback, so the technique does not depend on the pixel
// shader check.
void shdFXEnvSkyBox::SelectTechnique() {
  if (ID3DXEffect* fx = GetEffect()) SetTechniqueHandle(fx->GetTechniqueByName("t0"));
}

void shdFXEnvSkyBox::SetStandardParameters(u32 passIndex) {
  // The base call uploads the matrix to the vertex shader; the weights then go to pixel shader
  // registers, a separate set, so the two do not overwrite each other.
  shdFXSkyBox::SetStandardParameters(passIndex);
  if (!g_pEngine || !g_pEngine->GetDevice()) return;
  for (u32 k = 0; k < 3; ++k) {
    const f32 w = m_weights[k];
    const f32 v[4] = {w, w, w, 1.f};
    g_pEngine->GetDevice()->SetPixelShaderConstantF(k, v, 1);
  }
}

bool shdFXEnvSkyBox::LoadFromFile(const char* name) {
  const std::string path = envSkyEffectPath(name);
  const bool loaded = LoadEffect(path.c_str(), nullptr);
  m_fileName.Assign(name ? name : "");
  // No depth test, and three samplers, one for each layer the weights belong to.
  BuildPass(false, 3, false);
  return loaded;
}

// ---------------------------------------------------------------------------
// The sky box.

envSkyBox::envSkyBox() = default;

envSkyBox::~envSkyBox() {
  // The buffer goes back to the vertex control that created it. If the engine is already gone,
  // only the shared pointer is dropped.
  if (m_vertices && g_pEngine && g_pEngine->GetVertexCtrl()) g_pEngine->GetVertexCtrl()->Release(m_vertices);
}

void envSkyBox::Create() {
  if (!g_pEngine) return;
  dispDev* cache = g_pEngine->GetStateCache();
  m_pEnvironment = std::make_unique<shdFXEnvSkyBox>(cache);
  m_pEnvironment->LoadFromFile(kEnvironmentEffect);
  m_pSky = std::make_unique<shdFXSkyBox>(cache);
  m_pSky->LoadFromFile(kSkyEffect);

  m_declaration.Clear();
  // Two groups of three floats in stream 0 make a vertex of 24 bytes. The fill loop below relies
  // on this by stepping 6 floats per corner.
  m_declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  m_declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 0);
  if (kgVertexCtrl* vc = g_pEngine->GetVertexCtrl()) {
    m_vertices = vc->Create(kVertexCount, D3DUSAGE_WRITEONLY, m_declaration, D3DPT_TRIANGLELIST);
    if (m_vertices) {
      if (auto* out = static_cast<f32*>(m_vertices->Lock(0, kVertexCount, 0))) {
        for (const auto& v : GetCubeVertices()) {
          // The corner serves twice, as position and as texture coordinate: seen from the cube's
          // centre it is also the direction to look up in the cube map.
          for (int k = 0; k < 3; ++k) out[k] = out[3 + k] = v[k];
          out += 6;
        }
      }
      m_vertices->Unlock();
    }
  }
  m_indexCount = kIndexCount;
  m_indices = std::make_unique<kgIndexDx>();
  if (m_indices->Create(kIndexCount, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16)) {
    const auto& indices = GetCubeIndices();
    for (u32 i = 0; i < kIndexCount; ++i) m_indices->SetIndex(i, indices[i]);
    m_indices->Unlock();
  } else {
    // Draw tests this pointer, so a failed index buffer means no sky instead of a draw without
    // indices.
    m_indices.reset();
  }
}

// Emptying layer 0 also makes HasTexture false, so Draw stops until a new texture is set.
void envSkyBox::ClearTextures() {
  for (auto& layer : m_layers) layer.reset();
  if (m_pEnvironment)
    for (u32 k = 0; k < kLayerCount; ++k) m_pEnvironment->SetWeight(k, 0.f);
}

void envSkyBox::SetTexture(u32 layer, const std::shared_ptr<kgTextureDx>& texture) {
  if (layer < kLayerCount) m_layers[layer] = texture;
}

// Before Create there is no effect to hold the weight, so the value is dropped and GetWeight
// answers 0.
void envSkyBox::SetWeight(u32 layer, f32 weight) {
  if (m_pEnvironment) m_pEnvironment->SetWeight(layer, weight);
}

f32 envSkyBox::GetWeight(u32 layer) const { return m_pEnvironment ? m_pEnvironment->GetWeight(layer) : 0.f; }

void envSkyBox::Draw() {
  if (!HasTexture() || !g_pEngine || !m_pSky || !m_vertices || !m_indices) return;
  IDirect3DDevice9* device = g_pEngine->GetDevice();
  if (!device) return;
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  // A cell size of 800 gives 800 x 128 = 102400 for the side, which puts the faces 51200 units
  // from the eye.
  const f32 k = GetScale(terrain ? terrain->GetSize().CellSize : 800.f);

  // The eye: the current camera's position, else the engine's view.
  kmPnt3<float> eye;
  const genCameraModule* cameras = genCameraModule::GetInstance();
  if (const genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr) {
    eye = camera->GetCurrentPosition();
  } else {
    // The view matrix takes world to eye space, so the translation row of its inverse is the eye's
    // place in the world.
    kmMatrix4 inverse;
    if (inverse.SetInverse(g_pEngine->GetViewMatrix()))
      eye = kmPnt3<float>(inverse.m[12], inverse.m[13], inverse.m[14]);
  }
  kmMatrix4 world;
  world.SetScaling(kmPnt3<float>(k, k, k));
  world.m[12] = eye.x;
  world.m[13] = eye.y;
  world.m[14] = eye.z;
  // This must come before the effect begins, because SetStandardParameters takes the combined
  // matrix from the engine.
  g_pEngine->SetWorldMatrix(world, true);

  // Without its effect (a file that did not load) the sky is not drawn.
  if (m_pSky->Begin(nullptr) == 0) return;
  m_pSky->ActivatePass(0);
  device->SetTexture(0, m_layers[0]->GetDeviceTexture());
  device->SetVertexDeclaration(m_vertices->GetD3DDeclaration());
  m_vertices->SetStreamSource(0);
  m_indices->SetIndices();
  // 36 indices make 12 triangles, two for each of the six faces.
  m_indices->DrawIndexed(0, 0, kVertexCount, 0, m_indexCount / 3, D3DPT_TRIANGLELIST);
  m_pSky->End();
}

const std::array<std::array<f32, 3>, envSkyBox::kVertexCount>& envSkyBox::GetCubeVertices() {
  // The side is exactly 1, so the scale used in Draw equals the side in world units. Corners 0 to
  // 3 lie at z = -0.5 and 4 to 7 repeat them at z = 0.5; the index builder depends on that
  // pairing.
  static const std::array<std::array<f32, 3>, kVertexCount> kCube = {{{-0.5f, -0.5f, -0.5f},
                                                                      {-0.5f, 0.5f, -0.5f},
                                                                      {0.5f, 0.5f, -0.5f},
                                                                      {0.5f, -0.5f, -0.5f},
                                                                      {-0.5f, -0.5f, 0.5f},
                                                                      {-0.5f, 0.5f, 0.5f},
                                                                      {0.5f, 0.5f, 0.5f},
                                                                      {0.5f, -0.5f, 0.5f}}};
  return kCube;
}

const std::array<u16, envSkyBox::kIndexCount>& envSkyBox::GetCubeIndices() {
  static const std::array<u16, kIndexCount> kIndices = [] {
    std::array<u16, kIndexCount> out{};
    u32 k = 0;
    // Each step makes the side face between corner i and its neighbour n. For i = 0 the triangles
    // are 0,4,1 and 1,4,5; for i = 3 the neighbour wraps to 0 and gives 3,7,0 and 0,7,4.
    for (u16 i = 0; i < 4; ++i) {
      const u16 n = static_cast<u16>((i + 1) % 4);
      for (u16 v : {i, static_cast<u16>(i + 4), n, n, static_cast<u16>(i + 4), static_cast<u16>(n + 4)}) out[k++] = v;
    }
    // The two faces at z = 0.5 and z = -0.5 add 12 indices to the 24 above, filling the array
    // exactly.
    for (u16 v : {4, 5, 6, 4, 6, 7, 3, 2, 1, 3, 1, 0}) out[k++] = v;
    return out;
  }();
  return kIndices;
}
