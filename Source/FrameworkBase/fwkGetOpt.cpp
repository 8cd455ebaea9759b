#include "FrameworkBase/fwkGetOpt.h"

#include <cctype>
#include <cstring>

#include "Core/krCharClass.h"

namespace {

// A space, a tab or the end of the text.
bool IsBlankOrEnd(char c) { return c == 0 || krIsSpaceOrTab(c); }

bool IsNameChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || std::ispunct(u);
}

}  // namespace

i32 fwkGetOpt::Init(i32 argc, char** argv, const char* extraText, const char* shortLetters, const char** longOptions) {
  m_argc = argc;
  m_argv = argv;
  m_pExtra = extraText;
  m_pShortLetters = shortLetters;
  m_ppLongOptions = longOptions;
  m_wordIndex = 0;
  m_position = 0;
  m_current = 0;
  m_pCurrentWord = nullptr;
  m_code = 0;
  ReadChar();
  m_lastResult = 0;
  return 0;
}

bool fwkGetOpt::ReadChar() {
  m_previous = m_current;
  if (m_wordIndex < m_argc) {
    m_pCurrentWord = m_argv[m_wordIndex];
    char c = m_pCurrentWord ? m_pCurrentWord[m_position] : 0;
    if (c != 0) {
      m_current = c;
      ++m_position;
    } else {
      ++m_wordIndex;
      m_position = 0;
      m_current = 0;
    }
    m_bHaveChar = true;
    return true;
  }
  if (m_pExtra && m_pExtra[m_position] != 0) {
    m_current = m_pExtra[m_position];
    ++m_position;
    m_bHaveChar = true;
    return true;
  }
  m_current = 0;
  m_bHaveChar = false;
  return false;
}

bool fwkGetOpt::Append(u32* length, char c) {
  if (*length + 1 >= NAME_BUFFER_SIZE) return false;
  m_name[(*length)++] = c;
  m_name[*length] = 0;
  return true;
}

i32 fwkGetOpt::Answer(i32 result, i8 code, const char* value, i8* outCode, const char** outValue) {
  m_lastResult = result;
  if (outCode) *outCode = code;
  if (outValue) *outValue = value;
  return result;
}

// Collects alphanumeric and punctuation characters into the name buffer.
// Answers RESULT_OPTION, or RESULT_UNKNOWN when the word does not fit (the
// buffer then holds its first characters).
i32 fwkGetOpt::CollectName(u32* length) {
  *length = 0;
  m_name[0] = 0;
  bool fits = true;
  while (IsNameChar(m_current)) {
    if (fits && !Append(length, m_current)) fits = false;
    if (!ReadChar()) break;
  }
  return fits ? RESULT_OPTION : RESULT_UNKNOWN;
}

// A value word: from the current character up to a double quote, the end
// of the word or the end of input; then one more character is read.
i32 fwkGetOpt::ReadValueWord(i8 pendingCode, i8* code, const char** value) {
  u32 length = 0;
  m_name[0] = 0;
  bool fits = true;
  while (m_bHaveChar && m_current != '"' && m_current != 0) {
    if (fits && !Append(&length, m_current)) fits = false;
    if (!ReadChar()) break;
  }
  ReadChar();
  if (!fits) {
    // Too long for the buffer: refused like a missing value or an unknown word.
    return pendingCode ? Answer(RESULT_MISSING_VALUE, pendingCode, m_name, code, value)
                       : Answer(RESULT_UNKNOWN, 0, m_name, code, value);
  }
  return Answer(RESULT_OPTION, pendingCode, m_name, code, value);
}

i32 fwkGetOpt::Next(i8* code, const char** value, i32 continueParse) {
  m_lastResult = 0;
  m_code = 0;
  bool pending = false;
  if (continueParse == 0) {
    m_wordIndex = 0;
    m_position = 0;
    m_current = 0;
    m_pCurrentWord = nullptr;
    ReadChar();
  }

  while (m_bHaveChar) {
    while (IsBlankOrEnd(m_current) && m_bHaveChar) ReadChar();
    if (!m_bHaveChar) break;

    if (m_current == '-' || m_current == '/') {
      if (pending) return Answer(RESULT_MISSING_VALUE, m_code, m_name, code, value);
      ReadChar();
      u32 length = 0;
      if (CollectName(&length) != RESULT_OPTION) return Answer(RESULT_UNKNOWN, 0, m_name, code, value);
      m_code = LookupName(length);
      if (m_code == 0) return Answer(RESULT_UNKNOWN, 0, m_name, code, value);
      if (m_bNeedsValue) {
        pending = true;
        continue;
      }
      return Answer(RESULT_OPTION, m_code, nullptr, code, value);
    }

    if (m_current == '"') {
      while (m_current == '"' && m_bHaveChar) ReadChar();
      return ReadValueWord(pending ? m_code : 0, code, value);
    }

    if (m_wordIndex < m_argc) return ReadValueWord(pending ? m_code : 0, code, value);

    u32 length = 0;
    i32 collected = CollectName(&length);
    if (collected != RESULT_OPTION) return Answer(RESULT_UNKNOWN, 0, m_name, code, value);
    if (length == 0) {
      // Neither a name character nor a separator (a control character, a
      // byte above 127): skipped like a blank, so that parsing always ends.
      ReadChar();
      continue;
    }
    return Answer(RESULT_OPTION, pending ? m_code : 0, m_name, code, value);
  }

  if (pending) return Answer(RESULT_MISSING_VALUE, m_code, m_name, code, value);
  return Answer(RESULT_END, 0, nullptr, code, value);
}

i8 fwkGetOpt::LookupName(u32 length) {
  m_bNeedsValue = false;
  return length == 1 ? LookupShort() : LookupLong(length);
}

i8 fwkGetOpt::LookupShort() {
  if (!m_pShortLetters || !*m_pShortLetters) return 0;
  const char* found = std::strchr(m_pShortLetters, m_name[0]);
  if (!found || m_name[0] == ':') return 0;
  if (found[1] == ':') m_bNeedsValue = true;
  return static_cast<i8>(m_name[0]);
}

i8 fwkGetOpt::LookupLong(u32 length) {
  if (!m_ppLongOptions) return 0;
  for (i32 i = 0; m_ppLongOptions[i] && m_ppLongOptions[i][0]; ++i) {
    const char* entry = m_ppLongOptions[i];
    u32 entryLength = static_cast<u32>(std::strlen(entry));
    u32 n = entryLength - 1;
    if (std::strncmp(m_name, entry, n) != 0) continue;
    if (entry[n] == ':' && length == n) {
      m_bNeedsValue = true;
      return static_cast<i8>(-(i + 1));
    }
    if (entry[n] == m_name[n] && length == entryLength) return static_cast<i8>(-(i + 1));
  }
  return 0;
}
