// Reads arbitrary bytes as "crowd.bboard". A database that is accepted
// writes bytes that read back into a database writing the same bytes, and
// its frame look-ups answer a frame of the motion or none; a refused file
// leaves the database empty.
#include "PrototypeController/crwPageContent.h"

#include <cstdint>
#include <vector>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"

namespace {

std::vector<u8> Written(crwPageContent& db) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  db.Serialize(out);
  return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFu) return 0;
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  crwPageContent db;
  if (!db.Serialize(stream)) {
    FuzzSupport::Check(db.GetMotionCount() == 0 && db.GetPages().empty());
    return 0;
  }
  crwRenderEntry entry;
  for (i32 motion = -1; motion <= static_cast<i32>(db.GetMotionCount()); ++motion) {
    entry.m_motion = motion;
    entry.m_elevation = 0.5f;
    entry.m_azimuth = 0.25f;
    entry.m_phase = 0.75f;
    db.FindFrame(entry);
    FuzzSupport::Check(entry.m_pFrame == nullptr || (motion >= 0 && motion < static_cast<i32>(db.GetMotionCount())));
  }
  const std::vector<u8> written = Written(db);
  krStreamBin back;
  back.SetData(written.data(), static_cast<u32>(written.size()));
  back.SetSerializeMode(krSERIALIZE_LOAD);
  crwPageContent again;
  FuzzSupport::Check(again.Serialize(back));
  FuzzSupport::Check(Written(again) == written);
  return 0;
}
