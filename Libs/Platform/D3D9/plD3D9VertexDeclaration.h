// A vertex declaration: the element list up to and with its end element.
#pragma once

#include <vector>

#include "D3D9/plD3D9Child.h"

class plD3D9VertexDeclaration final : public plD3D9ChildOf<IDirect3DVertexDeclaration9> {
 public:
  // elements: checked by Validate, end element included.
  plD3D9VertexDeclaration(plD3D9Device* device, std::vector<D3DVERTEXELEMENT9> elements);

  static plD3D9VertexDeclaration* From(IDirect3DVertexDeclaration9* d) {
    return static_cast<plD3D9VertexDeclaration*>(d);
  }
  // Copies an element list ended by the end element; false when the end is
  // missing within the longest list or an element is not valid.
  static bool Read(const D3DVERTEXELEMENT9* elements, DWORD maxStreams, std::vector<D3DVERTEXELEMENT9>* out);

  HRESULT GetDevice(IDirect3DDevice9** device) override { return GetDeviceInterface(device); }
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
  UINT DeviceBytes() const override { return 0; }

  const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_elements; }

 private:
  std::vector<D3DVERTEXELEMENT9> m_elements;
};
