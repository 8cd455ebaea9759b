// Ground carpets: draping and the three polygon builders, polygon records,
// layer keys and buffers, the module's entry in its four versions, the
// effects' passes and constants, decals, and a picture of a road and a
// field draped on the terrain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BackBuffer.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genGeneralController.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdFXShadow.h"
#include "Math/kmPolygonFunc.h"
#include "SceneGraph/sgDrawContext.h"
#include "SectorController/secCarpetDecal.h"
#include "SectorController/secCarpetEffects.h"
#include "SectorController/secCarpetModule.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

using TestSupport::LogCapture;
using Pnt = kmPnt2<f32>;

// Width of one terrain cell in world units. A 64-cell terrain is therefore 51200 units across, and
// a point such as (3200, 3200) is a cell corner, since 3200 = 4 x 800.
constexpr f32 kCell = 800.f;

// Copies the float's bit pattern with memcpy, which avoids aliasing trouble, so that records can
// be built from 32-bit words alone.
u32 Bits(f32 f) {
  u32 u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A polygon record of version 3 (or older) with `triangles` flat triangles
// at (x, y), its lists as given.
std::string PolygonRecord(u32 version, u32 triangles, f32 x = 1000.f, f32 y = 1000.f,
                          const std::vector<u32>& shaderColours = {}) {
  std::string s;
  TestSupport::Put32(s, version);
  // Version 3 puts the count of fallback colours directly after the version, at byte 4. The
  // refused-record test overwrites that word, so its place matters.
  if (version >= 3) TestSupport::Put32(s, 0);
  if (version >= 2) {
    TestSupport::Put32(s, static_cast<u32>(shaderColours.size()));
    for (u32 c : shaderColours) TestSupport::Put32(s, c);
  }
  // Two words that records from version 1 on carry between the colours and the rectangle. A
  // version 0 record goes straight to the rectangle.
  if (version >= 1) TestSupport::Put32(s, 3), TestSupport::Put32(s, 0);
  for (f32 f : {x, y, x + 10.f, y + 10.f}) TestSupport::Put32(s, Bits(f));
  TestSupport::Put32(s, 0);  // outline
  TestSupport::Put32(s, 0);  // reserved
  // Positions, texture coordinates and normals are three separate lists, each with its own count,
  // and all three use this same number: three vertices per triangle.
  const u32 n = triangles * 3;
  TestSupport::Put32(s, n);
  for (u32 i = 0; i < n; ++i)
    for (f32 f : {x + static_cast<f32>(i % 3) * 5.f, y + static_cast<f32>(i % 3 == 2) * 5.f, 4096.f})
      TestSupport::Put32(s, Bits(f));
  TestSupport::Put32(s, n);
  for (u32 i = 0; i < n; ++i) TestSupport::Put32(s, Bits(0.5f)), TestSupport::Put32(s, Bits(0.25f));
  TestSupport::Put32(s, n);
  for (u32 i = 0; i < n; ++i)
    for (f32 f : {0.f, 0.f, 1.f}) TestSupport::Put32(s, Bits(f));
  // Versions 0 and 1 end with one more list, a count of 2 and then two points of three floats. A
  // reader has to step over it or it would start the next record at the wrong byte.
  if (version <= 1) {
    TestSupport::Put32(s, 2);
    for (int i = 0; i < 6; ++i) TestSupport::Put32(s, Bits(7.f));
  }
  return s;
}

// Builds one layer as bytes: version, next key, polygon count, then each key followed by its
// record. The next key is written as given, even when it contradicts the keys in the list, because
// one test depends on that.
std::string LayerBlock(u32 version, u32 nextKey, const std::vector<std::pair<u32, std::string>>& polygons) {
  std::string s;
  TestSupport::Put32(s, version);
  TestSupport::Put32(s, nextKey);
  TestSupport::Put32(s, static_cast<u32>(polygons.size()));
  for (const auto& [key, record] : polygons) TestSupport::Put32(s, key), s += record;
  return s;
}

// Runs a serializer over the given bytes: they are written in save mode, the stream is rewound,
// and the mode is switched to load before the call. `consumed` gets the stream position
// afterwards, also when the serializer fails, so a test can compare it with the record's length.
template <class F>
bool Load(const std::string& bytes, F&& serialize, u32* consumed = nullptr) {
  krStreamBin in;
  in.SetSerializeMode(krSERIALIZE_SAVE);
  if (!bytes.empty()) in.Write(bytes.data(), 1, static_cast<u32>(bytes.size()));
  in.Seek(0, 0);
  in.SetSerializeMode(krSERIALIZE_LOAD);
  const bool ok = serialize(&in);
  if (consumed) *consumed = in.Tell();
  return ok;
}

// Runs a serializer in save mode and returns what it wrote. The bytes are copied into the string
// with their length, since they contain zeros and the stream ends with this call. A failed save is
// reported but still returns the partial bytes.
template <class F>
std::string Save(F&& serialize) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  EXPECT_TRUE(serialize(&out));
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

// Half the cross product of two edges in x and y. Height is left out on purpose: a draped shape
// keeps its plan area however steep the ground is, so it can be compared with a flat rectangle.
f32 TriangleArea(const kmPnt3<f32>& a, const kmPnt3<f32>& b, const kmPnt3<f32>& c) {
  return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
}

// Runs the carpets on a terrain and sector controller of its own, with a virtual file table and
// global ini that stand in for the program's during the test. Files, ini text and device are set
// up before Ignite, because the modules read them while they start.
class Carpets : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    m_oldTable = g_pVirtualTable;
    m_oldGlobal = wdGlobalIni;
    g_pVirtualTable = &m_table;
    wdGlobalIni = &m_global;
    AddFile("red.tga", 255, 0, 0);
    // One terrain set whose textures are all the red file. SetGlobal points all three sets at it,
    // so bare ground shows as red in the picture test.
    AddFile("set0.ini", "[POOR0]\nTexture0 = red.tga\nTexture1 = red.tga\nBump = red.tga\n");
    SetGlobal("");
  }
  // The sectors go before the terrain, the reverse of Ignite, and both go while the test's table
  // and ini are still installed. The flags skip a controller that was not started or that the test
  // has already killed.
  void TearDown() override {
    if (m_sectorsOn) m_sectors.m_vKill();
    if (m_terrainOn) m_terrain.m_vKill();
    g_pVirtualTable = m_oldTable;
    wdGlobalIni = m_oldGlobal;
    kgEngineFixture::TearDown();
  }
  void AddFile(const std::string& name, const std::string& bytes) {
    TestSupport::WriteFile(m_dir / name, bytes);
    Register(name);
  }
  void AddFile(const std::string& name, u8 r, u8 g, u8 b) {
    TestSupport::WriteTga((m_dir / name).string(), 8, 8, r, g, b);
    Register(name);
  }
  // Maps the name, in the key form MakeKey gives it, to the full path in the test folder, so that
  // code asking for a bare name such as "red.tga" finds the file.
  void Register(const std::string& name) {
    krString key;
    cVirtualTable::MakeKey(key, name.c_str());
    m_table.Insert(key, krString((m_dir / name).string().c_str()));
  }
  // Puts the terrain sets in front of the test's own sections, so `text` has to begin with a
  // section header or its lines would fall under TERRAIN_SETS. Call it before Ignite.
  void SetGlobal(const std::string& text) {
    m_global.LoadFromText(
        krString(("[TERRAIN_SETS]\nSet0 = set0.ini\nSet1 = set0.ini\nSet2 = set0.ini\n" + text).c_str()), false);
  }
  // The shader versions are changed in the simulated adapter before Start, because the device is
  // created from those capabilities. Zero stands for a card without shaders, 1.1 for one with
  // them.
  void StartDevice(bool shaders) {
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
      type.caps.PixelShaderVersion = shaders ? D3DPS_VERSION(1, 1) : 0;
      type.caps.VertexShaderVersion = shaders ? D3DVS_VERSION(1, 1) : 0;
    }
    ASSERT_TRUE(Start());
  }
  // Copies the real effect sources into the test folder under their bare names. Without this call
  // a test has no effect files to load.
  void AddEffects() {
    for (const char* fx : {"Terrain.fx", "InfluenceMap.fx", "Territory.fx", "Shadow.fx", "RoadBump.fx", "Field.fx"})
      AddFile(fx, TestSupport::ReadFile(std::string(WENDREL_SAMPLE_DATA "/FxCode/Shaders/") + fx));
  }
  // A 64 x 64 terrain rising along x and y, then the sector controller.
  void Ignite(bool slope = true) {
    // The terrain gets its size and heights before the sector controller starts and before a test
    // lays carpets, since draping reads the heights at the moment a carpet is built.
    m_terrain.m_vIgnite("");
    m_terrainOn = true;
    m_terrain.ResetTerrainSize(64);
    m_terrain.m_bPostIgnite();
    if (slope) {
      tcHeightMap* heights = m_terrain.GetTerrainModule()->GetHeightMap();
      // The slope of 37 per column and 23 per row gets a bump of 0 to 90 so that cells are not
      // flat and the choice of diagonal shows in the heights. At i = 3, j = 4 the sum is 111 + 92
      // + 9 = 212 above 0x4000. The largest value stays below 20300, well inside a u16.
      for (u32 j = 0; j < 64; ++j)
        for (u32 i = 0; i < 64; ++i)
          heights->SetRaw(i, j, static_cast<u16>(0x4000 + i * 37 + j * 23 + (i * j) % 11 * 9));
    }
    m_sectors.m_vIgnite("");
    m_sectorsOn = true;
  }
  // Dereferences the global module without a check, so it may be called between Ignite and the
  // kill of the sectors.
  secCarpetModule& Module() { return *GetSecCarpetModule(); }

  cVirtualTable m_table;
  krINI m_global;
  cVirtualTable* m_oldTable = nullptr;
  krINI* m_oldGlobal = nullptr;
  tcTerrainController m_terrain;
  secSectorController m_sectors;
  // Set once the matching controller is ignited. A test that kills a controller itself has to
  // clear its flag, or TearDown would kill it a second time.
  bool m_terrainOn = false;
  bool m_sectorsOn = false;
};

// Every triangle lies in one terrain triangle (cells split along their
// (0, 1)-(1, 0) diagonal) and every vertex on the terrain plus the lift.
void ExpectDraped(const tcTerrainController& terrain, const secCarpetPolygon& p, f32 lift) {
  const auto& v = p.GetPositions();
  // Has to stop the function on failure, since the loop reads positions in threes.
  ASSERT_EQ(v.size() % 3, 0u);
  for (std::size_t t = 0; t < v.size(); t += 3) {
    // The centroid picks the cell, because a vertex may lie exactly on a border shared by two
    // cells. For a centroid of (1000, 1500) the cell is (1, 1) and the fractions 0.25 + 0.875 =
    // 1.125 exceed 1, which puts the triangle in the upper half.
    const f32 cx = (v[t].x + v[t + 1].x + v[t + 2].x) / 3.f, cy = (v[t].y + v[t + 1].y + v[t + 2].y) / 3.f;
    const f32 i = std::floor(cx / kCell), j = std::floor(cy / kCell);
    const bool upper = (cx / kCell - i) + (cy / kCell - j) > 1.f;
    for (std::size_t k = 0; k < 3; ++k) {
      // Vertex position in cell units relative to the centroid's cell. All three vertices must lie
      // between 0 and 1 and on the centroid's side of the diagonal, with a slack of 0.001 cell, or
      // 0.8 units, for rounding in the clipping.
      const f32 u = v[t + k].x / kCell - i, w = v[t + k].y / kCell - j;
      ASSERT_GE(u, -1e-3f);
      ASSERT_LE(u, 1.001f);
      ASSERT_GE(w, -1e-3f);
      ASSERT_LE(w, 1.001f);
      if (upper)
        ASSERT_GE(u + w, 1.f - 1e-3f);
      else
        ASSERT_LE(u + w, 1.f + 1e-3f);
      ASSERT_NEAR(v[t + k].z, terrain.GetHeight(v[t + k].x, v[t + k].y) + lift, 0.05f);
    }
  }
}

// Sums the plan areas of the triangles. Compared with the expected outline it catches both errors
// of a clipper: a gap lowers the sum and an overlap raises it.
f32 DrapedArea(const secCarpetPolygon& p) {
  f32 area = 0.f;
  const auto& v = p.GetPositions();
  for (std::size_t t = 0; t + 2 < v.size(); t += 3) area += TriangleArea(v[t], v[t + 1], v[t + 2]);
  return area;
}

TEST_F(Carpets, RoadSegmentIsExtendedDrapedAndMappedAlongItsLength) {
  Ignite();
  // The extension is 100 plus a tenth of the length, with the length counted up to 4000: 2000
  // gives 100 + 200 = 300, while 4000 and 10000 both give 500.
  EXPECT_EQ(secCarpetLayer::RoadExtension(0.f), 100.f);
  EXPECT_EQ(secCarpetLayer::RoadExtension(2000.f), 300.f);
  EXPECT_EQ(secCarpetLayer::RoadExtension(4000.f), 500.f);
  EXPECT_EQ(secCarpetLayer::RoadExtension(10000.f), 500.f);

  secCarpetLayer& layer = *Module().GetLayer(3);
  const u32 key = layer.AddRoadSegment(nullptr, Pnt(2000.f, 2000.f), Pnt(3000.f, 2000.f), 200.f);
  const secCarpetPolygon& road = *layer.FindPolygon(key);
  // L = 1000: extension 200 at each end.
  const kmPolygonContour& c = road.GetOutline();
  ASSERT_EQ(c.size(), 4u);
  // The width passed in is half the road's width: y runs from 2000 - 200 to 2000 + 200. Along x
  // the extension moves the ends from 2000 and 3000 to 1800 and 3200.
  EXPECT_EQ(c[0], Pnt(1800.f, 2200.f));
  EXPECT_EQ(c[1], Pnt(3200.f, 2200.f));
  EXPECT_EQ(c[2], Pnt(3200.f, 1800.f));
  EXPECT_EQ(c[3], Pnt(1800.f, 1800.f));
  EXPECT_EQ(road.GetOwnerKind(), secCarpetPolygon::kOwnerRoadLink);
  ExpectDraped(m_terrain, road, 0.f);
  EXPECT_NEAR(DrapedArea(road), 1400.f * 400.f, 1.f);
  for (std::size_t i = 0; i < road.GetPositions().size(); ++i) {
    const kmPnt3<f32>& p = road.GetPositions()[i];
    // The texture spans the extended road exactly once, u from 0 to 1 along it and v from the y =
    // 2200 edge downwards. The middle point (2500, 2000) gets (0.5, 0.5).
    EXPECT_NEAR(road.GetTexCoords()[i].x, (p.x - 1800.f) / 1400.f, 1e-4f);
    EXPECT_NEAR(road.GetTexCoords()[i].y, (2200.f - p.y) / 400.f, 1e-4f);
    EXPECT_NEAR(road.GetNormals()[i].Length(), 1.f, 1e-4f);
  }
  // Roads carry no vertex colours, unlike area outlines, which need them for their fading border.
  EXPECT_TRUE(road.GetShaderColours().empty());
}

TEST_F(Carpets, QuadMapsItsCornersAndDegenerateShapesStayFinite) {
  Ignite();
  secCarpetLayer& layer = *Module().GetLayer(9);
  // The order of the corners fixes the mapping: the second corner gets (0, 0), the first (0, 1),
  // the third (1, 0) and the fourth (1, 1).
  const kmPolygonContour quad = {Pnt(2000.f, 2100.f), Pnt(2000.f, 2000.f), Pnt(2900.f, 2000.f), Pnt(2900.f, 2100.f)};
  const secCarpetPolygon& yard = *layer.FindPolygon(layer.AddYardQuad(nullptr, quad));
  EXPECT_EQ(yard.GetOwnerKind(), secCarpetPolygon::kOwnerBuilding);
  ExpectDraped(m_terrain, yard, 0.f);
  EXPECT_NEAR(DrapedArea(yard), 900.f * 100.f, 1.f);
  for (std::size_t i = 0; i < yard.GetPositions().size(); ++i) {
    EXPECT_NEAR(yard.GetTexCoords()[i].x, (yard.GetPositions()[i].x - 2000.f) / 900.f, 1e-4f);
    EXPECT_NEAR(yard.GetTexCoords()[i].y, (yard.GetPositions()[i].y - 2000.f) / 100.f, 1e-4f);
  }
  // A zero-length road (laid along x), a quad collapsed to a point and one
  // collapsed to a line divide by nothing.
  const u32 keys[] = {
      layer.AddRoadSegment(nullptr, Pnt(4000.f, 4000.f), Pnt(4000.f, 4000.f), 100.f),
      layer.AddSquareQuad(nullptr,
                          {Pnt(5000.f, 5000.f), Pnt(5000.f, 5000.f), Pnt(5000.f, 5000.f), Pnt(5000.f, 5000.f)}),
      layer.AddSquareQuad(nullptr,
                          {Pnt(5000.f, 5000.f), Pnt(5000.f, 5000.f), Pnt(5600.f, 5000.f), Pnt(5600.f, 5000.f)}),
  };
  // With no length, just the extension of 100 at each end remains, 200 in all, and the half width
  // of 100 makes it 200 wide.
  EXPECT_NEAR(DrapedArea(*layer.FindPolygon(keys[0])), 200.f * 200.f, 1.f);
  for (u32 key : keys)
    for (const Pnt& uv : layer.FindPolygon(key)->GetTexCoords()) {
      EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y)) << key;
    }
}

TEST_F(Carpets, AreaPolygonFadesOverItsBorderBand) {
  Ignite();
  secCarpetLayer& layer = *Module().GetLayer(12);
  // A closed square outline, its last point repeating the first.
  const kmPolygonContour outline = {Pnt(4000.f, 4000.f), Pnt(8000.f, 4000.f), Pnt(8000.f, 7000.f), Pnt(4000.f, 7000.f),
                                    Pnt(4000.f, 4000.f)};
  const secCarpetPolygon& field = *layer.FindPolygon(layer.AddOutline(outline, 0.5f));
  ExpectDraped(m_terrain, field, secCarpetPolygon::kAreaLift);
  // The inner area (outline - 100) and the band out to outline + 100.
  EXPECT_NEAR(DrapedArea(field), 4200.f * 3200.f, 40.f);
  // The rectangle covers the outer edge of the band, not the outline: 4000 - 100 = 3900 and 7000 +
  // 100 = 7100.
  EXPECT_EQ(field.GetRect().x0, 3900.f);
  EXPECT_EQ(field.GetRect().y1, 7100.f);
  const std::size_t n = field.GetPositions().size();
  // Both colour lists must run parallel to the positions, as the loop below reads them with the
  // same index.
  ASSERT_EQ(field.GetShaderColours().size(), n);
  ASSERT_EQ(field.GetFallbackColours().size(), n);
  u32 inside = 0, outside = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const kmPnt3<f32>& p = field.GetPositions()[i];
    const u32 shader = field.GetShaderColours()[i];
    // Strength sits in the red byte: 0.5 x 255 = 127.5, cut to 127. Green and blue stay zero, and
    // alpha is left for the border fade.
    EXPECT_EQ(shader & 0x00FFFFFF, 127u << 16);
    // Without shaders the strength travels as the alpha of plain white, so the same 127 appears
    // here as 0x7F. This value does not change across the band.
    EXPECT_EQ(field.GetFallbackColours()[i], 0x7FFFFFFFu);
    // Both tests are strict, so a vertex exactly on the outline counts as neither and its alpha is
    // not checked.
    const bool in = p.x > 4000.f && p.x < 8000.f && p.y > 4000.f && p.y < 7000.f;
    const bool out = p.x < 4000.f || p.x > 8000.f || p.y < 4000.f || p.y > 7000.f;
    if (in) {
      EXPECT_EQ(shader >> 24, 255u) << p.x << "," << p.y;
      ++inside;
    }
    if (out) {
      EXPECT_EQ(shader >> 24, 0u) << p.x << "," << p.y;
      ++outside;
    }
    // Texture coordinates of an area follow the world and not the shape: x is divided by the full
    // terrain width of 51200, so x = 5120 gives 0.1. Neighbouring fields therefore share one
    // continuous mapping.
    EXPECT_NEAR(field.GetTexCoords()[i].x, p.x / (64 * kCell), 1e-5f);
  }
  // Both counts must be above zero, otherwise the alpha checks in the loop would have passed
  // without testing anything.
  EXPECT_GT(inside, 0u);
  EXPECT_GT(outside, 0u);
  // A new strength: shader red and fallback alpha follow.
  secCarpetPolygon copy = field;
  copy.SetStrength(1.f);
  EXPECT_EQ(copy.GetShaderColours()[0] & 0x00FF0000, 0x00FF0000u);
  EXPECT_EQ(copy.GetFallbackColours()[0] >> 24, 255u);
  // Levelled ground: heights re-read without the lift.
  copy.RefreshHeights();
  for (const kmPnt3<f32>& p : copy.GetPositions()) ASSERT_NEAR(p.z, m_terrain.GetHeight(p.x, p.y), 0.05f);
}

TEST_F(Carpets, PolygonRecordsOfEveryVersion) {
  Ignite();
  secCarpetLayer& layer = *Module().GetLayer(0);
  const kmPolygonContour outline = {Pnt(3000.f, 3000.f), Pnt(5000.f, 3000.f), Pnt(5000.f, 5000.f), Pnt(3000.f, 3000.f)};
  secCarpetPolygon& built = *layer.FindPolygon(layer.AddOutline(outline, 0.25f));
  const std::string v3 = Save([&](krStreamIO* s) { return built.SerializeSituation(s); });
  secCarpetPolygon back;
  u32 used = 0;
  ASSERT_TRUE(Load(
      v3, [&](krStreamIO* s) { return back.SerializeSituation(s); }, &used));
  // The reader must stop exactly at the end of the record. In a layer block the next key follows
  // at once, so one byte too many or too few would spoil everything after it.
  EXPECT_EQ(used, v3.size());
  EXPECT_EQ(back.GetPositions(), built.GetPositions());
  EXPECT_EQ(back.GetShaderColours(), built.GetShaderColours());
  EXPECT_EQ(back.GetFallbackColours(), built.GetFallbackColours());
  EXPECT_EQ(back.GetOutline().size(), outline.size());
  EXPECT_EQ(back.GetRect().x1, built.GetRect().x1);

  // Version 2: the fallback colours mirror the shader colours' red bytes.
  secCarpetPolygon v2;
  ASSERT_TRUE(Load(PolygonRecord(2, 1, 1000.f, 1000.f, {0xFF400000, 0x00800000, 0xFFFF0000}),
                   [&](krStreamIO* s) { return v2.SerializeSituation(s); }));
  // The red bytes 0x40, 0x80 and 0xFF become the alphas of white. The alphas of the source colours
  // differ (FF, 00, FF) and have no effect.
  EXPECT_EQ(v2.GetFallbackColours(), (std::vector<u32>{0x40FFFFFF, 0x80FFFFFF, 0xFFFFFFFF}));
  // Versions 1 and 0: no colours, the trailing point list consumed.
  for (u32 version : {1u, 0u}) {
    const std::string record = PolygonRecord(version, 2);
    secCarpetPolygon old;
    ASSERT_TRUE(Load(
        record, [&](krStreamIO* s) { return old.SerializeSituation(s); }, &used))
        << version;
    EXPECT_EQ(used, record.size());
    EXPECT_TRUE(old.GetShaderColours().empty());
    EXPECT_EQ(old.GetPositions().size(), 6u);
  }
  // Refused records leave the polygon as it was.
  LogCapture log({wdLOG_EDITOR_WARNING});
  // A valid record whose first word is then changed to version 4, so that the version is the one
  // thing wrong with it.
  std::string v4 = PolygonRecord(3, 1);
  TestSupport::Set32(v4, 0, 4);
  std::string huge = PolygonRecord(3, 1);
  TestSupport::Set32(huge, 4, 0x7FFFFFFF);  // fallback colour count
  std::string ragged = PolygonRecord(3, 2);
  // Cuts the last list, a count and six normals of 12 bytes, and puts a count of 5 with five
  // normals in its place. The record is complete but has six positions and five normals. The
  // explicit length keeps the zero bytes of the count in the string.
  ragged = ragged.substr(0, ragged.size() - 6 * 12 - 4) + std::string("\x05\0\0\0", 4) + std::string(5 * 12, '\0');
  // The fourth record is cut at 50 bytes. The words up to and including the position count take 12
  // x 4 = 48 bytes, so it ends in the middle of the first coordinate.
  for (const std::string& bad : {v4, huge, ragged, PolygonRecord(3, 1).substr(0, 50)}) {
    // A fresh copy for each record, so that damage from one refused load cannot hide behind the
    // next.
    secCarpetPolygon kept = built;
    EXPECT_FALSE(Load(bad, [&](krStreamIO* s) { return kept.SerializeSituation(s); }));
    EXPECT_EQ(kept.GetPositions(), built.GetPositions());
  }
  EXPECT_TRUE(log.Has(wdLOG_EDITOR_WARNING, "Erreur de version dans secCarpetPolygon::SerializeSituation"));
}

TEST_F(Carpets, LayerKeysBuffersAndPasses) {
  StartDevice(false);
  AddEffects();
  Ignite();
  secCarpetLayer& layer = *Module().GetLayer(4);
  // Loads a polygon from a record and gives it to the layer, which returns its key. The test does
  // not delete it: after AddPolygon the pointer is the layer's, until TakePolygon hands it back.
  auto add = [&](u32 triangles) {
    auto* p = new secCarpetPolygon;
    EXPECT_TRUE(Load(PolygonRecord(3, triangles), [&](krStreamIO* s) { return p->SerializeSituation(s); }));
    return layer.AddPolygon(p);
  };
  EXPECT_EQ(add(32), 1u);
  EXPECT_EQ(add(1), 2u);
  layer.Rebuild();
  // Three vertices per triangle over both polygons: 96 + 3 = 99.
  EXPECT_EQ(layer.GetVertexCount(), 99u);
  EXPECT_EQ(layer.GetCapacity(), 100u);  // 33rd triangle: 96 before it, no growth
  add(1);
  layer.Rebuild();
  EXPECT_EQ(layer.GetCapacity(), 200u);  // 34th: 99 before it, doubled
  EXPECT_EQ(layer.GetVertexCount(), 102u);

  // Take and add: a new key; absent keys change nothing.
  secCarpetPolygon* taken = layer.TakePolygon(2);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(layer.TakePolygon(2), nullptr);
  layer.RemovePolygon(77);
  // Keys 1, 2 and 3 have been given out, so the polygon that had key 2 comes back as 4. A freed
  // key is not used again.
  EXPECT_EQ(layer.AddPolygon(taken), 4u);
  layer.Clear();
  // Clear gives up the buffer but not the key counter, which is why the next polygon gets 5 and
  // not 1.
  EXPECT_EQ(layer.GetCapacity(), 0u);
  EXPECT_EQ(add(1), 5u);

  // Draw: one call with the overlay off, one per pass (two) with it on.
  IDirect3DDevice9* device = m_engine->GetDevice();
  // Draws the layer once inside a scene and returns how far the device's call counter moved, so
  // earlier drawing does not matter.
  auto drawCalls = [&] {
    const UINT before = Device()->DrawCallCount();
    device->BeginScene();
    layer.Render();
    device->EndScene();
    return Device()->DrawCallCount() - before;
  };
  EXPECT_EQ(drawCalls(), 1u);
  Module().ShowMapOverlay();
  EXPECT_EQ(drawCalls(), 2u);
  Module().SetMapOverlay(false);
  EXPECT_EQ(drawCalls(), 1u);
}

// The simulation map's colour rules: alpha from the value, never wrapping.
TEST(CarpetOverlay, ColourRulesScaleTheAlpha) {
  // Colours for positive and negative values, with alphas of 200 and 255. The two alphas differ so
  // that a result shows which colour was scaled.
  const u32 p = 0xC800FF00, n = 0xFFFF0000;
  struct Case {
    f32 v;
    u32 road;   // g = 0.25
    u32 house;  // threshold 0.5 (the water map)
  };
  for (const Case& c : {
           Case{0.f, 0x0000FF00, 0x00FF0000},
           Case{1.f, 0xC800FF00, 0xC800FF00},
           Case{3.f, 0xC800FF00, 0xC800FF00},  // clamped, not 3 x 200 mod 256
           Case{0.5f, 0x7D00FF00, 0x6400FF00},
           Case{-1.f, 0xFFFF0000, 0xFFFF0000},
           Case{-0.5f, 0x9FFF0000, 0x7FFF0000},
       }) {
    // Road alpha scales by g + (1 - g) x |v|, so small values stay visible: v = 0.5 gives 0.625,
    // and 200 x 0.625 = 125 = 0x7D. For -0.5 it is 255 x 0.625 = 159 = 0x9F. A value of exactly 0
    // is a case of its own and gets alpha 0, not g.
    EXPECT_EQ(secRoadOverlayColour(c.v, p, n, 0.25f), c.road) << c.v;
    // House alpha scales by |v| alone, up to 1, and the threshold picks the colour: 0.5 reaches it
    // and gives 200 x 0.5 = 100 = 0x64 of the positive colour. 0 lies below it and takes the
    // negative colour with alpha 0.
    EXPECT_EQ(secHouseOverlayColour(c.v, 0.5f, p, n), c.house) << c.v;
  }
}

TEST_F(Carpets, LoadedKeysNeverCollideWithLaterOnes) {
  Ignite();
  secCarpetLayer& layer = *Module().GetLayer(3);
  // A block whose stored next key (1) is behind the keys it holds.
  const std::string block = LayerBlock(1, 1, {{5, PolygonRecord(3, 1)}, {9, PolygonRecord(3, 1)}});
  ASSERT_TRUE(Load(block, [&](krStreamIO* s) { return layer.m_bSerializeSituation(s); }));
  EXPECT_EQ(layer.GetPolygonCount(), 2u);
  const u32 key = layer.AddRoadSegment(nullptr, Pnt(100.f, 100.f), Pnt(900.f, 100.f), 50.f);
  // The loader raises the next key past the largest key it read, 9 + 1 = 10. Trusting the stored 1
  // would in time hand out 5 and 9 again.
  EXPECT_EQ(key, 10u);
  EXPECT_EQ(layer.GetPolygonCount(), 3u);

  LogCapture log({wdLOG_EDITOR_WARNING});
  // Three blocks to refuse: an unknown version, the same key twice, and a polygon count far beyond
  // the data. The last keeps the 8 bytes of version and next key and replaces the count.
  for (const std::string& bad :
       {LayerBlock(2, 0, {}), LayerBlock(1, 3, {{4, PolygonRecord(3, 1)}, {4, PolygonRecord(3, 1)}}),
        LayerBlock(1, 3, {}).substr(0, 8) + std::string("\xFF\xFF\xFF\x7F", 4)}) {
    EXPECT_FALSE(Load(bad, [&](krStreamIO* s) { return layer.m_bSerializeSituation(s); }));
    // A refused block leaves the layer's three polygons in place. The module's own loader behaves
    // differently and empties its layers on failure.
    EXPECT_EQ(layer.GetPolygonCount(), 3u);
  }
  EXPECT_TRUE(log.Has(wdLOG_EDITOR_WARNING, "Erreur de version dans secCarpetLayer::m_bSerializeSituation"));
}

TEST_F(Carpets, ModuleEntryVersionsZeroToThree) {
  Ignite();
  // Builds a module entry in which the block at position i holds one polygon of i + 1 triangles.
  // The triangle count thus tells which stored block ended up in which layer. Version 0 alone
  // stores its number of layers, and version 3 has two zero words ahead of them.
  auto entry = [&](u32 version, u32 layers) {
    std::string s;
    TestSupport::Put32(s, version);
    if (version == 3) TestSupport::Put32(s, 0), TestSupport::Put32(s, 0);
    if (version == 0) TestSupport::Put32(s, layers);
    for (u32 i = 0; i < layers; ++i) s += LayerBlock(1, 1 + i, {{1 + i, PolygonRecord(3, 1 + i)}});
    return s;
  };
  auto load = [&](const std::string& bytes) {
    return Load(bytes, [&](krStreamIO* s) { return Module().m_bSerializeSituation(s); });
  };
  // The triangle count of each layer after a load (0 = empty).
  auto triangles = [&] {
    std::vector<u32> out;
    for (u32 t = 0; t < secCarpetModule::kLayerCount; ++t) {
      u32 n = 0;
      // The cast to void quiets the warning about the unused key of the structured binding.
      for (const auto& [key, p] : Module().GetLayer(t)->GetPolygons()) n += p->GetTriangleCount(), (void)key;
      out.push_back(n);
    }
    return out;
  };
  ASSERT_TRUE(load(entry(0, 14)));
  // Version 0 knew no layer 6: its first six blocks go to layers 0 to 5, the seventh goes to layer
  // 7, and the rest follow one place higher.
  EXPECT_EQ(triangles(), (std::vector<u32>{1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12, 13, 14}));
  ASSERT_TRUE(load(entry(1, 13)));
  // Thirteen blocks fill layers 0 to 12. The two zeros also show that a load clears what was
  // there, since the load before left 13 and 14 triangles in those layers.
  EXPECT_EQ(triangles(), (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 0}));
  ASSERT_TRUE(load(entry(2, 15)));
  EXPECT_EQ(triangles(), (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  ASSERT_TRUE(load(entry(3, 15)));
  EXPECT_EQ(triangles()[14], 15u);

  LogCapture log({wdLOG_EDITOR_WARNING});
  EXPECT_FALSE(load(entry(4, 15)));
  // After an unknown version all layers are empty, not as they were before the call.
  EXPECT_EQ(triangles(), std::vector<u32>(15, 0));
  EXPECT_TRUE(log.Has(wdLOG_EDITOR_WARNING, "Erreur de version dans secCarpetModule::m_bSerializeSituation"));
  // A bad ninth layer: the whole load fails and nothing stays half loaded.
  std::string broken = entry(2, 15);
  // The last block has 45 vertices, so its normals take 540 bytes and the missing 200 come out of
  // them. Fourteen layers have been read by the time the load fails, and they must be emptied
  // again.
  broken = broken.substr(0, broken.size() - 200);
  EXPECT_FALSE(load(broken));
  EXPECT_EQ(triangles(), std::vector<u32>(15, 0));
}

TEST_F(Carpets, SaveAndLoadKeepKeysPolygonsAndDecals) {
  StartDevice(false);
  Ignite();
  secCarpetLayer& roads = *Module().GetLayer(5);
  const u32 a = roads.AddRoadSegment(nullptr, Pnt(2000.f, 2000.f), Pnt(6000.f, 5000.f), 150.f);
  const u32 b = Module().GetLayer(1)->AddOutline(
      {Pnt(9000.f, 9000.f), Pnt(12000.f, 9000.f), Pnt(12000.f, 11000.f), Pnt(9000.f, 9000.f)}, 0.75f);
  Module().GetDecals()->AddDecal(Pnt(5000.f, 5000.f), 300.f);
  Module().GetDecals()->AddDecal(Pnt(7000.f, 3000.f), 500.f);
  // Gives the second decal a time other than the starting 15, so the check after loading can tell
  // a stored time from a fresh one.
  Module().GetDecals()->GetDecals()[1]->m_timeLeft = 3.5f;
  // Copied by value, because the reset below removes the polygon these positions belong to.
  const std::vector<kmPnt3<f32>> road = roads.FindPolygon(a)->GetPositions();
  const std::string saved = Save([&](krStreamIO* s) { return Module().m_bSerializeSituation(s); });
  EXPECT_EQ(TestSupport::Get32(saved, 0), 3u);
  Module().m_vReset();
  EXPECT_EQ(roads.GetPolygonCount(), 0u);
  EXPECT_TRUE(Module().GetDecals()->GetDecals().empty());
  ASSERT_TRUE(Load(saved, [&](krStreamIO* s) { return Module().m_bSerializeSituation(s); }));
  ASSERT_NE(roads.FindPolygon(a), nullptr);
  EXPECT_EQ(roads.FindPolygon(a)->GetPositions(), road);
  ASSERT_NE(Module().GetLayer(1)->FindPolygon(b), nullptr);
  ASSERT_EQ(Module().GetDecals()->GetDecals().size(), 2u);
  EXPECT_EQ(Module().GetDecals()->GetDecals()[0]->m_timeLeft, 15.f);
  EXPECT_EQ(Module().GetDecals()->GetDecals()[1]->m_timeLeft, 3.5f);
  // The key counter continues after the loaded key, so a road laid after loading cannot take the
  // place of a saved one.
  EXPECT_EQ(roads.AddRoadSegment(nullptr, Pnt(0.f, 0.f), Pnt(1.f, 0.f), 1.f), a + 1);
}

TEST_F(Carpets, IgniteReadsTheCarpetSectionsAndNames) {
  AddFile("Default.tga", 9, 9, 9);
  AddFile("road1.tga", 1, 1, 1);
  AddFile("road3.tga", 3, 3, 3);
  // Texture2 names a file that does not exist, between two that do. This shows that a gap is
  // reported and filled without shifting the entries after it.
  SetGlobal(
      "[CARPET_PAVED_ROAD]\nTexture1 = road1.tga\nTexture2 = nowhere.tga\nTexture3 = road3.tga\n"
      "Magnification1 = 4\nSpecularLevel = 0.5\n");
  LogCapture log({krLOG_FAILED});
  Ignite(false);
  u32 textureMessages = 0;
  // The rfind at position 0 tests whether the message starts with the word. The total of 1 also
  // means that carpet sections missing from the ini are not reported.
  for (const std::string& m : log.On(krLOG_FAILED)) textureMessages += m.rfind("ReadIniTexture", 0) == 0;
  EXPECT_EQ(textureMessages, 1u);
  EXPECT_TRUE(log.Has(krLOG_FAILED, "ReadIniTexture: Texture2 not found : nowhere.tga in section CARPET_PAVED_ROAD"));
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Can't find decal texture"));
  std::vector<krString> names;
  ReadIniTexture("CARPET_PAVED_ROAD", 3, names, krString("fallback"));
  ASSERT_EQ(names.size(), 3u);
  // The missing texture takes the fallback in its own slot, so Texture3 stays at index 2.
  EXPECT_STREQ(names[1].GetText(), "fallback");
  EXPECT_NE(std::string(names[2].GetText()).find("road3.tga"), std::string::npos);
  const secCarpetParameters p = ReadIniCarpetParameters("CARPET_PAVED_ROAD");
  EXPECT_EQ(p.Magnification1, 4);
  // Magnification2 is not in the section and comes out as its default of 2.
  EXPECT_EQ(p.Magnification2, 2);
  EXPECT_EQ(p.SpecularLevel, 0.5f);
  for (u32 t = 0; t < 15; ++t) {
    ASSERT_NE(Module().GetLayer(t), nullptr);
    EXPECT_EQ(Module().GetLayer(t)->GetCarpetType(), t);
    // Layers 0, 1, 2 and 12 use effect kind 1, the others kind 0. These four are also the layers
    // that the field kinds at the end of this test map to.
    EXPECT_EQ(Module().GetLayer(t)->GetEffectKind(), (t <= 2 || t == 12) ? 1u : 0u) << t;
  }
  EXPECT_EQ(Module().GetLayer(15), nullptr);
  struct Name {
    const char* name;
    u32 type;
  };
  // Upper and lower case are mixed on purpose. Type 9 is the answer for the empty name as well as
  // for grass and dirt.
  for (const Name& n : {Name{"military", 13}, Name{"Grass", 9}, Name{"", 9}, Name{"OLD_PAVEMENT", 10},
                        Name{"Shiny_Paving", 11}, Name{"Extra", 14}, Name{"Dirt_Ground", 9}})
    EXPECT_EQ(secCarpetModule::GetCarpetTypeFromName(krString(n.name)), n.type) << n.name;
  // Indexed by field kind: kind 1 goes to layer 12, and kinds 0 and 4 share layer 0.
  const u32 fieldTypes[] = {0, 12, 1, 2, 0};
  for (u32 kind = 0; kind < 5; ++kind) EXPECT_EQ(secCarpetModule::CarpetTypeOfFieldKind(kind), fieldTypes[kind]);
}

TEST_F(Carpets, EffectsPickTheirTechniqueAndConstants) {
  struct Weather {
    static void Query(tcTerrainWeather& w) {
      w.fogNear = 1000.f;
      w.fogFar = 5000.f;
    }
  };
  // The query is a plain function pointer shared by the whole process, hence the static method. It
  // supplies the fog distances that the field's constants are computed from below.
  tcSetWeatherQuery(&Weather::Query);
  StartDevice(true);
  AddEffects();
  AddFile("n.tga", 128, 128, 255);
  SetGlobal(
      "[CARPET_GROUND_ROAD]\nTexture1 = n.tga\nTexture2 = n.tga\nTexture3 = n.tga\n"
      "[CARPET_WHEAT]\nTexture1 = n.tga\nTexture2 = n.tga\nTexture3 = n.tga\nTexture4 = n.tga\n");
  Ignite(false);
  auto* road = dynamic_cast<shdFXRoadBump*>(Module().GetLayer(3)->GetEffect());
  auto* field = dynamic_cast<shdFXField*>(Module().GetLayer(12)->GetEffect());
  ASSERT_NE(road, nullptr);
  ASSERT_NE(field, nullptr);
  ASSERT_NE(road->GetEffect(), nullptr) << "RoadBump.fx compiles";
  EXPECT_EQ(road->GetTechnique(), road->GetEffect()->GetTechniqueByName("t0"));
  EXPECT_NE(road->GetTextures()[1], nullptr);  // the normal map, with shaders only
  IDirect3DDevice9* device = m_engine->GetDevice();
  // Reads one register of four floats back from the device, which shows what the effect really
  // sent and not what it meant to send.
  auto constant = [&](bool pixel, u32 reg) {
    std::vector<f32> v(4);
    if (pixel)
      device->GetPixelShaderConstantF(reg, v.data(), 1);
    else
      device->GetVertexShaderConstantF(reg, v.data(), 1);
    return v;
  };
  road->SetStandardParameters(0);
  // Texture scale for x and y: 0.000625 = 1 / 1600, one repeat every two terrain cells.
  EXPECT_EQ(constant(false, 20), (std::vector<f32>{0.000625f, 0.000625f, 0.f, 0.f}));
  EXPECT_EQ(constant(false, 31), std::vector<f32>(4, 0.f));
  Module().SetMapOverlay(true);
  road->SetStandardParameters(0);
  // Register 31 is the overlay switch. It changes from all zeros to all ones after a new
  // SetStandardParameters call, which reads the module's flag afresh.
  EXPECT_EQ(constant(false, 31), std::vector<f32>(4, 1.f));
  field->SetStandardParameters(0);
  const std::vector<f32> fog = constant(false, 24);
  // Fog is sent as far / (far - near) = 5000 / 4000 and 1 / (far - near) = 1 / 4000. The
  // difference 1.25 - 0.00025 x distance is then 1 at 1000 and 0 at 5000.
  EXPECT_FLOAT_EQ(fog[0], 1.25f);
  EXPECT_FLOAT_EQ(fog[1], 0.00025f);
  EXPECT_EQ(fog[2], 0.5f);
  // Takes the query out again so that tests run later in the process do not see this fog.
  tcSetWeatherQuery(nullptr);
}

TEST_F(Carpets, WithoutPixelShadersTheFixedTechniqueAndNoNormalMap) {
  StartDevice(false);
  AddEffects();
  AddFile("n.tga", 128, 128, 255);
  SetGlobal("[CARPET_GROUND_ROAD]\nTexture1 = n.tga\nTexture2 = n.tga\nTexture3 = n.tga\n");
  Ignite(false);
  auto* road = dynamic_cast<shdFXRoadBump*>(Module().GetLayer(3)->GetEffect());
  ASSERT_NE(road, nullptr);
  ASSERT_NE(road->GetEffect(), nullptr);
  // Without shaders the effect takes technique t1, whose second pass is the one drawn for the map
  // overlay.
  EXPECT_EQ(road->GetTechnique(), road->GetEffect()->GetTechniqueByName("t1"));
  EXPECT_EQ(road->GetPassCount(), 2u);
  // The normal map is not loaded here although the ini names a file that exists.
  EXPECT_EQ(road->GetTextures()[1], nullptr);
  EXPECT_NE(road->GetTextures()[0], nullptr);
  EXPECT_EQ(Module().GetLayer(0)->GetEffect()->GetPassCount(), 1u);
}

// The Windows generator's next value, computed here.
struct WinRand {
  u32 state;
  int Next() {
    // The arithmetic wraps at 32 bits, and the result is bits 16 to 30. From state 1 the new state
    // is 2745024, and 2745024 / 65536 gives 41.
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

TEST_F(Carpets, DecalsFadeTakeTheirAtlasCellAndSplitAcrossCells) {
  StartDevice(false);
  Ignite();
  secCarpetDecal& decals = *Module().GetDecals();
  // Aging: opaque until the last second, fading, gone at 0.
  secDecalItem item;
  item.m_timeLeft = 15.f;
  item.m_colours = {0xFFFFFFFF, 0xFFFFFFFF};
  // Leaves exactly one second, the last moment at which the decal is still opaque.
  EXPECT_TRUE(item.Update(14.f));
  EXPECT_EQ(item.m_colours[0], 0xFFFFFFFFu);
  EXPECT_TRUE(item.Update(0.5f));
  // With half a second left the alpha is 0.5 x 255, cut to 127, and the colour bytes stay as they
  // were.
  EXPECT_EQ(item.m_colours[1], (127u << 24) | 0xFFFFFF);
  // Update returns false when the time reaches 0, which tells the caller that the decal is
  // finished.
  EXPECT_FALSE(item.Update(0.5f));

  // Seed the generator and find a seed whose cell is 6 (column 2, row 1).
  u32 seed = 1;
  for (;; ++seed) {
    WinRand r{seed};
    // The first number is thrown away because AddDecal draws one before the number that chooses
    // the cell.
    r.Next();
    if (r.Next() % 16 == 6) break;
  }
  // Seed directly before AddDecal: a random number drawn in between would shift the sequence and
  // pick another cell.
  plCrt::Srand(seed);
  decals.AddDecal(Pnt(3200.f, 3200.f), 300.f);  // centred on a cell corner
  // Refers to the decal inside the list, so it must not be used after the Reset further down.
  const secDecalItem& d = *decals.GetDecals().back();
  ASSERT_FALSE(d.m_positions.empty());
  f32 area = 0.f;
  for (std::size_t i = 0; i < d.m_positions.size(); ++i) {
    // Cell 6 of the 4 x 4 atlas is column 6 % 4 = 2 and row 6 / 4 = 1, so u lies between 2/4 and
    // 3/4 and v between 1/4 and 2/4.
    EXPECT_GE(d.m_texCoords[i].x, 0.5f - 1e-4f);
    EXPECT_LE(d.m_texCoords[i].x, 0.75f + 1e-4f);
    EXPECT_GE(d.m_texCoords[i].y, 0.25f - 1e-4f);
    EXPECT_LE(d.m_texCoords[i].y, 0.5f + 1e-4f);
    // Decals float 20 units above the ground, at every vertex, including those made by splitting
    // at cell edges.
    EXPECT_NEAR(d.m_positions[i].z, m_terrain.GetHeight(d.m_positions[i].x, d.m_positions[i].y) + 20.f, 0.05f);
    if (i % 3 == 2) area += TriangleArea(d.m_positions[i - 2], d.m_positions[i - 1], d.m_positions[i]);
  }
  EXPECT_NEAR(area, 600.f * 600.f, 1.f);
  // Four cells meet under it: triangles on both sides of x = 3200.
  bool left = false, right = false;
  // The one-unit distance keeps vertices that lie exactly on the split line x = 3200 from counting
  // for either side.
  for (const kmPnt3<f32>& p : d.m_positions) left |= p.x<3199.f, right |= p.x> 3201.f;
  EXPECT_TRUE(left && right);

  // Paused (no game time): nothing ages; the buffer doubles at 100 vertices.
  decals.Reset();
  while (true) {
    decals.AddDecal(Pnt(1000.f, 1000.f), 10.f);  // inside one terrain triangle or two
    u32 n = 0;
    for (const auto& x : decals.GetDecals()) n += static_cast<u32>(x->m_positions.size());
    // Totals grow in threes, so 99 is the last one below the limit of 100. It may be jumped over,
    // from 96 to 102 for example, so the capacity is checked for whichever total comes up.
    if (n >= 99) {
      decals.Process();
      EXPECT_EQ(decals.GetCapacity(), n >= 100 ? 200u : 100u) << n;
      if (n >= 100) break;
    }
  }
  EXPECT_EQ(decals.GetDecals().front()->m_timeLeft, 15.f);
}

// A road and a field laid by the test on a flat red terrain, seen from
// straight above without pixel shaders: each pixel's colour family is
// decided here from the carpets' geometry (the road's extended rectangle,
// the field's outline grown by its 100-unit band).
TEST_F(Carpets, RoadAndFieldAreDrapedOnTheTerrain) {
  StartDevice(false);
  AddEffects();
  AddFile("green.tga", 0, 255, 0);
  AddFile("blue.tga", 0, 0, 255);
  SetGlobal(
      "[CARPET_GROUND_ROAD]\nTexture1 = green.tga\nTexture2 = green.tga\nTexture3 = green.tga\n"
      "[CARPET_WHEAT]\nTexture1 = blue.tga\nTexture2 = blue.tga\nTexture3 = blue.tga\nTexture4 = blue.tga\n");
  Ignite(false);
  // The view is centred on (22400, 25600) and 19200 units high, which makes 32 units per pixel on
  // 600 rows.
  const f32 cx = 28 * kCell, cy = 32 * kCell, size = 24 * kCell;
  const kmPnt2<f32> r0(cx - 8000.f, cy - 4000.f), r1(cx + 6000.f, cy - 2000.f);
  Module().GetLayer(3)->AddRoadSegment(nullptr, r0, r1, 400.f);
  const f32 fx0 = cx - 2000.f, fy0 = cy + 1000.f, fx1 = cx + 7000.f, fy1 = cy + 6000.f;
  Module().GetLayer(12)->AddOutline({Pnt(fx0, fy0), Pnt(fx1, fy0), Pnt(fx1, fy1), Pnt(fx0, fy1), Pnt(fx0, fy0)}, 1.f);

  kgCamera camera;
  camera.m_position = kmPnt3<f32>(cx, cy, 60000.f);
  camera.m_target = kmPnt3<f32>(cx, cy, 0.f);
  camera.m_up = kmPnt3<f32>(0.f, 1.f, 0.f);
  // With a parallel view straight down, pixels map to world x and y by a plain scale, whatever the
  // height, and the loop below relies on that.
  camera.m_bOrthographic = true;
  camera.m_orthoSize = size;
  camera.m_aspect = 800.f / 600.f;
  camera.m_near = 100.f;
  camera.m_far = 100000.f;
  camera.Apply();
  IDirect3DDevice9* device = m_engine->GetDevice();
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.f, 0), D3D_OK);
  device->BeginScene();
  m_terrain.m_vRender();
  // Taken after the terrain has been drawn, so the difference counts the carpets' calls alone.
  const UINT before = Device()->DrawCallCount();
  m_sectors.m_vRender();
  device->EndScene();
  // One call per carpet type laid (the overlay is off: one pass each).
  EXPECT_EQ(Device()->DrawCallCount() - before, 2u);

  const TestSupport::BackBufferImage image = TestSupport::ReadBackBuffer(device);
  ASSERT_EQ(image.width, 800u);
  ASSERT_EQ(image.height, 600u);
  // The road's centre line, extended at each end by 100 + L / 10 (L at
  // most 4000).
  const f32 dx = r1.x - r0.x, dy = r1.y - r0.y, len = std::sqrt(dx * dx + dy * dy);
  // This road is about 14142 long, so the length counts as 4000 and the extension is 100 + 400 =
  // 500. (ux, uy) is the unit vector along it.
  const f32 ext = 100.f + std::min(len, 4000.f) / 10.f, ux = dx / len, uy = dy / len;
  u32 road = 0, field = 0, ground = 0;
  // Samples every sixth pixel in both directions, about 13300 in all.
  for (u32 py = 3; py < 600; py += 6)
    for (u32 px = 3; px < 800; px += 6) {
      // The half takes the pixel's centre: px = 3 gives 22400 - 396.5 x 32 = 9712. For y the sign
      // is reversed, because rows count downwards while world y points up.
      const f32 x = cx + (static_cast<f32>(px) + 0.5f - 400.f) * size / 600.f;
      const f32 y = cy - (static_cast<f32>(py) + 0.5f - 300.f) * size / 600.f;
      // Turns the point into the road's own axes: the distance from its start along the centre
      // line, and the signed distance to the side.
      const f32 along = (x - r0.x) * ux + (y - r0.y) * uy, across = -(x - r0.x) * uy + (y - r0.y) * ux;
      // 80 units are 2.5 pixels. Samples closer than that to an edge belong to neither the inner
      // nor the outer shape and are skipped, as blending and rounding could give them either
      // colour.
      const f32 margin = 80.f;
      const bool inRoad = along > -ext + margin && along < len + ext - margin && std::fabs(across) < 400.f - margin;
      const bool nearRoad = along > -ext - margin && along < len + ext + margin && std::fabs(across) < 400.f + margin;
      const bool inField =
          x > fx0 - 100.f + margin && x < fx1 + 100.f - margin && y > fy0 - 100.f + margin && y < fy1 + 100.f - margin;
      const bool nearField =
          x > fx0 - 100.f - margin && x < fx1 + 100.f + margin && y > fy0 - 100.f - margin && y < fy1 + 100.f + margin;
      const u32 p = image.At(px, py);
      const u32 r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      SCOPED_TRACE(testing::Message() << "pixel " << px << "," << py << " world " << x << "," << y);
      if (inRoad && !nearField) {
        // One channel must stand out and the other two stay near zero. The limits are wide because
        // lighting changes the brightness but not the colour family.
        EXPECT_GT(g, 40u);
        EXPECT_LT(r + b, 8u);
        ++road;
      } else if (inField && !nearRoad) {
        EXPECT_GT(b, 40u);
        EXPECT_LT(r + g, 8u);
        ++field;
      } else if (!nearRoad && !nearField) {
        EXPECT_GT(r, 40u);
        EXPECT_LT(g + b, 8u);
        ++ground;
      }
      // Leaves the current row after a failure. Later rows then stop after one sample, which keeps
      // the output short.
      if (HasFailure()) break;
    }
  // Minimum numbers of samples that were really compared. Without them a picture test whose shapes
  // had moved out of view would still pass.
  EXPECT_GT(road, 200u);
  EXPECT_GT(field, 1000u);
  EXPECT_GT(ground, 3000u);
}

}  // namespace

namespace {

// On a device with shaders the ground receives the scene's shadow map: the
// terrain's shadow pass draws its patches once for the scene's shadow light
// with the map the shadow pass handed to the plug-in.
TEST_F(Carpets, TheGroundReceivesTheScenesShadowMap) {
  StartDevice(true);
  AddEffects();
  // Started before the terrain and sectors and killed after them. As a local it is gone before
  // TearDown runs, so this test has to shut down the controllers itself.
  genGeneralController general;
  general.m_vIgnite("");
  Ignite();
  secGraphModule* graph = GetSecGraphModule();
  ASSERT_NE(graph, nullptr);
  auto* plugin = dynamic_cast<sgShadowMapSource*>(graph->GetDrawContext().GetSource(dispPLUGIN_SHADOW_MAP));
  ASSERT_NE(plugin, nullptr);  // the shadow-map size is above 0
  kgCamera eye;
  eye.m_position = kmPnt3<float>(3000.f, -3000.f, 12000.f);
  eye.m_target = kmPnt3<float>(3000.f, 3000.f, 0.f);
  eye.m_up = kmPnt3<float>(0.f, 0.f, 1.f);
  eye.m_fov = 1.f;
  eye.m_aspect = 1.f;
  eye.m_near = 10.f;
  eye.m_far = 100000.f;
  // The eye is applied first, then the shadow map is rendered, and the ground pass comes last
  // because it uses the map the plug-in holds by then.
  eye.Apply();
  graph->RenderShadowMap();
  ASSERT_TRUE(plugin->IsValid());
  ASSERT_NE(plugin->m_shadowTexture, nullptr);

  tcTerrainShaderModule* shaders = m_terrain.GetShaderModule();
  ASSERT_NE(shaders->GetShadowEffect(), nullptr);
  dispDev* cache = m_engine->GetStateCache();
  cache->BeginScene();
  shaders->RenderTerrain();
  // Counted from after the normal terrain pass, so that just the shadow pass can make the number
  // rise.
  const UINT before = Device()->DrawCallCount();
  m_terrain.DrawShadowPass();
  EXPECT_GT(Device()->DrawCallCount(), before);
  cache->EndScene();
  ASSERT_EQ(cache->GetShadowLightCount(), 1u);
  // Compares addresses: the one light registered with the device cache is the scene's own shadow
  // light, not a copy.
  EXPECT_EQ(cache->GetShadowLight(0), graph->GetShadowLight().get());
  IDirect3DBaseTexture9* sent = nullptr;
  shaders->GetShadowEffect()->GetEffect()->GetTexture("ShadowTex", &sent);
  EXPECT_EQ(sent, plugin->m_shadowTexture->GetTexture());
  // GetTexture on an effect adds a reference to the texture it returns, which has to be given back
  // here or the texture would outlive the device's shutdown.
  if (sent) sent->Release();

  // Sectors, terrain, then the general controller, the reverse of the start. The cleared flags
  // keep TearDown from killing the first two again.
  m_sectors.m_vKill();
  m_sectorsOn = false;
  m_terrain.m_vKill();
  m_terrainOn = false;
  general.m_vKill();
}

}  // namespace
