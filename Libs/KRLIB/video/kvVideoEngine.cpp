/*
 * Owns the movies it creates, and steps and draws them in the order of creation. Init gives the
 * player its memory functions and sound output, so it must run before the first movie is created.
 * A finished movie stays in the list until it is destroyed.
 */
#include "video/kvVideoEngine.h"

#include <algorithm>

#include "Core/krMem.h"
#include "Movie/plVideo.h"
#include "video/kvMovie.h"

namespace {

void* VideoAlloc(u32 bytes) { return krMemAlloc(bytes, 1, krMEMCAT_VIDEO, krMEM_RAW, __FILE__, __LINE__); }

void VideoFree(void* block) {
  if (block) krMemFree(block, krMEM_RAW, __FILE__, __LINE__);
}

}  // namespace

kvVideoEngine::~kvVideoEngine() {
  // The movies close before their sound output is taken away.
  DestroyAll();
  plVideo::SetSoundOutput(nullptr);
}

void kvVideoEngine::Init(plSound::Driver* driver) {
  if (krMem* mem = krMem::Instance()) mem->SetupCategory(krMEMCAT_VIDEO, "Video", 0, 64, 32);
  plVideo::SetMemoryFunctions(VideoAlloc, VideoFree);
  plVideo::SetSoundOutput(driver);
}

kvMovieFullscreenBackbuffer* kvVideoEngine::CreateFullscreenMovie(const char* moviePath, const char* subtitlePath) {
  kvMovieFullscreenBackbuffer* movie = KR_NEW(krMEMCAT_VIDEO, kvMovieFullscreenBackbuffer, moviePath, subtitlePath);
  if (movie) m_movies.push_back(movie);
  return movie;
}

void kvVideoEngine::DestroyMovie(kvMovie* movie) {
  auto it = std::find(m_movies.begin(), m_movies.end(), movie);
  if (it == m_movies.end()) return;
  m_movies.erase(it);
  KR_DELETE(movie);
}

void kvVideoEngine::DestroyAll() {
  for (kvMovie* movie : m_movies) KR_DELETE(movie);
  m_movies.clear();
}

void kvVideoEngine::StepAll() {
  // Step must not create or destroy a movie, since that would change the list during this loop.
  for (kvMovie* movie : m_movies) movie->Step();
}

void kvVideoEngine::DrawAll() {
  for (kvMovie* movie : m_movies) movie->Draw();
}
