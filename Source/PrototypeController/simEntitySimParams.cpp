/*
 * Loads, saves and caches a building's simulation settings, for the common record and for the
 * receptor record that extends it. ReadIni and WriteIni match values by key name, whereas
 * Serialize and SerializeReceptor move fields by position and run one sequence for both
 * directions, so a change in their order changes the record. The receptor's ini methods call the
 * common ones first. Its cache values go through a separate call that the owner has to make,
 * because the common Serialize does not reach them.
 */
#include "PrototypeController/simEntitySimParams.h"

#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "PrototypeController/proCacheIO.h"
#include "PrototypeController/simEntitySimParamsEx.h"

namespace {

constexpr const char* kParamsSection = "SIM";
constexpr const char* kInvasionSection = "INVASION";
constexpr const char* kWatchPositionKeys[3] = {"WatchPositionX", "WatchPositionY", "WatchPositionZ"};

// Values outside 0 to 255 wrap instead of being clamped: 300 gives 44, 256 gives 0 and -1 gives
// 255.
u8 ParamsLowByte(i32 value) { return static_cast<u8>(value & 0xFF); }

}  // namespace

// Every field named here is overwritten, so for an absent key the fallback given here counts, not
// the member's initial value: m_waterLevelDegradation1 starts at 50 but becomes 100. m_reserved
// has no key and keeps its value.
bool simEntitySimParams::ReadIni(krINI& ini) {
  m_beginFireRisk = ini.GetFloat(kParamsSection, "BeginFireRisk", 0.f);
  m_catchFireRisk = ini.GetFloat(kParamsSection, "CatchFireRisk", 0.f);
  m_waterLevelPreventingFire = ini.GetFloat(kParamsSection, "WaterLevelPreventingFire", 100.f);
  m_waterLevelDegradation1 = ini.GetFloat(kParamsSection, "WaterLevelDegradation1", 100.f);
  m_waterLevelDegradation2 = ini.GetFloat(kParamsSection, "WaterLevelDegradation2", 200.f);
  m_waterLevelRuin = ini.GetFloat(kParamsSection, "WaterLevelRuine", 300.f);
  m_firePropagRangeMin = ini.GetFloat(kParamsSection, "FirePropagRangeMin", 100.f);
  m_firePropagRangeMax = ini.GetFloat(kParamsSection, "FirePropagRangeMax", 2500.f);
  // Read as an ordinary integer and widened, since the field and its cache entry are 64-bit.
  m_firePropagTime = static_cast<i64>(ini.GetInt(kParamsSection, "FirePropagTime", 1000));
  m_floodResistance = ini.GetFloat(kParamsSection, "FloodResistance", 0.f);
  m_erosionWhenActive = ini.GetFloat(kParamsSection, "ErosionWhenActif", 0.f);
  m_erosionWhenInactive = ini.GetFloat(kParamsSection, "ErosionWhenInactif", 0.f);
  m_explosionRisk = ini.GetFloat(kParamsSection, "ExplosionRisk", 0.f);
  m_explosionRangeMax = ini.GetFloat(kParamsSection, "ExplosionRangeMax", 0.f);
  m_explosionRangeMin = ini.GetFloat(kParamsSection, "ExplosionRangeMin", 0.f);
  // Stored in one byte, so a cost above 255 wraps; WriteIni then writes the wrapped figure back.
  m_moveCost = ParamsLowByte(ini.GetInt(kInvasionSection, "MoveCost", 0));
  m_plunderingValue = ini.GetFloat(kInvasionSection, "PlunderingValue", 0.f);
  m_attackValue = ini.GetFloat(kInvasionSection, "AttackValue", 0.f);
  m_attackRangeMax = ini.GetFloat(kInvasionSection, "AttackRangeMax", 0.f);
  m_attackRangeMin = ini.GetFloat(kInvasionSection, "AttackRangeMin", 0.f);
  m_bWatcher = ini.GetBool(kParamsSection, "Watcher", false) ? 1 : 0;
  m_bWatcherFire = ini.GetBool(kParamsSection, "WatcherFire", false) ? 1 : 0;
  m_watchRangeMax = ini.GetFloat(kParamsSection, "WatchRangeMax", 0.f);
  m_watchRangeMin = ini.GetFloat(kParamsSection, "WatchRangeMin", 0.f);
  // The key array and the position share the index k, so the keys must stay in X, Y, Z order.
  for (u32 k = 0; k < 3; ++k) m_watchPosition[k] = ini.GetFloat(kParamsSection, kWatchPositionKeys[k], 0.f);
  m_watchDirection = ini.GetFloat(kParamsSection, "WatchDirection", 1.57f);
  m_watchAngle = ini.GetFloat(kParamsSection, "WatchAngle", 1.57f);
  return true;
}

// Each key must be spelled exactly as in ReadIni, including "WaterLevelRuine" and
// "ErosionWhenActif"; a spelling changed on one side only would make the next read take the
// fallback.
void simEntitySimParams::WriteIni(krIniEditable& ini) const {
  ini.SetFloat(kParamsSection, "BeginFireRisk", m_beginFireRisk);
  ini.SetFloat(kParamsSection, "CatchFireRisk", m_catchFireRisk);
  ini.SetFloat(kParamsSection, "WaterLevelPreventingFire", m_waterLevelPreventingFire);
  ini.SetFloat(kParamsSection, "WaterLevelDegradation1", m_waterLevelDegradation1);
  ini.SetFloat(kParamsSection, "WaterLevelDegradation2", m_waterLevelDegradation2);
  ini.SetFloat(kParamsSection, "WaterLevelRuine", m_waterLevelRuin);
  ini.SetFloat(kParamsSection, "FirePropagRangeMin", m_firePropagRangeMin);
  ini.SetFloat(kParamsSection, "FirePropagRangeMax", m_firePropagRangeMax);
  // Narrowed to 32 bits for the ini. A time that came from ReadIni fits, as it was read as a
  // 32-bit integer.
  ini.SetInt(kParamsSection, "FirePropagTime", static_cast<i32>(m_firePropagTime));
  ini.SetFloat(kParamsSection, "FloodResistance", m_floodResistance);
  ini.SetFloat(kParamsSection, "ErosionWhenActif", m_erosionWhenActive);
  ini.SetFloat(kParamsSection, "ErosionWhenInactif", m_erosionWhenInactive);
  ini.SetFloat(kParamsSection, "ExplosionRisk", m_explosionRisk);
  ini.SetFloat(kParamsSection, "ExplosionRangeMax", m_explosionRangeMax);
  ini.SetFloat(kParamsSection, "ExplosionRangeMin", m_explosionRangeMin);
  ini.SetInt(kInvasionSection, "MoveCost", m_moveCost);
  ini.SetFloat(kInvasionSection, "PlunderingValue", m_plunderingValue);
  ini.SetFloat(kInvasionSection, "AttackValue", m_attackValue);
  ini.SetFloat(kInvasionSection, "AttackRangeMax", m_attackRangeMax);
  ini.SetFloat(kInvasionSection, "AttackRangeMin", m_attackRangeMin);
  ini.SetBool(kParamsSection, "Watcher", m_bWatcher != 0);
  ini.SetBool(kParamsSection, "WatcherFire", m_bWatcherFire != 0);
  ini.SetFloat(kParamsSection, "WatchRangeMax", m_watchRangeMax);
  ini.SetFloat(kParamsSection, "WatchRangeMin", m_watchRangeMin);
  for (u32 k = 0; k < 3; ++k) ini.SetFloat(kParamsSection, kWatchPositionKeys[k], m_watchPosition[k]);
  ini.SetFloat(kParamsSection, "WatchDirection", m_watchDirection);
  ini.SetFloat(kParamsSection, "WatchAngle", m_watchAngle);
}

// Not virtual, and it covers the common fields only. A field added, removed or moved here shifts
// everything after it, so existing records would no longer line up.
bool simEntitySimParams::Serialize(krStreamIO& stream) {
  proCacheIO io(stream);
  io.Version();
  io.Byte(m_reserved);
  // The lists hold addresses so that the same loop can fill the fields when reading and take their
  // values when writing.
  for (f32* field : {&m_beginFireRisk, &m_catchFireRisk, &m_waterLevelPreventingFire, &m_waterLevelDegradation1,
                     &m_waterLevelDegradation2, &m_waterLevelRuin, &m_firePropagRangeMin, &m_firePropagRangeMax})
    io.F32(*field);
  io.I64(m_firePropagTime);
  for (f32* field : {&m_floodResistance, &m_erosionWhenActive, &m_erosionWhenInactive, &m_explosionRisk,
                     &m_explosionRangeMax, &m_explosionRangeMin})
    io.F32(*field);
  io.Byte(m_moveCost);
  // The maximum range precedes the minimum here and in the watch ranges below, while the fire
  // ranges above go minimum first. The record depends on this, so the pairs cannot be reordered
  // for uniformity.
  for (f32* field : {&m_plunderingValue, &m_attackValue, &m_attackRangeMax, &m_attackRangeMin}) io.F32(*field);
  io.Flag(m_bWatcher);
  io.Flag(m_bWatcherFire);
  for (f32* field : {&m_watchRangeMax, &m_watchRangeMin, &m_watchPosition[0], &m_watchPosition[1], &m_watchPosition[2],
                     &m_watchDirection, &m_watchAngle})
    io.F32(*field);
  // Checked once, at the end: on false, the fields read before the failure may already hold new
  // values.
  return io.Ok();
}

// The qualified call runs the common version directly; an unqualified one would call this override
// again without end.
bool simEntitySimParamsEx::ReadIni(krINI& ini) {
  if (!simEntitySimParams::ReadIni(ini)) return false;
  m_surface = ini.GetFloat(kParamsSection, "Surface", 0.f);
  // Wraps like the move cost: a capacity of 260 is kept as 4.
  m_capacity = ParamsLowByte(ini.GetInt(kParamsSection, "Capacity", 0));
  m_ownSecurityImpact = ini.GetFloat(kParamsSection, "OwnSecurityImpact", 0.f);
  return true;
}

void simEntitySimParamsEx::WriteIni(krIniEditable& ini) const {
  simEntitySimParams::WriteIni(ini);
  ini.SetFloat(kParamsSection, "Surface", m_surface);
  ini.SetInt(kParamsSection, "Capacity", m_capacity);
  ini.SetFloat(kParamsSection, "OwnSecurityImpact", m_ownSecurityImpact);
}

// Writes no version of its own, so nothing in these values marks their presence. The caller must
// know that the record belongs to a receptor and call this at the same point when reading and
// writing.
bool simEntitySimParamsEx::SerializeReceptor(krStreamIO& stream) {
  proCacheIO io(stream);
  io.F32(m_surface);
  io.Byte(m_capacity);
  io.F32(m_ownSecurityImpact);
  return io.Ok();
}
