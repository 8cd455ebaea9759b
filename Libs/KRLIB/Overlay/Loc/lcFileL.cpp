/*
 * Reads localisation files into a table of texts found by lower-cased key. Load guards against
 * include loops, reads the whole file as UTF-16 and hands it to a Parser, whose Run checks the
 * header word and picks the keyed or the quoted reader. Both readers store through Add. An
 * #INCLUDE calls Load again on the same lcFileL, so nested files share its table, folder,
 * extension and guard, while each has its own Parser and position. A failed read returns false but
 * keeps the entries added before it.
 */
#include "Overlay/Loc/lcFileL.h"

#include <cstdlib>
#include <cstring>

#include "Core/krCharClass.h"
#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krUniDesc.h"

namespace {

bool IsLineBreak(krWChar c) { return c == '\r' || c == '\n'; }

// Each UTF-16 unit cut to its low byte.
krString Narrow(const krWChar* b, const krWChar* e) {
  krString s;
  u32 n = static_cast<u32>(e - b);
  if (!s.Reserve(n + 1)) return s;
  for (u32 i = 0; i < n; ++i) s.GetData()[i] = static_cast<char>(b[i] & 0xFF);
  s.GetData()[n] = 0;
  s.RecomputeLength();
  return s;
}

void AssignWide(krWString& s, const krWChar* b, const krWChar* e) {
  u32 n = static_cast<u32>(e - b);
  if (!s.Reserve(n + 1)) return;
  if (n) std::memcpy(s.GetData(), b, n * sizeof(krWChar));
  s.GetData()[n] = 0;
  s.RecomputeLength();
}

bool WordEquals(const krWChar* b, const krWChar* e, const char* word, bool noCase) {
  u32 n = static_cast<u32>(std::strlen(word));
  if (static_cast<u32>(e - b) != n) return false;
  for (u32 i = 0; i < n; ++i) {
    krWChar c = b[i];
    krWChar w = static_cast<unsigned char>(word[i]);
    if (noCase ? !krEqualNoCase(c, w) : c != w) return false;
  }
  return true;
}

bool StartsWith(const krWChar* b, const krWChar* e, const char* prefix) {
  u32 n = static_cast<u32>(std::strlen(prefix));
  if (static_cast<u32>(e - b) < n) return false;
  for (u32 i = 0; i < n; ++i)
    if (b[i] != static_cast<unsigned char>(prefix[i])) return false;
  return true;
}

// Text that does not start with a number gives 0, which Run rejects as a version; values beyond 32
// bits are clamped to the nearest limit.
i32 Atol(const krString& s) {
  long long v = std::strtoll(s.GetText(), nullptr, 10);
  if (v > 0x7FFFFFFFLL) return 0x7FFFFFFF;
  if (v < -0x80000000LL) return static_cast<i32>(-0x7FFFFFFF - 1);
  return static_cast<i32>(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// The reader of one file's text.

class lcFileL::Parser {
 public:
  // Keeps pointers into the text and the path, so both must outlive the parser; Load holds them
  // until Run returns.
  Parser(lcFileL& file, const krWString& text, const char* path)
      : m_file(file), m_pText(text.GetText()), m_length(text.GetLength()), m_path(path) {}

  bool Run() {
    const krWChar *b, *e;
    if (!NextWord(b, e)) {
      KR_LOG(krLOG_FAILED, "Invalid file '%s'. Unable to read first word", m_path);
      return false;
    }
    // A file that opens with the quoted header keeps this 2. A header of #FILE_VERSION 2 leads to
    // the quoted reader as well.
    i32 version = 2;
    if (WordEquals(b, e, "#FILE_VERSION", true)) {
      if (!NextWord(b, e)) {
        KR_LOG(krLOG_FAILED, "Unable to decode key #FILE_VERSION, file '%s'", m_path);
        return false;
      }
      version = Atol(Narrow(b, e));
    } else if (!StartsWith(b, e, "FILE_VERSION=\"")) {
      KR_LOG(krLOG_FAILED, "Invalid Header. #FILE_VERSION not found at the beginning of the file '%s'", m_path);
      return false;
    }
    SkipLineBreaks();
    if (version == 2) {
      m_file.m_version = 2;
      return ParseQuotedFields();
    }
    if (version == 3) {
      m_file.m_version = 3;
      return ParseKeyed();
    }
    KR_LOG(krLOG_FAILED, "Invalid file '%s'. Unsupported file version %d", m_path, version);
    return false;
  }

 private:
  // Words are separated by blanks; the text ends at its end (or first NUL).
  bool NextWord(const krWChar*& b, const krWChar*& e) {
    while (m_pos < m_length && krIsBlank(m_pText[m_pos])) ++m_pos;
    if (m_pos >= m_length) return false;
    b = m_pText + m_pos;
    while (m_pos < m_length && !krIsBlank(m_pText[m_pos])) ++m_pos;
    e = m_pText + m_pos;
    return true;
  }

  void SkipLineBreaks() {
    // Two units take one CR LF pair, so blank lines after it stay part of a text; with bare LF,
    // two line ends are taken.
    for (int i = 0; i < 2 && m_pos < m_length && IsLineBreak(m_pText[m_pos]); ++i) ++m_pos;
  }

  void SkipToLineEnd() {
    while (m_pos < m_length && !IsLineBreak(m_pText[m_pos])) ++m_pos;
  }

  i32 Line() const {
    u32 count = 0;
    // Counting stops at 10000 line feeds, so the highest line number given is 10001.
    for (u32 i = 0; i < m_pos && count < 10000; ++i)
      if (m_pText[i] == '\n') ++count;
    return static_cast<i32>(count) + 1;
  }

  // Keyed files: "#FIELD_ID key" lines start texts, "#=" words start
  // comments, "#INCLUDE name" reads another file into the same table.
  bool ParseKeyed() {
    // field is the entry waiting for its text, null when none is open. The text runs from
    // textStart to lastEnd, the end of its last word, so inner spacing is kept and trailing blanks
    // are dropped.
    lcFileLEntry* field = nullptr;
    u32 textStart = 0;
    u32 lastEnd = 0;
    bool hasWords = false;
    // Clearing field ends the text for good: words that follow are ignored until the next
    // #FIELD_ID.
    auto closeWithText = [&]() {
      AssignWide(field->m_text, m_pText + textStart, m_pText + lastEnd);
      field = nullptr;
    };
    const krWChar *b, *e;
    for (;;) {
      if (!NextWord(b, e)) {
        if (field && hasWords) closeWithText();
        return true;
      }
      if (e - b >= 2 && b[0] == '#' && b[1] == '=') {
        // A comment after words ends the text; one before the first word just moves the text's
        // start past the comment line.
        if (field && hasWords) closeWithText();
        SkipToLineEnd();
        SkipLineBreaks();
        if (field) textStart = m_pos;
      } else if (WordEquals(b, e, "#FIELD_ID", true)) {
        if (field && hasWords) {
          closeWithText();
        } else if (field) {
          // This is logged without stopping: the earlier entry stays in the table with an empty
          // text and reading goes on.
          KR_LOG(krLOG_FAILED, "Two fields #FIELD_ID without text between, fic(%s),line(%d)", m_path, Line());
        }
        field = nullptr;
        const krWChar *kb, *ke;
        if (!NextWord(kb, ke)) {
          KR_LOG(krLOG_FAILED, "Unable to decode key #FIELD_ID, fic(%s) line(%d)\nField name not found", m_path,
                 Line());
          return false;
        }
        SkipToLineEnd();
        SkipLineBreaks();
        // The rest of the key's line was skipped above, so the text starts on the next line. A key
        // read before loses its old text here, even if no new text follows.
        field = m_file.Add(Narrow(kb, ke));
        textStart = m_pos;
        hasWords = false;
      } else if (WordEquals(b, e, "#INCLUDE", true)) {
        if (field && hasWords) closeWithText();
        const krWChar *nb, *ne;
        if (!NextWord(nb, ne)) {
          KR_LOG(krLOG_FAILED, "Unable to decode key #INCLUDE, fic(%s) line(%d)\nFile name not found", m_path, Line());
          return false;
        }
        SkipLineBreaks();
        // The folder and extension are those set by SetPath, not those of the including file: with
        // folder loc and extension txt, #INCLUDE menu reads loc\menu.txt.
        krString path(m_file.m_folder.GetText());
        path.AppendChar('\\');
        path.Append(Narrow(nb, ne));
        if (!m_file.m_extension.IsEmpty()) {
          path.AppendChar('.');
          path.Append(m_file.m_extension);
        }
        // The nested file gets its own Parser, so m_pos here stays behind the file name. One
        // failed include fails the including file too.
        if (!m_file.Load(path.GetText())) {
          KR_LOG(krLOG_FAILED, "Unable to include file '%s', fic(%s) line(%d)", path.GetText(), m_path, Line());
          return false;
        }
        if (field) textStart = m_pos;
      } else {
        hasWords = true;
        lastEnd = static_cast<u32>(e - m_pText);
      }
    }
  }

  // Quoted-field files: lines NAME="VALUE" ending in CR LF.
  bool ParseQuotedFields() {
    // Both start as true so that the first FIELD_ID passes; a later one needs a TEXT and a
    // LAST_MODIFIED since the one before.
    bool textSeen = true;
    bool modifiedSeen = true;
    lcFileLEntry* current = nullptr;
    for (;;) {
      u32 eq = m_pos;
      while (eq < m_length && m_pText[eq] != '=') ++eq;
      if (eq >= m_length) return true;
      // The field ends at the line feed, so a value may hold further '=' signs. The shortest
      // accepted line, with an empty value, has its LF at eq + 4: two quotes and a CR lie between.
      u32 lf = eq + 1;
      while (lf < m_length && m_pText[lf] != '\n') ++lf;
      if (lf >= m_length) {
        KR_LOG(krLOG_FAILED, "There is no END OF LINE at the end of the file %s", m_path);
        return false;
      }
      // The quotes: right after the '=', and two places before the LF.
      if (lf < eq + 4 || m_pText[eq + 1] != '"' || m_pText[lf - 2] != '"') {
        krString shown = Narrow(m_pText + eq + 1, m_pText + lf);
        KR_LOG(krLOG_FAILED, " The signs \" are in the wrong place : %s fic(%s),line(%d)", shown.GetText(), m_path,
               Line());
        return false;
      }
      krString name = Narrow(m_pText + m_pos, m_pText + eq);
      krWString value;
      // For a text starting with T="ab" and CR LF, eq is 1 and lf is 7, so the value is units 3
      // and 4.
      ReadValue(m_pText + eq + 2, m_pText + lf - 2, value);
      i32 line = Line();
      m_pos = lf + 1;

      if (name.EqualsNoCase("FILE_VERSION")) {
        m_file.m_version = Atol(Narrow(value.GetText(), value.GetText() + value.GetLength()));
      } else if (name.EqualsNoCase("FIELD_ID")) {
        krString key = Narrow(value.GetText(), value.GetText() + value.GetLength());
        if (!textSeen || !modifiedSeen) {
          if (!modifiedSeen)
            KR_LOG(krLOG_FAILED, "The field FIELD_ID %s is not preceded by a field LAST_MODIFIED, fic(%s), line(%d)",
                   key.GetText(), m_path, line);
          if (!textSeen)
            KR_LOG(krLOG_FAILED, "The field FIELD_ID %s is not preceded by a field TEXT, fic(%s),line(%d)",
                   key.GetText(), m_path, line);
          return false;
        }
        current = m_file.Add(key);
        textSeen = false;
        modifiedSeen = false;
      } else if (name.EqualsNoCase("TEXT")) {
        if (textSeen) {
          KR_LOG(krLOG_FAILED, "Two fields TEXT without a field FIEL_ID between, fic(%s),line(%d)", m_path, line);
          return false;
        }
        textSeen = true;
        if (current) current->m_text = std::move(value);
      } else if (name.EqualsNoCase("LAST_MODIFIED")) {
        if (modifiedSeen) {
          KR_LOG(krLOG_FAILED, "Two fields LAST_MODIFIED without a field FIEL_ID between, fic(%s),line(%d)", m_path,
                 line);
          return false;
        }
        modifiedSeen = true;
      } else if (name.EqualsNoCase("TIME_CODE")) {
        // A TIME_CODE before the first FIELD_ID has no entry to go to and is dropped; names not
        // handled here are skipped.
        if (current) current->m_timeCode = std::move(value);
      }
    }
  }

  // A quoted value with every "<BR>" made one CR.
  static void ReadValue(const krWChar* b, const krWChar* e, krWString& out) {
    u32 n = static_cast<u32>(e - b);
    if (!out.Reserve(n + 1)) return;
    krWChar* o = out.GetData();
    u32 w = 0;
    for (const krWChar* p = b; p < e;) {
      // The match is case-sensitive. A letter, the mark and another letter go from six units to
      // three, so the output never outgrows the n + 1 units reserved.
      if (e - p >= 4 && p[0] == '<' && p[1] == 'B' && p[2] == 'R' && p[3] == '>') {
        o[w++] = '\r';
        p += 4;
      } else {
        o[w++] = *p++;
      }
    }
    o[w] = 0;
    out.RecomputeLength();
  }

  lcFileL& m_file;
  const krWChar* m_pText;
  u32 m_length;
  const char* m_path;
  u32 m_pos = 0;
};

// ---------------------------------------------------------------------------
// lcFileL

lcFileLEntry::~lcFileLEntry() = default;

lcFileL::lcFileL() : m_entries(100) {}

lcFileL::~lcFileL() = default;

void lcFileL::SetPath(const char* path) {
  krString p(path ? path : "");
  GetFolderOfPath(m_folder, p);
  GetFileTitleOfPath(m_name, p);
  GetExtensionOfPath(m_extension, p);
}

krString lcFileL::GetIdentity() const {
  krString id(m_folder.GetText());
  id.AppendChar('\\');
  id.Append(m_name);
  if (!m_extension.IsEmpty()) {
    id.AppendChar('.');
    id.Append(m_extension);
  }
  return id;
}

bool lcFileL::Load() { return Load(GetIdentity().GetText()); }

bool lcFileL::Load(const char* path) {
  if (!path) return false;
  // Included files come through here again while the outer scopes are still open, so m_loading
  // knows the chain of files being read.
  krIncludeGuard::Scope scope(m_loading, krString(path));
  if (scope.GetResult() == krIncludeGuard::kCycle) {
    KR_LOG(krLOG_FAILED, "Include loop: file '%s' is already being read", path);
    return false;
  }
  if (scope.GetResult() != krIncludeGuard::kOk) {
    KR_LOG(krLOG_FAILED, "Includes deeper than %u files at file '%s'", lcFILE_MAX_INCLUDE_DEPTH, path);
    return false;
  }

  krFile file(path, "rb");
  if (!file.IsOpen()) {
    KR_LOG(krLOG_FAILED, "Error loading file '%s'", path);
    return false;
  }
  krWString text;
  bool read = krUniDesc::ReadUnicodeText(file, text);
  // Closed before parsing, so nested includes do not keep a chain of files open.
  file.Close();
  if (!read) {
    KR_LOG(krLOG_FAILED, "Error loading file '%s'", path);
    return false;
  }
  Parser parser(*this, text, path);
  return parser.Run();
}

lcFileLEntry* lcFileL::Add(const krString& key) {
  krString lower(key.GetText());
  lower.ToLower();
  bool inserted = false;
  // The node may hold an older entry, so its fields are reset below. Menu and MENU share the key
  // menu, and m_key keeps the spelling read last.
  EntryMap::Node* node = m_entries.Insert(lower, lower, lcFileLEntry(), &inserted);
  lcFileLEntry& entry = node->m_value;
  entry.m_key.Truncate(0);
  entry.m_key.AppendText(key.GetText());
  entry.m_text.Release();
  entry.m_timeCode.Release();
  return &entry;
}

lcFileLEntry* lcFileL::Find(const char* key) const {
  // Keys are stored lower-cased, so the search key is lower-cased too; null is searched as an
  // empty key.
  krString lower(key ? key : "");
  lower.ToLower();
  return m_entries.Find(lower);
}

lcFileLEntry* lcFileL::Find(const krWString& key) const {
  // Narrowed the way the parser narrows keys, so a wide key meets the stored form.
  krString narrow = Narrow(key.GetText(), key.GetText() + key.GetLength());
  return Find(narrow.GetText());
}

void lcFileL::Clear() { m_entries.Clear(); }

void lcFileL::TakeContents(lcFileL& other) {
  // Without this test Clear would empty the very table that is to be taken over.
  if (&other == this) return;
  Clear();
  other.m_entries.ForEach(
      [this](const krString& key, lcFileLEntry& entry) { m_entries.Insert(key, key, std::move(entry), nullptr); });
  other.Clear();
  m_extension = std::move(other.m_extension);
  m_name = std::move(other.m_name);
  m_folder = std::move(other.m_folder);
  m_version = other.m_version;
  other.m_version = 0;
}
