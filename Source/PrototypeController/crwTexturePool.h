// The crowd sprites' texture pages: one entry per page of "crowd.bboard",
// loaded when a frame's sprite needs it and unloaded, pages not used by the
// frame first by index, while the loaded pages exceed a budget of texels.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

// What loading a page gives: the texture (null when it failed) and its texels.
struct crwPageTexture {
  kgTexturePtr m_texture;
  u32 m_texels = 0;
};

class crwCacheEntry {
 public:
  using Loader = std::function<crwPageTexture(const krString& path)>;
  using Unloader = std::function<void(const kgTexturePtr& texture)>;

  crwCacheEntry(const krString& path, u32* resident, const Loader* loader, const Unloader* unloader)
      : m_path(path), m_pResident(resident), m_pLoader(loader), m_pUnloader(unloader) {}

  void Load();
  void Unload();
  void SetInUse(bool flag);
  void Bind(u32 stage);

  bool IsLoaded() const { return m_bLoaded != 0; }
  bool IsInUse() const { return m_bInUse != 0; }
  // A page refused at loading (a name that leaves the data folder) has no path.
  bool HasPath() const { return !m_path.IsEmpty(); }
  const krString& GetPath() const { return m_path; }

 private:
  krString m_path;
  kgTexturePtr m_texture;
  u32 m_texels = 0;
  u32* m_pResident;
  const Loader* m_pLoader;
  const Unloader* m_pUnloader;
  u8 m_bInUse = 0;
  u8 m_bLoaded = 0;
};

class crwTexturePool {
 public:
  static constexpr u32 kBudget = 0xA00000;  // texels

  // The engine's texture manager loads and removes the pages; tests give
  // their own loader.
  crwTexturePool();
  crwTexturePool(crwCacheEntry::Loader loader, crwCacheEntry::Unloader unloader);

  void Add(const krString& path);
  void SetUsed(u32 index);
  void Bind(u32 index, u32 stage);
  // Unloads pages the frame does not use, lowest index first, while the
  // resident texels exceed the budget.
  void StartFrame();
  // No page is in use afterwards; loaded pages stay loaded.
  void EndFrame();

  u32 GetPageCount() const { return static_cast<u32>(m_pages.size()); }
  const crwCacheEntry* GetPage(u32 i) const { return i < m_pages.size() ? m_pages[i].get() : nullptr; }
  u32 GetResidentTexels() const { return m_resident; }
  u32 GetUsedCount() const { return static_cast<u32>(m_used.size()); }

 private:
  crwCacheEntry::Loader m_loader;
  crwCacheEntry::Unloader m_unloader;
  std::vector<std::shared_ptr<crwCacheEntry>> m_pages;
  std::vector<crwCacheEntry*> m_used;
  u32 m_resident = 0;
};
