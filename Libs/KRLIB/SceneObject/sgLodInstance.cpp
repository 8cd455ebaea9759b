/*
 * Reads a LOD file into two parallel arrays, where name i belongs to distance i. Load opens the
 * file and leaves the parsing to Read, which fills the arrays as its last step.
 */
#include "SceneObject/sgLodInstance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"

namespace {

// A level record is at least an empty name (count and zero) and a distance.
constexpr u32 kMinLevelRecord = 4 + 1 + 4;

}  // namespace

bool sgLodInstance::Load(const krString& fileName) {
  krFile file;
  if (!file.Open(fileName.GetText(), "rb")) {
    KR_LOG(krLOG_FILE, "failed to open file <%s>", fileName.GetText());
    return false;
  }
  file.SetSerializeMode(krSERIALIZE_LOAD);
  const bool ok = Read(&file);
  file.Close();
  if (!ok) KR_LOG(krLOG_FILE, "LOD file <%s> refused", fileName.GetText());
  return ok;
}

bool sgLodInstance::Read(krStreamIO* stream) {
  u32 version = 0, count = 0;
  if (stream->Read(&version, 4, 1) != 1 || stream->Read(&count, 4, 1) != 1) return false;
  // Checked before the vector is sized by count: 10 levels need at least 90 bytes.
  if (!krStreamFits(stream, count, kMinLevelRecord)) {
    KR_LOG(krLOG_FILE, "LOD file claims %u levels, more than it holds", count);
    return false;
  }
  // Levels are gathered here first, so a record cut short leaves the members untouched.
  std::vector<std::pair<krString, f32>> levels(count);
  for (auto& level : levels)
    if (!level.first.Read(*stream) || stream->Read(&level.second, 4, 1) != 1) return false;
  // A distance that is no number sorts last, so the order stays strict.
  const auto key = [](f32 d) { return std::isnan(d) ? std::numeric_limits<f32>::infinity() : d; };
  // Distances 50, NaN, 10 come out as 10, 50, NaN; the stored value stays NaN.
  std::stable_sort(levels.begin(), levels.end(),
                   [&key](const auto& a, const auto& b) { return key(a.second) < key(b.second); });
  for (auto& level : levels) {
    m_names.push_back(std::move(level.first));
    m_distances.push_back(level.second);
  }
  return true;
}
