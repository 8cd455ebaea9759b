/*
 * Turns a vertex declaration into the equivalent FVF code, or refuses it. An FVF fixes the order
 * and packing of its fields, so the elements are walked once in that order: FvfReader offers the
 * current element when its usage matches, and the caller checks the type before accepting it. An
 * optional field that is absent is passed over, and an element out of order is left behind and
 * found by the final end test.
 */
#include "D3DX9/plD3DX9Mesh.h"

#include "D3D9/plD3D9VertexElement.h"

namespace {

// Walks the elements in FVF order; each step takes the next element when it
// has the usage asked for and sits at the running offset.
class FvfReader {
 public:
  explicit FvfReader(const D3DVERTEXELEMENT9* elements) : m_at(elements) {}

  // Does not move on, so the same element can be offered for another usage until Accept consumes
  // it.
  const D3DVERTEXELEMENT9* Take(BYTE usage, BYTE usageIndex) {
    const D3DVERTEXELEMENT9* e = m_at;
    if (e->Stream == 0xFF || e->Usage != usage || e->UsageIndex != usageIndex) return nullptr;
    return e;
  }
  // Accepts the element taken when it sits where it must.
  bool Accept(const D3DVERTEXELEMENT9* e) {
    // The running offset refuses gaps and overlaps: after a FLOAT3 position the next element must
    // be at 12.
    if (e->Stream != 0 || e->Method != D3DDECLMETHOD_DEFAULT || e->Offset != m_offset) return false;
    m_offset += plD3D9VertexElement::Bytes(e->Type);
    ++m_at;
    ++m_count;
    return true;
  }
  bool AtEnd() const { return m_at->Stream == 0xFF; }
  UINT Count() const { return m_count; }

 private:
  const D3DVERTEXELEMENT9* m_at;
  UINT m_offset = 0;
  UINT m_count = 0;
};

UINT FloatCount(BYTE type) { return plD3D9VertexElement::FloatComponents(type); }

}  // namespace

HRESULT D3DXFVFFromDeclarator(const D3DVERTEXELEMENT9* declaration, DWORD* fvf) {
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = 0;
  if (!declaration) return D3DERR_INVALIDCALL;
  FvfReader r(declaration);
  DWORD out = 0;
  if (const D3DVERTEXELEMENT9* e = r.Take(D3DDECLUSAGE_POSITIONT, 0)) {
    if (e->Type != D3DDECLTYPE_FLOAT4 || !r.Accept(e)) return D3DERR_INVALIDCALL;
    out = D3DFVF_XYZRHW;
  } else if (const D3DVERTEXELEMENT9* p = r.Take(D3DDECLUSAGE_POSITION, 0)) {
    if (p->Type == D3DDECLTYPE_FLOAT4) {
      if (!r.Accept(p)) return D3DERR_INVALIDCALL;
      out = D3DFVF_XYZW;
    } else {
      if (p->Type != D3DDECLTYPE_FLOAT3 || !r.Accept(p)) return D3DERR_INVALIDCALL;
      DWORD betas = 0;
      if (const D3DVERTEXELEMENT9* w = r.Take(D3DDECLUSAGE_BLENDWEIGHT, 0)) {
        betas = FloatCount(w->Type);
        if (betas == 0 || !r.Accept(w)) return D3DERR_INVALIDCALL;
      }
      if (const D3DVERTEXELEMENT9* b = r.Take(D3DDECLUSAGE_BLENDINDICES, 0)) {
        if (b->Type == D3DDECLTYPE_UBYTE4) {
          out |= D3DFVF_LASTBETA_UBYTE4;
        } else if (b->Type == D3DDECLTYPE_D3DCOLOR) {
          out |= D3DFVF_LASTBETA_D3DCOLOR;
        } else {
          return D3DERR_INVALIDCALL;
        }
        if (!r.Accept(b)) return D3DERR_INVALIDCALL;
        // The indices take the place of one more beta, so three weights and UBYTE4 indices make 4,
        // which gives 4 + 2 * 4 = 12, XYZB4.
        ++betas;
      }
      if (betas > 5) return D3DERR_INVALIDCALL;
      out |= betas == 0 ? D3DFVF_XYZ : D3DFVF_XYZRHW + 2 * betas;  // XYZB1 is 6
    }
  }
  struct Single {
    BYTE usage, usageIndex, type;
    DWORD bit;
  };
  static const Single kSingles[] = {{D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, D3DFVF_NORMAL},
                                    {D3DDECLUSAGE_PSIZE, 0, D3DDECLTYPE_FLOAT1, D3DFVF_PSIZE},
                                    {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, D3DFVF_DIFFUSE},
                                    {D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, D3DFVF_SPECULAR}};
  for (const Single& s : kSingles) {
    if (const D3DVERTEXELEMENT9* e = r.Take(s.usage, s.usageIndex)) {
      if (e->Type != s.type || !r.Accept(e)) return D3DERR_INVALIDCALL;
      out |= s.bit;
    }
  }
  DWORD sets = 0;
  while (sets < 8) {
    const D3DVERTEXELEMENT9* t = r.Take(D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(sets));
    if (!t) break;
    const UINT floats = FloatCount(t->Type);
    if (floats == 0 || !r.Accept(t)) return D3DERR_INVALIDCALL;
    static const DWORD kSizeBits[4] = {D3DFVF_TEXTUREFORMAT1, D3DFVF_TEXTUREFORMAT2, D3DFVF_TEXTUREFORMAT3,
                                       D3DFVF_TEXTUREFORMAT4};
    // Two bits per set from bit 16, in the FVF's own coding rather than the float count: three
    // floats in set 1 add 1 << 18.
    out |= kSizeBits[floats - 1] << (16 + 2 * sets);
    ++sets;
  }
  // Catches what no step took, such as a normal after a colour or a ninth texture set.
  if (!r.AtEnd()) return D3DERR_INVALIDCALL;
  *fvf = out | (sets << D3DFVF_TEXCOUNT_SHIFT);
  return D3D_OK;
}
