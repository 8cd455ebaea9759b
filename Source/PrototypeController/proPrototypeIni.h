// What the design-folder loader decides for one prototype file: the
// prototype class of its entity class id, and where the files it includes
// are read from.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

enum proPrototypeKind : i32 {
  proPROTOTYPE_NONE = 0,      // the file is skipped
  proPROTOTYPE_TREE = 1,      // proTreePrototype, in the tree registry
  proPROTOTYPE_BUILDING = 2,  // proBuildingPrototype, in the building registry
};

// Fields, fixed fields, trees, walls, roads, towers, resources, enemies and
// doors are tree prototypes; features, groups, wall defences, forests, 19,
// 0 and ids above 28 have none; every other class is a building.
proPrototypeKind proPrototypeKindOfClass(i32 classID);

// A file named by data: the virtual file table's path of the name; a name
// the table does not hold is read as given only when it stays inside the
// data folder, else it is refused (false, an empty path, which loads
// nothing).
bool proResolveDataFile(const krString& value, krString& path);
// The include resolver of the design files: the same, with a log line for a
// refused name.
void proResolveInclude(const krString& value, krString& path);
