#include "Graph3D/Shader/shdLoader.h"

#include "Core/krMem.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdEffectLoaders.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdStdShader.h"

shdLoader::~shdLoader() = default;

std::shared_ptr<shdShader> shdLoader::NewShader() {
  m_shader = std::make_shared<shdStdShader>(m_pDevice);
  return m_shader;
}

std::shared_ptr<shdPass>& shdLoader::NewPass() {
  m_pass = std::make_shared<shdPass>(m_pDevice);
  if (m_shader) m_shader->AddPass(m_pass);
  return m_pass;
}

namespace {

template <class T>
std::shared_ptr<shdLoader> MakeLoader(dispDev* device) {
  return std::shared_ptr<shdLoader>(KR_NEW(krMEMCAT_GRAPH, T, device), [](shdLoader* p) { KR_DELETE(p); });
}

}  // namespace

void shdRegisterLoaders(shdBank& bank) {
  dispDev* device = bank.GetStateCache();
  bank.AddLoader(MakeLoader<shdFXWaterLoader>(device));
  bank.AddLoader(MakeLoader<shdCompositeLoader>(device));
  bank.AddLoader(MakeLoader<shdFXDX8StdmatLoader>(device));
}
