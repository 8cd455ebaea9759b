/*
 * Decodes a movie one frame at a time in Step and copies the last decoded frame into the back
 * buffer in Draw. The constructors build on each other: the base opens the file, the next class
 * takes the back buffer and its description, and the fullscreen class uses both to centre the
 * picture and load subtitles. A movie starts paused, so Step decodes nothing until
 * SetPaused(false). Subtitles follow the time of the decoded picture, not a clock.
 */
#include "video/kvMovie.h"

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "video/kvSubtitle.h"

namespace {

// Halves rounded down, for negative offsets too.
i32 HalfDown(i32 v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

// ---- kvMovie ----------------------------------------------------------------

kvMovie::kvMovie(const char* path, bool preload, bool alpha) {
  u32 flags = 0;
  if (preload) flags |= plVideo::kOpenPreloadAll;
  if (alpha) flags |= plVideo::kOpenAlpha;
  m_pHandle = plVideo::Open(path, flags);
  m_bOpened = m_pHandle ? 1 : 0;
  m_bAlpha = alpha ? 1 : 0;
}

kvMovie::~kvMovie() {
  KR_DELETE(m_pSubtitles);
  plVideo::Close(m_pHandle);
}

void kvMovie::Step() {
  if (!m_pHandle) return;
  // SetPaused changes just the flag; the player learns of it here, ahead of the early return, so
  // that a pause reaches it too.
  plVideo::Pause(m_pHandle, m_bPaused != 0);
  if (m_bPaused) {
    m_bFrameDue = 0;
    return;
  }
  const bool wait = plVideo::Wait(m_pHandle);
  m_bFrameDue = wait ? 0 : 1;
  if (wait) return;
  plVideo::DoFrame(m_pHandle);
  // A movie whose pictures do not come ends, looping or not, whatever
  // length its header announces.
  if (plVideo::Stalled(m_pHandle)) {
    // Step does not test m_bFinished, so a stalled movie can come here on later calls; the flag
    // keeps the warning from repeating.
    if (!m_bFinished) KR_LOG(krLOG_WARNING, "[kvMovie] no picture decoded for a while: the movie ends");
    m_bFinished = 1;
    return;
  }
  // Frames count from 1 up to and including the frame count: of 100 frames, 99 still moves on to
  // 100, and 100 goes back to 1 or ends the movie.
  if (plVideo::GetCurrentFrame(m_pHandle) < plVideo::GetFrameCount(m_pHandle)) {
    plVideo::NextFrame(m_pHandle);
  } else if (m_bLoop) {
    plVideo::GoTo(m_pHandle, 1);
  } else {
    m_bFinished = 1;
  }
}

i32 kvMovie::GetLengthMs() const {
  // The rate is a fraction, and a zero rate would divide by zero. 300 frames at 30000/1001 give
  // 300 x 1000 x 1001 / 30000 = 10010 ms; the f64 product keeps long movies from overflowing 32
  // bits.
  if (!m_pHandle || !plVideo::GetFrameRate(m_pHandle)) return 0;
  return static_cast<i32>(static_cast<f64>(plVideo::GetFrameCount(m_pHandle)) * 1000.0 *
                          plVideo::GetFrameRateDivisor(m_pHandle) / plVideo::GetFrameRate(m_pHandle));
}

f32 kvMovie::GetTimeMs() const {
  if (!m_pHandle || !plVideo::GetFrameRate(m_pHandle)) return 0.f;
  return static_cast<f32>(static_cast<f64>(plVideo::GetLastFrameNumber(m_pHandle)) * 1000.0 *
                          plVideo::GetFrameRateDivisor(m_pHandle) / plVideo::GetFrameRate(m_pHandle));
}

// ---- kvMovieBackbuffer ------------------------------------------------------

kvMovieBackbuffer::kvMovieBackbuffer(const char* path, i32 x, i32 y, bool preload) : kvMovie(path, preload, false) {
  m_destX = x;
  m_destY = y;
  IDirect3DDevice9* device = kgEngineDevice();
  // GetBackBuffer adds a reference, which the destructor releases; Direct3D 9 refuses to reset the
  // device while it is held. Without a surface the description stays zero and Draw does nothing.
  if (device && device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_pBackBuffer) == D3D_OK && m_pBackBuffer) {
    m_pBackBuffer->GetDesc(&m_backBufferDesc);
  } else {
    m_pBackBuffer = nullptr;
  }
}

kvMovieBackbuffer::~kvMovieBackbuffer() {
  if (m_pBackBuffer) m_pBackBuffer->Release();
  m_pBackBuffer = nullptr;
}

u32 kvMovieBackbuffer::SurfaceTypeOf(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return plVideo::kSurface32;
    case D3DFMT_R5G6B5:
      return plVideo::kSurface565;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return plVideo::kSurface555;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      return plVideo::kSurface4444;
    default:
      return plVideo::kSurfaceNone;
  }
}

void kvMovieBackbuffer::Draw() {
  if (!m_pHandle || !m_pBackBuffer) return;
  D3DLOCKED_RECT locked{};
  // The lock needs a back buffer created as lockable; when it fails the frame is left out.
  if (m_pBackBuffer->LockRect(&locked, nullptr, 0) != D3D_OK) return;
  const u32 type = SurfaceTypeOf(m_backBufferDesc.Format);
  if (type == plVideo::kSurfaceNone) KR_LOG(krLOG_WARNING, "surface format not implemented in Bink SDK");
  plVideo::CopyToBuffer(m_pHandle, locked.pBits, locked.Pitch, m_backBufferDesc.Width, m_backBufferDesc.Height, m_destX,
                        m_destY, type | plVideo::kCopyAll);
  m_pBackBuffer->UnlockRect();
}

// ---- kvMovieFullscreenBackbuffer --------------------------------------------

kvMovieFullscreenBackbuffer::kvMovieFullscreenBackbuffer(const char* path, const char* subtitlePath)
    : kvMovieBackbuffer(path, 0, 0, false) {
  const i32 width = static_cast<i32>(m_backBufferDesc.Width);
  const i32 height = static_cast<i32>(m_backBufferDesc.Height);
  // A movie larger than the screen gets a negative corner: 640 - 801 = -161 gives -81, where plain
  // division would give -80.
  m_destX = HalfDown(width - static_cast<i32>(plVideo::GetWidth(m_pHandle)));
  m_destY = HalfDown(height - static_cast<i32>(plVideo::GetHeight(m_pHandle)));
  if (subtitlePath && *subtitlePath) {
    m_pSubtitles = KR_NEW(krMEMCAT_VIDEO, kvSubtitle);
    if (m_pSubtitles) m_pSubtitles->Load(subtitlePath, GetLengthMs());
    // Without a font Draw leaves the text out. With a height of 600 and a font size of 20 the text
    // sits at 560; a font set later does not move it, SetSubtitleY does.
    m_pSubtitleFont = g_pEngine ? g_pEngine->GetDefaultFont() : nullptr;
    // Two lines of the font above the bottom edge.
    m_subtitleY = height - 2 * (m_pSubtitleFont ? m_pSubtitleFont->GetNominalSize() : 0);
  }
}

kvMovieFullscreenBackbuffer::~kvMovieFullscreenBackbuffer() = default;

i32 kvMovieFullscreenBackbuffer::SubtitleXFor(i32 textWidth) const {
  const i32 width = static_cast<i32>(m_backBufferDesc.Width);
  return textWidth > width ? 0 : (width - textWidth) / 2;
}

void kvMovieFullscreenBackbuffer::Draw() {
  if (m_bPaused || !m_pHandle) return;
  kvMovieBackbuffer::Draw();
  if (!m_pSubtitles) return;
  // Between two entries GetText leaves m_subtitleText alone, so the previous text stays on screen
  // until the next entry starts; an entry with an empty text blanks it.
  m_pSubtitles->GetText(GetTimeMs(), m_subtitleText);
  if (m_subtitleText.GetLength() == 0 || !m_pSubtitleFont) return;
  i32 width = 0, height = 0;
  if (FAILED(m_pSubtitleFont->GetTextExtent(m_subtitleText.GetText(), &width, &height, 0))) return;
  m_subtitleX = SubtitleXFor(width);
  m_pSubtitleFont->DrawStringW(static_cast<f32>(m_subtitleX), static_cast<f32>(m_subtitleY), 0.f, kSubtitleColour,
                               m_subtitleText.GetText(), 0);
}
