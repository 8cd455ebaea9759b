// Saving a file whole without ever losing the previous one: the new content
// goes to a fresh temporary file beside the target, reaches the disk
// (flushed, checked, synced) and only then is renamed over the target. A
// failed save (a full disk, a write error) leaves the old file as it was and
// answers false. A target that is a symbolic link is saved through the link:
// the file it names is replaced and the link stays. The new file keeps the
// permission bits (and, where allowed, the owner) of the file it replaces;
// a read-only file is not replaced.
#pragma once

#include <string>

#include "Core/krTypes.h"

class krSafeFile {
 public:
  krSafeFile() = default;
  // A file that was not committed is abandoned.
  ~krSafeFile();
  krSafeFile(const krSafeFile&) = delete;
  krSafeFile& operator=(const krSafeFile&) = delete;

  // Creates the temporary file beside the target under a new name, created
  // exclusively, so nothing that lies there (a link included) is written
  // through, and locked until it is renamed. Temporary files of the same
  // target that no save holds (left by a save that was killed) are deleted
  // first. False with a log line on the file channel.
  bool Begin(const char* target);
  // Appends the bytes; false when they could not all be written (the save
  // then fails at Commit).
  bool Write(const void* data, u64 size);
  // The temporary file, for writers that open it by name themselves
  // (archives); they close it before Commit.
  const char* GetTemporaryPath() const { return m_temporary.c_str(); }
  // Syncs the temporary file and renames it over the target. False with a
  // log line when any step failed: the temporary file is deleted and the
  // target untouched.
  bool Commit();
  // Deletes the temporary file.
  void Abandon();
  bool IsOpen() const { return m_fd >= 0; }

 private:
  std::string m_target;     // the file the rename replaces (a link's target)
  std::string m_temporary;  // beside it
  std::string m_given;      // the target as given, for messages
  int m_fd = -1;
  bool m_failed = false;
};

// Writes the bytes as the whole file at the path through a krSafeFile.
bool krWriteFileSafely(const char* path, const void* data, u64 size);

// Copies a file on disk the same way; false, with the destination untouched,
// when the source cannot be read or the copy cannot be written.
bool krCopyFileSafely(const char* destination, const char* source);
