/*
 * Extends the unit prototype with tree defaults, an editing sheet and a trailing word in the cache
 * record. The sheet's entries are given the addresses of the fields themselves, with
 * OnParamChanged as the callback that flags the city's maps.
 */
#include "PrototypeController/proTreePrototype.h"

#include "Core/krStreamIO.h"
#include "PrototypeController/proCityHooks.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/simTransmitter.h"
#include "window/kwParamSet.h"

namespace {

constexpr u32 kTreeNamesVersion = 2;

}  // namespace

proTreePrototype::proTreePrototype() {
  m_classID = proCLASS_TREE;
  // Holds only until an ini is read: ReadPosing falls back to false when the key is missing.
  m_bRandomOrientation = 1;
}

proTreePrototype::~proTreePrototype() = default;

bool proTreePrototype::ReadIni(krINI& ini) {
  proUnitPrototype::ReadIni(ini);
  return true;
}

bool proTreePrototype::SerializeNames(krStreamIO& stream) {
  u32 version = kTreeNamesVersion;
  stream.Serialize(&version, 4, 1);
  return true;
}

void proTreePrototype::FillParamSet(kwParamSet& set) {
  set.AddString("Name", &m_name, OnParamChanged, this);
  // The transmitter is optional; its entries get the same callback and owner.
  if (m_pTransmitter) m_pTransmitter->FillParamSet(set, OnParamChanged, this);
  set.AddBool("_RandomOrientation", &m_bRandomOrientation, OnParamChanged, this);
  set.AddBool("_CastShadow", &m_bCastShadow, OnParamChanged, this);
  set.AddBool("_ReceiveShadow", &m_bReceiveShadow, OnParamChanged, this);
  set.AddBool("_AuthorizedRecalcZ", &m_bAuthorizeRecalcZ, OnParamChanged, this);
  set.AddFloat("_ConstructionCost", &m_constructionCost, OnParamChanged, this);
  set.AddFloat("_DesctructionCost", &m_destructionCost, OnParamChanged, this);
  set.AddFloat("_ConstructionDuration", &m_constructionDuration, OnParamChanged, this);
  set.AddFloat("_DesctructionDuration", &m_destructionDuration, OnParamChanged, this);
}

void proTreePrototype::OnParamChanged(void*) { proCityHooks::Get().FlagMaps(0, 11); }

bool proTreePrototype::Serialize(krStreamIO& stream) {
  if (!proUnitPrototype::Serialize(stream)) return false;
  // A load reads this word and discards its value; only its absence fails.
  u32 trailer = 0;
  return stream.Serialize(&trailer, 4, 1) == 1;
}
