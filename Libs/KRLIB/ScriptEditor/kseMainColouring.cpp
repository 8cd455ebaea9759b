// The script editor: the colouring of the source view and its gutter.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Core/krCharClass.h"
#include "ScriptEditor/kseMain.h"
#include "ScriptEditor/kseMainInternal.h"
#include "User32/plGdi32.h"
#include "User32/plRichEdit.h"
#include "User32/plUser32.h"
#include "script/kscEngine.h"

namespace {

// The gutter's pens and brushes.
constexpr COLORREF kGutterGrey = RGB(235, 235, 235);
constexpr COLORREF kBreakPointColour = RGB(120, 0, 0);
constexpr COLORREF kStopBarPen = RGB(150, 150, 0);
constexpr COLORREF kStopBarBrush = RGB(235, 235, 0);

// What the source view showed at the last look.
std::string s_lastSeenText;
// -1 means that no position has been recorded yet; the first WatchScroll call then stores one
// without painting.
i32 s_lastFirstVisible = -1;

// Each entry must be a whole token as NextToken cuts it. "#include" is one token because '#' does
// not count as punctuation.
constexpr const char* kDirectives[] = {"#include", "#define", "#pragma", "#message", "#error"};
constexpr const char* kTypeWords[] = {"krBool", "krString", "krChar", "krVString", "false", "true",
                                      "void",   "bool",     "s8",     "u8",        "s16",   "u16",
                                      "s32",    "u32",      "s64",    "u64",       "f64",   "f32"};
constexpr const char* kStatementWords[] = {"if",    "for",    "do",     "while", "static",
                                           "const", "extern", "return", "break", "continue"};
constexpr const char* kCompoundOperators[] = {"+=", "-=", "*=", "/=", "!=", "<<", ">>", "&&", "||", "++", "--"};

// The test for 0 is needed because strchr also finds the terminating NUL. '#', '.' and '_' are
// absent, which keeps "#define", "1.5" and "my_name" in one piece.
bool kseIsPunctuation(char c) { return c != 0 && std::strchr("!&'()*+,-/:;<=>?[]{|}~\\\"", c) != nullptr; }

// The list size N is deduced from the array, so a table can grow without a count to keep up. Words
// are compared in full, not by prefix.
template <size_t N>
bool kseInList(const std::string& token, const char* const (&list)[N], bool ignoreCase) {
  for (const char* word : list) {
    if (ignoreCase ? strcasecmp(token.c_str(), word) == 0 : token == word) return true;
  }
  return false;
}

}  // namespace

// ---- colouring ----------------------------------------------------------------------------

COLORREF kseScriptEditor::ToColorRef(u32 argb) {
  // The alpha byte is dropped and the order turned round, as a COLORREF keeps red in its lowest
  // byte: 0xFF102030 becomes 0x00302010.
  return RGB(static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb));
}

// Cuts the next token out of the line as the half-open range from start to end, and leaves p
// behind it for the next call. "a += b;" gives the ranges 0-1, 2-4, 5-6 and 6-7. False means the
// end of the line, a NUL, or a quote that is not closed on this line.
bool kseScriptEditor::NextToken(const std::string& line, size_t& p, size_t& start, size_t& end) {
  const size_t size = line.size();
  if (p >= size) return false;
  while (p < size && krIsBlank(line[p])) ++p;
  if (p >= size || line[p] == 0) return false;
  start = p;
  end = p + 1;
  const char c = line[p];
  if (c == '"' || c == '\'') {
    size_t close = p + 1;
    while (close < size && line[close] != c && line[close] != '\r' && line[close] != '\n') ++close;
    // Without its closing quote there is no token, so ColourLine stops here and leaves the colours
    // of the rest as they are.
    if (close >= size || line[close] != c) return false;
    end = close + 1;
  } else if (kseIsPunctuation(c)) {
    // A token that begins with a round or square bracket or ';' is one character long, so "()"
    // gives two tokens. Other punctuation takes in the run that follows it, up to a blank or ';':
    // "+=;" gives "+=" and ";".
    if (!std::strchr("();[]", c)) {
      while (end < size && line[end] != 0 && !krIsBlank(line[end]) && line[end] != ';' && kseIsPunctuation(line[end]))
        ++end;
    }
  } else {
    while (end < size && line[end] != 0 && !krIsBlank(line[end]) && !kseIsPunctuation(line[end])) ++end;
  }
  p = end;
  return true;
}

// Sorts a token into the kind that serves as index into m_tokenColours. The first test that fits
// wins, so the order of the tests matters.
i32 kseScriptEditor::ClassifyToken(const std::string& token) {
  if (token.size() >= 2 && (token.front() == '"' || token.front() == '\'') && token.back() == token.front())
    return kQUOTED;
  // The word tables are matched with letter case: "if" is a statement word, "IF" is not.
  if (kseInList(token, kDirectives, false)) return kDIRECTIVE;
  if (kseInList(token, kTypeWords, false)) return kTYPE_WORD;
  if (kseInList(token, kStatementWords, false)) return kSTATEMENT_WORD;
  if ((token.size() == 1 && kseIsPunctuation(token[0])) || kseInList(token, kCompoundOperators, true)) return kOPERATOR;
  // The digits are checked from the third character on, so "0x1F" tests "1F". The cast is needed
  // because isxdigit is undefined for negative char values.
  if (token.size() > 2 && token[0] == '0' &&
      std::all_of(token.begin() + 2, token.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return kINTEGER;
  const bool minus = !token.empty() && token[0] == '-';
  // True when the token consists of digits and characters of the set alone. The NUL is kept from
  // strchr, which would find it in any set.
  auto only = [&token](const char* set) {
    return std::all_of(token.begin(), token.end(),
                       [set](char c) { return (c >= '0' && c <= '9') || (c != 0 && std::strchr(set, c)); });
  };
  // The integer test must come before the real test, because the wider set accepts whatever the
  // narrower one does. "12" ends here, while "1.5" fails on the point and passes the next line.
  if (only("+-")) return minus ? kMINUS_INTEGER : kINTEGER;
  if (only("+-.")) return minus ? kMINUS_REAL : kREAL;
  return kDEFAULT;
}

// Colours one line token by token; start is the position of its first character in the whole text,
// and token offsets are added to it. Formatting works through the selection, which this method
// moves and does not restore; ColourLines hides it and puts the caret back.
void kseScriptEditor::ColourLine(const std::string& line, i32 start) {
  CHARFORMAT2A format{};
  format.cbSize = sizeof(format);
  // The mask limits the change to the colour, so font and other attributes stay.
  format.dwMask = CFM_COLOR;
  size_t p = 0, from = 0, to = 0;
  while (NextToken(line, p, from, to)) {
    const i32 b = start + static_cast<i32>(from);
    // The run of punctuation may be longer, as in "//---", so the first two characters are tested.
    // Everything from there to the line end takes the comment colour in one step, without its
    // '\r'.
    if (to - from >= 2 && line[from] == '/' && line[from + 1] == '/') {
      i32 end = start + static_cast<i32>(line.size());
      if (!line.empty() && line.back() == '\r') --end;
      SendMessageA(m_hSource, EM_SETSEL, static_cast<WPARAM>(b), end);
      format.crTextColor = ToColorRef(m_tokenColours[kCOMMENT]);
      SendMessageA(m_hSource, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
      return;
    }
    SendMessageA(m_hSource, EM_SETSEL, static_cast<WPARAM>(b), b + static_cast<i32>(to - from));
    format.crTextColor = ToColorRef(m_tokenColours[ClassifyToken(line.substr(from, to - from))]);
    SendMessageA(m_hSource, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  }
}

void kseScriptEditor::ColourLines(i32 firstLine, i32 count) {
  const std::string text = GetText();
  if (text.empty()) return;
  DWORD selection = 0;
  // Only the start of the selection is fetched; it is what the caret returns to at the end.
  SendMessageA(m_hSource, EM_GETSEL, reinterpret_cast<WPARAM>(&selection), 0);
  const LRESULT first = SendMessageA(m_hSource, EM_LINEINDEX, static_cast<WPARAM>(firstLine), 0);
  // The control answers -1 for a line it does not have.
  if (first < 0) return;
  size_t q = static_cast<size_t>(first);
  // Hides the selection while it jumps from token to token. Every path from here on must reach the
  // call that shows it again.
  SendMessageA(m_hSource, EM_HIDESELECTION, 1, 0);
  i32 line = firstLine;
  do {
    SendMessageA(m_hSource, EM_SETSEL, q, static_cast<LPARAM>(q));
    size_t b = q;
    while (b > 0 && text[b - 1] != '\r' && text[b - 1] != '\n') --b;
    size_t e = q;
    while (e < text.size() && text[e] != '\r' && text[e] != '\n') ++e;
    // The line end belongs to the piece, so q lands on the next line. In "ab\rcd" the first piece
    // is 0 to 3 and q becomes 3.
    if (e < text.size()) ++e;
    ColourLine(text.substr(b, e - b), static_cast<i32>(b));
    q += e - b;
    // An empty last line gives an empty piece; q would not move.
    if (e == b) break;
    ++line;
  } while (line <= firstLine + count && q < text.size());
  SendMessageA(m_hSource, EM_SETSEL, static_cast<WPARAM>(first), first);
  // Both ends are the old start, so a marked range comes back as a plain caret.
  SendMessageA(m_hSource, EM_SETSEL, selection, static_cast<LPARAM>(selection));
  CHARFORMAT2A format{};
  format.cbSize = sizeof(format);
  format.dwMask = CFM_COLOR;
  format.crTextColor = ToColorRef(m_tokenColours[kDEFAULT]);
  // With an empty selection the format applies to what is typed next, so new text starts in the
  // default colour.
  SendMessageA(m_hSource, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  SendMessageA(m_hSource, EM_HIDESELECTION, 0, 0);
}

void kseScriptEditor::DetectChanges() {
  const std::string text = GetText();
  const std::string& seen = s_lastSeenText;
  // Exact comparison: a change of letter case is a change too.
  if (text != seen) {
    // The first difference after NewFile or LoadFile comes from the new text itself and must not
    // count as an edit.
    if (m_justLoaded)
      m_justLoaded = 0;
    else
      m_modified = 1;
    // These are the last indices of both texts, signed because an empty text gives -1.
    const i64 a = static_cast<i64>(seen.size()) - 1;
    const i64 z = static_cast<i64>(text.size()) - 1;
    // When the text has grown, j runs over the equal beginning and i back over the equal end; what
    // lies between is new. From "ab\rcd" to "ab\rXcd" both stop at 3, so only the second line is
    // coloured.
    if (a < z) {
      i64 j = 0;
      while (j < a && seen[static_cast<size_t>(j)] == text[static_cast<size_t>(j)]) ++j;
      i64 i = z, k = a;
      while (i > 0 && k >= 0 && seen[static_cast<size_t>(k)] == text[static_cast<size_t>(i)]) {
        --i;
        --k;
      }
      const i32 c = static_cast<i32>(SendMessageA(m_hSource, EM_LINEFROMCHAR, static_cast<WPARAM>(j), 0));
      const i32 d = static_cast<i32>(SendMessageA(m_hSource, EM_LINEFROMCHAR, static_cast<WPARAM>(i), 0));
      if (d >= c) ColourLines(c, d - c);
    } else {
      // When text was removed or replaced at equal or shorter length, the caret's line and the one
      // after it are coloured.
      const i32 caret = static_cast<i32>(SendMessageA(m_hSource, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0));
      ColourLines(caret, 1);
    }
  }
  // Must come last, as seen refers to this same string.
  s_lastSeenText = text;
}

void kseScriptEditor::WatchScroll() {
  const i32 first = static_cast<i32>(SendMessageA(m_hSource, EM_GETFIRSTVISIBLELINE, 0, 0));
  if (s_lastFirstVisible < 0) {
    s_lastFirstVisible = first;
  } else if (first != s_lastFirstVisible || m_gutterRedraw) {
    PaintGutter();
    s_lastFirstVisible = first;
    m_gutterRedraw = 0;
  }
  SendMessageA(m_hSource, EM_LINESCROLL, 0, 0);
}

void kseScriptEditor::PaintGutter() {
  // The shapes are collected first and drawn at the end by DrawGutterShapes, so each paint starts
  // with an empty list.
  m_gutterShapes.clear();
  RECT main{};
  if (!m_hMain || !GetWindowRect(m_hMain, &main)) return;
  const int width = main.right - main.left;
  bool anyPanel = std::any_of(std::begin(m_panelShown), std::end(m_panelShown), [](u8 f) { return f != 0; });
  // With a panel shown the gutter moves right to about a third of the window: a width of 900 gives
  // 297.
  const int left = anyPanel ? width / 3 - 3 : 0;
  UpdateStatusBar();
  RECT view{};
  if (m_hSource && GetWindowRect(m_hSource, &view)) {
    const int height = view.bottom - view.top;
    // The strip goes in first because shapes are drawn in list order and it would cover the
    // others.
    m_gutterShapes.push_back({kseGutterShape::Strip, RECT{left, 0, left + kseGutterWidth, height}});
    kscEngine* engine = Engine();
    if (!m_currentFile.IsEmpty() && engine) {
      const i32 first = static_cast<i32>(SendMessageA(m_hSource, EM_GETFIRSTVISIBLELINE, 0, 0));
      const kscBreakPointsCtrl& debugger = engine->m_debugger;
      auto lineOf = [first](int row) { return static_cast<u16>(first + 1 + row); };
      if (debugger.IsBreakPoint(m_currentFile, lineOf(0)))
        m_gutterShapes.push_back({kseGutterShape::BreakPoint, RECT{left + 4, 4, left + 16, 16}});
      if (height - 30 > 10) {
        // Rows are taken as 16 pixels high, with row 0 handled above. For a height of 100, y takes
        // the values 20, 36, 52 and 68; at 84 the test 74 < 70 fails.
        for (int row = 1, y = 4 + 16; y - 16 + 6 < height - 30; ++row, y += 16) {
          if (debugger.IsBreakPoint(m_currentFile, lineOf(row)))
            m_gutterShapes.push_back({kseGutterShape::BreakPoint, RECT{left + 4, y, left + 16, y + 12}});
        }
      }
      // The bar lies inside the square of the breakpoint dot and is added later, so a stop on a
      // breakpoint shows both. The same holds for the rows below.
      if (m_breakLine == lineOf(0))
        m_gutterShapes.push_back({kseGutterShape::StopBar, RECT{left + 5, 7, left + 15, 12}});
      if (height - 30 > 7) {
        for (int row = 1, y = 7 + 16; y < height - 30; ++row, y += 16) {
          if (m_breakLine == lineOf(row))
            m_gutterShapes.push_back({kseGutterShape::StopBar, RECT{left + 5, y, left + 15, y + 5}});
        }
      }
    }
  }
  DrawGutterShapes();
}

void kseScriptEditor::DrawGutterShapes() const {
  // The device context covers the client area of the main window, so the shapes' coordinates are
  // relative to that and not to the source view.
  HDC dc = GetDC(m_hMain);
  if (!dc) return;
  HPEN greyPen = CreatePen(PS_SOLID, 0, kGutterGrey);
  HBRUSH greyBrush = CreateSolidBrush(kGutterGrey);
  HPEN breakPen = CreatePen(PS_SOLID, 0, kBreakPointColour);
  HBRUSH breakBrush = CreateSolidBrush(kBreakPointColour);
  HPEN stopPen = CreatePen(PS_SOLID, 0, kStopBarPen);
  HBRUSH stopBrush = CreateSolidBrush(kStopBarBrush);
  // The original pen and brush are kept, because the device context must get them back before the
  // new ones are deleted.
  const HGDIOBJ oldPen = SelectObject(dc, greyPen);
  const HGDIOBJ oldBrush = SelectObject(dc, greyBrush);
  for (const kseGutterShape& shape : m_gutterShapes) {
    const RECT& r = shape.m_rect;
    switch (shape.m_kind) {
      case kseGutterShape::Strip:
        SelectObject(dc, greyPen);
        SelectObject(dc, greyBrush);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        break;
      case kseGutterShape::BreakPoint:
        SelectObject(dc, breakPen);
        SelectObject(dc, breakBrush);
        Ellipse(dc, r.left, r.top, r.right, r.bottom);
        break;
      case kseGutterShape::StopBar:
        SelectObject(dc, stopPen);
        SelectObject(dc, stopBrush);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        break;
    }
  }
  // An object still selected in a device context cannot be deleted, so this comes before
  // DeleteObject.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  ReleaseDC(m_hMain, dc);
  for (HGDIOBJ object :
       {static_cast<HGDIOBJ>(greyPen), static_cast<HGDIOBJ>(greyBrush), static_cast<HGDIOBJ>(breakPen),
        static_cast<HGDIOBJ>(breakBrush), static_cast<HGDIOBJ>(stopPen), static_cast<HGDIOBJ>(stopBrush)})
    DeleteObject(object);
}
