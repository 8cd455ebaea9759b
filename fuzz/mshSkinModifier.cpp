// The skin record from arbitrary bytes. A refused record leaves the skin as
// it was; a taken one has every bone index below its bone count, skins a
// mesh of as many vertices as it has influence lists, and writes a record
// that reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"
#include "Graph3D/Mesh/mshModifier.h"
#include "Graph3D/Mesh/mshTriMeshData.h"

namespace {

std::string Saved(mshSkinModifier& skin) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  FuzzSupport::Check(skin.Serialize(&out));
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  mshSkinModifier skin;
  const std::string before = Saved(skin);
  if (!skin.Serialize(&stream, "fuzz")) {
    FuzzSupport::Check(Saved(skin) == before);
    return 0;
  }
  for (u32 v = 0; v < skin.GetInfluenceListCount(); ++v)
    for (const mshInfluence& influence : skin.m_influences[v])
      FuzzSupport::Check(influence.m_bone < skin.GetBoneCount());

  mshTriMeshData source;
  source.m_positions.assign(skin.GetInfluenceListCount(), kmPnt3<f32>(1.f, 2.f, 3.f));
  source.m_normals.assign(skin.GetInfluenceListCount(), kmPnt3<f32>(0.f, 0.f, 1.f));
  skin.SetSource(&source);
  std::vector<kmMatrix4> world(skin.GetBoneCount());
  skin.SetBoneWorld(world.data());
  skin.Apply();
  FuzzSupport::Check(skin.GetOutput()->GetVertexCount() == skin.GetInfluenceListCount());

  const std::string saved = Saved(skin);
  krStreamBin again;
  again.SetData(saved.data(), static_cast<u32>(saved.size()));
  again.SetSerializeMode(krSERIALIZE_LOAD);
  mshSkinModifier back;
  FuzzSupport::Check(back.Serialize(&again, "again"));
  FuzzSupport::Check(again.Tell() == again.GetSize());
  FuzzSupport::Check(Saved(back) == saved);
  return 0;
}
