/*
 * Turns a computed run-time tree into device buffers once, then draws it for any number of
 * instances. Build copies the geometry into vertex buffers, with one level-0 index strip for each
 * of branches and fronds and one buffer per leaf level. The Bind methods set streams, materials
 * and shader constants for the Draw methods that follow, and the tree passed to a draw decides the
 * level, which picks an index count or a leaf buffer. m_geometry is a record shared by the
 * instances, so its contents hold only until the next GetGeometry call.
 */
#include "SpeedTree/stTreeInstanceData.h"

#include <algorithm>
#include <cstring>

#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "SpeedTree/stCompositeTextureLoader.h"

namespace {
// The two triangles of a leaf card.
constexpr u32 kLeafCorners[6] = {0, 1, 2, 0, 2, 3};

// Goes through the engine's state cache instead of straight to the device; without an engine or a
// cache the state is left as it is.
void SetStateCached(u32 state, u32 value) {
  if (g_pEngine && g_pEngine->GetStateCache()) g_pEngine->GetStateCache()->SetRenderState(state, value);
}

void SetConstant(u32 reg, f32 x, f32 y, f32 z, f32 w) {
  const f32 v[4] = {x, y, z, w};
  if (IDirect3DDevice9* d = kgEngineDevice()) d->SetVertexShaderConstantF(reg, v, 1);
}

// Build later replaces diffuse, specular and power through MaterialFrom, so of these values the
// ambient and emissive ones are those that stay.
D3DMATERIAL9 DefaultMaterial() {
  D3DMATERIAL9 m{};
  m.Diffuse = {1, 1, 1, 1};
  m.Ambient = {1, 1, 1, 1};
  m.Specular = {1, 1, 1, 1};
  m.Emissive = {0, 0, 0, 0};
  m.Power = 5.f;
  return m;
}

// Reads a table of at least 13 floats: 0 to 2 are diffuse, 6 to 8 specular and 12 the power. Alpha
// is set to 1, and ambient and emissive keep what m already held.
void MaterialFrom(D3DMATERIAL9& m, const f32* values) {
  m.Diffuse = {values[0], values[1], values[2], 1.f};
  m.Specular = {values[6], values[7], values[8], 1.f};
  m.Power = values[12];
}

// The run time's strip of the first strip of a part at a level, 0 without.
u32 FirstStripLength(const CSpeedTreeRT::SIndexed& part) {
  return part.m_usNumStrips > 0 && part.m_pStripLengths ? part.m_pStripLengths[0] : 0;
}

}  // namespace

stTreeInstanceData::stTreeInstanceData() : m_branchMaterial(DefaultMaterial()), m_leafMaterial(DefaultMaterial()) {}

// The vertex buffers go back to the vertex controller, provided the engine still exists. The index
// buffers were not made by that controller and are freed by their own deleter.
stTreeInstanceData::~stTreeInstanceData() {
  if (g_pEngine && g_pEngine->GetVertexCtrl()) {
    kgVertexCtrl* vc = g_pEngine->GetVertexCtrl();
    if (m_branchVertices) vc->Release(m_branchVertices);
    for (const auto& leaves : m_leafVertices)
      if (leaves) vc->Release(leaves);
    if (m_frondVertices) vc->Release(m_frondVertices);
  }
  m_geometry.reset();
}

// Meant to run once per object, because BuildLeaves appends to its lists and its declaration
// without clearing them. The full geometry has to be fetched first: the part builders read their
// vertex and leaf arrays out of m_geometry.
void stTreeInstanceData::Build(CSpeedTreeRT* tree, const krString& folder, const krString& selfShadowName,
                               i32 selfShadowWidth, i32 selfShadowHeight) {
  m_geometry = std::make_unique<CSpeedTreeRT::SGeometry>();
  tree->GetGeometry(*m_geometry, CSpeedTreeRT::kAllGeometry);
  tree->GetBoundingBox(m_boundingBox);
  tree->GetTextures(m_textures);
  tree->SetLodLevel(1.f);

  // A part without triangles is skipped. Its buffers stay null and its count list empty, which the
  // Draw methods take as nothing to draw.
  if (tree->GetBranchTriangleCount(-1.f) > 0) BuildBranches(tree);
  if (tree->GetFrondTriangleCount(-1.f) > 0) BuildFronds(tree);
  if (tree->GetLeafTriangleCount(-1.f) > 0) BuildLeaves(tree);

  MaterialFrom(m_branchMaterial, tree->GetBranchMaterial());
  MaterialFrom(m_leafMaterial, tree->GetLeafMaterial());

  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (textures && m_textures.m_pBranchTextureFilename && *m_textures.m_pBranchTextureFilename) {
    // No separator is added between the two, so the folder has to end in one: "trees\" and
    // "bark.dds" give "trees\bark.dds".
    m_branchTextureName = folder;
    m_branchTextureName.Append(m_textures.m_pBranchTextureFilename);
    m_branchTexture = textures->LoadRgbAlphaMixed(m_branchTextureName, krString("@ 255 255 255 255"), 0, false);
  }
  if (!selfShadowName.IsEmpty() && FileExists(selfShadowName, true))
    m_selfShadowTexture = stCompositeTextureLoader::LoadSized(selfShadowName, selfShadowWidth, selfShadowHeight);
}

// The elements follow the field order of stTreeVertex, 12 + 12 + 8 + 8 + 8 = 48 bytes. A change to
// that struct has to be repeated here, or the device reads the wrong fields.
void stTreeInstanceData::AddDeclaration(kgVBDeclaration& d) {
  d.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  d.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
  d.Add(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
  d.Add(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1);
  d.Add(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 2);
}

// The first three floats are the minimum, the last three the maximum. The box starts inside out,
// so the first point sets both ends: x = 2 gives 2 and 2, then x = -1 gives -1 and 2. A tree
// without frond vertices or leaves keeps it inside out.
void stTreeInstanceData::GrowFoliage(const f32* p) {
  for (int i = 0; i < 3; ++i) {
    m_foliageBox[i] = std::min(m_foliageBox[i], p[i]);
    m_foliageBox[3 + i] = std::max(m_foliageBox[3 + i], p[i]);
  }
}

// Makes one vertex buffer for all levels and one index buffer with the level-0 strip. The other
// levels give only their strip length, as the Draw methods draw the leading part of that same
// strip: with lengths 900 and 300, level 1 uses the first 300 indices. An early return leaves the
// index buffer null, and the part is then not drawn.
void stTreeInstanceData::BuildIndexed(CSpeedTreeRT* tree, u32 part, std::shared_ptr<kgVertexDx>* vertices,
                                      std::shared_ptr<kgIndexDx>* indices, u32* vertexCount, std::vector<u32>* counts,
                                      bool growFoliage) {
  const bool branches = part == CSpeedTreeRT::kBranchGeometry;
  const CSpeedTreeRT::SIndexed& src = branches ? m_geometry->m_sBranches : m_geometry->m_sFronds;
  *vertexCount = src.m_usVertexCount;
  if (*vertexCount < 2) {
    *vertexCount = 0;
    return;
  }
  // Branches and fronds share this declaration, so only the first of them to be built adds the
  // elements; adding them again would lengthen the vertex layout.
  if (m_declaration.GetStride(0) == 0) AddDeclaration(m_declaration);
  kgVertexCtrl* vc = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!vc) return;
  *vertices = vc->CreateStream(*vertexCount, D3DUSAGE_WRITEONLY, m_declaration, 0, D3DPT_TRIANGLESTRIP);
  if (!*vertices) {
    *vertexCount = 0;
    return;
  }
  // src refers into m_geometry, whose record the level loop below refills, so the vertices have to
  // be copied before that loop.
  auto* out = static_cast<stTreeVertex*>((*vertices)->GetData());
  if (out) {
    for (u32 i = 0; i < *vertexCount; ++i) {
      stTreeVertex& v = out[i];
      std::memcpy(v.position, src.m_pCoords + 3 * i, sizeof v.position);
      std::memcpy(v.normal, src.m_pNormals + 3 * i, sizeof v.normal);
      std::memcpy(v.texCoord0, src.m_pTexCoords0 + 2 * i, sizeof v.texCoord0);
      v.texCoord1[0] = static_cast<f32>(src.m_pWindMatrixIndices[i]) * 4.f;
      v.texCoord1[1] = src.m_pWindWeights[i];
      std::memcpy(v.texCoord2, src.m_pShadowCoords + 2 * i, sizeof v.texCoord2);
      if (growFoliage) GrowFoliage(v.position);
    }
  }
  (*vertices)->Unlock();

  const i32 levels = branches ? tree->GetNumBranchLodLevels() : tree->GetNumFrondLodLevels();
  counts->clear();
  // A level without a strip is pushed as 0, so that the position in the list stays the level
  // number.
  for (i32 i = 0; i < levels; ++i) {
    if (branches)
      tree->GetGeometry(*m_geometry, part, i, -1, -1);
    else
      tree->GetGeometry(*m_geometry, part, -1, i, -1);
    counts->push_back(FirstStripLength(branches ? m_geometry->m_sBranches : m_geometry->m_sFronds));
  }
  // The loop left the record at the last level. Level 0 is fetched again because its strip is the
  // one stored.
  if (branches)
    tree->GetGeometry(*m_geometry, part, 0, -1, -1);
  else
    tree->GetGeometry(*m_geometry, part, -1, 0, -1);
  const CSpeedTreeRT::SIndexed& level0 = branches ? m_geometry->m_sBranches : m_geometry->m_sFronds;
  const u32 length = FirstStripLength(level0);
  if (length == 0) return;
  // An object from KR_NEW has to be freed with KR_DELETE, hence the shared pointer's own deleter.
  auto buffer = std::shared_ptr<kgIndexDx>(KR_NEW(krMEMCAT_GRAPH, kgIndexDx), [](kgIndexDx* p) { KR_DELETE(p); });
  if (!buffer->Create(length, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16)) return;
  if (void* data = buffer->GetData()) std::memcpy(data, level0.m_pStrips[0], length * sizeof(u16));
  buffer->Unlock();
  *indices = buffer;
}

void stTreeInstanceData::BuildBranches(CSpeedTreeRT* tree) {
  BuildIndexed(tree, CSpeedTreeRT::kBranchGeometry, &m_branchVertices, &m_branchIndices, &m_branchVertexCount,
               &m_branchIndexCounts, false);
}

// Frond vertices widen m_foliageBox; branch vertices do not.
void stTreeInstanceData::BuildFronds(CSpeedTreeRT* tree) {
  BuildIndexed(tree, CSpeedTreeRT::kFrondGeometry, &m_frondVertices, &m_frondIndices, &m_frondVertexCount,
               &m_frondIndexCounts, true);
}

// Makes one buffer per leaf level from the same leaves of layer 0; only the size adjustment
// differs between them. The six vertices of a leaf all carry its centre as position, and texCoord2
// names the table register of the corner each one stands for.
void stTreeInstanceData::BuildLeaves(CSpeedTreeRT* tree) {
  AddDeclaration(m_leafDeclaration);
  kgVertexCtrl* vc = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  const CSpeedTreeRT::SLeaf& layer = m_geometry->m_sLeaves0;
  const u32 n = layer.m_usLeafCount;
  const f32* adjustments = tree->GetLeafLodSizeAdjustments();
  // Without pixel shaders DrawLeaves rewrites the vertices on the CPU at each draw, so the buffer
  // has to be dynamic.
  const u32 usage = kgHasPixelShaders() ? D3DUSAGE_WRITEONLY : (D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
  for (i32 l = 0; l < tree->GetNumLeafLodLevels(); ++l) {
    m_leafCounts.push_back(n);
    if (n == 0 || !vc) continue;
    auto buffer = vc->CreateStream(n * 6, usage, m_leafDeclaration, 0, D3DPT_TRIANGLELIST);
    // A buffer that could not be made is stored as null, so that the position in the list stays
    // the leaf level; DrawLeaves skips it.
    m_leafVertices.push_back(buffer);
    if (!buffer) continue;
    auto* out = static_cast<stTreeVertex*>(buffer->GetData());
    for (u32 i = 0; out && i < n; ++i) {
      GrowFoliage(layer.m_pCenterCoords + 3 * i);
      for (u32 k = 0; k < 6; ++k) {
        const u32 c = kLeafCorners[k];
        stTreeVertex& v = out[i * 6 + k];
        std::memcpy(v.position, layer.m_pCenterCoords + 3 * i, sizeof v.position);
        std::memcpy(v.normal, layer.m_pNormals + 3 * i, sizeof v.normal);
        // A leaf has eight floats here, two for each of its four corners: leaf 2, corner 3 reads
        // entries 22 and 23.
        v.texCoord0[0] = layer.m_pTexCoords[i * 8 + c * 2];
        v.texCoord0[1] = layer.m_pTexCoords[i * 8 + c * 2 + 1];
        v.texCoord1[0] = static_cast<f32>(layer.m_pWindMatrixIndices[i]) * 4.f;
        v.texCoord1[1] = layer.m_pWindWeights[i];
        // The register is 4 + 4 * cluster + corner, so cluster 2, corner 3 gives 15. The leading 4
        // is kLeafTableRegister and has to change with it.
        v.texCoord2[0] = static_cast<f32>((layer.m_pLeafClusterIndices[i] + 1u) * 4u + c);
        v.texCoord2[1] = adjustments[l];
      }
    }
    buffer->Unlock();
  }
}

// Only diffuse and ambient are passed as constants; the rest of the material reaches the device
// through SetMaterial alone.
void stTreeInstanceData::SetMaterialConstants(const D3DMATERIAL9& m) {
  SetConstant(74, m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a);
  SetConstant(75, m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Ambient.a);
}

void stTreeInstanceData::BindBranches(CSpeedTreeRT* tree) {
  IDirect3DDevice9* d = kgEngineDevice();
  if (!d) return;
  if (m_branchTexture) m_branchTexture->Bind(0);
  if (m_branchIndices) m_branchIndices->SetIndices();
  if (m_branchVertices) m_branchVertices->SetStreamSource(0);
  d->SetVertexDeclaration(m_declaration.GetD3DDeclaration());
  d->SetMaterial(&m_branchMaterial);
  SetConstant(70, tree->GetLeafLightingAdjustment(), 0, 0, 0);
  SetMaterialConstants(m_branchMaterial);
}

void stTreeInstanceData::DrawBranches(CSpeedTreeRT* tree) {
  const i32 level = tree->GetDiscreteBranchLodLevel(tree->GetLodLevel());
  if (level < 0 || m_branchVertexCount == 0 || !m_branchIndices) return;
  if (static_cast<size_t>(level) >= m_branchIndexCounts.size()) return;
  // A strip shorter than three indices draws nothing (its count less two
  // would wrap around).
  const u32 count = m_branchIndexCounts[static_cast<size_t>(level)];
  if (count < 3) return;
  // The vertex range is the same at each level since the buffer is shared. A strip of 10 indices
  // makes 8 triangles.
  m_branchIndices->DrawIndexed(0, 0, m_branchVertexCount, 0, count - 2, D3DPT_TRIANGLESTRIP);
}

// Sets no vertex declaration and no material, so those from BindBranches have to be in force when
// the fronds are drawn.
void stTreeInstanceData::BindFronds(CSpeedTreeRT*) {
  if (m_frondIndexCounts.empty()) return;
  if (m_frondVertices) m_frondVertices->SetStreamSource(0);
  if (m_frondIndices) m_frondIndices->SetIndices();
}

void stTreeInstanceData::DrawFronds(CSpeedTreeRT* tree) {
  if (m_frondIndexCounts.empty() || tree->GetDiscreteFrondLodLevel(-1.f) == -1) return;
  if (!m_frondIndices || m_frondVertexCount == 0) return;
  // Another instance may have left its own level and alpha value in the shared record, so it is
  // refilled for this tree before either is read.
  tree->GetGeometry(*m_geometry, CSpeedTreeRT::kFrondGeometry);
  const CSpeedTreeRT::SIndexed& fronds = m_geometry->m_sFronds;
  SetStateCached(D3DRS_ALPHAREF, static_cast<u32>(fronds.m_fAlphaTestValue));
  const i32 level = fronds.m_nDiscreteLodLevel;
  if (level < 0 || static_cast<size_t>(level) >= m_frondIndexCounts.size()) return;
  const u32 count = m_frondIndexCounts[static_cast<size_t>(level)];
  if (count < 3) return;
  m_frondIndices->DrawIndexed(0, 0, m_frondVertexCount, 0, count - 2, D3DPT_TRIANGLESTRIP);
}

void stTreeInstanceData::BindLeaves(CSpeedTreeRT* tree) {
  IDirect3DDevice9* d = kgEngineDevice();
  if (m_leafCounts.empty() || !d) return;
  d->SetVertexDeclaration(m_leafDeclaration.GetD3DDeclaration());
  d->SetMaterial(&m_leafMaterial);
  SetConstant(70, tree->GetLeafLightingAdjustment(), 0, 0, 0);
  SetMaterialConstants(m_leafMaterial);
  tree->GetGeometry(*m_geometry, CSpeedTreeRT::kLeafGeometry, -1, -1, 0);
  // Counted in floats, four to a register: 256 floats make 64 registers, which are cut to 52 - 4 =
  // 48, room for 12 clusters of four corners.
  u32 count = 0;
  const f32* table = tree->GetLeafBillboardTable(count);
  // The table ends before the tree position register, whatever its size.
  const u32 registers = std::min(count / 4, kPositionRegister - kLeafTableRegister);
  if (table && registers > 0) d->SetVertexShaderConstantF(kLeafTableRegister, table, registers);
}

// Does on the CPU what the corner table does for a vertex program: moves each vertex from the
// leaf's centre out to its corner. A corner takes four floats of which three are used, so corner 2
// starts at 8. Six vertices are written per leaf, so the caller has to hold the leaf count to the
// buffer's size.
void stTreeInstanceData::FillLeavesOnCpu(stTreeVertex* vertices, const CSpeedTreeRT::SLeaf& layer) {
  for (u32 i = 0; i < layer.m_usLeafCount; ++i) {
    const f32* centre = layer.m_pCenterCoords + 3 * i;
    const f32* corners = layer.m_pLeafMapCoords[i];
    for (u32 k = 0; k < 6; ++k) {
      const u32 c = kLeafCorners[k];
      stTreeVertex& v = vertices[i * 6 + k];
      for (int a = 0; a < 3; ++a) v.position[a] = centre[a] + corners[c * 4 + a];
      std::memcpy(v.normal, layer.m_pNormals + 3 * i, sizeof v.normal);
      v.texCoord0[0] = layer.m_pTexCoords[i * 8 + c * 2];
      v.texCoord0[1] = layer.m_pTexCoords[i * 8 + c * 2 + 1];
    }
  }
}

// Both layers can be active at once and at different levels, so each picks its own buffer and
// alpha reference.
void stTreeInstanceData::DrawLeaves(CSpeedTreeRT* tree) {
  if (m_leafCounts.empty()) return;
  tree->GetGeometry(*m_geometry, CSpeedTreeRT::kLeafGeometry);
  for (const CSpeedTreeRT::SLeaf* layer : {&m_geometry->m_sLeaves0, &m_geometry->m_sLeaves1}) {
    const i32 level = layer->m_nDiscreteLodLevel;
    if (!layer->m_bIsActive || level < 0 || static_cast<size_t>(level) >= m_leafVertices.size()) continue;
    const std::shared_ptr<kgVertexDx>& buffer = m_leafVertices[static_cast<size_t>(level)];
    if (!buffer) continue;
    // A layer never draws more leaves than its buffer holds.
    const u32 leaves = std::min(layer->m_usLeafCount, m_leafCounts[static_cast<size_t>(level)]);
    if (!kgHasPixelShaders()) {
      if (auto* data = static_cast<stTreeVertex*>(buffer->LockRange(0, 0))) {
        // Only the count is lowered, in a copy, so that the shared record keeps its own; the array
        // pointers still lead to the run time's data.
        CSpeedTreeRT::SLeaf clipped = *layer;
        clipped.m_usLeafCount = leaves;
        FillLeavesOnCpu(data, clipped);
      }
      buffer->Unlock();
    }
    if (leaves == 0) continue;
    buffer->SetStreamSource(0);
    SetStateCached(D3DRS_ALPHAREF, static_cast<u32>(layer->m_fAlphaTestValue));
    // Each leaf card is two triangles, so 50 leaves draw 100.
    buffer->Draw(0, leaves * 2);
  }
}

bool stTreeInstanceData::HasBillboard(CSpeedTreeRT* tree) {
  if (!m_geometry) return false;
  tree->GetGeometry(*m_geometry, CSpeedTreeRT::kBillboardGeometry);
  return m_geometry->m_sBillboard0.m_bIsActive || m_geometry->m_sBillboard1.m_bIsActive;
}

// The corners are sent straight from memory, without a vertex buffer. SetFVF replaces the vertex
// declaration and DrawPrimitiveUP clears stream 0, so both have to be set again before branches,
// fronds or leaves are drawn.
void stTreeInstanceData::DrawBillboard(CSpeedTreeRT* tree) {
  IDirect3DDevice9* d = kgEngineDevice();
  if (!m_geometry || !d) return;
  tree->GetGeometry(*m_geometry, CSpeedTreeRT::kBillboardGeometry);
  for (const CSpeedTreeRT::SBillboard* b :
       {&m_geometry->m_sBillboard0, &m_geometry->m_sBillboard1, &m_geometry->m_sHorizontalBillboard}) {
    if (!b->m_bIsActive) continue;
    // Three position floats and two texture coordinates make 20 bytes a vertex, which the vertex
    // format and the stride passed below have to match.
    f32 quad[4][5];
    for (int i = 0; i < 4; ++i) {
      quad[i][0] = b->m_pCoords[i * 3];
      quad[i][1] = b->m_pCoords[i * 3 + 1];
      quad[i][2] = b->m_pCoords[i * 3 + 2];
      quad[i][3] = b->m_pTexCoords[i * 2];
      quad[i][4] = b->m_pTexCoords[i * 2 + 1];
    }
    d->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    SetStateCached(D3DRS_ALPHAREF, static_cast<u32>(b->m_fAlphaTestValue));
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 20);
    g_pEngine->AddDrawCounts(2, 1);
  }
}
