/*
 * Reads, writes, edits and caches the values a building adds to proUnitPrototype, whose own step
 * runs first in ReadIni, WriteIni and Serialize. The simulation parameters live in one owned
 * object: ReadIni creates the extended type for a receptor, while Serialize stores a kind byte so
 * that a cache read can recreate the common or the extended type. Carpets are collected in the
 * order of the evolution table and later searched backwards by state. The parameter set is bound
 * straight to the fields, with callbacks that flag the city's maps.
 */
#include "PrototypeController/proBuildingPrototype.h"

#include <cstdio>

#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "PrototypeController/proCacheIO.h"
#include "PrototypeController/proCityHooks.h"
#include "PrototypeController/proEvolutionTable.h"
#include "PrototypeController/simEntitySimParamsEx.h"
#include "PrototypeController/simTransmitter.h"
#include "SectorController/secCarpetModule.h"
#include "window/kwParamSet.h"

namespace {

// The posing type is an index into both arrays, so their order and kPosingTypeCount must change
// together.
constexpr const char* kPosingTypeWords[] = {"middle", "mincorner", "sea", "flatten"};
constexpr const char* kPosingTypeItems[] = {"E_TYPE_GROUND_MIDLE", "E_TYPE_GROUND_MIN_CORNER", "E_TYPE_SEA",
                                            "E_TYPE_FLATTEN"};
constexpr i32 kPosingTypeCount = 4;
// What follows the spare lists in the cache record.
constexpr u8 kNoSimParams = 0;
constexpr u8 kCommonParams = 1;
constexpr u8 kReceptorParams = 2;
// A count beyond this is a broken file: the smokes are read up to it.
constexpr i32 kMaxSmokes = 256;

}  // namespace

// The puppet name stays "None" until a file both enables the puppet and gives a name that isn't
// empty.
proBuildingPrototype::proBuildingPrototype() : m_puppetName("None") {
  m_classID = 0;
  m_bCastShadow = 1;
  m_bRandomOrientation = 0;
  m_posingType = proPOSING_MIDDLE;
}

proBuildingPrototype::~proBuildingPrototype() {
  if (m_pReceptor) KR_DELETE(m_pReceptor);
}

bool proBuildingPrototype::ReadIni(krINI& ini) {
  proUnitPrototype::ReadIni(ini);
  m_bHasPuppet = ini.GetBool("PUPPETS", "HasPuppet", false) ? 1 : 0;
  if (m_bHasPuppet && ini.GetString("PUPPETS", "Name", "") && !ini.GetCurrentValue().IsEmpty())
    m_puppetName = ini.GetCurrentValue();
  // A re-read lists the smokes anew.
  m_smokes.clear();
  i32 smokes = ini.GetInt("GRAPHIC", "NbRandomSmoke", 0);
  // Only the upper bound needs a clamp: a negative count simply never enters the loop below.
  if (smokes > kMaxSmokes) {
    KR_LOG(krLOG_WARNING_FILE, "%s : [GRAPHIC] NbRandomSmoke %d is more than %d smokes", ini.GetFileName().GetText(),
           smokes, kMaxSmokes);
    smokes = kMaxSmokes;
  }
  char key[64];
  // Keys run from Smoke_1 up to the count, and an empty or absent one is skipped without ending
  // the list. With a count of 3 and no Smoke_2, two smokes are kept.
  for (i32 i = 1; i <= smokes; ++i) {
    std::snprintf(key, sizeof(key), "Smoke_%d", i);
    if (ini.GetString("GRAPHIC", key, "") && !ini.GetCurrentValue().IsEmpty())
      m_smokes.push_back(ini.GetCurrentValue());
  }
  m_randomSmoke = ini.GetInt("GRAPHIC", "RandomSmoke", 100);
  m_carpetExtraWidth = ini.GetFloat("GRAPHIC", "CarpetExtraWidth", 0.f);
  m_stateCarpets.clear();
  // One optional key is tried per evolution state, so the list takes the table's order, which
  // GetCarpetForState depends on.
  for (const proEvolutionEntry& entry : proGetEvolutionTable().GetEntries()) {
    std::snprintf(key, sizeof(key), "Carpet_%s", entry.m_name.GetText());
    if (!ini.GetString("GRAPHIC", key, "") || ini.GetCurrentValue().IsEmpty()) continue;
    m_stateCarpets.push_back(
        {entry.m_index, static_cast<i32>(secCarpetModule::GetCarpetTypeFromName(ini.GetCurrentValue()))});
  }
  m_bHasMovingPart = ini.GetBool("GRAPHIC", "HasMovingPart", false) ? 1 : 0;
  m_bHasParticle = ini.GetBool("GRAPHIC", "HasParticle", false) ? 1 : 0;
  // The old parameters go first, so a prototype read again with another type doesn't keep its
  // former receptor values.
  if (m_pReceptor) KR_DELETE(m_pReceptor);
  m_pReceptor = nullptr;
  if (ini.CheckTypedKey("SIM", "Type") && ini.GetCurrentValue().EqualsNoCase("receptor"))
    m_pReceptor = KR_NEW(krMEMCAT_DEFAULT, simEntitySimParamsEx);
  // The result is the receptor's own read; for any other type it is false, although the values
  // above have been stored.
  return m_pReceptor ? m_pReceptor->ReadIni(ini) : false;
}

void proBuildingPrototype::WriteIni(krIniEditable& ini) {
  proUnitPrototype::WriteIni(ini);
  // An index outside the word table writes no key, which also keeps the array access in range.
  if (m_posingType >= 0 && m_posingType < kPosingTypeCount)
    ini.SetText("POSING", "PosingType", kPosingTypeWords[m_posingType]);
  ini.SetInt("GRAPHIC", "RandomSmoke", m_randomSmoke);
  ini.SetFloat("GRAPHIC", "CarpetExtraWidth", m_carpetExtraWidth);
  ini.SetBool("GRAPHIC", "HasMovingPart", m_bHasMovingPart != 0);
  ini.SetBool("GRAPHIC", "HasParticle", m_bHasParticle != 0);
  if (m_pReceptor) m_pReceptor->WriteIni(ini);
}

// The set receives pointers to the fields themselves, so this prototype must outlive its use of
// them. The name has no callback, so editing it flags no maps.
void proBuildingPrototype::FillParamSet(kwParamSet& set) {
  set.AddString("Name", &m_name, nullptr, this);
  if (m_pTransmitter) m_pTransmitter->FillParamSet(set, OnTransmitterParamChanged, this);
  set.AddBool("_RandomOrientation", &m_bRandomOrientation, OnTransmitterParamChanged, this);
  set.AddBool("_CastShadow", &m_bCastShadow, OnTransmitterParamChanged, this);
  set.AddBool("_ReceiveShadow", &m_bReceiveShadow, OnTransmitterParamChanged, this);
  // The posing type goes through a setter and a getter, since the list works with item numbers; an
  // item out of range leaves the field unchanged.
  set.AddEnum(
      "_PosingType", kPosingTypeItems, kPosingTypeCount,
      [](i32 item, void* owner) {
        if (item >= 0 && item < kPosingTypeCount) static_cast<proBuildingPrototype*>(owner)->m_posingType = item;
      },
      [](void* owner) { return static_cast<proBuildingPrototype*>(owner)->m_posingType; }, this);
  set.AddBool("_AuthorizedRecalcZ", &m_bAuthorizeRecalcZ, OnTransmitterParamChanged, this);
  set.AddBool("_RoadToDoor", &m_bRoadToDoor, OnTransmitterParamChanged, this);
  set.AddFloat("_ConstructionCost", &m_constructionCost, OnTransmitterParamChanged, this);
  set.AddFloat("_DesctructionCost", &m_destructionCost, OnTransmitterParamChanged, this);
  set.AddFloat("_ConstructionDuration", &m_constructionDuration, OnTransmitterParamChanged, this);
  set.AddFloat("_DesctructionDuration", &m_destructionDuration, OnTransmitterParamChanged, this);
}

void proBuildingPrototype::OnTransmitterParamChanged(void*) {
  const proCityHooks& city = proCityHooks::Get();
  city.FlagMaps(0, 11);
  city.FlagMaps(13, 14);
}

bool proBuildingPrototype::Serialize(krStreamIO& stream) {
  if (!proUnitPrototype::Serialize(stream)) return false;
  proCacheIO io(stream);
  io.Version();
  // Nothing fills the two spare lists: they are written empty, and a record
  // that holds entries is refused.
  u32 spares[2] = {static_cast<u32>(m_spareEntries[0].size()), static_cast<u32>(m_spareEntries[1].size())};
  // The test runs in both directions, so a list with entries fails the write as well as the read.
  if (!io.U32(spares[0]) || !io.U32(spares[1]) || spares[0] || spares[1]) return io.Fail();
  // The simulation parameters: 1 with the common record; 2 when the
  // receptor's own values follow it, so that a receptor read from the cache
  // keeps its surface, capacity and own security impact.
  simEntitySimParamsEx* receptor = GetReceptorValues();
  // The extended type is tested by dynamic cast: no object gives 0, a common one 1 and an extended
  // one 2. On a read this value is replaced by the stored byte.
  u8 kind = !m_pReceptor ? kNoSimParams : receptor ? kReceptorParams : kCommonParams;
  if (!io.Byte(kind)) return false;
  if (io.IsReading()) {
    // The kind is checked before the current parameters are deleted, so an unknown one leaves them
    // in place.
    if (kind > kReceptorParams) return io.Fail();
    if (m_pReceptor) KR_DELETE(m_pReceptor);
    m_pReceptor = nullptr;
    // The pointer taken before the read referred to the object just deleted; it is set again only
    // for kind 2.
    receptor = nullptr;
    if (kind == kReceptorParams) m_pReceptor = receptor = KR_NEW(krMEMCAT_DEFAULT, simEntitySimParamsEx);
    if (kind == kCommonParams) m_pReceptor = KR_NEW(krMEMCAT_DEFAULT, simEntitySimParams);
  }
  // The common part precedes the receptor's part in the record, and this order must be the same
  // for writing and reading.
  if (m_pReceptor && !m_pReceptor->Serialize(stream)) return io.Fail();
  if (receptor && !receptor->SerializeReceptor(stream)) return io.Fail();
  // Each pair is two 4-byte numbers, hence the 8.
  io.List(m_stateCarpets, 8,
          [&io](proStateCarpet& carpet) { return io.I32(carpet.m_state) && io.I32(carpet.m_carpet); });
  io.Str(m_puppetName);
  io.Flag(m_bHasPuppet);
  io.Strings(m_smokes);
  io.I32(m_randomSmoke);
  io.F32(m_carpetExtraWidth);
  io.Flag(m_bHasMovingPart);
  io.Flag(m_bHasParticle);
  return io.Ok();
}

// A null pointer or a plain common object both give null, so callers must test the result.
const simEntitySimParamsEx* proBuildingPrototype::GetReceptorValues() const {
  return dynamic_cast<const simEntitySimParamsEx*>(m_pReceptor);
}

simEntitySimParamsEx* proBuildingPrototype::GetReceptorValues() {
  return dynamic_cast<simEntitySimParamsEx*>(m_pReceptor);
}

// The last listed carpet whose state isn't above the asked one wins. With carpets for states 2 and
// 4 in that order, state 3 gets the carpet of 2, state 5 that of 4, and state 1 gets -1.
i32 proBuildingPrototype::GetCarpetForState(i32 state) const {
  for (auto it = m_stateCarpets.rbegin(); it != m_stateCarpets.rend(); ++it)
    if (it->m_state <= state) return it->m_carpet;
  return -1;
}
