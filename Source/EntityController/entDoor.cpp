/*
 * Saves and loads a gate as the wall's record, a version and, unless that is 0, a state byte.
 */
#include "EntityController/entDoor.h"

#include "Core/krStreamIO.h"

bool entDoor::Serialize(krStreamIO* stream) {
  if (!entWall::Serialize(stream)) return false;
  u32 version = kDoorVersion;
  if (stream->Serialize(&version, 4, 1) != 1) return false;
  if (version != 0 && stream->Serialize(&m_state, 1, 1) != 1) return false;
  return true;
}
