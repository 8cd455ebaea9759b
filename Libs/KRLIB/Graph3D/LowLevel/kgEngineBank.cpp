#include "Graph3D/LowLevel/kgEngineBank.h"

#include "Core/krMem.h"
#include "Graph3D/Shader/shdBank.h"

kgEngineBank::kgEngineBank(dispDev* stateCache, IDirect3DDevice9* device)
    : m_pStateCache(stateCache), m_pDevice(device) {
  m_pShaderBank = KR_NEW(krMEMCAT_DEFAULT, shdBank, m_pStateCache);
}

kgEngineBank::~kgEngineBank() { KR_DELETE(m_pShaderBank); }
