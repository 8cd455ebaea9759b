// mkmesh: writes the sample meshes of the data folder into the folder named
// on the command line (the staged "Data/Mesh"): a house of two materials, a
// banner hanging from two bones, a shape that morphs into a second one, and
// the sample scene "village.sg" with its side files (the house, a sun aimed
// at a target, an orthographic camera, a tower in three levels of detail and
// a dummy), the same scene in "Screens/" as the main menu's "menu.sg" and
// the end screen's "victory.sg" and "defeat.sg", the campaign map "campaign.sg" and the player's flag "Player_Flag.sg",
// and a scene of one model for each of the house, the shape, the
// banner and the four stages of scaffolding; and the models of the sample
// entities at the world's scale, each a scene of three levels of detail;
// and the materials those meshes name ("Shaders/*.stdmat") with their
// textures ("Textures/"). Every file is made the same way on every run.
//
//   mkmesh FOLDER
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../SampleBmp.h"
#include "../SampleTga.h"
#include "Core/krSafeFile.h"
#include "Core/krStreamBin.h"
#include "Graph3D/Light/lgtLightMdl.h"
#include "Graph3D/LowLevel/kgCameraMdl.h"
#include "Graph3D/Mesh/mshModifier.h"
#include "Graph3D/Mesh/mshMorphModifier.h"
#include "Graph3D/Mesh/mshTriMesh.h"
#include "Graph3D/Mesh/mshTriMeshData.h"
#include "Graph3D/Shader/shdStdmat.h"
#include "Motion/motKeyTrack.h"
#include "Motion/motMotionData.h"
#include "SceneImport/siGraph.h"

namespace {

typedef kmPnt3<f32> P;

void Names(krStringList& list, std::initializer_list<const char*> names) {
  list.clear();
  for (const char* n : names) list.emplace_back(n);
}

bool Save(const std::string& path, const std::function<bool(krStreamIO*)>& transfer) {
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  if (!transfer(&stream)) return false;
  krSafeFile file;
  return file.Begin(path.c_str()) && file.Write(stream.GetData(), stream.GetSize()) && file.Commit();
}

bool SaveData(const std::string& folder, const char* name, mshTriMeshData& data) {
  data.m_name = name;
  return Save(folder + "/" + name, [&](krStreamIO* s) { return data.Serialize(s); });
}

// Appends a quad with its normal and texture coordinates. The corners a, b,
// c, e go round the quad counter-clockwise when its front is seen in the
// right-handed world with x to the left (looking along the normal's
// opposite); the triangles are wound the other way round, which is how the
// front side reaches the screen through the engine's right-handed cameras
// (the materials cull the back side).
void Quad(mshTriMeshData& d, std::vector<u16>& indices, P a, P b, P c, P e, P normal) {
  const u16 first = static_cast<u16>(d.m_positions.size());
  for (const P& p : {a, b, c, e}) {
    d.m_positions.push_back(p);
    d.m_normals.push_back(normal);
  }
  for (const auto& uv :
       {mshTriMeshData::UV{0, 1}, mshTriMeshData::UV{1, 1}, mshTriMeshData::UV{1, 0}, mshTriMeshData::UV{0, 0}})
    d.m_uvSets[0].push_back(uv);
  for (u16 i : {0, 2, 1, 0, 3, 2}) indices.push_back(static_cast<u16>(first + i));
}

void Bounds(mshTriMesh& mesh, const mshTriMeshData& data) {
  P lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  for (const P& p : data.m_positions) {
    lo = P(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
    hi = P(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
  }
  mesh.m_boxMin = lo;
  mesh.m_boxMax = hi;
  mesh.m_sphere.m_center = P((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
  mesh.m_sphere.m_radius = 0.5f * P(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z).Length();
}

bool SaveMesh(const std::string& folder, const char* name, mshTriMesh& mesh) {
  return Save(folder + "/" + name, [&](krStreamIO* s) { return mesh.Serialize(s); });
}

// A mesh of one material over all its triangles: "<name>.mesh" and its data
// "<name>.trdt".
bool SaveOneMaterialMesh(const std::string& folder, const std::string& name, mshTriMeshData& d,
                         const std::vector<u16>& indices, const char* material) {
  mshTriMesh mesh;
  mesh.m_indices = indices;
  Names(mesh.m_batchNames, {material});
  mesh.m_indexRanges = {{0u, u32(indices.size())}};
  mesh.m_dataName = (name + ".trdt").c_str();
  Bounds(mesh, d);
  return SaveData(folder, (name + ".trdt").c_str(), d) && SaveMesh(folder, (name + ".mesh").c_str(), mesh);
}

// Four walls of stone and a two-sided roof of the lamp material.
bool House(const std::string& folder) {
  mshTriMeshData d;
  std::vector<u16> walls, roof;
  const f32 w = 2.f, h = 2.f, top = 3.5f;
  Quad(d, walls, P(-w, 0, -w), P(w, 0, -w), P(w, h, -w), P(-w, h, -w), P(0, 0, -1));
  Quad(d, walls, P(w, 0, -w), P(w, 0, w), P(w, h, w), P(w, h, -w), P(1, 0, 0));
  Quad(d, walls, P(w, 0, w), P(-w, 0, w), P(-w, h, w), P(w, h, w), P(0, 0, 1));
  Quad(d, walls, P(-w, 0, w), P(-w, 0, -w), P(-w, h, -w), P(-w, h, w), P(-1, 0, 0));
  const f32 s = std::sqrt(0.5f);
  Quad(d, roof, P(-w, h, -w), P(w, h, -w), P(w, top, 0), P(-w, top, 0), P(0, s, -s));
  Quad(d, roof, P(w, h, w), P(-w, h, w), P(-w, top, 0), P(w, top, 0), P(0, s, s));
  mshTriMesh mesh;
  mesh.m_indices = walls;
  mesh.m_indices.insert(mesh.m_indices.end(), roof.begin(), roof.end());
  Names(mesh.m_batchNames, {"stone.stdmat", "lamp.stdmat"});
  mesh.m_indexRanges = {{0u, u32(walls.size())}, {u32(walls.size()), u32(mesh.m_indices.size())}};
  mesh.m_dataName = "house.trdt";
  Bounds(mesh, d);
  return SaveData(folder, "house.trdt", d) && SaveMesh(folder, "house.mesh", mesh);
}

// A strip of cloth in rows from y = 0 to y = 4; the lower half follows the
// second bone, the upper the first, with a blended row between.
bool Banner(const std::string& folder) {
  mshTriMeshData d;
  std::vector<u16> indices;
  constexpr u32 kRows = 4;
  for (u32 r = 0; r < kRows; ++r) {
    const f32 y0 = static_cast<f32>(r), y1 = y0 + 1.f;
    Quad(d, indices, P(-1, y0, 0), P(1, y0, 0), P(1, y1, 0), P(-1, y1, 0), P(0, 0, -1));
  }
  auto skin = std::make_shared<mshSkinModifier>();
  kmMatrix4 upper;
  upper.SetTranslationMatrix(P(0, 4, 0));
  kmMatrix4 lower;
  lower.SetTranslationMatrix(P(0, 2, 0));
  skin->m_bones = {{krString("Banner_Top"), upper}, {krString("Banner_Low"), lower}};
  for (const P& p : d.m_positions) {
    const f32 low = p.y < 1.5f ? 1.f : p.y > 2.5f ? 0.f : 0.5f;
    std::vector<mshInfluence> list;
    if (low < 1.f) list.push_back({1.f - low, 0, nullptr, P(p.x, p.y - 4, p.z)});
    if (low > 0.f) list.push_back({low, 1, nullptr, P(p.x, p.y - 2, p.z)});
    skin->m_influences.push_back(list);
  }
  skin->LinkInfluences();
  mshTriMesh mesh;
  mesh.m_indices = indices;
  Names(mesh.m_batchNames, {"lamp.stdmat"});
  mesh.m_indexRanges = {{0u, u32(indices.size())}};
  mesh.m_dataName = "banner.trdt";
  mesh.AddModifier(skin);
  Bounds(mesh, d);
  return SaveData(folder, "banner.trdt", d) && SaveMesh(folder, "banner.mesh", mesh);
}

// A square that morphs into a diamond twice its height.
bool Shape(const std::string& folder) {
  mshTriMeshData base, target;
  std::vector<u16> indices, unused;
  Quad(base, indices, P(-1, -1, 0), P(1, -1, 0), P(1, 1, 0), P(-1, 1, 0), P(0, 0, -1));
  Quad(target, unused, P(0, -2, 0), P(1.5f, 0, 0), P(0, 2, 0), P(-1.5f, 0, 0), P(0, 0, -1));
  mshMorphData morph;
  morph.m_baseName = "shape.trdt";
  Names(morph.m_targetNames, {"shape_b.trdt"});
  mshTriMesh mesh;
  mesh.m_indices = indices;
  Names(mesh.m_batchNames, {"stone.stdmat"});
  mesh.m_indexRanges = {{0u, u32(indices.size())}};
  mesh.m_dataName = "shape.trdt";
  mesh.m_morphName = "shape.morph";
  Bounds(mesh, target);
  return SaveData(folder, "shape.trdt", base) && SaveData(folder, "shape_b.trdt", target) &&
         Save(folder + "/shape.morph", [&](krStreamIO* s) { return morph.Serialize(s); }) &&
         SaveMesh(folder, "shape.mesh", mesh);
}

// A box of the material on a rectangle of half sizes w (x) and e (z), h
// high, its faces wound as the house's walls; with a top when asked.
bool Box(const std::string& folder, const std::string& name, f32 w, f32 e, f32 h, bool top, const char* material) {
  mshTriMeshData d;
  std::vector<u16> indices;
  Quad(d, indices, P(-w, 0, -e), P(w, 0, -e), P(w, h, -e), P(-w, h, -e), P(0, 0, -1));
  Quad(d, indices, P(w, 0, -e), P(w, 0, e), P(w, h, e), P(w, h, -e), P(1, 0, 0));
  Quad(d, indices, P(w, 0, e), P(-w, 0, e), P(-w, h, e), P(w, h, e), P(0, 0, 1));
  Quad(d, indices, P(-w, 0, e), P(-w, 0, -e), P(-w, h, -e), P(-w, h, e), P(-1, 0, 0));
  if (top) Quad(d, indices, P(-w, h, -e), P(w, h, -e), P(w, h, e), P(-w, h, e), P(0, 1, 0));
  return SaveOneMaterialMesh(folder, name, d, indices, material);
}

// A stone block of the given height on a one-unit square.
bool Block(const std::string& folder, const std::string& name, f32 height) {
  return Box(folder, name, 0.5f, 0.5f, height, false, "stone.stdmat");
}

// The models of the sample entities, at the scale of the game's world (a
// terrain cell is 800 units) and standing on z = 0 with z up, as entities
// stand. They are written like the house, y up, then turned a quarter turn
// about x, which keeps every face's front.
struct GameShape {
  f32 halfWidth, halfDepth, wallHeight, ridgeHeight;
  // One material for the whole model (its walls too); else walls of stone.
  const char* only = nullptr;
};

P ZUp(const P& p) { return P(p.x, -p.z, p.y); }

// A model written y up turned to stand on z = 0 with z up, its texture
// coordinates kept inside the texture page: the far batches take the
// texture from a page where other textures lie edge to edge with it, so the
// coordinates stay between the centres of the outer texels of the sample's
// textures, two texels a side, and no filtered sample reaches the
// neighbour.
void ToGameSpace(mshTriMeshData& d) {
  for (P& p : d.m_positions) p = ZUp(p);
  for (P& n : d.m_normals) n = ZUp(n);
  constexpr f32 kPageMargin = 0.25f;
  for (auto& uv : d.m_uvSets[0])
    for (f32& c : uv) c = kPageMargin + c * (1.f - 2.f * kPageMargin);
}

// A box (y up) over the rectangle centred on (x, z), from y0 to y1: four
// walls and a top, wound as the house's walls.
void Box(mshTriMeshData& d, std::vector<u16>& indices, f32 x, f32 z, f32 w, f32 e, f32 y0, f32 y1) {
  Quad(d, indices, P(x - w, y0, z - e), P(x + w, y0, z - e), P(x + w, y1, z - e), P(x - w, y1, z - e), P(0, 0, -1));
  Quad(d, indices, P(x + w, y0, z - e), P(x + w, y0, z + e), P(x + w, y1, z + e), P(x + w, y1, z - e), P(1, 0, 0));
  Quad(d, indices, P(x + w, y0, z + e), P(x - w, y0, z + e), P(x - w, y1, z + e), P(x + w, y1, z + e), P(0, 0, 1));
  Quad(d, indices, P(x - w, y0, z + e), P(x - w, y0, z - e), P(x - w, y1, z - e), P(x - w, y1, z + e), P(-1, 0, 0));
  Quad(d, indices, P(x + w, y1, z - e), P(x + w, y1, z + e), P(x - w, y1, z + e), P(x - w, y1, z - e), P(0, 1, 0));
}

// The scaffolding that stands on a building's footprint while it rises, in
// stages of one to four floors on an 800-unit square: four poles of wood
// and a floor of planks round the sides every 300 units, the poles standing
// above the top one.
bool Scaffold(const std::string& folder, u32 floors) {
  constexpr f32 kHalf = 330.f, kPole = 30.f, kFloorStep = 300.f, kPlank = 25.f, kWalk = 160.f, kPoleAbove = 150.f;
  mshTriMeshData d;
  std::vector<u16> indices;
  const f32 height = kFloorStep * static_cast<f32>(floors) + kPoleAbove;
  for (const f32 x : {-kHalf, kHalf})
    for (const f32 z : {-kHalf, kHalf}) Box(d, indices, x, z, kPole, kPole, 0.f, height);
  // Each floor is a walk of planks along the four sides, open inside.
  for (u32 k = 1; k <= floors; ++k) {
    const f32 y = kFloorStep * static_cast<f32>(k), outer = kHalf + kPole, walk = kWalk * 0.5f;
    for (const f32 side : {-kHalf, kHalf}) {
      Box(d, indices, side, 0.f, walk, outer, y - kPlank, y);
      Box(d, indices, 0.f, side, outer, walk, y - kPlank, y);
    }
  }
  ToGameSpace(d);
  return SaveOneMaterialMesh(folder, "scaffold" + std::to_string(floors), d, indices, "lamp.stdmat");
}

// Walls of stone; a ridge roof of the lamp material when the ridge rises
// above the walls, else a flat stone top.
bool GameMesh(const std::string& folder, const std::string& name, const GameShape& shape) {
  mshTriMeshData d;
  std::vector<u16> walls, roof;
  const f32 w = shape.halfWidth, e = shape.halfDepth, h = shape.wallHeight, top = shape.ridgeHeight;
  Quad(d, walls, P(-w, 0, -e), P(w, 0, -e), P(w, h, -e), P(-w, h, -e), P(0, 0, -1));
  Quad(d, walls, P(w, 0, -e), P(w, 0, e), P(w, h, e), P(w, h, -e), P(1, 0, 0));
  Quad(d, walls, P(w, 0, e), P(-w, 0, e), P(-w, h, e), P(w, h, e), P(0, 0, 1));
  Quad(d, walls, P(-w, 0, e), P(-w, 0, -e), P(-w, h, -e), P(-w, h, e), P(-1, 0, 0));
  if (top > h) {
    const f32 slope = std::sqrt(e * e + (top - h) * (top - h));
    Quad(d, roof, P(-w, h, -e), P(w, h, -e), P(w, top, 0), P(-w, top, 0), P(0, e / slope, -(top - h) / slope));
    Quad(d, roof, P(w, h, e), P(-w, h, e), P(-w, top, 0), P(w, top, 0), P(0, e / slope, (top - h) / slope));
  } else {
    Quad(d, walls, P(w, h, -e), P(w, h, e), P(-w, h, e), P(-w, h, -e), P(0, 1, 0));
  }
  ToGameSpace(d);
  mshTriMesh mesh;
  mesh.m_indices = walls;
  mesh.m_indices.insert(mesh.m_indices.end(), roof.begin(), roof.end());
  if (shape.only) {
    Names(mesh.m_batchNames, {shape.only});
    mesh.m_indexRanges = {{0u, u32(mesh.m_indices.size())}};
  } else if (roof.empty()) {
    Names(mesh.m_batchNames, {"stone.stdmat"});
    mesh.m_indexRanges = {{0u, u32(walls.size())}};
  } else {
    Names(mesh.m_batchNames, {"stone.stdmat", "lamp.stdmat"});
    mesh.m_indexRanges = {{0u, u32(walls.size())}, {u32(walls.size()), u32(mesh.m_indices.size())}};
  }
  mesh.m_dataName = (name + ".trdt").c_str();
  Bounds(mesh, d);
  return SaveData(folder, (name + ".trdt").c_str(), d) && SaveMesh(folder, (name + ".mesh").c_str(), mesh);
}

siNode* SceneNode(siNode* parent, u32 kind, const char* name, P at);
bool BobMotion(const std::string& path, const char* node, P at, f32 frames, P offset);
bool Materials(const std::string& folder);

// A level-of-detail table: its levels nearest first, each a name and the
// distance up to which it is shown.
bool SaveLodTable(const std::string& path, const std::vector<std::pair<std::string, f32>>& levels) {
  krStreamBin lod;
  lod.SetSerializeMode(krSERIALIZE_SAVE);
  const u32 head[2] = {100, static_cast<u32>(levels.size())};
  lod.Write(head, 4, 2);
  for (const auto& [name, distance] : levels) {
    krString text(name.c_str());
    f32 d = distance;
    if (!text.Serialize(lod) || lod.Write(&d, 4, 1) != 1) return false;
  }
  krSafeFile file;
  return file.Begin(path.c_str()) && file.Write(lod.GetData(), lod.GetSize()) && file.Commit();
}

// A sample entity's scene "<name>.sg": one level-of-detail node of three
// levels, the full model near, the walls under a flat top farther, and a
// plain block of the whole height far away.
bool GameModel(const std::string& folder, const std::string& name, const GameShape& shape,
               const std::vector<P>& people = {}) {
  constexpr u32 kMesh = 5, kLod = 21;
  const GameShape flat{shape.halfWidth, shape.halfDepth, shape.wallHeight, shape.wallHeight, shape.only};
  const GameShape block{shape.halfWidth, shape.halfDepth, shape.ridgeHeight, shape.ridgeHeight, shape.only};
  const std::string hi = name + "_hi", mid = name + "_mid", lo = name + "_lo";
  if (!GameMesh(folder, hi, shape) || !GameMesh(folder, mid, shape.ridgeHeight > shape.wallHeight ? shape : flat) ||
      !GameMesh(folder, lo, block))
    return false;
  if (!SaveLodTable(folder + "/" + name + ".lod", {{hi, 10000.f}, {mid, 25000.f}, {lo, 60000.f}})) return false;
  siGraph graph;
  graph.ResetToEmptyRoot();
  siNode* lod = SceneNode(graph.GetRoot(), kLod, name.c_str(), P(0, 0, 0));
  for (const std::string& level : {hi, mid, lo}) SceneNode(lod, kMesh, level.c_str(), P(0, 0, 0));
  // The people dummies "DUMMY_PEOPLE1".. hang under the full model.
  constexpr u32 kDummy = 24;
  for (size_t i = 0; i < people.size(); ++i)
    SceneNode(lod->GetChild(0), kDummy, ("DUMMY_PEOPLE" + std::to_string(i + 1)).c_str(), people[i]);
  return Save(folder + "/" + name + ".sg", [&](krStreamIO* s) { return graph.Serialize(s, true); });
}

// The sample entities' models: the houses' cottage, the granary, the keep,
// a block of stone for the resource, the rubble of a ruin, the wall's
// element, gate and tower, and the sheaf planted in fields; and the meshes
// of the projectiles in flight, a stone ball and a ballista bolt lying
// along its flight.
bool GameModels(const std::string& folder) {
  return GameMesh(folder, "Stone_ball_V1", {60.f, 60.f, 120.f, 120.f}) &&
         GameMesh(folder, "Projectile_Ballista_V1", {15.f, 160.f, 30.f, 30.f}) &&
         // Three townspeople stand in front of the cottage's door side.
         GameModel(folder, "cottage", {450.f, 400.f, 450.f, 800.f},
                   {P(-300.f, -600.f, 0.f), P(0.f, -650.f, 0.f), P(300.f, -600.f, 0.f)}) &&
         GameModel(folder, "granary", {650.f, 600.f, 650.f, 1100.f}) &&
         GameModel(folder, "keep", {1300.f, 1300.f, 1800.f, 1800.f}) &&
         GameModel(folder, "stoneblock", {300.f, 250.f, 400.f, 400.f}) &&
         GameModel(folder, "rubble", {450.f, 400.f, 150.f, 150.f}) &&
         // The defences: a wall element one terrain cell long along x, a
         // gate a little taller and thicker, and a square tower.
         GameModel(folder, "wallpiece", {400.f, 150.f, 700.f, 700.f}) &&
         GameModel(folder, "gatehouse", {400.f, 250.f, 950.f, 950.f}) &&
         GameModel(folder, "watchtower", {450.f, 450.f, 1500.f, 1500.f}) &&
         // The sheaf is straw through: one material, so that the batches of
         // a field's sheaves take all of it from the texture page.
         GameModel(folder, "sheaf", {150.f, 150.f, 300.f, 420.f, "lamp.stdmat"});
}

siNode* SceneNode(siNode* parent, u32 kind, const char* name, P at) {
  siNode* n = parent->AddChild();
  n->m_kind = kind;
  n->m_name = name;
  n->m_local.m[12] = at.x;
  n->m_local.m[13] = at.y;
  n->m_local.m[14] = at.z;
  n->m_translation = at;
  n->m_castShadow = kind == 5 ? 1 : 0;
  return n;
}

// The sample scene, seen by the camera of the name and saved under each of
// the scene names: node kinds are the scene graph's type ids.
bool Village(const std::string& folder, const char* camera, std::initializer_list<const char*> scenes,
             bool backdrop = false) {
  enum : u32 { kMesh = 5, kLight = 6, kTarget = 7, kCamera = 10, kLod = 21, kDummy = 24 };
  if (!Block(folder, "tower_hi", 6.f) || !Block(folder, "tower_mid", 4.f) || !Block(folder, "tower_lo", 2.f))
    return false;
  lgtLightMdl sun;
  sun.SetType(lgtKIND_DIRECTIONAL);
  sun.SetDiffuse({1.f, 0.9f, 0.7f, 1.f});
  sun.SetTargetName(krString("Aim"));
  kgCameraMdl eye;
  eye.m_name = "Aim";
  eye.m_up = P(0, 1, 0);
  eye.m_bOrthographic = true;
  eye.m_orthoSize = 16.f;
  eye.m_aspect = 1.f;
  eye.m_fov = 0.785398f;
  eye.m_near = 1.f;
  eye.m_far = 100.f;
  // Levels nearest first; written out of order, as the reader sorts them.
  krStreamBin lod;
  lod.SetSerializeMode(krSERIALIZE_SAVE);
  const u32 head[2] = {100, 3};
  lod.Write(head, 4, 2);
  for (const auto& [name, distance] :
       {std::pair<const char*, f32>{"tower_lo", 1000.f}, {"tower_hi", 25.f}, {"tower_mid", 60.f}}) {
    krString text(name);
    f32 d = distance;
    if (!text.Serialize(lod) || lod.Write(&d, 4, 1) != 1) return false;
  }
  siGraph graph;
  graph.ResetToEmptyRoot();
  siNode* root = graph.GetRoot();
  SceneNode(root, kMesh, "house", P(0, 0, 0));
  // The house's walls are drawn seen from -z: the camera stands there, and
  // the sun shines from behind it along +z.
  SceneNode(root, kLight, "Sun", P(0, 10, -20));
  SceneNode(root, kCamera, camera, P(0, 2, -20));
  SceneNode(root, kTarget, "Aim", P(0, 2, 0));
  siNode* tower = SceneNode(root, kLod, "Tower", P(5, 0, 0));
  for (const char* level : {"tower_hi", "tower_mid", "tower_lo"}) SceneNode(tower, kMesh, level, P(0, 0, 0));
  SceneNode(root, kDummy, "Marker", P(-5, 0, 0));
  // A screen's scene fills its view: the ground it stands on and the sky
  // behind.
  if (backdrop) {
    SceneNode(root, kMesh, "ground", P(0, -0.1f, 0));
    SceneNode(root, kMesh, "backdrop", P(0, -10, 15));
  }
  krSafeFile lodFile;
  bool ok = Save(folder + "/Sun.lgt", [&](krStreamIO* s) { return sun.Serialize(s); }) &&
            Save(folder + "/" + camera + ".cam", [&](krStreamIO* s) { return eye.Serialize(s); }) &&
            lodFile.Begin((folder + "/Tower.lod").c_str()) && lodFile.Write(lod.GetData(), lod.GetSize()) &&
            lodFile.Commit();
  for (const char* scene : scenes)
    ok = ok && Save(folder + "/" + scene, [&](krStreamIO* s) { return graph.Serialize(s, true); });
  return ok;
}

// The screens' scenes in a folder of their own, where their camera is the
// "Camera01" the screens look through: the main menu's "menu.sg" behind its
// buttons and the end screen's "victory.sg" and "defeat.sg", each the
// village with its motion (the scene's name with ".anim"): the tower rises
// and sinks back.
bool Screens(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return House(folder) && Materials(folder) && Box(folder, "ground", 40.f, 20.f, 0.1f, true, "stone.stdmat") &&
         Box(folder, "backdrop", 40.f, 0.5f, 40.f, false, "sky.stdmat") &&
         Village(folder, "Camera01", {"menu.sg", "victory.sg", "defeat.sg"}, true) &&
         BobMotion(folder + "/menu.anim", "Tower", P(5, 0, 0), 60.f, P(0, 3, 0)) &&
         BobMotion(folder + "/victory.anim", "Tower", P(5, 0, 0), 30.f, P(0, 2, 0)) &&
         BobMotion(folder + "/defeat.anim", "Tower", P(5, 0, 0), 30.f, P(0, -1, 0));
}

// The campaign map "campaign.sg", seen from above and in front by its
// camera "Camera01", its arrow moving ("campaign.anim"): a board of land with, for each of the two missions, a
// territory, its lit map, its glows (the red one of a locked mission), its
// wonder built and unbuilt, the path and the flag's place
// "dummy_player<n>"; an arrow between the two. The player's flag
// "Player_Flag.sg" is the banner on its pole.
bool CampaignMap(const std::string& folder) {
  enum : u32 { kMesh = 5, kLight = 6, kTarget = 7, kCamera = 10, kDummy = 24 };
  // The board fills the camera's view; each mission lies under the zone of
  // the campaign screen that stands for it (the view's x runs to the left).
  constexpr f32 kLandHalf = 24.f, kTerritoryHalf = 2.f, kMissionZ = 10.7f;
  constexpr f32 kMissionX[2] = {12.4f, 7.6f};
  bool ok = Box(folder, "campaign_land", kLandHalf, kLandHalf, 0.2f, true, "stone.stdmat") &&
            Box(folder, "campaign_territory", kTerritoryHalf, kTerritoryHalf, 0.4f, true, "lamp.stdmat") &&
            Box(folder, "campaign_map", kTerritoryHalf, kTerritoryHalf, 0.6f, true, "glass.stdmat") &&
            Box(folder, "campaign_glow", 0.4f, 0.4f, 2.f, true, "lamp.stdmat") &&
            Box(folder, "campaign_glow_red", 0.4f, 0.4f, 2.f, true, "stone.stdmat") &&
            Box(folder, "campaign_wonder", 0.4f, 0.4f, 2.5f, true, "stone.stdmat") &&
            Box(folder, "campaign_ruin", 0.4f, 0.4f, 0.6f, true, "stone.stdmat") &&
            Box(folder, "campaign_path", 0.6f, 0.2f, 0.5f, true, "lamp.stdmat") &&
            Box(folder, "campaign_arrow", 1.f, 0.3f, 0.8f, true, "lamp.stdmat");
  if (!ok) return false;
  lgtLightMdl sun;
  sun.SetType(lgtKIND_DIRECTIONAL);
  sun.SetDiffuse({1.f, 0.95f, 0.8f, 1.f});
  sun.SetTargetName(krString("CampaignAim"));
  kgCameraMdl eye;
  eye.m_name = "CampaignAim";
  eye.m_up = P(0, 1, 0);
  eye.m_bOrthographic = true;
  eye.m_orthoSize = 24.f;
  eye.m_aspect = 4.f / 3.f;
  eye.m_fov = 0.785398f;
  eye.m_near = 1.f;
  eye.m_far = 100.f;
  siGraph graph;
  graph.ResetToEmptyRoot();
  siNode* root = graph.GetRoot();
  SceneNode(root, kLight, "CampaignSun", P(0, 20, -20));
  SceneNode(root, kCamera, "Camera01", P(0, 18, -18));
  SceneNode(root, kTarget, "CampaignAim", P(0, 0, 0));
  SceneNode(root, kMesh, "campaign_land", P(0, 0, 0));
  // Mesh nodes take their mesh by their own name: each mission's nodes are
  // dummies holding one of the shared meshes.
  const auto place = [&](const std::string& name, const char* mesh, P at) {
    SceneNode(SceneNode(root, kDummy, name.c_str(), at), kMesh, mesh, P(0, 0, 0));
  };
  for (int n = 1; n <= 2; ++n) {
    const std::string id = std::to_string(n);
    const P at(kMissionX[n - 1], 0.2f, kMissionZ);
    place("territoire" + id, "campaign_territory", at);
    place("map" + id, "campaign_map", at);
    place("glow" + id, "campaign_glow", P(at.x - 1.f, at.y, at.z + 1.f));
    place("glow" + id + "_red", "campaign_glow_red", P(at.x - 1.f, at.y, at.z + 1.f));
    place("merveille" + id + "_enable", "campaign_wonder", P(at.x + 1.f, at.y, at.z + 1.f));
    place("merveille" + id + "_disable", "campaign_ruin", P(at.x + 1.f, at.y, at.z + 1.f));
    place("path" + id, "campaign_path", P(at.x, at.y, at.z - 1.5f));
    SceneNode(root, kDummy, ("dummy_player" + id).c_str(), P(at.x, at.y + 0.6f, at.z - 1.f));
    SceneNode(root, kDummy, ("dummy_mission" + id).c_str(), at);
  }
  place("arrow1", "campaign_arrow", P(10.f, 0.2f, kMissionZ - 3.f));
  siGraph flag;
  flag.ResetToEmptyRoot();
  SceneNode(flag.GetRoot(), kMesh, "banner", P(0, 0, 0));
  return Save(folder + "/CampaignSun.lgt", [&](krStreamIO* s) { return sun.Serialize(s); }) &&
         Save(folder + "/Camera01.cam", [&](krStreamIO* s) { return eye.Serialize(s); }) &&
         Save(folder + "/campaign.sg", [&](krStreamIO* s) { return graph.Serialize(s, true); }) &&
         // The map's motion: the arrow bobs between the two missions.
         BobMotion(folder + "/campaign.anim", "arrow1", P(10.f, 0.2f, kMissionZ - 3.f), 30.f, P(0, 1, 0)) &&
         Save(folder + "/Player_Flag.sg", [&](krStreamIO* s) { return flag.Serialize(s, true); });
}

// The one-model scenes the sample prototypes name ("house.mesh" is drawn from
// "house.sg"): each holds its mesh at the origin.
bool ModelScenes(const std::string& folder) {
  constexpr u32 kMesh = 5;
  for (u32 floors = 1; floors <= 4; ++floors)
    if (!Scaffold(folder, floors)) return false;
  for (const char* name : {"house", "shape", "banner", "scaffold1", "scaffold2", "scaffold3", "scaffold4"}) {
    siGraph graph;
    graph.ResetToEmptyRoot();
    SceneNode(graph.GetRoot(), kMesh, name, P(0, 0, 0));
    if (!Save(folder + "/" + name + ".sg", [&](krStreamIO* s) { return graph.Serialize(s, true); })) return false;
  }
  return true;
}

// A motion of the townsman's body: it rises by the lift at half the frames
// and comes back, looping.
// A motion of one node: from its place it moves by the offset at half the
// frames and comes back, looping.
bool BobMotion(const std::string& path, const char* node, P at, f32 frames, P offset) {
  constexpr f32 kTicks = motFloatTrack::kTicksPerFrame;
  motMotionData data;
  motTransformRecord body;
  body.head.name = node;
  body.positionCount = 3;
  body.rotationCount = 1;
  body.scaleCount = 1;
  data.transforms = {body};
  data.positionKeys = {{0.f, at.x, at.y, at.z},
                       {frames * 0.5f * kTicks, at.x + offset.x, at.y + offset.y, at.z + offset.z},
                       {frames * kTicks, at.x, at.y, at.z}};
  data.rotationKeys = {{0.f, kmQuaternion()}};
  data.scaleKeys = {{0.f, 1.f, 1.f, 1.f}};
  return Save(path, [&](krStreamIO* s) { return data.Serialize(*s); });
}

bool FarmerMotion(const std::string& path, f32 frames, f32 lift) {
  return BobMotion(path, "Body", P(0, 0, 0), frames, P(0, 0, lift));
}

// The sample puppets' kind: the townsman's model "farmer.sg" (his body, a
// dummy the motions move, carrying a figure 160 units high and 40 wide
// under a pointed hood) and his walk and wait motions.
bool Farmer(const std::string& folder) {
  constexpr u32 kDummy = 24, kMesh = 5;
  if (!GameMesh(folder, "farmer_body", {20.f, 20.f, 120.f, 160.f})) return false;
  siGraph graph;
  graph.ResetToEmptyRoot();
  siNode* body = SceneNode(graph.GetRoot(), kDummy, "Body", P(0, 0, 0));
  SceneNode(body, kMesh, "farmer_body", P(0, 0, 0));
  return Save(folder + "/farmer.sg", [&](krStreamIO* s) { return graph.Serialize(s, true); }) &&
         FarmerMotion(folder + "/farmer_walk.anim", 24.f, 6.f) && FarmerMotion(folder + "/farmer_wait.anim", 60.f, 1.f);
}

// The projectiles' arrow: a body the crowd sprite draws, and one still
// motion.
bool Arrow(const std::string& folder) {
  constexpr u32 kDummy = 24;
  siGraph graph;
  graph.ResetToEmptyRoot();
  SceneNode(graph.GetRoot(), kDummy, "Body", P(0, 0, 0));
  return Save(folder + "/Arrow_V1.sg", [&](krStreamIO* s) { return graph.Serialize(s, true); }) &&
         FarmerMotion(folder + "/Arrow_V1.anim", 1.f, 0.f);
}

// A material slot holding one image file.
void SetBitmap(shdStdmat& material, u32 slot, const char* role, const char* file) {
  shdTexmapPtr map = shdTexmapUtil::Create(shdTEXMAP_BITMAP);
  map->SetName(role);
  static_cast<shdTexmapBitmap*>(map.get())->m_fileName = file;
  material.m_slots[slot].SetMap(std::move(map));
}

bool SaveMaterial(const std::string& folder, shdStdmat& material) {
  const std::string path = folder + "/Shaders/" + material.m_name.GetText() + ".stdmat";
  return Save(path, [&](krStreamIO* s) { return material.Serialize(s); });
}

// The stone of the walls (a 2 x 2 checker), the lamp's glow (half lit by
// itself), and glass: a tinted diffuse colour, an opacity map, the sky as
// its reflection and a specular map.
bool Materials(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder + "/Shaders", error);
  std::filesystem::create_directories(folder + "/Textures", error);
  const u32 stoneLight = Argb(255, 0x80, 0x70, 0x60);
  const u32 stoneDark = Argb(255, 0x60, 0x50, 0x40);
  auto flat = [](u32 colour) { return std::vector<uint32_t>(4, colour); };
  const std::vector<uint8_t> sky = EncodeBmp24(2, 2, flat(0x96C8FF));
  krSafeFile skyFile;
  if (!WriteTga32(folder + "/Textures/stone.tga", 2, 2, {stoneDark, stoneLight, stoneLight, stoneDark}) ||
      !WriteTga32(folder + "/Textures/lamp.tga", 2, 2, flat(Argb(255, 0xF0, 0xA0, 0x00))) ||
      !WriteTga32(folder + "/Textures/glass_a.tga", 2, 2, flat(Argb(0x80, 0x80, 0x80, 0x80))) ||
      !WriteTga32(folder + "/Textures/glass_s.tga", 2, 2, flat(Argb(255, 0xC8, 0xC8, 0xC8))) ||
      !skyFile.Begin((folder + "/Textures/sky.bmp").c_str()) || !skyFile.Write(sky.data(), sky.size()) ||
      !skyFile.Commit())
    return false;

  shdStdmat stone;
  stone.m_name = "stone";
  SetBitmap(stone, shdSLOT_DIFFUSE, "Diffuse", "stone.tga");
  shdStdmat lamp;
  lamp.m_name = "lamp";
  lamp.m_selfIllumAmount = 0.5f;
  SetBitmap(lamp, shdSLOT_DIFFUSE, "Diffuse", "lamp.tga");
  shdStdmat glass;
  glass.m_name = "glass";
  glass.m_diffuse = {0.6f, 0.7f, 0.8f, 1.f};
  SetBitmap(glass, shdSLOT_OPACITY, "Opacity", "glass_a.tga");
  SetBitmap(glass, shdSLOT_REFLECTION, "Reflection", "sky.bmp");
  SetBitmap(glass, shdSLOT_SPECULAR, "Specular", "glass_s.tga");
  shdStdmat daylight;
  daylight.m_name = "sky";
  daylight.m_selfIllumAmount = 1.f;
  SetBitmap(daylight, shdSLOT_DIFFUSE, "Diffuse", "sky.bmp");
  return SaveMaterial(folder, stone) && SaveMaterial(folder, lamp) && SaveMaterial(folder, glass) &&
         SaveMaterial(folder, daylight);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkmesh FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  if (!House(folder) || !Banner(folder) || !Shape(folder) || !Village(folder, "Eye", {"village.sg"}) ||
      !CampaignMap(folder) || !ModelScenes(folder) || !GameModels(folder) || !Farmer(folder) || !Arrow(folder) ||
      !Materials(folder) || !Screens(folder + "/Screens")) {
    std::fprintf(stderr, "mkmesh: could not write the meshes into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
