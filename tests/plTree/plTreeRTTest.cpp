// The tree run time: the description reader's refusals and clamps, the
// geometry of the sample trees (deterministic, inside its box, strips that
// stay in their vertices, levels of detail as prefixes), levels of detail
// by distance with the drop to the billboard, camera-facing leaf cards and
// light instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Tree/plTreeDescription.h"
#include "Tree/plTreeRT.h"

namespace {

// A file that can't be opened gives an empty string, not an error, which is why the sample test
// asserts that the text is not empty before using it.
std::string ReadSample(const char* name) {
  std::string path = WENDREL_SAMPLE_DATA;
  path.append("/Trees/").append(name);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The tree is set up first, then loaded, then computed. If loading or computing fails the result
// is null, so callers assert the pointer before using it.
std::unique_ptr<CSpeedTreeRT> Computed(const std::string& text, uint32_t seed = 1, float size = 0.f) {
  auto tree = std::make_unique<CSpeedTreeRT>();
  tree->SetTextureFlip(true);
  tree->SetLocalMatrices(0, 4);
  tree->SetTreeSize(size, 0.f);
  if (!tree->LoadTree(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())) ||
      !tree->Compute(nullptr, seed, true))
    return nullptr;
  return tree;
}

const char* const kSmall =
    "seed 3\ntrunk length=4 radius=0.2 sides=5 segments=2\n"
    "branch length=0.5 radius=0.5 angle=60 count=4\nleaves size=0.5 count=3 clusters=2\n";

// The camera is static, shared by all trees rather than held by one, so it outlives the test that
// set it. A test whose result depends on the view has to set its own.
void SetCamera(float x, float y, float z, float dx, float dy, float dz) {
  const float p[3] = {x, y, z}, d[3] = {dx, dy, dz};
  CSpeedTreeRT::SetCamera(p, d);
}

}  // namespace

// Reading must fail with an error that contains the given fragment; the rest of the wording is
// free. Some rows sit just outside a range: 4294967296 is 2^32, one more than a 32-bit seed can
// hold, and 1e999 is too large for a float.
TEST(TreeDescription, RefusesWhatItCannotRead) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"seed 3\n", "no trunk"},
      {"branch count=3\ntrunk length=2\n", "before the trunk"},
      {"trunk length=2\nbranch count=2\nbranch count=2\nbranch count=2\nbranch count=2\n", "more than 3"},
      {"trunk length=nan\n", "bad number"},
      {"trunk length=1e999\n", "bad number"},
      {"trunk length=2 wobble=3\n", "unknown setting"},
      {"trunk length=2\nflowers size=3\n", "unknown statement"},
      {"trunk length=2\nbark texture=../../etc/passwd\n", "plain file name"},
      {"trunk length=2\nbark texture=C:bark.tga\n", "plain file name"},
      {"trunk length=2\nleaves colour=1,0\n", "3 numbers"},
      {"trunk length=2\nleaves map=0,0,1,1,1\n", "4 numbers"},
      {"trunk length=2\nleaves size\n", "name=value"},
      {"seed 4294967296\ntrunk length=2\n", "seed out of range"},
      {"seed -1\ntrunk length=2\n", "seed out of range"},
  };
  for (const auto& c : cases) {
    plTreeDescription d;
    std::string warnings, error;
    EXPECT_FALSE(
        plTree::ReadDescription(c.text, static_cast<uint32_t>(std::string(c.text).size()), &d, &warnings, &error))
        << c.text;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " -> " << error;
  }
  // The two bytes are pushed one by one because a zero inside a literal would end the string
  // early. The size passed is then 17, the 15 bytes of text plus 2, so the reader is given the
  // zero as part of its input.
  std::string binary = "trunk length=2\n";
  binary.push_back('\0');
  binary.push_back('\1');
  plTreeDescription d;
  std::string warnings, error;
  EXPECT_FALSE(plTree::ReadDescription(binary.data(), static_cast<uint32_t>(binary.size()), &d, &warnings, &error));
  // One byte over the limit, so a check that is off by one would show here.
  const std::string huge(plTree::kMaxDescriptionBytes + 1, '#');
  EXPECT_FALSE(plTree::ReadDescription(huge.data(), static_cast<uint32_t>(huge.size()), &d, &warnings, &error));
}

TEST(TreeDescription, ClampsAbsurdValuesWithAWarning) {
  const std::string text =
      "trunk length=50000 radius=-3 sides=1000 segments=0\n"
      "branch count=1000000 angle=720 gravity=9\n"
      "leaves count=99999 clusters=500 size=0 colour=2,-1,0.5\n";
  plTreeDescription d;
  std::string warnings, error;
  ASSERT_TRUE(plTree::ReadDescription(text.data(), static_cast<uint32_t>(text.size()), &d, &warnings, &error)) << error;
  EXPECT_EQ(d.levels[0].length, plTree::kMaxLength);
  // The radius of -3 must become positive, but the test does not fix the smallest value allowed.
  EXPECT_GT(d.levels[0].radius, 0.f);
  EXPECT_EQ(d.levels[0].sides, plTree::kMaxSides);
  EXPECT_EQ(d.levels[0].segments, 1u);
  EXPECT_EQ(d.levels[1].count, plTree::kMaxCountPerStem);
  EXPECT_EQ(d.levels[1].angle, 180.f);
  EXPECT_EQ(d.levels[1].gravity, 1.f);
  EXPECT_EQ(d.leaves.count, plTree::kMaxCountPerStem);
  EXPECT_EQ(d.leaves.clusters, plTree::kMaxLeafClusters);
  // Colour components are clamped one by one: 2 becomes 1, -1 becomes 0, and 0.5 is in range and
  // gives no warning. Four trunk values, three branch values, three other leaf values and these
  // two make the 12 warnings counted below.
  EXPECT_EQ(d.leaves.colour[0], 1.f);
  EXPECT_EQ(d.leaves.colour[1], 0.f);
  // One line per value clamped.
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 12) << warnings;
  // The largest tree the limits allow still computes, or is refused: never more.
  std::unique_ptr<CSpeedTreeRT> tree = std::make_unique<CSpeedTreeRT>();
  // Loading reads the same text again and must succeed, because values out of range are clamped
  // and not refused. Only the computing step after it may fail.
  ASSERT_TRUE(tree->LoadTree(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())));
  if (tree->Compute(nullptr, 1, true)) {
    CSpeedTreeRT::SGeometry g;
    tree->GetGeometry(g, CSpeedTreeRT::kAllGeometry);
    EXPECT_LE(g.m_sBranches.m_usVertexCount, 65535u);
  }
}

TEST(TreeRunTime, SampleTreesComputeInsideTheirBoxes) {
  // The conifer carries fronds and no leaf cards, the other two the reverse, so both kinds of
  // foliage are covered.
  const struct {
    const char* file;
    bool fronds, leaves;
  } samples[] = {{"conifer.spt", true, false}, {"broadleaf.spt", false, true}, {"bush.spt", false, true}};
  for (const auto& s : samples) {
    SCOPED_TRACE(s.file);
    const std::string text = ReadSample(s.file);
    ASSERT_FALSE(text.empty());
    auto tree = Computed(text, 5, 0.f);
    ASSERT_TRUE(tree) << CSpeedTreeRT::GetCurrentError();
    EXPECT_TRUE(tree->GetWarnings().empty()) << tree->GetWarnings();
    // The smallest x, y and z come first, then the largest, so axis a is bounded by box[a] and
    // box[3 + a]. Height is z, elements 2 and 5.
    float box[6];
    tree->GetBoundingBox(box);
    CSpeedTreeRT::SGeometry g;
    tree->GetGeometry(g, CSpeedTreeRT::kAllGeometry);
    EXPECT_EQ(g.m_sFronds.m_usVertexCount > 0, s.fronds);
    EXPECT_EQ(tree->GetLeafTriangleCount(-1.f) > 0, s.leaves);
    for (const CSpeedTreeRT::SIndexed* part : {&g.m_sBranches, &g.m_sFronds}) {
      for (uint32_t i = 0; i < part->m_usVertexCount; ++i) {
        const float* p = part->m_pCoords + 3 * i;
        for (int a = 0; a < 3; ++a) {
          ASSERT_GE(p[a], box[a] - 1e-4f);
          ASSERT_LE(p[a], box[3 + a] + 1e-4f);
        }
        // Computed gives the tree four local matrices starting at 0, so a vertex may name 0 to 3.
        ASSERT_LT(part->m_pWindMatrixIndices[i], 4);
      }
      // A part without strips, such as the fronds of a broadleaf, has no first length to read.
      if (part->m_usNumStrips) {
        for (uint32_t k = 0; k < part->m_pStripLengths[0]; ++k) {
          ASSERT_LT(part->m_pStrips[0][k], part->m_usVertexCount);
        }
      }
    }
    // Lower levels draw a shorter prefix of the same strip.
    uint32_t previous = ~0u;
    // Level 0 is the most detailed. The previous length starts at the largest uint32_t so that
    // level 0 passes the comparison, and each later level may be as long as the one before but not
    // longer.
    for (int32_t level = 0; level < tree->GetNumBranchLodLevels(); ++level) {
      tree->GetGeometry(g, CSpeedTreeRT::kBranchGeometry, level);
      const uint32_t length = g.m_sBranches.m_usNumStrips ? g.m_sBranches.m_pStripLengths[0] : 0;
      // Three indices are the fewest that draw a triangle, so even the lowest level must show
      // something.
      EXPECT_GE(length, 3u);
      EXPECT_LE(length, previous);
      previous = length;
    }
    // The tree stands on the ground and reaches the height asked for.
    auto sized = Computed(text, 5, 20.f);
    float sizedBox[6];
    sized->GetBoundingBox(sizedBox);
    EXPECT_LE(sizedBox[2], 1e-3f);
    // This asks for clear growth over the unsized tree, not for exactly 20. If the unsized tree
    // were 10 high, the top would have to be above 12.
    EXPECT_GT(sizedBox[5], (box[5] - box[2]) * 1.2f);
  }
}

TEST(TreeRunTime, TheSameSeedGivesTheSameTree) {
  const std::string text = ReadSample("broadleaf.spt");
  auto a = Computed(text, 7), b = Computed(text, 7), c = Computed(text, 8);
  ASSERT_TRUE(a && b && c);
  CSpeedTreeRT::SGeometry ga, gb, gc;
  a->GetGeometry(ga, CSpeedTreeRT::kBranchGeometry);
  b->GetGeometry(gb, CSpeedTreeRT::kBranchGeometry);
  c->GetGeometry(gc, CSpeedTreeRT::kBranchGeometry);
  ASSERT_EQ(ga.m_sBranches.m_usVertexCount, gb.m_sBranches.m_usVertexCount);
  // Three floats for each vertex. The assertion before this makes the count valid for both arrays.
  const size_t n = 3u * ga.m_sBranches.m_usVertexCount;
  EXPECT_TRUE(std::equal(ga.m_sBranches.m_pCoords, ga.m_sBranches.m_pCoords + n, gb.m_sBranches.m_pCoords));
  // The vertex counts are compared first because std::equal reads n floats from the other tree,
  // whose array may be shorter. Trees from seeds 7 and 8 may differ in count or in coordinates.
  EXPECT_FALSE(gc.m_sBranches.m_usVertexCount == ga.m_sBranches.m_usVertexCount &&
               std::equal(ga.m_sBranches.m_pCoords, ga.m_sBranches.m_pCoords + n, gc.m_sBranches.m_pCoords));
}

// The level falls in a straight line from 1 at the near limit to 0 at the far one, and is held at
// those ends. With limits 10 and 100, distance 55 gives (100 - 55) / 90 = 0.5 and 98 gives 2 / 90
// = 0.0222. At 98 the billboard has already replaced the geometry, although the level is still
// above 0.
TEST(TreeRunTime, LevelOfDetailByDistanceDropsToTheBillboard) {
  auto tree = Computed(kSmall);
  ASSERT_TRUE(tree);
  tree->SetLodLimits(10.f, 100.f);
  tree->SetDropToBillboard(true);
  const struct {
    float distance;
    float level;
    bool geometry, billboard;
  } cases[] = {
      {5.f, 1.f, true, false}, {55.f, 0.5f, true, false}, {98.f, 0.0222f, false, true}, {500.f, 0.f, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    // The camera stands on the negative y axis looking towards the tree at the origin, so its
    // distance is the one in the table.
    SetCamera(0, -c.distance, 0, 0, 1, 0);
    // The level has to be computed again after the camera moves. The queries below pass -1 to use
    // this stored level instead of naming one.
    tree->ComputeLodLevel();
    EXPECT_NEAR(tree->GetLodLevel(), c.level, 1e-3f);
    EXPECT_EQ(tree->GetDiscreteBranchLodLevel(-1.f) >= 0, c.geometry);
    EXPECT_EQ(tree->GetLeafTriangleCount(-1.f) > 0, c.geometry);
    CSpeedTreeRT::SGeometry g;
    tree->GetGeometry(g, CSpeedTreeRT::kBillboardGeometry);
    EXPECT_EQ(g.m_sBillboard0.m_bIsActive, c.billboard);
  }
  // Without the drop, the farthest tree keeps its lowest level.
  tree->SetDropToBillboard(false);
  // The level is still the one computed at distance 500; switching the drop off is enough to
  // change the answer, without computing again.
  EXPECT_EQ(tree->GetDiscreteBranchLodLevel(-1.f), tree->GetNumBranchLodLevels() - 1);
}

TEST(TreeRunTime, LeafCardsFaceTheCameraAndInstancesShareTheModel) {
  auto tree = Computed(kSmall);
  ASSERT_TRUE(tree);
  // Both directions have length 1 (0.36 + 0.64 for the second), so the products below are
  // distances along the view.
  const float dirs[2][3] = {{0, 1, 0}, {0.6f, 0.f, -0.8f}};
  for (const auto& d : dirs) {
    SetCamera(0, 0, 0, d[0], d[1], d[2]);
    uint32_t count = 0;
    const float* table = tree->GetLeafBillboardTable(count);
    ASSERT_EQ(count, 2u * 16u);  // two clusters, four corners of four floats
    // A corner's first three floats are its offset. A zero product with the view direction means
    // that the corner lies in the plane facing the camera.
    for (uint32_t k = 0; k < count; k += 4)
      EXPECT_NEAR(table[k] * d[0] + table[k + 1] * d[1] + table[k + 2] * d[2], 0.f, 1e-4f);
  }
  // The caller owns the instance, so it goes straight into a unique_ptr.
  std::unique_ptr<CSpeedTreeRT> instance(tree->MakeInstance());
  ASSERT_TRUE(instance);
  instance->SetTreePosition(5, 6, 7);
  EXPECT_EQ(tree->GetTreePosition()[0], 0.f);
  CSpeedTreeRT::SGeometry a, b;
  tree->GetGeometry(a, CSpeedTreeRT::kBranchGeometry);
  instance->GetGeometry(b, CSpeedTreeRT::kBranchGeometry);
  // This compares addresses, not coordinates: the instance must use the model's own array. The
  // position, by contrast, belongs to each tree, as the check above shows.
  EXPECT_EQ(a.m_sBranches.m_pCoords, b.m_sBranches.m_pCoords);
  // A tree that was never loaded can be neither instanced nor computed, and must say so by its
  // result.
  CSpeedTreeRT empty;
  EXPECT_EQ(empty.MakeInstance(), nullptr);
  EXPECT_FALSE(empty.Compute(nullptr, 1, true));
}
