/*
 * Maps the names of saved games to files and back, and reads and writes the archives behind them.
 * gmoBuildGameFilePath encodes a name into a path and gmoListSavedGames decodes it again for
 * display, so the two must stay in step. gmoSaveSituation leaves the writing to the world and
 * takes care of the world's current path around it. gmoCanLoadSituation only checks an archive and
 * loads nothing.
 */
#include "GameModeController/gmoSavedGames.h"

#include <cstdio>
#include <cstring>

#include "Core/krFileZipDir.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgTextureUtils.h"
#include "Graph3D/LowLevel/kgUtils.h"
#include "Plateform/PlateformUtil.h"

namespace {

constexpr const char* kInGameEntry = "gmoInGameScreenModule.situation.auto";

// The name with every character that is not valid in a file name made "_".
krWString SafeTitle(const krWString& name) {
  krWString title;
  for (u32 i = 0; i < name.GetLength(); ++i) {
    const krWChar c = name[i];
    // The validity check takes a single char, so only ASCII units go through it; a wider one would
    // be cut by the cast and judged as another character. "a:b" becomes "a_b", while a unit such
    // as 0xE9 is kept.
    const bool invalid = c < 0x80 && !krString::IsValidFileNameChar(static_cast<char>(c));
    title.AppendChar(invalid ? static_cast<krWChar>('_') : c);
  }
  return title;
}

bool HasBmpExtension(const krString& name) {
  krString extension;
  GetExtensionOfPath(extension, name);
  const char* text = extension.GetText() ? extension.GetText() : "";
  // The extension is accepted with or without its dot.
  if (*text == '.') ++text;
  // The length is tested first, so the three indexes stay inside the text. Setting bit 0x20 folds
  // ASCII capitals: 'B' (0x42) becomes 'b' (0x62), so "BMP" matches too.
  return std::strlen(text) == 3 && (text[0] | 0x20) == 'b' && (text[1] | 0x20) == 'm' && (text[2] | 0x20) == 'p';
}

}  // namespace

krString gmoBuildGameFilePath(const krWString& name, bool scenario) {
  // Without this an empty name would lead to a file that has only an extension.
  if (name.GetLength() == 0) return krString();
  krWString path = StringToUnicode(krString(scenario ? gmoSCENARIO_FOLDER : gmoSAVE_FOLDER));
  path.AppendChar('/');
  path.Append(SafeTitle(name));
  path.Append(StringToUnicode(krString(scenario ? ".scn" : ".ths")));
  return EncodeWidePath(path);
}

krString gmoQuickSavePath() { return gmoBuildGameFilePath(StringToUnicode(krString(gmoQUICKSAVE_NAME)), false); }

std::vector<gmoSavedGame> gmoListSavedGames(const char* folder, bool scenario) {
  std::vector<plfDatedFile> files;
  ListFilesByDate(files, krString(folder), krString(scenario ? "*.scn" : "*.ths"));
  std::vector<gmoSavedGame> games;
  games.reserve(files.size());
  for (const plfDatedFile& file : files) {
    gmoSavedGame game;
    game.path = file.path;
    krString title;
    GetFileTitleOfPath(title, file.path);
    // The title on disk is in encoded form; decoding gives back the name with its invalid
    // characters already replaced by "_".
    game.name = DecodeWidePath(title);
    const krDateTime date = GetDiskFileDateTime(file.path);
    char text[64];
    // The text starts with a space and pads all but the year to two digits: 7 March 2024, 9:05
    // gives " 2024/03/07 09:05".
    std::snprintf(text, sizeof text, " %u/%02u/%02u %02u:%02u", date.GetYear(), date.GetMonth(), date.GetDay(),
                  date.GetHour(), date.GetMinute());
    game.date = text;
    games.push_back(std::move(game));
  }
  return games;
}

bool gmoReadThumbnail(const char* archivePath, krStreamBin& picture) {
  if (!archivePath || !ExistsOnDisk(krString(archivePath), false)) return false;
  krFileZipDir archive;
  if (!archive.Open(archivePath, "rb") || !archive.IsOpenForReading()) return false;
  archive.ReadCatalog();
  const krStringArray names = archive.GetEntryNames();
  for (const krString& name : names) {
    if (!HasBmpExtension(name)) continue;
    // Extraction writes into the stream, so it is put in saving mode first.
    picture.SetSerializeMode(krSERIALIZE_SAVE);
    // The first picture entry decides: if it is empty or fails to extract, later ones are not
    // tried.
    const bool read = archive.ExtractFile(name.GetText(), &picture) && picture.GetSize() > 0;
    archive.Close();
    return read;
  }
  archive.Close();
  return false;
}

kgTexturePtr gmoLoadThumbnail(const char* archivePath) {
  krStreamBin picture;
  D3DXIMAGE_INFO info{};
  // The device is tested first, so no archive is opened when no texture could be made. The last
  // call fills info with the picture's size, which LoadSurface needs below.
  if (!kgEngineDevice() || !gmoReadThumbnail(archivePath, picture) || !kgUtils::GetImageInfoFromStream(picture, &info))
    return kgTexturePtr();
  // One level, in 32 bits: a snapshot has neither a power-of-two size for a
  // mipmap chain nor a format the device takes in 24 bits. Made outside
  // the texture manager, it leaves nothing in its map or its cache.
  info.Format = D3DFMT_X8R8G8B8;
  kgTexturePtr texture = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  if (texture) texture->CreateFromSurface(kgTextureUtils::LoadSurface(nullptr, &picture, info), 1);
  // Covers both a failed allocation and a surface that could not be loaded or turned into a
  // texture.
  if (!texture || !texture->GetTexture()) {
    KR_LOG(wdLOG_EDITOR_INFO, "[gmoSavedGames] the picture of %s cannot be read", archivePath);
    return kgTexturePtr();
  }
  return texture;
}

bool gmoSaveSituation(const char* path) {
  wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  if (!world || !path || !*path) return false;
  CreateFolder(krString(gmoSAVE_FOLDER));
  CreateFolder(krString(gmoSCENARIO_FOLDER));
  KR_LOG(wdLOG_EDITOR_INFO, "Saving situation... (%s:%d)", __FILE__, __LINE__);
  // The picture of the save is taken only for a world that has a path.
  const krString* current = world->GetCurrentSituationPath();
  // A copy, because current points at the path the world holds and the next call replaces that
  // path. The failure branch needs the old text.
  const krString previous = current ? *current : krString();
  world->SetCurrentSituationPath(path);
  if (!world->SaveSituationFile(path, "wbpk")) {
    world->SetCurrentSituationPath(previous.GetText());
    KR_LOG(wdLOG_EDITOR_ERROR, "[gmoInGameScreenModule] the game was not saved to %s: the previous file is kept", path);
    return false;
  }
  return true;
}

bool gmoIsSavedGamePath(const krString& path) {
  krString extension;
  GetExtensionOfPath(extension, path);
  // The search finds "ths" with or without a leading dot, and it is case-sensitive.
  return extension.GetText() && std::strstr(extension.GetText(), "ths") != nullptr;
}

bool gmoCanLoadSituation(const char* path) {
  if (!path || !*path || !ExistsOnDisk(krString(path), false)) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[gmoInGameScreenModule] no saved game at %s", path ? path : "");
    return false;
  }
  krFileZipDir archive;
  if (!archive.Open(path, "rb") || !archive.IsOpenForReading()) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[gmoInGameScreenModule] %s is not a saved game: the game goes on", path);
    return false;
  }
  // The result is kept so that the archive can be closed before the outcome is logged.
  const bool complete = archive.HasFile(kInGameEntry);
  archive.Close();
  if (!complete)
    KR_LOG(wdLOG_EDITOR_ERROR, "[gmoInGameScreenModule] %s lacks the entry %s: the game goes on", path, kInGameEntry);
  return complete;
}
