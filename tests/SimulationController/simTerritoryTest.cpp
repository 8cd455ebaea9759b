// The territories: the mesh records and their walks, the default mesh,
// border lines and segment removal with the cells rebuilt, the situation
// entry and the puzzle files (round trips and forged input), the post-link
// upgrades, the territory map, placement and claims, the border ribbons
// and the extension of brigand lands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryBorder.h"
#include "SimulationController/simTerritoryModule.h"
#include "SimulationController/simTerritoryServices.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"

namespace {

using namespace TestSupport;
using P = kmPnt3<f32>;

// A 9 x 9 map of 100-unit cells: the mesh spans 0..800 on both axes.
class TerritoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oldTable = g_pLinkTable;
    g_pLinkTable = &m_table;
    m_table.Reset();
    m_oldVersion = wdSituationVersion;
    wdSituationVersion = wdCURRENT_SITUATION_VERSION;
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    m.SetMapFrame(9, 9, 100.f);
    m.m_vReset();
  }
  void TearDown() override {
    g_pLinkTable = m_oldTable;
    wdSituationVersion = m_oldVersion;
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
  }

  std::string SaveEntry(simTerritoryModule& module) {
    return SaveKeyed([&](krStreamIO* s) { return module.m_bSerializeSituation(s); });
  }
  bool LoadEntry(simTerritoryModule& module, const std::string& bytes) {
    m_table.Reset();
    return TestSupport::LoadRecord([&](krStreamIO* s) { return module.m_bSerializeSituation(s); }, bytes) &&
           module.m_bLinkSituation() && module.m_bPostLinkSituation();
  }
  std::string SavePuzzle() {
    return SaveKeyed([&](krStreamIO* s) { return m.WritePuzzle(s); });
  }
  bool LoadPuzzle(const std::string& bytes) {
    m_table.Reset();
    const bool ok = TestSupport::LoadRecord([&](krStreamIO* s) { return m.ReadPuzzle(s); }, bytes);
    m_table.Clear();
    return ok;
  }
  // The bytes a routine writes with the table handing out keys.
  template <class Write>
  std::string SaveKeyed(Write write) {
    m_table.BeginSave();
    std::string bytes = TestSupport::SaveRecord(write);
    m_table.EndSave();
    EXPECT_FALSE(bytes.empty());
    return bytes;
  }
  // Every segment is in both its points' lists, no side is empty, and the
  // cells list exactly the segments that hold them.
  void ExpectWhole() {
    for (const simTerritorySegment* s : m.Segments()) {
      EXPECT_GE(s->points[0]->IndexOf(s), 0);
      EXPECT_GE(s->points[1]->IndexOf(s), 0);
      EXPECT_NE(s->cells[0], nullptr);
      EXPECT_NE(s->cells[1], nullptr);
    }
    for (const simTerritoryCell* c : m.Cells())
      for (const simTerritorySegment* s : c->segments) EXPECT_TRUE(s->Touches(c));
  }

  cLinkTable m_table;
  cLinkTable* m_oldTable = nullptr;
  u32 m_oldVersion = 0;
  simTerritoryModule m{nullptr};
};

TEST(simTerritoryRecords, NewTerritoryAndPointOrder) {
  simTerritory t;
  EXPECT_STREQ(t.name.GetText(), "NEW_TERRITORY");
  EXPECT_EQ(t.type, simTERRITORY_BRIGAND);
  EXPECT_EQ(t.colour, 0xFFFF0000u);
  EXPECT_EQ(t.alpha, 180);
  EXPECT_TRUE(t.enabled && t.extensionAllowed);
  EXPECT_EQ(t.invasionTime, 30.f);
  EXPECT_EQ(t.shownCampCount, 1000u);

  // Segments at 3.0, 0.5, 3.0 and straight down: 0.5, 3.0, 3.0, 3 pi / 2.
  simTerritoryPoint centre, ends[4];
  simTerritorySegment segs[4];
  const f32 angles[4] = {3.f, 0.5f, 3.f, -1.5707964f};
  for (int i = 0; i < 4; ++i) {
    ends[i].x = std::cos(angles[i]) * 10.f;
    ends[i].y = std::sin(angles[i]) * 10.f;
    segs[i].SetPoint(0, &centre);
    segs[i].SetPoint(1, &ends[i]);
    centre.AddSegment(&segs[i]);
  }
  centre.AddSegment(&segs[1]);  // at most once
  ASSERT_EQ(centre.segments.size(), 4u);
  EXPECT_EQ(centre.segments[0], &segs[1]);
  EXPECT_EQ(centre.segments[1], &segs[0]);
  EXPECT_EQ(centre.segments[2], &segs[2]);
  EXPECT_EQ(centre.segments[3], &segs[3]);
  EXPECT_NEAR(centre.angles[3], 3.f * 3.1415927f / 2.f, 1e-5f);
  EXPECT_EQ(centre.NextSegment(0, &segs[1]), &segs[3]);
  EXPECT_EQ(centre.NextSegment(1, &segs[3]), &segs[1]);
  simTerritorySegment stranger;
  EXPECT_EQ(centre.NextSegment(0, &stranger), nullptr);
}

TEST_F(TerritoryTest, ResetGivesOneCellAndThePlayer) {
  ASSERT_EQ(m.Cells().size(), 1u);
  EXPECT_STREQ(m.Cells()[0]->name.GetText(), "CELL_0");
  EXPECT_EQ(m.Points().size(), 4u);
  EXPECT_EQ(m.Segments().size(), 4u);
  EXPECT_FLOAT_EQ(m.Cells()[0]->area, 800.f * 800.f * 0.0001f);
  ASSERT_EQ(m.Territories().size(), 1u);
  const simTerritory* p = m.GetPlayerTerritory();
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->name.GetText(), "*PLAYER*");
  EXPECT_EQ(p->colour, 0xFF00FF00u);
  EXPECT_EQ(p->invasionTime, -1.f);
  m.EnsurePlayerTerritory();
  EXPECT_EQ(m.Territories().size(), 1u);
  for (const simTerritorySegment* s : m.Segments()) EXPECT_EQ(s->cells[1], simTERRITORY_OUTSIDE);
  EXPECT_EQ(m.GetCellAt(400.f, 400.f), m.Cells()[0]);
  EXPECT_EQ(m.GetCellAt(900.f, 400.f), nullptr);
  EXPECT_EQ(m.FindCellByName("cell_0"), m.Cells()[0]);
  EXPECT_EQ(m.FindTerritoryByName("*player*"), p);
}

TEST_F(TerritoryTest, BorderLinesSplitAndRemovalMerges) {
  // From the left edge to the right edge: two cells, two new edge points.
  m.AddBorderLine(P(0, 300, 0), P(800, 300, 0));
  ExpectWhole();
  ASSERT_EQ(m.Cells().size(), 2u);
  EXPECT_EQ(m.Points().size(), 6u);
  EXPECT_EQ(m.Segments().size(), 7u);
  EXPECT_EQ(m.FindCellByName("CELL_0"), nullptr);
  simTerritoryCell* below = m.GetCellAt(400, 100);
  simTerritoryCell* above = m.GetCellAt(400, 500);
  ASSERT_TRUE(below && above);
  EXPECT_NE(below, above);
  EXPECT_FLOAT_EQ(below->area + above->area, 64.f);
  EXPECT_TRUE(below->IsNeighbour(above));

  // A second line ending within 4 units of an existing point ends there.
  const std::size_t points = m.Points().size();
  m.AddBorderLine(P(400, 0, 0), P(402, 301, 0));
  ExpectWhole();
  EXPECT_EQ(m.Points().size(), points + 2);  // a point on the bottom edge and one on the first line
  EXPECT_EQ(m.Cells().size(), 3u);
  // New cells are numbered in the order of the mesh, never of the heap:
  // the same lines give the same names in every run.
  const std::vector<std::string> names{m.GetCellAt(200, 100)->name.GetText(), m.GetCellAt(600, 100)->name.GetText(),
                                       m.GetCellAt(400, 500)->name.GetText()};
  EXPECT_EQ(names, (std::vector<std::string>{"CELL_5", "CELL_3", "CELL_4"}));

  // Removing the map edge does nothing; removing an inner segment merges.
  simTerritorySegment* edge = nullptr;
  P at;
  m.NearestSegment(P(0, 700, 0), at, edge);
  ASSERT_NE(edge, nullptr);
  m.RemoveSegment(edge);
  EXPECT_EQ(m.Cells().size(), 3u);
  simTerritorySegment* inner = nullptr;
  EXPECT_NEAR(m.NearestSegment(P(401, 150, 0), at, inner), 0.f, 2.f);
  ASSERT_NE(inner, nullptr);
  m.RemoveSegment(inner);
  ExpectWhole();
  EXPECT_EQ(m.Cells().size(), 2u);
  EXPECT_EQ(m.GetCellAt(100, 100), m.GetCellAt(700, 100));
}

TEST_F(TerritoryTest, LinesInsideACellAndEndingInside) {
  // Inside one cell, touching nothing: a cell of that segment alone first.
  m.AddBorderLine(P(200, 200, 0), P(300, 200, 0));
  ASSERT_EQ(m.Cells().size(), 2u);
  const simTerritoryCell* lone = m.Cells()[0];
  ASSERT_EQ(lone->segments.size(), 2u);
  EXPECT_EQ(lone->segments[0], lone->segments[1]);
  EXPECT_EQ(lone->area, 0.f);
  EXPECT_EQ(lone->polygon.size(), 3u);
  // From the edge into the cell: the dangling segment is held twice.
  simTerritoryModule other(nullptr);
  other.SetMapFrame(9, 9, 100.f);
  other.m_vReset();
  other.AddBorderLine(P(400, -50, 0), P(400, 400, 0));
  ASSERT_EQ(other.Cells().size(), 1u);
  const simTerritoryCell* c = other.Cells()[0];
  EXPECT_EQ(c->segments.size(), 7u);  // five edge pieces and the dangling one twice
}

TEST_F(TerritoryTest, NearestQueriesAndHeights) {
  simTerritoryModule empty(nullptr);
  P out;
  simTerritoryPoint* point = nullptr;
  simTerritorySegment* segment = nullptr;
  EXPECT_EQ(empty.NearestPoint(P(1, 2, 3), out, point), 1e10f);
  EXPECT_EQ(point, nullptr);
  EXPECT_EQ(empty.NearestSegment(P(1, 2, 3), out, segment), 1e10f);
  EXPECT_FLOAT_EQ(m.NearestPoint(P(790, 10, 0), out, point), std::sqrt(200.f));
  EXPECT_EQ(out.x, 800.f);
  EXPECT_FLOAT_EQ(m.NearestSegment(P(300, -40, 0), out, segment), 40.f);
  EXPECT_EQ(out.x, 300.f);
}

TEST_F(TerritoryTest, SituationRoundTripAndForgedEntries) {
  m.AddBorderLine(P(0, 300, 0), P(800, 300, 0));
  simTerritory* brigand = m.AddTerritory();
  brigand->name = "Wolves";
  brigand->SetMainCell(m.GetCellAt(400, 500));
  m.GetCellAt(400, 100)->blocked = 1;
  const std::string bytes = SaveEntry(m);

  simTerritoryModule loaded(nullptr);
  loaded.SetMapFrame(9, 9, 100.f);
  ASSERT_TRUE(LoadEntry(loaded, bytes));
  EXPECT_EQ(loaded.Cells().size(), 2u);
  EXPECT_EQ(loaded.GetNextCellNumber(), m.GetNextCellNumber());
  simTerritory* wolves = loaded.FindTerritoryByName("WOLVES");
  ASSERT_NE(wolves, nullptr);
  simTerritoryCell* main = loaded.GetCellAt(400, 500);
  EXPECT_EQ(wolves->mainCell, main);
  EXPECT_EQ(main->owner, wolves);
  EXPECT_EQ(wolves->cells, std::vector<simTerritoryCell*>{main});
  EXPECT_TRUE(loaded.GetCellAt(400, 100)->blocked);
  EXPECT_EQ(SaveEntry(loaded), bytes);

  // Every truncation is refused and leaves the module as it was.
  for (std::size_t n = 0; n < bytes.size(); n += 3) {
    EXPECT_FALSE(LoadEntry(loaded, bytes.substr(0, n))) << n;
    EXPECT_EQ(loaded.Cells().size(), 2u);
  }
  // A count far beyond the entry is refused before anything is made.
  std::string huge = bytes;
  const u32 many = 0x7FFFFFFF;
  std::memcpy(&huge[8], &many, 4);
  EXPECT_FALSE(LoadEntry(loaded, huge));
}

TEST_F(TerritoryTest, DamagedMeshIsReplacedAndWalksStop) {
  // A segment that names the same point at both ends: the link refuses the
  // mesh and the default mesh stands in.
  std::string bytes = SaveEntry(m);
  simTerritoryModule loaded(nullptr);
  loaded.SetMapFrame(9, 9, 100.f);
  // The first segment record follows the cell block; find the segment
  // record by its first point's key and write that key over the second.
  ASSERT_TRUE(LoadEntry(loaded, bytes));
  const std::size_t cellEnd = bytes.size() - 4 - 4 * 24 - 4 - 4 * (4 + 4 + 4 + 8 + 12 + 4 + 8);
  u32 first = 0;
  std::memcpy(&first, &bytes[cellEnd + 4 + 8], 4);
  std::memcpy(&bytes[cellEnd + 4 + 12], &first, 4);
  LogCapture log({krLOG_FAILED});
  ASSERT_TRUE(LoadEntry(loaded, bytes));
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "damaged"));
  EXPECT_EQ(loaded.Cells().size(), 1u);
  EXPECT_EQ(loaded.Segments().size(), 4u);

  // A hand-made cycle that never returns to its start: the walk stops.
  simTerritoryPoint a, b, c;
  simTerritorySegment ab, bc, ca2;
  ab.SetPoint(0, &a);
  ab.SetPoint(1, &b);
  bc.SetPoint(0, &b);
  bc.SetPoint(1, &c);
  ca2.SetPoint(0, &c);
  ca2.SetPoint(1, &b);  // claims to end at b
  b.segments = {&ab, &bc, &ca2};
  b.angles = {0.f, 1.f, 2.f};
  c.segments = {&ca2, &bc};
  c.angles = {0.f, 1.f};
  simTerritoryCell cell;
  EXPECT_FALSE(ab.AssignCellAround(0, &cell));
}

TEST_F(TerritoryTest, LinkWithoutAnEntryReadKeepsTheMesh) {
  // A level without the territory entry, and one whose entry is refused:
  // the link phase meets the mesh the module holds, already linked, and
  // keeps it without a word.
  m.AddBorderLine(P(0, 300, 0), P(800, 300, 0));
  const std::string bytes = SaveEntry(m);
  LogCapture log({krLOG_FAILED});
  for (const bool refused : {false, true}) {
    if (refused) {
      EXPECT_FALSE(LoadEntry(m, bytes.substr(0, bytes.size() / 2)));
    } else {
      m.m_vNoSituationData();
    }
    EXPECT_TRUE(m.m_bLinkSituation() && m.m_bPostLinkSituation());
    EXPECT_FALSE(log.HasPart(krLOG_FAILED, "damaged")) << refused;
    EXPECT_EQ(m.Cells().size(), 2u) << refused;
    ExpectWhole();
    EXPECT_EQ(SaveEntry(m), bytes) << refused;
  }
}

TEST_F(TerritoryTest, OlderTerritoryRecordsAndPostLinkUpgrades) {
  // Version 3: no objectives, alpha, times, camps, cells or fronts; the
  // dropped blocks of rows 6 and 9 and the flag of row 12 are consumed; row 7
  // is absent.
  std::string r;
  Put32(r, 3);
  Put32(r, 77);  // own key
  Put32(r, simTERRITORY_FIEF);
  Put32(r, 4);
  r += std::string("Fox\0", 4);
  Put32(r, 1);
  r += std::string(8, 'x');  // row 6
  Put32(r, 0xFF112233);
  Put32(r, 9);  // row 9
  Put32(r, 1);
  r += '\0';
  r += '\1';  // enabled
  r += '\1';  // row 12 flag
  r += std::string(12, 'z');
  simTerritory t;
  u32 consumed = 0;
  ASSERT_TRUE(TestSupport::LoadRecord(t, r, &consumed));
  EXPECT_EQ(consumed, r.size());
  EXPECT_STREQ(t.name.GetText(), "Fox");
  EXPECT_EQ(t.colour, 0xFF112233u);
  EXPECT_EQ(t.alpha, 180);
  EXPECT_EQ(t.invasionTime, 30.f);
  EXPECT_EQ(t.shownCampCount, 1000u);

  // A version 21 situation with cells CELL_3, CELL_7, CELL_3.
  m.AddBorderLine(P(0, 300, 0), P(800, 300, 0));
  m.AddBorderLine(P(0, 600, 0), P(800, 600, 0));
  ASSERT_EQ(m.Cells().size(), 3u);
  const char* names[3] = {"CELL_3", "CELL_7", "CELL_3"};
  for (int i = 0; i < 3; ++i) m.Cells()[static_cast<std::size_t>(i)]->name = names[i];
  m.GetPlayerTerritory()->enabled = 0;
  m.GetPlayerTerritory()->name = "Me";
  simTerritory* invasion = m.AddTerritory();
  invasion->type = simTERRITORY_INVASION;
  m.Cells()[1]->SetOwner(invasion, false);
  invasion->AddCell(m.Cells()[1]);
  const std::string bytes = SaveEntry(m);
  wdSituationVersion = 21;
  simTerritoryModule loaded(nullptr);
  loaded.SetMapFrame(9, 9, 100.f);
  ASSERT_TRUE(LoadEntry(loaded, bytes));
  EXPECT_EQ(loaded.GetNextCellNumber(), 10u);
  EXPECT_STREQ(loaded.Cells()[0]->name.GetText(), "CELL_9");
  EXPECT_STREQ(loaded.Cells()[2]->name.GetText(), "CELL_3");
  EXPECT_TRUE(loaded.GetPlayerTerritory()->enabled);
  EXPECT_STREQ(loaded.GetPlayerTerritory()->name.GetText(), "Me");  // only below 21
  EXPECT_EQ(loaded.Cells()[1]->owner, nullptr);                     // invasion cells are released
}

TEST_F(TerritoryTest, PuzzleFilesRoundTripAndRefuseForgeries) {
  m.AddBorderLine(P(0, 300, 0), P(800, 300, 0));
  simTerritory* fief = m.AddTerritory();
  fief->SetMainCell(m.GetCellAt(400, 500));
  const std::string bytes = SavePuzzle();
  u32 header[4];
  std::memcpy(header, bytes.data(), 16);
  EXPECT_EQ(header[0], 24u);
  EXPECT_EQ(header[1], 9u);
  EXPECT_EQ(header[2], 9u);

  wdSituationVersion = 17;
  m.m_vReset();
  ASSERT_TRUE(LoadPuzzle(bytes));
  EXPECT_EQ(wdSituationVersion, 17u);  // the running situation keeps its version
  ExpectWhole();
  EXPECT_EQ(m.Cells().size(), 2u);
  ASSERT_EQ(m.Territories().size(), 1u);  // territories are not in a puzzle
  EXPECT_EQ(m.GetCellAt(400, 500)->owner, nullptr);

  // Truncations and a dangling segment key are refused; the mesh stays.
  for (std::size_t n = 0; n < bytes.size(); n += 5) EXPECT_FALSE(LoadPuzzle(bytes.substr(0, n))) << n;
  std::string dangling = bytes;
  const std::size_t lastPoint = dangling.size() - 4;
  const u32 nobody = 0x7777;
  std::memcpy(&dangling[lastPoint], &nobody, 4);
  EXPECT_FALSE(LoadPuzzle(dangling));
  EXPECT_EQ(m.Cells().size(), 2u);
  // Last (a second module takes the process-wide place): another terrain size: the message, and nothing changes.
  simTerritoryModule bigger(nullptr);
  bigger.SetMapFrame(17, 17, 100.f);
  bigger.m_vReset();
  {
    LogCapture log({krLOG_FAILED});
    m_table.Reset();
    EXPECT_FALSE(TestSupport::LoadRecord([&](krStreamIO* s) { return bigger.ReadPuzzle(s); }, bytes));
    EXPECT_TRUE(log.Has(krLOG_FAILED,
                        "La taille du terrain actuel ne correspond pas à celle du fichier, l'import est impossible"));
    EXPECT_EQ(bigger.Cells().size(), 1u);
  }
}

TEST_F(TerritoryTest, TerritoryMapColoursAndPlacement) {
  m.AddBorderLine(P(0, 300, 0), P(800, 300, 0));
  simTerritory* brigand = m.AddTerritory();
  brigand->colour = 0xFF102030;
  simTerritoryCell* top = m.GetCellAt(400, 500);
  simTerritoryCell* bottom = m.GetCellAt(400, 100);
  top->SetOwner(brigand, false);
  brigand->AddCell(top);
  m.RefreshTerritoryMap(nullptr);
  const kgImageClass& map = m.GetTerritoryMap();
  ASSERT_EQ(map.GetWidth(), 9);
  auto pixel = [&](u32 col, u32 row) { return reinterpret_cast<const u32*>(map.GetRow(row))[col]; };
  EXPECT_EQ(pixel(4, 5), 0xB4102030u);
  EXPECT_EQ(pixel(4, 1), 0u);
  brigand->SetEnabled(false);
  EXPECT_EQ(pixel(4, 5), 0u);
  brigand->SetEnabled(true);

  // A house: refused on the enabled brigand cell, allowed below; once
  // active and updated, its cell goes to the player, and leaves when the
  // last building goes.
  struct House {
    kmPnt2<f32> at;
    std::vector<simTerritoryCell*> cells;
    bool active = true;
  } houses[2] = {{{400, 500}, {}, true}, {{400, 100}, {}, true}};
  auto& services = simTerritoryServices::Get();
  services.shape.Set(&TestSupport::kServiceOwner, [](entBase* e, simTerritoryShape& s) {
    const auto* h = reinterpret_cast<House*>(e);
    s.kind = simTerritoryShape::kFootprint;
    s.corners[0] = {h->at.x - 20, h->at.y - 20};
    s.corners[1] = {h->at.x + 20, h->at.y - 20};
    s.corners[2] = {h->at.x + 20, h->at.y + 20};
    s.corners[3] = {h->at.x - 20, h->at.y + 20};
  });
  services.facts.Set(&TestSupport::kServiceOwner, [](entBase* e, simTerritoryEntityFacts& f) {
    f.classId = 3;
    f.active = reinterpret_cast<House*>(e)->active;
  });
  services.getCells.Set(&TestSupport::kServiceOwner,
                        [](entBase* e, std::vector<simTerritoryCell*>& c) { c = reinterpret_cast<House*>(e)->cells; });
  services.setCells.Set(&TestSupport::kServiceOwner, [](entBase* e, const std::vector<simTerritoryCell*>& c) {
    reinterpret_cast<House*>(e)->cells = c;
  });
  std::vector<entBase*> live = {reinterpret_cast<entBase*>(&houses[1])};
  services.coveringEntities.Set(&TestSupport::kServiceOwner, [&](std::vector<entBase*>& out) { out = live; });
  std::vector<simTerritoryCell*> cells;
  EXPECT_FALSE(m.CollectEntityCells(reinterpret_cast<entBase*>(&houses[0]), cells));
  cells.clear();
  EXPECT_TRUE(m.CollectEntityCells(reinterpret_cast<entBase*>(&houses[1]), cells));
  EXPECT_EQ(cells, std::vector<simTerritoryCell*>{bottom});
  m.AssignEntityCellsIfEmpty(reinterpret_cast<entBase*>(&houses[1]));
  m.UpdateEntityCells(reinterpret_cast<entBase*>(&houses[1]), true, false);
  EXPECT_EQ(bottom->owner, m.GetPlayerTerritory());
  m.UpdateEntityCells(reinterpret_cast<entBase*>(&houses[1]), true, true);
  EXPECT_EQ(bottom->owner, nullptr);

  // Entities read before the mesh (no cells yet) take theirs after the
  // link; an entity that has cells keeps them.
  houses[0].cells = {bottom};
  houses[1].cells.clear();
  live = {reinterpret_cast<entBase*>(&houses[0]), reinterpret_cast<entBase*>(&houses[1])};
  EXPECT_TRUE(m.m_bPostLinkSituation());
  EXPECT_EQ(houses[0].cells, std::vector<simTerritoryCell*>{bottom});
  EXPECT_EQ(houses[1].cells, std::vector<simTerritoryCell*>{bottom});

  // Blocked cells refuse footprints that touch them.
  bottom->blocked = 1;
  const kmPnt2<f32> onIt[4] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
  const kmPnt2<f32> offIt[4] = {{10, 410}, {50, 410}, {50, 450}, {10, 450}};
  EXPECT_FALSE(m.IsFootprintOnBlockedCell(onIt));
  EXPECT_TRUE(m.IsFootprintOnBlockedCell(offIt));
}

TEST_F(TerritoryTest, RibbonPiecesMitresAndTexture) {
  simTerritoryBorderMesh& mesh = m.GetBorderMesh();
  const kmPnt2<f32> left(0, 1);
  // A straight segment of 1000: two pieces of 500, 50 above the ground,
  // u by length / 7500; two joining vertices, then three pairs.
  mesh.AddStripPiece(left, left, left, P(0, 0, 0), P(1000, 0, 0), true, 0xFF0000FF, 0.125f, 0.375f, 0);
  const auto& v = mesh.Vertices(0);
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[2].x, 0.f);
  EXPECT_EQ(v[4].x, 500.f);
  EXPECT_EQ(v[6].x, 1000.f);
  EXPECT_EQ(v[4].z, 50.f);
  EXPECT_FLOAT_EQ(v[6].u, 1000.f / 7500.f);
  EXPECT_EQ(v[5].y, 400.f);
  EXPECT_EQ(v[5].v, 0.375f);
  // A right-angle corner: the outer end lies W / cos 45 from the corner,
  // and the next piece's pieces are at least that long.
  mesh.ClearLayer(0);
  const kmPnt2<f32> down(1, 0);
  mesh.AddStripPiece(left, left, down, P(0, 0, 0), P(1000, 0, 0), true, 0, 0.f, 1.f, 0);
  const simBorderVertex& outer = mesh.Vertices(0).back();
  EXPECT_NEAR(std::hypot(outer.x - 1000.f, outer.y), 565.685f, 0.01f);
  // A sharp corner is capped at 3 W.
  mesh.ClearLayer(0);
  const kmPnt2<f32> back(0.2f, -0.98f);
  mesh.AddStripPiece(left, left, back, P(0, 0, 0), P(5000, 0, 0), true, 0, 0.f, 1.f, 0);
  const simBorderVertex& capped = mesh.Vertices(0).back();
  EXPECT_NEAR(std::hypot(capped.x - 5000.f, capped.y), 1200.f, 0.01f);
  // The buffer capacity doubles before it fills.
  for (int i = 0; i < 30; ++i) mesh.AddStripPiece(left, left, left, P(0, 0, 0), P(100, 0, 0), true, 0, 0, 1, 1);
  EXPECT_GE(mesh.GetCapacity(1), mesh.Vertices(1).size() + 4);
  EXPECT_EQ(mesh.GetCapacity(1), 200u);

  // Borders of a territory: a strip around its cell; the main cell drawn
  // whole in the player's band.
  m.AddBorderLine(P(0, 300, 0), P(800, 300, 0));
  simTerritory* t = m.AddTerritory();
  t->SetMainCell(m.GetCellAt(400, 100));
  m.RebuildBorders();
  EXPECT_FALSE(m.AreBordersDirty());
  bool playerBand = false;
  for (const simBorderVertex& x : mesh.Vertices(0)) playerBand = playerBand || x.v == 0.875f;
  EXPECT_TRUE(playerBand);
  const std::size_t before = mesh.Vertices(0).size();
  m.SetShowAllCells(true);
  m.RebuildBorders();
  EXPECT_GT(mesh.Vertices(0).size(), before);
}

TEST_F(TerritoryTest, FillTrianglesOnlyWhereTheMapChanges) {
  // The brigands hold everything below y = 350: the colour map changes
  // between rows 3 and 4, so only the squares of row 3 get triangles, and
  // they cover the part of each square below the border (50 x 100). The
  // map's last column lies on the mesh's edge, outside every cell by the
  // crossing test, so the rectangle stops before it.
  m.AddBorderLine(P(0, 350, 0), P(800, 350, 0));
  simTerritory* brigand = m.AddTerritory();
  brigand->colour = 0xFF204060;
  simTerritoryCell* low = m.GetCellAt(400, 100);
  low->SetOwner(brigand, false);
  brigand->AddCell(low);
  m.RefreshTerritoryMap(nullptr);
  simTerritoryFillMesh fill;
  m.FillBorderTriangles(fill, 0, 0, 7, 8);
  const auto& v = fill.Vertices();
  ASSERT_FALSE(v.empty());
  ASSERT_EQ(v.size() % 3, 0u);
  f32 area = 0.f;
  for (std::size_t i = 0; i < v.size(); i += 3) {
    area +=
        std::fabs((v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) - (v[i + 2].x - v[i].x) * (v[i + 1].y - v[i].y)) * 0.5f;
    for (std::size_t k = i; k < i + 3; ++k) {
      EXPECT_GE(v[k].y, 300.f);
      EXPECT_LE(v[k].y, 350.f);
      EXPECT_EQ(v[k].colour, 0xB4204060u);
    }
  }
  EXPECT_NEAR(area, 7 * 50.f * 100.f, 1.f);
  // A rectangle of squares that all agree: nothing.
  m.FillBorderTriangles(fill, 0, 0, 7, 3);
  EXPECT_TRUE(fill.Vertices().empty());
}

TEST_F(TerritoryTest, BrigandLandExtendsOnItsPeriod) {
  plCrt::Srand(7);
  m.AddBorderLine(P(0, 300, 0), P(800, 300, 0));
  simTerritory* brigand = m.AddTerritory();
  simTerritoryCell* home = m.GetCellAt(400, 100);
  simTerritoryCell* next = m.GetCellAt(400, 500);
  brigand->SetMainCell(home);
  // A player's cell may be taken; blink time equals the period. A cell
  // where a troop stands is never chosen.
  next->SetOwner(m.GetPlayerTerritory(), false);
  std::vector<kmPnt3<f32>> troops{P(400, 500, 0)};
  simTerritoryServices::Get().troopPositions.Set(&TestSupport::kServiceOwner,
                                                 [&](std::vector<kmPnt3<f32>>& out) { out = troops; });
  brigand->Progress(0.1f);
  EXPECT_EQ(brigand->targetCell, simTERRITORY_OUTSIDE);
  brigand->targetCell = nullptr;
  brigand->extensionTimer = 0.f;
  troops.clear();
  f32 t = 0.f;
  brigand->Progress(0.1f);
  EXPECT_EQ(brigand->targetCell, next);
  EXPECT_FALSE(brigand->newFront.empty());
  // The new front blinks in the animated layer: hidden while fmod(timer,
  // 0.8) is at most 0.4, in the territory's alpha after.
  simTerritoryBorderMesh& mesh = m.GetBorderMesh();
  std::vector<int> alphas;
  for (int frame = 0; frame < 5; ++frame) {
    mesh.ClearLayer(simTerritoryBorderMesh::kAnimated);
    t += 0.1f;
    brigand->Progress(0.1f);
    const auto& v = mesh.Vertices(simTerritoryBorderMesh::kAnimated);
    ASSERT_FALSE(v.empty());
    alphas.push_back(static_cast<int>(v.back().colour >> 24));
  }
  const int shown = brigand->alpha;
  EXPECT_EQ(alphas[0], 0);      // timer 0.2
  EXPECT_EQ(alphas[1], 0);      // timer 0.3
  EXPECT_EQ(alphas[3], shown);  // timer 0.5
  EXPECT_EQ(alphas[4], shown);  // timer 0.6
  bool slid = false;
  while (next->owner != brigand && t < 40.f) {
    t += 0.1f;
    brigand->Progress(0.1f);
    slid = slid || brigand->morphing;
  }
  EXPECT_TRUE(slid);
  EXPECT_NEAR(t, 29.9f, 0.2f);
  EXPECT_EQ(next->owner, brigand);
  EXPECT_EQ(brigand->targetCell, nullptr);
  EXPECT_LT(brigand->extensionTimer, 1.f);
  // Nothing left to take: -1 until the next capture point.
  brigand->Progress(0.1f);
  EXPECT_EQ(brigand->targetCell, simTERRITORY_OUTSIDE);
  // The player's and invasion territories never extend.
  simTerritory* player = m.GetPlayerTerritory();
  player->Progress(100.f);
  EXPECT_EQ(player->extensionTimer, 0.f);
}

}  // namespace
