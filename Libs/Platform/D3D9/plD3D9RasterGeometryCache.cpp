#include "D3D9/plD3D9RasterGeometryCache.h"

#include <utility>

namespace plD3D9RasterDetail {

GeometryCache::Range* GeometryCache::Find(const GeometryKey& key, uint64_t batch) {
  if (key.count < kSmallest) return nullptr;
  ++m_clock;
  for (const auto& r : m_ranges)
    if (r->key == key) {
      r->used = m_clock;
      r->batch = batch;
      return r.get();
    }
  return nullptr;
}

GeometryCache::Range* GeometryCache::Add(const GeometryKey& key, uint64_t batch) {
  if (key.count > kVertices || key.count < kSmallest) return nullptr;
  std::unique_ptr<Range> range;
  while (m_ranges.size() >= kRanges || m_room + key.count > kVertices) {
    auto oldest = m_ranges.end();
    for (auto it = m_ranges.begin(); it != m_ranges.end(); ++it)
      if ((*it)->batch + 2 <= batch && (oldest == m_ranges.end() || (*it)->used < (*oldest)->used)) oldest = it;
    if (oldest == m_ranges.end() || (*oldest)->used + kStaleUses > m_clock) return nullptr;
    m_room -= (*oldest)->vertices.capacity();
    range = std::move(*oldest);
    *oldest = std::move(m_ranges.back());
    m_ranges.pop_back();
  }
  if (!range) range = std::make_unique<Range>();
  // The bound counts the room the ranges keep: a range given up lends
  // its room to the new one only when that fits and is at most twice
  // the room the new one needs, so the room follows the ranges held.
  const size_t room = range->vertices.capacity();
  if (room < key.count || room > 2 * size_t{key.count} || m_room + room > kVertices) {
    range->vertices = std::vector<GeometryVertex>(key.count);
    range->corners = std::vector<Corner>(key.count);
    range->valid = std::vector<char>(key.count);
  }
  range->vertices.resize(key.count);
  range->corners.resize(key.count);
  range->key = key;
  range->valid.assign(key.count, 0);
  range->used = ++m_clock;
  range->batch = batch;
  m_room += range->vertices.capacity();
  m_ranges.push_back(std::move(range));
  return m_ranges.back().get();
}

size_t GeometryCache::Bytes() const {
  size_t bytes = 0;
  for (const auto& r : m_ranges)
    bytes +=
        r->vertices.capacity() * sizeof(GeometryVertex) + r->corners.capacity() * sizeof(Corner) + r->valid.capacity();
  return bytes;
}

}  // namespace plD3D9RasterDetail
