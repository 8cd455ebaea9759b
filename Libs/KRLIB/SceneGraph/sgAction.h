// Graph actions: visitors that a walk applies to each node of a subtree.
// Each action holds a table of callbacks indexed by node type id; a node
// whose type has no callback is descended into without effect. The
// callback answers whether the walk descends into the node's children.
#pragma once

#include <cstdint>
#include <memory>

#include "Core/krMemSTL.h"
#include "Core/krPrimeHashMap.h"
#include "Core/krStringBasic.h"
#include "Math/kmFrustum.h"
#include "Math/kmPnt3.h"
#include "SceneGraph/sgNode.h"
#include "SceneGraph/sgTypes.h"

class sgStatsDisplay;

class sgAction {
 public:
  sgAction() = default;
  virtual ~sgAction() = default;
  sgAction(const sgAction&) = delete;
  sgAction& operator=(const sgAction&) = delete;

  // Does the action's work on the node; true to descend into its children.
  virtual bool Visit(sgNode* node) = 0;
  // Gives the type the base type's callback when the type has none.
  virtual void Inherit(i32 typeId, i32 baseTypeId) = 0;
};

// An action that also gives each node a priority (a negative one keeps the
// node out of a render list).
class sgPriorityAction : public sgAction {
 public:
  // False: skip the node's subtree (and do not list the node).
  virtual bool GetPriority(f32* out, sgNode* node) = 0;
};

// The callback table shared by every action class: entries 0 to the highest
// type id given at construction, all empty at first.
template <class Callback, class Base = sgAction>
class sgActionTable : public Base {
 public:
  explicit sgActionTable(i32 highestTypeId) : m_table(highestTypeId >= 0 ? u32(highestTypeId) + 1 : 1u, nullptr) {}

  // Null removes the entry. A type id outside the table is reported and ignored.
  void SetCallback(i32 typeId, Callback callback) {
    if (!InTable(typeId)) {
      ReportOutside(typeId);
      return;
    }
    m_table[u32(typeId)] = callback;
  }
  Callback GetCallback(i32 typeId) const { return InTable(typeId) ? m_table[u32(typeId)] : nullptr; }
  void Inherit(i32 typeId, i32 baseTypeId) override {
    if (!InTable(typeId) || !InTable(baseTypeId)) return;
    if (m_table[u32(baseTypeId)] && !m_table[u32(typeId)]) m_table[u32(typeId)] = m_table[u32(baseTypeId)];
  }
  u32 GetTableSize() const { return u32(m_table.size()); }

 protected:
  // The callback for the node's type; none for a type beyond the table.
  Callback Lookup(sgNode* node) const { return GetCallback(node->GetTypeId()); }

 private:
  bool InTable(i32 typeId) const { return typeId >= 0 && u32(typeId) < m_table.size(); }
  void ReportOutside(i32 typeId) const;

  krVector<Callback, krMEMCAT_GRAPH> m_table;
};

void sgReportTypeOutsideTable(i32 typeId, u32 tableSize);

template <class Callback, class Base>
void sgActionTable<Callback, Base>::ReportOutside(i32 typeId) const {
  sgReportTypeOutsideTable(typeId, GetTableSize());
}

// ---------------------------------------------------------------------------
// Actions whose callbacks take the node and the action only.

typedef bool (*sgPlainCallback)(sgNode* node, sgAction* action);

class sgPlainAction : public sgActionTable<sgPlainCallback> {
 public:
  using sgActionTable::sgActionTable;
  bool Visit(sgNode* node) override {
    sgPlainCallback cb = Lookup(node);
    return cb ? cb(node, this) : true;
  }
};

// Calls the callback, ignores its answer and always descends.
class sgVisitAllAction : public sgActionTable<sgPlainCallback> {
 public:
  using sgActionTable::sgActionTable;
  bool Visit(sgNode* node) override {
    if (sgPlainCallback cb = Lookup(node)) cb(node, this);
    return true;
  }
};

// ---------------------------------------------------------------------------
// Find by name: the wanted name and the node found (the last match walked).

struct sgFindNameRecord {
  krString m_name;
  sgNode* m_pFound = nullptr;
};

typedef bool (*sgFindNameCallback)(sgNode* node, sgFindNameRecord* record, sgAction* action);

class sgFindNameAction : public sgActionTable<sgFindNameCallback> {
 public:
  using sgActionTable::sgActionTable;
  bool Visit(sgNode* node) override {
    sgFindNameCallback cb = Lookup(node);
    return cb ? cb(node, &m_record, this) : true;
  }
  void SetName(const krString& name) { m_record.m_name.AssignString(name); }
  void SetResult(sgNode* node) { m_record.m_pFound = node; }
  sgNode* GetResult() const { return m_record.m_pFound; }
  sgFindNameRecord& GetRecord() { return m_record; }

 private:
  sgFindNameRecord m_record;
};

// ---------------------------------------------------------------------------
// Cull: the view volume, held by value.

typedef bool (*sgCullCallback)(sgNode* node, const kmFrustum& viewVolume, sgAction* action);

class sgCullAction : public sgActionTable<sgCullCallback> {
 public:
  using sgActionTable::sgActionTable;
  bool Visit(sgNode* node) override {
    sgCullCallback cb = Lookup(node);
    return cb ? cb(node, m_viewVolume, this) : true;
  }
  void SetViewVolume(const kmFrustum& viewVolume) { m_viewVolume = viewVolume; }
  const kmFrustum& GetViewVolume() const { return m_viewVolume; }

 private:
  kmFrustum m_viewVolume;
};

// ---------------------------------------------------------------------------
// Priority: the eye point; the callback writes the node's priority.

typedef bool (*sgPriorityCallback)(f32* out, sgNode* node, const kmPnt3<float>& eye, sgAction* action);

class sgPriorityTableAction : public sgActionTable<sgPriorityCallback, sgPriorityAction> {
 public:
  using sgActionTable::sgActionTable;
  // Always descends; the priority is given by GetPriority.
  bool Visit(sgNode*) override { return true; }
  // Without a callback the priority is -1 and the walk descends.
  bool GetPriority(f32* out, sgNode* node) override {
    sgPriorityCallback cb = Lookup(node);
    if (!cb) {
      *out = -1.f;
      return true;
    }
    return cb(out, node, m_eye, this);
  }
  void SetEye(const kmPnt3<float>& eye) { m_eye = eye; }
  const kmPnt3<float>& GetEye() const { return m_eye; }

 private:
  kmPnt3<float> m_eye;
};

// ---------------------------------------------------------------------------
// One pointer-sized value handed to every callback (a draw context, a light
// list, the engine's advance value).

typedef bool (*sgValueCallback)(sgNode* node, std::uintptr_t value, sgAction* action);

class sgValueAction : public sgActionTable<sgValueCallback> {
 public:
  using sgActionTable::sgActionTable;
  bool Visit(sgNode* node) override {
    sgValueCallback cb = Lookup(node);
    return cb ? cb(node, m_value, this) : true;
  }
  void SetValue(std::uintptr_t value) { m_value = value; }
  void SetPointer(const void* value) { m_value = reinterpret_cast<std::uintptr_t>(value); }
  std::uintptr_t GetValue() const { return m_value; }

 private:
  std::uintptr_t m_value = 0;
};

// ---------------------------------------------------------------------------
// Collect by type: the wanted type id and the vector the nodes go to.

typedef bool (*sgCollectCallback)(sgNode* node, i32 typeId, sgNodeVector* out, sgAction* action);

class sgCollectAction : public sgActionTable<sgCollectCallback> {
 public:
  using sgActionTable::sgActionTable;
  bool Visit(sgNode* node) override {
    sgCollectCallback cb = Lookup(node);
    return cb ? cb(node, m_typeId, m_pOut, this) : true;
  }
  void SetOutput(sgNodeVector* out) { m_pOut = out; }
  void SetTypeId(i32 typeId) { m_typeId = typeId; }

 private:
  sgNodeVector* m_pOut = nullptr;
  i32 m_typeId = 3;
};

// ---------------------------------------------------------------------------
// Pick: a line (a point and a direction), the nearest node hit and the hits.

struct sgPickRay {
  kmPnt3<float> m_origin;
  kmPnt3<float> m_direction;
};

// Hit flags a pick callback sets: a hit of the node itself, or a line that
// crosses its bounds (search the subtree).
enum : u8 {
  sgPICK_HIT = 2,
  sgPICK_BOUNDS = 4,
};

typedef bool (*sgPickCallback)(sgNode* node, const sgPickRay& ray, u8* hitFlags, sgAction* action);

class sgPickAction : public sgActionTable<sgPickCallback> {
 public:
  using sgActionTable::sgActionTable;
  // With the hit flag set by the callback, the node is a hit at the squared
  // distance from the line's point to its world sphere's centre.
  bool Visit(sgNode* node) override;
  // Takes the line; no nearest node, nearest squared distance the largest float.
  void Reset(const sgPickRay& ray);
  void ClearLists();
  void AddHitRecords(const kmPnt3<float>& a, const kmPnt3<float>& b);
  // A strictly nearer hit replaces the nearest; every hit is listed.
  void AddHit(sgNode* node, f32 squaredDistance);

  const sgPickRay& GetRay() const { return m_ray; }
  sgNode* GetNearest() const { return m_pNearest; }
  f32 GetNearestSquaredDistance() const { return m_nearestSquaredDistance; }
  const sgNodeVector& GetHits() const { return m_hits; }
  const krVector<kmPnt3<float>, krMEMCAT_GRAPH>& GetHitPointsA() const { return m_hitPointsA; }
  const krVector<kmPnt3<float>, krMEMCAT_GRAPH>& GetHitPointsB() const { return m_hitPointsB; }

 private:
  sgPickRay m_ray;
  sgNode* m_pNearest = nullptr;
  sgNodeVector m_hits;
  krVector<kmPnt3<float>, krMEMCAT_GRAPH> m_hitPointsA;
  krVector<kmPnt3<float>, krMEMCAT_GRAPH> m_hitPointsB;
  f32 m_nearestSquaredDistance = 3.4028235e38f;
};

// ---------------------------------------------------------------------------
// A point and a squared distance (LOD selection).

typedef bool (*sgPointCallback)(sgNode* node, const kmPnt3<float>& point, f32 squaredRadius, sgAction* action);

class sgPointAction : public sgActionTable<sgPointCallback> {
 public:
  using sgActionTable::sgActionTable;
  bool Visit(sgNode* node) override {
    sgPointCallback cb = Lookup(node);
    return cb ? cb(node, m_point, m_squaredRadius, this) : true;
  }
  void SetPoint(const kmPnt3<float>& point) { m_point = point; }
  void SetSquaredRadius(f32 squaredRadius) { m_squaredRadius = squaredRadius; }

 private:
  kmPnt3<float> m_point;
  f32 m_squaredRadius = 0.f;
};

// ---------------------------------------------------------------------------
// Statistics: the display the entries go to, shared.

typedef bool (*sgStatsCallback)(sgNode* node, sgStatsDisplay* display, sgAction* action);

class sgStatsAction : public sgActionTable<sgStatsCallback> {
 public:
  using sgActionTable::sgActionTable;
  bool Visit(sgNode* node) override {
    sgStatsCallback cb = Lookup(node);
    return cb ? cb(node, m_target.get(), this) : true;
  }
  void SetTarget(const std::shared_ptr<sgStatsDisplay>& display) { m_target = display; }

 private:
  std::shared_ptr<sgStatsDisplay> m_target;
};

// ---------------------------------------------------------------------------
// Name index: names to nodes, without regard to case.

struct sgNameIndexTraits {
  // Over the upper-cased bytes, so that names equal without regard to case
  // meet in one bucket.
  static u32 Hash(const krString& name);
  static bool Equal(const krString& a, const krString& b) { return krString::StrICmp(a.GetText(), b.GetText()) == 0; }
};

typedef krPrimeHashMap<krString, sgNode*, sgNameIndexTraits, krMEMCAT_GRAPH> sgNameIndex;

class sgNameIndexAction : public sgActionTable<sgPlainCallback> {
 public:
  using sgActionTable::sgActionTable;
  bool Visit(sgNode* node) override {
    sgPlainCallback cb = Lookup(node);
    return cb ? cb(node, this) : true;
  }
  void SetTarget(sgNameIndex* index) { m_pIndex = index; }
  // Enters the node under its name (nothing for an empty name or without an
  // index); a later node of an equal name replaces an earlier one.
  void Add(sgNode* node);

 private:
  sgNameIndex* m_pIndex = nullptr;
};
