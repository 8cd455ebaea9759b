// The crowd renderer: users (puppets, projectiles, far billboard doodads)
// queue one entry per object and frame; once per frame it works out from
// which elevation and direction the camera sees each object, picks the
// matching frame in the crowd database and draws every sprite as a
// camera-facing quad, batched per texture page into one dynamic buffer.
#pragma once

#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "PrototypeController/crwPageContent.h"
#include "PrototypeController/crwTexturePool.h"

class kgVertexDx;
class shdShader;

class crwSpriteRender {
 public:
  static constexpr u32 kVertexCount = 3000;  // 500 sprites a draw
  static constexpr u32 kDefaultColour = 0xFF404040;

  explicit crwSpriteRender(std::shared_ptr<crwTexturePool> pages);
  ~crwSpriteRender();
  crwSpriteRender(const crwSpriteRender&) = delete;
  crwSpriteRender& operator=(const crwSpriteRender&) = delete;

  // Each sprite carries its own scale: frames are shared by every entry
  // that finds them.
  void AddSprite(const crwFrame& frame, const f32 position[3], const f32 offset[3], f32 scale);
  void Flush();
  void SetColour(u32 argb);
  u32 GetColour() const { return m_colour; }
  u32 GetPendingCount(u32 page) const { return page < m_batches.size() ? static_cast<u32>(m_batches[page].size()) : 0; }

 private:
  struct Sprite {
    const crwFrame* m_pFrame;
    f32 m_anchor[3];
    f32 m_scale;
  };
  void DrawPage(u32 page);

  std::vector<std::vector<Sprite>> m_batches;
  std::shared_ptr<crwTexturePool> m_pages;
  kgVBDeclaration m_declaration;
  std::shared_ptr<kgVertexDx> m_buffer;
  std::shared_ptr<shdShader> m_shader;
  u32 m_colour = kDefaultColour;
  u32 m_written = 0;
  u8* m_pLocked = nullptr;
};

class crwRender {
 public:
  crwRender() = default;
  ~crwRender();
  crwRender(const crwRender&) = delete;
  crwRender& operator=(const crwRender&) = delete;

  // Reads "crowd.bboard" and names its pages after the file's folder; a
  // file that cannot be read leaves the renderer without motions and pages.
  // The page cache is the engine's unless one is given.
  bool Load(const char* path, std::shared_ptr<crwTexturePool> pages = nullptr);
  i32 FindMotion(const char* scenePath, const char* motionPath);
  void Queue(crwRenderEntry* entry) { m_queue.push_back(entry); }
  void SetColour(u32 argb);
  u32 GetColour() const;
  // Draws the queue and empties it.
  void Render();

  crwPageContent* GetDatabase() const { return m_database.get(); }
  crwTexturePool* GetPages() const { return m_pages.get(); }
  crwSpriteRender* GetSprites() const { return m_sprites.get(); }
  u32 GetQueueSize() const { return static_cast<u32>(m_queue.size()); }

  // The camera's elevation (0 level or below, 1 straight above) and azimuth
  // around an object placed by world, seen from camera.
  static void ViewAngles(const kmMatrix4& world, const f32 camera[3], f32* elevation, f32* azimuth);

 private:
  std::shared_ptr<crwPageContent> m_database;
  std::shared_ptr<crwTexturePool> m_pages;
  std::shared_ptr<crwSpriteRender> m_sprites;
  std::vector<crwRenderEntry*> m_queue;
};
