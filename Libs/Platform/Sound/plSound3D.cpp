// 3D samples, the listener and streams.
#include <algorithm>
#include <cstring>

#include "Sound/plSoundInternal.h"
#include "Win32/plWin32File.h"

namespace plSound {

namespace {

// Drives OpenAL sources for positioned samples and their listener, for sounds decoded from a file
// while they play, and for frames handed over in pieces. Samples keep a copy of what the caller
// set beside the value sent to OpenAL, so getters answer from the copy. A stream fills its fixed
// set of buffers in Prime, after which ServiceStreams refills played ones until the file ends and
// the source drains. A queue makes buffers on demand and reuses those Reclaim takes back. Each
// object registers in its driver's list when opened and leaves it before it is deleted.
template <class T>
void Forget(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Asks OpenAL for the source in the current context, so callers select the driver's context first.
// Source 0 reads as AL_INITIAL without a query.
ALint State(ALuint source) {
  ALint state = AL_INITIAL;
  if (source) alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

// OpenAL rejects negative distances, so they are raised to 0 here while the sample keeps the
// caller's numbers for Get3DDistances.
void ApplyDistances(Sample3D* s) {
  alSourcef(s->source, AL_REFERENCE_DISTANCE, std::max(s->minDistance, 0.f));
  alSourcef(s->source, AL_MAX_DISTANCE, std::max(s->maxDistance, 0.f));
}

// Decodes the next slice of the stream into a buffer; false at the end of
// the file (after looping back when the stream loops).
bool FillBuffer(Stream* s, ALuint buffer) {
  // One short per channel and frame; the scratch block is reused from call to call.
  const size_t want = size_t(Stream::kBufferFrames) * size_t(s->info.channels);
  s->scratch.resize(want);
  sf_count_t got = sf_readf_short(s->sound, s->scratch.data(), Stream::kBufferFrames);
  // Only a loop count of 0 goes back to the start. The read is retried once, so a file that yields
  // nothing even from its first frame ends the stream instead of spinning here. A short last slice
  // is queued as it is, and the wrap happens on the following call.
  if (got <= 0 && s->loopCount == 0 && s->info.frames > 0) {
    sf_seek(s->sound, 0, SEEK_SET);
    got = sf_readf_short(s->sound, s->scratch.data(), Stream::kBufferFrames);
  }
  if (got <= 0) return false;
  const ALenum format = s->info.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  // Frames become bytes at two bytes a channel: 1000 stereo frames give 1000 * 2 * 2 = 4000 bytes.
  alBufferData(buffer, format, s->scratch.data(), static_cast<ALsizei>(got * s->info.channels * 2), s->info.samplerate);
  return true;
}

// The stop must come first, because OpenAL refuses to change AL_BUFFER on a playing or paused
// source. Setting it to 0 empties the whole queue, after which the buffers may be refilled or
// deleted.
void UnqueueAll(Stream* s) {
  alSourceStop(s->source);
  alSourcei(s->source, AL_BUFFER, 0);
}

// Queues every buffer again from the current file position and plays.
void Prime(Stream* s) {
  UnqueueAll(s);
  s->endOfFile = false;
  int queued = 0;
  for (ALuint b : s->buffers) {
    if (!FillBuffer(s, b)) {
      // A short file may end before every buffer is used. Those already queued still play, and the
      // flag keeps ServiceStreams from reading on.
      s->endOfFile = true;
      break;
    }
    alSourceQueueBuffers(s->source, 1, &b);
    ++queued;
  }
  if (queued) {
    alSourcePlay(s->source);
    s->status = kStatusPlaying;
  } else {
    // Not even one buffer could be filled, for example when starting at the end of a file that
    // does not loop.
    s->status = kStatusDone;
  }
}

}  // namespace

// ---- 3D samples ---------------------------------------------------------------

Sample3D* Allocate3DSample(Provider* p) {
  if (!p) return nullptr;
  Sample3D* s = new Sample3D;
  s->provider = p;
  if (!MakeVoice(p->driver, s)) {
    delete s;
    return nullptr;
  }
  // Sends the sample's initial distances to the new source, so OpenAL agrees with what
  // Get3DDistances reports.
  ApplyDistances(s);
  p->driver->samples3D.push_back(s);
  return s;
}

// The sample leaves the driver's list before it is deleted, so the list holds no dangling pointer.
void Release3DSample(Sample3D* s) {
  if (!s) return;
  ReleaseVoice(s);
  Forget(s->driver->samples3D, s);
  delete s;
}

bool Set3DSampleFile(Sample3D* s, const void* image, uint32_t size) { return s && SetVoiceFile(s, image, size); }

void Start3DSample(Sample3D* s) {
  if (s) StartVoice(s);
}

void Stop3DSample(Sample3D* s) {
  if (s && SourceState(s) == AL_PLAYING) alSourcePause(s->source);
}

// Only a paused source goes on. Without the check, alSourcePlay would start a finished or never
// started sample from its beginning.
void Resume3DSample(Sample3D* s) {
  if (s && SourceState(s) == AL_PAUSED) alSourcePlay(s->source);
}

void End3DSample(Sample3D* s) {
  if (!s) return;
  UseContext(s->driver);
  // Rewinding returns the source to AL_INITIAL rather than AL_PAUSED, so a later Resume3DSample
  // does nothing.
  alSourceRewind(s->source);
}

uint32_t Get3DSampleStatus(const Sample3D* s) { return s ? VoiceStatus(s) : kStatusDone; }

void Set3DSampleLoopCount(Sample3D* s, uint32_t count) {
  if (!s) return;
  s->loopCount = count;
  UseContext(s->driver);
  // The source repeats its data by itself, with no refill from here; only a count of 0 turns that
  // on.
  alSourcei(s->source, AL_LOOPING, count == 0 ? AL_TRUE : AL_FALSE);
}

void Set3DSampleVolume(Sample3D* s, float volume) {
  if (s) SetVoiceVolume(s, volume);
}

float Get3DSampleVolume(const Sample3D* s) { return s ? s->volume : 0.f; }

void Set3DSamplePlaybackRate(Sample3D* s, int32_t hertz) {
  if (s) SetVoiceRate(s, hertz);
}

void Set3DSampleOffset(Sample3D* s, uint32_t offset) {
  if (s) SetVoicePosition(s, offset);
}

uint32_t Get3DSampleOffset(const Sample3D* s) { return s ? GetVoicePosition(s) : 0; }

// The stored copy is also the base from which Update3DPosition moves the sample.
void Set3DPosition(Sample3D* s, float x, float y, float z) {
  if (!s) return;
  s->position[0] = x;
  s->position[1] = y;
  s->position[2] = z;
  UseContext(s->driver);
  alSource3f(s->source, AL_POSITION, x, y, z);
}

void Get3DPosition(const Sample3D* s, float* x, float* y, float* z) {
  if (!s) return;
  if (x) *x = s->position[0];
  if (y) *y = s->position[1];
  if (z) *z = s->position[2];
}

// The velocity is only stored and not passed to OpenAL here; it takes effect when Update3DPosition
// moves the sample.
void Set3DVelocity(Sample3D* s, float x, float y, float z) {
  if (!s) return;
  s->velocity[0] = x;
  s->velocity[1] = y;
  s->velocity[2] = z;
}

void Get3DVelocity(const Sample3D* s, float* x, float* y, float* z) {
  if (!s) return;
  if (x) *x = s->velocity[0];
  if (y) *y = s->velocity[1];
  if (z) *z = s->velocity[2];
}

void Set3DCone(Sample3D* s, float innerAngle, float outerAngle, float outerVolume) {
  if (!s) return;
  s->cone[0] = innerAngle;
  s->cone[1] = outerAngle;
  s->cone[2] = outerVolume;
  UseContext(s->driver);
  // OpenAL accepts angles from 0 to 360 and an outer gain from 0 to 1, so only the values sent are
  // clamped. An outer volume of 1.5 plays as 1 but reads back as 1.5.
  alSourcef(s->source, AL_CONE_INNER_ANGLE, std::clamp(innerAngle, 0.f, 360.f));
  alSourcef(s->source, AL_CONE_OUTER_ANGLE, std::clamp(outerAngle, 0.f, 360.f));
  alSourcef(s->source, AL_CONE_OUTER_GAIN, std::clamp(outerVolume, 0.f, 1.f));
}

void Get3DCone(const Sample3D* s, float* innerAngle, float* outerAngle, float* outerVolume) {
  if (!s) return;
  if (innerAngle) *innerAngle = s->cone[0];
  if (outerAngle) *outerAngle = s->cone[1];
  if (outerVolume) *outerVolume = s->cone[2];
}

void Set3DOrientation(Sample3D* s, const float face[3], const float up[3]) {
  if (!s || !face || !up) return;
  std::memcpy(s->face, face, sizeof(s->face));
  std::memcpy(s->up, up, sizeof(s->up));
  UseContext(s->driver);
  // An OpenAL source has a direction but no up vector, so up is kept only for Get3DOrientation.
  alSource3f(s->source, AL_DIRECTION, face[0], face[1], face[2]);
}

void Get3DOrientation(const Sample3D* s, float face[3], float up[3]) {
  if (!s) return;
  if (face) std::memcpy(face, s->face, sizeof(s->face));
  if (up) std::memcpy(up, s->up, sizeof(s->up));
}

void Set3DDistances(Sample3D* s, float minimum, float maximum) {
  if (!s) return;
  s->minDistance = minimum;
  s->maxDistance = maximum;
  UseContext(s->driver);
  ApplyDistances(s);
}

void Get3DDistances(const Sample3D* s, float* minimum, float* maximum) {
  if (!s) return;
  if (minimum) *minimum = s->minDistance;
  if (maximum) *maximum = s->maxDistance;
}

void Update3DPosition(Sample3D* s, float milliseconds) {
  if (!s) return;
  // Velocity is in units per millisecond: from x = 10 at 0.02, 50 milliseconds lead to 10 + 0.02 *
  // 50 = 11. Going through Set3DPosition updates the copy and the source together.
  Set3DPosition(s, s->position[0] + s->velocity[0] * milliseconds, s->position[1] + s->velocity[1] * milliseconds,
                s->position[2] + s->velocity[2] * milliseconds);
}

// ---- Listener -------------------------------------------------------------------

Listener* OpenListener(Provider* p) {
  if (!p) return nullptr;
  Listener* l = new Listener;
  l->provider = p;
  p->driver->listeners.push_back(l);
  return l;
}

void CloseListener(Listener* l) {
  if (!l) return;
  Forget(l->provider->driver->listeners, l);
  delete l;
}

void SetListenerPosition(Listener* l, float x, float y, float z) {
  if (!l) return;
  l->position[0] = x;
  l->position[1] = y;
  l->position[2] = z;
  UseContext(l->provider->driver);
  alListener3f(AL_POSITION, x, y, z);
}

void GetListenerPosition(const Listener* l, float* x, float* y, float* z) {
  if (!l) return;
  if (x) *x = l->position[0];
  if (y) *y = l->position[1];
  if (z) *z = l->position[2];
}

void SetListenerOrientation(Listener* l, const float face[3], const float up[3]) {
  if (!l || !face || !up) return;
  // OpenAL takes the orientation as six floats, the facing vector first and the up vector after
  // it.
  const ALfloat orientation[6] = {face[0], face[1], face[2], up[0], up[1], up[2]};
  UseContext(l->provider->driver);
  alListenerfv(AL_ORIENTATION, orientation);
}

// Stored for UpdateListenerPosition only, as with the samples' velocity.
void SetListenerVelocity(Listener* l, float x, float y, float z) {
  if (!l) return;
  l->velocity[0] = x;
  l->velocity[1] = y;
  l->velocity[2] = z;
}

void UpdateListenerPosition(Listener* l, float milliseconds) {
  if (!l) return;
  SetListenerPosition(l, l->position[0] + l->velocity[0] * milliseconds, l->position[1] + l->velocity[1] * milliseconds,
                      l->position[2] + l->velocity[2] * milliseconds);
}

// ---- Streams ------------------------------------------------------------------

Stream* OpenStream(Driver* d, const char* path) {
  if (!d || !path) return nullptr;
  FILE* f = plCrt::Fopen(path, "rb");
  if (!f) return nullptr;
  Stream* s = new Stream;
  s->driver = d;
  s->file.file = f;
  // The size must be known before the reader opens, because libsndfile asks for it through a
  // callback that returns this field. The file then goes back to its start, where the header is.
  if (fseeko(f, 0, SEEK_END) == 0) s->file.size = static_cast<int64_t>(ftello(f));
  fseeko(f, 0, SEEK_SET);
  s->sound = OpenFileReader(&s->file, &s->info);
  if (!s->sound || !InfoWithinLimits(s->info)) {
    if (s->sound) sf_close(s->sound);
    fclose(f);
    delete s;
    return nullptr;
  }
  // The lock is needed only from here on: until the stream is in the driver's list, the service
  // thread cannot reach it.
  std::lock_guard<std::recursive_mutex> hold(d->lock);
  UseContext(d);
  // Clears an older error, so that the check below reports only the two calls that follow.
  alGetError();
  alGenSources(1, &s->source);
  alGenBuffers(Stream::kBuffers, s->buffers);
  if (alGetError() != AL_NO_ERROR) {
    if (s->source) alDeleteSources(1, &s->source);
    sf_close(s->sound);
    fclose(f);
    delete s;
    return nullptr;
  }
  // Relative to the listener and without rolloff, the stream sounds the same wherever the listener
  // goes.
  alSourcei(s->source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(s->source, AL_ROLLOFF_FACTOR, 0.f);
  d->streams.push_back(s);
  return s;
}

void CloseStream(Stream* s) {
  if (!s) return;
  // Kept apart because the lock and the list belong to the driver and are still needed while the
  // stream is taken down.
  Driver* d = s->driver;
  std::lock_guard<std::recursive_mutex> hold(d->lock);
  UseContext(d);
  UnqueueAll(s);
  alDeleteSources(1, &s->source);
  alDeleteBuffers(Stream::kBuffers, s->buffers);
  // The reader works through callbacks on the FILE and does not own it, so it is closed first and
  // the file after it.
  sf_close(s->sound);
  fclose(s->file.file);
  Forget(d->streams, s);
  delete s;
}

void StartStream(Stream* s) {
  if (!s) return;
  std::lock_guard<std::recursive_mutex> hold(s->driver->lock);
  UseContext(s->driver);
  // The offset left by SetStreamPosition is used once and then cleared, so the next start begins
  // at frame 0 again.
  sf_seek(s->sound, std::min<sf_count_t>(s->startOffset, s->info.frames), SEEK_SET);
  s->startOffset = 0;
  Prime(s);
}

void PauseStream(Stream* s, bool pause) {
  if (!s) return;
  std::lock_guard<std::recursive_mutex> hold(s->driver->lock);
  UseContext(s->driver);
  if (pause && s->status == kStatusPlaying) {
    alSourcePause(s->source);
    // The status matters as much as the pause itself: ServiceStreams would restart a source that
    // is not playing but has buffers queued, and it skips streams that are not marked as playing.
    s->status = kStatusStopped;
  } else if (!pause && s->status == kStatusStopped) {
    alSourcePlay(s->source);
    s->status = kStatusPlaying;
  }
}

uint32_t GetStreamStatus(const Stream* s) {
  if (!s) return kStatusDone;
  // The service thread changes the status when a stream runs out, hence the lock for a plain read.
  std::lock_guard<std::recursive_mutex> hold(s->driver->lock);
  return s->status;
}

void SetStreamLoopCount(Stream* s, uint32_t count) {
  if (!s) return;
  std::lock_guard<std::recursive_mutex> hold(s->driver->lock);
  // FillBuffer looks at the count when a read finds the end of the file, so it can be changed
  // while the stream plays.
  s->loopCount = count;
}

void SetStreamVolume(Stream* s, float volume) {
  if (!s) return;
  std::lock_guard<std::recursive_mutex> hold(s->driver->lock);
  s->volume = std::max(volume, 0.f);
  UseContext(s->driver);
  alSourcef(s->source, AL_GAIN, s->volume);
}

float GetStreamVolume(const Stream* s) { return s ? s->volume : 0.f; }

void SetStreamPlaybackRate(Stream* s, int32_t hertz) {
  if (!s || hertz <= 0) return;
  std::lock_guard<std::recursive_mutex> hold(s->driver->lock);
  UseContext(s->driver);
  // The rate becomes a pitch factor relative to the file's own: 22050 for a file at 44100 gives
  // 0.5.
  alSourcef(s->source, AL_PITCH,
            std::clamp(static_cast<float>(hertz) / static_cast<float>(s->info.samplerate), 0.01f, 16.f));
}

void SetStreamPosition(Stream* s, uint32_t offset) {
  if (!s) return;
  std::lock_guard<std::recursive_mutex> hold(s->driver->lock);
  UseContext(s->driver);
  const sf_count_t target = std::min<sf_count_t>(offset, s->info.frames);
  // Nothing is queued to replace, so the place is only remembered for StartStream.
  if (s->status == kStatusDone) {
    s->startOffset = static_cast<uint32_t>(target);
    return;
  }
  // Prime always starts the source, so a paused stream has to be paused again afterwards. If the
  // target left nothing to play, the status stays done.
  const bool paused = s->status == kStatusStopped;
  sf_seek(s->sound, target, SEEK_SET);
  Prime(s);
  if (paused && s->status == kStatusPlaying) {
    alSourcePause(s->source);
    s->status = kStatusStopped;
  }
}

// Takes no lock and selects no context itself; the caller must have done both.
void ServiceStreams(Driver* d) {
  for (Stream* s : d->streams) {
    if (s->status != kStatusPlaying) continue;
    ALint processed = 0;
    alGetSourcei(s->source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
      ALuint b = 0;
      alSourceUnqueueBuffers(s->source, 1, &b);
      if (!s->endOfFile && FillBuffer(s, b)) {
        alSourceQueueBuffers(s->source, 1, &b);
      } else {
        // The buffer stays off the queue, which then shrinks with each pass until the source has
        // nothing left.
        s->endOfFile = true;
      }
    }
    // A stopped source means one of two things: with buffers queued, the refill came too late and
    // playing goes on; with none, the sound has played out.
    if (State(s->source) != AL_PLAYING) {
      ALint queued = 0;
      alGetSourcei(s->source, AL_BUFFERS_QUEUED, &queued);
      if (queued > 0) {
        alSourcePlay(s->source);  // ran dry before the refill
      } else {
        s->status = kStatusDone;
      }
    }
  }
}

}  // namespace plSound

namespace plSound {

// ---- Queued sound -------------------------------------------------------------

namespace {

// Takes back the buffers the source has played.
void Reclaim(Queue* q) {
  ALint processed = 0;
  alGetSourcei(q->source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint b = 0;
    alSourceUnqueueBuffers(q->source, 1, &b);
    q->free.push_back(b);
    // Buffers come back in the order they were queued, so the oldest size belongs to the one just
    // removed: after one played buffer, {100, 200} becomes {200}.
    if (!q->sizes.empty()) q->sizes.erase(q->sizes.begin());
  }
}

}  // namespace

// No buffers are made yet; QueueFrames creates them as they are needed.
Queue* OpenQueue(Driver* d, int32_t frequency, int32_t channels) {
  if (!d || frequency < kMinFrequency || frequency > kMaxFrequency || channels < 1 || channels > kMaxChannels)
    return nullptr;
  std::lock_guard<std::recursive_mutex> hold(d->lock);
  UseContext(d);
  Queue* q = new Queue;
  q->driver = d;
  q->frequency = frequency;
  q->channels = channels;
  alGetError();
  alGenSources(1, &q->source);
  if (alGetError() != AL_NO_ERROR) {
    delete q;
    return nullptr;
  }
  alSourcei(q->source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(q->source, AL_ROLLOFF_FACTOR, 0.f);
  d->queues.push_back(q);
  return q;
}

void CloseQueue(Queue* q) {
  if (!q) return;
  Driver* d = q->driver;
  std::lock_guard<std::recursive_mutex> hold(d->lock);
  UseContext(d);
  alSourceStop(q->source);
  alSourcei(q->source, AL_BUFFER, 0);
  alDeleteSources(1, &q->source);
  // Every buffer made is listed here, whether queued or free, so the free list needs no deletion
  // of its own.
  if (!q->all.empty()) alDeleteBuffers(static_cast<ALsizei>(q->all.size()), q->all.data());
  Forget(d->queues, q);
  delete q;
}

bool QueueFrames(Queue* q, const int16_t* frames, uint32_t count) {
  if (!q || !frames || !count) return false;
  std::lock_guard<std::recursive_mutex> hold(q->driver->lock);
  UseContext(q->driver);
  // Played buffers are taken back first, so a new one is made only when none is free.
  Reclaim(q);
  ALuint b = 0;
  if (!q->free.empty()) {
    b = q->free.back();
    q->free.pop_back();
  } else {
    alGetError();
    alGenBuffers(1, &b);
    if (alGetError() != AL_NO_ERROR) return false;
    q->all.push_back(b);
  }
  const ALenum format = q->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  alBufferData(b, format, frames, static_cast<ALsizei>(uint64_t(count) * uint64_t(q->channels) * 2u), q->frequency);
  alSourceQueueBuffers(q->source, 1, &b);
  q->sizes.push_back(count);
  // Starts the first piece and also a queue that ran dry, whose played buffers are already
  // removed, so only new sound is heard. While paused, frames only collect.
  if (!q->paused && State(q->source) != AL_PLAYING) alSourcePlay(q->source);
  return true;
}

void PauseQueue(Queue* q, bool pause) {
  if (!q || q->paused == pause) return;
  std::lock_guard<std::recursive_mutex> hold(q->driver->lock);
  UseContext(q->driver);
  q->paused = pause;
  if (pause) {
    // An empty queue is not started on resuming; the next QueueFrames does that.
    alSourcePause(q->source);
  } else if (!q->sizes.empty()) {
    alSourcePlay(q->source);
  }
}

uint32_t GetQueuedFrames(Queue* q) {
  if (!q) return 0;
  std::lock_guard<std::recursive_mutex> hold(q->driver->lock);
  UseContext(q->driver);
  Reclaim(q);
  uint64_t total = 0;
  for (uint32_t n : q->sizes) total += n;
  ALint offset = 0;
  // The offset counts from the start of the oldest buffer still queued, which is why Reclaim runs
  // first. With sizes {1000, 1000} and offset 300, 1700 frames remain.
  alGetSourcei(q->source, AL_SAMPLE_OFFSET, &offset);
  const uint64_t played = offset > 0 ? uint64_t(offset) : 0;
  return static_cast<uint32_t>(total > played ? total - played : 0);
}

}  // namespace plSound
