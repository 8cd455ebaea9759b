// Not built yet: the transmitter's impact maps and its own cache record; this
// form keeps the values that the prototypes read, write back and show in the
// editor's sheet, and the technology conditions.
//
// The simulation record that every prototype creates and owns: the impacts
// it emits on the city's maps, its upkeep, and the prototypes that must
// stand before it may be built.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krINI;
class krIniEditable;
class krStreamIO;
class kwParamSet;

// The kinds of the transmitter's editable values.
enum simTransmitterValueKind : u8 {
  simVALUE_REAL = 0,
  simVALUE_FLAG = 1,
  simVALUE_WHOLE = 2,
};

struct simTransmitterValue {
  const char* m_pKey;  // the [SIM] key, also the sheet's label
  simTransmitterValueKind m_kind;
};

// The editable values, in the order of the editor's sheet.
constexpr u32 simTRANSMITTER_VALUE_COUNT = 56;
extern const simTransmitterValue simTRANSMITTER_VALUES[simTRANSMITTER_VALUE_COUNT];

// The technology conditions read from [CONDITIONS] stop at this many.
constexpr u32 simMAX_CONDITIONS = 64;

class simTransmitter {
 public:
  simTransmitter();
  virtual ~simTransmitter();

  // The [SIM] values and the [CONDITIONS] "Building%d", "Building%dNb"
  // (default 1) and "Building%dLevel" (default 0) from 1 up to the first
  // missing or empty name.
  void ReadIni(krINI& ini);
  void WriteIni(krIniEditable& ini) const;
  // The record of the prototype cache: this form's values and conditions.
  bool Serialize(krStreamIO& stream);
  // Appends the impacts it emits.
  void GetImpactLists(krVector<u32>& first, krVector<u32>& second, krVector<u32>& third,
                      krVector<krString>& names) const;
  // One entry per value, in order, each with the callback and owner.
  void FillParamSet(kwParamSet& set, void (*changed)(void*), void* owner);

  f32 GetReal(const char* key) const;
  i32 GetWhole(const char* key) const;
  u8 GetFlag(const char* key) const;

  u32 m_kind = 0;  // its first field, which the entity manager's maps compare with 1
  krVector<krString> m_conditionNames;
  krVector<i32> m_conditionCounts;
  krVector<i32> m_conditionLevels;

 private:
  static i32 IndexOf(const char* key);

  f32 m_reals[simTRANSMITTER_VALUE_COUNT] = {};
  i32 m_wholes[simTRANSMITTER_VALUE_COUNT] = {};
  u8 m_flags[simTRANSMITTER_VALUE_COUNT] = {};
};
