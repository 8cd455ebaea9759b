// The unit controller's two entries, "uniSelectionModule" and
// "uniModulePrototype", read from arbitrary bytes: the first byte picks the
// entry, the second the situation version, the rest is the entry. A load
// leaves nothing selected whatever it holds; the floating texts go only
// when the prototype entry reads a zero of a known version.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Core/krStreamBin.h"
#include "EntityController/entBase.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FuzzSupport.h"
#include "UnitController/uniModulePrototype.h"
#include "UnitController/uniSelectionModule.h"
#include "UnitController/uniShowInfo.h"

using FuzzSupport::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_WARNING, krLOG_FAILED});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const bool selection = (data[0] & 1) != 0;
  wdSituationVersion = data[1];
  const u8* entry = data + 2;
  const u32 length = static_cast<u32>(size - 2);

  uniShowInfo info(nullptr);
  uniModulePrototype prototype(nullptr);
  uniSelectionModule module(nullptr);
  entBase selected, second, debug;
  uniSelectionModule::SelectEntity(&selected);
  uniSelectionModule::SetSecondEntity(&second);
  uniSelectionModule::SetDebugEntity(&debug, 0);
  info.AddFloatingText(kmPnt3<float>(0.f, 0.f, 0.f), krWString(), 0u);

  krStreamBin in;
  in.SetData(entry, length);
  in.SetSerializeMode(krSERIALIZE_LOAD);
  const bool known = wdSituationVersion <= wdCURRENT_SITUATION_VERSION;
  u32 value = 0;
  if (length >= 4) std::memcpy(&value, entry, 4);
  if (selection) {
    Check(module.m_bSerializeSituation(&in) == (known && length >= 4));
    Check(!uniSelectionModule::GetSelectedEntity() && !uniSelectionModule::GetSecondEntity());
    Check(!uniSelectionModule::GetDebugEntity() && !uniSelectionModule::GetPlacingEntity());
    Check(info.GetTexts().size() == 1);
  } else {
    const bool accepted = known && length >= 4;
    Check(prototype.m_bSerializeSituation(&in) == accepted);
    Check(info.GetTexts().empty() == (accepted && value == 0));
    Check(uniSelectionModule::GetSelectedEntity() == &selected);
  }
  uniSelectionModule::ClearSelection();
  uniSelectionModule::SetDebugEntity(nullptr, 0);
  return 0;
}
