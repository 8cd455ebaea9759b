// Saved games and scenarios on disk: their file names (a title kept as four
// hexadecimal digits per UTF-16 unit), the listing of a folder newest first,
// the picture stored in an archive, and the save and load of a situation
// through the world.
#pragma once

#include <string>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"

class krStreamBin;

// The folders of saved games and scenarios, and their file patterns.
constexpr const char* gmoSAVE_FOLDER = "../Save";
constexpr const char* gmoSCENARIO_FOLDER = "../Scenarios";
// The name of the quick save.
constexpr const char* gmoQUICKSAVE_NAME = "quicksave";

// "../Save/<title>.ths" (or "../Scenarios/<title>.scn") for the name: every
// character that is not valid in a file name becomes "_" (so a name never
// leaves its folder), and the title is written in hexadecimal. Empty for an
// empty name.
krString gmoBuildGameFilePath(const krWString& name, bool scenario);
// The path of the quick save.
krString gmoQuickSavePath();

// One line of the listing: the decoded name, the local date text
// (" %d/%02d/%02d %02d:%02d") and the path.
struct gmoSavedGame {
  krWString name;
  std::string date;
  krString path;
};
// The saved games (or scenarios) of the folder, newest first.
std::vector<gmoSavedGame> gmoListSavedGames(const char* folder, bool scenario);

// The first entry of the archive whose extension is "bmp", read into the
// stream; false when the archive cannot be read or holds no such picture,
// or the picture is empty.
bool gmoReadThumbnail(const char* archivePath, krStreamBin& picture);
// The picture of the archive at the path (saved game, scenario or campaign
// situation) as a texture that only its holder keeps: it is not in the
// texture manager's map and no cache file is made for it. Empty when the
// archive holds no readable picture or no device runs.
kgTexturePtr gmoLoadThumbnail(const char* archivePath);

// Saves the running situation into the archive at the path (through a
// temporary file renamed over it): the folders are created first; the path
// becomes the world's situation path when the save succeeded. False, with a
// line in the log and the previous file unchanged, when it failed.
bool gmoSaveSituation(const char* path);
// Checks that the archive at the path can be read as a situation (it opens
// and holds the in-game screen's entry); false with a log line otherwise.
bool gmoCanLoadSituation(const char* path);
// Whether the path is a saved game's (extension "ths"), as opposed to a
// level's or a scenario's.
bool gmoIsSavedGamePath(const krString& path);
