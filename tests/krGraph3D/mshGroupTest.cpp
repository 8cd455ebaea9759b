// The mesh group: meshes sorted into buckets by page and size, a mesh too
// large for any bucket refused, and the buffers built in world space with
// each mesh's texture coordinates in its page rectangle, drawn where its
// meshes were placed.
#include <cmath>
#include <cstring>

#include "../tools/SampleTga.h"
#include "BackBuffer.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTexturePagePool.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Mesh/mshGroup.h"
#include "Graph3D/Mesh/mshTriMesh.h"
#include "Graph3D/Shader/shdStdmat.h"
#include "Graph3D/Shader/shdTexmap.h"
#include "kgEngineFixture.h"
#include "mshFixtureFiles.h"

namespace {

using namespace mshFixture;

class MeshGroup : public kgEngineFixture {
 protected:
  // A mesh of `count` vertices (the first three a unit triangle with
  // normals (0, 0, 1) and texture coordinates) and one triangle.
  std::unique_ptr<mshTriMesh> MakeMesh(const std::string& name, u32 count) {
    std::vector<Vec> positions(count, Vec{0, 0, 0});
    std::vector<Vec> normals(count, Vec{0, 0, 1});
    UVs uv(count, {0.f, 0.f});
    if (count >= 3) {
      positions[1] = {1, 0, 0};
      positions[2] = {0, 1, 0};
      uv[1] = {1.f, 0.f};
      uv[2] = {0.f, 1.f};
    }
    TestSupport::WriteFile(name + ".trdt", VertexData(positions, normals, uv));
    Mesh m;
    m.indices = {0, 1, 2};
    m.batches = {"a.stdmat"};
    m.ranges = {{0, 3}};
    m.data = name + ".trdt";
    TestSupport::WriteFile(name + ".mesh", MeshFile(m));
    auto mesh = std::make_unique<mshTriMesh>();
    EXPECT_TRUE(mesh->Load((name + ".mesh").c_str(), false));
    EXPECT_EQ(mesh->GetVertexCount(), count);
    return mesh;
  }

  static mshGroupPlacement On(const kgTexturePtr& page, std::array<f32, 4> uv = {0.f, 0.f, 1.f, 1.f}) {
    mshGroupPlacement p;
    p.m_page = page;
    p.m_uv = uv;
    return p;
  }
  static kgTexturePtr Page() { return kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx)); }
};

TEST_F(MeshGroup, BucketsSplitAtAPageChangeAndAtTheVertexLimit) {
  ASSERT_TRUE(Start());
  auto small = MakeMesh("small", 3);
  auto big = MakeMesh("big", 40000);
  auto huge = MakeMesh("huge", 70000);
  const kgTexturePtr a = Page();
  const kgTexturePtr b = Page();
  mshGroup group;
  kmMatrix4 identity;
  identity.SetIdentity();
  EXPECT_TRUE(group.AddPlaced(*small, identity, On(a)));
  EXPECT_TRUE(group.AddPlaced(*small, identity, On(a)));
  EXPECT_EQ(group.GetBuckets().size(), 1u);
  EXPECT_TRUE(group.AddPlaced(*small, identity, On(b)));  // another page
  EXPECT_EQ(group.GetBuckets().size(), 2u);
  EXPECT_TRUE(group.AddPlaced(*big, identity, On(a)));
  EXPECT_EQ(group.GetBuckets()[0]->m_vertexCount, 40006u);
  EXPECT_TRUE(group.AddPlaced(*big, identity, On(a)));  // 80,006 would not fit
  ASSERT_EQ(group.GetBuckets().size(), 3u);
  EXPECT_EQ(group.GetBuckets()[2]->m_vertexCount, 40000u);
  EXPECT_EQ(group.GetBuckets()[2]->m_page, a);
  // Larger than an empty bucket: refused at once, no bucket made for it.
  EXPECT_FALSE(group.AddPlaced(*huge, identity, On(a)));
  EXPECT_EQ(group.GetBuckets().size(), 3u);
  EXPECT_TRUE(LogHas("is larger than a bucket, mesh left out"));
}

// Two meshes in one bucket: the second's triangle is scaled by 2 and moved
// by (10, 0, 0), its normals stay unit length and its coordinates land in
// its page rectangle; its indices follow the first mesh's vertices.
TEST_F(MeshGroup, BuffersAreInWorldSpaceAndPageUnits) {
  ASSERT_TRUE(Start());
  auto tri = MakeMesh("tri", 3);
  const kgTexturePtr page = Page();
  mshGroup group;
  kmMatrix4 identity;
  identity.SetIdentity();
  kmMatrix4 moved;
  moved.SetIdentity();
  moved.m[0] = moved.m[5] = moved.m[10] = 2.f;
  moved.m[12] = 10.f;
  ASSERT_TRUE(group.AddPlaced(*tri, identity, On(page)));
  ASSERT_TRUE(group.AddPlaced(*tri, moved, On(page, {0.5f, 0.25f, 0.5f, 0.25f})));
  group.Build();
  ASSERT_EQ(group.GetBuckets().size(), 1u);
  const mshGroupBucket& bucket = *group.GetBuckets()[0];
  EXPECT_EQ(bucket.m_minVertex, 0u);
  EXPECT_EQ(bucket.m_maxVertex, 5u);
  ASSERT_NE(bucket.m_vertexBuffer, nullptr);
  const f32* v = static_cast<const f32*>(bucket.m_vertexBuffer->LockRange(0, 0));
  ASSERT_NE(v, nullptr);
  // Vertex 4: the second mesh's (1, 0, 0) with texture coordinate (1, 0).
  const f32* second = v + 4 * 8;
  EXPECT_FLOAT_EQ(second[0], 12.f);
  EXPECT_FLOAT_EQ(second[1], 0.f);
  EXPECT_FLOAT_EQ(second[2], 0.f);
  EXPECT_FLOAT_EQ(std::sqrt(second[3] * second[3] + second[4] * second[4] + second[5] * second[5]), 1.f);
  EXPECT_FLOAT_EQ(second[5], 1.f);
  EXPECT_FLOAT_EQ(second[6], 1.f * 0.5f + 0.5f);
  EXPECT_FLOAT_EQ(second[7], 0.25f);
  // Vertex 5: (0, 1, 0) -> (10, 2, 0), coordinate (0, 1) -> (0.5, 0.5).
  EXPECT_FLOAT_EQ(v[5 * 8 + 1], 2.f);
  EXPECT_FLOAT_EQ(v[5 * 8 + 7], 0.5f);
  bucket.m_vertexBuffer->Unlock();
  const u16* indices = static_cast<const u16*>(bucket.m_indexBuffer->Lock());
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(std::vector<u16>(indices, indices + 6), (std::vector<u16>{0, 1, 2, 3, 4, 5}));
  bucket.m_indexBuffer->Unlock();

  // One draw call per bucket with the fixed-function shader.
  group.CreateShader();
  ASSERT_EQ(group.GetShaders().size(), 1u);
  m_engine->BeginFrame();
  const i32 before = m_engine->GetDrawCallCount();
  group.Draw(nullptr);
  EXPECT_EQ(m_engine->GetDrawCallCount(), before + 1);
  m_engine->EndFrame();
}

// The batch drawn under a camera that maps the world's x and y straight to
// the screen: the pixels inside each placed triangle, as the test projects
// it, are drawn and those outside keep the background.
TEST_F(MeshGroup, TheBatchCoversItsPlacedTrianglesOnScreen) {
  ASSERT_TRUE(Start());
  auto tri = MakeMesh("tri", 3);
  // An opaque page: the group's pass keeps only texels of full alpha.
  ASSERT_TRUE(WriteTga32("page.tga", 8, 8, std::vector<uint32_t>(64, 0xFFFFFFFFu)));
  const kgTexturePtr page = m_engine->GetTextureCtrl()->Load(krString("page.tga"), 0, false);
  ASSERT_NE(page, nullptr);
  mshGroup group;
  kmMatrix4 first;
  first.SetIdentity();
  kmMatrix4 second;
  second.SetIdentity();
  second.m[0] = second.m[5] = second.m[10] = 0.5f;
  second.m[12] = second.m[13] = -0.75f;
  first.m[14] = second.m[14] = 0.5f;
  ASSERT_TRUE(group.AddPlaced(*tri, first, On(page)));
  ASSERT_TRUE(group.AddPlaced(*tri, second, On(page)));
  group.Build();
  group.CreateShader();
  kgCamera camera;
  camera.m_view.SetIdentity();
  camera.m_projection.SetIdentity();
  m_engine->SetCamera(camera);
  constexpr u32 kBackground = 0x204060;
  m_engine->SetBackgroundColor(0xFF000000 | kBackground);
  m_engine->ClearBackground();
  m_engine->ClearZBuffer(1.f);
  m_engine->BeginFrame();
  group.Draw(nullptr);
  // Inside: the unit triangle (x, y >= 0, x + y <= 1) and its copy halved
  // and moved to (-0.75, -0.75).
  auto inside = [](f32 x, f32 y) {
    auto unit = [](f32 u, f32 v) { return u >= 0.f && v >= 0.f && u + v <= 1.f; };
    return unit(x, y) || unit((x + 0.75f) * 2.f, (y + 0.75f) * 2.f);
  };
  u32 checked = 0;
  for (int row = 6; row < kClientHeight; row += 12)
    for (int column = 8; column < kClientWidth; column += 16) {
      const f32 x = (column + 0.5f) / kClientWidth * 2.f - 1.f, y = 1.f - (row + 0.5f) / kClientHeight * 2.f;
      // Pixels on an edge may go either way.
      const bool in = inside(x, y);
      bool nearEdge = false;
      for (f32 dx : {-0.02f, 0.f, 0.02f})
        for (f32 dy : {-0.02f, 0.f, 0.02f}) nearEdge |= inside(x + dx, y + dy) != in;
      if (nearEdge) continue;
      ++checked;
      EXPECT_EQ(TestSupport::BackBufferRgb(m_engine->GetDevice(), column, row) != kBackground, in) << x << ", " << y;
    }
  EXPECT_GT(checked, 2000u);
  m_engine->EndFrame();
}

}  // namespace

namespace {

// The texture of a material: its bitmap, else its composite's first layer,
// else none; a mesh without one is left out of the group.
TEST_F(MeshGroup, TextureNameAndMeshesWithoutAPage) {
  ASSERT_TRUE(Start());
  const krString folder("tex/");
  shdStdmat none;
  EXPECT_TRUE(mshGroup::TextureName(none, folder).IsEmpty());
  shdStdmat plain;
  {
    shdTexmapPtr map = shdTexmapUtil::Create(shdTEXMAP_BITMAP);
    static_cast<shdTexmapBitmap*>(map.get())->m_fileName = "wall.tga";
    plain.m_slots[0].SetMap(std::move(map));
  }
  EXPECT_STREQ(mshGroup::TextureName(plain, folder).GetText(), "tex/wall.tga");
  shdStdmat composite;
  {
    shdTexmapPtr map = shdTexmapUtil::Create(shdTEXMAP_COMPOSITE);
    for (const char* file : {"grass.tga", "snow.tga"}) {
      shdTexmapPtr sub = shdTexmapUtil::Create(shdTEXMAP_BITMAP);
      static_cast<shdTexmapBitmap*>(sub.get())->m_fileName = file;
      static_cast<shdComposite*>(map.get())->m_maps.push_back(std::move(sub));
    }
    composite.m_slots[0].SetMap(std::move(map));
  }
  EXPECT_STREQ(mshGroup::TextureName(composite, folder).GetText(), "tex/grass.tga");

  auto tri = MakeMesh("tri", 3);
  kgTexturePagePool pool;  // no page knows the texture
  mshGroup group;
  kmMatrix4 identity;
  identity.SetIdentity();
  EXPECT_FALSE(group.AddMesh(*tri, identity, pool, &plain, folder));
  EXPECT_FALSE(group.AddMesh(*tri, identity, pool, &none, folder));
  EXPECT_TRUE(group.GetBuckets().empty());
  EXPECT_TRUE(LogHas("is on no texture page, mesh left out"));
}

}  // namespace
