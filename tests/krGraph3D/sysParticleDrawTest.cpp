/*
 * Checks particle drawing from the colour ramp up to a finished picture. The shader tests write
 * small textures and materials to disk, load a sysFRShader from them and inspect its textures,
 * frame coordinates and passes. The renderer tests fill a vertex buffer from a pool of particles
 * and compare it with corners worked out separately. The last test runs a sample fire through
 * update, fill and draw, then reads the back buffer to see where light fell. Materials and
 * textures have to be on disk before the shader that names them is constructed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BackBuffer.h"
#include "Core/krStreamBin.h"
#include "Graph3D/LowLevel/kgBankResources.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Particle/sysFRShader.h"
#include "Graph3D/Particle/sysSuperSprayMdl.h"
#include "Graph3D/Particle/sysSystemRenderer.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"
#include "Graph3D/Shader/shdStdmat.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"
#include "kgEngineFixture.h"

namespace {

// A 32-bit top-down TGA of one colour per pixel from the function (b, g, r, a).
template <class F>
void WriteTga(const std::string& path, int width, int height, F colourAt) {
  std::vector<u32> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::array<u8, 4> c = colourAt(x, y);
      pixels.push_back(Argb(c[3], c[2], c[1], c[0]));
    }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(WriteTga32(path, width, height, pixels));
}

void WriteMaterial(const std::string& path, shdStdmat& m) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(m.Serialize(&out));
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement and
  // a shader can read it straight away.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

shdTexmapBitmap* Bitmap(shdStdmatSlot& slot, const char* file, u32 frames = 1) {
  shdTexmapPtr map = shdTexmapUtil::Create(shdTEXMAP_BITMAP);
  // The raw pointer is taken before the move, since map gives up the object when it goes into the
  // slot.
  auto* bitmap = static_cast<shdTexmapBitmap*>(map.get());
  bitmap->m_fileName = file;
  bitmap->m_frameCount = frames;
  slot.SetMap(std::move(map));
  return bitmap;
}

class ParticleDraw : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    // The engine is used only once Start has succeeded; on failure ASSERT_TRUE leaves SetUp before
    // the next line.
    ASSERT_TRUE(Start());
    m_engine->GetTextureCtrl()->SetCacheFolder(krString(""));
  }
  static u32 Stage(const shdPass& pass, u32 stage, u32 type) {
    for (const shdStateSet::StageEntry& e : pass.GetStateSet().GetTextureStageStates())
      if (e.stage == stage && e.type == type) return e.value;
    // ~0u stands for "not stored", which also happens when a state has its default value, so a
    // test can only ask for values that differ from the defaults.
    return ~0u;
  }
  static u32 Sampler(const shdPass& pass, u32 stage, u32 type) {
    for (const shdStateSet::StageEntry& e : pass.GetStateSet().GetSamplerStates())
      if (e.stage == stage && e.type == type) return e.value;
    return ~0u;
  }
};

// ---------------------------------------------------------------- colour ramp

TEST(sysColorRamp, SamplesClampAndBuildsFromTwoImages) {
  sysColorRamp ramp;
  EXPECT_EQ(ramp.GetCount(), 1u);
  EXPECT_EQ(ramp.Sample(0.5f), 0xFFFFFFFFu);
  std::vector<u32> colour(256), alpha(128, 0);
  // Entry i has red i, green 255 - i and blue 7, so each entry is different and a wrong index
  // shows up in the colour.
  for (u32 i = 0; i < colour.size(); ++i) colour[i] = 0xFF000000u | (i << 16) | ((255 - i) << 8) | 7;
  alpha[5] = (200u << 16) | (100u << 8) | 40u;  // red 200, green 100, blue 40
  ramp.Build(colour.data(), 256, alpha.data(), 128);
  // The shorter image sets the length, here 128 of 256. Entries are paired by index and not
  // stretched to fit, as entry 5 shows with red 5 and green 250.
  ASSERT_EQ(ramp.GetCount(), 128u);
  // The alpha of 135 comes from the red, green and blue of the second image, whose own alpha byte
  // is 0. It is not their plain average, which would be 113.
  EXPECT_EQ(ramp.GetColors()[5], (135u << 24) | (5u << 16) | (250u << 8) | 7u);
  EXPECT_EQ(ramp.GetColors()[6] >> 24, 0u);
  ramp.Build(colour.data(), 64, nullptr, 0);
  struct {
    f32 t;
    // The index is t times the count, cut to a whole number and kept in range: with 64 entries
    // 0.99 gives 63.36 and so 63, 0.5 gives 32, and 1 would give 64 but stays at 63. NaN goes to
    // entry 0.
    u32 index;
  } const cases[] = {{1.f, 63}, {0.99f, 63}, {-0.5f, 0}, {0.5f, 32}, {std::nanf(""), 0}, {1e30f, 63}};
  for (const auto& c : cases) EXPECT_EQ(ramp.Sample(c.t), colour[c.index] | 0xFF000000u) << c.t;
  // Alpha alone: white with the alpha of the image.
  ramp.Build(nullptr, 0, alpha.data(), 10);
  EXPECT_EQ(ramp.GetColors()[5], (135u << 24) | 0x00FFFFFFu);
}

// ---------------------------------------------------------------- shader

TEST_F(ParticleDraw, OneFrameSpriteTexturesAndTheFrameRecord) {
  WriteTga("P/Textures/s.tga", 8, 8, [](int, int) { return std::array<u8, 4>{10, 200, 30, 255}; });
  WriteTga("P/Textures/a.tga", 8, 8, [](int, int) { return std::array<u8, 4>{90, 90, 90, 255}; });
  shdStdmat m;
  Bitmap(m.m_slots[shdSLOT_DIFFUSE], "s.tga");
  WriteMaterial("P/Shaders/lum.stdmat", m);
  Bitmap(m.m_slots[shdSLOT_OPACITY], "a.tga");
  WriteMaterial("P/Shaders/mixed.stdmat", m);
  kgTextureCtrl* textures = m_engine->GetTextureCtrl();

  // The path names no real file: "P/lum" leads to the material P/Shaders/lum.stdmat and to images
  // in P/Textures.
  sysFRShader lum(krString("P/lum"), 0);
  ASSERT_EQ(lum.GetFrames().size(), 1u);
  const sysFrame& f = lum.GetFrames()[0];
  // The coordinates run to 2 because the sprite square covers only half of each short side of its
  // triangle. Across the square u goes from 0 to 1 and v from 2 to 1.
  const f32 expected[3][2] = {{0.f, 2.f}, {2.f, 2.f}, {0.f, 0.f}};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(f.uv[k][c], expected[k][c]);
  ASSERT_TRUE(lum.GetSpriteTexture());
  // Loading again with the same arguments has to return the very texture the shader holds, so
  // comparing pointers shows which loader and which arguments it used. An opacity map switches the
  // shader to the mixed loader below.
  EXPECT_EQ(lum.GetSpriteTexture(), textures->LoadLuminanceAlpha(krString("P/Textures/s.tga"), 0, false));
  sysFRShader mixed(krString("P/mixed"), 0);
  ASSERT_TRUE(mixed.GetSpriteTexture());
  EXPECT_EQ(mixed.GetSpriteTexture(),
            textures->LoadRgbAlphaMixed(krString("P/Textures/s.tga"), krString("P/Textures/a.tga"), 0, false));
  // The mask: 2 x 2, opaque white at (0, 0) only.
  ASSERT_TRUE(lum.GetMaskTexture());
  EXPECT_EQ(lum.GetMaskTexture()->GetColorType(), kgCT_A8R8G8B8);
  EXPECT_EQ(lum.GetColorRamp().GetCount(), 1u);

  // A forged frame count does not size a frame table.
  Bitmap(m.m_slots[shdSLOT_DIFFUSE], "s.tga", 0xFFFFFFF0u);
  WriteMaterial("P/Shaders/forged.stdmat", m);
  TestSupport::LogCapture log({krLOG_FILE});
  sysFRShader forged(krString("P/forged"), 0);
  // The shader falls back to a single frame and reports the count on the file channel, so a huge
  // number in a material costs no memory.
  EXPECT_EQ(forged.GetFrames().size(), 1u);
  EXPECT_TRUE(log.HasPart(krLOG_FILE, "more than 4096"));
}

TEST_F(ParticleDraw, AnimatedSpritesArePackedIntoOnePage) {
  const u8 shades[3] = {40, 120, 220};
  // Frame 0 is the plain file name and later frames add three digits, so the material names only
  // f.tga and a count of 3.
  const char* names[3] = {"P/Textures/f.tga", "P/Textures/f001.tga", "P/Textures/f002.tga"};
  for (int i = 0; i < 3; ++i)
    WriteTga(names[i], 8, 8, [&](int, int) { return std::array<u8, 4>{shades[i], shades[i], shades[i], 255}; });
  shdStdmat m;
  Bitmap(m.m_slots[shdSLOT_DIFFUSE], "f.tga", 3);
  WriteMaterial("P/Shaders/anim.stdmat", m);
  sysFRShader shader(krString("P/anim"), 0);
  ASSERT_TRUE(shader.GetSpriteTexture());
  ASSERT_EQ(shader.GetFrames().size(), 3u);
  const sysFrame& first = shader.GetFrames()[0];
  // These are twice the width and height of a frame, because the triangle reaches twice as far as
  // the square. That is why the checks against the page edge use half of them.
  const f32 du = first.uv[1][0] - first.uv[0][0];
  const f32 dv = first.uv[2][1] - first.uv[0][1];
  EXPECT_GT(du, 0.f);
  EXPECT_GT(dv, 0.f);
  for (const sysFrame& f : shader.GetFrames()) {
    // (u, v), (u + 2w, v), (u, v + 2h): the square of the frame is [u, u + w] x [v, v + h].
    EXPECT_EQ(f.uv[1][1], f.uv[0][1]);
    EXPECT_EQ(f.uv[2][0], f.uv[0][0]);
    EXPECT_FLOAT_EQ(f.uv[1][0] - f.uv[0][0], du);
    EXPECT_FLOAT_EQ(f.uv[2][1] - f.uv[0][1], dv);
    EXPECT_LE(f.uv[0][0] + du / 2.f, 1.f + 1e-6f);
    EXPECT_LE(f.uv[0][1] + dv / 2.f, 1.f + 1e-6f);
  }
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      EXPECT_FALSE(shader.GetFrames()[i].uv[0][0] == shader.GetFrames()[j].uv[0][0] &&
                   shader.GetFrames()[i].uv[0][1] == shader.GetFrames()[j].uv[0][1]);
}

TEST_F(ParticleDraw, PassesAndBlendingFollowTransparencyAndFlag) {
  struct Case {
    u32 transparency;
    u8 flag;
    u32 passes, phase, source, destination, writeMask;
  };
  const Case cases[] = {
      {1, 0, 1, 4, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0xF},
      {1, 1, 1, 32, D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE, 0xF},
      {2, 0, 1, 4, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xF},
      {2, 1, 1, 32, D3DBLEND_INVDESTALPHA, D3DBLEND_ONE, 0x8},
      {0, 0, 1, 4, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xF},
      {0, 1, 2, 32, D3DBLEND_INVDESTALPHA, D3DBLEND_ONE, 0x8},
  };
  int n = 0;
  for (const Case& c : cases) {
    shdStdmat m;
    m.m_transparency = c.transparency;
    // Every case has a file of its own, Q0 to Q5, so no case can pick up the material of another.
    const std::string name = "Q" + std::to_string(n++);
    WriteMaterial("P/Shaders/" + name + ".stdmat", m);
    sysFRShader shader(krString(("P/" + name).c_str()), c.flag);
    ASSERT_EQ(shader.GetPassCount(), c.passes);
    EXPECT_TRUE(shader.HasPhase(c.phase));
    // The mask holds the other seven bits, for example 0xFB for phase 4, so the shader must belong
    // to this phase alone.
    EXPECT_FALSE(shader.HasPhase(~c.phase & 0xFF));
    // The last pass is the one the table describes. With two passes the first writes colour only
    // (0x7) and the last writes alpha only (0x8).
    const shdPass& main = *shader.GetShader()->GetPass(c.passes - 1);
    const shdStateSet& s = main.GetStateSet();
    EXPECT_EQ(s.GetRenderState(D3DRS_SRCBLEND), c.source) << c.transparency << " " << int(c.flag);
    EXPECT_EQ(s.GetRenderState(D3DRS_DESTBLEND), c.destination);
    EXPECT_EQ(s.GetRenderState(D3DRS_COLORWRITEENABLE), c.writeMask);
    EXPECT_EQ(s.GetRenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(s.GetRenderState(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(s.GetRenderState(D3DRS_ALPHAREF), 4u);
    EXPECT_EQ(s.GetRenderState(D3DRS_ALPHAFUNC), static_cast<u32>(D3DCMP_GREATEREQUAL));
    EXPECT_EQ(s.GetRenderState(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(s.GetRenderState(D3DRS_CULLMODE), static_cast<u32>(D3DCULL_NONE));
    EXPECT_EQ(s.GetRenderState(D3DRS_TEXTUREFACTOR), 0xFFFFFFFFu);
    // Stored are the states that differ from the cache's defaults.
    EXPECT_EQ(Stage(main, 1, D3DTSS_COLOROP), static_cast<u32>(D3DTOP_MODULATE));
    EXPECT_EQ(Stage(main, 1, D3DTSS_ALPHAOP), static_cast<u32>(D3DTOP_MODULATE));
    EXPECT_EQ(Stage(main, 1, D3DTSS_ALPHAARG2), D3DTA_CURRENT);
    EXPECT_EQ(Sampler(main, 1, D3DSAMP_MAGFILTER), static_cast<u32>(D3DTEXF_POINT));
    if (c.passes == 2) {
      const shdPass& first = *shader.GetShader()->GetPass(0);
      EXPECT_EQ(first.GetStateSet().GetRenderState(D3DRS_COLORWRITEENABLE), 0x7u);
      EXPECT_EQ(first.GetStateSet().GetRenderState(D3DRS_SRCBLEND), static_cast<u32>(D3DBLEND_SRCALPHA));
      EXPECT_EQ(Stage(first, 2, D3DTSS_ALPHAARG2), D3DTA_TFACTOR);
      EXPECT_EQ(Stage(first, 2, D3DTSS_COLOROP), static_cast<u32>(D3DTOP_SELECTARG1));
    }
    shader.SetAlpha(0x80);
    for (u32 i = 0; i < c.passes; ++i)
      EXPECT_EQ(shader.GetShader()->GetPass(i)->GetStateSet().GetRenderState(D3DRS_TEXTUREFACTOR), 0x80808080u);
  }
}

TEST_F(ParticleDraw, TheBankSharesOneShaderPerPathWhateverTheFlag) {
  shdStdmat m;
  m.m_transparency = 1;
  WriteMaterial("P/Shaders/one.stdmat", m);
  sysFRShaderBank* bank = m_engine->GetFRShaderBank();
  std::shared_ptr<sysFRShader> a = bank->Get(krString("P/one"), 0, 0);
  // Case does not matter in the path, and neither do the other two arguments once the shader
  // exists: it keeps phase 4 from the first call although this one passes flag 1.
  std::shared_ptr<sysFRShader> b = bank->Get(krString("p/ONE"), 1, 7);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a->HasPhase(4));
  EXPECT_EQ(bank->GetCount(), 1u);
  // Both references go first, so that no caller holds the shader when ReleaseUnused runs.
  a.reset();
  b.reset();
  bank->ReleaseUnused();
  EXPECT_EQ(bank->GetCount(), 0u);
}

// ---------------------------------------------------------------- renderer

TEST_F(ParticleDraw, EachLiveParticleIsOneCameraFacingTriangle) {
  shdStdmat m;
  WriteMaterial("P/Shaders/plain.stdmat", m);
  sysSystemRenderer renderer(krString("P/plain"), 0);
  ASSERT_TRUE(renderer.GetShader());
  sysDrawSetup setup;
  // A camera whose right is +z and whose up is +y.
  setup.inverseView.SetAxes({0.f, 0.f, 1.f}, {0.f, 1.f, 0.f}, {-1.f, 0.f, 0.f}, {0.f, 0.f, 0.f});
  // Particles 1 and 3 are live. Particle 0 keeps its defaults and must be skipped like the dead
  // particle 2.
  std::vector<sysParticle> pool(4);
  pool[1].age = 0.5f;
  pool[1].pos = {1.f, 2.f, 3.f};
  pool[1].curSize = 0.5f;
  pool[1].angle = 0.3f;
  pool[1].mirrored = 1;
  pool[3] = pool[1];
  pool[3].age = 0.f;
  pool[3].mirrored = 0;
  pool[2].age = 0.99f;  // dead
  renderer.Fill(pool, setup);
  ASSERT_EQ(renderer.GetTriangleCount(), 2u);
  const std::shared_ptr<kgVertexDx>& buffer = renderer.GetVertexBuffer();
  ASSERT_TRUE(buffer);
  // The buffer has room for the whole pool, 4 x 3 vertices, however few are live; the triangle
  // count tells how much of it is used.
  EXPECT_EQ(buffer->GetVertexCount(), 12u);
  EXPECT_EQ(buffer->GetFormatCode(), 0x50221u);
  EXPECT_EQ(buffer->GetStride(), 32u);

  auto check = [&](const u8* v, const sysParticle& p, bool flip) {
    // The sprite square from -1 to 1 sits in the right-angled corner of this triangle, whose short
    // sides are 4 long. One triangle thus covers the square with three vertices instead of six.
    const f32 corners[3][2] = {{-1.f, 1.f}, {3.f, 1.f}, {-1.f, -3.f}};
    // Over the square these run from 0 to 0.5, which is texel (0, 0) of the 2 x 2 mask, the one
    // opaque texel. The rest of the triangle falls on the other three.
    const f32 mask[3][2] = {{0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}};
    for (int k = 0; k < 3; ++k) {
      f32 f[8];
      std::memcpy(f, v + 32 * k, 32);
      // Mirroring negates x before the rotation, so the picture flips while the particle still
      // turns the same way. For size 0.5 and angle 0.3 the first corner (-0.5, 0.5) gives a =
      // -0.330 and b = 0.625, so its vertex lies at about (1, 2.625, 2.670).
      const f32 x = corners[k][0] * p.curSize * (flip ? -1.f : 1.f), y = corners[k][1] * p.curSize;
      const f32 a = x * std::cos(p.angle) + y * std::sin(p.angle);
      const f32 b = -x * std::sin(p.angle) + y * std::cos(p.angle);
      EXPECT_NEAR(f[0], p.pos.x, 1e-6f);
      EXPECT_NEAR(f[1], p.pos.y + b, 1e-5f);
      EXPECT_NEAR(f[2], p.pos.z + a, 1e-5f);
      u32 colour;
      // The fourth value is a packed colour, so its bits are copied out and not converted. Sprite
      // coordinates follow at bytes 16 to 23 and mask coordinates after them.
      std::memcpy(&colour, &f[3], 4);
      EXPECT_EQ(colour, 0xFFFFFFFFu);
      EXPECT_EQ(f[6], mask[k][0]);
      EXPECT_EQ(f[7], mask[k][1]);
    }
  };
  // Written locked: read the vertices back through a fresh lock.
  const u8* data = static_cast<const u8*>(buffer->LockRange(0, 0));
  ASSERT_NE(data, nullptr);
  check(data, pool[1], false);  // the mirror flag is off
  // Live particles are packed without gaps: three vertices of 32 bytes make 96, so particle 3
  // follows particle 1 directly.
  check(data + 96, pool[3], false);
  buffer->Unlock();

  // A sprite is flipped only if both this flag and the particle's own are set, so particle 3 stays
  // as it was.
  setup.mirror = 1;
  renderer.Fill(pool, setup);
  data = static_cast<const u8*>(buffer->LockRange(0, 0));
  check(data, pool[1], true);
  check(data + 96, pool[3], false);
  buffer->Unlock();

  // No live particle: nothing to draw; a pool of another size makes a new buffer.
  for (sysParticle& p : pool) p.age = 0.99f;
  renderer.Fill(pool, setup);
  EXPECT_EQ(renderer.GetTriangleCount(), 0u);
  const UINT draws = Device()->DrawCallCount();
  renderer.Draw(4);
  EXPECT_EQ(Device()->DrawCallCount(), draws);
  pool.resize(2);
  renderer.Fill(pool, setup);
  // The buffer follows the size of the pool even when no particle in it is live, and an empty pool
  // leaves no buffer at all.
  EXPECT_EQ(renderer.GetVertexBuffer()->GetVertexCount(), 6u);
  std::vector<sysParticle> none;
  renderer.Fill(none, setup);
  EXPECT_FALSE(renderer.GetVertexBuffer());
}

TEST_F(ParticleDraw, FramesFollowAgeAndNeverPassTheLast) {
  const char* names[3] = {"P/Textures/g.tga", "P/Textures/g001.tga", "P/Textures/g002.tga"};
  for (const char* name : names) WriteTga(name, 4, 4, [](int, int) { return std::array<u8, 4>{1, 2, 3, 255}; });
  shdStdmat m;
  Bitmap(m.m_slots[shdSLOT_DIFFUSE], "g.tga", 3);
  WriteMaterial("P/Shaders/g.stdmat", m);
  sysFRShader shader(krString("P/g"), 0);
  ASSERT_EQ(shader.GetFrames().size(), 3u);
  sysDrawSetup setup;
  // The frame is the age times the frame count, cut to a whole number: 0.33 x 3 is 0.99 and gives
  // 0, 0.34 x 3 is 1.02 and gives 1. Ages past the end stay on frame 2 and negative ones on frame
  // 0, so the index never leaves the table.
  struct {
    f32 age;
    u32 frame;
  } const cases[] = {{0.f, 0}, {0.33f, 0}, {0.34f, 1}, {0.67f, 2}, {0.99f, 2}, {5.f, 2}, {-1.f, 0}};
  for (const auto& c : cases) {
    sysParticle p;
    p.age = c.age;
    u8 v[96];
    sysSystemRenderer::WriteSprite(p, setup, &shader, v);
    f32 uv[2];
    // Only the first vertex is compared, since the corner of a frame is enough to tell it from the
    // others.
    std::memcpy(uv, v + 16, 8);
    EXPECT_EQ(uv[0], shader.GetFrames()[c.frame].uv[0][0]) << c.age;
    EXPECT_EQ(uv[1], shader.GetFrames()[c.frame].uv[0][1]) << c.age;
  }
}

// ---------------------------------------------------------------- picture

#ifdef WENDREL_SAMPLE_DATA
// The sample fire rising from a point, drawn frame after frame onto one grey
// picture under an orthographic projection: it lights pixels only where its
// particles can reach, and only brightens them.
TEST_F(ParticleDraw, SampleFireLightsOnlyItsRegionAdditively) {
  const std::string folder = std::string(WENDREL_SAMPLE_DATA) + "/Particle";
  sysSuperSprayMdl fire;
  {
    krStreamBin in;
    ASSERT_TRUE(in.LoadFile((folder + "/fire.sspray").c_str()));
    in.SetSerializeMode(krSERIALIZE_LOAD);
    ASSERT_TRUE(fire.Serialize(&in));
  }
  // The settings must have been read before this call, which uses them to set up the renderer and
  // its shader from the same folder.
  fire.Create(krString(folder.c_str()));
  const sysSystemSettings& s = fire.Settings();
  ASSERT_TRUE(fire.GetRenderer() && fire.GetRenderer()->GetShader());
  EXPECT_EQ(fire.GetRenderer()->GetShader()->GetColorRamp().GetCount(), 16u);
  EXPECT_TRUE(fire.GetRenderer()->GetShader()->HasPhase(4));

  // Emitter at (0, -1.2, 0.5), its Z axis along world +y.
  kmMatrix4 emitter;
  emitter.SetAxes({1.f, 0.f, 0.f}, {0.f, 0.f, -1.f}, {0.f, 1.f, 0.f}, {0.f, -1.2f, 0.5f});
  constexpr f32 kScale = 0.4f;
  D3DMATRIX identity{}, projection{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
  // With this scale the picture shows world x and y from -2.5 to 2.5. Depth is 0.25 z + 0.5, so
  // the emitter at z = 0.5 lands at 0.625, well between the near and far limits.
  projection._11 = projection._22 = kScale;
  projection._33 = 0.25f;
  projection._43 = 0.5f;
  projection._44 = 1.f;
  Device()->SetTransform(D3DTS_WORLD, &identity);
  Device()->SetTransform(D3DTS_VIEW, &identity);
  Device()->SetTransform(D3DTS_PROJECTION, &projection);
  const u32 grey = 0xFF282828u;
  ASSERT_EQ(Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, grey, 1.f, 0), D3D_OK);

  // A fixed seed makes the particles, and with them the picture, the same on every run.
  plCrt::Srand(99);
  m_engine->GetStateCache()->BeginScene();
  u32 drawn = 0;
  for (int frame = 0; frame < 30; ++frame) {
    fire.Update(33.f, emitter);
    // Taken before both Render calls. The first must add no draw, so the difference after the
    // second counts that one alone, and a total of 30 means one draw per frame.
    const UINT before = Device()->DrawCallCount();
    fire.Render(1);  // refills; the shader has no phase 1
    EXPECT_EQ(Device()->DrawCallCount(), before);
    fire.Render(4);
    drawn += Device()->DrawCallCount() - before;
  }
  m_engine->GetStateCache()->EndScene();
  EXPECT_EQ(drawn, 30u);

  // Where a particle can be: within its travel from the emitter (speed with
  // its variation over the longest life, plus the birth spread) inside the
  // cone, widened by the largest sprite triangle (corner (3c, c): sqrt(10) c).
  const f32 travel = s.speed * (1.f + s.speedVar) * static_cast<f32>(s.life + s.lifeVar + 1) + s.speed;
  const f32 sprite = std::sqrt(10.f) * s.size * (1.f + s.sizeVar);
  const f32 cone = std::fabs(fire.m_coneAngle) + fire.m_coneSpread;
  const f32 halfWidth = std::sin(cone) * travel + sprite;
  // The region starts at the emitter's height, y = -1.2, and extends upwards by the travel, with
  // one sprite of margin at either end.
  const f32 bottom = -1.2f - sprite, top = -1.2f + travel + sprite;

  const TestSupport::BackBufferImage image = TestSupport::ReadBackBuffer(Device());
  ASSERT_FALSE(image.pixels.empty());
  u32 lit = 0, litOutside = 0, darker = 0;
  for (u32 y = 0; y < image.height; ++y) {
    // Undoes the projection for the centre of the pixel. Rows count downwards while world y grows
    // upwards, so row 0 lies just below +2.5.
    const f32 worldY = (1.f - 2.f * (static_cast<f32>(y) + 0.5f) / static_cast<f32>(image.height)) / kScale;
    for (u32 x = 0; x < image.width; ++x) {
      const f32 worldX = (2.f * (static_cast<f32>(x) + 0.5f) / static_cast<f32>(image.width) - 1.f) / kScale;
      const u32 p = image.RgbAt(x, y);
      if (p == (grey & 0x00FFFFFFu)) continue;
      for (int c = 0; c < 3; ++c)
        if (((p >> (8 * c)) & 0xFF) < 0x28) ++darker;
      ++lit;
      // The 0.01 leaves room for rounding at the edge of the region.
      const bool inside = std::fabs(worldX) <= halfWidth + 0.01f && worldY >= bottom - 0.01f && worldY <= top + 0.01f;
      if (!inside) ++litOutside;
    }
  }
  // Without this lower bound a picture on which nothing was drawn would pass the two checks that
  // follow.
  EXPECT_GT(lit, 2000u);
  EXPECT_EQ(litOutside, 0u);
  EXPECT_EQ(darker, 0u);
}
#endif

}  // namespace
