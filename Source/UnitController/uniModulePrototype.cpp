/*
 * Moves one 32-bit value through the stream and, when a load yields 0, empties the floating
 * transfers, texts and icons.
 */
#include "UnitController/uniModulePrototype.h"

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "UnitController/uniShowInfo.h"

bool uniModulePrototype::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 value = 0;
  // The version is tested before the stream is touched, so a refused entry consumes no bytes.
  if (loading && wdSituationVersion > wdCURRENT_SITUATION_VERSION) {
    KR_LOG(krLOG_FILE, "uniModulePrototype : unknown situation version %u", wdSituationVersion);
    return false;
  }
  if (stream->Serialize(&value, 4, 1) != 1) {
    KR_LOG(krLOG_FILE, "uniModulePrototype : the entry is shorter than its 4 bytes");
    return false;
  }
  // Saving also carries 0; without the loading test each save would wipe the running game's
  // display.
  if (value != 0 || !loading) return true;
  if (uniShowInfo* info = uniShowInfo::GetInstance()) {
    info->ClearTransfers();
    info->ClearTexts();
    info->ClearIcons();
  }
  return true;
}
