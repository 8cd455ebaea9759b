/*
 * Ties a module's lifetime to its controller: igniting registers it, while killing or destroying
 * it first empties its service slots and then unregisters it if still needed. The registered flag
 * is what lets m_vKill and the destructor both run without a second unregistering. SerializeCount
 * stands apart and guards loads against element counts the stream cannot hold.
 */
#include "FrameworkBase/wdModuleBase.h"

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdControllerBase.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdServiceSlot.h"

wdModuleBase::wdModuleBase(wdControllerBase* controller) : m_pController(controller) {}

wdModuleBase::~wdModuleBase() {
  wdEmptyServicesOf(ServiceOwner());
  if (!m_bRegistered) return;
  if (m_pController) {
    m_pController->m_bUnregisterModule(this);
  } else {
    KR_LOG(wdLOG_EDITOR_WARNING, "[~wdModuleBase] cannot unregister self: controller is NULL");
  }
}

void wdModuleBase::m_vIgnite(const char* name) {
  (void)name;
  if (m_pController) {
    m_bRegistered = m_pController->m_bRegisterModule(this) ? 1 : 0;
  } else {
    KR_LOG(wdLOG_EDITOR_WARNING, "[wdModuleBase] naked: controller is NULL");
  }
  // Set even when registration failed or no controller was given, so ignited does not imply
  // registered.
  m_bIgnited = 1;
}

void wdModuleBase::m_vKill() {
  wdEmptyServicesOf(ServiceOwner());
  if (m_bRegistered && !m_bKilled) {
    if (m_pController) {
      m_pController->m_bUnregisterModule(this);
    } else {
      KR_LOG(wdLOG_EDITOR_WARNING, "[~wdModuleBase] cannot unregister self: controller is NULL");
    }
    m_bRegistered = 0;
    m_pController = nullptr;
  }
  m_bIgnited = 0;
  m_bKilled = 1;
}

bool wdModuleBase::m_bSerializeSituation(krStreamIO* stream) {
  (void)stream;
  return false;
}

bool wdModuleBase::m_bSerializeSituationAlt(krStreamIO* stream) {
  (void)stream;
  return true;
}

bool wdModuleBase::SerializeCount(krStreamIO* stream, u32* count, u32 minElementBytes, const char* what) {
  if (!stream || !count || stream->Serialize(count, 4, 1) != 1) return false;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) return true;
  const u32 size = stream->GetSize();
  // A position past the end leaves 0 bytes instead of wrapping. With size 100, position 40 and
  // 8-byte elements, a count of 7 (56 bytes) passes and 8 (64 bytes) is refused.
  const u32 at = stream->Tell();
  const u64 left = at < size ? size - at : 0;
  if (static_cast<u64>(*count) * minElementBytes <= left) return true;
  KR_LOG(krLOG_FILE, "%s : count %u exceeds the %u bytes left", what ? what : "?", *count, static_cast<u32>(left));
  *count = 0;
  return false;
}
