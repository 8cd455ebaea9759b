// The vertex data of a tri-mesh: parallel arrays of positions, normals,
// binormals, tangents, eight texture-coordinate sets and colours, indexed by
// vertex (an array may be empty), with a name. Loaded from its own "TRDT"
// file, shared through the tri-mesh data bank, copied by mesh modifiers and
// read by the shaders that fill vertex buffers.
#pragma once

#include <array>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class krStreamIO;

class mshTriMeshData {
 public:
  static constexpr u32 kUVSetCount = 8;
  static constexpr u32 kVersion = 103;
  typedef std::array<f32, 2> UV;

  mshTriMeshData() = default;
  // Empty, then loaded from the file.
  explicit mshTriMeshData(const char* path);
  virtual ~mshTriMeshData() = default;
  mshTriMeshData(const mshTriMeshData&) = default;
  mshTriMeshData& operator=(const mshTriMeshData&) = default;
  mshTriMeshData(mshTriMeshData&&) = default;
  mshTriMeshData& operator=(mshTriMeshData&&) = default;

  // A file that cannot be opened leaves the record empty.
  void Load(const char* path);
  // The vertex-data file, read or written by the stream's mode (always
  // written as version 103, packed). A file whose packed block, counts or
  // lengths do not fit is refused with a log line and leaves the record as
  // it was.
  bool Serialize(krStreamIO* stream);
  // Every array; the name only when the other record has one.
  void CopyFrom(const mshTriMeshData& other);

  u32 GetVertexCount() const { return static_cast<u32>(m_positions.size()); }

  std::vector<kmPnt3<f32>> m_positions;
  std::vector<kmPnt3<f32>> m_normals;
  std::vector<kmPnt3<f32>> m_binormals;
  std::vector<kmPnt3<f32>> m_tangents;
  std::array<std::vector<UV>, kUVSetCount> m_uvSets;
  std::vector<u32> m_colors;
  krString m_name;

 private:
  bool Read(krStreamIO* stream);
  bool Write(krStreamIO* stream);
};
