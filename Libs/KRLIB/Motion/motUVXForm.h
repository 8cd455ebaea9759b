// Texture-coordinate animation: five values (U and V offset, U and V scale,
// rotation), each a sum, product, maximum or minimum of periodic waves
// evaluated at the motion's frame.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Motion/motController.h"

struct motWaveformList;
struct motUVXFormRecord;

enum motWaveKind : i32 {
  motWAVE_SQUARE = 0,
  motWAVE_SINE = 1,
  motWAVE_SAWTOOTH = 2,
  motWAVE_TRIANGLE = 3,
  motWAVE_ARCH = 4,  // half-sine arch
};

enum motWaveOffset : i32 {
  motOFFSET_NONE = 0,
  motOFFSET_ADD_AMPLITUDE = 1,
  motOFFSET_SUBTRACT_AMPLITUDE = 2,
  motOFFSET_ADD_BASE = 3,
};

enum motWaveCombine : i32 {
  motCOMBINE_ADD = 0,
  motCOMBINE_MULTIPLY = 1,
  motCOMBINE_MAXIMUM = 2,
  motCOMBINE_MINIMUM = 3,
};

struct motWave {
  f32 period = 0.f;     // motion frames per cycle
  f32 duty = 0.f;       // square wave: percent of the cycle spent high
  f32 amplitude = 0.f;  // peak value A
  f32 phase = 0.f;      // fraction of a cycle added before wrapping
  i32 waveKind = motWAVE_SQUARE;
  i32 offsetMode = motOFFSET_NONE;
  f32 baseValue = 0.f;  // added by motOFFSET_ADD_BASE
  i32 combineMode = motCOMBINE_ADD;
  u8 invert = 0;  // the cycle position p becomes 1 - p
  u8 negate = 0;  // the value changes sign before the offset

  // The value at a cycle position x (0 to 1). A wave kind out of range gives
  // 0 and an offset mode out of range leaves the value as it is.
  f32 Value(f32 x) const;
};

class motWaveformController {
 public:
  // One wave per entry, in list order. Waves whose kind or offset mode is out
  // of range are reported once here, on the assertion channel, with the owner's name.
  motWaveformController(const motWaveformList& list, const char* owner);
  motWaveformController() = default;

  // The output starts at 0 and takes each wave in order by its combine mode
  // (a combine mode out of range leaves the output as it is).
  void Evaluate(f32& out, f32 frame) const;

  std::vector<motWave>& GetWaves() { return m_waves; }

 private:
  std::vector<motWave> m_waves;
};

// Kind 5. Channels without waves keep their initial values.
class motUVXForm final : public motController {
 public:
  enum Channel : u32 { U_OFFSET, V_OFFSET, U_SCALE, V_SCALE, ROTATION, CHANNEL_COUNT };

  motUVXForm() : motController(motKIND_UV_TRANSFORM) {}

  // The name, the texture's name, and one waveform controller per list that has waves.
  void Fill(const motUVXFormRecord& record);

  void Update(bool withBlends) override;
  bool IsUVTransform() const override { return true; }
  // The waves have no keys: the controller covers frame 0 to frame 0.
  f32 GetStartFrame() const override { return 0.f; }
  f32 GetEndFrame() const override { return 0.f; }

  const krString& GetTextureName() const { return m_textureName; }
  f32 GetUOffset() const { return m_values[U_OFFSET]; }
  f32 GetVOffset() const { return m_values[V_OFFSET]; }
  f32 GetUScale() const { return m_values[U_SCALE]; }
  f32 GetVScale() const { return m_values[V_SCALE]; }
  f32 GetRotation() const { return m_values[ROTATION]; }
  // Null for a channel without waves.
  const motWaveformController* GetWaveform(u32 channel) const {
    return channel < CHANNEL_COUNT ? m_waveforms[channel].get() : nullptr;
  }

 private:
  f32 m_values[CHANNEL_COUNT] = {0.f, 0.f, 1.f, 1.f, 0.f};
  krString m_textureName;
  std::unique_ptr<motWaveformController> m_waveforms[CHANNEL_COUNT];
};
