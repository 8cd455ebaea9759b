// The composite effect shader: which two textures a blend position shows
// and with what weight, the picture that blend gives, the technique of a
// shadow-map phase, and what the loader builds from composite materials.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "../BackBuffer.h"
#include "Core/krStreamBin.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdDrawContextView.h"
#include "Graph3D/Shader/shdFXComposite.h"
#include "Graph3D/Shader/shdLoader.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdStdmat.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "kgEngineFixture.h"

namespace {

// The reader is a plain function without user data, so the tests pass their draw settings through
// this global. Changes take effect the next time a shader asks for the view.
shdDrawContextView g_compositeView;
void ReadCompositeView(const sgDrawContext&, shdDrawContextView* view) { *view = g_compositeView; }

class Composite : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    // Clears the value and phase left by an earlier test before the reader is installed.
    g_compositeView = shdDrawContextView();
    shdSetDrawContextReader(ReadCompositeView);
  }
  void TearDown() override {
    // The reader is a global setting, so it is removed here; otherwise later tests of other
    // fixtures would keep getting this view.
    shdSetDrawContextReader(nullptr);
    kgEngineFixture::TearDown();
  }
  // Starts the engine and puts the effect file under the relative path used for building. The
  // loaders come last because the shader bank they are registered with belongs to the running
  // engine.
  void StartEngine() {
    ASSERT_TRUE(Start());
    std::filesystem::create_directories("Data/Shader");
    std::filesystem::copy_file(WENDREL_SAMPLE_DATA "/Shader/Composite.fx", "Data/Shader/Composite.fx",
                               std::filesystem::copy_options::overwrite_existing);
    shdRegisterLoaders(*m_engine->GetShaderBank());
  }

  static void SetValue(f32 position) {
    g_compositeView.hasValue = true;
    // Copies the bit pattern of the float and does not convert it: 0.75 is stored as 0x3F400000.
    std::memcpy(&g_compositeView.value, &position, sizeof(position));
  }

  // A material whose slot holds a composite of the named bitmaps.
  static void AddComposite(shdStdmat& m, u32 slot, const std::vector<std::string>& files) {
    // The raw composite pointer only gives typed access while the list is filled. Ownership stays
    // with map and passes to the material slot in the last step, and each bitmap passes to the
    // composite in the same way.
    shdTexmapPtr map = shdTexmapUtil::Create(shdTEXMAP_COMPOSITE);
    auto* composite = static_cast<shdComposite*>(map.get());
    for (const std::string& file : files) {
      shdTexmapPtr sub = shdTexmapUtil::Create(shdTEXMAP_BITMAP);
      static_cast<shdTexmapBitmap*>(sub.get())->m_fileName = file.c_str();
      composite->m_maps.push_back(std::move(sub));
    }
    m.m_slots[slot].SetMap(std::move(map));
  }

  std::shared_ptr<shdShader> LoadMaterial(shdStdmat& m) {
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    EXPECT_TRUE(m.Serialize(&out));
    // The bank loads from a path, so the material goes through a real file. The stream is a
    // temporary and closes at the end of this statement, which puts all bytes on disk before Load
    // reads them.
    std::ofstream("mat.stdmat", std::ios::binary).write(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    return m_engine->GetShaderBank()->Load("mat.stdmat", krString("MAT.STDMAT"), 0, 0, nullptr);
  }

  // A 4 x 4 texture of one colour.
  static kgTexturePtr Solid(D3DCOLOR colour) {
    kgTexturePtr texture = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
    texture->CreateEmpty(4, 4, kgCT_A8R8G8B8, 1, false);
    void* bits = nullptr;
    i32 pitch = 0;
    D3DSURFACE_DESC desc{};
    EXPECT_TRUE(texture->LockLevel(0, &bits, &pitch, &desc));
    // Rows are addressed by the pitch the lock returned, which may be larger than the 16 bytes
    // that four pixels occupy.
    for (u32 y = 0; y < 4; ++y)
      for (u32 x = 0; x < 4; ++x) std::memcpy(static_cast<u8*>(bits) + y * pitch + x * 4, &colour, 4);
    texture->Unlock();
    return texture;
  }

  // Gives the current technique by name. A missing effect or a failed query gives an empty string,
  // so the comparison fails instead of the test crashing.
  std::string TechniqueName(shdFXComposite& shader) {
    D3DXTECHNIQUE_DESC desc{};
    if (!shader.GetEffect() || FAILED(shader.GetEffect()->GetTechniqueDesc(shader.GetTechnique(), &desc))) return "";
    return desc.Name ? desc.Name : "";
  }

  u32 Begin(shdFXComposite& shader) {
    // The address of a local integer serves as a non-null context. That works because the
    // installed reader ignores its context argument and nothing here looks inside it.
    int context = 0;
    const u32 passes = shader.Begin(reinterpret_cast<const sgDrawContext*>(&context));
    return passes;
  }
};

TEST(CompositeBlend, PairAndWeightOfAPosition) {
  struct Case {
    u32 count;
    f32 position;
    i32 first, second;
    f32 coeff;
  };
  // The position is scaled by the count minus one: 0.75 x 2 = 1.5 gives textures 1 and 2 at weight
  // 0.5, and 0.5 x 7 = 3.5 gives 3 and 4. At the upper end there is no next texture, so the last
  // one is paired with itself at weight 1. An empty list gives -1 for both.
  const Case cases[] = {
      {3, 0.75f, 1, 2, 0.5f},
      {3, 1.f, 2, 2, 1.f},
      {3, 0.f, 0, 1, 0.f},
      {8, 0.5f, 3, 4, 0.5f},
      {1, 0.3f, 0, 0, 1.f},
      {0, 0.5f, -1, -1, 0.f},
      // Outside 0..1 (and NaN) the position is held to the range.
      {3, 1.5f, 2, 2, 1.f},
      {3, -2.f, 0, 1, 0.f},
      {3, std::numeric_limits<f32>::quiet_NaN(), 0, 1, 0.f},
  };
  for (const Case& c : cases) {
    const shdFXComposite::Blend b = shdFXComposite::ComputeBlend(c.count, c.position);
    EXPECT_EQ(b.first, c.first) << c.count << " " << c.position;
    EXPECT_EQ(b.second, c.second) << c.count << " " << c.position;
    EXPECT_FLOAT_EQ(b.coeff, c.coeff) << c.count << " " << c.position;
  }
}

// Red, green and blue set as a mesh group sets them, at blend position
// 0.75: half green, half blue.
TEST_F(Composite, DrawsTheBlendOfTheTwoTextures) {
  StartEngine();
  shdFXComposite shader(m_engine->GetStateCache());
  ASSERT_TRUE(shader.Build(shdStdmat(), nullptr, shdFXComposite::kEffectPath, krString(""), nullptr));
  // Starts from an empty list whatever Build put there, so the three colours get the indices 0, 1
  // and 2.
  shader.ClearTextures();
  for (D3DCOLOR colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) EXPECT_TRUE(shader.AddTexture(Solid(colour)));
  ASSERT_EQ(shader.GetTextureCount(), 3u);
  // Has to be set before Begin, after which the shader reports the position it took from the view.
  SetValue(0.75f);

  m_engine->ClearBackground();
  m_engine->BeginFrame();
  ASSERT_EQ(Begin(shader), 1u);
  EXPECT_FLOAT_EQ(shader.GetBlendPosition(), 0.75f);
  shader.ActivatePass(0);
  // The member order must match the vertex format set below: a transformed position with its
  // reciprocal w, then one pair of texture coordinates. Positions are therefore pixels, and the
  // strip covers the 64 x 64 corner that contains the sampled pixel.
  struct Vertex {
    float x, y, z, rhw, u, v;
  };
  const Vertex quad[] = {{0.f, 0.f, 0.5f, 1.f, 0.f, 0.f},
                         {64.f, 0.f, 0.5f, 1.f, 1.f, 0.f},
                         {0.f, 64.f, 0.5f, 1.f, 0.f, 1.f},
                         {64.f, 64.f, 0.5f, 1.f, 1.f, 1.f}};
  IDirect3DDevice9* d = m_engine->GetDevice();
  // Set after the pass is activated, so that states belonging to the pass cannot replace them.
  // Depth and winding then have no say in whether the quad appears.
  d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
  shader.End();
  const DWORD c = TestSupport::BackBufferRgb(d, 32, 32);

  EXPECT_EQ(c >> 16, 0u);
  // Half of 255 is 127.5, so either rounding is accepted. Red has no part in the pair and must be
  // exactly zero.
  EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 128, 1);
  EXPECT_NEAR(static_cast<int>(c & 0xFF), 128, 1);
  m_engine->EndFrame();
  // The list holds eight at most.
  for (int i = 3; i < 8; ++i) EXPECT_TRUE(shader.AddTexture(Solid(0xFF000000u)));
  EXPECT_FALSE(shader.AddTexture(Solid(0xFF000000u)));
  EXPECT_EQ(shader.GetTextureCount(), 8u);
}

// A shadow-map phase takes the technique of the shadow path; with no path
// the technique stays; any other phase goes back to "t0".
TEST_F(Composite, ShadowMapPhaseTechnique) {
  StartEngine();
  shdFXComposite shader(m_engine->GetStateCache());
  ASSERT_TRUE(shader.Build(shdStdmat(), nullptr, shdFXComposite::kEffectPath, krString(""), nullptr));
  EXPECT_EQ(shader.GetPhaseMask(), 1u | 8u);  // the default machine has a shadow path
  kgShadowMapCtrl* shadows = m_engine->GetShadowMapCtrl().get();
  // The technique name expected below belongs to this shadow path, so on another path the rest of
  // the test would mean nothing.
  ASSERT_EQ(shadows->GetPath(), kgShadowMapCtrl::kFloatDepthPath);

  g_compositeView.phase = 8;
  // The technique is chosen in Begin from the phase in the view and is still selected after End,
  // which is why it can be read once the pair of calls is over.
  Begin(shader);
  shader.End();
  EXPECT_EQ(TechniqueName(shader), "tR9700ShadowMap");
  g_compositeView.phase = 1;
  Begin(shader);
  shader.End();
  EXPECT_EQ(TechniqueName(shader), "t0");
  shadows->DisableShadows();
  g_compositeView.phase = 8;
  Begin(shader);
  shader.End();
  EXPECT_EQ(TechniqueName(shader), "t0");
}

// The loader builds the shader for a composite diffuse slot only: at most
// eight textures, alpha-tested at 128 and never blended when the opacity
// slot holds a composite too.
TEST_F(Composite, LoaderBuildsFromCompositeMaterials) {
  StartEngine();
  {
    // The block drops the plain shader before other contents are loaded under the same file name.
    // The cast also gives null for a null shader, so this only shows that no composite shader was
    // made.
    shdStdmat plain;
    std::shared_ptr<shdShader> shader = LoadMaterial(plain);
    EXPECT_EQ(dynamic_cast<shdFXComposite*>(shader.get()), nullptr);
  }
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("sub" + std::to_string(i) + ".tga");
  shdStdmat m;
  AddComposite(m, 0, ten);
  // The second slot holds the opacity. Its being a composite is what turns on the alpha test
  // checked below.
  AddComposite(m, 1, {"a0.tga", "a1.tga"});
  std::shared_ptr<shdShader> loaded = LoadMaterial(m);
  auto* composite = dynamic_cast<shdFXComposite*>(loaded.get());
  ASSERT_NE(composite, nullptr);
  EXPECT_EQ(composite->GetTextureCount(), 8u);
  EXPECT_TRUE(LogHas("composite material <mat.stdmat> has 10 sub-maps, only the first 8 are used"));
  const shdStateSet& states = composite->GetPass(0)->GetStateSet();
  EXPECT_EQ(states.GetRenderState(D3DRS_ALPHATESTENABLE), 1u);
  EXPECT_EQ(states.GetRenderState(D3DRS_ALPHAREF), 128u);
  // With this comparison a pixel of alpha 128 is drawn and one of 127 is dropped.
  EXPECT_EQ(states.GetRenderState(D3DRS_ALPHAFUNC), static_cast<u32>(D3DCMP_GREATEREQUAL));
  EXPECT_EQ(states.GetRenderState(D3DRS_ALPHABLENDENABLE), 0u);

  // An empty composite gives a shader without textures that draws nothing
  // from past its list.
  shdStdmat empty;
  AddComposite(empty, 0, {});
  // The next material uses the same file name and key. The old file and the bank's entries are
  // removed so that the second load cannot be answered with what the first one left.
  std::filesystem::remove("mat.stdmat");
  m_engine->GetShaderBank()->Clear();
  std::shared_ptr<shdShader> none = LoadMaterial(empty);
  auto* noTextures = dynamic_cast<shdFXComposite*>(none.get());
  ASSERT_NE(noTextures, nullptr);
  EXPECT_EQ(noTextures->GetTextureCount(), 0u);
  EXPECT_TRUE(LogHas("composite material <mat.stdmat> has no sub-map"));
  // With no texture the blend of any position is the pair -1 and -1, so activating a pass must not
  // use these numbers as list indices.
  SetValue(0.5f);
  m_engine->BeginFrame();
  const u32 passes = Begin(*noTextures);
  for (u32 i = 0; i < passes; ++i) noTextures->ActivatePass(i);
  // Begin may report no passes for an empty list; End is called only when there was something to
  // end.
  if (passes) noTextures->End();
  m_engine->EndFrame();
}

}  // namespace
