// Word code: the opcodes of the engine, and the code store that holds the
// code of every function compiled since the last reset, end to end, with
// one debugger location per word.
#pragma once

#include <deque>
#include <vector>

#include "Core/krStringBasic.h"
#include "script/kscBuiltinOps.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscTranslation.h"

class kscBreakPointsCtrl;
class kscTypeCtrl;
struct kscCodeLocation;
struct kscSyntaxNode;

enum : i32 {
  OP_STOP = 2049,
  OP_NAME_BEGIN = 2050,
  OP_NAME_END = 2051,
  OP_RETURN = 2052,
  OP_CONSTRUCT_LOCAL = 2053,
  OP_PUSH_INLINE = 2054,
  OP_CONSTRUCT_TEMP = 2055,
  OP_FREE_SLOT = 2056,
  OP_POP = 2057,
  OP_CALL_SCRIPT = 2058,
  OP_CALL_NATIVE = 2059,
  OP_GLOBAL = 2060,
  OP_END_ARGS = 2061,
  OP_JUMP = 2062,
  OP_JUMP_IF_FALSE = 2063,
  OP_JUMP_REL = 2064,
  OP_JUMP_REL_IF_FALSE = 2065,
  OP_YIELD = 2066,
  OP_YIELD2 = 2067,
};

// A call of a built-in operator whose operands are all local slots, decoded
// once: the decoder runs it from here while the code is unchanged.
struct kscCallSite {
  i32 m_function = -1;
  i32 m_next = 0;  // code index after the call's end word
  kscBuiltinOp m_op = kscBuiltinOp::None;
  i32 m_count = 0;  // operand words
  i32 m_slots[3] = {};
};

// The word a jump target holds until it is patched.
constexpr i32 kscJUMP_PLACEHOLDER = 2222;

class kscByteCode {
 public:
  explicit kscByteCode(kscBreakPointsCtrl* debugger) : m_pDebugger(debugger) {}
  kscByteCode(const kscByteCode&) = delete;
  kscByteCode& operator=(const kscByteCode&) = delete;

  i32 m_currentFunction = -1;  // function index being compiled
  u8 m_namedOperand = 0;       // set while a local's slot is emitted as an operand

  // The full path of the file being compiled, given to each word's location.
  void SetSourceFile(const krString& fullPath);

  void Emit(i32 word, const kscSyntaxNode* node);
  // 2050, the text packed four characters a word (blank-padded), 2051;
  // answers the index after 2051.
  i32 EmitFunctionHeader(const krString& text);
  i32 Size() const { return static_cast<i32>(m_code.size()); }
  void Patch(i32 index, i32 value) {
    m_code[static_cast<size_t>(index)] = value;
    ForgetCallSites();
  }
  i32 GetWord(i32 index) const { return m_code[static_cast<size_t>(index)]; }
  const i32* GetCode(i32 index) const { return m_code.data() + index; }
  const kscCodeLocation& GetLocation(i32 index) const;
  const std::vector<i32>& Words() const { return m_code; }
  kscBreakPointsCtrl* GetDebugger() const { return m_pDebugger; }
  // Resets the debugger, then empties the code.
  void Reset();

  // The decoded call at `index` (an OP_CALL_NATIVE word), decoding it on its
  // first use; null when the call is not one the decoder runs in line.
  const kscCallSite* FindCallSite(i32 index, const kscFunctionCtrl& functions) {
    if (static_cast<size_t>(index) < m_siteOf.size()) {
      const i32 known = m_siteOf[static_cast<size_t>(index)];
      if (known > 0) return &m_sites[static_cast<size_t>(known - 1)];
      if (known < 0) return nullptr;
    }
    return DecodeCallSite(index, functions);
  }
  void ForgetCallSites();

  // The translation of a compiled script function, made at its first use
  // and kept until the code, the function table or the type table changes;
  // null when the function is not translated.
  const kscTranslation* FindTranslation(i32 function, const kscFunctionCtrl& functions, const kscTypeCtrl& types) {
    if (functions.GetRevision() == m_translatedRevision && types.GetRevision() == m_translatedTypeRevision &&
        static_cast<u32>(function) < m_translated.size() && m_translated[static_cast<size_t>(function)])
      return m_translations[static_cast<size_t>(function)].get();
    return Translate(function, functions, types);
  }
  // A copy of the constant word at `index` that a value's address may name:
  // unlike the code's own words it does not move when the code grows, so
  // running code keeps its constants while more code is compiled. Kept
  // until Reset.
  const i32* ConstantAddress(i32 index);

  // Grows each time the translations are dropped.
  u32 GetTranslationGeneration() const { return m_translationGeneration; }
  void ForgetTranslations();

 private:
  const kscTranslation* Translate(i32 function, const kscFunctionCtrl& functions, const kscTypeCtrl& types);

  const kscCallSite* DecodeCallSite(i32 index, const kscFunctionCtrl& functions);

  kscBreakPointsCtrl* m_pDebugger;
  krString m_sourceFile;
  i32 m_fileIndex = -1;  // the source file's index in the debugger, once a word needed it
  std::vector<i32> m_code;
  // Per code word: 0 not decoded yet, -1 no site, n site n - 1.
  std::vector<i32> m_siteOf;
  std::vector<kscCallSite> m_sites;
  std::deque<i32> m_constantPool;
  std::vector<i32> m_constantOf;                                // per code word: 0, or its copy's index + 1
  std::vector<std::unique_ptr<kscTranslation>> m_translations;  // per function
  std::vector<u8> m_translated;  // per function: 1 once translated or found untranslatable
  // The revisions of the function and type tables the translations were made at.
  u32 m_translatedRevision = 0;
  u32 m_translatedTypeRevision = 0;
  u32 m_translationGeneration = 0;
};
