/*
 * Draws the cutscene dressing: black bands at the top and bottom, a subtitle in the lower band and
 * a fade over the whole screen. Each effect is a timer that a setter starts and Advance counts
 * down; the getters turn the time left into a height or an alpha, and Render only reads them. Init
 * must run before a text is set, because lines are measured and wrapped with the font at that
 * moment.
 */
#include "SectorController/secCutSceneFX.h"

#include <algorithm>
#include <cstdio>

#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "OverlayWidget/koGraphicCtrl.h"
#include "OverlayWidget/koWidgetManager.h"

namespace {

constexpr u32 kCutSceneFontSize = 256;
constexpr f32 kBandDepth = 0.001f;
constexpr f32 kTextDepth = 0.0001f;
constexpr f32 kFadeDepth = 0.01f;
constexpr u32 kCutSceneBlack = 0x000000;
constexpr u32 kCutSceneWhite = 0xFFFFFF;

// Shared by all instances. Each hook is tested before it is called, so an unset one is skipped.
secCutSceneScreenHooks g_cutSceneHooks;

bool CutSceneSeparator(krWChar c) { return c == 9 || c == 10 || c == 13 || c == 32; }

u32 CutSceneAlpha(f32 f) { return static_cast<u32>(std::clamp(f, 0.f, 1.f) * 255.f); }

// One timer's frame: false in the frame it runs out. A timer landing on 0
// exactly runs out too, or an animation sliding out would stay switched on
// (invisible) for good.
bool CutSceneTick(f32& timer, f32 dt) {
  // An idle timer also returns true, so running out is reported once: 0.05 with a step of 0.1
  // gives false now and true from the next frame on.
  if (timer <= 0.f) return true;
  timer -= dt;
  if (timer > 0.f) return true;
  timer = 0.f;
  return false;
}

}  // namespace

secCutSceneFX::secCutSceneFX() : krProcessInstance<secCutSceneFX>(this) {}
secCutSceneFX::~secCutSceneFX() = default;

void secCutSceneFX::SetScreenHooks(const secCutSceneScreenHooks& hooks) { g_cutSceneHooks = hooks; }

void secCutSceneFX::Init() {
  // Has to come first, as the font path is built from the name it reads.
  ReadIni();
  koWidgetManager* widgets = koWidgetManager::GetInstance();
  koFontList* fonts = widgets ? widgets->GetFontList() : nullptr;
  if (!fonts) return;
  char path[512];
  std::snprintf(path, sizeof(path), "Data/Fonte/%s", m_fontFile.GetText());
  m_pFont = fonts->GetFont(fonts->GetFontIndex(path, kCutSceneFontSize));
}

void secCutSceneFX::ReadIni() {
  m_fontFile = krString("TarnholtFont.fnt");
  if (!wdGlobalIni) return;
  m_borderRatio = wdGlobalIni->GetFloat("CUTSCENEFX", "Border_Ratio", 0.16f);
  m_borderTime = wdGlobalIni->GetFloat("CUTSCENEFX", "Border_Time", 1.5f);
  m_fadeTime = wdGlobalIni->GetFloat("CUTSCENEFX", "Fade_Time", 1.5f);
  m_textFadeTime = wdGlobalIni->GetFloat("CUTSCENEFX", "Text_Fade_Time", 0.2f);
  if (wdGlobalIni->GetString("CUTSCENEFX", "Subtitle_Font", "TarnholtFont.fnt"))
    m_fontFile = wdGlobalIni->GetCurrentValue();
}

void secCutSceneFX::Process() {
  const genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  // The chrono's frame time is scaled from milliseconds to seconds.
  Advance(chrono ? static_cast<f32>(chrono->GetFrameTime() * 0.001) : 0.f);
}

void secCutSceneFX::Advance(f32 seconds) {
  // The cap keeps one long frame from skipping a whole animation, and a negative step counts as
  // none.
  const f32 dt = std::clamp(seconds, 0.f, kMaxFrameTime);
  // Only an outgoing animation switches itself off. Bands that have come in, or a fade that has
  // reached black, stay until the opposite call.
  if (!CutSceneTick(m_borderTimer, dt) && !m_bBordersIn) m_bBordersActive = false;
  if (!CutSceneTick(m_fadeTimer, dt) && !m_bFadeIn) m_bFadeActive = false;
  CutSceneTick(m_textTimeLeft, dt);
}

f32 secCutSceneFX::GetBandHeight(f32 screenHeight) const {
  if (!m_bBordersActive) return 0.f;
  // The share of time left. Coming in with 0.5 of 1.5 seconds to go, a third is left and the band
  // has two thirds of its height, 107 of 160 pixels on a 1000 pixel screen at ratio 0.16.
  f32 p = m_borderTime > 0.f ? m_borderTimer / m_borderTime : 0.f;
  if (m_bBordersIn) p = 1.f - p;
  return screenHeight * m_borderRatio * p;
}

u32 secCutSceneFX::GetBandAlpha() const {
  if (!m_bBordersActive) return 0;
  f32 p = m_borderTime > 0.f ? m_borderTimer / m_borderTime : 0.f;
  return CutSceneAlpha(m_bBordersIn ? 1.f - p : p);
}

u32 secCutSceneFX::GetTextAlpha() const {
  if (m_textTimeLeft <= 0.f) return 0;
  f32 t = m_textFadeTime;
  // A text too short for both fades and a steady middle is split in thirds. With 0.3 seconds and a
  // fade of 0.2 each part lasts 0.1, so the alpha is 127 with either 0.25 or 0.05 seconds left.
  if (3.f * m_textFadeTime > m_textDuration) t = m_textDuration / 3.f;
  f32 f = 1.f;
  if (t > 0.f && m_textTimeLeft < t)
    f = m_textTimeLeft / t;
  else if (t > 0.f && m_textDuration - t < m_textTimeLeft)
    f = (m_textDuration - m_textTimeLeft) / t;
  return CutSceneAlpha(f);
}

i32 secCutSceneFX::GetFadeAlpha() const {
  // -1 means no fade at all, as opposed to a running fade with alpha 0. Render tests the active
  // flag before it casts the result to unsigned.
  if (!m_bFadeActive) return -1;
  const f32 g = m_fadeTime > 0.f ? m_fadeTimer / m_fadeTime : 0.f;
  return static_cast<i32>(CutSceneAlpha(m_bFadeIn ? 1.f - g : g));
}

void secCutSceneFX::Render() {
  kgDraw2D* draw = g_pEngine ? g_pEngine->GetDraw2D() : nullptr;
  if (!draw) return;
  const f32 w = static_cast<f32>(g_pEngine->GetBackBufferDesc().Width);
  const f32 h = static_cast<f32>(g_pEngine->GetBackBufferDesc().Height);
  if (m_bBordersActive) {
    const f32 band = GetBandHeight(h);
    const u32 colour = (GetBandAlpha() << 24) | kCutSceneBlack;
    draw->DrawRectCorners(kgDraw2D::Point(-1.f, -1.f), kgDraw2D::Point(w, band), kBandDepth, colour, true);
    draw->DrawRectCorners(kgDraw2D::Point(-1.f, h), kgDraw2D::Point(w, h - band), kBandDepth, colour, true);
  }
  if (m_textTimeLeft > 0.f && !m_lines.empty() && m_pFont) {
    const u32 colour = (GetTextAlpha() << 24) | kCutSceneWhite;
    const f32 n = static_cast<f32>(m_lines.size());
    // Centres the block of lines in the lower band at its full height, so the text stays put while
    // the bands slide. With h 1000, ratio 0.16 and one line of 40, y is (160 - 40) / 2 + 840 =
    // 900.
    f32 y = (m_borderRatio * h - ((n - 1.f) * kLineGap + n * m_lineHeight)) * 0.5f + h * (1.f - m_borderRatio);
    for (const krWString& line : m_lines) {
      f32 lw = 0.f, lh = 0.f;
      if (line.GetLength()) Measure(line.GetText(), line.GetLength(), lw, lh);
      // Cut to a whole pixel.
      const f32 x = static_cast<f32>(static_cast<i32>((w - lw) * 0.5f));
      m_pFont->DrawStringW(x, y, kTextDepth, colour, line.GetText(), 0);
      y += m_lineHeight + kLineGap;
    }
  }
  if (m_bFadeActive) {
    const u32 colour = (static_cast<u32>(GetFadeAlpha()) << 24) | kCutSceneBlack;
    draw->DrawRectCorners(kgDraw2D::Point(-1.f, -1.f), kgDraw2D::Point(w, h), kFadeDepth, colour, true);
  }
}

void secCutSceneFX::SetCutsceneMode(bool on) {
  if (g_cutSceneHooks.setState) g_cutSceneHooks.setState(on ? kCutSceneState : kPlayState);
  if (g_cutSceneHooks.switchScreen) g_cutSceneHooks.switchScreen();
  if (!on && g_cutSceneHooks.trailerOff) g_cutSceneHooks.trailerOff();
}

// Reads the chrono's screen state, not a flag kept here, so SetCutsceneMode affects the answer
// only through its hooks.
bool secCutSceneFX::IsCutsceneRunning() { return genModuleChrono::GetScreenState() == kCutSceneState; }

void secCutSceneFX::SetBlackBorders(bool in) {
  m_bBordersActive = true;
  m_bBordersIn = in;
  // The timer restarts in full even in the middle of a slide, so the height jumps to the start of
  // the new direction.
  m_borderTimer = m_borderTime;
}

void secCutSceneFX::SetBlackFade(bool in) {
  m_bFadeActive = true;
  m_bFadeIn = in;
  m_fadeTimer = m_fadeTime;
}

void secCutSceneFX::SetScreenText(const krWString& text, f32 duration) {
  m_textTimeLeft = duration;
  m_textDuration = duration;
  const f32 width = g_pEngine ? static_cast<f32>(g_pEngine->GetBackBufferDesc().Width) : 0.f;
  // Lines may take 90 percent of the back buffer, 1152 of 1280 pixels. They are not wrapped again
  // if its size changes later.
  WrapText(text, 0.9f * width);
}

void secCutSceneFX::Measure(const krWChar* text, u32 count, f32& width, f32& height) const {
  width = height = 0.f;
  i32 w = 0, h = 0;
  // If there is no font or the call fails, both sizes stay 0, and WrapText then keeps the text as
  // a single line.
  if (m_pFont && m_pFont->GetTextExtent(text, &w, &h, 0, count) >= 0)
    width = static_cast<f32>(w), height = static_cast<f32>(h);
}

// Moves p to the start of the next word and e just past its end. The caller sets p to e before the
// next call: in "ab  cd" the results are 0 and 2, then 4 and 6.
bool secCutSceneFX::FindNextWord(const krWChar* text, u32 length, u32& p, u32& e) {
  while (p < length && CutSceneSeparator(text[p])) ++p;
  if (p >= length || text[p] == 0) return false;
  e = p;
  while (e < length && text[e] != 0 && !CutSceneSeparator(text[e])) ++e;
  return true;
}

void secCutSceneFX::WrapText(const krWString& text, f32 width) {
  m_lines.clear();
  f32 total = 0.f;
  Measure(text.GetText(), text.GetLength(), total, m_lineHeight);
  // A text that fits is kept untouched, with its own separators. The same measurement sets the
  // line height used by Render.
  if (total <= width) {
    m_lines.push_back(text);
    return;
  }
  const krWChar* t = text.GetText();
  const u32 length = text.GetLength();
  krWString line;
  f32 lineWidth = 0.f;
  u32 p = 0, e = 0, from = 0;
  while (FindNextWord(t, length, p, e)) {
    // The separators before the word, each as one blank, then the word.
    krWString piece;
    for (u32 i = from; i < p; ++i) piece.AppendChar(32);
    krWString word;
    word.AssignRange(text, p, e);
    piece.Append(word);
    f32 w = 0.f, h = 0.f;
    Measure(piece.GetText(), piece.GetLength(), w, h);
    if (w + lineWidth >= width) {
      // The line is still empty if the very first word is too wide; that word then gets a line to
      // itself and is not split.
      if (line.GetLength()) m_lines.push_back(line);
      line = piece;
      lineWidth = w;
    } else {
      line.Append(piece);
      lineWidth += w;
    }
    // The next piece starts right after this word, so it includes the separators in between; those
    // after the last word are dropped.
    p = from = e;
  }
  if (line.GetLength()) m_lines.push_back(line);
}
