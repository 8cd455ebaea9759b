#include "PrototypeController/proActionFight.h"

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "PrototypeController/proActionWatcherList.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proTaskChief.h"

void proActionFight::ReleaseReferences() {
  if (m_pEnemy) m_pEnemy->RemoveWatcher(this);
}

i32 proActionFight::Execute(f32 seconds) {
  if (!m_pEnemy) return proSTEP_REMOVE;
  m_timer += seconds;
  if (m_timer > kStrikePeriod) {
    const u32 strikes = m_pChief ? m_pChief->GetAttackFactor() : 0;
    // Struck members are still counted: the fight ends with the strike that
    // takes exactly the enemy's last members.
    const std::size_t enemies = m_pEnemy->GetMembers().size();
    m_pEnemy->KillMembers(strikes);
    m_timer = 0.f;
    if (enemies == strikes) return proSTEP_REMOVE;
  }
  if (m_pChief) m_pChief->SetMembersAnimation(proPUPPET_ANIM_ATTACK);
  return proSTEP_CONTINUE;
}

bool proActionFight::ReleaseReference(proActionWatcherList* list) {
  if (!list || !m_pEnemy || list->GetOwnerChief() != m_pEnemy) return false;
  m_pEnemy = nullptr;
  return true;
}

void proActionFight::SetEnemy(proTaskChief* enemy) {
  m_pEnemy = enemy;
  if (enemy) enemy->AddWatcher(this);
}

bool proActionFight::Serialize(krStreamIO* s) {
  if (!proActionBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (loading && version != kVersion) {
    KR_LOG(krLOG_FAILED, "proActionFight: record of version %u refused", version);
    return false;
  }
  return krStreamMove(s, &m_timer, 4) && krStreamMove(s, &m_flag, 1) && proMovePointer(s, m_pChief, &m_savedChief) &&
         proMovePointer(s, m_pEnemy, &m_savedEnemy);
}

bool proActionFight::Link() {
  m_pChief = proLinkTroopChief(m_savedChief);
  m_pEnemy = proLinkTroopChief(m_savedEnemy);
  // The enemy's list may name the fight already (its own record).
  if (m_pEnemy) m_pEnemy->AddWatcher(this);
  m_savedChief = m_savedEnemy = 0;
  return true;
}
