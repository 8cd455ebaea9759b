// "proenemy.ini" from arbitrary bytes: the table holds no "DEFAULT" type,
// every type is found again by its name in upper and lower case and keeps
// the section's name (case aside), the maximum units default to the type's own soldier
// count, and the capability flags follow the type's flags.
#include "PrototypeController/proEnemy.h"

#include <cstdint>
#include <string>

#include "Core/krINI.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  krINI ini;
  FuzzSupport::ReadIniText(ini, std::string_view(reinterpret_cast<const char*>(data), size));
  proEnemy table;
  table.LoadFrom(ini);
  FuzzSupport::Check(table.FindEnemyType(proEnemy::kDefaultSection) == nullptr);
  for (u32 i = 0; const char* section = ini.GetSectionName(i); ++i) {
    if (krString::StrICmp(section, proEnemy::kDefaultSection) == 0) continue;
    krString upper(section), lower(section);
    upper.ToUpper();
    lower.ToLower();
    const proEnemyType* type = table.FindEnemyType(upper.GetText());
    FuzzSupport::Check(type != nullptr && table.FindEnemyType(lower.GetText()) == type);
    const proObjective& o = type->m_params;
    krString name(o.typeName);
    name.ToUpper();
    FuzzSupport::Check(std::string(name.GetText()) == upper.GetText());
    if (!ini.HasKey(section, "MaxUnit")) FuzzSupport::Check(o.maxUnits == o.soldierCount);
    FuzzSupport::Check(((o.capabilities & proHAS_RAM) != 0) == (o.hasRam != 0));
    FuzzSupport::Check(((o.capabilities & proHAS_HORSES) != 0) == (o.hasHorses != 0));
  }
  FuzzSupport::Check(table.GetTypeCount() <= ini.GetSectionCount());
  return 0;
}
