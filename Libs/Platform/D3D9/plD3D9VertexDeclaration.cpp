/*
 * Checks and copies vertex element lists and hands a stored list back to the application. Read
 * validates a raw list into a vector, which the constructor then takes over with its end element.
 */
#include "D3D9/plD3D9VertexDeclaration.h"

#include <algorithm>

#include "D3D9/plD3D9Device.h"
#include "D3D9/plD3D9VertexElement.h"

// Declarations are not resources: they outlive a reset like managed ones.
plD3D9VertexDeclaration::plD3D9VertexDeclaration(plD3D9Device* device, std::vector<D3DVERTEXELEMENT9> elements)
    : plD3D9ChildOf<IDirect3DVertexDeclaration9>(device, D3DPOOL_MANAGED), m_elements(std::move(elements)) {}

bool plD3D9VertexDeclaration::Read(const D3DVERTEXELEMENT9* elements, DWORD maxStreams,
                                   std::vector<D3DVERTEXELEMENT9>* out) {
  out->clear();
  // Room for MAXD3DDECLLENGTH elements plus the end element.
  for (UINT i = 0; i <= MAXD3DDECLLENGTH; ++i) {
    const D3DVERTEXELEMENT9& e = elements[i];
    out->push_back(e);
    // Tested before the other checks because the end element would fail them: its type,
    // D3DDECLTYPE_UNUSED, has 0 bytes.
    if (e.Stream == 0xFF) return e.Type == D3DDECLTYPE_UNUSED;
    if (e.Stream >= maxStreams || plD3D9VertexElement::Bytes(e.Type) == 0 ||
        e.Method > D3DDECLMETHOD_LOOKUPPRESAMPLED || e.Usage > D3DDECLUSAGE_SAMPLE)
      return false;
  }
  return false;
}

HRESULT plD3D9VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
  if (!count) return Device()->Fail("GetDeclaration without a count");
  *count = static_cast<UINT>(m_elements.size());
  // The array must hold the full count, end element included; a call with null elements only asks
  // for that count.
  if (elements) std::copy(m_elements.begin(), m_elements.end(), elements);
  return D3D_OK;
}
