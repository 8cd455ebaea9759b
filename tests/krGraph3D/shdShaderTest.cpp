/*
 * Checks state sets, passes, stages and shaders by reading back what they leave on the device. A
 * pass stores overrides and writes them on Apply; a shader copies a batch of a mesh into vertex
 * and index buffers, then Begin, ActivatePass and End draw it pass by pass. Device capabilities
 * must be set before the engine starts, so each test makes its own changes first and then calls
 * Cache, which starts the engine and hands out the state cache the other objects need. Small
 * helpers build the six-vertex mesh, its batch and declaration, and copy buffers back for
 * comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BackBuffer.h"
#include "D3D9/plD3D9VertexElement.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgBankResources.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "Graph3D/Shader/shdAsmShader.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"
#include "Graph3D/Shader/shdStage.h"
#include "TestSupport.h"
#include "kgEngineFixture.h"

namespace {

// The two pixel programs differ in length, so the size of the built function tells which text it
// came from.
const char kTint[] = "ps.1.1\ntex t0\ndp3 r0, t0, v0\nmul_x4 r0, r0, c0\n";
const char kFlat[] = "ps.1.1\nmov r0, v0\n";
const char kVertexProgram[] = "vs.1.1\ndcl_position v0\nm4x4 oPos, v0, c0\n";

class Shaders : public kgEngineFixture {
 protected:
  // The engine on a device with the given number of simultaneous textures.
  dispDev& Cache(DWORD simultaneousTextures = 8) {
    // Written before Start, so the engine comes up on a device that already reports this number.
    plD3D9::Machine().adapters[0].devices[0].caps.MaxSimultaneousTextures = simultaneousTextures;
    EXPECT_TRUE(Start());
    return *m_engine->GetStateCache();
  }
};

struct Override {
  u32 stage, type, value;
  bool operator==(const Override&) const = default;
};
// Copies the entries in stored order into a type that has equality, so a comparison checks the
// order of the writes as well as their values.
std::vector<Override> StageOverrides(const shdStateSet& set) {
  std::vector<Override> out;
  for (const auto& e : set.GetTextureStageStates()) out.push_back({e.stage, e.type, e.value});
  return out;
}

TEST_F(Shaders, StateSetRulesDifferPerList) {
  dispDev& cache = Cache();
  shdStateSet set(&cache);
  // These four fog states are dropped whatever their value. State 35, the table mode set below,
  // lies between them and is stored like the others.
  for (u32 fog : {34u, 36u, 37u, 38u}) set.SetRenderState(fog, 12345);
  EXPECT_TRUE(set.GetRenderStates().empty());
  set.SetRenderState(D3DRS_FOGTABLEMODE, 3);
  set.SetRenderState(D3DRS_CULLMODE, 2);  // the default: nothing stored
  set.SetRenderState(D3DRS_ZENABLE, 0);
  set.SetRenderState(D3DRS_ZENABLE, 1);  // back to the default: the entry stays
  // Two entries are left: the table mode and the depth test. The cull mode had no entry when its
  // default was set, so none was made.
  ASSERT_EQ(set.GetRenderStates().size(), 2u);
  EXPECT_EQ(set.GetRenderStates()[1].state, static_cast<u32>(D3DRS_ZENABLE));
  EXPECT_EQ(set.GetRenderStates()[1].value, 1u);
  EXPECT_EQ(set.GetRenderState(D3DRS_FOGTABLEMODE), 3u);
  // No entry exists for this state, so the default is the answer.
  EXPECT_EQ(set.GetRenderState(D3DRS_ALPHAREF), 8u);

  set.SetTextureStageState(1, D3DTSS_COLOROP, 4);
  set.SetTextureStageState(1, D3DTSS_COLOROP, 1);  // back to the default: the entry goes
  EXPECT_TRUE(set.GetTextureStageStates().empty());

  set.SetSamplerState(2, D3DSAMP_MINFILTER, 1);
  set.SetSamplerState(2, D3DSAMP_MINFILTER, 2);  // back to the default: the entry stays
  ASSERT_EQ(set.GetSamplerStates().size(), 1u);
  EXPECT_EQ(set.GetSamplerStates()[0].value, 2u);
  // A default value for a sampler state without an entry adds nothing; only an existing entry is
  // updated and kept.
  set.SetSamplerState(2, D3DSAMP_MAGFILTER, 2);
  EXPECT_EQ(set.GetSamplerStates().size(), 1u);

  shdStateSet copy(&cache);
  copy.SetRenderState(D3DRS_LIGHTING, 0);
  // Copying replaces the lists instead of merging them: the lighting entry made just before is
  // gone, and reading it gives the default 1 again.
  copy.CopyFrom(set);
  EXPECT_EQ(copy.GetRenderStates().size(), 2u);
  EXPECT_EQ(copy.GetRenderState(D3DRS_LIGHTING), 1u);
  EXPECT_EQ(copy.GetSamplerStates().size(), 1u);
}

TEST_F(Shaders, PassSettersWriteTheirStatesInOrder) {
  dispDev& cache = Cache();
  shdPass pass(&cache);
  // A new pass holds a coordinate index override of 0 for the stages above 0. Setting the defaults
  // removes those entries, so the list compared below holds only the operations.
  pass.SetDefaultTexCoordIndices();
  pass.SetColorOp(1, D3DTA_DIFFUSE, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_TFACTOR);
  // The alpha arguments are the stage's defaults: only the operation is stored.
  pass.SetAlphaOp(1, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
  // The operation is stored first, then arguments 1, 2 and 0, although the call takes argument 1
  // before the operation.
  EXPECT_EQ(StageOverrides(pass.GetStateSet()), (std::vector<Override>{{1, D3DTSS_COLOROP, D3DTOP_MODULATE2X},
                                                                       {1, D3DTSS_COLORARG1, D3DTA_DIFFUSE},
                                                                       {1, D3DTSS_COLORARG2, D3DTA_TEXTURE},
                                                                       {1, D3DTSS_COLORARG0, D3DTA_TFACTOR},
                                                                       {1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}}));
  pass.SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  ASSERT_EQ(pass.GetStateSet().GetRenderStates().size(), 2u);
  EXPECT_EQ(pass.GetStateSet().GetRenderStates()[0].state, static_cast<u32>(D3DRS_SRCBLEND));
  EXPECT_EQ(pass.GetStateSet().GetRenderStates()[1].state, static_cast<u32>(D3DRS_DESTBLEND));

  struct Mask {
    const char* text;
    u32 stored;
  };
  // Letters count in either case and unknown ones are ignored. Red, green and blue give 1 + 2 + 4
  // = 7, and alpha adds 8 for 15. As 15 is the default, it leaves no entry, while 0 does.
  for (const Mask& m : {Mask{"rgb", 7}, {"rGbA", 15}, {"xyz", 0}, {"", 0}, {"RgBa!", 15}}) {
    shdPass p(&cache);
    p.SetColorWriteMask(m.text);
    EXPECT_EQ(p.GetStateSet().GetRenderState(D3DRS_COLORWRITEENABLE), m.stored) << m.text;
    EXPECT_EQ(p.GetStateSet().GetRenderStates().size(), m.stored == 15 ? 0u : 1u) << m.text;
  }
}

TEST_F(Shaders, NewPassesReadCoordinateSetZeroOnEveryStage) {
  dispDev& cache = Cache(8);
  shdPass pass(&cache);
  pass.Apply();
  for (DWORD i = 0; i < 8; ++i) EXPECT_EQ(Stage(i, D3DTSS_TEXCOORDINDEX), 0u) << i;
  pass.SetDefaultTexCoordIndices();
  EXPECT_TRUE(pass.GetStateSet().GetTextureStageStates().empty());
  pass.Apply();
  // The first Apply left 0 on all eight stages. With no overrides left, the second must write each
  // stage's own index back, or the earlier pass would leak into this one.
  for (DWORD i = 0; i < 8; ++i) EXPECT_EQ(Stage(i, D3DTSS_TEXCOORDINDEX), i) << i;
}

TEST_F(Shaders, OnADeviceWithFewerStagesThePassCoversOnlyThose) {
  dispDev& cache = Cache(2);
  shdPass pass(&cache);
  // Stage 0 needs no entry because its default index is already 0, which leaves stage 1 as the
  // only override on a device with two stages.
  EXPECT_EQ(StageOverrides(pass.GetStateSet()), (std::vector<Override>{{1, D3DTSS_TEXCOORDINDEX, 0}}));
  // A stage the device lacks still takes the pass's states, and no pass puts
  // them back.
  pass.SetColorOp(5, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_CURRENT);
  pass.Apply();
  EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), 0u);
  // Stage 2 is past the device's count and has no override, so it keeps its own index.
  EXPECT_EQ(Stage(2, D3DTSS_TEXCOORDINDEX), 2u);
  EXPECT_EQ(Stage(5, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
  shdPass plain(&cache);
  plain.SetDefaultTexCoordIndices();
  plain.Apply();
  EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), 1u);
  // The plain pass resets stage 1 but does not reach stage 5, so the operation from the earlier
  // pass is still there.
  EXPECT_EQ(Stage(5, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
}

TEST_F(Shaders, PixelProgramsAreSharedByNameAndVertexProgramsAreNot) {
  // Set before Cache starts the engine; Cache changes only the texture count, so this version
  // stays in force for the ps.1.1 programs.
  plD3D9::Machine().adapters[0].devices[0].caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
  dispDev& cache = Cache();
  shdPass a(&cache), b(&cache);
  a.SetPixelShaderByName("x", kTint);
  // The lookup ignores case, so this finds the program already registered as x and the second text
  // is not used.
  b.SetPixelShaderByName("X", kFlat);
  ASSERT_NE(a.GetPixelShader(), nullptr);
  ASSERT_NE(a.GetPixelShader()->GetShader(), nullptr);
  EXPECT_EQ(a.GetPixelShader(), b.GetPixelShader());
  // A separate build of the first text gives the size to expect. GetFunction with a null buffer
  // reports only the size.
  shdAsmPixelShader tint(Device(), kTint);
  UINT size = 0, expected = 0;
  a.GetPixelShader()->GetShader()->GetFunction(nullptr, &size);
  tint.GetShader()->GetFunction(nullptr, &expected);
  EXPECT_EQ(size, expected);  // built from the first text

  a.SetVertexShader(kVertexProgram);
  auto first = a.GetVertexShader();
  // The same text given twice still makes a new program, as vertex programs are not looked up.
  a.SetVertexShader(kVertexProgram);
  EXPECT_NE(a.GetVertexShader(), first);
  EXPECT_NE(a.GetVertexShader()->GetShader(), nullptr);
}

TEST_F(Shaders, ApplySetsMaterialProgramsAndStages) {
  dispDev& cache = Cache();
  shdPass pass(&cache);
  pass.GetMaterial().Diffuse = {0.25f, 0.5f, 0.75f, 1.f};
  pass.SetPixelShaderByName("tint", kTint);
  pass.GetStages().push_back(std::make_shared<shdStage>());
  // Clears the device's slot first, so a program found there afterwards must come from Apply.
  Device()->SetPixelShader(nullptr);
  pass.Apply();
  D3DMATERIAL9 material{};
  Device()->GetMaterial(&material);
  EXPECT_EQ(material.Diffuse.g, 0.5f);
  // The power was not set here, so 64 is what a new pass's material starts with.
  EXPECT_EQ(material.Power, 64.f);
  IDirect3DPixelShader9* bound = nullptr;
  Device()->GetPixelShader(&bound);
  EXPECT_EQ(bound, pass.GetPixelShader()->GetShader());
  // The device's getters add a reference to what they return, so each one is released here or the
  // object would leak.
  if (bound) bound->Release();

  shdPass copy(&cache);
  copy.CopyFrom(pass);
  EXPECT_EQ(copy.GetPixelShader(), pass.GetPixelShader());
  ASSERT_EQ(copy.GetStageCount(), 1u);
  // A copy shares the pixel program but gets its own stage objects, so a change to a stage of the
  // copy does not reach the source.
  EXPECT_NE(copy.GetStage(0), pass.GetStage(0));
  EXPECT_EQ(copy.GetMaterial().Diffuse.b, 0.75f);
  copy.Apply();
  Device()->GetPixelShader(&bound);
  EXPECT_EQ(bound, pass.GetPixelShader()->GetShader());
  if (bound) bound->Release();
  shdPass plain(&cache);
  plain.Apply();
  Device()->GetPixelShader(&bound);
  // A pass without a program must unbind the one left by the copy, or its fixed-function stages
  // would have no effect.
  EXPECT_EQ(bound, nullptr);
}

TEST_F(Shaders, StageAndPassDumps) {
  dispDev& cache = Cache();
  shdPass pass(&cache);
  // The second stage has an empty name, which still has to print its label and line.
  for (const char* name : {"Base", ""}) {
    auto stage = std::make_shared<shdStage>();
    stage->SetName(name);
    pass.GetStages().push_back(stage);
  }
  krString out;
  pass.DumpStages(out);
  EXPECT_STREQ(out.GetText(),
               "Stage 0 :    Name : Base\nTexture :   Count : 0\nUVXForm : 0\nMovie : 0 Frames\n"
               "Stage 1 :    Name : \nTexture :   Count : 0\nUVXForm : 0\nMovie : 0 Frames\n");
  shdShader shader(&cache);
  shader.SetName("Wall");
  shader.AddPass(std::make_shared<shdPass>(&cache));
  krString dump;
  shader.Dump(dump);
  // A pass without stages adds only its heading and an empty line.
  EXPECT_STREQ(dump.GetText(), "Wall\n1 Pass\nPass 0:\n\n");
}

// A mesh of six vertices whose batch is vertices 2 to 5: a quad as two
// triangles.
mshTriMeshData SixVertices() {
  mshTriMeshData mesh;
  for (u32 i = 0; i < 6; ++i) {
    // Positions, coordinates and colours follow from the index, so a misplaced vertex shows.
    // Vertex 3 is at (3, 3.5, -3) with coordinates (0.375, 0.625) and colour 0xFF000003.
    const f32 f = static_cast<f32>(i);
    mesh.m_positions.push_back({f, f + 0.5f, -f});
    mesh.m_normals.push_back({0.f, 0.f, 1.f});
    mesh.m_uvSets[0].push_back({f / 8.f, 1.f - f / 8.f});
    mesh.m_colors.push_back(0xFF000000u | i);
  }
  return mesh;
}
// Entries 2 to 7 are the batch's two triangles, (2, 3, 4) and (3, 5, 4). The entries around them
// name vertices 0 and 1, outside the batch.
const u16 kIndices[] = {0, 1, 2, 3, 4, 3, 5, 4, 1};

// The index range excludes its end and the vertex range includes its last: 8 - 2 = 6 indices, and
// vertices 2 to 5 make four. The batch only points to the mesh, which must outlive it.
shdBatch Batch(const mshTriMeshData& mesh) {
  shdBatch b;
  b.mesh = &mesh;
  b.indices = kIndices;
  b.indexArrayLength = 9;
  b.firstIndex = 2;
  b.endIndex = 8;
  b.firstVertex = 2;
  b.lastVertex = 5;
  return b;
}

// The record is 44 bytes long. It has two coordinate sets although the mesh fills only its first,
// which shows where the second one is read from.
void Declare(shdShader& shader) {
  kgVBDeclaration& d = shader.GetDeclaration();
  d.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
  d.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL);
  d.Add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR);
  d.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
  d.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1);
}

// The flag must match the buffer's real kind, because the casts are not checked.
std::vector<u8> Contents(IDirect3DResource9* buffer, bool vertex) {
  void* data = nullptr;
  UINT size = 0;
  if (vertex) {
    auto* vb = static_cast<IDirect3DVertexBuffer9*>(buffer);
    D3DVERTEXBUFFER_DESC desc{};
    vb->GetDesc(&desc);
    size = desc.Size;
    vb->Lock(0, 0, &data, D3DLOCK_READONLY);
    // Copied before Unlock, since the locked pointer is not valid afterwards. A lock of offset 0
    // and size 0 covers the whole buffer.
    std::vector<u8> out(static_cast<u8*>(data), static_cast<u8*>(data) + size);
    vb->Unlock();
    return out;
  }
  auto* ib = static_cast<IDirect3DIndexBuffer9*>(buffer);
  D3DINDEXBUFFER_DESC desc{};
  ib->GetDesc(&desc);
  size = desc.Size;
  ib->Lock(0, 0, &data, D3DLOCK_READONLY);
  std::vector<u8> out(static_cast<u8*>(data), static_cast<u8*>(data) + size);
  ib->Unlock();
  return out;
}

TEST_F(Shaders, BuffersFollowTheDeclarationAndIndicesAreRebased) {
  dispDev& cache = Cache();
  const mshTriMeshData mesh = SixVertices();
  shdShader shader(&cache);
  Declare(shader);
  ASSERT_TRUE(shader.CreateBuffers(Batch(mesh)));
  ASSERT_EQ(shader.GetIndexBuffers().size(), 1u);
  const std::vector<u8> indices = Contents(shader.GetIndexBuffers()[0]->GetDeviceBuffer(), false);
  // Each index is lowered by the batch's first vertex, since the buffer starts there: 2, 3, 4, 3,
  // 5, 4 become 0, 1, 2, 1, 3, 2.
  const u16 rebased[] = {0, 1, 2, 1, 3, 2};
  ASSERT_EQ(indices.size(), sizeof(rebased));
  EXPECT_EQ(std::memcmp(indices.data(), rebased, sizeof(rebased)), 0);

  const std::vector<u8> vertices = Contents(shader.GetVertexBuffers()[0]->GetDeviceBuffer(), true);
  const u32 stride = 12 + 12 + 4 + 8 + 8;
  ASSERT_EQ(vertices.size(), 4u * stride);
  for (u32 r = 0; r < 4; ++r) {
    const u8* record = vertices.data() + r * stride;
    // Record 0 holds vertex 2, because only the batch's vertices are copied.
    const u32 v = r + 2;
    EXPECT_EQ(std::memcmp(record, &mesh.m_positions[v], 12), 0) << r;
    EXPECT_EQ(std::memcmp(record + 12, &mesh.m_normals[v], 12), 0) << r;
    EXPECT_EQ(std::memcmp(record + 24, &mesh.m_colors[v], 4), 0) << r;
    // Every set comes from the mesh's channel 0 while the channel table is 0.
    EXPECT_EQ(std::memcmp(record + 28, &mesh.m_uvSets[0][v], 8), 0) << r;
    EXPECT_EQ(std::memcmp(record + 36, &mesh.m_uvSets[0][v], 8), 0) << r;
  }
}

TEST_F(Shaders, PositionOnlyRecordsLeaveTheRestUntouched) {
  dispDev& cache = Cache();
  const mshTriMeshData mesh = SixVertices();
  shdShader positions(&cache);
  positions.GetDeclaration().Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
  // Room for three 12-byte records plus four guard bytes. The vertex range 1 to 3 includes its
  // end, so exactly 36 bytes may change.
  std::vector<u8> out(3 * 12 + 4, 0xAB);
  positions.FillVertices(mesh, 1, 3, out.data());
  EXPECT_EQ(std::memcmp(out.data(), &mesh.m_positions[1], 36), 0);
  EXPECT_EQ(out[36], 0xAB);
  // An element the mesh has no array for is left as it was.
  shdShader tangents(&cache);
  tangents.GetDeclaration().Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
  tangents.GetDeclaration().Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT);
  // One record of position and tangent; the fill value shows whether the last 12 bytes were
  // written.
  std::vector<u8> wide(24, 0xCD);
  tangents.FillVertices(mesh, 0, 0, wide.data());
  EXPECT_EQ(std::memcmp(wide.data(), &mesh.m_positions[0], 12), 0);
  EXPECT_EQ(wide[12], 0xCD);
  EXPECT_EQ(wide[23], 0xCD);
}

// Elements of other types than the mesh's own are written as the element
// table encodes them, each in its own bytes.
TEST_F(Shaders, RecordsFollowTheDeclaredElementTypes) {
  dispDev& cache = Cache();
  const mshTriMeshData mesh = SixVertices();
  shdShader shader(&cache);
  kgVBDeclaration& d = shader.GetDeclaration();
  d.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
  d.Add(D3DDECLTYPE_SHORT4N, D3DDECLUSAGE_NORMAL);
  d.Add(D3DDECLTYPE_UBYTE4N, D3DDECLUSAGE_COLOR);
  d.AddUsageIndex(D3DDECLTYPE_FLOAT16_2, D3DDECLUSAGE_TEXCOORD, 0);
  d.Add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TANGENT);
  const u32 stride = 12 + 8 + 4 + 4 + 4;
  ASSERT_EQ(static_cast<u32>(d.GetStride(0)), stride);
  // Two records of 32 bytes and one guard byte, which must survive the fill.
  std::vector<u8> out(2 * stride + 1, 0xAB);
  shader.FillVertices(mesh, 2, 3, out.data());
  for (u32 r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    const u8* record = out.data() + r * stride;
    const u32 v = r + 2;
    float f[4];
    // Decoding to floats lets the packed value be compared with the mesh. The tolerance covers the
    // rounding, as one step of a normalized short is about 0.00003.
    ASSERT_TRUE(plD3D9VertexElement::Decode(D3DDECLTYPE_SHORT4N, record + 12, f));
    EXPECT_NEAR(f[0], mesh.m_normals[v].x, 1e-4f);
    EXPECT_NEAR(f[1], mesh.m_normals[v].y, 1e-4f);
    EXPECT_NEAR(f[2], mesh.m_normals[v].z, 1e-4f);
    // The colour's red, green, blue and alpha bytes in that order.
    const u32 c = mesh.m_colors[v];
    // Vertex 2's colour 0xFF000002 becomes the bytes 0, 0, 2, 255. A D3DCOLOR element would hold
    // them in memory as 2, 0, 0, 255.
    EXPECT_EQ(record[20], (c >> 16) & 0xFF);
    EXPECT_EQ(record[21], (c >> 8) & 0xFF);
    EXPECT_EQ(record[22], c & 0xFF);
    EXPECT_EQ(record[23], c >> 24);
    ASSERT_TRUE(plD3D9VertexElement::Decode(D3DDECLTYPE_FLOAT16_2, record + 24, f));
    EXPECT_NEAR(f[0], mesh.m_uvSets[0][v][0], 1e-3f);
    EXPECT_NEAR(f[1], mesh.m_uvSets[0][v][1], 1e-3f);
    // The mesh has no tangents: their element is left as it was.
    EXPECT_EQ(record[28], 0xAB);
    EXPECT_EQ(record[31], 0xAB);
  }
  EXPECT_EQ(out[2 * stride], 0xAB);
}

TEST_F(Shaders, BeginCountsEnabledPassesAndActivatePassDrawsTheRightOne) {
  dispDev& cache = Cache();
  const mshTriMeshData mesh = SixVertices();
  shdShader shader(&cache);
  Declare(shader);
  // Each pass gets its own cull mode, so the device's state tells which pass ran.
  const DWORD culls[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
  for (DWORD cull : culls) {
    auto pass = std::make_shared<shdPass>(&cache);
    pass->SetRenderState(D3DRS_CULLMODE, cull);
    shader.AddPass(pass);
  }
  shader.GetPass(1)->SetEnabled(false);
  ASSERT_TRUE(shader.CreateBuffers(Batch(mesh)));
  cache.BeginScene();
  const UINT draws = Device()->DrawCallCount();
  const i32 primitives = m_engine->GetPrimitiveCount();
  EXPECT_EQ(shader.Begin(nullptr), 2u);
  // The number counts enabled passes only. With the middle pass disabled, 1 means the third pass,
  // whose cull mode is counter-clockwise.
  EXPECT_TRUE(shader.ActivatePass(1));
  EXPECT_EQ(Render(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
  // ActivatePass applies the states and also draws, so no separate draw call is needed. The
  // assertion also guards the access to the last call below.
  ASSERT_EQ(Device()->DrawCallCount(), draws + 1);
  const plD3D9DrawCall& call = Device()->FrameDrawCalls().back();
  EXPECT_EQ(call.kind, plD3D9DrawCall::kIndexedPrimitive);
  EXPECT_EQ(call.type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(call.numVertices, 4u);
  EXPECT_EQ(call.primitiveCount, 2u);
  EXPECT_EQ(m_engine->GetPrimitiveCount(), primitives + 2);

  TestSupport::LogCapture log({krLOG_ASSERT});
  // The shader does have a pass at index 2, but only two are enabled. The call is refused with a
  // log entry and draws nothing.
  EXPECT_FALSE(shader.ActivatePass(2));
  EXPECT_EQ(Device()->DrawCallCount(), draws + 1);
  EXPECT_TRUE(log.Has(krLOG_ASSERT, "cannot activate pass, not enough active pass available"));
  shader.End();
  cache.EndScene();

  shdShader empty(&cache);
  EXPECT_EQ(empty.Begin(nullptr), 0u);
  empty.DrawBatch(0);  // no buffers: nothing
  EXPECT_EQ(Device()->DrawCallCount(), draws + 1);
}

TEST_F(Shaders, ADynamicShaderRefillsAtBegin) {
  dispDev& cache = Cache();
  mshTriMeshData mesh = SixVertices();
  shdShader shader(&cache);
  shader.GetDeclaration().Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
  // Set before the buffers are made, because they take their kind from it at creation.
  shader.SetDynamic(true);
  ASSERT_TRUE(shader.CreateBuffers(Batch(mesh)));
  EXPECT_TRUE(shader.GetVertexBuffers()[0]->IsDynamic());
  // Changed after the buffers were filled. Begin reads the mesh again through the batch's pointer,
  // so the new position must appear, even though the shader has no pass to draw.
  mesh.m_positions[3] = {7.f, 8.f, 9.f};
  shader.Begin(nullptr);
  const std::vector<u8> vertices = Contents(shader.GetVertexBuffers()[0]->GetDeviceBuffer(), true);
  // Vertex 3 is the second record, 12 bytes in, as the batch starts at vertex 2.
  EXPECT_EQ(std::memcmp(vertices.data() + 12, &mesh.m_positions[3], 12), 0);
}

TEST_F(Shaders, BadBatchesAreRefused) {
  dispDev& cache = Cache();
  const mshTriMeshData mesh = SixVertices();
  shdShader shader(&cache);
  Declare(shader);
  struct Case {
    const char* what;
    void (*spoil)(shdBatch&);
  };
  // Each case breaks one limit of a valid batch: the array has 9 indices, vertex 5 is the last
  // one, a start at index 0 brings in vertices 0 and 1, and the first vertex must not follow the
  // last.
  const Case cases[] = {
      {"index range past the array", [](shdBatch& b) { b.endIndex = 10; }},
      {"vertex range past the mesh", [](shdBatch& b) { b.lastVertex = 6; }},
      {"index outside the vertex range", [](shdBatch& b) { b.firstIndex = 0; }},
      {"reversed vertex range", [](shdBatch& b) { b.firstVertex = 5, b.lastVertex = 4; }},
  };
  for (const Case& c : cases) {
    TestSupport::LogCapture log({krLOG_ASSERT});
    // A fresh batch for each case keeps the changes from adding up.
    shdBatch b = Batch(mesh);
    c.spoil(b);
    EXPECT_FALSE(shader.CreateBuffers(b)) << c.what;
    // The one shader serves all the cases, so a refusal must leave no buffers behind for the next.
    EXPECT_TRUE(shader.GetVertexBuffers().empty()) << c.what;
    EXPECT_TRUE(log.HasOn(krLOG_ASSERT)) << c.what;
  }
}

TEST_F(Shaders, CopyAppendsPassesAndUVChannelsAreCounted) {
  dispDev& cache = Cache();
  shdShader source(&cache);
  source.SetName("Source");
  source.SetPhaseMask(6);
  const i32 channels[][2] = {{1, 2}, {1, -1}};
  for (const auto& pair : channels) {
    auto pass = std::make_shared<shdPass>(&cache);
    for (i32 channel : pair) {
      auto stage = std::make_shared<shdStage>();
      stage->SetUVChannel(channel);
      pass->GetStages().push_back(stage);
    }
    source.AddPass(pass);
  }
  // Channel 1 occurs in both passes and one stage has -1. Neither the repeat nor the -1 raises the
  // count, which stays at 2.
  EXPECT_EQ(source.CountUVChannels(), 2u);
  shdShader target(&cache);
  target.AddPass(std::make_shared<shdPass>(&cache));
  target.CopyFrom(source);
  // The target keeps its own pass and gets copies of the source's two after it, so the source's
  // first pass is matched by the target's pass 1. Name and phase mask are taken over.
  EXPECT_EQ(target.GetPassCount(), 3u);
  EXPECT_NE(target.GetPass(1), source.GetPass(0));
  EXPECT_STREQ(target.GetName().GetText(), "Source");
  // Phases are tested as bits: the mask 6 is 4 + 2, so it has 2 but not 1.
  EXPECT_TRUE(target.HasPhase(2));
  EXPECT_FALSE(target.HasPhase(1));
  EXPECT_EQ(target.CountUVChannels(), 2u);
  // Create gives an empty shader with the starting mask 1 and takes over neither passes nor mask.
  auto made = source.Create();
  EXPECT_EQ(made->GetPassCount(), 0u);
  EXPECT_EQ(made->GetPhaseMask(), 1u);
}

// A lit, textured quad drawn through a shader and the cache: what the device
// holds when the draw is made, and the picture it draws.
TEST_F(Shaders, ALitTexturedQuadDrawsUnderThePassStates) {
  dispDev& cache = Cache();
  mshTriMeshData quad;
  quad.m_positions = {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}};
  // The normals point against the light's direction along z, so the light meets the quad head-on
  // and gives its full diffuse colour.
  quad.m_normals.assign(4, {0, 0, -1});
  quad.m_uvSets[0] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  const u16 indices[] = {0, 1, 2, 2, 1, 3};
  shdShader shader(&cache);
  kgVBDeclaration& d = shader.GetDeclaration();
  d.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
  d.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL);
  d.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
  auto pass = std::make_shared<shdPass>(&cache);
  // Without culling the winding of the two triangles does not matter.
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
  pass->GetMaterial().Diffuse = {1.f, 0.5f, 0.25f, 1.f};
  shader.AddPass(pass);
  shdBatch batch;
  batch.mesh = &quad;
  batch.indices = indices;
  batch.indexArrayLength = 6;
  batch.endIndex = 6;
  batch.lastVertex = 3;
  ASSERT_TRUE(shader.CreateBuffers(batch));

  auto light = std::make_shared<lgtLight>();
  light->SetType(lgtKIND_DIRECTIONAL);
  light->SetDiffuse({1.f, 1.f, 1.f, 1.f});
  light->SetDirection(kmPnt3<float>(0.f, 0.f, 1.f));
  // Clears any other lights first, as they would add to the pixel checked at the end.
  cache.RemoveLights(true);
  cache.AddLight(light, true);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(Device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  D3DLOCKED_RECT texels{};
  ASSERT_EQ(texture->LockRect(0, &texels, nullptr, 0), D3D_OK);
  for (int y = 0; y < 4; ++y) {
    // Rows are stepped by the pitch, which may be larger than the width times four bytes.
    u32* row = reinterpret_cast<u32*>(static_cast<u8*>(texels.pBits) + y * texels.Pitch);
    for (int x = 0; x < 4; ++x) row[x] = 0xFF808080;
  }
  texture->UnlockRect(0);
  // Bound straight to the device: the pass has no stages, and applying it must leave this texture
  // in place, which is checked after the draw.
  Device()->SetTexture(0, texture);
  // Identity transforms: the quad covers the whole viewport.
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) Device()->SetTransform(t, &identity);
  ASSERT_EQ(Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0), D3D_OK);
  Device()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0);  // when the device has a depth buffer

  cache.BeginScene();
  const UINT draws = Device()->DrawCallCount();
  const u32 n = shader.Begin(nullptr);
  for (u32 i = 0; i < n; ++i) shader.ActivatePass(i);
  // End belongs to a Begin that reported at least one pass.
  if (n) shader.End();
  cache.EndScene();
  ASSERT_EQ(Device()->DrawCallCount(), draws + 1);
  EXPECT_EQ(Device()->FrameDrawCalls().back().primitiveCount, 2u);
  EXPECT_EQ(Render(D3DRS_LIGHTING), 1u);
  EXPECT_EQ(Render(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
  EXPECT_EQ(Stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
  EXPECT_EQ(Stage(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
  BOOL on = FALSE;
  Device()->GetLightEnable(static_cast<DWORD>(light->GetHardwareIndex()), &on);
  EXPECT_EQ(on, TRUE);
  D3DMATERIAL9 material{};
  Device()->GetMaterial(&material);
  EXPECT_EQ(material.Diffuse.b, 0.25f);
  IDirect3DBaseTexture9* bound = nullptr;
  Device()->GetTexture(0, &bound);
  EXPECT_EQ(bound, texture);
  if (bound) bound->Release();
  IDirect3DVertexBuffer9* stream = nullptr;
  UINT offset = 0, stride = 0;
  Device()->GetStreamSource(0, &stream, &offset, &stride);
  EXPECT_EQ(stream, shader.GetVertexBuffers()[0]->GetDeviceBuffer());
  // Position 12, normal 12 and one coordinate set 8 bytes.
  EXPECT_EQ(stride, 32u);
  if (stream) stream->Release();

  // The centre pixel: texel 0x80 in each channel times the lit material's
  // diffuse colour (1, 0.5, 0.25) under a white light facing the quad.
  const D3DSURFACE_DESC desc = TestSupport::BackBufferDesc(Device());
  ASSERT_GT(desc.Width, 0u);
  const u32 centre = TestSupport::BackBufferPixel(Device(), desc.Width / 2, desc.Height / 2);
  // 0x80 is 128; times 1, 0.5 and 0.25 it gives 128, 64 and 32. One step of tolerance allows for
  // rounding.
  const int expected[3] = {0x80, 0x40, 0x20};
  for (int c = 0; c < 3; ++c) {
    const int value = static_cast<int>((centre >> (16 - 8 * c)) & 0xFF);
    EXPECT_NEAR(value, expected[c], 1) << "channel " << c << " of " << std::hex << centre;
  }
  // The device holds its own reference while the texture is bound, so the slot is cleared before
  // the last one is released.
  Device()->SetTexture(0, nullptr);
  texture->Release();
}

}  // namespace
