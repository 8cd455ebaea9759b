// The food an entity makes: the prototype's monthly table times the workers
// at work, the field's food bonus added to every month that yields, the
// share of poor and rich ground under a working building or a field, less
// what a food catastrophe takes.
#include <algorithm>

#include "EntityController/entBase.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entField.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entWorkerPool.h"
#include "PrototypeController/simTransmitter.h"

namespace {

constexpr i32 kFoodMonths = 12;

// The month's base: workers x (table value + bonus), the bonus counting only
// in a month that yields.
f32 MonthBase(const entPrototypeData& data, i32 month, u32 workers, u32 bonus) {
  const f32 value = data.foodMonths[static_cast<size_t>(month)];
  return static_cast<f32>(workers) * (value + (value > 0.f ? static_cast<f32>(bonus) : 0.f));
}

}  // namespace

bool entBase::ProducesFood() const {
  const entPrototypeData* data = GetPrototypeData();
  if (!data || data->foodMonths.size() < kFoodMonths) return false;
  return *std::max_element(data->foodMonths.begin(), data->foodMonths.begin() + kFoodMonths) > 0.f;
}

std::optional<f32> entBase::GetRichGroundShare() const {
  if (const auto* building = dynamic_cast<const entBuilding*>(this)) return building->GetGroundQuality();
  if (const auto* field = dynamic_cast<const entField*>(this)) return field->GetRichSoilShare();
  return std::nullopt;
}

namespace {

// A working building or a field shares its base between poor ground (its
// coefficient with the difficulty's factor) and rich ground; other kinds
// keep it.
f32 OnGround(const entBase& entity, const entPrototypeData& data, f32 base) {
  const std::optional<f32> rich = entity.GetRichGroundShare();
  if (!rich) return base;
  return (1.f - *rich) * base * data.foodPoorGround + *rich * base * data.foodRichGround;
}

// A food catastrophe takes its strength's share of the food.
f32 AfterLoss(const entPrototypeData& data, f32 food) {
  const f32 loss = data.transmitter ? data.transmitter->GetCatastropheStrength() : 0.f;
  return food * (1.f - loss);
}

}  // namespace

f32 entBase::GetMonthFoodProduction(i32 month) const {
  const entPrototypeData* data = GetPrototypeData();
  if (!m_pWorkerPool || !data || data->foodMonths.size() < kFoodMonths || month < 0 || month >= kFoodMonths) return 0.f;
  const u32 workers = static_cast<u32>(m_pWorkerPool->GetMemberCount());
  return AfterLoss(*data, OnGround(*this, *data, MonthBase(*data, month, workers, m_foodBonusCount)));
}

f32 entBase::GetYearFoodProduction() const {
  const entPrototypeData* data = GetPrototypeData();
  if (!m_pWorkerPool || !data || data->foodMonths.size() < kFoodMonths) return 0.f;
  const u32 workers = static_cast<u32>(m_pWorkerPool->GetMemberCount());
  f32 base = 0.f;
  for (i32 month = 0; month < kFoodMonths; ++month) base += MonthBase(*data, month, workers, m_foodBonusCount);
  return AfterLoss(*data, OnGround(*this, *data, base));
}

i32 entBase::GetHarvestMonth(i32 currentMonth) const {
  for (i32 step = 1; step <= kFoodMonths; ++step) {
    const i32 month = ((currentMonth + step) % kFoodMonths + kFoodMonths) % kFoodMonths;
    if (GetMonthFoodProduction(month) > 0.f) return month;
  }
  return -1;
}

f32 entBase::GetHarvestYield(i32 currentMonth) const {
  const i32 month = GetHarvestMonth(currentMonth);
  return month < 0 ? 0.f : GetMonthFoodProduction(month);
}
