// The command-line tokenizer: options are a dash or a slash followed by a
// name, a value is the next word; long names come from a list whose entries
// end with ':' when the option takes a value.
#pragma once

#include "Core/krTypes.h"

class fwkGetOpt {
 public:
  enum Result : i32 {
    RESULT_OPTION = 0,  // an option or a free word was read
    RESULT_END = 1,     // nothing is left
    RESULT_MISSING_VALUE = 2,
    RESULT_UNKNOWN = 3,
  };
  static constexpr u32 NAME_BUFFER_SIZE = 512;

  i32 Init(i32 argc, char** argv, const char* extraText, const char* shortLetters, const char** longOptions);
  // code: the option code (negative for long options, 0 for a free word);
  // value: the name buffer (value or option name) or null. continueParse = 0
  // restarts at the first word.
  i32 Next(i8* code, const char** value, i32 continueParse);

 private:
  bool ReadChar();
  i8 LookupName(u32 length);
  i8 LookupShort();
  i8 LookupLong(u32 length);
  // Appends to the name buffer; false once the word no longer fits.
  bool Append(u32* length, char c);
  i32 Answer(i32 result, i8 code, const char* value, i8* outCode, const char** outValue);
  i32 CollectName(u32* length);
  i32 ReadValueWord(i8 pendingCode, i8* code, const char** value);

  i32 m_argc = 0;
  char** m_argv = nullptr;
  const char* m_pExtra = nullptr;
  const char* m_pShortLetters = nullptr;
  const char** m_ppLongOptions = nullptr;
  i32 m_wordIndex = 0;
  i32 m_position = 0;
  char m_current = 0;
  char m_previous = 0;
  bool m_bHaveChar = false;
  const char* m_pCurrentWord = nullptr;
  char m_name[NAME_BUFFER_SIZE] = {};
  bool m_bNeedsValue = false;
  i8 m_code = 0;
  i32 m_lastResult = 0;
};
