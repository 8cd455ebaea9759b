#include "PrototypeController/proPuppetManager.h"

#include "Core/krFileZipDir.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdModuleBase.h"
#include "FrameworkBase/wdSituationVersion.h"

namespace {

constexpr const char* kEntryName = "proPuppetManager.situation";
constexpr u32 kEndSentinel = 0xFFAABBCC;
constexpr u32 kMinPuppetBytes = 4;

}  // namespace

proPuppetManager::proPuppetManager() : krProcessInstance(this) {}

proPuppetManager::~proPuppetManager() = default;

bool proPuppetManager::SaveSituation(krFileZipDir* archive) {
  KR_LOG(wdLOG_EDITOR_INFO, "[proPuppetManager] Saving...");
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  u32 count = m_crowdCount;
  u32 sentinel = kEndSentinel;
  if (stream.Serialize(&count, 4, 1) != 1 || stream.Serialize(&sentinel, 4, 1) != 1) return false;
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return archive && archive->AddFileUndated(kEntryName, &stream, stream.GetSize(), false);
}

bool proPuppetManager::LoadSituation(krFileZipDir* archive) {
  KR_LOG(wdLOG_EDITOR_INFO, "[proPuppetManager] Loading...");
  if (wdSituationVersion < 5 || !archive) return true;
  krStreamBin stream;
  if (!archive->ExtractFile(kEntryName, &stream)) return true;
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  u32 count = 0;
  if (!wdModuleBase::SerializeCount(&stream, &count, kMinPuppetBytes, kEntryName)) return false;
  if (count != 0) {
    KR_LOG(krLOG_FILE, "%s : %u puppet records cannot be read", kEntryName, count);
    return false;
  }
  u32 sentinel = 0;
  stream.Serialize(&sentinel, 4, 1);
  return true;
}
