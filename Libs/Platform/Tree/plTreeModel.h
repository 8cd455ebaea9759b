// The computed geometry of a tree model, shared by its instances.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tree/plTreeDescription.h"

namespace plTree {

// Vertices of the branches or the fronds, with one strip per level of
// detail: each lower level is a prefix of the level-0 strip.
struct IndexedPart {
  std::vector<float> coords, normals, texCoords, shadowCoords, windWeights;
  std::vector<uint8_t> windIndices;
  std::vector<uint16_t> strip;
  std::vector<uint32_t> levelLengths;  // strip prefix per level
  uint32_t VertexCount() const { return static_cast<uint32_t>(coords.size() / 3); }
};

struct LeafPart {
  std::vector<float> centres, normals, texCoords, windWeights;  // texCoords: 8 per leaf
  std::vector<uint8_t> clusters, windIndices;
  std::vector<uint32_t> levelCounts;  // leaves drawn per level (a prefix)
  std::vector<float> sizeAdjustments;
  std::vector<float> clusterSizes, clusterAngles;
  uint32_t LeafCount() const { return static_cast<uint32_t>(clusters.size()); }
};

struct Model {
  IndexedPart branches;
  IndexedPart fronds;
  LeafPart leaves;
  float box[6] = {0, 0, 0, 0, 0, 0};
  float billboardTexCoords[8] = {};
  float branchMaterial[13] = {};
  float frondMaterial[13] = {};
  float leafMaterial[13] = {};
  std::string barkTexture;
  std::string compositeTexture;
  std::string selfShadowTexture;
};

struct BuildSettings {
  uint32_t seed = 1;
  float size = 0.f;
  float sizeVariance = 0.f;
  uint32_t windStart = 0;
  uint32_t windCount = 1;
  bool textureFlip = false;
};

// False, with the reason, when the tree does not fit its 16-bit indices.
bool BuildModel(const plTreeDescription& d, const BuildSettings& s, Model* out, std::string* error);

}  // namespace plTree
