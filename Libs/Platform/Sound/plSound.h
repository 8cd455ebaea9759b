// The sound system: a digital driver that mixes, 2D samples played from
// sound-file images in memory, 3D samples placed by a provider around its
// listener, and streams decoded from files as they play. OpenAL Soft mixes
// and positions; libsndfile decodes WAV (8 and 16 bits, mono and stereo) and
// Ogg Vorbis.
//
// The driver plays through the default output, or, in headless runs (the
// environment's WENDREL_HEADLESS) and when the machine says so, through a
// loopback device whose mixed output is rendered on request (RenderLoopback)
// or, unless manual rendering is asked for, in real time into nothing.
//
// Every handle is owned by its driver: closing the driver releases what is
// left. All calls come from one thread; the driver's own service thread (real
// output or real-time loopback) only refills streams under the driver's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plSound {

struct Driver;
struct Sample;
struct Provider;
struct Sample3D;
struct Listener;
struct Stream;

// What a sample, 3D sample or stream is doing.
enum : uint32_t {
  kStatusDone = 2,  // never started, ended or played out
  kStatusPlaying = 4,
  kStatusStopped = 8,  // paused
};

// The machine: what opens and what does not. Tests change it before they
// open a driver.
enum class Output { Automatic, Loopback, Device };
struct MachineConfig {
  // Automatic: loopback when WENDREL_HEADLESS is set, else the default output.
  Output output = Output::Automatic;
  // No driver opens (no sound hardware).
  bool driverFails = false;
  // The 3D providers in enumeration order; the names in failingProviders do
  // not open.
  std::vector<std::string> providers;
  std::vector<std::string> failingProviders;
  // Loopback drivers render only in RenderLoopback.
  bool manualRendering = false;
};
MachineConfig& Machine();
// The default machine: automatic output, the providers of DefaultProviders().
void ResetMachine();
const std::vector<std::string>& DefaultProviders();

// Start-up of the library: 1 on success. Shutdown closes every driver left.
int32_t Startup();
void Shutdown();
bool IsStarted();
// Where the library's redistributable parts live; kept, not needed here.
void SetRedistDirectory(const char* folder);
const std::string& GetRedistDirectory();
// Preferences of the library (e.g. 15: use the wave-out output), kept for
// the drivers opened later.
void SetPreference(int32_t number, int32_t value);
int32_t GetPreference(int32_t number);

// The memory of decoded sound data, when set; the heap otherwise.
typedef void* (*AllocFunction)(uint32_t bytes);
typedef void (*FreeFunction)(void* block);
void SetMemoryFunctions(AllocFunction allocate, FreeFunction release);
void* AllocMemory(uint32_t bytes);
void FreeMemory(void* block);

// ---- Files ----------------------------------------------------------------

// The size of a file in bytes, -1 when it cannot be opened or is larger
// than 2 GiB.
int64_t FileSize(const char* path);
// Reads the first `size` bytes of the file into `block`.
bool FileRead(const char* path, void* block, uint32_t size);

// What a sound-file image holds, from its header.
struct SoundInfo {
  int32_t channels = 0;
  int32_t frequency = 0;
  int32_t bits = 0;
  int64_t frames = 0;
};
// False (nothing filled) when the image is no sound file of a kind read here.
bool GetSoundInfo(const void* image, uint32_t size, SoundInfo* info);

// Limits every decoded sound is checked against before anything is sized.
constexpr int32_t kMaxChannels = 2;
constexpr int32_t kMinFrequency = 1000;
constexpr int32_t kMaxFrequency = 192000;
constexpr int64_t kMaxFrames = int64_t(1) << 26;  // about 25 minutes at 44100 Hz

// ---- Digital driver ---------------------------------------------------------

// Null when no output opens. Channels is 1 or 2, bits 8 or 16.
Driver* OpenDigitalDriver(uint32_t frequency, uint32_t bits, uint32_t channels);
void CloseDigitalDriver(Driver* driver);
bool IsLoopback(const Driver* driver);
uint32_t GetDriverFrequency(const Driver* driver);
void SetMasterVolume(Driver* driver, float volume);
float GetMasterVolume(const Driver* driver);
// Mixes `frames` frames of interleaved 16-bit stereo at the driver's
// frequency into `out` (loopback drivers only); the frames rendered.
uint32_t RenderLoopback(Driver* driver, int16_t* out, uint32_t frames);

// ---- 2D samples -------------------------------------------------------------

Sample* AllocateSample(Driver* driver);
void ReleaseSample(Sample* sample);
// Decodes the image (kept by the caller) into the sample's data; false, and
// no data, when it cannot be decoded or breaks a limit.
bool SetSampleFile(Sample* sample, const void* image, uint32_t size);
void StartSample(Sample* sample);  // from the start position
void StopSample(Sample* sample);   // pause
void ResumeSample(Sample* sample);
void EndSample(Sample* sample);
uint32_t GetSampleStatus(const Sample* sample);
// 0 plays endlessly.
void SetSampleLoopCount(Sample* sample, uint32_t count);
void SetSampleVolume(Sample* sample, float volume);  // 0 to 1
float GetSampleVolume(const Sample* sample);
void SetSamplePan(Sample* sample, float pan);  // 0 left, 0.5 centre, 1 right
float GetSamplePan(const Sample* sample);
void SetSamplePlaybackRate(Sample* sample, int32_t hertz);
int32_t GetSamplePlaybackRate(const Sample* sample);
// Offsets are sample frames from the start of the data.
void SetSamplePosition(Sample* sample, uint32_t offset);
uint32_t GetSamplePosition(const Sample* sample);

// ---- 3D providers, samples and the listener ---------------------------------

// The providers of the machine in enumeration order.
std::vector<std::string> EnumerateProviders();
// Null when the provider does not exist or cannot be opened.
Provider* OpenProvider(Driver* driver, const char* name);
void CloseProvider(Provider* provider);
const std::string& GetProviderName(const Provider* provider);
// "Maximum supported samples"; 0 for an attribute the provider lacks.
int32_t GetProviderAttribute(const Provider* provider, const char* name);

Sample3D* Allocate3DSample(Provider* provider);
void Release3DSample(Sample3D* sample);
bool Set3DSampleFile(Sample3D* sample, const void* image, uint32_t size);
void Start3DSample(Sample3D* sample);
void Stop3DSample(Sample3D* sample);
void Resume3DSample(Sample3D* sample);
void End3DSample(Sample3D* sample);
uint32_t Get3DSampleStatus(const Sample3D* sample);
void Set3DSampleLoopCount(Sample3D* sample, uint32_t count);
void Set3DSampleVolume(Sample3D* sample, float volume);
float Get3DSampleVolume(const Sample3D* sample);
void Set3DSamplePlaybackRate(Sample3D* sample, int32_t hertz);
void Set3DSampleOffset(Sample3D* sample, uint32_t offset);
uint32_t Get3DSampleOffset(const Sample3D* sample);
// Velocity in world units per millisecond.
void Set3DPosition(Sample3D* sample, float x, float y, float z);
void Get3DPosition(const Sample3D* sample, float* x, float* y, float* z);
void Set3DVelocity(Sample3D* sample, float x, float y, float z);
void Get3DVelocity(const Sample3D* sample, float* x, float* y, float* z);
// Angles in degrees; the outer volume 0 to 1.
void Set3DCone(Sample3D* sample, float innerAngle, float outerAngle, float outerVolume);
void Get3DCone(const Sample3D* sample, float* innerAngle, float* outerAngle, float* outerVolume);
void Set3DOrientation(Sample3D* sample, const float face[3], const float up[3]);
void Get3DOrientation(const Sample3D* sample, float face[3], float up[3]);
void Set3DDistances(Sample3D* sample, float minimum, float maximum);
void Get3DDistances(const Sample3D* sample, float* minimum, float* maximum);
// Moves the sample along its velocity for the elapsed milliseconds.
void Update3DPosition(Sample3D* sample, float milliseconds);

Listener* OpenListener(Provider* provider);
void CloseListener(Listener* listener);
void SetListenerPosition(Listener* listener, float x, float y, float z);
void GetListenerPosition(const Listener* listener, float* x, float* y, float* z);
void SetListenerOrientation(Listener* listener, const float face[3], const float up[3]);
void SetListenerVelocity(Listener* listener, float x, float y, float z);
void UpdateListenerPosition(Listener* listener, float milliseconds);

// ---- Streams ----------------------------------------------------------------

// Null when the file does not open or cannot be decoded.
Stream* OpenStream(Driver* driver, const char* path);
void CloseStream(Stream* stream);
void StartStream(Stream* stream);  // from the start position
// Pauses (true) or goes on (false).
void PauseStream(Stream* stream, bool pause);
uint32_t GetStreamStatus(const Stream* stream);
void SetStreamLoopCount(Stream* stream, uint32_t count);
void SetStreamVolume(Stream* stream, float volume);
float GetStreamVolume(const Stream* stream);
void SetStreamPlaybackRate(Stream* stream, int32_t hertz);
// Sample frames from the start of the file.
void SetStreamPosition(Stream* stream, uint32_t offset);

// ---- Queued sound ---------------------------------------------------------------

// Sound handed over in pieces as it is decoded elsewhere (a movie's sound):
// 16-bit frames, mono or stereo, played in the order given.
struct Queue;
// Null without a driver or for a rate or channel count out of the limits.
Queue* OpenQueue(Driver* driver, int32_t frequency, int32_t channels);
void CloseQueue(Queue* queue);
// Appends the frames (interleaved); playing starts with the first ones and
// goes on after the queue ran dry once more come.
bool QueueFrames(Queue* queue, const int16_t* frames, uint32_t count);
void PauseQueue(Queue* queue, bool pause);
// Frames given and not yet played.
uint32_t GetQueuedFrames(Queue* queue);

}  // namespace plSound
