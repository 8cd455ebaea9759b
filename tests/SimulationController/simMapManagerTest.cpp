// The map manager: maps made from the configuration, found by name and ID,
// and the overlay modes with the temporary map.
#include <gtest/gtest.h>

#include <cstring>

#include "Core/krINI.h"
#include "Core/krInstruction.h"
#include "Core/krStreamBin.h"
#include "SimulationController/simMapManagerModule.h"
#include "TestSupport.h"

namespace {

using namespace TestSupport;

// The configuration is destroyed on return, so whatever the manager needs from it must be taken
// during LoadMaps.
void Load(simMapManagerModule& manager, const char* text) {
  krINI ini;
  ini.LoadFromText(krString(text), true);
  manager.LoadMaps(&ini);
}

// The sections differ on purpose: MAP_DEFAULT supplies fallback colours, map_water is in lower
// case, and MAP_FOOD and MAP_ROADS share ID 7.
constexpr const char* kConfig =
    "[MAP_DEFAULT]\nColorMinForMap = 80\nColor = 1, 2, 3\nColorNegativ = 4, 5, 6, 7\n"
    "[MAP_FOOD]\nID = 7\nColor = 255, 0, 0\nSizeCell = 200\n"
    "[map_water]\nID = 8\nRenderByRoad = 1\n"
    "[MAP_ROADS]\nID = 7\nRenderByRoad = 1\nRenderByMap = 0\nColor = 9, 9\n";

TEST(simMapManager, MapsFromTheConfiguration) {
  simMapManagerModule manager(nullptr);
  Load(manager, kConfig);
  // MAP_DEFAULT counts as a map of its own, besides supplying the fallbacks.
  EXPECT_EQ(manager.GetMapCount(), 4u);
  EXPECT_EQ(manager.GetColorMinForMap(), 80);
  // The configuration has no key for roads, so this is the built-in value.
  EXPECT_EQ(manager.GetColorMinForRoad(), 64);
  const simRawSimulationMap* food = manager.FindByName("map_food");
  ASSERT_NE(food, nullptr);
  u8 bytes[4];
  std::memcpy(bytes, &food->m_positiveColour, 4);
  // In memory the order is blue, green, red, alpha, so the red 255, 0, 0 puts its 255 third. A
  // colour of three numbers gets full alpha.
  EXPECT_EQ(std::vector<u8>(bytes, bytes + 4), (std::vector<u8>{0, 0, 255, 255}));
  // MAP_FOOD has no negative colour and takes the one of MAP_DEFAULT. Its fourth number, 7, is the
  // alpha and lands in the top byte.
  EXPECT_EQ(food->m_negativeColour, 0x07040506u);
  EXPECT_EQ(food->m_cellSizeX, 200.f);
  // A section without keys: the defaults.
  const simRawSimulationMap* defaults = manager.FindByName("MAP_DEFAULT");
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->m_id, -1);
  EXPECT_EQ(defaults->m_cellSizeX, 400.f);
  EXPECT_TRUE(defaults->m_bRenderByMap);
  EXPECT_TRUE(defaults->m_bRenderByCarpet);
  EXPECT_FALSE(defaults->m_bRenderByRoad);
  EXPECT_EQ(defaults->m_positiveColour, 0xFF010203u);
  // A short colour list is not used; road-only maps get no copy grid.
  const simRawSimulationMap* roads = manager.FindByName("MAP_ROADS");
  ASSERT_NE(roads, nullptr);
  // "9, 9" lacks a third number, so the colour of MAP_DEFAULT stays whole instead of being partly
  // replaced.
  EXPECT_EQ(roads->m_positiveColour, 0xFF010203u);
  // The first map in name order with the ID.
  EXPECT_EQ(manager.FindByID(7), food);
  EXPECT_EQ(manager.FindByID(3), nullptr);
  EXPECT_EQ(manager.FindByName("MAP_NONE"), nullptr);
}

// The console instructions select a map by ID or show one by name.
TEST(simMapManager, InstructionsSelectAndShowMaps) {
  krInstruction decoder;
  simMapManagerModule manager(nullptr);
  Load(manager, kConfig);
  // The registration is static and is given neither the decoder nor the manager, so both are built
  // before it.
  simMapManagerModule::RegisterDebugInput();
  decoder.Execute("NumMapSim 8");
  EXPECT_EQ(manager.GetDisplayedMap(), manager.FindByName("map_water"));
  decoder.Execute("NumMapSim 3");  // no map of that ID
  // An unknown ID clears the selection; it does not leave map_water displayed.
  EXPECT_EQ(manager.GetDisplayedMap(), nullptr);
  decoder.Execute("MapSim MAP_FOOD");
  EXPECT_EQ(manager.GetDisplayedMap(), manager.FindByName("MAP_FOOD"));
  // Without a name the instruction clears the display.
  decoder.Execute("MapSim");
  EXPECT_EQ(manager.GetDisplayedMap(), nullptr);
}

TEST(simMapManager, OverlayModesAndTheTemporaryMap) {
  simMapManagerModule manager(nullptr);
  Load(manager, kConfig);
  std::vector<i32> recomputed;
  manager.m_recomputeMap = [&](i32 id) { recomputed.push_back(id); };
  EXPECT_FALSE(manager.IsOverlayMode(0));
  manager.ShowMap("MAP_WATER");
  // Showing a map asks for its values once, by ID, and the map is no longer dirty afterwards.
  EXPECT_EQ(recomputed, (std::vector<i32>{8}));
  EXPECT_TRUE(manager.IsOverlayMode(0));
  EXPECT_EQ(manager.GetDisplayedMap(), manager.FindByName("MAP_WATER"));
  EXPECT_FALSE(manager.GetDisplayedMap()->m_bDirty);

  kgImageClass grid;
  grid.Create({4, 4}, kgCT_A8R8G8B8);
  // The new mode replaces mode 0 but does not forget MAP_WATER, which is displayed again once the
  // temporary map ends.
  manager.SetOverlayMode(simOVERLAY_PATHFINDING, &grid);
  EXPECT_TRUE(manager.IsOverlayMode(simOVERLAY_PATHFINDING));
  EXPECT_FALSE(manager.IsOverlayMode(0));
  // A temporary map answers for mode 0 whatever the mode.
  manager.ShowTemporaryMap("MAP_FOOD");
  EXPECT_TRUE(manager.IsOverlayMode(0));
  EXPECT_FALSE(manager.IsOverlayMode(simOVERLAY_PATHFINDING));
  EXPECT_EQ(manager.GetDisplayedMap(), manager.FindByName("MAP_FOOD"));
  // Brings back both the mode and the map that the temporary one had covered.
  manager.EndTemporaryMap();
  EXPECT_TRUE(manager.IsOverlayMode(simOVERLAY_PATHFINDING));
  EXPECT_EQ(manager.GetDisplayedMap(), manager.FindByName("MAP_WATER"));

  // With nothing else shown, the end of a temporary map hides the overlay.
  manager.HideMap();
  // HideMap came first, so this temporary map has nothing to return to.
  manager.ShowTemporaryMap("MAP_FOOD");
  manager.EndTemporaryMap();
  EXPECT_FALSE(manager.IsOverlayShown());
  EXPECT_FALSE(manager.IsOverlayMode(0));
  EXPECT_EQ(manager.GetDisplayedMap(), nullptr);
  // Unknown names show nothing and forget the displayed map.
  manager.ShowMap("MAP_FAITH");
  EXPECT_EQ(manager.GetDisplayedMap(), nullptr);
  // Another mode without an image hides the overlay.
  manager.SetOverlayMode(simOVERLAY_TERRITORIES, nullptr);
  EXPECT_FALSE(manager.IsOverlayShown());
}

TEST(simMapManager, TheEntryZeroesTheMapsAndKeepsTheDisplayedOne) {
  simMapManagerModule manager(nullptr);
  Load(manager, kConfig);
  simRawSimulationMap* water = manager.FindByName("MAP_WATER");
  water->ResizeTo(4000.f, 4000.f);
  // The cells must differ from zero before the load, or the zeroes checked below would prove
  // nothing. The resize comes first to give the map cells to fill.
  water->Fill(0.5f);
  manager.SelectByID(8);
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(manager.m_bSerializeSituation(&out));
  // The whole entry is one 32-bit word; no cell values are saved.
  ASSERT_EQ(out.GetSize(), 4u);
  std::string bytes(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  EXPECT_EQ(Get32(bytes, 0), 0u);
  Set32(bytes, 0, 5);  // the value is ignored
  krStreamBin in;
  in.SetData(bytes.data(), 4);
  in.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(manager.m_bSerializeSituation(&in));
  for (size_t i = 0; i < water->GetGrid().Count(); ++i) ASSERT_EQ(water->GetGrid().Data()[i], 0);
  // Loading clears the values in place: the same map object is still there and still displayed.
  EXPECT_EQ(manager.GetDisplayedMap(), water);
}

TEST(simMapManager, BrokenConfigurations) {
  simMapManagerModule manager(nullptr);
  // Built before the load so that it catches the warnings the load gives.
  LogCapture log({krLOG_WARNING_FILE});
  Load(manager,
       "[MAP_DEFAULT]\nColorMinForMap = 9999\n[MAP_A]\nSizeCell = 0\nID = many\n[MAP_B]\nSizeCell = -5\n"
       "[MAP_C]\nSizeCell = 1e-30\nColor = a, b, c\n");
  // A bad value does not cost a section its map.
  EXPECT_EQ(manager.GetMapCount(), 4u);
  // 9999 is brought down to the upper limit, 223.
  EXPECT_EQ(manager.GetColorMinForMap(), 223);
  for (const char* name : {"MAP_A", "MAP_B"}) {
    const simRawSimulationMap* map = manager.FindByName(name);
    ASSERT_NE(map, nullptr);
    // Cell sizes of 0 and -5 both become 1, which keeps the division of a map's extent by its cell
    // size meaningful.
    EXPECT_EQ(map->m_cellSizeX, 1.f);
  }
  simRawSimulationMap* tiny = manager.FindByName("MAP_C");
  tiny->ResizeTo(1e6f, 1e6f);
  // 1e-30 is positive, but 1e6 divided by it is 1e36 cells, more than an integer holds, so the map
  // stays without cells.
  EXPECT_EQ(tiny->GetWidth(), 0);
  // Drawing on the empty grid with huge values has no result to check; it only has to return, as
  // does showing the map next.
  tiny->AddDisc(kmPnt3<f32>(0, 0, 0), 1.f, 1e30f, 1e30f);
  manager.ShowMap("MAP_C");
  EXPECT_GE(log.Count(), 3u);
  // A null configuration empties the manager and does not keep the earlier maps.
  manager.LoadMaps(nullptr);
  EXPECT_EQ(manager.GetMapCount(), 0u);
}

}  // namespace
