/*
 * Copies path ranges into an order and moves the whole order through a stream. A pointer cannot
 * survive a save, so the target is written as a link-table key; loading parks that key in
 * m_savedTarget and leaves m_pTarget null until Link looks the entity up. Link therefore has to
 * run after each load, once the table holds the new entities.
 */
#include "PrototypeController/proTaskObjective.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"

namespace {

constexpr u32 kPointBytes = 12;
// The speed is fixed when the program starts and never changes.
constexpr f32 kProjectileSpeed = 5000.f;

}  // namespace

void proTaskObjective::ClearPath() {
  m_points.clear();
  m_legIndex = 0;
}

void proTaskObjective::SetPath(const VectorObject<kmPnt3<float>>& source, u32 first, u32 last) {
  m_legIndex = 0;
  // With 5 source points, first 3 and last 9 give end 5 and begin 3, so two points; first 7 gives
  // begin 5 and an empty path.
  const std::size_t end = std::min<std::size_t>(last, source.size());
  const std::size_t begin = std::min<std::size_t>(first, end);
  // The resize comes before the copy, so source must not be this order's own m_points.
  m_points.resize(end - begin);
  std::copy(source.begin() + static_cast<std::ptrdiff_t>(begin), source.begin() + static_cast<std::ptrdiff_t>(end),
            m_points.begin());
}

bool proTaskObjective::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    u32 version = kVersion;
    u32 target = cLinkTable::SaveKeyOf(m_pTarget);
    u32 count = static_cast<u32>(m_points.size());
    bool ok = krStreamMove(stream, &version, 4) && krStreamMove(stream, &m_legIndex, 4) &&
              krStreamMove(stream, &target, 4) && krStreamMove(stream, &m_taskType, 4) &&
              krStreamMove(stream, &count, 4);
    if (ok && count) ok = stream->Serialize(m_points.data(), kPointBytes, count) == count;
    return ok && krStreamMove(stream, &m_destination, kPointBytes) && krStreamMove(stream, &m_waitDuration, 8);
  }

  u32 version = 0;
  if (!krStreamMove(stream, &version, 4)) {
    KR_LOG(krLOG_FAILED, "[proTaskObjective] no version to read");
    return false;
  }
  if (version > kVersion) {
    KR_LOG(krLOG_FAILED, "[proTaskObjective] record of version %u: this program reads up to %u", version, kVersion);
    return false;
  }
  // Read aside: the record only takes a whole one.
  proTaskObjective read;
  u32 count = 0;
  // Version 0 records carry no leg index, so it keeps its default of 0.
  bool ok = (version < 1 || krStreamMove(stream, &read.m_legIndex, 4)) &&
            krStreamMove(stream, &read.m_savedTarget, 4) && krStreamMove(stream, &read.m_taskType, 4) &&
            krStreamMove(stream, &count, 4);
  // Checked before the resize, so a damaged count cannot ask for a huge allocation.
  if (ok && !krStreamFits(stream, count, kPointBytes)) {
    KR_LOG(krLOG_FAILED, "[proTaskObjective] %u points with %llu bytes left", count,
           static_cast<unsigned long long>(krStreamBytesLeft(*stream)));
    return false;
  }
  if (ok) {
    read.m_points.resize(count);
    ok = count == 0 || stream->Serialize(read.m_points.data(), kPointBytes, count) == count;
  }
  ok = ok && krStreamMove(stream, &read.m_destination, kPointBytes) && krStreamMove(stream, &read.m_waitDuration, 8);
  if (!ok) {
    KR_LOG(krLOG_FAILED, "[proTaskObjective] record cut short");
    return false;
  }
  read.m_pTarget = nullptr;
  *this = read;
  return true;
}

void proTaskObjective::Link() {
  m_pTarget = g_pLinkTable && m_savedTarget ? g_pLinkTable->FindNew<entBase>(m_savedTarget) : nullptr;
  // With the key cleared, a second Link without a new load finds 0 and sets the target to null.
  m_savedTarget = 0;
}

f32 GetProjectileSpeed() { return kProjectileSpeed; }
