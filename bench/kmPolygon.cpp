// Union and intersection of random polygon pairs with the engine's clipper,
// Boost.Geometry and, when it is installed, the Clipper library, on the same
// inputs. Two families: convex pairs (two boundary crossings) and concave
// star-shaped pairs (crossings grow with the vertex count).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#define BOOST_ALLOW_DEPRECATED_HEADERS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#pragma GCC diagnostic pop

#ifdef WENDREL_HAVE_POLYCLIPPING
#include <clipper.hpp>
#endif

#include "Math/kmPolygonLibGpc.h"

namespace {

namespace bg = boost::geometry;
typedef bg::model::d2::point_xy<double> BPoint;
typedef bg::model::polygon<BPoint> BPolygon;
typedef bg::model::multi_polygon<BPolygon> BMulti;
typedef std::vector<kmPnt2<float>> Ring;

Ring Star(std::mt19937& rng, float cx, float cy, float r, int n, bool convex) {
  std::uniform_real_distribution<float> u(0.f, 1.f);
  Ring ring;
  for (int i = 0; i < n; ++i) {
    const float angle = (i + (convex ? 0.5f : 0.8f) * u(rng)) * 6.2831853f / n;
    // Points on one circle give a convex ring; radii varying from 0.6 r to r (180 to 300 here)
    // make the dents.
    const float radius = convex ? r : r * (0.6f + 0.4f * u(rng));
    ring.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
  }
  return ring;
}

// The same two operands in each library's own format, converted ahead of time so that no timed
// loop includes the conversion.
struct Pair {
  kmGpcPolygon gpc[2];
  BPolygon boost[2];
#ifdef WENDREL_HAVE_POLYCLIPPING
  ClipperLib::Paths clipper[2];
#endif
};

// One pair per family and vertex count, built once.
const Pair& GetPair(bool convex, int n) {
  static std::map<std::pair<bool, int>, Pair*> pairs;
  // A new key yields a null pointer, which marks the pair as not yet built; p is a reference, so
  // the assignment below also fills the map.
  Pair*& p = pairs[{convex, n}];
  if (p) return *p;
  p = new Pair;
  // The seed depends only on the key (n = 10 gives 21 for convex, 20 for star), so every run clips
  // the same shapes.
  std::mt19937 rng(n * 2 + convex);
  // The centres are about 269 apart, less than the two radii of 300 together, so the outlines
  // overlap and neither contains the other.
  const Ring rings[2] = {Star(rng, 1000.f, 1000.f, 300.f, n, convex), Star(rng, 1250.f, 1100.f, 300.f, n, convex)};
  for (int k = 0; k < 2; ++k) {
    kmGpcVertexList list;
    list.m_nVertices = n;
    list.m_pVertices = const_cast<kmPnt2<float>*>(rings[k].data());
    kmGpcAddContour(&p->gpc[k], &list, 0);
    for (const kmPnt2<float>& v : rings[k]) bg::append(p->boost[k].outer(), BPoint(v.x, v.y));
    // Boost's default polygon is clockwise and closed, while Star produces an open ring in the
    // opposite direction; this reverses it and repeats the first point.
    bg::correct(p->boost[k]);
#ifdef WENDREL_HAVE_POLYCLIPPING
    ClipperLib::Path path;
    for (const kmPnt2<float>& v : rings[k]) {
      // Clipper works on integers, so coordinates are kept in thousandths: 1250.5 becomes 1250500.
      path.push_back(ClipperLib::IntPoint(std::llround(v.x * 1000.0), std::llround(v.y * 1000.0)));
    }
    p->clipper[k].push_back(path);
#endif
  }
  return *p;
}

void Gpc(benchmark::State& state, bool convex, i32 op) {
  const Pair& p = GetPair(convex, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    kmGpcPolygon result;
    // The casts only satisfy the signature: the pair is shared by all iterations and by later
    // benchmarks, so its contours must stay unchanged.
    kmGpcPolygonClip(op, const_cast<kmGpcPolygon*>(&p.gpc[0]), const_cast<kmGpcPolygon*>(&p.gpc[1]), &result);
    benchmark::DoNotOptimize(result.m_nContours);
    // Freed inside the timed loop, just as the Boost and Clipper results are destroyed there.
    kmGpcFreePolygon(&result);
  }
  state.SetComplexityN(state.range(0));
}

void Boost(benchmark::State& state, bool convex, i32 op) {
  const Pair& p = GetPair(convex, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    BMulti result;
    if (op == kmGPC_UNION) {
      bg::union_(p.boost[0], p.boost[1], result);
    } else {
      bg::intersection(p.boost[0], p.boost[1], result);
    }
    benchmark::DoNotOptimize(result.size());
  }
  state.SetComplexityN(state.range(0));
}

#ifdef WENDREL_HAVE_POLYCLIPPING
void Clipper(benchmark::State& state, bool convex, i32 op) {
  const Pair& p = GetPair(convex, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A Clipper object accumulates the paths added to it, so each iteration needs a new one, and
    // loading the paths counts towards its time.
    ClipperLib::Clipper c;
    c.AddPaths(p.clipper[0], ClipperLib::ptSubject, true);
    c.AddPaths(p.clipper[1], ClipperLib::ptClip, true);
    ClipperLib::Paths result;
    // With the even-odd rule the direction of a ring does not matter, so these paths need no
    // reordering.
    c.Execute(op == kmGPC_UNION ? ClipperLib::ctUnion : ClipperLib::ctIntersection, result, ClipperLib::pftEvenOdd,
              ClipperLib::pftEvenOdd);
    benchmark::DoNotOptimize(result.size());
  }
  state.SetComplexityN(state.range(0));
}
#endif

// Runs n = 10, 100 and 1000 vertices per polygon and fits the times to n log n.
#define POLYGON_BENCH(name, fn, convex, op) \
  BENCHMARK_CAPTURE(fn, name, convex, op)->RangeMultiplier(10)->Range(10, 1000)->Complexity(benchmark::oNLogN)

POLYGON_BENCH(ConvexUnion, Gpc, true, kmGPC_UNION);
POLYGON_BENCH(ConvexUnion, Boost, true, kmGPC_UNION);
POLYGON_BENCH(ConvexIntersection, Gpc, true, kmGPC_INT);
POLYGON_BENCH(ConvexIntersection, Boost, true, kmGPC_INT);
POLYGON_BENCH(StarUnion, Gpc, false, kmGPC_UNION);
POLYGON_BENCH(StarUnion, Boost, false, kmGPC_UNION);
POLYGON_BENCH(StarIntersection, Gpc, false, kmGPC_INT);
POLYGON_BENCH(StarIntersection, Boost, false, kmGPC_INT);
#ifdef WENDREL_HAVE_POLYCLIPPING
POLYGON_BENCH(ConvexUnion, Clipper, true, kmGPC_UNION);
POLYGON_BENCH(ConvexIntersection, Clipper, true, kmGPC_INT);
POLYGON_BENCH(StarUnion, Clipper, false, kmGPC_UNION);
POLYGON_BENCH(StarIntersection, Clipper, false, kmGPC_INT);
#endif

}  // namespace

// The running program frees large blocks at start-up (images, archives), after
// which the C heap keeps freed memory instead of returning it to the system on
// every call; a fresh benchmark process would otherwise time page faults.
// The three libraries run on the same heap either way.
int main(int argc, char** argv) {
  if (!std::getenv("KM_BENCH_COLD_HEAP")) {
    // The volatile pointer keeps the compiler from removing the unused allocation. With glibc,
    // freeing a block this large raises the size from which malloc maps memory directly, so this
    // must precede the benchmarks.
    char* volatile block = static_cast<char*>(std::malloc(8u << 20));
    if (block) block[0] = 1;
    std::free(block);
  }
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows, so whatever remains is a mistake and ends
  // the run with 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
