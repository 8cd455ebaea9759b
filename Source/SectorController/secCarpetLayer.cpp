/*
 * Keeps the ground polygons of one carpet type in a map by key and turns them into vertex buffers
 * when they are drawn. Adding, removing or refreshing polygons only sets m_dirty; the next Render
 * or ApplyMapColours then calls Rebuild, which sizes the streams and rewrites all the geometry.
 * Stream 0 holds that geometry and stream 1 one overlay colour per vertex, so both share one
 * capacity and one vertex order. Init has to come before the first build, because the effect kind
 * fixes the vertex declaration and the stride.
 */
#include "SectorController/secCarpetLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Math/kmMatrix4.h"
#include "SectorController/secCarpetEffects.h"
#include "SectorController/secCarpetModule.h"

namespace {

constexpr u32 kCarpetStreamUsage = 0x208;  // dynamic, write-only
// Bytes per vertex in stream 0: position 12 and normal 12, then texture coordinates 8 for roads or
// a colour 4 for fields. They have to match AddVertexElements of the effect.
constexpr u32 kRoadStride = 32;
constexpr u32 kFieldStride = 28;
// Field vertices of polygons saved without fallback colours.
constexpr u32 kLayerFallbackColour = 0x7FFFFFFF;
constexpr u32 kTransparent = 0;
constexpr f32 kRoadExtensionMin = 100.f;
constexpr f32 kRoadExtensionMax = 500.f;

u32 LayerAlphaOf(f32 strength, u32 colour) {
  // Scales the alpha alone and leaves the colour bytes. The clamp keeps the product within the
  // byte: alpha 128 at strength 0.5 gives 64, at strength 3 it stays 128.
  const f32 a = static_cast<f32>(colour >> 24) * std::clamp(strength, 0.f, 1.f);
  return (colour & 0x00FFFFFF) | (static_cast<u32>(a) << 24);
}

}  // namespace

u32 secRoadOverlayColour(f32 v, u32 positive, u32 negative, f32 g) {
  // Exactly 0 is transparent, while any other value starts at the minimum strength g. With g =
  // 0.25, v = -0.5 and a negative colour of alpha 128, the strength is 0.25 + 0.75 * 0.5 = 0.625
  // and the alpha 80.
  if (v == 0.f) return positive & 0x00FFFFFF;
  const f32 m = std::min(v > 0.f ? v : -v, 1.f);
  return LayerAlphaOf(g + (1.f - g) * m, v > 0.f ? positive : negative);
}

u32 secHouseOverlayColour(f32 v, f32 threshold, u32 positive, u32 negative) {
  // The value scales the colour's alpha within 0 ... 255; values beyond 1
  // stay at full strength instead of wrapping round the byte.
  return v >= threshold ? LayerAlphaOf(v, positive) : LayerAlphaOf(-v, negative);
}

secCarpetLayer::secCarpetLayer() = default;

secCarpetLayer::~secCarpetLayer() {
  Clear();
  m_effect.reset();
}

void secCarpetLayer::Init(u32 effectKind, const std::vector<krString>& textures, const secCarpetParameters& p) {
  // An unknown kind is still recorded but leaves the layer without an effect; Render then draws
  // nothing.
  m_effectKind = effectKind;
  m_effect.reset();
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  const char* file = nullptr;
  if (effectKind == kRoadBump) {
    auto road = std::make_unique<shdFXRoadBump>(cache);
    road->SetSpecularLevel(p.SpecularLevel);
    road->SetMagnification(0, p.Magnification1);
    road->SetMagnification(1, p.Magnification2);
    m_effect = std::move(road);
    file = "RoadBump.fx";
  } else if (effectKind == kField) {
    m_effect = std::make_unique<shdFXField>(cache);
    file = "Field.fx";
  } else {
    return;
  }
  // A file the virtual table does not know gives a null path. The effect's Init still builds its
  // passes and loads its textures in that case.
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(file) : nullptr;
  m_effect->Init(path ? path->GetText() : nullptr, textures);
}

f32 secCarpetLayer::RoadExtension(f32 length) {
  // The extension runs linearly from 100 at length 0 to 500 at 4000 and beyond: a segment of 1000
  // gives 0.75 * 100 + 0.25 * 500 = 200 at each end.
  const f32 l = std::clamp(length, 0.f, kRoadExtensionLength) / kRoadExtensionLength;
  return (1.f - l) * kRoadExtensionMin + l * kRoadExtensionMax;
}

// Takes ownership and returns the new key. m_nextKey holds the last key handed out, so the first
// polygon of a fresh layer gets 1. Key 0 is skipped when the counter wraps, because AddPolygon
// returns 0 for "nothing stored".
u32 secCarpetLayer::Store(std::unique_ptr<secCarpetPolygon> polygon) {
  // Keys read from a save may lie past the stored next key: skip them.
  do {
    ++m_nextKey;
  } while (m_nextKey == 0 || m_polygons.count(m_nextKey));
  m_polygons[m_nextKey] = std::move(polygon);
  m_dirty = true;
  return m_nextKey;
}

u32 secCarpetLayer::AddOutline(const kmPolygonContour& outline, f32 strength) {
  auto polygon = std::make_unique<secCarpetPolygon>();
  polygon->BuildFromOutline(outline, strength);
  return Store(std::move(polygon));
}

u32 secCarpetLayer::AddRoadSegment(void* owner, const kmPnt2<f32>& start, const kmPnt2<f32>& end, f32 halfWidth) {
  const f32 dx = end.x - start.x, dy = end.y - start.y;
  const f32 e = RoadExtension(std::sqrt(dx * dx + dy * dy));
  auto polygon = std::make_unique<secCarpetPolygon>();
  polygon->BuildRoadSegment(start, end, halfWidth, e, e);
  // The owner travels as an untyped pointer, so the kind stored with it is what tells a road link
  // from a square or a building.
  polygon->SetOwner(secCarpetPolygon::kOwnerRoadLink, owner);
  return Store(std::move(polygon));
}

u32 secCarpetLayer::AddSquareQuad(void* owner, const kmPolygonContour& quad) {
  auto polygon = std::make_unique<secCarpetPolygon>();
  polygon->BuildQuad(quad);
  polygon->SetOwner(secCarpetPolygon::kOwnerSquare, owner);
  return Store(std::move(polygon));
}

u32 secCarpetLayer::AddYardQuad(void* owner, const kmPolygonContour& quad) {
  auto polygon = std::make_unique<secCarpetPolygon>();
  polygon->BuildQuad(quad);
  polygon->SetOwner(secCarpetPolygon::kOwnerBuilding, owner);
  return Store(std::move(polygon));
}

// The layer takes over the raw pointer and the caller may no longer delete it.
u32 secCarpetLayer::AddPolygon(secCarpetPolygon* polygon) {
  if (!polygon) return 0;
  return Store(std::unique_ptr<secCarpetPolygon>(polygon));
}

secCarpetPolygon* secCarpetLayer::TakePolygon(u32 key) {
  auto found = m_polygons.find(key);
  if (found == m_polygons.end()) return nullptr;
  // Release has to come before erase, which would otherwise delete the polygon. From here on the
  // caller owns it, and can hand it to AddPolygon of another layer, where it gets a new key.
  secCarpetPolygon* polygon = found->second.release();
  m_polygons.erase(found);
  m_dirty = true;
  return polygon;
}

void secCarpetLayer::RemovePolygon(u32 key) {
  if (m_polygons.erase(key)) m_dirty = true;
}

// The polygon stays with the layer and the pointer dies with its entry. Changes made through it do
// not set m_dirty.
secCarpetPolygon* secCarpetLayer::FindPolygon(u32 key) const {
  auto found = m_polygons.find(key);
  return found == m_polygons.end() ? nullptr : found->second.get();
}

void secCarpetLayer::ReleaseBuffers() {
  m_stream0.reset();
  m_stream1.reset();
}

// The key counter is kept, so keys from before a Clear are not handed out again until it wraps.
void secCarpetLayer::Clear() {
  m_polygons.clear();
  m_capacity = 0;
  m_vertexCount = 0;
  ReleaseBuffers();
  m_dirty = true;
}

// Only polygons whose rectangle meets the given one are touched; if none does, the buffers stay
// valid and no rebuild follows.
void secCarpetLayer::RefreshHeightsInRect(const secCarpetRect& rect) {
  for (auto& [key, polygon] : m_polygons) {
    (void)key;
    if (!RectsOverlap(polygon->GetRect(), rect)) continue;
    polygon->RefreshHeights();
    m_dirty = true;
  }
}

bool secCarpetLayer::CreateBuffers(u32 capacity) {
  kgVertexCtrl* vertices = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  ReleaseBuffers();
  m_capacity = capacity ? capacity : kFirstCapacity;
  m_vertexCount = 0;
  m_declaration.Clear();
  if (m_effect) m_effect->AddVertexElements(m_declaration);
  // The overlay colour is the only element of stream 1. It takes usage index 1 for fields because
  // their own vertex colour already holds index 0.
  m_declaration.Add(1, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, m_effectKind == kField ? 1 : 0);
  if (!vertices) return false;
  m_stream0 = vertices->CreateStream(m_capacity, kCarpetStreamUsage, m_declaration, 0, D3DPT_TRIANGLELIST);
  m_stream1 = vertices->CreateStream(m_capacity, kCarpetStreamUsage, m_declaration, 1, D3DPT_TRIANGLELIST);
  // New buffers come locked and zero-filled: overlay colours transparent.
  if (m_stream0) m_stream0->Unlock();
  if (m_stream1) m_stream1->Unlock();
  return m_stream0 && m_stream1;
}

// Doubles from the current capacity and never shrinks; without a stream it starts at 100. A
// capacity of 100 serves 99 vertices, but 102 need 200, and 201 need 400.
u32 secCarpetLayer::CapacityFor(u32 vertices) const {
  u32 capacity = m_stream0 ? m_capacity : kFirstCapacity;
  const u64 triangles = vertices / 3;
  // Before each triangle, growth when count >= capacity - 3: the last
  // triangle's start decides.
  while (triangles && 3 * (triangles - 1) + 3 >= static_cast<u64>(capacity)) capacity *= 2;
  return capacity;
}

bool secCarpetLayer::GrowBuffers(u32 capacity) {
  std::vector<u8> colours;
  // CreateBuffers overwrites m_capacity, so the old size is saved first. Only the overlay colours
  // are carried over, since Rebuild rewrites stream 0 anyway; vertices beyond the old capacity
  // start transparent.
  const u32 oldCapacity = m_capacity;
  if (m_stream1 && oldCapacity) {
    if (const void* data = m_stream1->LockRange(0, oldCapacity)) {
      colours.assign(static_cast<const u8*>(data), static_cast<const u8*>(data) + oldCapacity * 4);
      m_stream1->Unlock();
    }
  }
  if (!CreateBuffers(capacity)) return false;
  if (!colours.empty() && m_stream1) {
    if (void* data = m_stream1->LockRange(0, oldCapacity)) {
      std::memcpy(data, colours.data(), colours.size());
      m_stream1->Unlock();
    }
  }
  return true;
}

void secCarpetLayer::Rebuild() {
  // Count and flag are reset before the early returns, so a build that fails draws nothing and is
  // not tried again until a further change sets m_dirty.
  m_vertexCount = 0;
  m_dirty = false;
  u64 total = 0;
  for (const auto& entry : m_polygons) total += entry.second->GetTriangleCount() * 3ull;
  if (total == 0) return;
  // The sum is kept in 64 bits and limited before the cast. Under this limit the doubling in
  // CapacityFor ends at 100 * 2^24 = 1677721600 at most, which still fits a u32.
  if (total > 0x3FFFFFFF) {
    KR_LOG(krLOG_FAILED, "secCarpetLayer : %llu sommets, couche %u non dessinee",
           static_cast<unsigned long long>(total), m_carpetType);
    return;
  }
  const u32 needed = CapacityFor(static_cast<u32>(total));
  if (!m_stream0) {
    if (!CreateBuffers(needed)) return;
  } else if (needed != m_capacity && !GrowBuffers(needed)) {
    return;
  }
  const bool field = m_effectKind == kField;
  const u32 stride = field ? kFieldStride : kRoadStride;
  // Every vertex in use is written again below, so the old contents need not be kept.
  m_stream0->SetDiscard();
  u8* out = static_cast<u8*>(m_stream0->LockRange(0, static_cast<u32>(total)));
  if (!out) return;
  const bool shaders = kgHasPixelShaders();
  // The map yields ascending keys. As the carpets write no depth, this order decides which polygon
  // lies on top: later keys blend over earlier ones.
  for (const auto& entry : m_polygons) {
    const secCarpetPolygon& p = *entry.second;
    const std::vector<u32>& colours = shaders ? p.GetShaderColours() : p.GetFallbackColours();
    const u32 missing = shaders ? secCarpetPolygon::kDefaultShaderColour : kLayerFallbackColour;
    const std::size_t n = p.GetTriangleCount() * 3ull;
    for (std::size_t i = 0; i < n; ++i, out += stride) {
      std::memcpy(out, &p.GetPositions()[i], 12);
      std::memcpy(out + 12, &p.GetNormals()[i], 12);
      if (field) {
        // A polygon may hold fewer colours than vertices; the rest take the default of the active
        // path.
        const u32 c = i < colours.size() ? colours[i] : missing;
        std::memcpy(out + 24, &c, 4);
      } else {
        std::memcpy(out + 24, &p.GetTexCoords()[i], 8);
      }
    }
  }
  m_stream0->Unlock();
  // Set only after the whole copy, so Render cannot draw a half-filled buffer.
  m_vertexCount = static_cast<u32>(total);
}

// Recreates both streams at their present capacity. Unlike GrowBuffers it carries no overlay
// colours over.
void secCarpetLayer::RestoreBuffers() {
  ReleaseBuffers();
  CreateBuffers(m_capacity);
  Rebuild();
}

void secCarpetLayer::LinkSituation() {
  for (auto& entry : m_polygons) entry.second->LinkSituation();
}

void secCarpetLayer::ApplyMapColours() {
  // The geometry has to be current first, because the colours are written for m_vertexCount
  // vertices.
  if (m_dirty) Rebuild();
  if (m_vertexCount == 0 || !m_stream1) return;
  // The simulation's maps, roads, squares and houses are not built: no
  // owner yields a value, so every vertex is transparent.
  m_stream1->SetDiscard();
  if (void* data = m_stream1->LockRange(0, m_vertexCount)) {
    std::fill_n(static_cast<u32*>(data), m_vertexCount, kTransparent);
    m_stream1->Unlock();
  }
}

void secCarpetLayer::Render() {
  IDirect3DDevice9* device = kgEngineDevice();
  const secCarpetModule* module = GetSecCarpetModule();
  const bool overlay = module && module->IsMapOverlay();
  // Rebuild may change the number and order of vertices, so the overlay colours are written again
  // after it, and only when the overlay is shown.
  if (m_dirty) {
    Rebuild();
    if (overlay) ApplyMapColours();
  }
  if (m_vertexCount == 0 || !device || !m_effect || !m_stream0 || !m_stream1) return;
  kmMatrix4 identity;
  identity.SetIdentity();
  // The vertices are already in world space, so the world matrix has to be the identity.
  g_pEngine->SetWorldMatrix(identity, true);
  u32 passes = m_effect->Begin(nullptr);
  // The second road pass without pixel shaders draws nothing but the overlay, so one pass is
  // enough while the overlay is off.
  if (!overlay) passes = std::min(passes, 1u);
  for (u32 i = 0; i < passes; ++i) {
    m_effect->ActivatePass(i);
    m_stream0->SetStreamSource(0);
    m_stream1->SetStreamSource(1);
    device->SetVertexDeclaration(m_declaration.GetD3DDeclaration());
    // The call counts triangles, not vertices.
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, m_vertexCount / 3);
  }
  m_effect->End();
}

bool secCarpetLayer::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  // The stream holds version, key counter and polygon count, then a key and a polygon for each
  // entry. Loading below reads the same order, so a change on one side needs the same on the other
  // and a new kVersion.
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    u32 version = kVersion, count = static_cast<u32>(m_polygons.size());
    if (stream->Serialize(&version, 4, 1) != 1 || stream->Serialize(&m_nextKey, 4, 1) != 1 ||
        stream->Serialize(&count, 4, 1) != 1)
      return false;
    for (auto& [key, polygon] : m_polygons) {
      u32 k = key;
      if (stream->Serialize(&k, 4, 1) != 1 || !polygon->SerializeSituation(stream)) return false;
    }
    return true;
  }
  u32 version = 0, nextKey = 0, count = 0;
  if (stream->Serialize(&version, 4, 1) != 1) return false;
  if (version > kVersion) {
    KR_LOG(wdLOG_EDITOR_WARNING, "Erreur de version dans secCarpetLayer::m_bSerializeSituation");
    return false;
  }
  if (stream->Serialize(&nextKey, 4, 1) != 1 || stream->Serialize(&count, 4, 1) != 1) return false;
  // The count only bounds the walk: every polygon is read one at a time, so
  // a forged count sizes nothing.
  std::map<u32, std::unique_ptr<secCarpetPolygon>> read;
  for (u32 i = 0; i < count; ++i) {
    u32 key = 0;
    auto polygon = std::make_unique<secCarpetPolygon>();
    if (stream->Serialize(&key, 4, 1) != 1 || !polygon->SerializeSituation(stream)) {
      KR_LOG(wdLOG_EDITOR_WARNING, "secCarpetLayer::m_bSerializeSituation : polygone %u illisible", i);
      return false;
    }
    // Key 0 means "no polygon" and a repeated key would replace an earlier polygon, so either ends
    // the load.
    if (key == 0 || read.count(key)) {
      KR_LOG(wdLOG_EDITOR_WARNING, "secCarpetLayer::m_bSerializeSituation : clef %u en double", key);
      return false;
    }
    // Version 0 field polygons have their colours filled in here with defaults.
    if (version == 0 && m_effectKind == kField) polygon->FillDefaultColours();
    read[key] = std::move(polygon);
  }
  // The layer is changed only now, after the whole stream was read; a failed load leaves the
  // former polygons and keys in place.
  m_polygons = std::move(read);
  // The next key never falls behind a key already stored.
  m_nextKey = std::max(nextKey, m_polygons.empty() ? 0u : m_polygons.rbegin()->first);
  Rebuild();
  return true;
}
