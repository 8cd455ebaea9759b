/*
 * Splits script text into tokens, one per Next call. Next skips blanks and comments, then the
 * first character chooses the scanner for a word, number, string or operator. All of them share
 * m_pos and m_line, and each path moves m_pos forward or returns 0 at the end, so scanning cannot
 * stall, even after an error token.
 */
#include "script/kscLexer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Core/krCharClass.h"
#include "kscGrammar.hpp"
#include "script/kscCompilator.h"

namespace {

// Plain ASCII letters and the underscore only; an accented byte outside a string or comment ends
// up as TOKEN_ERROR.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

struct Keyword {
  std::string_view spelling;
  int token;
};

const Keyword kKeywords[] = {
    {"if", TOKEN_IF},         {"else", TOKEN_ELSE},     {"while", TOKEN_WHILE},          {"for", TOKEN_FOR},
    {"return", TOKEN_RETURN}, {"extern", TOKEN_EXTERN}, {"WaitTrame", TOKEN_WAIT_TRAME}, {"Parallel", TOKEN_PARALLEL},
};

// The second character of an operator token after '!' or '&'.
bool IsOperatorTail(char c) {
  switch (c) {
    case '!':
    case '&':
    case '*':
    case '+':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
      return true;
    default:
      return false;
  }
}

}  // namespace

int kscLexer::Next(kscParseValue& value) {
  // Fields the token does not set are left null or zero rather than holding the previous token's.
  value = kscParseValue{};
  const size_t n = m_source.size();
  while (m_pos < n) {
    const char c = m_source[m_pos];
    if (c == ' ' || c == '\t') {
      ++m_pos;
      continue;
    }
    if (c == '\n') {
      ++m_line;
      ++m_pos;
      continue;
    }
    if (c == '/' && At(1, '/')) {
      while (m_pos < n && m_source[m_pos] != '\n') ++m_pos;
      continue;
    }
    if (c == '/' && At(1, '*')) {
      SkipBlockComment();
      continue;
    }
    if (IsLetter(c)) return Identifier(value);
    // Tested before the single-character tokens, so ".5" is a number while a dot without a digit
    // after it is a token of its own. A sign is never part of a number: "-5" gives '-' and then 5.
    if (krIsDigit(c) || (c == '.' && m_pos + 1 < n && krIsDigit(m_source[m_pos + 1]))) return Number(value);
    if (c == '"') return String(value);
    if (m_source.substr(m_pos, 8) == "#include") {
      m_pos += 8;
      return TOKEN_INCLUDE;
    }
    const char next = m_pos + 1 < n ? m_source[m_pos + 1] : '\0';
    // Two-character tokens first: the longest match wins.
    struct Pair {
      char a, b;
      int token;
    };
    static const Pair kPairs[] = {
        {'+', '=', TOKEN_ADD_ASSIGN},     {'-', '=', TOKEN_SUB_ASSIGN},     {'*', '=', TOKEN_MUL_ASSIGN},
        {'/', '=', TOKEN_DIV_ASSIGN},     {'&', '&', TOKEN_AND_OP},         {'|', '|', TOKEN_OR_OP},
        {'+', '+', TOKEN_ADDONE_UNARYOP}, {'-', '-', TOKEN_SUBONE_UNARYOP}, {'=', '=', TOKEN_EQUAL_TEST},
        {'!', '=', TOKEN_NOTEQUAL_TEST},  {'>', '=', TOKEN_SUPEQUAL_TEST},  {'<', '=', TOKEN_INFEQUAL_TEST},
    };
    if (m_pos + 1 < n) {
      for (const Pair& p : kPairs) {
        if (c == p.a && next == p.b) {
          m_pos += 2;
          return p.token;
        }
      }
      // "&&" and "!=" have already been taken by the pair table. What remains, such as "!*", is
      // one operator token carrying its spelling, so "!-x" reads as "!-" and x, not as '!' and
      // '-'.
      if ((c == '!' || c == '&') && IsOperatorTail(next)) {
        value.text = m_compiler.KeepText(m_source.substr(m_pos, 2));
        m_pos += 2;
        return TOKEN_OPERATOR;
      }
    }
    ++m_pos;
    switch (c) {
      case ';':
      case ',':
      case '=':
      case '(':
      case ')':
      case '{':
      case '}':
      case '>':
      case '<':
      case '+':
      case '-':
      case '*':
      case '/':
      case '!':
      case '.':
        return static_cast<unsigned char>(c);
      // A lone '&' or '|' lands here too.
      default:
        return TOKEN_ERROR;
    }
  }
  return 0;
}

int kscLexer::Identifier(kscParseValue& value) {
  const size_t start = m_pos;
  while (m_pos < m_source.size() && (IsLetter(m_source[m_pos]) || krIsDigit(m_source[m_pos]))) ++m_pos;
  const std::string_view word = m_source.substr(start, m_pos - start);
  // Only a whole word with the same case is a keyword: "iffy" and "If" are identifiers.
  for (const Keyword& k : kKeywords)
    if (word == k.spelling) return k.token;
  value.text = m_compiler.KeepText(word);
  return TOKEN_IDENTIFIER;
}

int kscLexer::Number(kscParseValue& value) {
  const size_t start = m_pos;
  const size_t n = m_source.size();
  while (m_pos < n && krIsDigit(m_source[m_pos])) ++m_pos;
  // The dot belongs to the number only when a digit follows: "12.5" is one float, "12." is the
  // integer 12 and then '.'. For ".5" the loop above took nothing.
  if (m_pos + 1 < n && m_source[m_pos] == '.' && krIsDigit(m_source[m_pos + 1])) {
    ++m_pos;
    while (m_pos < n && krIsDigit(m_source[m_pos])) ++m_pos;
    const std::string text(m_source.substr(start, m_pos - start));
    value.real = std::strtof(text.c_str(), nullptr);
    return TOKEN_FLOAT;
  }
  // Decimal, saturated at the ends of the s32 range.
  const std::string text(m_source.substr(start, m_pos - start));
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would turn a
  // small number into INT_MAX. A value such as 2147483648 fits long long and is caught by the
  // INT_MAX test instead.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  value.integer = (errno == ERANGE || v > INT_MAX) ? INT_MAX : static_cast<i32>(v);
  return TOKEN_ENTIER;
}

// There are no escapes: a backslash is ordinary text and the next quote closes the string, even on
// a later line. Without a closing quote, the text after the opening one is scanned as normal
// tokens.
int kscLexer::String(kscParseValue& value) {
  const size_t close = m_source.find('"', m_pos + 1);
  if (close == std::string_view::npos) {
    ++m_pos;  // the quote alone is an error token
    return TOKEN_ERROR;
  }
  value.text = m_compiler.KeepText(m_source.substr(m_pos + 1, close - m_pos - 1));
  m_pos = close + 1;  // lines inside the string are not counted
  return TOKEN_STRING;
}

void kscLexer::SkipBlockComment() {
  const i32 startLine = m_line;
  m_pos += 2;
  const size_t n = m_source.size();
  // An opener that is the very last thing in the text ends without the message.
  const bool any = m_pos < n;
  while (m_pos < n) {
    if (m_source[m_pos] == '*' && At(1, '/')) {
      m_pos += 2;
      return;
    }
    if (m_source[m_pos] == '\n') ++m_line;
    ++m_pos;
  }
  if (any) {
    std::printf("la fin du commentaire /* commencant a la ligne %d n'a pas ete trouvee\n", startLine);
    std::fflush(stdout);
  }
}
