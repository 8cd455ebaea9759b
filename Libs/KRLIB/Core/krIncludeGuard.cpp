#include "Core/krIncludeGuard.h"

#include "Core/krPath.h"

krIncludeGuard::krIncludeGuard(u32 maxDepth, u32 maxFiles, u32 maxLines)
    : m_maxDepth(maxDepth), m_maxFiles(maxFiles), m_maxLines(maxLines) {}

krIncludeGuard::Result krIncludeGuard::Spend() {
  if (m_bStopped) return kStopped;
  m_bStopped = true;
  return kBudgetSpent;
}

krIncludeGuard::Result krIncludeGuard::Enter(const krString& path) {
  if (m_bStopped) return kStopped;
  // Refused files count too, so that their log lines stay bounded as well.
  if (m_maxFiles && m_files >= m_maxFiles) return Spend();
  ++m_files;
  krString normal;
  NormalizePath(normal, path);
  for (const krString& open : m_chain)
    if (krString::StrICmp(open.GetText(), normal.GetText()) == 0) return kCycle;
  if (m_chain.size() >= m_maxDepth) return kTooDeep;
  m_chain.push_back(normal);
  return kOk;
}

void krIncludeGuard::Leave() {
  if (m_chain.empty()) return;
  m_chain.pop_back();
  if (m_chain.empty()) {
    // The outermost file is done: the next chain starts with a full budget.
    m_files = 0;
    m_lines = 0;
    m_bStopped = false;
  }
}

krIncludeGuard::Result krIncludeGuard::CountLine() {
  if (m_bStopped) return kStopped;
  if (m_maxLines && m_lines >= m_maxLines) return Spend();
  ++m_lines;
  return kOk;
}
