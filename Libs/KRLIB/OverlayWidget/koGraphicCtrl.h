// The overlay's named images and its quad batch. A graphics INI names every
// image widgets can show (texture file, first frame's texel rectangle, frame
// count, frames to skip) and the scene descriptions of the 3D views. At draw
// time image frames become pre-transformed quads gathered in one dynamic
// vertex buffer, drawn once per texture change, and widget texts are queued
// to be drawn after the quads of the same batch.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "OverlayWidget/koOverlayMemory.h"

class kgFontDx;
class kgVertexDx;
class krINI;
class shdShader;

// A rectangle in pixels (screen) or in texture coordinates.
struct koRect {
  f32 x = 0.f, y = 0.f, w = 0.f, h = 0.f;
};

// A texel rectangle of a source image.
struct koTexelRect {
  i32 x = 0, y = 0, w = 0, h = 0;
};

class koOverlayImage {
 public:
  virtual ~koOverlayImage() = default;

  bool IsPacked() const { return !m_pageRects.empty(); }
  bool IsFrameUsed(i32 frame) const { return (m_skipMask & (1u << (static_cast<u32>(frame) & 31u))) == 0; }

  krString m_fileName;
  kgTexturePtr m_texture;
  i32 m_x = 0, m_y = 0, m_width = 1, m_height = 1;
  i32 m_frameCount = 1;
  u32 m_skipMask = 0;
  // Per used frame: its rectangle on its page and the page texture.
  std::vector<std::array<f32, 4>> m_pageRects;
  std::vector<kgTexturePtr> m_pageTextures;
};

struct koSceneGraphEntry {
  krString m_fileName;
  krString m_anim;
  krString m_userString;
  f32 m_speed = 1.f;
  f32 m_nvDepthOffset = -0.002f;
  f32 m_atiDepthBias = 1.015f;
  f32 m_shadowDensity = 0.75f;
};

struct koTextRecord {
  f32 x = 0.f, y = 0.f, z = 0.f;
  u32 colour = 0;
  i32 height = 0;
  const krWString* text = nullptr;  // the widget's own text, not a copy
  kgFontDx* font = nullptr;
};

// One vertex of the overlay quads.
struct koQuadVertex {
  f32 x, y, z, rhw;
  u32 colour;
  f32 u, v;
};

class koGraphicCtrl {
 public:
  // The batch never holds fewer quads than this, however few tiles the
  // definitions have: widgets made by code draw too.
  static constexpr u32 kMinQuads = 64;

  koGraphicCtrl();
  virtual ~koGraphicCtrl();
  koGraphicCtrl(const koGraphicCtrl&) = delete;
  koGraphicCtrl& operator=(const koGraphicCtrl&) = delete;

  bool Load(const char* fileName);
  i32 GetImageIndex(const char* name) const;
  koOverlayImage* GetImage(i32 index) const;
  u32 GetImageCount() const { return static_cast<u32>(m_images.size()); }
  bool IsFrameUsed(i32 image, i32 frame) const;
  koTexelRect GetFrameRect(i32 image, i32 frame);
  i32 GetFrameSlot(i32 image, i32 frame) const;
  // Whether the frame is drawn from a texture page. A frame that the page
  // builder could not place (or whose page was not loaded) is drawn from
  // the image's own texture instead.
  bool HasPage(i32 image, i32 frame) const;
  const koSceneGraphEntry* FindSceneGraph(const char* name) const;

  void DrawImage(const koRect& rect, f32 z, i32 image, bool mosaic, u32 colour, i32 frame);
  void DrawImagePart(const koRect& rect, f32 percentX, f32 percentY, f32 z, i32 image, i32 frame, u32 colour);
  void QueueText(f32 x, f32 y, f32 z, u32 colour, const krWString* text, i32 height, kgFontDx* font);
  void AddQuad(const koRect& uv, const koRect& screen, f32 z, const kgTexturePtr& texture, u32 colour);

  void CreateVertexBuffer(u32 quadCapacity);
  void BeginBatch();
  void EndBatch();
  void FlushQuads(const kgTexturePtr& texture);
  void Flush();

  u32 GetQuadCapacity() const { return m_capacity; }
  u32 GetQuadCount() const { return m_quadCount; }
  // The vertices of the open batch, null while none is open.
  const koQuadVertex* GetBatchVertices() const { return m_pWrite; }
  u32 GetQueuedTextCount() const { return static_cast<u32>(m_texts.size()); }
  const std::shared_ptr<shdShader>& GetDefaultShader() const { return m_shader; }
  const std::shared_ptr<kgVertexDx>& GetBuffer() const { return m_buffer; }

 private:
  void LoadSections(krINI& ini, u32 depth);
  void LoadImageSection(krINI& ini, const char* section);
  void LoadSceneGraphSection(krINI& ini, const char* section);
  void CreateDefaultShader();
  // Loads the image's own texture when it has none yet.
  const kgTexturePtr& ImageTexture(koOverlayImage& image);
  // Draws what the batch holds and starts it again.
  void FlushBatch();
  void DrawTexts();

  std::vector<koOverlayPtr<koOverlayImage>> m_images;
  std::unordered_map<std::string, i32> m_imageNames;
  std::vector<koTextRecord> m_texts;
  std::shared_ptr<kgVertexDx> m_buffer;
  koQuadVertex* m_pWrite = nullptr;
  kgTexturePtr m_current;
  u32 m_quadCount = 0;
  u32 m_capacity = 0;
  std::shared_ptr<shdShader> m_shader;
  std::unordered_map<std::string, koSceneGraphEntry> m_sceneGraphs;
};

// The fonts named by TEXT_FONT keys, by index. The fonts belong to the
// engine's font manager.
class koFontList {
 public:
  static constexpr u32 kGlyphTextureSize = 256;

  koFontList() = default;
  virtual ~koFontList() = default;
  koFontList(const koFontList&) = delete;
  koFontList& operator=(const koFontList&) = delete;

  // -1 when the font cannot be made.
  i32 GetFontIndex(const char* fileName, u32 glyphTextureSize);
  kgFontDx* GetFont(i32 index) const;
  u32 GetFontCount() const { return static_cast<u32>(m_fonts.size()); }

 private:
  std::vector<kgFontDx*> m_fonts;
  std::unordered_map<std::string, i32> m_names;
};
