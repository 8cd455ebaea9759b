/*
 * Loads icon files and gathers them in an image list that this object owns and destroys, including
 * the list of an earlier Create.
 */
#include "Overlay/DLL/koWin32ImageList.h"

#include <vector>

#include "Overlay/Objects/koWin32.h"

koWin32ImageList::~koWin32ImageList() {
  if (m_hList) ImageList_Destroy(m_hList);
}

bool koWin32ImageList::Create(HINSTANCE instance, const krStringArray& fileNames) {
  std::vector<HICON> icons;
  for (const krString& name : fileNames) {
    if (name.IsEmpty()) continue;
    HICON icon = static_cast<HICON>(LoadImageA(instance, name.GetText(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    if (!icon) {
      krString dropped;
      GetLastErrorText(dropped);
    }
    icons.push_back(icon);
  }
  // A second Create would leak the earlier list without this.
  if (m_hList) ImageList_Destroy(m_hList);
  m_hList = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, static_cast<int>(icons.size()));
  for (HICON icon : icons) {
    // The index -1 appends the icon instead of replacing an existing image.
    if (m_hList) ImageList_ReplaceIcon(m_hList, -1, icon);
    // The list keeps its own copy; an icon is freed with DestroyIcon.
    if (icon) DestroyIcon(icon);
  }
  return m_hList != nullptr;
}
