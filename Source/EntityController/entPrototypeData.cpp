#include "EntityController/entPrototypeData.h"

namespace {
entPrototypeLookups s_lookups;
}

void entSetPrototypeLookups(const entPrototypeLookups& lookups) { s_lookups = lookups; }

const entPrototypeLookups& entGetPrototypeLookups() { return s_lookups; }

const proPrototype* entFindPrototype(const char* name) {
  return s_lookups.find && name ? s_lookups.find(name) : nullptr;
}

const entPrototypeData* entPrototypeDataOf(const proPrototype* prototype) {
  return prototype && s_lookups.data ? s_lookups.data(prototype) : nullptr;
}

bool entPrototypeHasTechnology(const proPrototype* prototype) {
  return !prototype || !s_lookups.technology || s_lookups.technology(prototype);
}
