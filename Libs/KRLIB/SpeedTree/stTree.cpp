/*
 * Wraps one SpeedTree runtime object per tree. The file constructor loads and computes a model and
 * builds its render data; MakeInstance then makes further trees that share this data but own their
 * runtime object and position. For drawing, ComputeLod picks a clamped level of detail and
 * ApplyPosition hands the position to the device.
 */
#include "SpeedTree/stTree.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"

// Static, so one range limits the level of every tree; 0 to 1 is the widest setting.
f32 stLodRange::m_fMinimum = 0.f;
f32 stLodRange::m_fMaximum = 1.f;

namespace {

// Four wind matrices, from the first.
constexpr u32 kWindMatrices = 4;

}  // namespace

stTree::stTree(const krString& fileName, i32 modelIndex, f32 size, f32 nearFactor, f32 farFactor, i32 seed,
               bool selfShadow, i32 selfShadowWidth, i32 selfShadowHeight) {
  m_pTree = new CSpeedTreeRT;
  // The custom deleter pairs KR_DELETE with KR_NEW; the default deleter would call plain delete on
  // this memory.
  m_data = std::shared_ptr<stTreeInstanceData>(KR_NEW(krMEMCAT_TREE, stTreeInstanceData),
                                               [](stTreeInstanceData* p) { KR_DELETE(p); });
  m_data->m_modelIndex = modelIndex;

  krStreamBin file;
  file.LoadFile(fileName.GetText());
  m_pTree->SetTextureFlip(true);
  const bool loaded = m_pTree->LoadTree(file.GetData(), file.GetSize());
  if (!loaded) KR_LOG(krLOG_FILE, "stTree: %s: %s", fileName.GetText(), CSpeedTreeRT::GetCurrentError());
  if (!m_pTree->GetWarnings().empty())
    KR_LOG(krLOG_WARNING, "stTree: %s: values clamped:\n%s", fileName.GetText(), m_pTree->GetWarnings().c_str());
  m_pTree->SetBranchLightingMethod(CSpeedTreeRT::LIGHT_DYNAMIC);
  m_pTree->SetLeafLightingMethod(CSpeedTreeRT::LIGHT_DYNAMIC);
  m_pTree->SetFrondLightingMethod(CSpeedTreeRT::LIGHT_DYNAMIC);
  m_pTree->SetBranchWindMethod(CSpeedTreeRT::WIND_GPU);
  m_pTree->SetLeafWindMethod(CSpeedTreeRT::WIND_GPU);
  m_pTree->SetFrondWindMethod(CSpeedTreeRT::WIND_GPU);
  m_pTree->SetLocalMatrices(0, kWindMatrices);
  m_pTree->SetNumLeafRockingGroups(1);
  m_pTree->SetTreeSize(size, 0.f);
  m_pTree->SetLeafRockingState(true);
  // A failed load still gets this far, so the error is logged here only if loading worked. The
  // early return leaves the instance data without its Build step.
  if (!m_pTree->Compute(nullptr, static_cast<u32>(seed), true)) {
    if (loaded) KR_LOG(krLOG_FILE, "stTree: %s: %s", fileName.GetText(), CSpeedTreeRT::GetCurrentError());
    return;
  }
  m_pTree->GetBoundingBox(m_data->m_boundingBox);
  // The limits grow with the model's z extent: a height of 10 with factors 5 and 50 gives
  // distances 50 and 500.
  const f32 height = m_data->m_boundingBox[5] - m_data->m_boundingBox[2];
  m_pTree->SetLodLimits(height * nearFactor, height * farFactor);
  m_pTree->SetDropToBillboard(true);

  krString folder;
  GetFolderOfPath(folder, fileName);
  MakeFolderPath(folder);
  krString title;
  GetFileTitleOfPath(title, fileName);
  // Stays empty without self-shadowing; otherwise a title of Oak gives Oak_SelfMap.tga in the tree
  // file's own folder.
  krString selfShadowName;
  if (selfShadow) {
    selfShadowName = folder;
    selfShadowName.Append(title.GetText());
    selfShadowName.Append("_SelfMap.tga");
  }
  m_data->Build(m_pTree, folder, selfShadowName, selfShadowWidth, selfShadowHeight);
  m_pTree->SetTreePosition(0.f, 0.f, 0.f);
}

// Frees this tree's own runtime object, but only drops a reference to the data, which lives on
// until its last tree is gone.
stTree::~stTree() {
  delete m_pTree;
  m_pTree = nullptr;
  m_data.reset();
}

std::shared_ptr<stTree> stTree::MakeInstance() {
  stTree* tree = KR_NEW(krMEMCAT_TREE, stTree);
  tree->m_pTree = m_pTree->MakeInstance();
  // Keeps m_pTree non-null, as SetPosition and ComputeLod use it unchecked.
  if (!tree->m_pTree) tree->m_pTree = new CSpeedTreeRT;
  tree->m_data = m_data;
  return std::shared_ptr<stTree>(tree, [](stTree* p) { KR_DELETE(p); });
}

void stTree::SetPosition(const kmPnt3<float>& position) {
  m_position = position;
  m_pTree->SetTreePosition(position.x, position.y, position.z);
}

// The maximum is applied last, so it wins if the two limits cross. A level of 0.9 under a maximum
// of 0.6 becomes 0.6.
void stTree::ComputeLod() {
  m_pTree->ComputeLodLevel();
  f32 level = m_pTree->GetLodLevel();
  level = std::max(level, stLodRange::m_fMinimum);
  level = std::min(level, stLodRange::m_fMaximum);
  m_pTree->SetLodLevel(level);
}

void stTree::ApplyPosition() {
  if (!g_pEngine) return;
  // Without pixel shaders the position travels as a world matrix; otherwise it goes into a vertex
  // shader constant and the world matrix is left alone.
  if (!kgHasPixelShaders()) {
    kmMatrix4 world;
    world.SetTranslationMatrix(m_position);
    g_pEngine->SetWorldMatrix(world, true);
    return;
  }
  const f32 v[4] = {m_position.x, m_position.y, m_position.z, 0.f};
  if (IDirect3DDevice9* d = g_pEngine->GetDevice())
    d->SetVertexShaderConstantF(stTreeInstanceData::kPositionRegister, v, 1);
}

// The sphere through the box corners, in model space: m_position is not added. Half extents of 3,
// 4 and 12 give a radius of 13.
void stTree::GetBoundingSphere(kmSphere* out) const {
  const f32* b = m_data->m_boundingBox;
  out->m_center = kmPnt3<float>((b[0] + b[3]) * 0.5f, (b[1] + b[4]) * 0.5f, (b[2] + b[5]) * 0.5f);
  const f32 dx = out->m_center.x - b[0], dy = out->m_center.y - b[1], dz = out->m_center.z - b[2];
  out->m_radius = std::sqrt(dx * dx + dy * dy + dz * dz);
}
