// The include handler the effect compiler is given: includes resolve
// relative to the folder of the effect being loaded, and a name that would
// climb out of that folder (absolute, or with more ".." than folders) is
// refused. Each included file's bytes stay readable until its Close.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "D3DX9/plD3DX9Shader.h"

class krStreamBin;

class dispEffectInclude : public ID3DXInclude {
 public:
  dispEffectInclude();
  virtual ~dispEffectInclude();
  dispEffectInclude(const dispEffectInclude&) = delete;
  dispEffectInclude& operator=(const dispEffectInclude&) = delete;

  HRESULT Open(D3DXINCLUDE_TYPE type, LPCSTR fileName, const void* parentData, const void** data, UINT* bytes) override;
  HRESULT Close(const void* data) override;

  const krString& GetFolder() const { return m_folder; }
  // The folder ends with its separator (or is empty: the working folder).
  void SetFolder(const char* folder) { m_folder = folder; }
  u32 GetOpenCount() const { return static_cast<u32>(m_streams.size()); }

 private:
  std::vector<std::shared_ptr<krStreamBin>> m_streams;
  krString m_folder;
};
