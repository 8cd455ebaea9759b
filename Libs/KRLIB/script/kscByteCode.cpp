/*
 * Stores compiled words in one growing array, giving the debugger one location per word, and
 * derives lookups from it: decoded operator calls, function translations and fixed copies of
 * constants. Call sites and translations depend on the words' present values, so Patch and Reset
 * drop both. Translations also go when the revision of the function or type table changes.
 * Constant copies stay until Reset.
 */
#include "script/kscByteCode.h"

#include "script/kscBreakPointsCtrl.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscSyntaxNode.h"

void kscByteCode::SetSourceFile(const krString& fullPath) {
  m_sourceFile = fullPath;
  // Forces Emit to register the new file, which it does only when a word with a node arrives.
  m_fileIndex = -1;
}

void kscByteCode::Emit(i32 word, const kscSyntaxNode* node) {
  m_code.push_back(word);
  if (!m_pDebugger) return;
  if (!node) {
    m_pDebugger->AppendLocationWithoutSource();
    return;
  }
  // Slots lie below 2048 and opcodes start at 2049, so an opcode is never recorded as a variable.
  // Clearing the flag records the name once per marked operand.
  if (m_namedOperand && node->IsLocalReference() && *node->m_name && word < 2048 && node->m_kind != NODE_CALL) {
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
      // The first character takes the low byte: "abcde" gives 0x64636261, then 0x20202065 with
      // three blanks. An empty text gives the two markers alone.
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
  ForgetCallSites();
  m_constantPool.clear();
  m_constantOf.clear();
}

const i32* kscByteCode::ConstantAddress(i32 index) {
  if (m_constantOf.size() < m_code.size()) m_constantOf.resize(m_code.size(), 0);
  i32& at = m_constantOf[static_cast<size_t>(index)];
  // Entries hold the position plus one, so 0 can mean no copy: the first constant stores 1 and
  // lives at position 0. Appending to a deque leaves addresses already given out valid.
  if (at == 0) {
    m_constantPool.push_back(m_code[static_cast<size_t>(index)]);
    at = static_cast<i32>(m_constantPool.size());
  }
  return &m_constantPool[static_cast<size_t>(at - 1)];
}

void kscByteCode::ForgetCallSites() {
  m_siteOf.clear();
  m_sites.clear();
  ForgetTranslations();
}

void kscByteCode::ForgetTranslations() {
  if (m_translated.empty()) return;
  m_translations.clear();
  m_translated.clear();
  ++m_translationGeneration;
}

const kscTranslation* kscByteCode::Translate(i32 function, const kscFunctionCtrl& functions, const kscTypeCtrl& types) {
  if (functions.GetRevision() != m_translatedRevision || types.GetRevision() != m_translatedTypeRevision) {
    ForgetTranslations();
    m_translatedRevision = functions.GetRevision();
    m_translatedTypeRevision = types.GetRevision();
  }
  if (!functions.IsValid(function)) return nullptr;
  const size_t at = static_cast<size_t>(function);
  if (m_translated.size() <= at) {
    m_translated.resize(static_cast<size_t>(functions.GetCount()), 0);
    m_translations.resize(static_cast<size_t>(functions.GetCount()));
  }
  if (!m_translated[at]) {
    m_translations[at] = kscTranslation::Translate(function, *this, functions, types);
    // Set even when the translation is null, so a function that cannot be translated is not tried
    // again at each call.
    m_translated[at] = 1;
  }
  return m_translations[at].get();
}

const kscCallSite* kscByteCode::DecodeCallSite(i32 index, const kscFunctionCtrl& functions) {
  const i32 size = Size();
  if (index < 0 || index >= size) return nullptr;
  if (m_siteOf.size() < m_code.size()) m_siteOf.resize(m_code.size(), 0);
  const i32 known = m_siteOf[static_cast<size_t>(index)];
  if (known > 0) return &m_sites[static_cast<size_t>(known - 1)];
  if (known < 0 || m_code[static_cast<size_t>(index)] != OP_CALL_NATIVE) return nullptr;
  // A list running past the end of the code is left undecided: more code may follow.
  if (index + 1 >= size) return nullptr;
  kscCallSite site;
  site.m_function = m_code[static_cast<size_t>(index + 1)];
  // An unknown function keeps the op None, whose operand count is 0, so the call is recorded below
  // as no site.
  if (functions.IsValid(site.m_function)) site.m_op = functions.GetFunction(site.m_function).m_builtin;
  const i32 count = kscBuiltin::OperandCount(site.m_op);
  bool plain = count > 0;
  i32 at = index + 2;
  for (i32 k = 0; plain && k < count; ++k, ++at) {
    if (at >= size) return nullptr;
    const i32 w = m_code[static_cast<size_t>(at)];
    plain = w != OP_GLOBAL && w != OP_END_ARGS;
    site.m_slots[k] = w;
  }
  if (plain) {
    if (at >= size) return nullptr;
    plain = m_code[static_cast<size_t>(at)] == OP_END_ARGS;
  }
  if (!plain) {
    m_siteOf[static_cast<size_t>(index)] = -1;
    return nullptr;
  }
  // With the call at index 10 and three operands, the function is at 11, the slots at 12 to 14 and
  // the end word at 15, so m_next is 16.
  site.m_next = at + 1;
  site.m_count = count;
  // This may move the sites, so a pointer answered earlier holds only until another call is
  // decoded.
  m_sites.push_back(site);
  m_siteOf[static_cast<size_t>(index)] = static_cast<i32>(m_sites.size());
  return &m_sites.back();
}
