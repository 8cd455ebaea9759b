/*
 * Renames a finished file to its target name after resolving both to disk paths.
 */
#include "FrameworkBase/wdReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Win32/plWin32File.h"

// Only text is appended, so the temporary file shares the target's directory and the rename need
// not move it elsewhere.
krString wdTemporaryPathOf(const char* target) {
  krString path(target);
  path.AppendText(".tmp");
  return path;
}

bool wdReplaceFile(const char* source, const char* target) {
  if (!source || !target) return false;
  const std::string from = plWin32::ResolveDiskPath(source);
  const std::string to = plWin32::ResolveDiskPath(target);
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  KR_LOG(krLOG_FILE, "cannot replace <%s> by <%s> : %s", target, source, std::strerror(errno));
  return false;
}
