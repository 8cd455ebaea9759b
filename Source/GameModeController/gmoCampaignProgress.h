// The campaign's progress between runs: which missions the player may play
// and which were won, kept in "proc.sec" in the current folder. The file is
// little-endian without a header: the last mission won (s32), the record
// count (u32), then each record's mission and sub-mission (s32 each) and its
// unlocked and completed bytes.
#pragma once

#include <vector>

#include "Core/krTypes.h"

class krStreamIO;

struct gmoProgressRecord {
  i32 MissionID = 0;
  i32 SubMissionID = 0;
  u8 unlocked = 0;
  u8 completed = 0;
};

// One (mission, sub-mission) pair of the campaign's PROGRESSION list.
struct gmoProgressPair {
  i32 MissionID = 0;
  i32 SubMissionID = 0;
};

class gmoCampaignProgress {
 public:
  static constexpr const char* kFileName = "proc.sec";
  static constexpr u32 kHeaderBytes = 8;
  static constexpr u32 kRecordBytes = 10;
  static constexpr i32 kFirstMission = 1;

  gmoCampaignProgress() = default;

  // A missing file is made from the list with the default states and saved;
  // in every case the file is then loaded.
  void Init(const std::vector<gmoProgressPair>& progression);
  void BuildFromProgression(const std::vector<gmoProgressPair>& progression);
  // The states of a new campaign: missions 1 to 3 playable, mission 1 won.
  void Reset();
  // Reads the file, the copy on disk before one in a mounted archive. A file
  // that cannot be read or is too short leaves the progress as it was; one
  // that announces more records than it holds gives those it holds. Both
  // are logged. False when nothing was read.
  bool Load();
  // Writes the file through a temporary file; false (and logged) when it
  // could not be written, a read-only file included, which is left as it is.
  bool Save() const;
  // Reads or writes the file's content by the stream's mode. Reading takes
  // at most the records the stream still holds.
  bool Serialize(krStreamIO* stream);
  // Reads a whole file's bytes; false when they hold no header.
  bool ReadBytes(const void* data, u32 size);
  std::vector<u8> WriteBytes() const;

  bool IsUnlocked(i32 mission, i32 subMission) const;
  bool IsCompleted(i32 mission, i32 subMission) const;
  bool IsOpen(i32 mission, i32 subMission) const;
  void Unlock(i32 mission, i32 subMission);
  void SetCompleted(i32 mission, i32 subMission);
  // The unlock rule, the pair marked won, then the file saved.
  void OnMissionCompleted(i32 mission, i32 subMission);
  // Every record playable and none won but the first; then saved.
  void UnlockAll();
  // The missions (sub-mission 0) that a win of the pair unlocks.
  static std::vector<i32> MissionsUnlockedBy(i32 mission, i32 subMission);

  const std::vector<gmoProgressRecord>& GetRecords() const { return m_records; }
  i32 GetLastMission() const { return m_lastMission; }

 private:
  const gmoProgressRecord* Find(i32 mission, i32 subMission) const;

  std::vector<gmoProgressRecord> m_records;
  i32 m_lastMission = kFirstMission;
};
