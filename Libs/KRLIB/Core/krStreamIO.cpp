/*
 * Lets one routine both load and save: Serialize picks the direction from the stream's mode, and
 * SerializeHeader builds on it, so the same tag and version checks run both ways.
 */
#include "Core/krStreamIO.h"

#include "Core/krLogChannelManager.h"

u32 krStreamIO::Serialize(void* data, u32 elementSize, u32 count) {
  if (GetSerializeMode() == krSERIALIZE_LOAD) return Read(data, elementSize, count);
  return Write(data, elementSize, count);
}

bool krStreamIO::SerializeHeader(u32* version, u32 minVersion, char c0, char c1, char c2, char c3,
                                 const char* className) {
  const char* name = className ? className : "";
  // The first character lands in the lowest byte: 'A', 'B', 'C', 'D' give 0x44434241. The cast
  // through u8 keeps a negative char from spreading its sign over the higher bytes.
  const u32 expected = static_cast<u32>(static_cast<u8>(c0)) | (static_cast<u32>(static_cast<u8>(c1)) << 8) |
                       (static_cast<u32>(static_cast<u8>(c2)) << 16) | (static_cast<u32>(static_cast<u8>(c3)) << 24);
  // Preset because saving writes this value out; loading overwrites it with the stream's own tag,
  // which the comparison then judges.
  u32 tag = expected;
  // A short transfer is no header either (an empty stream would otherwise pass).
  if (SerializeInt32(&tag) != 1 || tag != expected) {
    KR_LOG(krLOG_FILE, "Serialize Error : Stream content is not a <%s>", name);
    return false;
  }
  if (!version || SerializeInt32(version) != 1) {
    KR_LOG(krLOG_FILE, "Serialize Error : Stream content is not a <%s>", name);
    return false;
  }
  if (*version >= minVersion) return true;
  KR_LOG(krLOG_FILE, "Serialize Error : module <%s> version is too old (%d) expected (%d)", name,
         static_cast<i32>(*version), static_cast<i32>(minVersion));
  return false;
}

void krLogListDoesNotFit(const char* owner, u64 count, const char* what) {
  KR_LOG(krLOG_FAILED, "%s: %llu %s do not fit in the record", owner ? owner : "",
         static_cast<unsigned long long>(count), what ? what : "entries");
}
