// The display settings of the process: the current video mode (the screen
// size every subsystem reads) and the requested one (from the program entry
// and the command line), with the situation paths given on the command line.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

// A video mode.
struct fwkDisplayMode {
  u32 m_width = 640;
  u32 m_height = 480;
  u32 m_bitsPerPixel = 0;
  u8 m_bFullScreen = 0;
  u8 m_bSecond = 0;  // false in every mode; not read
};

struct fwkDisplaySettings {
  fwkDisplaySettings();
  ~fwkDisplaySettings();
  fwkDisplaySettings(const fwkDisplaySettings&) = delete;
  fwkDisplaySettings& operator=(const fwkDisplaySettings&) = delete;

  krString m_text;
  u8 m_flags[5] = {};
  // Owned; set by the option "situation:", deleted by the frame window.
  krString* m_pLevelArchivePath = nullptr;
  krString* m_pSituationPath = nullptr;
  fwkDisplayMode m_current;
  fwkDisplayMode m_requested;

  // Deletes both paths and nulls them.
  void FreePaths();
};

// The one record, built before the program entry runs.
extern fwkDisplaySettings g_DisplaySettings;

// The names the program uses for the requested mode and the paths.
inline u32& g_nScreenWidth = g_DisplaySettings.m_requested.m_width;
inline u32& g_nScreenHeight = g_DisplaySettings.m_requested.m_height;
inline u8& g_bFullScreen = g_DisplaySettings.m_requested.m_bFullScreen;
inline krString*& g_pLevelArchivePath = g_DisplaySettings.m_pLevelArchivePath;
inline krString*& g_pSituationPath = g_DisplaySettings.m_pSituationPath;
