/*
 * Keeps the crowd's texture pages in memory on demand and within a budget of texels. SetUsed loads
 * a page and protects it, StartFrame unloads unprotected pages while the shared texel count is too
 * high, and EndFrame lifts the protection. Pages must therefore be marked before StartFrame runs,
 * or it may drop one that is about to be drawn.
 */
#include "PrototypeController/crwTexturePool.h"

#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"

namespace {

crwPageTexture LoadWithEngine(const krString& path) {
  crwPageTexture page;
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (!textures) return page;
  genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  // Has to stay paired with the pop after the load.
  if (options) options->PushTextureQuality(options->GetTextureQuality());
  page.m_texture = textures->Load(path, 0, false);
  if (options) options->PopTextureQuality();
  if (page.m_texture) page.m_texels = page.m_texture->GetSize().width * page.m_texture->GetSize().height;
  return page;
}

void RemoveFromEngine(const kgTexturePtr& texture) {
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (textures && texture) textures->Remove(texture.get());
}

}  // namespace

void crwCacheEntry::Load() {
  if (m_bLoaded || !HasPath()) return;
  crwPageTexture page = (*m_pLoader)(m_path);
  m_texture = page.m_texture;
  m_texels = page.m_texels;
  *m_pResident += m_texels;
  // Set even when the loader gave no texture, so a failed page counts 0 texels and is not tried
  // again at every use.
  m_bLoaded = 1;
}

void crwCacheEntry::Unload() {
  if (!m_bLoaded) return;
  *m_pResident -= m_texels;
  m_texels = 0;
  (*m_pUnloader)(m_texture);
  m_texture.reset();
  m_bLoaded = 0;
}

void crwCacheEntry::SetInUse(bool flag) {
  m_bInUse = flag ? 1 : 0;
  if (flag) Load();
}

void crwCacheEntry::Bind(u32 stage) {
  Load();
  if (m_texture) m_texture->Bind(stage);
}

crwTexturePool::crwTexturePool() : crwTexturePool(LoadWithEngine, RemoveFromEngine) {}

crwTexturePool::crwTexturePool(crwCacheEntry::Loader loader, crwCacheEntry::Unloader unloader)
    : m_loader(std::move(loader)), m_unloader(std::move(unloader)) {}

void crwTexturePool::Add(const krString& path) {
  // The entry points at the pool's own counter and functions, so the pool must not move while it
  // has entries.
  m_pages.push_back(std::make_shared<crwCacheEntry>(path, &m_resident, &m_loader, &m_unloader));
}

void crwTexturePool::SetUsed(u32 index) {
  if (index >= m_pages.size()) return;
  crwCacheEntry* page = m_pages[index].get();
  // Keeps a page from entering m_used twice.
  if (page->IsInUse()) return;
  page->SetInUse(true);
  m_used.push_back(page);
}

void crwTexturePool::Bind(u32 index, u32 stage) {
  if (index < m_pages.size()) m_pages[index]->Bind(stage);
}

void crwTexturePool::StartFrame() {
  // The budget equals ten pages of 1024 by 1024. With eleven loaded, the first unused one goes and
  // the loop stops, as exactly ten is not over. If all are in use, the total stays above the
  // budget.
  for (std::size_t i = 0; i < m_pages.size() && m_resident > kBudget; ++i)
    if (!m_pages[i]->IsInUse() && m_pages[i]->IsLoaded()) m_pages[i]->Unload();
}

void crwTexturePool::EndFrame() {
  for (crwCacheEntry* page : m_used) page->SetInUse(false);
  m_used.clear();
}
