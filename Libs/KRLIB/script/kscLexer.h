// The scanner of script source: tokens with their values, and the line
// counter every diagnostic uses. The text is what the file holds once read
// in text mode (carriage return and line feed pairs read as line feeds).
#pragma once

#include <string_view>

#include "Core/krTypes.h"

class kscCompilator;
struct kscSyntaxNode;

// A grammar symbol's value.
struct kscParseValue {
  const char* text;  // identifier, string or operator spelling (kept by the compiler)
  kscSyntaxNode* node;
  i32 integer;
  f32 real;
};

class kscLexer {
 public:
  kscLexer(kscCompilator& compiler, std::string_view source) : m_compiler(compiler), m_source(source) {}

  // The next token's kind (0 at the end of the text) and its value.
  int Next(kscParseValue& value);
  i32 Line() const { return m_line; }

 private:
  int Identifier(kscParseValue& value);
  int Number(kscParseValue& value);
  int String(kscParseValue& value);
  void SkipBlockComment();
  bool At(size_t offset, char c) const { return m_pos + offset < m_source.size() && m_source[m_pos + offset] == c; }

  kscCompilator& m_compiler;
  std::string_view m_source;
  size_t m_pos = 0;
  i32 m_line = 1;
};

// What the parser works with: the compiler that takes its results and the
// scanner that feeds it.
struct kscParseState {
  kscCompilator* compiler;
  kscLexer* lexer;
};

// Parses the whole text; the compiler receives declarations, function trees
// and diagnostics. Answers the parser's result (0 when it reached the end).
int kscParse(kscParseState& state);
