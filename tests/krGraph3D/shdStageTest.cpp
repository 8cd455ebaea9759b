/*
 * Checks the UV transform by pushing points through its matrix and by reading back its saved
 * bytes, then checks the texture stage on a device from the engine fixture. The stage tests write
 * small images to disk, load them through the stage, and compare its textures with what the
 * texture manager finds under an expected key, so the rules for building keys are tested along
 * with the loading. After Apply, the device is read back to see what reached it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Core/krStreamBin.h"
#include "D3D9/plD3D9Device.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/Shader/shdStage.h"
#include "Graph3D/Shader/shdUVXForm.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// (u, v) through the matrix as a 2-D row vector with the third row as
// translation.
void Apply(const kmMatrix4& m, f32 u, f32 v, f32* ou, f32* ov) {
  *ou = u * m[0] + v * m[4] + m[8];
  *ov = u * m[1] + v * m[5] + m[9];
}

}  // namespace

TEST(shdUVXForm, MatrixScalesRotatesAboutTheCentreAndOffsets) {
  shdUVXForm x;
  EXPECT_TRUE(x.IsIdentity());
  kmMatrix4 m;
  f32 u, v;
  // Scaling works from the origin, not the centre: u = 0.25 becomes 0.5, where a scale about 0.5
  // would give 0. v has scale 1 and stays.
  x.m_uScale = 2.f;
  EXPECT_FALSE(x.IsIdentity());
  x.BuildMatrix(&m);
  Apply(m, 0.25f, 0.5f, &u, &v);
  EXPECT_FLOAT_EQ(u, 0.5f);
  EXPECT_FLOAT_EQ(v, 0.5f);
  // A quarter turn keeps the centre and moves a corner to the next one.
  shdUVXForm r;
  // The corner (0, 0) lies at (-0.5, -0.5) from the centre and turns to (-0.5, 0.5), which is the
  // point (0, 1). The float value of pi / 2 is not exact, hence the tolerance in these checks.
  r.m_rotation = 3.14159265f / 2;
  r.BuildMatrix(&m);
  Apply(m, 0.5f, 0.5f, &u, &v);
  EXPECT_NEAR(u, 0.5f, 1e-6);
  EXPECT_NEAR(v, 0.5f, 1e-6);
  Apply(m, 0.f, 0.f, &u, &v);
  EXPECT_NEAR(u, 0.f, 1e-6);
  EXPECT_NEAR(v, 1.f, 1e-6);
  // Offsets are scaled with the coordinates.
  shdUVXForm o;
  o.m_uOffset = 0.25f;
  o.m_vScale = 3.f;
  o.m_vOffset = 0.5f;
  o.BuildMatrix(&m);
  Apply(m, 0.f, 0.f, &u, &v);
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(v, 1.5f);
}

TEST(shdUVXForm, SavedFormIs28BytesAndReadsBack) {
  shdUVXForm x;
  x.m_value = 7;
  x.m_uOffset = 0.5f;
  x.m_vScale = 2.f;
  x.m_rotation = 1.25f;
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(x.Serialize(&out));
  ASSERT_EQ(out.GetSize(), 28u);
  u32 first;
  std::memcpy(&first, out.GetData(), 4);
  // The saved data opens with the word 100, not with m_value, which is 7 here, so the reader has
  // to consume that word as well.
  EXPECT_EQ(first, 100u);
  krStreamBin in;
  in.SetData(out.GetData(), out.GetSize());
  in.SetSerializeMode(krSERIALIZE_LOAD);
  shdUVXForm y;
  EXPECT_TRUE(y.Serialize(&in));
  EXPECT_EQ(y.m_value, 7u);
  EXPECT_EQ(y.m_uOffset, 0.5f);
  EXPECT_EQ(y.m_vScale, 2.f);
  EXPECT_EQ(y.m_rotation, 1.25f);
}

class shdStageTest : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    m_engine->GetTextureCtrl()->SetCacheFolder(krString(""));
  }

  // Writes an 8 x 8 grey image, three bytes a pixel. A failed ASSERT leaves only this helper; the
  // calling test goes on.
  static void Image(const char* file) {
    kgImageClass image;
    ASSERT_TRUE(image.Create({8, 8}, kgCT_R8G8B8));
    std::memset(image.GetData(), 0x80, 8 * 8 * 3);
    ASSERT_TRUE(image.Save(file));
  }

  D3DMATRIX Transform(u32 stage) {
    D3DMATRIX m{};
    Device()->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &m);
    return m;
  }
};

TEST_F(shdStageTest, ApplySetsTheTransformOfItsMode) {
  shdStage stage;
  D3DMATRIX marker{};
  // 9 differs from the other _11 values expected below, so finding it again shows that Apply left
  // the transform alone.
  marker._11 = 9.f;
  Device()->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 1), &marker);
  stage.Apply(1);  // mode 8 and the identity: the device keeps its transform
  EXPECT_EQ(Transform(1)._11, 9.f);
  // A non-null start value makes the null below prove that GetTexture wrote it: the stage has no
  // texture, so nothing is bound.
  IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
  Device()->GetTexture(1, &bound);
  EXPECT_EQ(bound, nullptr);
  // Mode 1 maps the range -1..1 to 0..1 and flips v: u = -1 gives -1 * 0.5 + 0.5 = 0, and u = 1
  // gives 1.
  stage.m_texCoordMode = 1;
  stage.Apply(1);
  EXPECT_EQ(Transform(1)._11, 0.5f);
  EXPECT_EQ(Transform(1)._22, -0.5f);
  EXPECT_EQ(Transform(1)._41, 0.5f);
  stage.m_texCoordMode = 3;
  stage.m_uvXForm.m_uScale = 2.f;
  stage.Apply(1);
  EXPECT_EQ(Transform(1)._11, 2.f);
  stage.m_texCoordMode = 7;
  stage.Apply(1);
  EXPECT_EQ(Transform(1)._41, 0.f);
  EXPECT_EQ(Transform(1)._44, 1.f);
}

TEST_F(shdStageTest, MovieFramesMixTheirFilesAndSelectionWraps) {
  for (const char* f : {"base01.bmp", "base02.bmp", "base01a.bmp", "base02a.bmp", "base03.bmp"}) Image(f);
  shdStage stage;
  krStringArray colours, alphas;
  colours.push_back("01.bmp");
  colours.push_back("02.bmp");
  colours.push_back("03.bmp");
  alphas.push_back("01a.bmp");
  alphas.push_back("02a.bmp");
  // The prefix goes before each name and the keys drop the extension, so 01.bmp with 01a.bmp
  // becomes base01base01a. The third colour has no alpha partner and gets the constant 255 255 255
  // 255 instead.
  stage.LoadMovie(krString("base"), colours, alphas);
  ASSERT_EQ(stage.m_frames.size(), 3u);
  kgTextureCtrl* textures = m_engine->GetTextureCtrl();
  EXPECT_EQ(stage.m_frames[0], textures->Find(krString("base01base01a")));
  EXPECT_EQ(stage.m_frames[1], textures->Find(krString("base02base02a")));
  EXPECT_EQ(stage.m_frames[2], textures->Find(krString("base03@255 255 255 255")));
  EXPECT_EQ(stage.m_texture, stage.m_frames[0]);
  // An index past the end wraps: 5 % 3 = 2.
  stage.SelectFrame(5);
  EXPECT_EQ(stage.m_texture, stage.m_frames[2]);
  stage.Apply(0);
  IDirect3DBaseTexture9* bound = nullptr;
  Device()->GetTexture(0, &bound);
  EXPECT_EQ(bound, stage.m_texture->GetDeviceTexture());
  // GetTexture adds a reference, which has to be given back. Clearing the slot afterwards ends the
  // device's own hold on the texture.
  if (bound) bound->Release();
  Device()->SetTexture(0, nullptr);

  shdStage copy;
  copy.m_name = "mine";
  stage.m_uvXForm.m_rotation = 2.f;
  copy.CopyFrom(stage);
  EXPECT_STREQ(copy.m_name.GetText(), "mine");  // the other's name is empty
  EXPECT_EQ(copy.m_frames.size(), 3u);
  EXPECT_EQ(copy.m_uvXForm.m_rotation, 2.f);
  stage.LoadMovie(krString("base"), krStringArray(), krStringArray());
  EXPECT_TRUE(stage.m_frames.empty());
  EXPECT_FALSE(stage.m_texture);
  krString flags;
  shdStage::AppendFlag(flags, true);
  shdStage::AppendFlag(flags, false);
  EXPECT_STREQ(flags.GetText(), "10");
}

// The main loader: a colour file alone is a plain load; an alpha name or a
// colour constant on either side makes the mixed colour-and-alpha texture.
TEST_F(shdStageTest, MainTextureChoosesPlainOrMixedLoad) {
  for (const char* f : {"wall.bmp", "mask.bmp"}) Image(f);
  // The key is the colour name followed by the alpha name, with file extensions dropped. Beside
  // wall.bmp, a constant alpha of 255 is stored as DXT1, while 128 needs the graded alpha of DXT5.
  const struct {
    const char* colour;
    const char* alpha;
    const char* key;
    i32 type;
  } cases[] = {
      {"wall.bmp", "", "wall", kgCT_DXT5},  // plain: a 24-bit image asks for DXT5
      {"wall.bmp", "mask.bmp", "wallmask", kgCT_DXT5},
      {"wall.bmp", "@0 0 0 255", "wall@0 0 0 255", kgCT_DXT1},
      {"wall.bmp", "@0 0 0 128", "wall@0 0 0 128", kgCT_DXT5},
      {"@ 10 20 30 40", "", "@ 10 20 30 40", kgCT_DXT1},  // an empty alpha is the constant 0
      {"@ 10 20 30 40", "@ 10 20 30 40", "@ 10 20 30 40@ 10 20 30 40", kgCT_DXT5},
  };
  kgTextureCtrl* textures = m_engine->GetTextureCtrl();
  for (const auto& c : cases) {
    shdStage stage;
    stage.LoadTexture(krString(c.colour), krString(c.alpha), 1);
    ASSERT_TRUE(stage.m_texture) << c.key;
    EXPECT_EQ(stage.m_texture, textures->Find(krString(c.key))) << c.key;
    EXPECT_EQ(stage.m_texture->GetColorType(), c.type) << c.key;
    EXPECT_TRUE(stage.m_texture->GetDeviceTexture()) << c.key;
  }
  // A second load lets the first texture go and shares the manager's.
  shdStage stage;
  stage.LoadTexture(krString("wall.bmp"), krString("mask.bmp"), 1);
  const kgTexturePtr first = stage.m_texture;
  stage.LoadTexture(krString("wall.bmp"), krString(""), 1);
  EXPECT_NE(stage.m_texture, first);
  EXPECT_EQ(stage.m_texture, textures->Find(krString("wall")));
}
