// Morph targets: a morph file names a base vertex-data file and one file per
// target, all in its folder. The shared morph data keeps, per target, the
// difference from the base of each channel that some target changes; the
// morph modifier adds weight x difference to its source for every target
// whose weight is at least 0.01. Weights come in percent from a channel
// controller.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "Core/krStringArray.h"
#include "Graph3D/Mesh/mshModifier.h"
#include "Graph3D/Mesh/mshTriMeshData.h"

class motChannelController;

class mshMorphData {
 public:
  static constexpr u32 kVersion = 101;
  enum Channel : u32 { POSITIONS, NORMALS, BINORMALS, TANGENTS, UV0, UV1, COLOURS, CHANNEL_COUNT };
  typedef std::array<f32, 4> Colour;

  mshMorphData() = default;
  // Reads the file and builds the differences. A file that does not open
  // gives no target; a file that is cut short, or a target whose changed
  // channel has fewer elements than the base's, is refused with a log line
  // naming the file and gives no target either.
  explicit mshMorphData(const char* path);
  virtual ~mshMorphData() = default;

  // The morph file itself: version, target names, base name.
  bool Serialize(krStreamIO* stream);

  u32 GetTargetCount() const { return static_cast<u32>(m_deltas.size()); }
  bool Morphs(Channel channel) const { return m_morphs[channel]; }

  krString m_baseName;
  krStringList m_targetNames;
  std::vector<mshTriMeshData> m_deltas;
  std::vector<std::vector<Colour>> m_colourDeltas;
  std::vector<Colour> m_baseColours;
  std::array<bool, CHANNEL_COUNT> m_morphs{};
};

class mshMorphModifier : public mshModifier {
 public:
  // The morph data of the path from the engine's morph bank (shared by the
  // upper-cased path), or read for this modifier alone without an engine.
  explicit mshMorphModifier(const char* path);
  explicit mshMorphModifier(std::shared_ptr<mshMorphData> data);
  ~mshMorphModifier() override;

  void Apply() override;

  void BindTrack(const std::shared_ptr<motChannelController>& track) { m_track = track; }
  void ClearTrack() { m_track.reset(); }
  // Weight i = the track's value for target i x 0.01, when a track is bound.
  void UpdateWeights();

  u32 GetTargetCount() const { return static_cast<u32>(m_weights.size()); }
  void SetWeight(u32 index, f32 weight) {
    if (index < m_weights.size()) m_weights[index] = weight;
  }
  f32 GetWeight(u32 index) const { return index < m_weights.size() ? m_weights[index] : 0.f; }
  const mshTriMeshData& GetTarget(u32 index) const { return m_data->m_deltas[index]; }
  const std::shared_ptr<mshMorphData>& GetData() const { return m_data; }

 private:
  std::shared_ptr<mshMorphData> m_data;
  std::shared_ptr<motChannelController> m_track;
  std::vector<f32> m_weights;
  std::vector<mshMorphData::Colour> m_colourSums;
};
