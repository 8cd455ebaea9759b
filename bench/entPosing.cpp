// The placement's work per mouse move (snap, validity tests, price): a
// The placement's work per mouse move (snap, validity tests, price): a
// building, a closed nine-point field over 50 x 50 cells, a wall and a
// bridge, each in a town of 1,000 houses and 20,000 trees against its peer
// in the same run, the same move over open ground; the building also in a
// town ten times as large at the same density, whose area queries must
// cost no more (they read only the doodad quads the box touches); and the preview decal
// cut to the ground's cells under a footprint of 40 x 40 cells against one
// of 4 x 4.
// The placement rules are the game's own, run by no outside library: the
// peer is the same move over open ground.
#include "EntityController/entPosing.h"

#include <benchmark/benchmark.h>

#include <cmath>

#include "../tests/EntityController/EntityTestSupport.h"
#include "EntityController/entForest.h"
#include "EntityController/entPosingRender.h"
#include "EntityController/entPosingServices.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Plateform/FootprintRect.h"
#include "SceneGraph/sgGraphic.h"

namespace {

// The service slots these benchmarks fill.
wdServiceOwner benchServices;

using EntityTest::GridTerrain;
using EntityTest::Prototypes;
using EntityTest::World;

constexpr i32 kCells = 256;
constexpr i32 kTownSide = 32;        // 32 x 32 = 1,024 houses
constexpr i32 kLargeTownSide = 101;  // 101 x 101 = 10,201 houses
constexpr f32 kHouseSpacing = 700.f;
constexpr f32 kTownOrigin = 1000.f;
// 20,000 trees, 141 x 142 of them 160 apart over the town; 200,000 over
// the large town.
constexpr i32 kTreeColumns = 141, kTreeRows = 142;
constexpr i32 kLargeTreeColumns = 446, kLargeTreeRows = 448;
constexpr f32 kTreeSpacing = 160.f;
// The river a bridge crosses, between two columns of houses: its cells.
constexpr i32 kRiverFrom = 123, kRiverTo = 128;

// Every pixel (x, y) lies at (10 x, 10 y) on the ground.
bool Ground(i32 x, i32 y, kmPnt3<float>& out) {
  out = kmPnt3<float>(10.f * static_cast<f32>(x), 10.f * static_cast<f32>(y), 0.f);
  return true;
}

struct Town {
  World world;
  EntityTest::DoodadGrid doodads;
  Prototypes prototypes;
  GridTerrain terrain{kCells, 1000, 0};
  entPosing posing;
  entPrototypeData& house = prototypes.Add("Maison", entCLASS_STANDING, 100.f);
  entPrototypeData& building = prototypes.Add("Atelier", entCLASS_BUILDING, 100.f);
  entPrototypeData& field = prototypes.Add("Champ", entCLASS_FIELD, 100.f);
  entPrototypeData& wall = prototypes.Add("Mur", entCLASS_WALL_DEFENSE, 100.f);
  entPrototypeData& bridge = prototypes.Add("Pont", entCLASS_BRIDGE, 100.f);
  entPrototypeData& oak = prototypes.Add("Chene", entCLASS_TREE, 10.f);
  entForestModule forests{nullptr};

  Town() {
    terrain.m_steepFrom = kCells;
    for (entPrototypeData* data : {&house, &building}) {
      data->footprintWidth = data->footprintDepth = 300.f;
      data->stateModels = {krString("m.spt")};
      data->slopeTolerance = 0.35f;
    }
    field.workerArea = 10.f;
    field.maxWorker = 1000;
    wall.minLinearLength = 100.f;
    wall.maxLinearLength = 20000.f;
    wall.wallLength = 500.f;
    wall.linearCollisionWidth = 50.f;
    wall.slopeTolerance = 0.35f;
    bridge.minLinearLength = 500.f;
    bridge.maxLinearLength = 6000.f;
    bridge.linearCollisionWidth = 100.f;
    oak.destructionCost = 7.f;
    forests.InitGrid(kCells, kCells, 1000.f);
    posing.SetTerrain(&terrain);
    posing.SetGroundPick(&Ground);
    entPosing::SetInstance(&posing);
  }
  // The town, ten times as many houses and trees when large.
  void Build(bool large = false) {
    const i32 side = large ? kLargeTownSide : kTownSide;
    const i32 columns = large ? kLargeTreeColumns : kTreeColumns, rows = large ? kLargeTreeRows : kTreeRows;
    for (i32 i = 0; i < side; ++i) {
      for (i32 j = 0; j < side; ++j) {
        entBase* e = entCreateEntity(entCLASS_STANDING);
        e->SetPrototype(Prototypes::Of(house), false);
        e->BuildGraphic();
        e->SetLocalPosition(kmPnt3<float>(kTownOrigin + kHouseSpacing * static_cast<f32>(i),
                                          kTownOrigin + kHouseSpacing * static_cast<f32>(j), 250.f));
        world.Manager().AddEntity(e);
      }
    }
    for (i32 i = 0; i < columns; ++i) {
      for (i32 j = 0; j < rows; ++j) {
        const f32 x = kTownOrigin + kTreeSpacing * static_cast<f32>(i);
        const f32 y = kTownOrigin + kTreeSpacing * static_cast<f32>(j);
        entForest* forest = forests.GetGrid().GetCellAt(x, y);
        sgGraphic* node = forest ? forest->CreateMemberGraphic(Prototypes::Of(oak)) : nullptr;
        if (!node) continue;
        node->SetLocalPosition(kmPnt3<float>(x, y, 250.f));
        forest->AddMember(node, Prototypes::Of(oak));
      }
    }
  }
  void DigRiver() {
    for (i32 j = 0; j < kCells; ++j)
      for (i32 i = kRiverFrom; i <= kRiverTo; ++i) terrain.SetHeight(i, j, -400);
  }
  ~Town() {
    posing.StopPosing(true, false);
    entPosing::SetInstance(nullptr);
    wdEmptyServicesOf(&benchServices);
  }
  void Start(i32 type, const entPrototypeData& data) {
    posing.StartPosing(type, true);
    posing.SetPosingPrototype(Prototypes::Of(data));
  }
  void Click(i32 x, i32 y) {
    const i32 p[2] = {x, y};
    posing.UpdateCursor(p, false);
    posing.Click(p, false);
  }
};

// Moves between two pixels, so that every move is a real one.
void Moves(benchmark::State& state, Town& town, const i32 a[2], const i32 b[2]) {
  bool flip = false;
  for (auto _ : state) {
    town.posing.UpdateCursor(flip ? a : b, false);
    flip = !flip;
    benchmark::DoNotOptimize(town.posing.IsValid());
  }
  state.SetItemsProcessed(state.iterations());
  // Whether the spot passed every test (a refused one may stop early).
  state.counters["valid"] = town.posing.IsValid() ? 1 : 0;
}

// Arg: 0 open ground, 1 the town, 10 the town ten times as large.
void BuildingMoves(benchmark::State& state) {
  Town town;
  if (state.range(0)) town.Build(state.range(0) == 10);
  town.Start(entPOSE_ENTITY, town.building);
  // Between four houses in the middle of the town.
  const i32 a[2] = {1215, 1215}, b[2] = {1216, 1215};
  Moves(state, town, a, b);
}

void FieldMoves(benchmark::State& state) {
  Town town;
  town.Start(entPOSE_FIELD, town.field);
  // Nine points round 4,900 x 4,900 (49 x 49 cells) in the middle of the
  // town; the cursor closes it. The houses come once it is drawn.
  const i32 points[8][2] = {{835, 835},   {1045, 835},  {1325, 835}, {1325, 1045},
                            {1325, 1325}, {1045, 1325}, {835, 1325}, {835, 1045}};
  for (const auto& p : points) town.Click(p[0], p[1]);
  if (state.range(0)) town.Build();
  const i32 a[2] = {836, 835}, b[2] = {835, 836};
  Moves(state, town, a, b);
}

void WallMoves(benchmark::State& state) {
  Town town;
  town.Start(entPOSE_WALL, town.wall);
  town.Click(1000, 1005);
  if (state.range(0)) town.Build();
  const i32 a[2] = {2000, 1005}, b[2] = {2000, 1006};
  Moves(state, town, a, b);
}

void BridgeMoves(benchmark::State& state) {
  Town town;
  town.DigRiver();
  if (state.range(0)) town.Build();
  town.Start(entPOSE_BRIDGE, town.bridge);
  // Across the river between two rows of houses, from bank to bank.
  town.Click(1180, 835);
  const i32 a[2] = {1330, 835}, b[2] = {1330, 836};
  Moves(state, town, a, b);
}

// The decal of a square footprint of that many cells a side, turned by 30
// degrees, cut to the ground's cell triangles.
void DecalClipping(benchmark::State& state) {
  GridTerrain terrain{kCells, 1000, 0};
  const f32 side = 100.f * static_cast<f32>(state.range(0));
  const kmPnt2<float> from(5000.f, 5000.f);
  const kmPnt2<float> to(from.x + side * std::cos(0.5235988f), from.y + side * std::sin(0.5235988f));
  FootprintRect footprint;
  footprint.SetFromSegment(from, to, 0.f, side * 0.5f);
  std::vector<kmPnt3<float>> triangles;
  for (auto _ : state) {
    entPosingRender::BuildFootprintDecal(footprint, terrain, triangles);
    benchmark::DoNotOptimize(triangles.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles.size() / 3);
}

}  // namespace

BENCHMARK(BuildingMoves)->Arg(0)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(FieldMoves)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(WallMoves)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BridgeMoves)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecalClipping)->Arg(4)->Arg(40)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
