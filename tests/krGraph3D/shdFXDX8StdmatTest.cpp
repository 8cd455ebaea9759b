/*
 * Checks the shader that a standard material gets on hardware with shaders 1.1: the tables of
 * program keys first, then building, parameter uploads and the choice of programs per draw. The
 * key tests need no engine; the others start one through the fixture, copy in the sample effect
 * file and register the loaders. A test either loads a material through the shader bank, which
 * also tries the choice of loader, or builds the shader directly. What a draw sees comes from
 * g_view, read in Begin through an installed hook, so its fields must be set before the draw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "D3DX9/plD3DX9Tex.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgBankResources.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdDrawContextView.h"
#include "Graph3D/Shader/shdFXDX8Stdmat.h"
#include "Graph3D/Shader/shdFXDX8StdmatLoader.h"
#include "Graph3D/Shader/shdLoader.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShaderEffect.h"
#include "Graph3D/Shader/shdStage.h"
#include "Graph3D/Shader/shdStdmat.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "TestSupport.h"
#include "kgEngineFixture.h"

namespace {

using Loader = shdFXDX8StdmatLoader;

// ------------------------------------------------------------ key tables

std::string Text(const u8* key, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += std::to_string(key[i]) + (i + 1 < n ? " " : "");
  return s;
}

// Compares each table with a brute-force enumeration: the set of keys reached by normalising must
// equal the table's set. If the normalisation rules and the table drift apart, one set holds a key
// that the other lacks.
TEST(StdmatKeys, TablesHoldEveryNormalisedKeyOnce) {
  const std::vector<Loader::VertexKey>& vertex = Loader::GetVertexKeys();
  const std::vector<Loader::PixelKey>& pixel = Loader::GetPixelKeys();
  ASSERT_EQ(vertex.size(), Loader::kVertexKeyCount);
  ASSERT_EQ(pixel.size(), Loader::kPixelKeyCount);

  // Every key of the byte ranges normalises to a table key, and every
  // table key is normalised and comes once.
  std::set<Loader::VertexKey> vertexSet(vertex.begin(), vertex.end());
  EXPECT_EQ(vertexSet.size(), vertex.size());
  for (const Loader::VertexKey& k : vertex) {
    Loader::VertexKey n = k;
    Loader::NormalizeVertexKey(n);
    EXPECT_EQ(n, k) << Text(k.data(), 9);
  }
  std::set<Loader::VertexKey> reached;
  Loader::VertexKey k{};
  // The highest value of each byte. The loop below counts through the keys like an odometer, last
  // byte fastest, over 5 x 5 x 5 x 2 x 2 x 2 x 2 x 3 x 2 = 12000 combinations; b falls to -1 once
  // every byte has wrapped back to 0, which ends it.
  const u8 vertexMax[9] = {4, 4, 4, 1, 1, 1, 1, 2, 1};
  for (;;) {
    Loader::VertexKey n = k;
    Loader::NormalizeVertexKey(n);
    reached.insert(n);
    int b = 8;
    while (b >= 0 && k[b] == vertexMax[b]) k[b--] = 0;
    if (b < 0) break;
    ++k[b];
  }
  EXPECT_EQ(reached, vertexSet);

  std::set<Loader::PixelKey> pixelSet(pixel.begin(), pixel.end());
  EXPECT_EQ(pixelSet.size(), pixel.size());
  std::set<Loader::PixelKey> pixelReached;
  // Unpacks a counter into nine two-valued bytes and one three-valued byte at index 6, 512 x 3 =
  // 1536 keys. For example 64 loses its six low bits to bytes 0 to 5, leaves v = 1 and so gives
  // the key with just byte 6 set to 1.
  for (u32 bits = 0; bits < (1u << 9) * 3; ++bits) {
    Loader::PixelKey p{};
    u32 v = bits;
    for (int i = 0; i < 10; ++i) {
      if (i == 6) {
        p[i] = static_cast<u8>(v % 3);
        v /= 3;
      } else {
        p[i] = v & 1;
        v >>= 1;
      }
    }
    Loader::NormalizePixelKey(p);
    pixelReached.insert(p);
  }
  EXPECT_EQ(pixelReached, pixelSet);
}

TEST(StdmatKeys, NormalisationAndIndexes) {
  Loader loader(nullptr);
  // The lookup normalises the caller's key in place, which is why v is compared after the call.
  // The first byte gives way here: 4 + 1 becomes 3 + 1, a sum of 4.
  Loader::VertexKey v = {4, 1, 0, 0, 0, 0, 0, 0, 0};
  loader.GetVertexShaderIndex(v);
  EXPECT_EQ(v, (Loader::VertexKey{3, 1, 0, 0, 0, 0, 0, 0, 0}));
  // With byte 4 set the first two bytes drop from 3 and 3 to 1 and 1, and the third is cut from 9
  // to 4, the highest value the enumeration above allows it.
  Loader::VertexKey skinned = {3, 3, 9, 0, 1, 0, 0, 0, 0};
  Loader::NormalizeVertexKey(skinned);
  EXPECT_EQ(skinned, (Loader::VertexKey{1, 1, 4, 0, 1, 0, 0, 0, 0}));
  // Reflection never receives shadows.
  Loader::VertexKey reflective = {2, 0, 0, 1, 0, 0, 1, 1, 0};
  Loader::NormalizeVertexKey(reflective);
  EXPECT_EQ(reflective[6], 0);
  Loader::PixelKey reflectivePixel = {0, 0, 0, 1, 0, 1, 1, 0, 0, 0};
  Loader::NormalizePixelKey(reflectivePixel);
  EXPECT_EQ(reflectivePixel[5], 0);

  const struct {
    Loader::PixelKey key;
    u32 index;
  } pixels[] = {
      {{1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, 15},                                       // the colour wins over both textures
      {{1, 1, 1, 1, 1, 1, 2, 1, 1, 1}, 4},                                        // heat, whatever the material
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},  {{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, 2},  // translucent
      {{0, 0, 0, 0, 0, 1, 2, 0, 0, 0}, 0},
  };
  for (const auto& p : pixels) {
    // The lookup works on a copy, so a failure prints the key as the table above gives it.
    Loader::PixelKey key = p.key;
    EXPECT_EQ(loader.GetPixelShaderIndex(key), p.index) << Text(p.key.data(), 10);
  }
  // Table keys are already normalised, so each one must lead back to its own position. The effect
  // file selects its programs by the same positions.
  for (u32 i = 0; i < Loader::kVertexKeyCount; ++i) {
    Loader::VertexKey key = Loader::GetVertexKeys()[i];
    ASSERT_EQ(loader.GetVertexShaderIndex(key), i);
  }
  // Constructing a loader is enough to make it the instance, even this local one without an engine
  // behind it.
  EXPECT_EQ(Loader::GetInstance(), &loader);
}

// ------------------------------------------------------------ the shader

// The view Begin reads, filled by the test.
shdDrawContextView g_view;
// The context argument is ignored, so a test can hand Begin the address of anything.
void ReadTestView(const sgDrawContext&, shdDrawContextView* view) { *view = g_view; }

class StdmatFX : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    // g_view outlives the fixture, so it is reset here; otherwise the phase or shadow flags left
    // by one test would steer the program choice of the next.
    g_view = shdDrawContextView();
    shdSetDrawContextReader(ReadTestView);
  }
  void TearDown() override {
    // The hook is taken out again so that later tests in the same process do not go on reading
    // g_view.
    shdSetDrawContextReader(nullptr);
    kgEngineFixture::TearDown();
  }

  // The engine on an adapter with or without shaders 1.1, with the sample
  // effect file in the test's folder and the program's loaders.
  void StartEngine(bool shaders) {
    // The caps are edited before Start, so that the engine finds them when it comes up. The vertex
    // version stays at 2.0 in both cases, which leaves the pixel version alone to decide between
    // the two kinds of shader.
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
      type.caps.PixelShaderVersion = shaders ? D3DPS_VERSION(1, 1) : 0;
      type.caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    }
    // ASSERT macros return from the enclosing function, so this helper has to stay void, and a
    // failure here ends the helper but not the calling test.
    ASSERT_TRUE(Start());
    std::filesystem::create_directories("Data/Shader");
    std::filesystem::copy_file(WENDREL_SAMPLE_DATA "/Shader/StdMatDX8.fx", "Data/Shader/StdMatDX8.fx",
                               std::filesystem::copy_options::overwrite_existing);
    shdRegisterLoaders(*m_engine->GetShaderBank());
  }
  dispDev* Cache() { return m_engine->GetStateCache(); }

  static void WriteMaterial(const std::string& path, shdStdmat& m) {
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    ASSERT_TRUE(m.Serialize(&out));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  }
  // Takes the whole route of a material file: serialised to disk, then read by the bank, whose
  // registered loaders decide which class comes back. Callers therefore have to cast the result
  // and check it.
  std::shared_ptr<shdShader> LoadMaterial(shdStdmat& m) {
    WriteMaterial("mat.stdmat", m);
    return m_engine->GetShaderBank()->Load("mat.stdmat", krString("MAT.STDMAT"), 0, 0, nullptr);
  }
  // The returned pointer does not own the bitmap. Ownership moves into the material's slot, so the
  // pointer is good as long as the slot keeps this map.
  static shdTexmapBitmap* AddBitmap(shdStdmat& m, u32 slot, const char* name, const char* file) {
    shdTexmapPtr map = shdTexmapUtil::Create(shdTEXMAP_BITMAP);
    auto* bitmap = static_cast<shdTexmapBitmap*>(map.get());
    bitmap->SetName(name);
    bitmap->m_fileName = file;
    m.m_slots[slot].SetMap(std::move(map));
    return bitmap;
  }
  // A built shader, straight from a material.
  std::shared_ptr<shdFXDX8Stdmat> Build(const shdStdmat& m) {
    auto shader = std::make_shared<shdFXDX8Stdmat>(Cache());
    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT; after a
    // failed build the caller still gets the shader object.
    EXPECT_TRUE(shader->Build(m, nullptr, Loader::kEffectPath, krString("")));
    return shader;
  }
  // Begins the shader in the view's phase and runs its pass.
  u32 Draw(shdFXDX8Stdmat& shader) {
    // Just an address to pass as the context, never read as one, since ReadTestView fills the view
    // from g_view.
    int context = 0;
    const u32 passes = shader.Begin(reinterpret_cast<const sgDrawContext*>(&context));
    for (u32 i = 0; i < passes; ++i) shader.ActivatePass(i);
    if (passes) shader.End();
    return passes;
  }
  // The first texel of the texture's top level, as 32-bit ARGB.
  DWORD FirstTexel(const kgTexturePtr& texture) {
    // 0 stands for a missing texture and, further down, for a failed copy or lock. It cannot be
    // mistaken for an opaque colour, whose alpha byte is 0xFF.
    if (!texture || !texture->GetTexture()) return 0;
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* plain = nullptr;
    D3DSURFACE_DESC d;
    texture->GetTexture()->GetLevelDesc(0, &d);
    texture->GetTexture()->GetSurfaceLevel(0, &level);
    // The level is copied to a system-memory surface in A8R8G8B8, so the texel can be locked and
    // has the same layout whatever format the texture uses.
    m_engine->GetDevice()->CreateOffscreenPlainSurface(d.Width, d.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain,
                                                       nullptr);
    DWORD c = 0;
    if (level && plain &&
        SUCCEEDED(D3DXLoadSurfaceFromSurface(plain, nullptr, nullptr, level, nullptr, nullptr, D3DX_FILTER_NONE, 0))) {
      D3DLOCKED_RECT r;
      if (SUCCEEDED(plain->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
        std::memcpy(&c, r.pBits, 4);
        plain->UnlockRect();
      }
    }
    if (level) level->Release();
    if (plain) plain->Release();
    return c;
  }
  // The shader keeps an index and not a key, so this goes back through the table and shows the key
  // after normalisation.
  Loader::VertexKey VertexKeyOf(const shdFXDX8Stdmat& s) { return Loader::GetVertexKeys()[s.GetCurrentVertexShader()]; }
  Loader::PixelKey PixelKeyOf(const shdFXDX8Stdmat& s) { return Loader::GetPixelKeys()[s.GetCurrentPixelShader()]; }
};

TEST_F(StdmatFX, TheTablesAndTheEffectFileNameTheSamePrograms) {
  StartEngine(true);
  std::ifstream in("Data/Shader/StdMatDX8.fx", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  // The effect is compiled directly from the text, past the bank and the shader class, so the
  // comparison rests on the file and the key tables alone.
  ID3DXEffect* fx = nullptr;
  ASSERT_EQ(D3DXCreateEffect(m_engine->GetDevice(), source.data(), static_cast<UINT>(source.size()), nullptr, nullptr,
                             0, nullptr, &fx, nullptr),
            D3D_OK);
  int version = 0;
  EXPECT_EQ(fx->GetInt("Version", &version), D3D_OK);
  EXPECT_EQ(version, shdFXDX8Stdmat::kEffectVersion);
  D3DXHANDLE pass = fx->GetPass(fx->GetTechniqueByName("t0"), 0);
  ASSERT_NE(pass, nullptr);
  // Program i's arguments (the "ARGS" comment after the version) are key i.
  auto arguments = [&](bool pixel) {
    D3DXPASS_DESC desc{};
    EXPECT_EQ(fx->GetPassDesc(pass, &desc), D3D_OK);
    const DWORD* t = pixel ? desc.pPixelShaderFunction : desc.pVertexShaderFunction;
    std::vector<u8> args;
    // t[0] is the version token and t[1] the comment token, with the opcode in its low word and
    // the length in DWORDs in its high word. The length counts the tag in t[2], so a length of 10
    // gives 9 arguments, starting at t[3]. A program without such a comment returns an empty list,
    // which equals no key.
    if (!t || (t[1] & 0xFFFF) != 0xFFFE || t[2] != 0x53475241) return args;
    for (DWORD i = 0; i + 1 < (t[1] >> 16); ++i) args.push_back(static_cast<u8>(t[3 + i]));
    return args;
  };
  for (u32 i = 0; i < Loader::kVertexKeyCount; ++i) {
    // The pass picks its program by this parameter, so the pass description has to be fetched
    // again after each change; the lambda does that on every call.
    fx->SetInt("CurrentVertexShader", static_cast<int>(i));
    const Loader::VertexKey& key = Loader::GetVertexKeys()[i];
    ASSERT_EQ(arguments(false), std::vector<u8>(key.begin(), key.end())) << i;
  }
  for (u32 i = 0; i < Loader::kPixelKeyCount; ++i) {
    fx->SetInt("CurrentPixelShader", static_cast<int>(i));
    const Loader::PixelKey& key = Loader::GetPixelKeys()[i];
    ASSERT_EQ(arguments(true), std::vector<u8>(key.begin(), key.end())) << i;
  }
  fx->Release();
}

TEST_F(StdmatFX, TheDefaultAdapterTakesTheFixedFunctionShader) {
  StartEngine(false);
  shdStdmat m;
  std::shared_ptr<shdShader> shader = LoadMaterial(m);
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<shdFXDX8Stdmat>(shader), nullptr);
  EXPECT_TRUE(shader->IsPlainShader());
}

TEST_F(StdmatFX, BuildFromAMaterial) {
  StartEngine(true);
  shdStdmat m;
  m.m_diffuse = {1.f, 0.f, 0.f, 1.f};
  m.m_glossiness = 0.5f;
  m.m_specular = {0.5f, 1.f, 0.25f, 1.f};
  m.m_specularLevel = 2.f;
  std::shared_ptr<shdShader> loaded = LoadMaterial(m);
  auto shader = std::dynamic_pointer_cast<shdFXDX8Stdmat>(loaded);
  ASSERT_NE(shader, nullptr);
  EXPECT_FALSE(shader->IsPlainShader());
  EXPECT_EQ(shader->GetPassCount(), 1u);
  EXPECT_EQ(shader->GetPhaseMask(), 1u | 8u);
  EXPECT_FLOAT_EQ(shader->GetMaterialPower(), 128.f);
  // The specular colour is multiplied by the level: red 0.5 x 2 = 1 and blue 0.25 x 2 = 0.5.
  EXPECT_FLOAT_EQ(shader->GetMaterialSpecColor()[0], 1.f);
  EXPECT_FLOAT_EQ(shader->GetMaterialSpecColor()[2], 0.5f);
  // Without a diffuse map the texture is filled with the material's diffuse colour, and the shader
  // has no diffuse stage.
  EXPECT_EQ(FirstTexel(shader->GetDiffuseTexture()), 0xFFFF0000u);
  EXPECT_EQ(shader->GetDiffuseStage(), nullptr);
  EXPECT_NE(shader->GetShadowMaskTexture(), nullptr);
  EXPECT_NE(shader->GetHandle(shdFXDX8Stdmat::kCurrentVertexShader), nullptr);
  EXPECT_NE(shader->GetHandle(shdFXDX8Stdmat::kR9700ShadowMapBias), nullptr);
  EXPECT_EQ(shader->GetTechnique(), shader->GetEffect()->GetTechniqueByName("t0"));
  krString dump;
  shader->Dump(dump);
  EXPECT_STREQ(dump.GetText(), "mat.stdmat\nshdFXDX8StdMat\n");

  // The mask is a set of phase bits. An opacity map moves the material from bit 1 to bit 2, or to
  // bit 4 when the transparency field is 1 as well. Bit 128 replaces them all, the shadow-map bit
  // 8 included, but needs both an opacity map and "Heat" in the user text: it may stand inside a
  // word, as in "noHeaty", yet "heat" in lower case does not count.
  const struct {
    D3DCOLORVALUE diffuse;
    u32 transparency;
    bool opacityMap;
    const char* userText;
    DWORD texel;
    u32 mask;
  } cases[] = {
      {{2.f, 0.5f, -1.f, 1.f}, 0, false, "", 0xFFFF7F00, 1 | 8},  // above 1 is 255, truncated
      {{1.f, 1.f, 1.f, 1.f}, 1, true, "", 0, 4 | 8},
      {{1.f, 1.f, 1.f, 1.f}, 0, true, "", 0, 2 | 8},
      {{1.f, 1.f, 1.f, 1.f}, 0, true, "noHeaty", 0, 128},
      {{1.f, 1.f, 1.f, 1.f}, 0, true, "heat", 0, 2 | 8},
      {{1.f, 1.f, 1.f, 1.f}, 0, false, "Heat", 0, 1 | 8},
  };
  for (const auto& c : cases) {
    shdStdmat material;
    material.m_diffuse = c.diffuse;
    material.m_transparency = c.transparency;
    material.m_userText = c.userText;
    if (c.opacityMap) AddBitmap(material, shdSLOT_OPACITY, "Opacity", "opacity.tga");
    auto built = Build(material);
    EXPECT_EQ(built->GetPhaseMask(), c.mask) << c.userText;
    // A texel of 0 in the table means that the row does not check the colour.
    if (c.texel) {
      EXPECT_EQ(FirstTexel(built->GetDiffuseTexture()), c.texel);
    }
  }

  // Self-illumination: the amount, the colour, or a map.
  shdStdmat self;
  self.m_selfIllumAmount = 0.75f;
  auto amount = Build(self);
  EXPECT_TRUE(amount->HasSelfIllumColor());
  EXPECT_FLOAT_EQ(amount->GetSelfIllumColor()[3], 0.75f);
  self.m_selfIllumUsesColor = 1;
  self.m_selfIllumColor = {0.1f, 0.2f, 0.3f, 0.4f};
  auto colour = Build(self);
  EXPECT_FLOAT_EQ(colour->GetSelfIllumColor()[1], 0.2f);
  // The map wins over the colour although m_selfIllumUsesColor is still 1 from the step before.
  AddBitmap(self, shdSLOT_SELF_ILLUM, "Glow", "glow.tga");
  EXPECT_FALSE(Build(self)->HasSelfIllumColor());

  // The diffuse stage carries the map's own name.
  shdStdmat mapped;
  AddBitmap(mapped, shdSLOT_DIFFUSE, "BrickMap", "bricks.tga");
  AddBitmap(mapped, shdSLOT_REFLECTION, "Sky", "sky.tga");
  AddBitmap(mapped, shdSLOT_SPECULAR, "Shine", "shine.tga");
  auto withMaps = Build(mapped);
  ASSERT_NE(withMaps->GetDiffuseStage(), nullptr);
  EXPECT_STREQ(withMaps->GetDiffuseStage()->GetName().GetText(), "BrickMap");
  EXPECT_EQ(withMaps->GetPass(0)->GetStage(0), withMaps->GetDiffuseStage());
  EXPECT_TRUE(withMaps->HasReflection());
  EXPECT_TRUE(withMaps->HasSpecularTexture());
}

TEST_F(StdmatFX, AnEffectWithoutVersion102IsRefused) {
  StartEngine(true);
  // A wrong number, no version at all, and the right digits in a string parameter: the version has
  // to be an integer equal to 102.
  const char* texts[] = {"int Version = 101;\ntechnique t0 { pass { } }\n", "technique t0 { pass { } }\n",
                         "string Version = \"102\";\ntechnique t0 { pass { } }\n"};
  int n = 0;
  TestSupport::LogCapture log({krLOG_FILE});
  for (const char* text : texts) {
    std::ofstream("Data/Shader/StdMatDX8.fx", std::ios::binary) << text;
    // The bank shares effects by path, and the path is the same in each round, so it is emptied to
    // make the new text count.
    m_engine->GetFXBank()->Clear();
    shdStdmat m;
    m.m_name = ("case" + std::to_string(n++)).c_str();
    std::shared_ptr<shdShader> shader = LoadMaterial(m);
    EXPECT_EQ(std::dynamic_pointer_cast<shdFXDX8Stdmat>(shader), nullptr) << text;
    EXPECT_NE(shader, nullptr) << "the bank goes on to its fixed-function shader";
  }
  EXPECT_EQ(log.On(krLOG_FILE),
            std::vector<std::string>(3, "Failed to load .fx file <Data/Shader/StdMatDX8.fx> : wrong version"));
}

TEST_F(StdmatFX, UploadsAndProgramIndexesAtDrawTime) {
  StartEngine(true);
  // The world is moved by 10 along x so that a light position uploaded in object space can be told
  // from one left in world space.
  kmMatrix4 world;
  world.SetTranslationMatrix(kmPnt3<float>(10.f, 0.f, 0.f));
  m_engine->SetWorldMatrix(world, true);
  // Six lights go past the four that a key can hold. The x coordinate is the light's index, which
  // shows which light landed in which array element.
  for (int i = 0; i < 6; ++i) {
    auto light = std::make_shared<lgtLight>();
    light->SetType(lgtKIND_POINT);
    light->SetDiffuse({1.f, 0.5f, 0.25f, 1.f});
    light->SetIntensity(1.f);
    light->SetHardwareLight(true);
    light->SetPosition(kmPnt3<float>(static_cast<float>(i), 2.f, 3.f));
    Cache()->AddLight(light, true);
  }
  shdStdmat m;
  AddBitmap(m, shdSLOT_DIFFUSE, "Diffuse", "d.tga");
  auto shader = Build(m);
  shader->AddPass(std::make_shared<shdPass>(Cache()));  // unused second pass: the technique has one
  ID3DXEffect* fx = shader->GetEffect();

  ASSERT_EQ(Draw(*shader), 1u);
  Loader::VertexKey vk = VertexKeyOf(*shader);
  EXPECT_EQ(vk, (Loader::VertexKey{4, 0, 0, 0, 0, 0, 0, 0, 0})) << "six lights count as four";
  EXPECT_EQ(PixelKeyOf(*shader), (Loader::PixelKey{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Starts at a value that no program index has, so a failed GetInt cannot pass the comparison.
  int index = -1;
  fx->GetInt("CurrentVertexShader", &index);
  EXPECT_EQ(static_cast<u32>(index), shader->GetCurrentVertexShader());
  D3DXVECTOR4 v;
  fx->GetVector("LightArray[3].Color", &v);
  EXPECT_FLOAT_EQ(v.y, 0.125f);
  fx->GetVector("LightArray[3].PosObjSpace", &v);
  EXPECT_FLOAT_EQ(v.x, 3.f - 10.f);
  fx->GetVector("LightArray[4].Color", &v);
  EXPECT_EQ(v.x, 0.f) << "lights past the fourth are left alone";

  // The device received the program's constants: c0-c3 the engine's
  // world-view-projection matrix as given (untransposed).
  const kmMatrix4& wvp = m_engine->GetWorldViewProjMatrix();
  // Four registers of four floats each, the size of one matrix.
  float c[16];
  m_engine->GetDevice()->GetVertexShaderConstantF(0, c, 4);
  EXPECT_EQ(std::memcmp(c, wvp.m, sizeof(c)), 0);
  IDirect3DVertexShader9* bound = nullptr;
  m_engine->GetDevice()->GetVertexShader(&bound);
  ASSERT_NE(bound, nullptr);
  // GetVertexShader adds a reference, which the test has to give back.
  bound->Release();

  // An animated diffuse transform selects the programs with byte 8 set.
  shader->GetDiffuseStage()->m_uvXForm.m_uOffset = 0.25f;
  Draw(*shader);
  EXPECT_EQ(VertexKeyOf(*shader)[8], 1);
  D3DXMATRIX transform;
  fx->GetMatrix("DiffUVXForm", &transform);
  kmMatrix4 expected;
  shader->GetDiffuseStage()->m_uvXForm.BuildMatrix(&expected);
  EXPECT_EQ(std::memcmp(&transform, expected.m, sizeof(transform)), 0);

  // Heat: pixel program 4 and only alpha written; glow: colour only.
  g_view.phase = 128;
  Draw(*shader);
  EXPECT_EQ(shader->GetCurrentPixelShader(), 4u);
  // The write mask has one bit per channel: red 1, green 2, blue 4, alpha 8. So 8 is alpha alone,
  // 7 is colour without alpha and 15 is everything.
  EXPECT_EQ(shader->GetPass(0)->GetStateSet().GetRenderState(D3DRS_COLORWRITEENABLE), 8u);
  g_view.phase = 64;
  Draw(*shader);
  EXPECT_EQ(shader->GetPass(0)->GetStateSet().GetRenderState(D3DRS_COLORWRITEENABLE), 7u);
  // Returning to an ordinary phase shows that the mask is set anew for the draw and that the 7 of
  // the glow phase does not stick to the pass.
  g_view.phase = 1;
  Draw(*shader);
  EXPECT_EQ(shader->GetPass(0)->GetStateSet().GetRenderState(D3DRS_COLORWRITEENABLE), 15u);
}

TEST_F(StdmatFX, ShadowPhasesAndReceivers) {
  StartEngine(true);
  shdStdmat m;
  auto shader = Build(m);
  g_view.hasShadowSource = true;
  g_view.phase = 8;
  g_view.castShadow = false;
  EXPECT_EQ(Draw(*shader), 0u) << "no shadow-map pass for an object that casts none";
  g_view.castShadow = true;
  EXPECT_EQ(Draw(*shader), 1u);
  EXPECT_TRUE(shader->IsShadowMapPass());
  // The device has float textures: the float-depth path.
  ASSERT_TRUE(Loader::GetInstance()->HasFloatDepthShadows());
  // Nothing is lit or shadowed while the depth is drawn: the light counts stay 0, as do the
  // receiver bytes, 6 in the vertex key and 5 in the pixel key, which the next part turns on.
  EXPECT_EQ(VertexKeyOf(*shader), (Loader::VertexKey{0, 0, 0, 0, 0, 1, 0, 1, 0}));
  EXPECT_EQ(PixelKeyOf(*shader), (Loader::PixelKey{0, 0, 0, 0, 1, 0, 1, 0, 0, 0}));
  float bias = 0.f;
  shader->GetEffect()->GetFloat("R9700ShadowMapBias", &bias);
  EXPECT_FLOAT_EQ(bias, m_engine->GetShadowMapCtrl()->GetShadowFactor());

  // Receiving a valid shadow: the keys carry it unless the material reflects.
  g_view.phase = 1;
  g_view.receiveShadow = true;
  g_view.valid = true;
  Draw(*shader);
  EXPECT_TRUE(shader->ReceivesShadow());
  EXPECT_EQ(VertexKeyOf(*shader)[6], 1);
  EXPECT_EQ(PixelKeyOf(*shader)[5], 1);
  // The slot is filled after the first shader was built, so a second build is needed to take it
  // up. The view stays the same, which leaves the reflection map as the one difference between the
  // two draws.
  AddBitmap(m, shdSLOT_REFLECTION, "Sky", "sky.tga");
  auto reflective = Build(m);
  Draw(*reflective);
  EXPECT_EQ(VertexKeyOf(*reflective)[6], 0);
  EXPECT_EQ(PixelKeyOf(*reflective)[5], 0);
}

TEST_F(StdmatFX, TranslucencyAndItsBackup) {
  StartEngine(true);
  shdStdmat m;
  auto shader = Build(m);
  shdPass& pass = *shader->GetPass(0);
  // A cull mode set by hand before the snapshot, so the comparison at the end covers a state the
  // pass was given and not just the ones it was built with.
  pass.SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  const u32 mask = shader->GetPhaseMask();
  auto render = [&](u32 state) { return pass.GetStateSet().GetRenderState(state); };
  const u32 before[5] = {render(D3DRS_ALPHABLENDENABLE), render(D3DRS_SRCBLEND), render(D3DRS_DESTBLEND),
                         render(D3DRS_ZWRITEENABLE), render(D3DRS_CULLMODE)};

  shdTranslucencyEffect fresh;
  shader->SetShaderEffect(&fresh);
  EXPECT_FLOAT_EQ(shader->GetTranslucency(), 0.5f);
  EXPECT_EQ(render(D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(render(D3DRS_SRCBLEND), static_cast<u32>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(render(D3DRS_DESTBLEND), static_cast<u32>(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(render(D3DRS_CULLMODE), static_cast<u32>(D3DCULL_NONE));
  EXPECT_EQ(render(D3DRS_ZWRITEENABLE), 0u);
  // The mask starts as 1 | 8 = 9. Clearing bits 1 and 4 leaves 8, and adding bit 2 gives 10, so
  // the object leaves the opaque phase but still has its shadow-map phase.
  EXPECT_EQ(shader->GetPhaseMask(), (mask & ~5u) | 2u);
  Draw(*shader);
  EXPECT_EQ(PixelKeyOf(*shader)[9], 1);
  D3DXVECTOR4 coefficient;
  shader->GetEffect()->GetVector("TranslucyCoeff", &coefficient);
  EXPECT_FLOAT_EQ(coefficient.w, 0.5f);

  // Applied on top of the first effect without undoing it. The backup must keep the states from
  // before the first one; if it were taken again here, the final comparison would find the blended
  // states.
  shdTranslucencyEffect second;
  second.m_translucency = 0.3f;
  second.m_twoSided = 0;
  second.m_depthWrite = 1;
  shader->SetShaderEffect(&second);
  EXPECT_EQ(render(D3DRS_ZWRITEENABLE), 1u);

  shdShaderEffect other(1);  // another kind changes nothing
  shader->SetShaderEffect(&other);
  EXPECT_FLOAT_EQ(shader->GetTranslucency(), 0.3f);

  // A translucency of 1 is the way back: it restores the saved states and the phase mask and drops
  // the backup.
  shdTranslucencyEffect opaque;
  opaque.m_translucency = 1.f;
  shader->SetShaderEffect(&opaque);
  const u32 after[5] = {render(D3DRS_ALPHABLENDENABLE), render(D3DRS_SRCBLEND), render(D3DRS_DESTBLEND),
                        render(D3DRS_ZWRITEENABLE), render(D3DRS_CULLMODE)};
  EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
  EXPECT_EQ(shader->GetPhaseMask(), mask);
  EXPECT_EQ(shader->GetStateBackup(), nullptr);
  Draw(*shader);
  EXPECT_EQ(PixelKeyOf(*shader)[9], 0);
}

}  // namespace
