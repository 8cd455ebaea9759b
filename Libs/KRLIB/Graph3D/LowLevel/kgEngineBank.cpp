/*
 * Creates, destroys and looks after the resource banks that meshes, lights, shaders, effects and
 * motions are kept in. The engine's device-loss handling passes through here: shaders and effects
 * let go of their device objects before a reset and rebuild them after it. The bank getters of
 * kgEngineDx at the end all go through one helper, which answers null while the engine has no bank
 * object.
 */
#include "Graph3D/LowLevel/kgEngineBank.h"

#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/Shader/shdAsmShader.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdFXBank.h"
#include "Graph3D/Shader/shdPixelShaderBank.h"
#include "Motion/motActorMotion.h"

// Both pointers are borrowed: no reference is added here and none is released in the destructor.
// The state cache goes to the shader bank and the device to the effect bank, so both must outlive
// this object.
kgEngineBank::kgEngineBank(dispDev* stateCache, IDirect3DDevice9* device)
    : m_pStateCache(stateCache), m_pDevice(device) {
  m_pMeshBank = KR_NEW(krMEMCAT_DEFAULT, mshBank);
  m_pTriMeshBank = KR_NEW(krMEMCAT_DEFAULT, kgTriMeshBank, "nTriMesh");
  m_pMorphBank = KR_NEW(krMEMCAT_DEFAULT, kgMorphBank, "nMorph");
  m_pLightBank = KR_NEW(krMEMCAT_DEFAULT, lgtBank);
  m_pFRShaderBank = KR_NEW(krMEMCAT_DEFAULT, sysFRShaderBank);
  m_pActorBank = KR_NEW(krMEMCAT_DEFAULT, kgActorBank);
  m_pShaderBank = KR_NEW(krMEMCAT_DEFAULT, shdBank, m_pStateCache);
  m_pPixelShaderBank = KR_NEW(krMEMCAT_DEFAULT, shdPixelShaderBank);
  m_pFXBank = KR_NEW(krMEMCAT_DEFAULT, shdFXBank, m_pDevice);
  m_pSeqManager = KR_NEW(krMEMCAT_DEFAULT, motSeqManager);
  // Motions find their sequence handlers through it.
  motActorMotion::SetSequenceManager(m_pSeqManager);
}

kgEngineBank::~kgEngineBank() {
  KR_DELETE(m_pLightBank);
  KR_DELETE(m_pMeshBank);
  KR_DELETE(m_pTriMeshBank);
  KR_DELETE(m_pMorphBank);
  KR_DELETE(m_pFXBank);
  KR_DELETE(m_pFRShaderBank);
  KR_DELETE(m_pActorBank);
  KR_DELETE(m_pShaderBank);
  KR_DELETE(m_pPixelShaderBank);
  // The process-wide pointer is cleared only if it still names this manager, so one set later by
  // someone else stays. This comes before the delete, or motions could reach a destroyed manager.
  if (motActorMotion::GetSequenceManager() == m_pSeqManager) motActorMotion::SetSequenceManager(nullptr);
  KR_DELETE(m_pSeqManager);
  m_empty.reset();
}

void kgEngineBank::ReleaseUnused() {
  m_pMeshBank->ReleaseUnused();
  m_pTriMeshBank->ReleaseUnused();
  m_pMorphBank->ReleaseUnused();
  m_pLightBank->ReleaseUnused();
  m_pShaderBank->ReleaseUnused();
  m_pPixelShaderBank->ReleaseUnused();
  m_pFRShaderBank->ReleaseUnused();
  m_pActorBank->ReleaseUnused();
  m_pFXBank->ReleaseUnused();
}

void kgEngineBank::InvalidateDeviceObjects() {
  m_pShaderBank->ForEachResource([](shdShader& shader) { shader.InvalidateDeviceObjects(); });
  m_pFXBank->ForEachResource([](shdFX& effect) { effect.OnLostDevice(); });
}

void kgEngineBank::RestoreDeviceObjects() {
  // A device reset forgets the lights set on the device, so none may count as already sent.
  m_pLightBank->ForEachResource([](lgtLight& light) { light.SetChanged(true); });
  m_pShaderBank->ForEachResource([](shdShader& shader) { shader.RestoreDeviceObjects(); });
  m_pFXBank->ForEachResource([](shdFX& effect) { effect.OnResetDevice(); });
}

namespace {

// The getter is passed as a member pointer, so the null test is written once for the eight getters
// below.
template <class B>
B* BankOf(const kgEngineDx& engine, B* (kgEngineBank::*get)() const) {
  const kgEngineBank* bank = engine.GetEngineBank();
  return bank ? (bank->*get)() : nullptr;
}

}  // namespace

mshBank* kgEngineDx::GetMeshBank() const { return BankOf(*this, &kgEngineBank::GetMeshBank); }
kgTriMeshBank* kgEngineDx::GetTriMeshBank() const { return BankOf(*this, &kgEngineBank::GetTriMeshBank); }
kgMorphBank* kgEngineDx::GetMorphBank() const { return BankOf(*this, &kgEngineBank::GetMorphBank); }
lgtBank* kgEngineDx::GetLightBank() const { return BankOf(*this, &kgEngineBank::GetLightBank); }
shdPixelShaderBank* kgEngineDx::GetPixelShaderBank() const { return BankOf(*this, &kgEngineBank::GetPixelShaderBank); }
sysFRShaderBank* kgEngineDx::GetFRShaderBank() const { return BankOf(*this, &kgEngineBank::GetFRShaderBank); }
kgActorBank* kgEngineDx::GetActorBank() const { return BankOf(*this, &kgEngineBank::GetActorBank); }
shdFXBank* kgEngineDx::GetFXBank() const { return BankOf(*this, &kgEngineBank::GetFXBank); }
