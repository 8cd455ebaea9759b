// One sound of the sound database: the settings of its INI section and, while
// sounds use it, its file in memory.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krINI;
class ksSoundDatabase;

class ksSoundDatabaseElement {
 public:
  ksSoundDatabaseElement(ksSoundDatabase* database, const char* name);
  ~ksSoundDatabaseElement();
  ksSoundDatabaseElement(const ksSoundDatabaseElement&) = delete;
  ksSoundDatabaseElement& operator=(const ksSoundDatabaseElement&) = delete;

  // Reads the keys of the section (defaults for the missing ones).
  void Read(krINI& ini, const char* section);
  // Reads the sound file into memory; a missing file is reported and leaves
  // the element unloaded.
  bool Load();
  bool IsLoaded() const { return m_bStreaming || m_pImage; }
  void AddUse() { ++m_useCount; }
  // One sound less; the last one frees the file unless it is kept in memory.
  void ReleaseUse();
  // Frees the file whatever the uses.
  void Unload();

  i32 GetUseCount() const { return m_useCount; }
  i32 GetChannels() const { return m_channels; }
  i32 GetFrequency() const { return m_frequency; }
  i32 GetBits() const { return m_bits; }
  const u8* GetImage() const { return m_pImage; }
  u32 GetFileSize() const { return m_fileSize; }
  const krString& GetName() const { return m_name; }
  const krString& GetFileName() const { return m_fileName; }
  bool IsStreaming() const { return m_bStreaming != 0; }
  bool Is3D() const { return m_b3D != 0; }
  bool IsLooping() const { return m_bLoop != 0; }
  bool IsKeptInMemory() const { return m_bKeepInMemory != 0; }
  i32 GetPriority() const { return m_priority; }
  i32 GetCategory() const { return m_category; }
  i32 GetUserParam() const { return m_userParam; }
  i32 GetStartDelay() const { return m_startDelay; }
  i32 GetVolume() const { return m_volume; }
  f32 GetMinDistance() const { return m_minDistance; }
  f32 GetMaxDistance() const { return m_maxDistance; }

 private:
  i32 m_useCount = 0;
  i32 m_channels = -1;
  i32 m_frequency = -1;
  i32 m_bits = -1;
  u8* m_pImage = nullptr;
  ksSoundDatabase* m_pDatabase = nullptr;
  u32 m_fileSize = 0;
  krString m_name;
  u8 m_bStreaming = 0;
  u8 m_b3D = 0;
  u8 m_bLoop = 0;
  u8 m_bKeepInMemory = 0;
  i32 m_priority = 100;
  i32 m_category = -1;
  i32 m_userParam = -1;
  i32 m_startDelay = -1;
  i32 m_volume = 100;
  f32 m_minDistance = 0.f;
  f32 m_maxDistance = 0.f;
  krString m_fileName;
};
