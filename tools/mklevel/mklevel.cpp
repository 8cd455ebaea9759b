// mklevel: writes the editor's default level, a situation archive with a
// 192 x 192 landscape: a ring of hills with steep rocky flanks, a valley
// winding across the map, a lake basin below the water level, and soils
// painted from the heights (sand on the shores, grass in the valley, earth
// elsewhere), with forest floors in patches of the open ground. Entities of
// the sample prototypes (houses, a granary, the keep, trees, a resource, a
// wall with a gate and a tower) stand on the valley floor beside the lake,
// and a few townsmen walk between the houses (the puppets' entry). The
// territories: the player's with the lake, and the brigand land "Brigands
// du lac" south of the village, whose objective is a flag inside the
// village's wall.
// The terrain's own blocks and
// the entity classes write their entries, so the level reads back exactly as
// the editor saves one; the water's entry asks for its shore foam to be
// built from the landscape as it loads. Its weather has two seasons, summer
// and winter, read from the weather files of the data folder. The same seed
// gives the same bytes.
//   mklevel OUT.zip [SEED [SIDE]] [-data DIR] [-clock SECONDS] [-speed STATE]
//                   [-camera X Y Z TX TY TZ] [-noentities] [-mission] [-project NAME.spj]
//                   [-troops]
//     SIDE     samples a side, 192 by default
//     -data    the data folder that holds "Weather/Summer.ini",
//              "Weather/Winter.ini" and the design folder "Design"; by
//              default the folder of OUT.zip
//     -noentities  a level without entities (and without townsmen)
//     -noterritories  a level with the default territory mesh alone
//     -noroads  a level without the sample road
//     -clock   a saved game clock standing at this game time, so the level
//              opens in the season of that time of the year; by default the
//              level keeps no clock and starts the year
//     -speed   a saved game clock (at -clock, else 0) that plays at this
//              speed state: 1 x1, 2 x3, 3 x5; 0 paused, as without it
//     -mission  a level that runs the sample script project: its
//              "InitGame" shows the objective in the start-game box, and the
//              game waits there, paused, until the box's start button; it
//              holds a new city, as a game the editor saves
//     -project  a mission that runs this project of the script folder in
//              place of the sample one
//     -troops  two troops of the two sides marching into each other south
//              of the raiders' camp, their marches in the action manager's
//              entry: they fight from the game's first frame
//     -camera  a saved camera at (X, Y, Z) looking at (TX, TY, TZ); by
//              default the level keeps no camera and opens on the editor's
//              first view
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/krFileZipDir.h"
#include "Core/krINI.h"
#include "Core/krStreamBin.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entController.h"
#include "EntityController/entDoor.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entField.h"
#include "EntityController/entForest.h"
#include "EntityController/entGarrisonPackages.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entGranary.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entTower.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "EntityController/entWorkerPoolManager.h"
#include "EnvironmentController/envWeather.h"
#include "EnvironmentController/envWeatherModule.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdControllerBase.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FrameworkBase/wdSituationWriter.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "GeneralController/genTerrainBoundCamera.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simModuleRoad.h"
#include "SimulationController/simSurfaceLayer.h"
#include "SimulationController/simTerritoryModule.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"
#include "TERRAINCONTROLLER/tcTerrainSize.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"
#include "Win32/plCrt.h"

namespace {

constexpr u32 kDefaultSeed = 1066;
constexpr f32 kBaseHeight = 16800.f;  // raw steps; the water lies at 15000
// The lake: its centre and radius in samples, and the raw height of its
// floor. It lies where the editor's first view looks, on the valley's line.
constexpr f32 kLakeX = 36.f, kLakeY = 36.f, kLakeRadius = 10.f, kLakeFloor = 13600.f;
// Shores up to this raw height are sand.
constexpr f32 kShoreHeight = 16300.f;
// Hills rise this far (in samples) off the valley's line.
constexpr f32 kValleyHalfWidth = 13.f;
// The shader entry of a version that keeps no weight maps: the terrain
// paints its layers from the soil map when it loads the level.
constexpr u32 kShaderEntryVersion = 3;
constexpr i32 kTextureSet = 0;
// The water entry of a version that keeps no foam: the water builds its
// shore from the terrain when it loads the level.
constexpr u32 kWaterEntryVersion = 5;

// Value noise on a lattice of random values, smoothly interpolated; the
// lattice comes from a seeded generator of its own.
class LevelNoise {
 public:
  LevelNoise(u32 seed, u32 cells) : m_cells(cells), m_values(static_cast<size_t>(cells) * cells) {
    u32 state = seed;
    for (f32& v : m_values) {
      state = state * 1664525u + 1013904223u;
      v = static_cast<f32>(state >> 8) / static_cast<f32>(1u << 24);
    }
  }
  // 0..1 at (x, y) in lattice cells, wrapping.
  f32 At(f32 x, f32 y) const {
    const i32 x0 = static_cast<i32>(std::floor(x));
    const i32 y0 = static_cast<i32>(std::floor(y));
    const f32 fx = Smooth(x - static_cast<f32>(x0));
    const f32 fy = Smooth(y - static_cast<f32>(y0));
    const f32 a = Value(x0, y0), b = Value(x0 + 1, y0), c = Value(x0, y0 + 1), d = Value(x0 + 1, y0 + 1);
    return (a + (b - a) * fx) * (1.f - fy) + (c + (d - c) * fx) * fy;
  }

 private:
  static f32 Smooth(f32 t) { return t * t * (3.f - 2.f * t); }
  f32 Value(i32 x, i32 y) const {
    const i32 n = static_cast<i32>(m_cells);
    return m_values[static_cast<size_t>(((y % n) + n) % n) * m_cells + static_cast<size_t>(((x % n) + n) % n)];
  }
  u32 m_cells;
  std::vector<f32> m_values;
};

// Four octaves, 0..1.
f32 Fbm(const LevelNoise& noise, f32 x, f32 y) {
  f32 sum = 0.f, weight = 0.5f, total = 0.f;
  for (int octave = 0; octave < 4; ++octave) {
    sum += noise.At(x, y) * weight;
    total += weight;
    x *= 2.f;
    y *= 2.f;
    weight *= 0.5f;
  }
  return sum / total;
}

// Distance in samples from the valley's line, which winds along the map's
// diagonal from the south-west corner.
f32 ValleyDistance(f32 i, f32 j) {
  const f32 along = (i + j) * 0.70710678f;
  const f32 across = (i - j) * 0.70710678f;
  return std::fabs(across - 10.f * std::sin(along / 30.f) * std::clamp((along - 60.f) / 40.f, 0.f, 1.f));
}

f32 Heights(const LevelNoise& noise, f32 i, f32 j, f32 width) {
  const f32 u = i / width, v = j / width;
  f32 h = kBaseHeight + (Fbm(noise, u * 6.f, v * 6.f) - 0.5f) * 2400.f;
  // Hills on both sides of the valley, sharpened into ridges with steep,
  // rocky flanks.
  const f32 ridge = 1.f - std::fabs(Fbm(noise, u * 5.f + 17.f, v * 5.f + 5.f) * 2.f - 1.f);
  const f32 rise = std::clamp((ValleyDistance(i, j) - kValleyHalfWidth) / 5.f, 0.f, 1.f);
  h += rise * (ridge * ridge * 14000.f + 9000.f);
  // The valley floor sinks towards its line.
  h -= std::clamp(1.f - ValleyDistance(i, j) / kValleyHalfWidth, 0.f, 1.f) * 900.f;
  // The lake basin: a bowl below the water.
  const f32 d = std::hypot(i - kLakeX, j - kLakeY) / kLakeRadius;
  if (d < 1.6f) {
    const f32 t = std::clamp((d - 0.4f) / 1.2f, 0.f, 1.f);
    const f32 bowl = kLakeFloor + (h - kLakeFloor) * t * t * (3.f - 2.f * t);
    h = std::min(h, bowl);
  }
  return std::clamp(h, 0.f, 65535.f);
}

// The soil of a sample that the heights leave open (neither rock nor lake):
// sand on the shores and in dry patches, grass along the valley, earth and
// grass in patches elsewhere.
u8 SoilAt(const LevelNoise& noise, f32 height, f32 i, f32 j, f32 width) {
  if (height < kShoreHeight) return tcGROUND_DRY;
  const f32 u = i / width, v = j / width;
  const f32 patch = Fbm(noise, u * 12.f + 40.f, v * 12.f + 11.f);
  if (ValleyDistance(i, j) < kValleyHalfWidth) return patch > 0.6f ? tcGROUND_POOR : tcGROUND_RICH;
  if (patch > 0.62f) return tcGROUND_DRY;
  return patch < 0.47f ? tcGROUND_RICH : tcGROUND_POOR;
}

// Forest floor in patches of the open ground (neither rock, lake nor the
// sand of the shores), thickest off the valley's floor.
bool ForestAt(const LevelNoise& noise, u8 soil, f32 i, f32 j, f32 width) {
  if (soil == tcGROUND_DRY) return false;
  const f32 u = i / width, v = j / width;
  const f32 patch = Fbm(noise, u * 9.f + 23.f, v * 9.f + 61.f);
  return patch > (ValleyDistance(i, j) < kValleyHalfWidth ? 0.66f : 0.56f);
}

// One module entry as the controller writes it: the situation version, then
// the module's own bytes.
template <class Fill>
bool AddModuleEntry(krFileZipDir* archive, const char* module, Fill fill) {
  krStreamBin stream;
  stream.Allocate(1);
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  u32 version = wdCURRENT_SITUATION_VERSION;
  if (stream.Serialize(&version, 4, 1) != 1 || !fill(&stream)) return false;
  char name[128];
  std::snprintf(name, sizeof(name), "%s.situation.auto", module);
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return archive->AddFileUndated(name, &stream, stream.GetSize(), false);
}

bool AddRawEntry(krFileZipDir* archive, const char* name, const void* data, u32 bytes) {
  krStreamBin stream;
  if (bytes) {
    stream.SetSerializeMode(krSERIALIZE_SAVE);
    if (stream.Write(data, bytes, 1) != 1) return false;
    stream.Seek(0, 0);
    stream.SetSerializeMode(krSERIALIZE_LOAD);
  }
  return archive->AddFileUndated(name, &stream, bytes, false);
}

// The seasons of the level, in their order in the year: summer first, so a
// level that starts the year opens in summer.
constexpr const char* kSeasons[] = {"Summer", "Winter"};
constexpr f32 kBillboardDistance = 8000.f;

struct LevelOptions {
  u32 seed = kDefaultSeed;
  u32 side = tcTerrainSize().Width;
  std::string data;                    // the data folder; empty: the folder of the level
  i64 clock = -1;                      // game time of the saved clock in ms; -1: no clock
  i32 speed = -1;                      // speed state of the saved clock; -1: paused
  bool camera = false;                 // a saved camera at cameraAt looking at lookAt
  bool entities = true;                // the sample entities
  bool territories = true;             // the two sample territories
  bool roads = true;                   // the sample road joining the buildings
  bool mission = false;                // the sample script project runs at load
  const char* project = "Sample.spj";  // the mission's script project
  bool troops = false;                 // two hostile troops marching into each other
  kmPnt3<float> cameraAt, lookAt;
};

// The camera module's entry: the module as it starts, its camera placed.
bool SerializeCamera(krStreamIO* s, const LevelOptions& options) {
  wdControllerBase owner;
  genCameraModule cameras(&owner);
  cameras.m_vIgnite("");
  genCameraNode* camera = cameras.ControlledCamera;
  bool written = false;
  if (camera) {
    camera->SetPosition(options.cameraAt, 1);
    camera->SetTarget(options.lookAt, 1);
    // The camera keeps its height above the ground through the altitude
    // factor of the terrain-bound controller.
    cameras.GetTerrainBound()->RecomputeAltitudeFactor(camera);
    written = cameras.m_bSerializeSituation(s);
  }
  cameras.m_vKill();
  return written;
}

// The weather module's entry: the seasons as primary weathers, no event
// weather, the event fade idle.
bool SerializeWeathers(krStreamIO* s, const std::string& data) {
  std::vector<std::unique_ptr<envWeather>> seasons;
  for (const char* name : kSeasons) {
    auto weather = std::make_unique<envWeather>();
    const std::string file = data + "/Weather/" + name + ".ini";
    if (!weather->Import(nullptr, file.c_str())) {
      std::fprintf(stderr, "mklevel: cannot read the weather %s\n", file.c_str());
      return false;
    }
    weather->SetName(name);
    seasons.push_back(std::move(weather));
  }
  u32 version = envWeatherModule::kVersion;
  u32 count = static_cast<u32>(seasons.size());
  bool written = s->Serialize(&version, 4, 1) == 1 && s->Serialize(&count, 4, 1) == 1;
  for (auto& weather : seasons) written = written && weather->Serialize(s);
  u32 events = 0;
  i32 fadeState = envWeatherModule::kFadeIdle;
  f32 fadeTimer = 0.f, fadeFactor = 0.f, distance = kBillboardDistance;
  return written && s->Serialize(&events, 4, 1) == 1 && s->Serialize(&fadeState, 4, 1) == 1 &&
         s->Serialize(&fadeTimer, 4, 1) == 1 && s->Serialize(&fadeFactor, 4, 1) == 1 &&
         s->Serialize(&distance, 4, 1) == 1;
}

// The sample entities: a design file of the data folder (the prototype is
// named by the file, as the design scan names it), the sample it stands on
// and its turn about the vertical axis in degrees. They stand on the valley
// floor beside the lake, where the editor's first view looks.
struct LevelEntity {
  const char* design;
  f32 i, j, turn;
};
constexpr LevelEntity kEntities[] = {
    {"Building/house.ini", 52.f, 46.f, 0.f},   {"Building/house2.ini", 55.f, 50.f, 30.f},
    {"Building/house3.ini", 49.f, 52.f, 60.f}, {"Building/granary.ini", 58.f, 45.f, 0.f},
    {"Resource/stone.ini", 46.f, 58.f, 0.f},   {"Tree/oak.ini", 56.f, 60.f, 0.f},
    {"Tree/pine.ini", 60.f, 62.f, 0.f},        {"Tree/pine.ini", 64.f, 50.f, 0.f},
};

// The keep stands at the valley's head, behind the houses.
constexpr LevelEntity kKeep = {"Building/keep.ini", 52.f, 56.f, 0.f};

// The camp fire inside the wall, south of the houses: a heap of stones
// whose design names the sample fire as its particles.
LevelEntity CampFire() { return LevelEntity{"Decor/campfire.ini", 54.f, 43.5f, 0.f}; }

// The flag the brigands of the lake take as their objective: inside the
// wall, between the camp fire and the granary. Like every objective it is
// seen only in the landscape editor.
constexpr LevelEntity kObjectiveFlag = {"Decor/objective.ini", 56.5f, 43.f, 0.f};

// Every sample entity of the level, in the order they are saved.
std::vector<LevelEntity> SampleEntities() {
  std::vector<LevelEntity> all(std::begin(kEntities), std::end(kEntities));
  all.push_back(kKeep);
  all.push_back(CampFire());
  return all;
}

// The prototypes of the level's entities as the entity records name them:
// the name and class; the program finds the whole prototype by name when it
// loads the level.
class LevelPrototypes {
 public:
  LevelPrototypes() {
    s_self = this;
    entPrototypeLookups lookups;
    lookups.find = &Find;
    lookups.data = &Data;
    entSetPrototypeLookups(lookups);
  }
  ~LevelPrototypes() {
    entSetPrototypeLookups(entPrototypeLookups());
    s_self = nullptr;
  }
  LevelPrototypes(const LevelPrototypes&) = delete;
  LevelPrototypes& operator=(const LevelPrototypes&) = delete;

  // The prototype of a design file: its name is the file's name without
  // folder and extension, its class the [IDENTITY] ClassName the file
  // itself gives. Null (with a message) for a file that names no class.
  const proPrototype* Read(const std::string& data, const char* design) {
    const std::string path = data + "/Design/" + design;
    krINI ini;
    krString className;
    s_includeFolder = data + "/Design/Base/";
    if (!ini.LoadWithResolver(path.c_str(), &ResolveInclude) || !ini.GetRawValue("IDENTITY", "ClassName", className)) {
      std::fprintf(stderr, "mklevel: %s names no entity class\n", path.c_str());
      return nullptr;
    }
    const i32 classId = proEntityClassIdOfTable(className.GetText());
    if (classId == proCLASS_NONE) {
      std::fprintf(stderr, "mklevel: %s: unknown class %s\n", path.c_str(), className.GetText());
      return nullptr;
    }
    std::string name = design;
    name = name.substr(name.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    for (const auto& known : m_prototypes) {
      if (name == known->name.GetText()) return Of(known.get());
    }
    auto prototype = std::make_unique<entPrototypeData>();
    prototype->name.Assign(name.c_str());
    prototype->classId = classId;
    // The record saves the hit points: a building starts whole.
    prototype->damagePoints = ini.GetFloat("SIM", "DamagePoints", 0.f);
    // An employer saves its pool of workers, sized from these.
    prototype->maxWorker = static_cast<u32>(std::max(ini.GetInt("SIM", "MaxWorker", 0), 0));
    prototype->workerPriority = ini.GetInt("SIM", "PriorityWorker", -1);
    prototype->workerArea = ini.GetFloat("SIM", "WorkerArea", 0.f);
    m_prototypes.push_back(std::move(prototype));
    return Of(m_prototypes.back().get());
  }

 private:
  static const proPrototype* Of(const entPrototypeData* data) { return reinterpret_cast<const proPrototype*>(data); }
  static const proPrototype* Find(const char* name) {
    for (const auto& known : s_self->m_prototypes) {
      if (strcasecmp(known->name.GetText(), name) == 0) return Of(known.get());
    }
    return nullptr;
  }
  static const entPrototypeData* Data(const proPrototype* prototype) {
    return reinterpret_cast<const entPrototypeData*>(prototype);
  }
  // The design files include the shared ones of the Base folder by name.
  static void ResolveInclude(const krString& value, krString& path) {
    path = value.GetText()[0] == '/' ? value : krString((s_includeFolder + value.GetText()).c_str());
  }
  static inline std::string s_includeFolder;
  static inline LevelPrototypes* s_self = nullptr;
  std::vector<std::unique_ptr<entPrototypeData>> m_prototypes;
};

// The world height under a sample that the lowest of its neighbours gives,
// so that a model set there stands on the ground, never above it.
f32 GroundHeight(const tcHeightMap& heights, const tcTerrainSize& size, u32 i, u32 j) {
  f32 lowest = 65535.f;
  for (u32 y = (j > 0 ? j - 1 : 0); y <= std::min(j + 1, size.Height - 1); ++y)
    for (u32 x = (i > 0 ? i - 1 : 0); x <= std::min(i + 1, size.Width - 1); ++x)
      lowest = std::min(lowest, static_cast<f32>(heights.GetRaw(x, y)));
  return lowest * size.HeightScale;
}

// The sample wall: a run of five elements, one sample long each, along the
// valley floor south of the houses, its middle element a gate and a tower
// at its east end. Each element stands on the ground under it.
struct LevelWall {
  static constexpr f32 kFirstI = 50.f, kJ = 41.f;
  static constexpr u32 kElements = 5, kGate = 2;
};

bool AddWall(LevelPrototypes& prototypes, entManager& manager, const tcHeightMap& heights, const tcTerrainSize& size,
             const std::string& data) {
  const proPrototype* wall = prototypes.Read(data, "Defense/wall.ini");
  const proPrototype* gate = prototypes.Read(data, "Defense/gate.ini");
  const proPrototype* tower = prototypes.Read(data, "Defense/tower.ini");
  if (!wall || !gate || !tower) return false;
  const auto ground = [&](f32 i) {
    return kmPnt3<float>(i * size.CellSize, LevelWall::kJ * size.CellSize,
                         GroundHeight(heights, size, static_cast<u32>(i), static_cast<u32>(LevelWall::kJ)));
  };
  const auto place = [&](entBase* entity, const proPrototype* prototype, f32 i) {
    entity->SetPrototype(prototype, false);
    entity->BuildGraphic();
    kmMatrix4 m;
    m.SetIdentity();
    m.SetTranslation(ground(i));
    entity->SetLocalMatrix(m);
    manager.AddEntity(entity);
  };
  auto* run = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
  manager.AddEntity(run);
  const f32 lastI = LevelWall::kFirstI + static_cast<f32>(LevelWall::kElements);
  run->SetSegment(ground(LevelWall::kFirstI), ground(lastI));
  for (u32 k = 0; k < LevelWall::kElements; ++k) {
    const bool isGate = k == LevelWall::kGate;
    auto* element = static_cast<entWall*>(entCreateEntity(isGate ? entCLASS_DOOR : entCLASS_WALL));
    place(element, isGate ? gate : wall, LevelWall::kFirstI + static_cast<f32>(k) + 0.5f);
    run->AddElement(element);
    element->AddDefence(run);
  }
  auto* corner = static_cast<entTower*>(entCreateEntity(entCLASS_TOWER));
  place(corner, tower, lastI);
  run->AddTower(corner);
  corner->AddDefence(run);
  return true;
}

// The archers a mission's tower holds from the start.
constexpr u32 kTowerGarrisonUnits = 5;

bool AddTowerGarrison(entBase* tower) {
  return entDungeon::CreateGarrison(tower, kTowerGarrisonUnits, 1, entDungeon::kFirstGarrisonType);
}

// The sample farm and its field: the farm stands east of the granary, its
// field a square of four samples a side north of it, planted as the
// field layer of "Field/field.ini" plants it, every crop on the ground.
struct LevelFarm {
  static constexpr f32 kFarmI = 61.f, kFarmJ = 47.f;
  static constexpr f32 kFieldI0 = 59.f, kFieldJ0 = 48.f, kFieldSide = 4.f;
};

bool AddFarm(LevelPrototypes& prototypes, entManager& manager, const tcHeightMap& heights, const tcTerrainSize& size,
             const std::string& data) {
  const proPrototype* farm = prototypes.Read(data, "Building/farm.ini");
  const proPrototype* field = prototypes.Read(data, "Field/field.ini");
  if (!farm || !field || !prototypes.Read(data, "Field/sheaf.ini")) return false;
  const auto ground = [&](f32 i, f32 j) {
    return kmPnt3<float>(i * size.CellSize, j * size.CellSize,
                         GroundHeight(heights, size, static_cast<u32>(i), static_cast<u32>(j)));
  };
  entBase* house = entCreateEntity(static_cast<u32>(entPrototypeDataOf(farm)->classId));
  house->SetPrototype(farm, false);
  house->BuildGraphic();
  kmMatrix4 m;
  m.SetIdentity();
  m.SetTranslation(ground(LevelFarm::kFarmI, LevelFarm::kFarmJ));
  house->SetLocalMatrix(m);
  manager.AddEntity(house);

  krINI ini;
  const std::string path = data + "/Design/Field/field.ini";
  if (!ini.Load(path.c_str(), false, false)) return false;
  simSurfaceLayer layer;
  layer.ReadIni(ini);
  auto* plot = static_cast<entField*>(entCreateEntity(entCLASS_FIELD));
  const f32 x0 = LevelFarm::kFieldI0 * size.CellSize, y0 = LevelFarm::kFieldJ0 * size.CellSize;
  const f32 x1 = x0 + LevelFarm::kFieldSide * size.CellSize, y1 = y0 + LevelFarm::kFieldSide * size.CellSize;
  kmPolygonContour outline;
  for (kmPnt2<float> p : {kmPnt2<float>(x0, y0), kmPnt2<float>(x1, y0), kmPnt2<float>(x1, y1), kmPnt2<float>(x0, y1),
                          kmPnt2<float>(x0, y0)})
    outline.push_back(p);
  plot->SetSurfaceLayer(&layer);
  plot->SetPolygon(outline);
  plot->SetPrototype(field, false);
  plot->SetHitPoints(ini.GetFloat("SIM", "DamagePoints", 0.f));
  plot->PlantCrops();
  plot->SetSurfaceLayer(nullptr);
  for (u32 k = 0; k < plot->GetMemberCount(); ++k) {
    sgGraphic* crop = plot->GetMember(k);
    kmMatrix4 at = crop->GetLocalMatrix();
    at[14] = ground(at[12] / size.CellSize, at[13] / size.CellSize).z;
    crop->SetLocalMatrix(at);
  }
  const f32 ci = LevelFarm::kFieldI0 + LevelFarm::kFieldSide * 0.5f,
            cj = LevelFarm::kFieldJ0 + LevelFarm::kFieldSide * 0.5f;
  m.SetTranslation(ground(ci, cj));
  plot->SetLocalMatrix(m);
  plot->SetDoorPoint(ground(ci, cj));
  manager.AddEntity(plot);
  return true;
}

// The sample forests: patches of the three sample tree kinds on open, flat
// ground of the valley, planted into the forest cells as the tree brush
// plants them (centre in samples, radius in samples, trees tried).
struct LevelForest {
  f32 i, j, radius;
  u32 trees;
};
constexpr LevelForest kForests[] = {{64.f, 57.f, 5.f, 60}, {44.f, 47.f, 4.f, 45}, {57.f, 67.f, 4.f, 45}};
constexpr const char* kForestTrees[] = {"Tree/oak.ini", "Tree/pine.ini", "Tree/bush.ini"};
constexpr u32 kForestSeed = 4077;
// Ground steeper than this (world units across a sample's neighbours) or
// nearer than this to a sample entity (samples) is left bare.
constexpr f32 kForestMaxRise = 150.f;
constexpr f32 kForestClearance = 3.f;
// The lowest ground a tree takes (raw steps): just above the water.
constexpr f32 kForestAboveWater = tcWaterModule::kDefaultWaterLevel + 400.f;
// The half width a new tree asks for: none, so the sample forests stand
// denser than the brush plants (it asks half the new tree's width).
constexpr f32 kForestHalfWidth = 0.f;

bool PlantForests(entForestModule& forests, LevelPrototypes& prototypes, const tcHeightMap& heights,
                  const tcTerrainSize& size, const std::string& data) {
  const proPrototype* kinds[3];
  for (u32 k = 0; k < 3; ++k)
    if (!(kinds[k] = prototypes.Read(data, kForestTrees[k]))) return false;
  forests.InitGrid(size.Width, size.Height, size.CellSize);
  plCrt::Srand(kForestSeed);
  const auto fraction = [] { return static_cast<f32>(plCrt::Rand()) / (plCrt::RAND_MAX_WIN + 1.f); };
  for (const LevelForest& patch : kForests)
    for (u32 n = 0; n < patch.trees; ++n) {
      const f32 angle = fraction() * 6.2831853f, reach = std::sqrt(fraction()) * patch.radius;
      const f32 fi = patch.i + std::cos(angle) * reach, fj = patch.j + std::sin(angle) * reach;
      const u32 i = static_cast<u32>(fi), j = static_cast<u32>(fj);
      const proPrototype* kind = kinds[plCrt::Rand() % 3];
      bool clear = i > 0 && j > 0 && i + 1 < size.Width && j + 1 < size.Height;
      for (const LevelEntity& placed : SampleEntities())
        clear = clear && std::hypot(placed.i - fi, placed.j - fj) >= kForestClearance;
      if (!clear) continue;
      const f32 lowest = GroundHeight(heights, size, i, j);
      f32 highest = lowest;
      for (u32 y = j - 1; y <= j + 1; ++y)
        for (u32 x = i - 1; x <= i + 1; ++x) highest = std::max(highest, heights.GetRaw(x, y) * size.HeightScale);
      if (highest - lowest >= kForestMaxRise || lowest < kForestAboveWater * size.HeightScale) continue;
      const kmPnt3<float> at(fi * size.CellSize, fj * size.CellSize, lowest);
      entForest* forest = forests.GetGrid().GetCellAt(at.x, at.y);
      if (!forest || !forest->HasRoomFor(at, kForestHalfWidth)) continue;
      sgGraphic* node = forest->CreateMemberGraphic(kind);
      if (!node) continue;
      kmMatrix4 m;
      m.SetRotationZ(angle);
      m.SetTranslation(at);
      node->SetLocalMatrix(m);
      forest->AddMember(node, kind);
    }
  return true;
}

// The village's water and stores: a well east of the lane, between the
// houses, and the granary's start food, so that fed and watered houses
// grow (in samples; food in the granary's units, all it holds: the
// "Surface" of the sample's granary.ini).
struct LevelSupplies {
  static constexpr f32 kWellI = 54.f, kWellJ = 47.f;
  static constexpr f32 kStartFood = 200.f;
};

bool AddWellAndStores(LevelPrototypes& prototypes, entManager& manager, const tcHeightMap& heights,
                      const tcTerrainSize& size, const std::string& data) {
  const proPrototype* well = prototypes.Read(data, "Building/well.ini");
  entBase* entity = well ? entCreateEntity(static_cast<u32>(entPrototypeDataOf(well)->classId)) : nullptr;
  if (!entity) return false;
  entity->SetPrototype(well, false);
  entity->BuildGraphic();
  kmMatrix4 m;
  m.SetIdentity();
  const u32 i = static_cast<u32>(LevelSupplies::kWellI), j = static_cast<u32>(LevelSupplies::kWellJ);
  m.SetTranslation(kmPnt3<float>(LevelSupplies::kWellI * size.CellSize, LevelSupplies::kWellJ * size.CellSize,
                                 GroundHeight(heights, size, i, j)));
  entity->SetLocalMatrix(m);
  manager.AddEntity(entity);
  for (entBase* building : manager.GetList(entLIST_BUILDINGS))
    if (auto* granary = dynamic_cast<entGranary*>(building)) granary->AddFood(LevelSupplies::kStartFood);
  return true;
}

// The sample road: a street along the valley floor between the first house
// and the granary, and a lane from it north between the other two houses to
// the keep (in samples). Its points take the ground's height; the buildings
// then hang on their nearest road, and the road module's entry is written.
struct LevelRoadPoint {
  f32 i, j;
};
constexpr LevelRoadPoint kRoadStreet[] = {{50.5f, 48.f}, {52.f, 48.f}, {58.f, 48.f}};
constexpr LevelRoadPoint kRoadLane[] = {{52.f, 48.f}, {52.f, 53.6f}};

bool LaySampleRoad(krFileZipDir* archive, simModuleRoad& roads, entManager& manager, const tcHeightMap& heights,
                   const tcTerrainSize& size) {
  simModuleRoadGraph* graph = roads.GetGraph();
  const auto ground = [&](const LevelRoadPoint& p) {
    return kmPnt3<f32>(p.i * size.CellSize, p.j * size.CellSize,
                       GroundHeight(heights, size, static_cast<u32>(p.i), static_cast<u32>(p.j)));
  };
  const auto lay = [&](const auto& run) {
    for (size_t k = 0; k + 1 < std::size(run); ++k)
      graph->AddRoad(ground(run[k]), ground(run[k + 1]), simROAD_PLAIN, nullptr);
  };
  lay(kRoadStreet);
  lay(kRoadLane);
  for (entBase* entity : manager.GetList(entLIST_BUILDINGS))
    if (auto* building = dynamic_cast<entBuilding*>(entity)) building->ConnectToNearestRoad();
  return AddModuleEntry(archive, roads.GetName(), [&](krStreamIO* s) { return roads.m_bSerializeSituation(s); });
}

// The sample's employers (the farm, its field, the granary...): each takes
// its pool of workers as the editor's placement gives it, so that the level
// starts with places for the houses' people to work in.
void RegisterSampleEmployers(entManager& manager, entWorkerPoolManager& workers) {
  for (entList list : {entLIST_BUILDINGS, entLIST_FIELDS})
    for (entBase* entity : manager.GetList(list))
      if (!entity->GetWorkerPool()) workers.RegisterEmployer(entity);
}

// A troop's units written with the puppets: count of them in a row
// across (i, j), each owned by the troop's entity.
struct LevelTroopUnits {
  const entEnemy* troop;
  f32 i, j;
  u32 count;
};

bool AddSamplePuppets(krFileZipDir* archive, proPuppetManager& puppets, const tcHeightMap& heights,
                      const tcTerrainSize& size, const entEnemy* raiders, const std::vector<LevelTroopUnits>& troops);

// An enemy troop outside the wall, within reach of its tower's archers: its
// entity, whose chief is not the player's, and (written with the puppets)
// its units, which the chief takes back when the level loads.
struct LevelRaiders {
  static constexpr f32 kI = 55.f, kJ = 37.5f, kSpacing = 0.6f, kCampJ = 38.5f;
  static constexpr u32 kUnits = 5;
};

entEnemy* AddRaiders(LevelPrototypes& prototypes, entManager& manager, const tcHeightMap& heights,
                     const tcTerrainSize& size, const std::string& data) {
  const proPrototype* troop = prototypes.Read(data, "Troop/raiders.ini");
  if (!troop) return nullptr;
  auto* raiders = static_cast<entEnemy*>(entCreateEntity(entCLASS_ENEMY));
  raiders->SetPrototype(troop, false);
  raiders->BuildGraphic();
  kmMatrix4 m;
  m.SetIdentity();
  m.SetTranslation(kmPnt3<float>(
      LevelRaiders::kI * size.CellSize, LevelRaiders::kCampJ * size.CellSize,
      GroundHeight(heights, size, static_cast<u32>(LevelRaiders::kI), static_cast<u32>(LevelRaiders::kCampJ))));
  raiders->SetLocalMatrix(m);
  raiders->SetWaiting(false);
  raiders->GetChief()->SetPlayer(false);
  raiders->SetEditorField(entEnemy::kNameField, "Pillards");
  manager.AddEntity(raiders);
  return raiders;
}

// Two troops of the two sides on the meadow south of the raiders' camp,
// their footprints overlapping, each marching to where it stands: the
// player's and an enemy's. The fight between them starts in the game's
// first frame; the action manager's entry holds their marches.
struct LevelTroopPair {
  static constexpr f32 kI = 52.f, kJ = 35.f, kGap = 0.4f;  // samples
  static constexpr u32 kUnits = 3;
  static constexpr f32 kFootprint = 400.f;
  static constexpr i32 kGoToPointOrder = 16;
};

entEnemy* AddMarchingTroop(LevelPrototypes& prototypes, entManager& manager, const tcHeightMap& heights,
                           const tcTerrainSize& size, const std::string& data, f32 i, bool player, const char* name) {
  const proPrototype* troop = prototypes.Read(data, "Troop/raiders.ini");
  if (!troop) return nullptr;
  auto* enemy = static_cast<entEnemy*>(entCreateEntity(entCLASS_ENEMY));
  enemy->SetPrototype(troop, false);
  enemy->BuildGraphic();
  const kmPnt3<float> at(
      i * size.CellSize, LevelTroopPair::kJ * size.CellSize,
      GroundHeight(heights, size, static_cast<u32>(std::lround(i)), static_cast<u32>(LevelTroopPair::kJ)));
  kmMatrix4 m;
  m.SetIdentity();
  m.SetTranslation(at);
  enemy->SetLocalMatrix(m);
  enemy->SetWaiting(false);
  enemy->SetEditorField(entEnemy::kNameField, name);
  manager.AddEntity(enemy);
  proTaskChief* chief = enemy->GetChief();
  chief->SetPlayer(player);
  chief->SetTypeName(name);
  chief->SetPosition(at);
  chief->GetFootprint().SetFromCenter(kmPnt2<float>(at.x, at.y), LevelTroopPair::kFootprint,
                                      LevelTroopPair::kFootprint);
  chief->GetOrder().m_taskType = LevelTroopPair::kGoToPointOrder;
  chief->GetOrder().m_destination = at;
  chief->LaunchOrder();
  return enemy;
}

// A sample entity placed through its scene node as the editor places one;
// null when its design names no class.
entBase* PlaceEntity(LevelPrototypes& prototypes, entManager& manager, const tcHeightMap& heights,
                     const tcTerrainSize& size, const std::string& data, const LevelEntity& placed) {
  const proPrototype* prototype = prototypes.Read(data, placed.design);
  entBase* entity = prototype ? entCreateEntity(static_cast<u32>(entPrototypeDataOf(prototype)->classId)) : nullptr;
  if (!entity) return nullptr;
  entity->SetPrototype(prototype, false);
  entity->BuildGraphic();
  const u32 i = static_cast<u32>(placed.i), j = static_cast<u32>(placed.j);
  kmMatrix4 m;
  m.SetRotationZ(placed.turn * 0.017453292f);
  m.SetTranslation(
      kmPnt3<float>(placed.i * size.CellSize, placed.j * size.CellSize, GroundHeight(heights, size, i, j)));
  entity->SetLocalMatrix(m);
  manager.AddEntity(entity);
  return entity;
}

// Owns the services mklevel fills while it makes the entities.
struct LevelServices {
  LevelServices() = default;
  LevelServices(const LevelServices&) = delete;
  LevelServices& operator=(const LevelServices&) = delete;
  ~LevelServices() { wdEmptyServicesOf(this); }
};

// The entries that name entities by key (the territories' objectives),
// written while the entities live: a key names one object in the level.
using LevelKeyedEntries = std::function<bool(entBase* objective)>;

// The entity controller's entry: the sample entities, each placed through
// its scene node as the editor places one, saved by the entity classes.
bool AddEntities(krFileZipDir* archive, const tcHeightMap& heights, const tcTerrainSize& size, const std::string& data,
                 simModuleRoad* roads, bool marchingTroops, bool mainKeep, const LevelKeyedEntries& keyedEntries) {
  entClassRegister* registry = entCreateClassRegistry();
  entRegisterEntityClasses(*registry);
  entSetClassRegistry(registry);
  bool ok = true;
  {
    LevelPrototypes prototypes;
    entManager manager;
    entWorkerPoolManager workers;
    // The garrisons' packages and their units, as the editor makes them;
    // the services over the packages go empty once they are gone.
    proPuppetManager puppets;
    const LevelServices services;
    TroopsPackageManager packages;
    entFillGarrisonPackages(entGarrisonServices::Get(), &services);
    for (const LevelEntity& placed : SampleEntities())
      ok = ok && PlaceEntity(prototypes, manager, heights, size, data, placed);
    // A mission's keep is the city's main keep, as the first keep the
    // editor places: it carries the crown, and the mission is lost when
    // it falls. Its garrison is the one the first keep placed gets.
    if (mainKeep)
      for (entBase* keep : manager.GetList(entLIST_KEEPS)) {
        entDungeon::SetMainKeep(static_cast<entDungeon*>(keep));
        ok = entDungeon::CreateGarrison(keep, entDungeon::kFirstGarrisonUnits, 1, entDungeon::kFirstGarrisonType);
        break;
      }
    ok = ok && AddWall(prototypes, manager, heights, size, data);
    // A mission's tower is manned: its archers defend the wall.
    if (ok && mainKeep)
      for (entBase* tower : manager.GetList(entLIST_TOWERS)) ok = ok && AddTowerGarrison(tower);
    ok = ok && AddFarm(prototypes, manager, heights, size, data);
    ok = ok && AddWellAndStores(prototypes, manager, heights, size, data);
    entBase* objective = ok ? PlaceEntity(prototypes, manager, heights, size, data, kObjectiveFlag) : nullptr;
    ok = ok && objective;
    entEnemy* raiders = ok ? AddRaiders(prototypes, manager, heights, size, data) : nullptr;
    ok = ok && raiders;
    // The tasks of the marching troops belong to the action manager, which
    // their chiefs join as they are made.
    std::optional<proActionManager> actions;
    std::vector<LevelTroopUnits> troopUnits;
    if (ok && marchingTroops) {
      actions.emplace();
      const f32 i[2] = {LevelTroopPair::kI, LevelTroopPair::kI + LevelTroopPair::kGap};
      const entEnemy* guards = AddMarchingTroop(prototypes, manager, heights, size, data, i[0], true, "Gardes");
      const entEnemy* band = AddMarchingTroop(prototypes, manager, heights, size, data, i[1], false, "Routiers");
      ok = guards && band;
      if (ok) {
        troopUnits.push_back({guards, i[0], LevelTroopPair::kJ - 0.5f, LevelTroopPair::kUnits});
        troopUnits.push_back({band, i[1], LevelTroopPair::kJ + 0.5f, LevelTroopPair::kUnits});
      }
    }
    ok = ok && (!roads || LaySampleRoad(archive, *roads, manager, heights, size));
    entForestModule forests(nullptr);
    ok = ok && PlantForests(forests, prototypes, heights, size, data);
    if (ok) RegisterSampleEmployers(manager, workers);
    if (ok) {
      entController controller;
      krStreamBin stream;
      stream.Allocate(0);
      stream.SetSerializeMode(krSERIALIZE_SAVE);
      ok = controller.WriteEntry(&stream);
      stream.Seek(0, 0);
      stream.SetSerializeMode(krSERIALIZE_LOAD);
      ok = ok && archive->AddFileUndated(entController::kEntryName, &stream, stream.GetSize(), false);
      ok = ok &&
           AddModuleEntry(archive, forests.GetName(), [&](krStreamIO* s) { return forests.m_bSerializeSituation(s); });
      // The puppets name the troop they belong to: they are written while
      // it lives.
      ok = ok && AddSamplePuppets(archive, puppets, heights, size, raiders, troopUnits);
      if (actions) ok = ok && AddModuleEntry(archive, "action", [&](krStreamIO* s) { return actions->Serialize(s); });
      ok = ok && keyedEntries(objective);
    }
  }
  entSetClassRegistry(nullptr);
  KR_DELETE(registry);
  return ok;
}

// The townsmen walking between the sample houses, saved as the puppet
// manager's crowd: sample (i, j) and heading (radians). The program draws
// them with the first puppet kind, walking.
struct LevelPuppet {
  f32 i, j, heading;
};
constexpr LevelPuppet kPuppets[] = {
    {53.4f, 47.6f, 0.6f}, {54.1f, 48.7f, 3.8f}, {50.6f, 50.5f, 2.2f}, {51.3f, 49.7f, 5.1f}, {56.6f, 48.3f, 1.4f},
    {53.1f, 44.9f, 4.4f}, {50.5f, 53.3f, 0.2f}, {56.3f, 51.4f, 2.9f}, {52.6f, 48.9f, 4.9f}, {57.2f, 46.6f, 1.9f}};

bool AddSamplePuppets(krFileZipDir* archive, proPuppetManager& puppets, const tcHeightMap& heights,
                      const tcTerrainSize& size, const entEnemy* raiders, const std::vector<LevelTroopUnits>& troops) {
  for (const LevelPuppet& placed : kPuppets) {
    proPuppetIA* puppet = puppets.CreatePuppet(nullptr);
    if (!puppet || !puppet->m_pAnimState) return false;
    const u32 i = static_cast<u32>(std::lround(placed.i)), j = static_cast<u32>(std::lround(placed.j));
    const f32 at[3] = {placed.i * size.CellSize, placed.j * size.CellSize,
                       static_cast<f32>(heights.GetRaw(i, j)) * size.HeightScale};
    std::copy(at, at + 3, puppet->m_position);
    std::copy(at, at + 3, puppet->m_previousPosition);
    puppet->m_heading = placed.heading;
    puppet->m_pAnimState->m_currentAnimation = proPUPPET_ANIM_WALK;
  }
  for (u32 k = 0; raiders && k < LevelRaiders::kUnits; ++k) {
    proPuppetIA* unit = puppets.CreatePuppet(nullptr);
    if (!unit || !unit->m_pAnimState) return false;
    const f32 i = LevelRaiders::kI + (static_cast<f32>(k) - 2.f) * LevelRaiders::kSpacing;
    const f32 at[3] = {i * size.CellSize, LevelRaiders::kJ * size.CellSize,
                       static_cast<f32>(heights.GetRaw(static_cast<u32>(std::lround(i)),
                                                       static_cast<u32>(std::lround(LevelRaiders::kJ)))) *
                           size.HeightScale};
    std::copy(at, at + 3, unit->m_position);
    std::copy(at, at + 3, unit->m_previousPosition);
    unit->m_heading = 1.5707964f;
    unit->m_pOwner = const_cast<entEnemy*>(raiders);
    unit->m_ownerType = proPuppetIA::kOwnerChief;
    unit->m_pAnimState->m_currentAnimation = proPUPPET_ANIM_WAIT;
  }
  for (const LevelTroopUnits& troop : troops)
    for (u32 k = 0; k < troop.count; ++k) {
      proPuppetIA* unit = puppets.CreatePuppet(nullptr);
      if (!unit || !unit->m_pAnimState) return false;
      const f32 i = troop.i + (static_cast<f32>(k) - 1.f) * LevelRaiders::kSpacing * 0.5f;
      const u32 cellI = static_cast<u32>(std::lround(i)), cellJ = static_cast<u32>(std::lround(troop.j));
      const f32 at[3] = {i * size.CellSize, troop.j * size.CellSize,
                         static_cast<f32>(heights.GetRaw(cellI, cellJ)) * size.HeightScale};
      std::copy(at, at + 3, unit->m_position);
      std::copy(at, at + 3, unit->m_previousPosition);
      unit->m_pOwner = const_cast<entEnemy*>(troop.troop);
      unit->m_ownerType = proPuppetIA::kOwnerChief;
      unit->m_pAnimState->m_currentAnimation = proPUPPET_ANIM_WALK;
    }
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  return puppets.SaveSituation(stream) &&
         AddRawEntry(archive, proPuppetManager::kEntryName, stream.GetData(), stream.GetSize());
}

// The brigands' land: a field south of the village's wall, between the
// east border line and this column, from this row to the wall (in samples):
// its middle lies a short march from the village.
struct LevelBrigandLand {
  static constexpr f32 kEastI = 70.f, kSouthJ = 24.f, kNorthJ = 39.f;
};

// The territory module's entry: cells cut by border lines that pass east
// and north of the lake of the first view, clear of its water, and round
// the brigands' land; the player holds the south-west cell with the lake
// and the brigands "Brigands du lac" theirs, whose objective (when the
// level has entities) is the flag in the village. The village stands in
// the large eastern cell, which its buildings claim for the player.
bool AddTerritories(krFileZipDir* archive, const tcTerrainSize& size, entBase* objective) {
  const f32 eastLine = (kLakeX + kLakeRadius + 3.f) * size.CellSize;
  const f32 northLine = (kLakeY + kLakeRadius + 3.f) * size.CellSize;
  const f32 landEast = LevelBrigandLand::kEastI * size.CellSize;
  const f32 landSouth = LevelBrigandLand::kSouthJ * size.CellSize,
            landNorth = LevelBrigandLand::kNorthJ * size.CellSize;
  bool ok = false;
  {
    simTerritoryModule module(nullptr);
    module.SetMapFrame(size.Width, size.Height, size.CellSize);
    module.m_vReset();
    const f32 top = static_cast<f32>(size.Height - 1) * size.CellSize;
    module.AddBorderLine(kmPnt3<f32>(eastLine, 0.f, 0.f), kmPnt3<f32>(eastLine, top, 0.f));
    module.AddBorderLine(kmPnt3<f32>(0.f, northLine, 0.f), kmPnt3<f32>(eastLine, northLine, 0.f));
    module.AddBorderLine(kmPnt3<f32>(eastLine, landNorth, 0.f), kmPnt3<f32>(landEast, landNorth, 0.f));
    module.AddBorderLine(kmPnt3<f32>(landEast, landNorth, 0.f), kmPnt3<f32>(landEast, landSouth, 0.f));
    module.AddBorderLine(kmPnt3<f32>(landEast, landSouth, 0.f), kmPnt3<f32>(eastLine, landSouth, 0.f));
    simTerritory* player = module.GetPlayerTerritory();
    simTerritoryCell* home = module.GetCellAt(eastLine * 0.5f, northLine * 0.5f);
    simTerritoryCell* east = module.GetCellAt((eastLine + landEast) * 0.5f, (landSouth + landNorth) * 0.5f);
    if (player && home && east) {
      home->SetOwner(player, false);
      player->AddCell(home);
      simTerritory* brigands = module.AddTerritory();
      brigands->name = "Brigands du lac";
      brigands->SetInvasionTime(simTerritory::kNever);
      brigands->SetMainCell(east);
      if (objective) brigands->AddObjective(objective);
      ok =
          AddModuleEntry(archive, "simTerritoryModule", [&](krStreamIO* s) { return module.m_bSerializeSituation(s); });
    }
  }
  return ok;
}

// The script module's entry of a mission: the sample project in the run
// list, started at load. A mission is a game as the editor saves one: the
// in-game screen's entry holds a new city with the city rules of the data
// folder (its entry version, 0, then the city's record), so the game's load
// of a saved game takes it.
bool AddMission(krFileZipDir* archive, const char* project, const std::string& data) {
  genModuleScript script(nullptr);
  script.RunList.emplace_back(project);
  script.RunInitGame = 1;
  simCity city;
  krINI rules;
  if (!rules.Load((data + "/Sim/city.ini").c_str())) {
    std::fprintf(stderr, "mklevel: %s/Sim/city.ini cannot be read\n", data.c_str());
    return false;
  }
  city.GetParams()->LoadFrom(&rules, nullptr);
  city.SetGold(city.GetParams()->StartMoney);
  return AddModuleEntry(archive, script.GetName(), [&](krStreamIO* s) { return script.m_bSerializeSituation(s); }) &&
         AddModuleEntry(archive, "gmoInGameScreenModule", [&](krStreamIO* s) {
           u32 version = 0;
           return s->Serialize(&version, 4, 1) == 1 && city.Serialize(s);
         });
}

bool WriteLevel(const char* path, const LevelOptions& options) {
  const u32 seed = options.seed, side = options.side;
  tcTerrainSize size;  // 192 x 192 samples of 800 units unless told
  size.Width = size.Height = side;
  size.ComputeBlocks();
  if (const char* problem = size.Problem()) {
    std::fprintf(stderr, "mklevel: a side of %u samples: %s\n", side, problem);
    return false;
  }
  const LevelNoise noise(seed, 64);
  const f32 width = static_cast<f32>(size.Width);

  tcHeightMap heights(&size);
  heights.Resize(size.Width, size.Height, kBaseHeight);
  for (u32 j = 0; j < size.Height; ++j)
    for (u32 i = 0; i < size.Width; ++i)
      heights.SetRaw(i, j, static_cast<u16>(Heights(noise, static_cast<f32>(i), static_cast<f32>(j), width)));
  heights.RecomputeSlope();

  tcSoilMap soils(&size);
  soils.Reset();
  const i32 last = static_cast<i32>(size.Width) - 1;
  soils.RecomputeClasses(heights, tcWaterModule::kDefaultWaterLevel, 0, 0, last, static_cast<i32>(size.Height) - 1);
  for (u32 j = 0; j < size.Height; ++j)
    for (u32 i = 0; i < size.Width; ++i)
      soils.Soils().At(i, j) = SoilAt(noise, heights.GetRaw(i, j), static_cast<f32>(i), static_cast<f32>(j), width);
  for (u32 j = 0; j < size.Height; ++j)
    for (u32 i = 0; i < size.Width; ++i)
      if (soils.Classes().At(i, j) == 0)
        soils.ForestFloor().At(i, j) =
            ForestAt(noise, soils.Soils().At(i, j), static_cast<f32>(i), static_cast<f32>(j), width) ? 1 : 0;

  wdSituationWriter writer;
  if (!writer.Open(path, "wbpk")) return false;
  krFileZipDir* archive = writer.GetArchive();
  bool ok = AddRawEntry(archive, "v0.1.0.40", nullptr, 0);
  ok = ok && AddRawEntry(archive, "TerrainController.situation", &size, sizeof(size));
  ok = ok && AddModuleEntry(archive, "tcTerrainModule",
                            [&](krStreamIO* s) { return heights.Serialize(s) && soils.Serialize(s); });
  ok = ok && AddModuleEntry(archive, "tcTerrainShaderModule", [](krStreamIO* s) {
         u32 version = kShaderEntryVersion;
         i32 set = kTextureSet;
         return s->Serialize(&version, 4, 1) == 1 && s->Serialize(&set, 4, 1) == 1;
       });
  ok = ok && AddModuleEntry(archive, "tcWaterModule", [](krStreamIO* s) {
         u32 version = kWaterEntryVersion;
         u16 level = tcWaterModule::kDefaultWaterLevel;
         bool written = s->Serialize(&version, 4, 1) == 1;
         // Two names, each written empty: a count of 1 and its 0 byte.
         for (int name = 0; name < 2 && written; ++name) {
           u32 count = 1;
           char zero = 0;
           written = s->Serialize(&count, 4, 1) == 1 && s->Serialize(&zero, 1, 1) == 1;
         }
         return written && s->Serialize(&level, 2, 1) == 1;
       });
  std::string data = options.data;
  if (data.empty()) {
    const char* slash = std::strrchr(path, '/');
    data = slash ? std::string(path, static_cast<size_t>(slash - path)) : std::string(".");
  }
  ok = ok && AddModuleEntry(archive, "envWeatherModule", [&](krStreamIO* s) { return SerializeWeathers(s, data); });
  if (ok && (options.clock >= 0 || options.speed >= 0)) {
    genModuleChrono clock(nullptr);
    clock.SetGameTime(options.clock >= 0 ? options.clock : 0);
    if (options.speed >= 0) clock.SetSpeed(static_cast<u32>(options.speed), 1);
    ok = AddModuleEntry(archive, "genModuleChrono", [&](krStreamIO* s) { return clock.m_bSerializeSituation(s); });
  }
  // One link table for every entry: a key names one object in the whole
  // level, as when the program saves it.
  cLinkTable links;
  links.Reset();
  links.BeginSave();
  g_pLinkTable = &links;
  // The road lives until the keys are forgotten: its points and links are
  // small, and a later entry's objects made at their addresses would take
  // their keys.
  simModuleRoad roads(nullptr);
  const auto territories = [&](entBase* objective) {
    return !options.territories || AddTerritories(archive, size, objective);
  };
  if (ok && options.entities)
    ok = AddEntities(archive, heights, size, data, options.roads ? &roads : nullptr, options.troops, options.mission,
                     territories);
  else if (ok)
    ok = territories(nullptr);
  links.EndSave();
  g_pLinkTable = nullptr;
  if (ok && options.mission) ok = AddMission(archive, options.project, data);
  if (ok && options.camera)
    ok = AddModuleEntry(archive, "genCameraModule", [&](krStreamIO* s) { return SerializeCamera(s, options); });
  if (!ok) {
    writer.Abandon();
    return false;
  }
  return writer.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  LevelOptions options;
  std::vector<const char*> positional;
  bool usage = argc < 2;
  for (int k = 1; k < argc && !usage; ++k) {
    if (std::strcmp(argv[k], "-data") == 0 && k + 1 < argc) {
      options.data = argv[++k];
    } else if (std::strcmp(argv[k], "-clock") == 0 && k + 1 < argc) {
      char* end = nullptr;
      const f64 seconds = std::strtod(argv[++k], &end);
      usage = *end != 0 || !(seconds >= 0.0 && seconds < 1e12);
      options.clock = static_cast<i64>(seconds * 1000.0);
    } else if (std::strcmp(argv[k], "-speed") == 0 && k + 1 < argc) {
      char* end = nullptr;
      const long state = std::strtol(argv[++k], &end, 10);
      usage = *end != 0 || state < genModuleChrono::kPause || state > genModuleChrono::kFastest;
      options.speed = static_cast<i32>(state);
    } else if (std::strcmp(argv[k], "-camera") == 0 && k + 6 < argc) {
      f32 v[6];
      for (f32& value : v) {
        char* end = nullptr;
        value = std::strtof(argv[++k], &end);
        usage = usage || *end != 0 || !std::isfinite(value);
      }
      options.camera = true;
      options.cameraAt = {v[0], v[1], v[2]};
      options.lookAt = {v[3], v[4], v[5]};
    } else if (std::strcmp(argv[k], "-noentities") == 0) {
      options.entities = false;
    } else if (std::strcmp(argv[k], "-noterritories") == 0) {
      options.territories = false;
    } else if (std::strcmp(argv[k], "-noroads") == 0) {
      options.roads = false;
    } else if (std::strcmp(argv[k], "-mission") == 0) {
      options.mission = true;
    } else if (std::strcmp(argv[k], "-project") == 0 && k + 1 < argc) {
      options.mission = true;
      options.project = argv[++k];
    } else if (std::strcmp(argv[k], "-troops") == 0) {
      options.troops = true;
    } else if (argv[k][0] == '-') {
      usage = true;
    } else {
      positional.push_back(argv[k]);
    }
  }
  if (usage || positional.empty() || positional.size() > 3) {
    std::fprintf(stderr,
                 "usage: mklevel OUT.zip [SEED [SIDE]] [-data DIR] [-clock SECONDS] [-speed STATE] "
                 "[-camera X Y Z TX TY TZ] [-noentities] [-noterritories] [-noroads] [-mission] [-project NAME.spj] "
                 "[-troops]\n");
    return 2;
  }
  if (positional.size() >= 2) options.seed = static_cast<u32>(std::strtoul(positional[1], nullptr, 10));
  if (positional.size() >= 3) options.side = static_cast<u32>(std::strtoul(positional[2], nullptr, 10));
  if (!WriteLevel(positional[0], options)) {
    std::fprintf(stderr, "mklevel: could not write %s\n", positional[0]);
    return 1;
  }
  return 0;
}
