/*
 * Keeps the city's state: gold, taxes, upkeep, name, missions, destruction locks and the saved
 * record of them. Money moves through AddGold and SetGold, which also refresh the construction
 * panel, and what the buildings owe or yield is asked from simCityServices. The static entry
 * points and console commands find the city through GetInstance and cope with there being none.
 * Saving copies the members into a Record and streams it; loading fills a Record, checks it, and
 * only then lets TakeRecord overwrite the city. A start amount waiting in m_pendingStartGold is
 * kept until ApplyStartGold uses it.
 */
#include "SimulationController/simCity.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "Core/krCharClass.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "SimulationController/simCityFunc.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simGameTime.h"
#include "SimulationController/simHistoric.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simRecordIO.h"
#include "SimulationController/simSimulationController.h"
#include "SimulationController/simTimeModule.h"

namespace {

// Stands for a city not named yet; SetName replaces no other name.
constexpr const char* kNoName = "NONE";
// The name block of the record: a marker 0 says the name follows.
constexpr u32 kNameFollows = 0;

// Folds ASCII letters and turns null into an empty string, so lock names compare without regard to
// case.
std::string Lower(const char* name) {
  std::string text(name ? name : "");
  std::transform(text.begin(), text.end(), text.begin(), krToLowerAscii<char>);
  return text;
}

}  // namespace

// What the record carries, moved as one: reading fills it and the city takes
// it only when the whole record is sound.
struct simCity::Record {
  std::set<std::string> locked;
  krString historyKey, titleKey;
  u32 pendingGold = 0, pendingFood = 0;
  i32 missionId[2] = {-1, -1};
  krString name;
  // Set while streaming when the name is present; TakeRecord leaves the city's name alone without
  // it.
  bool hasName = false;
  simDifficultyTable difficulty;
  simCityCata cataList;
  simCityVar variables;
  f32 soldiersLimit = 0.f;
  u32 granaryCapacity = 0;
  i32 cityLevel = 0;
  f32 taxLeisure = 0.f, taxWisdom = 0.f;
  i32 troopsFed = 0;
  u8 cityUpdate = 1;
  i32 houseStatistics[kHouseStatistics] = {};
  f32 yearProduction = 0.f;
  u32 monthlyFood = 0;
  i32 previousMonthlyFood = 0;
  i32 taxRateIndex = 0;
  u32 homeless = 0;
  i64 nextHomelessGrowth = 0;
  simTimeModule::Date date;
  f32 gold = 0.f, savedValue = 0.f;
};

simCity::simCity() : krProcessInstance(this), m_name(kNoName) {
  // The parameters must be loaded before StartMoney is read from them.
  m_params.Load();
  m_gold = m_params.StartMoney;
  m_variables.Init();
  m_difficulty.ReadIni();
  m_difficulty.LoadPlayerFile();
  m_cataList.Reset();
  if (krInstruction* decoder = krInstruction::Instance()) {
    decoder->Register(
        {"AddMoreGold", OnAddMoreGold, 0, krINSTRUCTION_NO_MAXIMUM, "Adds gold to the city : AddMoreGold value"});
    decoder->Register({"SetGold", OnSetGold, 0, krINSTRUCTION_NO_MAXIMUM, "Sets the city's gold : SetGold value"});
  }
}

simCity::~simCity() = default;

void simCity::OnAddMoreGold(krStringArray& words) {
  simCity* city = GetInstance();
  // The value is the second word, after the command itself. strtof gives 0 for text that is no
  // number, so such a command adds nothing, while the same text given to SetGold sets the gold to
  // 0.
  if (city && words.size() >= 2) ChangeGold(std::strtof(words[1].GetText(), nullptr));
}

void simCity::OnSetGold(krStringArray& words) {
  simCity* city = GetInstance();
  if (city && words.size() >= 2) city->SetGold(std::strtof(words[1].GetText(), nullptr));
}

// Clears the identity, missions, pending start amounts and locks; gold, taxes and statistics keep
// their values. Restoring the placeholder name lets SetName work again.
void simCity::Reset() {
  m_name = kNoName;
  m_missionId[0] = m_missionId[1] = -1;
  m_pendingStartGold = m_pendingStartFood = 0;
  m_historyKey = "";
  m_titleKey = "";
  m_lockedPrototypes.clear();
  s_tutorialEnd = 0;
}

// The first name wins: once the placeholder is gone, later calls change nothing. Null stores an
// empty name, which also counts as a name from then on.
void simCity::SetName(const char* name) {
  if (krString::StrICmp(m_name.GetText(), kNoName) == 0) m_name = name ? name : "";
}

// There is no lower limit, so upkeep can take the gold below zero.
void simCity::AddGold(f32 amount) {
  m_gold += amount;
  simCityServices::Get().refreshConstructionPanel();
}

void simCity::SetGold(f32 amount) {
  m_gold = amount;
  simCityServices::Get().refreshConstructionPanel();
}

void simCity::ChangeGold(f32 amount) {
  if (simCity* city = GetInstance()) city->AddGold(amount);
}

// Answers true without a city, for a cost of zero or less and under the free price cheat, before
// the gold is compared.
bool simCity::CanAfford(f32 cost) {
  const simCity* city = GetInstance();
  return !city || cost <= 0.f || simCityServices::Get().freePriceCheat() || cost <= city->m_gold;
}

bool simCity::SetTaxRateIndex(i32 index) {
  // UpdateTaxEffects indexes its tables with this value unchecked, so a bad index must be refused
  // here.
  if (index < 0 || index >= static_cast<i32>(simCityParams::kTaxRates)) return false;
  m_taxRateIndex = index;
  return true;
}

// Moves both effects towards the targets of the current tax rate. x is the share of the old value
// that survives one call, chosen so that half the distance is closed after TaxImpactDemiVie *
// steps calls. With 2 and 2 that makes 4 calls: x is about 0.841, and 0.841 to the fourth power is
// 0.5.
void simCity::UpdateTaxEffects(i32 steps) {
  const f64 halfLives = static_cast<f64>(m_params.TaxImpactDemiVie) * steps;
  // Without a positive half-life the effects reach their targets at once.
  const f32 x = halfLives > 0.0 ? static_cast<f32>(std::pow(0.5, 1.0 / halfLives)) : 0.f;
  const u32 r = static_cast<u32>(m_taxRateIndex);
  m_taxLeisureEffect = (1.f - x) * m_params.Leisure[r] + x * m_taxLeisureEffect;
  m_taxWisdomEffect = (1.f - x) * m_params.Wisdom[r] + x * m_taxWisdomEffect;
}

u32 simCity::CollectTaxes() {
  std::vector<u32> taxes;
  simCityServices::Get().houseTaxes(taxes);
  u32 sum = 0;
  simHistoric* history = simHistoric::GetInstance();
  for (u32 tax : taxes) {
    sum += tax;
    if (history) history->AddTaxes(static_cast<i32>(tax));
  }
  // Adding the sum once refreshes the construction panel once rather than per house; the history
  // has already received the single taxes.
  AddGold(static_cast<f32>(sum));
  return sum;
}

f32 simCity::PayUpkeep() {
  std::vector<simUpkeepPayer> payers;
  simCityServices::Get().upkeepPayers(payers);
  f32 total = 0.f;
  simHistoric* history = simHistoric::GetInstance();
  for (const simUpkeepPayer& payer : payers) {
    // Buildings out of operation and those without a positive cost are neither charged nor counted
    // in the history.
    if (!payer.operational || payer.monthlyCost <= 0.f) continue;
    total += payer.monthlyCost;
    if (history) {
      // The history receives whole numbers through simTruncInt, while the gold loses the exact f32
      // total, so the two can differ by fractions.
      history->AddUpkeep(simTruncInt(payer.monthlyCost));
      history->CountCostEntity(payer.prototypeName);
    }
  }
  AddGold(-total);
  return total;
}

bool simCity::UpdateRoadConnection() {
  const simCityServices& services = simCityServices::Get();
  // Leaving here keeps m_bRoadFullPass set, so a full pass asked for while there is no main keep
  // waits until one exists. Past this point the flag is cleared whether or not the roads connect.
  if (!services.hasMainKeep()) return false;
  const entRoadLink* keepRoad = nullptr;
  simRoadConnectionSet set;
  const bool connected =
      services.roadConnection(keepRoad, set) && simCityFunc::UpdateRoadConnection(keepRoad, set, m_bRoadFullPass != 0);
  // The map on show follows the buildings that went active or inactive.
  if (connected)
    if (simMapManagerModule* maps = simMapManagerModule::GetInstance()) maps->RefreshShownMap();
  m_bRoadFullPass = 0;
  return connected;
}

void simCity::ClearMainKeep() { simCityServices::Get().clearMainKeep(); }

// Locks form a set and not a count: locking a name twice still takes one unlock, and unlocking an
// unknown name does nothing.
void simCity::LockPrototypeDestruction(const char* name, bool lock) {
  if (lock)
    m_lockedPrototypes.insert(Lower(name));
  else
    m_lockedPrototypes.erase(Lower(name));
}

bool simCity::IsPrototypeDestructionLocked(const char* name) const {
  return m_lockedPrototypes.count(Lower(name)) != 0;
}

void simCity::ApplyStartGold() {
  m_variables.GetUpsetDeadline();
  // Zero means that no start amount is waiting. Otherwise it replaces the current gold and is
  // cleared, so that it applies once.
  if (m_pendingStartGold == 0) return;
  SetGold(static_cast<f32>(m_pendingStartGold));
  m_pendingStartGold = 0;
}

// ---- the record --------------------------------------------------------------------------

bool simCity::SerializeRecord(krStreamIO* s, u32 version, Record& r) {
  // The same code reads and writes, so the order of these blocks is the file format. They run from
  // newest to oldest: a version 5 record starts at the monthly food and still ends with gold and
  // savedValue, which have no version gate. A new field therefore needs a new block in front and a
  // higher kVersion. After the first failure, ok keeps the later moves from touching the stream.
  const bool reading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  bool ok = true;
  if (version >= 20) {
    u32 count = static_cast<u32>(r.locked.size());
    ok = krStreamMove(s, count);
    // The count comes from the stream, so it is checked against what the stream can still hold
    // before the loop trusts it; a damaged count would otherwise drive a huge loop.
    if (ok && reading && !krStreamFits(s, count, simMIN_STRING_BYTES)) {
      KR_LOG(krLOG_WARNING_FILE, "[simCity] %u locked prototypes do not fit in the record", count);
      return false;
    }
    if (reading) {
      r.locked.clear();
      for (u32 i = 0; ok && i < count; ++i) {
        krString name;
        ok = name.Serialize(*s);
        r.locked.insert(Lower(name.GetText()));
      }
    } else {
      for (const std::string& locked : r.locked) {
        krString name(locked.c_str());
        ok = ok && name.Serialize(*s);
      }
    }
  }
  if (version >= 19) ok = ok && r.historyKey.Serialize(*s) && r.titleKey.Serialize(*s);
  if (version >= 18) ok = ok && krStreamMove(s, r.pendingGold) && krStreamMove(s, r.pendingFood);
  if (version >= 17) ok = ok && krStreamMove(s, r.missionId[0]) && krStreamMove(s, r.missionId[1]);
  if (version >= 16) {
    // Writing always sends the marker 0 followed by the name. On reading, another marker means
    // that no name is stored, and the next block follows directly.
    u32 marker = kNameFollows;
    ok = ok && krStreamMove(s, marker);
    r.hasName = ok && marker == kNameFollows;
    if (r.hasName) ok = r.name.Serialize(*s);
  }
  // The writing path in Serialize leaves r.difficulty unfilled, so the city's own table is
  // streamed instead.
  if (version >= 15) ok = ok && (reading ? r.difficulty : m_difficulty).Serialize(s);
  if (version >= 14) ok = ok && r.cataList.Serialize(s);
  if (version >= 13) ok = ok && r.variables.Serialize(s);
  if (version >= 12) ok = ok && krStreamMove(s, r.soldiersLimit);
  if (version >= 11) ok = ok && krStreamMove(s, r.granaryCapacity);
  if (version >= 10) ok = ok && krStreamMove(s, r.cityLevel);
  if (version >= 9) ok = ok && krStreamMove(s, r.taxLeisure) && krStreamMove(s, r.taxWisdom);
  if (version >= 8) ok = ok && krStreamMove(s, r.troopsFed);
  if (version >= 7) ok = ok && krStreamMove(s, r.cityUpdate);
  if (version >= 6) {
    for (i32& statistic : r.houseStatistics) ok = ok && krStreamMove(s, statistic);
    ok = ok && krStreamMove(s, r.yearProduction);
  }
  if (version >= 5) ok = ok && krStreamMove(s, r.monthlyFood) && krStreamMove(s, r.previousMonthlyFood);
  if (version >= 4) ok = ok && krStreamMove(s, r.taxRateIndex);
  if (version >= 3) ok = ok && krStreamMove(s, r.homeless) && krStreamMove(s, r.nextHomelessGrowth);
  if (version >= 2) ok = ok && simTimeModule::SerializeDate(s, r.date);
  return ok && krStreamMove(s, r.gold) && krStreamMove(s, r.savedValue);
}

// The gates repeat those of SerializeRecord, so members that an older record does not carry stay
// as they are. Gold is left to Serialize, which sets it through SetGold. Two values go outside the
// city: the update switch to the simulation controller and the date to the calendar.
void simCity::TakeRecord(Record& r, u32 version) {
  if (version >= 20) m_lockedPrototypes = std::move(r.locked);
  if (version >= 19) m_historyKey = r.historyKey, m_titleKey = r.titleKey;
  if (version >= 18) m_pendingStartGold = r.pendingGold, m_pendingStartFood = r.pendingFood;
  if (version >= 17) m_missionId[0] = r.missionId[0], m_missionId[1] = r.missionId[1];
  if (r.hasName) m_name = r.name;
  if (version >= 15) m_difficulty.CopyChoicesFrom(r.difficulty);
  if (version >= 14) m_cataList = r.cataList;
  if (version >= 13) m_variables = r.variables;
  if (version >= 12) m_soldiersLimit = r.soldiersLimit;
  if (version >= 11) m_granaryCapacity = r.granaryCapacity;
  if (version >= 10) m_cityLevel = r.cityLevel;
  if (version >= 9) m_taxLeisureEffect = r.taxLeisure, m_taxWisdomEffect = r.taxWisdom;
  if (version >= 8) m_troopsFed = r.troopsFed;
  if (version >= 7) simSimulationController::SetCityUpdate(r.cityUpdate != 0);
  if (version >= 6) {
    std::copy(std::begin(r.houseStatistics), std::end(r.houseStatistics), m_houseStatistics);
    m_yearProduction = r.yearProduction;
  }
  if (version >= 5) m_monthlyFood = r.monthlyFood, m_previousMonthlyFood = r.previousMonthlyFood;
  if (version >= 4) m_taxRateIndex = r.taxRateIndex;
  if (version >= 3) m_homeless = r.homeless, m_nextHomelessGrowth = r.nextHomelessGrowth;
  if (version >= 2)
    if (simTimeModule* calendar = simTimeModule::GetInstance()) calendar->SetDate(r.date);
  m_savedValue = r.savedValue;
}

bool simCity::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  const bool reading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  // The version comes first in both directions, since it decides which blocks follow.
  if (!krStreamMove(stream, version)) return false;
  auto record = std::make_unique<Record>();
  if (!reading) {
    Record& r = *record;
    r.locked = m_lockedPrototypes;
    r.historyKey = m_historyKey;
    r.titleKey = m_titleKey;
    r.pendingGold = m_pendingStartGold;
    r.pendingFood = m_pendingStartFood;
    r.missionId[0] = m_missionId[0];
    r.missionId[1] = m_missionId[1];
    r.name = m_name;
    r.cataList = m_cataList;
    r.variables = m_variables;
    r.soldiersLimit = m_soldiersLimit;
    r.granaryCapacity = m_granaryCapacity;
    r.cityLevel = m_cityLevel;
    r.taxLeisure = m_taxLeisureEffect;
    r.taxWisdom = m_taxWisdomEffect;
    r.troopsFed = m_troopsFed;
    r.cityUpdate = simSimulationController::IsCityUpdateOn() ? 1 : 0;
    std::copy(std::begin(m_houseStatistics), std::end(m_houseStatistics), r.houseStatistics);
    r.yearProduction = m_yearProduction;
    r.monthlyFood = m_monthlyFood;
    r.previousMonthlyFood = m_previousMonthlyFood;
    r.taxRateIndex = m_taxRateIndex;
    r.homeless = m_homeless;
    r.nextHomelessGrowth = m_nextHomelessGrowth;
    if (simTimeModule* calendar = simTimeModule::GetInstance()) r.date = calendar->GetDate();
    r.gold = m_gold;
    r.savedValue = m_savedValue;
    return SerializeRecord(stream, version, r);
  }
  const simCityServices& services = simCityServices::Get();
  const char* levelName = services.currentLevelName();
  // Runs before the record is judged, so an unnamed city takes the level's name even when loading
  // fails. A name found in the record replaces it later.
  SetName(levelName && *levelName ? levelName : kNoName);
  if (version == 0 || version > kVersion) {
    KR_LOG(krLOG_WARNING_FILE, "[simCity] record version %u refused", version);
    return false;
  }
  Record& r = *record;
  // Seeds the record with current values, since an older version may not overwrite them. A version
  // 3 record has no tax rate, for example, and passes the range check below with the city's
  // present index.
  r.taxRateIndex = m_taxRateIndex;
  r.variables = m_variables;
  r.cataList = m_cataList;
  r.difficulty.CopyChoicesFrom(m_difficulty);
  if (simTimeModule* calendar = simTimeModule::GetInstance()) r.date = calendar->GetDate();
  // Up to here the record has gone into r alone, so a truncated stream leaves the city's stored
  // values unchanged.
  if (!SerializeRecord(stream, version, r)) {
    KR_LOG(krLOG_WARNING_FILE, "[simCity] the city record is truncated or damaged: the city is kept");
    return false;
  }
  // The index later selects entries in the tax tables, so a value out of range rejects the whole
  // record.
  if (r.taxRateIndex < 0 || r.taxRateIndex >= static_cast<i32>(simCityParams::kTaxRates)) {
    KR_LOG(krLOG_WARNING_FILE, "[simCity] tax rate %d refused: the city is kept", r.taxRateIndex);
    return false;
  }
  TakeRecord(r, version);
  m_lastMapPass = 0;
  // Records before version 13 carry no variables, so they start afresh instead of keeping those of
  // the city played before.
  if (version < 13) m_variables.Init();
  // Derived state is not taken from the record: the next road update makes a full pass, and of the
  // recompute flags just the load one is raised.
  m_bRoadFullPass = 1;
  for (u8& flag : m_recompute) flag = 0;
  m_recompute[kLoadRecomputeFlag] = 1;
  // Comes after TakeRecord so that the panel refresh inside SetGold meets the loaded city.
  SetGold(r.gold);
  // Caps the next homeless growth at one delay from now. With the time at 1000 and a delay of 300,
  // a stored 5000 becomes 1300, while a stored 1200 stays.
  const i64 latest = simTruncTime(static_cast<f64>(simGameNow()) + static_cast<f64>(m_params.DelayOfHomeLessGrowth));
  if (m_nextHomelessGrowth > latest) m_nextHomelessGrowth = latest;
  return true;
}
