// Reads the road module's situation entry (the road network) from
// arbitrary bytes. A network that loads and links must stay whole under
// the queries and the laying and removal of roads, and must write back to
// bytes that read into the same bytes again.
#include "SimulationController/simModuleRoad.h"

#include <cstdint>
#include <string>

#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FuzzSupport.h"

namespace {

std::string Write(simModuleRoad& module, cLinkTable& links) {
  links.BeginSave();
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  FuzzSupport::Check(module.m_bSerializeSituation(&out));
  links.EndSave();
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

bool Read(simModuleRoad& module, cLinkTable& links, const void* data, size_t size) {
  links.Reset();
  krStreamBin in;
  in.SetData(data, static_cast<u32>(size));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  // The program links every module after the read, also one whose read was
  // refused.
  const bool read = module.m_bSerializeSituation(&in);
  const bool linked = module.m_bLinkSituation();
  return read && linked;
}

// Every link is in the lists of both of its ends, which are live points.
void CheckWhole(const simModuleRoadGraph& g) {
  for (const auto& link : g.GetLinks())
    FuzzSupport::Check(link->a->HasLink(link.get()) && link->b->HasLink(link.get()));
  for (const auto& point : g.GetPoints())
    for (const simRoadLink* link : point->links) FuzzSupport::Check(link->a == point.get() || link->b == point.get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  cLinkTable links;
  g_pLinkTable = &links;
  {
    simModuleRoad module(nullptr);
    simModuleRoadGraph& g = *module.GetGraph();
    if (Read(module, links, data, size)) {
      CheckWhole(g);
      const std::string once = Write(module, links);
      FuzzSupport::Check(Read(module, links, once.data(), once.size()) && Write(module, links) == once);
      std::vector<kmPnt3<f32>> path;
      g.FindRoadPath(path, kmPnt3<f32>(0, 0, 0), kmPnt3<f32>(5000, 5000, 0));
      u32 cursor = 0;
      g.UpgradeRoadTypes(cursor, 3);
      g.AddRoad(kmPnt3<f32>(-4000, 100, 0), kmPnt3<f32>(9000, 300, 0), 0, nullptr);
      CheckWhole(g);
      if (!g.GetPoints().empty()) g.RemoveOwnerlessLinksAt(g.GetPoints().front().get());
      CheckWhole(g);
    }
  }
  g_pLinkTable = nullptr;
  return 0;
}
