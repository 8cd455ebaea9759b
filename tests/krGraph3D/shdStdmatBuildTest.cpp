/*
 * Turns standard materials into shaders, directly or through files and the shader bank, and checks
 * the result at several levels: passes, stages and texture requests on the shader, states on the
 * device once a pass is applied, and finally the pixels of a drawn quad. Cache sets the device
 * caps and starts the engine, so a test calls it before using m_engine or the state cache. Maps go
 * into numbered material slots, which Build turns into stages and a list of texture requests. The
 * bank tests use a loader that logs its calls, so the order of asking can be compared as a list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BackBuffer.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgBankResources.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/Mesh/mshBank.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdEffectLoaders.h"
#include "Graph3D/Shader/shdLoader.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdStage.h"
#include "Graph3D/Shader/shdStdShader.h"
#include "Graph3D/Shader/shdStdmat.h"
#include "Graph3D/Shader/shdStdmatStageLoader.h"
#include "TestSupport.h"
#include "kgEngineFixture.h"

namespace {

using TestSupport::WriteTga;

class StdmatBuild : public kgEngineFixture {
 protected:
  // The engine on a device reporting the given pixel shader version.
  dispDev& Cache(DWORD pixelShaderVersion = D3DPS_VERSION(2, 0)) {
    // The caps have to be changed before Start, because the engine is started on a device that
    // reports them. Every device type of the first adapter is patched, so the type picked there
    // makes no difference.
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices)
      type.caps.PixelShaderVersion = pixelShaderVersion;
    EXPECT_TRUE(Start());
    return *m_engine->GetStateCache();
  }
  static void WriteMaterial(const std::string& path, shdStdmat& m) {
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    // A failed save returns here before the file is opened, so no partial material is left on
    // disk; the calling test still continues.
    ASSERT_TRUE(m.Serialize(&out));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  }
};

// Puts a new bitmap map into a slot and returns a plain pointer to it. The slot owns the map after
// the move, so the pointer is good for further set-up only while the slot keeps that map. Channels
// count from 1: channel 1 ends up as texture coordinate index 0, channel 2 as index 1.
shdTexmapBitmap* AddBitmap(shdStdmat& m, u32 slot, const char* name, const char* file, u32 channel = 1) {
  shdTexmapPtr map = shdTexmapUtil::Create(shdTEXMAP_BITMAP);
  auto* bitmap = static_cast<shdTexmapBitmap*>(map.get());
  bitmap->SetName(name);
  bitmap->m_fileName = file;
  bitmap->m_mappingChannel = channel;
  m.m_slots[slot].SetMap(std::move(map));
  return bitmap;
}

std::vector<std::string> Names(const shdStageTextureRequest& r) {
  std::vector<std::string> out;
  for (const krString& n : r.names) out.push_back(n.GetText());
  return out;
}

// ------------------------------------------------------------ standard shader

TEST_F(StdmatBuild, StandardShaderRoles) {
  dispDev& cache = Cache();
  shdStdShader shader(&cache);
  shader.SetDiffuse(0xFF302010);  // nothing without a pass
  auto base = std::make_shared<shdPass>(&cache);
  auto second = std::make_shared<shdPass>(&cache);
  shader.AddPass(base);
  shader.AddPass(second);
  // Adding a pass puts it in the draw list; its role as base or second pass is a separate
  // assignment, and the setters below act through the role.
  shader.SetBasePass(base);
  shader.SetSecondPass(second);

  // On a little-endian machine these bytes form 0xFF302010, so red is the third byte, 0x30, and
  // blue the first, 0x10. Each one is divided by 255 for the material.
  u8 bytes[4] = {0x10, 0x20, 0x30, 0xFF};
  u32 color;
  std::memcpy(&color, bytes, 4);
  shader.SetDiffuse(color);
  EXPECT_FLOAT_EQ(base->GetMaterial().Diffuse.r, 0x30 / 255.f);
  EXPECT_FLOAT_EQ(base->GetMaterial().Diffuse.g, 0x20 / 255.f);
  EXPECT_FLOAT_EQ(base->GetMaterial().Diffuse.b, 0x10 / 255.f);
  EXPECT_FLOAT_EQ(base->GetMaterial().Diffuse.a, 1.f);
  shader.SetTextureFactor(0x11223344);
  EXPECT_EQ(base->GetStateSet().GetRenderState(D3DRS_TEXTUREFACTOR), 0x11223344u);

  // Begin returns the number of passes to draw, so switching off the second pass lowers it from 2
  // to 1 although the pass stays in the shader.
  EXPECT_EQ(shader.Begin(nullptr), 2u);
  shader.EnableSecondPass(false);
  EXPECT_EQ(shader.Begin(nullptr), 1u);
  shader.EnableThirdPass(false);  // no third pass: nothing happens
  EXPECT_EQ(shader.Begin(nullptr), 1u);

  shader.SetBaseTexture("a.tga", "b.tga");  // the base pass has no stage
  EXPECT_EQ(base->GetStageCount(), 0u);

  // The copy gets passes of its own, and its roles point at those rather than at the source's
  // passes. A role left empty in the source stays empty.
  shdStdShader copy(&cache);
  copy.CopyFrom(shader);
  ASSERT_EQ(copy.GetPassCount(), 2u);
  EXPECT_EQ(copy.GetBasePass(), copy.GetPass(0));
  EXPECT_EQ(copy.GetSecondPass(), copy.GetPass(1));
  EXPECT_NE(copy.GetBasePass(), base);
  EXPECT_EQ(copy.GetThirdPass(), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<shdStdShader>(shader.Create()), nullptr);
}

// ------------------------------------------------------------ loaders and the bank

// A loader that answers for names containing its word and logs every call.
class WordLoader : public shdLoader {
 public:
  WordLoader(dispDev* device, const char* word, bool additional, std::vector<std::string>* calls)
      : shdLoader(device), m_word(word), m_additional(additional), m_calls(calls) {}
  std::shared_ptr<shdShader> Load(const char* file, bool additional, const shdLoadContext*) override {
    // The call is logged before the name is tested, so loaders that decline show up too. A plus
    // sign marks a call made as an additional loader.
    m_calls->push_back(m_word + (additional ? "+" : ""));
    if (!std::strstr(file, m_word.c_str())) return {};
    // NewPass adds to the shader that NewShader has just begun, so the order matters; the bank
    // test below finds one pass in the result.
    std::shared_ptr<shdShader> shader = NewShader();
    NewPass();
    return shader;
  }
  bool IsAdditional(const char*) override { return m_additional; }

 private:
  std::string m_word;
  bool m_additional;
  std::vector<std::string>* m_calls;
};

TEST_F(StdmatBuild, RegisteredLoadersComeInOrderAndDecline) {
  dispDev& cache = Cache();
  shdBank bank(&cache);
  shdRegisterLoaders(bank);
  // The casts below index the list, so a wrong count has to stop the test here.
  ASSERT_EQ(bank.GetLoaders().size(), 3u);
  EXPECT_NE(dynamic_cast<shdFXWaterLoader*>(bank.GetLoaders()[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<shdCompositeLoader*>(bank.GetLoaders()[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<shdFXDX8StdmatLoader*>(bank.GetLoaders()[2].get()), nullptr);

  // A ".stdmat" material falls through all three to the builder.
  shdStdmat m;
  // Transparency 1 leads to phase mask 4, where a default material gives 1. The mask therefore
  // also shows that the saved file was read and not replaced by defaults.
  m.m_transparency = 1;
  WriteMaterial("plain.stdmat", m);
  std::shared_ptr<shdShader> shader = bank.Load("plain.stdmat", krString("PLAIN.STDMAT"), 0, 0, nullptr);
  ASSERT_NE(std::dynamic_pointer_cast<shdStdShader>(shader), nullptr);
  EXPECT_EQ(shader->GetPhaseMask(), 4u);
  EXPECT_EQ(bank.Find(krString("PLAIN.STDMAT")), shader);
  EXPECT_STREQ(shader->GetName().GetText(), "plain.stdmat");
  EXPECT_EQ(bank.GetMaterial(), nullptr);

  // No registered loader offers itself as an additional loader; this bank
  // has no default shader.
  TestSupport::LogCapture log({krLOG_ASSERT});
  // The third argument asks for an additional loader, and none of the three offers itself. With no
  // default shader to fall back on, the result is null.
  EXPECT_EQ(bank.Load("x.stdmat", krString("X"), 1, 0, nullptr), nullptr);
  EXPECT_TRUE(log.Has(krLOG_ASSERT, "invalid additional loader index"));
}

TEST_F(StdmatBuild, BankAsksLoadersInOrderThenFallsBack) {
  dispDev& cache = Cache();
  shdBank bank(&cache);
  auto fallback = std::make_shared<shdShader>(&cache);
  bank.SetDefaultShader(fallback);
  std::vector<std::string> calls;
  bank.AddLoader(std::make_shared<WordLoader>(&cache, "##WATER", false, &calls));
  bank.AddLoader(std::make_shared<WordLoader>(&cache, "mix", true, &calls));
  bank.AddLoader(std::make_shared<WordLoader>(&cache, "fx", true, &calls));
  // The file exists and has the builder's extension, so only the order of asking can let the first
  // loader win.
  shdStdmat m;
  WriteMaterial("lake##WATER.stdmat", m);

  // The first loader that answers wins, even for an existing ".stdmat".
  std::shared_ptr<shdShader> water = bank.Load("lake##WATER.stdmat", krString("LAKE"), 0, 0, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"##WATER"}));
  EXPECT_EQ(water->GetPassCount(), 1u);
  EXPECT_EQ(bank.Find(krString("LAKE")), water);

  // From a later index on, and with another extension and no taker: the
  // default shader, nothing stored, the missing file reported.
  calls.clear();
  TestSupport::LogCapture log({krLOG_FILE, krLOG_ASSERT});
  // The last number is the loader index to start from: 1 skips the first loader, and the log shows
  // only the other two.
  EXPECT_EQ(bank.Load("Shaders/none.mat", krString("NONE"), 0, 1, nullptr), fallback);
  EXPECT_EQ(calls, (std::vector<std::string>{"mix", "fx"}));
  EXPECT_EQ(bank.Find(krString("NONE")), nullptr);
  EXPECT_TRUE(log.Has(krLOG_FILE, "failed to open file <Shaders/none.mat>"));
  // The texture folder is derived from the material's path, even when the load ends in the default
  // shader. Without a directory in the path, as with gone.stdmat below, a dot takes its place.
  EXPECT_STREQ(bank.GetTextureFolder().GetText(), "Shaders/../Textures/");

  // A missing ".stdmat" is built from the default material.
  std::shared_ptr<shdShader> built = bank.Load("gone.stdmat", krString("GONE"), 0, 0, nullptr);
  EXPECT_NE(built, fallback);
  EXPECT_STREQ(bank.GetTextureFolder().GetText(), "./../Textures/");

  // Additional search: the n-th offering loader, else the first loader.
  calls.clear();
  // Only "mix" and "fx" offer themselves, so indices 0 and 1 select them, not positions 0 and 1 of
  // the full list. None of the words occurs in a.mat, so each loader asked declines.
  bank.Load("a.mat", krString("A"), 1, 0, nullptr);
  bank.Load("a.mat", krString("A"), 1, 1, nullptr);
  // Checked before the index 5 is used, so that the assert found at the end can only come from
  // that call.
  EXPECT_FALSE(log.HasOn(krLOG_ASSERT));
  bank.Load("a.mat", krString("A"), 1, 5, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"mix+", "fx+", "##WATER+"}));
  EXPECT_TRUE(log.Has(krLOG_ASSERT, "invalid additional loader index"));
}

TEST_F(StdmatBuild, BanksShareByNameAndReleaseUnused) {
  Cache();
  mshBank meshes;
  // With false the mesh is shared under its upper-cased name; with true each call makes a new
  // entry under a unique key, even for a file that is already loaded.
  std::shared_ptr<mshTriMesh> a = meshes.Load("data/Tree.msh", false);
  EXPECT_EQ(meshes.Load("DATA/TREE.MSH", false), a);
  std::shared_ptr<mshTriMesh> u1 = meshes.Load("data/tree.msh", true);
  std::shared_ptr<mshTriMesh> u2 = meshes.Load("data/tree.msh", true);
  EXPECT_NE(u1, u2);
  EXPECT_NE(u1, a);
  std::vector<std::string> keys;
  meshes.ForEach([&](const krString& key, const std::shared_ptr<mshTriMesh>&) { keys.push_back(key.GetText()); });
  ASSERT_EQ(keys.size(), 3u);
  int uniqueKeys = 0;
  // A unique key puts a marker in angle brackets between name and extension, as in
  // DATA/TREE<...>MSH. The length test keeps the unsigned subtraction from wrapping on short keys.
  for (const std::string& k : keys)
    if (k.rfind("DATA/TREE<", 0) == 0 && k.size() > 4 && k.substr(k.size() - 4) == ">MSH") ++uniqueKeys;
  EXPECT_EQ(uniqueKeys, 2);

  // Now only the bank holds this mesh, so it is the one released. The shared mesh and the second
  // unique one are still held by a and u2, which leaves 2 of 3.
  u1.reset();
  EXPECT_EQ(meshes.ReleaseUnused(), 1u);
  EXPECT_EQ(meshes.GetCount(), 2u);

  krString key("MESH/ROCK.TRDT");
  mshBank::MakeUniqueKey(key);
  krString second("MESH/ROCK.TRDT");
  mshBank::MakeUniqueKey(second);
  EXPECT_NE(std::string(key.GetText()), second.GetText());
  EXPECT_EQ(std::string(key.GetText()).rfind("MESH/ROCK<", 0), 0u);
  // Without an extension nothing follows the marker, so the closing bracket is the last character.
  krString plain("NOEXT");
  mshBank::MakeUniqueKey(plain);
  EXPECT_EQ(std::string(plain.GetText()).back(), '>');

  kgBank<mshTriMeshData> data("nTriMesh");
  // A missing file still puts an object into the bank. Loading the same key again replaces that
  // object instead of adding a second one; first keeps the old object alive, so the new one cannot
  // reuse its address.
  mshBank::LoadTriMeshData(data, "missing.trdt", krString("MISSING.TRDT"));
  std::shared_ptr<mshTriMeshData> first = data.Find(krString("MISSING.TRDT"));
  ASSERT_NE(first, nullptr);
  mshBank::LoadTriMeshData(data, "missing.trdt", krString("MISSING.TRDT"));
  EXPECT_NE(data.Find(krString("MISSING.TRDT")), first);
  EXPECT_EQ(data.GetCount(), 1u);
}

// ------------------------------------------------------------ the builder

TEST_F(StdmatBuild, PlainMaterialGivesOnePassOfConstantColours) {
  dispDev& cache = Cache();
  shdStdmatStageLoader builder(&cache);
  builder.SetTextureFolder(krString("F/"));
  shdStdmat m;
  std::shared_ptr<shdShader> shader = builder.Build(m, nullptr);
  ASSERT_EQ(shader->GetPassCount(), 1u);
  EXPECT_EQ(shader->GetPhaseMask(), 1u);
  const shdPass& pass = *shader->GetPass(0);
  ASSERT_EQ(pass.GetStageCount(), 2u);
  const auto& requests = builder.GetTextureRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].stage, 0u);
  // A request holds a colour name and an alpha name, and an "@" name is a constant colour. With no
  // maps, stage 0 multiplies by opaque white.
  EXPECT_EQ(Names(requests[0]), (std::vector<std::string>{"@ 255 255 255 255", "@ 255 255 255 255"}));
  EXPECT_EQ(requests[1].stage, 1u);
  EXPECT_EQ(Names(requests[1]), (std::vector<std::string>{"@ 0 0 0 0", "@ 0 0 0 0"}));
  // The diffuse of 64 / 255 pairs with the MODULATE4X of stage 0: a white texel under full light
  // gives 4 * 64 / 255, just over 1, which clamps to full brightness.
  EXPECT_FLOAT_EQ(pass.GetMaterial().Diffuse.r, 64.f / 255.f);
  EXPECT_FLOAT_EQ(pass.GetMaterial().Emissive.a, 0.f);
  // 7 is red 1, green 2 and blue 4; alpha writes are off.
  EXPECT_EQ(pass.GetStateSet().GetRenderState(D3DRS_COLORWRITEENABLE), 7u);
  EXPECT_EQ(shader->GetDeclaration().GetElements().size(), 4u);  // position, normal, one UV set, end

  // Applied through the state cache, the device holds the stage set-up.
  shader->GetPass(0)->Apply();
  EXPECT_EQ(Stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE4X));
  EXPECT_EQ(Stage(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
  // This operation gives texture * a + current * (1 - a). The constant 0 0 0 0 has a = 0, so
  // without self-illumination the result of stage 0 passes through unchanged.
  EXPECT_EQ(Stage(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_BLENDTEXTUREALPHA));
  EXPECT_EQ(Stage(1, D3DTSS_COLORARG2), D3DTA_CURRENT);
  EXPECT_EQ(Stage(1, D3DTSS_ALPHAARG1), D3DTA_CURRENT);
  EXPECT_EQ(Render(D3DRS_TEXTUREFACTOR), 0xFFFFFFFFu);
  EXPECT_EQ(Render(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CW));
}

TEST_F(StdmatBuild, PhaseMaskAndTextureFactor) {
  dispDev& cache = Cache();
  shdStdmatStageLoader builder(&cache);
  shdStdmat opaque;
  // The amount becomes a byte by truncation: 0.5 * 255 = 127.5 gives 127, or 0x7F, repeated in all
  // four channels.
  opaque.m_slots[4].SetAmount(0.5f);
  std::shared_ptr<shdShader> s = builder.Build(opaque, nullptr);
  EXPECT_EQ(s->GetPass(0)->GetStateSet().GetRenderState(D3DRS_TEXTUREFACTOR), 0x7F7F7F7Fu);

  shdStdmat withOpacity;
  // An opacity map alone moves the shader to phase mask 2. Transparency 1 then takes precedence
  // over the map and gives 4.
  AddBitmap(withOpacity, 1, "Alpha", "a.tga");
  EXPECT_EQ(builder.Build(withOpacity, nullptr)->GetPhaseMask(), 2u);
  withOpacity.m_transparency = 1;
  EXPECT_EQ(builder.Build(withOpacity, nullptr)->GetPhaseMask(), 4u);
  // The opacity map names the diffuse stage and gives its alpha.
  EXPECT_STREQ(builder.Build(withOpacity, nullptr)->GetPass(0)->GetStage(0)->GetName().GetText(), "Alpha");
}

TEST_F(StdmatBuild, LightmapSwapsStages) {
  dispDev& cache = Cache();
  shdStdmatStageLoader builder(&cache);
  builder.SetTextureFolder(krString("T/"));
  shdStdmat m;
  AddBitmap(m, 0, "Diff", "d.tga");
  shdTexmapBitmap* light = AddBitmap(m, 4, "Light", "l.tga", 2);
  light->m_transform.m_uScale = 2.f;
  std::shared_ptr<shdShader> shader = builder.Build(m, nullptr);
  const shdPass& pass = *shader->GetPass(0);
  // The light map is applied first, so that the diffuse texture of stage 1 multiplies the sum of
  // vertex light and light map.
  EXPECT_STREQ(pass.GetStage(0)->GetName().GetText(), "Light");
  EXPECT_STREQ(pass.GetStage(1)->GetName().GetText(), "Diff");
  // With a light map, each byte of the factor is 0x40, or 64, the same number as the default
  // diffuse of 64 / 255. It scales the map to the range that the later factor of 4 expects.
  EXPECT_EQ(pass.GetStateSet().GetRenderState(D3DRS_TEXTUREFACTOR), 0x40404040u);
  EXPECT_FLOAT_EQ(pass.GetMaterial().Ambient.r, 16.f / 255.f);
  const auto& requests = builder.GetTextureRequests();
  ASSERT_EQ(requests.size(), 2u);
  // Requests keep the order diffuse, then light map, while the stage number carries the swap. Code
  // that pairs textures with stages must use that number and not the position in the list.
  EXPECT_EQ(requests[0].stage, 1u);
  EXPECT_EQ(Names(requests[0]), (std::vector<std::string>{"T/d.tga", "@ 255 255 255 255"}));
  EXPECT_EQ(Names(requests[1]), (std::vector<std::string>{"T/l.tga", "T/l.tga"}));

  shader->GetPass(0)->Apply();
  // MULTIPLYADD computes ARG0 + ARG1 * ARG2: the vertex light is added to the first argument
  // scaled by the texture factor.
  EXPECT_EQ(Stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MULTIPLYADD));
  EXPECT_EQ(Stage(0, D3DTSS_COLORARG2), D3DTA_TFACTOR);
  EXPECT_EQ(Stage(0, D3DTSS_COLORARG0), D3DTA_DIFFUSE);
  EXPECT_EQ(Stage(0, D3DTSS_TEXCOORDINDEX), 1u);
  // The u scale of 2 turns on a two-component transform. The diffuse map has no change to its
  // coordinates, so stage 1 leaves the transform disabled.
  EXPECT_EQ(Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_COUNT2));
  EXPECT_EQ(Stage(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE4X));
  EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), 0u);
  EXPECT_EQ(Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_DISABLE));
}

TEST_F(StdmatBuild, ReflectionPassByDevice) {
  // A bump map adds a third stage and a pixel program on version 1.1. Version 1.0 cannot run the
  // program, so there the bump map is left out and the pass keeps its two plain stages.
  const struct {
    DWORD pixelShader;
    bool bump;
    u32 stages;
    bool program;
  } cases[] = {{D3DPS_VERSION(2, 0), false, 2, false},
               {D3DPS_VERSION(1, 1), true, 3, true},
               {D3DPS_VERSION(1, 0), true, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pixelShader << " bump " << c.bump);
    // Each case needs an engine started with other caps, so the fixture is restarted by hand.
    // Every TearDown is matched by a SetUp, which leaves one live fixture for the framework's
    // final TearDown.
    TearDown();
    SetUp();
    dispDev& cache = Cache(c.pixelShader);
    shdStdmatStageLoader builder(&cache);
    builder.SetTextureFolder(krString("T/"));
    shdStdmat m;
    AddBitmap(m, 3, "Refl", "r.tga");
    AddBitmap(m, 5, "Spec", "s.tga", 2);
    if (c.bump) {
      AddBitmap(m, 2, "Bump", "b.tga");
      m.m_slots[2].SetAmount(0.25f);
    }
    std::shared_ptr<shdShader> shader = builder.Build(m, nullptr);
    ASSERT_EQ(shader->GetPassCount(), 2u);
    auto* std = dynamic_cast<shdStdShader*>(shader.get());
    ASSERT_NE(std, nullptr);
    EXPECT_EQ(std->GetSecondPass(), shader->GetPass(1));
    const shdPass& second = *shader->GetPass(1);
    ASSERT_EQ(second.GetStageCount(), c.stages);
    EXPECT_EQ(second.GetPixelShader() != nullptr, c.program);
    // The reflection is the last stage: index 2 with the bump stage, index 1 without.
    const u32 r = c.stages - 1;
    EXPECT_STREQ(second.GetStage(r)->GetName().GetText(), "Refl");
    EXPECT_EQ(second.GetStage(r)->GetTexCoordMode(), shdTEXCOORD_NORMAL_REFLECTION);
    const auto& requests = builder.GetTextureRequests();
    EXPECT_STREQ(requests.back().loader, "LoadLuminanceTexture");
    EXPECT_EQ(Names(requests.back()), (std::vector<std::string>{"T/r.tga"}));

    shader->GetPass(1)->Apply();
    // The second pass adds its colour to the base pass, source * 1 + destination * 1, so it must
    // leave the depth already written untouched.
    EXPECT_EQ(Render(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(Render(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(Render(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(Stage(0, D3DTSS_TEXCOORDINDEX), 1u);  // the specular map's second channel
    // The coordinates are generated from the normal in camera space, so the reflection map does
    // not use any UV set of the mesh.
    EXPECT_EQ(Stage(r, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACENORMAL);
    EXPECT_EQ(Stage(r, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_COUNT3));
    if (c.program) {
      f32 amount;
      // This stage state takes a float passed as the bits of a DWORD. Copying the bits gives back
      // the 0.25 set on the bump slot; a numeric conversion would not.
      DWORD bits = Stage(2, D3DTSS_BUMPENVMAT00);
      std::memcpy(&amount, &bits, 4);
      EXPECT_FLOAT_EQ(amount, 0.25f);
    }
  }
}

TEST_F(StdmatBuild, ReflectionCube) {
  dispDev& cache = Cache();
  shdStdmatStageLoader builder(&cache);
  builder.SetTextureFolder(krString("T/"));
  shdStdmat m;
  shdTexmapPtr map = shdTexmapUtil::Create(shdTEXMAP_CUBE);
  auto* cube = static_cast<shdTexmapCube*>(map.get());
  cube->SetName("Sky");
  cube->m_fileName = "sky.tga";
  // The faces are listed in Direct3D's own order, +X, -X, +Y, -Y, +Z, -Z, and the request must
  // keep it or the sides of the cube would be swapped.
  for (const char* f : {"px", "nx", "py", "ny", "pz", "nz"}) cube->m_faceNames.push_back(krString(f));
  m.m_slots[3].SetMap(std::move(map));
  std::shared_ptr<shdShader> shader = builder.Build(m, nullptr);
  ASSERT_EQ(shader->GetPassCount(), 2u);
  const shdPass& second = *shader->GetPass(1);
  ASSERT_EQ(second.GetStageCount(), 2u);
  EXPECT_STREQ(second.GetStage(1)->GetName().GetText(), "Sky");
  // A cube map is looked up by the reflection vector, while the flat reflection map above uses the
  // normal.
  EXPECT_EQ(second.GetStage(1)->GetTexCoordMode(), shdTEXCOORD_CUBE_REFLECTION);
  shader->GetPass(1)->Apply();
  EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  const auto& requests = builder.GetTextureRequests();
  EXPECT_STREQ(requests.back().loader, "LoadCubeTexture");
  EXPECT_EQ(Names(requests.back()), (std::vector<std::string>{"T/px", "T/nx", "T/py", "T/ny", "T/pz", "T/nz"}));
}

TEST_F(StdmatBuild, VertexColourAndFramesShapeTheBuild) {
  dispDev& cache = Cache();
  shdStdmatStageLoader builder(&cache);
  builder.SetTextureFolder(krString("T/"));
  shdStdmat m;
  shdTexmapBitmap* diffuse = AddBitmap(m, 0, "Fire", "fire.tga");
  // Frame names replace the single file: fire.tga is not requested at all. The request carries the
  // folder, the frames without a prefix, and the alpha name last.
  diffuse->m_frameNames = {krString("fire001.tga"), krString("fire002.tga")};
  // A vertex colour map brings no texture, but the vertices need a colour, which adds one element
  // to the plain material's four.
  m.m_slots[4].SetMap(shdTexmapUtil::Create(shdTEXMAP_VERTEX_COLOR));
  std::shared_ptr<shdShader> shader = builder.Build(m, nullptr);
  // Position, normal, colour, one UV set and the end marker.
  ASSERT_EQ(shader->GetDeclaration().GetElements().size(), 5u);
  EXPECT_EQ(shader->GetDeclaration().GetElements()[2].Usage, static_cast<BYTE>(D3DDECLUSAGE_COLOR));
  const auto& requests = builder.GetTextureRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_STREQ(requests[0].loader, "LoadFrames");
  EXPECT_EQ(Names(requests[0]), (std::vector<std::string>{"T/", "fire001.tga", "fire002.tga", "@ 255 255 255 255"}));
  EXPECT_EQ(Names(requests[1]), (std::vector<std::string>{"T/", "fire001.tga", "fire002.tga", "@ 0 0 0 0"}));
  EXPECT_EQ(shader->GetPass(0)->GetStage(0)->GetFrameCount(), 2u);
}

TEST_F(StdmatBuild, BaseTextureLoadsIntoStageZeroOfTheBasePass) {
  dispDev& cache = Cache();
  m_engine->GetTextureCtrl()->SetCacheFolder(krString(""));
  WriteTga("wall.tga", 4, 4, 0x84, 0x41, 0x21);
  shdStdmatStageLoader builder(&cache);
  // The material is a temporary that is gone after this statement, so the shader has to work
  // without it from here on.
  std::shared_ptr<shdShader> shader = builder.Build(shdStdmat(), nullptr);
  shader->SetBaseTexture("wall.tga", "@ 0 0 0 255");
  const kgTexturePtr& mixed = m_engine->GetTextureCtrl()->Find(krString("wall@ 0 0 0 255"));
  ASSERT_TRUE(mixed);
  EXPECT_EQ(shader->GetPass(0)->GetStage(0)->GetTexture(), mixed);
  shader->SetBaseTexture("wall.tga", "");
  EXPECT_EQ(shader->GetPass(0)->GetStage(0)->GetTexture(), m_engine->GetTextureCtrl()->Find(krString("wall")));

  // Without a base pass, or with a base pass without stages, nothing loads.
  shdStdShader bare(&cache);
  bare.SetBaseTexture("wall.tga", "");
  auto empty = std::make_shared<shdPass>(&cache);
  bare.AddPass(empty);
  bare.SetBasePass(empty);
  // A name not used before, because wall is already in the texture manager and finding it would
  // prove nothing.
  bare.SetBaseTexture("other.tga", "");
  EXPECT_EQ(empty->GetStageCount(), 0u);
  EXPECT_FALSE(m_engine->GetTextureCtrl()->Find(krString("other")));
}

// A material with a diffuse texture and a self-illumination texture, built
// by the shader bank and drawn on a quad facing a coloured light: stage 0 is
// four times the texel times the lit colour, stage 1 blends the texel over
// it by the self-illumination's luminance.
TEST_F(StdmatBuild, DiffuseAndSelfIllumQuadGivesTheComputedPixels) {
  dispDev& cache = Cache();
  m_engine->GetTextureCtrl()->SetCacheFolder(krString(""));
  // The texture manager's default mode: compressed textures.
  ASSERT_EQ(m_engine->GetTextureCtrl()->GetFormatMode(), kgFORMAT_MODE_COMPRESSED);
  // The bank looks for textures in Mat/../Textures/, which leads to the second directory.
  std::filesystem::create_directories("Mat");
  std::filesystem::create_directories("Textures");
  // These values survive the 5-6-5 colours of a compressed block exactly: 132 is 16 widened from
  // five bits, 65 is 16 from six bits and 33 is 4 from five. Compression therefore adds no colour
  // error to the expected pixels.
  const u8 texel[3] = {0x84, 0x41, 0x21};
  const u8 glow[3] = {200, 100, 50};
  WriteTga("Textures/d.tga", 4, 4, texel[0], texel[1], texel[2]);
  WriteTga("Textures/s.tga", 4, 4, glow[0], glow[1], glow[2]);
  shdStdmat m;
  AddBitmap(m, shdSLOT_DIFFUSE, "Wall", "d.tga");
  AddBitmap(m, shdSLOT_SELF_ILLUM, "Glow", "s.tga");
  WriteMaterial("Mat/wall.stdmat", m);

  mshTriMeshData quad;
  // With the identity transforms set below, these positions are clip coordinates, so the quad
  // covers the whole target.
  quad.m_positions = {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}};
  quad.m_normals.assign(4, {0, 0, -1});
  quad.m_uvSets[0] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  const u16 indices[] = {0, 2, 1, 2, 3, 1};  // the material culls clockwise triangles
  // The batch describes all six indices and four vertices: endIndex is one past the last index,
  // while lastVertex is the last vertex itself. The context refers to the local quad, which has to
  // stay alive while it is in use.
  shdLoadContext context;
  context.batch.mesh = &quad;
  context.batch.indices = indices;
  context.batch.indexArrayLength = 6;
  context.batch.endIndex = 6;
  context.batch.lastVertex = 3;

  shdBank bank(&cache);
  bank.SetDefaultShader(std::make_shared<shdShader>(&cache));
  std::shared_ptr<shdShader> shader = bank.Load("Mat/wall.stdmat", krString("WALL"), 0, 0, &context);
  ASSERT_TRUE(shader);
  ASSERT_EQ(shader->GetPassCount(), 1u);
  const shdPass& pass = *shader->GetPass(0);
  ASSERT_EQ(pass.GetStageCount(), 2u);
  kgTextureCtrl* textures = m_engine->GetTextureCtrl();
  ASSERT_TRUE(pass.GetStage(0)->GetTexture());
  EXPECT_EQ(pass.GetStage(0)->GetTexture(), textures->Find(krString("d@ 255 255 255 255")));
  ASSERT_TRUE(pass.GetStage(1)->GetTexture());
  // The key joins both files: stage 1 takes its colour from the diffuse texture d and only its
  // alpha from s. That alpha needs graded values, hence DXT5.
  EXPECT_EQ(pass.GetStage(1)->GetTexture(), textures->Find(krString("ds")));
  EXPECT_EQ(pass.GetStage(1)->GetTexture()->GetColorType(), kgCT_DXT5);

  const f32 lightColour[3] = {0.5f, 0.25f, 0.75f};
  auto light = std::make_shared<lgtLight>();
  light->SetType(lgtKIND_DIRECTIONAL);
  light->SetDiffuse({lightColour[0], lightColour[1], lightColour[2], 1.f});
  // The light travels along +z and the normals point along -z, so the angle factor is exactly 1
  // and drops out of the calculation.
  light->SetDirection(kmPnt3<float>(0.f, 0.f, 1.f));
  // Lights already in the cache would add to the computed colour, so they go first.
  cache.RemoveLights(true);
  cache.AddLight(light, true);
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) Device()->SetTransform(t, &identity);
  ASSERT_EQ(Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0), D3D_OK);
  // A separate call, because Clear fails as a whole when depth is requested without a depth
  // buffer; the colour clear must still happen.
  Device()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0);  // when the device has a depth buffer

  cache.BeginScene();
  const UINT draws = Device()->DrawCallCount();
  const u32 n = shader->Begin(nullptr);
  // Activating a pass also draws the batch, so one pass means one draw call. End belongs only to a
  // Begin that returned passes.
  for (u32 i = 0; i < n; ++i) shader->ActivatePass(i);
  if (n) shader->End();
  cache.EndScene();
  ASSERT_EQ(Device()->DrawCallCount(), draws + 1);
  // The lit colour: material diffuse 64/255 under the light plus
  // material ambient 64/255 times the device's ambient.
  const DWORD ambient = Render(D3DRS_AMBIENT);
  // The luminance is 0.5 * 200 + 0.3 * 100 + 0.2 * 50 = 140, so alpha is about 0.549.
  const double alpha = (0.5 * glow[0] + 0.3 * glow[1] + 0.2 * glow[2]) / 255.0;
  const D3DSURFACE_DESC desc = TestSupport::BackBufferDesc(Device());
  ASSERT_GT(desc.Width, 0u);
  const struct {
    u32 x, y;
  } points[] = {{desc.Width / 2, desc.Height / 2},
                {desc.Width / 8, desc.Height / 8},
                {desc.Width - desc.Width / 8, desc.Height - desc.Height / 8}};
  for (const auto& p : points) {
    const u32 pixel = TestSupport::BackBufferPixel(Device(), static_cast<int>(p.x), static_cast<int>(p.y));
    for (int c = 0; c < 3; ++c) {
      const double t = texel[c] / 255.0;
      const double lit =
          std::min(1.0, 64.0 / 255.0 * lightColour[c] + 64.0 / 255.0 * ((ambient >> (16 - 8 * c)) & 0xFF) / 255.0);
      const double modulated = std::min(1.0, 4.0 * t * lit);
      // Red as an example, with an ambient of 0: t = 132 / 255 = 0.518, lit = 0.125 and modulated
      // = 4 * t * lit = 0.26. Blending gives 255 * (0.518 * 0.549 + 0.26 * 0.451), about 102.
      const double expected = 255.0 * (t * alpha + modulated * (1.0 - alpha));
      // Red sits in bits 16 to 23 of the pixel, so channel 0 shifts by 16, channel 1 by 8 and
      // channel 2 by 0.
      const int value = static_cast<int>((pixel >> (16 - 8 * c)) & 0xFF);
      EXPECT_NEAR(value, expected, 3.0) << "channel " << c << " at " << p.x << "," << p.y << ": " << std::hex << pixel;
    }
  }
}

}  // namespace
