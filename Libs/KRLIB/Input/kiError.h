// DirectInput failures reported on the input channel.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Win32/plCom.h"

constexpr i32 kiLOG_INPUT_ERROR = static_cast<i32>(0x80000300);

class ksError {
 public:
  // Reports "(" context ")ksError::Error (" name ") : ERROR" on the input
  // channel. Answers true.
  static bool Error(HRESULT code, const char* context);
  // The text that Error reports.
  static void Format(krString& out, HRESULT code, const char* context);
  // The DirectInput name of a result code, "UNKNOWN ERROR CODE" for others.
  static const char* CodeName(HRESULT code);
};
