/*
 * Builds a situation archive in a temporary file and releases it to the target only after it has
 * been closed and opened again for reading. Open starts the file before the archive, because the
 * archive needs its temporary path. Abandon drops whatever is pending, and also runs before each
 * Open and on destruction.
 */
#include "FrameworkBase/wdSituationWriter.h"

#include "Core/krLogChannelManager.h"

wdSituationWriter::~wdSituationWriter() { Abandon(); }

bool wdSituationWriter::Open(const char* target, const char* mode) {
  Abandon();
  if (!target || !mode) return false;
  m_target.Assign(target);
  if (!m_file.Begin(target)) {
    KR_LOG(krLOG_FILE, "situation <%s> cannot be created", target);
    return false;
  }
  if (!m_archive.Open(m_file.GetTemporaryPath(), mode) || !m_archive.IsOpenForWriting()) {
    KR_LOG(krLOG_FILE, "situation <%s> cannot be created", m_file.GetTemporaryPath());
    m_archive.Close();
    m_file.Abandon();
    return false;
  }
  // Every entry of the save carries the time of the save.
  krDateTime now;
  now.SetToNow();
  m_archive.SetUndatedEntryDate(now);
  m_bOpen = true;
  return true;
}

bool wdSituationWriter::Commit() {
  if (!m_bOpen) return false;
  // Cleared before closing, so a later Abandon does not close the archive again.
  m_bOpen = false;
  const bool closed = m_archive.Close();
  // An archive whose directory did not reach the disk does not open again.
  krFileZipDir check;
  const bool complete = closed && check.Open(m_file.GetTemporaryPath(), "rb") && check.IsOpenForReading();
  // Windows can refuse to rename or delete an open file, so the check lets go first.
  check.Close();
  if (!complete) {
    KR_LOG(krLOG_FILE, "situation <%s> is incomplete; <%s> kept", m_file.GetTemporaryPath(), m_target.GetText());
    m_file.Abandon();
    return false;
  }
  return m_file.Commit();
}

void wdSituationWriter::Abandon() {
  if (m_bOpen) m_archive.Close();
  m_bOpen = false;
  m_file.Abandon();
}
