#include "Graph3D/LowLevel/kgFontManager.h"

#include <algorithm>

#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdShader.h"

void kgFontManager::SetCacheTextureSize(u32 width, u32 height) {
  if (g_pEngine) {
    width = std::min(width, g_pEngine->GetMaxTextureWidth());
    height = std::min(height, g_pEngine->GetMaxTextureHeight());
  }
  m_cacheWidth = width;
  m_cacheHeight = height;
}

void kgFontManager::CreateShader(shdBank* bank) {
  if (!bank) return;
  krString name("DefaultShaderObject");
  MakeUniqueName(name);
  shdShader* shader = KR_NEW(krMEMCAT_GRAPH, shdShader, bank->GetStateCache());
  if (!shader) return;
  shader->SetName(name.GetText());
  m_textShader = std::shared_ptr<shdShader>(shader, [](shdShader* p) { KR_DELETE(p); });
  bank->GetSlot(name) = m_textShader;
}
