/*
 * Creates textures from image files, colours, streams, images and surfaces and registers them by
 * name, so that a later request for the same key shares the same object. The file loaders for flat
 * textures follow one path: build a key, look in the map, try the DDS cache, else convert the
 * source, save the result to the cache, and enter the texture in the map. The top record of a
 * settings stack steers size, format, logging and caching along the way. The map's references keep
 * textures alive until they are removed or released as unused, and the device lost and reset calls
 * walk the same map.
 */
#include "Graph3D/LowLevel/kgTextureCtrl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "Core/krChronoManager.h"
#include "Core/krDateTime.h"
#include "Core/krGlobals.h"
#include "Core/krHDFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph3D/LowLevel/kgDeviceInfo.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCache.h"
#include "Graph3D/LowLevel/kgTextureStats.h"
#include "Graph3D/LowLevel/kgTextureUtils.h"
#include "Graph3D/LowLevel/kgUtils.h"

namespace {

krString Title(const krString& path) {
  krString title;
  GetFileTitleOfPath(title, path);
  return title;
}

// Smallest power of two not below n: 5 gives 8, 8 gives 8, and 0 or 1 gives 1. Very large values
// are returned unchanged, because for n above 2^31 the shifted p would wrap to 0 and the loop
// would not end.
u32 NextPow2(u32 n) {
  if (n >= 0x7FFFFFFFu) return n;
  u32 p = 1;
  while (p < n) p <<= 1;
  return p;
}

// A source whose date cannot be read counts as having the zero date, the same value from which
// SaveCachedDdsMulti starts its search for the newest source.
krDateTime SourceDate(const krString& source) {
  krDateTime date = GetZeroDateTime();
  if (!GetFileLocalDateTime(date, source)) date = GetZeroDateTime();
  return date;
}

// Zip dates keep even seconds.
krDateTime Even(const krDateTime& date) {
  // A source written at 12:30:45 comes back from the archive as 12:30:44. Unless the source date
  // is rounded down the same way, its entry would look one second too old at each load and be
  // converted again.
  if ((date.GetSecond() & 1) == 0) return date;
  krDateTime even;
  even.Set(date.GetYear(), date.GetMonth(), date.GetDay(), date.GetHour(), date.GetMinute(), date.GetSecond() - 1);
  return even;
}

kgTexturePtr NewTexture() { return kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx)); }

const char* FormatName(D3DFORMAT format) { return kgFormatName(format); }

// Engine strings keep their text when an empty one is assigned: an empty
// setting is written as a cut.
void AssignSetting(krString& to, const krString& from) {
  if (from.IsEmpty())
    to.Truncate(0);
  else
    to = from;
}

}  // namespace

kgTextureCtrl::kgTextureCtrl() : m_textures(100) {
  m_pCacheManager = KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureCacheManager);
  // Before the device exists the engine sets the mode when it comes up.
  const bool withoutDxt = g_pEngine && g_pEngine->GetDevice() && !g_pEngine->SupportsCompressedTextures();
  // Kept in m_default as well as on the stack, because Top and PushSettings fall back to it when
  // the stack is empty.
  m_default.m_formatMode = withoutDxt ? kgFORMAT_MODE_32BIT : kgFORMAT_MODE_COMPRESSED;
  m_settings.push_back(m_default);
}

kgTextureCtrl::~kgTextureCtrl() {
  // Drops only the map's references; a texture still held elsewhere lives on.
  m_textures.Clear();
  KR_DELETE(m_pCacheManager);
  m_pCacheManager = nullptr;
}

kgTextureSettings& kgTextureCtrl::Top() {
  // Every call needs a top record: one popped too many starts again from
  // the default record.
  if (m_settings.empty()) m_settings.push_back(m_default);
  return m_settings.back();
}

void kgTextureCtrl::SetLogFile(const krString& file) { AssignSetting(Top().m_logFile, file); }

// The new record starts as a copy of the current one, so changes made after a push last until the
// matching pop.
void kgTextureCtrl::PushSettings() { m_settings.push_back(m_settings.empty() ? m_default : m_settings.back()); }

void kgTextureCtrl::PopSettings() {
  // The last record stays, however often this is called.
  if (m_settings.size() > 1) m_settings.pop_back();
}

void kgTextureCtrl::SetCacheFolder(const krString& folder) {
  kgTextureSettings& top = Top();
  // Nothing is to be done when the caller passes the top record's own string.
  if (&folder != &top.m_cacheFolder) AssignSetting(top.m_cacheFolder, folder);
}

// Opens the log in append mode for each call and does nothing when no log file is set. A message
// longer than 1023 characters is cut.
void kgTextureCtrl::Log(const char* format, ...) {
  const kgTextureSettings& top = Top();
  if (top.m_logFile.IsEmpty()) return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  krHDFile file;
  if (!file.Open(top.m_logFile.GetText(), "at")) return;
  // Goes through "%s" because the finished text may contain percent signs, for instance from a
  // file name, which must not be read as a format again.
  file.Printf("%s", buffer);
}

// Puts the next counter value between base name and extension: with the counter at 6, the key
// "wall" becomes "wall7". NextName draws on the same counter.
krString kgTextureCtrl::MakeUnique(const krString& key) {
  krString base, extension;
  RemoveExtensionOfPath(base, key);
  GetExtensionOfPath(extension, key);
  krString unique;
  unique.Sprintf("%s%u%s", base.GetText(), ++m_uniqueCounter, extension.GetText());
  return unique;
}

// The suffix keeps textures derived from one image apart, so that its bump map and its plain
// version get different map keys and cache entries.
krString kgTextureCtrl::MakeKey(const krString& fileName, const char* suffix, bool unique) {
  krString key = Title(fileName);
  if (suffix) key.AppendText(suffix);
  return unique ? MakeUnique(key) : key;
}

krString kgTextureCtrl::NextName(const char* prefix) {
  krString name;
  name.Sprintf("%s%u", prefix, ++m_uniqueCounter);
  return name;
}

// No separator is put between folder and key, so the folder setting has to end in one.
krString kgTextureCtrl::CacheName(const krString& key) {
  krString name = Top().m_cacheFolder;
  name.Append(key);
  name.AppendText(".dds");
  return name;
}

const kgTexturePtr* kgTextureCtrl::Hit(const krString& key, bool unique) const {
  // A caller asking for a unique texture must not be given a shared one, so the map is not even
  // searched.
  if (unique) return nullptr;
  return m_textures.Find(key);
}

// Inserts or replaces. The returned reference points into the map and follows later changes of
// that entry; whoever wants to keep the texture copies the pointer.
const kgTexturePtr& kgTextureCtrl::Enter(const krString& key, const kgTexturePtr& texture) {
  bool inserted = false;
  auto* node = m_textures.Insert(key, key, texture, &inserted);
  if (!inserted) node->m_value = texture;
  return node->m_value;
}

void kgTextureCtrl::StartTimer() {
  krChronoManager* chronos = krGlobals::Instance() ? krGlobals::Instance()->GetChronoManager() : nullptr;
  if (!chronos) return;
  // The chrono is registered at the first load only; a negative index means that there is none
  // yet.
  if (m_loadTimer < 0) m_loadTimer = static_cast<i32>(chronos->AddChrono("kgTextureCtrl : texture loading time"));
  if (krChrono* c = chronos->GetChrono(static_cast<u32>(m_loadTimer))) c->Start();
}

void kgTextureCtrl::StopTimer() {
  krChronoManager* chronos = krGlobals::Instance() ? krGlobals::Instance()->GetChronoManager() : nullptr;
  if (!chronos || m_loadTimer < 0) return;
  if (krChrono* c = chronos->GetChrono(static_cast<u32>(m_loadTimer))) c->Stop();
}

// Applies the size and format settings in place and returns true when they changed nothing.
bool kgTextureCtrl::AdjustImageInfo(D3DXIMAGE_INFO& info) {
  const kgTextureSettings& top = Top();
  const D3DXIMAGE_INFO before = info;
  auto side = [&top](u32 size) {
    const f32 scaled = static_cast<f32>(size) * top.m_sizeScale;
    // Adding 1 and halving the next power of two gives the largest power of two not above the
    // scaled size. At scale 1, 256 gives 257, 512, 256; 300 gives 301, 512, 256; 255 gives 256,
    // 256, 128. At scale 0.5, 256 becomes 128.
    const u32 n = static_cast<u32>(static_cast<f64>(scaled) + 1.0);
    // The minimum size is applied last and is not rounded itself; a negative setting counts as 0.
    // A size of 0 comes out of the halving as 0, so the minimum decides there.
    return std::max<u32>(static_cast<u32>(std::max(top.m_minSize, 0)), NextPow2(n) / 2);
  };
  info.Width = side(info.Width);
  info.Height = side(info.Height);
  // Zero means that no conversion is wanted, either because the format already belongs to the
  // chosen family or because the mode asks for none. The image then keeps its format.
  D3DFORMAT counterpart = static_cast<D3DFORMAT>(0);
  switch (top.m_formatMode) {
    case kgFORMAT_MODE_COMPRESSED:
      if (!kgIsCompressedFormat(info.Format)) counterpart = kgCompressedFormatFor(info.Format);
      break;
    case kgFORMAT_MODE_32BIT:
      if (!kgIs32BitFormat(info.Format)) counterpart = kg32BitFormatFor(info.Format);
      break;
    case kgFORMAT_MODE_16BIT:
      if (!kgIs16BitFormat(info.Format)) counterpart = kg16BitFormatFor(info.Format);
      break;
    default:
      break;
  }
  if (counterpart != 0) info.Format = counterpart;
  return info.Width == before.Width && info.Height == before.Height && info.Format == before.Format;
}

// The device's requirements come first and the settings second, so the settings have the last word
// on size and format. Without a device only the settings apply.
void kgTextureCtrl::FitToDevice(D3DXIMAGE_INFO& info) {
  if (IDirect3DDevice9* device = kgEngineDevice()) {
    // A local copy, since D3DX may change the level count and info.MipLevels is to stay as it was.
    UINT levels = info.MipLevels;
    D3DXCheckTextureRequirements(device, &info.Width, &info.Height, &levels, 0, &info.Format, D3DPOOL_DEFAULT);
  }
  AdjustImageInfo(info);
}

// The frame of the loaders of one source file: the key (made unique when
// asked), a hit, else a new texture read back from the cache or made by
// `convert` (which stores what it makes in the cache), timed, then entered.
template <class Convert>
const kgTexturePtr& kgTextureCtrl::LoadSingle(const krString& keyBase, const krString& fileName, bool unique,
                                              Convert convert) {
  const krString key = unique ? MakeUnique(keyBase) : keyBase;
  if (const kgTexturePtr* hit = Hit(key, unique)) return *hit;
  kgTexturePtr texture = NewTexture();
  // Built from keyBase and not from the unique key, so that unique copies of one source share a
  // single cache entry instead of each adding its own.
  const krString cacheName = CacheName(keyBase);
  StartTimer();
  if (!LoadCachedDds(fileName, *texture, cacheName)) convert(*texture, cacheName);
  StopTimer();
  // Entered even when the conversion made nothing. Later calls for the key then get this same
  // texture object back without trying the file again.
  return Enter(key, texture);
}

const kgTexturePtr& kgTextureCtrl::Load(const krString& fileName, u32 levels, bool unique) {
  return LoadSingle(Title(fileName), fileName, unique, [&](kgTextureDx& into, const krString& cacheName) {
    krStreamBin stream;
    D3DXIMAGE_INFO info{};
    // When the file cannot be read or is no known image, the texture stays as NewTexture made it
    // and nothing is cached.
    if (stream.LoadFile(fileName.GetText()) && kgUtils::GetImageInfoFromStream(stream, &info)) {
      Log("Creating plain RGBA texture\n");
      Log("loading <%s>(%d x %d) ", fileName.GetText(), static_cast<i32>(info.Width), static_cast<i32>(info.Height));
      // Uncompressed sources start from DXT5, which has room for graded alpha. In compressed mode
      // this stands, as it already belongs to that family; the 32-bit and 16-bit modes replace it
      // by their counterpart in FitToDevice.
      if (!kgIsCompressedFormat(info.Format)) info.Format = D3DFMT_DXT5;
      FitToDevice(info);
      Log(" -> (%d x %d x %s)\n", static_cast<i32>(info.Width), static_cast<i32>(info.Height), FormatName(info.Format));
      Log("\n");
      kgSurfacePtr surface = kgTextureUtils::LoadSurface(fileName.GetText(), &stream, info);
      into.CreateFromSurface(surface, levels);
      SaveCachedDds(cacheName, into, fileName);
    }
  });
}

const kgTexturePtr& kgTextureCtrl::LoadRgbAlphaMixed(const krString& colourName, const krString& alphaName, u32 levels,
                                                     bool unique) {
  // Each of the two names is either a file or a colour written as text. Colour texts go into the
  // key whole, files by their title.
  krString keyBase = kgUtils::IsColorText(colourName) ? colourName : Title(colourName);
  keyBase.Append(kgUtils::IsColorText(alphaName) ? alphaName : Title(alphaName));
  const krString key = unique ? MakeUnique(keyBase) : keyBase;
  if (const kgTexturePtr* hit = Hit(key, unique)) return *hit;
  kgTexturePtr texture = NewTexture();
  const krString cacheName = CacheName(keyBase);
  auto isFile = [](const krString& name) { return !name.IsEmpty() && !kgUtils::IsColorText(name); };
  // Only real files can make the cache entry outdated. With two constant colours the list is
  // empty, and an existing entry counts as up to date.
  krStringArray sources;
  if (isFile(colourName)) sources.push_back(colourName);
  if (isFile(alphaName)) sources.push_back(alphaName);
  StartTimer();
  if (!LoadCachedDdsMulti(sources, *texture, cacheName)) {
    auto part = [&isFile](const krString& name, u32* constant) -> kgSurfacePtr {
      if (isFile(name)) return kgTextureUtils::LoadSurfaceFromFile(name.GetText());
      u32 colour = 0;
      kgUtils::ParseColorText(colour, name);
      if (constant) *constant = colour;
      return kgSurface::Constant(colour);
    };
    // Set only when the alpha is a constant; for an alpha file it stays 0, which is why the format
    // choice below tests isFile as well.
    u32 alphaConstant = 0;
    kgSurfacePtr colour = part(colourName, nullptr);
    kgSurfacePtr alpha = part(alphaName, &alphaConstant);
    // If either part failed to load, nothing is mixed or cached and the empty texture is entered.
    kgSurfacePtr mixed = (colour && alpha) ? kgSurface::MixRgbAlpha(colour, alpha) : nullptr;
    Log("Create RGB/Alpha mixed texture\n");
    if (mixed) {
      // Both lines show the size of the mixed surface, not that of the individual file.
      for (const krString& name : {colourName, alphaName})
        if (isFile(name))
          Log("loading <%s>(%d x %d)\n", name.GetText(), static_cast<i32>(mixed->GetWidth()),
              static_cast<i32>(mixed->GetHeight()));
      D3DXIMAGE_INFO info{};
      info.Width = mixed->GetWidth();
      info.Height = mixed->GetHeight();
      info.MipLevels = 1;
      const u32 a = alphaConstant >> 24;
      // DXT1 can express only fully opaque or fully transparent pixels. A constant alpha of 0 or
      // 255 fits that; 0x80 or an alpha file needs the graded alpha of DXT5.
      info.Format = (!isFile(alphaName) && (a == 0 || a == 255)) ? D3DFMT_DXT1 : D3DFMT_DXT5;
      FitToDevice(info);
      Log(" -> (%d x %d x %s)\n", static_cast<i32>(info.Width), static_cast<i32>(info.Height), FormatName(info.Format));
      Log("\n");
      // Resampled before the format conversion, so the filter works on the mixed pixels and the
      // block compression runs once, at the final size.
      kgSurfacePtr sized = kgSurface::Resample({info.Width, info.Height}, mixed, D3DX_FILTER_TRIANGLE);
      texture->CreateFromSurface(kgSurface::ToFormat(info.Format, sized), levels);
      SaveCachedDdsMulti(cacheName, *texture, sources);
    }
  }
  StopTimer();
  return Enter(key, texture);
}

const kgTexturePtr& kgTextureCtrl::LoadBumpMap(const krString& fileName, u32 levels, bool unique) {
  return LoadSingle(
      MakeKey(fileName, "_bmap", false), fileName, unique, [&](kgTextureDx& into, const krString& cacheName) {
        // The loaded surface is passed on unchecked; a failed load has to come out of
        // GreyFromGreen as null, which the test below catches.
        kgSurfacePtr grey = kgSurface::GreyFromGreen(kgTextureUtils::LoadSurfaceFromFile(fileName.GetText()));
        if (grey) {
          Log("loading <%s>(%d x %d) ", fileName.GetText(), static_cast<i32>(grey->GetWidth()),
              static_cast<i32>(grey->GetHeight()));
          D3DXIMAGE_INFO info{};
          info.Width = grey->GetWidth();
          info.Height = grey->GetHeight();
          info.MipLevels = 1;
          info.Format = D3DFMT_A8R8G8B8;
          FitToDevice(info);
          Log(" -> (%d x %d x %s) ", static_cast<i32>(info.Width), static_cast<i32>(info.Height),
              FormatName(info.Format));
          // The grey image is brought to its final size first and then converted, so the du/dv
          // values are derived from the pixels the texture will really have. Only the size in info
          // matters here; its format goes to the log.
          kgSurfacePtr sized = kgSurface::Resample({info.Width, info.Height}, grey, D3DX_FILTER_TRIANGLE);
          into.CreateFromSurface(kgSurface::ToBumpDuDv(sized), levels);
          SaveCachedDds(cacheName, into, fileName);
        }
      });
}

const kgTexturePtr& kgTextureCtrl::LoadLuminanceAlpha(const krString& fileName, u32 levels, bool unique) {
  return LoadSingle(
      MakeKey(fileName, "_lum", false), fileName, unique, [&](kgTextureDx& into, const krString& cacheName) {
        kgSurfacePtr colour = kgTextureUtils::LoadSurfaceFromFile(fileName.GetText());
        // The alpha is the green channel; an image with an alpha of its own (a
        // white sprite drawn in its alpha) keeps that shape in it.
        kgSurfacePtr grey = kgSurface::GreyFromGreenAndAlpha(colour);
        // Colour and alpha come from the same file: the image keeps its colours and gets its own
        // brightness as alpha.
        kgSurfacePtr mixed = (colour && grey) ? kgSurface::MixRgbAlpha(colour, grey) : nullptr;
        if (mixed) {
          Log("loading <%s>(%d x %d) ", fileName.GetText(), static_cast<i32>(mixed->GetWidth()),
              static_cast<i32>(mixed->GetHeight()));
          D3DXIMAGE_INFO info{};
          info.Width = mixed->GetWidth();
          info.Height = mixed->GetHeight();
          info.MipLevels = 1;
          info.Format = D3DFMT_DXT5;
          FitToDevice(info);
          Log(" -> (%d x %d x %s) ", static_cast<i32>(info.Width), static_cast<i32>(info.Height),
              FormatName(info.Format));
          into.CreateFromSurface(kgSurface::Resample({info.Width, info.Height}, mixed, D3DX_FILTER_TRIANGLE), levels);
          SaveCachedDds(cacheName, into, fileName);
        }
      });
}

const kgTexturePtr& kgTextureCtrl::LoadCompressedNormalMap(const krString& fileName, f32 strength, u32 levels,
                                                           bool unique) {
  return LoadSingle(MakeKey(fileName, "_nmap", false), fileName, unique,
                    [&](kgTextureDx& into, const krString& cacheName) {
                      Log("Create Compressed NormalMap\n");
                      kgSurfacePtr surface = kgTextureUtils::LoadSurfaceFromFile(fileName.GetText());
                      if (surface) {
                        Log("loading <%s> (%d x %d) ", fileName.GetText(), static_cast<i32>(surface->GetWidth()),
                            static_cast<i32>(surface->GetHeight()));
                        // The order matters: heights are scaled and smoothed before normals are
                        // derived from them, and X moves to alpha before compression, because DXT5
                        // codes alpha in a block of its own, apart from the colours. Each step
                        // receives the result of the one before, and only the last is tested, so a
                        // null has to pass through the whole chain. The size follows the scale
                        // setting alone, and the format is DXT5 in every format mode.
                        kgSurfacePtr s = kgSurface::Scale(surface, Top().m_sizeScale);
                        s = kgSurface::GreyFromGreen(s);
                        s = kgSurface::Smooth3x3(s);
                        s = kgSurface::NormalFromHeight(strength, s);
                        s = kgSurface::SwizzleXToAlpha(s);
                        s = kgSurface::ToFormat(D3DFMT_DXT5, s);
                        if (s) {
                          Log(" -> (%d x %d)\n", static_cast<i32>(s->GetWidth()), static_cast<i32>(s->GetHeight()));
                          Log("\n");
                          into.CreateFromSurface(s, levels);
                          SaveCachedDds(cacheName, into, fileName);
                        }
                      }
                    });
}

// Works on bytes the caller already has and leaves the DDS cache alone, neither reading nor saving
// an entry.
const kgTexturePtr& kgTextureCtrl::LoadFromStream(krStreamBin& stream, const krString& fileName, u32, bool unique) {
  const krString title = Title(fileName);
  const krString key = unique ? MakeUnique(title) : title;
  if (const kgTexturePtr* hit = Hit(key, unique)) return *hit;
  kgTexturePtr texture = NewTexture();
  StartTimer();
  D3DXIMAGE_INFO info{};
  if (kgUtils::GetImageInfoFromStream(stream, &info)) {
    // Palette formats store indices that mean nothing without their palette, so such images are
    // loaded as full colours.
    if (info.Format == D3DFMT_P8 || info.Format == D3DFMT_A8P8) info.Format = D3DFMT_A8R8G8B8;
    texture->CreateFromSurface(kgTextureUtils::LoadSurface(fileName.GetText(), &stream, info), 0);
  }
  StopTimer();
  return Enter(key, texture);
}

// The six-sided texture is registered under the title of its first face, or under an empty name
// when the list is empty. It is built from the face files each time, without the DDS cache.
const kgTexturePtr& kgTextureCtrl::LoadCubeTexture(const krStringArray& faces, u32 levels, bool unique) {
  const krString title = faces.empty() ? krString() : Title(faces[0]);
  const krString key = unique ? MakeUnique(title) : title;
  if (const kgTexturePtr* hit = Hit(key, unique)) return *hit;
  kgCubeTextureDx* cube = KR_NEW(krMEMCAT_GRAPH_IMAGES, kgCubeTextureDx);
  // The shared pointer takes ownership before Build runs; the raw pointer only serves to reach the
  // cube's own method.
  kgTexturePtr texture = kgMakeTexture(cube);
  StartTimer();
  cube->Build(faces, Top().m_sizeScale, levels);
  StopTimer();
  return Enter(key, texture);
}

const kgTexturePtr& kgTextureCtrl::CreateComposite(u32 width, u32 height, i32 colorType,
                                                   const std::vector<kgComposeEntry>& entries, u32 levels) {
  kgTexturePtr texture = NewTexture();
  texture->Compose(width, height, colorType, entries, levels);
  // A fresh name per call, so composites are not shared through the map unless the caller passes
  // the pointer on.
  return Enter(NextName("***Dynamic_"), texture);
}

const kgTexturePtr& kgTextureCtrl::CreateFromImage(const kgImageClass& image, u32 levels) {
  return CreateFromImageNamed(image, NextName("***Image_"), levels);
}

// Does not look for an existing texture: the new one takes over the name, while holders of the old
// one keep what they have.
const kgTexturePtr& kgTextureCtrl::CreateFromImageNamed(const kgImageClass& image, const krString& name, u32 levels) {
  kgTexturePtr texture = NewTexture();
  texture->CreateFromImage(image, levels);
  return Enter(name, texture);
}

// An existing texture of that name is returned as it is. Size, colour type and levels count only
// when the texture is first made.
const kgTexturePtr& kgTextureCtrl::GetOrCreateEmpty(const krString& name, u32 width, u32 height, i32 colorType,
                                                    u32 levels, bool systemMemory) {
  if (const kgTexturePtr* found = m_textures.Find(name)) return *found;
  kgTexturePtr texture = NewTexture();
  texture->CreateEmpty(width, height, colorType, levels, systemMemory);
  return Enter(name, texture);
}

const kgTexturePtr& kgTextureCtrl::CreateDynamic(u32 width, u32 height, i32 colorType, u32 levels, bool systemMemory) {
  return GetOrCreateEmpty(NextName("***Dynamic_"), width, height, colorType, levels, systemMemory);
}

const kgTexturePtr& kgTextureCtrl::GetOrCreateFromSurface(const krString& name, const kgSurfacePtr& surface,
                                                          u32 levels) {
  // When the name is taken, the surface is ignored and the earlier texture returned.
  if (const kgTexturePtr* found = m_textures.Find(name)) return *found;
  kgTexturePtr texture = NewTexture();
  texture->CreateFromSurface(surface, levels);
  return Enter(name, texture);
}

const kgTexturePtr& kgTextureCtrl::Find(const krString& name) const {
  const kgTexturePtr* found = m_textures.Find(name);
  // The function returns a reference, so a miss needs an object that outlives the call; m_empty
  // serves as that.
  return found ? *found : m_empty;
}

void kgTextureCtrl::Set(const krString& name, const kgTexturePtr& texture) { Enter(name, texture); }

// Removes the first entry found that holds this texture. If it is registered under further names,
// those stay.
void kgTextureCtrl::Remove(const kgTextureDx* texture) {
  const krString* key = nullptr;
  m_textures.ForEach([&](const krString& k, const kgTexturePtr& t) {
    if (!key && t.get() == texture) key = &k;
  });
  if (key) {
    // The key found lives inside the entry about to be erased, so Erase gets a copy that outlasts
    // it.
    const krString copy = *key;
    m_textures.Erase(copy);
  }
}

// Collects the names first and erases afterwards, so the map does not change while it is being
// walked.
void kgTextureCtrl::ReleaseUnused() {
  std::vector<krString> unused;
  m_textures.ForEach([&](const krString& k, const kgTexturePtr& t) {
    // A count of 1 means that the map holds the only reference. A texture entered under two names
    // has a count of at least 2 and stays.
    if (t.use_count() == 1) unused.push_back(k);
  });
  for (const krString& k : unused) m_textures.Erase(k);
}

// Belongs before a device reset: Direct3D 9 refuses to reset while resources in the default pool
// still exist. RestoreDeviceObjects is the counterpart after it.
void kgTextureCtrl::InvalidateDeviceObjects() {
  m_textures.ForEach([](const krString&, const kgTexturePtr& t) {
    // The local copy keeps the texture alive for the length of the call and skips entries that
    // hold no texture.
    if (kgTexturePtr held = t) held->OnLostDevice();
  });
}

void kgTextureCtrl::RestoreDeviceObjects() {
  m_textures.ForEach([](const krString&, const kgTexturePtr& t) {
    if (kgTexturePtr held = t) held->OnResetDevice();
  });
}

void kgTextureCtrl::ListTextures(krHDFile* file) {
  kgTextureStats stats;
  m_textures.ForEach([&](const krString& key, const kgTexturePtr& entry) {
    // Entries may hold a null pointer, since Set accepts one; they are left out of the statistics.
    const kgTexturePtr texture = entry;
    if (!texture) return;
    const kgTextureSize size = texture->GetSize();
    stats.Add(key, static_cast<i32>(size.width), static_cast<i32>(size.height),
              kgD3DFormatFromColorType(texture->GetColorType()));
  });
  stats.Print(file);
  stats.Clear();
}

bool kgTextureCtrl::ReadCacheEntry(const krString& cacheName, kgTextureDx& texture) {
  // Load succeeds as soon as the bytes were read. The second test makes sure that the device
  // really created a texture from them.
  if (!m_pCacheManager->Load(cacheName, texture) || !texture.GetDeviceTexture()) return false;
  const kgTextureSize size = texture.GetSize();
  Log("-> (%d x %d x %s)\n\n", static_cast<i32>(size.width), static_cast<i32>(size.height),
      kgFormatName(kgD3DFormatFromColorType(texture.GetColorType())));
  return true;
}

// Returns true only when the texture was filled from the cache; on false the caller converts the
// source. The name comes by value because an empty one is replaced by the source's path with the
// extension .dds.
bool kgTextureCtrl::LoadCachedDds(const krString& source, kgTextureDx& texture, krString cacheName) {
  const kgTextureSettings& top = Top();
  if (top.m_cacheFolder.IsEmpty()) return false;
  m_pCacheManager->Open(top.m_cacheFolder);
  if (cacheName.IsEmpty()) {
    RemoveExtensionOfPath(cacheName, source);
    cacheName.AppendText(".dds");
  }
  // When the source is the cached file itself there is nothing to convert it from, so it is read
  // even if its date is older or cache reading is switched off.
  const bool itself = krString::StrICmp(source.GetText(), cacheName.GetText()) == 0;
  if (!m_pCacheManager->Exists(cacheName)) return false;
  const krDateTime sourceDate = Even(SourceDate(source));
  krDateTime entryDate;
  if (!m_pCacheManager->GetDate(cacheName, entryDate)) return false;
  // Equal dates count as up to date, because an entry carries the date of its source. A source of
  // 12:30:45 is compared as 12:30:44 with an entry of 12:30:44 and the entry is used; saved again
  // at 12:31:10, the source is newer and gets converted.
  const bool upToDate = !(entryDate < sourceDate);
  Log("loading dds version <%s> : ", cacheName.GetText());
  if (((upToDate && top.m_bCacheRead) || itself) && ReadCacheEntry(cacheName, texture)) return true;
  Log("-> not found...\n\n");
  return false;
}

bool kgTextureCtrl::LoadCachedDdsMulti(const krStringArray& sources, kgTextureDx& texture, const krString& cacheName) {
  const kgTextureSettings& top = Top();
  if (top.m_cacheFolder.IsEmpty()) return false;
  m_pCacheManager->Open(top.m_cacheFolder);
  if (!m_pCacheManager->Exists(cacheName)) return false;
  krDateTime entryDate;
  if (!m_pCacheManager->GetDate(cacheName, entryDate)) return false;
  bool upToDate = true;
  // One source newer than the entry is enough to reject it.
  for (const krString& source : sources)
    if (entryDate < Even(SourceDate(source))) upToDate = false;
  Log("loading dds version <%s> : ", cacheName.GetText());
  if (upToDate && top.m_bCacheRead && ReadCacheEntry(cacheName, texture)) return true;
  Log("-> not found...\n\n");
  return false;
}

void kgTextureCtrl::SaveCachedDds(const krString& cacheName, kgTextureDx& texture, const krString& source) {
  krStringArray sources;
  sources.push_back(source);
  SaveCachedDdsMulti(cacheName, texture, sources);
}

void kgTextureCtrl::SaveCachedDdsMulti(const krString& cacheName, kgTextureDx& texture, const krStringArray& sources) {
  const kgTextureSettings& top = Top();
  // A texture the device refused has nothing to keep.
  if (!top.m_bCacheWrite || top.m_cacheFolder.IsEmpty() || !texture.GetDeviceTexture()) return;
  // The entry gets the date of its newest source, so that none of them looks newer at the next
  // load. Without sources the zero date remains, which the cache replaces by the current time.
  krDateTime newest = GetZeroDateTime();
  for (const krString& source : sources) {
    const krDateTime date = SourceDate(source);
    if (newest < date) newest = date;
  }
  // Selects the archive of the current folder setting again, because the manager has a single
  // current cache and Store writes to that one.
  m_pCacheManager->Open(top.m_cacheFolder);
  m_pCacheManager->Store(cacheName, texture, newest);
  Log("saving dds <%s>\n\n", cacheName.GetText());
}
