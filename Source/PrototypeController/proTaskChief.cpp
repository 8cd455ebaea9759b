#include "PrototypeController/proTaskChief.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"

void proTaskChief::Reinitialise(const std::vector<proPuppetIA*>& units, bool player, bool resetState) {
  m_members.clear();
  for (proPuppetIA* unit : units) {
    AddMember(unit);
    if (resetState && unit) unit->m_taskByte = 0;
  }
  m_unitCount = static_cast<u32>(units.size());
  SetPlayer(player);
}

void proTaskChief::AddMember(proPuppetIA* unit) {
  if (!unit) return;
  unit->m_pChief = this;
  unit->m_kindIndex = static_cast<u32>(std::max(m_puppetKind, 0));
  m_members.push_back(unit);
}

void proTaskChief::RemoveMember(proPuppetIA* unit) {
  const auto found = std::find(m_members.begin(), m_members.end(), unit);
  if (found == m_members.end()) return;
  m_members.erase(found);
  if (unit->m_pChief == this) unit->m_pChief = nullptr;
  if (m_unitCount) --m_unitCount;
}

f32 proTaskChief::GetFormationRadius() const {
  constexpr f32 kRadiusOverHalfSize = 1.1f;
  if (m_members.empty()) return kMinFormationRadius;
  f32 low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const proPuppetIA* unit : m_members)
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], unit->m_position[k]);
      high[k] = std::max(high[k], unit->m_position[k]);
    }
  f32 halfSq = 0.f;
  for (int k = 0; k < 3; ++k) halfSq += (high[k] - low[k]) * (high[k] - low[k]) * 0.25f;
  return std::max(kMinFormationRadius, kRadiusOverHalfSize * std::sqrt(halfSq));
}

void proTaskChief::KillMembers(u32 count) {
  const u32 n = std::min<u32>(count, static_cast<u32>(m_members.size()));
  if (count >= m_members.size()) m_bDone = 1;
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  for (u32 i = 0; i < n; ++i)
    if (puppets && m_members[i]) puppets->RemovePuppet(m_members[i]);
  m_members.erase(m_members.begin(), m_members.begin() + n);
  m_unitCount = m_unitCount > n ? m_unitCount - n : 0;
}

bool proTaskChief::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (s->Serialize(&version, 4, 1) != 1) return false;
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "proTaskChief: record of version %u refused", version);
    return false;
  }
  f32 p[3] = {m_position.x, m_position.y, m_position.z};
  if (s->Serialize(&m_bPlayer, 1, 1) != 1 || s->Serialize(p, 4, 3) != 3 || s->Serialize(&m_speed, 4, 1) != 1 ||
      s->Serialize(&m_puppetKind, 4, 1) != 1 || s->Serialize(&m_spacing, 4, 1) != 1 ||
      s->Serialize(&m_bActive, 1, 1) != 1)
    return false;
  if (loading) m_position = kmPnt3<float>(p[0], p[1], p[2]);
  if (version < kAddressVersion || proSerializeAddress(s, this)) return true;
  KR_LOG(krLOG_FAILED, "proTaskChief: the chief's address is missing");
  return false;
}

const char* proTaskChief::GetGeneralName() const { return m_pGroup ? m_pGroup->GetName().GetText() : nullptr; }

proTaskChief::~proTaskChief() {
  cForgetLinked(this);
  for (proPuppetIA* member : m_members)
    if (member && member->m_pChief == this) member->m_pChief = nullptr;
  // The generals forget a troop whose leader goes: its group and the lists
  // of troops that entered their lands.
  if (proGeneralManager* generals = proGeneralManager::GetInstance()) generals->RemoveTroop(this);
  if (m_pGroup) m_pGroup->RemoveTroop(this);
}
