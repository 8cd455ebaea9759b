// The small moves of the entity kinds' records, in the stream's direction:
// one value, and a counted list of keys checked against what the stream
// still holds before it is sized.
#pragma once

#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "Core/krTypes.h"
#include "FrameworkBase/cLinkTable.h"

inline bool entMoveValue(krStreamIO* stream, void* value, u32 size) { return stream->Serialize(value, size, 1) == 1; }

// u32 count, then the keys. False (logged with the owner's name) when the
// count does not fit in the stream or the transfer is short.
inline bool entMoveKeys(krStreamIO* stream, bool loading, std::vector<u32>& keys, const char* owner) {
  u32 count = static_cast<u32>(keys.size());
  if (!entMoveValue(stream, &count, 4)) return false;
  if (loading) {
    if (static_cast<u64>(count) * 4 > krStreamBytesLeft(*stream)) {
      KR_LOG(krLOG_FAILED, "%s: %u saved pointers do not fit in the record", owner, count);
      return false;
    }
    keys.assign(count, 0);
  }
  return count == 0 || stream->Serialize(keys.data(), 4, count) == count;
}
