/*
 * Keeps a granary's food stock, the two-way links to the houses, producers and markets around it,
 * and a month-by-month forecast of how far the food will stretch. Producers and stock feed the
 * forecast, which sets the share of the demand that can be met, and the curves it leaves behind
 * are drawn with the debug text. Player actions can spread the stock over other working granaries.
 * Loading takes two steps: Serialize keeps the saved keys aside, then Link turns them into entity
 * pointers. RemoveFromWorld undoes the links.
 */
#include "EntityController/entGranary.h"

#include <algorithm>
#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entGranaryLink.h"
#include "EntityController/entManager.h"
#include "EntityController/entMarket.h"
#include "EntityController/entMarketLink.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Plateform/PlateformUtil.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simTimeModule.h"

namespace {

// The first record version that holds the stock history. The history comes before the forecast
// block in the stream.
constexpr u32 kGranaryHistoryVersion = 2;
// The first record version that holds the forecast block. Version 0 has just the ratio and one
// reserved float.
constexpr u32 kGranaryForecastVersion = 1;
// Must match the number of curves that Serialize packs per month; changing it changes the size of
// the saved record.
constexpr u32 kGranaryForecastColumns = 5;

// Falls back to month 0 when there is no calendar, so the forecast can still run.
i32 GranaryMonth() {
  const simTimeModule* calendar = simTimeModule::GetInstance();
  return calendar ? calendar->GetDate().month : 0;
}

// The forecast curves' colours and depth on the screen.
constexpr u32 kProductionColour = 0xFF00FF00;
constexpr u32 kReferenceColour = 0xFF808080;
constexpr u32 kCappedColour = 0xFFFFFF00;
constexpr u32 kFlooredColour = 0xFFFF8000;
constexpr u32 kConsumptionColour = 0xFFFF0000;
constexpr f32 kForecastDepth = 0.005f;

// Null both for a null producer and for one without a granary link, so callers test the result
// before using it.
entGranaryLink* LinkOf(entBase* producer) {
  return producer ? static_cast<entGranaryLink*>(producer->GetGranaryLink()) : nullptr;
}

const entManager::EntityList* GranaryList() {
  const entManager* manager = entManager::GetInstance();
  return manager ? &manager->GetList(entLIST_GRANARIES) : nullptr;
}

// A saved list: u32 count then one key each; reading checks the count
// against what the stream still holds.
bool MoveKeys(krStreamIO* s, bool loading, std::vector<u32>& keys, const std::vector<u32>& live) {
  // When loading, the count starts at 0 and is overwritten by the stream; the live keys are then
  // ignored.
  u32 count = static_cast<u32>(loading ? 0 : live.size());
  if (!krStreamMove(s, &count, 4)) return false;
  if (!loading) {
    for (u32 key : live)
      if (!krStreamMove(s, &key, 4)) return false;
    return true;
  }
  // Tested before the vector is sized, so that a damaged count is refused instead of being used as
  // an allocation size.
  if (!krStreamFits(s, count, 4)) {
    KR_LOG(krLOG_FAILED, "entGranary: %u links do not fit in the record", count);
    return false;
  }
  keys.assign(count, 0);
  // Serialize must report as many items as asked for, or the read counts as cut short. An empty
  // list skips the call, as an empty vector may have no buffer to pass.
  return count == 0 || s->Serialize(keys.data(), 4, count) == count;
}

template <class T>
std::vector<u32> KeysOf(const krList<T*>& list) {
  std::vector<u32> keys;
  for (T* item : list) keys.push_back(cLinkTable::SaveKeyOf(static_cast<entBase*>(item)));
  return keys;
}

// The entities of saved keys; a key that names nothing, or an entity of the
// wrong kind, is reported and left out.
template <class T>
void Relink(const std::vector<u32>& keys, krList<T*>& out, u32 classId, const char* what) {
  // Dropped keys leave no gap: the list ends up holding just the entities that were found, in
  // saved order.
  out.clear();
  for (u32 key : keys) {
    entBase* found = entFindLinked(key, classId);
    if (!found) {
      KR_LOG(krLOG_FAILED, "entGranary: %s %u is not in the situation: link dropped", what, key);
      continue;
    }
    out.push_back(static_cast<T*>(found));
  }
}

}  // namespace

// The lists are freed with the granary; the links were undone when it left
// the world.
entGranary::~entGranary() = default;

// The surface doubles as the storage capacity throughout. Without prototype data it is 0, which
// makes ClampStock empty the granary and ForecastLines return nothing.
f32 entGranary::GetSurface() const {
  const entPrototypeData* data = GetPrototypeData();
  return data ? data->surface : 0.f;
}

// Brings the stock into the range from 0 to the capacity: with a capacity of 400, a stock of 450
// becomes 400 and one of -5 becomes 0.
void entGranary::ClampStock() {
  const f32 capacity = GetSurface();
  if (capacity <= m_stock) m_stock = capacity;
  if (m_stock < 0.f) m_stock = 0.f;
}

bool entGranary::IsFoodLive() const {
  return GetHitPoints() >= kMinOperatingHitPoints && !IsDetached() && !IsDestroyed() && IsActive();
}

kmPnt3<f32> entGranary::GetFoodPosition() const {
  kmPnt3<f32> position(0.f, 0.f, 0.f);
  if (GetSceneNode()) GetSceneNode()->GetWorldPosition(&position);
  return position;
}

// A producer that is not operational stays in the list but adds nothing, so the result can change
// without any link changing.
f32 entGranary::GetMonthProduction(i32 month) const {
  f32 sum = 0.f;
  for (entBase* producer : m_producers) {
    entGranaryLink* link = LinkOf(producer);
    if (link && entIsOperational(*producer)) sum += link->GetOwnerMonthProduction(month);
  }
  return sum;
}

f32 entGranary::GetYearProduction() const {
  f32 sum = 0.f;
  for (entBase* producer : m_producers) {
    entGranaryLink* link = LinkOf(producer);
    if (!link || !entIsOperational(*producer)) continue;
    for (i32 month = 0; month < static_cast<i32>(kMonths); ++month) sum += link->GetOwnerMonthProduction(month);
  }
  return sum;
}

// Entry i of each curve lies i months ahead of the current month, while m_history is indexed by
// the calendar month itself. The steps depend on each other: production and demand give the ratio,
// the ratio gives the consumption, and the consumption gives both projections.
void entGranary::UpdateForecast() {
  for (f32* row : {m_production, m_consumption, m_capped, m_floored}) std::fill(row, row + kMonths, 0.f);
  const i32 m0 = GranaryMonth();
  for (u32 i = 0; i < kMonths; ++i) m_production[i] = GetMonthProduction((m0 + static_cast<i32>(i)) % kMonths);
  // Monthly demand is the full food need of the houses that are served plus the share of each
  // market link.
  f32 demand = 0.f;
  for (entStanding* house : m_suppliedHouses)
    if (entIsServedForFood(*house)) demand += static_cast<f32>(house->GetFoodNeed());
  for (entMarketLink* link : m_marketLinks) demand += link->m_share;
  f32 ratio = 1.f;
  if (demand > 0.f) {
    m_cumulative[0] = m_stock + m_production[0];
    ratio = m_cumulative[0] / demand;
    // Finds the largest constant ratio that the food can sustain: for each month, all food
    // available up to then is divided by the demand up to then, and the lowest result wins. With
    // stock 60, production 20, 0, 0 and demand 40, three months give 80/40, 80/80 and 80/120, so
    // the ratio is 0.67.
    for (u32 k = 1; k < kMonths; ++k) {
      m_cumulative[k] = m_cumulative[k - 1] + m_production[k];
      ratio = std::min(ratio, m_cumulative[k] / (static_cast<f32>(k + 1) * demand));
    }
  }
  // Plenty of food never raises the consumption above the demand. With no demand the ratio stays 1
  // and m_cumulative keeps its earlier values.
  if (ratio > 1.f) ratio = 1.f;
  m_distributionRatio = ratio;
  for (f32& c : m_consumption) c = demand * ratio;
  const f32 capacity = GetSurface();
  // Two projections run side by side. The capped one loses what exceeds the capacity but may fall
  // below zero, while the floored one stops at zero but may pass the capacity. With capacity 100,
  // stock 100, production 80, 0, 0 and consumption 60, capped gives 100, 40, -20 and floored gives
  // 120, 60, 0. So m_minProjected is -20, a shortage caused by lost surplus, and m_maxProjected is
  // 120.
  m_capped[0] = std::min(m_stock + m_production[0] - m_consumption[0], capacity);
  m_minProjected = m_capped[0];
  m_floored[0] = std::max(m_stock + m_production[0] - m_consumption[0], 0.f);
  m_maxProjected = m_floored[0];
  for (u32 i = 1; i < kMonths; ++i) {
    m_capped[i] = std::min(m_production[i] - m_consumption[i] + m_capped[i - 1], capacity);
    m_minProjected = std::min(m_minProjected, m_capped[i]);
    m_floored[i] = std::max(m_production[i] - m_consumption[i] + m_floored[i - 1], 0.f);
    m_maxProjected = std::max(m_maxProjected, m_floored[i]);
  }
  m_history[static_cast<u32>(m0) % kMonths] = m_stock;
}

// Shares the stock among the other operational granaries in proportion to their free room. With 90
// to move and free room of 80 and 40, they receive 80/120 and 40/120 of it, that is 60 and 30.
void entGranary::EmptyIntoOtherGranaries() {
  f32 amount = m_stock;
  std::vector<entGranary*> others;
  f32 room = 0.f;
  if (const entManager::EntityList* list = GranaryList())
    for (entBase* e : *list) {
      if (e == this || !e->IsKindOf(entCLASS_GRANARY) || !entIsOperational(*e)) continue;
      entGranary* other = static_cast<entGranary*>(e);
      others.push_back(other);
      room += other->GetSurface() - other->GetStock();
    }
  if (room != 0.f) {
    // Limiting the amount to the total room keeps each share within the free space of its
    // receiver. The room is summed beforehand and not updated in the loop, so the order of the
    // granaries does not matter.
    amount = std::min(amount, room);
    for (entGranary* other : others) {
      const f32 capacity = other->GetSurface();
      other->m_stock = std::min(capacity, other->m_stock + (capacity - other->m_stock) / room * amount);
    }
  }
  // The stock is zeroed whatever was moved: food that found no room is lost.
  m_stock = 0.f;
}

// ---- links -------------------------------------------------------------------------------

void entGranary::AddSuppliedHouse(entStanding* house) {
  // Nothing here looks for duplicates, so a house must be added once; a second entry would count
  // its need twice in UpdateForecast.
  if (!house) return;
  m_suppliedHouses.push_back(house);
  house->SetGranary(this);
}

void entGranary::RemoveSuppliedHouse(entStanding* house) {
  m_suppliedHouses.remove(house);
  // The house may already have been given to another granary, and that newer link must survive.
  if (house && house->GetGranary() == this) house->SetGranary(nullptr);
}

void entGranary::AddProducer(entBase* producer) {
  if (!producer) return;
  m_producers.push_back(producer);
  if (entGranaryLink* link = LinkOf(producer)) link->SetServingGranary(this);
}

void entGranary::RemoveProducer(entBase* producer) {
  m_producers.remove(producer);
  // The record no longer names this granary as serving it.
  if (entGranaryLink* link = LinkOf(producer); link && link->GetServingGranary() == this)
    link->SetServingGranary(nullptr);
}

// With notify set, the house is told as well; it is called with false, the same flag that keeps
// this method from telling the other side.
void entGranary::AddDistributionHouse(entStanding* house, bool notify) {
  if (!house) return;
  m_distributionHouses.push_back(house);
  if (notify) house->AddReachableGranary(this, false);
}

void entGranary::RemoveDistributionHouse(entStanding* house, bool notify) {
  m_distributionHouses.remove(house);
  if (notify && house) house->RemoveReachableGranary(this, false);
}

void entGranary::ClearDistributionHouses() {
  // The loop runs over a copy, so a change to the member list during the calls cannot disturb it.
  const krList<entStanding*> houses = m_distributionHouses;
  for (entStanding* house : houses) house->RemoveReachableGranary(this, false);
  m_distributionHouses.clear();
}

void entGranary::AddGranaryLink(entGranaryLink* link, bool notify) {
  if (!link) return;
  m_granaryLinks.push_back(link);
  if (notify) link->AddGranary(this, false);
}

void entGranary::RemoveGranaryLink(entGranaryLink* link, bool notify) {
  m_granaryLinks.remove(link);
  if (notify && link) link->RemoveGranary(this, false);
}

void entGranary::ClearGranaryLinks() {
  const krList<entGranaryLink*> links = m_granaryLinks;
  for (entGranaryLink* link : links) link->RemoveGranary(this, false);
  m_granaryLinks.clear();
}

void entGranary::AddMarketLink(entMarketLink* link, bool notify) {
  if (!link) return;
  m_marketLinks.push_back(link);
  if (notify && link->m_pMarket) link->m_pMarket->AddGranaryLink(link, false);
}

void entGranary::RemoveMarketLink(entMarketLink* link, bool notify) {
  // The pointer leaves this list before the market deletes the record, and the link must not be
  // touched after that call.
  m_marketLinks.remove(link);
  // The market owns the record: it drops and deletes it.
  if (notify && link && link->m_pMarket) link->m_pMarket->RemoveGranaryLink(link, false);
}

void entGranary::ClearAllLinks() {
  for (entStanding* house : m_suppliedHouses)
    if (house->GetGranary() == this) house->SetGranary(nullptr);
  for (entBase* producer : m_producers)
    if (entGranaryLink* link = LinkOf(producer); link && link->GetServingGranary() == this)
      link->SetServingGranary(nullptr);
  // A copy is needed because RemoveMarketLink takes each link out of m_marketLinks while the loop
  // runs.
  const krList<entMarketLink*> links = m_marketLinks;
  for (entMarketLink* link : links) RemoveMarketLink(link, true);
  ClearDistributionHouses();
  m_marketLinks.clear();
  m_producers.clear();
  m_suppliedHouses.clear();
  ClearGranaryLinks();
}

// The destructor unlinks nothing, so this has to run before the granary is deleted; otherwise
// houses and producers would keep pointers to it.
void entGranary::RemoveFromWorld() {
  entBuilding::RemoveFromWorld();
  ClearAllLinks();
}

void entGranary::OnConstructionEnd(bool finished) {
  entBuilding::OnConstructionEnd(finished);
  // Only a finished construction gets linked to its surroundings; an abandoned one is left without
  // links.
  if (entBuilder* builder = entBuilder::GetInstance(); builder && finished) builder->LinkNewGranary(this);
}

// ---- actions -----------------------------------------------------------------------------

bool entGranary::OthersCanTakeFood() const {
  const entManager::EntityList* list = GranaryList();
  // The list includes this granary, so fewer than two entries means there is no other to receive
  // the food.
  if (!list || list->size() < 2 || m_stock == 0.f) return false;
  return std::any_of(list->begin(), list->end(),
                     [this](const entBase* e) { return e != this && entIsOperational(*e); });
}

bool entGranary::CanDoAction(u32 action) {
  if (entBuilding::CanDoAction(action)) return true;
  return IsAvailable() && action == kActionEmptyGranary && OthersCanTakeFood();
}

bool entGranary::IsActionEnabled(u32 action) {
  if (entBuilding::IsActionEnabled(action)) return true;
  return IsAvailable() && action == kActionEmptyGranary && OthersCanTakeFood();
}

bool entGranary::DoAction(u32 action) {
  if (!IsAvailable()) return false;
  // The food is moved out before the base class carries out the destroy or close, and only if that
  // action is currently enabled.
  if ((action == entACTION_DESTROY || action == entACTION_CLOSE_BUILDING) && IsActionEnabled(action))
    EmptyIntoOtherGranaries();
  if (entBuilding::DoAction(action)) return true;
  const entManager::EntityList* list = GranaryList();
  if (action == kActionEmptyGranary && list && list->size() > 1 && m_stock != 0.f) {
    EmptyIntoOtherGranaries();
    return true;
  }
  return false;
}

// ---- debug text --------------------------------------------------------------------------

void entGranary::AppendDebugText(std::vector<krStringBasic<char>>& lines) {
  entBuilding::AppendDebugText(lines);
  char text[160];
  std::snprintf(text, sizeof(text), "Stock:%.0f  St-Ok:%d St_Dist:%d Market_C:%d", static_cast<f64>(m_stock),
                static_cast<i32>(m_suppliedHouses.size()), static_cast<i32>(m_distributionHouses.size()),
                static_cast<i32>(m_marketLinks.size()));
  lines.emplace_back(text);
  std::snprintf(text, sizeof(text), "Food Prod-Ok:%d Food Prod-At:%d", static_cast<i32>(m_producers.size()),
                static_cast<i32>(m_granaryLinks.size()));
  lines.emplace_back(text);
  std::snprintf(text, sizeof(text), "Distribute :%f", static_cast<f64>(m_distributionRatio));
  lines.emplace_back(text);
  // Besides filling the lines, this call draws the curves on the screen.
  DrawForecast();
}

std::vector<entGranary::ForecastLine> entGranary::ForecastLines(const kmPnt2<float>& anchor) const {
  std::vector<ForecastLine> out;
  const f32 capacity = GetSurface();
  // The capacity is a divisor below; written this way, the test also turns away a NaN.
  if (!(capacity > 0.f)) return out;
  // Screen y grows downwards, so larger values are subtracted. A full granary lies 100 units above
  // the zero line: with capacity 400, a value of 100 is drawn 25 units above it.
  const auto below = [&](f32 value) { return anchor.y + kForecastHalfHeight - value * 100.f / capacity; };
  const auto strip = [&](const f32* values, u32 colour) {
    ForecastLine line;
    line.colour = colour;
    for (u32 i = 0; i < kMonths; ++i)
      line.points.emplace_back(anchor.x + kForecastStep * static_cast<f32>(i + 1), below(values[i]));
    out.push_back(std::move(line));
  };
  const auto reference = [&](f32 value) {
    const f32 y = below(value);
    out.push_back(
        {{kmPnt2<float>(anchor.x, y), kmPnt2<float>(anchor.x + kForecastReferenceLength, y)}, kReferenceColour});
  };
  if (!m_producers.empty()) {
    strip(m_production, kProductionColour);
    reference(0.f);
    reference(capacity);
  }
  strip(m_capped, kCappedColour);
  strip(m_floored, kFlooredColour);
  strip(m_consumption, kConsumptionColour);
  return out;
}

void entGranary::DrawForecast() const {
  kgEngineDx* engine = fwkFrameWnd::GetEngine();
  kgDraw2D* draw = engine ? engine->GetDraw2D() : nullptr;
  sgGraphic* node = GetSceneNode();
  if (!draw || !node) return;
  kmPnt3<float> at;
  node->GetWorldPosition(&at);
  const f32 point[4] = {at.x, at.y, at.z, 1.f};
  plfProjectedPoint p;
  ProjectWorldToScreen(p, engine->GetProjectionMatrix(), engine->GetViewMatrix(), point);
  // A point with w at or below zero is not in front of the camera and has no usable screen
  // position.
  if (!(p.w > 0.f)) return;
  for (const ForecastLine& line : ForecastLines(kmPnt2<float>(p.x, p.y)))
    draw->DrawLineStrip(line.points, kForecastDepth, line.colour);
}

// ---- the record --------------------------------------------------------------------------

bool entGranary::Serialize(krStreamIO* stream) {
  if (!entBuilding::Serialize(stream)) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (loading && version > kVersion) {
    // The record has no length: what follows cannot be skipped.
    KR_LOG(krLOG_FAILED, "Version Inconnue");
    return false;
  }
  // Read into a copy that the granary takes only when the record is whole.
  struct Fields {
    f32 history[kMonths];
    f32 ratio, reserved1, minProjected, maxProjected, reserved23[2], stock;
    u8 excluded, reserved4[4];
    f32 reserved5;
    f32 rows[kMonths][kGranaryForecastColumns];
  } f{};
  // The copy starts from the current members, which serves saving directly; when an older record
  // is loaded, fields it lacks keep their present values.
  std::copy(m_history, m_history + kMonths, f.history);
  f.ratio = m_distributionRatio, f.reserved1 = m_reserved1, f.minProjected = m_minProjected;
  f.maxProjected = m_maxProjected, f.reserved23[0] = m_reserved23[0], f.reserved23[1] = m_reserved23[1];
  f.stock = m_stock, f.excluded = m_bLinkExcluded, f.reserved5 = m_reserved5;
  std::copy(m_reserved4, m_reserved4 + 4, f.reserved4);
  for (u32 i = 0; i < kMonths; ++i) {
    // Rows are stored month by month, not curve by curve. The column order is part of the format
    // and must match the unpacking further down.
    const f32 row[kGranaryForecastColumns] = {m_production[i], m_consumption[i], m_capped[i], m_floored[i],
                                              m_cumulative[i]};
    std::copy(row, row + kGranaryForecastColumns, f.rows[i]);
  }
  bool ok = true;
  if (version >= kGranaryHistoryVersion) ok = krStreamMove(stream, f.history, sizeof(f.history));
  if (ok && version >= kGranaryForecastVersion)
    ok = krStreamMove(stream, &f.ratio, 4) && krStreamMove(stream, &f.reserved1, 4) &&
         krStreamMove(stream, &f.minProjected, 4) && krStreamMove(stream, &f.maxProjected, 4) &&
         krStreamMove(stream, f.reserved23, 8) && krStreamMove(stream, &f.stock, 4) &&
         krStreamMove(stream, &f.excluded, 1) && krStreamMove(stream, f.reserved4, 4) &&
         krStreamMove(stream, &f.reserved5, 4) && krStreamMove(stream, f.rows, sizeof(f.rows));
  if (ok && version == 0) ok = krStreamMove(stream, &f.ratio, 4) && krStreamMove(stream, &f.reserved1, 4);
  std::vector<u32> supplied, producers, distribution;
  // The three key lists follow in a fixed order: supplied houses, producers, distribution houses.
  // Market links and granary links are not written here.
  ok = ok && MoveKeys(stream, loading, supplied, KeysOf(m_suppliedHouses)) &&
       MoveKeys(stream, loading, producers, KeysOf(m_producers)) &&
       MoveKeys(stream, loading, distribution, KeysOf(m_distributionHouses));
  if (!ok) {
    if (loading) KR_LOG(krLOG_FAILED, "entGranary: the record is truncated: refused");
    return false;
  }
  if (!loading) return true;
  std::copy(f.history, f.history + kMonths, m_history);
  m_distributionRatio = f.ratio, m_reserved1 = f.reserved1, m_minProjected = f.minProjected;
  m_maxProjected = f.maxProjected, m_reserved23[0] = f.reserved23[0], m_reserved23[1] = f.reserved23[1];
  m_stock = f.stock, m_bLinkExcluded = f.excluded, m_reserved5 = f.reserved5;
  std::copy(f.reserved4, f.reserved4 + 4, m_reserved4);
  for (u32 i = 0; i < kMonths; ++i) {
    m_production[i] = f.rows[i][0], m_consumption[i] = f.rows[i][1], m_capped[i] = f.rows[i][2];
    m_floored[i] = f.rows[i][3], m_cumulative[i] = f.rows[i][4];
  }
  m_suppliedHouses.clear();
  m_producers.clear();
  m_distributionHouses.clear();
  // The keys wait here until Link, since the entities they name may not have been loaded yet.
  m_savedSupplied = std::move(supplied);
  m_savedProducers = std::move(producers);
  m_savedDistribution = std::move(distribution);
  return true;
}

// Must follow a load, once the entities can be found by key. It fills this granary's lists without
// setting the granary on the houses or producers, and a dropped link does not change the result,
// which comes from the base class alone.
bool entGranary::Link() {
  const bool ok = entBuilding::Link();
  Relink(m_savedSupplied, m_suppliedHouses, entCLASS_STANDING, "supplied house");
  Relink(m_savedDistribution, m_distributionHouses, entCLASS_STANDING, "distribution house");
  Relink(m_savedProducers, m_producers, entCLASS_BASE, "producer");
  // The keys are used once; a second call without a new load would find them empty and clear the
  // lists.
  m_savedSupplied.clear();
  m_savedDistribution.clear();
  m_savedProducers.clear();
  return ok;
}
