// Short-lived decals stamped on the ground (an impact's scorch): each one a
// square holding one random cell of a texture atlas, turned at random,
// draped over the terrain, drawn for a fixed game time and faded out in its
// last second. All decals share one texture, one shader and one buffer and
// are drawn in one call.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Math/kmPnt3.h"

class kgTextureDx;
class kgVertexDx;
class krStreamIO;
class shdShader;
template <class T>
class kmPnt2;

class secDecalItem {
 public:
  // Square of half size a around the centre, atlas of n x n cells.
  void Build(const kmPnt2<f32>& centre, f32 a, i32 rowItems, f32 lift);
  // Ages by dt; false when the decal's time is over.
  bool Update(f32 dt);

  f32 m_timeLeft = 0.f;
  std::vector<kmPnt3<f32>> m_positions;
  std::vector<kmPnt2<f32>> m_texCoords;
  std::vector<u32> m_colours;
};

class secCarpetDecal {
 public:
  static constexpr u32 kFirstCapacity = 100;
  static constexpr u32 kStride = 24;

  secCarpetDecal();
  ~secCarpetDecal();
  secCarpetDecal(const secCarpetDecal&) = delete;
  secCarpetDecal& operator=(const secCarpetDecal&) = delete;

  void ReadIni();
  void AddDecal(const kmPnt2<f32>& centre, f32 halfSize);
  void Process();
  void Render();
  void Reset();
  void Clear();
  // A truncated or forged block is logged and refused; the decals present
  // stay.
  bool SerializeSituation(krStreamIO* stream);

  const std::vector<std::unique_ptr<secDecalItem>>& GetDecals() const { return m_decals; }
  i32 GetRowItems() const { return m_rowItems; }
  f32 GetDuration() const { return m_duration; }
  f32 GetLift() const { return m_lift; }
  u32 GetVertexCount() const { return m_vertexCount; }
  u32 GetCapacity() const { return m_capacity; }
  shdShader* GetShader() const { return m_shader.get(); }

 private:
  void CreateBuffer();
  void CreateShader();

  std::vector<std::unique_ptr<secDecalItem>> m_decals;
  i32 m_rowItems = 4;
  f32 m_duration = 15.f;
  f32 m_lift = 20.f;
  std::shared_ptr<kgTextureDx> m_texture;
  std::shared_ptr<shdShader> m_shader;
  kgVBDeclaration m_declaration;
  std::shared_ptr<kgVertexDx> m_buffer;
  u32 m_vertexCount = 0;
  u32 m_capacity = 0;
};
