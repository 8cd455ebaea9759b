// The script compiler's driver: compiles one file at a time (parse, type
// check, code generation), tells the debugger whether the file may run, and
// carries every compile diagnostic to its sinks or to the output.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/krStringBasic.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscSyntaxNode.h"

class kscTypeCtrl;
class kscGlobalVariableCtrl;
class kscByteCode;

class kscCompilator : public kscReporter {
 public:
  // (file name, line, message).
  typedef std::function<void(const char* file, i32 line, const char* message)> Sink;

  kscCompilator();
  ~kscCompilator();
  kscCompilator(const kscCompilator&) = delete;
  kscCompilator& operator=(const kscCompilator&) = delete;

  // The function table reports its diagnostics through this compiler from
  // now on, until the compiler is destroyed.
  void Init(kscTypeCtrl* types, kscGlobalVariableCtrl* globals, kscFunctionCtrl* functions, kscByteCode* code);

  // True when the file compiled without error; false at once, silently,
  // when it cannot be opened.
  bool CompileFile(const krString& name);
  void CompileFunction(kscSyntaxNode* function);
  kscFunctionCtrl* GetFunctions() const { return m_pFunctions; }

  void ReportError(const char* message, i32 line) override;
  void ReportMessage(const char* message, i32 line) override;

  // Errors and messages go here when set, else to the output.
  Sink m_errorSink;
  Sink m_messageSink;

  const krString& GetFileName() const { return m_fileName; }
  bool HasFailed() const { return m_failed != 0; }

  // What the parser calls.
  const char* KeepText(std::string_view text);
  kscSyntaxNode* NewNode(i32 kind, i32 line, i32 count, kscSyntaxNode* a, kscSyntaxNode* b, kscSyntaxNode* c,
                         kscSyntaxNode* d);
  void AddGlobalName(const char* name) { m_globalNames.push_back(name); }
  void DeclareGlobals(const char* typeName, bool external);
  const char* AddStringLiteral(const char* text);
  void AddArgumentType(const char* typeName) { m_argTypes.emplace_back(typeName); }
  void AddParameter(const char* typeName, const char* name);
  void DeclarePrototype(const char* name, const char* resultType);
  kscSyntaxNode* DefineFunction(const char* name, const char* resultType, kscSyntaxNode* body, i32 line);
  void AddFunctionNode(kscSyntaxNode* function) { m_functionNodes.push_back(function); }

 private:
  void Deliver(const Sink& sink, const char* message, i32 line);
  void StartFile();

  std::vector<const char*> m_globalNames;
  std::vector<krString> m_argTypes;
  std::vector<krString> m_argNames;
  std::vector<kscSyntaxNode*> m_functionNodes;
  kscCompileScope m_scope;
  krString m_fileName{"testScript.txt"};
  u8 m_failed = 0;
  kscTypeCtrl* m_pTypes = nullptr;
  kscGlobalVariableCtrl* m_pGlobals = nullptr;
  kscFunctionCtrl* m_pFunctions = nullptr;
  kscByteCode* m_pCode = nullptr;
  // The nodes and the token texts of the last file compiled.
  // Blocks of nodes, each filled to its reserved size; emptied, not freed,
  // when the next file starts, so recompiling reuses the memory.
  std::vector<std::vector<kscSyntaxNode>> m_nodes;
  size_t m_nodeBlock = 0;  // the block being filled
  std::deque<std::string> m_tokens;
  u64 m_tokenBytes = 0;
};
