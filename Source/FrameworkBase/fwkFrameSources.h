// What the main window reads of the game's subsystems: the cursor that
// answers the system's set-cursor request and the selection that the menu
// follows. The subsystem that owns each one hands it to the frame window
// (fwkFrameWnd::SetCursorSource, SetSelectionSource) while it exists.
#pragma once

class fwkCursorSource {
 public:
  virtual ~fwkCursorSource() = default;
  // The main window's WM_SETCURSOR: true when the game's cursor handled it.
  virtual bool OnSetCursor() = 0;
};

class fwkSelectionSource {
 public:
  virtual ~fwkSelectionSource() = default;
  // Whether units are selected.
  virtual bool HasSelectedUnits() const = 0;
  // Whether the selection's scene node holds a child node.
  virtual bool HasSceneNodeChildren() const = 0;
};
