// A common-controls image list of 16 x 16 icons loaded from files.
#pragma once

#include "Core/krStringArray.h"
#include "User32/plComCtl32.h"

class koWin32ImageList {
 public:
  koWin32ImageList() = default;
  ~koWin32ImageList();
  koWin32ImageList(const koWin32ImageList&) = delete;
  koWin32ImageList& operator=(const koWin32ImageList&) = delete;

  // One image per non-empty name; a file that fails to load still counts in
  // the size the list is made with. Answers whether the list was made.
  bool Create(HINSTANCE instance, const krStringArray& fileNames);
  HIMAGELIST GetHandle() const { return m_hList; }

 private:
  HIMAGELIST m_hList = nullptr;
};
