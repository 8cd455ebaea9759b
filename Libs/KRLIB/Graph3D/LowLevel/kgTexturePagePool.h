// Stored texture pages read back with their ready-made textures, and name
// look-ups across all of them in load order.
#pragma once

#include <memory>

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgTexturePage.h"

typedef std::shared_ptr<kgTexturePage> kgTexturePagePtr;

// Where a name lies: (x, y, width, height) in page units and the texture.
struct kgTexturePageUV {
  f32 m_uv[4] = {};
  kgTexturePtr m_texture;
};

class kgTexturePagePool {
 public:
  struct Item {
    kgTexturePagePtr m_page;
    kgTexturePtr m_texture;
  };

  kgTexturePagePool() = default;
  virtual ~kgTexturePagePool() = default;

  // Appends the page of the page file with the texture of the texture file.
  // A page file that is missing (logged) or refused gives an empty page.
  void Load(const krString& pageFile, const krString& textureName);
  // The first page in load order that knows the name; false when none does.
  bool GetUV(const krString& name, kgTexturePageUV& out) const;
  const krList<Item>& GetItems() const { return m_items; }

 private:
  krList<Item> m_items;
};
