// The dialog resources of the editor's tool window and of the scene-graph
// statistics viewer, with their control ids. The program registers them at
// start-up with its other resources.
#pragma once

#include "Core/krTypes.h"

constexpr u32 tbmIDD_CONTROLLERS = 105;   // the controllers tab window
constexpr u32 tbmIDC_TABS = 1000;         // its tab control
constexpr u32 tbmIDC_STATUS = 1010;       // its static text at the bottom
constexpr u32 tbmIDD_PAGE = 106;          // one page of rollouts
constexpr u32 tbmIDC_SCENE_STATS = 1011;  // a page command: the statistics viewer
constexpr u32 tbmIDD_SCENE_STATS = 30002;
constexpr u32 tbmIDC_SCENE_STATS_TREE = 40029;
constexpr u32 tbmIDC_SCENE_STATS_TEXT = 40030;

void tbmRegisterDialogResources();
