#include "script/kscByteCode.h"

#include "script/kscBreakPointsCtrl.h"
#include "script/kscSyntaxNode.h"

void kscByteCode::SetSourceFile(const krString& fullPath) {
  m_sourceFile = fullPath;
  m_fileIndex = -1;
}

void kscByteCode::Emit(i32 word, const kscSyntaxNode* node) {
  m_code.push_back(word);
  if (!m_pDebugger) return;
  if (!node) {
    m_pDebugger->AppendLocationWithoutSource();
    return;
  }
  if (m_namedOperand && node->IsLocalReference() && *node->m_name && word < 2048 &&
      node->m_kind != NODE_CALL) {
    m_pDebugger->AddLocalVariable(m_currentFunction, word, node->m_type, node->m_name);
    m_namedOperand = 0;
  }
  if (m_fileIndex < 0) m_fileIndex = m_pDebugger->AddSourceFile(m_sourceFile);
  m_pDebugger->AppendLocation(static_cast<u16>(node->m_line), static_cast<u16>(m_fileIndex));
}

i32 kscByteCode::EmitFunctionHeader(const krString& text) {
  Emit(OP_NAME_BEGIN, nullptr);
  const u32 n = text.GetLength();
  for (u32 i = 0; i < n; i += 4) {
    u32 word = 0;
    for (u32 k = 0; k < 4; ++k) {
      const u8 c = i + k < n ? static_cast<u8>(text[i + k]) : static_cast<u8>(' ');
      word |= static_cast<u32>(c) << (8 * k);
    }
    Emit(static_cast<i32>(word), nullptr);
  }
  Emit(OP_NAME_END, nullptr);
  return Size();
}

const kscCodeLocation& kscByteCode::GetLocation(i32 index) const {
  return m_pDebugger->GetLocation(static_cast<u32>(index));
}

void kscByteCode::Reset() {
  if (m_pDebugger) m_pDebugger->Reset();
  m_code.clear();
  m_fileIndex = -1;
}
