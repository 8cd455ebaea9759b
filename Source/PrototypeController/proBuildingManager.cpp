/*
 * Gives the shared registry its building-specific parts: which prototype to create, how to
 * serialize it and the least size of its record.
 */
#include "PrototypeController/proBuildingManager.h"

#include "Core/krMem.h"
#include "PrototypeController/proBuildingPrototype.h"

namespace {

// The least building record.
constexpr u32 kBuildingMinRecordBytes = 4;

}  // namespace

proBuildingManager::~proBuildingManager() = default;

proPrototype* proBuildingManager::CreatePrototype() const { return KR_NEW(krMEMCAT_DEFAULT, proBuildingPrototype); }

// The cast is unchecked, so the prototype must be one CreatePrototype made.
bool proBuildingManager::SerializeRecord(proPrototype* prototype, krStreamIO& stream) const {
  return static_cast<proBuildingPrototype*>(prototype)->Serialize(stream);
}

u32 proBuildingManager::GetMinRecordBytes() const { return kBuildingMinRecordBytes; }
