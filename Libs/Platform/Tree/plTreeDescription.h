// The text description of a tree and its reader.
//
// One statement per line, '#' starts a comment; a statement is a keyword
// followed by name=value settings (a value may be a comma list):
//
//   seed 17
//   height 12
//   bark texture=pine_bark.tga colour=0.45,0.35,0.25
//   trunk length=12 radius=0.35 taper=0.9 sides=8 segments=6
//   branch length=0.3 radius=0.3 angle=95 count=24 gravity=0.3 start=0.25
//   fronds size=1.6 count=2 variation=0.2 map=0.5,0,1,0.5
//   leaves size=0.6 count=6 clusters=4 variation=0.3 colour=0.3,0.5,0.2 map=0,0,0.5,0.5
//   billboard map=0,0.5,0.33,1
//
// "branch" lines give the branch levels from the trunk outward; lengths
// and radii of a branch level are fractions of its parent's at the point
// where it starts. Fronds and leaves grow on the outermost level. Values
// out of range are clamped with a warning; an unknown statement or
// setting, a value that is not a finite number and a texture name with a
// folder refuse the description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct plTreeStemLevel {
  float length = 1.f;   // trunk: world units; branches: fraction of the parent
  float radius = 0.1f;  // trunk: world units; branches: fraction of the parent
  float taper = 0.8f;   // 0: a cylinder, 1: ends in a point
  float angle = 60.f;   // degrees from the parent's direction
  uint32_t count = 1;   // per parent stem
  float gravity = 0.f;  // how much the tip bends down (negative: up)
  uint32_t sides = 6;
  uint32_t segments = 3;
  float start = 0.2f;  // first place along the parent, as a fraction
};

struct plTreeCluster {
  float size = 0.f;
  uint32_t count = 0;     // per outermost stem
  float variation = 0.f;  // size and colour variation, 0 to 1
  uint32_t clusters = 4;  // distinct corner sets (leaves only)
  float colour[3] = {1.f, 1.f, 1.f};
  // u0, v0, u1, v1 in the composite map, v from the bottom of the image
  // (texture flip turns it for the device)
  float map[4] = {0.f, 0.f, 1.f, 1.f};
};

struct plTreeDescription {
  uint32_t seed = 1;
  float height = 0.f;  // 0: the trunk's length
  std::string barkTexture;
  float barkColour[3] = {1.f, 1.f, 1.f};
  std::vector<plTreeStemLevel> levels;  // [0] is the trunk
  plTreeCluster fronds;
  plTreeCluster leaves;
  float billboardMap[4] = {0.f, 0.f, 1.f, 1.f};
};

namespace plTree {

// Limits of the reader.
constexpr uint32_t kMaxDescriptionBytes = 64 * 1024;
constexpr uint32_t kMaxBranchLevels = 3;
constexpr uint32_t kMaxCountPerStem = 64;
constexpr uint32_t kMaxSides = 16;
constexpr uint32_t kMaxSegments = 16;
constexpr uint32_t kMaxLeafClusters = 12;
constexpr uint32_t kMaxFrondsPerStem = 16;
constexpr float kMaxLength = 1000.f;

// True when the text is a description; warnings gets one line per value
// clamped, error the reason for a refusal.
bool ReadDescription(const char* text, uint32_t size, plTreeDescription* out, std::string* warnings,
                     std::string* error);

}  // namespace plTree
