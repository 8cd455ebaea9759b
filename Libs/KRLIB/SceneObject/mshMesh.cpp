/*
 * Joins one tri-mesh with the shaders that draw its batches. Load fetches the tri-mesh, then
 * LoadShader finds or makes a shader for each batch, and Draw runs those that belong to the
 * current phase. Setters for bones, matrix and morph weights mark the tri-mesh's modifiers as
 * stale, and a later Draw recomputes the vertices. LoadShader reads the tri-mesh without a check,
 * so one must be loaded first.
 */
#include "SceneObject/mshMesh.h"

#include "Core/krPath.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/Mesh/mshBank.h"
#include "Graph3D/Mesh/mshModifier.h"
#include "Graph3D/Mesh/mshMorphModifier.h"
#include "Graph3D/Mesh/mshTriMesh.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdLoader.h"
#include "Graph3D/Shader/shdShader.h"
#include "SceneGraph/sgDrawContext.h"

namespace {

// Process-wide switches, combined by OR with the settings of each load; meshes already loaded are
// not affected.
bool g_forceUniqueShaders = false;
bool g_forceUniqueTriMesh = false;

const kmSphere& EmptySphere() {
  // Static because GetBoundingSphere returns a reference, which must stay valid when there is no
  // tri-mesh.
  static const kmSphere sphere;
  return sphere;
}

}  // namespace

void mshMesh::SetForceUniqueShaders(bool flag) { g_forceUniqueShaders = flag; }
void mshMesh::SetForceUniqueTriMesh(bool flag) { g_forceUniqueTriMesh = flag; }

mshMesh::mshMesh(const char* fileName, shdBank* shaderBank, shdLoaderSettings& settings)
    : m_pShaderBank(shaderBank), m_motion(std::make_unique<shdShaderMotion>()) {
  Load(fileName, settings);
}

mshMesh::~mshMesh() = default;

bool mshMesh::Load(const char* fileName, shdLoaderSettings& settings) {
  // Whether the mesh has a skin is not known until the file is read, so m_uniqueWhenSkinned asks
  // for a unique tri-mesh here regardless; LoadShader can test the skin itself.
  const bool unique = settings.m_uniqueTriMesh || g_forceUniqueTriMesh || settings.m_uniqueWhenSkinned;
  mshBank* bank = g_pEngine ? g_pEngine->GetMeshBank() : nullptr;
  if (bank) {
    m_triMesh = bank->Load(fileName, unique);
  } else {
    m_triMesh = std::make_shared<mshTriMesh>();
    m_triMesh->Load(fileName, unique);
  }
  krString folder;
  GetFolderOfPath(folder, krString(fileName));
  folder.AppendText("/Shaders/");
  return LoadShader(folder.GetText(), settings);
}

bool mshMesh::LoadShader(const char* folder, shdLoaderSettings& settings) {
  m_shaders.clear();
  m_needsWorldTransform = false;
  const mshTriMesh& mesh = *m_triMesh;
  const bool unique = settings.m_uniqueShaders || g_forceUniqueShaders;
  for (u32 i = 0; i < mesh.GetBatchCount(); ++i) {
    krString material;
    // Override names are used up from the front of the caller's list, one per batch. With names A
    // and B and three batches, the third falls back to its own batch name.
    if (settings.m_pOverrideNames && !settings.m_pOverrideNames->empty()) {
      material = settings.m_pOverrideNames->front();
      settings.m_pOverrideNames->erase(settings.m_pOverrideNames->begin());
    } else {
      material = mesh.GetBatchName(i);
    }
    krString path(folder ? folder : "");
    path.Append(material);

    shdLoadContext context;
    context.text = settings.m_pLoaderText ? settings.m_pLoaderText : "";
    context.dataName = mesh.GetDataName().GetText();
    context.batch.mesh = mesh.GetCurrentData();
    context.batch.indices = mesh.GetIndices().data();
    context.batch.indexArrayLength = mesh.GetIndexCount();
    context.batch.firstIndex = mesh.GetBatchIndexRange(i).first;
    context.batch.endIndex = mesh.GetBatchIndexRange(i).second;
    context.batch.firstVertex = mesh.GetBatchVertexRange(i).first;
    context.batch.lastVertex = mesh.GetBatchVertexRange(i).second;
    context.modifiers = &mesh.GetModifiers();
    context.loaderValue = settings.m_loaderValue;

    // The tri-mesh is loaded by now, so the skinned setting makes shaders unique only where there
    // really is a skin.
    bool shaderUnique = unique || (settings.m_uniqueWhenSkinned && mesh.HasSkin());
    krString file(path);
    file.ToUpper();
    // A shader holds the geometry of its batch: besides the material and the
    // vertex data, its key names the tri-mesh file and the batch's index
    // range, so that two batches of one material, or two meshes on one
    // vertex-data file, never draw each other's triangles. A tri-mesh with
    // modifiers is named by its bank key, since its shaders refill from that
    // copy's deformed vertices.
    krString key(file);
    key.AppendText("Main0");
    key.Append(mesh.GetDataName());
    krString source(mesh.HasModifiers() ? mesh.GetBankKey() : mesh.GetFileName());
    source.ToUpper();
    krString batch;
    // A batch covering indices 0 to 36 of data/a.msh adds "|DATA/A.MSH|0-36"; upper case makes
    // spellings of one path share a key.
    batch.Sprintf("|%s|%u-%u", source.GetText(), context.batch.firstIndex, context.batch.endIndex);
    key.Append(batch);

    std::shared_ptr<shdShader> shader;
    if (!m_pShaderBank) continue;
    // Any one loader can demand a unique shader for this vertex data, so the search stops at the
    // first that does.
    if (!shaderUnique)
      for (const std::shared_ptr<shdLoader>& loader : m_pShaderBank->GetLoaders())
        if (loader && loader->IsUnique(mesh.GetData() ? mesh.GetData()->m_name.GetText() : "")) {
          shaderUnique = true;
          break;
        }
    // A unique shader skips the lookup and so goes straight to Load under its changed key.
    if (shaderUnique)
      MakeUniqueName(key);
    else
      shader = m_pShaderBank->Find(key);
    if (!shader) shader = m_pShaderBank->Load(file.GetText(), key, 0, 0, &context);
    // A batch without a shader is skipped, so positions in m_shaders need not match batch numbers.
    if (!shader) continue;
    m_shaders.push_back(shader);
    if (shader->IsPlainShader()) m_needsWorldTransform = true;
  }
  // Names left over when there are more names than batches are dropped, so a later load with the
  // same settings does not pick them up.
  if (settings.m_pOverrideNames) settings.m_pOverrideNames->clear();
  return true;
}

u32 mshMesh::Draw(const sgDrawContext& context) {
  // Deforming waits until a shader of this phase turns up, so a phase this mesh has no part in
  // costs no vertex work.
  bool first = m_triMesh && m_triMesh->HasModifiers();
  for (const std::shared_ptr<shdShader>& shader : m_shaders) {
    if (!shader->HasPhase(context.m_phase)) continue;
    if (first) {
      // Modifiers recompute only when invalidated since they last ran (by
      // the modifier pass, new bones, a new matrix or new weights): a mesh
      // drawn in several phases of a frame deforms once.
      m_triMesh->ApplyModifiers();
      first = false;
    }
    const u32 passes = shader->Begin(&context);
    // End is paired only with a Begin that returned at least one pass.
    if (passes == 0) continue;
    for (u32 j = 0; j < passes; ++j) shader->ActivatePass(j);
    shader->End();
  }
  // Counts every shader of the mesh, not those drawn: with three shaders and one in this phase the
  // result is still 3.
  return static_cast<u32>(m_shaders.size());
}

const kmSphere& mshMesh::GetBoundingSphere() const {
  return m_triMesh ? m_triMesh->GetBoundingSphere() : EmptySphere();
}

void mshMesh::GetBox(kmPnt3<f32>* boxMin, kmPnt3<f32>* boxMax) const {
  *boxMin = m_triMesh ? m_triMesh->GetBoxMin() : kmPnt3<f32>();
  *boxMax = m_triMesh ? m_triMesh->GetBoxMax() : kmPnt3<f32>();
}

void mshMesh::InvalidateModifiers() {
  if (m_triMesh) m_triMesh->InvalidateModifiers();
}
bool mshMesh::HasModifiers() const { return m_triMesh && m_triMesh->HasModifiers(); }
bool mshMesh::HasSkin() const { return m_triMesh && m_triMesh->HasSkin(); }
u32 mshMesh::GetBoneCount() const { return HasSkin() ? m_triMesh->GetSkin()->GetBoneCount() : 0; }
// Needs a skin and does not check for one; call it only with an index below GetBoneCount, which is
// 0 without a skin.
const mshBone& mshMesh::GetBone(u32 index) const { return m_triMesh->GetSkin()->GetBone(index); }

void mshMesh::SetBoneWorld(const kmMatrix4* boneWorld) {
  if (!HasSkin()) return;
  mshSkinModifier* skin = m_triMesh->GetSkin();
  // Only the address is compared. New matrices written into the same array are not noticed here
  // and need InvalidateModifiers.
  if (skin->GetBoneWorld() != boneWorld) skin->Invalidate();
  skin->SetBoneWorld(boneWorld);
}

void mshMesh::ForgetBoneWorld(const kmMatrix4* boneWorld) {
  // The skin keeps the caller's pointer, so the array's owner must call this before freeing it.
  // The comparison leaves alone an array that someone else has set since.
  if (HasSkin() && m_triMesh->GetSkin()->GetBoneWorld() == boneWorld) m_triMesh->GetSkin()->SetBoneWorld(nullptr);
}

void mshMesh::SetMatrix(const kmMatrix4& matrix) {
  if (!m_triMesh) return;
  const kmMatrix4& old = m_triMesh->GetMatrix();
  f32 values[16];
  bool same = true;
  for (u32 i = 0; i < 16; ++i) {
    values[i] = matrix[i];
    same = same && old[i] == values[i];
  }
  // Compared before SetMatrix because old refers to the stored matrix. Setting an equal matrix
  // again therefore causes no new deformation.
  if (!same) m_triMesh->InvalidateModifiers();
  m_triMesh->SetMatrix(values);
}

bool mshMesh::HasMorph() const { return m_triMesh && m_triMesh->GetMorph(); }
u32 mshMesh::GetMorphTargetCount() const { return HasMorph() ? m_triMesh->GetMorph()->GetTargetCount() : 0; }
// Needs a morph modifier, which is not checked; GetMorphTargetCount gives 0 when there is none.
const mshTriMeshData& mshMesh::GetMorphTarget(u32 index) const { return m_triMesh->GetMorph()->GetTarget(index); }

void mshMesh::BindMotion(const motControllerPtr& track) {
  if (!track) return;
  // Channel tracks drive morph weights and go to the morph modifiers; other kinds are bound to
  // each shader through m_motion. The kind test is what makes the static cast below valid.
  if (track->GetKind() == motKIND_CHANNEL) {
    if (!m_triMesh) return;
    for (const std::shared_ptr<mshModifier>& m : m_triMesh->GetModifiers())
      if (m->GetKind() == mshMODIFIER_MORPH)
        static_cast<mshMorphModifier&>(*m).BindTrack(std::static_pointer_cast<motChannelController>(track));
    return;
  }
  for (const std::shared_ptr<shdShader>& shader : m_shaders) m_motion->Bind(*shader, track);
}

void mshMesh::UpdateMotion() {
  if (m_triMesh)
    for (const std::shared_ptr<mshModifier>& m : m_triMesh->GetModifiers())
      if (m->GetKind() == mshMODIFIER_MORPH) {
        auto& morph = static_cast<mshMorphModifier&>(*m);
        morph.UpdateWeights();
        // The new weights reach the vertices only when the modifiers run again, so the modifier is
        // marked stale for the next Draw.
        morph.Invalidate();
      }
  m_motion->Update();
}

// Undoes both halves of BindMotion: the tracks held by morph modifiers and those bound to shaders.
void mshMesh::ClearMotion() {
  if (m_triMesh)
    for (const std::shared_ptr<mshModifier>& m : m_triMesh->GetModifiers())
      if (m->GetKind() == mshMODIFIER_MORPH) static_cast<mshMorphModifier&>(*m).ClearTrack();
  m_motion->Clear();
}

void mshMesh::SetShaderEffect(const shdShaderEffect* record) {
  for (const std::shared_ptr<shdShader>& shader : m_shaders) shader->SetShaderEffect(record);
}

void mshMesh::Dump(krString& text) const {
  if (m_triMesh) m_triMesh->Dump(text);
}

void mshMesh::DumpShaders(krStringList& out) const {
  // Adds one string per shader, in the order the shaders were loaded.
  for (const std::shared_ptr<shdShader>& shader : m_shaders) shader->Dump(out.emplace_back());
}
