// Count-prefixed arrays of the vertex-data files: a u32 element count, then
// the elements as they lie in memory (little-endian). One routine reads or
// writes by the stream's mode; on load the count is checked against what
// remains of the stream before the array is sized.
#pragma once

#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"

template <class T>
bool mshSerializeArray(krStreamIO* stream, std::vector<T>& array, const char* module) {
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    u32 count = static_cast<u32>(array.size());
    return stream->SerializeInt32(&count) == 1 &&
           (count == 0 || stream->Serialize(array.data(), sizeof(T), count) == count);
  }
  u32 count = 0;
  if (stream->SerializeInt32(&count) != 1) {
    KR_LOG(krLOG_FILE, "Serialize Error : <%s> ends before an array count", module);
    return false;
  }
  if (!krStreamHolds(stream, static_cast<u64>(count) * sizeof(T))) {
    KR_LOG(krLOG_FILE, "Serialize Error : <%s> array of %u elements is longer than the stream", module, count);
    return false;
  }
  array.resize(count);
  return count == 0 || stream->Serialize(array.data(), sizeof(T), count) == count;
}
