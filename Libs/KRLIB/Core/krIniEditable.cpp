#include "Core/krIniEditable.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include "Core/krCharClass.h"
#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krSafeFile.h"
#include "Win32/plWin32File.h"

namespace {

// First character of a kept line after its leading blanks.
u32 SkipLeadingBlanks(const krString& line) {
  u32 i = 0;
  while (i < line.GetLength() && krIsSpaceOrTab(line[i])) ++i;
  return i;
}

bool StartsSection(const krString& line) {
  u32 i = SkipLeadingBlanks(line);
  return i < line.GetLength() && line[i] == '[';
}

// The line is the header "[NAME]" of the change: after its leading blanks it
// begins with the header, compared without regard to case.
bool IsHeaderLine(const krString& line, const krString& header) {
  u32 i = SkipLeadingBlanks(line);
  if (line.GetLength() - i < header.GetLength()) return false;
  for (u32 j = 0; j < header.GetLength(); ++j)
    if (krToUpperAscii(line[i + j]) != header[j]) return false;
  return true;
}

// Position of the '=' of a key line whose key name equals the key (without
// regard to case); -1 for any other line (comments, other keys, no '=').
i32 FindKeyLine(const krString& line, const krString& key) {
  u32 b = SkipLeadingBlanks(line);
  if (b >= line.GetLength() || line[b] == ';') return -1;
  const char* text = line.GetText();
  const char* eq = std::strchr(text + b, '=');
  if (!eq) return -1;
  u32 e = static_cast<u32>(eq - text);
  while (e > b && krIsSpaceOrTab(text[e - 1])) --e;
  if (e - b != key.GetLength()) return -1;
  for (u32 j = 0; j < key.GetLength(); ++j)
    if (krToUpperAscii(text[b + j]) != key[j]) return -1;
  return static_cast<i32>(eq - text);
}

// The first ';' of the line that is not inside double quotes, at or after
// `from`; the length of the line when there is none.
u32 FindComment(const krString& line, u32 from) {
  bool quoted = false;
  for (u32 i = 0; i < line.GetLength(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted && i >= from) {
      return i;
    }
  }
  return line.GetLength();
}

krString KeyLine(const krString& key, const krString& value) {
  krString line(key.GetText());
  line.AppendText(" = ");
  line.Append(value);
  return line;
}

}  // namespace

krIniChangeList::~krIniChangeList() = default;

krIniEditable::krIniEditable() = default;

krIniEditable::~krIniEditable() = default;

bool krIniEditable::Load(const char* path, bool ordered) {
  krString name(path);  // the path may be this file's own name
  Clear();
  m_lines.clear();
  m_changes.clear();
  m_fileName = name;
  m_bOrderedSave = ordered ? 1 : 0;
  FileText file;
  if (!file.Read(name.GetText(), true, true)) return false;

  const char* text = file.GetText();
  u32 length = file.GetLength();
  for (u32 at = 0; at < length;) {
    const char* nl = static_cast<const char*>(std::memchr(text + at, '\n', length - at));
    u32 end = nl ? static_cast<u32>(nl - text) : length;
    m_lines.emplace_back();
    krString& line = m_lines.back();
    if (line.Reserve(end - at + 1)) {
      std::memcpy(line.GetData(), text + at, end - at);
      line.GetData()[end - at] = 0;
      line.RecomputeLength();
    }
    at = nl ? end + 1 : length;
  }
  StoreText(text, length, ordered);
  if (FindUpperSection("#INCLUDE")) BuildHeritage();
  m_bLoaded = 1;
  return true;
}

// ---------------------------------------------------------------------------
// Setters.

bool krIniEditable::SetString(const char* section, const char* key, const krString& value) {
  if (GetString(section, key, nullptr) && krString::StrICmp(m_value.GetText(), value.GetText()) == 0) return false;
  if (!HasOwnSection(section)) AddSection(section);
  krINISection* own = FindSection(section);
  if (own && own->FindKey(key)) {
    Record(krIniChange::kModify, section, key, value.GetText());
    own->SetValue(key, value.GetText());
  } else {
    AddKey(section, key, value.GetText());
  }
  return true;
}

bool krIniEditable::SetText(const char* section, const char* key, const char* text) {
  krString value(text ? text : "");
  return SetString(section, key, value);
}

bool krIniEditable::SetInt(const char* section, const char* key, i32 value) {
  if (GetInt(section, key, 0x7FFFFFFF) == value) return false;
  krString text;
  text.Sprintf("%d", value);
  return SetString(section, key, text);
}

bool krIniEditable::SetBool(const char* section, const char* key, bool value) {
  if (GetBool(section, key, !value) == value) return false;
  krString text;
  text.Sprintf("%d", value ? 1 : 0);
  return SetString(section, key, text);
}

bool krIniEditable::SetFloat(const char* section, const char* key, f32 value) {
  if (GetFloat(section, key, FLT_MAX) == value) return false;
  krString text;
  text.Sprintf("%g", static_cast<double>(value));
  return SetString(section, key, text);
}

bool krIniEditable::RemoveKey(const char* section, const char* key) {
  krINISection* own = FindSection(section);
  if (!own || !own->RemoveKey(key)) return false;
  Record(krIniChange::kRemove, section, key, "");
  return true;
}

void krIniEditable::AddSection(const char* name) {
  char upper[krINI_MAX_NAME + 1];
  if (!krINIUpperName(name, upper)) return;
  if (FindUpperSection(upper)) return;
  CreateSection(upper, static_cast<u32>(std::strlen(upper)), m_bOrderedSave != 0);
  m_lines.emplace_back("");
  krString header("[");
  header.AppendText(name);
  header.AppendText("]");
  m_lines.push_back(header);
}

void krIniEditable::AddKey(const char* section, const char* key, const char* value) {
  if (!HasOwnSection(section)) AddSection(section);
  krINISection* own = FindSection(section);
  if (!own) return;
  krString k(key);
  krString v(value ? value : "");
  krString line = KeyLine(k, v);
  own->AddKeyLine(line.GetText(), line.GetLength());
  Record(krIniChange::kAdd, section, key, v.GetText());
}

void krIniEditable::Record(krIniChange::Mode mode, const char* section, const char* key, const char* value) {
  char s[krINI_MAX_NAME + 1];
  char k[krINI_MAX_NAME + 1];
  if (!krINIUpperName(section, s) || !krINIUpperName(key, k)) return;
  krIniChange change;
  change.m_header = "[";
  change.m_header.AppendText(s);
  change.m_header.AppendText("]");
  change.m_key = k;
  change.m_value = value;
  change.m_mode = mode;
  m_changes.push_back(std::move(change));
}

// ---------------------------------------------------------------------------
// Applying and saving.

// Each change sees the lines as the changes before it left them, so a key
// added and then changed, or removed and then set again, is saved as the
// maps hold it.
void krIniEditable::ApplyChanges() {
  for (const krIniChange& c : m_changes) Apply(c);
  m_changes.clear();
}

void krIniEditable::Apply(const krIniChange& change) {
  size_t header = 0;
  while (header < m_lines.size() && !(StartsSection(m_lines[header]) && IsHeaderLine(m_lines[header], change.m_header)))
    ++header;
  if (header == m_lines.size()) return;  // no header line: the change is dropped

  // Added and modified keys alike: the lines the key has take the value; a
  // key without a line gets one right after the section's first header.
  u32 touched = EditKeyLines(change, header);
  if (touched == 0 && change.m_mode != krIniChange::kRemove)
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(header + 1), KeyLine(change.m_key, change.m_value));
}

// A section may have several headers in the file (the keys of every block
// belong to it), and a key may have several lines (the last one gives the
// value): all of them are edited, so that the file reads back as the maps hold it.
u32 krIniEditable::EditKeyLines(const krIniChange& change, size_t firstHeader) {
  u32 touched = 0;
  bool inSection = false;
  for (size_t i = firstHeader; i < m_lines.size();) {
    krString& line = m_lines[i];
    if (StartsSection(line)) {
      inSection = IsHeaderLine(line, change.m_header);
      ++i;
      continue;
    }
    i32 eq = inSection ? FindKeyLine(line, change.m_key) : -1;
    if (eq < 0) {
      ++i;
      continue;
    }
    ++touched;
    if (change.m_mode == krIniChange::kRemove) {
      m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    u32 start = static_cast<u32>(eq) + 1;
    while (start < line.GetLength() && krIsSpaceOrTab(line[start])) ++start;
    u32 comment = FindComment(line, start);
    krString edited;
    edited.AssignRange(line, 0, start);
    edited.Append(change.m_value);
    if (comment < line.GetLength()) edited.AppendText(line.GetText() + comment);
    line = std::move(edited);
    ++i;
  }
  return touched;
}

bool krIniEditable::WriteLines(const char* path) {
  std::string text;
  for (const krString& line : m_lines) {
    text.append(line.GetText(), line.GetLength());
    text.push_back('\n');
  }
  return krWriteFileSafely(path, text.data(), text.size());
}

bool krIniEditable::Save() {
  ApplyChanges();
  const char* path = m_fileName.GetText();
  krString backup(path);
  backup.AppendText(".bak");
  const bool exists = FileExists(m_fileName, false);
  if (!exists || !IsFileWritable(m_fileName)) {
    if (exists) krCopyFileSafely(backup.GetText(), path);
    KR_LOG(krLOG_TRACE, "Unable to save '%s'.\nFile is write-protected", path);
    return false;
  }
  // The copy and the new text are each written whole or not at all: when
  // either fails, the file and its copy stay as they were.
  if (!krCopyFileSafely(backup.GetText(), path) || !WriteLines(path)) {
    KR_LOG(krLOG_TRACE, "Unable to save '%s'.\nWrite error", path);
    return false;
  }
  return true;
}
