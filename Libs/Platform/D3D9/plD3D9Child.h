// Lifetime of the objects a device creates. AddRef/Release change the public
// count; while it is above 0 the object holds a reference to its device. The
// device's own bindings (render targets, textures, streams, ...) keep an
// object alive without a public count, as on the platform. A level surface
// has no count of its own: it forwards to its texture. The swap chain's
// surfaces belong to the device, which destroys them.
#pragma once

#include "D3D9/plD3D9.h"

class plD3D9Device;

class plD3D9Child {
 public:
  // container: the texture a level surface belongs to, else null.
  plD3D9Child(plD3D9Device* device, D3DPOOL pool, plD3D9Child* container = nullptr);
  virtual ~plD3D9Child();
  plD3D9Child(const plD3D9Child&) = delete;
  plD3D9Child& operator=(const plD3D9Child&) = delete;

  ULONG AddRefChild();
  ULONG ReleaseChild();
  void Bind();
  void Unbind();

  plD3D9Device* Device() const { return m_device; }
  D3DPOOL Pool() const { return m_pool; }
  ULONG PublicCount() const;
  bool IsOwnedByDevice() const { return m_ownedByDevice; }
  void SetOwnedByDevice() { m_ownedByDevice = true; }
  // Bytes of device memory the object takes.
  virtual UINT DeviceBytes() const = 0;
  // The bytes the device counts against its texture memory for the object.
  UINT AccountedBytes() const { return m_accountedBytes; }
  void SetAccountedBytes(UINT bytes) { m_accountedBytes = bytes; }

 protected:
  HRESULT GetDeviceInterface(IDirect3DDevice9** device);

 private:
  void DestroyIfUnused();

  plD3D9Device* m_device;
  D3DPOOL m_pool;
  plD3D9Child* m_container;
  ULONG m_publicCount = 0;
  ULONG m_bindings = 0;
  UINT m_accountedBytes = 0;
  bool m_ownedByDevice = false;
};

// IUnknown of an interface implemented over plD3D9Child.
template <class Interface>
class plD3D9ChildOf : public Interface, public plD3D9Child {
 public:
  using plD3D9Child::plD3D9Child;

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return AddRefChild(); }
  ULONG Release() override { return ReleaseChild(); }
};

// The resource operations shared by surfaces, textures and buffers.
template <class Interface>
class plD3D9ResourceOf : public plD3D9ChildOf<Interface> {
 public:
  using plD3D9ChildOf<Interface>::plD3D9ChildOf;

  HRESULT GetDevice(IDirect3DDevice9** device) override { return this->GetDeviceInterface(device); }
  // Priorities only mean something in the managed pool.
  DWORD SetPriority(DWORD priority) override {
    if (this->Pool() != D3DPOOL_MANAGED) return 0;
    const DWORD old = m_priority;
    m_priority = priority;
    return old;
  }
  DWORD GetPriority() override { return this->Pool() == D3DPOOL_MANAGED ? m_priority : 0; }
  void PreLoad() override {}

 private:
  DWORD m_priority = 0;
};
