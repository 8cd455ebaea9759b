// Device queries: the resource manager's figures, measured when the data
// is read.
#include <atomic>
#include <cstring>

#include "D3D9/plD3D9Device.h"

namespace {

// Holds a reference on the device, so the device outlives the query. The count starts at 1 for the
// caller of CreateQuery, and the last Release deletes the object.
class plD3D9ResourceQuery final : public IDirect3DQuery9 {
 public:
  explicit plD3D9ResourceQuery(plD3D9Device* device) : m_device(device) { m_device->AddRef(); }
  ~plD3D9ResourceQuery() { m_device->Release(); }

  HRESULT QueryInterface(REFIID, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  D3DQUERYTYPE GetType() override { return D3DQUERYTYPE_RESOURCEMANAGER; }
  DWORD GetDataSize() override { return sizeof(D3DDEVINFO_RESOURCEMANAGER); }
  // Takes no snapshot: D3DISSUE_END is merely accepted, and the figures are those at the time of
  // GetData.
  HRESULT Issue(DWORD flags) override { return flags & D3DISSUE_END ? D3D_OK : D3DERR_INVALIDCALL; }
  HRESULT GetData(void* data, DWORD size, DWORD) override {
    // A call with no buffer only asks whether the data is ready, and it is at any time, even
    // before Issue.
    if (!data && size == 0) return S_OK;
    if (!data || size < sizeof(D3DDEVINFO_RESOURCEMANAGER)) return D3DERR_INVALIDCALL;
    D3DDEVINFO_RESOURCEMANAGER figures{};
    m_device->GetResourceManagerFigures(&figures);
    std::memcpy(data, &figures, sizeof(figures));
    return S_OK;
  }

 private:
  plD3D9Device* m_device;
  std::atomic<ULONG> m_refs{1};
};

}  // namespace

HRESULT plD3D9Device::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
  if (type != D3DQUERYTYPE_RESOURCEMANAGER) {
    if (query) *query = nullptr;
    return D3DERR_NOTAVAILABLE;
  }
  // A null pointer asks only whether the type is supported.
  if (!query) return D3D_OK;
  *query = new plD3D9ResourceQuery(this);
  return D3D_OK;
}

void plD3D9Device::GetResourceManagerFigures(D3DDEVINFO_RESOURCEMANAGER* out) const {
  *out = D3DDEVINFO_RESOURCEMANAGER{};
  for (const plD3D9Child* child : m_children) {
    if (child->Pool() != D3DPOOL_MANAGED) continue;
    // Level surfaces count with their texture: only the resources that
    // own their storage are counted.
    const auto* resource = dynamic_cast<const IDirect3DResource9*>(child);
    if (!resource) continue;
    // GetType is not a const method, hence the cast.
    const D3DRESOURCETYPE type = const_cast<IDirect3DResource9*>(resource)->GetType();
    // The type indexes out->stats, so the upper bound keeps it inside the array.
    if (type <= D3DRTYPE_SURFACE || type > D3DRTYPE_INDEXBUFFER) continue;
    D3DRESOURCESTATS& s = out->stats[type];
    const UINT bytes = child->DeviceBytes();
    ++s.TotalManaged;
    s.TotalBytes += bytes;
    // Each managed resource counts as part of the working set, so these two figures equal the
    // totals.
    ++s.WorkingSet;
    s.WorkingSetBytes += bytes;
  }
}
