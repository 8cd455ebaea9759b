/*
 * Keeps the texture of one stage and puts it, with a texture matrix chosen by the coordinate mode,
 * on a device texture stage. The load methods first drop the current texture, then ask the
 * engine's texture manager for a new one; without an engine the texture stays null and Apply binds
 * none. The movie loaders fill a frame list and show its first entry, and SelectFrame later
 * switches the bound texture among those frames.
 */
#include "Graph3D/Shader/shdStage.h"

#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgUtils.h"

namespace {

kgTextureCtrl* Textures() { return g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr; }

krString Joined(const krString& base, const krString& suffix) {
  krString name = base;
  name.Append(suffix);
  return name;
}

}  // namespace

shdStage::~shdStage() {
  m_frames.clear();
  m_texture.reset();
}

void shdStage::SetName(const char* name) {
  // Guards against assigning the string from its own buffer. A null name becomes an empty one.
  if (name == m_name.GetText()) return;
  m_name = name ? name : "";
}

void shdStage::Apply(u32 stage) { Apply(kgEngineDevice(), stage); }

void shdStage::Apply(IDirect3DDevice9* device, u32 stage) {
  if (!device) return;
  // An empty stage is cleared explicitly, or the texture of an earlier draw would stay bound.
  if (m_texture)
    m_texture->Bind(stage);
  else
    device->SetTexture(stage, nullptr);
  kmMatrix4 matrix;
  // Maps normal components from -1..1 to 0..1, with y flipped because v runs downwards: u = 0.5x +
  // 0.5 and v = 0.5 - 0.5y. The normal (0, 1, 0) lands at (0.5, 0), the middle of the top edge.
  if (m_texCoordMode == shdTEXCOORD_NORMAL_REFLECTION) {
    matrix.SetIdentity();
    matrix[0] = 0.5f;
    matrix[5] = -0.5f;
    matrix[10] = 0.5f;
    matrix[12] = 0.5f;
    matrix[13] = 0.5f;
    matrix[14] = 0.5f;
  } else if (m_texCoordMode == shdTEXCOORD_CUBE_REFLECTION) {
    if (!g_pEngine) return;
    matrix.SetInverse(g_pEngine->GetViewMatrix());
    // Reflection vectors are directions, so the camera's position is removed and only the rotation
    // remains.
    matrix[12] = matrix[13] = matrix[14] = 0.f;
  } else if (!m_uvXForm.IsIdentity()) {
    m_uvXForm.BuildMatrix(&matrix);
  } else {
    return;
  }
  // The texture transform states are consecutive, so stage 2 sets D3DTS_TEXTURE2.
  device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage),
                       reinterpret_cast<const D3DMATRIX*>(&matrix[0]));
}

void shdStage::LoadTexture(const krString& colourName, const krString& alphaName, u32 levels) {
  m_texture.reset();
  kgTextureCtrl* textures = Textures();
  if (!textures) return;
  // A colour constant names no file, so it takes the mixing path even without an alpha name; a
  // plain file with no alpha is loaded directly.
  if (!alphaName.IsEmpty() || kgUtils::IsColorText(colourName) || kgUtils::IsColorText(alphaName))
    m_texture = textures->LoadRgbAlphaMixed(colourName, alphaName, levels, false);
  else
    m_texture = textures->Load(colourName, levels, false);
}

void shdStage::LoadBumpMap(const krString& fileName, u32 levels) {
  m_texture.reset();
  if (kgTextureCtrl* textures = Textures()) m_texture = textures->LoadBumpMap(fileName, levels, false);
}

void shdStage::LoadLuminanceAlpha(const krString& fileName, u32 levels) {
  m_texture.reset();
  if (kgTextureCtrl* textures = Textures()) m_texture = textures->LoadLuminanceAlpha(fileName, levels, false);
}

void shdStage::LoadCubeTexture(const krStringArray& faces, u32 levels) {
  m_texture.reset();
  if (kgTextureCtrl* textures = Textures()) m_texture = textures->LoadCubeTexture(faces, levels, false);
}

void shdStage::LoadMovie(const krString& base, const krStringArray& colourSuffixes,
                         const krStringArray& alphaSuffixes) {
  m_texture.reset();
  // The list is sized before loading, so the frame count follows the colour suffixes even when no
  // manager exists and the entries stay null.
  m_frames.assign(colourSuffixes.size(), kgTexturePtr());
  kgTextureCtrl* textures = Textures();
  for (size_t i = 0; textures && i < colourSuffixes.size(); ++i) {
    // Past the alpha suffixes a frame is opaque.
    const krString alpha = i < alphaSuffixes.size() ? Joined(base, alphaSuffixes[i]) : krString("@255 255 255 255");
    m_frames[i] = textures->LoadRgbAlphaMixed(Joined(base, colourSuffixes[i]), alpha, 0, false);
  }
  if (!m_frames.empty()) m_texture = m_frames[0];
}

void shdStage::LoadMovieSharedAlpha(const krString& base, const krStringArray& colourSuffixes,
                                    const krString& alphaName) {
  m_texture.reset();
  m_frames.assign(colourSuffixes.size(), kgTexturePtr());
  kgTextureCtrl* textures = Textures();
  // The alpha name is used as given, without the base, and is the same for each frame.
  for (size_t i = 0; textures && i < colourSuffixes.size(); ++i)
    m_frames[i] = textures->LoadRgbAlphaMixed(Joined(base, colourSuffixes[i]), alphaName, 0, false);
  if (!m_frames.empty()) m_texture = m_frames[0];
}

void shdStage::LoadMovieSharedColour(const krString& base, const krString& colourName,
                                     const krStringArray& alphaSuffixes) {
  m_texture.reset();
  // Here the alpha suffixes set the frame count, and the colour name is used without the base.
  m_frames.assign(alphaSuffixes.size(), kgTexturePtr());
  kgTextureCtrl* textures = Textures();
  for (size_t i = 0; textures && i < alphaSuffixes.size(); ++i)
    m_frames[i] = textures->LoadRgbAlphaMixed(colourName, Joined(base, alphaSuffixes[i]), 0, false);
  if (!m_frames.empty()) m_texture = m_frames[0];
}

void shdStage::SelectFrame(u32 index) {
  if (m_frames.empty()) return;
  // The index wraps, so a running counter can be passed: with 10 frames, 23 selects frame 3. The
  // empty check above prevents a division by zero.
  m_texture = m_frames[index % m_frames.size()];
}

void shdStage::CopyFrom(const shdStage& other) {
  if (&other == this) return;
  if (!other.m_name.IsEmpty()) m_name = other.m_name;
  // Textures are shared but the frame list is this stage's own, so selecting a frame here does not
  // move the other stage.
  m_texture = other.m_texture;
  m_frames = other.m_frames;
  m_texCoordMode = other.m_texCoordMode;
  m_uvXForm = other.m_uvXForm;
}

void shdStage::Dump(krString& out) const {
  krString texture;
  if (m_texture) m_texture->Describe(texture);
  krString text;
  // The count includes this stage's own references: a movie frame on show is held by both the
  // texture pointer and the frame list. It is 0 with no texture.
  text.Sprintf("Name : %s\nTexture : %s  Count : %ld\nUVXForm : %s\nMovie : %u Frames\n", m_name.GetText(),
               texture.GetText(), m_texture.use_count(), m_uvXForm.IsIdentity() ? "0" : "1", GetFrameCount());
  out.Append(text);
}

void shdStage::AppendFlag(krString& text, bool flag) { text.AppendText(flag ? "1" : "0"); }
