/*
 * Loads material files into shaders and hands out process-wide unique names. Load parses the file
 * first and publishes the material and its texture folder through the bank, because loaders read
 * them from there, and only then asks the loaders. The material lives on Load's stack, so the
 * published pointer is cleared before Load returns.
 */
#include "Graph3D/Shader/shdBank.h"

#include <cstring>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Graph3D/Shader/shdLoader.h"
#include "Graph3D/Shader/shdStdmat.h"
#include "Graph3D/Shader/shdStdmatStageLoader.h"

namespace {

i32 g_uniqueNameCounter = 0;

}  // namespace

void MakeUniqueName(krString& name) { kgFormatUniqueKey(name, ++g_uniqueNameCounter); }

shdBank::shdBank(dispDev* stateCache) : kgBank<shdShader>("nShader"), m_pStateCache(stateCache) {}

shdBank::~shdBank() = default;

namespace {

// The folder of the file ("." when it names none) followed by
// "/../Textures/".
krString TextureFolderOf(const char* file) {
  // Ends on the last separator of either kind: "Data/Mat/a.stdmat" gives "Data/Mat/../Textures/".
  const char* cut = nullptr;
  for (const char* c = file; *c; ++c)
    if (*c == '/' || *c == '\\') cut = c;
  krString folder;
  if (cut)
    folder.AssignRange(krString(file), 0, static_cast<u32>(cut - file));
  else
    folder = ".";
  folder.AppendText("/../Textures/");
  return folder;
}

bool HasStdmatExtension(const char* file) {
  const char* dot = std::strrchr(file, '.');
  return dot && krString::StrICmp(dot + 1, "stdmat") == 0;
}

}  // namespace

std::shared_ptr<shdShader> shdBank::Load(const char* file, const krString& key, u32 mode, u32 loaderIndex,
                                         const shdLoadContext* context) {
  m_textureFolder = TextureFolderOf(file);
  shdStdmat material;
  {
    krFile stream;
    // A file that cannot be opened is only logged; the loaders are still asked, with the material
    // as its constructor left it.
    if (!stream.Open(file, "rb")) {
      KR_LOG(krLOG_FILE, "failed to open file <%s>", file);
    } else {
      stream.SetSerializeMode(krSERIALIZE_LOAD);
      material.Serialize(&stream);
    }
  }
  m_pMaterial = &material;

  std::shared_ptr<shdShader> shader;
  if (mode == 0) {
    for (size_t i = loaderIndex; i < m_loaders.size() && !shader; ++i)
      if (m_loaders[i]) shader = m_loaders[i]->Load(file, false, context);
    if (!shader && HasStdmatExtension(file)) {
      shdStdmatStageLoader builder(m_pStateCache);
      builder.SetTextureFolder(m_textureFolder);
      shader = builder.Build(material, context);
    }
  } else if (mode == 1) {
    shdLoader* chosen = nullptr;
    u32 offered = 0;
    for (const std::shared_ptr<shdLoader>& loader : m_loaders) {
      if (!loader || !loader->IsAdditional(file)) continue;
      // Only loaders that offer themselves are counted. If the first of three declines and the
      // other two accept, index 1 picks the third.
      if (offered++ == loaderIndex) {
        chosen = loader.get();
        break;
      }
    }
    if (!chosen) {
      KR_LOG(krLOG_ASSERT, "invalid additional loader index");
      chosen = m_loaders.empty() ? nullptr : m_loaders.front().get();
    }
    if (chosen) shader = chosen->Load(file, true, context);
  }
  m_pMaterial = nullptr;

  if (!shader) return m_defaultShader;
  shader->SetName(file);
  // This is a reference to the bank's slot, so the assignment replaces a shader already stored
  // under the key; other holders keep the old one alive.
  std::shared_ptr<shdShader>& entry = FindOrAdd(key);
  entry = shader;
  return entry;
}
