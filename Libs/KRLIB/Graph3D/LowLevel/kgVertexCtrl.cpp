/*
 * Hands out shared vertex buffers and keeps one reference to each in a list, so the whole set can
 * be discarded, released or restored around a device reset. Creating and loading add to the list,
 * Release and ReleaseUnused take from it, and a dropped buffer lives on while a caller still holds
 * it. InvalidateDeviceObjects has to run before the device is reset and RestoreDeviceObjects after
 * it.
 */
#include "Graph3D/LowLevel/kgVertexCtrl.h"

#include <algorithm>

#include "Core/krMem.h"
#include "Core/krStreamIO.h"

std::shared_ptr<kgVertexDx> kgVertexCtrl::NewBuffer() {
  kgVertexDx* buffer = KR_NEW(krMEMCAT_DEFAULT, kgVertexDx);
  if (!buffer) return nullptr;
  buffer->Reset();
  return std::shared_ptr<kgVertexDx>(buffer, [](kgVertexDx* b) { KR_DELETE(b); });
}

std::shared_ptr<kgVertexDx> kgVertexCtrl::CreateFVF(u32 vertexCount, u32 usage, u32 formatCode, i32 primitiveType) {
  std::shared_ptr<kgVertexDx> buffer = NewBuffer();
  if (!buffer) return nullptr;
  // The result is not tested: without a device the buffer is still listed and returned, with
  // GetData null and its description kept.
  buffer->CreateFromFormatCode(vertexCount, usage, formatCode, primitiveType);
  m_entries.push_back(buffer);
  return buffer;
}

std::shared_ptr<kgVertexDx> kgVertexCtrl::CreateStream(u32 vertexCount, u32 usage, const kgVBDeclaration& declaration,
                                                       u32 streamIndex, i32 primitiveType) {
  std::shared_ptr<kgVertexDx> buffer = NewBuffer();
  if (!buffer) return nullptr;
  buffer->CreateFromDeclaration(vertexCount, usage, declaration, streamIndex, primitiveType);
  m_entries.push_back(buffer);
  return buffer;
}

bool kgVertexCtrl::SerializeShared(std::shared_ptr<kgVertexDx>& buffer, krStreamIO* stream) {
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) return buffer && buffer->Serialize(stream);
  std::shared_ptr<kgVertexDx> loaded = NewBuffer();
  if (!loaded || !loaded->Serialize(stream)) return false;
  // The old buffer is given up only once the new one has read its whole chunk.
  Release(buffer);
  m_entries.push_back(loaded);
  buffer = loaded;
  return true;
}

void kgVertexCtrl::Release(const std::shared_ptr<kgVertexDx>& buffer) {
  if (!buffer) return;
  auto at = std::find(m_entries.begin(), m_entries.end(), buffer);
  if (at != m_entries.end()) m_entries.erase(at);
}

void kgVertexCtrl::ReleaseUnused() {
  // A count of 1 is the list's own reference.
  std::erase_if(m_entries, [](const std::shared_ptr<kgVertexDx>& b) { return b.use_count() == 1; });
}

void kgVertexCtrl::DiscardAll() {
  for (const auto& b : m_entries) b->SetDiscard();
}

void kgVertexCtrl::InvalidateDeviceObjects() {
  for (const auto& b : m_entries) {
    // Direct3D 9 cannot reset a device while default-pool resources exist.
    if (b->IsDynamic()) b->InvalidateDeviceObjects();
  }
}

void kgVertexCtrl::RestoreDeviceObjects() {
  // Set before the re-creation, whose zero-filling lock then takes D3DLOCK_DISCARD.
  for (const auto& b : m_entries) b->SetDiscard();
  for (const auto& b : m_entries) {
    if (b->IsDynamic()) b->RestoreDeviceObjects();
  }
}
