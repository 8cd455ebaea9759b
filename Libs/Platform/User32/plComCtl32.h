// Common controls: their initialisation and image lists (the control
// classes themselves are registered with the user slice).
#pragma once

#include "User32/plUser32Types.h"

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// index -1 appends; answers the image's index, -1 on failure (a null icon).
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
int ImageList_GetImageCount(HIMAGELIST list);

namespace plUser32 {

// The classes of the last successful InitCommonControlsEx, 0 before any.
DWORD InitialisedCommonControls();
// The growth size given to ImageList_Create; -1 for an unknown list.
int ImageListGrowCount(HIMAGELIST list);
int LiveImageListCount();

}  // namespace plUser32
