/*
 * Joins houses to granaries: a market lists the houses it serves and owns the link objects to its
 * granaries. BalanceShares totals the houses' food need and spreads it over the links. A link is
 * filed at both ends, so it has to leave its granary before it is deleted. Loading takes two
 * stages: Serialize reads house keys and link records, then Link turns them into pointers and
 * files the links with the granaries.
 */
#include "EntityController/entMarket.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entGranary.h"
#include "EntityController/entMarketLink.h"
#include "EntityController/entStanding.h"
#include "FrameworkBase/cLinkTable.h"
#include "Win32/plCrt.h"

namespace {

constexpr u32 kMarketDemandVersion = 1;

}  // namespace

// Frees the links without telling the granaries; ReleaseAll, which RemoveFromWorld runs, detaches
// both ends.
entMarket::~entMarket() { DeleteLinks(); }

void entMarket::DeleteLinks() {
  for (entMarketLink* link : m_links) KR_DELETE(link);
  m_links.clear();
}

// The new link is filed nowhere yet; the market owns it once it goes through AddGranaryLink.
entMarketLink* entMarket::MakeLink(entGranary* granary) {
  return KR_NEW(krMEMCAT_DEFAULT, entMarketLink, granary, this);
}

void entMarket::AddGranaryLink(entMarketLink* link, bool notify) {
  if (!link) return;
  m_links.push_back(link);
  if (notify && link->m_pGranary) link->m_pGranary->AddMarketLink(link, false);
}

// The link is deleted even when notify is false, so the caller must not use the pointer
// afterwards.
void entMarket::RemoveGranaryLink(entMarketLink* link, bool notify) {
  if (!link) return;
  m_links.remove(link);
  if (notify && link->m_pGranary) link->m_pGranary->RemoveMarketLink(link, false);
  KR_DELETE(link);
}

bool entMarket::HasGranary(const entGranary* granary) const {
  for (const entMarketLink* link : m_links)
    if (link->m_pGranary == granary) return true;
  return false;
}

void entMarket::AddHouse(entStanding* house) {
  if (!house) return;
  house->SetMarket(this);
  m_houses.push_back(house);
}

void entMarket::RemoveHouse(entStanding* house) {
  // A house that has meanwhile moved to another market keeps that one.
  if (house && house->GetMarket() == this) house->SetMarket(nullptr);
  m_houses.remove(house);
}

void entMarket::ReleaseAll() {
  for (entStanding* house : m_houses)
    if (house->GetMarket() == this) house->SetMarket(nullptr);
  m_houses.clear();
  // RemoveGranaryLink would take entries out of m_links during this walk, so the granaries are
  // told first and the links deleted together afterwards.
  for (entMarketLink* link : m_links)
    if (link->m_pGranary) link->m_pGranary->RemoveMarketLink(link, false);
  DeleteLinks();
}

void entMarket::RemoveFromWorld() {
  entBuilding::RemoveFromWorld();
  ReleaseAll();
}

void entMarket::OnConstructionEnd(bool finished) {
  entBuilding::OnConstructionEnd(finished);
  // Only a finished construction is linked, not one that ended otherwise.
  if (entBuilder* builder = entBuilder::GetInstance(); builder && finished) builder->LinkNewMarket(this);
}

void entMarket::BalanceShares() {
  m_demand = 0.f;
  m_reserved1 = 0.f;
  for (entStanding* house : m_houses)
    if (entIsServedForFood(*house)) m_demand += static_cast<f32>(house->GetFoodNeed());
  // The demand is up to date even without links; leaving here also keeps the modulo below from
  // dividing by zero.
  if (m_links.empty()) return;
  f32 sum = 0.f;
  for (const entMarketLink* link : m_links) sum += link->m_share;
  // A random starting link keeps the odd units from always landing on the same one.
  auto current = std::next(m_links.begin(), static_cast<long>(static_cast<u32>(plCrt::Rand()) % m_links.size()));
  // The difference is rounded to the nearest whole unit and dealt out one by one. With demand 10
  // and shares 3 and 4, floor(3.5) gives 3 steps; starting at the second link, the shares become 4
  // and 6. With demand 5, floor(-1.5) gives two steps of -1.
  const i64 n = static_cast<i64>(std::floor(m_demand - sum + 0.5f));
  const f32 step = n < 0 ? -1.f : 1.f;
  for (i64 i = 0; i < (n < 0 ? -n : n); ++i) {
    (*current)->m_share += step;
    if (++current == m_links.end()) current = m_links.begin();
  }
}

void entMarket::AppendDebugText(std::vector<krStringBasic<char>>& lines) {
  entBuilding::AppendDebugText(lines);
  char text[64];
  std::snprintf(text, sizeof(text), "Link-Gra:%d Standing:%d", static_cast<i32>(m_links.size()),
                static_cast<i32>(m_houses.size()));
  lines.emplace_back(text);
}

bool entMarket::Serialize(krStreamIO* stream) {
  if (!entBuilding::Serialize(stream)) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (loading && version > kVersion) {
    // The record has no length: what follows cannot be skipped.
    KR_LOG(krLOG_FAILED, "Version Inconnue");
    return false;
  }
  // Values are read into locals, so a record refused further down leaves these members untouched.
  f32 demand = m_demand, reserved1 = m_reserved1, reserved2 = m_reserved2;
  u8 excluded = m_bLinkExcluded;
  // Records older than this version lack the three values, and the current ones are kept.
  if (version >= kMarketDemandVersion &&
      !(krStreamMove(stream, &demand, 4) && krStreamMove(stream, &reserved1, 4) && krStreamMove(stream, &reserved2, 4)))
    return false;
  if (!krStreamMove(stream, &excluded, 1)) return false;
  if (!loading) {
    u32 count = static_cast<u32>(m_houses.size());
    if (!krStreamMove(stream, &count, 4)) return false;
    for (entStanding* house : m_houses) {
      u32 key = cLinkTable::SaveKeyOf(static_cast<entBase*>(house));
      if (!krStreamMove(stream, &key, 4)) return false;
    }
    count = static_cast<u32>(m_links.size());
    if (!krStreamMove(stream, &count, 4)) return false;
    for (entMarketLink* link : m_links)
      if (!link->Serialize(stream)) return false;
    return true;
  }
  u32 count = 0;
  if (!krStreamMove(stream, &count, 4)) return false;
  // Checked before the vector is sized, so a damaged count cannot demand a huge allocation.
  if (!krStreamFits(stream, count, 4)) {
    KR_LOG(krLOG_FAILED, "entMarket: %u houses do not fit in the record", count);
    return false;
  }
  std::vector<u32> houses(count, 0);
  if (count && stream->Serialize(houses.data(), 4, count) != count) return false;
  u32 links = 0;
  if (!krStreamMove(stream, &links, 4)) return false;
  // A link record needs its version at least; a whole one needs 16 bytes.
  if (!krStreamFits(stream, links, 4)) {
    KR_LOG(krLOG_FAILED, "entMarket: %u granary links do not fit in the record", links);
    return false;
  }
  std::vector<entMarketLink*> read;
  bool ok = true;
  for (u32 i = 0; ok && i < links; ++i) {
    entMarketLink* link = KR_NEW(krMEMCAT_DEFAULT, entMarketLink);
    // Stored before it is read, so that a link that fails halfway is freed with the others.
    read.push_back(link);
    ok = link->Serialize(stream);
  }
  if (!ok) {
    KR_LOG(krLOG_FAILED, "entMarket: the record is truncated: refused");
    for (entMarketLink* link : read) KR_DELETE(link);
    return false;
  }
  // The old links leave their granaries and go, so that no granary keeps a
  // record that the market no longer owns.
  ReleaseAll();
  m_demand = demand, m_reserved1 = reserved1, m_reserved2 = reserved2, m_bLinkExcluded = excluded;
  // The keys wait here for Link; until then m_houses stays empty.
  m_savedHouses = std::move(houses);
  m_links.assign(read.begin(), read.end());
  return true;
}

bool entMarket::Link() {
  const bool ok = entBuilding::Link();
  m_houses.clear();
  for (u32 key : m_savedHouses) {
    // Asking for the standing class is what makes the cast below valid.
    entBase* found = entFindLinked(key, entCLASS_STANDING);
    if (!found) {
      KR_LOG(krLOG_FAILED, "entMarket: house %u is not in the situation: link dropped", key);
      continue;
    }
    m_houses.push_back(static_cast<entStanding*>(found));
  }
  m_savedHouses.clear();
  // Walks a copy, because refused links are taken out of m_links on the way.
  const krList<entMarketLink*> links = m_links;
  for (entMarketLink* link : links) {
    link->Relink();
    // A link must join an existing granary to this market.
    if (!link->m_pGranary || link->m_pMarket != this) {
      KR_LOG(krLOG_FAILED, "entMarket: a granary link names no granary of the situation: link dropped");
      m_links.remove(link);
      KR_DELETE(link);
      continue;
    }
    // The link is already in m_links, so only the granary's end is filed.
    link->m_pGranary->AddMarketLink(link, false);
  }
  // Dropped houses and links do not fail the load; the result is the base class's alone.
  return ok;
}
