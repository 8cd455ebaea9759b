/*
 * Keeps a last error for each thread, turns known error codes into fixed English texts and derives
 * a millisecond tick from the performance counter. FormatMessageA takes its text from SystemText,
 * writes it to the caller's buffer or to a new block, and reports failure through SetLastError.
 * Such a block comes from malloc and LocalFree releases it with free, so the two must change
 * together.
 */
#include "Win32/plWin32System.h"

#include <cstdlib>
#include <cstring>

#include "Win32/plWin32Kernel.h"

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

// Null for a code not listed; FormatMessageA turns that into ERROR_MR_MID_NOT_FOUND.
const char* SystemText(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND:
      return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND:
      return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED:
      return "Access is denied.";
    case ERROR_INVALID_HANDLE:
      return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "Not enough storage is available to process this command.";
    case ERROR_INVALID_DATA:
      return "The data is invalid.";
    case ERROR_INVALID_PARAMETER:
      return "The parameter is incorrect.";
    case ERROR_INSUFFICIENT_BUFFER:
      return "The data area passed to a system call is too small.";
    case ERROR_MOD_NOT_FOUND:
      return "The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND:
      return "The specified procedure could not be found.";
    case ERROR_INVALID_WINDOW_HANDLE:
      return "Invalid window handle.";
    case ERROR_INVALID_MENU_HANDLE:
      return "Invalid menu handle.";
    case ERROR_INVALID_ACCEL_HANDLE:
      return "Invalid accelerator table handle.";
    case ERROR_TLW_WITH_WSCHILD:
      return "Cannot create a top-level child window.";
    case ERROR_CANNOT_FIND_WND_CLASS:
      return "Cannot find window class.";
    case ERROR_CLASS_ALREADY_EXISTS:
      return "Class already exists.";
    case ERROR_CLASS_DOES_NOT_EXIST:
      return "Class does not exist.";
    case ERROR_CLASS_HAS_WINDOWS:
      return "Class still has open windows.";
    case ERROR_INVALID_INDEX:
      return "Invalid index.";
    case ERROR_CHILD_WINDOW_MENU:
      return "Child windows cannot have menus.";
    case ERROR_RESOURCE_NAME_NOT_FOUND:
      return "The specified resource name cannot be found in the image file.";
    default:
      return nullptr;
  }
}

}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
  // Without the FROM_SYSTEM flag there is no text at all, so the call fails just as for an unknown
  // code.
  const char* text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? SystemText(messageId) : nullptr;
  if (!text || !buffer) {
    SetLastError(text ? ERROR_INVALID_PARAMETER : ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  // Counts the line end but not the closing null: "Access is denied." has 17 characters, so n is
  // 19 and the buffer needs 20.
  std::size_t n = std::strlen(text) + 2;  // with CR LF
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    char* block = static_cast<char*>(std::malloc(n + 1));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(block, text, n - 2);
    // Three bytes: CR, LF and the null that ends the literal.
    std::memcpy(block + n - 2, "\r\n", 3);
    *reinterpret_cast<LPSTR*>(buffer) = block;
  } else {
    // Checked before anything is copied, so a buffer that is too small is left untouched.
    if (size < n + 1) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(buffer, text, n - 2);
    std::memcpy(buffer + n - 2, "\r\n", 3);
  }
  return static_cast<DWORD>(n);
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

DWORD GetTickCount() {
  LARGE_INTEGER frequency, counter;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 0;
  QueryPerformanceCounter(&counter);
  // Split to keep the product in range for any counter value.
  LONGLONG f = frequency.QuadPart;
  LONGLONG c = counter.QuadPart;
  // Whole seconds and the remainder are scaled apart: at 1,000,000,000 ticks a second,
  // 2,500,000,000 gives 2 * 1000 + 500 = 2500. Multiplying the full counter by 1000 would overflow
  // after about 106 days at that rate.
  ULONGLONG ms = static_cast<ULONGLONG>(c / f) * 1000u + static_cast<ULONGLONG>((c % f) * 1000 / f);
  return static_cast<DWORD>(ms);
}
