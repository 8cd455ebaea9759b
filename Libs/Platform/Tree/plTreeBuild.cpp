// Generation of a tree model from its description. Every choice comes from
// one random sequence seeded by the seed given to Compute mixed with the
// description's own, so the same description and seed always give the
// same tree.
#include <algorithm>
#include <cmath>

#include "Tree/plTreeModel.h"

namespace plTree {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kGoldenAngle = 2.39996323f;
// Vertex indices are uint16_t, so a part of at most 65535 vertices uses indices 0 to 65534 and no
// cast to 16 bits wraps.
constexpr uint32_t kMaxIndexedVertices = 65535;
constexpr uint32_t kMaxLeaves = 16384;
constexpr uint32_t kLeafLevels = 3;
constexpr uint32_t kFrondLevels = 2;

struct Vec {
  float x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A vector of almost no length comes back as straight up instead of being divided by zero, so
// callers still get a unit vector.
Vec Normalise(Vec a) {
  float l = std::sqrt(Dot(a, a));
  return l > 1e-12f ? a * (1.f / l) : Vec{0, 0, 1};
}
// Two unit vectors at right angles to the direction.
void Frame(Vec dir, Vec* n, Vec* b) {
  // Close to the z axis the cross product with z would vanish, so x is the reference there: dir
  // (0,0,1) gives n = (0,1,0) and b = (-1,0,0). dir must be a unit vector, because b is not
  // normalised again.
  Vec ref = std::fabs(dir.z) < 0.9f ? Vec{0, 0, 1} : Vec{1, 0, 0};
  *n = Normalise(Cross(dir, ref));
  *b = Cross(dir, *n);
}

class Random {
 public:
  explicit Random(uint32_t seed) : m_state(seed * 2654435761u + 0x9E3779B9u) {}
  uint32_t Next() {
    // The state steps as a linear congruential sequence modulo 2^32. The shifts and the multiply
    // below mix only the returned copy, since the low bits of such a sequence repeat quickly.
    m_state = m_state * 1664525u + 1013904223u;
    uint32_t x = m_state;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x;
  }
  // [0, 1)
  float Unit() { return static_cast<float>(Next() >> 8) * (1.f / 16777216.f); }
  // [-1, 1)
  float Signed() { return Unit() * 2.f - 1.f; }

 private:
  uint32_t m_state;
};

struct Stem {
  std::vector<Vec> points;  // segments + 1
  float radius0 = 0, radius1 = 0;
  float length = 0;
  uint32_t level = 0;
  uint8_t wind = 0;
};

float RadiusAt(const Stem& s, float f) { return s.radius0 + (s.radius1 - s.radius0) * f; }
Vec PointAt(const Stem& s, float f) {
  float t = f * static_cast<float>(s.points.size() - 1);
  // The index stops at the last segment, so f = 1 gives r = 1 and lands on the end point. With 7
  // points and f = 0.98, t is 5.88, i is 5 and r is 0.88. A stem needs at least two points, or
  // size() - 2 wraps around.
  size_t i = std::min(static_cast<size_t>(t), s.points.size() - 2);
  float r = t - static_cast<float>(i);
  return s.points[i] + (s.points[i + 1] - s.points[i]) * r;
}
Vec DirectionAt(const Stem& s, float f) {
  float t = f * static_cast<float>(s.points.size() - 1);
  size_t i = std::min(static_cast<size_t>(t), s.points.size() - 2);
  return Normalise(s.points[i + 1] - s.points[i]);
}

// A polyline from the origin along the direction, bent by gravity.
void GrowStem(Stem& s, Vec origin, Vec dir, const plTreeStemLevel& lv, float length) {
  s.length = length;
  s.points.clear();
  s.points.push_back(origin);
  Vec p = origin;
  Vec d = dir;
  float step = length / static_cast<float>(lv.segments);
  for (uint32_t i = 0; i < lv.segments; ++i) {
    // Each segment adds an equal share of gravity and normalises again, so the bend builds up
    // towards the tip while the steps keep their length and the polyline its total.
    d = Normalise(d + Vec{0, 0, -lv.gravity / static_cast<float>(lv.segments)});
    p = p + d * step;
    s.points.push_back(p);
  }
}

// Joins a sub-strip to the strip with degenerate triangles, keeping the
// sub-strip's first triangle on an even position so its winding holds.
void AppendStrip(std::vector<uint16_t>& strip, const std::vector<uint16_t>& part) {
  if (part.empty()) return;
  if (!strip.empty()) {
    // Repeating the last old index and the first new one makes triangles without area. A strip of
    // 18 grows to 20, which is even; a strip of 5 grows to 7, so one more copy is added and the
    // part starts at 8.
    strip.push_back(strip.back());
    strip.push_back(part[0]);
    if (strip.size() % 2 == 1) strip.push_back(part[0]);
  }
  strip.insert(strip.end(), part.begin(), part.end());
}

// Adds one entry to each per-vertex array so that they stay parallel. shadowCoords is filled at
// the end of BuildModel, because it needs the finished box.
void PushVertex(IndexedPart& p, Vec pos, Vec n, float u, float v, uint8_t wind, float weight) {
  p.coords.insert(p.coords.end(), {pos.x, pos.y, pos.z});
  p.normals.insert(p.normals.end(), {n.x, n.y, n.z});
  p.texCoords.insert(p.texCoords.end(), {u, v});
  p.windIndices.push_back(wind);
  p.windWeights.push_back(weight);
}

void Material(float* m, const float* colour, float ambientScale, float specular) {
  for (int i = 0; i < 3; ++i) {
    m[i] = colour[i];
    m[3 + i] = colour[i] * ambientScale;
    m[6 + i] = specular;
    m[9 + i] = 0.f;
  }
  m[12] = 5.f;
}

void GrowBox(float* box, Vec p, float pad) {
  box[0] = std::min(box[0], p.x - pad);
  box[1] = std::min(box[1], p.y - pad);
  box[2] = std::min(box[2], p.z - pad);
  box[3] = std::max(box[3], p.x + pad);
  box[4] = std::max(box[4], p.y + pad);
  box[5] = std::max(box[5], p.z + pad);
}

}  // namespace

// Stems are grown first, then meshed, then dressed with fronds and leaves; box and shadow
// coordinates come last. All steps draw from the one rnd, so adding, removing or moving a draw
// changes everything generated after it. When this returns false, out holds a partly filled model.
bool BuildModel(const plTreeDescription& d, const BuildSettings& s, Model* out, std::string* error) {
  *out = Model();
  Random rnd(d.seed ^ (s.seed * 0x85EBCA6Bu));
  const plTreeStemLevel& trunkLevel = d.levels[0];
  // The description's height only serves as the divisor for a requested size: height 12 and size 6
  // give a scale of 0.5, applied to the trunk's own length. Without a requested size it has no
  // effect.
  const float natural = d.height > 0.f ? d.height : trunkLevel.length;
  float scale = s.size > 0.f ? s.size / natural : 1.f;
  // A variance of 0.2 gives a factor from 0.8 to just under 1.2. The draw is made only when there
  // is a variance, so switching it on also shifts all later draws.
  if (s.sizeVariance > 0.f) scale *= 1.f + std::min(s.sizeVariance, 1.f) * rnd.Signed();
  const float height = trunkLevel.length * scale;
  const uint32_t windCount = std::max(1u, s.windCount);
  // Stems share the wind entries in turn: windStart 4 and windCount 3 give 4, 5, 6, 4 and so on.
  // The count is at least 1 to keep the modulo valid.
  auto windIndex = [&](uint32_t n) { return static_cast<uint8_t>(s.windStart + n % windCount); };
  auto windWeight = [&](Vec p) { return std::clamp(p.z / std::max(height, 1e-3f), 0.f, 1.f); };
  auto flipV = [&](float v) { return s.textureFlip ? 1.f - v : v; };

  // Stems, level by level.
  std::vector<Stem> stems;
  {
    Stem trunk;
    Vec lean = Normalise(Vec{rnd.Signed() * 0.05f, rnd.Signed() * 0.05f, 1.f});
    trunk.radius0 = trunkLevel.radius * scale;
    trunk.radius1 = trunk.radius0 * (1.f - trunkLevel.taper);
    GrowStem(trunk, Vec{}, lean, trunkLevel, height);
    trunk.wind = windIndex(0);
    stems.push_back(trunk);
  }
  size_t levelBegin = 0;
  for (uint32_t lvIndex = 1; lvIndex < d.levels.size(); ++lvIndex) {
    const plTreeStemLevel& lv = d.levels[lvIndex];
    // Children are appended behind levelEnd while only the stems before it are visited as parents.
    // This keeps the stems in level order, which the strip prefixes below rely on.
    size_t levelEnd = stems.size();
    for (size_t p = levelBegin; p < levelEnd; ++p) {
      for (uint32_t c = 0; c < lv.count; ++c) {
        // The break leaves only the loop over this parent's children, but the test fails in the
        // same way for later parents, so the total stays at 4096 stems.
        if (stems.size() >= 4096) break;
        // A copy, not a reference: the push_back below can reallocate stems and would leave a
        // reference dangling.
        const Stem parent = stems[p];
        // Each child gets an equal slot between start and the tip and moves up to 0.3 of a slot
        // from its middle. With start 0.2 and count 4, the unshifted places are 0.3, 0.5, 0.7 and
        // 0.9.
        float f = lv.start + (1.f - lv.start) * (static_cast<float>(c) + 0.5f + 0.3f * rnd.Signed()) /
                                 static_cast<float>(lv.count);
        f = std::clamp(f, 0.f, 0.98f);
        Vec origin = PointAt(parent, f);
        Vec pd = DirectionAt(parent, f), n, b;
        Frame(pd, &n, &b);
        // Turning by the golden angle, about 137.5 degrees, from child to child keeps them from
        // lining up in rows along the parent.
        float az = kGoldenAngle * static_cast<float>(c) + 0.4f * rnd.Signed();
        Vec side = n * std::cos(az) + b * std::sin(az);
        float ang = (lv.angle + 8.f * rnd.Signed()) * kPi / 180.f;
        Vec dir = Normalise(pd * std::cos(ang) + side * std::sin(ang));
        Stem st;
        st.level = lvIndex;
        st.radius0 = RadiusAt(parent, f) * lv.radius;
        st.radius1 = st.radius0 * (1.f - lv.taper);
        // Children get shorter towards the parent's tip: the factor is 0.82 at f = 0.3 and about
        // 0.41 at 0.98. The floor in the call below keeps the segments from shrinking to nothing.
        float len = parent.length * lv.length * (1.f - 0.6f * f) * (1.f + 0.15f * rnd.Signed());
        GrowStem(st, origin, dir, lv, std::max(len, 0.01f * scale));
        // The size before the push is this stem's own index, so the trunk has 0 and the first
        // branch 1.
        st.wind = windIndex(static_cast<uint32_t>(stems.size()));
        stems.push_back(st);
      }
    }
    levelBegin = levelEnd;
  }
  const uint32_t outerLevel = static_cast<uint32_t>(d.levels.size() - 1);

  // Branch rings: stems are in level order, so the strip of level i of
  // detail is the prefix that ends after the last stem of level
  // (outerLevel - i).
  IndexedPart& br = out->branches;
  std::vector<uint32_t> endOfLevel(d.levels.size(), 0);
  for (const Stem& st : stems) {
    const plTreeStemLevel& lv = d.levels[st.level];
    // The first and last vertex of a ring share a position but have u = 0 and u = 1, so the
    // texture closes without running backwards. 8 sides and 6 segments take 9 * 7 = 63 vertices.
    uint32_t ring = lv.sides + 1;
    if (br.VertexCount() + ring * (lv.segments + 1) > kMaxIndexedVertices) {
      *error = "the branches need more than 65535 vertices";
      return false;
    }
    uint16_t first = static_cast<uint16_t>(br.VertexCount());
    float along = 0.f;
    for (uint32_t k = 0; k <= lv.segments; ++k) {
      float f = static_cast<float>(k) / static_cast<float>(lv.segments);
      Vec p = st.points[k];
      Vec dir = DirectionAt(st, std::min(f, 0.999f)), n, b;
      Frame(dir, &n, &b);
      // A taper of 1 would shrink the last ring to a single point; the floor keeps its triangles
      // from collapsing.
      float r = std::max(RadiusAt(st, f), 1e-4f);
      if (k > 0) along += std::sqrt(Dot(st.points[k] - st.points[k - 1], st.points[k] - st.points[k - 1]));
      for (uint32_t j = 0; j <= lv.sides; ++j) {
        float a = 2.f * kPi * static_cast<float>(j) / static_cast<float>(lv.sides);
        Vec nn = n * std::cos(a) + b * std::sin(a);
        // v counts base circumferences along the stem, so the bark keeps its proportions: radius
        // 0.35 and length 12 give about 5.5 repeats.
        PushVertex(br, p + nn * r, nn, static_cast<float>(j) / static_cast<float>(lv.sides),
                   flipV(along / std::max(2.f * kPi * st.radius0, 1e-3f)), st.wind, windWeight(p));
      }
    }
    std::vector<uint16_t> tube;
    for (uint32_t k = 0; k < lv.segments; ++k) {
      std::vector<uint16_t> band;
      for (uint32_t j = 0; j <= lv.sides; ++j) {
        // The upper ring's vertex comes before the lower one's; swapping the two would flip the
        // winding of the whole tube.
        band.push_back(static_cast<uint16_t>(first + (k + 1) * ring + j));
        band.push_back(static_cast<uint16_t>(first + k * ring + j));
      }
      AppendStrip(tube, band);
    }
    AppendStrip(br.strip, tube);
    // Overwritten by each stem of the level, so the value left over is the strip's end after the
    // level's last stem.
    endOfLevel[st.level] = static_cast<uint32_t>(br.strip.size());
  }
  // A level without stems ends where the level inside it ends.
  for (size_t l = 1; l < endOfLevel.size(); ++l) endOfLevel[l] = std::max(endOfLevel[l], endOfLevel[l - 1]);
  // Level ends of 118, 900 and 5000 become lengths 5000, 900 and 118: each step of detail drops
  // the outermost level left, and the last keeps the trunk alone.
  for (uint32_t i = 0; i <= outerLevel; ++i) br.levelLengths.push_back(endOfLevel[outerLevel - i]);

  // Fronds and leaves on the outermost stems.
  uint32_t tipLevel = 0;
  // The deepest level that really has stems; it lies inside outerLevel when a branch count of 0
  // left the outer levels empty.
  for (const Stem& st : stems) tipLevel = std::max(tipLevel, st.level);
  // These pointers into stems stay valid because no stem is added from here on.
  std::vector<const Stem*> tips;
  for (const Stem& st : stems)
    if (st.level == tipLevel) tips.push_back(&st);

  IndexedPart& fr = out->fronds;
  if (d.fronds.count > 0 && d.fronds.size > 0.f) {
    std::vector<std::vector<uint16_t>> quads;
    for (const Stem* st : tips) {
      for (uint32_t c = 0; c < d.fronds.count; ++c) {
        // Room is checked for both quads of a frond at once, so quads are stored in complete
        // pairs. Unlike the branches, fronds that do not fit are left out without an error.
        if (fr.VertexCount() + 8 > kMaxIndexedVertices) break;
        float f = 0.3f + 0.6f * rnd.Unit();
        Vec centre = PointAt(*st, f);
        Vec dir = DirectionAt(*st, f), n, b;
        Frame(dir, &n, &b);
        float sz = d.fronds.size * scale * (1.f + d.fronds.variation * 0.5f * rnd.Signed());
        Vec along = dir * (sz * 0.5f);
        for (int q = 0; q < 2; ++q) {
          // The two quads cross at right angles along the stem, each sz long and half as wide, and
          // each takes the other's width axis as its normal.
          Vec across = (q == 0 ? n : b) * (sz * 0.25f);
          Vec normal = q == 0 ? b : n;
          uint16_t first = static_cast<uint16_t>(fr.VertexCount());
          const float* m = d.fronds.map;
          Vec c0 = centre - along - across, c1 = centre - along + across, c2 = centre + along - across,
              c3 = centre + along + across;
          PushVertex(fr, c0, normal, m[0], flipV(m[1]), st->wind, windWeight(c0));
          PushVertex(fr, c1, normal, m[2], flipV(m[1]), st->wind, windWeight(c1));
          PushVertex(fr, c2, normal, m[0], flipV(m[3]), st->wind, windWeight(c2));
          PushVertex(fr, c3, normal, m[2], flipV(m[3]), st->wind, windWeight(c3));
          quads.push_back({first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2),
                           static_cast<uint16_t>(first + 3)});
        }
      }
    }
    // Level 1 keeps every other frond pair.
    for (size_t i = 0; i < quads.size(); i += 4) {
      AppendStrip(fr.strip, quads[i]);
      if (i + 1 < quads.size()) AppendStrip(fr.strip, quads[i + 1]);
    }
    // With 6 fronds, quads 0, 1, 4, 5, 8 and 9 come first and fill 34 indices; the other six
    // follow and bring the strip to 70. The lower level of detail draws just the first 34.
    uint32_t halfLength = static_cast<uint32_t>(fr.strip.size());
    for (size_t i = 2; i < quads.size(); i += 4) {
      AppendStrip(fr.strip, quads[i]);
      if (i + 1 < quads.size()) AppendStrip(fr.strip, quads[i + 1]);
    }
    fr.levelLengths = {static_cast<uint32_t>(fr.strip.size()), halfLength};
    (void)kFrondLevels;
  }

  LeafPart& lf = out->leaves;
  Vec canopy{};
  {
    Vec sum{};
    for (const Stem* st : tips) sum = sum + PointAt(*st, 0.5f);
    // The mean of the tip stems' midpoints stands for the middle of the crown; leaf normals point
    // away from it.
    canopy = tips.empty() ? Vec{0, 0, height * 0.6f} : sum * (1.f / static_cast<float>(tips.size()));
  }
  float maxLeaf = 0.f;
  if (d.leaves.count > 0 && d.leaves.size > 0.f) {
    const uint32_t clusters = std::max(1u, d.leaves.clusters);
    for (uint32_t c = 0; c < clusters; ++c) {
      float sz = d.leaves.size * scale * (1.f + d.leaves.variation * 0.5f * rnd.Signed());
      lf.clusterSizes.push_back(sz);
      lf.clusterAngles.push_back(kPi * 2.f * rnd.Unit());
      maxLeaf = std::max(maxLeaf, sz);
    }
    struct Leaf {
      Vec p, n;
      uint8_t cluster, wind;
      // Random sort key. The sort below is stable, so leaves with equal keys keep their order of
      // creation and the result stays repeatable.
      uint32_t order;
    };
    std::vector<Leaf> leaves;
    for (const Stem* st : tips) {
      for (uint32_t c = 0; c < d.leaves.count && leaves.size() < kMaxLeaves; ++c) {
        float f = 0.25f + 0.75f * rnd.Unit();
        Vec p = PointAt(*st, f) + Vec{rnd.Signed(), rnd.Signed(), rnd.Signed()} * (d.leaves.size * scale * 0.4f);
        // Colour variation shows as a different tilt of the leaf to the light.
        Vec n = Normalise(Normalise(p - canopy) + Vec{rnd.Signed(), rnd.Signed(), rnd.Signed()} * d.leaves.variation);
        // The two draws stand in a braced list, which C++ evaluates from left to right; as plain
        // function arguments their order would not be fixed.
        leaves.push_back({p, n, static_cast<uint8_t>(rnd.Next() % clusters), st->wind, rnd.Next()});
      }
    }
    // A shuffled order, so that any prefix spreads over the whole crown.
    std::stable_sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) { return a.order < b.order; });
    const float* m = d.leaves.map;
    for (const Leaf& l : leaves) {
      lf.centres.insert(lf.centres.end(), {l.p.x, l.p.y, l.p.z});
      lf.normals.insert(lf.normals.end(), {l.n.x, l.n.y, l.n.z});
      lf.texCoords.insert(lf.texCoords.end(),
                          {m[0], flipV(m[3]), m[2], flipV(m[3]), m[2], flipV(m[1]), m[0], flipV(m[1])});
      lf.clusters.push_back(l.cluster);
      lf.windIndices.push_back(l.wind);
      lf.windWeights.push_back(windWeight(l.p));
    }
    uint32_t n = lf.LeafCount();
    const float adjust[kLeafLevels] = {1.f, 1.41421356f, 2.f};
    for (uint32_t i = 0; i < kLeafLevels; ++i) {
      // Half the leaves at 1.41 times the size cover the same area: 1000 leaves become 500 and
      // then 250 at double size. Small trees keep at least one leaf, so 3 gives 3, 1, 1.
      lf.levelCounts.push_back(n == 0 ? 0 : std::max(1u, n >> i));
      lf.sizeAdjustments.push_back(adjust[i]);
    }
  }

  // Bounds.
  float* box = out->box;
  // The box starts inside out, so the first point sets both its lower and upper bounds.
  box[0] = box[1] = box[2] = 3.4e38f;
  box[3] = box[4] = box[5] = -3.4e38f;
  for (size_t i = 0; i < br.coords.size(); i += 3)
    GrowBox(box, {br.coords[i], br.coords[i + 1], br.coords[i + 2]}, 0.f);
  for (size_t i = 0; i < fr.coords.size(); i += 3)
    GrowBox(box, {fr.coords[i], fr.coords[i + 1], fr.coords[i + 2]}, 0.f);
  // A leaf card reaches its half diagonal at the largest size adjustment.
  float leafPad = maxLeaf * 0.5f * 1.41421356f * (lf.sizeAdjustments.empty() ? 1.f : lf.sizeAdjustments.back());
  for (size_t i = 0; i < lf.centres.size(); i += 3)
    GrowBox(box, {lf.centres[i], lf.centres[i + 1], lf.centres[i + 2]}, leafPad);

  // Self-shadow coordinates: the plan view over the box.
  auto shadow = [&](IndexedPart& p) {
    // This must run after all points have grown the box, or coordinates could leave the range 0 to
    // 1. The floor avoids a division by zero for a box without width.
    float w = std::max(box[3] - box[0], 1e-3f), h = std::max(box[4] - box[1], 1e-3f);
    for (size_t i = 0; i < p.coords.size(); i += 3) {
      p.shadowCoords.push_back((p.coords[i] - box[0]) / w);
      p.shadowCoords.push_back((p.coords[i + 1] - box[1]) / h);
    }
  };
  shadow(br);
  shadow(fr);

  const float* bm = d.billboardMap;
  const float bt[8] = {bm[0], flipV(bm[1]), bm[2], flipV(bm[1]), bm[2], flipV(bm[3]), bm[0], flipV(bm[3])};
  std::copy(bt, bt + 8, out->billboardTexCoords);
  Material(out->branchMaterial, d.barkColour, 0.6f, 0.1f);
  Material(out->frondMaterial, d.fronds.colour, 0.7f, 0.1f);
  Material(out->leafMaterial, d.leaves.colour, 0.7f, 0.1f);
  out->barkTexture = d.barkTexture;
  return true;
}

}  // namespace plTree
