// A situation archive being saved: it is written to a fresh temporary archive
// beside the target and put in its place only when committed and on the
// disk (krSafeFile), so a failed save never destroys the previous situation.
#pragma once

#include "Core/krFileZipDir.h"
#include "Core/krSafeFile.h"
#include "Core/krStringBasic.h"

class wdSituationWriter {
 public:
  wdSituationWriter() = default;
  // A writer that was not committed closes its archive and deletes the
  // temporary file.
  ~wdSituationWriter();
  wdSituationWriter(const wdSituationWriter&) = delete;
  wdSituationWriter& operator=(const wdSituationWriter&) = delete;

  // Opens the temporary archive for the target with the archive mode ("wb",
  // "wbpk"); false with a log line when it cannot be created.
  bool Open(const char* target, const char* mode);
  // The archive to fill, null when none is open.
  krFileZipDir* GetArchive() { return m_bOpen ? &m_archive : nullptr; }
  // Closes the archive, checks that it reads back and renames it over the
  // target. False (the target untouched, the temporary file deleted) when
  // any step fails.
  bool Commit();
  // Closes and deletes the temporary archive.
  void Abandon();

  const char* GetTemporaryPath() const { return m_file.GetTemporaryPath(); }

 private:
  krFileZipDir m_archive;
  krSafeFile m_file;
  krString m_target;
  bool m_bOpen = false;
};
