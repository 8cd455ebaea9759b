// What the overlay widgets' texture-page builder is told about its page:
// the page file's name, the pixel format and the page size.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class kgTexturePageSettings {
 public:
  krString m_name;       // page file name, empty by default
  i32 m_colorType = 10;  // a kgColorType value; 10 is A8R8G8B8
  u32 m_pageSize = 1024;

  kgTexturePageSettings() = default;
  kgTexturePageSettings(const kgTexturePageSettings&) = default;
  kgTexturePageSettings& operator=(const kgTexturePageSettings&) = default;
  virtual ~kgTexturePageSettings();
};
