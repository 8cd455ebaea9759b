/*
 * Holds the one table of prototype look-ups and guards each call through it, so callers may pass a
 * null prototype or run before the table is filled.
 */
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
  // A missing prototype or look-up counts as available; only a look-up that answers false blocks.
  return !prototype || !s_lookups.technology || s_lookups.technology(prototype);
}

void entPrototypeMissingTechnology(const proPrototype* prototype, krWString& out) {
  if (prototype && s_lookups.missingTechnology) s_lookups.missingTechnology(prototype, out);
}

void entPrototypeDisplayName(const proPrototype* prototype, krWString& out) {
  if (!prototype) return;
  if (s_lookups.displayName) {
    s_lookups.displayName(prototype, out);
    return;
  }
  // Still needs the data look-up; without that too, out is left unchanged.
  if (const entPrototypeData* data = entPrototypeDataOf(prototype)) StringToUnicodeInto(data->name, out);
}
