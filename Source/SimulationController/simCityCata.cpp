/*
 * Turns weighted catastrophe requests into a fixed-length sequence of list indices, then starts
 * the script function named by the next one. The list is filled through AddRequest, directly or by
 * BuildDefaultList from the difficulty; EndList draws the sequence, and CallNext walks it through
 * TakeNext. The sequence holds indices, not names, so it is meaningful only beside the list it was
 * drawn from, and Serialize keeps list, sequence and cursor together.
 */
#include "SimulationController/simCityCata.h"

#include "Core/krLogChannelManager.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleScript.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityVar.h"
#include "SimulationController/simDifficulty.h"
#include "SimulationController/simRecordIO.h"
#include "Win32/plCrt.h"

namespace {

constexpr u32 kRequestVersion = 0;
// A list this short may draw the same catastrophe twice in a row.
constexpr u32 kListForNoRepeat = 3;
// Bytes of the smallest request: its version, an empty name, its weight.
constexpr u32 kMinRequestBytes = 4 + simMIN_STRING_BYTES + 4;

}  // namespace

simCityCata* simCityCata::Get() {
  simCity* city = simCity::GetInstance();
  return city ? city->GetCatastropheList() : nullptr;
}

void simCityCata::Reset() {
  m_list.clear();
  m_sequence.clear();
  m_cursor = 0;
}

void simCityCata::AddRequest(const char* name, i32 weight) { m_list.push_back({krString(name ? name : ""), weight}); }

void simCityCata::BuildDefaultList() {
  m_list.clear();
  const simDifficultyTable* table = simDifficultyTable::Get();
  for (u32 k = 0; k < simCATA_COUNT; ++k) {
    if (!table || table->IsAllowed(simDiffCataPossible(k)))
      AddRequest(simCatastrophe::GetKindName(static_cast<simCataKind>(k)), kDefaultWeight);
  }
  i64 sum = 0;
  for (const simCataRequest& r : m_list) sum += r.weight;
  // With no allowed kind the list is empty; leaving here avoids a division by a sum of 0 and a
  // modulo by a size of 0 below.
  if (sum == 0) return;
  i64 total = 0;
  // Integer division rounds each share down, and the missing points are then handed out one by one
  // from the front. Three kinds of weight 10 give 10 * 100 / 30 = 33 each, 99 in all, so the first
  // is raised to 34.
  for (simCataRequest& r : m_list) total += r.weight = static_cast<i32>(r.weight * kTotalWeight / sum);
  const u32 n = static_cast<u32>(m_list.size());
  for (i64 k = 0; k < total - kTotalWeight; ++k) m_list[k % n].weight -= 1;
  for (i64 j = 0; j < kTotalWeight - total; ++j) m_list[j % n].weight += 1;
}

void simCityCata::DrawSequence(const RandomSource& random) {
  auto draw = [&random] { return random ? random() : plCrt::Rand(); };
  // Each index as often as its weight, up to 100 entries: weights beyond
  // the table are left out and negative ones count as none.
  std::vector<i32> table;
  i64 sum = 0;
  for (u32 i = 0; i < m_list.size(); ++i) {
    sum += m_list[i].weight;
    // Weights 50, 30 and 20 fill places 0 to 49 with index 0, 50 to 79 with 1 and 80 to 99 with 2,
    // so a draw of 185 lands on place 85 and picks index 2.
    for (i32 w = 0; w < m_list[i].weight && table.size() < kTotalWeight; ++w) table.push_back(static_cast<i32>(i));
  }
  if (sum != kTotalWeight) KR_LOG(krLOG_FAILED, "Script: La somme des Cata n'est pas 100");
  m_sequence.clear();
  m_cursor = 0;
  if (table.empty()) return;
  // A draw equal to the previous one is drawn again, when another entry
  // can be drawn at all.
  bool several = false;
  for (i32 index : table) several = several || index != table.front();
  // If the table held a single index, the redraw loop below would never end, so several is
  // required besides the list's size.
  const bool noRepeat = m_list.size() >= kListForNoRepeat && several;
  const i32 size = static_cast<i32>(table.size());
  for (u32 k = 0; k < kSequenceLength; ++k) {
    // The unsigned cast keeps the place inside the table even for a negative draw.
    i32 index = table[static_cast<u32>(draw()) % static_cast<u32>(size)];
    while (noRepeat && !m_sequence.empty() && index == m_sequence.back())
      index = table[static_cast<u32>(draw()) % static_cast<u32>(size)];
    m_sequence.push_back(index);
  }
}

void simCityCata::EndList(const RandomSource& random) {
  const simDifficultyTable* table = simDifficultyTable::Get();
  if (table && table->GetLevel() == simDIFFICULTY_CUSTOM) BuildDefaultList();
  i64 sum = 0;
  for (const simCataRequest& r : m_list) sum += r.weight;
  // This check must come before DrawSequence, which clears the old sequence first. Weights of 10
  // and -10 also sum to 0 and stop here.
  if (m_list.empty() || sum == 0) return;
  DrawSequence(random);
}

const char* simCityCata::TakeNext() {
  if (m_list.empty() || m_sequence.empty()) return nullptr;
  // Wrapping before the read also covers a loaded cursor that lies past the end.
  if (m_cursor >= m_sequence.size()) m_cursor = 0;
  const i32 index = m_sequence[m_cursor++];
  // The list can be cleared or refilled after the draw, so an index may no longer have an entry;
  // the cursor has moved on even then.
  return index >= 0 && static_cast<u32>(index) < m_list.size() ? m_list[index].name.GetText() : nullptr;
}

void simCityCata::CallNext() {
  const simDifficultyTable* table = simDifficultyTable::Get();
  // Tested before TakeNext, so a forbidden catastrophe does not use up a place in the sequence. A
  // missing script module, tested after it, does.
  if (table && !table->IsAllowed(simDiff::CataPossible)) return;
  const char* name = TakeNext();
  genModuleScript* script = genGeneralController::GetModuleScript();
  if (name && script) script->StartLatentFunction(krString(name));
}

bool simCityCata::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  const bool reading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, version)) return false;
  if (version != kVersion) {
    KR_LOG(krLOG_FAILED, "Version Inconnue");
    return false;
  }
  if (!reading) {
    u32 count = static_cast<u32>(m_list.size());
    bool ok = krStreamMove(stream, count);
    for (simCataRequest& r : m_list) {
      u32 requestVersion = kRequestVersion;
      // Once a move fails, ok stays false and the short circuit skips the remaining writes.
      ok = ok && krStreamMove(stream, requestVersion) && r.name.Serialize(*stream) && krStreamMove(stream, r.weight);
    }
    count = static_cast<u32>(m_sequence.size());
    ok = ok && krStreamMove(stream, count);
    for (i32& index : m_sequence) ok = ok && krStreamMove(stream, index);
    return ok && krStreamMove(stream, m_cursor);
  }
  // Reading fills copies; every count is checked against what remains.
  u32 count = 0;
  if (!krStreamMove(stream, count)) return false;
  // The count is tested before the vector is sized, so a damaged record cannot ask for a huge
  // allocation.
  if (!krStreamFits(stream, count, kMinRequestBytes)) {
    KR_LOG(krLOG_WARNING_FILE, "[simCityCata] %u catastrophes do not fit in the record", count);
    return false;
  }
  std::vector<simCataRequest> list(count);
  for (simCataRequest& r : list) {
    u32 requestVersion = 0;
    if (!krStreamMove(stream, requestVersion)) return false;
    if (requestVersion != kRequestVersion) {
      KR_LOG(krLOG_FAILED, "Version Inconnue");
      return false;
    }
    if (!r.name.Serialize(*stream) || !krStreamMove(stream, r.weight)) return false;
  }
  if (!krStreamMove(stream, count)) return false;
  if (!krStreamFits(stream, count, sizeof(i32))) {
    KR_LOG(krLOG_WARNING_FILE, "[simCityCata] a sequence of %u does not fit in the record", count);
    return false;
  }
  std::vector<i32> sequence(count);
  for (i32& index : sequence) {
    if (!krStreamMove(stream, index)) return false;
    if (index < 0 || static_cast<u32>(index) >= list.size()) {
      KR_LOG(krLOG_WARNING_FILE, "[simCityCata] sequence entry %d past the list of %zu", index, list.size());
      return false;
    }
  }
  u32 cursor = 0;
  if (!krStreamMove(stream, cursor)) return false;
  // The members change only after the last read succeeded; a failure above leaves the previous
  // list, sequence and cursor as they were.
  m_list = std::move(list);
  m_sequence = std::move(sequence);
  m_cursor = cursor;
  return true;
}
