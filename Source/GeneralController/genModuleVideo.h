// Full-screen movies played outside the frame loop: the intro movies at
// start-up (a list in the global INI, each with an optional subtitle file)
// and the credits. While a movie plays the program runs a blocking loop of
// its own (input, drawing, presenting) until the movie ends or the player
// skips it with Space, Enter or Escape.
#pragma once

#include <vector>

#include "Core/krTypes.h"

class kgFontDx;
class kvMovie;

class genModuleVideo {
 public:
  // The keyboard codes that skip a movie: Escape, Enter, Space.
  static constexpr u8 kSkipKeys[] = {1, 28, 57};

  genModuleVideo() = default;
  virtual ~genModuleVideo();
  genModuleVideo(const genModuleVideo&) = delete;
  genModuleVideo& operator=(const genModuleVideo&) = delete;

  // The movie engine on the sound engine's driver (silent without one).
  void Init();
  // Closes every movie and destroys the movie engine.
  void Shutdown();
  void PlayIntro();
  void PlayCredits();
  // Plays each movie in turn, with its subtitle position.
  void PlayMovies(const std::vector<kvMovie*>& movies, const std::vector<i32>& positions);
  // One frame of the player: input, clear, step and draw, present. True
  // when the movie is over or has been skipped.
  bool PlayFrame(kvMovie* movie);

  kgFontDx* GetSubtitleFont() const { return m_pSubtitleFont; }

  // The process-wide player, set by its owner.
  static genModuleVideo* GetInstance();
  static void SetInstance(genModuleVideo* video);
  // Called before each frame of the player (the tests' hand on the keys).
  typedef void (*FrameObserver)(kvMovie* movie);
  static void SetFrameObserver(FrameObserver observer);

 private:
  i32 m_reserved = 0;
  kgFontDx* m_pSubtitleFont = nullptr;
};
