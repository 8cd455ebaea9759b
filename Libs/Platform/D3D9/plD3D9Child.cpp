/*
 * Counts public references and device bindings separately and deletes an object once both are back
 * at zero, unless the device owns it; an object with a container passes the counting on to it.
 */
#include "D3D9/plD3D9Child.h"

#include "D3D9/plD3D9Device.h"

plD3D9Child::plD3D9Child(plD3D9Device* device, D3DPOOL pool, plD3D9Child* container)
    : m_device(device), m_pool(pool), m_container(container) {
  if (!m_container) m_device->RegisterChild(this);
}

plD3D9Child::~plD3D9Child() {
  if (!m_container) m_device->UnregisterChild(this);
}

ULONG plD3D9Child::PublicCount() const { return m_container ? m_container->PublicCount() : m_publicCount; }

ULONG plD3D9Child::AddRefChild() {
  if (m_container) return m_container->AddRefChild();
  // Only the step from 0 to 1 takes a device reference, so three AddRef calls cost the device one.
  if (m_publicCount++ == 0) m_device->AddRef();
  return m_publicCount;
}

ULONG plD3D9Child::ReleaseChild() {
  if (m_container) return m_container->ReleaseChild();
  if (m_publicCount == 0) return 0;
  const ULONG left = --m_publicCount;
  if (left == 0) {
    // The device reference goes last: releasing it may destroy the device,
    // which then drops its bindings of this object.
    plD3D9Device* device = m_device;
    // May delete this object, so only the locals device and left are used from here on.
    DestroyIfUnused();
    device->Release();
  }
  return left;
}

void plD3D9Child::Bind() {
  if (m_container) {
    m_container->Bind();
    return;
  }
  ++m_bindings;
}

void plD3D9Child::Unbind() {
  if (m_container) {
    m_container->Unbind();
    return;
  }
  if (m_bindings == 0) return;
  --m_bindings;
  DestroyIfUnused();
}

void plD3D9Child::DestroyIfUnused() {
  if (m_publicCount == 0 && m_bindings == 0 && !m_ownedByDevice) delete this;
}

HRESULT plD3D9Child::GetDeviceInterface(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = m_device;
  m_device->AddRef();
  return D3D_OK;
}
