// Mesh, skin, morph and vertex-data files written byte by byte, apart from
// the readers and writers under test.
#pragma once

#include <bit>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Core/krTypes.h"
#include "TestSupport.h"

namespace mshFixture {

// Each writer appends to s and returns *this, so a record can be written as one chain in file
// order. Nothing is added between values, and a count goes in only where Name or the caller writes
// one.
struct Bytes {
  std::string s;
  Bytes& U32(u32 v) {
    TestSupport::Put32(s, v);
    return *this;
  }
  Bytes& U16(u32 v) {
    TestSupport::Put16(s, v);
    return *this;
  }
  Bytes& U8(u32 v) {
    s.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& F(f32 v) { return U32(std::bit_cast<u32>(v)); }
  Bytes& Floats(std::initializer_list<f32> values) {
    for (f32 v : values) F(v);
    return *this;
  }
  // The length counts the closing zero: "abc" goes in as 4, the three letters and a 0. An empty
  // name still takes a length of 1 and one zero byte.
  Bytes& Name(const char* name) {
    U32(static_cast<u32>(std::strlen(name) + 1));
    s += name;
    return U8(0);
  }
  Bytes& Identity() { return Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); }
};

typedef std::vector<std::pair<f32, f32>> UVs;
struct Vec {
  f32 x, y, z;
};

// An unpacked vertex-data file of version 100: positions, normals, UV sets
// 0 and 1, colours, binormals, tangents.
inline std::string VertexData(const std::vector<Vec>& positions, const std::vector<Vec>& normals = {},
                              const UVs& uv0 = {}, const std::vector<u32>& colours = {}) {
  Bytes b;
  b.s = "TRDT";
  b.U32(100);
  // An array is its element count, then its floats, so an empty one is a bare 0 and the arrays
  // after it stay in place. The counts are not compared with each other.
  auto vecs = [&](const std::vector<Vec>& v) {
    b.U32(static_cast<u32>(v.size()));
    for (const Vec& p : v) b.Floats({p.x, p.y, p.z});
  };
  vecs(positions);
  vecs(normals);
  b.U32(static_cast<u32>(uv0.size()));
  for (const auto& uv : uv0) b.Floats({uv.first, uv.second});
  b.U32(0);  // UV set 1
  b.U32(static_cast<u32>(colours.size()));
  for (u32 c : colours) b.U32(c);
  b.U32(0);  // binormals
  b.U32(0);  // tangents
  return b.s;
}

struct Influence {
  u32 bone;
  f32 weight;
  Vec offset;
};

struct Skin {
  u8 boneSpaceOffsets = 0;
  std::vector<f32> bind = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<std::pair<std::string, std::vector<f32>>> bones;
  std::vector<std::vector<Influence>> lists;
};

inline std::string SkinRecord(const Skin& skin) {
  Bytes b;
  b.U32(100).U8(skin.boneSpaceOffsets);
  for (f32 v : skin.bind) b.F(v);
  b.U32(static_cast<u32>(skin.bones.size()));
  for (const auto& bone : skin.bones) {
    b.Name(bone.first.c_str());
    // No count goes ahead of these floats, so a bone has to hold exactly as many as the reader
    // takes, or all that follows shifts.
    for (f32 v : bone.second) b.F(v);
  }
  b.U32(static_cast<u32>(skin.lists.size()));
  for (const auto& list : skin.lists) {
    b.U32(static_cast<u32>(list.size()));
    for (const Influence& i : list) b.U32(i.bone).F(i.weight).Floats({i.offset.x, i.offset.y, i.offset.z});
  }
  return b.s;
}

struct Mesh {
  u32 version = 106;
  std::vector<u16> indices;
  std::vector<std::string> batches;
  std::vector<std::pair<u32, u32>> ranges;
  std::string data;
  Vec centre{0, 0, 0};
  f32 radius = 1;
  Vec boxMin{-1, -1, -1};
  Vec boxMax{1, 1, 1};
  u32 hasSkin = 0;
  std::string skin;  // the record's bytes
  std::string morph;
};

inline std::string MeshFile(const Mesh& m) {
  Bytes b;
  b.U32(m.version).U32(static_cast<u32>(m.indices.size()));
  for (u16 i : m.indices) b.U16(i);
  b.U32(static_cast<u32>(m.batches.size()));
  for (const std::string& n : m.batches) b.Name(n.c_str());
  b.U32(static_cast<u32>(m.ranges.size()));
  for (const auto& r : m.ranges) b.U32(r.first).U32(r.second);
  b.Name(m.data.c_str());
  b.U32(100).Floats({m.centre.x, m.centre.y, m.centre.z, m.radius});
  // Only versions from 106 on carry the box; writing it for an older one would shift hasSkin and
  // everything after it.
  if (m.version >= 106) b.Floats({m.boxMin.x, m.boxMin.y, m.boxMin.z, m.boxMax.x, m.boxMax.y, m.boxMax.z});
  b.U32(m.hasSkin);
  // The bytes go in without a length and whatever hasSkin says, so a test has to set the two
  // fields to agree.
  b.s += m.skin;
  b.Name(m.morph.c_str());
  return b.s;
}

inline std::string MorphFile(const std::vector<std::string>& targets, const std::string& base) {
  Bytes b;
  // The count covers the targets only; the base name follows them and is written even when empty.
  b.U32(101).U32(static_cast<u32>(targets.size()));
  for (const std::string& t : targets) b.Name(t.c_str());
  b.Name(base.c_str());
  return b.s;
}

}  // namespace mshFixture
