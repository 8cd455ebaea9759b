// Reads arbitrary bytes as the entry "projectile.situation.auto" (after its
// situation version). A refused entry adds no projectile; an accepted one
// links, flies its projectiles a few steps, and saves bytes that load again
// into as many projectiles and save again the same.
#include "PrototypeController/proProjectileManager.h"

#include <cstdint>
#include <vector>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"

namespace {

constexpr int kSteps = 4;
constexpr f32 kStepSeconds = 0.5f;

std::vector<u8> Saved(proProjectileManager& manager) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  FuzzSupport::Check(manager.Serialize(&out));
  return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize());
}

bool Load(proProjectileManager& manager, const u8* data, size_t size) {
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return manager.Serialize(&stream);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING, 0x10000002});
  FuzzSupport::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFu) return 0;
  proProjectileManager manager;
  if (!Load(manager, data, size)) {
    FuzzSupport::Check(manager.GetCount() == 0);
    return 0;
  }
  manager.Link();
  // The projectiles land in the steps of the manager that is the instance.
  for (int i = 0; i < kSteps; ++i) {
    manager.Step(kStepSeconds);
    manager.PurgeDeleted();
  }
  const std::vector<u8> saved = Saved(manager);
  const u32 count = manager.GetCount();
  proProjectileManager copy;
  FuzzSupport::Check(Load(copy, saved.data(), saved.size()));
  FuzzSupport::Check(copy.GetCount() == count);
  FuzzSupport::Check(Saved(copy) == saved);
  return 0;
}
