// A ".mesh" file and the vertex data it names, from arbitrary bytes cut at
// "@@" into the mesh file and the vertex-data file "d.trdt" beside it. A
// refused mesh has no batch; a taken one keeps its batches inside its
// indices and its indices inside its vertices, is picked and deformed
// without fault, and writes a file that reads back to the same bytes.
#include "Graph3D/Mesh/mshTriMesh.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"
#include "Graph3D/Mesh/mshModifier.h"
#include "Graph3D/Mesh/mshTriMeshData.h"

namespace {

std::string Saved(mshTriMesh& mesh) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  FuzzSupport::Check(mesh.Serialize(&out));
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT});
  FuzzSupport::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  // Names in the files stay in the scratch folder (no device files).
  if (std::string_view(reinterpret_cast<const char*>(data), size).find_first_of("/\\") != std::string_view::npos)
    return 0;
  const auto pieces = FuzzSupport::Pieces(data, size, "@@", 2);
  if (!FuzzSupport::WriteFile("f.mesh", pieces[0]) || !FuzzSupport::WriteFile("d.trdt", pieces[1])) return 0;
  mshTriMesh mesh;
  if (!mesh.Load("f.mesh", false)) {
    FuzzSupport::Check(mesh.GetBatchCount() == 0 && mesh.GetIndexCount() == 0 && !mesh.HasModifiers());
    return 0;
  }
  const u32 n = mesh.GetIndexCount();
  for (u32 b = 0; b < mesh.GetBatchCount(); ++b) {
    const mshTriMesh::Range& r = mesh.GetBatchIndexRange(b);
    FuzzSupport::Check(r.first <= r.second && r.second <= n && r.first < n);
    FuzzSupport::Check(mesh.GetBatchVertexRange(b).second < mesh.GetVertexCount());
  }
  for (u16 index : mesh.GetIndices()) FuzzSupport::Check(index < mesh.GetVertexCount());

  const f32 ray[6] = {0.f, 0.f, -10.f, 0.f, 0.f, 1.f};
  kmPnt3<f32> at, normal;
  mesh.IntersectSegment(&at, ray, true, &normal);
  mesh.InvalidateModifiers();
  mesh.ApplyModifiers();
  mesh.IntersectSegment(&at, ray, false, nullptr);

  const std::string saved = Saved(mesh);
  FuzzSupport::Check(FuzzSupport::WriteFile("g.mesh", saved));
  mshTriMesh back;
  FuzzSupport::Check(back.Load("g.mesh", false));
  FuzzSupport::Check(Saved(back) == saved);
  return 0;
}
