// Reads arbitrary bytes as a standard material file. A refused input must
// leave the material as it was; a taken one must save and load back to the
// same bytes.
#include "Graph3D/Shader/shdStdmat.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"

namespace {

std::string Saved(shdStdmat& material) {
  krStreamBin s;
  s.SetSerializeMode(krSERIALIZE_SAVE);
  FuzzSupport::Check(material.Serialize(&s));
  return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING, krLOG_ASSERT});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  shdStdmat material;
  material.m_name = "start";
  material.m_slots[6].SetMap(shdTexmapUtil::Create(shdTEXMAP_RAMP));
  const std::string before = Saved(material);
  if (!material.Serialize(&stream)) {
    FuzzSupport::Check(Saved(material) == before);
    return 0;
  }
  const std::string saved = Saved(material);
  krStreamBin again;
  again.SetData(saved.data(), static_cast<u32>(saved.size()));
  again.SetSerializeMode(krSERIALIZE_LOAD);
  shdStdmat back;
  FuzzSupport::Check(back.Serialize(&again));
  FuzzSupport::Check(again.Tell() == again.GetSize());
  FuzzSupport::Check(Saved(back) == saved);
  return 0;
}
