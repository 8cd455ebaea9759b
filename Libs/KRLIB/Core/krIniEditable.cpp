#include "Core/krIniEditable.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "Core/krCharClass.h"
#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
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
  m_added.clear();
  m_modified.clear();
  m_removed.clear();
  m_fileName = name;
  m_bOrderedSave = ordered ? 1 : 0;
  FileText file;
  if (!file.Read(name.GetText(), true)) return false;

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
    Record(m_modified, section, key, value.GetText());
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
  Record(m_removed, section, key, "");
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
  Record(m_added, section, key, v.GetText());
}

void krIniEditable::Record(krIniChangeList& list, const char* section, const char* key, const char* value) {
  char s[krINI_MAX_NAME + 1];
  char k[krINI_MAX_NAME + 1];
  if (!krINIUpperName(section, s) || !krINIUpperName(key, k)) return;
  krIniChange change;
  change.m_header = "[";
  change.m_header.AppendText(s);
  change.m_header.AppendText("]");
  change.m_key = k;
  change.m_value = value;
  list.push_back(std::move(change));
}

// ---------------------------------------------------------------------------
// Applying and saving.

void krIniEditable::ApplyChanges() {
  for (const krIniChange& c : m_modified) Apply(c, kModify);
  m_modified.clear();
  for (const krIniChange& c : m_added) Apply(c, kAdd);
  m_added.clear();
  for (const krIniChange& c : m_removed) Apply(c, kRemove);
  m_removed.clear();
}

void krIniEditable::Apply(const krIniChange& change, Mode mode) {
  size_t header = 0;
  while (header < m_lines.size() && !(StartsSection(m_lines[header]) && IsHeaderLine(m_lines[header], change.m_header)))
    ++header;
  if (header == m_lines.size()) return;  // no header line: the change is dropped

  if (mode == kAdd) {
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(header + 1), KeyLine(change.m_key, change.m_value));
    return;
  }
  for (size_t i = header + 1; i < m_lines.size() && !StartsSection(m_lines[i]); ++i) {
    krString& line = m_lines[i];
    i32 eq = FindKeyLine(line, change.m_key);
    if (eq < 0) continue;
    if (mode == kRemove) {
      m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
    u32 start = static_cast<u32>(eq) + 1;
    while (start < line.GetLength() && krIsSpaceOrTab(line[start])) ++start;
    u32 comment = FindComment(line, start);
    krString edited;
    edited.AssignRange(line, 0, start);
    edited.Append(change.m_value);
    if (comment < line.GetLength()) edited.AppendText(line.GetText() + comment);
    if (edited.IsEmpty()) {
      line.Truncate(0);
    } else {
      line = edited;
    }
    return;
  }
}

bool krIniEditable::WriteLines(const char* path) {
  krFile file(path, "wt");
  if (!file.IsOpen()) return false;
  bool ok = true;
  for (const krString& line : m_lines) {
    if (line.GetLength() && file.Write(line.GetText(), 1, line.GetLength()) != line.GetLength()) ok = false;
    if (file.Write("\n", 1, 1) != 1) ok = false;
  }
  file.Close();
  return ok;
}

bool krIniEditable::Save() {
  ApplyChanges();
  const char* path = m_fileName.GetText();
  krString backup(path);
  backup.AppendText(".bak");
  if (!FileExists(m_fileName, false) || !IsFileWritable(m_fileName)) {
    if (FileExists(m_fileName, false)) CopyFileOver(backup, m_fileName);
    KR_LOG(krLOG_TRACE, "Unable to save '%s'.\nFile is write-protected", path);
    return false;
  }
  // The new text goes to a temporary file first: a failed write leaves the
  // file and its copy as they were.
  krString temporary(path);
  temporary.AppendText(".tmp");
  if (!WriteLines(temporary.GetText())) {
    DeleteFileNamed(temporary);
    KR_LOG(krLOG_TRACE, "Unable to save '%s'.\nWrite error", path);
    return false;
  }
  CopyFileOver(backup, m_fileName);
  std::string from = plWin32::ResolveDiskPath(temporary.GetText());
  std::string to = plWin32::ResolveDiskPath(path);
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    DeleteFileNamed(temporary);
    KR_LOG(krLOG_TRACE, "Unable to save '%s'.\nWrite error", path);
    return false;
  }
  return true;
}
