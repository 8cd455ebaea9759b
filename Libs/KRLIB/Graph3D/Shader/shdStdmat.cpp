/*
 * Reads and writes a standard material, hands out its maps by kind and turns it into pass state.
 * Loading opens the file and runs the one field sequence that also serves writing, on a copy that
 * replaces the material only on success. The typed map getters test a slot's kind before casting
 * and give null for another kind, which the name and count getters turn into an empty string or 0.
 */
#include "Graph3D/Shader/shdStdmat.h"

#include <cmath>

#include "Core/krFile.h"
#include "Core/krStreamIO.h"
#include "Graph3D/Shader/shdPass.h"

u8 shdQuantize(f32 component) {
  // Written as a negated test so that NaN, which fails every comparison, ends here together with
  // the negative values.
  if (!(component >= 0.f)) return 0;
  if (component > 1.f) component = 1.f;
  // 1.0 gives 255 and 0.5 gives 127. A colour that was already byte / 255 keeps its byte: 64 / 255
  // comes out as 64.248 and truncates to 64 again.
  return static_cast<u8>(component * 255.99f);
}

D3DCOLORVALUE shdQuantizeColor(const D3DCOLORVALUE& color) {
  const f32 k = 1.f / 255.f;
  return D3DCOLORVALUE{shdQuantize(color.r) * k, shdQuantize(color.g) * k, shdQuantize(color.b) * k,
                       shdQuantize(color.a) * k};
}

bool shdStdmat::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  shdStdmatIO io(stream, "shdStdmat");
  if (!io.IsReading()) return Transfer(io);
  if (io.Remaining() == 0) return true;
  // Read into a copy so that a refused file changes nothing.
  shdStdmat read(*this);
  if (!read.Transfer(io)) return false;
  *this = std::move(read);
  return true;
}

// One sequence serves both directions, so the order of the calls is the file layout; a new field
// needs a higher version and a gate of its own. When writing, version stays kVersion and every
// gate is open. When reading, it becomes the file's number: version 100 has six slots, no
// self-illumination flag and no user text, and those members keep the values they had.
bool shdStdmat::Transfer(shdStdmatIO& io) {
  u32 version = kVersion;
  if (!io.U32(version) || !io.String(m_name) || !io.Color(m_ambient) || !io.Color(m_diffuse) || !io.Color(m_specular) ||
      !io.F32(m_specularLevel) || !io.F32(m_glossiness) || !io.Color(m_selfIllumColor) || !io.F32(m_selfIllumAmount) ||
      !io.U32(m_transparency) || !io.F32(m_reservedValue) || !io.U8(m_reservedFlag))
    return false;
  if (version >= 101 && !io.U8(m_selfIllumUsesColor)) return false;
  const u32 slotCount = version >= 102 ? 7 : 6;
  for (u32 i = 0; i < slotCount; ++i)
    if (!m_slots[i].Serialize(io)) return false;
  if (version >= 103 && !io.String(m_userText)) return false;
  return io.IsOk();
}

bool shdStdmat::Load(const char* path) {
  krFile file;
  if (!file.Open(path, "rb")) return false;
  file.SetSerializeMode(krSERIALIZE_LOAD);
  return Serialize(&file);
}

// The slot index is not checked here or in the other map getters; it must be below shdSLOT_COUNT.
shdTexmapBitmap* shdStdmat::GetPlainMap(u32 slot) const {
  return m_slots[slot].IsPlain() ? static_cast<shdTexmapBitmap*>(m_slots[slot].GetMap()) : nullptr;
}

krString shdStdmat::GetPlainMapName(u32 slot) const {
  const shdTexmapBitmap* map = GetPlainMap(slot);
  return map ? map->m_fileName : krString();
}

shdTexmapPair* shdStdmat::GetPairMap(u32 slot) const {
  return m_slots[slot].IsPair() ? static_cast<shdTexmapPair*>(m_slots[slot].GetMap()) : nullptr;
}

shdTexmapRamp* shdStdmat::GetRampMap(u32 slot) const {
  return m_slots[slot].IsRamp() ? static_cast<shdTexmapRamp*>(m_slots[slot].GetMap()) : nullptr;
}

shdTexmapCube* shdStdmat::GetCubeMap(u32 slot) const {
  return m_slots[slot].IsCube() ? static_cast<shdTexmapCube*>(m_slots[slot].GetMap()) : nullptr;
}

shdComposite* shdStdmat::GetCompositeMap(u32 slot) const {
  return m_slots[slot].IsComposite() ? static_cast<shdComposite*>(m_slots[slot].GetMap()) : nullptr;
}

u32 shdStdmat::GetCompositeCount(u32 slot) const {
  const shdComposite* composite = GetCompositeMap(slot);
  return composite ? composite->GetCount() : 0;
}

krString shdStdmat::GetCompositeSubMapName(u32 slot, u32 index) const {
  const shdComposite* composite = GetCompositeMap(slot);
  const shdTexmapBitmap* map = composite ? composite->GetPlainSubMap(index) : nullptr;
  return map ? map->m_fileName : krString();
}

D3DCOLORVALUE shdStdmat::GetSelfIllumColor() const {
  if (IsSelfIllumColor()) return m_selfIllumColor;
  // Alpha takes the amount too, which lets the stage loader use it as a blend weight.
  return D3DCOLORVALUE{m_selfIllumAmount, m_selfIllumAmount, m_selfIllumAmount, m_selfIllumAmount};
}

void shdStdmat::ApplyToPass(shdPass& pass) const {
  shdMaterial& material = pass.GetMaterial();
  material.Diffuse = shdQuantizeColor(m_diffuse);
  material.Ambient = shdQuantizeColor(m_ambient);
  const f32 s = m_specularLevel;
  // The level is multiplied in before the clamp, so high levels saturate: at the default level 50
  // a component of 0.01 becomes about 0.5, and from 0.02 upwards it is full.
  material.Specular = shdQuantizeColor({m_specular.r * s, m_specular.g * s, m_specular.b * s, m_specular.a * s});
  material.Emissive = {0.f, 0.f, 0.f, 0.f};
  material.Power = m_glossiness * 100.f;

  pass.SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);

  const bool opacity = HasMap(shdSLOT_OPACITY);
  if (m_transparency == 0 || m_transparency == 2) {
    // Smooth blending needs an opacity map at an amount of exactly 1. With another amount the map
    // only cuts out pixels, by the alpha test at 128.
    const bool blended = opacity && m_slots[shdSLOT_OPACITY].GetAmount() == 1.f;
    pass.SetRenderState(D3DRS_ALPHABLENDENABLE, blended ? 1 : 0);
    pass.SetRenderState(D3DRS_ALPHATESTENABLE, opacity ? 1 : 0);
    if (opacity) {
      pass.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
      // Blended surfaces still write depth, so the low threshold of 8 keeps almost transparent
      // pixels from hiding what is drawn behind them later.
      pass.SetRenderState(D3DRS_ALPHAREF, blended ? 8 : 128);
    }
    pass.SetBlend(blended ? D3DBLEND_SRCALPHA : D3DBLEND_ONE, blended ? D3DBLEND_INVSRCALPHA : D3DBLEND_ZERO);
    pass.SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    pass.SetRenderState(D3DRS_ZWRITEENABLE, 1);
    pass.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  } else if (m_transparency == 1) {
    pass.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    pass.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    pass.SetBlend(opacity ? D3DBLEND_SRCALPHA : D3DBLEND_ONE, D3DBLEND_ONE);
    pass.SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    pass.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    pass.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  }

  u32 diffuseSource = D3DMCS_MATERIAL;
  u32 emissiveSource = D3DMCS_MATERIAL;
  // Vertex colour feeds one source only, and the diffuse slot wins when both slots ask for it.
  if (m_slots[shdSLOT_DIFFUSE].UsesVertexColor())
    diffuseSource = D3DMCS_COLOR1;
  else if (m_slots[shdSLOT_SELF_ILLUM].UsesVertexColor())
    emissiveSource = D3DMCS_COLOR1;
  const bool vertexColor = diffuseSource != D3DMCS_MATERIAL || emissiveSource != D3DMCS_MATERIAL;
  // Direct3D ignores the material source states below while COLORVERTEX is off.
  pass.SetRenderState(D3DRS_COLORVERTEX, vertexColor ? 1 : 0);
  pass.SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, diffuseSource);
  pass.SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
  pass.SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  pass.SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, emissiveSource);
}
