// A morph file with its base and target vertex data, from arbitrary bytes
// cut at "@@" into "m.morph", "b.trdt" and "t.trdt" side by side. Whatever
// the files hold, every difference is as long as the base channel it
// belongs to, and morphing the base at full weight stays inside it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FuzzSupport.h"
#include "Graph3D/Mesh/mshMorphModifier.h"
#include "Graph3D/Mesh/mshTriMeshData.h"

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
  const auto pieces = FuzzSupport::Pieces(data, size, "@@", 3);
  if (!FuzzSupport::WriteFile("m.morph", pieces[0]) || !FuzzSupport::WriteFile("b.trdt", pieces[1]) ||
      !FuzzSupport::WriteFile("t.trdt", pieces[2]))
    return 0;
  auto morph = std::make_shared<mshMorphData>("m.morph");
  mshTriMeshData base;
  base.Load("b.trdt");
  const bool sameBase = morph->m_baseName.EqualsNoCase("b.trdt");
  for (u32 t = 0; t < morph->GetTargetCount(); ++t) {
    const mshTriMeshData& d = morph->m_deltas[t];
    if (sameBase && morph->Morphs(mshMorphData::POSITIONS))
      FuzzSupport::Check(d.m_positions.size() == base.m_positions.size());
    if (sameBase && morph->Morphs(mshMorphData::COLOURS))
      FuzzSupport::Check(morph->m_colourDeltas[t].size() == base.m_colors.size());
  }
  mshMorphModifier modifier(morph);
  modifier.SetSource(&base);
  for (u32 t = 0; t < modifier.GetTargetCount(); ++t) modifier.SetWeight(t, 1.f);
  modifier.Apply();
  FuzzSupport::Check(modifier.GetOutput()->GetVertexCount() == base.GetVertexCount());
  return 0;
}
