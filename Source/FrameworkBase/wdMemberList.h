// Registration in a list of members that the list does not own: the world's
// controllers and a controller's modules.
#pragma once

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krMemSTL.h"
#include "FrameworkBase/wdLogChannels.h"

// Appends the member; a member already present is refused with `message` on
// the editor's warning channel.
template <class T>
bool wdRegisterMember(krList<T*>& list, T* member, const char* message) {
  if (std::find(list.begin(), list.end(), member) != list.end()) {
    KR_LOG(wdLOG_EDITOR_WARNING, "%s", message);
    return false;
  }
  list.push_back(member);
  return true;
}

// Removes the member; false when it is not in the list.
template <class T>
bool wdUnregisterMember(krList<T*>& list, T* member) {
  auto it = std::find(list.begin(), list.end(), member);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}
