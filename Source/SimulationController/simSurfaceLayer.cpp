/*
 * Holds the description of one kind of field (sizes, filling grid, object names, tree sets, carpet
 * type, outline element) and the list of areas that belong to it. The description comes either
 * from ReadIni or from SerializeCache, which stores the prototype as a key that LinkPrototype must
 * later turn into a pointer. Areas join and leave through AddArea and RemoveArea and are never
 * deleted here. A situation carries only their keys, and loading one empties the list, so the
 * areas have to be added again afterwards.
 */
#include "SimulationController/simSurfaceLayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "Core/krStringArray.h"
#include "FrameworkBase/cLinkTable.h"
#include "Math/kmPolygonFunc.h"
#include "SectorController/secCarpetModule.h"
#include "SimulationController/simRecordIO.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

// The editor channel of the surface areas' errors.
constexpr i32 LayerkSurfaceChannel = static_cast<i32>(0x10000004u);
// An object list entry ends the list.
constexpr const char* LayerkNoObject = "****";
constexpr const char* LayerkDefaultOutline = "WallStone";
// The longest name of a saved object list entry.
constexpr u32 LayerkMaxObjectName = 0x10000;

// Answers null while there is no carpet module, so m_pCarpetLayer may be null after either way of
// loading.
secCarpetLayer* LayerCarpetLayerOf(u32 type) {
  secCarpetModule* carpets = GetSecCarpetModule();
  return carpets ? carpets->GetLayer(type) : nullptr;
}

// The object list: u32 count, then per name u32 length and its characters.
bool LayerMoveStringVector(krStreamIO* stream, std::vector<krString>& names) {
  // One routine reads and writes, so both directions share a single order of fields. A failure
  // midway leaves the list partly filled.
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 count = static_cast<u32>(names.size());
  if (!krStreamMove(stream, count)) return false;
  if (loading) {
    // Each name takes at least its four length bytes, so a count of 1000 needs 4000 bytes left in
    // the stream. Testing this before the list is sized keeps a damaged count from asking for a
    // huge allocation.
    if (!krStreamFits(stream, count, 4)) return false;
    names.assign(count, krString());
  }
  std::vector<char> text;
  for (krString& name : names) {
    u32 length = loading ? 0 : name.GetLength();
    if (!krStreamMove(stream, length)) return false;
    if (loading && (length > LayerkMaxObjectName || !krStreamFits(stream, length, 1))) return false;
    // The extra byte is the closing zero that Assign needs, as the stream holds none: a name of
    // three characters uses a buffer of four.
    text.assign(length + 1, '\0');
    if (!loading && length) std::memcpy(text.data(), name.GetText(), length);
    // An empty name has no character bytes, so nothing is moved after its length.
    if (length && stream->Serialize(text.data(), 1, length) != length) return false;
    if (loading) name.Assign(text.data());
  }
  return true;
}

}  // namespace

simSurfaceServices& simSurfaceServices::Get() {
  static simSurfaceServices services;
  return services;
}

// The fields belong to the entity manager, which deletes them itself.
simSurfaceLayer::~simSurfaceLayer() = default;

void simSurfaceLayer::SizeFilling(u32 width, u32 height) {
  m_filling.SetSize(width, height);
  // Zero is the value of an empty sub-cell, so rows or cells that are never filled plant nothing.
  // The cast makes the product in size_t rather than in 32 bits.
  if (m_filling.GetData()) std::memset(m_filling.GetData(), 0, static_cast<size_t>(width) * height);
}

u8 simSurfaceLayer::GetFilling(u32 i, u32 j) const {
  // Outside the grid, or with no grid at all, the answer is the same 0 as for an empty sub-cell,
  // so callers need no range check.
  if (i >= m_filling.GetWidth() || j >= m_filling.GetHeight() || !m_filling.GetData()) return 0;
  return *m_filling.GetPtr(i, j);
}

bool simSurfaceLayer::ReadIni(krINI& ini) {
  m_width = static_cast<u32>(ini.GetInt("DIMENSION", "Width", static_cast<i32>(kDefaultTileSize)));
  m_height = static_cast<u32>(ini.GetInt("DIMENSION", "Height", static_cast<i32>(kDefaultTileSize)));
  m_divWidth = static_cast<u32>(ini.GetInt("DIMENSION", "Div_Width", static_cast<i32>(kDefaultDivisions)));
  m_divHeight = static_cast<u32>(ini.GetInt("DIMENSION", "Div_Height", static_cast<i32>(kDefaultDivisions)));
  // The counts were cast from signed values, so this also catches negative ones: -1 has become
  // 4294967295.
  if (m_divWidth > kMaxDivisions || m_divHeight > kMaxDivisions) {
    KR_LOG(krLOG_FAILED, "a field's filling grid of %u x %u sub-cells is refused; it plants nothing", m_divWidth,
           m_divHeight);
    // With both counts at zero the row loop below does not run. The rest of the description is
    // still read and the method still returns true, unlike SerializeCache, which fails on such a
    // grid.
    m_divWidth = m_divHeight = 0;
  }
  m_bRandom = ini.GetBool("SPECIAL", "Random", true) ? 1 : 0;
  m_borderLimit = ini.GetFloat("SPECIAL", "BorderLimit", kDefaultBorderLimit);
  m_carpetType = secCarpetModule::CarpetTypeOfFieldKind(static_cast<u32>(ini.GetInt("SIM", "SpecificType", 0)));
  m_pCarpetLayer = LayerCarpetLayerOf(m_carpetType);

  char key[32];
  m_objects.clear();
  // The numbers must run from 1 without a gap. With Object_1, Object_2 and Object_4 in the ini,
  // the reading stops at the missing third and the fourth is never seen.
  for (u32 n = 1;; ++n) {
    std::snprintf(key, sizeof(key), "Object_%u", n);
    if (!ini.GetString("OBJECT", key, LayerkNoObject)) break;
    const krString& value = ini.GetCurrentValue();
    if (std::strcmp(value.GetText(), LayerkNoObject) == 0) break;
    m_objects.push_back(value);
  }
  m_treeSets.clear();
  for (u32 n = 1;; ++n) {
    std::snprintf(key, sizeof(key), "Set_%u", n);
    krStringList words;
    // A set with more or fewer words than kTreeSetSize ends the list as a missing one does. This
    // keeps m_treeSets a flat row of whole groups: the last word of Set_2 lies at index 5.
    if (ini.GetStringList("TREE_SET", key, words) != kTreeSetSize) break;
    for (const krString& word : words) m_treeSets.push_back(word);
  }
  // The grid is sized only after the counts have passed their limit and before any row is written
  // into it.
  SizeFilling(m_divWidth, m_divHeight);
  for (u32 r = 1; r <= m_divHeight; ++r) {
    std::snprintf(key, sizeof(key), "DATA_%u", r);
    krIntList values;
    // A short row leaves the rest of its sub-cells empty.
    const u32 count = std::min(ini.GetIntList("FILLINGDATA", key, values), m_divWidth);
    // Rows count from 1 in the ini and from 0 in the grid, so DATA_1 fills row 0. Values beyond
    // the grid's width are ignored, and each one keeps only its low eight bits, so 256 would be
    // stored as 0.
    for (u32 c = 0; c < count; ++c) *m_filling.GetPtr(c, r - 1) = static_cast<u8>(values[c]);
  }
  ini.GetString("OUTLINE", "Element", LayerkDefaultOutline);
  m_outlineElement = ini.GetCurrentValue();
  return true;
}

simSurfaceArea* simSurfaceLayer::CreateArea(const kmPolygonContour& polygon, const proPrototype* prototype,
                                            bool plant) {
  // The creation is left to the service; this call does not itself put the area into m_areas,
  // which is the work of AddArea.
  return simSurfaceServices::Get().createArea(*this, polygon, prototype, plant);
}

bool simSurfaceLayer::HoldsArea(const simSurfaceArea* area) const {
  return std::find(m_areas.begin(), m_areas.end(), area) != m_areas.end();
}

void simSurfaceLayer::AddArea(simSurfaceArea* area) {
  // Refusing null and duplicates matters to the other methods: RemoveArea erases a single entry,
  // and FindAreaAt uses each pointer untested.
  if (area && !HoldsArea(area)) m_areas.push_back(area);
}

bool simSurfaceLayer::RemoveArea(simSurfaceArea* area) {
  auto it = std::find(m_areas.begin(), m_areas.end(), area);
  if (it == m_areas.end()) return false;
  m_areas.erase(it);
  // The area is told after its entry is gone, so a call back into this layer from there finds it
  // no longer held. A null argument never gets this far, because null is never in the list.
  area->OnDroppedFromSurface();
  return true;
}

simSurfaceArea* simSurfaceLayer::FindAreaAt(const kmPnt2<float>& point) const {
  for (simSurfaceArea* area : m_areas) {
    f32 b[4];
    area->GetSurfaceBounds(b);
    // The bounds come as smallest x, smallest y, largest x, largest y, edges included. They rule
    // out most distant areas before the costlier polygon test. Where areas overlap, the one added
    // first wins.
    if (b[0] <= point.x && point.x <= b[2] && b[1] <= point.y && point.y <= b[3] &&
        kmIsPointInPolygon(area->GetSurfaceOutline(), point, true))
      return area;
  }
  return nullptr;
}

krString simSurfaceLayer::GetTreeVariant(const char* name) const {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  const tcBrushModule* brushes = terrain ? terrain->GetBrushModule() : nullptr;
  // Without a terrain or a brush module the first name of the group is used, as for forest set 0.
  return GetTreeVariant(name, brushes ? brushes->GetForestSet() : 0);
}

krString simSurfaceLayer::GetTreeVariant(const char* name, i32 forestSet) const {
  krString result(name ? name : "");
  // A set outside the three a group names keeps the name.
  if (forestSet < 0 || forestSet >= static_cast<i32>(kTreeSetSize) || !name) return result;
  // The bound admits whole groups only, so reading g + forestSet stays inside the list.
  for (size_t g = 0; g + kTreeSetSize <= m_treeSets.size(); g += kTreeSetSize) {
    for (u32 k = 0; k < kTreeSetSize; ++k) {
      // The name may stand at any place of its group. With a group of A, B, C, asking for B in
      // forest set 2 gives C, and in set 1 gives B itself. The first group holding the name
      // decides.
      if (krString::StrICmp(m_treeSets[g + k].GetText(), name) == 0) return m_treeSets[g + forestSet];
    }
  }
  return result;
}

bool simSurfaceLayer::SerializeCache(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kCacheVersion;
  // When saving, these are the sizes written; when loading, the moves below overwrite them.
  u32 gridWidth = m_filling.GetWidth(), gridHeight = m_filling.GetHeight();
  if (!krStreamMove(stream, version) || !krStreamMove(stream, gridWidth) || !krStreamMove(stream, gridHeight))
    return false;
  if (loading) {
    // The grid must fit what the stream still holds before it is sized.
    if (gridWidth > kMaxDivisions || gridHeight > kMaxDivisions || !krStreamFits(stream, gridWidth * gridHeight, 1)) {
      KR_LOG(krLOG_FAILED, "a field layer's filling grid of %u x %u does not fit the prototype cache", gridWidth,
             gridHeight);
      return false;
    }
    SizeFilling(gridWidth, gridHeight);
  }
  const u32 cells = gridWidth * gridHeight;
  if (cells && stream->Serialize(m_filling.GetData(), 1, cells) != cells) return false;
  // Groups are counted, not names: six names are written as 2, and loading makes room for 2 times
  // 3 again.
  u32 groups = static_cast<u32>(m_treeSets.size() / kTreeSetSize);
  if (!krStreamMove(stream, groups)) return false;
  if (loading) {
    if (!krStreamFits(stream, groups, kTreeSetSize * simMIN_STRING_BYTES)) return false;
    m_treeSets.assign(static_cast<size_t>(groups) * kTreeSetSize, krString());
  }
  for (krString& name : m_treeSets)
    if (!name.Serialize(*stream)) return false;
  if (!krStreamMove(stream, m_carpetType)) return false;
  // The layer pointer is not stored but looked up again from the carpet type just read.
  if (loading) m_pCarpetLayer = LayerCarpetLayerOf(m_carpetType);
  if (!krStreamMove(stream, m_flag)) return false;
  u32 prototypeKey = loading ? 0 : cLinkTable::SaveKeyOf(m_pPrototype);
  if (!krStreamMove(stream, prototypeKey)) return false;
  // The key is only kept here, since m_pPrototype is not set by loading. LinkPrototype has to run
  // before the pointer is used.
  if (loading) m_savedPrototype = prototypeKey;
  if (!LayerMoveStringVector(stream, m_objects)) return false;
  if (!krStreamMove(stream, m_width) || !krStreamMove(stream, m_height) || !krStreamMove(stream, m_divWidth) ||
      !krStreamMove(stream, m_divHeight) || !krStreamMove(stream, m_bRandom) || !krStreamMove(stream, m_borderLimit))
    return false;
  // The counts are stored apart from the grid's own size, so the limit tested on the grid above
  // says nothing about them.
  if (loading && (m_divWidth > kMaxDivisions || m_divHeight > kMaxDivisions)) return false;
  return m_outlineElement.Serialize(*stream);
}

void simSurfaceLayer::LinkPrototype() {
  // Without a link table the pointer becomes null rather than keeping an earlier value.
  m_pPrototype = g_pLinkTable ? g_pLinkTable->FindNewAddress<proPrototype>(m_savedPrototype) : nullptr;
}

bool simSurfaceLayer::m_bSerializeSituation(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kSituationVersion;
  if (!krStreamMove(stream, version)) return false;
  if (loading && version != kSituationVersion) {
    KR_LOG(LayerkSurfaceChannel, "Erreur de version dans simSurfaceLayer::m_bSerializeSituation");
    return false;
  }
  // The keys are never linked: the fields rejoin their layers after the
  // situation is linked. Reading only checks that they are there.
  u32 count = static_cast<u32>(m_areas.size());
  if (!krStreamMove(stream, count)) return false;
  if (loading) {
    if (!krStreamFits(stream, count, 4)) return false;
    // The list is emptied without OnDroppedFromSurface, unlike in RemoveArea, so the areas are not
    // told.
    m_areas.clear();
    for (u32 i = 0; i < count; ++i) {
      u32 key = 0;
      // The key is read and dropped, which moves the stream past it to whatever was saved next.
      if (!krStreamMove(stream, key)) return false;
    }
    return true;
  }
  for (simSurfaceArea* area : m_areas) {
    u32 key = cLinkTable::SaveKeyOf(area->GetSurfaceKeyObject());
    if (!krStreamMove(stream, key)) return false;
  }
  return true;
}
