// D3DX buffers, the include interface of effect and shader texts, and the
// shader assembler for vertex shader versions 1.1 and 2.0 and pixel shader
// versions 1.0 to 1.4 and 2.0. The assembler checks each line and writes the
// Direct3D 9 token stream; it runs no program.
#pragma once

#include "D3D9/plD3D9.h"

constexpr HRESULT D3DXERR_INVALIDDATA = MAKE_HRESULT(1, 0x876, 2905);

struct ID3DXBuffer : IUnknown {
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// A new buffer of the given size, zero-filled.
HRESULT D3DXCreateBuffer(DWORD size, LPD3DXBUFFER* buffer);

struct D3DXMACRO {
  LPCSTR Name;
  LPCSTR Definition;
};

enum D3DXINCLUDE_TYPE { D3DXINC_LOCAL = 0, D3DXINC_SYSTEM = 1 };

struct ID3DXInclude {
  virtual HRESULT Open(D3DXINCLUDE_TYPE type, LPCSTR fileName, const void* parentData, const void** data,
                       UINT* bytes) = 0;
  virtual HRESULT Close(const void* data) = 0;

 protected:
  ~ID3DXInclude() = default;
};
typedef ID3DXInclude* LPD3DXINCLUDE;

// Assembles srcDataLen bytes of text. On success *shader holds the tokens
// (end token included); on a fault the answer is D3DXERR_INVALIDDATA, no
// shader buffer is given, and *errorMsgs (when asked for) holds one line
// "(line): error: text" per fault. Defines and include handler are not used
// by the texts this program assembles and must be null.
HRESULT D3DXAssembleShader(LPCSTR srcData, UINT srcDataLen, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                           DWORD flags, LPD3DXBUFFER* shader, LPD3DXBUFFER* errorMsgs);
