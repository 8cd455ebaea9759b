// The engine's texture manager. It shares textures by name (a name asked
// for again gives the texture already made), turns image files into device
// textures of the size and format that the current loading settings
// dictate, keeps converted textures in the DDS texture cache so that later
// runs read them back without converting, builds the special variants
// (colour plus separate alpha, bump maps, luminance alpha, compressed normal
// maps, cube maps), makes textures in code under unique names, releases the
// textures nobody uses any more and passes device loss and reset on.
#pragma once

#include <memory>
#include <vector>

#include "Core/krPrimeHashMap.h"
#include "Core/krSingleton.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3DX9/plD3DX9Tex.h"
#include "Graph3D/LowLevel/kgBank.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class kgImageClass;
class kgTextureCacheManager;
class krDateTime;
class krHDFile;
class krStreamBin;

// The formats textures are loaded in (the settings' format mode).
enum : i32 {
  kgFORMAT_MODE_16BIT = 0,
  kgFORMAT_MODE_32BIT = 1,
  kgFORMAT_MODE_COMPRESSED = 2,  // DXT
};

// The texture-loading settings.
class kgTextureSettings {
 public:
  virtual ~kgTextureSettings() = default;

  f32 m_sizeScale = 1.f;
  i32 m_minSize = 32;
  i32 m_formatMode = kgFORMAT_MODE_COMPRESSED;
  bool m_bCacheWrite = true;
  bool m_bCacheRead = true;
  krString m_logFile;
  krString m_cacheFolder{"Data/TextureCache/"};
};

class kgTextureCtrl : public krSingleton {
 public:
  typedef krPrimeHashMap<krString, kgTexturePtr, kgBankNameTraits, krMEMCAT_STL> TextureMap;

  kgTextureCtrl();
  ~kgTextureCtrl() override;
  kgTextureCtrl(const kgTextureCtrl&) = delete;
  kgTextureCtrl& operator=(const kgTextureCtrl&) = delete;

  // Settings: every setter acts on the top record.
  void PushSettings();
  void PopSettings();
  void SetSizeScale(f32 scale) { Top().m_sizeScale = scale; }
  void SetMinSize(i32 size) { Top().m_minSize = size; }
  void SetFormatMode(i32 mode) { Top().m_formatMode = mode; }
  void SetCacheWrite(bool write) { Top().m_bCacheWrite = write; }
  void SetCacheRead(bool read) { Top().m_bCacheRead = read; }
  void SetCacheFolder(const krString& folder);
  void SetLogFile(const krString& file);
  kgTextureSettings& GetSettings() { return Top(); }
  u32 GetSettingsDepth() const { return static_cast<u32>(m_settings.size()); }
  i32 GetFormatMode() { return Top().m_formatMode; }
  bool GetCacheWrite() { return Top().m_bCacheWrite; }

  // Loading: each answers the map's shared pointer.
  const kgTexturePtr& Load(const krString& fileName, u32 levels, bool unique);
  const kgTexturePtr& LoadRgbAlphaMixed(const krString& colourName, const krString& alphaName, u32 levels, bool unique);
  const kgTexturePtr& LoadBumpMap(const krString& fileName, u32 levels, bool unique);
  const kgTexturePtr& LoadLuminanceAlpha(const krString& fileName, u32 levels, bool unique);
  const kgTexturePtr& LoadCompressedNormalMap(const krString& fileName, f32 strength, u32 levels, bool unique);
  const kgTexturePtr& LoadFromStream(krStreamBin& stream, const krString& fileName, u32 ignored, bool unique);
  const kgTexturePtr& LoadCubeTexture(const krStringArray& faces, u32 levels, bool unique);

  // Creation in code.
  const kgTexturePtr& CreateComposite(u32 width, u32 height, i32 colorType, const std::vector<kgComposeEntry>& entries,
                                      u32 levels);
  const kgTexturePtr& CreateFromImage(const kgImageClass& image, u32 levels);
  const kgTexturePtr& CreateFromImageNamed(const kgImageClass& image, const krString& name, u32 levels);
  const kgTexturePtr& GetOrCreateEmpty(const krString& name, u32 width, u32 height, i32 colorType, u32 levels,
                                       bool systemMemory);
  const kgTexturePtr& CreateDynamic(u32 width, u32 height, i32 colorType, u32 levels, bool systemMemory);
  const kgTexturePtr& GetOrCreateFromSurface(const krString& name, const kgSurfacePtr& surface, u32 levels);

  // Map and lifetime.
  const kgTexturePtr& Find(const krString& name) const;
  void Set(const krString& name, const kgTexturePtr& texture);
  void Remove(const kgTextureDx* texture);
  void ReleaseUnused();
  void InvalidateDeviceObjects();
  void RestoreDeviceObjects();
  // One line per texture, smallest first, to the file or to the log.
  void ListTextures(krHDFile* file);
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  u32 GetTextureCount() const { return m_textures.GetCount(); }
  const TextureMap& GetTextures() const { return m_textures; }

  // Moves the description into what the settings allow; true when it is
  // unchanged.
  bool AdjustImageInfo(D3DXIMAGE_INFO& info);

  // The cache operations.
  // Reads a cache entry into the texture and logs its size; false when it cannot.
  bool ReadCacheEntry(const krString& cacheName, kgTextureDx& texture);
  bool LoadCachedDds(const krString& source, kgTextureDx& texture, krString cacheName);
  bool LoadCachedDdsMulti(const krStringArray& sources, kgTextureDx& texture, const krString& cacheName);
  void SaveCachedDds(const krString& cacheName, kgTextureDx& texture, const krString& source);
  void SaveCachedDdsMulti(const krString& cacheName, kgTextureDx& texture, const krStringArray& sources);
  kgTextureCacheManager* GetCacheManager() const { return m_pCacheManager; }

 private:
  kgTextureSettings& Top();
  // The key of a file name with its suffix, made unique when asked.
  krString MakeKey(const krString& fileName, const char* suffix, bool unique);
  krString MakeUnique(const krString& key);
  krString NextName(const char* prefix);
  krString CacheName(const krString& key);
  // The map's entry of the key when not unique and present.
  const kgTexturePtr* Hit(const krString& key, bool unique) const;
  const kgTexturePtr& Enter(const krString& key, const kgTexturePtr& texture);
  template <class Convert>
  const kgTexturePtr& LoadSingle(const krString& keyBase, const krString& fileName, bool unique, Convert convert);
  void StartTimer();
  void StopTimer();
  // Size and format the device and the settings give an image description.
  void FitToDevice(D3DXIMAGE_INFO& info);

  kgTexturePtr m_empty;
  TextureMap m_textures;
  kgTextureCacheManager* m_pCacheManager = nullptr;
  std::vector<kgTextureSettings> m_settings;
  kgTextureSettings m_default;
  i32 m_loadTimer = -1;
  u32 m_uniqueCounter = 0;
};
