/*
 * Compiles script files one at a time into the shared word code. The parser calls back to declare
 * globals and functions and to build nodes; once the whole file is parsed, each queued function is
 * type checked into m_scope and then generated. Init must come first, as CompileFunction does
 * nothing unless it has all four tables. An error raised while parsing stops generation, and an
 * error at any stage makes the file fail. Nodes and kept texts live until the next file starts.
 */
#include "script/kscCompilator.h"

#include <cstdio>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Win32/plWin32File.h"
#include "Win32/plWin32Kernel.h"
#include "script/kscBreakPointsCtrl.h"
#include "script/kscByteCode.h"
#include "script/kscGlobalVariableCtrl.h"
#include "script/kscLexer.h"
#include "script/kscTypeCtrl.h"

namespace {

// The whole file as text mode reads it: a carriage return before a line
// feed is dropped. False when the file cannot be opened (a name that leads
// to a device or a FIFO included: only regular files open).
bool ReadTextFile(const char* name, std::string& out) {
  FILE* f = plCrt::Fopen(name, "rb");
  if (!f) return false;
  out.clear();
  char buffer[65536];
  size_t n;
  bool pendingCr = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      // A carriage return is held back until the next character is known, even across two reads of
      // the buffer. "a\r\r\nb" becomes "a\r\nb": only the return next to the line feed goes.
      if (pendingCr && c != '\n') out.push_back('\r');
      pendingCr = c == '\r';
      if (!pendingCr) out.push_back(c);
    }
  }
  if (pendingCr) out.push_back('\r');
  std::fclose(f);
  return true;
}

}  // namespace

kscCompilator::kscCompilator() { m_functionNodes.reserve(256); }

kscCompilator::~kscCompilator() {
  KR_LOG(krLOG_TRACE, "BisonAlloc : %d bytes", static_cast<i32>(m_tokenBytes));
  // The table holds a pointer to this compiler, which must not outlive it.
  if (m_pFunctions) m_pFunctions->SetReporter(nullptr);
}

void kscCompilator::Init(kscTypeCtrl* types, kscGlobalVariableCtrl* globals, kscFunctionCtrl* functions,
                         kscByteCode* code) {
  m_pTypes = types;
  m_pGlobals = globals;
  m_pFunctions = functions;
  m_pCode = code;
  m_scope.SetTypeCtrl(types);
  if (functions) functions->SetReporter(this);
}

void kscCompilator::Deliver(const Sink& sink, const char* message, i32 line) {
  if (sink) {
    sink(m_fileName.GetText(), line, message);
    return;
  }
  char text[256];
  // Text beyond 255 characters is cut, its closing line feed included; a sink gets the message
  // whole.
  std::snprintf(text, sizeof text, "%s(%d):%s\n", m_fileName.GetText(), line, message);
  OutputDebugStringA(text);
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void kscCompilator::ReportError(const char* message, i32 line) {
  // Only errors mark the file as failed; ReportMessage leaves the flag alone.
  m_failed = 1;
  Deliver(m_errorSink, message, line);
}

void kscCompilator::ReportMessage(const char* message, i32 line) { Deliver(m_messageSink, message, line); }

const char* kscCompilator::KeepText(std::string_view text) {
  // A deque does not move its strings as it grows, so the pointer stays good until StartFile
  // clears them.
  m_tokens.emplace_back(text);
  m_tokenBytes += text.size() + 1;
  return m_tokens.back().c_str();
}

kscSyntaxNode* kscCompilator::NewNode(i32 kind, i32 line, i32 count, kscSyntaxNode* a, kscSyntaxNode* b,
                                      kscSyntaxNode* c, kscSyntaxNode* d) {
  constexpr size_t kBlock = 1024;  // a block's nodes never move: it never grows past this
  while (m_nodeBlock < m_nodes.size() && m_nodes[m_nodeBlock].size() == kBlock) ++m_nodeBlock;
  // The 1025th node of a file finds block 0 full and goes to block 1, which is created only if no
  // earlier file left one there.
  if (m_nodeBlock == m_nodes.size()) {
    m_nodes.emplace_back();
    m_nodes.back().reserve(kBlock);
  }
  return &m_nodes[m_nodeBlock].emplace_back(kind, line, a, b, c, d, count);
}

void kscCompilator::DeclareGlobals(const char* typeName, bool external) {
  for (const char* name : m_globalNames)
    if (m_pGlobals) m_pGlobals->DeclareGlobal(name, typeName, external);
  // Emptied even without a table, or the next declaration would give these names its own type as
  // well.
  m_globalNames.clear();
}

const char* kscCompilator::AddStringLiteral(const char* text) {
  krString name;
  if (m_pGlobals) m_pGlobals->AddStringLiteral(text, name);
  // The name is a local string, so nodes need a copy that lasts as long as they do.
  return KeepText(name.GetText());
}

void kscCompilator::AddParameter(const char* typeName, const char* name) {
  m_argTypes.emplace_back(typeName);
  m_argNames.emplace_back(name);
}

void kscCompilator::DeclarePrototype(const char* name, const char* resultType) {
  if (m_pFunctions) m_pFunctions->DeclareFunction(name, resultType, m_argTypes, false);
  m_argTypes.clear();
}

kscSyntaxNode* kscCompilator::DefineFunction(const char* name, const char* resultType, kscSyntaxNode* body, i32 line) {
  kscSyntaxNode* node = NewNode(NODE_FUNCTION, line, 1, body, nullptr, nullptr, nullptr);
  // CompileFunction reads the function's index back from m_value; -1 stands for no function table.
  // No code is generated here, only the declaration and its node.
  node->m_value =
      m_pFunctions ? m_pFunctions->DeclareScriptFunction(name, resultType, m_argTypes, m_argNames, false) : -1;
  node->m_name = KeepText(name);
  m_argTypes.clear();
  m_argNames.clear();
  return node;
}

void kscCompilator::StartFile() {
  m_failed = 0;
  // These pointers lead into the node blocks emptied next, so they must go too. m_tokenBytes is
  // not reset: it adds up over the compiler's life for the destructor's log.
  m_functionNodes.clear();
  for (std::vector<kscSyntaxNode>& block : m_nodes) block.clear();
  m_nodeBlock = 0;
  m_tokens.clear();
  m_globalNames.clear();
  m_argTypes.clear();
  m_argNames.clear();
}

bool kscCompilator::CompileFile(const krString& name) {
  kscBreakPointsCtrl::MakeFullPath(name, m_fileName);
  m_failed = 0;
  std::string source;
  // A file that cannot be opened returns before StartFile, so the last file's nodes remain,
  // HasFailed answers false and the debugger's list is not touched.
  if (!ReadTextFile(name.GetText(), source)) return false;
  StartFile();
  if (m_pCode) m_pCode->SetSourceFile(m_fileName);
  kscBreakPointsCtrl* debugger = m_pCode ? m_pCode->GetDebugger() : nullptr;
  {
    kscLexer lexer(*this, source);
    kscParseState state{this, &lexer};
    kscParse(state);
  }
  if (!m_failed) {
    // A function with errors does not stop the ones after it, so one run reports the errors of
    // them all.
    for (kscSyntaxNode* function : m_functionNodes) CompileFunction(function);
  }
  if (debugger) {
    // Decided after the functions are compiled, so that type check and generation errors count as
    // well as parse errors.
    if (m_failed)
      debugger->AddFileNotToRun(m_fileName);
    else
      debugger->RemoveFileNotToRun(m_fileName);
  }
  return !m_failed;
}

void kscCompilator::CompileFunction(kscSyntaxNode* function) {
  if (!m_pCode || !m_pFunctions || !m_pTypes || !m_pGlobals) return;
  const i32 index = function->m_value;
  if (!m_pFunctions->IsValid(index)) {
    // Its result or a parameter names no type: the table said which.
    char message[256];
    std::snprintf(message, sizeof message,
                  "fonction %s non compil\xe9"
                  "e",
                  function->m_name);
    ReportError(message, function->m_line);
    return;
  }
  m_pCode->m_currentFunction = index;
  if (kscBreakPointsCtrl* debugger = m_pCode->GetDebugger()) {
    debugger->SetFunctionSource(index, m_fileName, function->m_line);
    // Emit adds the names again as operands are generated; without this, those of an earlier
    // compilation would stay.
    debugger->ClearLocalVariables(index);
  }
  krString decorated;
  m_pFunctions->GetDecoratedName(index, decorated);
  // The start given to the table is the word after the header, so execution does not begin on the
  // packed name.
  m_pFunctions->SetScriptCode(index, m_pCode->EmitFunctionHeader(decorated));

  // The scope is filled in a fixed order: the result, the parameters from first to last, then
  // whatever the type check adds.
  m_scope.Clear();
  m_scope.SetResult(m_pFunctions->GetReturnType(index));
  for (i32 a = 0; a < m_pFunctions->GetArgCount(index); ++a) {
    const kscFunction& f = m_pFunctions->GetFunction(index);
    const krString& argName =
        static_cast<size_t>(a) < f.m_argNames.size() ? f.m_argNames[static_cast<size_t>(a)] : krString();
    m_scope.AddParameter(argName, m_pFunctions->GetArgType(index, a));
  }
  kscCompileContext ctx{&m_scope, m_pTypes, m_pFunctions, m_pGlobals, m_pCode, this};
  // All children are checked before any is generated, because the loop below needs the complete
  // list of locals, temporaries and constants. Errors do not stop generation here; CompileFile
  // still answers false.
  for (i32 c = 0; c < function->m_childCount; ++c)
    if (kscSyntaxNode* child = function->m_children[c]) child->TypeCheck(ctx);

  // Emits the function's opening words in scope order, an opcode and its operand per entry. A
  // local of type 5 followed by the constant 7 gives 2053 5 2054 7; the result and parameters give
  // no words.
  for (i32 e = 0; e < m_scope.GetCount(); ++e) {
    const kscScopeEntry& entry = m_scope.GetEntry(e);
    switch (entry.m_kind) {
      case kscSCOPE_RESULT:
      case kscSCOPE_PARAMETER:
        break;
      case kscSCOPE_LOCAL:
        m_pCode->Emit(OP_CONSTRUCT_LOCAL, nullptr);
        m_pCode->Emit(entry.m_type, nullptr);
        break;
      case kscSCOPE_TEMPORARY:
        m_pCode->Emit(OP_CONSTRUCT_TEMP, nullptr);
        m_pCode->Emit(entry.m_type, nullptr);
        break;
      case kscSCOPE_INT_CONSTANT:
      case kscSCOPE_FLOAT_CONSTANT:
        m_pCode->Emit(OP_PUSH_INLINE, nullptr);
        m_pCode->Emit(entry.m_value, nullptr);
        break;
      default:
        KR_LOG(krLOG_WARNING, "Erreur de switch");
        break;
    }
  }
  ctx.depth = 0;
  for (i32 c = 0; c < function->m_childCount; ++c)
    if (kscSyntaxNode* child = function->m_children[c]) child->Generate(ctx);
  // Functions lie end to end in the code, so without this word a body that reaches its end would
  // run on into whatever is emitted next.
  m_pCode->Emit(OP_RETURN, nullptr);
}
