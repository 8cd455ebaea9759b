/*
 * Collects stored pages together with their textures and answers a name by asking the pages in
 * load order, so an earlier page hides the same name in a later one.
 */
#include "Graph3D/LowLevel/kgTexturePagePool.h"

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"

void kgTexturePagePool::Load(const krString& pageFile, const krString& textureName) {
  kgTexturePagePtr page(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTexturePage), [](kgTexturePage* p) { KR_DELETE(p); });
  krFile file;
  if (file.Open(pageFile.GetText(), "rb")) {
    file.SetSerializeMode(krSERIALIZE_LOAD);
    page->Serialize(&file);
  } else {
    KR_LOG(krLOG_FILE, "failed to open file <%s>", pageFile.GetText());
  }
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  kgTexturePtr texture = textures ? textures->Load(textureName, 1, false) : kgTexturePtr();
  // The item is added even when the page file or the texture failed, so items match the Load calls
  // one to one and m_texture can be null.
  m_items.push_back({page, texture});
}

bool kgTexturePagePool::GetUV(const krString& name, kgTexturePageUV& out) const {
  for (const Item& item : m_items) {
    if (item.m_page && item.m_page->GetUV(name, out.m_uv)) {
      out.m_texture = item.m_texture;
      return true;
    }
  }
  return false;
}
