/*
 * Turns a standard material into what is needed to draw particle sprites: a colour ramp, a sprite
 * texture with its frame coordinates, a small mask texture and one or two fixed-function passes.
 * The constructor does all the building, in the order ramp, mask, sprite, passes. Without an
 * engine the ramp and the frames are still made, while textures and shader stay null, and the
 * drawing methods check for that. At draw time ActivatePass sets a pass and binds both textures,
 * and SetAlpha changes the texture factor. The bank keeps one finished shader per path.
 */
#include "Graph3D/Particle/sysFRShader.h"

#include <algorithm>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "Graph2D/kgImageClass.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTexturePage.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"
#include "Graph3D/Shader/shdStdmat.h"

namespace {

// Stops t = 1 from indexing one past the last entry: 256 x 1 would give 256.
constexpr f32 kRampMax = 0.99f;
// Handed to the texture loader in place of a file name when a map is missing.
constexpr char kWhite[] = "@ 255 255 255 255";

// The pixels of an image file as 32-bit ARGB, empty when it cannot be read.
std::vector<u32> RampPixels(const krString& name) {
  std::vector<u32> pixels;
  if (name.IsEmpty()) return pixels;
  kgImageClass image;
  if (!image.Load(name.GetText())) return pixels;
  kgImageClass argb;
  const kgImageClass* source = &image;
  if (image.GetColorType() != kgCT_A8R8G8B8) {
    if (!argb.ToA8R8G8B8(image)) return pixels;
    source = &argb;
  }
  // The count is in pixels of four bytes: a row of 1024 bytes gives 256 entries.
  const u64 count = static_cast<u64>(source->GetRowBytes()) * source->GetRowCount() / 4;
  pixels.resize(count);
  // Rows are fetched one by one and laid end to end, so an image of several rows becomes one long
  // ramp, top row first.
  for (u32 row = 0, at = 0; row < source->GetRowCount(); ++row) {
    const u32 n = source->GetRowBytes() / 4;
    std::memcpy(pixels.data() + at, source->GetRow(row), static_cast<size_t>(n) * 4);
    at += n;
  }
  return pixels;
}

// The diffuse (slot 0) or opacity (slot 1) sprite maps: the first bitmap
// and ramp sub-maps of a pair map, else the slot's own bitmap or ramp map.
struct SpriteMaps {
  const shdTexmapBitmap* bitmap = nullptr;
  const shdTexmapRamp* ramp = nullptr;
};

// Once a pair map is found the slot's own maps are not looked at, even if the pair lacks one of
// the two kinds. Either pointer may be null, so callers test before use.
SpriteMaps MapsOf(const shdStdmat& material, u32 slot) {
  SpriteMaps maps;
  if (const shdTexmapPair* pair = material.GetPairMap(slot)) {
    maps.bitmap = pair->GetPlainSubMap(0);
    maps.ramp = pair->GetRampSubMap(0);
  } else {
    maps.bitmap = material.GetPlainMap(slot);
    maps.ramp = material.GetRampMap(slot);
  }
  return maps;
}

krString InFolder(const krString& folder, const krString& file) {
  // Without this a missing map would yield the bare folder name, and the callers' IsEmpty tests
  // would take it for a file.
  if (file.IsEmpty()) return krString();
  krString name(folder);
  name.Append(file);
  return name;
}

// Stage 0 multiplies the sprite texture by the vertex colour, and stage 1 multiplies that result
// by the mask, which uses the second set of texture coordinates.
void StageSetup(shdPass& pass) {
  pass.SetColorOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
  pass.SetAlphaOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
  pass.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  pass.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  pass.SetColorOp(1, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_CURRENT);
  pass.SetAlphaOp(1, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_CURRENT);
  // Point filtering keeps the edge between the mask's white and clear texels hard; linear
  // filtering would smear it across the sprite.
  pass.SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  pass.SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  pass.SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  pass.SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
}

void CommonStates(shdPass& pass) {
  pass.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  pass.SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  pass.SetRenderState(D3DRS_LIGHTING, 0);
  // Pixels with an alpha below kAlphaRef are dropped, which removes the parts of the triangle
  // where the mask is clear.
  pass.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  pass.SetRenderState(D3DRS_ALPHAREF, sysFRShader::kAlphaRef);
  pass.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  pass.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
}

void VertexColourStates(shdPass& pass) {
  // Blended sprites overlap, so they leave the depth buffer alone; otherwise a nearer sprite drawn
  // first would cut holes in those behind it.
  pass.SetRenderState(D3DRS_ZWRITEENABLE, 0);
  pass.SetRenderState(D3DRS_COLORVERTEX, 1);
  pass.SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  pass.SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
  pass.SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
  pass.SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
}

}  // namespace

// ---------------------------------------------------------------- colour ramp

void sysColorRamp::Build(const krString& colourImage, const krString& alphaImage) {
  // Both vectors must live until the call below returns, since it gets bare pointers into them.
  const std::vector<u32> colour = RampPixels(colourImage);
  const std::vector<u32> alpha = RampPixels(alphaImage);
  Build(colour.empty() ? nullptr : colour.data(), static_cast<u32>(colour.size()),
        alpha.empty() ? nullptr : alpha.data(), static_cast<u32>(alpha.size()));
}

void sysColorRamp::Build(const u32* colour, u32 colourCount, const u32* alpha, u32 alphaCount) {
  if (!colour) colourCount = 0;
  if (!alpha) alphaCount = 0;
  u32 count = colourCount ? colourCount : alphaCount;
  // With two images the longer one is cut, not scaled: 256 colours and 64 alphas give the first 64
  // of each.
  if (colourCount && alphaCount) count = std::min(colourCount, alphaCount);
  if (count == 0) {
    // A single white entry keeps the ramp from ever being empty, which Sample relies on when it
    // computes size - 1.
    m_colors.assign(1, 0xFFFFFFFFu);
    return;
  }
  m_colors.assign(count, 0xFFFFFFFFu);
  for (u32 i = 0; i < count; ++i) {
    u32 c = 0xFFFFFFFFu;
    // Only the colour bytes are taken, so the colour image's own alpha is ignored and stays 0xFF
    // unless an alpha image is given.
    if (colourCount) c = (c & 0xFF000000u) | (colour[i] & 0x00FFFFFFu);
    if (alphaCount) {
      const u32 p = alpha[i];
      const u32 red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
      // Brightness becomes alpha, with red counting half and green and blue a quarter each. The
      // shifts truncate: grey 128 gives 32 + 64 + 32 = 128, and white gives 63 + 127 + 63 = 253.
      const u32 a = (green >> 2) + (red >> 1) + (blue >> 2);
      c = (c & 0x00FFFFFFu) | (a << 24);
    }
    m_colors[i] = c;
  }
}

u32 sysColorRamp::Sample(f32 t) const {
  // Written as a negated comparison so that NaN, which fails every comparison, also ends up as 0.
  if (!(t >= 0.f)) t = 0.f;
  if (t >= kRampMax) t = kRampMax;
  // With 256 entries, t = 0.5 gives entry 128 and t = 1 is held at 0.99, giving trunc(253.44) =
  // 253.
  const u32 index = static_cast<u32>(static_cast<f32>(m_colors.size()) * t);
  return m_colors[std::min<size_t>(index, m_colors.size() - 1)];
}

// ---------------------------------------------------------------- shader

sysFRShader::sysFRShader(const krString& path, u8 shaderFlag) : m_colorRamp(std::make_unique<sysColorRamp>()) {
  krString folder;
  krString fileName;
  GetFolderOfPath(folder, path);
  GetFileNameOfPath(fileName, path);
  krString textureFolder(folder);
  textureFolder.AppendText("/Textures/");
  krString materialFile(folder);
  materialFile.AppendText("/Shaders/");
  materialFile.Append(fileName);
  materialFile.AppendText(".stdmat");

  // If the file cannot be opened the default material is used, and building goes on with whatever
  // maps and transparency that has.
  shdStdmat material;
  {
    krStreamBin stream;
    if (stream.LoadFile(materialFile.GetText())) {
      stream.SetSerializeMode(krSERIALIZE_LOAD);
      material.Serialize(&stream);
    }
  }

  const SpriteMaps diffuse = MapsOf(material, shdSLOT_DIFFUSE);
  const SpriteMaps opacity = MapsOf(material, shdSLOT_OPACITY);
  // The diffuse ramp supplies the colours and the opacity ramp the alpha; either may be absent.
  m_colorRamp->Build(InFolder(textureFolder, diffuse.ramp ? diffuse.ramp->m_fileName : krString()),
                     InFolder(textureFolder, opacity.ramp ? opacity.ramp->m_fileName : krString()));

  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (textures) {
    kgImageClass mask;
    if (mask.Create({2, 2}, kgCT_A8R8G8B8)) {
      // One white texel at the top left and three clear ones. Stage 1 multiplies by this, so only
      // the part of the triangle that falls on the white texel is drawn.
      const u32 white = 0xFFFFFFFFu, clear = 0;
      std::memcpy(mask.GetRow(0), &white, 4);
      std::memcpy(mask.GetRow(0) + 4, &clear, 4);
      std::memcpy(mask.GetRow(1), &clear, 4);
      std::memcpy(mask.GetRow(1) + 4, &clear, 4);
      m_maskTexture = textures->CreateFromImage(mask, 1);
    }
  }
  BuildSprite(material, textureFolder);
  BuildPasses(material.m_transparency, shaderFlag);
}

// Defined here because the header only forward-declares shdShader, and the unique_ptr needs the
// full type to delete it.
sysFRShader::~sysFRShader() = default;

void sysFRShader::BuildSprite(const shdStdmat& material, const krString& textureFolder) {
  const SpriteMaps diffuse = MapsOf(material, shdSLOT_DIFFUSE);
  const SpriteMaps opacity = MapsOf(material, shdSLOT_OPACITY);
  // A count above 1 can only come from a diffuse bitmap, so the code below may use that pointer
  // without testing it again.
  u32 frameCount = diffuse.bitmap ? diffuse.bitmap->m_frameCount : 1;
  if (frameCount > kMaxFrames) {
    KR_LOG(krLOG_FILE, "particle sprite <%s>: %u frames, more than %u; drawn as one picture",
           diffuse.bitmap->m_fileName.GetText(), frameCount, kMaxFrames);
    frameCount = 1;
  }
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;

  // A count of 0 also lands here. Corner 0 is the triangle's right angle and both legs span two
  // pictures, just enough for a whole square picture to fit inside the triangle.
  if (frameCount <= 1) {
    // One picture: a material without a diffuse bitmap draws plain white
    // sprites shaped by its opacity map.
    m_frames.push_back({{{0.f, 2.f}, {2.f, 2.f}, {0.f, 0.f}}});
    // The frame is stored before this return, so GetFrames has an entry even without an engine.
    if (!textures) return;
    const krString diffuseName = InFolder(textureFolder, diffuse.bitmap ? diffuse.bitmap->m_fileName : krString());
    const krString opacityName = InFolder(textureFolder, opacity.bitmap ? opacity.bitmap->m_fileName : krString());
    if (diffuseName.IsEmpty())
      m_spriteTexture = textures->LoadRgbAlphaMixed(krString(kWhite),
                                                    opacityName.IsEmpty() ? krString(kWhite) : opacityName, 0, false);
    else if (opacityName.IsEmpty())
      m_spriteTexture = textures->LoadLuminanceAlpha(diffuseName, 0, false);
    else
      m_spriteTexture = textures->LoadRgbAlphaMixed(diffuseName, opacityName, 0, false);
    return;
  }

  kgTexturePage page;
  std::vector<krString> colourNames(frameCount);
  // Opacity frames are used only if they pair one to one with the diffuse frames. With 16 diffuse
  // and 8 opacity frames, each diffuse file is named as its own alpha source.
  const bool framedAlpha = opacity.bitmap && opacity.bitmap->m_frameCount == frameCount;
  for (u32 i = 0; i < frameCount; ++i) {
    colourNames[i] = InFolder(textureFolder, diffuse.bitmap->GetFrameName(i));
    const krString alphaName = framedAlpha ? InFolder(textureFolder, opacity.bitmap->GetFrameName(i)) : colourNames[i];
    // The colour name is the key by which GetUV finds the frame again below.
    page.AddEntry(colourNames[i], alphaName, kMaxFrameSide, kMaxFrameSide);
  }
  if (textures) m_spriteTexture = page.Build(kgCT_DXT5, true);
  m_frames.resize(frameCount, sysFrame{{{0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}}});
  for (u32 i = 0; i < frameCount; ++i) {
    f32 r[4] = {0.f, 0.f, 0.f, 0.f};
    if (!page.GetUV(colourNames[i], r))
      KR_LOG(krLOG_ASSERT, "particle frame <%s> is not in its texture page", colourNames[i].GetText());
    // r is used as left, top, width and height. For {0.5, 0, 0.25, 0.25} the corners are (0.5, 0),
    // (1, 0) and (0.5, 0.5): legs of twice the frame's size, as for a single picture.
    m_frames[i] = {{{r[0], r[1]}, {r[0] + 2.f * r[2], r[1]}, {r[0], r[1] + 2.f * r[3]}}};
  }
}

void sysFRShader::BuildPasses(u32 transparency, u8 shaderFlag) {
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  // With no state cache there is no shader; the pass count is then 0 and SetAlpha and ActivatePass
  // do nothing.
  if (!cache) return;
  m_shader = std::make_unique<shdShader>(cache);
  m_shader->SetPhaseMask(shaderFlag ? 32u : 4u);

  // Transparency 0 with the flag set needs two passes, because colour and destination alpha are
  // blended with different factors. This one writes colour only, and the main pass then writes
  // alpha only.
  if (transparency == 0 && shaderFlag) {
    auto first = std::make_shared<shdPass>(cache);
    first->SetColorWriteMask("rgb");
    first->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    first->SetRenderState(D3DRS_LIGHTING, 0);
    first->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    first->SetRenderState(D3DRS_ALPHAREF, kAlphaRef);
    first->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    first->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    first->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    VertexColourStates(*first);
    StageSetup(*first);
    // Stage 2 hands the colour on unchanged and scales the alpha by the texture factor, which is
    // how SetAlpha fades this pass.
    first->SetColorOp(2, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    first->SetAlphaOp(2, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_CURRENT);
    m_shader->AddPass(first);
  }

  auto main = std::make_shared<shdPass>(cache);
  CommonStates(*main);
  if (transparency == 1) {
    // Both forms brighten the target. With the flag the result is source x (1 - target) + target,
    // which cannot pass 1: 0.5 over 0.5 gives 0.75. Without it, the source scaled by its alpha is
    // simply added.
    main->SetBlend(shaderFlag ? D3DBLEND_INVDESTCOLOR : D3DBLEND_SRCALPHA, D3DBLEND_ONE);
  } else if (shaderFlag) {
    main->SetColorWriteMask("a");
    // Coverage builds up in the target's alpha as source x (1 - target) + target, so 0.5 over 0.5
    // gives 0.75 and overlapping sprites approach 1 without exceeding it.
    main->SetBlend(D3DBLEND_INVDESTALPHA, D3DBLEND_ONE);
  } else {
    main->SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  }
  VertexColourStates(*main);
  StageSetup(*main);
  m_shader->AddPass(main);
  // Has to follow the AddPass calls, since SetAlpha reaches only passes already in the shader.
  // 0xFF leaves the alpha unscaled.
  SetAlpha(0xFF);
}

void sysFRShader::SetAlpha(u8 alpha) {
  if (!m_shader) return;
  // The multiplication copies the byte into all four places: 0x80 becomes 0x80808080. Even 0xFF
  // fits, giving 0xFFFFFFFF.
  const u32 factor = static_cast<u32>(alpha) * 0x01010101u;
  for (u32 i = 0; i < m_shader->GetPassCount() && i < 2; ++i)
    m_shader->GetPass(i)->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
}

bool sysFRShader::HasPhase(u32 mask) const { return m_shader && m_shader->HasPhase(mask); }

u32 sysFRShader::GetPassCount() const { return m_shader ? m_shader->GetPassCount() : 0; }

void sysFRShader::ActivatePass(u32 index) {
  if (!m_shader || index >= m_shader->GetPassCount()) return;
  m_shader->ActivatePass(index);
  // A texture that was not made is skipped, so the pass can be activated without it.
  if (m_spriteTexture) m_spriteTexture->Bind(0);
  if (m_maskTexture) m_maskTexture->Bind(1);
}

// ---------------------------------------------------------------- bank

std::shared_ptr<sysFRShader> sysFRShaderBank::Get(const krString& path, u8 shaderFlag, u32) {
  krString key(path);
  key.ToUpper();
  // The slot is a reference into the bank, so filling it stores the shader for later calls. A
  // shader whose material file was missing is kept too, and the file is not tried again while the
  // entry stays.
  std::shared_ptr<sysFRShader>& slot = FindOrAdd(key);
  if (!slot) slot = std::make_shared<sysFRShader>(path, shaderFlag);
  return slot;
}
