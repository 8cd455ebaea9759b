/*
 * Answers registry calls without storing anything: the result depends only on whether the handle
 * is one of four root keys.
 */
#include "User32/plAdvapi32.h"

namespace {

bool IsRootKey(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS;
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY root, LPCSTR, DWORD, REGSAM, PHKEY result) {
  // Cleared before the check, so both kinds of failure leave the caller a null key.
  if (result) *result = nullptr;
  return IsRootKey(root) ? static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND) : static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR, DWORD*, DWORD*, BYTE*, DWORD*) {
  // The root keys hold no values; no other key can be open.
  return IsRootKey(key) ? static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND) : static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
}

LSTATUS RegCloseKey(HKEY key) {
  return IsRootKey(key) ? static_cast<LSTATUS>(ERROR_SUCCESS) : static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
}
