// Not built yet: reading the included files and keeping their streams until
// they are closed.
// The include handler the effect compiler is given: includes resolve
// relative to the folder of the effect being loaded.
#pragma once

#include <memory>

#include "Core/krStringBasic.h"
#include "D3DX9/plD3DX9Shader.h"

class krStreamBin;

class dispEffectInclude : public ID3DXInclude {
 public:
  dispEffectInclude() = default;
  virtual ~dispEffectInclude() = default;
  dispEffectInclude(const dispEffectInclude&) = delete;
  dispEffectInclude& operator=(const dispEffectInclude&) = delete;

  HRESULT Open(D3DXINCLUDE_TYPE type, LPCSTR fileName, const void* parentData, const void** data,
               UINT* bytes) override;
  HRESULT Close(const void* data) override;

  const krString& GetFolder() const { return m_folder; }
  void SetFolder(const char* folder) { m_folder = folder; }

 private:
  std::shared_ptr<krStreamBin> m_stream;
  krString m_folder;
};
