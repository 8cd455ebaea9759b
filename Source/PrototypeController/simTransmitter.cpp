#include "PrototypeController/simTransmitter.h"

#include <cstdio>
#include <cstring>

#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "PrototypeController/proCacheIO.h"
#include "window/kwParamSet.h"

namespace {

constexpr const char* kSim = "SIM";
constexpr const char* kConditions = "CONDITIONS";

}  // namespace

const simTransmitterValue simTRANSMITTER_VALUES[simTRANSMITTER_VALUE_COUNT] = {
    {"UpkeepCost", simVALUE_REAL},
    {"UpkeepCostByWorker", simVALUE_REAL},
    {"FaithImpact", simVALUE_REAL},
    {"FaithImpactRangeMin", simVALUE_REAL},
    {"FaithImpactRangeMax", simVALUE_REAL},
    {"EmitFaith", simVALUE_FLAG},
    {"TradeImpact", simVALUE_REAL},
    {"TradeImpactRangeMin", simVALUE_REAL},
    {"TradeImpactRangeMax", simVALUE_REAL},
    {"EmitTrade", simVALUE_FLAG},
    {"LeisureImpact", simVALUE_REAL},
    {"LeisureImpactRangeMin", simVALUE_REAL},
    {"LeisureImpactRangeMax", simVALUE_REAL},
    {"EmitLeisure", simVALUE_FLAG},
    {"SafetyImpact", simVALUE_REAL},
    {"SafetyImpactRangeMin", simVALUE_REAL},
    {"SafetyImpactRangeMax", simVALUE_REAL},
    {"EmitSafety", simVALUE_FLAG},
    {"SafetySquadNumber", simVALUE_WHOLE},
    {"RoadBonusImpact", simVALUE_REAL},
    {"RoadBonusImpactRangeMin", simVALUE_REAL},
    {"RoadBonusImpactRangeMax", simVALUE_REAL},
    {"FireRisksImpact", simVALUE_REAL},
    {"FireRisksImpactRangeMin", simVALUE_REAL},
    {"FireRisksImpactRangeMax", simVALUE_REAL},
    {"FireSquadNumber", simVALUE_WHOLE},
    {"SummerFoodImpact", simVALUE_REAL},
    {"AutumnFoodImpact", simVALUE_REAL},
    {"WinterFoodImpact", simVALUE_REAL},
    {"SpringFoodImpact", simVALUE_REAL},
    {"FoodImpactRangeMin", simVALUE_REAL},
    {"FoodImpactRangeMax", simVALUE_REAL},
    {"FoodSupply", simVALUE_REAL},
    {"EmitFood", simVALUE_FLAG},
    {"WaterImpact", simVALUE_REAL},
    {"WaterImpactRangeMin", simVALUE_REAL},
    {"WaterImpactRangeMax", simVALUE_REAL},
    {"EmitWater", simVALUE_FLAG},
    {"Technology", simVALUE_WHOLE},
    {"EnvironmentImpact", simVALUE_REAL},
    {"EnvironmentImpactRangeMin", simVALUE_REAL},
    {"EnvironmentImpactRangeMax", simVALUE_REAL},
    {"EmitEnvironment", simVALUE_FLAG},
    {"HealthImpact", simVALUE_REAL},
    {"HealthImpactRangeMin", simVALUE_REAL},
    {"HealthImpactRangeMax", simVALUE_REAL},
    {"EmitHealth", simVALUE_FLAG},
    {"DefensiveFireImpact", simVALUE_REAL},
    {"DefensiveFireRangeMin", simVALUE_REAL},
    {"DefensiveFireRangeMax", simVALUE_REAL},
    {"DefensiveFireDirection", simVALUE_REAL},
    {"DefensiveFireAngle", simVALUE_REAL},
    {"DefensiveFireHeight", simVALUE_REAL},
    {"EmitDefensiveFire", simVALUE_FLAG},
    {"DefensiveObstacleImpact", simVALUE_REAL},
    {"EmitDefensiveObstacle", simVALUE_FLAG},
};

simTransmitter::simTransmitter() = default;

simTransmitter::~simTransmitter() = default;

void simTransmitter::ReadIni(krINI& ini) {
  for (u32 i = 0; i < simTRANSMITTER_VALUE_COUNT; ++i) {
    const simTransmitterValue& value = simTRANSMITTER_VALUES[i];
    switch (value.m_kind) {
      case simVALUE_REAL:
        m_reals[i] = ini.GetFloat(kSim, value.m_pKey, 0.f);
        break;
      case simVALUE_FLAG:
        m_flags[i] = ini.GetBool(kSim, value.m_pKey, false) ? 1 : 0;
        break;
      case simVALUE_WHOLE:
        m_wholes[i] = ini.GetInt(kSim, value.m_pKey, 0);
        break;
    }
  }
  m_conditionNames.clear();
  m_conditionCounts.clear();
  m_conditionLevels.clear();
  char key[48];
  for (u32 n = 1; n <= simMAX_CONDITIONS; ++n) {
    std::snprintf(key, sizeof(key), "Building%u", n);
    if (!ini.GetString(kConditions, key, "") || ini.GetCurrentValue().IsEmpty()) break;
    m_conditionNames.push_back(ini.GetCurrentValue());
    std::snprintf(key, sizeof(key), "Building%uNb", n);
    m_conditionCounts.push_back(ini.GetInt(kConditions, key, 1));
    std::snprintf(key, sizeof(key), "Building%uLevel", n);
    m_conditionLevels.push_back(ini.GetInt(kConditions, key, 0));
  }
}

void simTransmitter::WriteIni(krIniEditable& ini) const {
  for (u32 i = 0; i < simTRANSMITTER_VALUE_COUNT; ++i) {
    const simTransmitterValue& value = simTRANSMITTER_VALUES[i];
    switch (value.m_kind) {
      case simVALUE_REAL:
        ini.SetFloat(kSim, value.m_pKey, m_reals[i]);
        break;
      case simVALUE_FLAG:
        ini.SetBool(kSim, value.m_pKey, m_flags[i] != 0);
        break;
      case simVALUE_WHOLE:
        ini.SetInt(kSim, value.m_pKey, m_wholes[i]);
        break;
    }
  }
}

bool simTransmitter::Serialize(krStreamIO& stream) {
  proCacheIO io(stream);
  io.Version();
  io.U32(m_kind);
  for (u32 i = 0; i < simTRANSMITTER_VALUE_COUNT; ++i) {
    switch (simTRANSMITTER_VALUES[i].m_kind) {
      case simVALUE_REAL:
        io.F32(m_reals[i]);
        break;
      case simVALUE_FLAG:
        io.Flag(m_flags[i]);
        break;
      case simVALUE_WHOLE:
        io.I32(m_wholes[i]);
        break;
    }
  }
  return io.Strings(m_conditionNames) && io.I32s(m_conditionCounts) && io.I32s(m_conditionLevels);
}

void simTransmitter::GetImpactLists(krVector<u32>&, krVector<u32>&, krVector<u32>&, krVector<krString>&) const {
  // Not built yet: the impacts on the city's maps.
}

void simTransmitter::FillParamSet(kwParamSet& set, void (*changed)(void*), void* owner) {
  for (u32 i = 0; i < simTRANSMITTER_VALUE_COUNT; ++i) {
    const simTransmitterValue& value = simTRANSMITTER_VALUES[i];
    switch (value.m_kind) {
      case simVALUE_REAL:
        set.AddFloat(value.m_pKey, &m_reals[i], changed, owner);
        break;
      case simVALUE_FLAG:
        set.AddBool(value.m_pKey, &m_flags[i], changed, owner);
        break;
      case simVALUE_WHOLE:
        set.AddInt(value.m_pKey, &m_wholes[i], changed, owner);
        break;
    }
  }
}

i32 simTransmitter::IndexOf(const char* key) {
  for (u32 i = 0; i < simTRANSMITTER_VALUE_COUNT; ++i)
    if (std::strcmp(simTRANSMITTER_VALUES[i].m_pKey, key) == 0) return static_cast<i32>(i);
  return -1;
}

f32 simTransmitter::GetReal(const char* key) const {
  const i32 i = IndexOf(key);
  return i < 0 ? 0.f : m_reals[i];
}

i32 simTransmitter::GetWhole(const char* key) const {
  const i32 i = IndexOf(key);
  return i < 0 ? 0 : m_wholes[i];
}

u8 simTransmitter::GetFlag(const char* key) const {
  const i32 i = IndexOf(key);
  return i < 0 ? 0 : m_flags[i];
}
