// Loads a situation archive made from arbitrary bytes into a world of two
// modules whose objects point at each other through the link table, with
// the level package in play. The input is cut at "\n@@\n": the entries of
// the two modules, then "extract.ini", then two files "name\ncontent".
// After the load every link must name a live object of its own class.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/krFileZipDir.h"
#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdControllerBase.h"
#include "FrameworkBase/wdModuleBase.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "FuzzSupport.h"

namespace {

struct Tower {
  u32 height = 0;
};

// A link is read in two steps. Loading stores the saved ids in savedPartner and savedPost;
// m_bLinkSituation later turns them into partner and post, since a node may refer to an object
// read after it.
struct Node {
  u32 id = 0;
  Node* partner = nullptr;
  Tower* post = nullptr;
  u32 savedPartner = 0;
  u32 savedPost = 0;
};

class TowerModule : public wdModuleBase {
 public:
  using wdModuleBase::wdModuleBase;
  const char* GetName() const override { return "Towers"; }
  bool m_bSerializeSituation(krStreamIO* stream) override {
    u32 count = 0;
    // A count that is refused returns before the clear below, so the towers of an earlier load
    // stay. A record that fails later leaves the list partly filled.
    if (!SerializeCount(stream, &count, 8, "Towers")) return false;
    m_towers.clear();
    for (u32 i = 0; i < count; ++i) {
      m_towers.push_back(std::make_unique<Tower>());
      // The link table is given the address of the Tower itself. The unique_ptr keeps that address
      // fixed while the vector grows and moves its elements.
      if (!g_pLinkTable->SerializeObjectAddress(stream, m_towers.back().get())) return false;
      if (stream->Serialize(&m_towers.back()->height, 4, 1) != 1) return false;
    }
    return true;
  }
  std::vector<std::unique_ptr<Tower>> m_towers;
};

class NodeModule : public wdModuleBase {
 public:
  using wdModuleBase::wdModuleBase;
  const char* GetName() const override { return "Nodes"; }
  bool m_bSerializeSituation(krStreamIO* stream) override {
    u32 count = 0;
    if (!SerializeCount(stream, &count, 16, "Nodes")) return false;
    m_nodes.clear();
    for (u32 i = 0; i < count; ++i) {
      m_nodes.push_back(std::make_unique<Node>());
      Node& node = *m_nodes.back();
      if (!g_pLinkTable->SerializeObjectAddress(stream, &node)) return false;
      if (stream->Serialize(&node.id, 4, 1) != 1) return false;
      // Only the saved id is kept here; the null stands in place of a pointer, which has no target
      // until every module has been read.
      if (!g_pLinkTable->SerializePointer(stream, nullptr, &node.savedPartner)) return false;
      if (!g_pLinkTable->SerializePointer(stream, nullptr, &node.savedPost)) return false;
    }
    return true;
  }
  bool m_bLinkSituation() override {
    for (auto& node : m_nodes) {
      // The lookup names the class, so the same saved id is searched as a Node here and as a Tower
      // on the next line.
      node->partner = g_pLinkTable->FindNew<Node>(node->savedPartner);
      node->post = g_pLinkTable->FindNew<Tower>(node->savedPost);
    }
    return true;
  }
  // Dropping the nodes also drops their post pointers, which would dangle once the towers they
  // name were replaced.
  void m_vNoSituationData() override { m_nodes.clear(); }
  std::vector<std::unique_ptr<Node>> m_nodes;
};

class FuzzController : public wdControllerBase {};

struct FuzzWorld {
  wdWorldInstanceBase world;
  FuzzController controller;
  // The modules take the controller's address, so it is declared, and therefore built, before
  // them.
  NodeModule nodes{&controller};
  TowerModule towers{&controller};
  cLinkTable links;
  cLevelPackage package;

  FuzzWorld() {
    world.m_vIgnite();
    controller.m_vIgnite("");
    nodes.m_vIgnite("");
    towers.m_vIgnite("");
    // The globals point into this object, so it has to outlive every load and stay at one address.
    g_pLinkTable = &links;
    g_pLevelPackage = &package;
    g_bDeveloperMode = 0;
  }

  // Every link names a live object of its class.
  bool LinksAreSound() const {
    // Links are compared by address and not followed, so a dangling one is found without reading
    // freed memory. Null passes, and a node may be its own partner.
    for (const auto& node : nodes.m_nodes) {
      if (node->partner) {
        bool found = false;
        for (const auto& other : nodes.m_nodes) found = found || other.get() == node->partner;
        if (!found) return false;
      }
      if (node->post) {
        bool found = false;
        for (const auto& tower : towers.m_towers) found = found || tower.get() == node->post;
        if (!found) return false;
      }
    }
    return true;
  }
};

FuzzWorld* g_world = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  // Nodes and towers of one input are still there when the next one loads, so loads also run over
  // a filled world.
  g_world = new FuzzWorld;  // lives for the whole run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "\n@@\n", 5);
  std::vector<std::pair<std::string, std::string_view>> entries = {
      {"Nodes", pieces[0]}, {"Towers", pieces[1]}, {"extract.ini", pieces[2]}};
  for (int i = 3; i < 5; ++i) {
    // A piece without a name adds no entry, so the archive holds three to five.
    auto named = FuzzSupport::NamedPiece(pieces[i]);
    if (!named.first.empty()) entries.push_back(named);
  }
  if (!FuzzSupport::WriteArchive("situation.zip", entries)) return 0;
  {
    krFileZipDir archive("situation.zip", "rb");
    // The result is ignored: a refused load has to pass the same checks as an accepted one.
    g_world->world.m_bLoadSituation(&archive);
  }
  if (g_world->links.HasMaps()) std::abort();  // the table is cleared when a load ends
  if (!g_world->LinksAreSound()) std::abort();
  g_world->package.DeleteTempFolder();
  return 0;
}
