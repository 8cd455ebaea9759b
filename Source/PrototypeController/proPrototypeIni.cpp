/*
 * Maps entity class ids to prototype kinds and decides which path a file name found in data is
 * read from. A name goes to the virtual table first, and only when the table is absent or lacks it
 * is it tested against the data folder. The include resolver applies the same rule and adds a
 * warning on refusal.
 */
#include "PrototypeController/proPrototypeIni.h"

#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "FrameworkBase/cVirtualTable.h"
#include "PrototypeController/proEntityClass.h"

proPrototypeKind proPrototypeKindOfClass(i32 classID) {
  switch (classID) {
    case proCLASS_FIELD:
    case proCLASS_FIXEDFIELD:
    case proCLASS_TREE:
    case proCLASS_WALL:
    case proCLASS_ROAD:
    case proCLASS_TOWER:
    case proCLASS_RESOURCE:
    case proCLASS_ENEMY:
    case proCLASS_DOOR:
      return proPROTOTYPE_TREE;
    case proCLASS_BASE:
    case proCLASS_BRIDGE:
    case proCLASS_BUILDING:
    case proCLASS_SOLDIER:
    case proCLASS_WORKER:
    case proCLASS_STANDING:
    case proCLASS_SQUARE:
    case proCLASS_GRANARY:
    case proCLASS_MARKET:
    case proCLASS_DUNGEON:
    case proCLASS_TRAININGCAMP:
    case proCLASS_DECOR:
    case proCLASS_WATERFORD:
    case proCLASS_ENEMYCAMP:
      return proPROTOTYPE_BUILDING;
    default:
      return proPROTOTYPE_NONE;
  }
}

namespace {

// The data folder as the normalised paths begin with it.
bool IsInsideDataFolder(const krString& name) {
  krString path;
  NormalizePath(path, name);
  krString data;
  NormalizePath(data, krString(cVirtualTable::kDataFolder));
  MakeFolderPath(data);
  const u32 n = data.GetLength();
  // A path no longer than the folder's own cannot name something inside it; this also keeps the
  // range copied below within the path.
  if (path.GetLength() <= n) return false;
  krString head;
  head.AssignRange(path, 0, n);
  return krString::StrICmp(head.GetText(), data.GetText()) == 0;
}

}  // namespace

bool proResolveDataFile(const krString& value, krString& path) {
  if (g_pVirtualTable) {
    if (const krString* found = g_pVirtualTable->Lookup(value.GetText())) {
      path = *found;
      return true;
    }
  }
  // The test works on a normalised copy, while the caller receives the name exactly as it was
  // given.
  if (IsInsideDataFolder(value)) {
    path = value;
    return true;
  }
  path = "";
  return false;
}

void proResolveInclude(const krString& value, krString& path) {
  if (!proResolveDataFile(value, path))
    KR_LOG(krLOG_WARNING_FILE, "#INCLUDE %s : not a file of the data folder", value.GetText());
}
