// The difficulty: named factors and switches with one value per level, read
// from "Difficulty.ini". The player's level (and, at the custom level, each
// entry's own level) is kept in "player.ini" and in the city's record.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krINI;
class krStreamIO;
class simDifficultyTable;

enum simDifficultyLevel : i32 {
  simDIFFICULTY_EASY = 0,
  simDIFFICULTY_MEDIUM = 1,
  simDIFFICULTY_HARD = 2,
  simDIFFICULTY_CUSTOM = 3,
};

// The entries, in the table's order.
enum class simDiff : u32 {
  FactorOnGoldAtStartGame,
  FactorOnFoodAtStartGame,
  FatherHelpPossible,
  FatherHelpFactor,
  TaxeFactor,
  DestructionCostFactor,
  PoorLandProductionFactor,
  EnemyQuantityFactor,
  BrigandProgressionPossible,
  BrigandProgressionFrequencyFactor,
  RazziaPossible,
  RazziaFrequencyFactor,
  CataPossible,
  CataGlobalFrequencyFactor,
  CataPossibleWheat,                           // then one switch per catastrophe kind
  CataStrengthWheat = CataPossibleWheat + 15,  // then one factor per kind
  UpsetPossible = CataStrengthWheat + 15,
  UpsetDelayFactor,
  UpsetTaxeImpactFactor,
  Count
};

// The switch and the strength factor of a catastrophe kind.
inline simDiff simDiffCataPossible(u32 kind) {
  return static_cast<simDiff>(static_cast<u32>(simDiff::CataPossibleWheat) + kind);
}
inline simDiff simDiffCataStrength(u32 kind) {
  return static_cast<simDiff>(static_cast<u32>(simDiff::CataStrengthWheat) + kind);
}

// A factor entry.
class simDifficulty {
 public:
  static constexpr u32 kLevels = 3;
  // What a factor that "Difficulty.ini" does not give reads as.
  static constexpr f32 kMissing = 999999.f;

  virtual ~simDifficulty() = default;
  // Names the entry and brings its custom choices back to their start.
  virtual void Register(const char* name);
  virtual void ReadIni(krINI& ini);
  bool IsSwitch() const { return m_bSwitch != 0; }

  // The value at the table's level (at the custom level, at the entry's own).
  f32 GetValue() const;
  i32 GetCustomLevel() const { return m_customLevel; }
  void SetCustomLevel(i32 level) { m_customLevel = level; }
  u8 GetCustomSwitch() const { return m_customSwitch; }
  void SetCustomSwitch(u8 value) { m_customSwitch = value; }
  // The entry's name, also the text key of its title on the difficulty panels.
  const krString& GetName() const { return m_name; }
  f32 GetLevelValue(u32 level) const { return level < kLevels ? m_values[level] : 0.f; }

 protected:
  friend class simDifficultyTable;
  // The level this entry answers at.
  i32 CurrentLevel() const;

  const simDifficultyTable* m_pTable = nullptr;
  krString m_name;
  i32 m_customLevel = simDIFFICULTY_MEDIUM;
  u8 m_customSwitch = 1;
  u8 m_bSwitch = 0;
  f32 m_values[kLevels] = {kMissing, kMissing, kMissing};
};

// A switch entry: a truth value per level.
class simDifficultyBool : public simDifficulty {
 public:
  simDifficultyBool() { m_bSwitch = 1; }
  void ReadIni(krINI& ini) override;
  bool GetValue() const;

 private:
  u8 m_switches[kLevels] = {1, 1, 1};
};

class simDifficultyTable {
 public:
  static constexpr u32 kEntryCount = static_cast<u32>(simDiff::Count);
  static constexpr const char* kPlayerFile = "player.ini";

  simDifficultyTable();
  simDifficultyTable(const simDifficultyTable&) = delete;
  simDifficultyTable& operator=(const simDifficultyTable&) = delete;
  // The one table, the city's; null while there is no city.
  static simDifficultyTable* Get();

  // Registers every entry and reads "Difficulty.ini" through the virtual file
  // table; without it, no entry is read.
  void ReadIni();
  void ReadIniFrom(krINI& ini);
  // "player.ini" in the current folder; a missing or broken file changes nothing.
  void LoadPlayerFile();
  // Sets the level and writes "player.ini" (whole, through a temporary file).
  void SetLevel(i32 level);
  void SetAllCustomLevels(i32 level);
  // The level and every entry's custom choices of another table.
  void CopyChoicesFrom(const simDifficultyTable& other);
  i32 GetLevel() const { return m_level; }

  // The "player.ini" layout, both directions; it is also the table's block of
  // the city record. Reading takes nothing when any part is missing or out of
  // range (a level outside 0..3, an entry's level outside 0..2).
  bool Serialize(krStreamIO* stream);

  // The factor's value at the current level (1.0 for a switch entry).
  f32 GetFactor(simDiff entry) const;
  // The switch's value at the current level (false for a factor entry).
  bool IsAllowed(simDiff entry) const;
  const simDifficulty& GetEntry(simDiff entry) const { return *m_entries[Index(entry)]; }
  simDifficulty& GetEntry(simDiff entry) { return *m_entries[Index(entry)]; }
  // The entries in the order of the saved lists: factors, then switches.
  u32 GetSavedOrder(u32 i) const { return m_savedOrder[i]; }

 private:
  static u32 Index(simDiff entry) { return static_cast<u32>(entry); }

  simDifficulty m_factors[kEntryCount];
  simDifficultyBool m_switches[kEntryCount];
  simDifficulty* m_entries[kEntryCount] = {};
  u32 m_savedOrder[kEntryCount] = {};
  i32 m_level = simDIFFICULTY_MEDIUM;
  u32 m_factorCount = 0;
  u32 m_switchCount = 0;
};
