// A map configuration ("ZEVSimMap.ini") from arbitrary bytes, then emitters
// stamped into every map it makes. The input is cut at "\n@@\n": the
// configuration first, then emitters of six reals each (x, y, amount, inner
// range, outer range, cap; any bits, not-a-number included). Every map is
// laid over a world of 8000 x 8000 units (those of more than 2^18 cells
// are left out); its cells stay within -16383 .. 16383, and its overlay
// colours below 223 of alpha.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "FuzzSupport.h"
#include "SimulationController/simMapManagerModule.h"

namespace simMapConfigFuzz {

constexpr f32 kWorld = 8000.f;
constexpr size_t kMaxEmitters = 64;
constexpr i64 kMaxCells = 1 << 18;

struct Emitter {
  f32 x, y, value, rangeMin, rangeMax, cap;
};

void Stamp(simRawSimulationMap& map, const Emitter& e) {
  const kmPnt3<f32> at(e.x, e.y, 0.f);
  map.RaiseDisc(at, e.value, e.rangeMin, e.rangeMax);
  map.AddDisc(at, e.value, e.rangeMin, e.rangeMax);
  map.ClearAccumulationDisc(at, e.rangeMax);
  map.AddDiscCapped(at, e.value, e.cap, e.rangeMin, e.rangeMax);
  map.SetValue(e.x, e.y, e.value);
  map.GetValue(e.x, e.y);
}

void CheckMap(const simRawSimulationMap& map, i32 colourMin) {
  const tcGrid<i16>& grid = map.GetGrid();
  for (size_t i = 0; i < grid.Count(); ++i) FuzzSupport::Check(grid.Data()[i] >= -16383 && grid.Data()[i] <= 16383);
  std::vector<u8> pixels(grid.Count() * 4);
  map.FillColourImage(pixels.data(), colourMin);
  for (size_t i = 3; i < pixels.size(); i += 4) FuzzSupport::Check(pixels[i] < 223);
}

}  // namespace simMapConfigFuzz

using namespace simMapConfigFuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "\n@@\n", 2);
  krINI ini;
  FuzzSupport::ReadIniText(ini, pieces[0]);
  simMapManagerModule manager(nullptr);
  manager.m_recomputeMap = nullptr;
  manager.LoadMaps(&ini);
  FuzzSupport::Check(manager.GetColorMinForMap() >= 0 && manager.GetColorMinForMap() < 223);

  std::vector<Emitter> emitters(std::min(pieces[1].size() / sizeof(Emitter), kMaxEmitters));
  if (!emitters.empty()) std::memcpy(emitters.data(), pieces[1].data(), emitters.size() * sizeof(Emitter));
  for (u32 s = 0; s < manager.GetSectionCount(); ++s) {
    const char* name = ini.GetSectionName(s);
    simRawSimulationMap* map = manager.FindByName(name);
    if (!map) continue;
    map->ResizeTo(kWorld, kWorld);
    // The size bound is the maps' own (their tests): large maps only slow
    // the run down.
    if (static_cast<i64>(map->GetWidth()) * map->GetHeight() > kMaxCells) continue;
    for (const Emitter& e : emitters) Stamp(*map, e);
    map->UpdateCopyGrid();
    CheckMap(*map, manager.GetColorMinForMap());
    manager.ShowMap(name);
    manager.SelectByID(map->m_id);
    manager.ShowTemporaryMap(name);
    manager.EndTemporaryMap();
  }
  return 0;
}
