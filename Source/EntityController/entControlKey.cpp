/*
 * Polls the keys with GetAsyncKeyState, whose negative result means held now, until one answers.
 */
#include "EntityController/entControlKey.h"

#include "User32/plUser32.h"

namespace {

constexpr int kControlKeys[] = {VK_RCONTROL, VK_LCONTROL, VK_CONTROL};

}  // namespace

bool IsControlKeyDown() {
  for (int key : kControlKeys)
    if (GetAsyncKeyState(key) < 0) return true;
  return false;
}
