/*
 * Holds the settings of one sound and loads or frees its file image as uses come and go. Read must
 * run before Load, since it supplies the file name. Load and Unload report the same byte count to
 * the database, which keeps its memory total balanced, and ReleaseUse calls Unload when no use is
 * left.
 */
#include "Sound/ksSoundDatabaseElement.h"

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Sound/ksSoundDatabase.h"
#include "Sound/plSound.h"

ksSoundDatabaseElement::ksSoundDatabaseElement(ksSoundDatabase* database, const char* name)
    : m_pDatabase(database), m_name(name) {}

// Frees the image even when it is marked to be kept in memory. The database is told of it, so it
// must outlive its elements.
ksSoundDatabaseElement::~ksSoundDatabaseElement() { Unload(); }

void ksSoundDatabaseElement::Read(krINI& ini, const char* section) {
  ini.GetString(section, "FILENAME", "NULL");
  m_fileName.AssignString(ini.GetCurrentValue());
  // An empty file name is treated like a missing key.
  if (m_fileName.GetLength() == 0) m_fileName = "NULL";
  m_userParam = ini.GetInt(section, "USER_PARAM", -1);
  m_priority = ini.GetInt(section, "PRIORITY", 100);
  m_startDelay = ini.GetInt(section, "START_DELAY", -1);
  m_category = ini.GetInt(section, "CATEGORY", -1);
  m_bStreaming = ini.GetBool(section, "USE_STREAMING", false) ? 1 : 0;
  m_b3D = ini.GetBool(section, "USE_3D", false) ? 1 : 0;
  m_bLoop = ini.GetBool(section, "LOOP", false) ? 1 : 0;
  m_bKeepInMemory = ini.GetBool(section, "KEEP_IN_MEMORY", false) ? 1 : 0;
  m_volume = ini.GetInt(section, "VOLUME", 100);
  // Distances are read for 3D sounds only, so USE_3D has to be read before this point.
  if (m_b3D) {
    m_minDistance = ini.GetFloat(section, "3D_MIN_DISTANCE", 1.0f);
    m_maxDistance = ini.GetFloat(section, "3D_MAX_DISTANCE", 1000000000.0f);
  } else {
    m_minDistance = 0.f;
    m_maxDistance = 0.f;
  }
}

bool ksSoundDatabaseElement::Load() {
  const i64 size = plSound::FileSize(m_fileName.GetText());
  if (size < 0) {
    KR_LOG(krLOG_FAILED, "ksSoundDatabaseElement::Load () : cannot find file %s", m_fileName.GetText());
    return false;
  }
  if (size == 0) {
    KR_LOG(krLOG_FAILED, "ksSoundDatabaseElement::Load () : empty file %s", m_fileName.GetText());
    return false;
  }
  // Until here a failure leaves an earlier image in place; from here on the old one is gone and a
  // failure leaves the element unloaded.
  Unload();
  const u32 bytes = static_cast<u32>(size);
  u8* image = static_cast<u8*>(krMemAlloc(1, bytes, krMEMCAT_SOUND, krMEM_ARRAY, __FILE__, __LINE__));
  if (!image) return false;
  if (!plSound::FileRead(m_fileName.GetText(), image, bytes)) {
    KR_LOG(krLOG_FAILED, "ksSoundDatabaseElement::Load () : cannot read file %s", m_fileName.GetText());
    krMemFree(image, krMEM_ARRAY, __FILE__, __LINE__);
    return false;
  }
  m_pImage = image;
  m_fileSize = bytes;
  if (m_pDatabase) m_pDatabase->OnBytesLoaded(static_cast<i32>(bytes));
  plSound::SoundInfo info;
  // An unrecognised file is only logged: the image stays and Load still succeeds. The format is
  // then narrowed to the values accepted below, so 32000 Hz is recorded as 22050 and 24 bits as 8.
  if (!plSound::GetSoundInfo(image, bytes, &info))
    KR_LOG(krLOG_FAILED, "ksSoundDatabaseElement::Load () : %s is no sound file", m_fileName.GetText());
  m_channels = info.channels == 2 ? 2 : 1;
  m_frequency = (info.frequency == 8000 || info.frequency == 11025 || info.frequency == 44100) ? info.frequency : 22050;
  m_bits = info.bits == 16 ? 16 : 8;
  return true;
}

// The count stops at zero. An image marked to be kept stays until Unload is called directly, by a
// new Load or by the destructor.
void ksSoundDatabaseElement::ReleaseUse() {
  if (m_useCount > 0) --m_useCount;
  if (m_useCount == 0 && !m_bKeepInMemory) Unload();
}

// The size is reported before it is cleared. A second call finds no image and reports nothing, so
// bytes are not subtracted twice.
void ksSoundDatabaseElement::Unload() {
  if (!m_pImage) return;
  if (m_pDatabase) m_pDatabase->OnBytesReleased(static_cast<i32>(m_fileSize));
  m_fileSize = 0;
  krMemFree(m_pImage, krMEM_ARRAY, __FILE__, __LINE__);
  m_pImage = nullptr;
}
