#include "Graph3D/Shader/shdStage.h"

void shdStage::SetName(const char* name) {
  if (name == m_name.GetText()) return;
  m_name = name ? name : "";
}

void shdStage::CopyFrom(const shdStage& other) {
  if (&other == this) return;
  if (other.m_name.GetLength()) m_name = other.m_name;
  m_texCoordMode = other.m_texCoordMode;
  m_uvChannel = other.m_uvChannel;
  m_texture = other.m_texture;
  m_frames = other.m_frames;
}

void shdStage::Apply(IDirect3DDevice9* device, u32 stage) const {
  if (device) device->SetTexture(stage, nullptr);
}

void shdStage::Dump(krString& out) const {
  krString text;
  text.Sprintf("Name : %s\nTexture :   Count : %ld\nUVXForm : 0\nMovie : %u Frames\n", m_name.GetText(),
               m_texture.use_count(), GetFrameCount());
  out.Append(text);
}
