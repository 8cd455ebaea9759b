#include "Math/kmPolygonLibGpc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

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
  EXT_MAX = 1,         // external maximum
  EXT_LEFT = 2,        // external left intermediate
  EXT_RIGHT = 4,       // external right intermediate
  RIGHT_EDGE = 5,
  INT_MAX_MIN = 6,     // internal maximum and minimum
  INT_MIN = 7,
  EXT_MIN = 8,
  EXT_MAX_MIN = 9,
  LEFT_EDGE = 10,
  INT_LEFT = 11,       // internal left intermediate
  INT_RIGHT = 13,      // internal right intermediate
  INT_MAX = 14,
};

constexpr float kFloatMax = 3.4028235e38f;

// Float equality within the float epsilon. The difference of two floats is
// taken in double precision, which decides this test exactly as extended
// precision would.
inline bool NearlyEqual(float a, float b) {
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

// A growable array of plain records.
template <class T>
class WorkArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  WorkArray() = default;
  WorkArray(const WorkArray&) = delete;
  WorkArray& operator=(const WorkArray&) = delete;
  ~WorkArray() { Release(m_p); }

  bool Reserve(size_t n) {
    if (n <= m_capacity) return true;
    T* p = static_cast<T*>(GPC_ALLOC(n * sizeof(T)));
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
  void Clear() { m_size = 0; }
  size_t Size() const { return m_size; }
  T* Data() { return m_p; }
  T& operator[](size_t i) { return m_p[i]; }
  const T& operator[](size_t i) const { return m_p[i]; }

 private:
  T* m_p = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

// Bump allocator of the small working records of one call; everything it
// handed out is released together when the call ends.
class Arena {
 public:
  Arena() = default;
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
      Block* b = static_cast<Block*>(GPC_ALLOC(size));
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
  float xb;  // x at the bottom of the current beam
  float xt;  // x at its top
  float dx;  // change of x per unit of y
  i32 type;  // CLIP or SUBJ
  i32 bundle[2][2];  // [ABOVE/BELOW][CLIP/SUBJ]
  i32 bside[2];
  i32 bstate[2];
  Out* outp[2];
  Edge* prev;  // active edge table
  Edge* next;
  Edge* pred;  // within the bound
  Edge* succ;
  Edge* nextBound;
};

template <class Out>
struct Crossing {
  Edge<Out>* ie[2];
  float x;
  float y;  // relative to the bottom of the beam
  Crossing* next;
};

template <class Out>
struct SortedEdge {
  Edge<Out>* edge;
  float xb;
  float xt;
  float dx;
  SortedEdge* prev;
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

template <class Out>
struct LocalMin {
  float y;
  Edge<Out>* first;  // first bound, chained through nextBound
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
  return (!subjHas && !clipHas) || (!subjHas && (op == kmGPC_DIFF || op == kmGPC_INT)) ||
         (!clipHas && op == kmGPC_INT);
}

// ---------------------------------------------------------------------------
// Output in polygon mode

class PolygonOutput {
 public:
  using Out = OutPoly;
  using E = Edge<OutPoly>;

  explicit PolygonOutput(Arena& arena) : m_arena(arena) {}

  void StartBeam() { m_px = -kFloatMax; }

  void AtBoundary(E* edge, i32 vclass, float yb);
  void AtCrossing(E* e0, E* e1, i32 vclass, float ix, float iy);
  void Assemble(kmGpcPolygon* result);

 private:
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

  // Every node that referred to the source proxy now refers to the target.
  void Retarget(OutPoly* source, OutPoly* target) {
    for (OutPoly* n = m_pList; n; n = n->next) {
      if (n->proxy == source) {
        n->active = 0;
        n->proxy = target;
      }
    }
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

void PolygonOutput::AtBoundary(E* edge, i32 vclass, float yb) {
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

  i32* holes = static_cast<i32*>(GPC_ALLOC(nContours * sizeof(i32)));
  kmGpcVertexList* contours = static_cast<kmGpcVertexList*>(GPC_ALLOC(nContours * sizeof(kmGpcVertexList)));
  if (!holes || !contours) {
    Release(holes);
    Release(contours);
    return;
  }
  i32 c = 0;
  for (OutPoly* p = m_pList; p; p = p->next) {
    if (!p->active) continue;
    const i32 n = p->active;
    kmPnt2<float>* vertices = static_cast<kmPnt2<float>*>(GPC_ALLOC(n * sizeof(kmPnt2<float>)));
    holes[c] = p->proxy->hole;
    contours[c].m_nVertices = vertices ? n : 0;
    contours[c].m_pVertices = vertices;
    if (vertices) {
      // The list runs the other way round from the stored contour.
      i32 i = n - 1;
      for (OutVertex* v = p->proxy->v[LEFT]; v && i >= 0; v = v->next, --i) {
        vertices[i] = kmPnt2<float>(v->x, v->y);
      }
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
  kmGpcVertexList* strips = static_cast<kmGpcVertexList*>(GPC_ALLOC(nStrips * sizeof(kmGpcVertexList)));
  if (!strips) return;
  i32 k = 0;
  for (OutStrip* s = m_pList; s; s = s->next) {
    if (s->active <= 2) continue;
    kmPnt2<float>* vertices = static_cast<kmPnt2<float>*>(GPC_ALLOC(s->active * sizeof(kmPnt2<float>)));
    i32 n = 0;
    if (vertices) {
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

  Clipper(i32 op, Arena& arena, Output& output) : m_op(op), m_arena(arena), m_out(output) {}
  ~Clipper() {
    Release(m_pEdges[0]);
    Release(m_pEdges[1]);
  }

  // Builds the local-minima and scan-beam tables; false when no bound exists.
  bool Build(const kmGpcPolygon* subject, const kmGpcPolygon* clip);
  void Sweep();

 private:
  bool FlagContours(const kmGpcPolygon* subject, const kmGpcPolygon* clip, WorkArray<u8>* use);
  bool BuildBounds(const kmGpcPolygon* polygon, const WorkArray<u8>& use, i32 type);
  void AddBound(E* first, float y);

  void InsertLocalMinima();
  void BuildBundles(float yb);
  void ProcessBoundary(float yb);
  void RemoveEndedEdges(float yb, float yt);
  void BuildCrossings(float dy);
  void ProcessCrossings(float yb);
  void SwapInTable(E* e0, E* e1);
  static bool AreNeighbours(const E* e0, const E* e1) {
    const E* e = e0->next;
    while (e && e != e1 && e->bstate[ABOVE] == BUNDLE_TAIL) e = e->next;
    return e == e1;
  }
  void PrepareNextBeam(float yt);

  i32 m_op;
  Arena& m_arena;
  Output& m_out;

  E* m_pEdges[2] = {nullptr, nullptr};
  WorkArray<kmPnt2<float>> m_kept;  // kept vertices of one polygon
  WorkArray<size_t> m_keptStart;    // where each contour's start in m_kept
  WorkArray<BoundRef<Out>> m_bounds;
  WorkArray<LocalMin<Out>> m_lmt;
  WorkArray<float> m_beams;
  u32 m_boundSeq = 0;
  size_t m_lmtIndex = 0;

  E* m_pAet = nullptr;
  Crossing<Out>* m_pCrossings = nullptr;
  // Records of one beam, kept for the next beams.
  Crossing<Out>* m_pFreeCrossings = nullptr;
  SortedEdge<Out>* m_pFreeSorted = nullptr;
  i32 m_parity[2] = {0, 0};
};

template <class Output>
bool Clipper<Output>::FlagContours(const kmGpcPolygon* subject, const kmGpcPolygon* clip, WorkArray<u8>* use) {
  const kmGpcPolygon* polys[2] = {clip, subject};
  WorkArray<Box> boxes[2];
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
      boxes[t][c] = use[t][c] ? ContourBox(polys[t]->m_pContours[c])
                              : Box{kFloatMax, kFloatMax, -kFloatMax, -kFloatMax};
    }
  }
  WorkArray<u8> overlaps[2];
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
  return true;
}

template <class Output>
void Clipper<Output>::AddBound(E* first, float y) {
  m_bounds.Push(BoundRef<Out>{y, m_boundSeq++, first});
}

template <class Output>
bool Clipper<Output>::BuildBounds(const kmGpcPolygon* polygon, const WorkArray<u8>& use, i32 type) {
  if (!HasContours(polygon)) return true;
  // Keep the vertices that are not in the middle of a horizontal run.
  m_kept.Clear();
  m_keptStart.Clear();
  for (i32 c = 0; c < polygon->m_nContours; ++c) {
    if (!use[c]) continue;
    const kmGpcVertexList& contour = polygon->m_pContours[c];
    const i32 n = contour.m_nVertices;
    const kmPnt2<float>* v = contour.m_pVertices;
    if (!m_keptStart.Push(m_kept.Size()) || !m_kept.Reserve(m_kept.Size() + n) ||
        !m_beams.Reserve(m_beams.Size() + n)) {
      return false;
    }
    for (i32 i = 0, prev = n - 1; i < n; prev = i++) {
      const i32 next = i + 1 == n ? 0 : i + 1;
      if (v[prev].y != v[i].y || v[next].y != v[i].y) {
        m_kept.Push(v[i]);
        m_beams.Push(v[i].y);
      }
    }
  }
  const size_t total = m_kept.Size();
  if (total == 0) return true;
  if (!m_keptStart.Push(total)) return false;

  // One edge array for the whole polygon: at most one edge per kept vertex.
  E* edges = static_cast<E*>(GPC_ALLOC(total * sizeof(E)));
  if (!edges) return false;
  m_pEdges[type] = edges;
  size_t used = 0;
  const i32 clipSide = m_op == kmGPC_DIFF ? RIGHT : LEFT;

  for (size_t c = 0; c + 1 < m_keptStart.Size(); ++c) {
    const kmPnt2<float>* kv = m_kept.Data() + m_keptStart[c];
    const i32 k = static_cast<i32>(m_keptStart[c + 1] - m_keptStart[c]);
    auto next = [k](i32 i) { return i + 1 == k ? 0 : i + 1; };
    auto prev = [k](i32 i) { return i == 0 ? k - 1 : i - 1; };

    for (i32 i = 0; i < k; ++i) {
      const float y = kv[i].y;
      const bool forward = kv[prev(i)].y >= y && kv[next(i)].y > y;
      const bool backward = kv[prev(i)].y > y && kv[next(i)].y >= y;
      for (int dir = 0; dir < 2; ++dir) {
        if ((dir == 0 && !forward) || (dir == 1 && !backward)) continue;
        auto step = [&](i32 j) { return dir == 0 ? next(j) : prev(j); };
        // The bound follows the kept vertices while y keeps rising.
        i32 nEdges = 1;
        for (i32 v = step(i); kv[step(v)].y > kv[v].y && nEdges < k; v = step(v)) ++nEdges;
        if (used + nEdges > total) return false;
        E* e = edges + used;
        used += nEdges;
        i32 v = i;
        for (i32 j = 0; j < nEdges; ++j) {
          E& ed = e[j];
          ed.bot = kv[v];
          v = step(v);
          ed.top = kv[v];
          ed.xb = ed.bot.x;
          ed.xt = ed.bot.x;
          ed.dx = (ed.top.x - ed.bot.x) / (ed.top.y - ed.bot.y);
          ed.type = type;
          ed.bundle[ABOVE][CLIP] = ed.bundle[ABOVE][SUBJ] = 0;
          ed.bundle[BELOW][CLIP] = ed.bundle[BELOW][SUBJ] = 0;
          ed.bside[CLIP] = clipSide;
          ed.bside[SUBJ] = LEFT;
          ed.bstate[ABOVE] = ed.bstate[BELOW] = UNBUNDLED;
          ed.outp[ABOVE] = ed.outp[BELOW] = nullptr;
          ed.prev = ed.next = nullptr;
          ed.pred = j > 0 ? &e[j - 1] : nullptr;
          ed.succ = j + 1 < nEdges ? &e[j + 1] : nullptr;
          ed.nextBound = nullptr;
        }
        AddBound(e, y);
      }
    }
  }
  return true;
}

template <class Output>
bool Clipper<Output>::Build(const kmGpcPolygon* subject, const kmGpcPolygon* clip) {
  WorkArray<u8> use[2];
  if (!FlagContours(subject, clip, use)) return false;
  if (!BuildBounds(subject, use[SUBJ], SUBJ) || !BuildBounds(clip, use[CLIP], CLIP)) return false;
  if (m_bounds.Size() == 0) return false;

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
  for (size_t i = 0; i < m_bounds.Size(); ++i) {
    if (m_lmt.Size() == 0 || m_lmt[m_lmt.Size() - 1].y != b[i].y) {
      if (!m_lmt.Push(LocalMin<Out>{b[i].y, b[i].edge})) return false;
    } else {
      b[i - 1].edge->nextBound = b[i].edge;
    }
  }

  // The scan-beam table: every distinct y in increasing order.
  float* y = m_beams.Data();
  std::sort(y, y + m_beams.Size());
  m_beams.Resize(std::unique(y, y + m_beams.Size()) - y);
  return true;
}

template <class Output>
void Clipper<Output>::InsertLocalMinima() {
  // Bounds arrive sorted, so each insertion resumes where the last one stopped.
  E* prev = nullptr;
  E* at = m_pAet;
  for (E* e = m_lmt[m_lmtIndex].first; e; e = e->nextBound) {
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

template <class Output>
void Clipper<Output>::BuildBundles(float yb) {
  E* e0 = m_pAet;
  for (E* e = m_pAet; e; e = e->next) {
    const i32 t = e->type;
    e->bundle[ABOVE][t] = e->top.y != yb;
    e->bundle[ABOVE][!t] = 0;
    e->bstate[ABOVE] = UNBUNDLED;
    if (e == m_pAet) continue;
    if (e->bundle[ABOVE][t]) {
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
  }
}

template <class Output>
void Clipper<Output>::ProcessBoundary(float yb) {
  i32 horiz[2] = {NO_H, NO_H};
  i32* parity = m_parity;
  m_out.StartBeam();
  for (E* edge = m_pAet; edge; edge = edge->next) {
    i32 exists[2];
    exists[CLIP] = edge->bundle[ABOVE][CLIP] + (edge->bundle[BELOW][CLIP] << 1);
    exists[SUBJ] = edge->bundle[ABOVE][SUBJ] + (edge->bundle[BELOW][SUBJ] << 1);
    if (!exists[CLIP] && !exists[SUBJ]) continue;

    edge->bside[CLIP] = parity[CLIP];
    edge->bside[SUBJ] = parity[SUBJ];

    bool contributing = false;
    i32 br = 0, bl = 0, tr = 0, tl = 0;
    const i32 hc = horiz[CLIP] != NO_H;
    const i32 hs = horiz[SUBJ] != NO_H;
    const i32 brC = parity[CLIP], brS = parity[SUBJ];
    const i32 blC = parity[CLIP] ^ edge->bundle[ABOVE][CLIP], blS = parity[SUBJ] ^ edge->bundle[ABOVE][SUBJ];
    const i32 trC = parity[CLIP] ^ hc, trS = parity[SUBJ] ^ hs;
    const i32 tlC = trC ^ edge->bundle[BELOW][CLIP], tlS = trS ^ edge->bundle[BELOW][SUBJ];
    switch (m_op) {
      case kmGPC_DIFF:
      case kmGPC_INT:
        contributing = (exists[CLIP] && (parity[SUBJ] || hs)) || (exists[SUBJ] && (parity[CLIP] || hc)) ||
                       (exists[CLIP] && exists[SUBJ] && parity[CLIP] == parity[SUBJ]);
        br = brC && brS;
        bl = blC && blS;
        tr = trC && trS;
        tl = tlC && tlS;
        break;
      case kmGPC_XOR:
        contributing = exists[CLIP] || exists[SUBJ];
        br = brC ^ brS;
        bl = blC ^ blS;
        tr = trC ^ trS;
        tl = tlC ^ tlS;
        break;
      default:
        contributing = (exists[CLIP] && (!parity[SUBJ] || hs)) || (exists[SUBJ] && (!parity[CLIP] || hc)) ||
                       (exists[CLIP] && exists[SUBJ] && parity[CLIP] == parity[SUBJ]);
        br = brC || brS;
        bl = blC || blS;
        tr = trC || trS;
        tl = tlC || tlS;
        break;
    }

    parity[CLIP] ^= edge->bundle[ABOVE][CLIP];
    parity[SUBJ] ^= edge->bundle[ABOVE][SUBJ];
    for (int t = 0; t < 2; ++t) {
      if (exists[t]) horiz[t] = kNextHState[horiz[t]][((exists[t] - 1) << 1) + parity[t]];
    }

    if (contributing) m_out.AtBoundary(edge, tr + (tl << 1) + (br << 2) + (bl << 3), yb);
  }
}

template <class Output>
void Clipper<Output>::RemoveEndedEdges(float yb, float yt) {
  for (E* edge = m_pAet; edge; edge = edge->next) {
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
    } else if (edge->top.y == yt) {
      edge->xt = edge->top.x;
    } else {
      edge->xt = edge->bot.x + edge->dx * (yt - edge->bot.y);
    }
  }
}

template <class Output>
void Clipper<Output>::BuildCrossings(float dy) {
  using ST = SortedEdge<Out>;
  using IT = Crossing<Out>;
  m_pCrossings = nullptr;
  ST* st = nullptr;  // rightmost entry; prev runs leftwards
  for (E* edge = m_pAet; edge; edge = edge->next) {
    if (edge->bstate[ABOVE] != BUNDLE_HEAD && !edge->bundle[ABOVE][CLIP] && !edge->bundle[ABOVE][SUBJ]) continue;
    // Walk left over the entries the edge ends left of, recording crossings.
    ST** link = &st;
    while (*link) {
      ST* entry = *link;
      const float den = (entry->xt - entry->xb) - (edge->xt - edge->xb);
      if (edge->xt >= entry->xt || edge->dx == entry->dx || std::fabs(static_cast<double>(den)) <= DBL_EPSILON) {
        break;
      }
      const float r = (edge->xb - entry->xb) / den;
      const float x = entry->xb + r * (entry->xt - entry->xb);
      const float y = r * dy;
      IT* node = m_pFreeCrossings;
      if (node) {
        m_pFreeCrossings = node->next;
      } else {
        node = m_arena.template New<IT>();
      }
      if (node) {
        node->ie[0] = entry->edge;
        node->ie[1] = edge;
        node->x = x;
        node->y = y;
        // Sorted by increasing y; equal y after the ones already there.
        IT** at = &m_pCrossings;
        while (*at && !((*at)->y > y)) at = &(*at)->next;
        node->next = *at;
        *at = node;
      }
      link = &entry->prev;
    }
    ST* node = m_pFreeSorted;
    if (node) {
      m_pFreeSorted = node->prev;
    } else {
      node = m_arena.template New<ST>();
    }
    if (!node) continue;
    node->edge = edge;
    node->xb = edge->xb;
    node->xt = edge->xt;
    node->dx = edge->dx;
    node->prev = *link;
    *link = node;
  }
  while (st) {
    ST* prev = st->prev;
    st->prev = m_pFreeSorted;
    m_pFreeSorted = st;
    st = prev;
  }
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
    if ((e0->bundle[ABOVE][CLIP] || e0->bundle[ABOVE][SUBJ]) &&
        (e1->bundle[ABOVE][CLIP] || e1->bundle[ABOVE][SUBJ])) {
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

template <class Output>
void Clipper<Output>::PrepareNextBeam(float yt) {
  for (E* edge = m_pAet; edge;) {
    E* next = edge->next;
    E* succ = edge->succ;
    if (edge->top.y == yt && succ) {
      // The bound goes on with its next edge.
      succ->outp[BELOW] = edge->outp[ABOVE];
      succ->bstate[BELOW] = edge->bstate[ABOVE];
      succ->bundle[BELOW][CLIP] = edge->bundle[ABOVE][CLIP];
      succ->bundle[BELOW][SUBJ] = edge->bundle[ABOVE][SUBJ];
      E* prev = edge->prev;
      if (prev) {
        prev->next = succ;
      } else {
        m_pAet = succ;
      }
      if (next) next->prev = succ;
      succ->prev = prev;
      succ->next = next;
    } else {
      edge->outp[BELOW] = edge->outp[ABOVE];
      edge->bstate[BELOW] = edge->bstate[ABOVE];
      edge->bundle[BELOW][CLIP] = edge->bundle[ABOVE][CLIP];
      edge->bundle[BELOW][SUBJ] = edge->bundle[ABOVE][SUBJ];
      edge->xb = edge->xt;
    }
    edge->outp[ABOVE] = nullptr;
    edge = next;
  }
}

template <class Output>
void Clipper<Output>::Sweep() {
  // For a difference the clip polygon is inverted.
  m_parity[CLIP] = m_op == kmGPC_DIFF ? RIGHT : LEFT;
  m_parity[SUBJ] = LEFT;
  m_lmtIndex = 0;
  const size_t nBeams = m_beams.Size();
  for (size_t i = 0; i < nBeams; ++i) {
    const float yb = m_beams[i];
    const bool hasNext = i + 1 < nBeams;
    const float yt = hasNext ? m_beams[i + 1] : yb;
    const float dy = yt - yb;

    if (m_lmtIndex < m_lmt.Size() && m_lmt[m_lmtIndex].y == yb) {
      InsertLocalMinima();
      ++m_lmtIndex;
    }
    if (!m_pAet) continue;
    BuildBundles(yb);
    ProcessBoundary(yb);
    RemoveEndedEdges(yb, yt);
    if (hasNext) {
      BuildCrossings(dy);
      ProcessCrossings(yb);
      PrepareNextBeam(yt);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Interface

void kmGpcPolygonClip(i32 op, kmGpcPolygon* subject, kmGpcPolygon* clip, kmGpcPolygon* result) {
  if (!result) return;
  if (op < kmGPC_DIFF || op > kmGPC_UNION || IsTrivial(op, HasContours(subject), HasContours(clip))) {
    MakeEmpty(result, subject, clip);
    return;
  }
  Arena arena;
  PolygonOutput output(arena);
  Clipper<PolygonOutput> clipper(op, arena, output);
  if (!clipper.Build(subject, clip)) {
    MakeEmpty(result, subject, clip);
    return;
  }
  // The inputs are no longer read: a result that is one of them replaces it.
  if (result == subject || result == clip) kmGpcFreePolygon(result);
  clipper.Sweep();
  output.Assemble(result);
}

void kmGpcTristripClip(i32 op, kmGpcPolygon* subject, kmGpcPolygon* clip, kmGpcTristrip* result) {
  if (!result) return;
  if (op < kmGPC_DIFF || op > kmGPC_UNION || IsTrivial(op, HasContours(subject), HasContours(clip))) {
    MakeEmpty(result);
    return;
  }
  Arena arena;
  StripOutput output(arena);
  Clipper<StripOutput> clipper(op, arena, output);
  if (!clipper.Build(subject, clip)) {
    MakeEmpty(result);
    return;
  }
  clipper.Sweep();
  output.Assemble(result);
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
  if (!holes || !contours) {
    Release(holes);
    Release(contours);
    return;
  }
  for (i32 i = 0; i < n; ++i) {
    holes[i] = polygon->m_pHoles ? polygon->m_pHoles[i] : 0;
    contours[i] = polygon->m_pContours[i];
  }
  kmGpcVertexList copy;
  if (contour && contour->m_nVertices > 0 && contour->m_pVertices) {
    copy.m_pVertices = static_cast<kmPnt2<float>*>(GPC_ALLOC(contour->m_nVertices * sizeof(kmPnt2<float>)));
    if (copy.m_pVertices) {
      copy.m_nVertices = contour->m_nVertices;
      std::memcpy(static_cast<void*>(copy.m_pVertices), contour->m_pVertices,
                  contour->m_nVertices * sizeof(kmPnt2<float>));
    }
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
