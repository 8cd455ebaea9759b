#include "Math/kmPolygonLibGpc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"

namespace {

// ---------------------------------------------------------------------------
// Constants

constexpr int CLIP = 0;
constexpr int SUBJ = 1;
constexpr int ABOVE = 0;
constexpr int BELOW = 1;
constexpr int LEFT = 0;
constexpr int RIGHT = 1;

enum BundleState : i32 { UNBUNDLED = 0, BUNDLE_HEAD = 1, BUNDLE_TAIL = 2 };

// Horizontal-edge state of a polygon along a beam boundary.
enum HState : i32 { NO_H = 0, BOTTOM_H = 1, TOP_H = 2 };

// Row: current state; column: (exists - 1) * 2 + parity after the edge.
constexpr i32 kNextHState[3][6] = {
    {BOTTOM_H, TOP_H, TOP_H, BOTTOM_H, NO_H, NO_H},
    {NO_H, NO_H, NO_H, NO_H, TOP_H, TOP_H},
    {NO_H, NO_H, NO_H, NO_H, BOTTOM_H, BOTTOM_H},
};

// Vertex classes: tr + 2 tl + 4 br + 8 bl.
enum VertexClass : i32 {
  EXT_MAX = 1,    // external maximum
  EXT_LEFT = 2,   // external left intermediate
  EXT_RIGHT = 4,  // external right intermediate
  RIGHT_EDGE = 5,
  INT_MAX_MIN = 6,  // internal maximum and minimum
  INT_MIN = 7,
  EXT_MIN = 8,
  EXT_MAX_MIN = 9,
  LEFT_EDGE = 10,
  INT_LEFT = 11,   // internal left intermediate
  INT_RIGHT = 13,  // internal right intermediate
  INT_MAX = 14,
};

constexpr float kFloatMax = 3.4028235e38f;

// Float equality within the float epsilon. The difference of two floats is
// taken in double precision, which decides this test exactly as extended
// precision would.
// A float difference above the epsilon means the exact one is above it too
// (rounding keeps order and the epsilon is a float), which settles most
// tests without the conversions.
inline bool NearlyEqual(float a, float b) {
  if (std::fabs(a - b) > FLT_EPSILON) return false;
  return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= static_cast<double>(FLT_EPSILON);
}

// ---------------------------------------------------------------------------
// Storage: every block from the memory manager, category 0, plain kind.

// Blocks are recorded with the line of each request. Requests beyond 2 GB
// are refused rather than truncated.
void* AllocateAt(size_t bytes, i32 line) {
  if (bytes == 0 || bytes > 0x7FFFFFFFu) return nullptr;
  return krMemAlloc(static_cast<u32>(bytes), 1, krMEMCAT_DEFAULT, krMEM_RAW, __FILE__, line);
}
#define GPC_ALLOC(bytes) AllocateAt((bytes), __LINE__)
void Release(void* p) {
  if (p) KR_FREE(p);
}

// The storage of one call. Small working records come from a bump allocator
// and are released together when the call ends; every other block the call
// requests goes through Request, which keeps the call's limit on requested
// bytes (0: none). The first request that is refused or fails marks the call
// as failed, and every later request is refused.
class Arena {
 public:
  explicit Arena(size_t limit) : m_limit(limit) {}
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    while (m_pHead) {
      Block* next = m_pHead->next;
      Release(m_pHead);
      m_pHead = next;
    }
  }

  template <class T>
  T* New() {
    static_assert(std::is_trivially_destructible_v<T>);
    void* p = Get(sizeof(T));
    return p ? new (p) T() : nullptr;
  }

  void* Request(size_t bytes, i32 line) {
    if (m_failed || (m_limit && bytes > m_limit - m_requested)) {
      m_failed = true;
      return nullptr;
    }
    void* p = AllocateAt(bytes, line);
    if (!p) {
      m_failed = true;
      return nullptr;
    }
    m_requested += bytes;
    return p;
  }

  bool Failed() const { return m_failed; }

 private:
  struct Block {
    Block* next;
    size_t size;
    size_t used;
  };
  static constexpr size_t kAlign = 16;
  static constexpr size_t kHeader = (sizeof(Block) + kAlign - 1) & ~(kAlign - 1);
  static constexpr size_t kBlockBytes = 16384;

  void* Get(size_t bytes) {
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (!m_pHead || m_pHead->used + bytes > m_pHead->size) {
      size_t size = std::max(kBlockBytes, kHeader + bytes + kAlign);
      Block* b = static_cast<Block*>(Request(size, __LINE__));
      if (!b) return nullptr;
      b->next = m_pHead;
      b->size = size;
      // Keep the records aligned even if the block itself is only 8-aligned.
      uintptr_t base = reinterpret_cast<uintptr_t>(b);
      b->used = ((base + kHeader + kAlign - 1) & ~(uintptr_t)(kAlign - 1)) - base;
      m_pHead = b;
    }
    void* p = reinterpret_cast<char*>(m_pHead) + m_pHead->used;
    m_pHead->used += bytes;
    return p;
  }

  Block* m_pHead = nullptr;
  size_t m_limit;
  size_t m_requested = 0;
  bool m_failed = false;
};
#define ARENA_REQUEST(arena, bytes) (arena).Request((bytes), __LINE__)

// A growable array of plain records in a call's storage.
template <class T>
class WorkArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit WorkArray(Arena& arena) : m_arena(arena) {}
  WorkArray(const WorkArray&) = delete;
  WorkArray& operator=(const WorkArray&) = delete;
  ~WorkArray() { Release(m_p); }

  bool Reserve(size_t n) {
    if (n <= m_capacity) return true;
    const size_t bytes = n > SIZE_MAX / sizeof(T) ? SIZE_MAX : n * sizeof(T);
    T* p = static_cast<T*>(ARENA_REQUEST(m_arena, bytes));
    if (!p) return false;
    if (m_size) std::memcpy(static_cast<void*>(p), m_p, m_size * sizeof(T));
    Release(m_p);
    m_p = p;
    m_capacity = n;
    return true;
  }
  bool Resize(size_t n) {
    if (!Reserve(n)) return false;
    m_size = n;
    return true;
  }
  bool Push(const T& v) {
    if (m_size == m_capacity && !Reserve(m_capacity ? m_capacity * 2 : 16)) return false;
    m_p[m_size++] = v;
    return true;
  }
  // Inserts at index i (i <= size) after the space was reserved.
  void InsertReserved(size_t i, const T& v) {
    for (size_t k = m_size; k > i; --k) m_p[k] = m_p[k - 1];
    m_p[i] = v;
    ++m_size;
  }
  void Clear() { m_size = 0; }
  size_t Size() const { return m_size; }
  size_t Capacity() const { return m_capacity; }
  T* Data() { return m_p; }
  T& operator[](size_t i) { return m_p[i]; }
  const T& operator[](size_t i) const { return m_p[i]; }

 private:
  Arena& m_arena;
  T* m_p = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

// ---------------------------------------------------------------------------
// Working records

struct OutVertex {
  float x;
  float y;
  OutVertex* next;
};

// Output polygon of polygon mode.
struct OutPoly {
  i32 active;
  i32 hole;
  OutVertex* v[2];  // left end (list head), right end (list tail)
  OutPoly* next;
  OutPoly* proxy;
  // Nodes whose proxy is this node, chained from here (a proxy's own chain).
  OutPoly* nextMember;
  OutPoly* lastMember;
};

// Output strip of strip mode: a left and a right vertex list.
struct OutStrip {
  i32 active;  // vertex count
  OutVertex* head[2];
  OutVertex* tail[2];
  OutStrip* next;
};

template <class Out>
struct Edge {
  kmPnt2<float> bot;
  kmPnt2<float> top;
  float xb;         // x at the bottom of the current beam
  float xt;         // x at its top
  float dx;         // change of x per unit of y
  i32 type;         // CLIP or SUBJ
  u8 bundle[2][2];  // [ABOVE/BELOW][CLIP/SUBJ]
  u8 bside[2];
  u8 bstate[2];
  Out* outp[2];
  Edge* prev;  // active edge table
  Edge* next;
  // The bound: its edges join kept vertices kv[0..k) of one contour, in
  // the direction step (+1 or -1); this edge is the bound's edge number
  // index and its top is vertex at. The record moves on to the next edge
  // of the bound when the sweep passes its top and hasSucc is set.
  const kmPnt2<float>* kv;
  i32 k;
  i32 at;
  i32 index;
  i8 step;
  bool hasSucc;
};

template <class Out>
struct Crossing {
  Edge<Out>* ie[2];
  float x;
  float y;  // relative to the bottom of the beam
  Crossing* next;
};

struct Box {
  float xmin, ymin, xmax, ymax;
};

// A bound waiting in the local-minima table.
template <class Out>
struct BoundRef {
  float y;
  u32 seq;
  Edge<Out>* edge;
};

// The bounds starting at one height: entries [begin, end) of the sorted bounds.
struct LocalMin {
  float y;
  u32 begin;
  u32 end;
};

// A strict weak order for floats even when an overflow made a NaN.
inline bool FloatLess(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
  return a < b;
}

// ---------------------------------------------------------------------------
// Input checks

bool HasContours(const kmGpcPolygon* p) { return p && p->m_nContours > 0 && p->m_pContours; }

bool IsUsableContour(const kmGpcVertexList& c) {
  if (c.m_nVertices <= 0 || !c.m_pVertices) return false;
  for (i32 i = 0; i < c.m_nVertices; ++i) {
    if (!std::isfinite(c.m_pVertices[i].x) || !std::isfinite(c.m_pVertices[i].y)) return false;
  }
  return true;
}

Box ContourBox(const kmGpcVertexList& c) {
  Box b{kFloatMax, kFloatMax, -kFloatMax, -kFloatMax};
  for (i32 i = 0; i < c.m_nVertices; ++i) {
    const kmPnt2<float>& v = c.m_pVertices[i];
    if (v.x < b.xmin) b.xmin = v.x;
    if (v.x > b.xmax) b.xmax = v.x;
    if (v.y < b.ymin) b.ymin = v.y;
    if (v.y > b.ymax) b.ymax = v.y;
  }
  return b;
}

bool BoxesOverlap(const Box& s, const Box& c) {
  return !(s.xmax < c.xmin || s.xmin > c.xmax) && !(s.ymax < c.ymin || s.ymin > c.ymax);
}

void MakeEmpty(kmGpcPolygon* result, const kmGpcPolygon* subject, const kmGpcPolygon* clip) {
  if (result == subject || result == clip) kmGpcFreePolygon(result);
  result->m_nContours = 0;
  result->m_pHoles = nullptr;
  result->m_pContours = nullptr;
}

void MakeEmpty(kmGpcTristrip* result) {
  result->m_nStrips = 0;
  result->m_pStrips = nullptr;
}

bool IsTrivial(i32 op, bool subjHas, bool clipHas) {
  return (!subjHas && !clipHas) || (!subjHas && (op == kmGPC_DIFF || op == kmGPC_INT)) || (!clipHas && op == kmGPC_INT);
}

// ---------------------------------------------------------------------------
// Output in polygon mode

class PolygonOutput {
 public:
  using Out = OutPoly;
  using E = Edge<OutPoly>;

  explicit PolygonOutput(Arena& arena) : m_arena(arena) {}

  // The boundary output of an edge reads and writes that edge only, so the
  // passes after it may run on each edge right behind it.
  static constexpr bool kEdgeLocalBoundary = true;

  void StartBeam() { m_px = -kFloatMax; }

  // A left or right edge passing through the boundary only carries its
  // polygon on; everything else is an event.
  void AtBoundary(E* edge, i32 vclass, float yb) {
    if ((vclass == LEFT_EDGE || vclass == RIGHT_EDGE) && edge->bot.y != yb) {
      edge->outp[ABOVE] = edge->outp[BELOW];
      m_px = edge->xb;
      return;
    }
    AtBoundaryEvent(edge, vclass, yb);
  }
  void AtCrossing(E* e0, E* e1, i32 vclass, float ix, float iy);
  void Assemble(kmGpcPolygon* result);

 private:
  void AtBoundaryEvent(E* edge, i32 vclass, float yb);

  void AddLocalMin(E* edge, float x, float y) {
    OutPoly* p = m_arena.New<OutPoly>();
    OutVertex* v = m_arena.New<OutVertex>();
    if (!p || !v) {
      edge->outp[ABOVE] = nullptr;
      return;
    }
    v->x = x;
    v->y = y;
    v->next = nullptr;
    p->active = 1;
    p->hole = 0;
    p->v[LEFT] = p->v[RIGHT] = v;
    p->proxy = p;
    p->nextMember = nullptr;
    p->lastMember = p;
    p->next = m_pList;
    m_pList = p;
    edge->outp[ABOVE] = p;
  }

  void AddLeft(OutPoly* p, float x, float y) {
    if (!p) return;
    OutVertex* v = m_arena.New<OutVertex>();
    if (!v) return;
    v->x = x;
    v->y = y;
    v->next = p->proxy->v[LEFT];
    p->proxy->v[LEFT] = v;
  }

  void AddRight(OutPoly* p, float x, float y) {
    if (!p) return;
    OutVertex* v = m_arena.New<OutVertex>();
    if (!v) return;
    v->x = x;
    v->y = y;
    v->next = nullptr;
    p->proxy->v[RIGHT]->next = v;
    p->proxy->v[RIGHT] = v;
  }

  // Every node that referred to the source proxy now refers to the target;
  // the source's chain of such nodes joins the target's.
  static void Retarget(OutPoly* source, OutPoly* target) {
    for (OutPoly* n = source; n; n = n->nextMember) {
      n->active = 0;
      n->proxy = target;
    }
    target->lastMember->nextMember = source;
    target->lastMember = source->lastMember;
  }

  // p's list goes before q's; q becomes a hole.
  void MergeLeft(OutPoly* p, OutPoly* q) {
    if (!p || !q) return;
    q->proxy->hole = 1;
    if (p->proxy != q->proxy) {
      OutPoly* source = p->proxy;
      OutPoly* target = q->proxy;
      source->v[RIGHT]->next = target->v[LEFT];
      target->v[LEFT] = source->v[LEFT];
      Retarget(source, target);
    }
  }

  // p's list goes after q's; q becomes external.
  void MergeRight(OutPoly* p, OutPoly* q) {
    if (!p || !q) return;
    q->proxy->hole = 0;
    if (p->proxy != q->proxy) {
      OutPoly* source = p->proxy;
      OutPoly* target = q->proxy;
      target->v[RIGHT]->next = source->v[LEFT];
      target->v[RIGHT] = source->v[RIGHT];
      Retarget(source, target);
    }
  }

  Arena& m_arena;
  OutPoly* m_pList = nullptr;
  OutPoly* m_pCurrent = nullptr;
  float m_px = -kFloatMax;
};

void PolygonOutput::AtBoundaryEvent(E* edge, i32 vclass, float yb) {
  const float xb = edge->xb;
  OutPoly*& cf = m_pCurrent;
  switch (vclass) {
    case EXT_MIN:
    case INT_MIN:
      AddLocalMin(edge, xb, yb);
      m_px = xb;
      cf = edge->outp[ABOVE];
      break;
    case EXT_RIGHT:
      if (xb != m_px) {
        AddRight(cf, xb, yb);
        m_px = xb;
      }
      edge->outp[ABOVE] = cf;
      cf = nullptr;
      break;
    case EXT_LEFT:
      AddLeft(edge->outp[BELOW], xb, yb);
      m_px = xb;
      cf = edge->outp[BELOW];
      break;
    case EXT_MAX:
      if (xb != m_px) {
        AddLeft(cf, xb, yb);
        m_px = xb;
      }
      MergeRight(cf, edge->outp[BELOW]);
      cf = nullptr;
      break;
    case INT_LEFT:
      if (xb != m_px) {
        AddLeft(cf, xb, yb);
        m_px = xb;
      }
      edge->outp[ABOVE] = cf;
      cf = nullptr;
      break;
    case INT_RIGHT:
      AddRight(edge->outp[BELOW], xb, yb);
      m_px = xb;
      cf = edge->outp[BELOW];
      edge->outp[BELOW] = nullptr;
      break;
    case INT_MAX:
      if (xb != m_px) {
        AddRight(cf, xb, yb);
        m_px = xb;
      }
      MergeLeft(cf, edge->outp[BELOW]);
      cf = nullptr;
      edge->outp[BELOW] = nullptr;
      break;
    case INT_MAX_MIN:
      if (xb != m_px) {
        AddRight(cf, xb, yb);
        m_px = xb;
      }
      MergeLeft(cf, edge->outp[BELOW]);
      edge->outp[BELOW] = nullptr;
      AddLocalMin(edge, xb, yb);
      cf = edge->outp[ABOVE];
      break;
    case EXT_MAX_MIN:
      if (xb != m_px) {
        AddLeft(cf, xb, yb);
        m_px = xb;
      }
      MergeRight(cf, edge->outp[BELOW]);
      edge->outp[BELOW] = nullptr;
      AddLocalMin(edge, xb, yb);
      cf = edge->outp[ABOVE];
      break;
    case LEFT_EDGE:
      if (edge->bot.y == yb) AddLeft(edge->outp[BELOW], xb, yb);
      edge->outp[ABOVE] = edge->outp[BELOW];
      m_px = xb;
      break;
    case RIGHT_EDGE:
      if (edge->bot.y == yb) AddRight(edge->outp[BELOW], xb, yb);
      edge->outp[ABOVE] = edge->outp[BELOW];
      m_px = xb;
      break;
    default:
      break;
  }
}

void PolygonOutput::AtCrossing(E* e0, E* e1, i32 vclass, float ix, float iy) {
  OutPoly* p = e0->outp[ABOVE];
  OutPoly* q = e1->outp[ABOVE];
  switch (vclass) {
    case EXT_MIN:
    case INT_MIN:
      AddLocalMin(e0, ix, iy);
      e1->outp[ABOVE] = e0->outp[ABOVE];
      break;
    case EXT_RIGHT:
      if (p) {
        AddRight(p, ix, iy);
        e1->outp[ABOVE] = p;
        e0->outp[ABOVE] = nullptr;
      }
      break;
    case EXT_LEFT:
      if (q) {
        AddLeft(q, ix, iy);
        e0->outp[ABOVE] = q;
        e1->outp[ABOVE] = nullptr;
      }
      break;
    case EXT_MAX:
      if (p && q) {
        AddLeft(p, ix, iy);
        MergeRight(p, q);
        e0->outp[ABOVE] = nullptr;
        e1->outp[ABOVE] = nullptr;
      }
      break;
    case INT_LEFT:
      if (p) {
        AddLeft(p, ix, iy);
        e1->outp[ABOVE] = p;
        e0->outp[ABOVE] = nullptr;
      }
      break;
    case INT_RIGHT:
      if (q) {
        AddRight(q, ix, iy);
        e0->outp[ABOVE] = q;
        e1->outp[ABOVE] = nullptr;
      }
      break;
    case INT_MAX:
      if (p && q) {
        AddRight(p, ix, iy);
        MergeLeft(p, q);
        e0->outp[ABOVE] = nullptr;
        e1->outp[ABOVE] = nullptr;
      }
      break;
    case INT_MAX_MIN:
      if (p && q) {
        AddRight(p, ix, iy);
        MergeLeft(p, q);
        AddLocalMin(e0, ix, iy);
        e1->outp[ABOVE] = e0->outp[ABOVE];
      }
      break;
    case EXT_MAX_MIN:
      if (p && q) {
        AddLeft(p, ix, iy);
        MergeRight(p, q);
        AddLocalMin(e0, ix, iy);
        e1->outp[ABOVE] = e0->outp[ABOVE];
      }
      break;
    default:
      break;
  }
}

void PolygonOutput::Assemble(kmGpcPolygon* result) {
  i32 nContours = 0;
  for (OutPoly* p = m_pList; p; p = p->next) {
    if (!p->active) continue;
    i32 n = 0;
    for (OutVertex* v = p->proxy->v[LEFT]; v; v = v->next) ++n;
    if (n > 2) {
      p->active = n;
      ++nContours;
    } else {
      p->active = 0;
    }
  }
  result->m_nContours = 0;
  result->m_pHoles = nullptr;
  result->m_pContours = nullptr;
  if (nContours == 0) return;

  i32* holes = static_cast<i32*>(ARENA_REQUEST(m_arena, nContours * sizeof(i32)));
  kmGpcVertexList* contours =
      static_cast<kmGpcVertexList*>(ARENA_REQUEST(m_arena, nContours * sizeof(kmGpcVertexList)));
  if (!holes || !contours) {
    Release(holes);
    Release(contours);
    return;
  }
  i32 c = 0;
  for (OutPoly* p = m_pList; p; p = p->next) {
    if (!p->active) continue;
    const i32 n = p->active;
    kmPnt2<float>* vertices = static_cast<kmPnt2<float>*>(ARENA_REQUEST(m_arena, n * sizeof(kmPnt2<float>)));
    if (!vertices) {
      for (i32 k = 0; k < c; ++k) Release(contours[k].m_pVertices);
      Release(holes);
      Release(contours);
      return;
    }
    holes[c] = p->proxy->hole;
    contours[c].m_nVertices = n;
    contours[c].m_pVertices = vertices;
    // The list runs the other way round from the stored contour.
    i32 i = n - 1;
    for (OutVertex* v = p->proxy->v[LEFT]; v && i >= 0; v = v->next, --i) {
      vertices[i] = kmPnt2<float>(v->x, v->y);
    }
    ++c;
  }
  result->m_nContours = nContours;
  result->m_pHoles = holes;
  result->m_pContours = contours;
}

// ---------------------------------------------------------------------------
// Output in strip mode

class StripOutput {
 public:
  using Out = OutStrip;
  using E = Edge<OutStrip>;

  explicit StripOutput(Arena& arena) : m_arena(arena) {}

  // The boundary output reads the current edge, an edge to the left.
  static constexpr bool kEdgeLocalBoundary = false;

  void StartBeam() {}
  void AtBoundary(E* edge, i32 vclass, float yb);
  void AtCrossing(E* e0, E* e1, i32 vclass, float ix, float iy);
  void Assemble(kmGpcTristrip* result);

 private:
  // Appends (x, y) to one list of the strip on the given side of the edge.
  void Add(E* edge, int where, int list, float x, float y) {
    if (!edge) return;
    OutStrip* s = edge->outp[where];
    if (!s) return;
    OutVertex* v = m_arena.New<OutVertex>();
    if (!v) return;
    v->x = x;
    v->y = y;
    v->next = nullptr;
    if (s->tail[list]) {
      s->tail[list]->next = v;
    } else {
      s->head[list] = v;
    }
    s->tail[list] = v;
    ++s->active;
  }

  // A new strip whose left list starts at (x, y); it becomes the edge's strip above.
  void NewStrip(E* edge, float x, float y) {
    if (!edge) return;
    OutStrip* s = m_arena.New<OutStrip>();
    if (!s) {
      edge->outp[ABOVE] = nullptr;
      return;
    }
    *s = OutStrip{};
    if (m_pTail) {
      m_pTail->next = s;
    } else {
      m_pList = s;
    }
    m_pTail = s;
    edge->outp[ABOVE] = s;
    Add(edge, ABOVE, LEFT, x, y);
  }

  // The nearest edge left (or right) of e with a strip above, and its x at height y.
  static E* NearestLeft(E* e, float y, float* x) {
    for (E* d = e->prev; d; d = d->prev) {
      if (d->outp[ABOVE]) {
        *x = d->bot.x + d->dx * (y - d->bot.y);
        return d;
      }
    }
    return nullptr;
  }
  static E* NearestRight(E* e, float y, float* x) {
    for (E* d = e->next; d; d = d->next) {
      if (d->outp[ABOVE]) {
        *x = d->bot.x + d->dx * (y - d->bot.y);
        return d;
      }
    }
    return nullptr;
  }

  // The part of the internal minimum and internal right intermediate that
  // restarts the current left edge's strip at yb.
  void RestartCurrentLeft(float yb) {
    if (m_currentKind != LEFT_EDGE || !m_pCurrent) return;
    if (m_pCurrent->bot.y != yb) Add(m_pCurrent, BELOW, LEFT, m_pCurrent->xb, yb);
    NewStrip(m_pCurrent, m_pCurrent->xb, yb);
  }

  // Whether (x, y) is still to be added to the right list of strip s: when x
  // differs from the current edge's x, or when the strip's left list does not
  // already end at that very point (a current edge taken over by another
  // strip at a touching vertex).
  bool NeedsRight(const OutStrip* s, float x, float y) const {
    if (!m_pCurrent || x != m_pCurrent->xb) return true;
    return !(s && s->tail[LEFT] && s->tail[LEFT]->x == x && s->tail[LEFT]->y == y);
  }
  OutStrip* CurrentAbove() const { return m_pCurrent ? m_pCurrent->outp[ABOVE] : nullptr; }

  Arena& m_arena;
  OutStrip* m_pList = nullptr;
  OutStrip* m_pTail = nullptr;
  E* m_pCurrent = nullptr;
  i32 m_currentKind = 0;
};

void StripOutput::AtBoundary(E* edge, i32 vclass, float yb) {
  const float xb = edge->xb;
  E*& cf = m_pCurrent;
  switch (vclass) {
    case EXT_MIN:
      NewStrip(edge, xb, yb);
      cf = edge;
      break;
    case EXT_RIGHT:
      edge->outp[ABOVE] = CurrentAbove();
      if (NeedsRight(edge->outp[ABOVE], xb, yb)) Add(edge, ABOVE, RIGHT, xb, yb);
      cf = nullptr;
      break;
    case EXT_LEFT:
      Add(edge, BELOW, LEFT, xb, yb);
      edge->outp[ABOVE] = nullptr;
      cf = edge;
      break;
    case EXT_MAX:
      if (NeedsRight(edge->outp[BELOW], xb, yb)) Add(edge, BELOW, RIGHT, xb, yb);
      edge->outp[ABOVE] = nullptr;
      cf = nullptr;
      break;
    case INT_MIN:
      RestartCurrentLeft(yb);
      edge->outp[ABOVE] = CurrentAbove();
      Add(edge, ABOVE, RIGHT, xb, yb);
      break;
    case INT_LEFT:
      NewStrip(edge, xb, yb);
      cf = edge;
      m_currentKind = INT_LEFT;
      break;
    case INT_RIGHT:
      RestartCurrentLeft(yb);
      Add(edge, BELOW, RIGHT, xb, yb);
      edge->outp[ABOVE] = nullptr;
      break;
    case INT_MAX:
      Add(edge, BELOW, LEFT, xb, yb);
      edge->outp[ABOVE] = nullptr;
      m_currentKind = INT_MAX;
      break;
    case INT_MAX_MIN:
      Add(edge, BELOW, LEFT, xb, yb);
      edge->outp[ABOVE] = CurrentAbove();
      if (NeedsRight(edge->outp[ABOVE], xb, yb)) Add(cf, ABOVE, RIGHT, xb, yb);
      cf = edge;
      break;
    case EXT_MAX_MIN:
      Add(edge, BELOW, RIGHT, xb, yb);
      edge->outp[ABOVE] = nullptr;
      NewStrip(edge, xb, yb);
      cf = edge;
      break;
    case LEFT_EDGE:
      if (edge->bot.y == yb) Add(edge, BELOW, LEFT, xb, yb);
      edge->outp[ABOVE] = edge->outp[BELOW];
      cf = edge;
      m_currentKind = LEFT_EDGE;
      break;
    case RIGHT_EDGE:
      edge->outp[ABOVE] = CurrentAbove();
      if (m_currentKind == LEFT_EDGE && cf) {
        if (cf->bot.y == yb) {
          Add(edge, BELOW, RIGHT, xb, yb);
        } else if (edge->bot.y == yb) {
          Add(cf, BELOW, LEFT, cf->xb, yb);
          Add(edge, BELOW, RIGHT, xb, yb);
        }
      } else {
        Add(edge, BELOW, RIGHT, xb, yb);
        Add(edge, ABOVE, RIGHT, xb, yb);
      }
      cf = nullptr;
      break;
    default:
      break;
  }
}

void StripOutput::AtCrossing(E* e0, E* e1, i32 vclass, float ix, float iy) {
  const bool p = e0->outp[ABOVE] != nullptr;
  const bool q = e1->outp[ABOVE] != nullptr;
  float px = 0.f;
  float nx = 0.f;
  switch (vclass) {
    case EXT_MIN:
      NewStrip(e1, ix, iy);
      e0->outp[ABOVE] = e1->outp[ABOVE];
      break;
    case EXT_RIGHT:
      if (p) {
        E* left = NearestLeft(e0, iy, &px);
        Add(left, ABOVE, LEFT, px, iy);
        Add(e0, ABOVE, RIGHT, ix, iy);
        e1->outp[ABOVE] = e0->outp[ABOVE];
        e0->outp[ABOVE] = nullptr;
      }
      break;
    case EXT_LEFT:
      if (q) {
        E* right = NearestRight(e1, iy, &nx);
        Add(e1, ABOVE, LEFT, ix, iy);
        Add(right, ABOVE, RIGHT, nx, iy);
        e0->outp[ABOVE] = e1->outp[ABOVE];
        e1->outp[ABOVE] = nullptr;
      }
      break;
    case EXT_MAX:
      if (p && q) {
        Add(e0, ABOVE, LEFT, ix, iy);
        e0->outp[ABOVE] = nullptr;
        e1->outp[ABOVE] = nullptr;
      }
      break;
    case INT_MIN: {
      E* left = NearestLeft(e0, iy, &px);
      Add(left, ABOVE, LEFT, px, iy);
      E* right = NearestRight(e1, iy, &nx);
      Add(right, ABOVE, RIGHT, nx, iy);
      if (!left || !right) break;
      NewStrip(left, px, iy);
      e1->outp[ABOVE] = left->outp[ABOVE];
      Add(e1, ABOVE, RIGHT, ix, iy);
      NewStrip(e0, ix, iy);
      right->outp[ABOVE] = e0->outp[ABOVE];
      Add(right, ABOVE, RIGHT, nx, iy);
      break;
    }
    case INT_LEFT:
      if (p) {
        Add(e0, ABOVE, LEFT, ix, iy);
        E* right = NearestRight(e1, iy, &nx);
        Add(right, ABOVE, RIGHT, nx, iy);
        e1->outp[ABOVE] = e0->outp[ABOVE];
        e0->outp[ABOVE] = nullptr;
      }
      break;
    case INT_RIGHT:
      if (q) {
        Add(e1, ABOVE, RIGHT, ix, iy);
        E* left = NearestLeft(e0, iy, &px);
        Add(left, ABOVE, LEFT, px, iy);
        e0->outp[ABOVE] = e1->outp[ABOVE];
        e1->outp[ABOVE] = nullptr;
      }
      break;
    case INT_MAX:
      if (p && q) {
        Add(e0, ABOVE, RIGHT, ix, iy);
        Add(e1, ABOVE, LEFT, ix, iy);
        e0->outp[ABOVE] = nullptr;
        e1->outp[ABOVE] = nullptr;
        E* left = NearestLeft(e0, iy, &px);
        Add(left, ABOVE, LEFT, px, iy);
        NewStrip(left, px, iy);
        E* right = NearestRight(e1, iy, &nx);
        Add(right, ABOVE, RIGHT, nx, iy);
        if (!left || !right) break;
        right->outp[ABOVE] = left->outp[ABOVE];
        Add(right, ABOVE, RIGHT, nx, iy);
      }
      break;
    case INT_MAX_MIN:
      if (p && q) {
        Add(e0, ABOVE, RIGHT, ix, iy);
        Add(e1, ABOVE, LEFT, ix, iy);
        E* left = NearestLeft(e0, iy, &px);
        Add(left, ABOVE, LEFT, px, iy);
        NewStrip(left, px, iy);
        E* right = NearestRight(e1, iy, &nx);
        Add(right, ABOVE, RIGHT, nx, iy);
        if (!left || !right) break;
        e1->outp[ABOVE] = left->outp[ABOVE];
        Add(e1, ABOVE, RIGHT, ix, iy);
        NewStrip(e0, ix, iy);
        right->outp[ABOVE] = e0->outp[ABOVE];
        Add(right, ABOVE, RIGHT, nx, iy);
      }
      break;
    case EXT_MAX_MIN:
      if (p && q) {
        Add(e0, ABOVE, LEFT, ix, iy);
        NewStrip(e1, ix, iy);
        e0->outp[ABOVE] = e1->outp[ABOVE];
      }
      break;
    default:
      break;
  }
}

void StripOutput::Assemble(kmGpcTristrip* result) {
  i32 nStrips = 0;
  for (OutStrip* s = m_pList; s; s = s->next) {
    if (s->active > 2) ++nStrips;
  }
  result->m_nStrips = 0;
  result->m_pStrips = nullptr;
  if (nStrips == 0) return;
  kmGpcVertexList* strips = static_cast<kmGpcVertexList*>(ARENA_REQUEST(m_arena, nStrips * sizeof(kmGpcVertexList)));
  if (!strips) return;
  i32 k = 0;
  for (OutStrip* s = m_pList; s; s = s->next) {
    if (s->active <= 2) continue;
    kmPnt2<float>* vertices = static_cast<kmPnt2<float>*>(ARENA_REQUEST(m_arena, s->active * sizeof(kmPnt2<float>)));
    if (!vertices) {
      for (i32 j = 0; j < k; ++j) Release(strips[j].m_pVertices);
      Release(strips);
      return;
    }
    i32 n = 0;
    // Alternately from the left and the right list, left first.
    OutVertex* lt = s->head[LEFT];
    OutVertex* rt = s->head[RIGHT];
    while ((lt || rt) && n < s->active) {
      if (lt) {
        vertices[n++] = kmPnt2<float>(lt->x, lt->y);
        lt = lt->next;
      }
      if (rt && n < s->active) {
        vertices[n++] = kmPnt2<float>(rt->x, rt->y);
        rt = rt->next;
      }
    }
    strips[k].m_nVertices = n;
    strips[k].m_pVertices = vertices;
    ++k;
  }
  result->m_nStrips = nStrips;
  result->m_pStrips = strips;
}

// ---------------------------------------------------------------------------
// The sweep

template <class Output>
class Clipper {
 public:
  using Out = typename Output::Out;
  using E = Edge<Out>;

  Clipper(i32 op, Arena& arena, Output& output)
      : m_op(op),
        m_arena(arena),
        m_out(output),
        m_kept{WorkArray<kmPnt2<float>>(arena), WorkArray<kmPnt2<float>>(arena)},
        m_keptContours(arena),
        m_bounds(arena),
        m_lmt(arena),
        m_sorted(arena) {}

  // Builds the local-minima table; false when no bound exists or the
  // storage failed.
  bool Build(const kmGpcPolygon* subject, const kmGpcPolygon* clip);
  void Sweep();

 private:
  bool FlagContours(const kmGpcPolygon* subject, const kmGpcPolygon* clip, WorkArray<u8>* use);
  bool BuildBounds(const kmGpcPolygon* polygon, const WorkArray<u8>& use, i32 type);
  void StartEdge(E* e, i32 bottom, i32 index);
  void AddBound(E* first, float y);

  void InsertLocalMinima();
  bool BuildBundles(float yb, float* lowestTop);
  void BundleEdge(E* e, float yb, E*& e0, bool& goesOn, float& lowest);
  void ProcessBoundary(float yb, float yt, float dy, bool hasNext);
  // The state of one boundary pass, kept apart from the edges so that
  // writing an edge's byte flags does not make it read again.
  struct BoundaryPass {
    i32 op;
    i32 parity;  // bit CLIP and bit SUBJ: the parity of each polygon
    i32 horiz[2];
  };
  // An unbundled edge of one polygon that goes on below and above the
  // boundary: its bundle flags are its own polygon's only, on both sides.
  static bool GoesOnAlone(const E* edge) {
    static constexpr u8 kAlone[2][4] = {{1, 0, 1, 0}, {0, 1, 0, 1}};  // CLIP, SUBJ
    return std::memcmp(edge->bundle, kAlone[edge->type], sizeof kAlone[0]) == 0;
  }
  void BoundaryOfEdge(E* edge, float yb, BoundaryPass& pass);
  void BoundaryEvent(E* edge, float yb, BoundaryPass& pass);
  bool EndOrAdvance(E* edge, float yb, float yt);
  void SortEdge(E* edge, float dy);
  void ProcessCrossings(float yb);
  void SwapInTable(E* e0, E* e1);
  static bool AreNeighbours(const E* e0, const E* e1) {
    const E* e = e0->next;
    while (e && e != e1 && e->bstate[ABOVE] == BUNDLE_TAIL) e = e->next;
    return e == e1;
  }
  void PrepareEdge(E* edge, float yt);
  void PrepareNextBeam(float yt);
  bool PrepareAndBundle(float yt, float* lowestTop);
  bool SkipLoneBottom();
  static float XAt(const E* edge, float y) {
    return edge->top.y == y ? edge->top.x : edge->bot.x + edge->dx * (y - edge->bot.y);
  }
  bool IsQuietBeam(float yb, float yt, bool alone, size_t* count);
  bool QuietBeam(float yb, float yt, size_t count, float* lowestTop, bool* alone);

  i32 m_op;
  Arena& m_arena;
  Output& m_out;

  // The vertices of each polygon that are not in the middle of a horizontal
  // run: a contour with a horizontal edge has its own copied to m_kept.
  struct KeptContour {
    const kmPnt2<float>* vertices;  // the contour's own, or null: copied from start
    size_t start;
    i32 count;
  };
  WorkArray<kmPnt2<float>> m_kept[2];
  WorkArray<KeptContour> m_keptContours;
  WorkArray<BoundRef<Out>> m_bounds;
  WorkArray<LocalMin> m_lmt;
  u32 m_boundSeq = 0;
  size_t m_lmtIndex = 0;
  // No output comes from above this height: bounds start no higher and the
  // sweep ends at it.
  float m_yStop = kFloatMax;

  E* m_pAet = nullptr;
  Crossing<Out>* m_pCrossings = nullptr;
  // Crossing records of one beam, kept for the next beams.
  Crossing<Out>* m_pFreeCrossings = nullptr;
  // Sorted-edge table, left to right by x at the top of the beam; the x at
  // the bottom and top and the dx of its edges stay as they are while it
  // is built.
  WorkArray<E*> m_sorted;
  i32 m_parity[2] = {0, 0};
};

template <class Output>
bool Clipper<Output>::FlagContours(const kmGpcPolygon* subject, const kmGpcPolygon* clip, WorkArray<u8>* use) {
  const kmGpcPolygon* polys[2] = {clip, subject};
  WorkArray<Box> boxes[2] = {WorkArray<Box>(m_arena), WorkArray<Box>(m_arena)};
  for (int t = 0; t < 2; ++t) {
    const kmGpcPolygon* p = polys[t];
    const i32 n = HasContours(p) ? p->m_nContours : 0;
    if (!use[t].Resize(n)) return false;
    for (i32 c = 0; c < n; ++c) use[t][c] = IsUsableContour(p->m_pContours[c]) ? 1 : 0;
  }
  if ((m_op != kmGPC_DIFF && m_op != kmGPC_INT) || use[CLIP].Size() == 0 || use[SUBJ].Size() == 0) {
    return true;
  }
  // Contours whose boxes meet no contour of the other polygon take no part.
  for (int t = 0; t < 2; ++t) {
    if (!boxes[t].Resize(use[t].Size())) return false;
    for (size_t c = 0; c < use[t].Size(); ++c) {
      boxes[t][c] =
          use[t][c] ? ContourBox(polys[t]->m_pContours[c]) : Box{kFloatMax, kFloatMax, -kFloatMax, -kFloatMax};
    }
  }
  WorkArray<u8> overlaps[2] = {WorkArray<u8>(m_arena), WorkArray<u8>(m_arena)};
  if (!overlaps[CLIP].Resize(use[CLIP].Size()) || !overlaps[SUBJ].Resize(use[SUBJ].Size())) return false;
  std::memset(overlaps[CLIP].Data(), 0, overlaps[CLIP].Size());
  std::memset(overlaps[SUBJ].Data(), 0, overlaps[SUBJ].Size());
  for (size_t s = 0; s < use[SUBJ].Size(); ++s) {
    for (size_t c = 0; c < use[CLIP].Size(); ++c) {
      if (BoxesOverlap(boxes[SUBJ][s], boxes[CLIP][c])) {
        overlaps[SUBJ][s] = 1;
        overlaps[CLIP][c] = 1;
      }
    }
  }
  for (size_t c = 0; c < use[CLIP].Size(); ++c) {
    if (!overlaps[CLIP][c]) use[CLIP][c] = 0;
  }
  if (m_op == kmGPC_INT) {
    for (size_t s = 0; s < use[SUBJ].Size(); ++s) {
      if (!overlaps[SUBJ][s]) use[SUBJ][s] = 0;
    }
  }
  // Above the top of the subject nothing is inside it, nor, for an
  // intersection, above the top of the clip polygon.
  float top[2] = {-kFloatMax, -kFloatMax};
  bool any[2] = {false, false};
  for (int t = 0; t < 2; ++t) {
    for (size_t c = 0; c < use[t].Size(); ++c) {
      if (!use[t][c]) continue;
      any[t] = true;
      top[t] = std::max(top[t], boxes[t][c].ymax);
    }
  }
  if (m_op == kmGPC_INT && any[SUBJ] && any[CLIP]) {
    m_yStop = std::min(top[SUBJ], top[CLIP]);
  } else if (m_op == kmGPC_DIFF && any[SUBJ]) {
    m_yStop = top[SUBJ];
  }
  return true;
}

template <class Output>
void Clipper<Output>::AddBound(E* first, float y) {
  m_bounds.Push(BoundRef<Out>{y, m_boundSeq++, first});
}

// Makes e the bound's edge number index, from kept vertex bottom to the next
// one in the bound's direction; the bound goes on above it while y keeps
// rising, the next edge starts no higher than m_yStop and the bound has
// fewer edges than its contour.
template <class Output>
inline void Clipper<Output>::StartEdge(E* e, i32 bottom, i32 index) {
  const kmPnt2<float>* kv = e->kv;
  const i32 k = e->k;
  auto step = [k, s = e->step](i32 v) {
    if (s > 0) return v + 1 == k ? 0 : v + 1;
    return v == 0 ? k - 1 : v - 1;
  };
  const i32 top = step(bottom);
  e->bot = kv[bottom];
  e->top = kv[top];
  e->xb = e->bot.x;
  e->xt = e->bot.x;
  e->dx = (e->top.x - e->bot.x) / (e->top.y - e->bot.y);
  e->at = top;
  e->index = index;
  e->hasSucc = kv[step(top)].y > kv[top].y && kv[top].y <= m_yStop && index + 1 < k;
}

template <class Output>
bool Clipper<Output>::BuildBounds(const kmGpcPolygon* polygon, const WorkArray<u8>& use, i32 type) {
  if (!HasContours(polygon)) return true;
  // Keep the vertices that are not in the middle of a horizontal run.
  WorkArray<kmPnt2<float>>& kept = m_kept[type];
  kept.Clear();
  m_keptContours.Clear();
  for (i32 c = 0; c < polygon->m_nContours; ++c) {
    if (!use[c]) continue;
    const kmGpcVertexList& contour = polygon->m_pContours[c];
    const i32 n = contour.m_nVertices;
    const kmPnt2<float>* v = contour.m_pVertices;
    // A contour without a horizontal edge keeps every vertex where it is.
    bool horizontal = false;
    for (i32 i = 0, prev = n - 1; i < n && !horizontal; prev = i++) horizontal = v[prev].y == v[i].y;
    if (!horizontal) {
      if (!m_keptContours.Push(KeptContour{v, 0, n})) return false;
      continue;
    }
    const size_t start = kept.Size();
    if (!kept.Reserve(start + n)) return false;
    for (i32 i = 0, prev = n - 1; i < n; prev = i++) {
      const i32 next = i + 1 == n ? 0 : i + 1;
      if (v[prev].y != v[i].y || v[next].y != v[i].y) {
        kept.Push(v[i]);
      }
    }
    if (!m_keptContours.Push(KeptContour{nullptr, start, static_cast<i32>(kept.Size() - start)})) return false;
  }

  E blank;
  std::memset(static_cast<void*>(&blank), 0, sizeof(E));
  blank.type = type;
  blank.bside[CLIP] = m_op == kmGPC_DIFF ? RIGHT : LEFT;
  blank.bside[SUBJ] = LEFT;
  for (size_t c = 0; c < m_keptContours.Size(); ++c) {
    const KeptContour& kc = m_keptContours[c];
    const kmPnt2<float>* kv = kc.vertices ? kc.vertices : kept.Data() + kc.start;
    const i32 k = kc.count;
    for (i32 i = 0; i < k; ++i) {
      const float y = kv[i].y;
      if (y > m_yStop) continue;
      const float yp = kv[i == 0 ? k - 1 : i - 1].y;
      const float yn = kv[i + 1 == k ? 0 : i + 1].y;
      for (int dir = 0; dir < 2; ++dir) {
        // Forward from a vertex below its successor, backward from one below its predecessor.
        if (dir == 0 ? !(yp >= y && yn > y) : !(yp > y && yn >= y)) continue;
        E* e = m_arena.New<E>();
        if (!e) return false;
        *e = blank;
        e->kv = kv;
        e->k = k;
        e->step = dir == 0 ? 1 : -1;
        StartEdge(e, i, 0);
        AddBound(e, y);
      }
    }
  }
  return true;
}

template <class Output>
bool Clipper<Output>::Build(const kmGpcPolygon* subject, const kmGpcPolygon* clip) {
  WorkArray<u8> use[2] = {WorkArray<u8>(m_arena), WorkArray<u8>(m_arena)};
  if (!FlagContours(subject, clip, use)) return false;
  if (!BuildBounds(subject, use[SUBJ], SUBJ) || !BuildBounds(clip, use[CLIP], CLIP)) return false;
  if (m_arena.Failed() || m_bounds.Size() == 0) return false;

  // Local minima by increasing y; bounds of one minimum by bottom x, then dx,
  // then the order in which they were found.
  BoundRef<Out>* b = m_bounds.Data();
  std::sort(b, b + m_bounds.Size(), [](const BoundRef<Out>& l, const BoundRef<Out>& r) {
    if (l.y != r.y) return l.y < r.y;
    if (l.edge->bot.x != r.edge->bot.x) return l.edge->bot.x < r.edge->bot.x;
    if (FloatLess(l.edge->dx, r.edge->dx)) return true;
    if (FloatLess(r.edge->dx, l.edge->dx)) return false;
    return l.seq < r.seq;
  });
  if (m_bounds.Size() > UINT32_MAX) return false;
  for (size_t i = 0; i < m_bounds.Size(); ++i) {
    if (m_lmt.Size() == 0 || m_lmt[m_lmt.Size() - 1].y != b[i].y) {
      if (!m_lmt.Push(LocalMin{b[i].y, static_cast<u32>(i), static_cast<u32>(i + 1)})) return false;
    } else {
      m_lmt[m_lmt.Size() - 1].end = static_cast<u32>(i + 1);
    }
  }
  return true;
}

template <class Output>
void Clipper<Output>::InsertLocalMinima() {
  // Bounds arrive sorted, so each insertion resumes where the last one stopped.
  E* prev = nullptr;
  E* at = m_pAet;
  const LocalMin& lm = m_lmt[m_lmtIndex];
  for (u32 i = lm.begin; i < lm.end; ++i) {
    E* e = m_bounds[i].edge;
    while (at && (at->xb < e->xb || (at->xb == e->xb && !(e->dx < at->dx)))) {
      prev = at;
      at = at->next;
    }
    e->prev = prev;
    e->next = at;
    if (prev) {
      prev->next = e;
    } else {
      m_pAet = e;
    }
    if (at) at->prev = e;
    prev = e;
  }
}

// Bundling of one edge, edges taken left to right: e0 is the last edge that
// goes on above yb (the first edge to begin with). Also keeps the lowest top
// of the edges that go on.
template <class Output>
inline void Clipper<Output>::BundleEdge(E* e, float yb, E*& e0, bool& goesOn, float& lowest) {
  const i32 t = e->type;
  const float top = e->top.y;
  const bool above = top != yb;
  e->bundle[ABOVE][t] = above;
  e->bundle[ABOVE][!t] = 0;
  e->bstate[ABOVE] = UNBUNDLED;
  if (!above) return;
  if (!goesOn || top < lowest) {
    lowest = top;
    goesOn = true;
  }
  if (e0 == e) return;
  if (NearlyEqual(e0->xb, e->xb) && NearlyEqual(e0->dx, e->dx) && e0->top.y != yb) {
    e->bundle[ABOVE][t] ^= e0->bundle[ABOVE][t];
    e->bundle[ABOVE][!t] = e0->bundle[ABOVE][!t];
    e->bstate[ABOVE] = BUNDLE_HEAD;
    e0->bundle[ABOVE][CLIP] = 0;
    e0->bundle[ABOVE][SUBJ] = 0;
    e0->bstate[ABOVE] = BUNDLE_TAIL;
  }
  e0 = e;
}

// Bundles the table at yb and finds the lowest top of the edges that go on
// above it; false when none does.
template <class Output>
bool Clipper<Output>::BuildBundles(float yb, float* lowestTop) {
  bool goesOn = false;
  float lowest = 0.f;
  E* e0 = m_pAet;
  for (E* e = m_pAet; e; e = e->next) BundleEdge(e, yb, e0, goesOn, lowest);
  *lowestTop = lowest;
  return goesOn;
}

template <class Output>
inline void Clipper<Output>::BoundaryOfEdge(E* edge, float yb, BoundaryPass& pass) {
  if ((pass.horiz[CLIP] | pass.horiz[SUBJ]) == NO_H && GoesOnAlone(edge)) {
    // An edge of one polygon going on through the boundary, no horizontal
    // edge pending: its own quadrants make a left or right edge (parity 0
    // or 1), the other polygon's are all its parity, and the horizontal
    // states stay as they are.
    const i32 t = edge->type;
    const i32 pC = pass.parity & 1, pS = pass.parity >> 1;
    edge->bside[CLIP] = pC;
    edge->bside[SUBJ] = pS;
    const i32 pT = t == SUBJ ? pS : pC, pO = t == SUBJ ? pC : pS;
    pass.parity ^= 1 << t;
    const i32 own = pT ? RIGHT_EDGE : LEFT_EDGE;
    switch (pass.op) {
      case kmGPC_DIFF:
      case kmGPC_INT:
        if (pO) m_out.AtBoundary(edge, own, yb);
        break;
      case kmGPC_XOR:
        m_out.AtBoundary(edge, pT ^ pO ? RIGHT_EDGE : LEFT_EDGE, yb);
        break;
      default:
        if (!pO) m_out.AtBoundary(edge, own, yb);
        break;
    }
    return;
  }
  BoundaryEvent(edge, yb, pass);
}

// Any other edge at the boundary: the vertex class from the quadrants of
// both polygons around it.
template <class Output>
void Clipper<Output>::BoundaryEvent(E* edge, float yb, BoundaryPass& pass) {
  i32* horiz = pass.horiz;
  const i32 aC = edge->bundle[ABOVE][CLIP], aS = edge->bundle[ABOVE][SUBJ];
  const i32 bC = edge->bundle[BELOW][CLIP], bS = edge->bundle[BELOW][SUBJ];
  if (!(aC | aS | bC | bS)) return;
  const i32 pC = pass.parity & 1, pS = pass.parity >> 1;
  edge->bside[CLIP] = pC;
  edge->bside[SUBJ] = pS;
  const i32 hC = horiz[CLIP] != NO_H, hS = horiz[SUBJ] != NO_H;
  const i32 exC = aC + (bC << 1), exS = aS + (bS << 1);
  // Quadrant occupancy of each polygon around the vertex, as tr + 2 tl + 4 br + 8 bl.
  const i32 qC = (pC ^ hC) | ((pC ^ hC ^ bC) << 1) | (pC << 2) | ((pC ^ aC) << 3);
  const i32 qS = (pS ^ hS) | ((pS ^ hS ^ bS) << 1) | (pS << 2) | ((pS ^ aS) << 3);
  bool contributing;
  i32 vclass;
  switch (pass.op) {
    case kmGPC_DIFF:
    case kmGPC_INT:
      contributing = (exC && (pS || hS)) || (exS && (pC || hC)) || (exC && exS && pC == pS);
      vclass = qC & qS;
      break;
    case kmGPC_XOR:
      contributing = true;
      vclass = qC ^ qS;
      break;
    default:
      contributing = (exC && (!pS || hS)) || (exS && (!pC || hC)) || (exC && exS && pC == pS);
      vclass = qC | qS;
      break;
  }
  pass.parity = (pC ^ aC) | ((pS ^ aS) << 1);
  if (exC) horiz[CLIP] = kNextHState[horiz[CLIP]][((exC - 1) << 1) + (pC ^ aC)];
  if (exS) horiz[SUBJ] = kNextHState[horiz[SUBJ]][((exS - 1) << 1) + (pS ^ aS)];
  if (contributing) m_out.AtBoundary(edge, vclass, yb);
}

// An edge whose top is at yb leaves the table (true); any other gets its x at yt.
template <class Output>
inline bool Clipper<Output>::EndOrAdvance(E* edge, float yb, float yt) {
  if (edge->top.y == yb) {
    E* prev = edge->prev;
    E* next = edge->next;
    if (prev) {
      prev->next = next;
    } else {
      m_pAet = next;
    }
    if (next) next->prev = prev;
    // A bundle tail below takes over the head's output.
    if (edge->bstate[BELOW] == BUNDLE_HEAD && prev && prev->bstate[BELOW] == BUNDLE_TAIL) {
      prev->outp[BELOW] = edge->outp[BELOW];
      prev->bstate[BELOW] = UNBUNDLED;
      if (prev->prev && prev->prev->bstate[BELOW] == BUNDLE_TAIL) prev->bstate[BELOW] = BUNDLE_HEAD;
    }
    return true;
  }
  edge->xt = XAt(edge, yt);
  return false;
}

// Inserts an edge that goes on into the sorted-edge table by its x at the
// top of the beam, recording its crossings with the entries it passes.
template <class Output>
inline void Clipper<Output>::SortEdge(E* edge, float dy) {
  using IT = Crossing<Out>;
  if (edge->bstate[ABOVE] != BUNDLE_HEAD && !edge->bundle[ABOVE][CLIP] && !edge->bundle[ABOVE][SUBJ]) return;
  if (!m_sorted.Reserve(m_sorted.Size() + 1)) return;
  const float exb = edge->xb;
  const float ext = edge->xt;
  const float edx = edge->dx;
  size_t at = m_sorted.Size();
  while (at > 0) {
    const E& entry = *m_sorted[at - 1];
    if (ext >= entry.xt || edx == entry.dx) break;
    const float den = (entry.xt - entry.xb) - (ext - exb);
    if (std::fabs(static_cast<double>(den)) <= DBL_EPSILON) break;
    const float r = (exb - entry.xb) / den;
    const float x = entry.xb + r * (entry.xt - entry.xb);
    const float y = r * dy;
    IT* node = m_pFreeCrossings;
    if (node) {
      m_pFreeCrossings = node->next;
    } else {
      node = m_arena.template New<IT>();
      if (!node) return;
    }
    node->ie[0] = m_sorted[at - 1];
    node->ie[1] = edge;
    node->x = x;
    node->y = y;
    // Sorted by increasing y; equal y after the ones already there.
    IT** link = &m_pCrossings;
    while (*link && !((*link)->y > y)) link = &(*link)->next;
    node->next = *link;
    *link = node;
    --at;
  }
  m_sorted.InsertReserved(at, edge);
}

// The beam boundary at yb: output at every edge, edges ending at yb leave
// the table, the others get their x at yt, and, when a next beam exists,
// the crossings within it are found.
template <class Output>
void Clipper<Output>::ProcessBoundary(float yb, float yt, float dy, bool hasNext) {
  BoundaryPass pass{m_op, m_parity[CLIP] | (m_parity[SUBJ] << 1), {NO_H, NO_H}};
  m_out.StartBeam();
  m_pCrossings = nullptr;
  m_sorted.Clear();
  if constexpr (Output::kEdgeLocalBoundary) {
    for (E* edge = m_pAet; edge;) {
      E* next = edge->next;
      BoundaryOfEdge(edge, yb, pass);
      if (!EndOrAdvance(edge, yb, yt) && hasNext) SortEdge(edge, dy);
      edge = next;
    }
  } else {
    for (E* edge = m_pAet; edge; edge = edge->next) BoundaryOfEdge(edge, yb, pass);
    for (E* edge = m_pAet; edge;) {
      E* next = edge->next;
      EndOrAdvance(edge, yb, yt);
      edge = next;
    }
    if (hasNext) {
      for (E* edge = m_pAet; edge; edge = edge->next) SortEdge(edge, dy);
    }
  }
  m_parity[CLIP] = pass.parity & 1;
  m_parity[SUBJ] = pass.parity >> 1;
}

template <class Output>
void Clipper<Output>::SwapInTable(E* e0, E* e1) {
  // e0 (with the bundle tails before it) and e1 (with its own) change places.
  E* prev = e0->prev;
  E* next = e1->next;
  if (next) next->prev = e0;
  if (e0->bstate[ABOVE] == BUNDLE_HEAD) {
    while (prev && prev->bstate[ABOVE] == BUNDLE_TAIL) prev = prev->prev;
  }
  E* groupStart = prev ? prev->next : m_pAet;  // first edge of e0's group
  E* otherStart = e0->next;                    // first edge of e1's group
  if (!groupStart || !otherStart) return;
  if (prev) {
    prev->next = otherStart;
  } else {
    m_pAet = otherStart;
  }
  otherStart->prev = prev;
  e1->next = groupStart;
  groupStart->prev = e1;
  e0->next = next;
}

template <class Output>
void Clipper<Output>::ProcessCrossings(float yb) {
  for (Crossing<Out>* it = m_pCrossings; it; it = it->next) {
    // Crossings computed in floats may come out of order where several
    // edges meet at one point: take the next one whose edges are neighbours.
    if (!AreNeighbours(it->ie[0], it->ie[1])) {
      Crossing<Out>* later = it->next;
      while (later && !AreNeighbours(later->ie[0], later->ie[1])) later = later->next;
      if (!later) continue;
      std::swap(it->ie, later->ie);
      std::swap(it->x, later->x);
      std::swap(it->y, later->y);
    }
    E* e0 = it->ie[0];
    E* e1 = it->ie[1];
    // Only crossings of two edges that go on above make output.
    if ((e0->bundle[ABOVE][CLIP] || e0->bundle[ABOVE][SUBJ]) && (e1->bundle[ABOVE][CLIP] || e1->bundle[ABOVE][SUBJ])) {
      i32 in[2];
      for (int t = 0; t < 2; ++t) {
        in[t] = (e0->bundle[ABOVE][t] && !e0->bside[t]) || (e1->bundle[ABOVE][t] && e1->bside[t]) ||
                (!e0->bundle[ABOVE][t] && !e1->bundle[ABOVE][t] && e0->bside[t] && e1->bside[t]);
      }
      i32 trq[2], tlq[2], brq[2], blq[2];
      for (int t = 0; t < 2; ++t) {
        trq[t] = in[t];
        tlq[t] = in[t] ^ e1->bundle[ABOVE][t];
        brq[t] = in[t] ^ e0->bundle[ABOVE][t];
        blq[t] = in[t] ^ e1->bundle[ABOVE][t] ^ e0->bundle[ABOVE][t];
      }
      i32 tr, tl, br, bl;
      switch (m_op) {
        case kmGPC_DIFF:
        case kmGPC_INT:
          tr = trq[CLIP] && trq[SUBJ];
          tl = tlq[CLIP] && tlq[SUBJ];
          br = brq[CLIP] && brq[SUBJ];
          bl = blq[CLIP] && blq[SUBJ];
          break;
        case kmGPC_XOR:
          tr = trq[CLIP] ^ trq[SUBJ];
          tl = tlq[CLIP] ^ tlq[SUBJ];
          br = brq[CLIP] ^ brq[SUBJ];
          bl = blq[CLIP] ^ blq[SUBJ];
          break;
        default:
          tr = trq[CLIP] || trq[SUBJ];
          tl = tlq[CLIP] || tlq[SUBJ];
          br = brq[CLIP] || brq[SUBJ];
          bl = blq[CLIP] || blq[SUBJ];
          break;
      }
      m_out.AtCrossing(e0, e1, tr + (tl << 1) + (br << 2) + (bl << 3), it->x, yb + it->y);
    }

    // Each edge is now on the other side of the other's polygon.
    for (int t = 0; t < 2; ++t) {
      if (e0->bundle[ABOVE][t]) e1->bside[t] = !e1->bside[t];
      if (e1->bundle[ABOVE][t]) e0->bside[t] = !e0->bside[t];
    }
    SwapInTable(e0, e1);
  }
  while (m_pCrossings) {
    Crossing<Out>* next = m_pCrossings->next;
    m_pCrossings->next = m_pFreeCrossings;
    m_pFreeCrossings = m_pCrossings;
    m_pCrossings = next;
  }
}

// Moves an edge's state above the boundary yt below it; an edge whose top
// is at yt and whose bound goes on becomes the next edge of the bound.
template <class Output>
inline void Clipper<Output>::PrepareEdge(E* edge, float yt) {
  edge->outp[BELOW] = edge->outp[ABOVE];
  edge->bstate[BELOW] = edge->bstate[ABOVE];
  edge->bundle[BELOW][CLIP] = edge->bundle[ABOVE][CLIP];
  edge->bundle[BELOW][SUBJ] = edge->bundle[ABOVE][SUBJ];
  if (edge->top.y == yt && edge->hasSucc) {
    edge->bundle[ABOVE][CLIP] = 0;
    edge->bundle[ABOVE][SUBJ] = 0;
    edge->bstate[ABOVE] = UNBUNDLED;
    edge->bside[CLIP] = m_op == kmGPC_DIFF ? RIGHT : LEFT;
    edge->bside[SUBJ] = LEFT;
    StartEdge(edge, edge->at, edge->index + 1);
  } else {
    edge->xb = edge->xt;
  }
  edge->outp[ABOVE] = nullptr;
}

template <class Output>
void Clipper<Output>::PrepareNextBeam(float yt) {
  for (E* edge = m_pAet; edge;) {
    E* next = edge->next;
    PrepareEdge(edge, yt);
    edge = next;
  }
}

// PrepareNextBeam and BuildBundles at yt in one pass, for a boundary where no
// bound starts: bundling an edge reads only that edge and the edges left of it,
// which are prepared by then.
template <class Output>
bool Clipper<Output>::PrepareAndBundle(float yt, float* lowestTop) {
  bool goesOn = false;
  float lowest = 0.f;
  E* e0 = nullptr;
  for (E* edge = m_pAet; edge;) {
    E* next = edge->next;
    PrepareEdge(edge, yt);
    if (!e0) e0 = edge;
    BundleEdge(edge, yt, e0, goesOn, lowest);
    edge = next;
  }
  *lowestTop = lowest;
  return goesOn;
}

// Below the second local minimum of an intersection, or of a difference
// whose lowest minimum is the clip polygon's, only one polygon has edges and
// no beam gives output. When that lowest minimum is one pair of bounds of
// one polygon that go on, never cross and never bundle up to the second
// minimum, the table there is known without sweeping those beams: the two
// bounds are followed through the same edge steps, x and bundle tests as
// the sweep would make, on copies, and are entered as the sweep would have
// left them. Any other case is left to the sweep (false).
template <class Output>
bool Clipper<Output>::SkipLoneBottom() {
  if (m_lmt.Size() < 2 || m_lmt[0].end - m_lmt[0].begin != 2) return false;
  E* first = m_bounds[m_lmt[0].begin].edge;
  E* second = m_bounds[m_lmt[0].begin + 1].edge;
  const i32 t = first->type;
  if (second->type != t || !(m_op == kmGPC_INT || (m_op == kmGPC_DIFF && t == CLIP))) return false;
  const float ys = m_lmt[1].y;
  E a = *first;
  E b = *second;
  float yb = m_lmt[0].y;
  bool goesOn = false;
  float lowest = 0.f;
  E* e0 = &a;
  BundleEdge(&a, yb, e0, goesOn, lowest);
  BundleEdge(&b, yb, e0, goesOn, lowest);
  for (;;) {
    if (!goesOn || b.bstate[ABOVE] == BUNDLE_HEAD || a.top.y == yb || b.top.y == yb || yb >= m_yStop) return false;
    const float yt = lowest < ys ? lowest : ys;
    EndOrAdvance(&a, yb, yt);
    EndOrAdvance(&b, yb, yt);
    // The sorted-edge table would record a crossing.
    if (!(b.xt >= a.xt || b.dx == a.dx)) return false;
    if (yt == ys) {
      PrepareEdge(&a, yt);
      PrepareEdge(&b, yt);
      break;
    }
    goesOn = false;
    e0 = nullptr;
    PrepareEdge(&a, yt);
    e0 = &a;
    BundleEdge(&a, yt, e0, goesOn, lowest);
    PrepareEdge(&b, yt);
    BundleEdge(&b, yt, e0, goesOn, lowest);
    if (a.top.y == yt || b.top.y == yt) return false;
    yb = yt;
  }
  *first = a;
  *second = b;
  first->prev = nullptr;
  first->next = second;
  second->prev = first;
  second->next = nullptr;
  m_pAet = first;
  m_lmtIndex = 1;
  return true;
}

// A quiet beam: every edge is an unbundled edge of one polygon that goes on
// through the boundary at yb and above it, with no horizontal edge, and the
// edges keep their order up to yt, so the sorted-edge table would find no
// crossing. Gives every edge its x at yt and counts the edges. alone: the
// previous quiet beam found every edge going on unbundled at yb.
template <class Output>
bool Clipper<Output>::IsQuietBeam(float yb, float yt, bool alone, size_t* count) {
  size_t n = 0;
  const E* prev = nullptr;
  for (E* edge = m_pAet; edge; edge = edge->next) {
    if (!alone && (edge->bstate[ABOVE] != UNBUNDLED || !GoesOnAlone(edge) || edge->top.y == yb)) return false;
    edge->xt = XAt(edge, yt);
    if (prev && !(edge->xt >= prev->xt || edge->dx == prev->dx)) return false;
    prev = edge;
    ++n;
  }
  *count = n;
  return true;
}

// The boundary at yb, the beam up to yt and the preparation and bundles at
// yt of a quiet beam in one pass, when no bound starts at yt: each edge's
// boundary output reads and writes that edge only, and its preparation and
// bundling read only it and the edges left of it. The sorted-edge table's
// storage is requested as the table would have grown. alone: every edge
// goes on unbundled above yt, so the edges carry only their own polygon's
// flags on both sides of yt.
template <class Output>
bool Clipper<Output>::QuietBeam(float yb, float yt, size_t count, float* lowestTop, bool* alone) {
  for (size_t n = m_sorted.Capacity() + 1; n <= count; ++n) {
    if (!m_sorted.Reserve(n)) break;
  }
  m_sorted.Clear();
  BoundaryPass pass{m_op, m_parity[CLIP] | (m_parity[SUBJ] << 1), {NO_H, NO_H}};
  m_out.StartBeam();
  bool goesOn = false;
  float lowest = 0.f;
  E* e0 = nullptr;
  bool unbundled = true;
  for (E* edge = m_pAet; edge;) {
    E* next = edge->next;
    BoundaryOfEdge(edge, yb, pass);
    PrepareEdge(edge, yt);
    if (!e0) e0 = edge;
    BundleEdge(edge, yt, e0, goesOn, lowest);
    // A bundle marks its head, the later of its edges.
    if (edge->top.y == yt || edge->bstate[ABOVE] != UNBUNDLED) unbundled = false;
    edge = next;
  }
  *alone = unbundled;
  m_parity[CLIP] = pass.parity & 1;
  m_parity[SUBJ] = pass.parity >> 1;
  *lowestTop = lowest;
  return goesOn;
}

template <class Output>
void Clipper<Output>::Sweep() {
  // For a difference the clip polygon is inverted.
  m_parity[CLIP] = m_op == kmGPC_DIFF ? RIGHT : LEFT;
  m_parity[SUBJ] = LEFT;
  // The beams lie between consecutive distinct vertex heights. Every kept
  // vertex starts a bound or ends an edge, so the next height is the lowest
  // of the next local minimum and the tops of the edges that go on.
  m_lmtIndex = 0;
  if (m_lmt.Size() == 0) return;
  float yb = m_lmt[0].y;
  if (SkipLoneBottom()) yb = m_lmt[1].y;
  bool bundled = false;  // the bundles at yb were built with the preparation
  bool alone = false;    // ... by a quiet beam that left every edge going on unbundled
  bool goesOn = false;   // some edge goes on above yb
  float lowestTop = 0.f;
  for (;;) {
    if (!bundled) {
      if (m_lmtIndex < m_lmt.Size() && m_lmt[m_lmtIndex].y == yb) {
        InsertLocalMinima();
        ++m_lmtIndex;
      }
      goesOn = m_pAet && BuildBundles(yb, &lowestTop);
    }
    bundled = false;
    const bool wasAlone = alone;
    alone = false;
    const bool lmtLeft = m_lmtIndex < m_lmt.Size();
    float yt = lmtLeft ? m_lmt[m_lmtIndex].y : yb;
    bool hasNext = lmtLeft;
    if (goesOn && (!hasNext || lowestTop < yt)) {
      yt = lowestTop;
      hasNext = true;
    }
    if (yb >= m_yStop) hasNext = false;
    if (m_pAet) {
      const bool minimumAtTop = m_lmtIndex < m_lmt.Size() && m_lmt[m_lmtIndex].y == yt;
      if constexpr (Output::kEdgeLocalBoundary) {
        size_t count = 0;
        if (hasNext && !minimumAtTop && IsQuietBeam(yb, yt, wasAlone, &count)) {
          goesOn = QuietBeam(yb, yt, count, &lowestTop, &alone);
          if (m_arena.Failed()) return;
          bundled = true;
          yb = yt;
          continue;
        }
      }
      ProcessBoundary(yb, yt, yt - yb, hasNext);
      // Output lost to a failed request would make wrong geometry: stop.
      if (m_arena.Failed()) return;
      if (hasNext) {
        ProcessCrossings(yb);
        if (minimumAtTop) {
          PrepareNextBeam(yt);
        } else {
          goesOn = PrepareAndBundle(yt, &lowestTop);
          bundled = true;
        }
      }
    }
    if (!hasNext || m_arena.Failed()) break;
    yb = yt;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Interface

void kmGpcPolygonClip(i32 op, kmGpcPolygon* subject, kmGpcPolygon* clip, kmGpcPolygon* result, size_t workLimit) {
  if (!result) return;
  if (op < kmGPC_DIFF || op > kmGPC_UNION || IsTrivial(op, HasContours(subject), HasContours(clip))) {
    MakeEmpty(result, subject, clip);
    return;
  }
  Arena arena(workLimit);
  PolygonOutput output(arena);
  Clipper<PolygonOutput> clipper(op, arena, output);
  kmGpcPolygon answer;
  if (clipper.Build(subject, clip)) {
    clipper.Sweep();
    if (!arena.Failed()) output.Assemble(&answer);
  }
  if (arena.Failed()) {
    KR_LOG(krLOG_FAILED, "Polygon clipping (operation %d): out of memory, the result is empty", op);
  }
  // A result that is one of the inputs is replaced.
  MakeEmpty(result, subject, clip);
  *result = answer;
}

void kmGpcTristripClip(i32 op, kmGpcPolygon* subject, kmGpcPolygon* clip, kmGpcTristrip* result, size_t workLimit) {
  if (!result) return;
  if (op < kmGPC_DIFF || op > kmGPC_UNION || IsTrivial(op, HasContours(subject), HasContours(clip))) {
    MakeEmpty(result);
    return;
  }
  Arena arena(workLimit);
  StripOutput output(arena);
  Clipper<StripOutput> clipper(op, arena, output);
  kmGpcTristrip answer;
  if (clipper.Build(subject, clip)) {
    clipper.Sweep();
    if (!arena.Failed()) output.Assemble(&answer);
  }
  if (arena.Failed()) {
    KR_LOG(krLOG_FAILED, "Polygon clipping into strips (operation %d): out of memory, the result is empty", op);
  }
  *result = answer;
}

void kmGpcPolygonToTristrip(kmGpcPolygon* polygon, kmGpcTristrip* result) {
  kmGpcPolygon empty;
  kmGpcTristripClip(kmGPC_DIFF, polygon, &empty, result);
}

void kmGpcAddContour(kmGpcPolygon* polygon, const kmGpcVertexList* contour, i32 hole) {
  if (!polygon) return;
  const i32 n = polygon->m_nContours > 0 && polygon->m_pContours ? polygon->m_nContours : 0;
  i32* holes = static_cast<i32*>(GPC_ALLOC((size_t(n) + 1) * sizeof(i32)));
  kmGpcVertexList* contours = static_cast<kmGpcVertexList*>(GPC_ALLOC((size_t(n) + 1) * sizeof(kmGpcVertexList)));
  kmGpcVertexList copy;
  const bool hasVertices = contour && contour->m_nVertices > 0 && contour->m_pVertices;
  if (hasVertices) {
    copy.m_pVertices = static_cast<kmPnt2<float>*>(GPC_ALLOC(contour->m_nVertices * sizeof(kmPnt2<float>)));
  }
  if (!holes || !contours || (hasVertices && !copy.m_pVertices)) {
    KR_LOG(krLOG_FAILED, "Polygon contour of %d vertices: out of memory, the contour is not added",
           hasVertices ? contour->m_nVertices : 0);
    Release(holes);
    Release(contours);
    Release(copy.m_pVertices);
    return;
  }
  for (i32 i = 0; i < n; ++i) {
    holes[i] = polygon->m_pHoles ? polygon->m_pHoles[i] : 0;
    contours[i] = polygon->m_pContours[i];
  }
  if (hasVertices) {
    copy.m_nVertices = contour->m_nVertices;
    std::memcpy(static_cast<void*>(copy.m_pVertices), contour->m_pVertices,
                contour->m_nVertices * sizeof(kmPnt2<float>));
  }
  holes[n] = hole;
  contours[n] = copy;
  Release(polygon->m_pHoles);
  Release(polygon->m_pContours);
  polygon->m_nContours = n + 1;
  polygon->m_pHoles = holes;
  polygon->m_pContours = contours;
}

void kmGpcFreePolygon(kmGpcPolygon* polygon) {
  if (!polygon) return;
  if (polygon->m_pContours) {
    for (i32 c = 0; c < polygon->m_nContours; ++c) Release(polygon->m_pContours[c].m_pVertices);
  }
  Release(polygon->m_pHoles);
  Release(polygon->m_pContours);
  polygon->m_nContours = 0;
  polygon->m_pHoles = nullptr;
  polygon->m_pContours = nullptr;
}

void kmGpcFreeTristrip(kmGpcTristrip* tristrip) {
  if (!tristrip) return;
  if (tristrip->m_pStrips) {
    for (i32 s = 0; s < tristrip->m_nStrips; ++s) Release(tristrip->m_pStrips[s].m_pVertices);
  }
  Release(tristrip->m_pStrips);
  tristrip->m_nStrips = 0;
  tristrip->m_pStrips = nullptr;
}
