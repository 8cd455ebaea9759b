// The game's sounds: music as random titles of numbered categories, 2D
// interface sounds, and positioned 3D sounds kept in a queue that is weighed
// against the listener every frame so that only the most important audible
// ones play. Also the looping or intermittent sounds that placed objects
// emit, four volume settings, five console instructions, and the current
// music in the situation.
#pragma once

#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Math/kmPnt3.h"

class ksSoundEngine;

// What a 3D sound follows: an owner object, or a fixed place when it has
// none. An owned link is the module's and dies with the sound that uses it.
struct SoundOwnerLink {
  virtual ~SoundOwnerLink() = default;
  void* m_pOwner = nullptr;
  kmPnt3<float> m_position;
  u8 m_bOwned = 0;
};

// One queued 3D sound.
struct SoundInstance {
  virtual ~SoundInstance() = default;
  krString m_name;
  u8 m_bLoop = 0;
  u8 m_bOneShot = 0;
  u32 m_priority = 0;
  SoundOwnerLink* m_pLink = nullptr;
  kmPnt3<float> m_position;
  f32 m_minRange = 0.f;
  f32 m_maxRange = 0.f;
  f32 m_audibleRadiusSq = 0.f;  // world units squared
  f32 m_distanceSq = 0.f;
  u8 m_bEntered = 0;
  u8 m_bInRange = 0;
  i64 m_nextPlayTime = 0;  // 0: none
  u8 m_bReady = 0;
  i32 m_silenceMin = 0;  // seconds
  i32 m_silenceMax = 0;
  i32 m_handle = 0;  // 0: none
  i32 m_category = 0;
  u8 m_bAdmitted = 0;
  u8 m_bFinished = 0;

  bool IsPlayable() const { return m_bInRange && m_bReady && m_bAdmitted; }
};

// One emitted-sound slot of a prototype: a sound name, or (without one) a
// category of titles, and the silence between two plays in seconds.
struct genEmitSoundSlot {
  krString m_keyName;
  i32 m_categoryId = 0;
  i32 m_silenceMin = 0;
  i32 m_silenceMax = 0;
};

class genModuleSound : public wdModuleBase {
 public:
  static constexpr u32 kVersion = 1;
  // The category of a music title played by name.
  static constexpr i32 kCategoryTitle = 1000;
  static constexpr i32 kCategoryFrontEnd = 1001;
  static constexpr i32 kCategoryInGame = 1002;
  static constexpr i32 kCategoryDefence = 1003;
  // 3D_MAX_DISTANCE's "not set".
  static constexpr f32 kRangeNotSet = 1e9f;
  // World units per sound unit.
  static constexpr f32 kSoundUnit = 0.01f;

  // The placed objects' answers, given by their owner: an owner's current
  // position (false when it has none) and whether it is under construction.
  typedef bool (*OwnerPositionQuery)(void* owner, kmPnt3<float>& out);
  typedef bool (*OwnerBuildingQuery)(void* owner);
  static void SetOwnerQueries(OwnerPositionQuery position, OwnerBuildingQuery building);
  // Whether the victory or defeat screen is shown (the music then stays
  // stopped); given by the game screens.
  typedef bool (*EndScreenQuery)();
  static void SetEndScreenQuery(EndScreenQuery query);
  // The application time in milliseconds; none: the game clock's.
  typedef i64 (*TimeSource)();
  static void SetTimeSource(TimeSource source);

  explicit genModuleSound(wdControllerBase* controller);
  ~genModuleSound() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vProcess() override;
  bool m_bSerializeSituation(krStreamIO* stream) override;
  const char* GetName() const override { return "genModuleSound"; }

  void SetSoundActive(u8 on);
  void SetMasterVolume(i32 percent);
  void SetMusicVolume(i32 percent);
  void Set3DVolume(i32 percent);
  void SetInterfaceVolume(i32 percent);
  // The scripts' music ratio in percent, kept within 0 to 100: the engine's
  // master volume follows it.
  void SetMusicVolumeRatio(i32 percent);
  i32 GetMusicVolumeRatio() const { return m_musicVolumeRatio; }
  bool PlayMusic(const char* title);
  bool PlayMusicCategory(i32 category);
  void ResumeMusic();
  void StopMusic();
  // Null for a category without titles.
  const krString* GetRandomTitle(i32 category) const;
  i32 PlaySound(const char* name);
  void PlaySoundAtOwner(const char* name, SoundOwnerLink* link);
  void PlayCategoryAtOwner(i32 category, SoundOwnerLink* link);
  void PlaySoundAtPosition(const char* name, const kmPnt3<float>& position);
  void PlayCategoryAtPosition(i32 category, const kmPnt3<float>& position);
  // The two emitted-sound slots of an object's prototype.
  void AttachEmitSounds(void* entity, const genEmitSoundSlot slots[2]);
  void StopSoundsOfEntity(void* entity);
  void StopSoundsOfOwner(SoundOwnerLink* link);
  void StopAllSounds();
  void ClearSounds();
  // The framework's name for ClearSounds.
  void ClearAllSounds() { ClearSounds(); }
  void StopSound(i32 handle);
  void SetSoundVolume(i32 handle, i32 percent);
  bool IsHandleValid(i32 handle) const;
  bool IsPlaying(i32 handle) const;

  // a before b in the play order of the 3D queue.
  static bool PlaysBefore(const SoundInstance& a, const SoundInstance& b);

  // The console instructions, by the words of the typed line.
  void OnStopSoundInstruction();
  void OnVolumeInstruction(const krStringArray& words, void (genModuleSound::*set)(i32), const i32* stored,
                           const char* echo);

  ksSoundEngine* GetEngine() const { return m_pEngine; }
  bool IsSoundActive() const { return m_bSoundActive != 0; }
  i32 GetMusicCategory() const { return m_musicCategory; }
  i32 GetMusicHandle() const { return m_musicHandle; }
  const krString& GetMusicTitle() const { return m_musicTitle; }
  i32 GetMasterVolume() const { return m_volumeMaster; }
  i32 GetMusicVolume() const { return m_volumeMusic; }
  i32 Get3DVolume() const { return m_volume3D; }
  i32 GetInterfaceVolume() const { return m_volumeInterface; }
  i32 GetPlayLimit() const { return m_playLimit; }
  i32 GetCategoryLimit() const { return m_categoryLimit; }
  f32 GetDefaultMinRange() const { return m_defaultMinRange; }
  f32 GetDefaultMaxRange() const { return m_defaultMaxRange; }
  bool IsMuted() const { return m_bMuted != 0; }
  const std::list<std::unique_ptr<SoundInstance>>& GetQueue() const { return m_queue; }
  const std::vector<krString>* GetTitles(i32 category) const;

 private:
  typedef std::list<std::unique_ptr<SoundInstance>> Queue;

  // A new instance of a database sound, ranges and priority filled; null
  // when the sound cannot be queued.
  std::unique_ptr<SoundInstance> MakeInstance(const char* name) const;
  bool AttachEmitSlot(void* entity, const genEmitSoundSlot& slot);
  void RemoveWhere(bool (*match)(const SoundInstance&, const void*), const void* what);
  Queue::iterator Remove(Queue::iterator it);
  kmPnt3<float> OwnerPosition(const SoundOwnerLink* link) const;
  bool ListenerPosition(kmPnt3<float>& out) const;
  void UpdateListener();
  void RangeTest(SoundInstance& s, const kmPnt3<float>& listener);
  void ReadinessTest(SoundInstance& s, i64 now);
  void AdmissionTest(SoundInstance& s);
  void Schedule(SoundInstance& s, i64 now);
  void PlayInstance(SoundInstance& s);
  void SortQueue();
  void RegisterInstructions();
  static i64 Now();

  ksSoundEngine* m_pEngine = nullptr;
  u8 m_bSoundActive = 1;
  std::unordered_map<i32, std::vector<krString>> m_titles;
  i32 m_musicHandle = -1;
  i32 m_musicCategory = kCategoryTitle;
  krString m_musicTitle;
  i32 m_musicVolumeRatio = 100;
  i32 m_volumeMaster = 100;
  i32 m_volumeMusic = 100;
  i32 m_volume3D = 100;
  i32 m_volumeInterface = 100;
  i32 m_playLimit = 8;
  i32 m_categoryLimit = 2;
  u8 m_bMuted = 0;
  Queue m_queue;
  std::unordered_map<i32, i32> m_categoryCounters;
  f32 m_defaultMinRange = 7.f;
  f32 m_defaultMaxRange = 210.f;
};
