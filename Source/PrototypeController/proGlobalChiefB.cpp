/*
 * Runs the shooting of towers and soldier buildings. Process passes each listed defender to
 * Defend, which advances its timer, asks the hooks whether it is ready and where it aims, lets
 * FindTarget search the puppet manager's list and fires through the shoot hook. Defenders are
 * opaque pointers that only the hooks interpret.
 */
#include "PrototypeController/proGlobalChiefB.h"

#include <algorithm>

#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"

proDefenceHooks& proGetDefenceHooks() {
  static proDefenceHooks hooks;
  return hooks;
}

void proGlobalChiefB::Add(std::vector<void*>& list, void* defender) {
  // A defender listed twice would have its timer advanced twice a frame.
  if (defender && std::find(list.begin(), list.end(), defender) == list.end()) list.push_back(defender);
}

void proGlobalChiefB::Remove(std::vector<void*>& list, void* defender) {
  list.erase(std::remove(list.begin(), list.end(), defender), list.end());
}

void proGlobalChiefB::Clear() {
  m_towers.clear();
  m_shooters.clear();
  m_shots = 0;
}

bool proGlobalChiefB::IsEnemy(const proPuppetIA& puppet, bool playerSide) {
  if (puppet.IsOutOfPlay()) return false;
  const auto* chief = static_cast<const proTaskChief*>(puppet.m_pChief);
  // A puppet without a chief, or whose chief is inactive, is nobody's enemy.
  return chief && chief->IsActive() && chief->IsPlayer() != playerSide;
}

proPuppetIA* proGlobalChiefB::FindTarget(const proDefenceAim& aim, const std::vector<proPuppetIA*>& puppets) {
  proPuppetIA* nearest = nullptr;
  f32 best = aim.m_rangeMax * aim.m_rangeMax;
  const f32 inner = aim.m_rangeMin * aim.m_rangeMin;
  for (proPuppetIA* puppet : puppets) {
    if (!puppet || !IsEnemy(*puppet, aim.m_bPlayerSide)) continue;
    const f32 dx = puppet->m_position[0] - aim.m_at.x, dy = puppet->m_position[1] - aim.m_at.y;
    const f32 d2 = dx * dx + dy * dy;
    // Squares are compared and both limits count as in range: with ranges 200 and 1000, values
    // from 40000 to 1000000 pass. At equal distance the later puppet wins.
    if (d2 < inner || d2 > best) continue;
    best = d2;
    nearest = puppet;
  }
  return nearest;
}

bool proGlobalChiefB::Defend(void* defender, f32 seconds, bool mayShoot) {
  const proDefenceHooks& hooks = proGetDefenceHooks();
  // Runs before the fire check, so a defender holding its fire still reloads.
  if (hooks.m_pAdvanceTimer) hooks.m_pAdvanceTimer(defender, seconds);
  if (!mayShoot || !hooks.m_pIsReady || !hooks.m_pAim || !hooks.m_pShoot || !hooks.m_pIsReady(defender)) return false;
  proDefenceAim aim;
  if (!hooks.m_pAim(defender, &aim)) return false;
  const proPuppetManager* manager = proPuppetManager::GetInstance();
  if (!manager) return false;
  proPuppetIA* target = FindTarget(aim, manager->GetAll());
  if (!target || !hooks.m_pShoot(defender, target)) return false;
  ++m_shots;
  return true;
}

void proGlobalChiefB::Process(f32 seconds) {
  for (void* tower : m_towers) Defend(tower, seconds);
  for (void* shooter : m_shooters) Defend(shooter, seconds);
}
