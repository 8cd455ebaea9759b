/*
 * Turns lists of periodic waves into texture-coordinate values. Fill copies the records into a
 * controller for a channel whose list has entries. Update then passes the current frame to those
 * controllers; Evaluate maps the frame to a cycle position, asks the wave for its value and folds
 * that into the output in list order. Fill has to run first, as Update skips channels without a
 * controller.
 */
#include "Motion/motUVXForm.h"

#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Motion/motMotionData.h"

namespace {

constexpr f32 kPi = 3.1415927f;

}  // namespace

f32 motWave::Value(f32 x) const {
  f32 p = std::fmod(x + phase, 1.f);
  if (invert) p = 1.f - p;
  const f32 a = amplitude;
  f32 v = 0.f;
  switch (waveKind) {
    case motWAVE_SQUARE:
      // A duty of 25 keeps the wave high while p is below 0.25.
      v = p < duty * 0.01f ? a : -a;
      break;
    case motWAVE_SINE:
      v = a * std::sin(2.f * kPi * p);
      break;
    case motWAVE_SAWTOOTH:
      v = 2.f * a * p - a;
      break;
    case motWAVE_TRIANGLE:
      // With a = 2 this climbs from -2 at p = 0 to 2 at p = 0.5, and is back down to 0 at p =
      // 0.75.
      v = p < 0.5f ? 4.f * a * p - a : a - 4.f * a * (p - 0.5f);
      break;
    case motWAVE_ARCH:
      v = a * (2.f * std::sin(kPi * p) - 1.f);
      break;
    default:
      break;
  }
  // The sign changes before the offset, so adding the amplitude still lifts a range of -a to a up
  // to 0 to 2a.
  if (negate) v = -v;
  switch (offsetMode) {
    case motOFFSET_ADD_AMPLITUDE:
      return v + a;
    case motOFFSET_SUBTRACT_AMPLITUDE:
      return v - a;
    case motOFFSET_ADD_BASE:
      return v + baseValue;
    default:
      return v;
  }
}

motWaveformController::motWaveformController(const motWaveformList& list, const char* owner) {
  m_waves.reserve(list.entries.size());
  for (const motWaveformRecord& r : list.entries) {
    motWave wave;
    wave.period = r.period;
    wave.duty = r.duty;
    wave.amplitude = r.amplitude;
    wave.phase = r.phase;
    wave.waveKind = r.waveKind;
    wave.offsetMode = r.offsetMode;
    wave.baseValue = r.baseValue;
    wave.combineMode = r.combineMode;
    wave.invert = r.invert;
    wave.negate = r.negate;
    // A wave out of range is still stored; the number in the message is its index in the list.
    if (wave.waveKind < motWAVE_SQUARE || wave.waveKind > motWAVE_ARCH) {
      KR_LOG(krLOG_ASSERT, "wave %u of <%s>: wave kind %d is not 0 to 4, the wave gives 0",
             static_cast<u32>(m_waves.size()), owner, wave.waveKind);
    }
    if (wave.offsetMode < motOFFSET_NONE || wave.offsetMode > motOFFSET_ADD_BASE) {
      KR_LOG(krLOG_ASSERT, "wave %u of <%s>: offset mode %d is not 0 to 3, no offset is added",
             static_cast<u32>(m_waves.size()), owner, wave.offsetMode);
    }
    m_waves.push_back(wave);
  }
}

void motWaveformController::Evaluate(f32& out, f32 frame) const {
  // Starting at 0 means that a multiplying first wave gives 0 and a first maximum cannot go below
  // 0.
  out = 0.f;
  for (const motWave& wave : m_waves) {
    // A cycle of no length has no position in it: it stays at its start.
    const f32 x = wave.period != 0.f ? std::fmod(frame, wave.period) / wave.period : 0.f;
    // Frame 30 with a period of 20 gives x = 10 / 20 = 0.5.
    const f32 v = wave.Value(x);
    switch (wave.combineMode) {
      case motCOMBINE_ADD:
        out += v;
        break;
      case motCOMBINE_MULTIPLY:
        out *= v;
        break;
      case motCOMBINE_MAXIMUM:
        if (v > out) out = v;
        break;
      case motCOMBINE_MINIMUM:
        if (v < out) out = v;
        break;
      default:
        break;
    }
  }
}

void motUVXForm::Fill(const motUVXFormRecord& record) {
  SetName(record.head.name);
  m_textureName.Release();
  m_textureName = record.textureName;
  for (u32 i = 0; i < CHANNEL_COUNT; ++i) {
    if (record.lists[i].entries.empty()) continue;
    m_waveforms[i] = std::make_unique<motWaveformController>(record.lists[i], m_name.GetText());
  }
}

void motUVXForm::Update(bool) {
  for (u32 i = 0; i < CHANNEL_COUNT; ++i) {
    if (m_waveforms[i]) m_waveforms[i]->Evaluate(m_values[i], m_frame);
  }
}
