/*
 * Reads and writes a node's record with the same code, the stream's mode deciding the direction.
 * Serialize handles version and child count, recurses into the children, then leaves the node's
 * own fields to SerializeFields. A false from any level ends the whole walk.
 */
#include "SceneImport/siNode.h"

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"

siNode::~siNode() { ClearChildren(); }

siNode* siNode::AddChild() {
  siNode* child = KR_NEW(krMEMCAT_GRAPH, siNode);
  if (child) m_children.push_back(child);
  return child;
}

void siNode::ClearChildren() {
  for (siNode* child : m_children) KR_DELETE(child);
  m_children.clear();
}

bool siNode::Serialize(krStreamIO* stream, u32 depth) {
  const bool reading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  // The root is at depth 0, so depths 0 to 255 are read; the limit keeps a damaged file from
  // exhausting the call stack.
  if (reading && depth >= kMaxDepth) {
    KR_LOG(krLOG_FILE, "scene node records nest deeper than %u levels", kMaxDepth);
    return false;
  }
  if (!reading) m_version = kVersionWritten;
  u32 count = GetChildCount();
  if (stream->SerializeInt32(&m_version) != 1 || stream->SerializeInt32(&count) != 1) {
    if (reading) KR_LOG(krLOG_FILE, "scene node record header is cut short");
    return false;
  }
  if (reading) {
    ClearChildren();
    // Checked before reserving, so a damaged count cannot ask for huge memory: at 126 bytes a
    // record, 1000 children need at least 126000 bytes.
    if (!krStreamFits(stream, count, kMinRecordSize)) {
      KR_LOG(krLOG_FILE, "scene node record claims %u children, more than the file holds", count);
      return false;
    }
    m_children.reserve(count);
    for (u32 i = 0; i < count; ++i)
      if (!AddChild()) return false;
  }
  for (siNode* child : m_children)
    if (!child->Serialize(stream, depth + 1)) return false;
  if (!SerializeFields(stream)) {
    if (reading) KR_LOG(krLOG_FILE, "scene node record <%s> is cut short", m_name.GetText());
    return false;
  }
  return true;
}

bool siNode::SerializeFields(krStreamIO* stream) {
  if (stream->SerializeInt32(&m_kind) != 1) return false;
  if (!m_name.Serialize(*stream) || !m_secondName.Serialize(*stream)) return false;
  if (stream->Serialize(m_local.m, 4, 16) != 16) return false;
  // The arrays carry values both ways: filled for writing, copied back after reading. A read cut
  // short here leaves the three members unchanged.
  f32 translation[3] = {m_translation.x, m_translation.y, m_translation.z};
  f32 rotation[4] = {m_rotation.x, m_rotation.y, m_rotation.z, m_rotation.w};
  f32 scale[3] = {m_scale.x, m_scale.y, m_scale.z};
  if (stream->Serialize(translation, 4, 3) != 3 || stream->Serialize(rotation, 4, 4) != 4 ||
      stream->Serialize(scale, 4, 3) != 3)
    return false;
  m_translation = kmPnt3<float>(translation[0], translation[1], translation[2]);
  m_rotation = kmQuaternion(rotation[0], rotation[1], rotation[2], rotation[3]);
  m_scale = kmPnt3<float>(scale[0], scale[1], scale[2]);
  // Tests the version from this record's own header: a version 100 record ends here and the flag
  // keeps its value.
  if (m_version >= kShadowFlagVersion && stream->Serialize(&m_castShadow, 1, 1) != 1) return false;
  return true;
}
