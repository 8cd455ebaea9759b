/*
 * Plays the intro and credits movies full screen, blocking the caller until they end. PlayIntro
 * and PlayCredits take file names from the INI, open the movies through the engine held by
 * fwkSoundVideo and hand them to PlayMovies, which repeats PlayFrame for one movie at a time and
 * then destroys it. PlayFrame does its own input, drawing and presenting, as the caller is held up
 * meanwhile. Without a video engine no movie is opened.
 */
#include "GeneralController/genModuleVideo.h"

#include <string>

#include "Core/krINI.h"
#include "Core/krPath.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/fwkSoundVideo.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleSound.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "Input/kiInputDx8.h"
#include "User32/plUser32.h"
#include "video/kvMovie.h"
#include "video/kvVideoEngine.h"

namespace {

genModuleVideo* g_videoModule = nullptr;
genModuleVideo::FrameObserver g_videoObserver = nullptr;

constexpr u32 kSubtitleTextureSize = 256;

// The real path of a data file named in the INI, false when it is not found.
bool VideoFindFile(const char* name, krString& out) {
  if (!name || !*name) return false;
  // When a virtual table exists its answer is final: a name it lacks fails here, with no second
  // try on disk.
  if (g_pVirtualTable) {
    const krString* path = g_pVirtualTable->Lookup(name);
    if (!path) return false;
    out = *path;
    return true;
  }
  out = name;
  return FileExists(out, false);
}

// The INI key's text, false when the key is missing.
bool VideoKey(const char* section, const char* key, krString& out) {
  if (!wdGlobalIni || !wdGlobalIni->HasKey(section, key)) return false;
  // GetString's result is picked up through GetCurrentValue, so no other INI read may come between
  // the two calls.
  wdGlobalIni->GetString(section, key, "");
  out = wdGlobalIni->GetCurrentValue();
  return true;
}

// Reacts to the moment a key goes down, so a key still held from skipping one movie does not skip
// the next.
bool VideoKeyPressed(const u8* keys, const u8* previous) {
  // The keyboard state holds 1 for a key that is down.
  if (!keys || !previous) return false;
  for (u8 code : genModuleVideo::kSkipKeys)
    if (keys[code] && !previous[code]) return true;
  return false;
}

}  // namespace

genModuleVideo::~genModuleVideo() {
  // A module that has already been replaced by SetInstance must not unregister its successor.
  if (g_videoModule == this) g_videoModule = nullptr;
}

genModuleVideo* genModuleVideo::GetInstance() { return g_videoModule; }
void genModuleVideo::SetInstance(genModuleVideo* video) { g_videoModule = video; }
void genModuleVideo::SetFrameObserver(FrameObserver observer) { g_videoObserver = observer; }

void genModuleVideo::Init() { fwkSoundVideo::StartVideo(); }

void genModuleVideo::Shutdown() {
  // Movies go first, while their engine still exists.
  if (kvVideoEngine* engine = fwkSoundVideo::GetVideoEngine()) engine->DestroyAll();
  fwkSoundVideo::StopVideo();
}

void genModuleVideo::PlayIntro() {
  kvVideoEngine* engine = fwkSoundVideo::GetVideoEngine();
  if (!engine || !wdGlobalIni || !wdGlobalIni->GetBool("VIDEO_SETTINGS", "LoadIntro", false)) return;
  krString fontName, fontPath;
  if (VideoKey("VIDEO_SETTINGS", "SubtitleFont", fontName) && VideoFindFile(fontName.GetText(), fontPath) &&
      g_pEngine && g_pEngine->GetFontManager()) {
    m_pSubtitleFont = g_pEngine->GetFontManager()->CreateFont(fontPath.GetText(), kSubtitleTextureSize, 0, 0);
  }
  std::vector<kvMovie*> movies;
  std::vector<i32> positions;
  // Sections count up from VIDEO_INTRO0 without gaps: with 0, 1 and 3 present, only 0 and 1 play.
  for (i32 n = 0;; ++n) {
    const std::string section = "VIDEO_INTRO" + std::to_string(n);
    krString video, videoPath, trad, tradPath;
    if (!VideoKey(section.c_str(), "Video", video) || !VideoFindFile(video.GetText(), videoPath)) break;
    // Unlike a missing video, a missing subtitle file does not end the list.
    if (!VideoKey(section.c_str(), "Trad", trad) || !VideoFindFile(trad.GetText(), tradPath)) tradPath = "";
    const i32 offset = wdGlobalIni->GetInt(section.c_str(), "SubtitleOffset", 0);
    kvMovie* movie = engine->CreateFullscreenMovie(videoPath.GetText(), tradPath.GetText());
    // A movie that fails to open ends the list, but those collected before it still play.
    if (!movie || !movie->IsOpened()) {
      if (movie) engine->DestroyMovie(movie);
      break;
    }
    movies.push_back(movie);
    positions.push_back(offset);
  }
  PlayMovies(movies, positions);
}

void genModuleVideo::PlayCredits() {
  // ShowCursor keeps a counter, so this call needs exactly one matching TRUE; an early return
  // would leave the cursor hidden.
  ShowCursor(FALSE);
  genModuleSound* sound = genGeneralController::GetModuleSound();
  if (sound) sound->StopMusic();
  kvVideoEngine* engine = fwkSoundVideo::GetVideoEngine();
  krString video, videoPath;
  if (engine && VideoKey("VIDEO_CREDITS", "Video", video) && VideoFindFile(video.GetText(), videoPath)) {
    kvMovie* movie = engine->CreateFullscreenMovie(videoPath.GetText(), "");
    if (movie && movie->IsOpened()) {
      PlayMovies({movie}, {0});
      // PlayMovies returns only after the movie has ended or been skipped, so the music does not
      // overlap it.
      if (sound) sound->PlayMusicCategory(genModuleSound::kCategoryFrontEnd);
    } else if (movie) {
      engine->DestroyMovie(movie);
    }
  }
  ShowCursor(TRUE);
}

bool genModuleVideo::PlayFrame(kvMovie* movie) {
  if (g_videoObserver) g_videoObserver(movie);
  kiInputDx8::Update();
  if (kvVideoEngine* engine = fwkSoundVideo::GetVideoEngine()) {
    if (g_pEngine) {
      g_pEngine->ClearBackground();
      g_pEngine->ClearZBuffer(1.f);
      g_pEngine->BeginFrame();
    }
    engine->StepAll();
    engine->DrawAll();
    if (g_pEngine) {
      g_pEngine->EndFrame();
      g_pEngine->Present(nullptr, nullptr, nullptr);
    }
  }
  // The key test relies on the Update above. A null movie counts as over after one frame.
  return !movie || movie->IsFinished() || VideoKeyPressed(kiInputDx8::GetKeys(), kiInputDx8::GetPreviousKeys());
}

void genModuleVideo::PlayMovies(const std::vector<kvMovie*>& movies, const std::vector<i32>& positions) {
  kvVideoEngine* engine = fwkSoundVideo::GetVideoEngine();
  for (size_t i = 0; i < movies.size(); ++i) {
    kvMovie* movie = movies[i];
    movie->SetPaused(false);
    if (m_pSubtitleFont) {
      movie->SetSubtitleFont(m_pSubtitleFont);
      // A movie without an offset of its own gets 0.
      movie->SetSubtitleY(i < positions.size() ? positions[i] : 0);
    }
    while (!PlayFrame(movie)) {
    }
    // The caller's pointers are dead from here on.
    if (engine) engine->DestroyMovie(movie);
  }
}
