// Kernel services that the window layer needs: the thread's last error, the
// system's error texts, local memory for those texts and the tick count.
#pragma once

#include "Win32/plWin32Types.h"

typedef void* HLOCAL;

enum : DWORD {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_INVALID_DATA = 13,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_MOD_NOT_FOUND = 126,
  ERROR_PROC_NOT_FOUND = 127,
  ERROR_MR_MID_NOT_FOUND = 317,
  ERROR_INVALID_WINDOW_HANDLE = 1400,
  ERROR_INVALID_MENU_HANDLE = 1401,
  ERROR_INVALID_ACCEL_HANDLE = 1403,
  ERROR_TLW_WITH_WSCHILD = 1406,
  ERROR_CANNOT_FIND_WND_CLASS = 1407,
  ERROR_CLASS_ALREADY_EXISTS = 1410,
  ERROR_CLASS_DOES_NOT_EXIST = 1411,
  ERROR_CLASS_HAS_WINDOWS = 1412,
  ERROR_INVALID_INDEX = 1413,
  ERROR_CHILD_WINDOW_MENU = 1436,
  ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
};

enum : DWORD {
  FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100,
  FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200,
  FORMAT_MESSAGE_FROM_STRING = 0x00000400,
  FORMAT_MESSAGE_FROM_HMODULE = 0x00000800,
  FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000,
};

enum : WORD {
  LANG_NEUTRAL = 0x00,
  SUBLANG_DEFAULT = 0x01,
};

DWORD GetLastError();
void SetLastError(DWORD code);

// FROM_SYSTEM only: the system text of an error code, ended by CR LF. With
// ALLOCATE_BUFFER, `buffer` is really an LPSTR* that receives a block to be
// freed with LocalFree. Answers the characters written, 0 when the code has
// no text (last error ERROR_MR_MID_NOT_FOUND) or the buffer is too small.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     void* arguments);
// Answers null on success.
HLOCAL LocalFree(HLOCAL memory);

// Milliseconds since an arbitrary start, wrapping at 2^32; follows the
// performance counter (and so a test's time source).
DWORD GetTickCount();
