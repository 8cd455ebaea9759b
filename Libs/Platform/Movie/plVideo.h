// The movie player: opens a movie file (whole into memory when preloading,
// with its alpha plane when asked), tells whether the next frame is due,
// decodes it, advances, goes back to a frame, and copies the decoded frame
// into a locked 16- or 32-bit surface at a place, clipped to the surface.
// FFmpeg's libraries read and decode, so any common movie file plays; they
// are loaded when the first movie opens, and without them no movie opens
// (a line on the debugger output and standard error says so).
#pragma once

#include <cstdint>

#include "Sound/plSound.h"

namespace plVideo {

struct Movie;

// Open flags.
constexpr uint32_t kOpenPreloadAll = 0x2000;
constexpr uint32_t kOpenAlpha = 0x100000;

// Surface types of CopyToBuffer; kCopyAll is or'ed in to copy every pixel.
enum : uint32_t {
  kSurfaceNone = 0,  // no type: nothing is copied
  kSurface4444 = 7,  // A4R4G4B4 / X4R4G4B4
  kSurface32 = 5,    // A8R8G8B8 / X8R8G8B8 (bytes blue, green, red, alpha)
  kSurface565 = 10,  // R5G6B5
  kSurface555 = 11,  // X1R5G5B5 / A1R5G5B5 (the top bit set)
  kSurfaceMask = 0xFF,
  kCopyAll = 0x80000000u,
};

// Movies larger than this in either direction are refused.
constexpr uint32_t kMaxSide = 8192;

// The clock that decides whether a frame is due, in microseconds; the
// machine's steady clock when null.
typedef uint64_t (*TimeSource)();
void SetTimeSource(TimeSource source);

// The memory of frames and preloaded files, when set; the heap otherwise.
typedef void* (*AllocFunction)(uint32_t bytes);
typedef void (*FreeFunction)(void* block);
void SetMemoryFunctions(AllocFunction allocate, FreeFunction release);

// Movies opened while a sound driver is set play their sound through it;
// null: movies are silent.
void SetSoundOutput(plSound::Driver* driver);

// Null when the file cannot be opened or holds no video that decodes.
Movie* Open(const char* path, uint32_t flags);
void Close(Movie* movie);

uint32_t GetWidth(const Movie* movie);
uint32_t GetHeight(const Movie* movie);
uint32_t GetFrameCount(const Movie* movie);
// The frame rate as frameRate / frameRateDivisor frames per second.
uint32_t GetFrameRate(const Movie* movie);
uint32_t GetFrameRateDivisor(const Movie* movie);
// The frame the next DoFrame decodes, from 1.
uint32_t GetCurrentFrame(const Movie* movie);
// The frame decoded last, 0 before the first.
uint32_t GetLastFrameNumber(const Movie* movie);
bool HasAlpha(const Movie* movie);

// True while it is too early to decode the current frame.
bool Wait(Movie* movie);
// Decodes the current frame; false when no picture came (it keeps the last).
// A stream that ends before its announced length is as long as the pictures
// it gave.
bool DoFrame(Movie* movie);
// True once the movie is over for want of pictures: its stream ended
// without one, or none came for several seconds of the time source. Only a
// local file in one of the containers movies come in opens at all.
bool Stalled(const Movie* movie);
void NextFrame(Movie* movie);
// Holds (true) or lets go of (false) the movie's sound.
void Pause(Movie* movie, bool pause);
// Makes the given frame (from 1) the current one.
void GoTo(Movie* movie, uint32_t frame);

// Copies the decoded frame with its top-left corner at (x, y) of a surface
// of width x height pixels whose rows are `pitch` bytes apart; what falls
// outside the surface is not copied. False when nothing could be copied
// (no frame, an unknown type, a bad surface).
bool CopyToBuffer(Movie* movie, void* dest, int32_t pitch, uint32_t width, uint32_t height, int32_t x, int32_t y,
                  uint32_t flags);

}  // namespace plVideo
