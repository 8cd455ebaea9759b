/*
 * Maps the features of a draw to the index of a vertex or pixel program, and makes
 * standard-material shaders from the material the shader bank holds. The constructor packs the
 * rows of both key tables into integers and stores their positions in hash maps. A lookup first
 * normalises its key, so that combinations sharing a program become one key, then packs it and
 * searches the map. Table order is therefore part of the contract with the effect file: moving a
 * row changes which program is drawn.
 */
#include "Graph3D/Shader/shdFXDX8StdmatLoader.h"

#include <algorithm>

#include "D3DX9/plD3DX9Effect.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdFXDX8Stdmat.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"

namespace {

// The Direct3D version token for vs_1_1: 0xFFFE marks a vertex shader, and the low two bytes hold
// major 1 and minor 1.
constexpr DWORD kVertexShader11 = 0xFFFE0101;

// The largest value of each vertex-key byte.
constexpr u8 kVertexRanges[9] = {4, 4, 4, 1, 1, 1, 1, 2, 1};

// Four bits per byte, the first byte highest, so 9 or 10 bytes take 36 or 40 bits of the 64. A
// byte above 15 would lose its high bits and collide with another key, which is why the lookups
// reject large bytes first.
template <size_t N>
u64 Pack(const std::array<u8, N>& key) {
  u64 packed = 0;
  for (size_t i = 0; i < N; ++i) packed = packed << 4 | (key[i] & 0xF);
  return packed;
}

// The pixel programs in index order.
constexpr u8 kPixelTable[shdFXDX8StdmatLoader::kPixelKeyCount][10] = {
    {0, 0, 0, 0, 0, 1, 2, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0, 1, 0, 0, 0},
    {0, 0, 1, 1, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 2, 0, 0, 0},
    {0, 0, 1, 1, 0, 0, 2, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 2, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0},
    {0, 0, 0, 0, 1, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 2, 0, 0, 0}, {0, 1, 0, 0, 0, 1, 2, 0, 0, 0},
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 1, 0, 0, 0},
    {0, 0, 0, 1, 0, 0, 1, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 2, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 0},
    {0, 1, 0, 0, 0, 1, 1, 0, 0, 0}, {1, 0, 0, 0, 0, 1, 2, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 1, 2, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 1, 0, 1, 0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 2, 0, 0, 0}, {0, 1, 0, 1, 0, 0, 2, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 2, 0, 0, 0},
    {1, 0, 0, 0, 0, 1, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 1, 1, 0, 0, 0}, {1, 0, 0, 1, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 1, 0, 0, 0, 0, 0, 0},
};

// A failed query answers 0, which is below both required versions, so Load declines.
DWORD ShaderVersion(dispDev* device, bool pixel) {
  D3DCAPS9 caps{};
  if (!device || !device->GetDevice() || FAILED(device->GetDevice()->GetDeviceCaps(&caps))) return 0;
  return pixel ? caps.PixelShaderVersion : caps.VertexShaderVersion;
}

}  // namespace

// The order of the steps decides which feature wins. Reflection drops shadow receiving, receiving
// drops the shadow-map pass, and a remaining shadow-map pass clears all but skinning and the
// shadow path.
void shdFXDX8StdmatLoader::NormalizeVertexKey(VertexKey& k) {
  if (k[2] > 4) k[2] = 4;
  if (k[2] == 0) k[4] = 0;
  const u32 limit = k[2] ? 2 : 4;
  // Takes lights from the larger count, and from the first on a tie, until the sum fits: 2 with
  // skinning, 4 without. Counts 3 and 3 without skinning go to 2 and 3, then to 2 and 2.
  while (static_cast<u32>(k[0]) + k[1] > limit) {
    if (k[1] > k[0])
      --k[1];
    else
      --k[0];
  }
  if (k[3]) k[6] = 0;
  if (k[7] == 0) k[5] = k[6] = 0;
  if (k[6]) k[5] = 0;
  if (k[5]) k[0] = k[1] = k[3] = k[4] = k[6] = k[8] = 0;
}

// Heat wins over glow, and both win over translucency, which in turn clears bytes 0 to 6.
// Self-illumination colour beats the texture, and either beats specular. {1,0,1,1,0,1,2,0,0,0}
// loses receiving to reflection and specular to self-illumination, giving {1,0,0,1,0,0,2,0,0,0},
// index 8.
void shdFXDX8StdmatLoader::NormalizePixelKey(PixelKey& k) {
  if (k[7]) k = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  if (k[8]) k = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  if (k[3]) k[5] = 0;
  if (k[6] == 0) k[4] = k[5] = 0;
  if (k[4]) k[0] = k[1] = k[2] = k[3] = k[5] = 0;
  if (k[9]) std::fill(k.begin(), k.begin() + 7, 0);
  if (k[1])
    k[0] = k[2] = 0;
  else if (k[0])
    k[2] = 0;
}

const std::vector<shdFXDX8StdmatLoader::VertexKey>& shdFXDX8StdmatLoader::GetVertexKeys() {
  // Every key of the byte ranges (the last byte turning fastest),
  // normalised, each kept where it first appears.
  static const std::vector<VertexKey> keys = [] {
    std::vector<VertexKey> out;
    std::unordered_map<u64, u32> seen;
    VertexKey k{};
    for (;;) {
      VertexKey n = k;
      NormalizeVertexKey(n);
      if (seen.emplace(Pack(n), static_cast<u32>(out.size())).second) out.push_back(n);
      // Counts like an odometer over 12,000 raw keys: bytes at their maximum return to 0 and carry
      // left. After an ending of 0, 2, 1 comes 1, 0, 0. When the first byte wraps too, b is -1 and
      // the walk ends.
      int b = 8;
      while (b >= 0 && k[b] == kVertexRanges[b]) k[b--] = 0;
      if (b < 0) break;
      ++k[b];
    }
    return out;
  }();
  return keys;
}

const std::vector<shdFXDX8StdmatLoader::PixelKey>& shdFXDX8StdmatLoader::GetPixelKeys() {
  static const std::vector<PixelKey> keys = [] {
    std::vector<PixelKey> out;
    for (const auto& row : kPixelTable) {
      PixelKey k;
      std::copy(std::begin(row), std::end(row), k.begin());
      out.push_back(k);
    }
    return out;
  }();
  return keys;
}

// The names must match the parameters the shader uploads. A matrix takes four registers, so
// "World" starts at 4 and "View" at 8.
void shdFXDX8StdmatLoader::RegisterPrograms() {
  plD3DX9RegisterEffectProgram(plD3DX9VertexProgram(
      "StdMatVS", {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_NORMAL, 0}, {D3DDECLUSAGE_TEXCOORD, 0}},
      {{"WorldViewProj", 0},
       {"World", 4},
       {"View", 8},
       {"EyePos", 12},
       {"EyePosObjSpace", 13},
       {"AmbientLight", 14},
       {"MaterialPower", 15},
       {"MaterialSpecColor", 16},
       {"DiffUVXForm", 17},
       {"UVWorldViewProj", 21},
       {"LightPos", 25},
       {"LightPosObjSpace", 26},
       {"R9700ShadowMapBias", 27},
       {"LightArray", 28}}));
  plD3DX9RegisterEffectProgram(
      plD3DX9PixelProgram("StdMatPS", nullptr, 0,
                          {{"TranslucyCoeff", 0}, {"ShadowDensity", 1}, {"SelfColor", 2}, {"MaterialSpecColor", 3}}));
}

shdFXDX8StdmatLoader::shdFXDX8StdmatLoader(dispDev* device)
    : shdLoader(device), krProcessInstance<shdFXDX8StdmatLoader>(this) {
  const std::vector<VertexKey>& vertexKeys = GetVertexKeys();
  for (u32 i = 0; i < vertexKeys.size(); ++i) m_vertexIndex.emplace(Pack(vertexKeys[i]), i);
  const std::vector<PixelKey>& pixelKeys = GetPixelKeys();
  for (u32 i = 0; i < pixelKeys.size(); ++i) m_pixelIndex.emplace(Pack(pixelKeys[i]), i);
  // The shadow path is read only here, so the shadow controller has to exist before the loader is
  // made, and a later change of path is not noticed.
  if (g_pEngine && g_pEngine->GetShadowMapCtrl()) {
    const i32 path = g_pEngine->GetShadowMapCtrl()->GetPath();
    m_floatDepthShadows = path == kgShadowMapCtrl::kFloatDepthPath;
    m_hardwareShadows = path == kgShadowMapCtrl::kHardwarePath;
  }
  RegisterPrograms();
}

shdFXDX8StdmatLoader::~shdFXDX8StdmatLoader() = default;

u32 shdFXDX8StdmatLoader::GetVertexShaderIndex(VertexKey& key) const {
  NormalizeVertexKey(key);
  if (std::any_of(key.begin(), key.end(), [](u8 b) { return b > 4; })) return 0;
  auto it = m_vertexIndex.find(Pack(key));
  return it == m_vertexIndex.end() ? 0 : it->second;
}

// The fallback 0 is also a real index: in the pixel table it is the row for receiving a hardware
// shadow, while the plain program is index 1.
u32 shdFXDX8StdmatLoader::GetPixelShaderIndex(PixelKey& key) const {
  NormalizePixelKey(key);
  if (std::any_of(key.begin(), key.end(), [](u8 b) { return b > 4; })) return 0;
  auto it = m_pixelIndex.find(Pack(key));
  return it == m_pixelIndex.end() ? 0 : it->second;
}

// The file name and the flag are ignored; the material comes from the bank, which must be holding
// one when this is called.
std::shared_ptr<shdShader> shdFXDX8StdmatLoader::Load(const char*, bool, const shdLoadContext* context) {
  if (ShaderVersion(GetDevice(), true) < kgPIXEL_SHADER_11 || ShaderVersion(GetDevice(), false) < kVertexShader11)
    return {};
  shdBank* bank = g_pEngine ? g_pEngine->GetShaderBank() : nullptr;
  const shdStdmat* material = bank ? bank->GetMaterial() : nullptr;
  if (!material) return {};
  auto shader = std::make_shared<shdFXDX8Stdmat>(GetDevice());
  if (!shader->Build(*material, context, kEffectPath, bank->GetTextureFolder())) return {};
  return shader;
}
