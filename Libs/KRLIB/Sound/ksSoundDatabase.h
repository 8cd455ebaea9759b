// Every sound the game can play, one element per section of the sound
// files, and the 32 channels of the sounds that exist. A sound is named by a
// handle: a generation number in the high 16 bits, its channel in the low 16.
#pragma once

#include "Core/krPrimeHashMap.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krINI;
class ksSoundDatabaseElement;
class ksSoundWave;

constexpr i32 ksSOUND_CHANNELS = 32;
constexpr i32 ksSOUND_STREAM_SLOTS = 2;
// The channel half of a handle that names no channel.
constexpr u32 ksSOUND_NO_CHANNEL = 0xFFFF;
// Sounds of this priority or more are never replaced.
constexpr i32 ksSOUND_PRIORITY_KEEP = 101;

// Names hash byte by byte (h = c XOR 2h); callers upper-case them.
struct ksSoundNameTraits {
  static u32 Hash(const krString& name) { return krStringHash::Hash(name.GetText()); }
  static bool Equal(const krString& a, const krString& b) { return krString::StrICmp(a.GetText(), b.GetText()) == 0; }
};

class ksSoundDatabase {
 public:
  ksSoundDatabase();
  virtual ~ksSoundDatabase();
  ksSoundDatabase(const ksSoundDatabase&) = delete;
  ksSoundDatabase& operator=(const ksSoundDatabase&) = delete;

  // Sound-file memory: counted when loaded, uncounted when released.
  virtual void OnBytesLoaded(i32 bytes);
  virtual void OnBytesReleased(i32 bytes);

  // Replaces everything with the sounds of the file; false when it cannot
  // be read.
  bool Load(const char* path);
  // Adds the sections of the INI and of its parents, replacing elements of
  // the same names.
  bool AddSections(krINI& ini);
  void AddElement(krINI& ini, const char* section);
  ksSoundDatabaseElement* Find(const char* name) const;

  // A new sound of the element, not yet playing: its handle, -1 when there
  // is no element or no room. When the sound cannot be made the handle is
  // still given, and names no sound (IsValid is false).
  i32 Create(const char* name);
  bool IsValid(i32 handle) const;
  ksSoundWave* GetSound(i32 handle) const;
  bool Play(i32 handle);
  void Stop(i32 handle);
  // -1: every sound.
  void StopCategory(i32 category);
  // Updates every sound in channel order and stops the finished ones.
  void Update(f32 seconds);
  void Set2DVolume(i32 percent);
  void Set3DVolume(i32 percent);
  void SetStreamVolume(i32 percent);
  // Stops every sound and frees every element.
  void Clear();

  i32 GetPlayingCount() const { return m_playingCount; }
  u32 GetElementCount() const { return m_elements.GetCount(); }
  i32 GetBytesLoaded() const { return m_bytesLoaded; }
  i32 GetBytesPeak() const { return m_bytesPeak; }
  i32 GetStreamSlot(i32 i) const { return i >= 0 && i < ksSOUND_STREAM_SLOTS ? m_streamSlots[i] : -1; }
  i32 Get2DVolume() const { return m_volume2D; }
  i32 Get3DVolume() const { return m_volume3D; }
  i32 GetStreamVolume() const { return m_volumeStream; }
  ksSoundWave* GetChannel(i32 i) const { return i >= 0 && i < ksSOUND_CHANNELS ? m_channels[i] : nullptr; }

  // The process-wide generation counter of the handles.
  static u32 GetGenerationCounter();
  static void SetGenerationCounter(u32 value);

 private:
  typedef krPrimeHashMap<krString, ksSoundDatabaseElement*, ksSoundNameTraits, krMEMCAT_STL> ElementMap;

  // Makes room for a sound of the priority; false when there is none.
  bool MakeRoom(i32 priority);
  static u32 NextGeneration();

  ksSoundWave* m_channels[ksSOUND_CHANNELS] = {};
  ElementMap m_elements;
  i32 m_playingCount = 0;
  i32 m_bytesLoaded = 0;
  i32 m_bytesPeak = 0;
  i32 m_streamSlots[ksSOUND_STREAM_SLOTS] = {-1, -1};
  u8 m_volume2D = 100;
  u8 m_volume3D = 100;
  u8 m_volumeStream = 100;
};
