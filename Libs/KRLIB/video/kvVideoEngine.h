// The movies that play: stepped and drawn once per frame, in list order,
// until they are destroyed.
#pragma once

#include <vector>

#include "Core/krMemSTL.h"
#include "Core/krTypes.h"
#include "Sound/plSound.h"

class kvMovie;
class kvMovieFullscreenBackbuffer;

class kvVideoEngine {
 public:
  kvVideoEngine() = default;
  virtual ~kvVideoEngine();
  kvVideoEngine(const kvVideoEngine&) = delete;
  kvVideoEngine& operator=(const kvVideoEngine&) = delete;

  // Sets up the movie player once, before the first movie; the movies play
  // their sound through the driver (null: silent movies).
  void Init(plSound::Driver* driver);
  kvMovieFullscreenBackbuffer* CreateFullscreenMovie(const char* moviePath, const char* subtitlePath);
  void DestroyMovie(kvMovie* movie);
  void DestroyAll();
  void StepAll();
  void DrawAll();

  u32 GetMovieCount() const { return static_cast<u32>(m_movies.size()); }
  kvMovie* GetMovie(u32 i) const { return i < m_movies.size() ? m_movies[i] : nullptr; }

 private:
  std::vector<kvMovie*, krMemSTL<kvMovie*>> m_movies;
};
