/*
 * Keeps a scene file's import tree together with two lookups into it, a name index and a list of
 * LOD nodes. Load copies the file into memory and passes it to Serialize, which lets the nodes
 * read themselves and then rebuilds both lookups. The lookups hold bare pointers to nodes the root
 * owns, so replacing the tree makes them stale.
 */
#include "SceneImport/siGraph.h"

#include "Core/krCharClass.h"
#include "Core/krFile.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"

u32 siNameTraits::Hash(const krString& name) {
  u32 h = 0;
  for (u32 i = 0; i < name.GetLength(); ++i) {
    const char c = krToLowerAscii(name[i]);
    // The product binds tighter than the XOR: "Ab" and "aB" both give 97, then 194 XOR 98 = 160.
    h = 2 * h ^ static_cast<u32>(static_cast<i32>(static_cast<i8>(c)));
  }
  return h;
}

siGraph::siGraph() : m_index(100) {}

siGraph::~siGraph() {
  m_index.Clear();
  KR_DELETE(m_pRoot);
}

void siGraph::ResetToEmptyRoot() {
  m_index.Clear();
  m_lodList.clear();
  KR_DELETE(m_pRoot);
  m_pRoot = KR_NEW(krMEMCAT_GRAPH, siNode);
  if (m_pRoot) m_pRoot->m_name.Assign("Root");
}

bool siGraph::Serialize(krStreamIO* stream, bool createRoot) {
  const bool reading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersionWritten;
  bool ok = stream->SerializeInt32(&version) == 1;
  if (!m_pRoot && createRoot) {
    m_pRoot = KR_NEW(krMEMCAT_GRAPH, siNode);
    if (m_pRoot) m_pRoot->m_name.Assign("Root");
  }
  if (ok && m_pRoot) ok = m_pRoot->Serialize(stream);
  if (!reading) return ok;
  if (!ok) {
    // A damaged file is refused whole: builders see an empty scene.
    ResetToEmptyRoot();
    return false;
  }
  m_index.Clear();
  m_lodList.clear();
  if (!m_pRoot) return true;
  EnterName(m_pRoot);
  for (u32 i = 0; i < m_pRoot->GetChildCount(); ++i) IndexNode(m_pRoot->GetChild(i));
  // Walks the index rather than the tree, so the list holds the one node kept for each name, in
  // the map's order.
  m_index.ForEach([this](const krString&, siNode* node) {
    if (node->m_kind == kKindLod) m_lodList.push_back(node);
  });
  return true;
}

bool siGraph::Load(krFile& file) {
  const u32 size = file.GetLength();
  krStreamBin memory;
  if (!memory.Allocate(size) || file.Read(memory.GetData(), 1, size) != size) {
    ResetToEmptyRoot();
    return false;
  }
  memory.Seek(0, 0);
  memory.SetSerializeMode(krSERIALIZE_LOAD);
  return Serialize(&memory, true);
}

void siGraph::EnterName(siNode* node) {
  bool inserted = false;
  auto* entry = m_index.Insert(node->m_name, node->m_name, node, &inserted);
  if (!inserted) entry->m_value = node;
}

void siGraph::IndexNode(siNode* node) {
  // An explicit stack: the tree's depth is bounded by the reader, but a
  // tree made in code is not.
  std::vector<siNode*> pending{node};
  while (!pending.empty()) {
    siNode* n = pending.back();
    pending.pop_back();
    EnterName(n);
    // Pushed last to first, so the first child is popped next and the walk stays in pre-order,
    // which decides the node a repeated name finds.
    for (u32 i = n->GetChildCount(); i-- > 0;) pending.push_back(n->GetChild(i));
  }
}

siNode* siGraph::FindNode(const krString& name) const {
  siNode* const* entry = m_index.Find(name);
  return entry ? *entry : nullptr;
}
