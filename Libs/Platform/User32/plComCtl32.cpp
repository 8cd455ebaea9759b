/*
 * Keeps image lists in a process-wide map from handle to record, together with the class bits of
 * the last accepted InitCommonControlsEx. ImageList_Create makes the handle and the other calls
 * look it up, so an unknown or destroyed one gives a failure value. Sizes, flags and growth are
 * recorded but drive nothing here.
 */
#include "User32/plComCtl32.h"

#include <map>
#include <memory>
#include <vector>

#include "User32/plUser32Internal.h"

namespace {

struct ImageList {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  int initial = 0;
  int grow = 0;
  std::vector<HICON> images;
};

struct ComCtlState {
  DWORD classes = 0;
  std::map<HIMAGELIST, std::unique_ptr<ImageList>> lists;
};

ComCtlState& Ctl() {
  // Never deleted, so calls made while static objects are being destroyed still find it.
  static ComCtlState* state = new ComCtlState;
  return *state;
}

ImageList* FindList(HIMAGELIST list) {
  auto it = Ctl().lists.find(list);
  return it == Ctl().lists.end() ? nullptr : it->second.get();
}

}  // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  // The size must match exactly; a refused call keeps the classes of the one before.
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  Ctl().classes = init->dwICC;
  return TRUE;
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  if (cx <= 0 || cy <= 0) return nullptr;
  auto list = std::make_unique<ImageList>();
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  list->initial = initial;
  list->grow = grow;
  // The handle is only a map key and must not be dereferenced.
  HIMAGELIST h = reinterpret_cast<HIMAGELIST>(plUser32::NewHandleValue());
  Ctl().lists[h] = std::move(list);
  return h;
}

BOOL ImageList_Destroy(HIMAGELIST list) { return Ctl().lists.erase(list) ? TRUE : FALSE; }

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  ImageList* l = FindList(list);
  if (!l || !icon) return -1;
  // The list keeps its own copy of the image: the caller may free the icon.
  if (index == -1) {
    l->images.push_back(icon);
    return static_cast<int>(l->images.size()) - 1;
  }
  // With three images, index 3 is refused; only -1 appends.
  if (index < 0 || index >= static_cast<int>(l->images.size())) return -1;
  l->images[index] = icon;
  return index;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  ImageList* l = FindList(list);
  return l ? static_cast<int>(l->images.size()) : 0;
}

namespace plUser32 {

DWORD InitialisedCommonControls() { return Ctl().classes; }

int ImageListGrowCount(HIMAGELIST list) {
  ImageList* l = FindList(list);
  return l ? l->grow : -1;
}

int LiveImageListCount() { return static_cast<int>(Ctl().lists.size()); }

}  // namespace plUser32
