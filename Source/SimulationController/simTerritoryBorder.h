// The territory borders: textured ribbons laid on the terrain along the
// inner side of each territory's edge, in two layers of triangle strips
// (the static borders, rebuilt when something changed, and the animated
// layer of the blinking and sliding fronts, refilled every frame), the
// border effect with its scrolling texture, and the fill triangles that the
// terrain patches draw where a cell border crosses a terrain square.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Graph3D/Shader/shdFXShader.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"

class kgTextureDx;
class kgVertexDx;
class krINI;
class simTerritoryModule;

struct simBorderVertex {
  f32 x, y, z;
  f32 u, v;
  u32 colour;
};
static_assert(sizeof(simBorderVertex) == 24);

struct simFillVertex {
  f32 x, y, z;
  f32 nx, ny, nz;
  u32 colour;
};
static_assert(sizeof(simFillVertex) == 28);

// Texture bands across the ribbon, inner edge first.
constexpr f32 simBAND_OTHER_IN = 0.125f, simBAND_OTHER_OUT = 0.375f;
constexpr f32 simBAND_PLAYER_IN = 0.625f, simBAND_PLAYER_OUT = 0.875f;

class shdFXTerritoryBorder : public shdFXShader {
 public:
  using shdFXShader::shdFXShader;
  ~shdFXTerritoryBorder() override;
  std::shared_ptr<shdShader> Create() const override;
  void CopyFrom(const shdShader& other) override;
  void SelectTechnique() override;
  void FindStandardParameters() override;
  void SetStandardParameters(u32 passIndex) override;

  // The effect at its path (null: no effect) and the border texture found
  // through the virtual file table; the pass of the border's states.
  bool LoadWithTexture(const char* effectPath, const char* textureName);
  const std::shared_ptr<kgTextureDx>& GetTexture() const { return m_texture; }
  // The time counter shared by every border effect, seconds in [0, 10].
  static f32 GetTimeCounter() { return s_time; }
  static void AdvanceTime(f32 seconds);
  static void RegisterPrograms();

 private:
  std::shared_ptr<kgTextureDx> m_texture;
  D3DXHANDLE m_hTex = nullptr;
  D3DXHANDLE m_hDecalU = nullptr;
  static inline f32 s_time = 0.f;
};

class simTerritoryBorderMesh {
 public:
  static constexpr u32 kLayers = 2;
  static constexpr u32 kStatic = 0, kAnimated = 1;
  static constexpr u32 kFirstCapacity = 100;

  simTerritoryBorderMesh();
  ~simTerritoryBorderMesh();

  // The settings of [TERRITORY] and the effect.
  void Init(krINI* ini);
  void ReadSettings(krINI* ini);
  void ClearLayer(u32 layer);
  void AddStripPiece(const kmPnt2<f32>& nPrev, const kmPnt2<f32>& nCur, const kmPnt2<f32>& nNext, const kmPnt3<f32>& a,
                     const kmPnt3<f32>& b, bool newStrip, u32 colour, f32 vIn, f32 vOut, u32 layer);
  void AddPolyline(const std::vector<kmPnt2<f32>>& points, u32 colour, f32 vIn, f32 vOut);
  void Draw();

  const std::vector<simBorderVertex>& Vertices(u32 layer) const { return m_layers[layer].vertices; }
  u32 GetCapacity(u32 layer) const { return m_layers[layer].capacity; }
  f32 GetWidth() const { return m_width; }
  f32 GetStep() const { return m_step; }
  f32 GetHeightOffset() const { return m_heightOffset; }
  f32 GetTextureScale() const { return m_textureScale; }
  shdFXTerritoryBorder* GetEffect() const { return m_effect.get(); }

 private:
  struct Layer {
    std::shared_ptr<kgVertexDx> buffer;
    u32 capacity = 0;
    std::vector<simBorderVertex> vertices;
    bool uploaded = false;
  };
  void AppendVertexPair(const simBorderVertex& inner, const simBorderVertex& outer, bool newStrip, u32 layer);
  f32 GroundZ(f32 x, f32 y) const;
  bool Upload(Layer& layer);

  kgVBDeclaration m_declaration;
  Layer m_layers[kLayers];
  kmPnt3<f32> m_last;
  f32 m_u = 0.f;
  std::unique_ptr<shdFXTerritoryBorder> m_effect;
  krString m_textureName;
  f32 m_width = 400.f;
  f32 m_step = 350.f;
  f32 m_heightOffset = 50.f;
  f32 m_textureScale = 1.f / 7500.f;
};

class simTerritoryFillMesh {
 public:
  static constexpr u32 kFirstCapacity = 100;
  void Clear() { m_vertices.clear(); }
  void AddTriangle(const simFillVertex& a, const simFillVertex& b, const simFillVertex& c);
  void Draw();
  const std::vector<simFillVertex>& Vertices() const { return m_vertices; }
  u32 GetCapacity() const { return m_capacity; }

 private:
  std::vector<simFillVertex> m_vertices;
  u32 m_capacity = 0;
  std::shared_ptr<kgVertexDx> m_buffer;
  kgVBDeclaration m_declaration;
};
