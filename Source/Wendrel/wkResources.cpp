/*
 * Builds the main menu and two Ctrl shortcuts in code and registers them with the program icon and
 * the dialog resources.
 */
#include "Wendrel/wkResources.h"

#include "FrameworkBase/tbmDialogResources.h"
#include "User32/plUser32.h"

void wkRegisterResources() {
  using Item = plUser32::MenuItemTemplate;
  const Item separator{"", 0, MF_SEPARATOR, {}};
  plUser32::RegisterMenuResource(
      fwkIDR_MAINMENU,
      {
          Item{"&File", 0, MF_POPUP, {Item{"E&xit\tAlt+F4", fwkID_FILE_EXIT, 0, {}}}},
          Item{"&View", 0, MF_POPUP, {Item{"Script &Editor", fwkID_VIEW_SCRIPTEDITOR, 0, {}}, separator}},
          Item{"&Info", 0, MF_POPUP, {separator}},
          Item{"&Tools", 0, MF_POPUP, {separator}},
      });
  // With FVIRTKEY the key is a virtual-key code, so letters must be upper case: 'w' (0x77) would
  // mean F8. Command ids must fit ACCEL's 16-bit field.
  plUser32::RegisterAcceleratorResource(
      fwkIDR_ACCELERATORS, {ACCEL{FVIRTKEY | FCONTROL, 'W', static_cast<WORD>(fwkID_SCENE_STATS)},
                            ACCEL{FVIRTKEY | FCONTROL, 'X', static_cast<WORD>(fwkID_SCENE_STATS_UNSELECTED)}});
  plUser32::RegisterIconResource(fwkIDI_PROGRAM);
  tbmRegisterDialogResources();
}
