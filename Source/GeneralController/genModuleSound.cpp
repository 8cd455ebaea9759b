/*
 * Plays the game's music and its 2D and 3D sounds through the sound engine, with titles grouped by
 * the categories of the sound database. A 3D request becomes an instance in one queue. Once per
 * frame m_vProcess moves the listener to the camera, tests each instance for range, readiness and
 * category limit, sorts the queue and plays the first ones up to the play limit. Music runs beside
 * the queue on one handle and is restarted from the remembered title or category. m_vIgnite must
 * have found an engine first: without one, play requests and volume changes do nothing.
 */
#include "GeneralController/genModuleSound.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Core/krINI.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/fwkSoundVideo.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "Sound/ksSoundDatabase.h"
#include "Sound/ksSoundDatabaseElement.h"
#include "Sound/ksSoundEngine.h"
#include "Sound/ksSoundWave.h"
#include "Win32/plCrt.h"

namespace {

constexpr const char* kSoundDatabaseFile = "SoundDB.ini";
constexpr const char* kSoundSection = "SOUND";
// The most sounds the engine can play at once.
constexpr i32 kMostPlayLimit = 32;
// Emitted-sound categories that prototypes may name.
constexpr u32 kFirstEmitCategory = 1;
constexpr u32 kLastEmitCategory = 999;

// These four hooks belong to the file, not to an instance, and may stay null. Then a sound keeps
// its link's own position, no owner counts as a building, no end screen holds the music back, and
// the time comes from genModuleChrono.
genModuleSound::OwnerPositionQuery g_soundOwnerPosition = nullptr;
genModuleSound::OwnerBuildingQuery g_soundOwnerBuilding = nullptr;
genModuleSound::EndScreenQuery g_soundEndScreen = nullptr;
genModuleSound::TimeSource g_soundTime = nullptr;

// Screen states in which the 3D queue is heard: the front end's world view,
// the cut-scenes and play.
bool SoundHeardInState(i32 state) { return state == 10 || (state >= 14 && state <= 18); }

// Squared distance: ranges are compared and sorted by squares, which gives the same order without
// a square root.
f32 DistanceSq(const kmPnt3<float>& a, const kmPnt3<float>& b) {
  const kmPnt3<float> d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

kmPnt3<float> Normalised(const kmPnt3<float>& v) {
  const f32 length = v.Length();
  // A zero vector is returned as it is, which avoids a division by zero when the camera's target
  // and position coincide.
  return length > 0.f ? v * (1.f / length) : v;
}

kmPnt3<float> Cross(const kmPnt3<float>& a, const kmPnt3<float>& b) {
  return kmPnt3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A volume setting kept within 0-100; anything else is reported.
i32 SoundPercentSetting(const char* key, i32 value) {
  // Out-of-range values go to the nearest end: -5 gives 0 and 150 gives 100.
  if (value >= 0 && value <= 100) return value;
  const i32 kept = value < 0 ? 0 : 100;
  KR_LOG(krLOG_FAILED, "[SOUND] %s = %d is no percentage: %d used", key, value, kept);
  return kept;
}

i32 SoundCountSetting(const char* key, i32 value, i32 fallback) {
  // Unlike a percentage, a bad count is replaced by the fallback and not by the nearest limit: 40
  // with a fallback of 8 gives 8, not 32. Zero is accepted and lets nothing through that limit.
  if (value >= 0 && value <= kMostPlayLimit) return value;
  KR_LOG(krLOG_FAILED, "[SOUND] %s = %d is out of 0-%d: %d used", key, value, kMostPlayLimit, fallback);
  return fallback;
}

f32 SoundRangeSetting(const char* key, f32 value, f32 fallback) {
  // The finite test also rejects NaN and infinity, which would spoil the later distance
  // comparisons.
  if (std::isfinite(value) && value >= 0.f) return value;
  KR_LOG(krLOG_FAILED, "[SOUND] %s is no distance: %g used", key, static_cast<double>(fallback));
  return fallback;
}

}  // namespace

void genModuleSound::SetOwnerQueries(OwnerPositionQuery position, OwnerBuildingQuery building) {
  g_soundOwnerPosition = position;
  g_soundOwnerBuilding = building;
}

void genModuleSound::SetEndScreenQuery(EndScreenQuery query) { g_soundEndScreen = query; }

void genModuleSound::SetTimeSource(TimeSource source) { g_soundTime = source; }

i64 genModuleSound::Now() { return g_soundTime ? g_soundTime() : genModuleChrono::GetApplicationTime(); }

genModuleSound::genModuleSound(wdControllerBase* controller) : wdModuleBase(controller) {}

genModuleSound::~genModuleSound() { ClearSounds(); }

// ---- start and end ----------------------------------------------------------------

void genModuleSound::RegisterInstructions() {
  krInstruction* decoder = krInstruction::Instance();
  // Without an instruction decoder the module still works, only without its console commands.
  if (!decoder) return;
  // The handlers capture nothing and ask the general controller for the module on each call, so a
  // registered instruction holds no pointer to an instance and does nothing when there is no
  // module.
  decoder->Register({"StopSound",
                     [](krStringArray&) {
                       if (genModuleSound* module = genGeneralController::GetModuleSound())
                         module->OnStopSoundInstruction();
                     },
                     0, krINSTRUCTION_NO_MAXIMUM, "Switches the sounds off or on : StopSound"});
  decoder->Register({"Volume",
                     [](krStringArray& words) {
                       if (genModuleSound* m = genGeneralController::GetModuleSound())
                         m->OnVolumeInstruction(words, &genModuleSound::SetMasterVolume, &m->m_volumeMaster,
                                                "Master Volume set : %d");
                     },
                     0, krINSTRUCTION_NO_MAXIMUM, "Master volume in percent : Volume value"});
  decoder->Register({"Volume3D",
                     [](krStringArray& words) {
                       if (genModuleSound* m = genGeneralController::GetModuleSound())
                         m->OnVolumeInstruction(words, &genModuleSound::Set3DVolume, &m->m_volume3D,
                                                "3D Volume set : %d");
                     },
                     0, krINSTRUCTION_NO_MAXIMUM, "3D volume in percent : Volume3D value"});
  decoder->Register({"Volume2D",
                     [](krStringArray& words) {
                       if (genModuleSound* m = genGeneralController::GetModuleSound())
                         m->OnVolumeInstruction(words, &genModuleSound::SetInterfaceVolume, &m->m_volumeInterface,
                                                "Interface Volume set : %d");
                     },
                     0, krINSTRUCTION_NO_MAXIMUM, "Interface volume in percent : Volume2D value"});
  decoder->Register({"VolumeMusic",
                     [](krStringArray& words) {
                       if (genModuleSound* m = genGeneralController::GetModuleSound())
                         m->OnVolumeInstruction(words, &genModuleSound::SetMusicVolume, &m->m_volumeMusic,
                                                "Music Volume set : %d");
                     },
                     0, krINSTRUCTION_NO_MAXIMUM, "Music volume in percent : VolumeMusic value"});
}

void genModuleSound::OnStopSoundInstruction() {
  SetSoundActive(m_bSoundActive ? 0 : 1);
  KR_LOG(wdLOG_EDITOR_INFO, "Sound activation : %d", m_bSoundActive);
}

// Shared body of the four volume instructions: the setter and the field it changes come in as
// pointers. The echo reads the field after the setter has run, so without an engine it shows the
// old, unchanged volume.
void genModuleSound::OnVolumeInstruction(const krStringArray& words, void (genModuleSound::*set)(i32),
                                         const i32* stored, const char* echo) {
  // The value is the second word; a call without one changes nothing and prints nothing.
  if (words.size() < 2) return;
  (this->*set)(std::atoi(words[1].GetText()));
  KR_LOG(wdLOG_EDITOR_INFO, echo, *stored);
}

void genModuleSound::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  RegisterInstructions();
  krString path;
  if (g_pVirtualTable) {
    g_pVirtualTable->Resolve(kSoundDatabaseFile, path);
  } else {
    path = kSoundDatabaseFile;
  }
  krINI database;
  if (database.Load(path.GetText(), true, true)) {
    // Sections are walked by index until the database returns null. Those with a positive CATEGORY
    // are filed under it, and that index feeds the random choice of titles; a section without one
    // can still be played by name.
    for (u32 i = 0;; ++i) {
      const char* section = database.GetSectionName(i);
      if (!section) break;
      const i32 category = database.GetInt(section, "CATEGORY", 0);
      if (category <= 0) continue;
      m_titles[category].emplace_back(section);
      m_categoryCounters[category] = 0;
    }
  } else {
    KR_LOG(krLOG_FAILED, "genModuleSound : cannot read %s", path.GetText());
  }

  // The null test on wdGlobalIni matters beyond this line: the settings below dereference it, and
  // a missing ini ends in the silent branch.
  const bool useSound = wdGlobalIni && wdGlobalIni->GetBool(kSoundSection, "use_sound", false);
  if (!useSound) {
    // The whole program runs silent.
    fwkSoundVideo::StopSound();
    // A null engine is the module's silent state, tested by the play and volume methods.
    m_pEngine = nullptr;
    return;
  }
  krINI& global = *wdGlobalIni;
  m_playLimit = SoundCountSetting("MaxSimultaneousSounds", global.GetInt(kSoundSection, "MaxSimultaneousSounds", 8), 8);
  m_categoryLimit =
      SoundCountSetting("MaxSimultaneousSameSounds", global.GetInt(kSoundSection, "MaxSimultaneousSameSounds", 2), 2);
  m_defaultMinRange = SoundRangeSetting("DefaultMinRange", global.GetFloat(kSoundSection, "DefaultMinRange", 7.f), 7.f);
  m_defaultMaxRange =
      SoundRangeSetting("DefaultMaxRange", global.GetFloat(kSoundSection, "DefaultMaxRange", 210.f), 210.f);
  const i32 master = SoundPercentSetting("VolumeRatioMaster", global.GetInt(kSoundSection, "VolumeRatioMaster", 100));
  const i32 music = SoundPercentSetting("VolumeRatioMusic", global.GetInt(kSoundSection, "VolumeRatioMusic", 100));
  const i32 inGame = SoundPercentSetting("VolumeRatioInGame", global.GetInt(kSoundSection, "VolumeRatioInGame", 100));
  const i32 interface =
      SoundPercentSetting("VolumeRatioInterface", global.GetInt(kSoundSection, "VolumeRatioInterface", 100));
  m_pEngine = fwkSoundVideo::GetSoundEngine();
  if (!m_pEngine) return;
  // The engine gets its own load of the same file: PlaySound, PlayMusic and MakeInstance look
  // names up in the engine's database, while m_titles serves only the categories.
  m_pEngine->LoadDatabase(path.GetText());
  // The setters ignore calls while m_pEngine is null, so the volumes can only be applied after the
  // engine has been fetched.
  SetMasterVolume(master);
  SetMusicVolume(music);
  Set3DVolume(inGame);
  SetInterfaceVolume(interface);
}

void genModuleSound::m_vKill() {
  // Must come before the engine pointer is dropped: stopping a handle needs the engine. The engine
  // is not deleted here, only let go.
  ClearSounds();
  m_pEngine = nullptr;
  wdModuleBase::m_vKill();
}

// ---- volumes and music ----------------------------------------------------------

void genModuleSound::SetSoundActive(u8 on) {
  const u8 flag = on ? 1 : 0;
  if (flag == m_bSoundActive) return;
  // The flag is set before ResumeMusic because PlayMusic starts a sound only while it is on.
  m_bSoundActive = flag;
  if (flag) {
    ResumeMusic();
  } else {
    StopMusic();
    StopAllSounds();
  }
}

void genModuleSound::SetMasterVolume(i32 percent) {
  if (!m_pEngine) return;
  m_volumeMaster = percent;
  m_pEngine->SetMasterVolume(percent);
}

void genModuleSound::SetMusicVolume(i32 percent) {
  if (!m_pEngine) return;
  m_volumeMusic = percent;
  m_pEngine->SetStreamVolume(percent);
}

void genModuleSound::SetMusicVolumeRatio(i32 percent) {
  if (!m_pEngine) return;
  m_musicVolumeRatio = std::clamp(percent, 0, 100);
  m_pEngine->SetMasterVolume(m_musicVolumeRatio);
}

void genModuleSound::Set3DVolume(i32 percent) {
  if (!m_pEngine) return;
  m_volume3D = percent;
  m_pEngine->Set3DVolume(percent);
}

void genModuleSound::SetInterfaceVolume(i32 percent) {
  if (!m_pEngine) return;
  m_volumeInterface = percent;
  m_pEngine->Set2DVolume(percent);
}

// Makes a title the current music. A title that is already playing goes on undisturbed, compared
// without regard to case, and an unknown title returns false and leaves the current music alone.
// With sound switched off the title is still remembered and true is returned, so that ResumeMusic
// can start it later.
bool genModuleSound::PlayMusic(const char* title) {
  if (!m_pEngine) return false;
  if (!title || !*title) return false;
  if (krString::StrICmp(title, m_musicTitle.GetText()) == 0 && IsPlaying(m_musicHandle)) return true;
  ksSoundDatabase* database = m_pEngine->GetDatabase();
  if (!database || !database->Find(title)) return false;
  // The title may be the current one: keep a copy before it is replaced.
  const krString wanted(title);
  StopMusic();
  if (m_bSoundActive) m_musicHandle = m_pEngine->PlaySound(wanted.GetText());
  m_musicTitle = wanted;
  // Marks the music as chosen by title, so ResumeMusic repeats this title instead of drawing from
  // a category.
  m_musicCategory = kCategoryTitle;
  return true;
}

bool genModuleSound::PlayMusicCategory(i32 category) {
  if (!m_pEngine || category == kCategoryTitle) return false;
  if (category == m_musicCategory && IsPlaying(m_musicHandle)) return true;
  const krString* title = GetRandomTitle(category);
  if (!title) return false;
  const krString chosen(*title);
  const bool played = PlayMusic(chosen.GetText());
  // Has to follow PlayMusic, which sets the category to kCategoryTitle. With the category
  // remembered, ResumeMusic draws a new random title each time a piece ends.
  m_musicCategory = category;
  return played;
}

// Called by m_vProcess whenever the music is not playing, so it is also what makes music go on
// after a piece ends: the same title again, or another random one of the category.
void genModuleSound::ResumeMusic() {
  if (!m_pEngine) return;
  if (m_musicCategory == kCategoryTitle) {
    if (m_musicTitle.GetLength() == 0) return;
    const krString title(m_musicTitle);
    PlayMusic(title.GetText());
  } else {
    PlayMusicCategory(m_musicCategory);
  }
}

// Leaves title and category untouched, since ResumeMusic needs them.
void genModuleSound::StopMusic() {
  if (!IsHandleValid(m_musicHandle)) return;
  m_pEngine->StopSound(m_musicHandle);
  m_musicHandle = -1;
}

const std::vector<krString>* genModuleSound::GetTitles(i32 category) const {
  auto it = m_titles.find(category);
  return it == m_titles.end() ? nullptr : &it->second;
}

// The result points into m_titles and is null for an unknown or empty category. The remainder
// picks the entry: with 3 titles a random 41 gives 41 % 3 = 2, the third title.
const krString* genModuleSound::GetRandomTitle(i32 category) const {
  const std::vector<krString>* titles = GetTitles(category);
  if (!titles || titles->empty()) return nullptr;
  return &(*titles)[static_cast<size_t>(plCrt::Rand()) % titles->size()];
}

// ---- 2D sounds and handles ----------------------------------------------------------

i32 genModuleSound::PlaySound(const char* name) {
  if (!m_pEngine || !name || !m_bSoundActive) return 0;
  ksSoundDatabase* database = m_pEngine->GetDatabase();
  if (!database || !database->Find(name)) return 0;
  return m_pEngine->PlaySound(name);
}

// The low 16 bits of a handle carry the channel, which must not be the no-channel mark. The last
// test makes sure GetSound returns an object, because callers use its result without checking it
// again.
bool genModuleSound::IsHandleValid(i32 handle) const {
  return m_pEngine && handle != 0 && (static_cast<u32>(handle) & 0xFFFFu) != ksSOUND_NO_CHANNEL &&
         m_pEngine->IsValidHandle(handle) && m_pEngine->GetSound(handle);
}

bool genModuleSound::IsPlaying(i32 handle) const {
  return IsHandleValid(handle) && m_pEngine->GetSound(handle)->IsPlaying();
}

void genModuleSound::StopSound(i32 handle) {
  if (IsHandleValid(handle)) m_pEngine->StopSound(handle);
}

void genModuleSound::SetSoundVolume(i32 handle, i32 percent) {
  if (IsHandleValid(handle)) m_pEngine->GetSound(handle)->SetVolume(percent);
}

// ---- the 3D queue --------------------------------------------------------------------

std::unique_ptr<SoundInstance> genModuleSound::MakeInstance(const char* name) const {
  // Requests made while sound is off are dropped, not queued for later.
  if (!m_pEngine || !name || !*name || !m_bSoundActive) return nullptr;
  ksSoundDatabase* database = m_pEngine->GetDatabase();
  const ksSoundDatabaseElement* element = database ? database->Find(name) : nullptr;
  if (!element) return nullptr;
  const f32 minRange = element->GetMinDistance();
  const f32 maxRange = element->GetMaxDistance();
  if (!std::isfinite(minRange) || !std::isfinite(maxRange) || maxRange < 0.f) {
    KR_LOG(krLOG_FAILED, "genModuleSound : %s has no usable 3D distances", name);
    return nullptr;
  }
  auto s = std::make_unique<SoundInstance>();
  s->m_name = name;
  s->m_bLoop = element->IsLooping() ? 1 : 0;
  s->m_bOneShot = s->m_bLoop ? 0 : 1;
  s->m_priority = static_cast<u32>(element->GetPriority() > 0 ? element->GetPriority() : 0);
  s->m_category = element->GetCategory() > 0 ? element->GetCategory() : 0;
  s->m_minRange = minRange;
  s->m_maxRange = maxRange;
  // The database distances are in sound units, positions in world units. Dividing by kSoundUnit
  // gives a radius that can be compared with world distances.
  const f32 radius = maxRange / kSoundUnit;
  s->m_audibleRadiusSq = radius * radius;
  if (maxRange == kRangeNotSet) {
    s->m_minRange = m_defaultMinRange;
    s->m_maxRange = m_defaultMaxRange;
  }
  return s;
}

// The queue keeps the link pointer and reads it on every pass in which sound is heard. A link
// without m_bOwned stays the caller's: it must outlive the sound or be taken out with
// StopSoundsOfOwner before it goes.
void genModuleSound::PlaySoundAtOwner(const char* name, SoundOwnerLink* link) {
  if (!link) return;
  std::unique_ptr<SoundInstance> s = MakeInstance(name);
  if (!s) return;
  s->m_pLink = link;
  s->m_position = OwnerPosition(link);
  m_queue.push_back(std::move(s));
}

void genModuleSound::PlayCategoryAtOwner(i32 category, SoundOwnerLink* link) {
  if (const krString* title = GetRandomTitle(category)) PlaySoundAtOwner(title->GetText(), link);
}

// Plays once at a fixed point, even if the database marks the sound as looping. It is dropped at
// once if there is no camera or the point is out of earshot now; it does not wait for the listener
// to come nearer.
void genModuleSound::PlaySoundAtPosition(const char* name, const kmPnt3<float>& position) {
  std::unique_ptr<SoundInstance> s = MakeInstance(name);
  if (!s) return;
  s->m_bLoop = 0;
  s->m_bOneShot = 1;
  s->m_position = position;
  kmPnt3<float> listener;
  if (!ListenerPosition(listener) || DistanceSq(position, listener) >= s->m_audibleRadiusSq) return;
  m_queue.push_back(std::move(s));
}

void genModuleSound::PlayCategoryAtPosition(i32 category, const kmPnt3<float>& position) {
  if (const krString* title = GetRandomTitle(category)) PlaySoundAtPosition(title->GetText(), position);
}

// Queues one emitted sound of an entity. A key name takes precedence over the category. True also
// covers a slot with nothing to play; false means a sound or its link could not be made and tells
// AttachEmitSounds to leave out the second slot.
bool genModuleSound::AttachEmitSlot(void* entity, const genEmitSoundSlot& slot) {
  std::unique_ptr<SoundInstance> s;
  if (slot.m_keyName.GetLength() > 0) {
    s = MakeInstance(slot.m_keyName.GetText());
    if (!s) return false;
    // Category 0 frees a named sound from the category limit in AdmissionTest and keeps
    // ReadinessTest from swapping its name for a random title.
    s->m_category = 0;
  } else {
    // As an unsigned number a negative id becomes very large, so the upper bound rejects it too:
    // -1 becomes 4294967295, above 999.
    const u32 id = static_cast<u32>(slot.m_categoryId);
    if (id < kFirstEmitCategory || id > kLastEmitCategory) return true;
    const krString* title = GetRandomTitle(slot.m_categoryId);
    if (!title || title->GetLength() == 0) return true;
    s = MakeInstance(title->GetText());
    if (!s) return false;
    s->m_category = slot.m_categoryId;
    s->m_bLoop = 0;
  }
  // Not a one-shot, so the instance stays in the queue after the sound ends and plays again
  // according to its silence times.
  s->m_bOneShot = 0;
  s->m_silenceMin = slot.m_silenceMin;
  s->m_silenceMax = slot.m_silenceMax;
  SoundOwnerLink* link = KR_NEW(krMEMCAT_DEFAULT, SoundOwnerLink);
  if (!link) return false;
  link->m_pOwner = entity;
  // Marks the link as the queue's own: Remove and ClearSounds delete it together with the
  // instance.
  link->m_bOwned = 1;
  s->m_pLink = link;
  s->m_position = OwnerPosition(link);
  m_queue.push_back(std::move(s));
  return true;
}

void genModuleSound::AttachEmitSounds(void* entity, const genEmitSoundSlot slots[2]) {
  if (!m_pEngine || !entity || !slots) return;
  // An empty first slot ends the matter; the second slot is then not looked at.
  if (slots[0].m_keyName.GetLength() == 0 && slots[0].m_categoryId == 0) return;
  if (!AttachEmitSlot(entity, slots[0])) return;
  AttachEmitSlot(entity, slots[1]);
}

// Stops the sound, frees an owned link and erases the instance, in that order because the erase
// destroys the instance that holds handle and link. Returns the next position, so a loop can go on
// from it.
genModuleSound::Queue::iterator genModuleSound::Remove(Queue::iterator it) {
  SoundInstance& s = **it;
  StopSound(s.m_handle);
  if (s.m_pLink && s.m_pLink->m_bOwned) KR_DELETE(s.m_pLink);
  return m_queue.erase(it);
}

void genModuleSound::RemoveWhere(bool (*match)(const SoundInstance&, const void*), const void* what) {
  for (auto it = m_queue.begin(); it != m_queue.end();) it = match(**it, what) ? Remove(it) : std::next(it);
}

// Compares the owner inside the link, so it catches sounds with an owned link as well as those
// with a caller's link. It should run before the entity is destroyed, since OwnerPosition hands
// that pointer to the position query on later passes.
void genModuleSound::StopSoundsOfEntity(void* entity) {
  if (!entity) return;
  RemoveWhere([](const SoundInstance& s, const void* e) { return s.m_pLink && s.m_pLink->m_pOwner == e; }, entity);
}

void genModuleSound::StopSoundsOfOwner(SoundOwnerLink* link) {
  if (!link) return;
  RemoveWhere([](const SoundInstance& s, const void* l) { return s.m_pLink == l; }, link);
}

// Silences the queue but keeps its instances; ClearSounds is the one that empties it.
void genModuleSound::StopAllSounds() {
  for (auto& s : m_queue) {
    SetSoundVolume(s->m_handle, 0);
    StopSound(s->m_handle);
  }
}

void genModuleSound::ClearSounds() {
  StopAllSounds();
  for (auto& s : m_queue)
    if (s->m_pLink && s->m_pLink->m_bOwned) KR_DELETE(s->m_pLink);
  m_queue.clear();
}

// The link's own position is the starting value and remains the answer when there is no owner or
// no query.
kmPnt3<float> genModuleSound::OwnerPosition(const SoundOwnerLink* link) const {
  kmPnt3<float> position = link->m_position;
  if (link->m_pOwner && g_soundOwnerPosition) g_soundOwnerPosition(link->m_pOwner, position);
  return position;
}

bool genModuleSound::ListenerPosition(kmPnt3<float>& out) const {
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  if (!camera) return false;
  out = camera->GetEngineCamera().m_position;
  return true;
}

void genModuleSound::UpdateListener() {
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  ksSoundListener* listener = m_pEngine->GetListener();
  if (!camera || !listener) return;
  const kgCamera& view = camera->GetEngineCamera();
  const kmPnt3<float> p = view.m_position;
  listener->SetPosition(p.x * kSoundUnit, p.y * kSoundUnit, p.z * kSoundUnit);
  const kmPnt3<float> f = Normalised(view.m_target - p);
  const kmPnt3<float> r = Normalised(Cross(view.m_up, f));
  // The up vector is rebuilt from the view direction and the side vector, so that it stands at a
  // right angle to the view even when the camera's own up is tilted.
  const kmPnt3<float> up = Cross(f, r);
  listener->SetOrientation(f.x, f.y, f.z, up.x, up.y, -up.z);
}

// Updates position, distance and the two range flags. m_bEntered holds for a single pass: a sound
// found outside, inside, inside gets 0, 1, 0.
void genModuleSound::RangeTest(SoundInstance& s, const kmPnt3<float>& listener) {
  if (s.m_pLink) s.m_position = OwnerPosition(s.m_pLink);
  s.m_distanceSq = DistanceSq(s.m_position, listener);
  if (s.m_pLink && s.m_pLink->m_pOwner && g_soundOwnerBuilding && g_soundOwnerBuilding(s.m_pLink->m_pOwner)) {
    // An owner the building query answers for counts as out of range at any distance. Once that
    // ends, a listener already within the radius counts as just entering.
    s.m_bInRange = 0;
    s.m_bEntered = 0;
    return;
  }
  const bool inside = s.m_distanceSq < s.m_audibleRadiusSq;
  s.m_bEntered = inside && !s.m_bInRange ? 1 : 0;
  s.m_bInRange = inside ? 1 : 0;
}

// Sets the next start to a random whole number of seconds from now, in milliseconds. The maximum
// itself is not reached: with silences 5 and 8 the spread is 3, extra is 0, 1 or 2, and the sound
// starts 5 to 7 seconds from now. Equal values give a fixed pause and avoid a remainder by zero.
void genModuleSound::Schedule(SoundInstance& s, i64 now) {
  const u32 spread = static_cast<u32>(s.m_silenceMax) - static_cast<u32>(s.m_silenceMin);
  const i64 extra = spread ? static_cast<i64>(static_cast<u32>(plCrt::Rand()) % spread) : 0;
  s.m_nextPlayTime = now + static_cast<i64>(s.m_silenceMin) * 1000 + extra * 1000;
}

// Decides whether the instance may sound in this pass. Loops, one-shots and sounds without silence
// times are ready at once. The others cycle: entering the range sets a start time, reaching it
// makes the sound ready, it stays ready while playing, and its end sets the next start time.
// RangeTest must have run before, as its flags are used here.
void genModuleSound::ReadinessTest(SoundInstance& s, i64 now) {
  if (s.m_bLoop || s.m_bOneShot || (s.m_silenceMin == 0 && s.m_silenceMax == 0)) {
    s.m_bReady = 1;
    return;
  }
  const bool playing = IsPlaying(s.m_handle);
  if (s.m_bEntered && !playing) {
    Schedule(s, now);
    s.m_bReady = 0;
  } else if (s.m_nextPlayTime != 0) {
    if (now < s.m_nextPlayTime) {
      s.m_bReady = 0;
      return;
    }
    // Zero means no start is pending, so the next pass takes the last branch and follows the
    // playing sound.
    s.m_nextPlayTime = 0;
    // The old sound is stopped because a new title may follow: PlayInstance starts by name only
    // when the handle is no longer valid and would otherwise rewind the old sound.
    StopSound(s.m_handle);
    if (s.m_category != 0) {
      if (const krString* title = GetRandomTitle(s.m_category)) s.m_name = *title;
    }
    s.m_bReady = 1;
  } else {
    s.m_bReady = playing ? 1 : 0;
    // Nothing is scheduled out of range; the next entry into the range does that.
    if (!playing && s.m_bInRange) Schedule(s, now);
  }
}

// Limits how many sounds of one category play together. Places go in queue order, before this
// pass's sorting: with a limit of 2, the third ready sound in range is refused. Only sounds that
// are in range and ready use up a place.
void genModuleSound::AdmissionTest(SoundInstance& s) {
  if (s.m_category == 0) {
    s.m_bAdmitted = 1;
    return;
  }
  s.m_bAdmitted = 0;
  if (!s.m_bInRange || !s.m_bReady) return;
  i32& counter = m_categoryCounters[s.m_category];
  if (counter >= m_categoryLimit) return;
  ++counter;
  s.m_bAdmitted = 1;
}

// Order of the queue: playable first, then higher priority, one-shots, sounds that have just
// entered the range, and last the nearer one.
bool genModuleSound::PlaysBefore(const SoundInstance& a, const SoundInstance& b) {
  // Sounds that cannot play go behind every sound that can, whatever their
  // priority.
  if (!a.IsPlayable()) return false;
  if (!b.IsPlayable()) return true;
  if (a.m_priority != b.m_priority) return a.m_priority > b.m_priority;
  if (a.m_bOneShot != b.m_bOneShot) return a.m_bOneShot != 0;
  if (a.m_bEntered != b.m_bEntered) return a.m_bEntered != 0;
  // Equal distances answer true, which lets the merge in SortQueue keep the left one. Because of
  // that this is not the strict ordering the standard sort functions require.
  return a.m_distanceSq <= b.m_distanceSq;
}

void genModuleSound::SortQueue() {
  // A merge sort that takes from the left run whenever it plays before or
  // ties, so equal sounds keep their queue order.
  if (m_queue.size() < 2) return;
  std::vector<std::unique_ptr<SoundInstance>> items;
  items.reserve(m_queue.size());
  for (auto& s : m_queue) items.push_back(std::move(s));
  std::vector<std::unique_ptr<SoundInstance>> buffer(items.size());
  // Run length doubles each round: 5 items take rounds with widths 1, 2 and 4. The min calls cut
  // off the last run, so an item without a partner is simply copied over.
  for (size_t width = 1; width < items.size(); width *= 2) {
    for (size_t left = 0; left < items.size(); left += 2 * width) {
      const size_t mid = std::min(left + width, items.size());
      const size_t end = std::min(left + 2 * width, items.size());
      size_t i = left, j = mid, k = left;
      while (i < mid && j < end)
        buffer[k++] = PlaysBefore(*items[i], *items[j]) ? std::move(items[i++]) : std::move(items[j++]);
      while (i < mid) buffer[k++] = std::move(items[i++]);
      while (j < end) buffer[k++] = std::move(items[j++]);
    }
    items.swap(buffer);
  }
  auto out = m_queue.begin();
  // The queue keeps its size and nodes; only the instance pointers are put back in their new
  // order.
  for (auto& s : items) *out++ = std::move(s);
}

// Starts an instance or moves its running sound to the current position. A sound that has ended is
// rewound and played again, unless it is a one-shot, which is marked finished for m_vProcess to
// remove.
void genModuleSound::PlayInstance(SoundInstance& s) {
  const kmPnt3<float> at = s.m_position * kSoundUnit;
  if (IsHandleValid(s.m_handle)) {
    ksSoundWave* sound = m_pEngine->GetSound(s.m_handle);
    ksSound3DParams params;
    sound->Get3DParams(params);
    params.m_posX = at.x;
    params.m_posY = at.y;
    params.m_posZ = at.z;
    if (sound->IsPlaying()) {
      sound->Set3DParams(params);
    } else if (s.m_bOneShot) {
      s.m_bFinished = 1;
    } else {
      sound->Rewind();
      sound->Set3DParams(params);
      sound->Play();
    }
    return;
  }
  // A one-shot whose sound has been played and released by the engine has
  // ended: it is not started again.
  if (s.m_bOneShot && s.m_handle != 0) {
    s.m_bFinished = 1;
    return;
  }
  // Reached on the first start and when the engine has given up the handle of a repeating sound.
  s.m_handle = m_pEngine->PlaySound(s.m_name.GetText());
  if (!IsHandleValid(s.m_handle)) return;
  ksSound3DParams params;
  params.m_posX = at.x;
  params.m_posY = at.y;
  params.m_posZ = at.z;
  // A full circle for both cones makes the sound equally loud in all directions, so the facing set
  // below has no audible effect.
  params.m_coneInner = 360.f;
  params.m_coneOuter = 360.f;
  params.m_faceX = 0.f;
  params.m_faceY = 0.f;
  params.m_faceZ = 1.f;
  params.m_upX = 1.f;
  params.m_upY = 0.f;
  params.m_upZ = 0.f;
  params.m_minDistance = s.m_minRange;
  params.m_maxDistance = s.m_maxRange;
  m_pEngine->GetSound(s.m_handle)->Set3DParams(params);
}

void genModuleSound::m_vProcess() {
  // With sound off the whole pass is skipped, including the music restart and the engine update.
  if (!m_bSoundActive || !m_pEngine) return;
  if (!SoundHeardInState(genModuleChrono::GetScreenState())) {
    if (!m_bMuted) {
      // The sounds are muted, not stopped, and only on the first pass in such a state. Requests
      // made meanwhile wait in the queue.
      for (auto& s : m_queue) SetSoundVolume(s->m_handle, 0);
      m_bMuted = 1;
    }
  } else {
    if (m_bMuted)
      for (auto& s : m_queue) SetSoundVolume(s->m_handle, 100);
    UpdateListener();
    kmPnt3<float> listener;
    ListenerPosition(listener);
    // The counters hold for one pass only; AdmissionTest counts them up again from zero.
    for (auto& counter : m_categoryCounters) counter.second = 0;
    const i64 now = Now();
    // The three tests build on each other: readiness uses the range flags, admission uses both.
    // All instances must be tested before sorting, because the order depends on the results.
    for (auto& s : m_queue) {
      RangeTest(*s, listener);
      ReadinessTest(*s, now);
      AdmissionTest(*s);
    }
    SortQueue();
    i32 played = 0;
    for (auto& s : m_queue) {
      // The sorted queue is served from the front. With a limit of 8, the ninth playable sound is
      // stopped if it was playing, as is a sound that is no longer playable.
      if (s->IsPlayable() && played < m_playLimit) {
        PlayInstance(*s);
        ++played;
      } else if (IsPlaying(s->m_handle)) {
        StopSound(s->m_handle);
      }
    }
    // Finished instances are removed only here, since erasing them inside the loop above would
    // invalidate its iterator.
    for (auto it = m_queue.begin(); it != m_queue.end();) it = (*it)->m_bFinished ? Remove(it) : std::next(it);
    m_bMuted = 0;
  }
  // Runs in the muted states too, so music goes on outside play. While the end-screen query
  // answers true, music that has stopped is not restarted.
  if (!IsPlaying(m_musicHandle) && !(g_soundEndScreen && g_soundEndScreen())) ResumeMusic();
  genModuleChrono* clock = genGeneralController::GetModuleChrono();
  const f64 frameMs = clock ? clock->GetFrameTime() : 0.0;
  // The frame time is in milliseconds and the engine is given seconds: 20 becomes 0.02.
  m_pEngine->Update(static_cast<f32>(frameMs * 0.001));
}

// ---- the situation ---------------------------------------------------------------------

bool genModuleSound::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  const bool reading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (version > kVersion) {
    KR_LOG(krLOG_FAILED, "genModuleSound : situation version %u is unknown", version);
    return false;
  }
  if (version == 1) {
    u32 category = static_cast<u32>(m_musicCategory);
    if (!krStreamMove(stream, &category, 4)) return false;
    if (reading) {
      u32 length = 0;
      if (!SerializeCount(stream, &length, 1, "genModuleSound title")) return false;
      // One byte more than the stored length, filled with zeros, so the text is terminated even if
      // the stored bytes are not.
      std::vector<char> bytes(static_cast<size_t>(length) + 1, '\0');
      if (length && stream->Serialize(bytes.data(), 1, length) != length) return false;
      m_musicTitle.Assign(bytes.data());
    } else {
      // The stored length includes the terminating zero: "abc" is written as 4 and four bytes.
      u32 length = m_musicTitle.GetLength() + 1;
      if (!krStreamMove(stream, &length, 4)) return false;
      std::vector<char> bytes(m_musicTitle.GetText(), m_musicTitle.GetText() + length - 1);
      bytes.push_back('\0');
      if (stream->Serialize(bytes.data(), 1, length) != length) return false;
    }
    // Taken over only after the title has been read completely, so a stream that breaks off
    // earlier leaves the old category.
    m_musicCategory = static_cast<i32>(category);
    // After loading, this switches to the stored music; if that title or category is already
    // playing, it goes on without a break.
    ResumeMusic();
  }
  // Written as zeros and ignored on loading, but they must still be read so that the stream stands
  // at the entry's end.
  u32 reserved[2] = {0, 0};
  u8 reservedByte = 0;
  return krStreamMove(stream, &reserved[0], 4) && krStreamMove(stream, &reserved[1], 4) &&
         krStreamMove(stream, &reservedByte, 1);
}
