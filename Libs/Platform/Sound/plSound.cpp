// The library, the digital driver on OpenAL Soft, and 2D samples.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "Sound/plSoundInternal.h"
#include "Win32/plWin32Exception.h"
#include "Win32/plWin32Thread.h"

namespace plSound {

namespace {

struct Library {
  bool started = false;
  std::string redist;
  std::map<int32_t, int32_t> preferences;
  AllocFunction allocate = nullptr;
  FreeFunction release = nullptr;
  MachineConfig machine;
  std::vector<Driver*> drivers;
};

Library& Lib() {
  static Library* library = [] {
    Library* l = new Library;
    l->machine.providers = DefaultProviders();
    return l;
  }();
  return *library;
}

bool UseLoopback() {
  switch (Lib().machine.output) {
    case Output::Loopback:
      return true;
    case Output::Device:
      return false;
    default:
      break;
  }
  const char* headless = std::getenv("WENDREL_HEADLESS");
  return headless && *headless;
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card, OpenAL Soft and the ALSA library it loads each
// report the failed open on standard error in their own words; the caller
// reports it once in the program's. Settings the user gives win.
void QuietSoundLibraries() {
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  static const bool quiet = [] {
    // Loaded here, the ALSA library is the one OpenAL Soft finds later: its
    // error handler is process-wide.
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return false;
    typedef void (*ErrorHandler)(const char*, int, const char*, int, const char*, ...);
    typedef int (*SetErrorHandler)(ErrorHandler);
    auto set = reinterpret_cast<SetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (!set) return false;
    set(IgnoreAlsaError);
    return true;
  }();
  (void)quiet;
}

// The real-time service of a driver: refills its streams and, for a
// loopback driver, mixes the elapsed time into nothing so that sounds play
// out as they would on a real output.
void ServiceLoop(Driver* driver) {
  plWin32::PrepareThreadSignalStack();
  alcSetThreadContext(driver->context);
  std::vector<float> sink;
  auto last = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock<std::mutex> wait(driver->serviceLock);
      if (driver->serviceWake.wait_for(wait, std::chrono::milliseconds(10),
                                       [driver] { return driver->stopService.load(); }))
        break;
    }
    std::lock_guard<std::recursive_mutex> hold(driver->lock);
    try {
      ServiceStreams(driver);
      if (driver->loopback) {
        const auto now = std::chrono::steady_clock::now();
        const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
        const uint32_t frames = static_cast<uint32_t>(std::min<int64_t>(us * driver->frequency / 1000000, 16384));
        if (frames) {
          last = now;
          sink.resize(size_t(frames) * 2);
          alcRenderSamplesSOFT(driver->device, sink.data(), static_cast<ALCsizei>(frames));
        }
      }
    } catch (const std::bad_alloc&) {
      // Out of memory: this beat is skipped and the next one tries again;
      // an exception must not leave the thread, which would end the process.
    }
  }
  alcSetThreadContext(nullptr);
}

// A 2D sample sits on a circle around the listener: the pan turns it from
// hard left through the front to hard right, at the same loudness. OpenAL
// places only mono data by position; the two channels of stereo data sit at
// their own angles (counter-clockwise from the front, 30 degrees either side
// when centred), which the pan turns the same way while it narrows the pair,
// so that hard left or right puts both channels on that side. Both channels
// on one side add up: the gain falls to half by the time the far channel has
// crossed over (half way to the side), the level of one channel, as a mono
// sample of the same content gives it.
void ApplyPan(Sample* s) {
  constexpr float kPi = 3.14159265f;
  constexpr float kStereoHalfWidth = kPi / 6.f;
  const float angle = (std::clamp(s->pan, 0.f, 1.f) - 0.5f) * kPi;  // positive to the right
  UseContext(s->driver);
  alSource3f(s->source, AL_POSITION, std::sin(angle), 0.f, -std::cos(angle));
  const float side = std::fabs(angle) / (kPi / 2.f);  // 0 centred, 1 hard left or right
  const float halfWidth = kStereoHalfWidth * (1.f - side);
  const ALfloat angles[2] = {-angle + halfWidth, -angle - halfWidth};
  alSourcefv(s->source, AL_STEREO_ANGLES, angles);
  s->panGain = s->channels == 2 ? 1.f / (1.f + std::min(1.f, 2.f * side)) : 1.f;
  alSourcef(s->source, AL_GAIN, s->volume * s->panGain);
}

template <class T>
void Forget(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ---- Voices ------------------------------------------------------------------

void ReleaseVoice(Voice* v) {
  UseContext(v->driver);
  if (v->source) {
    alSourceStop(v->source);
    alSourcei(v->source, AL_BUFFER, 0);
    alDeleteSources(1, &v->source);
  }
  if (v->buffer) alDeleteBuffers(1, &v->buffer);
  v->source = 0;
  v->buffer = 0;
}

bool MakeVoice(Driver* driver, Voice* v) {
  v->driver = driver;
  UseContext(driver);
  alGetError();
  alGenSources(1, &v->source);
  if (alGetError() != AL_NO_ERROR) {
    v->source = 0;
    return false;
  }
  return true;
}

// Decodes an image into the voice's buffer; a voice without data plays
// nothing.
bool SetVoiceFile(Voice* v, const void* image, uint32_t size) {
  UseContext(v->driver);
  alSourceStop(v->source);
  alSourcei(v->source, AL_BUFFER, 0);
  if (v->buffer) alDeleteBuffers(1, &v->buffer);
  v->buffer = 0;
  v->frequency = 0;
  v->frames = 0;
  v->channels = 0;
  DecodedSound decoded;
  if (!DecodeImage(image, size, &decoded)) return false;
  alGetError();
  alGenBuffers(1, &v->buffer);
  if (alGetError() != AL_NO_ERROR) {
    v->buffer = 0;
    FreeMemory(decoded.frames);
    return false;
  }
  const ALenum format = decoded.info.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  const uint64_t bytes = uint64_t(decoded.frameCount) * uint64_t(decoded.info.channels) * 2u;
  static const int16_t silence[2] = {0, 0};
  alBufferData(v->buffer, format, decoded.frames ? static_cast<const void*>(decoded.frames) : silence,
               static_cast<ALsizei>(decoded.frames ? bytes : uint64_t(decoded.info.channels) * 2u),
               decoded.info.frequency);
  FreeMemory(decoded.frames);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &v->buffer);
    v->buffer = 0;
    return false;
  }
  v->frequency = decoded.info.frequency;
  v->frames = decoded.frameCount;
  v->channels = decoded.info.channels;
  alSourcei(v->source, AL_BUFFER, static_cast<ALint>(v->buffer));
  if (v->rate > 0) alSourcef(v->source, AL_PITCH, static_cast<float>(v->rate) / static_cast<float>(v->frequency));
  return true;
}

void StartVoice(Voice* v) {
  UseContext(v->driver);
  if (!v->buffer) return;
  alSourceStop(v->source);
  alSourcei(v->source, AL_LOOPING, v->loopCount == 0 ? AL_TRUE : AL_FALSE);
  alSourcei(v->source, AL_SAMPLE_OFFSET, static_cast<ALint>(std::min(v->startOffset, v->frames)));
  alSourcePlay(v->source);
  v->startOffset = 0;
}

ALint SourceState(const Voice* v) {
  if (!v->source) return AL_INITIAL;
  UseContext(v->driver);
  ALint state = AL_INITIAL;
  alGetSourcei(v->source, AL_SOURCE_STATE, &state);
  return state;
}

uint32_t VoiceStatus(const Voice* v) {
  switch (SourceState(v)) {
    case AL_PLAYING:
      return kStatusPlaying;
    case AL_PAUSED:
      return kStatusStopped;
    default:
      return kStatusDone;
  }
}

void SetVoicePosition(Voice* v, uint32_t offset) {
  const ALint state = SourceState(v);
  if (state == AL_PLAYING || state == AL_PAUSED) {
    alSourcei(v->source, AL_SAMPLE_OFFSET, static_cast<ALint>(std::min(offset, v->frames)));
  } else {
    v->startOffset = offset;
  }
}

uint32_t GetVoicePosition(const Voice* v) {
  const ALint state = SourceState(v);
  if (state != AL_PLAYING && state != AL_PAUSED) return v->startOffset;
  ALint offset = 0;
  alGetSourcei(v->source, AL_SAMPLE_OFFSET, &offset);
  return static_cast<uint32_t>(offset);
}

void SetVoiceRate(Voice* v, int32_t hertz) {
  v->rate = hertz;
  if (!v->frequency || hertz <= 0) return;
  UseContext(v->driver);
  const float pitch = std::clamp(static_cast<float>(hertz) / static_cast<float>(v->frequency), 0.01f, 16.f);
  alSourcef(v->source, AL_PITCH, pitch);
}

void SetVoiceVolume(Voice* v, float volume) {
  v->volume = std::max(volume, 0.f);
  UseContext(v->driver);
  alSourcef(v->source, AL_GAIN, v->volume * v->panGain);
}

// ---- Library ----------------------------------------------------------------

const std::vector<std::string>& DefaultProviders() {
  static const std::vector<std::string> names = {"Miles Fast 2D Positional Audio", "OpenAL Soft Positional Audio"};
  return names;
}

MachineConfig& Machine() { return Lib().machine; }

void ResetMachine() {
  Lib().machine = MachineConfig();
  Lib().machine.providers = DefaultProviders();
}

int32_t Startup() {
  Lib().started = true;
  return 1;
}

void Shutdown() {
  while (!Lib().drivers.empty()) CloseDigitalDriver(Lib().drivers.back());
  Lib().started = false;
}

bool IsStarted() { return Lib().started; }

void SetRedistDirectory(const char* folder) { Lib().redist = folder ? folder : ""; }
const std::string& GetRedistDirectory() { return Lib().redist; }

void SetPreference(int32_t number, int32_t value) { Lib().preferences[number] = value; }

int32_t GetPreference(int32_t number) {
  auto it = Lib().preferences.find(number);
  return it == Lib().preferences.end() ? 0 : it->second;
}

void SetMemoryFunctions(AllocFunction allocate, FreeFunction release) {
  Lib().allocate = allocate;
  Lib().release = release;
}

void* AllocMemory(uint32_t bytes) {
  if (Lib().allocate && Lib().release) return Lib().allocate(bytes);
  return std::malloc(bytes ? bytes : 1);
}

void FreeMemory(void* block) {
  if (!block) return;
  if (Lib().allocate && Lib().release) {
    Lib().release(block);
  } else {
    std::free(block);
  }
}

// ---- Driver -------------------------------------------------------------------

void UseContext(const Driver* driver) {
  if (driver && alcGetCurrentContext() != driver->context) alcMakeContextCurrent(driver->context);
}

Driver* OpenDigitalDriver(uint32_t frequency, uint32_t bits, uint32_t channels) {
  if (!Lib().started || Lib().machine.driverFails) return nullptr;
  if (frequency < uint32_t(kMinFrequency) || frequency > uint32_t(kMaxFrequency)) return nullptr;
  if ((bits != 8 && bits != 16) || channels < 1 || channels > 2) return nullptr;
  Driver* d = new Driver;
  d->frequency = frequency;
  d->bits = bits;
  d->channels = channels;
  d->loopback = UseLoopback();
  std::vector<ALCint> attributes;
  if (d->loopback) {
    // A loopback driver needs no output: the library then probes no sound
    // server when it first starts (it reads this once).
    setenv("ALSOFT_DRIVERS", "null", 0);
    d->device = alcLoopbackOpenDeviceSOFT(nullptr);
    // The mix is rendered in floats and rounded here: 16-bit rendering
    // would add dither.
    if (d->device &&
        !alcIsRenderFormatSupportedSOFT(d->device, static_cast<ALCsizei>(frequency), ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
      alcCloseDevice(d->device);
      d->device = nullptr;
    }
    attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT};
  } else {
    QuietSoundLibraries();
    d->device = alcOpenDevice(nullptr);
  }
  if (!d->device) {
    delete d;
    return nullptr;
  }
  // No effect sends: nothing here uses effect slots, and each voice would
  // keep mixing state for them.
  const ALCint more[] = {ALC_FREQUENCY,
                         static_cast<ALCint>(frequency),
                         ALC_HRTF_SOFT,
                         ALC_FALSE,
                         ALC_OUTPUT_LIMITER_SOFT,
                         ALC_FALSE,
                         ALC_MAX_AUXILIARY_SENDS,
                         0,
                         0};
  attributes.insert(attributes.end(), std::begin(more), std::end(more));
  d->context = alcCreateContext(d->device, attributes.data());
  if (!d->context) {
    alcCloseDevice(d->device);
    delete d;
    return nullptr;
  }
  alcMakeContextCurrent(d->context);
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alDopplerFactor(0.f);
  Lib().drivers.push_back(d);
  // Without its service thread a driver could not keep its streams fed: when
  // the system refuses the thread the driver is given up and sound is silent.
  if ((!d->loopback || !Lib().machine.manualRendering) && !plWin32::StartThread(
                                                              d->service, [d] { ServiceLoop(d); }, "sound mixer")) {
    CloseDigitalDriver(d);
    return nullptr;
  }
  return d;
}

void CloseDigitalDriver(Driver* d) {
  if (!d) return;
  if (d->service.joinable()) {
    {
      std::lock_guard<std::mutex> stop(d->serviceLock);
      d->stopService = true;
    }
    d->serviceWake.notify_all();
    d->service.join();
  }
  while (!d->streams.empty()) CloseStream(d->streams.back());
  while (!d->queues.empty()) CloseQueue(d->queues.back());
  while (!d->listeners.empty()) CloseListener(d->listeners.back());
  while (!d->samples3D.empty()) Release3DSample(d->samples3D.back());
  while (!d->providers.empty()) CloseProvider(d->providers.back());
  while (!d->samples.empty()) ReleaseSample(d->samples.back());
  if (alcGetCurrentContext() == d->context) alcMakeContextCurrent(nullptr);
  alcDestroyContext(d->context);
  alcCloseDevice(d->device);
  Forget(Lib().drivers, d);
  delete d;
}

bool IsLoopback(const Driver* d) { return d && d->loopback; }
uint32_t GetDriverFrequency(const Driver* d) { return d ? d->frequency : 0; }

void SetMasterVolume(Driver* d, float volume) {
  if (!d) return;
  d->masterVolume = std::max(volume, 0.f);
  UseContext(d);
  alListenerf(AL_GAIN, d->masterVolume);
}

float GetMasterVolume(const Driver* d) { return d ? d->masterVolume : 0.f; }

uint32_t RenderLoopback(Driver* d, int16_t* out, uint32_t frames) {
  if (!d || !d->loopback || !out) return 0;
  // In slices, so that streams are refilled as the mix goes on.
  constexpr uint32_t kSlice = 1024;
  float mixed[kSlice * 2];
  uint32_t done = 0;
  while (done < frames) {
    const uint32_t n = std::min(kSlice, frames - done);
    std::lock_guard<std::recursive_mutex> hold(d->lock);
    UseContext(d);
    ServiceStreams(d);
    alcRenderSamplesSOFT(d->device, mixed, static_cast<ALCsizei>(n));
    int16_t* to = out + size_t(done) * 2;
    for (uint32_t i = 0; i < n * 2; ++i)
      to[i] = static_cast<int16_t>(std::lrint(std::clamp(mixed[i], -1.f, 1.f) * 32767.f));
    done += n;
  }
  return done;
}

// ---- 2D samples ---------------------------------------------------------------

Sample* AllocateSample(Driver* d) {
  if (!d) return nullptr;
  Sample* s = new Sample;
  if (!MakeVoice(d, s)) {
    delete s;
    return nullptr;
  }
  alSourcei(s->source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(s->source, AL_ROLLOFF_FACTOR, 0.f);
  ApplyPan(s);
  d->samples.push_back(s);
  return s;
}

void ReleaseSample(Sample* s) {
  if (!s) return;
  ReleaseVoice(s);
  Forget(s->driver->samples, s);
  delete s;
}

bool SetSampleFile(Sample* s, const void* image, uint32_t size) {
  if (!s) return false;
  const bool loaded = SetVoiceFile(s, image, size);
  ApplyPan(s);  // mono and stereo data are placed differently
  return loaded;
}

void StartSample(Sample* s) {
  if (s) StartVoice(s);
}

void StopSample(Sample* s) {
  if (s && SourceState(s) == AL_PLAYING) alSourcePause(s->source);
}

void ResumeSample(Sample* s) {
  if (s && SourceState(s) == AL_PAUSED) alSourcePlay(s->source);
}

void EndSample(Sample* s) {
  if (!s) return;
  UseContext(s->driver);
  alSourceRewind(s->source);
}

uint32_t GetSampleStatus(const Sample* s) { return s ? VoiceStatus(s) : kStatusDone; }

void SetSampleLoopCount(Sample* s, uint32_t count) {
  if (!s) return;
  s->loopCount = count;
  UseContext(s->driver);
  alSourcei(s->source, AL_LOOPING, count == 0 ? AL_TRUE : AL_FALSE);
}

void SetSampleVolume(Sample* s, float volume) {
  if (s) SetVoiceVolume(s, volume);
}

float GetSampleVolume(const Sample* s) { return s ? s->volume : 0.f; }

void SetSamplePan(Sample* s, float pan) {
  if (!s) return;
  s->pan = std::clamp(pan, 0.f, 1.f);
  ApplyPan(s);
}

float GetSamplePan(const Sample* s) { return s ? s->pan : 0.5f; }

void SetSamplePlaybackRate(Sample* s, int32_t hertz) {
  if (s) SetVoiceRate(s, hertz);
}

int32_t GetSamplePlaybackRate(const Sample* s) { return s ? (s->rate > 0 ? s->rate : s->frequency) : 0; }

void SetSamplePosition(Sample* s, uint32_t offset) {
  if (s) SetVoicePosition(s, offset);
}

uint32_t GetSamplePosition(const Sample* s) { return s ? GetVoicePosition(s) : 0; }

// ---- 3D samples -----------------------------------------------------------------
// (the voice helpers above serve them too)

std::vector<std::string> EnumerateProviders() { return Lib().machine.providers; }

Provider* OpenProvider(Driver* d, const char* name) {
  if (!d || !name) return nullptr;
  const MachineConfig& m = Lib().machine;
  if (std::find(m.providers.begin(), m.providers.end(), name) == m.providers.end()) return nullptr;
  if (std::find(m.failingProviders.begin(), m.failingProviders.end(), name) != m.failingProviders.end()) return nullptr;
  Provider* p = new Provider{d, name};
  d->providers.push_back(p);
  return p;
}

void CloseProvider(Provider* p) {
  if (!p) return;
  Driver* d = p->driver;
  // Its samples and listeners go with it.
  for (size_t i = d->samples3D.size(); i > 0; --i)
    if (d->samples3D[i - 1]->provider == p) Release3DSample(d->samples3D[i - 1]);
  for (size_t i = d->listeners.size(); i > 0; --i)
    if (d->listeners[i - 1]->provider == p) CloseListener(d->listeners[i - 1]);
  Forget(d->providers, p);
  delete p;
}

const std::string& GetProviderName(const Provider* p) {
  static const std::string none;
  return p ? p->name : none;
}

int32_t GetProviderAttribute(const Provider* p, const char* name) {
  if (!p || !name) return 0;
  if (std::strcmp(name, "Maximum supported samples") == 0) return 64;
  return 0;
}

}  // namespace plSound
