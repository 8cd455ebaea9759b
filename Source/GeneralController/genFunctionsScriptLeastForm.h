// The least form of a native whose game side is still to come: declared
// and bound like every other native, so the scripts that call it compile
// and run, it does nothing and gives its type's zero. The first call of
// each such native is logged.
#pragma once

void NativeNotBuiltYet(const char* name);

template <class R>
R NativeNotBuiltYet(const char* name, R zero) {
  NativeNotBuiltYet(name);
  return zero;
}
