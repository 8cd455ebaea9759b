/*
 * Turns the sections of an INI file into enemy troop records and finds them again by name. Load
 * looks up the path and hands the parsed file to LoadFrom, which reads the default section first,
 * because ReadType takes many of its fallbacks from m_default, and then files the other sections
 * in the map. FindEnemyType searches the map alone and so does not answer the default type. A
 * reload destroys the earlier records, so a pointer from FindEnemyType must not be kept across it.
 */
#include "PrototypeController/proEnemy.h"

#include <algorithm>
#include <limits>

#include "Core/krINI.h"
#include "FrameworkBase/cVirtualTable.h"
#include "PrototypeController/proPuppetManager.h"

namespace {

// The INI values stored multiplied by this.
constexpr f32 kScale = 100.f;
// The same factor as kScale for whole numbers, so that the boat speed is multiplied in 64-bit
// integers before it is clamped.
constexpr i32 kIntScale = 100;

}  // namespace

proEnemyType* proEnemy::FindEnemyType(const char* name) const {
  if (!name) return nullptr;
  // The keys are upper case: a name in any case finds its type.
  krString key(name);
  key.ToUpper();
  const auto found = m_types.find(key);
  return found == m_types.end() ? nullptr : found->second.get();
}

void proEnemy::Load() {
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(kFileName) : nullptr;
  krINI ini;
  if (!path || !ini.Load(path->GetText(), true)) return;
  LoadFrom(ini);
}

void proEnemy::LoadFrom(krINI& ini) {
  m_types.clear();
  m_default.reset();
  // m_default is still null while this section is read, so the default type itself falls back on a
  // plain proObjective.
  if (ini.HasSection(kDefaultSection)) m_default = ReadType(ini, kDefaultSection);
  for (u32 i = 0; const char* section = ini.GetSectionName(i); ++i) {
    // The default stays out of the map, so it is reached through GetDefaultType only.
    if (krString::StrICmp(section, kDefaultSection) == 0) continue;
    std::unique_ptr<proEnemyType> type = ReadType(ini, section);
    krString key(section);
    key.ToUpper();
    // The first section of a name wins.
    m_types.try_emplace(key, std::move(type));
  }
}

std::unique_ptr<proEnemyType> proEnemy::ReadType(krINI& ini, const char* section) const {
  auto type = std::make_unique<proEnemyType>();
  proObjective& o = type->m_params;
  // A missing default type gives zeros, false and empty texts.
  const proObjective base = m_default ? m_default->m_params : proObjective();
  // GetString goes first because GetCurrentValue answers for the key just looked up. A missing key
  // empties the text, which matters for the name variable below: it serves two keys, and the
  // puppet's name must not pass for an objective.
  const auto text = [&ini, section](const char* key, krString& out) {
    out.Assign(ini.GetString(section, key, nullptr) ? ini.GetCurrentValue().GetText() : "");
  };
  const auto flag = [&ini, section](const char* key, u8 fallback) -> u8 {
    return ini.GetBool(section, key, fallback != 0) ? 1 : 0;
  };
  // base.speed is already scaled, so it is taken as it stands and not passed as GetFloat's
  // fallback. With a default of 1.5, stored as 150, a section without the key gets 150 and not
  // 15000.
  o.speed = ini.HasKey(section, "Speed") ? ini.GetFloat(section, "Speed", 0.f) * kScale : base.speed;
  krString name;
  text("Puppet", name);
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  // The kind is not inherited: without a name or a puppet manager it is 0.
  o.puppetKind = puppets && name.GetLength() ? static_cast<i32>(puppets->GetKindIndex(name.GetText())) : 0;
  text("ObjectifName", o.objectiveName);
  text("Objectif", name);
  o.objectiveType = proGetObjectiveType(name.GetText());
  o.escape = ini.GetFloat(section, "Escape", base.escape);
  o.value = ini.GetFloat(section, "Value", base.value);
  o.shootDelay = ini.GetFloat(section, "DelayShoot", base.shootDelay);
  o.soldierCount = ini.GetInt(section, "HumanResource", base.soldierCount);
  o.damagePerSoldier = ini.GetInt(section, "DegatBySoldier", base.damagePerSoldier);
  o.aggressiveness = ini.GetInt(section, "Aggressiveness", base.aggressiveness);
  // Falls back on this section's own soldier count, not on the default type's maxUnits, so it must
  // follow the HumanResource line. A section with 40 soldiers and no MaxUnit gets 40.
  o.maxUnits = ini.GetInt(section, "MaxUnit", o.soldierCount);
  o.increaseOnce = ini.GetFloat(section, "PercentIncreaseOnce", base.increaseOnce);
  o.increaseMax = ini.GetFloat(section, "PercentIncreaseMax", base.increaseMax);
  o.maxDistance = ini.GetFloat(section, "DistanceMax", base.maxDistance);
  o.hasBowmen = flag("Bowman", base.hasBowmen);
  o.rangeMin = static_cast<f32>(ini.GetInt(section, "RangeMin", static_cast<i32>(base.rangeMin)));
  o.rangeMax = static_cast<f32>(ini.GetInt(section, "RangeMax", static_cast<i32>(base.rangeMax)));
  o.hitPercent = ini.GetFloat(section, "PercentHit", base.hitPercent);
  o.hasRam = flag("Belier", base.hasRam);
  o.hasHorses = flag("Horses", base.hasHorses);
  o.unitSpacing = ini.GetFloat(section, "DecalUnit", base.unitSpacing);
  o.attackRange = ini.GetFloat(section, "RangeAttack", base.attackRange);
  o.attackFactor = ini.GetInt(section, "FactorAttack", base.attackFactor);
  o.bomberHitPoints = ini.GetInt(section, "PDVBomber", base.bomberHitPoints);
  o.civilBomberHitPoints = ini.GetInt(section, "PDVBomberCivil", base.civilBomberHitPoints);
  // A huge boat speed stays within the integer's range.
  o.boatSpeed =
      ini.HasKey(section, "BoatSpeed")
          ? static_cast<i32>(std::clamp<i64>(static_cast<i64>(ini.GetInt(section, "BoatSpeed", 0)) * kIntScale,
                                             std::numeric_limits<i32>::min(), std::numeric_limits<i32>::max()))
          : base.boatSpeed;
  text("Boat", o.boatPrototype);
  text("Artillery", o.artilleryPrototype);
  // The ladder setting is inherited from a capability bit and not from a field, and reaches the
  // record through UpdateCapabilities below.
  const bool ladder = ini.GetBool(section, "CanUseLadder", (base.capabilities & proCAN_USE_LADDER) != 0);
  // The fallback is a constant in stored units, divided here because the result is multiplied
  // again. Neither detection value is inherited from the default type.
  o.detectArtilleryRange =
      ini.GetFloat(section, "DetectArtilleryRange", proObjective::kDefaultDetectRange / kScale) * kScale;
  o.detectArtilleryMove =
      ini.GetFloat(section, "DetectArtilleryMaxMove", proObjective::kDefaultDetectMove / kScale) * kScale;
  o.typeName.Assign(section);
  o.UpdateCapabilities(ladder);
  return type;
}
