// One node of a scene file's import tree: what to build (the node kind), its
// names, its local transform and the decomposed transform stored with it,
// the cast-shadow flag and its children, which it owns.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"
#include "Math/kmQuaternion.h"

class krStreamIO;

class siNode {
 public:
  // The record version written; records older than kShadowFlagVersion have
  // no cast-shadow byte.
  static constexpr u32 kVersionWritten = 101;
  static constexpr u32 kShadowFlagVersion = 101;
  // Records nest one per tree level: deeper trees are refused.
  static constexpr u32 kMaxDepth = 256;
  // The smallest record: header, kind, two empty strings and the transform.
  static constexpr u32 kMinRecordSize = 4 + 4 + 4 + 5 + 5 + 64 + 12 + 16 + 12;

  siNode() = default;
  ~siNode();
  siNode(const siNode&) = delete;
  siNode& operator=(const siNode&) = delete;

  // Reads or writes the record and, before its own fields, its children's,
  // as the stream's mode says. Reading refuses (false, with a log line) a
  // record cut short, a child count beyond what the stream still holds and
  // nesting deeper than kMaxDepth; the node then holds what was read.
  bool Serialize(krStreamIO* stream, u32 depth = 0);

  // Appends a new child, owned by this node.
  siNode* AddChild();
  void ClearChildren();

  u32 GetChildCount() const { return static_cast<u32>(m_children.size()); }
  siNode* GetChild(u32 index) const { return index < m_children.size() ? m_children[index] : nullptr; }

  u32 m_version = kVersionWritten;
  u32 m_kind = 0;
  krString m_name;
  krString m_secondName;
  kmMatrix4 m_local;
  kmPnt3<float> m_translation;
  kmPnt3<float> m_scale{1.f, 1.f, 1.f};
  kmQuaternion m_rotation;
  u8 m_castShadow = 0;

 private:
  bool SerializeFields(krStreamIO* stream);

  std::vector<siNode*> m_children;
};
