/*
 * Turns a motion file into one flat list of controllers plus an optional sequence of timed keys,
 * and passes frames, updates, wrap modes and blends on to them. Load reads the whole file into a
 * local record set before it replaces the old contents. Callers give times in milliseconds, which
 * are converted to frames at a motion's own rate. The sequence manager is shared by all motions
 * and has to be set before Load for node names and sequences to be built.
 */
#include "Motion/motActorMotion.h"

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Motion/motMotionData.h"
#include "Motion/motSequence.h"
#include "Motion/motUVXForm.h"

namespace {

// A plain pointer that nothing here frees; SetSequenceManager only replaces it.
motSeqManager* g_pSequenceManager = nullptr;

// Milliseconds to frames, worked in double so that whole frames come out
// whole (500 ms at 30 frames per second is frame 15, not a hair past it).
f32 ToFrames(f32 milliseconds, f32 framesPerSecond) {
  return static_cast<f32>(static_cast<f64>(milliseconds) * framesPerSecond / 1000.0);
}

template <class T, class... Args>
std::shared_ptr<T> NewController(Args&&... args) {
  T* raw = KR_NEW(krMEMCAT_DEFAULT, T, std::forward<Args>(args)...);
  if (!raw) return nullptr;
  // The deleter pairs KR_DELETE with the KR_NEW above; the default one would call plain delete on
  // this memory.
  return std::shared_ptr<T>(raw, [](T* p) { KR_DELETE(p); });
}

}  // namespace

void motActorMotion::SetSequenceManager(motSeqManager* manager) { g_pSequenceManager = manager; }
motSeqManager* motActorMotion::GetSequenceManager() { return g_pSequenceManager; }

motActorMotion::motActorMotion() = default;

motActorMotion::~motActorMotion() { Release(); }

void motActorMotion::Release() {
  m_controllers.clear();
  KR_DELETE(m_pSequence);
  // Cleared so that the next Release, from another Load or the destructor, does not delete the
  // same sequence again.
  m_pSequence = nullptr;
}

bool motActorMotion::Load(const krString& path) {
  krFile file;
  if (!file.Open(path.GetText(), "rb")) {
    KR_LOG(krLOG_ASSERT, "motion file<%s> not found", path.GetText());
    return false;
  }
  motMotionData data;
  file.SetSerializeMode(krSERIALIZE_LOAD);
  const bool read = data.Serialize(file);
  file.Close();
  if (!read) return false;  // reported by the reader; the motion stays as it was

  Release();
  // Release leaves the names alone, and they are refilled below only when there is a manager, so
  // old ones must go here.
  m_nodeNames.clear();
  GetFileTitleOfPath(m_title, path);
  const size_t total = data.transforms.size() + data.floatTracksA.size() + data.floatTracksB.size() +
                       data.lights.size() + data.channels.size() + data.uvTransforms.size() + data.floatTracksC.size() +
                       data.movies.size();
  m_controllers.reserve(total);
  // Drops a controller that could not be allocated, so the list can end up shorter than total.
  auto add = [this](motControllerPtr controller) {
    if (controller) m_controllers.push_back(std::move(controller));
  };
  for (const motTransformRecord& r : data.transforms) {
    auto c = NewController<motTransformController>();
    if (c) c->Fill(r, data);
    add(c);
  }
  for (const motFloatTrackRecord& r : data.floatTracksA) {
    // The A and B tracks share one controller class and differ by kind, which keeps FindPartner
    // from pairing one with the other.
    auto c = NewController<motFloatController>(motKIND_FLOAT_A);
    if (c) c->Fill(r);
    add(c);
  }
  for (const motFloatTrackRecord& r : data.floatTracksB) {
    auto c = NewController<motFloatController>(motKIND_FLOAT_B);
    if (c) c->Fill(r);
    add(c);
  }
  for (const motLightRecord& r : data.lights) {
    auto c = NewController<motLightController>();
    if (c) c->Fill(r);
    add(c);
  }
  for (const motChannelRecord& r : data.channels) {
    auto c = NewController<motChannelController>();
    if (c) c->Fill(r);
    add(c);
  }
  for (const motUVXFormRecord& r : data.uvTransforms) {
    auto c = NewController<motUVXForm>();
    if (c) c->Fill(r);
    add(c);
  }
  for (const motFloatTrackRecord& r : data.floatTracksC) {
    auto c = NewController<motVisibilityController>();
    if (c) c->Fill(r);
    add(c);
  }
  for (const motMovieRecord& r : data.movies) {
    auto c = NewController<motMovieController>();
    if (c) c->Fill(r);
    add(c);
  }

  if (total != 0) {
    // The limits start reversed so that the first controller replaces both: ranges 0 to 30 and 10
    // to 45 give 0 to 45.
    m_endFrame = -kFloatMax;
    m_startFrame = kFloatMax;
    for (const motControllerPtr& c : m_controllers) {
      if (c->GetEndFrame() > m_endFrame) m_endFrame = c->GetEndFrame();
      if (c->GetStartFrame() < m_startFrame) m_startFrame = c->GetStartFrame();
    }
  } else {
    // With no records there is nothing to measure, so the range runs from 0 without a practical
    // end.
    m_startFrame = 0.f;
    m_endFrame = kFloatMax;
  }

  motSeqManager* manager = g_pSequenceManager;
  if (!manager) return true;
  m_nodeNames.reserve(data.nodeNames.size());
  for (const krString& name : data.nodeNames) m_nodeNames.push_back(name.IsEmpty() ? krString(kRootName) : name);
  if (data.linkConstraints.empty() && data.sequences.empty()) return true;
  m_pSequence = KR_NEW(krMEMCAT_DEFAULT, motSequence);
  // The controllers are already in place, so the load still succeeds and only the sequence is
  // lost.
  if (!m_pSequence) return true;
  const krString linkName(motSeqManager::kLinkConstraintName);
  for (motLinkConstraintRecord& record : data.linkConstraints) {
    motSeqTrack* track = manager->CreateTrack(linkName);
    // Without a track, the keys of this record are skipped too.
    if (!track) continue;
    m_pSequence->AddTrack(track);
    for (motLinkConstraintKey& key : record.keys) {
      // The key is completed in place before its address is passed on. It lives in the local data,
      // so that address is good only until Load returns.
      key.owner = record.head.name;
      if (key.target.IsEmpty()) key.target = kRootName;
      if (motSeqKey* made = manager->CreateKey(linkName, key.time, &key)) track->AddKey(made);
    }
  }
  for (const motSequenceRecord& record : data.sequences) {
    // Each entry becomes its own track, named by its handler, and its keys pass the address of
    // their text instead of a constraint key.
    for (const motSequenceEntry& entry : record.entries) {
      motSeqTrack* track = manager->CreateTrack(entry.handlerName);
      if (!track) continue;
      m_pSequence->AddTrack(track);
      for (const motSequenceKey& key : entry.keys)
        if (motSeqKey* made = manager->CreateKey(entry.handlerName, key.time, &key.text)) track->AddKey(made);
    }
  }
  return true;
}

void motActorMotion::SetFrame(f32 frame) {
  // The frame is stored and passed on as given, without clamping to the start and end frames.
  m_currentFrame = frame;
  for (const motControllerPtr& c : m_controllers) c->SetFrame(frame);
}

void motActorMotion::SetTime(f32 milliseconds) { SetFrame(ToFrames(milliseconds, m_framesPerSecond)); }

void motActorMotion::Update() {
  // Runs in load order, transforms first and movies last.
  for (const motControllerPtr& c : m_controllers) c->Update(true);
}

void motActorMotion::SetWrapMode(i32 mode) {
  for (const motControllerPtr& c : m_controllers) c->SetWrapMode(mode);
}

void motActorMotion::PlaySequences(void* target, f32 from, f32 to) {
  if (!m_pSequence) return;
  // Both ends use this motion's rate: at 30 frames per second, 1000 to 1500 ms plays frames 30 to
  // 45.
  m_pSequence->Play(target, ToFrames(from, m_framesPerSecond), ToFrames(to, m_framesPerSecond));
}

void motActorMotion::ClearBlends() {
  for (const motControllerPtr& c : m_controllers) c->ClearBlends();
}

// Linear search by kind and by name without regard to case; the first match wins. The result is a
// reference into the list, or to m_none on a miss, so it must not be kept across a Load or
// Release.
const motControllerPtr& motActorMotion::FindPartner(i32 kind, const krString& name) const {
  for (const motControllerPtr& c : m_controllers)
    if (c->GetKind() == kind && krString::StrICmp(c->GetName().GetText(), name.GetText()) == 0) return c;
  return m_none;
}

void motActorMotion::BlendFrom(const motActorMotion& other, f32 milliseconds, f32 weight) {
  // The frame belongs to the other motion's timeline, so its rate counts: 1000 ms is frame 25
  // there at 25 frames per second, even if this motion runs at 30.
  const f32 frame = ToFrames(milliseconds, other.m_framesPerSecond);
  for (const motControllerPtr& c : m_controllers) {
    const motControllerPtr& partner = other.FindPartner(c->GetKind(), c->GetName());
    // A controller without a partner gets no blend source from this call.
    if (partner) c->AddBlendSource(partner, frame, weight);
  }
}
