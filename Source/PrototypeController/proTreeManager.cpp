/*
 * Fills in the registry's hooks for tree prototypes: which object to create, how its record is
 * serialized and the fewest bytes a record takes.
 */
#include "PrototypeController/proTreeManager.h"

#include "Core/krMem.h"
#include "PrototypeController/proTreePrototype.h"

namespace {

// The least tree record: its versions and flags.
constexpr u32 kTreeMinRecordBytes = 4;

}  // namespace

proTreeManager::~proTreeManager() = default;

proPrototype* proTreeManager::CreatePrototype() const { return KR_NEW(krMEMCAT_DEFAULT, proTreePrototype); }

bool proTreeManager::SerializeRecord(proPrototype* prototype, krStreamIO& stream) const {
  // The cast relies on CreatePrototype making nothing but proTreePrototype.
  return static_cast<proTreePrototype*>(prototype)->Serialize(stream);
}

u32 proTreeManager::GetMinRecordBytes() const { return kTreeMinRecordBytes; }
