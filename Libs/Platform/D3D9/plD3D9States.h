// The render, texture-stage and sampler states of a device: which ids exist
// and the values a new or reset device starts with.
#pragma once

#include <array>

#include "D3D9/plD3D9Types.h"

// Texture stages of the fixed-function pipeline.
constexpr DWORD plD3D9TextureStages = 8;
// Sampler slots: 16 pixel samplers, the displacement-map sampler and four
// vertex samplers (ids 256 to 260).
constexpr DWORD plD3D9SamplerSlots = 21;

struct plD3D9States {
  std::array<DWORD, D3DRS_COUNT> render{};
  std::array<std::array<DWORD, D3DTSS_COUNT>, plD3D9TextureStages> stage{};
  std::array<std::array<DWORD, D3DSAMP_COUNT>, plD3D9SamplerSlots> sampler{};

  // The device defaults; the depth test starts on when the device has an
  // automatic depth buffer.
  void SetDefaults(bool autoDepthStencil);

  static bool IsRenderState(DWORD state);
  static bool IsTextureStageState(DWORD type);
  static bool IsSamplerState(DWORD type);
  // Slot of a sampler id (0-15, 256-260); -1 for any other id.
  static int SamplerSlot(DWORD sampler);
};
