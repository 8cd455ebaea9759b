/*
 * Runs a house of the city: its people, needs, morale, level, look and save record. UpdateNeeds
 * turns the received impact values into an icon and a morale, which goes into the history; the
 * history's average then decides how many people GetRoomForNewcomers admits and CheckEmigration
 * keeps. AddInhabitant and RemoveInhabitant change the units together with the worker pool and the
 * visible residents, and UpdateDamageLOD moves the level after the units and picks the model.
 * Loading leaves links as keys, so Link has to follow Serialize.
 */
#include "EntityController/entStanding.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entController.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entGranary.h"
#include "EntityController/entManager.h"
#include "EntityController/entMarket.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/entWorkerPoolManager.h"
#include "EntityController/linkParticle.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proPuppetManager.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simGameTime.h"
#include "SimulationController/simSimulationController.h"
#include "SimulationController/simTimeModule.h"
#include "Win32/plCrt.h"

namespace {

// Saved-form versions that added fields.
constexpr u32 kHistoryVersion = 6;
constexpr u32 kFoodTimerVersion = 4;
constexpr u32 kLinkedVersion = 3;
constexpr u32 kSpareTimeVersion = 2;
constexpr u32 kFirstCountedValuesVersion = 1;
constexpr u32 kOldValueCount = 13;
// Need indices below this show their icon.
constexpr i32 kNeedIconIndex = 4;
// Damage looks past the level's own: damaged, destroyed.
// The scene of each icon kind (none for the kinds a house does not show).
constexpr const char* kIconScenes[entHOUSE_ICON_KINDS] = {
    "Faith_Shortage_V1.sg", "Health_Shortage_V1.sg", nullptr,          nullptr,           nullptr,
    "Food_Shortage_V1.sg",  "Water_Shortage_V1.sg",  "Sad_Icon_V1.sg", "Happy_Icon_V1.sg"};
constexpr entHouseIcon kNeedIcons[] = {entHOUSE_ICON_WATER, entHOUSE_ICON_FOOD, entHOUSE_ICON_HEALTH,
                                       entHOUSE_ICON_FAITH};
constexpr entHouseIcon kMoodIcons[] = {entHOUSE_ICON_SAD, entHOUSE_ICON_HAPPY};
// Each level owns a block of four looks, numbered from level times four: level 3 has 12 intact, 13
// damaged and 14 destroyed.
constexpr i32 kLodPerLevel = 4;
constexpr i32 kDamagedLod = 1;
constexpr i32 kDestroyedLod = 2;
constexpr f32 kHouseDamagedShare = 0.6f, kHouseBadlyDamagedShare = 0.3f, kDestroyedHitPoints = 0.01f;
// Added before truncation, so an income of 12.6 becomes 13.09 and pays 13, while 12.5 becomes
// 12.99 and pays 12.
constexpr f32 kIncomeRounding = 0.49f;
// The chimney smoke: its dummy, its effect, the least level that smokes and
// its life (a base and up to 19 more seconds, in milliseconds).
constexpr const char* kSmokeDummy = "dummy_smoke";
constexpr const char* kSmokeEffect = "Fireplace_Smoke_V1.sspray";
constexpr i32 kSmokingLevel = 4;
constexpr i32 kSmokeLifeMs = 30000, kSmokeLifeSteps = 20, kSmokeLifeStepMs = 1000;
constexpr f32 kPercent = 0.01f;

// On loading, only the saved key is filled and the object is ignored; on saving, the key comes
// from the object and the saved one is left alone.
bool MoveKey(krStreamIO* stream, bool loading, entBase* object, u32& saved) {
  if (loading) return krStreamMove(stream, &saved, 4);
  u32 key = cLinkTable::SaveKeyOf(object);
  return krStreamMove(stream, &key, 4);
}

entBase* FindLinked(u32 key) { return g_pLinkTable ? g_pLinkTable->FindNew<entBase>(key) : nullptr; }

i32 MonthOfCalendar() {
  const simTimeModule* calendar = simTimeModule::GetInstance();
  return calendar ? calendar->GetDate().month : 0;
}

bool CityUpdateOn() { return simSimulationController::IsCityUpdateOn(); }

constexpr const char* kFirstHouseHint = "TUTO_NEEDHOUSE";
constexpr const char* kLevelRiseHints[] = {"TUTO_ANSWER_NEEDHOUSE", "TUTO_HOUSE_LEVEL_UP"};

void AdviseSim(const char* key) { entGameplayHooks::Get().advisorMessageSim(key); }

// The people who come and go float above the house: light yellow for the
// newcomers, red for those who leave.
constexpr u32 kComeColour = 0xFFFFFF96u;
constexpr u32 kLeaveColour = entCOLOUR_OPAQUE_RED;
constexpr const char* kPeopleWord = "TEXT_POP_SMALLWORD";

void ShowPeopleText(const entBase& house, char sign, i32 people, u32 colour) {
  const entTroopHooks& hooks = entTroopHooks::Get();
  const std::string word = hooks.localisedText(kPeopleWord);
  char text[128];
  std::snprintf(text, sizeof(text), "%c%d %s", sign, people, word.c_str());
  kmPnt3<float> at(0.f, 0.f, 0.f);
  if (house.GetSceneNode()) house.GetSceneNode()->GetWorldPosition(&at);
  hooks.floatingText(at, text, colour);
}

}  // namespace

entStanding::entStanding() {
  // The starting morale also opens the history, because growth and emigration read the history and
  // not m_morale.
  if (const simCityParams* p = Params()) {
    m_history.Push(p->StartMoral, MonthOfCalendar());
    m_morale = p->StartMoral;
    m_units = p->StartStanding;
  } else {
    m_history.Push(0, MonthOfCalendar());
  }
  m_pool.SetCapacity(m_units);
}

entStanding::~entStanding() {
  HideShortageMarkers();
  ReleaseResidents();
}

const simCityParams* entStanding::Params() {
  simCity* city = simCity::GetInstance();
  return city ? city->GetParams() : nullptr;
}

f32 entStanding::MinFoodWaterToEvolve() const {
  const entPrototypeData* data = GetPrototypeData();
  // Without a prototype, a default-constructed one supplies the threshold, so the food tests keep
  // working.
  return data ? data->minFoodWaterToEvolve : entPrototypeData().minFoodWaterToEvolve;
}

bool entStanding::IsCityOperational() const { return entIsOperational(*this); }

// The remainder drops the level: index 14 leaves 2 and counts as ruined, 12 leaves 0 and does not.
bool entStanding::IsRuined() const { return static_cast<i32>(GetStateIndex()) % kLodPerLevel == kDestroyedLod; }

void entStanding::SetUnits(i32 units) {
  // Units and pool capacity must stay equal, since AssignUnitToEmployer takes the capacity as the
  // number of units that may work.
  m_units = units;
  m_pool.SetCapacity(units);
}

i32 entStanding::GetMonthlyIncome() const {
  simCity* city = simCity::GetInstance();
  if (!city || !IsCityOperational()) return 0;
  const simCityParams& p = *city->GetParams();
  const f32 taxFactor = city->GetDifficulty()->GetFactor(simDiff::TaxeFactor);
  // The tax index and the level are clamped because both index parameter tables.
  const u32 rate =
      static_cast<u32>(std::clamp(city->GetTaxRateIndex(), 0, static_cast<i32>(simCityParams::kTaxRates) - 1));
  const u32 level = static_cast<u32>(std::clamp(m_level, 0, kMaxLevel));
  // Tax rates are percentages, hence the factor of 0.01. With a rate of 10, 30 units, an income of
  // 2 a unit and the other factors at 1, this is 10 * 60 * 0.01 = 6, then 6.49, and 6 is paid.
  const f64 income = static_cast<f64>(taxFactor) * (p.TaxRate[rate] * city->GetVariables()->GetUpsetTaxFactor()) *
                         (p.CoefStanding[level] * p.IncomeStanding * static_cast<f32>(m_units)) * kPercent +
                     kIncomeRounding;
  return simTruncInt(income);
}

i32 entStanding::GetFoodNeed() const {
  const simCityParams* p = Params();
  return p ? p->FoodNeed * m_units : 0;
}

i32 entStanding::GetPopulation() const { return simCity::DisplayedPeople(m_units); }

i32 entStanding::GetWorkingPopulation() const {
  return simCity::DisplayedPeople(static_cast<i32>(m_pool.GetMemberCount()));
}

i32 entStanding::GetMaxPopulation() const {
  const simCityParams* p = Params();
  return p ? simCity::DisplayedPeople(p->MaxPopulation[std::clamp(m_level, 0, kMaxLevel)]) : 0;
}

i32 entStanding::GetNextLevelThreshold() const {
  const simCityParams* p = Params();
  // Suffix level + 2: the entry after the level's own.
  const i32 index = m_level + 1;
  // The highest level has no next one and answers 0, as does a house without a city.
  return p && index <= kMaxLevel ? static_cast<i32>(p->SeuilToNext[index]) : 0;
}

i32 entStanding::GetMoralHistory(f32* out, u32 count) const {
  // The buffer must hold exactly kMonths values; another size is refused rather than partly
  // filled.
  if (!out || count != entMoralHistory::kMonths) return 0;
  return m_history.Fill(out);
}

i32 entStanding::NeedIndex(f32 value) {
  if (value < -1.f) return 0;
  if (value > 1.f) return 10;
  return static_cast<i32>((value + 1.f) * 5.f);
}

f32 entStanding::GetMapValue(u32 slot) const {
  const f32 value = GetReceivedValue(slot);
  if (slot != entIMPACT_WATER) return value;
  const simCityParams* p = Params();
  // Water has no middle values here: below the shortage threshold it reads -1, otherwise 1.
  return p && p->SeuilWaterShortage > value ? -1.f : 1.f;
}

bool entStanding::CanGrow() const {
  const simCityParams* p = Params();
  // A value equal to its threshold is enough, for water here and for food below.
  if (p && p->SeuilWaterShortage > m_received[entIMPACT_WATER]) return false;
  return !(MinFoodWaterToEvolve() > m_received[entIMPACT_FOOD_PRODUCTION]);
}

// ---- supply links ------------------------------------------------------------------------

void entStanding::SetGranary(entBase* granary) {
  m_pGranary = granary;
  // Losing the granary also resets the distance; a new granary leaves the distance to be set
  // apart.
  if (!granary) m_granaryDistance = kNoDistance;
}

void entStanding::SetMarket(entBase* market) {
  m_pMarket = market;
  if (!market) m_marketDistance = kNoDistance;
}

namespace {

entGranary* AsGranary(entBase* entity) {
  return entity && entity->IsKindOf(entCLASS_GRANARY) ? static_cast<entGranary*>(entity) : nullptr;
}

}  // namespace

void entStanding::AddReachableGranary(entBase* granary, bool notify) {
  if (!granary) return;
  // Duplicates are not filtered: a granary added twice is listed twice, and one
  // RemoveReachableGranary takes out both entries.
  m_reachableGranaries.push_back(granary);
  if (entGranary* g = AsGranary(granary); g && notify) g->AddDistributionHouse(this, false);
}

void entStanding::RemoveReachableGranary(entBase* granary, bool notify) {
  std::erase(m_reachableGranaries, granary);
  if (entGranary* g = AsGranary(granary); g && notify) g->RemoveDistributionHouse(this, false);
}

void entStanding::ClearReachableGranaries() {
  // The loop runs over a copy and the list is emptied first, so a granary that reaches back into
  // this house while it drops it cannot upset the iteration.
  const std::vector<entBase*> granaries = m_reachableGranaries;
  m_reachableGranaries.clear();
  for (entBase* granary : granaries)
    if (entGranary* g = AsGranary(granary)) g->RemoveDistributionHouse(this, false);
}

void entStanding::GetFoodGranaries(std::vector<simFoodGranary*>& out) const {
  for (entBase* granary : m_reachableGranaries)
    if (entGranary* g = AsGranary(granary)) out.push_back(g);
}

bool entStanding::HasOperationalGranary() const {
  return std::any_of(m_reachableGranaries.begin(), m_reachableGranaries.end(),
                     [](const entBase* granary) { return granary && entIsOperational(*granary); });
}

// ---- icons -------------------------------------------------------------------------------

void entStanding::ShowNeedIcon(entHouseIcon icon) {
  if (m_needIcon == icon) return;
  HideNeedIcons();
  // Set after HideNeedIcons, which resets this field to none.
  m_needIcon = icon;
  entShowIndicatorIcon(this, m_icons[icon], kIconScenes[icon]);
}

void entStanding::HideNeedIcons() {
  for (entHouseIcon icon : kNeedIcons) entHideIndicatorIcon(this, m_icons[icon]);
  m_needIcon = entHOUSE_ICON_NONE;
}

void entStanding::ShowMoodIcon(entHouseIcon icon) {
  // A need icon has precedence: while one is up, no new mood icon appears.
  if (!IsCityOperational() || m_needIcon != entHOUSE_ICON_NONE || m_moodIcon == icon) return;
  HideMoodIcons();
  m_moodIcon = icon;
  entShowIndicatorIcon(this, m_icons[icon], kIconScenes[icon]);
}

void entStanding::HideMoodIcons() {
  for (entHouseIcon icon : kMoodIcons) entHideIndicatorIcon(this, m_icons[icon]);
  m_moodIcon = entHOUSE_ICON_NONE;
}

void entStanding::HideShortageMarkers() {
  HideNeedIcons();
  HideMoodIcons();
}

void* entStanding::GetShortageMarker(u32 type) {
  if (void* marker = entBuilding::GetShortageMarker(type)) return marker;
  return type < entHOUSE_ICON_KINDS ? m_icons[type] : nullptr;
}

// ---- needs and food ----------------------------------------------------------------------

void entStanding::UpdateNeeds() {
  if (!IsCityOperational()) return;
  const simCityParams* p = Params();
  if (!p) return;
  const f32 water = m_received[entIMPACT_WATER];
  const f32 food = m_received[entIMPACT_FOOD_PRODUCTION];
  // One need is shown at a time, the first that fails in the order water, food, health, faith. The
  // order of these branches is that ranking.
  if (p->SeuilWaterShortage > water) {
    ShowNeedIcon(entHOUSE_ICON_WATER);
  } else if (MinFoodWaterToEvolve() > food) {
    // Nobody goes hungry in an empty house, so its lack of food clears the icon instead of raising
    // one.
    if (m_units > 0)
      ShowNeedIcon(entHOUSE_ICON_FOOD);
    else
      HideNeedIcons();
  } else if (GetHealthIndex() < kNeedIconIndex) {
    ShowNeedIcon(entHOUSE_ICON_HEALTH);
  } else if (GetFaithIndex() < kNeedIconIndex) {
    ShowNeedIcon(entHOUSE_ICON_FAITH);
  } else {
    HideNeedIcons();
  }
  const f32 w = p->SeuilWaterShortage > water ? 0.f : 1.f;
  // An empty house gets its food value rewritten here, which is why the morale below reads
  // m_received again and not the local food.
  RefreshEmptyHouseFood();
  // The weakest need sets the morale, so one bad value cannot be made up by the others. Food of
  // 0.9 counts as 2 * 0.4 = 0.8 if MaxFood allows it; with faith at 0.6 and the rest higher, the
  // result is 0.6 and the morale 60. A water shortage brings it to 0.
  f32 m = std::min({w, 2.f * std::min(m_received[entIMPACT_FOOD_PRODUCTION] - 0.5f, p->MaxFood),
                    std::min(m_received[entIMPACT_FAITH], p->MaxFaith),
                    std::min(m_received[entIMPACT_LEISURE], p->MaxLeisure),
                    std::min(m_received[entIMPACT_HEALTH], p->MaxHealth),
                    std::min(m_received[entIMPACT_DEFENSE], p->MaxDefensiveFeeling)});
  m = std::clamp(m, 0.f, 1.f);
  m_morale = std::clamp(simTruncInt(m * 100.0 + 0.5), 0, entMoralHistory::kMaxValue);
  m_history.Push(m_morale, MonthOfCalendar());
}

void entStanding::RefreshEmptyHouseFood() {
  // Only an empty house has its food derived from stocks, as 1 or 0; an inhabited one keeps the
  // value it received.
  if (m_units != 0) return;
  simCity* city = simCity::GetInstance();
  const bool marketFood = m_pMarket && city && city->GetFoodTotal() > 0;
  const bool granaryFood = std::any_of(m_reachableGranaries.begin(), m_reachableGranaries.end(), [](entBase* g) {
    const entGranary* granary = AsGranary(g);
    return granary && granary->GetStock() > 0.f;
  });
  m_received[entIMPACT_FOOD_PRODUCTION] = marketFood || granaryFood ? 1.f : 0.f;
}

void entStanding::UpdateFoodTimers() {
  const f32 x = MinFoodWaterToEvolve();
  // The timers run only while the house has water but lacks food, both measured against the same
  // minimum. Enough food or too little water stops both.
  if (m_received[entIMPACT_FOOD_PRODUCTION] > x || m_received[entIMPACT_WATER] <= x) {
    m_comeTimer = m_leaveTimer = kTimerOff;
    return;
  }
  if (m_units == 0) {
    m_leaveTimer = kTimerOff;
    // The start is noted once and kept on later calls; setting it anew each time would keep the
    // wait from ever ending. An empty house runs the come timer and an inhabited one the leave
    // timer, so at most one is on after this.
    if (m_comeTimer == kTimerOff) m_comeTimer = simGameNow();
  } else if (m_leaveTimer == kTimerOff) {
    m_leaveTimer = simGameNow();
    m_comeTimer = kTimerOff;
  }
}

// ---- people ------------------------------------------------------------------------------

bool entStanding::GrowthGateOpen() const {
  // A running come timer replaces the food test: once TimeBeforeComeIfNoFood has passed, people
  // may move in without food. Started at 5000 with a wait of 1000, the gate opens at 6000.
  if (m_comeTimer != kTimerOff) {
    const simCityParams* p = Params();
    return p && simGameNow() - m_comeTimer >= p->TimeBeforeComeIfNoFood;
  }
  return CanGrow();
}

i32 entStanding::GetRoomForNewcomers() {
  const simCityParams* p = Params();
  if (!p || !GrowthGateOpen()) return 0;
  // The room follows the level that the averaged morale earns, not the level the house has now. A
  // negative average is raised to 0 before the cast, which would otherwise wrap it to a huge
  // value.
  const i32 level = p->GetLevelForValue(static_cast<u32>(std::max(m_history.Average(1), 0)));
  const i32 room = p->MaxPopulation[std::clamp(level, 0, kMaxLevel)] - m_units;
  return room > 0 ? room : 0;
}

bool entStanding::AddInhabitant() {
  if (!GrowthGateOpen()) return false;
  // The units come first: they raise the pool's capacity and the bound on residents, without which
  // AddResident and AssignOneUnit below could find no place.
  SetUnits(m_units + 1);
  AddResident();
  for (proPuppetIA* resident : m_residents)
    if (!resident->HasWorkplace()) AssignOneUnit(resident);
  ShowPeopleText(*this, '+', simCity::DisplayedPeople(1), kComeColour);
  // The first person in and the last one out switch between the come and leave timers, so both
  // methods end with this update.
  UpdateFoodTimers();
  return true;
}

void entStanding::RemoveInhabitant() {
  if (m_units <= 0) return;
  // The last unit takes the last resident along. If that unit also had work, the second call below
  // finds an empty list and does nothing.
  if (m_units <= 1) RemoveLastResident();
  // With no free unit left, a working one must give up its job before the capacity drops, or the
  // pool would hold more members than units.
  if (GetFreeUnits() <= 0) {
    // The first employer loses the unit.
    if (entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance())
      workers->ReleaseOneUnit(this);
    else
      m_pool.TakeFirstMember();
    RemoveLastResident();
  }
  SetUnits(m_units - 1);
  // One person more waits for room: the city's count grows by one rather
  // than being replaced.
  if (simCity* city = simCity::GetInstance()) city->AddHomeless(1);
  ShowPeopleText(*this, '-', simCity::DisplayedPeople(1), kLeaveColour);
  UpdateFoodTimers();
}

// Residents stand for about a third of the units. AddResident stops only once the list is longer
// than this bound, so the house holds one more: 5 units give a bound of 2 and up to 3 residents.
// The 64-bit sum keeps the + 1 from overflowing.
u32 entStanding::ResidentBound() const { return static_cast<u32>(std::max((i64{m_units} + 1) / 3, i64{0})); }

void entStanding::AddResident() {
  if (m_residents.size() > ResidentBound()) return;
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  proPuppetIA* resident = puppets ? puppets->CreatePuppetWeighted(nullptr, false) : nullptr;
  if (!resident) return;
  resident->m_pHome = this;
  m_residents.push_back(resident);
}

void entStanding::RemoveLastResident() {
  if (m_residents.empty()) return;
  proPuppetIA* resident = m_residents.back();
  // The entry goes before the manager is asked for, so the list shrinks on each call and the loop
  // in ReleaseResidents ends.
  m_residents.pop_back();
  // Without their manager the puppets are gone already.
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  if (!puppets) return;
  // The puppet's links to house and employer are cut before the manager removes it.
  resident->m_pHome = nullptr;
  resident->m_pOwner = nullptr;
  puppets->RemovePuppet(resident);
}

void entStanding::ReleaseResidents() {
  while (!m_residents.empty()) RemoveLastResident();
}

void entStanding::RemovePuppetIA(proPuppetIA* puppet) {
  const auto at = std::find(m_residents.begin(), m_residents.end(), puppet);
  // A puppet that does not live here is ignored. One that does is only detached; unlike
  // RemoveLastResident, this leaves the puppet itself to the caller.
  if (at == m_residents.end()) return;
  m_residents.erase(at);
  KR_LOG(entController::kEditorChannel, "entStanding::RemovePuppetIA puppet:0x%x",
         static_cast<u32>(reinterpret_cast<uintptr_t>(puppet)));
  puppet->m_pHome = nullptr;
}

void entStanding::PeriodicStep() {
  // The food value is refreshed first because both the timers and the emigration test read it.
  RefreshEmptyHouseFood();
  UpdateFoodTimers();
  CheckEmigration();
}

void entStanding::CheckEmigration() {
  const simCityParams* p = Params();
  if (!p) return;
  const i32 level = p->GetLevelForValue(static_cast<u32>(std::max(m_history.Average(1), 0)));
  // The most people the house may keep comes from the averaged morale, as in GetRoomForNewcomers,
  // so a fall in morale can leave it overfull.
  const i32 most = p->MaxPopulation[std::clamp(level, 0, kMaxLevel)];
  const i64 now = simGameNow();
  if (most >= m_units && CanGrow()) {
    // Good conditions cancel a pending departure; the next bad spell draws a new date.
    m_emigrationTime = 0;
    // The happy icon needs at least two free places: with room for 10, 8 units show it and 9 do
    // not.
    if (m_units < most - 1)
      ShowMoodIcon(entHOUSE_ICON_HAPPY);
    else
      HideMoodIcons();
    return;
  }
  // A time of 0 means no departure is set. Once the date has passed, a running leave timer can
  // still hold people back until its own wait is over.
  if (m_emigrationTime != 0) {
    if (now <= m_emigrationTime) return;
    if (m_leaveTimer != kTimerOff && now <= m_leaveTimer + p->TimeBeforeLeaveIfNoFood) return;
    // Clearing the date makes the next call draw a new one, so people leave one unit at a time and
    // not in a rush.
    m_emigrationTime = 0;
    RemoveInhabitant();
    return;
  }
  ShowMoodIcon(entHOUSE_ICON_SAD);
  // Draws a share from 0 to 0.99 of the span between the two delays: with 100 and 300, a draw of
  // 50 gives 100 + 100 = 200 after now. The maximum itself is not reached.
  const f64 spread = static_cast<f64>(plCrt::Rand() % 100) * 0.01 *
                     static_cast<f64>(p->DelayOfEmmigrationMax - p->DelayOfEmmigrationMin);
  m_emigrationTime = now + p->DelayOfEmmigrationMin + simTruncTime(spread);
}

entBase* entStanding::AssignUnitToEmployer() {
  entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance();
  // A full pool answers null, which is also what ends the loop in AssignFreeUnits.
  if (!workers || m_pool.GetMemberCount() >= m_pool.GetCapacity()) return nullptr;
  entBase* employer = workers->FindEmployerFor(this);
  entWorkerPool* pool = employer ? employer->GetWorkerPool() : nullptr;
  if (!pool) return nullptr;
  // The job is entered on both sides, the house in the employer's pool and the employer in the
  // house's. Each entry needs its counterpart, so nothing may return between the two.
  pool->AddMember(this);
  employer->UpdateShortageMarkers();
  m_pool.AddMember(employer);
  return employer;
}

void entStanding::AssignFreeUnits() {
  while (AssignUnitToEmployer()) {
  }
}

void entStanding::AssignOneUnit(proPuppetIA* resident) {
  entBase* employer = AssignUnitToEmployer();
  // The unit stays employed even without a resident to show it; the resident merely gets the
  // employer as its owner.
  if (!employer || !resident) return;
  resident->m_pOwner = employer;
  resident->m_ownerType = proPuppetIA::kOwnerEntity;
}

void entStanding::ResetResidents() {
  for (proPuppetIA* resident : m_residents) {
    // Residents who already have a workplace keep it; the new behaviour flag is set for both
    // kinds.
    if (!resident->HasWorkplace()) AssignOneUnit(resident);
    resident->m_bNewBehaviour = 1;
  }
}

void entStanding::RetryResidentTasks() {
  // A resident that gives up stays in the list: copy nothing, change nothing.
  for (proPuppetIA* resident : m_residents)
    if (!resident->IsBusy()) resident->RetryTaskAction();
}

void entStanding::DropEmployer(entBase* employer) {
  m_pool.RemoveMember(employer);
  // Residents are searched as well, so that none keeps a pointer to the employer that was dropped.
  for (proPuppetIA* resident : m_residents)
    if (resident->m_pOwner == employer) resident->m_pOwner = nullptr;
}

// ---- the level step ----------------------------------------------------------------------

void entStanding::RebuildLevelGraphic() {
  SetLOD(static_cast<u32>(m_level * kLodPerLevel), true);
  RefreshGroundCarpet();
  // Hiding resets m_needIcon, so UpdateNeeds does not take the icon for already shown and puts it
  // up again after the model change. UpdateNeeds also pushes a morale into the history.
  HideNeedIcons();
  UpdateNeeds();
}

bool entStanding::UpdateDamageLOD(bool force) {
  UpdateFoodTimers();
  bool changed = false;
  // While the city update is off, the level stays as it is and only its graphics are rebuilt.
  if (!CityUpdateOn()) {
    RebuildLevelGraphic();
  } else if (GetHitPoints() >= kMinOperatingHitPoints) {
    const simCityParams* p = Params();
    if (p) {
      // The house rises when its units exceed what its present level holds, one level a call: with
      // MaxPopulation[0] at 4, the fifth unit lifts it to level 1. The test for falling then
      // already uses the new level, so MinPopulation[1] must not exceed 5 for the rise to last.
      if (IsCityOperational() && CanGrow() && m_level < kMaxLevel && m_units > p->MaxPopulation[m_level]) {
        ++m_level;
        changed = true;
        // The counter is shared by all houses, so just the first two rises in total bring a hint.
        if (s_levelRises < std::size(kLevelRiseHints)) AdviseSim(kLevelRiseHints[s_levelRises++]);
      }
      if (m_level > 0 && m_units < p->MinPopulation[m_level]) {
        --m_level;
        changed = true;
      }
    }
    if (changed) RebuildLevelGraphic();
  }
  const f32 max = GetDamagePoints();
  const f32 h = GetHitPoints();
  // A forced call at full hit points (a repair or a construction ended)
  // gives the intact look of the level back.
  if (max > 0.f && (h != max || force)) {
    i32 lod = kDestroyedLod;
    // For level 2 and a maximum of 100, 80 points give look 8, 50 give 9 and 20 give 10. Below
    // 0.01 points the level is left out and the look is plain 2.
    if (h > kHouseDamagedShare * max)
      lod = m_level * kLodPerLevel;
    else if (h > kHouseBadlyDamagedShare * max)
      lod = m_level * kLodPerLevel + kDamagedLod;
    else if (h >= kDestroyedHitPoints)
      lod = m_level * kLodPerLevel + kDestroyedLod;
    SetLOD(static_cast<u32>(lod), false);
  }
  // The smoke follows its chimney to the new model.
  if (changed && GetParticleLink())
    if (sgNode* dummy = FindDummy(kSmokeDummy)) {
      kmPnt3<float> at;
      dummy->GetWorldPosition(&at);
      GetParticleLink()->SetPosition(at);
    }
  if (changed) simCityServices::Get().requestConstructionRefresh();
  return changed;
}

bool entStanding::NeedsChimneySmoke() const {
  // The level alone is not enough: the current model must have the smoke dummy, and a house with a
  // particle link already has its smoke.
  return m_level >= kSmokingLevel && !IsRuined() && !GetParticleLink() && FindDummy(kSmokeDummy);
}

void entStanding::CreateChimneySmoke() {
  linkParticle* particles = linkParticle::GetInstance();
  sgNode* dummy = FindDummy(kSmokeDummy);
  if (GetParticleLink() || !dummy || !particles) return;
  kmPnt3<float> at;
  dummy->GetWorldPosition(&at);
  linkParticleEntry* smoke = particles->AddEntry();
  // The link both marks the house as smoking and lets UpdateDamageLOD move the effect when the
  // model changes.
  SetParticleLink(smoke);
  smoke->SetOwner(this);
  const i32 life = kSmokeLifeMs + (plCrt::Rand() % kSmokeLifeSteps) * kSmokeLifeStepMs;
  smoke->Start(kSmokeEffect, at, static_cast<f32>(life));
}

void entStanding::Repair(bool free) {
  entBuilding::Repair(free);
  SetLOD(static_cast<u32>(m_level * kLodPerLevel), false);
  if (entPosing* posing = entPosing::GetInstance()) posing->OnEntityPlaced(this);
}

void entStanding::OnConstructionEnd(bool finished) {
  entBuilding::OnConstructionEnd(finished);
  // The flag is shared by all houses, so the hint appears once, for the first construction that
  // really finishes.
  if (!finished || s_bFirstHouseHintShown) return;
  s_bFirstHouseHintShown = true;
  AdviseSim(kFirstHouseHint);
}

void entStanding::RemoveFromWorld() {
  entBuilding::RemoveFromWorld();
  // The people of a house that goes away wait for room again, with those
  // already waiting.
  if (simCity* city = simCity::GetInstance(); city && !m_bLeftWorld)
    city->AddHomeless(static_cast<u32>(std::max(m_units, 0)));
  // Set after the homeless are counted, so a second removal does not add the same people again.
  m_bLeftWorld = 1;
  // Granary, market and employers are told while the pointers are still set; clearing them first
  // would leave this house in their lists.
  if (entGranary* granary = AsGranary(m_pGranary)) granary->RemoveSuppliedHouse(this);
  if (m_pMarket && m_pMarket->IsKindOf(entCLASS_MARKET)) static_cast<entMarket*>(m_pMarket)->RemoveHouse(this);
  if (entWorkerPoolManager* workers = entWorkerPoolManager::GetInstance()) workers->ReleaseHouse(this);
  m_pGranary = m_pMarket = nullptr;
  // The link is undone on the other side only if that entity still points here, so a link it has
  // made since is kept.
  if (m_pLinkedEntity && m_pLinkedEntity->GetLinkedResource() == this) m_pLinkedEntity->SetLinkedResource(nullptr);
  m_pLinkedEntity = nullptr;
  ReleaseResidents();
  ClearReachableGranaries();
}

void entStanding::AppendDebugText(std::vector<krStringBasic<char>>& lines) {
  entBuilding::AppendDebugText(lines);
  const simCityParams* p = Params();
  char text[160];
  std::snprintf(text, sizeof(text), "Pop:%d  Moral:%d Level:%d Gr-At:%d MaxPop:%d", GetPopulation(), m_morale, m_level,
                static_cast<i32>(m_reachableGranaries.size()),
                p ? p->MaxPopulation[std::clamp(m_level, 0, kMaxLevel)] : 0);
  lines.emplace_back(text);
  std::snprintf(text, sizeof(text), "Income By Month:%d", GetMonthlyIncome());
  lines.emplace_back(text);
  // Joins name and value pairs into one line with two decimals, such as "Water:1.00 Food:0.50 ",
  // using the shared text buffer for each pair.
  const auto values = [&](std::initializer_list<std::pair<const char*, u32>> names) {
    krStringBasic<char> line;
    for (const auto& [name, slot] : names) {
      std::snprintf(text, sizeof(text), "%s:%.02f ", name, static_cast<f64>(m_received[slot]));
      line.Append(text);
    }
    lines.push_back(line);
  };
  values({{"Water", entIMPACT_WATER}, {"Food", entIMPACT_FOOD}, {"FoodProduction", entIMPACT_FOOD_PRODUCTION}});
  values({{"Environment", entIMPACT_ENVIRONMENT}, {"Health", entIMPACT_HEALTH}, {"Safety", entIMPACT_SAFETY}});
  values({{"Trade", entIMPACT_TRADE},
          {"Leaisure", entIMPACT_LEISURE},
          {"Faith", entIMPACT_FAITH},
          {"Defense", entIMPACT_DEFENSE}});
  std::snprintf(text, sizeof(text), "Granary %sMarket %s", m_pGranary ? "OK " : "NO ", m_pMarket ? "OK " : "NO ");
  lines.emplace_back(text);
  std::snprintf(text, sizeof(text), "Granary:%0f Market:%0f NeedFood:%d", static_cast<f64>(m_granaryDistance),
                static_cast<f64>(m_marketDistance), GetFoodNeed());
  lines.emplace_back(text);
  m_pool.AppendDebugText(lines);
}

// ---- the record --------------------------------------------------------------------------

bool entStanding::Serialize(krStreamIO* stream) {
  if (!entBuilding::Serialize(stream)) return false;
  return SerializeHouse(stream, stream->GetSerializeMode() == krSERIALIZE_LOAD);
}

bool entStanding::SerializeHouse(krStreamIO* s, bool loading) {
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "Version Inconnue");
    return false;
  }
  // Saving runs the same statements with the newest version, so the order of these steps is the
  // record's layout. A version 3 record, for example, has no history or timers here, but a linked
  // key with an extra word and the two times; its history comes later in the old form.
  if (version >= kHistoryVersion && !m_history.Serialize(s)) return false;
  if (version >= kFoodTimerVersion && !(krStreamMove(s, &m_comeTimer, 8) && krStreamMove(s, &m_leaveTimer, 8)))
    return false;
  if (version >= kLinkedVersion) {
    if (!MoveKey(s, loading, m_pLinkedEntity, m_savedLinked)) return false;
    u32 ignored = 0;
    // Versions 3 and 4 carry one more word after the linked key; it is read to keep the position
    // and then dropped.
    if (version <= kFoodTimerVersion && !krStreamMove(s, &ignored, 4)) return false;
  }
  if (version >= kSpareTimeVersion && !(krStreamMove(s, &m_spareTime, 8) && krStreamMove(s, &m_emigrationTime, 8)))
    return false;
  u32 count = static_cast<u32>(m_reachableGranaries.size());
  if (!krStreamMove(s, &count, 4)) return false;
  if (loading) {
    m_reachableGranaries.clear();
    // The granary count is checked against the bytes left before it sizes the key list; Link later
    // turns the keys into pointers.
    if (!krStreamFits(s, count, 4)) {
      KR_LOG(krLOG_FAILED, "entStanding: %u granaries do not fit in the record", count);
      return false;
    }
    m_savedGranaries.assign(count, 0);
    if (count && s->Serialize(m_savedGranaries.data(), 4, count) != count) return false;
  } else {
    for (entBase* granary : m_reachableGranaries) {
      u32 ignored = 0;
      if (!MoveKey(s, false, granary, ignored)) return false;
    }
  }
  // The number is read here but used only at the end, since the units that limit it come later in
  // the record.
  u32 residents = GetResidentCount();
  if (!krStreamMove(s, &residents, 4)) return false;
  // The oldest records hold a fixed 13 values with no count before them; the slots they lack stay
  // 0.
  if (version < kFirstCountedValuesVersion) {
    std::fill(std::begin(m_received), std::end(m_received), 0.f);
    if (s->Serialize(m_received, 4, kOldValueCount) != kOldValueCount) return false;
  } else {
    u32 values = entIMPACT_COUNT;
    if (!krStreamMove(s, &values, 4)) return false;
    if (!loading) {
      if (s->Serialize(m_received, 4, entIMPACT_COUNT) != entIMPACT_COUNT) return false;
    } else {
      if (!krStreamFits(s, values, 4)) {
        KR_LOG(krLOG_FAILED, "entStanding: %u received values do not fit in the record", values);
        return false;
      }
      std::fill(std::begin(m_received), std::end(m_received), 0.f);
      // Reads no more than the array holds: of 17 values 15 are kept and 8 bytes skipped, while 13
      // values leave the last two slots at 0.
      const u32 kept = std::min<u32>(values, entIMPACT_COUNT);
      if (kept && s->Serialize(m_received, 4, kept) != kept) return false;
      if (values > kept) {
        // The house holds fifteen values: the ones beyond are passed over.
        KR_LOG(krLOG_FAILED, "entStanding: %u received values, the last %u passed over", values, values - kept);
        s->Seek(static_cast<i32>((values - kept) * 4), 1);
      }
    }
  }
  if (!krStreamMove(s, &m_granaryDistance, 4) || !krStreamMove(s, &m_marketDistance, 4) ||
      !MoveKey(s, loading, m_pGranary, m_savedGranary) || !MoveKey(s, loading, m_pMarket, m_savedMarket) ||
      !m_pool.Serialize(s) || !krStreamMove(s, &m_units, 4) || !krStreamMove(s, &m_morale, 4))
    return false;
  // Older records keep their history at this later place, so it must be read between the morale
  // and the level.
  if (version < kHistoryVersion && !m_history.ReadOldForm(s)) return false;
  if (!krStreamMove(s, &m_level, 4)) return false;
  if (loading) {
    // The level indexes parameter tables without a clamp in UpdateDamageLOD, and the units set the
    // pool's capacity, so values out of range refuse the record.
    if (m_level < 0 || m_level > kMaxLevel || m_units < 0 || m_units > kMaxUnits) {
      KR_LOG(krLOG_FAILED, "entStanding: level %d with %d units refused", m_level, m_units);
      return false;
    }
    m_morale = std::clamp(m_morale, 0, entMoralHistory::kMaxValue);
    m_pool.SetCapacity(m_units);
    // The residents are not saved: as many are made again, up to the
    // house's share of its units.
    ReleaseResidents();
    // The extra one matches AddResident, which fills up to one past the bound: 9 saved residents
    // with 5 units give 3.
    const u32 made = static_cast<u32>(std::min<u64>(residents, u64{ResidentBound()} + 1));
    for (u32 k = 0; k < made; ++k) AddResident();
  }
  return true;
}

bool entStanding::Link() {
  entBuilding::Link();
  m_pool.Link();
  m_pGranary = FindLinked(m_savedGranary);
  m_pMarket = FindLinked(m_savedMarket);
  m_pLinkedEntity = FindLinked(m_savedLinked);
  m_reachableGranaries.clear();
  for (u32 key : m_savedGranaries)
    if (entBase* granary = FindLinked(key)) m_reachableGranaries.push_back(granary);
  m_savedGranaries.clear();
  return true;
}

void entForEachCityHouse(const std::function<void(entStanding& house)>& visit) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  for (entBase* entity : manager->GetList(entLIST_HOUSES)) {
    auto* house = dynamic_cast<entStanding*>(entity);
    // Entities of the list that are not houses fail the cast and are passed over, as are removed
    // houses and those not in operation.
    if (house && !house->IsRemoved() && house->IsCityOperational()) visit(*house);
  }
}
