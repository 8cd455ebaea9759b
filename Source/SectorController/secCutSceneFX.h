// The cinematic look of scripted cut-scenes: two black bands sliding in
// from the top and bottom of the screen, a black fade over the whole
// screen, and subtitle lines centred in the bottom band with a short fade
// in and out. It also switches the game into and out of the cut-scene
// screen state. One instance, made by the sector graph module.
#pragma once

#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"

class kgFontDx;

// The game screens' operations, which live above this library: the program
// hands them over at start-up (their state is read through genModuleChrono).
struct secCutSceneScreenHooks {
  void (*setState)(i32 state) = nullptr;  // sets the state and its changed flag
  void (*switchScreen)() = nullptr;
  void (*trailerOff)() = nullptr;  // the floating information and interface back
};

class secCutSceneFX : public krProcessInstance<secCutSceneFX> {
 public:
  static constexpr i32 kCutSceneState = 14;
  static constexpr i32 kPlayState = 18;
  static constexpr f32 kMaxFrameTime = 0.5f;
  static constexpr f32 kLineGap = 2.f;

  secCutSceneFX();
  virtual ~secCutSceneFX();
  secCutSceneFX(const secCutSceneFX&) = delete;
  secCutSceneFX& operator=(const secCutSceneFX&) = delete;

  static void SetScreenHooks(const secCutSceneScreenHooks& hooks);

  void Init();
  void ReadIni();
  // One frame of the application clock (it runs while the game is paused).
  void Process();
  // The timers advanced by a frame of `seconds`, at most half a second.
  void Advance(f32 seconds);
  void Render();

  void SetCutsceneMode(bool on);
  static bool IsCutsceneRunning();
  void SetBlackBorders(bool in);
  void SetBlackFade(bool in);
  void SetScreenText(const krWString& text, f32 duration);
  void WrapText(const krWString& text, f32 width);
  // From p, separators (tab, line feed, carriage return, blank) skipped;
  // false at the text's end or a character 0. Else p is the word's first
  // character and e the first separator or 0 after it.
  static bool FindNextWord(const krWChar* text, u32 length, u32& p, u32& e);

  // What a frame draws: one band's height and alpha (0 when the bands are
  // off), the subtitle's alpha, the fade's alpha (-1 when off).
  f32 GetBandHeight(f32 screenHeight) const;
  u32 GetBandAlpha() const;
  u32 GetTextAlpha() const;
  i32 GetFadeAlpha() const;

  const std::vector<krWString>& GetLines() const { return m_lines; }
  f32 GetLineHeight() const { return m_lineHeight; }
  f32 GetBorderTimer() const { return m_borderTimer; }
  f32 GetFadeTimer() const { return m_fadeTimer; }
  f32 GetTextTimeLeft() const { return m_textTimeLeft; }
  bool AreBordersActive() const { return m_bBordersActive; }
  bool IsFadeActive() const { return m_bFadeActive; }
  f32 GetBorderRatio() const { return m_borderRatio; }
  f32 GetBorderTime() const { return m_borderTime; }
  f32 GetFadeTime() const { return m_fadeTime; }
  f32 GetTextFadeTime() const { return m_textFadeTime; }
  const krString& GetFontFile() const { return m_fontFile; }

 protected:
  // Widest line and total height of `count` code units of the text.
  virtual void Measure(const krWChar* text, u32 count, f32& width, f32& height) const;

 private:
  bool m_bBordersActive = false;
  bool m_bBordersIn = true;
  f32 m_borderTimer = 0.f;
  bool m_bFadeActive = false;
  bool m_bFadeIn = true;
  f32 m_fadeTimer = 0.f;
  std::vector<krWString> m_lines;
  f32 m_textTimeLeft = 0.f;
  f32 m_textDuration = 0.f;
  kgFontDx* m_pFont = nullptr;
  f32 m_lineHeight = 0.f;
  f32 m_borderRatio = 0.16f;
  f32 m_borderTime = 1.5f;
  f32 m_fadeTime = 1.5f;
  f32 m_textFadeTime = 0.2f;
  krString m_fontFile;
};
