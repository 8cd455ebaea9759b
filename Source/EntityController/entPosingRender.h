// What the user sees while placing: the footprint of the object as a decal
// over the terrain, tinted by the placement's validity and pulsing while it
// is valid.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "EntityController/FootprintRect.h"
#include "Math/kmPnt3.h"

struct IDirect3DDevice9;

// The validity colour of the footprint decal and its brightness (the wave).
struct entPosingColour {
  f32 r = 0.f, g = 0.f, b = 0.f, a = 0.f;
  f32 wave = 1.f;
};

class entPosingRender {
 public:
  // The colour of a placement state; the phase runs from 0 to 1 once a
  // second; the fixed-function path pulses less.
  static entPosingColour Colour(bool valid, bool workerCountBad, i32 type, f32 phase, bool fixedFunction);
  // The fixed-function path's texture factor: the colour times the wave,
  // component by component, alpha kept, as ARGB bytes.
  static u32 TextureFactor(const entPosingColour& colour);
  // The triangles (three points each) of the terrain cells under the
  // footprint, clipped to it, each point at the terrain's height there.
  static void BuildFootprintDecal(const FootprintRect& footprint, const FootprintTerrain& terrain,
                                  std::vector<kmPnt3<float>>& out);
  // Draws the triangles blended in the texture factor, lifted by 10, with
  // the device's current view and projection (the fixed-function path).
  static void DrawDecal(IDirect3DDevice9* device, const std::vector<kmPnt3<float>>& triangles, u32 textureFactor);

  // Advances the pulse by the frame's seconds.
  void Advance(f32 seconds);
  f32 GetPhase() const { return m_phase; }
  std::vector<kmPnt3<float>>& Scratch() { return m_triangles; }

 private:
  f32 m_phase = 0.f;
  std::vector<kmPnt3<float>> m_triangles;
};
