// The troop package entries of the garrison services, over the real troop
// packages and their manager: the entity controller fills them while it
// owns the manager and empties them when it goes. It also sets the puppet
// hooks through which units read from a situation rejoin their packages.
#pragma once

struct entGarrisonServices;

void entFillGarrisonPackages(entGarrisonServices& services, const void* owner);
