// mkpages: writes the sample's doodad texture page into the folder the
// doodad module lists ("Data/Pages"): "doodads.page", the places of the
// textures the sample models' materials name, and "doodads.dds", the page
// texture those textures are copied into. The batches of far buildings
// take their texture from it. The page names each texture by the path the
// program forms for it from its bin folder (the model's folder, then
// "Textures/"), which is also where this tool reads it, working from the
// data folder: "..\data" is the data folder seen from either one.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Core/krFile.h"
#include "D3DX9/plD3DX9Dds.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/LowLevel/kgTexturePage.h"

namespace {

// The textures of the sample materials that the models' first batch uses.
constexpr const char* kTextures[] = {"../data/mesh/textures/stone.tga", "../data/mesh/textures/lamp.tga"};
constexpr const char* kPage = "doodads.page";
constexpr const char* kTexture = "doodads.dds";
constexpr u32 kLargest = 256;

bool Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "mkpages: %s %s\n", what, name.c_str());
  return false;
}

// Copies each texture's pixels into its place in the page's image.
bool Compose(const kgTexturePage& page, std::vector<BYTE>& pixels) {
  const u32 width = page.GetWidth();
  pixels.assign(size_t{width} * page.GetHeight() * 4, 0);
  for (const auto& [key, entry] : page.GetEntries()) {
    kgImageClass read, image;
    if (!read.Load(entry.m_name.GetText()) || !image.ToA8R8G8B8(read))
      return Fail("cannot read", entry.m_name.GetText());
    const kgTextureRect& r = entry.m_rect;
    if (image.GetWidth() < r.width || image.GetHeight() < r.height) return Fail("smaller than its place:", key);
    for (i32 y = 0; y < r.height; ++y)
      std::memcpy(&pixels[(size_t{static_cast<u32>(r.y + y)} * width + static_cast<u32>(r.x)) * 4],
                  image.GetRow(static_cast<u32>(y)), size_t{static_cast<u32>(r.width)} * 4);
  }
  return true;
}

bool WriteTexture(const std::string& path, const kgTexturePage& page, std::vector<BYTE> pixels) {
  plD3DX9Dds::Image dds;
  dds.format = D3DFMT_A8R8G8B8;
  dds.width = page.GetWidth();
  dds.height = page.GetHeight();
  dds.levels = 1;
  dds.data = std::move(pixels);
  std::vector<BYTE> bytes;
  if (!plD3DX9Dds::Write(dds, &bytes)) return Fail("cannot encode", path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return Fail("cannot write", path);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok ? true : Fail("cannot write", path);
}

bool Run(const std::string& folder) {
  if (chdir((folder + "/..").c_str()) != 0) return Fail("cannot enter the data folder above", folder);
  kgTexturePage page;
  for (const char* name : kTextures)
    if (!page.AddEntry(krString(name), krString(""), kLargest, kLargest)) return Fail("cannot place", name);
  page.Build(kgCT_A8R8G8B8, false);
  std::vector<BYTE> pixels;
  if (page.GetWidth() == 0) return Fail("no page for", folder);
  if (!Compose(page, pixels) || !WriteTexture(folder + "/" + kTexture, page, std::move(pixels))) return false;
  const std::string path = folder + "/" + kPage;
  krFile file;
  if (!file.Open(path.c_str(), "wb")) return Fail("cannot write", path);
  file.SetSerializeMode(krSERIALIZE_SAVE);
  const bool written = page.Serialize(&file);
  return file.Close() && written ? true : Fail("cannot write", path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mkpages <Data/Pages folder>\n");
    return 2;
  }
  return Run(argv[1]) ? 0 : 1;
}
