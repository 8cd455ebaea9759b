// The real window: when a display is available (DISPLAY or WAYLAND_DISPLAY
// set) and WENDREL_HEADLESS is not set (or is "0"), the window that frames
// are presented to appears on the display as an SDL window. Every Present
// shows the back buffer scaled to that window, and the window's keyboard,
// mouse, focus and close events become the window layer's input (and so the
// Win32 messages and the DirectInput devices' state). Resizing, minimising,
// maximising and restoring it give WM_SIZE with the new client size; mouse
// positions stay those of the presented picture, so clicks land where the
// picture shows them. A full-screen window keeps the program's client size. Without a display nothing is shown and
// nothing changes.
#pragma once

#include <cstdint>

#include "User32/plUser32Types.h"

namespace plUser32 {

// Whether presented frames go to a real window (read once).
bool DisplayWanted();
// Shows a 32-bit X8R8G8B8 picture (top row first) in the real window of
// hwnd, made on the first call. False when there is no real window.
bool PresentToDisplay(HWND hwnd, UINT width, UINT height, const BYTE* bits, UINT pitch);
// The presenting device's mode, given with each frame: frames of a
// full-screen device fill the screen in a full-screen window at the
// desktop's resolution (the picture scaled, its proportions kept). Alt+Enter
// in the real window, or ToggleDisplayFullScreen, switches between that and
// a plain window; a change of the device's mode applies again.
void SetDeviceFullScreen(bool fullScreen);
void ToggleDisplayFullScreen();
bool IsDisplayFullScreen();
// Puts the real pointer over a screen point of the presenting window's
// picture, wherever the window shows it. False without a real window.
bool WarpDisplayPointer(POINT screen);
// Frames go to the real window at most once per refresh of the display, and
// a frame showing what the window already shows is not sent again (until
// the window is uncovered, sized or switched): an idle view costs no core.
// The frames sent so far.
std::uint64_t DisplayedFrames();
// Turns the real window's pending events into input of the window layer.
void PumpDisplayEvents();
// Closes the real window (also done at exit).
void CloseDisplay();
// Closes the real window and reads the environment again at the next use.
void ForgetDisplay();

}  // namespace plUser32
