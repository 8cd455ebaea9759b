// The prototype of buildings and of the other entity kinds the tree registry
// does not take: its puppet kind, chimney smokes, the ground carpet of each
// damage state, moving-part and particle flags and, for receptor buildings,
// the receptor's simulation parameters. It fills the editor's parameter
// sheet.
#pragma once

#include "PrototypeController/proUnitPrototype.h"

class simEntitySimParams;
class simEntitySimParamsEx;

// One entry of the two spare lists that the cache record carries.
struct proSpareEntry {
  krString m_name;
  u32 m_values[4] = {};
};

// The carpet of the damage states from a state index on.
struct proStateCarpet {
  i32 m_state;
  i32 m_carpet;
};

class proBuildingPrototype : public proUnitPrototype {
 public:
  proBuildingPrototype();
  ~proBuildingPrototype() override;

  // True only for a receptor building whose receptor read its keys.
  bool ReadIni(krINI& ini) override;
  void WriteIni(krIniEditable& ini) override;
  void FillParamSet(kwParamSet& set) override;
  bool HasPuppet() const override { return m_bHasPuppet != 0; }

  // The building part of the cache record.
  bool Serialize(krStreamIO& stream);

  // Scanning the state carpets from the last to the first, the carpet of the
  // first whose state is not above the given one; -1 for none.
  i32 GetCarpetForState(i32 state) const;

  // The change callback of the transmitter's entries: the city's maps are
  // recomputed.
  static void OnTransmitterParamChanged(void* owner);

  krVector<proSpareEntry> m_spareEntries[2];
  krString m_puppetName;
  u8 m_bHasPuppet = 0;
  // The receptor's surface, capacity and own security impact; null without
  // a receptor record or for one of the common parameters only.
  const simEntitySimParamsEx* GetReceptorValues() const;
  simEntitySimParamsEx* GetReceptorValues();

  // The simulation parameters: a receptor record after an INI read, and
  // after a cache read the record the cache holds.
  simEntitySimParams* m_pReceptor = nullptr;  // owned
  proStringList m_smokes;
  i32 m_randomSmoke = 100;
  f32 m_carpetExtraWidth = 0.f;
  krVector<proStateCarpet> m_stateCarpets;
  u8 m_bHasMovingPart = 0;
  u8 m_bHasParticle = 0;
};
