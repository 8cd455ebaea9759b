// The import tree of one scene file: the root node, an index of the nodes by
// name (without regard to case; the last node of a name in pre-order wins)
// and the list of its LOD nodes.
#pragma once

#include <vector>

#include "Core/krPrimeHashMap.h"
#include "Core/krStringBasic.h"
#include "SceneImport/siNode.h"

class krFile;
class krStreamIO;

// Names hash over their lower-cased bytes (h = 2h XOR c, bytes as signed
// characters), so that names equal without regard to case meet in one
// bucket, and compare without regard to case.
struct siNameTraits {
  static u32 Hash(const krString& name);
  static bool Equal(const krString& a, const krString& b) { return krString::StrICmp(a.GetText(), b.GetText()) == 0; }
};

class siGraph {
 public:
  static constexpr u32 kVersionWritten = 102;
  static constexpr u32 kKindLod = 21;

  siGraph();
  ~siGraph();
  siGraph(const siGraph&) = delete;
  siGraph& operator=(const siGraph&) = delete;

  // Reads or writes the graph as the stream's mode says. With createRoot, a
  // graph without a root gets one named "Root" first. Reading then indexes
  // the nodes by name and lists the LOD nodes. A record refused while
  // reading (false, logged) leaves an empty root named "Root".
  bool Serialize(krStreamIO* stream, bool createRoot);
  // Reads the whole open file into memory, then serialises from there (a
  // record is many small fields).
  bool Load(krFile& file);
  // Enters the node and its subtree into the name index, in pre-order.
  void IndexNode(siNode* node);
  // Drops the tree and gives the graph an empty root named "Root".
  void ResetToEmptyRoot();

  siNode* GetRoot() const { return m_pRoot; }
  siNode* FindNode(const krString& name) const;
  const std::vector<siNode*>& GetLodList() const { return m_lodList; }

 private:
  typedef krPrimeHashMap<krString, siNode*, siNameTraits, krMEMCAT_GRAPH> NameIndex;

  void EnterName(siNode* node);

  siNode* m_pRoot = nullptr;
  NameIndex m_index;
  std::vector<siNode*> m_lodList;
};
