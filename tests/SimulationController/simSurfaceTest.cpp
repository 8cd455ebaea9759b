// Surface layers and the surface module: the layer's INI and cache, the
// situation entry, the point and polygon queries and the mouse tool that
// draws a field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "SimulationController/simSurfaceLayer.h"
#include "SimulationController/simSurfaceModule.h"
#include "TestSupport.h"

namespace {

// Builds surface layers from INI text held in memory, passes them through binary streams and back,
// and draws fields on them with simulated clicks. Plain tests use a layer or the static layer list
// directly; the fixture fills that list with two layers and registers a creation service, so a
// closed polygon goes from click to service to fake area to layer. Tests that serialize first
// point the global link table at a local one in save mode, and clear the pointer at the end. The
// layer list outlives a test, so whoever fills it must empty it.
constexpr i32 kEditorChannel = static_cast<i32>(0x10000004u);

// Returns a closed contour: the first corner is repeated as a fifth point, the same form a drawn
// field's outline has.
kmPolygonContour Rect(f32 x0, f32 y0, f32 x1, f32 y1) {
  kmPolygonContour c;
  for (kmPnt2<float> p : {kmPnt2<float>(x0, y0), kmPnt2<float>(x1, y0), kmPnt2<float>(x1, y1), kmPnt2<float>(x0, y1),
                          kmPnt2<float>(x0, y0)})
    c.push_back(p);
  return c;
}

// A field as a plain outline.
class FakeArea final : public simSurfaceArea {
 public:
  explicit FakeArea(const kmPolygonContour& outline) : m_outline(outline) {}
  const kmPolygonContour& GetSurfaceOutline() const override { return m_outline; }
  // Writes min x, min y, max x, max y in that order. The box starts from the first point, so the
  // outline must not be empty.
  void GetSurfaceBounds(f32 out[4]) const override {
    out[0] = out[2] = m_outline[0].x;
    out[1] = out[3] = m_outline[0].y;
    for (const auto& p : m_outline) {
      out[0] = std::min(out[0], p.x), out[1] = std::min(out[1], p.y);
      out[2] = std::max(out[2], p.x), out[3] = std::max(out[3], p.y);
    }
  }
  // Counts the calls, so a test can tell one drop from none or from two.
  void OnDroppedFromSurface() override { ++m_dropped; }
  const void* GetSurfaceKeyObject() const override { return this; }
  kmPolygonContour m_outline;
  int m_dropped = 0;
};

// Keys missing from the text keep the layer's defaults, so a test names just the settings it cares
// about.
std::unique_ptr<simSurfaceLayer> LayerFrom(const char* text) {
  krINI ini;
  ini.LoadFromText(krString(text), false);
  auto layer = std::make_unique<simSurfaceLayer>();
  layer->ReadIni(ini);
  return layer;
}

// The size is passed explicitly because the record holds zero bytes, which would end a C string
// early.
std::string Bytes(krStreamBin& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize()); }

void Fill(krStreamBin& s, const std::string& bytes) {
  s.SetData(reinterpret_cast<const u8*>(bytes.data()), static_cast<u32>(bytes.size()));
  s.SetSerializeMode(krSERIALIZE_LOAD);
}

TEST(SurfaceLayerIni, KeysListsAndDefaults) {
  // Empty text leaves each setting at its default; the values below are the baseline that later
  // tests move away from.
  auto plain = LayerFrom("");
  EXPECT_EQ(plain->GetTileWidth(), 3000u);
  EXPECT_EQ(plain->GetDivHeight(), 4u);
  EXPECT_TRUE(plain->IsRandom());
  EXPECT_FLOAT_EQ(plain->GetBorderLimit(), 400.f);
  EXPECT_STREQ(plain->GetOutlineElement().GetText(), "WallStone");
  // The carpet type is not the INI number itself: 1, 2 and 3 become 12, 1 and 2, while a missing
  // key, 0 and the out-of-range 4 all give 0.
  struct Case {
    const char* type;
    u32 carpet;
  } types[] = {{"", 0},
               {"SpecificType=0\n", 0},
               {"SpecificType=4\n", 0},
               {"SpecificType=1\n", 12},
               {"SpecificType=2\n", 1},
               {"SpecificType=3\n", 2}};
  for (const Case& c : types)
    EXPECT_EQ(LayerFrom((std::string("[SIM]\n") + c.type).c_str())->GetCarpetType(), c.carpet) << c.type;

  // Both lists stop at their first unusable entry. "****" ends the objects, so "rye" is never
  // reached and two remain; Set_2 has two names instead of three, so Set_3 is not read although it
  // is well formed.
  auto lists = LayerFrom(
      "[OBJECT]\nObject_1=wheat\nObject_2=barley\nObject_3=****\nObject_4=rye\n"
      "[TREE_SET]\nSet_1=oak Oak2 oak3\nSet_2=pine pine2\nSet_3=a b c\n"
      "[DIMENSION]\nDiv_Width=3\nDiv_Height=2\n[FILLINGDATA]\nDATA_1=1 2 3 4\nDATA_2=7\n");
  ASSERT_EQ(lists->GetObjects().size(), 2u);
  EXPECT_STREQ(lists->GetObjects()[1].GetText(), "barley");
  EXPECT_EQ(lists->GetTreeSetCount(), 1u);
  // Rows take their first Div_Width values; a short row leaves the rest
  // empty.
  const u8 expected[2][3] = {{1, 2, 3}, {7, 0, 0}};
  for (u32 j = 0; j < 2; ++j)
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(lists->GetFilling(i, j), expected[j][i]) << i << "," << j;
  // Columns run from 0 to 2 here, so column 3 lies outside the grid and reads as 0.
  EXPECT_EQ(lists->GetFilling(3, 0), 0);
  // Four names are refused just as two are: a set needs exactly three.
  auto longSet = LayerFrom("[TREE_SET]\nSet_1=a b c\nSet_2=d e f g\n");
  EXPECT_EQ(longSet->GetTreeSetCount(), 1u);
}

TEST(SurfaceLayerIni, TreeVariantsByForestSet) {
  // Any member of a set finds it, whatever the case, and the index then picks the variant: "OAKB"
  // with 0 gives "oak". An unknown name such as "beech" comes back unchanged, and index 5, past
  // the three variants, still yields "oak".
  auto layer = LayerFrom("[TREE_SET]\nSet_1=oak oakB oakC\nSet_2=pine pineB pineC\n");
  struct Case {
    const char* name;
    i32 set;
    const char* variant;
  } cases[] = {{"pine", 2, "pineC"}, {"OAKB", 0, "oak"}, {"beech", 1, "beech"}, {"oak", 5, "oak"}};
  for (const Case& c : cases)
    EXPECT_STREQ(layer->GetTreeVariant(c.name, c.set).GetText(), c.variant) << c.name << " " << c.set;
}

TEST(SurfaceLayerCache, RoundTripsAndRefusesForgedSizes) {
  // The checked settings differ from the defaults, for example width 1200 against 3000 and Random
  // off against on, so a field the cache forgot would show up after loading.
  auto layer = LayerFrom(
      "[DIMENSION]\nWidth=1200\nDiv_Width=2\nDiv_Height=3\n[SPECIAL]\nRandom=0\nBorderLimit=150\n"
      "[OBJECT]\nObject_1=wheat\nObject_2=oats\n[TREE_SET]\nSet_1=a b c\n[FILLINGDATA]\nDATA_2=0 9\n"
      "[OUTLINE]\nElement=Hedge\n[SIM]\nSpecificType=2\n");
  cLinkTable links;
  links.Reset();
  g_pLinkTable = &links;
  links.BeginSave();
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(layer->SerializeCache(&out));
  const std::string bytes = Bytes(out);
  simSurfaceLayer back;
  krStreamBin in;
  Fill(in, bytes);
  ASSERT_TRUE(back.SerializeCache(&in));
  // Loading must consume exactly what saving wrote; a leftover or an overrun would mean the two
  // directions disagree on the layout.
  EXPECT_EQ(in.Tell(), in.GetSize());
  EXPECT_EQ(back.GetTileWidth(), 1200u);
  EXPECT_EQ(back.GetDivHeight(), 3u);
  EXPECT_EQ(back.GetFilling(1, 1), 9);
  EXPECT_FALSE(back.IsRandom());
  EXPECT_FLOAT_EQ(back.GetBorderLimit(), 150.f);
  EXPECT_STREQ(back.GetObjects()[1].GetText(), "oats");
  EXPECT_STREQ(back.GetOutlineElement().GetText(), "Hedge");
  // SpecificType=2 was already turned into carpet type 1 when the INI was read, and that result
  // survives the cache.
  EXPECT_EQ(back.GetCarpetType(), 1u);
  EXPECT_STREQ(back.GetTreeVariant("A", 2).GetText(), "c");

  TestSupport::LogCapture log({krLOG_FAILED});
  // A grid far larger than the record.
  std::string big = bytes;
  // 16,777,215 written over the four bytes at offset 4 makes the grid larger than the stream could
  // fill. The expected log text proves that the size check refused it, not some later read.
  const u32 huge = 0x00FFFFFFu;
  std::memcpy(&big[4], &huge, 4);
  simSurfaceLayer refused;
  krStreamBin bad;
  Fill(bad, big);
  EXPECT_FALSE(refused.SerializeCache(&bad));
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "filling grid"));
  // Every cut short of the whole record fails.
  for (size_t n = 0; n < bytes.size(); n += 3) {
    // A new layer and stream for each length keep one failed load from affecting the next. Lengths
    // go 0, 3, 6 and so on, always below the full size.
    simSurfaceLayer cut;
    krStreamBin part;
    Fill(part, bytes.substr(0, n));
    EXPECT_FALSE(cut.SerializeCache(&part)) << n;
  }
  g_pLinkTable = nullptr;
}

// Owns the fake areas through m_areas, while the layers hold plain pointers to them; m_layer is
// the first of the two layers.
class SurfaceModuleTest : public ::testing::Test {
 protected:
  SurfaceModuleTest() : m_module(nullptr) {
    simSurfaceModule::AddLayer(LayerFrom(""));
    simSurfaceModule::AddLayer(LayerFrom(""));
    m_layer = simSurfaceModule::GetLayers()[0].get();
    m_layer->SetPrototype(Prototype(1));
    simSurfaceModule::GetLayers()[1]->SetPrototype(Prototype(2));
    // Stands in for the real field creation: keeps the area alive, adds it to the layer and
    // returns it. The lambda captures the fixture, so the service must be emptied before the
    // fixture goes away.
    simSurfaceServices::Get().createArea.Set(
        &TestSupport::kServiceOwner,
        [this](simSurfaceLayer& layer, const kmPolygonContour& polygon, const proPrototype*, bool) {
          m_areas.push_back(std::make_unique<FakeArea>(polygon));
          layer.AddArea(m_areas.back().get());
          return m_areas.back().get();
        });
  }
  // Runs before the members are destroyed, so the areas still exist while the layers that point to
  // them are deleted.
  ~SurfaceModuleTest() override {
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    simSurfaceModule::DeleteLayers();
  }
  // Makes a distinct non-null address, 16 for 1 and 144 for 9, with no object behind it. It serves
  // for comparison and must not be dereferenced.
  static const proPrototype* Prototype(std::uintptr_t n) { return reinterpret_cast<const proPrototype*>(n * 16); }
  void Click(f32 x, f32 y) { m_module.DownLeftAt(kmPnt3<float>(x, y, 0.f)); }

  simSurfaceModule m_module;
  simSurfaceLayer* m_layer = nullptr;
  std::vector<std::unique_ptr<FakeArea>> m_areas;
};

TEST_F(SurfaceModuleTest, TheClosingSquareIsTestedAxisByAxis) {
  m_module.SetCurrentPrototype(Prototype(1));
  Click(0.f, 0.f);
  EXPECT_TRUE(m_module.IsDrawing());
  // One click gives two points: the fixed vertex and the loose end that follows the mouse.
  EXPECT_EQ(m_module.GetDrawnPoints().size(), 2u);
  // 499 across but 600 along: a new vertex.
  Click(499.f, 600.f);
  EXPECT_EQ(m_module.GetDrawnPoints().size(), 3u);
  Click(5000.f, 600.f);
  Click(5000.f, 5000.f);
  // The move near the first point snaps the rubber band onto it.
  m_module.MoveAt(kmPnt3<float>(300.f, -200.f, 0.f));
  EXPECT_EQ(m_module.GetDrawnPoints().back().x, 0.f);
  // Closes the field: 300 and 200 off the first point are both within the limit. The outline then
  // has four vertices plus the repeated first one.
  Click(300.f, -200.f);
  EXPECT_FALSE(m_module.IsDrawing());
  ASSERT_EQ(m_layer->GetAreas().size(), 1u);
  EXPECT_EQ(m_areas[0]->m_outline.size(), 5u);
  // The last edge runs along y = x and the lower one at y = 600, so (2500, 2000) lies between
  // them, inside the field.
  EXPECT_TRUE(m_module.IsInsideAnyArea(kmPnt2<float>(2500.f, 2000.f)));
  EXPECT_EQ(m_module.FindAreaAt(kmPnt2<float>(2500.f, 2000.f)), m_areas[0].get());
  // A click inside an area is ignored; a polygon overlapping one is dropped.
  Click(2500.f, 2000.f);
  EXPECT_FALSE(m_module.IsDrawing());
  // All four corners fall outside the first field, so each click is accepted, yet the rectangle
  // covers part of it. The overlap can therefore be found only once the polygon closes.
  Click(-3000.f, 1000.f);
  Click(-3000.f, 6000.f);
  Click(6000.f, 6000.f);
  Click(6000.f, 1000.f);
  EXPECT_EQ(m_module.GetDrawnPoints().size(), 5u);
  Click(-2900.f, 1100.f);
  EXPECT_FALSE(m_module.IsDrawing());
  EXPECT_EQ(m_layer->GetAreas().size(), 1u);
  // Even a second click closes when it is near: no minimum of vertices.
  Click(20000.f, 0.f);
  Click(20100.f, 100.f);
  EXPECT_EQ(m_layer->GetAreas().size(), 2u);
}

TEST_F(SurfaceModuleTest, RightClickCancelsAndAPrototypeWithoutLayerMakesNothing) {
  Click(0.f, 0.f);
  Click(4000.f, 0.f);
  m_module.DownRight();
  EXPECT_FALSE(m_module.IsDrawing());
  EXPECT_TRUE(m_module.GetDrawnPoints().empty());
  // A right click with nothing being drawn must do no harm.
  m_module.DownRight();
  // No prototype chosen yet: the first layer's draws.
  Click(0.f, 0.f);
  Click(4000.f, 0.f);
  Click(4000.f, 4000.f);
  Click(0.f, 10.f);
  EXPECT_FALSE(m_module.IsDrawing());
  EXPECT_EQ(m_layer->GetAreas().size(), 1u);
  // A prototype with no layer: the closed polygon is dropped with a line.
  TestSupport::LogCapture log({krLOG_FAILED});
  // Neither layer has prototype 9. Two clicks 10 apart are enough to close a polygon and reach the
  // layer lookup.
  m_module.SetCurrentPrototype(Prototype(9));
  Click(10000.f, 0.f);
  Click(10010.f, 10.f);
  EXPECT_FALSE(m_module.IsDrawing());
  EXPECT_EQ(m_layer->GetAreas().size(), 1u);
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "no field prototype that has a layer"));
}

TEST_F(SurfaceModuleTest, QueriesIncludeEdgesAndRemovalDropsOnlyHeldAreas) {
  FakeArea a(Rect(0, 0, 1000, 1000)), stranger(Rect(0, 0, 10, 10));
  m_layer->AddArea(&a);
  // Adding the same area twice keeps one entry, so the single removal below empties the layer.
  m_layer->AddArea(&a);
  EXPECT_EQ(m_layer->GetAreas().size(), 1u);
  EXPECT_EQ(m_layer->FindAreaAt(kmPnt2<float>(1001.f, 500.f)), nullptr);
  EXPECT_EQ(m_layer->FindAreaAt(kmPnt2<float>(500.f, 500.f)), &a);
  EXPECT_TRUE(m_module.OverlapsAnyArea(Rect(900, 900, 2000, 2000)));
  EXPECT_FALSE(m_module.OverlapsAnyArea(Rect(1100, 0, 2000, 2000)));
  // An area the layer does not hold is refused and gets no drop callback.
  EXPECT_FALSE(m_layer->RemoveArea(&stranger));
  EXPECT_EQ(stranger.m_dropped, 0);
  EXPECT_TRUE(m_layer->RemoveArea(&a));
  EXPECT_EQ(a.m_dropped, 1);
  EXPECT_TRUE(m_layer->GetAreas().empty());
}

TEST_F(SurfaceModuleTest, TheEntryNeedsTheSameLayersAndAVersionZero) {
  FakeArea a(Rect(0, 0, 1000, 1000));
  m_layer->AddArea(&a);
  cLinkTable links;
  links.Reset();
  g_pLinkTable = &links;
  links.BeginSave();
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(m_module.m_bSerializeSituation(&out));
  // Version, then two layers: version, count, keys.
  EXPECT_EQ(out.GetSize(), 4u + (4 + 4 + 4) + (4 + 4));
  const std::string bytes = Bytes(out);
  krStreamBin in;
  Fill(in, bytes);
  EXPECT_TRUE(m_module.m_bSerializeSituation(&in));
  // The link empties the sets; the fields come back afterwards.
  EXPECT_TRUE(m_module.m_bLinkSituation());
  EXPECT_TRUE(m_layer->GetAreas().empty());

  TestSupport::LogCapture log({kEditorChannel});
  std::string wrong = bytes;
  // The version comes first, low byte first, so this turns 0 into 1.
  wrong[0] = 1;
  krStreamBin badVersion;
  Fill(badVersion, wrong);
  EXPECT_FALSE(m_module.m_bSerializeSituation(&badVersion));
  // A save of three layers read with two: refused.
  std::string more = bytes + std::string(8, '\0');
  krStreamBin extra;
  Fill(extra, more);
  EXPECT_FALSE(m_module.m_bSerializeSituation(&extra));
  // Leaves m_layer pointing at a deleted layer; the rest of the test must go through the module.
  simSurfaceModule::DeleteLayers();
  simSurfaceModule::AddLayer(LayerFrom(""));
  simSurfaceModule::AddLayer(LayerFrom(""));
  simSurfaceModule::AddLayer(LayerFrom(""));
  krStreamBin fewer;
  Fill(fewer, bytes);
  EXPECT_FALSE(m_module.m_bSerializeSituation(&fewer));
  // One line for each refusal: wrong version, a layer too many in the stream, a layer too few.
  EXPECT_EQ(log.On(kEditorChannel).size(), 3u);
  g_pLinkTable = nullptr;
}

TEST(SurfaceLayers, CacheBlockIsKeptOnlyWhenAccepted) {
  simSurfaceModule::AddLayer(LayerFrom("[DIMENSION]\nWidth=777\n"));
  cLinkTable links;
  links.Reset();
  g_pLinkTable = &links;
  links.BeginSave();
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(simSurfaceModule::SerializeLayers(&out));
  simSurfaceModule::DeleteLayers();
  krStreamBin in;
  in.SetData(out.GetData(), out.GetSize());
  in.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(simSurfaceModule::SerializeLayers(&in));
  // Loading only parks the layers; the list stays empty until LinkLayers either drops them (false)
  // or installs them (true).
  EXPECT_TRUE(simSurfaceModule::GetLayers().empty());
  simSurfaceModule::LinkLayers(false);
  EXPECT_TRUE(simSurfaceModule::GetLayers().empty());
  // The refused block is gone, so the bytes must be loaded again before they can be accepted.
  krStreamBin again;
  again.SetData(out.GetData(), out.GetSize());
  again.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(simSurfaceModule::SerializeLayers(&again));
  simSurfaceModule::LinkLayers(true);
  ASSERT_EQ(simSurfaceModule::GetLayers().size(), 1u);
  EXPECT_EQ(simSurfaceModule::GetLayers()[0]->GetTileWidth(), 777u);
  // A count beyond what the block can hold is refused before anything is
  // made.
  std::string forged = Bytes(out);
  // Claims 65,535 layers in a block that holds one.
  const u32 huge = 0xFFFFu;
  std::memcpy(&forged[4], &huge, 4);
  TestSupport::LogCapture log({krLOG_FAILED});
  krStreamBin bad;
  Fill(bad, forged);
  EXPECT_FALSE(simSurfaceModule::SerializeLayers(&bad));
  // There is no fixture here to empty the static list for the next test.
  simSurfaceModule::DeleteLayers();
  g_pLinkTable = nullptr;
}

}  // namespace
