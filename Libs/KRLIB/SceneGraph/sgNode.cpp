/*
 * Maintains a tree of named nodes whose world matrices are computed on demand from local ones, and
 * reads and writes a node's record. Changing a local matrix or the parent marks the subtree dirty;
 * reading a world matrix then recomputes the chain from the topmost node down. A node deletes its
 * children, so the child lists and parent pointers must agree, which SetParent sees to. The static
 * callbacks let graph actions search, collect, index and report nodes.
 */
#include "SceneGraph/sgNode.h"

#include <algorithm>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "SceneGraph/sgAction.h"
#include "SceneGraph/sgStatsDisplay.h"

namespace {

// Bytes of the record after the name: user value and two matrices.
constexpr u64 kFixedTail = 4 + 64 + 64;

}  // namespace

sgNode::~sgNode() {
  // Leaving the list keeps the parent from later deleting a node that is already gone. Slots in
  // the loop below are nulled rather than erased, so the iteration stays valid while children are
  // destroyed.
  if (m_pParent) m_pParent->RemoveChild(this);
  for (sgNode*& slot : m_children) {
    sgNode* child = slot;
    slot = nullptr;  // the child's own RemoveChild on this node finds nothing
    KR_DELETE(child);
  }
}

void sgNode::SetLocalMatrix(const kmMatrix4& local) {
  m_local = local;
  Invalidate();
}

void sgNode::SetWorldMatrix(const kmMatrix4& world, bool deriveLocal) {
  m_world = world;
  // Clears this node's flag only. While an ancestor is still dirty NeedsUpdate stays true, and the
  // next read replaces the matrix set here.
  m_dirty = false;
  if (!deriveLocal) return;
  kmMatrix4 parentInverse;
  // If the parent's matrix cannot be inverted, neither branch runs and m_local keeps its old
  // value.
  if (m_pParent && parentInverse.SetInverse(m_pParent->GetWorldMatrix())) {
    m_local.SetProduct(parentInverse, world);
  } else if (!m_pParent) {
    m_local = world;
  }
}

// The reference is to the member itself, so its contents change when the node is next recomputed;
// copy it to keep a value.
const kmMatrix4& sgNode::GetWorldMatrix() {
  UpdateWorldMatrix();
  return m_world;
}

kmPnt3<float>* sgNode::GetWorldPosition(kmPnt3<float>* out) {
  GetWorldMatrix().GetTranslation(out);
  return out;
}

void sgNode::SetLocalPosition(const kmPnt3<float>& position) {
  m_local.SetTranslation(position);
  Invalidate();
}

kmPnt3<float>* sgNode::GetLocalPosition(kmPnt3<float>* out) const {
  m_local.GetTranslation(out);
  return out;
}

bool sgNode::NeedsUpdate() const {
  for (const sgNode* n = this; n; n = n->m_pParent)
    if (n->m_dirty) return true;
  return false;
}

void sgNode::UpdateWorldMatrix() {
  if (!NeedsUpdate()) return;
  m_dirty = false;
  if (m_pParent) {
    // Asking the parent through GetWorldMatrix brings the ancestors up to date first. With pure
    // translations, a parent at (1, 0, 0) and a local offset of (0, 2, 0) give (1, 2, 0).
    m_world.SetProduct(m_pParent->GetWorldMatrix(), m_local);
  } else {
    m_world = m_local;
  }
}

// Children need a mark of their own because an ancestor's flag disappears as soon as that ancestor
// is recomputed. A node already marked ends the walk, which keeps repeated setter calls cheap.
void sgNode::Invalidate() {
  if (m_dirty) return;
  m_dirty = true;
  InvalidateChildren();
}

void sgNode::InvalidateChildren() {
  for (sgNode* child : m_children)
    if (child) child->Invalidate();
}

// Passing the current parent again moves the node to the end of its child list; passing null
// detaches it, and no parent will then delete it. The new parent must not be the node itself or
// lie below it, since NeedsUpdate follows parent pointers until it meets null.
void sgNode::SetParent(sgNode* parent) {
  if (m_pParent) m_pParent->RemoveChild(this);
  if (parent) parent->AddChild(this);
  m_pParent = parent;
  Invalidate();
}

void sgNode::AddChild(sgNode* child) { m_children.push_back(child); }

// Unlinks without deleting, and ignores a node that is not in the list.
void sgNode::RemoveChild(sgNode* child) {
  auto it = std::find(m_children.begin(), m_children.end(), child);
  if (it != m_children.end()) m_children.erase(it);
}

void sgNode::SetTrack(const motControllerPtr& track) {
  if (!track || track->GetKind() != motKIND_TRANSFORM) return;
  // The kind names the class; a controller that claims kind 0 without being
  // a transform controller is ignored like any other kind.
  if (auto transform = std::dynamic_pointer_cast<motTransformController>(track)) m_track = std::move(transform);
}

void sgNode::ApplyTrack() {
  if (!m_track || !m_applyTrack) return;
  kmMatrix4 m;
  m_track->BuildLocalMatrix(m);
  // Going through SetLocalMatrix also marks the subtree dirty, which writing m_local directly
  // would not.
  SetLocalMatrix(m);
}

// The local matrix is untouched, so the node keeps the pose of the last ApplyTrack.
void sgNode::ReleaseTrack() { m_track.reset(); }

bool sgNode::Serialize(krStreamIO* stream) {
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) return Load(stream);
  Save(stream);
  return true;
}

void sgNode::Save(krStreamIO* stream) {
  // The stored length counts the closing zero: "Root" is stored as 5, an empty name as 1 followed
  // by a single zero byte.
  u32 length = m_name.GetLength() + 1;
  stream->Write(&length, 4, 1);
  if (m_name.IsEmpty()) {
    const u8 zero = 0;
    stream->Write(&zero, 1, 1);
  } else {
    stream->Write(m_name.GetText(), 1, length);
  }
  stream->Serialize(&m_userValue, 4, 1);
  m_local.Serialize(stream);
  m_world.Serialize(stream);
}

// The whole record is read into temporaries first, so a short or corrupt
// record changes nothing.
bool sgNode::Load(krStreamIO* stream) {
  const u64 size = stream->GetSize();
  const u64 at = stream->Tell();
  // The comparison keeps the unsigned subtraction from wrapping when the position is at or past
  // the end.
  const u64 left = at < size ? size - at : 0;
  u32 length = 0;
  if (left < 4 || stream->Read(&length, 4, 1) != 1) {
    KR_LOG(krLOG_FILE, "sgNode::Serialize: the node record ends before its name length");
    return false;
  }
  // The sum is made in 64 bits so that a huge length cannot wrap round and pass. For "Root" it is
  // 5 + 132 = 137, so at least 141 bytes must be left, counting the length field.
  if (u64(length) + kFixedTail > left - 4) {
    KR_LOG(krLOG_FILE, "sgNode::Serialize: name length %u is more than the record's %llu remaining bytes", length,
           static_cast<unsigned long long>(left - 4));
    return false;
  }
  krString name;
  if (length > 0) {
    // The extra byte holds the zero written below, so the name is terminated even if the record's
    // bytes are not.
    if (!name.Reserve(length + 1)) return false;
    if (stream->Read(name.GetData(), 1, length) != length) {
      KR_LOG(krLOG_FILE, "sgNode::Serialize: the node's name could not be read");
      return false;
    }
    name.GetData()[length] = 0;
    name.RecomputeLength();
  }
  u32 userValue = 0;
  kmMatrix4 local, world;
  if (stream->Read(&userValue, 4, 1) != 1 || stream->Read(local.m, 64, 1) != 1 || stream->Read(world.m, 64, 1) != 1) {
    KR_LOG(krLOG_FILE, "sgNode::Serialize: the node record ends inside its matrices");
    return false;
  }
  if (name.IsEmpty()) {
    m_name.Truncate(0);
  } else {
    m_name = std::move(name);
  }
  m_userValue = userValue;
  m_local = local;
  m_world = world;
  return true;
}

// ---------------------------------------------------------------------------
// Callbacks of type 1.

bool sgNode::FindByNameCallback(sgNode* node, sgFindNameRecord* record, sgAction*) {
  const krString& name = node->GetName();
  // Two empty names match each other, and an empty name matches no other; StrICmp sees only
  // non-empty strings.
  const bool equal = (name.IsEmpty() && record->m_name.IsEmpty()) ||
                     (!name.IsEmpty() && !record->m_name.IsEmpty() &&
                      krString::StrICmp(name.GetText(), record->m_name.GetText()) == 0);
  if (!equal) return true;
  record->m_pFound = node;
  return false;
}

bool sgNode::CollectByTypeCallback(sgNode* node, i32 typeId, sgNodeVector* out, sgAction*) {
  // The type must be equal, not merely derived: asking for sgTYPE_NODE does not collect an sgRoot.
  if (out && node->GetTypeId() == typeId) out->push_back(node);
  return true;
}

bool sgNode::NameIndexCallback(sgNode* node, sgAction* action) {
  // Any other kind of action is ignored and the walk goes on.
  if (auto* index = dynamic_cast<sgNameIndexAction*>(action)) index->Add(node);
  return true;
}

bool sgNode::StatsCallback(sgNode* node, sgStatsDisplay* display, sgAction*) {
  if (!display) return true;
  krString text("Class : ");
  krString className;
  node->GetClassName(&className);
  text.Append(className);
  text.AppendText("\n");
  krString line;
  line.Sprintf("NbChild : %d", static_cast<i32>(node->GetChildCount()));
  text.Append(line);
  text.AppendText("\n");
  text.AppendText("Father : ");
  if (node->GetParent()) {
    text.Append(node->GetParent()->GetName());
  } else {
    text.AppendText("<None>");
  }
  text.AppendText("\n");
  // This entry has to precede the matrix one: the first entry for a node becomes its line in the
  // display, and later ones are filed beneath it.
  display->AddEntry(node, node->GetName().GetText(), "data/texture/node.ico", text);

  krString matrices("Local Matrix : \n");
  node->GetLocalMatrix().AppendToString(&matrices);
  matrices.AppendText("\n");
  matrices.AppendText("Global Matrix : \n");
  node->GetWorldMatrix().AppendToString(&matrices);
  matrices.AppendText("\n");
  display->AddEntry(node, "Matrix", "", matrices);
  return true;
}
