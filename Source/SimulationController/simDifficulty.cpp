/*
 * Answers how strong a game rule is (GetFactor) and whether it may happen (IsAllowed) at the
 * chosen difficulty. The constructor ties each table position to a factor or a switch, ReadIni
 * fills their values for three levels, and each query picks the value of the table's level or, in
 * a custom game, of the entry's own choice. SetLevel writes the choices to the player file and
 * LoadPlayerFile brings them back, both through Serialize. Reading the INI resets the custom
 * choices, so the player file has to be loaded after it.
 */
#include "SimulationController/simDifficulty.h"

#include <string>

#include "Core/krFile.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krSafeFile.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cVirtualTable.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"

namespace {

// Indexed by difficulty level, like the value arrays of the entries; these are the keys inside
// each INI section.
const char* const kLevelKeys[simDifficulty::kLevels] = {"EASY", "MEDIUM", "HARD"};

// Indexed by table position, which is also the simDiff value, so both orders must change together.
// Each name is the INI section of its entry.
const char* const kNames[simDifficultyTable::kEntryCount] = {"FactorOnGoldAtStartGame",
                                                             "FactorOnFoodAtStartGame",
                                                             "FatherHelpPossible",
                                                             "FatherHelpFactor",
                                                             "TaxeFactor",
                                                             "DestructionCostFactor",
                                                             "PoorLandProductionFactor",
                                                             "EnemyQuantityFactor",
                                                             "BrigandProgressionPossible",
                                                             "BrigandProgressionFrequencyFactor",
                                                             "RazziaPossible",
                                                             "RazziaFrequencyFactor",
                                                             "CataPossible",
                                                             "CataGlobalFrequencyFactor",
                                                             "CataPossibleWheat",
                                                             "CataPossibleOrchard",
                                                             "CataPossibleVineyard",
                                                             "CataPossibleKitchen",
                                                             "CataPossibleCow",
                                                             "CataPossiblePorc",
                                                             "CataPossibleHen",
                                                             "CataPossibleSheep",
                                                             "CataPossibleHunt",
                                                             "CataPossibleFish",
                                                             "CataPossibleWater",
                                                             "CataPossibleHealth",
                                                             "CataPossibleReligiousWar",
                                                             "CataPossibleFeastNeighbour",
                                                             "CataPossibleNoSecurity",
                                                             "CataStrengthWheat",
                                                             "CataStrengthOrchard",
                                                             "CataStrengthVineyard",
                                                             "CataStrengthKitchen",
                                                             "CataStrengthCow",
                                                             "CataStrengthPorc",
                                                             "CataStrengthHen",
                                                             "CataStrengthSheep",
                                                             "CataStrengthHunt",
                                                             "CataStrengthFish",
                                                             "CataStrengthWater",
                                                             "CataStrengthHealth",
                                                             "CataStrengthReligiousWar",
                                                             "CataStrengthFeastNeighbour",
                                                             "CataStrengthNoSecurity",
                                                             "UpsetPossible",
                                                             "UpsetDelayFactor",
                                                             "UpsetTaxeImpactFactor"};

// Decides which positions are switches; the rest are factors. The kinds' switches are found as the
// range from CataPossibleWheat up to, but not including, CataStrengthWheat, so a new one must be
// placed inside that range.
bool IsSwitchEntry(u32 i) {
  const simDiff e = static_cast<simDiff>(i);
  const u32 firstPossible = static_cast<u32>(simDiff::CataPossibleWheat);
  return e == simDiff::FatherHelpPossible || e == simDiff::BrigandProgressionPossible || e == simDiff::RazziaPossible ||
         e == simDiff::CataPossible || e == simDiff::UpsetPossible ||
         (i >= firstPossible && i < static_cast<u32>(simDiff::CataStrengthWheat));
}

// "player.ini" and the city record's block.
constexpr u32 kFileVersion = 0;
// Written before each entry, so entries of both layouts can be told apart on reading.
constexpr u32 kEntryVersion = 1;
// Entry versions whose custom level follows (with the switch from version 1).
constexpr u32 kEntryVersionLevelOnly = 0;

// The highest level is included. Callers pass simDIFFICULTY_CUSTOM for the table's level and
// simDIFFICULTY_HARD for an entry's, since an entry's own level selects a column of values.
bool IsLevel(i32 level, i32 highest) { return level >= 0 && level <= highest; }

}  // namespace

// ---- entries -----------------------------------------------------------------------------

void simDifficulty::Register(const char* name) {
  // Besides naming the entry, this puts the player's custom choice back to medium and switched on.
  m_name = name;
  m_customLevel = simDIFFICULTY_MEDIUM;
  m_customSwitch = 1;
}

// An entry without a table counts as medium. In a custom game the entry's own level replaces the
// table's.
i32 simDifficulty::CurrentLevel() const {
  const i32 level = m_pTable ? m_pTable->GetLevel() : simDIFFICULTY_MEDIUM;
  return level == simDIFFICULTY_CUSTOM ? m_customLevel : level;
}

// A level outside the value columns gives 1, which leaves a multiplied amount unchanged.
f32 simDifficulty::GetValue() const {
  const i32 level = CurrentLevel();
  // A table never read still holds the missing mark: it counts as 1 too.
  return IsLevel(level, simDIFFICULTY_HARD) && m_values[level] != kMissing ? m_values[level] : 1.f;
}

void simDifficulty::ReadIni(krINI& ini) {
  for (u32 level = 0; level < kLevels; ++level) {
    // kMissing as the default tells an absent key from a real value.
    m_values[level] = ini.GetFloat(m_name.GetText(), kLevelKeys[level], kMissing);
    if (m_values[level] != kMissing) continue;
    KR_LOG(krLOG_FAILED, "%s Not found dans Difficulty.ini", m_name.GetText());
    // A missing factor would multiply whatever uses it by 999999: it leaves
    // things as they are instead.
    m_values[level] = 1.f;
  }
}

// A missing switch counts as on and is not logged, unlike a missing factor.
void simDifficultyBool::ReadIni(krINI& ini) {
  for (u32 level = 0; level < kLevels; ++level)
    m_switches[level] = ini.GetBool(m_name.GetText(), kLevelKeys[level], true) ? 1 : 0;
}

bool simDifficultyBool::GetValue() const {
  // A custom game uses the entry's own switch directly; its custom level plays no part here.
  if (m_pTable && m_pTable->GetLevel() == simDIFFICULTY_CUSTOM) return m_customSwitch != 0;
  const i32 level = CurrentLevel();
  // A level outside the columns answers false, where a factor would answer 1.
  return IsLevel(level, simDIFFICULTY_HARD) && m_switches[level] != 0;
}

// ---- the table ---------------------------------------------------------------------------

simDifficultyTable::simDifficultyTable() {
  for (u32 i = 0; i < kEntryCount; ++i) {
    // Both arrays are indexed by table position, so an entry uses its slot in one of them and
    // leaves the same slot in the other idle.
    m_entries[i] = IsSwitchEntry(i) ? static_cast<simDifficulty*>(&m_switches[i]) : &m_factors[i];
    m_entries[i]->m_pTable = this;
    m_entries[i]->m_name = kNames[i];
  }
  // The saved lists: the factors, then the switches, each in table order.
  for (u32 i = 0; i < kEntryCount; ++i)
    if (!m_entries[i]->IsSwitch()) m_savedOrder[m_factorCount++] = i;
  // Needs the final m_factorCount from the loop above. FatherHelpPossible, at position 2, is the
  // first switch and so is saved right after the last of the 27 factors. Changing this order, or
  // the kind of an entry, changes the layout of saved records.
  for (u32 i = 0; i < kEntryCount; ++i)
    if (m_entries[i]->IsSwitch()) m_savedOrder[m_factorCount + m_switchCount++] = i;
}

simDifficultyTable* simDifficultyTable::Get() {
  simCity* city = simCity::GetInstance();
  return city ? city->GetDifficulty() : nullptr;
}

void simDifficultyTable::ReadIni() {
  krINI ini;
  // The virtual table gives the real path of the file; a missing table or entry is treated like an
  // unreadable file.
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup("Difficulty.ini") : nullptr;
  if (path && ini.Load(path->GetText())) {
    ReadIniFrom(ini);
    return;
  }
  KR_LOG(krLOG_WARNING_FILE, "[simDifficultyTable] Difficulty.ini not found or unreadable: every factor is 1");
  m_level = simDIFFICULTY_MEDIUM;
  for (u32 i = 0; i < kEntryCount; ++i) {
    m_entries[i]->Register(kNames[i]);
    // The factors become neutral; the switch values are left as they are.
    for (f32& value : m_factors[i].m_values) value = 1.f;
  }
}

// Registers the entries before reading them, which also drops the custom choices made so far.
void simDifficultyTable::ReadIniFrom(krINI& ini) {
  m_level = simDIFFICULTY_MEDIUM;
  for (u32 i = 0; i < kEntryCount; ++i) m_entries[i]->Register(kNames[i]);
  for (u32 i = 0; i < kEntryCount; ++i) m_entries[m_savedOrder[i]]->ReadIni(ini);
}

// Asking a switch for a factor gives the neutral 1.
f32 simDifficultyTable::GetFactor(simDiff entry) const {
  const simDifficulty& e = GetEntry(entry);
  return e.IsSwitch() ? 1.f : e.GetValue();
}

// Asking a factor gives false. The IsSwitch test must come first, because the cast holds for
// simDifficultyBool entries alone.
bool simDifficultyTable::IsAllowed(simDiff entry) const {
  const simDifficulty& e = GetEntry(entry);
  return e.IsSwitch() && static_cast<const simDifficultyBool&>(e).GetValue();
}

// Has an effect on play only while the table's level is custom, since CurrentLevel ignores the
// entries' levels otherwise.
void simDifficultyTable::SetAllCustomLevels(i32 level) {
  for (simDifficulty* e : m_entries) e->SetCustomLevel(level);
}

// Copies the choices and not the INI values. It goes entry by entry because m_entries points into
// each table's own arrays.
void simDifficultyTable::CopyChoicesFrom(const simDifficultyTable& other) {
  m_level = other.m_level;
  for (u32 i = 0; i < kEntryCount; ++i) {
    m_entries[i]->m_customLevel = other.m_entries[i]->m_customLevel;
    m_entries[i]->m_customSwitch = other.m_entries[i]->m_customSwitch;
  }
}

// The layout is a version, the main-screen flag, the level, then the entries in saved order, each
// with its own version. True does not mean that a difficulty was read: a block of another version
// or one written from the main screen also returns true and changes nothing.
bool simDifficultyTable::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  const bool reading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kFileVersion;
  if (!krStreamMove(stream, version)) return false;
  // The rest of such a block is left unread in the stream.
  if (version != kFileVersion) return true;
  u8 mainScreen = reading ? 0 : genModuleChrono::IsMainScreenShown();
  if (!krStreamMove(stream, mainScreen)) return false;
  // A block written while the main screen is shown ends after this flag.
  if (mainScreen) return true;
  // Reading goes through copies, applied only when the whole block is sound.
  i32 level = m_level;
  struct Choice {
    i32 level;
    u8 choice;
  } choices[kEntryCount];
  // Starts from the current choices, so a field that an entry's version lacks keeps its value.
  for (u32 i = 0; i < kEntryCount; ++i) choices[i] = {m_entries[i]->m_customLevel, m_entries[i]->m_customSwitch};
  if (!krStreamMove(stream, level)) return false;
  // The level is checked before use because it later serves as an array index.
  if (reading && !IsLevel(level, simDIFFICULTY_CUSTOM)) {
    KR_LOG(krLOG_WARNING_FILE, "[simDifficultyTable] difficulty level %d refused", level);
    return false;
  }
  for (u32 k = 0; k < kEntryCount; ++k) {
    // k is the place in the record; m_savedOrder turns it into the table position.
    Choice& c = choices[m_savedOrder[k]];
    u32 entryVersion = kEntryVersion;
    if (!krStreamMove(stream, entryVersion)) return false;
    // A version 1 entry holds the switch and then the level, a version 0 entry the level alone.
    // For other versions nothing more is read and the current choice stays.
    if (entryVersion == kEntryVersion && !krStreamMove(stream, c.choice)) return false;
    if (entryVersion == kEntryVersion || entryVersion == kEntryVersionLevelOnly) {
      if (!krStreamMove(stream, c.level)) return false;
      // Custom is refused here: an entry's level must name one of the three value columns.
      if (reading && !IsLevel(c.level, simDIFFICULTY_HARD)) {
        KR_LOG(krLOG_WARNING_FILE, "[simDifficultyTable] %s: custom level %d refused", kNames[m_savedOrder[k]],
               c.level);
        return false;
      }
    }
  }
  if (!reading) return true;
  // Reached on reading once the stream calls and range checks have passed, so a refused block
  // leaves the table untouched.
  m_level = level;
  for (u32 i = 0; i < kEntryCount; ++i) {
    m_entries[i]->m_customLevel = choices[i].level;
    m_entries[i]->m_customSwitch = choices[i].choice;
  }
  return true;
}

void simDifficultyTable::LoadPlayerFile() {
  // A missing file is the first game of a player: nothing to say. The file
  // layer opens regular files only, without waiting (a FIFO or a device of
  // that name is no file).
  krFile file;
  if (!file.Open(kPlayerFile, "rb")) return;
  // The file holds a few hundred bytes; anything far longer is not one.
  constexpr u32 kMaxBytes = 1 << 16;
  const u32 size = file.GetLength();
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > kMaxBytes) {
    KR_LOG(krLOG_WARNING_FILE, "[simDifficultyTable] %s is too long: the difficulty is kept", kPlayerFile);
    return;
  }
  std::string bytes(size, '\0');
  // An empty file skips the read, as there are no bytes to ask for.
  if (size && file.Read(bytes.data(), 1, size) != size) {
    KR_LOG(krLOG_WARNING_FILE, "[simDifficultyTable] %s cannot be read: the difficulty is kept", kPlayerFile);
    return;
  }
  krStreamBin stream;
  // If the stream does not take the bytes, the difficulty stays as it is and nothing is logged.
  if (!stream.SetData(bytes.data(), static_cast<u32>(bytes.size()))) return;
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  if (!Serialize(&stream))
    KR_LOG(krLOG_WARNING_FILE, "[simDifficultyTable] %s is damaged: the difficulty is kept", kPlayerFile);
}

// The new level holds in memory even when the file cannot be written; that failure is only logged.
void simDifficultyTable::SetLevel(i32 level) {
  m_level = level;
  // The record is built in memory first, after m_level is set, so it carries the new level and a
  // failed Serialize leaves the existing file alone.
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  if (!Serialize(&stream) || !krWriteFileSafely(kPlayerFile, stream.GetData(), stream.GetSize()))
    KR_LOG(krLOG_WARNING_FILE, "[simDifficultyTable] %s not written", kPlayerFile);
}
