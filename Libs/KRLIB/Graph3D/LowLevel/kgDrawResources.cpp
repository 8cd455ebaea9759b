/*
 * Creates and releases the shaders and vertex buffers that drawers own jointly with the bank or
 * obtain from the engine's vertex controller, answering null when the bank or controller is
 * absent.
 */
#include "Graph3D/LowLevel/kgDrawResources.h"

#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdShader.h"

namespace {

// Dynamic and write-only.
constexpr u32 kBufferUsage = 0x208;

}  // namespace

std::shared_ptr<shdShader> kgMakeDrawShader(shdBank* bank, krString name) {
  if (!bank) return nullptr;
  // The name must be unique before it is used as the key, or the assignment below could replace
  // another shader's slot.
  MakeUniqueName(name);
  shdShader* shader = KR_NEW(krMEMCAT_GRAPH, shdShader, bank->GetStateCache());
  if (!shader) return nullptr;
  shader->SetName(name.GetText());
  // The deleter pairs KR_DELETE with the KR_NEW above.
  std::shared_ptr<shdShader> shared(shader, [](shdShader* p) { KR_DELETE(p); });
  bank->GetSlot(name) = shared;
  return shared;
}

std::shared_ptr<kgVertexDx> kgMakeDrawBuffer(u32 count, u32 format, i32 primitiveType) {
  kgVertexCtrl* ctrl = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!ctrl) return nullptr;
  std::shared_ptr<kgVertexDx> buffer = ctrl->CreateFVF(count, kBufferUsage, format, primitiveType);
  if (buffer) buffer->Unlock();
  return buffer;
}

void kgReleaseDrawBuffer(std::shared_ptr<kgVertexDx>& buffer) {
  if (buffer && g_pEngine && g_pEngine->GetVertexCtrl()) g_pEngine->GetVertexCtrl()->Release(buffer);
  // Cleared even without an engine, so a repeated call does nothing.
  buffer.reset();
}
