// A particle file (spray or cloud, chosen by the first byte), optionally
// preceded by a wind record, read from arbitrary bytes: a refused file
// leaves the system as it was, an accepted one writes a file that reads back
// to the same bytes, and the system then runs 100 simulation steps with the
// wind acting on it.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"
#include "Graph3D/Particle/sysPCloudMdl.h"
#include "Graph3D/Particle/sysSuperSprayMdl.h"
#include "Graph3D/Particle/sysWindMdl.h"
#include "Win32/plCrt.h"

namespace {

// Larger pools are read and checked but not simulated, to keep runs short.
// The wind draws three noise values per particle and step: under the
// sanitizers a windy pool of 4096 took 8 to 9 s per input.
constexpr u32 kLargestSimulatedPool = 4096;
constexpr u32 kLargestWindyPool = 512;

template <class T>
std::vector<u8> Saved(T& object) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  object.Serialize(&out);
  return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize());
}

std::unique_ptr<sysSystemMdl> NewSystem(bool cloud) {
  if (cloud) return std::make_unique<sysPCloudMdl>();
  return std::make_unique<sysSuperSprayMdl>();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0xFFFFFFu) return 0;
  const u8 selector = data[0];
  const bool cloud = (selector & 1) != 0;
  const bool withWind = (selector & 2) != 0;
  krStreamBin stream;
  stream.SetData(data + 1, static_cast<u32>(size - 1));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  plCrt::Srand(selector);

  sysWindMdl wind;
  if (withWind) {
    const std::vector<u8> before = Saved(wind);
    if (!wind.Serialize(&stream)) FuzzSupport::Check(Saved(wind) == before);
  }

  std::unique_ptr<sysSystemMdl> system = NewSystem(cloud);
  const std::vector<u8> before = Saved(*system);
  if (!system->Serialize(&stream)) {
    FuzzSupport::Check(Saved(*system) == before);
    return 0;
  }
  const std::vector<u8> written = Saved(*system);
  std::unique_ptr<sysSystemMdl> again = NewSystem(cloud);
  krStreamBin back;
  back.SetData(written.data(), static_cast<u32>(written.size()));
  back.SetSerializeMode(krSERIALIZE_LOAD);
  FuzzSupport::Check(again->Serialize(&back));
  FuzzSupport::Check(back.Tell() == written.size());
  FuzzSupport::Check(Saved(*again) == written);

  FuzzSupport::Check(system->GetCapacity() <= sysSystemMdl::kMaxCapacity);
  if (system->GetCapacity() > (withWind ? kLargestWindyPool : kLargestSimulatedPool)) return 0;
  system->Create(krString("."));
  if (withWind) system->GetForces().push_back(&wind);
  system->ComputeBounds();
  system->Start(0.f);
  kmMatrix4 world;
  world.SetTranslationMatrix({1.f, 2.f, 3.f});
  // Frame times from 0 to beyond four steps, so that 100 steps pass.
  for (int frame = 0; frame < 40; ++frame) system->Update(static_cast<f32>((frame * 37) % 90), world);
  system->Render(1);
  return 0;
}
