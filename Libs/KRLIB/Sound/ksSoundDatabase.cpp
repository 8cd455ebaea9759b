/*
 * Keeps the sound elements by upper-cased name and turns each request to create a sound into an
 * object in one of the fixed channels. Create finds the element, has MakeRoom push out a weaker
 * sound if need be, builds the object that fits the element and returns a handle of generation and
 * channel. Play, Stop and GetSound go through IsValid, so a handle whose channel has been reused
 * names nothing. Sounds use their element's data, so wherever elements are deleted their sounds
 * are stopped first.
 */
#include "Sound/ksSoundDatabase.h"

#include "Core/krINI.h"
#include "Core/krMem.h"
#include "Sound/ksSoundDatabaseElement.h"
#include "Sound/ksSoundWave.h"

namespace {

// The generation of the last handle given, process-wide.
u32 g_generation = 0;

// The hash tells case apart though the comparison does not, so insertion and lookup both pass
// names through here; otherwise "Door" could miss an entry stored as "DOOR".
krString UpperName(const char* name) {
  krString upper(name);
  upper.ToUpper();
  return upper;
}

u32 ChannelOf(i32 handle) { return static_cast<u32>(handle) & 0xFFFFu; }

}  // namespace

u32 ksSoundDatabase::GetGenerationCounter() { return g_generation; }
void ksSoundDatabase::SetGenerationCounter(u32 value) { g_generation = value % 65535u; }

// The modulus keeps the generation in 0..65534. With 65535 and the no-channel value together, a
// handle would be 0xFFFFFFFF, which is the -1 that Create returns for failure.
u32 ksSoundDatabase::NextGeneration() {
  g_generation = (g_generation + 1) % 65535u;
  return g_generation;
}

ksSoundDatabase::ksSoundDatabase() : m_elements(100) {}

// Inside this destructor a derived class is already gone, so the OnBytesReleased calls that Clear
// causes run this class's version.
ksSoundDatabase::~ksSoundDatabase() { Clear(); }

// The peak only rises: loading 3000 bytes, releasing them and loading 2000 leaves 2000 loaded and
// a peak of 3000.
void ksSoundDatabase::OnBytesLoaded(i32 bytes) {
  if (bytes <= 0) return;
  m_bytesLoaded += bytes;
  if (m_bytesLoaded > m_bytesPeak) m_bytesPeak = m_bytesLoaded;
}

void ksSoundDatabase::OnBytesReleased(i32 bytes) {
  if (bytes > 0) m_bytesLoaded -= bytes;
}

bool ksSoundDatabase::Load(const char* path) {
  Clear();
  m_playingCount = 0;
  krINI ini;
  if (!ini.Load(path, true, true)) return false;
  return AddSections(ini);
}

// Sections whose name starts with '#' make no element. Parents follow the INI's own sections, so
// when both have a name, the element added from the parent is the one that stays.
bool ksSoundDatabase::AddSections(krINI& ini) {
  for (u32 i = 0; const char* name = ini.GetSectionName(i); ++i) {
    if (name[0] != '#') AddElement(ini, name);
  }
  for (u32 i = 0; i < ini.GetParentCount(); ++i) {
    if (krINI* parent = ini.GetParent(i)) AddSections(*parent);
  }
  return true;
}

void ksSoundDatabase::AddElement(krINI& ini, const char* section) {
  ksSoundDatabaseElement* element = KR_NEW(krMEMCAT_SOUND, ksSoundDatabaseElement, this, section);
  if (!element) return;
  element->Read(ini, section);
  krString key = UpperName(section);
  bool inserted = false;
  auto* node = m_elements.Insert(key, key, element, &inserted);
  if (inserted) return;
  // The new element takes the name; the sounds of the old one stop, since
  // the old element goes.
  ksSoundDatabaseElement* old = node->m_value;
  node->m_value = element;
  // Must come before the delete, because stopping a sound gives its use back to the old element.
  // Stop only nulls entries of the fixed array, so the loop can go on.
  for (ksSoundWave* sound : m_channels) {
    if (sound && sound->GetElement() == old) Stop(sound->GetHandle());
  }
  KR_DELETE(old);
}

ksSoundDatabaseElement* ksSoundDatabase::Find(const char* name) const {
  if (!name) return nullptr;
  ksSoundDatabaseElement* const* found = m_elements.Find(UpperName(name));
  return found ? *found : nullptr;
}

// Looks for a victim only when all channels are taken. It must be strictly weaker than the
// newcomer: if the weakest sound has priority 100, a new one of 100 is refused and one of 101
// replaces it. Among equals the lowest channel goes.
bool ksSoundDatabase::MakeRoom(i32 priority) {
  if (m_playingCount < ksSOUND_CHANNELS) return true;
  ksSoundWave* lowest = nullptr;
  for (ksSoundWave* sound : m_channels) {
    if (!sound || sound->GetPriority() >= ksSOUND_PRIORITY_KEEP) continue;
    if (!lowest || sound->GetPriority() < lowest->GetPriority()) lowest = sound;
  }
  if (!lowest || lowest->GetPriority() >= priority) return false;
  Stop(lowest->GetHandle());
  return true;
}

i32 ksSoundDatabase::Create(const char* name) {
  ksSoundDatabaseElement* element = Find(name);
  if (!element) return -1;
  if (!MakeRoom(element->GetPriority())) return -1;

  u32 channel = ksSOUND_NO_CHANNEL;
  for (u32 i = 0; i < u32(ksSOUND_CHANNELS); ++i) {
    if (!m_channels[i]) {
      channel = i;
      break;
    }
  }
  // Generation 5 on channel 3 gives 0x00050003. From generation 32768 on the handle is negative as
  // an i32, so failure has to be tested as -1, not as less than zero.
  const i32 handle = static_cast<i32>((NextGeneration() << 16) | channel);
  if (channel == ksSOUND_NO_CHANNEL) return handle;

  i32 streamSlot = -1;
  ksSoundWave* sound = nullptr;
  // An element that is both 3D and streaming gets no sound, and neither does a streaming one when
  // both stream slots are taken. The caller then holds a handle that IsValid rejects.
  if (element->Is3D()) {
    if (!element->IsStreaming()) sound = KR_NEW(krMEMCAT_SOUND, ksSoundWave3D);
  } else if (element->IsStreaming()) {
    for (i32 i = 0; i < ksSOUND_STREAM_SLOTS; ++i) {
      if (m_streamSlots[i] == -1) {
        streamSlot = i;
        break;
      }
    }
    if (streamSlot != -1) sound = KR_NEW(krMEMCAT_SOUND, ksSoundStream);
  } else {
    sound = KR_NEW(krMEMCAT_SOUND, ksSoundWave2D);
  }
  if (!sound) return handle;

  if (!sound->Attach(element)) {
    sound->Release();  // gives the element's use back
    KR_DELETE(sound);
    return handle;
  }
  sound->Prepare();
  if (element->Is3D()) {
    sound->SetCategoryVolume(m_volume3D);
  } else if (element->IsStreaming()) {
    sound->SetCategoryVolume(m_volumeStream);
    // The slot is claimed only once Attach has succeeded, so a failed stream leaves it free.
    m_streamSlots[streamSlot] = handle;
  } else {
    sound->SetCategoryVolume(m_volume2D);
  }
  sound->SetHandle(handle);
  sound->Pause();
  m_channels[channel] = sound;
  ++m_playingCount;
  return handle;
}

// The range test comes before the array access, since the channel half may be 0xFFFF. Comparing
// the whole handle rejects an old one whose channel now holds a newer sound.
bool ksSoundDatabase::IsValid(i32 handle) const {
  const u32 channel = ChannelOf(handle);
  return channel < u32(ksSOUND_CHANNELS) && m_channels[channel] && m_channels[channel]->GetHandle() == handle;
}

ksSoundWave* ksSoundDatabase::GetSound(i32 handle) const {
  return IsValid(handle) ? m_channels[ChannelOf(handle)] : nullptr;
}

bool ksSoundDatabase::Play(i32 handle) {
  ksSoundWave* sound = GetSound(handle);
  if (!sound) return false;
  sound->Play();
  return true;
}

// Unknown or already stopped handles are ignored, so the playing count drops once per sound. A
// stream also gives its slot back here.
void ksSoundDatabase::Stop(i32 handle) {
  if (ChannelOf(handle) == ksSOUND_NO_CHANNEL || !IsValid(handle)) return;
  const u32 channel = ChannelOf(handle);
  ksSoundWave* sound = m_channels[channel];
  if (sound->IsStreaming()) {
    for (i32& slot : m_streamSlots)
      if (slot == handle) slot = -1;
  }
  sound->Release();
  KR_DELETE(sound);
  m_channels[channel] = nullptr;
  --m_playingCount;
}

void ksSoundDatabase::StopCategory(i32 category) {
  for (ksSoundWave* sound : m_channels) {
    if (sound && (category == -1 || sound->GetCategory() == category)) Stop(sound->GetHandle());
  }
}

void ksSoundDatabase::Update(f32 seconds) {
  for (ksSoundWave* sound : m_channels) {
    if (sound && sound->Update(seconds)) Stop(sound->GetHandle());
  }
}

// The value is stored for sounds created later and passed at once to the existing ones that are
// neither streaming nor 3D.
void ksSoundDatabase::Set2DVolume(i32 percent) {
  m_volume2D = static_cast<u8>(percent);
  for (ksSoundWave* sound : m_channels)
    if (sound && !sound->IsStreaming() && !sound->Is3D()) sound->SetCategoryVolume(percent);
}

void ksSoundDatabase::Set3DVolume(i32 percent) {
  m_volume3D = static_cast<u8>(percent);
  for (ksSoundWave* sound : m_channels)
    if (sound && sound->Is3D()) sound->SetCategoryVolume(percent);
}

void ksSoundDatabase::SetStreamVolume(i32 percent) {
  m_volumeStream = static_cast<u8>(percent);
  for (ksSoundWave* sound : m_channels)
    if (sound && sound->IsStreaming()) sound->SetCategoryVolume(percent);
}

// Sounds go first because they still refer to elements. The map holds plain pointers, so the
// elements are deleted before it is emptied.
void ksSoundDatabase::Clear() {
  StopCategory(-1);
  m_elements.ForEach([](const krString&, ksSoundDatabaseElement* element) { KR_DELETE(element); });
  m_elements.Clear();
  m_streamSlots[0] = m_streamSlots[1] = -1;
}
