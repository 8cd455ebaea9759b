// The yellow, half-transparent band on the ground around the selected
// entity (outline A) and around the second entity (outline B): a closed
// polygon around the footprint, the band running between it and a copy
// pushed outwards, following the terrain, never below the water and drawn
// a little above the ground.
#pragma once

#include <functional>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "Math/kmPolygonFunc.h"

class entBase;

class uniSelectionSquare {
 public:
  // Each band holds at most this many vertices; a longer outline is cut
  // there (an even count, so the strip stays whole).
  static constexpr u32 kMaxVertices = 600;
  static constexpr f32 kBandWidth = 50.f;
  static constexpr f32 kBandLift = 30.f;
  // One segment per 300 units of edge, rounded down, at least one.
  static constexpr f32 kSegmentsPerUnit = 0.0033333334f;
  static constexpr u32 kTextureFactor = 0xC8FFFF00u;
  // The ground height at a point, already raised to the water.
  using Ground = std::function<f32(f32 x, f32 y)>;

  struct Band {
    kmPolygonContour inner, outer;
    std::vector<kmPnt3<float>> vertices;  // a strip, outer and inner points in turn
  };

  // Rebuilds outline A around the entity, or empties it.
  void SetSelected(entBase* entity);
  // Rebuilds outline B around the entity's footprint, or empties it.
  void SetSecond(entBase* entity);
  void Render() const;
  const Band& GetBandA() const { return m_a; }
  const Band& GetBandB() const { return m_b; }

  // The strip between the inner polygon and the outer one, at most
  // kMaxVertices long.
  static void BuildBand(Band& band, const Ground& ground);
  // The ground of the running terrain raised to its water (flat at 0
  // without a terrain).
  static f32 TerrainGround(f32 x, f32 y);

 private:
  // Whether the entity's outline is drawn (the landscape editor draws them all).
  static bool ShowsOutline(const entBase& entity);
  static bool FootprintPolygon(entBase& entity, kmPolygonContour& out);
  static bool KindPolygon(entBase& entity, kmPolygonContour& out);
  static void Rebuild(Band& band, entBase* entity, bool byKind);
  static void Draw(const Band& band);

  Band m_a, m_b;
};
