/*
 * Keeps the list of campaign records in memory and mirrors it to a small binary file. Init makes
 * the file when neither the disk nor an archive has one, and loads it afterwards; from then on
 * OnMissionCompleted and UnlockAll change the records and save at once. Loading goes from
 * ReadWholeFile through ReadBytes to Serialize, saving from WriteBytes through the same Serialize,
 * so both directions share one layout. A failed load leaves the records already held untouched.
 */
#include "GameModeController/gmoCampaignProgress.h"

#include <algorithm>

#include "Core/krFile.h"
#include "Core/krFileZipDirManager.h"
#include "Core/krHDFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krSafeFile.h"
#include "Core/krStreamBin.h"
#include "Core/krStreamIO.h"
#include "Win32/plWin32File.h"

namespace {

// A progress file holds one record per campaign mission: anything near this
// size is not one.
constexpr u32 kMaxFileBytes = 1u << 20;

// The mission number below which a new campaign makes missions playable.
constexpr i32 kFirstLockedMission = 4;
// The sub-mission of mission 1 whose win opens missions 2 and 3.
constexpr i32 kFirstMissionOpeningSub = 7;

// The order of these four moves is the record layout on file: 4 + 4 + 1 + 1 = 10 bytes, which must
// stay equal to kRecordBytes because Serialize divides by it.
bool MoveRecord(krStreamIO* stream, gmoProgressRecord& record) {
  return krStreamMove(stream, record.MissionID) && krStreamMove(stream, record.SubMissionID) &&
         krStreamMove(stream, record.unlocked) && krStreamMove(stream, record.completed);
}

bool ExistsOnDiskHere() { return ExistsOnDisk(krString(gmoCampaignProgress::kFileName), true); }

bool ExistsInArchive() {
  krFileZipDirManager* archives = krFileZipDirManager::Instance();
  return archives && archives->Exists(gmoCampaignProgress::kFileName);
}

// The whole file: the disk copy when there is one (the one Save writes),
// else an archive's. False when neither opens.
bool ReadWholeFile(std::vector<u8>& bytes) {
  krHDFile disk;
  krFile packed;
  krStreamIO* file = nullptr;
  if (ExistsOnDiskHere() && disk.Open(gmoCampaignProgress::kFileName, "rb"))
    file = &disk;
  else if (ExistsInArchive() && packed.Open(gmoCampaignProgress::kFileName, "rb"))
    file = &packed;
  if (!file) return false;
  const u32 size = file->GetSize();
  // Tested before the buffer is sized, so an oversized file costs no allocation.
  if (size > kMaxFileBytes) {
    KR_LOG(krLOG_WARNING_FILE, "[gmoCampaignProgress] %s is too long (%u bytes): the progress is kept",
           gmoCampaignProgress::kFileName, size);
    return false;
  }
  bytes.assign(size, 0);
  if (size && file->Read(bytes.data(), 1, size) != size) {
    KR_LOG(krLOG_WARNING_FILE, "[gmoCampaignProgress] %s cannot be read: the progress is kept",
           gmoCampaignProgress::kFileName);
    return false;
  }
  return true;
}

}  // namespace

void gmoCampaignProgress::Init(const std::vector<gmoProgressPair>& progression) {
  if (!ExistsOnDiskHere() && !ExistsInArchive()) {
    // BuildFromProgression leaves both state bytes at 0, so Reset has to follow it before the
    // save.
    BuildFromProgression(progression);
    Reset();
    Save();
  }
  Load();
}

void gmoCampaignProgress::BuildFromProgression(const std::vector<gmoProgressPair>& progression) {
  m_records.clear();
  for (const gmoProgressPair& pair : progression) {
    gmoProgressRecord record;
    record.MissionID = pair.MissionID;
    record.SubMissionID = pair.SubMissionID;
    m_records.push_back(record);
  }
}

void gmoCampaignProgress::Reset() {
  for (gmoProgressRecord& record : m_records) {
    // The test looks at the mission number alone, so each sub-mission of an early mission gets the
    // same state. Mission 1 becomes unlocked and completed, mission 3 unlocked but open, mission 4
    // neither.
    const bool early = record.MissionID < kFirstLockedMission;
    record.unlocked = early ? 1 : 0;
    record.completed = early && record.MissionID == kFirstMission ? 1 : 0;
  }
}

bool gmoCampaignProgress::Load() {
  std::vector<u8> bytes;
  if (!ReadWholeFile(bytes)) return false;
  if (ReadBytes(bytes.data(), static_cast<u32>(bytes.size()))) return true;
  KR_LOG(krLOG_WARNING_FILE, "[gmoCampaignProgress] %s is too short (%u bytes): the progress is kept", kFileName,
         static_cast<u32>(bytes.size()));
  return false;
}

bool gmoCampaignProgress::ReadBytes(const void* data, u32 size) {
  if (size < kHeaderBytes) return false;
  krStreamBin stream;
  if (!stream.SetData(data, size)) return false;
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return Serialize(&stream);
}

std::vector<u8> gmoCampaignProgress::WriteBytes() const {
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  // Serialize serves both directions and so cannot be const; in save mode it assigns no member,
  // which is what makes the cast acceptable here.
  const_cast<gmoCampaignProgress*>(this)->Serialize(&stream);
  return std::vector<u8>(stream.GetData(), stream.GetData() + stream.GetSize());
}

bool gmoCampaignProgress::Serialize(krStreamIO* stream) {
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    u32 count = static_cast<u32>(m_records.size());
    bool ok = krStreamMove(stream, m_lastMission) && krStreamMove(stream, count);
    for (gmoProgressRecord& record : m_records) ok = ok && MoveRecord(stream, record);
    return ok;
  }
  // Reading goes into locals, and the members are replaced after the last record has arrived. A
  // stream that fails halfway therefore changes nothing.
  i32 lastMission = 0;
  u32 count = 0;
  if (!krStreamMove(stream, lastMission) || !krStreamMove(stream, count)) return false;
  // The count is only believed as far as the stream holds whole records.
  const u64 held = krStreamBytesLeft(*stream) / kRecordBytes;
  // A 38-byte file leaves 30 bytes after the header, so 3 records are held; an announced count of
  // 5 is cut to 3. The cut also bounds the vector allocated below.
  if (count > held) {
    KR_LOG(krLOG_WARNING_FILE, "[gmoCampaignProgress] %s announces %u records but holds %u: the %u are read", kFileName,
           count, static_cast<u32>(held), static_cast<u32>(held));
    count = static_cast<u32>(held);
  }
  std::vector<gmoProgressRecord> records(count);
  for (gmoProgressRecord& record : records)
    if (!MoveRecord(stream, record)) return false;
  m_lastMission = lastMission;
  m_records = std::move(records);
  return true;
}

bool gmoCampaignProgress::Save() const {
  // A read-only file stays as the player made it: it is not forced.
  const DWORD attributes = GetFileAttributesA(kFileName);
  // INVALID_FILE_ATTRIBUTES, the answer for a file that does not exist yet, has all bits set and
  // would look read-only, so it is ruled out first.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    KR_LOG(krLOG_WARNING_FILE, "[gmoCampaignProgress] %s is read-only: the campaign progress is not saved", kFileName);
    return false;
  }
  const std::vector<u8> bytes = WriteBytes();
  if (krWriteFileSafely(kFileName, bytes.data(), bytes.size())) return true;
  KR_LOG(krLOG_WARNING_FILE, "[gmoCampaignProgress] %s cannot be written: the campaign progress is not saved",
         kFileName);
  return false;
}

// The pointer goes into m_records and is valid until that vector is rebuilt. With duplicate pairs
// the first one is returned, whereas Unlock changes each match.
const gmoProgressRecord* gmoCampaignProgress::Find(i32 mission, i32 subMission) const {
  auto it = std::find_if(m_records.begin(), m_records.end(), [&](const gmoProgressRecord& r) {
    return r.MissionID == mission && r.SubMissionID == subMission;
  });
  return it == m_records.end() ? nullptr : &*it;
}

bool gmoCampaignProgress::IsUnlocked(i32 mission, i32 subMission) const {
  const gmoProgressRecord* record = Find(mission, subMission);
  return record && record->unlocked != 0;
}

bool gmoCampaignProgress::IsCompleted(i32 mission, i32 subMission) const {
  const gmoProgressRecord* record = Find(mission, subMission);
  return record && record->completed != 0;
}

bool gmoCampaignProgress::IsOpen(i32 mission, i32 subMission) const {
  return IsUnlocked(mission, subMission) && !IsCompleted(mission, subMission);
}

void gmoCampaignProgress::Unlock(i32 mission, i32 subMission) {
  for (gmoProgressRecord& record : m_records)
    if (record.MissionID == mission && record.SubMissionID == subMission) record.unlocked = 1;
}

// A pair the list does not hold changes nothing, m_lastMission included.
void gmoCampaignProgress::SetCompleted(i32 mission, i32 subMission) {
  gmoProgressRecord* record = const_cast<gmoProgressRecord*>(Find(mission, subMission));
  if (!record) return;
  record->completed = 1;
  m_lastMission = mission;
}

// Winning either 2 or 3 is enough to open 4, and either 5 or 6 opens 7. Mission 1 opens 2 and 3
// through sub-mission 7 alone; the other missions ignore the sub-mission.
std::vector<i32> gmoCampaignProgress::MissionsUnlockedBy(i32 mission, i32 subMission) {
  switch (mission) {
    case 1:
      return subMission == kFirstMissionOpeningSub ? std::vector<i32>{2, 3} : std::vector<i32>{};
    case 2:
    case 3:
      return {4};
    case 4:
      return {5, 6};
    case 5:
    case 6:
      return {7};
    case 7:
      return {9};
    default:
      return {};
  }
}

// Winning a pair again is harmless, since the flags are merely set to 1 once more. A next mission
// without a record for sub-mission 0 is passed over.
void gmoCampaignProgress::OnMissionCompleted(i32 mission, i32 subMission) {
  for (i32 next : MissionsUnlockedBy(mission, subMission)) Unlock(next, 0);
  SetCompleted(mission, subMission);
  Save();
}

// The last mission won is not changed here.
void gmoCampaignProgress::UnlockAll() {
  for (gmoProgressRecord& record : m_records) {
    record.unlocked = 1;
    record.completed = 0;
  }
  if (!m_records.empty()) m_records.front().completed = 1;
  Save();
}
