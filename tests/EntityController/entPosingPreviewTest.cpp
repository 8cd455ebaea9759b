// The placement preview's ground decals in their three looks: the roads
// being laid with their road's ground texture, a footprint with the preview
// texture, a field with its prototype's ground; drawn by the software
// device through the decal effect's fixed-function technique.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../tools/SampleTga.h"
#include "BackBuffer.h"
#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Config.h"
#include "EntityController/entBase.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entManager.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingRender.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/shdFXPosing.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Math/kmDxConvert.h"
#include "PrototypeController/proUnitPrototype.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secCarpetLayer.h"
#include "SimulationController/simSurfaceModule.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryModule.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

using EntityTest::GridTerrain;
using EntityTest::Prototypes;

// The texture coordinates of a road strip from (1000, 500) to (2000, 500),
// half-width 100, at points the table gives with the values worked out by
// hand: the caps take a fifth of u at each end, the middle band repeats
// every 3000 units, v runs across from the left side.
TEST(entPosingPreview, RoadStripTextureCoordinates) {
  struct Case {
    const char* what;
    f32 x, y, u, v;
  };
  const Case cases[] = {{"start of the start cap", 900.f, 500.f, 0.f, 0.5f},
                        {"middle of the start cap", 950.f, 500.f, 0.1f, 0.5f},
                        {"start of the band", 1000.f, 500.f, 0.2f, 0.5f},
                        {"half the band's length", 2000.f - 1.f, 500.f, 0.2f + 999.f / 3000.f * 0.6f, 0.5f},
                        {"end cap", 2050.f, 500.f, 0.9f, 0.5f},
                        {"right side", 1500.f, 400.f, 0.2f + 500.f / 3000.f * 0.6f, 1.f},
                        {"left side", 1500.f, 600.f, 0.2f + 500.f / 3000.f * 0.6f, 0.f}};
  for (const Case& c : cases) {
    f32 u = -1.f, v = -1.f;
    entPosingRender::RoadStripUV(kmPnt2<float>(1000.f, 500.f), kmPnt2<float>(2000.f, 500.f), 100.f,
                                 kmPnt2<float>(c.x, c.y), u, v);
    EXPECT_NEAR(u, c.u, 1e-4f) << c.what;
    EXPECT_NEAR(v, c.v, 1e-4f) << c.what;
  }
  // A band longer than 3000 starts again.
  f32 u = 0.f, v = 0.f;
  entPosingRender::RoadStripUV(kmPnt2<float>(0.f, 0.f), kmPnt2<float>(6000.f, 0.f), 100.f, kmPnt2<float>(3300.f, 0.f),
                               u, v);
  EXPECT_NEAR(u, 0.2f + 0.1f * 0.6f, 1e-4f);
  // A strip of no length gives the texture's middle, no division by zero.
  entPosingRender::RoadStripUV(kmPnt2<float>(5.f, 5.f), kmPnt2<float>(5.f, 5.f), 100.f, kmPnt2<float>(5.f, 5.f), u, v);
  EXPECT_EQ(u, 0.5f);
  EXPECT_EQ(v, 0.5f);

  // The strip's decal covers the road and its caps, on the ground.
  GridTerrain terrain(40, 400, 0);
  std::vector<entPosingDecalVertex> strip;
  entPosingRender::AppendRoadStrip(kmPnt3<float>(1000.f, 500.f, 0.f), kmPnt3<float>(2000.f, 500.f, 0.f), 100.f, terrain,
                                   strip);
  ASSERT_FALSE(strip.empty());
  ASSERT_EQ(strip.size() % 3, 0u);
  f32 area = 0.f;
  for (size_t k = 0; k < strip.size(); k += 3) {
    const entPosingDecalVertex &a = strip[k], &b = strip[k + 1], &c = strip[k + 2];
    area += 0.5f * std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
  }
  EXPECT_NEAR(area, 1200.f * 200.f, 1.f);
  // Strips of no number or far off the map give nothing; one across the
  // whole map no more than the map's cells.
  const f32 nan = std::nanf("");
  for (const auto& [a, b] : {std::pair{kmPnt3<float>(nan, 0.f, 0.f), kmPnt3<float>(100.f, 0.f, 0.f)},
                             std::pair{kmPnt3<float>(1e30f, 1e30f, 0.f), kmPnt3<float>(-1e30f, 1e30f, 0.f)}}) {
    std::vector<entPosingDecalVertex> none;
    entPosingRender::AppendRoadStrip(a, b, 100.f, terrain, none);
    EXPECT_TRUE(none.empty());
  }
  std::vector<entPosingDecalVertex> across;
  entPosingRender::AppendRoadStrip(kmPnt3<float>(-1e9f, 2000.f, 0.f), kmPnt3<float>(1e9f, 2000.f, 0.f), 100.f, terrain,
                                   across);
  EXPECT_LE(across.size(), 40u * 4u * 2u * 3u * 4u);
  for (const entPosingDecalVertex& p : strip) {
    ASSERT_EQ(p.z, 100.f);
    ASSERT_GE(p.u, -1e-4f);
    ASSERT_LE(p.u, 1.f + 1e-4f);
    ASSERT_GE(p.v, -1e-4f);
    ASSERT_LE(p.v, 1.f + 1e-4f);
  }
}

// Outside placement the label under the mouse names the territory there:
// the player's own by its text, another by its name; none under the water,
// outside the territories or over one that is not enabled. It fades in over
// 0.7 s and starts again once the mouse leaves.
TEST(entPosingPreview, TerritoryLabels) {
  simTerritoryModule territories(nullptr);
  territories.SetMapFrame(40, 40, 100.f);
  territories.m_vReset();
  simTerritoryCell* cell = territories.GetCellAt(1000.f, 1000.f);
  ASSERT_NE(cell, nullptr);
  entPosingServices::Get().lookupText.Set(&TestSupport::kServiceOwner,
                                          [](const char* key, krStringBasic<unsigned short>& out) {
                                            out.Truncate(0);
                                            if (std::string(key) == "POSING_YOURTERRITORY")
                                              for (const char c : std::string("Chez vous"))
                                                out.AppendChar(static_cast<unsigned short>(c));
                                          });
  krStringBasic<unsigned short> text;
  u32 colour = 0;
  EXPECT_FALSE(entPosingRender::TerritoryLabel(kmPnt3<float>(1000.f, 1000.f, 50.f), 0.f, text, colour))
      << "no territory there";
  simTerritory* territory = territories.AddTerritory();
  territory->SetName("Val Sombre");
  territory->SetColour(0xC0123456u);
  territory->AddCell(cell);
  cell->owner = territory;
  struct Case {
    const char* what;
    i32 type;
    bool enabled;
    f32 z;
    bool shown;
    const char* text;
  };
  const Case cases[] = {{"another's land", simTERRITORY_FIEF, true, 50.f, true, "Val Sombre"},
                        {"the player's land", simTERRITORY_PLAYER, true, 50.f, true, "Chez vous"},
                        {"under the water", simTERRITORY_FIEF, true, -5.f, false, ""},
                        {"not enabled", simTERRITORY_FIEF, false, 50.f, false, ""}};
  for (const Case& c : cases) {
    territory->SetType(c.type);
    territory->enabled = c.enabled ? 1 : 0;
    const bool shown = entPosingRender::TerritoryLabel(kmPnt3<float>(1000.f, 1000.f, c.z), 0.f, text, colour);
    EXPECT_EQ(shown, c.shown) << c.what;
    std::string narrow;
    for (u32 i = 0; i < text.GetLength(); ++i) narrow += static_cast<char>(text.GetText()[i]);
    if (c.shown) {
      EXPECT_EQ(narrow, c.text) << c.what;
      EXPECT_EQ(colour, 0xC0123456u) << c.what;
    }
  }
  cell->owner = nullptr;
  wdEmptyServicesOf(&TestSupport::kServiceOwner);

  entPosingRender render;
  EXPECT_NEAR(render.AdvanceTerritoryFade(0.35f, true), 0.5f, 1e-6f);
  EXPECT_NEAR(render.AdvanceTerritoryFade(1.f, true), 1.f, 1e-6f);
  EXPECT_EQ(render.AdvanceTerritoryFade(0.1f, false), 0.f);
  EXPECT_NEAR(render.AdvanceTerritoryFade(0.07f, true), 0.1f, 1e-6f);
}

// With no placement under way, a selected building whose influence spreads
// by radius shows its circles (pieces of about 350: 17 for 1000, 8 for
// 500); another building, or none, shows nothing.
TEST(entPosingPreview, TheSelectedBuildingShowsItsInfluence) {
  EntityTest::World world;
  Prototypes prototypes;
  entPrototypeData& church = prototypes.Add("Eglise", entCLASS_BUILDING, 100.f);
  church.influenceType = proINFLUENCE_BY_RADIUS;
  church.influenceRange = 1000.f;
  church.influenceRange2 = 500.f;
  church.influenceColor = 0xFF0000FFu;
  church.influenceColor2 = 0xFF00FF00u;
  entPrototypeData& shed = prototypes.Add("Hangar", entCLASS_BUILDING, 100.f);
  entBase* selected = nullptr;
  entPosingServices::Get().selectedEntity.Set(&TestSupport::kServiceOwner, [&] { return selected; });
  GridTerrain terrain(40, 0, 0);
  entPosing posing;
  posing.SetTerrain(&terrain);
  const auto spawn = [&](const entPrototypeData& data) {
    entBase* e = entCreateEntity(static_cast<u32>(data.classId));
    e->SetPrototype(Prototypes::Of(data), false);
    e->BuildGraphic();
    e->SetLocalPosition(kmPnt3<float>(2000.f, 2000.f, 0.f));
    world.Manager().AddEntity(e);
    return e;
  };
  struct Case {
    const char* what;
    entBase* entity;
    size_t pieces;
  };
  const Case cases[] = {{"nothing selected", nullptr, 0},
                        {"a building of influence", spawn(church), 17 + 8},
                        {"a building without influence", spawn(shed), 0}};
  for (const Case& c : cases) {
    selected = c.entity;
    posing.DrawOutsidePlacement(0.f);
    const std::vector<entPosingRibbonVertex>& ribbons = posing.GetRender().GetRibbons();
    ASSERT_EQ(ribbons.size(), 6u * c.pieces) << c.what;
    if (c.pieces > 0) {
      EXPECT_EQ(ribbons.front().colour, 0xFF0000FFu) << c.what;
      EXPECT_EQ(ribbons.back().colour, 0xFF00FF00u) << c.what;
    }
  }
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

// The world's answers with no AI general about: no camp near, no AI land,
// no enemy land on a road's way, no outline.
TEST(entPosingPreview, WorldSlotsWithoutGenerals) {
  entPosingServices services;
  services.FillFromWorld(&TestSupport::kServiceOwner);
  const kmPnt2<float> corners[4] = {{0.f, 0.f}, {100.f, 0.f}, {100.f, 100.f}, {0.f, 100.f}};
  EXPECT_EQ(services.brigandCampNear(corners, 4), nullptr);
  EXPECT_EQ(services.brigandCampNear(nullptr, 0), nullptr);
  EXPECT_EQ(services.aiTerritoryKind(corners, 4, true), -1);
  EXPECT_FALSE(services.roadInEnemyTerritory(kmPnt3<float>(), kmPnt3<float>(500.f, 0.f, 0.f)));
  std::vector<kmPolygonContour> contours;
  u32 colour = 7;
  services.campOutline(nullptr, contours, colour);
  EXPECT_TRUE(contours.empty());
  EXPECT_EQ(colour, 7u);
}

// A ford's outline in the landscape editor: the strip over its segment of
// river, as wide as its prototype's, closed, 10 over the ground.
TEST(entPosingPreview, FordOutline) {
  const f32 segment[6] = {1000.f, 1000.f, 0.f, 2000.f, 1000.f, 0.f};
  std::vector<kmPnt3<float>> outline;
  entPosingRender::BuildFordOutline(
      segment, 100.f, [](f32 x, f32) { return x * 0.01f; }, outline);
  ASSERT_EQ(outline.size(), 5u);
  EXPECT_EQ(outline.front().x, outline.back().x);
  EXPECT_EQ(outline.front().y, outline.back().y);
  f32 lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
  for (const kmPnt3<float>& p : outline) {
    EXPECT_NEAR(p.z, p.x * 0.01f + 10.f, 1e-3f);
    lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y);
    hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y);
  }
  EXPECT_NEAR(lo[0], 1000.f, 1e-2f);
  EXPECT_NEAR(hi[0], 2000.f, 1e-2f);
  EXPECT_NEAR(lo[1], 900.f, 1e-2f);
  EXPECT_NEAR(hi[1], 1100.f, 1e-2f);
}

// Fords show in the landscape editor and hide in play; other screens leave
// them as they are.
TEST(entPosingPreview, FordsShowInTheLandscapeEditorOnly) {
  EntityTest::World world;
  Prototypes prototypes;
  entPrototypeData& data = prototypes.Add("Gue", entCLASS_WATER_FORD, 1.f);
  entBase* ford = entCreateEntity(entCLASS_WATER_FORD);
  ford->SetPrototype(Prototypes::Of(data), false);
  ford->BuildGraphic();
  world.Manager().AddEntity(ford);
  ASSERT_NE(ford->GetSceneNode(), nullptr);
  struct Case {
    i32 screen;
    bool hidden;
  };
  for (const Case& c : {Case{18, true}, Case{3, true}, Case{15, false}, Case{2, false}, Case{18, true}}) {
    entPosingRender::ShowFordsForScreen(c.screen);
    EXPECT_EQ(ford->GetSceneNode()->IsHidden(), c.hidden) << c.screen;
  }
}

// An 8 x 8 texture, white, whose alpha is 255 where the test says.
std::string AlphaTga(const std::filesystem::path& path, bool (*opaque)(int column, int row)) {
  std::vector<uint32_t> pixels;
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 8; ++column) pixels.push_back(Argb(opaque(column, row) ? 255 : 0, 255, 255, 255));
  EXPECT_TRUE(WriteTga32(path.string(), 8, 8, pixels));
  return path.string();
}

class PosingPreviewPicture : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    m_oldTable = g_pVirtualTable;
    g_pVirtualTable = &m_table;
  }
  void TearDown() override {
    simSurfaceModule::DeleteLayers();
    g_pVirtualTable = m_oldTable;
    kgEngineFixture::TearDown();
  }
  void AddFile(const std::string& name) {
    krString key;
    cVirtualTable::MakeKey(key, name.c_str());
    m_table.Insert(key, krString((m_dir / name).string().c_str()));
  }

  // Draws the three decals and checks the picture.
  void DrawAndCheck(bool shaders);

  cVirtualTable m_table;
  cVirtualTable* m_oldTable = nullptr;
};

// Seen from straight above on the default adapter (the fixed-function
// technique): the road's texture is opaque on the middle half of its rows,
// so only the middle half of the road's width is tinted, caps included; the
// field's ground is opaque on the left half of its columns, which spans the
// map's width, so the field is tinted left of the map's middle only; the
// footprint is tinted all over. No placement runs, so the tint is the
// refused red at 0.8 with alpha 0.7. An opaque blue ribbon over a white
// texture is blue. Everything else stays black.
TEST_F(PosingPreviewPicture, RoadFootprintAndFieldInTheirLooks) { DrawAndCheck(false); }

// The same picture on an adapter with pixel shaders, through "t0".
TEST_F(PosingPreviewPicture, TheSameWithPixelShaders) { DrawAndCheck(true); }

void PosingPreviewPicture::DrawAndCheck(bool shaders) {
  for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
    type.caps.PixelShaderVersion = shaders ? D3DPS_VERSION(1, 1) : 0;
    type.caps.VertexShaderVersion = shaders ? D3DVS_VERSION(1, 1) : 0;
  }
  ASSERT_TRUE(Start());
  ASSERT_EQ(kgHasPixelShaders(), shaders);
  for (const char* fx : {"Posing.fx", "PosingInfluence.fx"}) {
    TestSupport::WriteFile(m_dir / fx, TestSupport::ReadFile(std::string(WENDREL_SAMPLE_DATA "/FxCode/Shaders/") + fx));
    AddFile(fx);
  }
  AlphaTga(m_dir / "preview.tga", [](int, int) { return true; });
  AddFile("preview.tga");
  AlphaTga(m_dir / "road_influence.tga", [](int, int) { return true; });
  AddFile("road_influence.tga");
  const krString road = AlphaTga(m_dir / "road.tga", [](int, int row) { return row >= 2 && row < 6; }).c_str();
  const krString field = AlphaTga(m_dir / "field.tga", [](int column, int) { return column < 4; }).c_str();
  // The second texture of a ground, opaque all over: were it on stage 0,
  // the whole field would be tinted.
  const krString opaque = AlphaTga(m_dir / "opaque.tga", [](int, int) { return true; }).c_str();

  secCarpetLayer roadLayer, fieldLayer;
  roadLayer.Init(secCarpetLayer::kRoadBump, {road, road, road}, secCarpetParameters{});
  fieldLayer.Init(secCarpetLayer::kField, {field, opaque, opaque, opaque}, secCarpetParameters{});
  Prototypes prototypes;
  entPrototypeData& fieldData = prototypes.Add("Champ", entCLASS_FIELD, 1.f);
  auto surface = std::make_unique<simSurfaceLayer>();
  surface->SetPrototype(Prototypes::Of(fieldData));
  surface->SetCarpetLayer(&fieldLayer);
  simSurfaceModule::AddLayer(std::move(surface));

  entPosingRender render;
  render.Load("preview.tga");
  ASSERT_NE(render.GetDecalShader(), nullptr);

  // World x 0..4000, y 0..3000 fill the 800 x 600 picture, y up.
  IDirect3DDevice9* device = m_engine->GetDevice();
  D3DMATRIX identity{}, projection{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
  projection._11 = 1.f / 2000.f;
  projection._22 = 1.f / 1500.f;
  projection._41 = projection._42 = -1.f;
  projection._43 = 0.5f;
  projection._44 = 1.f;
  // The engine's camera, which the effect's programs read too.
  kgCamera camera;
  kmFromDx(&camera.m_view, *reinterpret_cast<const D3DXMATRIX*>(&identity));
  kmFromDx(&camera.m_projection, *reinterpret_cast<const D3DXMATRIX*>(&projection));
  m_engine->SetCamera(camera);

  // A flat map of 40 x 40 cells of 100 at height 0.
  GridTerrain terrain(40, 0, 0);
  std::vector<entPosingDecalVertex> roadVertices, footprint, fieldVertices;
  entPosingRender::AppendRoadStrip(kmPnt3<float>(500.f, 2400.f, 0.f), kmPnt3<float>(3500.f, 2400.f, 0.f), 200.f,
                                   terrain, roadVertices);
  FootprintRect square;
  square.SetFromDiagonal(kmPnt2<float>(500.f, 500.f), kmPnt2<float>(1000.f, 1000.f));
  entPosingRender::BuildFootprintDecal(square, terrain, render.Scratch());
  render.SetFootprintMode(entDECAL_FOOTPRINT);
  render.FootprintVertices(terrain, footprint);
  render.Scratch().clear();
  entPosingRender::AppendPolygonDecal({{1500.f, 400.f}, {3000.f, 400.f}, {3000.f, 1600.f}, {1500.f, 1600.f}}, terrain,
                                      render.Scratch());
  render.SetFootprintMode(entDECAL_SURFACE);
  render.FootprintVertices(terrain, fieldVertices);

  const entPosingDecalLook roadLook = entPosingRender::LayerLook(&roadLayer);
  const entPosingDecalLook fieldLook = entPosingRender::SurfaceLook(Prototypes::Of(fieldData));
  ASSERT_TRUE(roadLook.found && roadLook.first);
  ASSERT_TRUE(fieldLook.found && fieldLook.first && fieldLook.second);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.f, 0);
  device->BeginScene();
  EXPECT_TRUE(render.DrawDecalBatch(device, roadVertices, roadLook));
  EXPECT_TRUE(render.DrawDecalBatch(device, footprint, render.FootprintLook()));
  EXPECT_TRUE(render.DrawDecalBatch(device, fieldVertices, fieldLook));
  std::vector<entPosingRibbonVertex> ribbon;
  entPosingRender::AppendRibbon(ribbon, kmPnt3<float>(500.f, 2800.f, 0.f), kmPnt3<float>(3500.f, 2800.f, 0.f), 35.f,
                                0xFF0000FFu, 0xFF0000FFu, &terrain, 300.f);
  EXPECT_TRUE(render.DrawRibbonsWithEffect(device, ribbon));
  device->EndScene();

  // Only the programs read the effect's textures.
  for (const char* name : {"Tex0", "Tex1"}) {
    IDirect3DBaseTexture9* texture = nullptr;
    render.GetDecalShader()->GetEffect()->GetTexture(name, &texture);
    EXPECT_EQ(texture != nullptr, shaders) << name;
    if (texture) texture->Release();
  }
  // The fixed-function path shows one texture, the first, on stage 0.
  IDirect3DBaseTexture9* bound = nullptr;
  device->GetTexture(1, &bound);
  EXPECT_EQ(bound, nullptr) << "a second texture reached another stage";
  if (bound) bound->Release();

  const auto tint = [](f32 channel) { return static_cast<int>(std::lround(channel * 0.8f * 255.f) * 179 / 255); };
  const int red[3] = {tint(1.f), tint(0.2f), tint(0.2f)};
  const int blue[3] = {0, 0, 255};
  // What each pixel shows: 1 tinted, 2 the ribbon, 0 black, -1 on an edge
  // (either).
  const auto expected = [](f32 x, f32 y) {
    const auto in = [&](f32 x0, f32 x1, f32 y0, f32 y1, f32 margin) {
      if (x > x0 + margin && x < x1 - margin && y > y0 + margin && y < y1 - margin) return 1;
      if (x > x0 - margin && x < x1 + margin && y > y0 - margin && y < y1 + margin) return -1;
      return 0;
    };
    // The road from 300 to 3700 with its caps; its middle half, 100 on
    // either side of its axis, to a texel (50) either way.
    const int road = in(300.f, 3700.f, 2300.f, 2500.f, 60.f) > 0 ? 1 : 0;
    const int square = in(500.f, 1000.f, 500.f, 1000.f, 10.f);
    // The field's left part, to the map's middle, where the filter blends
    // two texels (500 wide each) over a texel's width, and a little more.
    const int field = in(1500.f, 1680.f, 400.f, 1600.f, 10.f);
    const int fieldEdge = x > 1670.f && x < 2330.f && y > 390.f && y < 1610.f ? -1 : 0;
    // Where the filter blends the road's rows; its outer quarters stay black.
    const int roadEdge = x > 240.f && x < 3760.f && y > 2260.f && y < 2540.f ? -1 : 0;
    // The ribbon, 35 either side of its line.
    const int ribbon = in(500.f, 3500.f, 2765.f, 2835.f, 10.f);
    if (ribbon) return ribbon > 0 ? 2 : -1;
    if (road || square || field) return road == 1 || square == 1 || field == 1 ? 1 : -1;
    return fieldEdge || roadEdge ? -1 : 0;
  };
  int tinted = 0;
  for (int py = 0; py < kClientHeight; py += 2) {
    for (int px = 0; px < kClientWidth; px += 2) {
      const f32 x = (static_cast<f32>(px) + 0.5f) * 5.f, y = 3000.f - (static_cast<f32>(py) + 0.5f) * 5.f;
      const int want = expected(x, y);
      if (want < 0) continue;
      const D3DCOLOR got = TestSupport::BackBufferPixel(device, px, py) & 0xFFFFFFu;
      if (want == 0) {
        ASSERT_EQ(got, 0u) << "at " << px << "," << py;
        continue;
      }
      ++tinted;
      const int have[3] = {int(got >> 16 & 255), int(got >> 8 & 255), int(got & 255)};
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(have[k], (want == 2 ? blue : red)[k], 2) << "at " << px << "," << py;
    }
  }
  EXPECT_GT(tinted, 1000);
}

// A batch's buffer grows to the largest count it was given and never
// shrinks; fewer than three points draw nothing.
TEST_F(PosingPreviewPicture, BatchesOnlyGrow) {
  ASSERT_TRUE(Start());
  PosingDecalBatch batch(0);
  std::vector<entPosingDecalVertex> points(12, entPosingDecalVertex{1.f, 2.f, 3.f, 0.5f, 0.5f});
  struct Case {
    u32 count;
    bool drawn;
    u32 capacity;
  };
  for (const Case& c :
       {Case{6, true, 6}, Case{3, true, 6}, Case{12, true, 12}, Case{2, false, 12}, Case{6, true, 12}}) {
    const bool drawn = batch.Upload(
        c.count, [&](void* data) { std::memcpy(data, points.data(), c.count * sizeof(entPosingDecalVertex)); });
    EXPECT_EQ(drawn, c.drawn) << c.count;
    EXPECT_EQ(batch.GetCount(), c.drawn ? c.count : 0u) << c.count;
    EXPECT_EQ(batch.GetCapacity(), c.capacity) << c.count;
  }
  batch.Release();
  EXPECT_EQ(batch.GetCapacity(), 0u);
}

// A ground the mode names but that does not exist: no look, so nothing is
// drawn (and the draw never reads a missing layer).
TEST_F(PosingPreviewPicture, MissingGroundsHaveNoLook) {
  Prototypes prototypes;
  entPrototypeData& field = prototypes.Add("Champ", entCLASS_FIELD, 1.f);
  EXPECT_FALSE(entPosingRender::SurfaceLook(Prototypes::Of(field)).found);
  EXPECT_FALSE(entPosingRender::SurfaceLook(nullptr).found);
  EXPECT_FALSE(entPosingRender::RoadLook(nullptr).found) << "no carpet module";
  EXPECT_FALSE(entPosingRender::LayerLook(nullptr).found);
  secCarpetLayer empty;
  EXPECT_FALSE(entPosingRender::LayerLook(&empty).found) << "a layer without its effect";
}

}  // namespace
