// The food an entity makes: the prototype's monthly table times the workers
// at work, the field's food bonus added to every month that yields, and the
// share of poor and rich ground under a working building.
#include <algorithm>

#include "EntityController/entBase.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entWorkerPool.h"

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

namespace {

// Not built yet: a field's rich-soil share (the fields' kind) and the food
// catastrophes' loss; a field keeps its base as other kinds do, and nothing
// is lost. A working building shares its base between poor ground (its
// coefficient with the difficulty's factor) and rich ground.
f32 OnGround(const entBase& entity, const entPrototypeData& data, f32 base) {
  const auto* building = dynamic_cast<const entBuilding*>(&entity);
  if (!building) return base;
  const f32 rich = building->GetGroundQuality();
  return (1.f - rich) * base * data.foodPoorGround + rich * base * data.foodRichGround;
}

}  // namespace

f32 entBase::GetMonthFoodProduction(i32 month) const {
  const entPrototypeData* data = GetPrototypeData();
  if (!m_pWorkerPool || !data || data->foodMonths.size() < kFoodMonths || month < 0 || month >= kFoodMonths) return 0.f;
  const u32 workers = static_cast<u32>(m_pWorkerPool->GetMemberCount());
  return OnGround(*this, *data, MonthBase(*data, month, workers, m_foodBonusCount));
}

f32 entBase::GetYearFoodProduction() const {
  const entPrototypeData* data = GetPrototypeData();
  if (!m_pWorkerPool || !data || data->foodMonths.size() < kFoodMonths) return 0.f;
  const u32 workers = static_cast<u32>(m_pWorkerPool->GetMemberCount());
  f32 base = 0.f;
  for (i32 month = 0; month < kFoodMonths; ++month) base += MonthBase(*data, month, workers, m_foodBonusCount);
  return OnGround(*this, *data, base);
}
