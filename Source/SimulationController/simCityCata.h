// The catastrophe list of a level: the weighted catastrophes its script
// declares, the sequence of 128 drawn from their weights, and the position
// in that sequence.
#pragma once

#include <functional>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krStreamIO;

struct simCataRequest {
  krString name;
  i32 weight = 0;
};

class simCityCata {
 public:
  static constexpr u32 kVersion = 0;
  static constexpr u32 kSequenceLength = 128;
  static constexpr i32 kTotalWeight = 100;
  static constexpr i32 kDefaultWeight = 10;

  // A draw 0..32767; the C runtime's rand unless a test sets another.
  typedef std::function<i32()> RandomSource;

  // The city's, null while there is no city.
  static simCityCata* Get();

  void Reset();
  void ClearList() { m_list.clear(); }
  void AddRequest(const char* name, i32 weight);
  // The kinds the difficulty allows, weighted to a sum of 100.
  void BuildDefaultList();
  // Fills the sequence from the weights and sets the cursor to 0.
  void DrawSequence(const RandomSource& random = RandomSource());
  // The end of a script's list: at the custom difficulty the list becomes
  // the default one first; a list without entries or whose weights sum to
  // 0 keeps the sequence and cursor it has, any other draws its sequence.
  void EndList(const RandomSource& random = RandomSource());
  // The list entry at the cursor (the cursor wrapping to 0 at the end), the
  // cursor then advanced; null when the list or the sequence is empty.
  const char* TakeNext();
  // When the difficulty allows catastrophes, starts the script function
  // named like the next entry.
  void CallNext();

  bool Serialize(krStreamIO* stream);

  const std::vector<simCataRequest>& GetList() const { return m_list; }
  const std::vector<i32>& GetSequence() const { return m_sequence; }
  u32 GetCursor() const { return m_cursor; }

 private:
  std::vector<simCataRequest> m_list;
  std::vector<i32> m_sequence;
  u32 m_cursor = 0;
};
