// The packed form of a tri-mesh's vertex data ("MPAK" blocks): positions
// quantised to 16 bits per axis inside their bounding box, unit vectors to 8
// bits per component, texture coordinates as half floats, colours as they
// are.
#pragma once

#include <array>
#include <vector>

#include "Core/krTypes.h"

class krStreamIO;
class mshTriMeshData;

class kgMeshPacker {
 public:
  static constexpr u32 kVersion = 100;
  static constexpr u32 kUVSetCount = 8;

  kgMeshPacker() = default;
  virtual ~kgMeshPacker() = default;
  kgMeshPacker(const kgMeshPacker&) = default;
  kgMeshPacker& operator=(const kgMeshPacker&) = default;
  kgMeshPacker(kgMeshPacker&&) = default;
  kgMeshPacker& operator=(kgMeshPacker&&) = default;

  // Saving: Pack, then Serialize. Loading: Serialize, then Unpack when the
  // block was taken.
  bool Transfer(mshTriMeshData& data, krStreamIO* stream);
  void Pack(const mshTriMeshData& data);
  void Unpack(mshTriMeshData& data) const;
  // The block, by the stream's mode. On load, a block whose tag, version,
  // counts or lengths do not fit is refused with a log line and leaves the
  // packer as it was.
  bool Serialize(krStreamIO* stream);

  std::array<std::vector<u16>, 3> m_position;
  std::array<f32, 3> m_range{};
  std::array<f32, 3> m_min{};
  std::array<std::vector<u8>, 3> m_normal;
  std::array<std::vector<u8>, 3> m_binormal;
  std::array<std::vector<u8>, 3> m_tangent;
  // Pairs of half floats.
  std::array<std::vector<std::array<u16, 2>>, kUVSetCount> m_uvSets;
  std::vector<u32> m_colors;
};
