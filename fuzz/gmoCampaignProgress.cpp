// Reads the campaign progress file from arbitrary bytes. Whatever reads
// must write back to bytes that read into the same progress, hold no more
// records than the input could, and answer the queries and the unlock rule
// without touching anything past its records.
#include "GameModeController/gmoCampaignProgress.h"

#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  gmoCampaignProgress progress;
  if (!progress.ReadBytes(data, static_cast<u32>(size))) return 0;
  const size_t records = progress.GetRecords().size();
  if (gmoCampaignProgress::kHeaderBytes + records * gmoCampaignProgress::kRecordBytes > size) std::abort();
  const std::vector<u8> once = progress.WriteBytes();
  gmoCampaignProgress again;
  if (!again.ReadBytes(once.data(), static_cast<u32>(once.size())) || again.WriteBytes() != once) std::abort();
  for (const gmoProgressRecord r : progress.GetRecords()) {
    for (i32 next : gmoCampaignProgress::MissionsUnlockedBy(r.MissionID, r.SubMissionID)) progress.Unlock(next, 0);
    progress.SetCompleted(r.MissionID, r.SubMissionID);
    if (!progress.IsCompleted(r.MissionID, r.SubMissionID)) std::abort();
  }
  if (progress.GetRecords().size() != records) std::abort();
  return 0;
}
