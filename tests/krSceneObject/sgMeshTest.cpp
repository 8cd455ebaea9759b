// Mesh nodes and drawable meshes: sharing through the banks, the shader
// key, phase-filtered drawing, skinning and morphing once per frame, picking
// along a line, texture animation bound by stage name, and a textured, lit
// two-batch mesh drawn into a small render target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/Mesh/mshModifier.h"
#include "Graph3D/Mesh/mshMorphModifier.h"
#include "Graph3D/Mesh/mshTriMesh.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdLoader.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdStage.h"
#include "Graph3D/Shader/shdStdmat.h"
#include "Graph3D/Shader/shdTexmap.h"
#include "Motion/motMotionData.h"
#include "Motion/motUVXForm.h"
#include "SceneGraph/sgAction.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneGraph/sgStatsDisplay.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgMesh.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"
#include "krGraph3D/mshFixtureFiles.h"

namespace {

using namespace mshFixture;

void WriteMaterial(const std::string& path, const char* mapName, const char* texture) {
  shdStdmat m;
  if (texture) {
    shdTexmapPtr map = shdTexmapUtil::Create(shdTEXMAP_BITMAP);
    auto* bitmap = static_cast<shdTexmapBitmap*>(map.get());
    bitmap->SetName(mapName);
    bitmap->m_fileName = texture;
    m.m_slots[shdSLOT_DIFFUSE].SetMap(std::move(map));
  }
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(m.Serialize(&out));
  TestSupport::WriteFile(path, std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
}

// Two quads facing -z side by side: x in [-1, 0] and [0, 1], y in [-1, 1].
// The materials cull clockwise triangles.
Mesh TwoQuads(const char* data, const char* left, const char* right) {
  Mesh m;
  m.indices = {0, 2, 1, 2, 3, 1, 4, 6, 5, 6, 7, 5};
  m.batches = {left, right};
  m.ranges = {{0, 6}, {6, 12}};
  m.data = data;
  m.centre = {0, 0, 0.5f};
  m.radius = 1.5f;
  return m;
}

std::string QuadData(f32 z = 0.5f) {
  return VertexData({{-1, -1, z}, {-1, 1, z}, {0, -1, z}, {0, 1, z}, {0, -1, z}, {0, 1, z}, {1, -1, z}, {1, 1, z}},
                    std::vector<Vec>(8, Vec{0, 0, -1}),
                    {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}, {1, 1}, {1, 0}});
}

class MeshNode : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    m_engine->GetTextureCtrl()->SetCacheFolder(krString(""));
    TestSupport::WriteTga("Meshes/Textures/wall.tga", 4, 4, kWall[0], kWall[1], kWall[2]);
    TestSupport::WriteTga("Meshes/Textures/roof.tga", 4, 4, kRoof[0], kRoof[1], kRoof[2]);
    WriteMaterial("Meshes/Shaders/wall.stdmat", "Wall", "wall.tga");
    WriteMaterial("Meshes/Shaders/roof.stdmat", "Roof", "roof.tga");
    TestSupport::WriteFile("Meshes/quads.trdt", QuadData());
    TestSupport::WriteFile("Meshes/house.mesh", MeshFile(TwoQuads("quads.trdt", "wall.stdmat", "roof.stdmat")));
  }
  void TearDown() override {
    KR_DELETE(m_root);
    m_root = nullptr;
    kgEngineFixture::TearDown();
  }

  sgMesh* NewMesh(const char* file, shdLoaderSettings* settings = nullptr) {
    auto* mesh = KR_NEW(krMEMCAT_GRAPH, sgMesh);
    mesh->SetParent(m_root);
    if (settings)
      mesh->Load(krString(file), *settings);
    else
      mesh->Load(krString(file));
    mesh->UpdateWorldMatrix();
    mesh->SetInView(true);
    mesh->SetVisible(true);
    return mesh;
  }

  // Draws from here into the target: the whole of it as viewport, identity
  // view and projection, colour cleared to black and depth to 1.
  void BeginPicture(IDirect3DSurface9* target, UINT size) {
    ASSERT_EQ(Device()->SetRenderTarget(0, target), D3D_OK);
    const D3DVIEWPORT9 viewport{0, 0, size, size, 0.f, 1.f};
    Device()->SetViewport(&viewport);
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
    Device()->SetTransform(D3DTS_VIEW, &identity);
    Device()->SetTransform(D3DTS_PROJECTION, &identity);
    ASSERT_EQ(Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0), D3D_OK);
  }

  static constexpr u8 kWall[3] = {0x84, 0x41, 0x21};  // exact in 5-6-5 colour
  static constexpr u8 kRoof[3] = {0x21, 0x41, 0x84};
  sgNode* m_root = KR_NEW(krMEMCAT_GRAPH, sgNode);
};

TEST_F(MeshNode, LoadSharesTriMeshAndShadersAndTakesBounds) {
  sgMesh* a = NewMesh("Meshes/house.mesh");
  sgMesh* b = NewMesh("Meshes/HOUSE.MESH");
  EXPECT_STREQ(a->GetName().GetText(), "Meshes/house.mesh");
  ASSERT_EQ(a->GetMesh()->GetShaders().size(), 2u);
  EXPECT_EQ(a->GetMesh()->GetTriMesh(), b->GetMesh()->GetTriMesh());
  EXPECT_EQ(a->GetMesh()->GetShaders(), b->GetMesh()->GetShaders());
  EXPECT_NE(a->GetMesh()->GetShaders()[0], a->GetMesh()->GetShaders()[1]);
  EXPECT_EQ(a->GetLocalBoundingSphere().m_radius, 1.5f);
  kmPnt3<float> boxMin, boxMax;
  a->GetLocalBox(&boxMin, &boxMax);
  EXPECT_EQ(boxMax, kmPnt3<float>(1, 1, 1));

  // A file that is not there: a mesh without batches that draws nothing.
  sgMesh* none = NewMesh("Meshes/none.mesh");
  EXPECT_TRUE(none->GetMesh()->GetShaders().empty());
  sgDrawContext context;
  const UINT draws = Device()->DrawCallCount();
  none->Draw(context);
  EXPECT_EQ(Device()->DrawCallCount(), draws);

  // Loading another file renames the node and replaces mesh and bounds.
  TestSupport::WriteFile("Meshes/small.mesh", [] {
    Mesh m = TwoQuads("quads.trdt", "wall.stdmat", "roof.stdmat");
    m.radius = 0.25f;
    return MeshFile(m);
  }());
  a->Load(krString("Meshes/small.mesh"));
  EXPECT_STREQ(a->GetName().GetText(), "Meshes/small.mesh");
  EXPECT_EQ(a->GetLocalBoundingSphere().m_radius, 0.25f);
  EXPECT_NE(a->GetMesh()->GetTriMesh(), b->GetMesh()->GetTriMesh());
}

// The shader of a batch holds that batch's geometry: two batches of one
// material, and two meshes on one vertex-data file, must not share one.
TEST_F(MeshNode, ShadersAreKeyedByTheGeometryTheyHold) {
  TestSupport::WriteFile("Meshes/same.mesh", MeshFile(TwoQuads("quads.trdt", "wall.stdmat", "wall.stdmat")));
  Mesh other = TwoQuads("quads.trdt", "wall.stdmat", "wall.stdmat");
  other.indices = {4, 6, 5, 6, 7, 5, 0, 2, 1, 2, 3, 1};
  TestSupport::WriteFile("Meshes/other.mesh", MeshFile(other));
  sgMesh* same = NewMesh("Meshes/same.mesh");
  sgMesh* swapped = NewMesh("Meshes/other.mesh");
  const auto& s = same->GetMesh()->GetShaders();
  const auto& o = swapped->GetMesh()->GetShaders();
  ASSERT_EQ(s.size(), 2u);
  ASSERT_EQ(o.size(), 2u);
  EXPECT_NE(s[0], s[1]);
  EXPECT_NE(s[0], o[0]);
  // Each shader's buffers start at its own batch's first vertex.
  for (const auto& shader : {s[0], s[1], o[0]}) ASSERT_FALSE(shader->GetVertexBuffers().empty());
  const std::shared_ptr<mshTriMesh>& t = swapped->GetMesh()->GetTriMesh();
  EXPECT_EQ(t->GetBatchVertexRange(0).first, 4u);
  EXPECT_EQ(same->GetMesh()->GetTriMesh()->GetBatchVertexRange(1).first, 4u);
}

TEST_F(MeshNode, UniqueWhenSkinnedAppliesToSkinnedMeshesOnly) {
  Mesh skinned = TwoQuads("quads.trdt", "wall.stdmat", "roof.stdmat");
  Skin skin;
  skin.bones = {{"Bone", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
  skin.lists.assign(8, {{0, 1.f, {0, 0, 0}}});
  skinned.hasSkin = 1;
  skinned.skin = SkinRecord(skin);
  TestSupport::WriteFile("Meshes/flag.mesh", MeshFile(skinned));
  shdLoaderSettings settings;
  settings.m_uniqueWhenSkinned = 1;
  sgMesh* a = NewMesh("Meshes/flag.mesh", &settings);
  sgMesh* b = NewMesh("Meshes/flag.mesh", &settings);
  EXPECT_NE(a->GetMesh()->GetTriMesh(), b->GetMesh()->GetTriMesh());
  EXPECT_NE(a->GetMesh()->GetTriMesh()->GetData(), b->GetMesh()->GetTriMesh()->GetData());
  EXPECT_NE(a->GetMesh()->GetShaders()[0], b->GetMesh()->GetShaders()[0]);
  sgMesh* c = NewMesh("Meshes/house.mesh", &settings);
  sgMesh* d = NewMesh("Meshes/house.mesh", &settings);
  EXPECT_NE(c->GetMesh()->GetTriMesh(), d->GetMesh()->GetTriMesh());
  EXPECT_EQ(c->GetMesh()->GetShaders(), d->GetMesh()->GetShaders());
  // Overriding names: the front of the list, then the batches' own.
  krStringList names;
  names.push_back(krString("roof.stdmat"));
  shdLoaderSettings overriding;
  overriding.m_pOverrideNames = &names;
  sgMesh* e = NewMesh("Meshes/house.mesh", &overriding);
  EXPECT_TRUE(names.empty());
  EXPECT_NE(e->GetMesh()->GetShaders()[0]->GetName().GetText(), std::string("MESHES/SHADERS/WALL.STDMAT"));
  EXPECT_STREQ(e->GetMesh()->GetShaders()[1]->GetName().GetText(), "MESHES/SHADERS/ROOF.STDMAT");

  // A loader that wants its own shader per mesh for this vertex data.
  struct UniqueLoader : shdLoader {
    UniqueLoader() : shdLoader(nullptr) {}
    std::shared_ptr<shdShader> Load(const char*, bool, const shdLoadContext*) override { return nullptr; }
    bool IsAdditional(const char*) override { return false; }
    bool IsUnique(const char*) override { return true; }
  };
  m_engine->GetShaderBank()->AddLoader(std::make_shared<UniqueLoader>());
  sgMesh* f = NewMesh("Meshes/house.mesh");
  sgMesh* g = NewMesh("Meshes/house.mesh");
  EXPECT_NE(f->GetMesh()->GetShaders()[0], g->GetMesh()->GetShaders()[0]);
}

// A skinned, morphing mesh drawn in two phases of one frame deforms once;
// the next frame follows its bones again. A phase no shader takes part in
// draws nothing and leaves the modifiers alone.
TEST_F(MeshNode, ModifiersRunOncePerFrameAndOnlyForDrawnPhases) {
  TestSupport::WriteFile("Meshes/flat.trdt", QuadData(0.5f));
  TestSupport::WriteFile("Meshes/deep.trdt", QuadData(0.7f));
  TestSupport::WriteFile("Meshes/m.morph", MorphFile({"deep.trdt"}, "flat.trdt"));
  Mesh m = TwoQuads("flat.trdt", "wall.stdmat", "roof.stdmat");
  Skin skin;
  skin.bones = {{"Bone", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
  skin.lists.assign(8, {{0, 1.f, {0, 0, 0}}});
  m.hasSkin = 1;
  m.skin = SkinRecord(skin);
  m.morph = "m.morph";
  TestSupport::WriteFile("Meshes/skinned.mesh", MeshFile(m));
  sgMesh* mesh = NewMesh("Meshes/skinned.mesh");
  ASSERT_TRUE(mesh->HasSkin());
  ASSERT_TRUE(mesh->HasMorph());
  EXPECT_EQ(mesh->GetMorphTargetCount(), 1u);
  // A copy of the tri-mesh of its own still shares the morph data.
  shdLoaderSettings unique;
  unique.m_uniqueTriMesh = 1;
  sgMesh* copy = NewMesh("Meshes/skinned.mesh", &unique);
  EXPECT_NE(copy->GetMesh()->GetTriMesh(), mesh->GetMesh()->GetTriMesh());
  EXPECT_EQ(copy->GetMesh()->GetTriMesh()->GetMorph()->GetData(), mesh->GetMesh()->GetTriMesh()->GetMorph()->GetData());
  auto* bone = KR_NEW(krMEMCAT_GRAPH, sgNode);
  bone->SetParent(m_root);
  mesh->SetBone(0, bone);
  for (const auto& shader : mesh->GetMesh()->GetShaders()) shader->SetPhaseMask(sgPHASE_OPAQUE | 2);

  // Morph weight 50 % from a channel track.
  motChannelRecord record;
  record.channels = {{{0.f, 50.f}, {100.f, 50.f}}};
  auto weights = std::make_shared<motChannelController>();
  weights->Fill(record);
  weights->Update(false);
  mesh->SetTrack(weights);
  mesh->ApplyTrack();
  EXPECT_FLOAT_EQ(mesh->GetMesh()->GetTriMesh()->GetMorph()->GetWeight(0), 0.5f);

  const mshTriMeshData& out = *mesh->GetMesh()->GetTriMesh()->GetCurrentData();
  auto frame = [&](f32 x, u32 phases) {
    kmMatrix4 at;
    at.SetTranslationMatrix(kmPnt3<float>(x, 0, 0));
    bone->SetLocalMatrix(at);
    bone->UpdateWorldMatrix();
    mesh->UpdateModifiers();
    sgDrawContext context;
    UINT draws = 0;
    dispDev& cache = *m_engine->GetStateCache();
    cache.BeginScene();
    for (u32 phase : {1u, 2u, 4u}) {
      if (!(phases & phase)) continue;
      context.m_phase = phase;
      const UINT before = Device()->DrawCallCount();
      mesh->Draw(context);
      draws += Device()->DrawCallCount() - before;
      // Between the phases the bone moves without a new frame.
      kmMatrix4 elsewhere;
      elsewhere.SetTranslationMatrix(kmPnt3<float>(x + 100, 0, 0));
      bone->SetLocalMatrix(elsewhere);
      bone->UpdateWorldMatrix();
    }
    cache.EndScene();
    return draws;
  };
  EXPECT_EQ(frame(3.f, 1 | 2), 4u);
  EXPECT_FLOAT_EQ(out.m_positions[0].x, -1.f + 3.f);
  EXPECT_FLOAT_EQ(out.m_positions[0].z, 0.6f);  // half-way to the target
  EXPECT_EQ(frame(5.f, 1), 2u);
  EXPECT_FLOAT_EQ(out.m_positions[0].x, -1.f + 5.f);
  // Phase 4 only: nothing drawn, nothing deformed.
  EXPECT_EQ(frame(7.f, 4), 0u);
  EXPECT_FLOAT_EQ(out.m_positions[0].x, -1.f + 5.f);
  EXPECT_TRUE(mesh->GetMesh()->GetTriMesh()->GetSkin()->NeedsApply());

  // A node out of view neither deforms nor draws.
  mesh->SetInView(false);
  const UINT before = Device()->DrawCallCount();
  frame(9.f, 1);
  EXPECT_EQ(Device()->DrawCallCount(), before);
  EXPECT_FLOAT_EQ(out.m_positions[0].x, -1.f + 5.f);
}

// Nodes without flags share a skinned tri-mesh; the skin must not keep
// reading the bone matrices of a node that is gone.
TEST_F(MeshNode, SharedSkinForgetsTheBonesOfADeletedNode) {
  Mesh m = TwoQuads("quads.trdt", "wall.stdmat", "roof.stdmat");
  Skin skin;
  skin.bones = {{"Bone", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
  skin.lists.assign(8, {{0, 1.f, {0, 0, 0}}});
  m.hasSkin = 1;
  m.skin = SkinRecord(skin);
  TestSupport::WriteFile("Meshes/shared.mesh", MeshFile(m));
  sgMesh* a = NewMesh("Meshes/shared.mesh");
  sgMesh* b = NewMesh("Meshes/shared.mesh");
  ASSERT_EQ(a->GetMesh()->GetTriMesh(), b->GetMesh()->GetTriMesh());
  auto* bone = KR_NEW(krMEMCAT_GRAPH, sgNode);
  bone->SetParent(m_root);
  kmMatrix4 up;
  up.SetTranslationMatrix(kmPnt3<float>(0, 2, 0));
  bone->SetLocalMatrix(up);
  bone->UpdateWorldMatrix();
  a->SetBone(0, bone);
  a->UpdateModifiers();
  sgDrawContext context;
  a->Draw(context);
  const mshTriMeshData& out = *a->GetMesh()->GetTriMesh()->GetCurrentData();
  EXPECT_FLOAT_EQ(out.m_positions[0].y, -1.f + 2.f);
  KR_DELETE(a);
  b->UpdateModifiers();
  b->Draw(context);  // no bones of its own: the skin's bones stand at rest
  EXPECT_FLOAT_EQ(out.m_positions[0].y, -1.f);
}

TEST_F(MeshNode, UnsetBoneKeepsItsMatrixAndPickFindsTheNearestTriangle) {
  sgMesh* mesh = NewMesh("Meshes/house.mesh");
  kmMatrix4 moved;
  moved.SetTranslationMatrix(kmPnt3<float>(10, 0, 0));
  mesh->SetLocalMatrix(moved);
  mesh->UpdateWorldMatrix();

  sgPickAction pick(sgTYPE_DUMMY);
  sgPickRay ray;
  // The quads' front faces +z.
  ray.m_origin = kmPnt3<float>(9.5f, 0.5f, 5.f);
  ray.m_direction = kmPnt3<float>(0, 0, -2);
  pick.Reset(ray);
  u8 flags = 0;
  EXPECT_TRUE(sgMesh::PickCallback(mesh, ray, &flags, &pick));
  EXPECT_EQ(flags, sgPICK_HIT | sgPICK_BOUNDS);
  ASSERT_EQ(pick.GetHitPointsB().size(), 1u);
  EXPECT_EQ(pick.GetHitPointsB()[0], kmPnt3<float>(-0.5f, 0.5f, 0.5f));  // in the mesh's own space

  // Through the bounds but beside the quads; and a hidden node.
  ray.m_origin = kmPnt3<float>(10.f, 1.2f, 5.f);
  flags = 0;
  EXPECT_TRUE(sgMesh::PickCallback(mesh, ray, &flags, &pick));
  EXPECT_EQ(flags, sgPICK_BOUNDS);
  mesh->SetHidden(true);
  EXPECT_FALSE(sgMesh::PickCallback(mesh, ray, &flags, &pick));
  EXPECT_EQ(flags, 0);
}

TEST_F(MeshNode, UVAndFrameTracksMoveTheStageTheyName) {
  WriteMaterial("Meshes/Shaders/wall2.stdmat", "Wall", "roof.tga");
  TestSupport::WriteFile("Meshes/walls.mesh", MeshFile(TwoQuads("quads.trdt", "wall.stdmat", "wall2.stdmat")));
  sgMesh* mesh = NewMesh("Meshes/walls.mesh");
  const auto& shaders = mesh->GetMesh()->GetShaders();
  ASSERT_EQ(shaders.size(), 2u);
  const std::shared_ptr<shdStage>& first = shaders[0]->GetPass(0)->GetStage(0);
  const std::shared_ptr<shdStage>& second = shaders[1]->GetPass(0)->GetStage(0);
  ASSERT_STREQ(first->GetName().GetText(), "Wall");
  ASSERT_STREQ(second->GetName().GetText(), "Wall");

  motUVXFormRecord uv;
  uv.textureName = "WALL";
  motWaveformRecord steady;
  steady.period = 10.f;
  steady.duty = 100.f;  // a square wave that stays high
  steady.amplitude = 0.25f;
  uv.lists[motUVXForm::U_OFFSET].entries = {steady};
  auto scroll = std::make_shared<motUVXForm>();
  scroll->Fill(uv);
  mesh->SetTrack(scroll);
  mesh->SetTrack(std::make_shared<motVisibilityController>());  // not a stage's
  ASSERT_EQ(mesh->GetMesh()->GetShaderMotion().GetBindings().size(), 1u);

  // A frame track of the same name joins the existing binding.
  first->m_frames = {std::make_shared<kgTextureDx>(), std::make_shared<kgTextureDx>()};
  motMovieRecord movie;
  movie.movieName = "wall";
  movie.frameCount = 4;
  movie.rate = 1.f;
  auto frames = std::make_shared<motMovieController>();
  frames->Fill(movie);
  frames->SetFrame(1.5f);
  mesh->SetTrack(frames);
  ASSERT_EQ(mesh->GetMesh()->GetShaderMotion().GetBindings().size(), 1u);

  const i32 channel = first->GetUVChannel();
  first->m_uvXForm.m_value = 0;
  mesh->ApplyTrack();
  EXPECT_EQ(first->m_uvXForm.m_value, 1u) << "the animated transform is enabled";
  EXPECT_FLOAT_EQ(first->m_uvXForm.m_uOffset, 0.25f);
  EXPECT_FLOAT_EQ(first->m_uvXForm.m_uScale, 1.f);
  EXPECT_EQ(first->GetUVChannel(), channel);
  EXPECT_FLOAT_EQ(second->m_uvXForm.m_uOffset, 0.f);
  EXPECT_EQ(first->GetTexture(), first->m_frames[1]);

  mesh->ReleaseTrack();
  EXPECT_TRUE(mesh->GetMesh()->GetShaderMotion().GetBindings().empty());
}

// The house drawn by the engine into a 64 x 64 target: each quad shows its
// texel modulated four times by the lit grey of the material.
TEST_F(MeshNode, TexturedLitTwoBatchMeshGivesTheComputedPixels) {
  sgMesh* mesh = NewMesh("Meshes/house.mesh");
  // Half size, moved right and up.
  kmMatrix4 place;
  for (u32 i : {0u, 5u, 10u}) place[i] = 0.5f;
  place[12] = 0.25f;
  place[13] = 0.25f;
  mesh->SetLocalMatrix(place);
  mesh->UpdateWorldMatrix();

  const f32 lightColour[3] = {0.5f, 0.25f, 0.75f};
  auto* light = KR_NEW(krMEMCAT_GRAPH, sgLight);
  light->SetParent(m_root);
  light->SetLightType(lgtKIND_DIRECTIONAL);
  light->SetDiffuse({lightColour[0], lightColour[1], lightColour[2], 1.f});
  light->GetLight()->SetDirection(kmPnt3<float>(0.f, 0.f, 1.f));
  mesh->AddLight(1.f, light);
  EXPECT_EQ(mesh->GetLightCount(), 1u);

  constexpr UINT kSize = 64;
  IDirect3DSurface9* target = NewRenderTarget(kSize, kSize);
  ASSERT_NE(target, nullptr);
  BeginPicture(target, kSize);

  dispDev& cache = *m_engine->GetStateCache();
  cache.BeginScene();
  const UINT draws = Device()->DrawCallCount();
  sgDrawContext context;
  mesh->Draw(context);
  cache.EndScene();
  EXPECT_EQ(Device()->DrawCallCount(), draws + 2);

  const DWORD ambient = Render(D3DRS_AMBIENT);
  D3DLOCKED_RECT pixels{};
  ASSERT_EQ(target->LockRect(&pixels, nullptr, D3DLOCK_READONLY), D3D_OK);
  auto pixel = [&](f32 x, f32 y) {
    // The mesh point through the placement, then the viewport (identity
    // view and projection).
    const f32 cx = 0.5f * x + 0.25f, cy = 0.5f * y + 0.25f;
    const u32 sx = static_cast<u32>((cx + 1.f) * 0.5f * kSize), sy = static_cast<u32>((1.f - cy) * 0.5f * kSize);
    return reinterpret_cast<const u32*>(static_cast<const u8*>(pixels.pBits) + size_t(sy) * pixels.Pitch)[sx];
  };
  struct Point {
    f32 x, y;
    const u8* texel;
  };
  for (const Point& p :
       {Point{-0.5f, 0.f, kWall}, Point{-0.8f, -0.8f, kWall}, Point{0.5f, 0.5f, kRoof}, Point{0.8f, -0.8f, kRoof}}) {
    const u32 value = pixel(p.x, p.y);
    for (int c = 0; c < 3; ++c) {
      const double lit =
          std::min(1.0, 64.0 / 255.0 * lightColour[c] + 64.0 / 255.0 * ((ambient >> (16 - 8 * c)) & 0xFF) / 255.0);
      const double expected = 255.0 * std::min(1.0, 4.0 * p.texel[c] / 255.0 * lit);
      EXPECT_NEAR(static_cast<int>((value >> (16 - 8 * c)) & 0xFF), expected, 3.0)
          << "channel " << c << " at " << p.x << "," << p.y << ": " << std::hex << value;
    }
  }
  EXPECT_EQ(pixel(1.5f, -1.5f) & 0xFFFFFF, 0u);  // beside the mesh
  target->UnlockRect();
  target->Release();
}

TEST_F(MeshNode, StatisticsShowTheMeshItsVerticesAndEachShader) {
  sgMesh* mesh = NewMesh("Meshes/house.mesh");
  sgStatsDisplay display;
  sgMesh::StatsCallback(mesh, &display, nullptr);
  std::vector<std::string> labels;
  for (const sgStatsNodePtr& e : display.GetEntries()) labels.push_back(e->m_label.GetText());
  const std::vector<std::string> tail(labels.end() - 4, labels.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Mesh", "Vertex", "Shader", "Shader"}));
  EXPECT_STREQ(display.GetEntries()[labels.size() - 3]->m_text.GetText(), "4 Faces\n8 Vertex\n");
  // "Mesh" holds the other three.
  const sgStatsNodePtr& entry = display.GetEntries()[labels.size() - 4];
  std::vector<std::string> children;
  for (const sgStatsNodePtr& c : entry->m_children) children.push_back(c->m_label.GetText());
  EXPECT_EQ(children, (std::vector<std::string>{"Vertex", "Shader", "Shader"}));
  for (const sgStatsNodePtr& c : entry->m_children) EXPECT_EQ(c->m_parent, entry.get());
  for (size_t i = labels.size() - 3; i < labels.size(); ++i)
    EXPECT_TRUE(display.GetEntries()[i]->m_children.empty()) << i;
}

// The sample meshes of the staged data: the house with its two textured
// materials, the banner hanging from two bones, the shape and its target.
TEST_F(MeshNode, SampleMeshesLoadWithTheirMaterialsSkinAndMorph) {
  const std::string folder = WENDREL_SAMPLE_DATA "/Mesh/";
  sgMesh* house = NewMesh((folder + "house.mesh").c_str());
  const auto& shaders = house->GetMesh()->GetShaders();
  ASSERT_EQ(shaders.size(), 2u);
  for (const auto& shader : shaders) {
    ASSERT_GT(shader->GetPassCount(), 0u);
    EXPECT_TRUE(shader->GetPass(0)->GetStage(0)->GetTexture()) << shader->GetName().GetText();
    EXPECT_FALSE(shader->GetVertexBuffers().empty());
  }
  EXPECT_EQ(house->GetMesh()->GetTriMesh()->GetIndexCount(), 36u);

  sgMesh* banner = NewMesh((folder + "banner.mesh").c_str());
  ASSERT_EQ(banner->GetBoneCount(), 2u);
  EXPECT_STREQ(banner->GetBone(1).m_name.GetText(), "Banner_Low");
  auto* top = KR_NEW(krMEMCAT_GRAPH, sgNode);
  auto* low = KR_NEW(krMEMCAT_GRAPH, sgNode);
  top->SetParent(m_root);
  low->SetParent(m_root);
  top->SetLocalMatrix(banner->GetBone(0).m_bind);
  kmMatrix4 swung = banner->GetBone(1).m_bind;
  swung[12] += 1.f;  // the lower bone swings one unit along x
  low->SetLocalMatrix(swung);
  top->UpdateWorldMatrix();
  low->UpdateWorldMatrix();
  banner->SetBone(0, top);
  banner->SetBone(1, low);
  banner->UpdateModifiers();
  sgDrawContext context;
  banner->Draw(context);
  const mshTriMeshData& cloth = *banner->GetMesh()->GetTriMesh()->GetCurrentData();
  const mshTriMeshData& rest = *banner->GetMesh()->GetTriMesh()->GetData();
  for (u32 i = 0; i < cloth.GetVertexCount(); ++i) {
    const f32 y = rest.m_positions[i].y;
    const f32 shift = y < 1.5f ? 1.f : y > 2.5f ? 0.f : 0.5f;
    EXPECT_FLOAT_EQ(cloth.m_positions[i].x, rest.m_positions[i].x + shift) << i;
    EXPECT_FLOAT_EQ(cloth.m_positions[i].y, y) << i;
  }

  sgMesh* shape = NewMesh((folder + "shape.mesh").c_str());
  ASSERT_EQ(shape->GetMorphTargetCount(), 1u);
  mshMorphModifier& morph = *shape->GetMesh()->GetTriMesh()->GetMorph();
  morph.SetWeight(0, 1.f);
  shape->UpdateModifiers();
  shape->Draw(context);
  const mshTriMeshData& shaped = *shape->GetMesh()->GetTriMesh()->GetCurrentData();
  EXPECT_FLOAT_EQ(shaped.m_positions[0].y, -2.f);
  EXPECT_FLOAT_EQ(shaped.m_positions[1].x, 1.5f);
}

}  // namespace

namespace {

// A see-through mesh in front of an opaque one, drawn through a scene
// engine's default phases: the one in front waits for the blended phase and
// is mixed there with what the opaque phase left behind it.
class SeeThrough : public MeshNode {
 protected:
  static constexpr UINT kSize = 64;
  void SetUp() override {
    MeshNode::SetUp();
    TestSupport::WriteFile("Meshes/far.trdt", QuadData(0.8f));
    TestSupport::WriteFile("Meshes/ground.mesh", MeshFile(TwoQuads("far.trdt", "roof.stdmat", "wall.stdmat")));
    m_light = KR_NEW(krMEMCAT_GRAPH, sgLight);
    m_light->SetParent(m_graph->GetRoot());
    m_light->SetLightType(lgtKIND_DIRECTIONAL);
    m_light->SetDiffuse({0.75f, 0.5f, 1.f, 1.f});
    m_light->GetLight()->SetDirection(kmPnt3<float>(0.f, 0.f, 1.f));
    m_target = NewRenderTarget(kSize, kSize);
    ASSERT_NE(m_target, nullptr);
  }
  void TearDown() override {
    if (m_target) m_target->Release();
    KR_DELETE(m_graph);
    MeshNode::TearDown();
  }
  // The ground fills the view at depth 0.8; the ghost, half size, stands
  // nearer, at 0.3, over the middle.
  sgMesh* Place(const char* file, f32 scale, f32 z) {
    auto* mesh = KR_NEW(krMEMCAT_GRAPH, sgMesh);
    mesh->SetParent(m_graph->GetRoot());
    mesh->Load(krString(file));
    kmMatrix4 place;
    for (u32 i : {0u, 5u, 10u}) place[i] = scale;
    place[14] = z;
    mesh->SetLocalMatrix(place);
    mesh->AddLight(1.f, m_light);
    m_meshes.push_back(mesh);
    return mesh;
  }
  // One frame: every mesh shown, the three default phases drawn.
  void Draw() {
    m_graph->Update(nullptr);
    for (sgMesh* mesh : m_meshes) {
      mesh->SetVisible(true);
      mesh->SetInView(true);
    }
    BeginPicture(m_target, kSize);
    dispDev& cache = *m_engine->GetStateCache();
    cache.BeginScene();
    sgDrawContext context;
    context.m_eye = kmPnt3<float>(0.f, 0.f, -10.f);
    m_graph->RenderDefault(context, nullptr);
    cache.EndScene();
  }
  // The picture's pixels at the view points (x, y).
  std::vector<u32> Pixels(const std::vector<std::pair<f32, f32>>& points) {
    D3DLOCKED_RECT pixels{};
    EXPECT_EQ(m_target->LockRect(&pixels, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<u32> out;
    for (const auto& [x, y] : points) {
      const u32 sx = static_cast<u32>((x + 1.f) * 0.5f * kSize), sy = static_cast<u32>((1.f - y) * 0.5f * kSize);
      out.push_back(reinterpret_cast<const u32*>(static_cast<const u8*>(pixels.pBits) + size_t(sy) * pixels.Pitch)[sx] &
                    0xFFFFFFu);
    }
    m_target->UnlockRect();
    return out;
  }

  sgActionCtrl m_actions{45};
  sgGraphEngine* m_graph = KR_NEW(krMEMCAT_GRAPH, sgGraphEngine, &m_actions);
  sgLight* m_light = nullptr;
  std::vector<sgMesh*> m_meshes;
  IDirect3DSurface9* m_target = nullptr;
};

TEST_F(SeeThrough, AHalfTransparentMeshBlendsWithTheGroundBehindIt) {
  // Inside the ghost over each of its halves, and beside it.
  const std::vector<std::pair<f32, f32>> points = {{-0.25f, 0.1f}, {0.25f, -0.1f}, {0.8f, 0.8f}};
  sgMesh* ground = Place("Meshes/ground.mesh", 1.f, 0.f);
  sgMesh* ghost = Place("Meshes/house.mesh", 0.5f, -0.2f);
  // Each alone, opaque.
  ground->SetHidden(true);
  Draw();
  const std::vector<u32> ghostAlone = Pixels(points);
  ground->SetHidden(false);
  ghost->SetHidden(true);
  Draw();
  const std::vector<u32> groundAlone = Pixels(points);
  ghost->SetHidden(false);

  sgGraphic::SetSubtreeOpacity(ghost, 0.5f);
  const u32 draws = Device()->DrawCallCount();
  Draw();
  // Two batches each; the ghost drawn once, in the blended phase.
  EXPECT_EQ(Device()->DrawCallCount(), draws + 4);
  const std::vector<u32> blended = Pixels(points);
  ExpectDeviceMatchesStateCache();
  // The blend factor is the opacity in a byte: 128 of 255.
  constexpr double kFactor = 128.0 / 255.0;
  for (size_t p = 0; p < 2; ++p) {
    ASSERT_NE(ghostAlone[p], groundAlone[p]) << "point " << p;
    for (int shift : {16, 8, 0}) {
      const double g = (ghostAlone[p] >> shift) & 0xFF, b = (groundAlone[p] >> shift) & 0xFF;
      EXPECT_NEAR(static_cast<double>((blended[p] >> shift) & 0xFF), g * kFactor + b * (1.0 - kFactor), 2.0)
          << "point " << p << " shift " << shift << std::hex << ": ghost " << ghostAlone[p] << ", ground "
          << groundAlone[p] << ", drawn " << blended[p];
    }
  }
  EXPECT_EQ(blended[2], groundAlone[2]);

  // The blend does not outlast the ghost: opaque again, it hides the ground.
  ghost->SetOpacity(1.f);
  Draw();
  EXPECT_EQ(Pixels(points), (std::vector<u32>{ghostAlone[0], ghostAlone[1], groundAlone[2]}));
  EXPECT_EQ(m_engine->GetStateCache()->GetObjectOpacity(), 1.f);
}

}  // namespace
