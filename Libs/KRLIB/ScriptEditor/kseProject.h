// Script projects without a window: a project file is plain text, one script
// path per line. Compiling a project compiles each listed file that exists,
// in order; the game does it at level load and the script editor when the
// user opens a project. Paths written into projects are relative to the
// current folder, lower case, with backslashes.
#pragma once

#include <functional>
#include <vector>

#include "Core/krStringBasic.h"

class kscEngine;

// The relative form of a path from the current folder (or the given one); a
// path on another drive stays absolute. Folders are compared name by name.
void kseMakeRelativePath(krString& out, const krString& path);
void kseMakeRelativePath(krString& out, const krString& path, const krString& currentFolder);
// The full name under which the debugger knows a script file.
void kseMakeFullPath(krString& out, const krString& path);

// The lines of a project file, line feeds and carriage returns removed,
// blank lines left out. False (logged) when it cannot be opened.
bool kseReadProject(const krString& projectPath, std::vector<krString>& lines);

struct kseProjectOptions {
  // When not empty, listed files must lie below this folder; others are
  // refused with a log line (projects that come with level data).
  krString m_rootFolder;
  // Called with each file's full name just before it is compiled.
  std::function<void(const krString& fullName)> m_beforeCompile;
};

// Compiles every listed file that exists; a missing file is skipped with a
// log line. The number of files compiled, -1 when the project cannot be
// opened. Nothing is reset first: the caller decides.
i32 kseCompileProject(kscEngine& engine, const krString& projectPath, const kseProjectOptions& options);
