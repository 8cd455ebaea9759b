/*
 * Plays the entries of layer 0 in turn and expresses each frame as mixer slots. Update empties the
 * mixer, lets Advance move the local time and choose the entry, drops a finished entry unless the
 * queue loops, then has AddToMixer write the playing motion and, beside it, the fading one. Apply
 * reads those slots, so it belongs after Update. Advance and Stop set the fade through SetFadeOut,
 * and Queue may move its end.
 */
#include "Motion/motPlaylist.h"

#include <algorithm>
#include <cmath>

#include "Core/krMem.h"

namespace {

constexpr f32 kLastPoseStep = 0.001f;

bool Backward(i32 wrapMode) { return wrapMode == motWRAP_REVERSE_CLAMP || wrapMode == motWRAP_REVERSE_LOOP; }

}  // namespace

void motLayer::Enqueue(const motPlaylistEntry& entry) {
  m_entries.push_back(entry);
  if (m_current == m_entries.end()) m_current = m_entries.begin();
}

void motLayer::Clear() {
  m_entries.clear();
  m_current = m_entries.end();
}

void motMixer::Reset() {
  // Slot 0 holds the link to the motion that Apply gave blends to, so they are cleared before the
  // slots are emptied.
  if (m_slots[0].motion) m_slots[0].motion->ClearBlends();
  for (motMixerSlot& slot : m_slots) slot = motMixerSlot{0.f, 0.f, m_empty};
  m_count = 0;
}

void motMixer::Apply() {
  const motActorMotionPtr& base = m_slots[0].motion;
  if (!base) return;
  base->ClearBlends();
  base->SetTime(m_slots[0].time);
  for (i32 i = 1; i < m_count; ++i) {
    const motMixerSlot& slot = m_slots[size_t(i)];
    if (slot.motion) base->BlendFrom(*slot.motion, slot.time, slot.weight);
  }
}

motPlaylist::motPlaylist(f32 time) : m_time(time), m_pMixer(KR_NEW(krMEMCAT_DEFAULT, motMixer)) {}

motPlaylist::~motPlaylist() { KR_DELETE(m_pMixer); }

void motPlaylist::ClearFade() {
  m_fading.reset();
  m_fadeEnd = m_fadeLength = m_fadeLocalTime = 0.f;
  m_fadeWrapMode = 0;
}

void motPlaylist::SetFadeOut(const motActorMotionPtr& motion, f32 end, f32 localTime, i32 wrapMode, f32 fadeLength) {
  // A nonzero fade whose end is not ahead is already over. Length 0 is let through: it keeps the
  // motion ready to fade into an entry queued later.
  if (!motion || (!(m_time < end) && fadeLength != 0.f)) {
    ClearFade();
    return;
  }
  m_fading = motion;
  m_fadeEnd = end;
  // std::clamp needs its low bound not above the high one, hence the max for a negative duration.
  m_fadeLocalTime = std::clamp(localTime, 0.f, std::max(0.f, motion->GetDuration()));
  m_fadeWrapMode = wrapMode;
  m_fadeLength = fadeLength;
}

void motPlaylist::Queue(i32 layer, const motPlaylistEntry& entry) {
  if (!ValidLayer(layer)) return;
  motLayer& first = m_layers[0];
  // With nothing current, a kept fade counts from now: stopped at 1000 with length 300 and queued
  // at 1100, it ends at 1400. A kept length of 0 takes the new entry's blendIn instead.
  if (!first.IsEntry(first.GetCurrent())) m_fadeEnd = m_time + (m_fadeLength != 0.f ? m_fadeLength : entry.blendIn);
  if (first.GetCount() == 0) m_localTime = m_previousLocalTime = 0.f;
  m_layers[size_t(layer)].Enqueue(entry);
}

void motPlaylist::Stop(i32 layer, f32 fadeLength) {
  if (!ValidLayer(layer) || m_layers[0].GetCount() == 0 || m_layers[size_t(layer)].GetCount() == 0) return;
  motLayer& stopped = m_layers[size_t(layer)];
  const f32 end = fadeLength == 0.f ? m_time : m_time + fadeLength;
  motLayer::Node node = stopped.GetCurrent();
  f32 localTime = m_localTime;
  if (!stopped.IsEntry(node)) {
    node = stopped.Last();
    localTime = node->motion ? node->motion->GetLastFrameTime() : 0.f;
  }
  const motActorMotionPtr motion = node->motion;
  const i32 wrapMode = node->wrapMode;
  m_localTime = m_previousLocalTime = 0.f;
  stopped.Clear();
  SetFadeOut(motion, end, localTime, wrapMode, fadeLength);
}

motLayer::Node motPlaylist::NextEntry(motLayer& layer, motLayer::Node node) {
  if (layer.IsEntry(node)) {
    motLayer::Node next = layer.After(node);
    if (layer.IsEntry(next)) return next;
  }
  return m_loopMode == kLoopQueue ? layer.First() : layer.None();
}

motLayer::Node motPlaylist::Advance(f32& t) {
  f32 dt = t - m_time;
  // Time going backwards restarts the current entry from 0 and drops the fade.
  if (dt < 0.f) {
    m_time = t;
    dt = 0.f;
    m_localTime = m_previousLocalTime = 0.f;
    ClearFade();
  }
  if (t < 0.f) {
    t = 0.f;
    m_time = 0.f;
    dt = 0.f;
    m_localTime = m_previousLocalTime = 0.f;
    ClearFade();
  }
  motLayer& layer = m_layers[0];
  const motLayer::Node old = layer.GetCurrent();
  if (!layer.IsEntry(old)) return layer.None();

  auto duration = [](motLayer::Node n) { return n->motion ? n->motion->GetDuration() : 0.f; };
  m_localTime = m_previousLocalTime + dt;
  f32 d = duration(old);
  // A clamped last entry that would jump past its end stops just short of it for one update. With
  // duration 1000, previous time 990 and dt 20, local time becomes 999.999 instead of 1010; on the
  // next update the last test fails and the entry can end.
  if (old->wrapMode == motWRAP_CLAMP && !(m_localTime < d) && !layer.IsEntry(NextEntry(layer, old)) &&
      d - kLastPoseStep > m_previousLocalTime)
    m_localTime = d - kLastPoseStep;  // the last pose is shown once before the entry ends

  motLayer::Node node = old;
  if (d != 0.f && m_localTime > d) {
    do {
      if (node->wrapMode == motWRAP_LOOP) {
        m_localTime = (d == 0.f || d == motActorMotion::kFloatMax) ? 0.f : std::fmod(m_localTime, d);
        break;
      }
      const motLayer::Node next = NextEntry(layer, node);
      if (!layer.IsEntry(next)) {
        node = next;
        break;
      }
      // The overshoot carries into the next entry: at 1200 with durations 1000 and 500, the next
      // one starts at 200. Short entries can be passed whole in one update.
      m_localTime -= d;
      node = next;
      d = duration(node);
    } while (m_localTime > d);
  }

  if (!layer.IsEntry(node)) {
    // The queue has run out: the old motion is kept with length 0, so an entry queued later can
    // still fade from its last shown time.
    SetFadeOut(old->motion, m_time, m_previousLocalTime, old->wrapMode, 0.f);
    return node;
  }
  if (m_fading && !(t < m_fadeEnd)) ClearFade();
  if (node->motion != old->motion)
    SetFadeOut(old->motion, m_time + node->blendIn, m_previousLocalTime, old->wrapMode, node->blendIn);
  return node;
}

void motPlaylist::AddToMixer(const motPlaylistEntry& entry, f32 weight) {
  // When the fading motion is also the playing one, a single slot at full weight stands for both.
  const bool same = entry.motion == m_fading;
  const f32 duration = entry.motion ? entry.motion->GetDuration() : 0.f;
  if (motMixerSlot* a = m_pMixer->NextSlot()) {
    a->time = Backward(entry.wrapMode) ? duration - m_localTime : m_localTime;
    a->weight = same ? 1.f : weight;
    a->motion = entry.motion;
    m_pMixer->CommitSlot();
  }
  if (m_layers[0].GetCount() != 0 && m_fading && !same) {
    if (motMixerSlot* b = m_pMixer->NextSlot()) {
      b->time = Backward(m_fadeWrapMode) ? m_fading->GetDuration() - m_fadeLocalTime : m_fadeLocalTime;
      b->weight = 1.f - weight;
      b->motion = m_fading;
      m_pMixer->CommitSlot();
    }
  }
}

void motPlaylist::Update(f32 t) {
  m_pMixer->Reset();
  motLayer& layer = m_layers[0];
  const motLayer::Node old = layer.GetCurrent();
  const motLayer::Node now = Advance(t);
  // Erased only after Advance has finished with it; std::list keeps the iterator now valid. A
  // looping queue keeps its entries for the next round.
  if (now != old && m_loopMode != kLoopQueue && layer.IsEntry(old)) layer.Remove(old);
  layer.SetCurrent(now);
  if (layer.IsEntry(now)) {
    f32 weight = 1.f;
    // With blendIn 200 and local time 50 the new motion gets 0.25 and the fading one 0.75; the
    // test on blendIn also prevents a division by 0.
    if (layer.GetCount() != 0 && m_fading && now->blendIn > 0.f) weight = std::min(1.f, m_localTime / now->blendIn);
    AddToMixer(*now, weight);
  }
  m_previousLocalTime = m_localTime;
  m_time = t;
}

const motActorMotionPtr& motPlaylist::GetCurrentMotion() {
  motLayer& layer = m_layers[0];
  return layer.IsEntry(layer.GetCurrent()) ? layer.GetCurrent()->motion : m_empty;
}

u32 motPlaylist::GetNodeNameTotal() {
  u32 total = 0;
  motLayer& layer = m_layers[0];
  for (motLayer::Node n = layer.First(); layer.IsEntry(n); n = layer.After(n))
    if (n->motion) total += n->motion->GetNodeNameCount();
  return total;
}
