// Movies decoded frame by frame into the graphics engine's back buffer: the
// abstract movie, a movie copied at a place of the back buffer, and a
// movie centred on the screen with subtitles.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "Movie/plVideo.h"

class kgFontDx;
class kvSubtitle;

class kvMovie {
 public:
  // Opens the file; the movie starts paused. A file that cannot be opened
  // gives a movie without a handle, which is neither stepped nor drawn.
  kvMovie(const char* path, bool preload, bool alpha);
  virtual ~kvMovie();
  kvMovie(const kvMovie&) = delete;
  kvMovie& operator=(const kvMovie&) = delete;

  // Decodes the next frame when it is due; at the last frame the movie goes
  // back to frame 1 when it loops, else it is finished.
  virtual void Step();
  virtual void Draw() = 0;

  bool IsOpened() const { return m_bOpened != 0; }
  plVideo::Movie* GetHandle() const { return m_pHandle; }
  bool IsPaused() const { return m_bPaused != 0; }
  void SetPaused(bool paused) { m_bPaused = paused ? 1 : 0; }
  bool IsLooping() const { return m_bLoop != 0; }
  void SetLoop(bool loop) { m_bLoop = loop ? 1 : 0; }
  bool IsFinished() const { return m_bFinished != 0; }
  bool IsFrameDue() const { return m_bFrameDue != 0; }
  bool HasAlpha() const { return m_bAlpha != 0; }
  // Frame count x 1000 / frame rate.
  i32 GetLengthMs() const;
  // The time of the last decoded frame: its number x 1000 / frame rate.
  f32 GetTimeMs() const;

  kvSubtitle* GetSubtitles() const { return m_pSubtitles; }
  const krWString& GetSubtitleText() const { return m_subtitleText; }
  void SetSubtitleFont(kgFontDx* font) { m_pSubtitleFont = font; }
  kgFontDx* GetSubtitleFont() const { return m_pSubtitleFont; }
  void SetSubtitleY(i32 y) { m_subtitleY = y; }
  i32 GetSubtitleX() const { return m_subtitleX; }
  i32 GetSubtitleY() const { return m_subtitleY; }
  i32 GetDestX() const { return m_destX; }
  i32 GetDestY() const { return m_destY; }
  const D3DSURFACE_DESC& GetBackBufferDesc() const { return m_backBufferDesc; }

 protected:
  plVideo::Movie* m_pHandle = nullptr;
  u8 m_bOpened = 0;
  u8 m_bAlpha = 0;
  u8 m_bLoop = 0;
  u8 m_bPaused = 1;
  u8 m_bFinished = 0;
  u8 m_bFrameDue = 0;
  kvSubtitle* m_pSubtitles = nullptr;
  i32 m_subtitleX = 0;
  i32 m_subtitleY = 0;
  krWString m_subtitleText;
  kgFontDx* m_pSubtitleFont = nullptr;
  IDirect3DSurface9* m_pBackBuffer = nullptr;
  D3DSURFACE_DESC m_backBufferDesc{};
  i32 m_destX = 0;
  i32 m_destY = 0;
};

// A movie copied into the back buffer with its top-left corner at a place.
class kvMovieBackbuffer : public kvMovie {
 public:
  kvMovieBackbuffer(const char* path, i32 x, i32 y, bool preload);
  ~kvMovieBackbuffer() override;

  // Copies the last decoded frame into the locked back buffer, clipped.
  void Draw() override;

  // The movie player's surface type of a Direct3D format, 0 for a format it
  // cannot write.
  static u32 SurfaceTypeOf(D3DFORMAT format);
};

// A movie centred on the back buffer, with its subtitles under it.
class kvMovieFullscreenBackbuffer : public kvMovieBackbuffer {
 public:
  // An empty subtitle path: no subtitles.
  kvMovieFullscreenBackbuffer(const char* path, const char* subtitlePath);
  ~kvMovieFullscreenBackbuffer() override;

  // The picture, then the subtitle of the movie time in opaque white with
  // the engine's default font, centred over the bottom two lines.
  void Draw() override;

  static constexpr u32 kSubtitleColour = 0xFFFFFFFFu;

  // Where a subtitle of the given width starts: centred, or at 0 when it is
  // wider than the back buffer.
  i32 SubtitleXFor(i32 textWidth) const;
};
