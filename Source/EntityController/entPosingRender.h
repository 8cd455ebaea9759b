// What the user sees while placing: the footprint of the object as a decal
// over the terrain, tinted by the placement's validity and pulsing while it
// is valid; the roads it would lay with the road's own ground texture; the
// influence ribbons, the prices and the error message. Outside placement:
// the territory under the mouse and the influence of the selected building.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"
#include "Plateform/FootprintRect.h"

struct IDirect3DDevice9;
class kgTextureDx;
class kgVertexDx;
class proPrototype;
class secCarpetLayer;
class shdFXPosing;
class shdFXPosingInfluence;

// A point of a ribbon: where, and its colour (ARGB).
struct entPosingRibbonVertex {
  f32 x, y, z;
  u32 colour;
};
static_assert(sizeof(entPosingRibbonVertex) == 16);

// A point of a ground decal: where, and its texture coordinates.
struct entPosingDecalVertex {
  f32 x, y, z, u, v;
};
static_assert(sizeof(entPosingDecalVertex) == 20);

// How a decal batch is textured: 0 with its road's ground (the roads being
// laid or removed), 1 with the preview texture (footprints), 2 with the
// ground of the field's prototype.
enum entPosingDecalMode : i32 { entDECAL_ROAD = 0, entDECAL_FOOTPRINT = 1, entDECAL_SURFACE = 2 };

// The textures and repeat of a decal batch; `found` is false when the
// ground the mode names does not exist (nothing is then drawn).
struct entPosingDecalLook {
  bool found = false;
  std::shared_ptr<kgTextureDx> first, second;
  u32 repeatWidth = 1, repeatHeight = 1;
};

// One dynamic, write-only vertex buffer drawn as a triangle list: kind 0
// holds decal points (position, texture coordinates), kind 1 ribbon
// points (position, colour, texture coordinates). The buffer grows to the
// largest count it was given and never shrinks.
class PosingDecalBatch {
 public:
  explicit PosingDecalBatch(u32 kind) : m_kind(kind) {}
  ~PosingDecalBatch();
  PosingDecalBatch(const PosingDecalBatch&) = delete;
  PosingDecalBatch& operator=(const PosingDecalBatch&) = delete;

  // The fill writes count vertices of the batch's kind into the buffer
  // (the count becomes 0 when there are none or no buffer can be made);
  // false when nothing is to be drawn.
  bool Upload(u32 count, const std::function<void(void* data)>& fill);
  // Binds the buffer to stream 0 with its format and draws count / 3
  // triangles; nothing for a count of 0.
  void Draw(IDirect3DDevice9* device);
  // The buffer goes back to the vertex-buffer manager.
  void Release();
  u32 GetKind() const { return m_kind; }
  u32 GetCapacity() const { return m_capacity; }
  u32 GetCount() const { return m_count; }

 private:
  u32 m_kind;
  std::shared_ptr<kgVertexDx> m_buffer;
  u32 m_capacity = 0;
  u32 m_count = 0;
};

// A price that floats up where it was paid.
struct entPosingFloatingPrice {
  f32 amount = 0.f;
  kmPnt3<float> where;
  f32 age = 0.f;
};

// The validity colour of the footprint decal and its brightness (the wave).
struct entPosingColour {
  f32 r = 0.f, g = 0.f, b = 0.f, a = 0.f;
  f32 wave = 1.f;
};

class entPosingRender {
 public:
  entPosingRender();
  ~entPosingRender();
  entPosingRender(const entPosingRender&) = delete;
  entPosingRender& operator=(const entPosingRender&) = delete;

  // With the engine: the decal effect "Posing.fx", the influence effect
  // "PosingInfluence.fx" with "road_influence.tga", and the preview texture.
  void Load(const char* previewTexture);
  void Release();
  const shdFXPosing* GetDecalShader() const { return m_decal.get(); }
  const shdFXPosingInfluence* GetInfluenceShader() const { return m_influence.get(); }
  // The decal and the ribbons drawn through the effects; false (nothing
  // drawn) when an effect or its texture is missing.
  bool DrawDecalWithEffect(IDirect3DDevice9* device, const std::vector<kmPnt3<float>>& triangles);
  // Through the camp's batch when asked, else the influence ribbons'.
  bool DrawRibbonsWithEffect(IDirect3DDevice9* device, const std::vector<entPosingRibbonVertex>& ribbons,
                             bool camp = false);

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
  // The same for any convex polygon (its points in order), appended.
  static void AppendConvexDecal(const kmPnt2<float>* points, u32 count, const FootprintTerrain& terrain,
                                std::vector<kmPnt3<float>>& out);
  static void AppendFootprintDecal(const FootprintRect& footprint, const FootprintTerrain& terrain,
                                   std::vector<kmPnt3<float>>& out);
  // A polygon of any shape (a repeated closing point is dropped), appended.
  static void AppendPolygonDecal(const std::vector<kmPnt2<float>>& polygon, const FootprintTerrain& terrain,
                                 std::vector<kmPnt3<float>>& out);
  // A ribbon from a to b: pieces of about pieceLength (at least one), two
  // triangles each, half-width across, lifted by 30 over the ground (never
  // under the water) when a terrain is given, a's colour fading to b's.
  static void AppendRibbon(std::vector<entPosingRibbonVertex>& out, const kmPnt3<float>& a, const kmPnt3<float>& b,
                           f32 halfWidth, u32 startColour, u32 endColour, const FootprintTerrain* terrain,
                           f32 pieceLength);
  // A building's influence circle round the centre: pieces of about 350
  // units (none under a radius of 350 / 2 pi), every point kept on the map.
  static void AppendInfluenceCircle(std::vector<entPosingRibbonVertex>& out, const kmPnt3<float>& centre, f32 radius,
                                    u32 colour, const FootprintTerrain& terrain);
  static void DrawRibbons(IDirect3DDevice9* device, const std::vector<entPosingRibbonVertex>& ribbons);
  // A road strip from a to b, half-width w, with caps of w at both ends:
  // its decal with u along the road (the start cap 0 to 0.2, the middle
  // band 0.2 to 0.8 repeating every 3000 units, the end cap 0.8 to 1) and
  // v across it (0.5 on the axis), appended.
  static void AppendRoadStrip(const kmPnt3<float>& a, const kmPnt3<float>& b, f32 halfWidth,
                              const FootprintTerrain& terrain, std::vector<entPosingDecalVertex>& out);
  static void RoadStripUV(const kmPnt2<float>& a, const kmPnt2<float>& b, f32 halfWidth, const kmPnt2<float>& p, f32& u,
                          f32& v);
  // The looks of the three modes: a road's ground layer (its first two
  // textures and its two repeat values), the preview texture over the
  // footprints' layer, the ground layer of a field prototype; not found
  // without a layer.
  static entPosingDecalLook LayerLook(const secCarpetLayer* layer);
  static entPosingDecalLook RoadLook(const proPrototype* prototype);
  entPosingDecalLook FootprintLook() const;
  static entPosingDecalLook SurfaceLook(const proPrototype* prototype);
  // A batch drawn through the decal effect with the look's textures;
  // false (nothing drawn) without the effect or a first texture.
  // Through the roads' batch when asked, else the footprint's.
  bool DrawDecalBatch(IDirect3DDevice9* device, const std::vector<entPosingDecalVertex>& vertices,
                      const entPosingDecalLook& look, bool roads = false);
  // A ground the mode needs is missing: logged once until the prototype or
  // the mode changes.
  void ReportMissingGround(entPosingDecalMode mode, const proPrototype* prototype);
  // The footprint list as decal vertices of its mode: the middle of the
  // texture for a footprint, the map's extent for a field's ground.
  void FootprintVertices(const FootprintTerrain& terrain, std::vector<entPosingDecalVertex>& out) const;
  // Draws the triangles blended in the texture factor, lifted by 10, with
  // the device's current view and projection (the fixed-function path).
  static void DrawDecal(IDirect3DDevice9* device, const std::vector<kmPnt3<float>>& triangles, u32 textureFactor);

  // Advances the pulse by the frame's seconds.
  void Advance(f32 seconds);
  f32 GetPhase() const { return m_phase; }
  std::vector<kmPnt3<float>>& Scratch() { return m_triangles; }
  std::vector<entPosingRibbonVertex>& RibbonScratch() { return m_ribbons; }
  std::vector<entPosingDecalVertex>& RoadScratch() { return m_roads; }
  std::vector<entPosingDecalVertex>& VertexScratch() { return m_vertices; }
  std::vector<entPosingRibbonVertex>& CampScratch() { return m_camp; }
  const std::vector<entPosingDecalVertex>& GetRoads() const { return m_roads; }
  const std::vector<entPosingRibbonVertex>& GetCampRibbons() const { return m_camp; }
  void SetFootprintMode(entPosingDecalMode mode) { m_footprintMode = mode; }
  entPosingDecalMode GetFootprintMode() const { return m_footprintMode; }
  const std::vector<kmPnt3<float>>& GetTriangles() const { return m_triangles; }
  const std::vector<entPosingRibbonVertex>& GetRibbons() const { return m_ribbons; }

  // Prices paid float up for a while; an amount of 0 or less is not shown.
  void AddFloatingPrice(f32 amount, const kmPnt3<float>& where);
  // Ages the prices; those older than the lifetime go.
  void AgePrices(f32 seconds, f32 lifetime);
  const std::vector<entPosingFloatingPrice>& GetFloatingPrices() const { return m_prices; }
  // The error message fades in over 0.3 s while the spot is refused and
  // goes at once when it is valid; the alpha factor of the message.
  f32 AdvanceErrorFade(f32 seconds, bool shown);
  // The outline of a ford over its segment of river (x, y, z of both
  // ends), as wide as its prototype's strip: its four corners 10 over the
  // ground and the first again.
  static void BuildFordOutline(const f32 segment[6], f32 halfWidth,
                               const std::function<f32(f32 x, f32 y)>& groundHeight, std::vector<kmPnt3<float>>& out);
  // The fords show in the landscape editor (screen 15) and hide in play
  // (18); another screen changes nothing.
  static void ShowFordsForScreen(i32 screen);
  // The label of the territory at a ground point: "POSING_YOURTERRITORY"
  // for the player's, the name of the AI general holding it, or its own
  // name; its colour is the territory's. False (no label) under the water,
  // outside every territory, or in one that is not enabled.
  static bool TerritoryLabel(const kmPnt3<float>& ground, f32 waterHeight, krStringBasic<unsigned short>& text,
                             u32& colour);
  // The territory label fades in over 0.7 s while the mouse is over an
  // enabled territory and restarts when it leaves; the alpha factor.
  f32 AdvanceTerritoryFade(f32 seconds, bool shown);

 private:
  f32 m_phase = 0.f;
  f32 m_errorFade = 0.f;
  f32 m_territoryFade = 0.f;
  entPosingDecalMode m_footprintMode = entDECAL_FOOTPRINT;
  const proPrototype* m_missingReported = nullptr;
  entPosingDecalMode m_missingMode = entDECAL_FOOTPRINT;
  std::vector<kmPnt3<float>> m_triangles;
  std::vector<entPosingDecalVertex> m_roads;
  std::vector<entPosingDecalVertex> m_vertices;
  std::vector<entPosingRibbonVertex> m_ribbons;
  std::vector<entPosingRibbonVertex> m_camp;
  std::vector<entPosingFloatingPrice> m_prices;
  // The decal batches (footprint, road) and the ribbon batches (influence,
  // camp).
  PosingDecalBatch m_footprintBatch{0}, m_roadBatch{0}, m_ribbonBatch{1}, m_campBatch{1};
  std::unique_ptr<shdFXPosing> m_decal;
  std::unique_ptr<shdFXPosingInfluence> m_influence;
  std::shared_ptr<kgTextureDx> m_texture;
};
