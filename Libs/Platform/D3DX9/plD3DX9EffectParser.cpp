/*
 * Turns an effect text into a Description: parameters with their value slots, strings, samplers,
 * programs and techniques. It works in two stages joined by one token list. The Preprocessor
 * splits the text into logical lines, applies directives, runs itself on included files and
 * appends macro-expanded tokens. The Parser then walks the finished list by recursive descent and
 * fills the Description as it goes. Both stages report through Preprocessor::Error, so a fault
 * found while parsing can still name the included file its token came from. Parse, at the end,
 * runs the stages in order and stops at the first that fails.
 */
#include "D3DX9/plD3DX9EffectParser.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "D3D9/plD3D9ShaderTokens.h"
#include "Win32/plCrt.h"
#include "Win32/plShlwapi.h"

namespace plD3DX9Fx {

namespace {

// Past this many tokens (after macro expansion) a text is refused.
constexpr size_t kMaxTokens = size_t(1) << 22;
// Array sizes and initial lists beyond these are refused.
constexpr UINT kMaxElements = 65536;
// Bounds one initial list, and also the total of value slots that MakeNode hands out to parameters
// and annotations together: 4194304 slots of one DWORD.
constexpr size_t kMaxValueSlots = size_t(1) << 22;
// State indices run from 0 to one below this, so Name[7] is accepted and Name[8] is refused.
constexpr UINT kMaxStageIndex = 8;
// The tag of the comment block that carries a program's arguments.
constexpr DWORD kArgumentsTag = 0x53475241;  // "ARGS"

// One lexical unit. A String holds its text without the quotes and a Punct holds a single
// character. End is the default kind; the lexer does not emit it, and the parser's Peek returns it
// past the end of the list.
struct Token {
  enum Kind : unsigned char { Ident, Number, String, Punct, End } kind = End;
  std::string text;
  UINT line = 0;
  int file = 0;  // 0 the effect text, else 1 + index in the include list
};

// ---------------------------------------------------------------- preprocessor

class Preprocessor {
 public:
  // The pointers are borrowed, so their targets must outlive this object. The parser still calls
  // Error, which reads the file list and appends to the error text, long after Run has returned.
  Preprocessor(ID3DXInclude* include, std::vector<Token>* out, std::vector<std::string>* files, std::string* errors)
      : m_include(include), m_out(out), m_files(files), m_errors(errors) {}

  // The body is lexed now but expanded at each use, so a macro named in it may be defined later.
  // Line and file are 0 here because Emit overwrites them with those of the place of use. Defining
  // a name again replaces its body.
  void Define(const std::string& name, const std::string& body) {
    std::vector<Token> tokens;
    Lex(body.data(), body.size(), 0, 0, &tokens);
    m_macros[name] = std::move(tokens);
  }

  // Adds the tokens of one file (with its directives applied).
  void Run(const char* text, size_t length, int file, unsigned depth, const void* data) {
    // One open #ifdef or #ifndef. active tells whether the current branch is kept, parentActive
    // whether the text around the block is kept, taken whether the first branch's condition held,
    // and seenElse refuses a second #else.
    struct Cond {
      bool active, parentActive, taken, seenElse;
    };
    // The stack belongs to this one file, so an included file must close its own conditionals and
    // cannot close or flip those of the file that includes it. Include is reached just from active
    // text, so an empty stack counts as active.
    std::vector<Cond> conds;
    auto active = [&] { return conds.empty() || conds.back().active; };

    const char* p = text;
    const char* end = text + length;
    UINT line = 1;
    while (p < end && !m_failed) {
      // One logical line: backslash-newline joins lines.
      const char* start = p;
      std::string joined;
      UINT firstLine = line;
      bool continued = false;
      while (p < end) {
        // The backslash and the line break, LF or CR LF, are both left out of the joined text, so
        // a word split across the break becomes one word again.
        if (*p == '\\' && p + 1 < end && (p[1] == '\n' || (p[1] == '\r' && p + 2 < end && p[2] == '\n'))) {
          joined.append(start, p);
          p += (p[1] == '\r') ? 3 : 2;
          ++line;
          start = p;
          continued = true;
          continue;
        }
        if (*p == '\n') break;
        ++p;
      }
      joined.append(start, p);
      if (p < end) ++p, ++line;
      (void)continued;

      size_t i = 0;
      while (i < joined.size() && (joined[i] == ' ' || joined[i] == '\t' || joined[i] == '\r')) ++i;
      // A directive is recognised just when # is the first character of the logical line after
      // blanks. Elsewhere # is lexed as ordinary punctuation.
      if (i < joined.size() && joined[i] == '#') {
        if (m_inComment) {
          // A directive inside a block comment is comment text.
          LexLine(joined, firstLine, file, active());
          continue;
        }
        Directive(joined.substr(i + 1), firstLine, file, depth, data, &conds);
        continue;
      }
      LexLine(joined, firstLine, file, active());
    }
    // A block comment may run over many lines, so an open one can be judged only at the end of the
    // text. For an included file Include makes that check itself, because it must name that file
    // and then put the includer's comment state back.
    if (!m_failed && !conds.empty()) Error(line, file, "#if without #endif");
    if (!m_failed && m_inComment && depth == 0) Error(line, file, "comment without its end");
  }

  bool Failed() const { return m_failed; }

  // Appends one message and stops further work through m_failed. File 0 is the effect text and
  // gets no name in front, so a fault there reads "(12): error: ..." and one in an included file
  // reads "name(12): error: ...".
  void Error(UINT line, int file, const std::string& message) {
    if (file > 0) *m_errors += (*m_files)[file - 1];
    *m_errors += "(" + std::to_string(line) + "): error: " + message + "\n";
    m_failed = true;
  }

 private:
  // Lexes a text into tokens (no directives, no macro expansion).
  void Lex(const char* text, size_t length, UINT line, int file, std::vector<Token>* out) {
    // The comment state is a member and not a local, so a block comment opened on one line
    // continues into the next call. Callers that skip text must still lex it for this to stay
    // right.
    size_t i = 0;
    while (i < length) {
      const char c = text[i];
      if (m_inComment) {
        if (c == '*' && i + 1 < length && text[i + 1] == '/') {
          m_inComment = false;
          i += 2;
        } else {
          ++i;
        }
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++i;
        continue;
      }
      // Leaves the whole text handed in, not just a line of it. This fits Run, which hands over
      // one logical line at a time.
      if (c == '/' && i + 1 < length && text[i + 1] == '/') break;
      if (c == '/' && i + 1 < length && text[i + 1] == '*') {
        m_inComment = true;
        i += 2;
        continue;
      }
      Token t;
      t.line = line;
      t.file = file;
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        size_t j = i;
        while (j < length && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
        t.kind = Token::Ident;
        t.text.assign(text + i, j - i);
        i = j;
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && i + 1 < length && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
        size_t j = i;
        // Takes letters, digits and dots greedily and leaves the check to ParseUnsigned and
        // ParseFloat. A sign belongs to the number just after an exponent e, so 1e-5 is one token.
        // The test for a 0x prefix keeps 0x1e-5 apart as 0x1e, - and 5, since that e is a hex
        // digit.
        while (j < length && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '.' ||
                              ((text[j] == '-' || text[j] == '+') && (text[j - 1] == 'e' || text[j - 1] == 'E') &&
                               !(j - i >= 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')))))
          ++j;
        t.kind = Token::Number;
        t.text.assign(text + i, j - i);
        i = j;
      } else if (c == '"') {
        // There are no escape sequences: a backslash stays in the text and the next quote ends the
        // string. As Run passes single logical lines, a string cannot cross a line break unless a
        // backslash joins the lines.
        size_t j = i + 1;
        while (j < length && text[j] != '"') ++j;
        if (j >= length) {
          Error(line, file, "string without its closing quote");
          return;
        }
        t.kind = Token::String;
        t.text.assign(text + i + 1, j - i - 1);
        i = j + 1;
      } else {
        // Operators come out one character at a time, so the parser matches single characters and
        // never a longer operator.
        t.kind = Token::Punct;
        t.text.assign(1, c);
        ++i;
      }
      out->push_back(std::move(t));
    }
  }

  void LexLine(const std::string& text, UINT line, int file, bool active) {
    std::vector<Token> tokens;
    Lex(text.data(), text.size(), line, file, &tokens);
    // Skipped text is lexed all the same and its tokens dropped, because a block comment may open
    // or close inside it and change how the following lines are read.
    if (!active) return;
    for (Token& t : tokens) Emit(std::move(t), 0);
  }

  // Appends the token, expanding macros.
  void Emit(Token t, unsigned level) {
    if (m_failed) return;
    if (t.kind == Token::Ident) {
      auto it = m_macros.find(t.text);
      // A macro is not expanded again inside its own body. With A defined as B and B defined as A,
      // the name A expands to B, then to A, and that last A is emitted as a plain name instead of
      // looping.
      if (it != m_macros.end() && !m_expanding.count(t.text)) {
        // Tokens of the text start at level 0, so 65 macros can be open inside one another (levels
        // 0 to 64) and one nested deeper is a fault. This bounds the recursion.
        if (level > 64) {
          Error(t.line, t.file, "macro '" + t.text + "' nested too deeply");
          return;
        }
        m_expanding.insert(t.text);
        const std::vector<Token> body = it->second;
        for (Token b : body) {
          // The body's tokens take the position of the name being replaced, so later faults point
          // at the place of use and not at the #define.
          b.line = t.line;
          b.file = t.file;
          Emit(std::move(b), level + 1);
        }
        m_expanding.erase(t.text);
        return;
      }
    }
    // Checked on output and not on input, since a short text can grow greatly through macros that
    // repeat other macros.
    if (m_out->size() >= kMaxTokens) {
      Error(t.line, t.file, "text too large");
      return;
    }
    m_out->push_back(std::move(t));
  }

  // Handles one directive line, given without its #. The conditional directives come before the
  // test of isActive, so nesting is still counted in skipped text. The others have no effect
  // there.
  template <class Conds>
  void Directive(const std::string& rest, UINT line, int file, unsigned depth, const void* data, Conds* conds) {
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
    size_t j = i;
    while (j < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[j])) || rest[j] == '_')) ++j;
    const std::string name = rest.substr(i, j - i);
    std::string args = rest.substr(j);
    // Comments end the line of a directive.
    if (size_t c = args.find("//"); c != std::string::npos) args.resize(c);
    auto trim = [](std::string s) {
      size_t a = 0, b = s.size();
      while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
      while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
      return s.substr(a, b - a);
    };
    auto firstWord = [&](const std::string& s) {
      std::string t = trim(s);
      size_t k = 0;
      while (k < t.size() && (std::isalnum(static_cast<unsigned char>(t[k])) || t[k] == '_')) ++k;
      return t.substr(0, k);
    };
    const bool isActive = conds->empty() || conds->back().active;

    if (name == "ifdef" || name == "ifndef") {
      const std::string macro = firstWord(args);
      if (macro.empty()) return Error(line, file, "#" + name + " without a name");
      const bool defined = m_macros.count(macro) != 0;
      const bool cond = (name == "ifdef") == defined;
      // Inside skipped text isActive is false, so the new entry is inactive whatever its
      // condition, and parentActive keeps its #else inactive too.
      conds->push_back({isActive && cond, isActive, cond, false});
      return;
    }
    if (name == "else") {
      if (conds->empty() || conds->back().seenElse) return Error(line, file, "#else without #if");
      auto& c = conds->back();
      c.seenElse = true;
      // The #else branch is kept when the first was not taken and the surrounding text is kept.
      // For an undefined X, "#ifdef X" pushes taken false, so #else turns active on.
      c.active = c.parentActive && !c.taken;
      return;
    }
    if (name == "endif") {
      if (conds->empty()) return Error(line, file, "#endif without #if");
      conds->pop_back();
      return;
    }
    // From here on a directive acts or reports a fault, which skipped text must not do. An #error
    // in a branch that is not taken therefore stays silent.
    if (!isActive) return;
    if (name == "define") {
      std::string t = trim(args);
      size_t k = 0;
      while (k < t.size() && (std::isalnum(static_cast<unsigned char>(t[k])) || t[k] == '_')) ++k;
      if (k == 0 || std::isdigit(static_cast<unsigned char>(t[0]))) return Error(line, file, "#define without a name");
      // A parenthesis directly after the name means a macro with arguments. With a space between,
      // as in "#define X (1)", the parenthesis belongs to the body and is accepted.
      if (k < t.size() && t[k] == '(') return Error(line, file, "macros with arguments are not supported");
      // Without a body the macro holds an empty token list. #ifdef then finds it, and its uses
      // vanish from the output.
      Define(t.substr(0, k), t.substr(k));
      return;
    }
    if (name == "undef") {
      m_macros.erase(firstWord(args));
      return;
    }
    if (name == "include") {
      std::string t = trim(args);
      if (t.size() < 2 || !((t.front() == '"' && t.back() == '"') || (t.front() == '<' && t.back() == '>')))
        return Error(line, file, "#include without a file name");
      // Quotes or angle brackets decide just the type passed to the include handler; where the
      // file is looked for is left to that handler.
      const D3DXINCLUDE_TYPE type = t.front() == '"' ? D3DXINC_LOCAL : D3DXINC_SYSTEM;
      const std::string fileName = t.substr(1, t.size() - 2);
      return Include(type, fileName, line, file, depth, data);
    }
    if (name == "pragma") return;
    if (name == "error") return Error(line, file, "#error" + args);
    Error(line, file, "unknown directive #" + name);
  }

  // Opens a file through the handler and runs the preprocessor on it in place, so its tokens land
  // between those of the lines around the #include. Its macros stay defined afterwards because
  // m_macros is shared. parentData is the buffer of the including file, null for the effect text,
  // and goes to the handler's Open.
  void Include(D3DXINCLUDE_TYPE type, const std::string& fileName, UINT line, int file, unsigned depth,
               const void* parentData) {
    if (depth + 1 > kMaxIncludeDepth) return Error(line, file, "includes nested too deeply at '" + fileName + "'");
    // Names are compared without case and with both slashes alike, so "Lib\A.fxh" and "lib/a.fxh"
    // are the same entry. The key serves just this comparison; the handler gets the name as
    // written.
    std::string key;
    for (char c : fileName) key += c == '\\' ? '/' : plWin32::ToLowerAscii(c);
    // The stack holds the files now being read, so this stops a cycle but lets a file be included
    // twice in succession.
    if (std::find(m_includeStack.begin(), m_includeStack.end(), key) != m_includeStack.end())
      return Error(line, file, "'" + fileName + "' includes itself");
    if (!m_include) return Error(line, file, "cannot open include file '" + fileName + "'");
    // Remembers the effect's own line from which the current chain of includes starts, for
    // OverBudget. Deeper includes leave it as it is.
    if (depth == 0) m_topLine = line;
    if (m_filesOpened >= kMaxIncludeFiles) return OverBudget(fileName);
    const void* data = nullptr;
    UINT bytes = 0;
    if (FAILED(m_include->Open(type, fileName.c_str(), parentData, &data, &bytes)) || (!data && bytes))
      return Error(line, file, "cannot open include file '" + fileName + "'");
    ++m_filesOpened;
    // Written as a subtraction so that the sum cannot wrap. It cannot go below zero, as
    // m_bytesRead grows just after this test has passed. The opened buffer has to be closed on
    // this path as well.
    if (bytes > kMaxIncludeBytes - m_bytesRead) {
      m_include->Close(data);
      return OverBudget(fileName);
    }
    m_bytesRead += bytes;
    // The name must be in the list before Run, because tokens and faults of this file refer to it
    // as id, which is 1 plus its index. It stays there after the file is closed, since the parser
    // may still report a fault in one of those tokens.
    m_files->push_back(fileName);
    const int id = static_cast<int>(m_files->size());
    m_includeStack.push_back(key);
    const bool comment = m_inComment;
    // An included file starts outside a comment, and one it leaves open is a fault at its own end
    // instead of swallowing the lines after the #include.
    m_inComment = false;
    // The text ends at the first zero byte or at the given size, whichever comes first. An empty
    // file may come as a null pointer with size 0.
    Run(static_cast<const char*>(data), data ? strnlen(static_cast<const char*>(data), bytes) : 0, id, depth + 1, data);
    if (!m_failed && m_inComment) Error(line, id, "comment without its end");
    m_inComment = comment;
    m_includeStack.pop_back();
    // Closed after Run, because data is read directly and also serves as the parent buffer for
    // files included from this one. Tokens hold their own copies of the text and do not need it
    // later.
    m_include->Close(data);
  }

  // The walk went past what one effect may open or read: the fault is put on
  // the effect's own line that started it, so the message names the effect.
  void OverBudget(const std::string& fileName) {
    Error(m_topLine, 0,
          "includes open more than " + std::to_string(kMaxIncludeFiles) + " files or " +
              std::to_string(kMaxIncludeBytes) + " bytes, stopped at '" + fileName + "'");
  }

  ID3DXInclude* m_include;
  std::vector<Token>* m_out;
  std::vector<std::string>* m_files;
  std::string* m_errors;
  std::map<std::string, std::vector<Token>> m_macros;
  // Names of the macros now being expanded, from the outermost inwards; Emit adds a name before
  // the body and removes it after.
  std::set<std::string> m_expanding;
  std::vector<std::string> m_includeStack;
  // This count and m_bytesRead add up over the whole effect and do not fall when a file is closed,
  // so including one file repeatedly uses the budget each time.
  unsigned m_filesOpened = 0;
  size_t m_bytesRead = 0;
  UINT m_topLine = 0;
  bool m_inComment = false;
  bool m_failed = false;
};

// ---------------------------------------------------------------- parser

struct TypeInfo {
  // A type as written in the text, apart from a name or array size. structIndex points into the
  // parser's m_structs and is -1 for a type that is not a structure.
  D3DXPARAMETER_CLASS cls = D3DXPC_SCALAR;
  D3DXPARAMETER_TYPE type = D3DXPT_VOID;
  UINT rows = 1, columns = 1;
  int structIndex = -1;
};

struct StructMember {
  std::string name;
  std::string semantic;
  TypeInfo type;
  // 0 means the member is not an array, while [1] gives 1, an array of one element.
  UINT elements = 0;
};

struct StructDef {
  std::string name;
  std::vector<StructMember> members;
};

// Reads a whole token as an unsigned 32-bit number, with base 0 for strtoull: 0x10 gives 16 and
// 010 gives 8. The first character must be a digit because strtoull would also take blanks and a
// sign. Rests after the number, as in 1.5 or 08, and values past 0xFFFFFFFF make it fail without
// touching the result.
bool ParseUnsigned(const std::string& text, DWORD* out) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno || *end || v > 0xFFFFFFFFull) return false;
  *out = static_cast<DWORD>(v);
  return true;
}

bool ParseFloat(const std::string& text, float* out) {
  std::string t = text;
  // One trailing type letter is dropped before conversion, so 1.5f is read as 1.5. Left in place
  // it would stop strtof early and the token would be refused.
  if (!t.empty() && (t.back() == 'f' || t.back() == 'F' || t.back() == 'h' || t.back() == 'H')) t.pop_back();
  if (t.empty()) return false;
  DWORD asInt;
  if (ParseUnsigned(t, &asInt) && !(t.size() > 1 && (t[1] == 'x' || t[1] == 'X'))) {
    *out = static_cast<float>(asInt);
    return true;
  }
  if (t.size() > 1 && (t[1] == 'x' || t[1] == 'X')) {
    if (!ParseUnsigned(t, &asInt)) return false;
    *out = static_cast<float>(asInt);
    return true;
  }
  errno = 0;
  char* end = nullptr;
  const float v = std::strtof(t.c_str(), &end);
  // Besides leftover characters, a value outside the range of float is refused, such as 1e99, for
  // which strtof sets errno.
  if (errno || *end) return false;
  *out = v;
  return true;
}

// Values of different types share one array of DWORD slots, so a float is kept as its bit pattern:
// 1.0 becomes 0x3F800000.
DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

// A recursive descent parser over the finished token list. m_pos is the single read position. A
// method that hits a fault calls Fail, which sets m_failed, and callers return as soon as they see
// false, -1 or m_failed. Results go straight into the Description, so after a fault it is left
// partly filled.
class Parser {
 public:
  Parser(const std::vector<Token>& tokens, Description* out, Preprocessor* pp)
      : m_tokens(tokens), m_out(out), m_pp(pp) {}

  // What begins with neither struct nor technique is taken for a parameter declaration, so an
  // unknown word ends as the fault "unknown type". Declarations are handled strictly in text
  // order, and a name can be used just after its own declaration.
  bool Run() {
    while (!m_failed && Peek().kind != Token::End) {
      const Token& t = Peek();
      if (t.kind == Token::Punct && t.text == ";") {
        ++m_pos;
      } else if (IsWord(t, "struct")) {
        ParseStruct();
      } else if (IsWord(t, "technique") || IsWord(t, "technique9")) {
        ParseTechnique();
      } else {
        ParseParameter();
      }
    }
    return !m_failed;
  }

 private:
  // Beyond the last token it returns a shared End token, so looking ahead needs no bounds check by
  // the callers.
  const Token& Peek(size_t ahead = 0) const {
    static const Token kEnd;
    return m_pos + ahead < m_tokens.size() ? m_tokens[m_pos + ahead] : kEnd;
  }
  UINT Line() const {
    if (m_pos < m_tokens.size()) return m_tokens[m_pos].line;
    return m_tokens.empty() ? 1 : m_tokens.back().line;
  }
  int File() const {
    if (m_pos < m_tokens.size()) return m_tokens[m_pos].file;
    return m_tokens.empty() ? 0 : m_tokens.back().file;
  }
  static bool IsWord(const Token& t, const char* word) { return t.kind == Token::Ident && t.text == word; }
  bool IsPunct(const char* p, size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == Token::Punct && t.text == p;
  }
  // Keeps the first fault and drops later ones, which would mostly follow from it. The position is
  // that of the current token, so a check should fail before m_pos moves past the offending token.
  void Fail(const std::string& message) {
    if (m_failed) return;
    m_failed = true;
    m_pp->Error(Line(), File(), message);
  }
  std::string Describe(const Token& t) const {
    if (t.kind == Token::End) return "end of file";
    return "'" + t.text + "'";
  }
  // Consumes the mark or reports it missing. After an earlier fault it returns false without
  // consuming, which lets calls be chained with ||.
  bool Expect(const char* p) {
    if (m_failed) return false;
    if (!IsPunct(p)) {
      Fail(std::string("'") + p + "' expected, found " + Describe(Peek()));
      return false;
    }
    ++m_pos;
    return true;
  }
  bool ExpectIdent(std::string* out) {
    if (m_failed) return false;
    if (Peek().kind != Token::Ident) {
      Fail("name expected, found " + Describe(Peek()));
      return false;
    }
    *out = Peek().text;
    ++m_pos;
    return true;
  }

  // ---- types

  bool ParseType(const std::string& word, TypeInfo* t) const {
    static const struct {
      const char* name;
      D3DXPARAMETER_CLASS cls;
      D3DXPARAMETER_TYPE type;
    } kObjects[] = {{"string", D3DXPC_OBJECT, D3DXPT_STRING},
                    {"texture", D3DXPC_OBJECT, D3DXPT_TEXTURE},
                    {"Texture", D3DXPC_OBJECT, D3DXPT_TEXTURE},
                    {"texture1D", D3DXPC_OBJECT, D3DXPT_TEXTURE1D},
                    {"texture2D", D3DXPC_OBJECT, D3DXPT_TEXTURE2D},
                    {"texture3D", D3DXPC_OBJECT, D3DXPT_TEXTURE3D},
                    {"textureCUBE", D3DXPC_OBJECT, D3DXPT_TEXTURECUBE},
                    {"sampler", D3DXPC_OBJECT, D3DXPT_SAMPLER},
                    {"sampler1D", D3DXPC_OBJECT, D3DXPT_SAMPLER1D},
                    {"sampler2D", D3DXPC_OBJECT, D3DXPT_SAMPLER2D},
                    {"sampler3D", D3DXPC_OBJECT, D3DXPT_SAMPLER3D},
                    {"samplerCUBE", D3DXPC_OBJECT, D3DXPT_SAMPLERCUBE},
                    {"VertexShader", D3DXPC_OBJECT, D3DXPT_VERTEXSHADER},
                    {"vertexshader", D3DXPC_OBJECT, D3DXPT_VERTEXSHADER},
                    {"PixelShader", D3DXPC_OBJECT, D3DXPT_PIXELSHADER},
                    {"pixelshader", D3DXPC_OBJECT, D3DXPT_PIXELSHADER}};
    for (const auto& o : kObjects)
      if (word == o.name) {
        *t = TypeInfo{o.cls, o.type, 1, 1, -1};
        return true;
      }
    for (size_t s = 0; s < m_structs.size(); ++s)
      if (m_structs[s].name == word) {
        *t = TypeInfo{D3DXPC_STRUCT, D3DXPT_VOID, 1, 1, static_cast<int>(s)};
        return true;
      }
    if (word == "matrix") {
      *t = TypeInfo{D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 4, 4, -1};
      return true;
    }
    static const struct {
      const char* base;
      D3DXPARAMETER_TYPE type;
    } kScalars[] = {{"float", D3DXPT_FLOAT}, {"half", D3DXPT_FLOAT}, {"double", D3DXPT_FLOAT},
                    {"int", D3DXPT_INT},     {"bool", D3DXPT_BOOL},  {"dword", D3DXPT_INT}};
    // The name is a base plus a shape: float is a scalar, float3 a vector of 1 row and 3 columns,
    // float4x3 a matrix of 4 rows and 3 columns. half and double are stored as float and dword as
    // int. Sizes outside 1 to 4 match nothing, so float5 is an unknown type.
    for (const auto& s : kScalars) {
      const size_t n = std::strlen(s.base);
      if (word.compare(0, n, s.base) != 0) continue;
      const std::string rest = word.substr(n);
      if (rest.empty()) {
        *t = TypeInfo{D3DXPC_SCALAR, s.type, 1, 1, -1};
        return true;
      }
      if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
        *t = TypeInfo{D3DXPC_VECTOR, s.type, 1, static_cast<UINT>(rest[0] - '0'), -1};
        return true;
      }
      if (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' && rest[2] >= '1' && rest[2] <= '4') {
        *t = TypeInfo{D3DXPC_MATRIX_ROWS, s.type, static_cast<UINT>(rest[0] - '0'), static_cast<UINT>(rest[2] - '0'),
                      -1};
        return true;
      }
    }
    return false;
  }

  // These words are read and skipped before a type. They leave no trace in the result, and
  // row_major and column_major do not change the matrix class.
  static bool IsQualifier(const std::string& w) {
    static const char* kWords[] = {"uniform", "static",   "shared",    "const",
                                   "extern",  "volatile", "row_major", "column_major"};
    for (const char* k : kWords)
      if (w == k) return true;
    return false;
  }

  // Without a bracket it succeeds with 0, which means no array throughout the parser. A size of 0
  // in the text is refused for that reason. One dimension is read, so a second bracket fails at
  // what the caller expects next.
  bool ParseArraySize(UINT* elements) {
    *elements = 0;
    if (!IsPunct("[")) return true;
    ++m_pos;
    DWORD n = 0;
    if (Peek().kind != Token::Number || !ParseUnsigned(Peek().text, &n) || n == 0 || n > kMaxElements) {
      Fail("array size expected (1 to 65536), found " + Describe(Peek()));
      return false;
    }
    ++m_pos;
    *elements = n;
    return Expect("]");
  }

  void ParseStruct() {
    ++m_pos;
    StructDef def;
    if (!ExpectIdent(&def.name) || !Expect("{")) return;
    TypeInfo probe;
    // Catches built-in type names as well as earlier structures, so a structure cannot be called
    // float4.
    if (ParseType(def.name, &probe)) return Fail("type '" + def.name + "' defined twice");
    while (!m_failed && !IsPunct("}")) {
      std::string typeName;
      if (!ExpectIdent(&typeName)) return;
      while (IsQualifier(typeName) && ExpectIdent(&typeName)) {
      }
      StructMember m;
      if (!ParseType(typeName, &m.type)) return Fail("unknown type '" + typeName + "'");
      // Structures hold numbers or other structures, so value slots are enough to store them and
      // no member needs an object index.
      if (m.type.cls == D3DXPC_OBJECT) return Fail("structure member '" + typeName + "' must be numeric");
      if (!ExpectIdent(&m.name) || !ParseArraySize(&m.elements)) return;
      if (IsPunct(":")) {
        ++m_pos;
        if (!ExpectIdent(&m.semantic)) return;
      }
      for (const StructMember& other : def.members)
        if (other.name == m.name) return Fail("member '" + m.name + "' declared twice");
      def.members.push_back(std::move(m));
      if (!Expect(";")) return;
    }
    if (!Expect("}")) return;
    if (def.members.empty()) return Fail("structure '" + def.name + "' without members");
    // Added just after its body is complete, so a member of the structure's own type is still
    // unknown. A structure therefore cannot contain itself, and MakeNode's recursion ends.
    m_structs.push_back(std::move(def));
    if (IsPunct(";")) ++m_pos;
  }

  // Creates the node (and its subtree) of a declaration; its index.
  int MakeNode(const std::string& name, const TypeInfo& type, UINT elements, std::vector<Param>* list,
               unsigned depth = 0) {
    if (depth > 16 || m_failed) {
      Fail("structures nested too deeply");
      return -1;
    }
    // Filled as a local and copied in. Later steps write through (*list)[index], because the
    // recursion appends to the list and may move its storage, which would leave a kept reference
    // dangling.
    Param p;
    p.name = name;
    p.cls = type.cls;
    p.type = type.type;
    p.rows = type.cls == D3DXPC_OBJECT || type.cls == D3DXPC_STRUCT ? 0 : type.rows;
    p.columns = type.cls == D3DXPC_OBJECT || type.cls == D3DXPC_STRUCT ? 0 : type.columns;
    p.elements = elements;
    p.offset = static_cast<UINT>(m_out->values.size());
    const int index = static_cast<int>(list->size());
    list->push_back(p);
    if (elements > 0) {
      std::vector<int> children;
      for (UINT e = 0; e < elements && !m_failed; ++e) children.push_back(MakeNode(name, type, 0, list, depth + 1));
      (*list)[index].children = std::move(children);
    } else if (type.cls == D3DXPC_STRUCT) {
      std::vector<int> children;
      const StructDef& def = m_structs[type.structIndex];
      for (const StructMember& m : def.members) {
        const int child = MakeNode(m.name, m.type, m.elements, list, depth + 1);
        if (child < 0) return -1;
        (*list)[child].semantic = m.semantic;
        children.push_back(child);
      }
      (*list)[index].children = std::move(children);
    } else if (type.cls == D3DXPC_OBJECT) {
      // An object has no value slots; it gets an index instead: into strings, into samplers, or a
      // running number for textures. In an array each element gets its own index, while the array
      // node itself does not pass through here.
      int object = -1;
      switch (type.type) {
        case D3DXPT_STRING:
          object = static_cast<int>(m_out->strings.size());
          m_out->strings.emplace_back();
          break;
        case D3DXPT_SAMPLER:
        case D3DXPT_SAMPLER1D:
        case D3DXPT_SAMPLER2D:
        case D3DXPT_SAMPLER3D:
        case D3DXPT_SAMPLERCUBE:
          object = static_cast<int>(m_out->samplers.size());
          m_out->samplers.emplace_back();
          break;
        case D3DXPT_VERTEXSHADER:
        case D3DXPT_PIXELSHADER:
          object = -1;  // NULL until initialised
          break;
        default:
          object = static_cast<int>(m_out->textureCount++);
          break;
      }
      (*list)[index].object = object;
    } else {
      // Tested before growing the array, so the total stays within the limit. New slots start at
      // zero, which is the value of a parameter without an initial list.
      const size_t slots = static_cast<size_t>(type.rows) * type.columns;
      if (m_out->values.size() + slots > kMaxValueSlots) {
        Fail("parameters too large");
        return -1;
      }
      m_out->values.resize(m_out->values.size() + slots, 0);
    }
    (*list)[index].count = static_cast<UINT>(m_out->values.size()) - (*list)[index].offset;
    return index;
  }

  // Numeric leaves of a node in order.
  void Leaves(const std::vector<Param>& list, int node, std::vector<int>* out) const {
    const Param& p = list[node];
    if (p.children.empty()) {
      out->push_back(node);
      return;
    }
    for (int c : p.children) Leaves(list, c, out);
  }

  // One number of an initial list, with an optional sign and true/false.
  bool ParseNumber(float* out) {
    bool negative = false;
    while (IsPunct("-") || IsPunct("+")) {
      if (IsPunct("-")) negative = !negative;
      ++m_pos;
    }
    const Token& t = Peek();
    if (IsWord(t, "true") || IsWord(t, "TRUE")) {
      *out = 1.f;
    } else if (IsWord(t, "false") || IsWord(t, "FALSE")) {
      *out = 0.f;
    } else if (t.kind != Token::Number || !ParseFloat(t.text, out)) {
      Fail("number expected, found " + Describe(t));
      return false;
    }
    ++m_pos;
    if (negative) *out = -*out;
    return true;
  }

  // Flattens braces and constructors such as float4(1, 2, 3, 4).
  bool ParseNumberList(std::vector<float>* out, unsigned depth = 0) {
    if (depth > 16) {
      Fail("initial value nested too deeply");
      return false;
    }
    if (IsPunct("{")) {
      ++m_pos;
      while (!m_failed && !IsPunct("}")) {
        if (!ParseNumberList(out, depth + 1)) return false;
        if (!IsPunct(",")) break;
        ++m_pos;
      }
      return Expect("}");
    }
    TypeInfo ctor;
    // A type name counts as a constructor just when a parenthesis follows, which takes one token
    // of lookahead.
    if (Peek().kind == Token::Ident && IsPunct("(", 1) && ParseType(Peek().text, &ctor) && ctor.cls != D3DXPC_OBJECT &&
        ctor.cls != D3DXPC_STRUCT) {
      m_pos += 2;
      while (!m_failed && !IsPunct(")")) {
        if (!ParseNumberList(out, depth + 1)) return false;
        if (!IsPunct(",")) break;
        ++m_pos;
      }
      return Expect(")");
    }
    float v;
    if (!ParseNumber(&v)) return false;
    if (out->size() >= kMaxValueSlots) {
      Fail("initial value too long");
      return false;
    }
    out->push_back(v);
    return true;
  }

  // Spreads the flat list over the leaves of a node. Too few numbers leave the remaining slots at
  // zero: float2 a[2] = {1, 2, 3} stores 1, 2, 3, 0. Too many are a fault. The list is passed in
  // because parameters and annotations have separate node lists but share the value array.
  void StoreNumbers(std::vector<Param>& list, int node, const std::vector<float>& numbers) {
    std::vector<int> leaves;
    Leaves(list, node, &leaves);
    size_t n = 0;
    for (int leaf : leaves) {
      const Param& p = list[leaf];
      for (UINT k = 0; k < p.count && n < numbers.size(); ++k, ++n) {
        const float v = numbers[n];
        DWORD d = 0;
        if (p.type == D3DXPT_FLOAT)
          d = FloatBits(v);
        else if (p.type == D3DXPT_BOOL)
          d = v != 0.f;
        else  // past the range of int: its nearer end
          d = static_cast<DWORD>(plCrt::ClampToInteger<int>(v));
        m_out->values[p.offset + k] = d;
      }
    }
    size_t slots = 0;
    // Adds up the slots of the whole node to detect a surplus, since the loop above silently stops
    // filling at the last leaf.
    for (int leaf : leaves) slots += list[leaf].count;
    if (numbers.size() > slots) Fail("too many values for '" + list[node].name + "'");
  }

  // Reads an optional block <type name = value; ...> and returns indices into annotations, not
  // params. Without an opening mark there is nothing to do. Numeric types and strings are allowed,
  // arrays are not read, and a value is required.
  void ParseAnnotations(std::vector<int>* out) {
    if (!IsPunct("<")) return;
    ++m_pos;
    while (!m_failed && !IsPunct(">")) {
      std::string typeName, name;
      if (!ExpectIdent(&typeName)) return;
      TypeInfo type;
      if (!ParseType(typeName, &type) || type.cls == D3DXPC_STRUCT ||
          (type.cls == D3DXPC_OBJECT && type.type != D3DXPT_STRING))
        return Fail("annotation type '" + typeName + "' not supported");
      if (!ExpectIdent(&name) || !Expect("=")) return;
      const int node = MakeNode(name, type, 0, &m_out->annotations);
      if (node < 0) return;
      if (type.type == D3DXPT_STRING) {
        if (Peek().kind != Token::String) return Fail("string expected, found " + Describe(Peek()));
        m_out->strings[m_out->annotations[node].object] = Peek().text;
        ++m_pos;
      } else {
        std::vector<float> numbers;
        if (!ParseNumberList(&numbers)) return;
        StoreNumbers(m_out->annotations, node, numbers);
      }
      out->push_back(node);
      if (!Expect(";")) return;
    }
    Expect(">");
  }

  // Returns an index into params, not the position within topLevel, and -1 when the name is
  // unknown. The comparison respects case. Array elements and structure members are not found this
  // way.
  int FindTopLevel(const std::string& name) const {
    for (int i : m_out->topLevel)
      if (m_out->params[i].name == name) return i;
    return -1;
  }

  // "compile vs_1_1 Name(args)" after the word compile; the program's index.
  int ParseCompile(bool wantPixel) {
    ++m_pos;
    std::string target, name;
    if (!ExpectIdent(&target)) return -1;
    bool pixel;
    // The form is fixed at six characters, such as vs_1_1 or ps_2_x, so the digits can be taken
    // from positions 3 and 5.
    if (target.size() == 6 && (target.compare(0, 3, "vs_") == 0 || target.compare(0, 3, "ps_") == 0) &&
        std::isdigit(static_cast<unsigned char>(target[3])) && target[4] == '_' &&
        (std::isdigit(static_cast<unsigned char>(target[5])) || target[5] == 'x')) {
      pixel = target[0] == 'p';
    } else {
      Fail("unknown target '" + target + "'");
      return -1;
    }
    if (pixel != wantPixel) {
      Fail(std::string("a ") + (wantPixel ? "pixel" : "vertex") + " program is expected, not " + target);
      return -1;
    }
    const DWORD major = static_cast<DWORD>(target[3] - '0');
    // An x counts as minor version 1, so ps_2_x becomes 2.1. The check below then refuses vs_3_x,
    // which would be 3.1.
    const DWORD minor = target[5] == 'x' ? 1 : static_cast<DWORD>(target[5] - '0');
    const bool known = pixel ? (major == 1 && minor <= 4) || (major == 2 && minor <= 1) || (major == 3 && minor == 0)
                             : (major == 1 && minor == 1) || (major == 2 && minor <= 1) || (major == 3 && minor == 0);
    if (!known) {
      Fail("unknown target '" + target + "'");
      return -1;
    }
    if (!ExpectIdent(&name) || !Expect("(")) return -1;
    Program program;
    while (!m_failed && !IsPunct(")")) {
      float v;
      if (!ParseNumber(&v)) return -1;
      if (program.arguments.size() >= 64) {
        Fail("too many program arguments");
        return -1;
      }
      program.arguments.push_back(plCrt::ClampToInteger<int>(v));
      if (!IsPunct(",")) break;
      ++m_pos;
    }
    if (!Expect(")")) return -1;
    program.definition = plD3DX9FindEffectProgram(name.c_str(), pixel);
    if (!program.definition) {
      Fail("no " + std::string(pixel ? "pixel" : "vertex") + " program named '" + name + "'");
      return -1;
    }
    // The high half tells pixel from vertex and the low half holds the version, so vs_1_1 gives
    // 0xFFFE0101 and ps_2_0 gives 0xFFFF0200.
    program.version = (pixel ? 0xFFFF0000 : 0xFFFE0000) | (major << 8) | minor;
    // constantParams runs parallel to the definition's constants, entry for entry. The parameters
    // are looked up now, so they must be declared above the compile; a missing one is a fault here
    // instead of at draw time.
    for (const plD3DX9EffectProgram::Constant& c : program.definition->constants) {
      int found = -1;
      for (int i : m_out->topLevel)
        if (m_out->params[i].name == c.parameter) found = i;
      if (found < 0) {
        Fail("program '" + name + "' reads the parameter '" + c.parameter + "', which is not declared");
        return -1;
      }
      program.constantParams.push_back(found);
    }
    // The program's tokens: its version, a comment block "ARGS" with the
    // arguments of the compile, one dcl per input, the end.
    program.tokens.push_back(program.version);
    // The comment's size counts the DWORDs after its own token: the tag and the arguments. With
    // two arguments it is 3.
    program.tokens.push_back(D3DSIO_COMMENT | static_cast<DWORD>(1 + program.arguments.size())
                                                  << D3DSI_COMMENTSIZE_SHIFT);
    program.tokens.push_back(kArgumentsTag);
    for (int a : program.arguments) program.tokens.push_back(static_cast<DWORD>(a));
    UINT reg = 0;
    for (const D3DXSEMANTIC& s : program.definition->inputs) {
      // Instruction tokens carry their length from version 2 on, here the two parameter tokens of
      // a dcl. For version 1 the field stays 0.
      const DWORD length = major >= 2 ? (2u << D3DSI_INSTLENGTH_SHIFT) : 0;
      program.tokens.push_back(D3DSIO_DCL | length);
      // Usage and usage index are cut to the 5 and 4 bits that their fields hold. The top bit
      // marks a parameter token.
      program.tokens.push_back(0x80000000u | (s.Usage & 0x1F) | ((s.UsageIndex & 0xF) << D3DSP_DCL_USAGEINDEX_SHIFT));
      // Inputs of pixel programs below version 3 are declared as texture registers, the rest as
      // input registers. The register type is split over two bit fields, hence the two shifts and
      // masks below.
      const DWORD type = (pixel && major < 3) ? D3DSPR_TEXTURE : D3DSPR_INPUT;
      program.tokens.push_back(0x80000000u | ((type << D3DSP_REGTYPE_SHIFT) & D3DSP_REGTYPE_MASK) |
                               ((type << D3DSP_REGTYPE_SHIFT2) & D3DSP_REGTYPE_MASK2) | D3DSP_WRITEMASK_ALL | reg++);
    }
    program.tokens.push_back(D3DSHADER_END);
    m_out->programs.push_back(std::move(program));
    return static_cast<int>(m_out->programs.size()) - 1;
  }

  // An array takes its programs in braces, in element order. A shorter list leaves the remaining
  // elements at -1, the null program, and a longer one is a fault. A lone program needs no braces.
  void ParseProgramInit(int node, bool pixel) {
    Param& p = m_out->params[node];
    if (p.elements > 0) {
      if (!Expect("{")) return;
      UINT e = 0;
      while (!m_failed && !IsPunct("}")) {
        if (e >= p.elements) return Fail("too many programs for '" + p.name + "'");
        const int child = m_out->params[node].children[e++];
        ParseOneProgram(child, pixel);
        if (!IsPunct(",")) break;
        ++m_pos;
      }
      Expect("}");
      return;
    }
    ParseOneProgram(node, pixel);
  }

  void ParseOneProgram(int node, bool pixel) {
    if (IsWord(Peek(), "NULL")) {
      ++m_pos;
      m_out->params[node].object = -1;
      return;
    }
    if (!IsWord(Peek(), "compile")) return Fail("'compile' expected, found " + Describe(Peek()));
    const int program = ParseCompile(pixel);
    if (program >= 0) m_out->params[node].object = program;
  }

  void ParseParameter() {
    std::string typeName, name;
    if (!ExpectIdent(&typeName)) return;
    while (IsQualifier(typeName))
      if (!ExpectIdent(&typeName)) return;
    TypeInfo type;
    if (!ParseType(typeName, &type)) return Fail("unknown type '" + typeName + "'");
    if (!ExpectIdent(&name)) return;
    // A name followed by a parenthesis would be a function definition, so it gets its own message
    // instead of a puzzling fault about a missing semicolon.
    if (IsPunct("(")) return Fail("functions are not supported ('" + name + "')");
    if (FindTopLevel(name) >= 0) return Fail("'" + name + "' declared twice");
    UINT elements;
    if (!ParseArraySize(&elements)) return;
    std::string semantic;
    if (IsPunct(":")) {
      ++m_pos;
      if (!ExpectIdent(&semantic)) return;
    }
    std::vector<int> annotations;
    ParseAnnotations(&annotations);
    if (m_failed) return;
    // The node is made after the annotations are read and before the initial value, because the
    // value is written into the slots and objects that MakeNode gives out.
    const int node = MakeNode(name, type, elements, &m_out->params);
    if (node < 0) return;
    m_out->params[node].semantic = semantic;
    m_out->params[node].annotations = std::move(annotations);
    m_out->topLevel.push_back(node);
    if (IsPunct("=")) {
      ++m_pos;
      // The reference stays valid through the branches below, since none of them adds to params.
      Param& p = m_out->params[node];
      if (p.type == D3DXPT_STRING) {
        if (elements || Peek().kind != Token::String) return Fail("string expected, found " + Describe(Peek()));
        m_out->strings[p.object] = Peek().text;
        // Moves past the text just after it has been copied, as Peek depends on the position.
        ++m_pos;
      } else if (p.type >= D3DXPT_SAMPLER && p.type <= D3DXPT_SAMPLERCUBE) {
        if (elements) return Fail("sampler arrays are not supported");
        ParseSamplerState(p.object);
      } else if (p.type == D3DXPT_VERTEXSHADER || p.type == D3DXPT_PIXELSHADER) {
        ParseProgramInit(node, p.type == D3DXPT_PIXELSHADER);
      } else if (p.cls == D3DXPC_OBJECT) {
        // Of the object types just textures are left at this point.
        return Fail("'" + name + "' cannot have an initial value");
      } else {
        std::vector<float> numbers;
        if (!ParseNumberList(&numbers)) return;
        StoreNumbers(m_out->params, node, numbers);
      }
    }
    Expect(";");
  }

  // Reads the states into a local list and stores it under the sampler's index once the closing
  // brace is seen.
  void ParseSamplerState(int sampler) {
    if (!IsWord(Peek(), "sampler_state")) return Fail("'sampler_state' expected, found " + Describe(Peek()));
    ++m_pos;
    if (!Expect("{")) return;
    std::vector<Assignment> states;
    while (!m_failed && !IsPunct("}")) {
      Assignment a;
      if (!ParseAssignment(&a, true)) return;
      states.push_back(a);
    }
    if (!Expect("}")) return;
    m_out->samplers[sampler] = std::move(states);
  }

  // A parameter reference <Name>, (Name), Name or Name[n]; -1 when the
  // tokens are none.
  int ParseParamRef() {
    size_t save = m_pos;
    const char* close = nullptr;
    if (IsPunct("<")) close = ">";
    if (IsPunct("(")) close = ")";
    if (close) ++m_pos;
    if (Peek().kind != Token::Ident) {
      m_pos = save;
      return -1;
    }
    int node = FindTopLevel(Peek().text);
    if (node < 0) {
      m_pos = save;
      return -1;
    }
    ++m_pos;
    while (IsPunct("[") && Peek(1).kind == Token::Number) {
      DWORD n;
      // Elements have no array size of their own, so a second index, as in Name[1][0], fails here
      // as well.
      if (!ParseUnsigned(Peek(1).text, &n) || m_out->params[node].elements == 0 || n >= m_out->params[node].elements) {
        Fail("index out of the bounds of '" + m_out->params[node].name + "'");
        return -1;
      }
      node = m_out->params[node].children[n];
      m_pos += 2;
      if (!Expect("]")) return -1;
    }
    if (close && !Expect(close)) return -1;
    return node;
  }

  // Reads "State = value;" or "State[n] = value;". The state is looked up first because its target
  // decides whether an index is allowed and its kind decides how the value is read.
  bool ParseAssignment(Assignment* a, bool inSampler) {
    std::string stateName;
    if (!ExpectIdent(&stateName)) return false;
    const StateInfo* state = FindState(stateName.c_str());
    if (!state) {
      Fail("unknown state '" + stateName + "'");
      return false;
    }
    // Within a sampler block just sampler states and the texture are accepted; a pass takes both
    // of these and the other targets.
    if (inSampler && state->target != StateTarget::Sampler && state->target != StateTarget::Texture) {
      Fail("'" + stateName + "' is not a sampler state");
      return false;
    }
    a->state = state;
    if (IsPunct("[")) {
      ++m_pos;
      DWORD n;
      if (Peek().kind != Token::Number || !ParseUnsigned(Peek().text, &n)) {
        Fail("index expected, found " + Describe(Peek()));
        return false;
      }
      ++m_pos;
      if (!Expect("]")) return false;
      if (inSampler || state->target == StateTarget::Render || state->target == StateTarget::VertexShader ||
          state->target == StateTarget::PixelShader) {
        Fail("'" + stateName + "' takes no index");
        return false;
      }
      if (n >= kMaxStageIndex) {
        Fail("index " + std::to_string(n) + " of '" + stateName + "' out of range");
        return false;
      }
      a->index = n;
    }
    if (!Expect("=")) return false;
    if (!ParseValue(*state, &a->value, stateName)) return false;
    return Expect(";");
  }

  // Arrays, structures and objects do not fit a numeric state. A scalar does, and a colour state
  // also takes a vector of four, such as float4.
  bool NumericParamFits(const StateInfo& state, const Param& p) const {
    if (p.cls == D3DXPC_OBJECT || p.cls == D3DXPC_STRUCT || p.elements) return false;
    if (state.kind == ValueKind::Color) return p.cls == D3DXPC_SCALAR || (p.cls == D3DXPC_VECTOR && p.columns == 4);
    return p.cls == D3DXPC_SCALAR;
  }

  bool ParseValue(const StateInfo& state, Value* v, const std::string& stateName) {
    // The reference points into the token list, which does not change during parsing, so it still
    // names the value's first token for the messages after m_pos has moved on.
    const Token& t = Peek();
    if (state.kind == ValueKind::Program) {
      const bool pixel = state.target == StateTarget::PixelShader;
      if (IsWord(t, "NULL")) {
        ++m_pos;
        v->kind = Value::Null;
        return true;
      }
      if (IsWord(t, "compile")) {
        v->kind = Value::Program;
        v->program = ParseCompile(pixel);
        return v->program >= 0;
      }
      // (Array[IndexParam]) or a program parameter.
      const size_t save = m_pos;
      const bool paren = IsPunct("(");
      if (paren) ++m_pos;
      // Tells Array[Index], where a parameter picks the program later, from Array[2], which is
      // settled now by ParseParamRef. The parentheses around it are optional.
      if (Peek().kind == Token::Ident && IsPunct("[", 1) && Peek(2).kind == Token::Ident) {
        const int array = FindTopLevel(Peek().text);
        const int index = FindTopLevel(Peek(2).text);
        const D3DXPARAMETER_TYPE want = pixel ? D3DXPT_PIXELSHADER : D3DXPT_VERTEXSHADER;
        if (array < 0 || m_out->params[array].type != want || m_out->params[array].elements == 0) {
          Fail("'" + Peek().text + "' is no array of " + (pixel ? "pixel" : "vertex") + " programs");
          return false;
        }
        // The index must be a scalar that is not float, so int and bool parameters both pass.
        if (index < 0 || m_out->params[index].cls != D3DXPC_SCALAR || m_out->params[index].type == D3DXPT_FLOAT) {
          Fail("'" + Peek(2).text + "' is no integer parameter");
          return false;
        }
        m_pos += 3;
        if (!Expect("]") || (paren && !Expect(")"))) return false;
        v->kind = Value::ProgramIndexed;
        v->param = array;
        v->indexParam = index;
        return true;
      }
      m_pos = save;
      const int node = ParseParamRef();
      if (m_failed) return false;
      const D3DXPARAMETER_TYPE want = pixel ? D3DXPT_PIXELSHADER : D3DXPT_VERTEXSHADER;
      // A whole array is refused because it does not say which of its programs is meant; one
      // element, as in Array[2], is fine.
      if (node < 0 || m_out->params[node].type != want || !m_out->params[node].children.empty()) {
        Fail("program expected for '" + stateName + "', found " + Describe(t));
        return false;
      }
      v->kind = Value::Param;
      v->param = node;
      return true;
    }
    if (state.kind == ValueKind::Texture || state.kind == ValueKind::Sampler) {
      if (IsWord(t, "NULL") && state.kind == ValueKind::Texture) {
        ++m_pos;
        v->kind = Value::Null;
        return true;
      }
      const int node = ParseParamRef();
      if (m_failed) return false;
      const Param* p = node >= 0 ? &m_out->params[node] : nullptr;
      const bool fits =
          p && p->cls == D3DXPC_OBJECT && !p->elements &&
          (state.kind == ValueKind::Texture ? (p->type >= D3DXPT_TEXTURE && p->type <= D3DXPT_TEXTURECUBE)
                                            : (p->type >= D3DXPT_SAMPLER && p->type <= D3DXPT_SAMPLERCUBE));
      if (!fits) {
        Fail(std::string(state.kind == ValueKind::Texture ? "texture" : "sampler") + " expected for '" + stateName +
             "', found " + Describe(t));
        return false;
      }
      v->kind = Value::Param;
      v->param = node;
      return true;
    }
    // Numeric states: a parameter, a number, or names.
    if (t.kind == Token::Ident || IsPunct("<") || IsPunct("(")) {
      const size_t save = m_pos;
      // A parameter is tried before the named values, so one that shares its name with a value
      // takes precedence. If the tokens are no reference, the position is put back and the literal
      // forms below are tried.
      const int node = ParseParamRef();
      if (m_failed) return false;
      if (node >= 0) {
        if (!NumericParamFits(state, m_out->params[node])) {
          Fail("parameter '" + m_out->params[node].name + "' does not fit '" + stateName + "'");
          return false;
        }
        v->kind = Value::Param;
        v->param = node;
        return true;
      }
      m_pos = save;
    }
    DWORD value = 0;
    if (state.kind == ValueKind::Float) {
      float f;
      if (!ParseNumber(&f)) return false;
      value = FloatBits(f);
    } else if (state.names && Peek().kind == Token::Ident) {
      // Value names are compared without case, unlike parameter names. A mask joins several names
      // with |, so values 1 and 2 give 3, while other kinds stop after one name. Numbers cannot be
      // mixed in with names.
      for (;;) {
        const Token& w = Peek();
        const NamedValue* found = nullptr;
        if (w.kind == Token::Ident)
          for (const NamedValue* n = state.names; n->name; ++n)
            if (strcasecmp(n->name, w.text.c_str()) == 0) found = n;
        if (!found) {
          Fail("unknown value " + Describe(w) + " for '" + stateName + "'");
          return false;
        }
        value |= found->value;
        ++m_pos;
        if (state.kind != ValueKind::Mask || !IsPunct("|")) break;
        ++m_pos;
      }
    } else {
      // Whole numbers come first, keeping all 32 bits. A literal with a fraction part is accepted
      // if it is whole, so 1.0 gives 1 and 1.5 is refused; a colour does not get this second try.
      // The bounds are tested before the cast, which is undefined for floats outside DWORD. A
      // minus sign is a token of its own and is refused.
      if (Peek().kind != Token::Number || !ParseUnsigned(Peek().text, &value)) {
        float f;
        if (Peek().kind == Token::Number && ParseFloat(Peek().text, &f) && state.kind != ValueKind::Color && f >= 0.f &&
            f < 4294967296.f && f == static_cast<float>(static_cast<DWORD>(f))) {
          value = static_cast<DWORD>(f);
        } else {
          Fail("value expected for '" + stateName + "', found " + Describe(Peek()));
          return false;
        }
      }
      ++m_pos;
    }
    // Applies to literals of every numeric kind, named values and float bit patterns included.
    // Parameter references returned earlier and do not pass this check.
    if (!StateValueInRange(state, value)) {
      Fail("value " + std::to_string(value) + " out of range for '" + stateName + "'");
      return false;
    }
    v->kind = Value::Literal;
    v->literal = value;
    return true;
  }

  // The name is optional, and unnamed techniques may repeat while named ones may not. The
  // technique is collected locally and added after its closing brace, so the Description holds no
  // half-read ones.
  void ParseTechnique() {
    ++m_pos;
    Technique tech;
    if (Peek().kind == Token::Ident) {
      tech.name = Peek().text;
      ++m_pos;
    }
    for (const Technique& other : m_out->techniques)
      if (!tech.name.empty() && other.name == tech.name) return Fail("technique '" + tech.name + "' declared twice");
    ParseAnnotations(&tech.annotations);
    if (!Expect("{")) return;
    while (!m_failed && !IsPunct("}")) {
      if (!IsWord(Peek(), "pass")) return Fail("'pass' expected, found " + Describe(Peek()));
      ++m_pos;
      Pass pass;
      if (Peek().kind == Token::Ident) {
        pass.name = Peek().text;
        ++m_pos;
      }
      ParseAnnotations(&pass.annotations);
      if (!Expect("{")) return;
      while (!m_failed && !IsPunct("}")) {
        Assignment a;
        if (!ParseAssignment(&a, false)) return;
        pass.assignments.push_back(a);
      }
      if (!Expect("}")) return;
      tech.passes.push_back(std::move(pass));
    }
    if (!Expect("}")) return;
    m_out->techniques.push_back(std::move(tech));
  }

  const std::vector<Token>& m_tokens;
  Description* m_out;
  Preprocessor* m_pp;
  // Indexed by TypeInfo::structIndex. It grows in text order and no entry is removed, so the
  // indices stay valid.
  std::vector<StructDef> m_structs;
  size_t m_pos = 0;
  bool m_failed = false;
};

}  // namespace

// Fills out and returns true when the text has no fault and at least one technique. On false, out
// may be partly filled and errors holds the message, so the caller should discard out. The defines
// are in place before the text is read, and the text ends at length or at its first zero byte.
bool Parse(const char* text, size_t length, const D3DXMACRO* defines, ID3DXInclude* include, Description* out,
           std::string* errors) {
  std::vector<Token> tokens;
  std::vector<std::string> files;
  // pp must stay alive until the parser is done, because the parser reports its faults through it.
  Preprocessor pp(include, &tokens, &files, errors);
  // The list ends at the first pair without a name or a definition.
  for (const D3DXMACRO* m = defines; m && m->Name && m->Definition; ++m)
    if (*m->Name) pp.Define(m->Name, m->Definition);
  pp.Run(text, strnlen(text, length), 0, 0, nullptr);
  if (pp.Failed()) return false;
  Parser parser(tokens, out, &pp);
  if (!parser.Run()) return false;
  if (out->techniques.empty()) {
    pp.Error(tokens.empty() ? 1 : tokens.back().line, 0, "no technique");
    return false;
  }
  return true;
}

}  // namespace plD3DX9Fx
