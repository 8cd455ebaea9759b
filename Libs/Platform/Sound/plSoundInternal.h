// The objects behind the sound system's handles.
#pragma once

#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <sndfile.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "Sound/plSound.h"

namespace plSound {

// A playing voice: one source and the one buffer of its decoded data.
struct Voice {
  Driver* driver = nullptr;
  ALuint source = 0;
  ALuint buffer = 0;
  int32_t frequency = 0;  // of the data, 0 without data
  uint32_t frames = 0;
  int32_t channels = 0;  // of the data, 0 without data
  uint32_t startOffset = 0;
  uint32_t loopCount = 1;
  float volume = 1.f;
  float panGain = 1.f;  // a stereo sample's pan keeps its level with this
  int32_t rate = 0;     // playback rate in Hz
};

struct Sample : Voice {
  float pan = 0.5f;
};

struct Provider {
  Driver* driver = nullptr;
  std::string name;
};

struct Sample3D : Voice {
  Provider* provider = nullptr;
  float position[3] = {0.f, 0.f, 0.f};
  float velocity[3] = {0.f, 0.f, 0.f};  // per millisecond
  float cone[3] = {360.f, 360.f, 1.f};  // inner, outer, outer volume
  float face[3] = {0.f, 0.f, -1.f};
  float up[3] = {0.f, 1.f, 0.f};
  float minDistance = 1.f;
  float maxDistance = 1000000000.f;
};

struct Listener {
  Provider* provider = nullptr;
  float position[3] = {0.f, 0.f, 0.f};
  float velocity[3] = {0.f, 0.f, 0.f};
};

// An open file and its size, which a stream's reader reads through.
struct StreamFile {
  FILE* file = nullptr;
  int64_t size = 0;
};

// A stream: a file decoded into a queue of buffers as it plays. Its state
// changes under the driver's lock.
struct Stream {
  static constexpr int kBuffers = 4;
  static constexpr uint32_t kBufferFrames = 4096;

  Driver* driver = nullptr;
  StreamFile file;
  SNDFILE* sound = nullptr;
  SF_INFO info{};
  ALuint source = 0;
  ALuint buffers[kBuffers] = {};
  std::vector<int16_t> scratch;
  uint32_t status = kStatusDone;
  uint32_t loopCount = 1;
  uint32_t startOffset = 0;
  bool endOfFile = false;
  float volume = 1.f;
};

struct Queue {
  Driver* driver = nullptr;
  ALuint source = 0;
  std::vector<ALuint> free;  // buffers not queued
  std::vector<ALuint> all;
  std::vector<uint32_t> sizes;  // frames of each queued buffer, in queue order
  int32_t frequency = 0;
  int32_t channels = 0;
  bool paused = false;
};

struct Driver {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  uint32_t frequency = 22050;
  uint32_t bits = 16;
  uint32_t channels = 2;
  float masterVolume = 1.f;
  std::recursive_mutex lock;
  std::vector<Sample*> samples;
  std::vector<Sample3D*> samples3D;
  std::vector<Provider*> providers;
  std::vector<Listener*> listeners;
  std::vector<Stream*> streams;
  std::vector<Queue*> queues;
  std::thread service;
  std::atomic<bool> stopService{false};
  // Wakes the service at once when it is to stop.
  std::mutex serviceLock;
  std::condition_variable serviceWake;
};

// The operations shared by 2D and 3D samples.
bool MakeVoice(Driver* driver, Voice* voice);
void ReleaseVoice(Voice* voice);
bool SetVoiceFile(Voice* voice, const void* image, uint32_t size);
void StartVoice(Voice* voice);
ALint SourceState(const Voice* voice);
uint32_t VoiceStatus(const Voice* voice);
void SetVoicePosition(Voice* voice, uint32_t offset);
uint32_t GetVoicePosition(const Voice* voice);
void SetVoiceRate(Voice* voice, int32_t hertz);
void SetVoiceVolume(Voice* voice, float volume);

// Makes the driver's context current on the calling thread.
void UseContext(const Driver* driver);
// Refills the streams of the driver (its lock held by the caller).
void ServiceStreams(Driver* driver);

// Decodes a whole sound-file image into 16-bit frames, checked against the
// limits; false when it is no readable sound or breaks one.
struct DecodedSound {
  SoundInfo info;
  int16_t* frames = nullptr;  // from AllocMemory
  uint32_t frameCount = 0;
};
bool DecodeImage(const void* image, uint32_t size, DecodedSound* out);
// Opens a libsndfile reader over an open file (kept by the caller while the
// reader lives).
SNDFILE* OpenFileReader(StreamFile* file, SF_INFO* info);
bool InfoWithinLimits(const SF_INFO& info);

}  // namespace plSound
