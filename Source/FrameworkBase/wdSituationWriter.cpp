#include "FrameworkBase/wdSituationWriter.h"

#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "FrameworkBase/wdReplaceFile.h"

wdSituationWriter::~wdSituationWriter() { Abandon(); }

bool wdSituationWriter::Open(const char* target, const char* mode) {
  Abandon();
  if (!target || !mode) return false;
  m_target.Assign(target);
  m_temporary = wdTemporaryPathOf(target);
  if (!m_archive.Open(m_temporary.GetText(), mode) || !m_archive.IsOpenForWriting()) {
    KR_LOG(krLOG_FILE, "situation <%s> cannot be created", m_temporary.GetText());
    m_archive.Close();
    DeleteFileAt(m_temporary);
    return false;
  }
  m_bOpen = true;
  return true;
}

bool wdSituationWriter::Commit() {
  if (!m_bOpen) return false;
  m_archive.Close();
  m_bOpen = false;
  // An archive whose directory did not reach the disk does not open again.
  krFileZipDir check;
  const bool complete = check.Open(m_temporary.GetText(), "rb") && check.IsOpenForReading();
  check.Close();
  if (!complete) {
    KR_LOG(krLOG_FILE, "situation <%s> is incomplete; <%s> kept", m_temporary.GetText(), m_target.GetText());
    DeleteFileAt(m_temporary);
    return false;
  }
  if (!wdReplaceFile(m_temporary.GetText(), m_target.GetText())) {
    DeleteFileAt(m_temporary);
    return false;
  }
  return true;
}

void wdSituationWriter::Abandon() {
  if (!m_bOpen) return;
  m_archive.Close();
  m_bOpen = false;
  DeleteFileAt(m_temporary);
}
