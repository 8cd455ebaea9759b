// The compiler: golden word code, accepted and refused snippets, and the
// diagnostics with their texts and lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "kscCompilerTestSupport.h"

using ScriptTest::Compiler;
using ScriptTest::Names;

namespace {

// The decorated name packed four characters a word, blank-padded.
std::vector<i32> Packed(const char* text) {
  // Rounds up to whole words: 11 characters such as "F_R_s32_s32" give 3 words, the last one
  // ending in a blank. An empty text gives no word.
  std::vector<i32> out;
  const size_t n = std::strlen(text);
  for (size_t i = 0; i < n; i += 4) {
    u32 w = 0;
    // The first character goes into the lowest byte, so "Abcd" becomes 0x64636241. The cast to u8
    // keeps a character above 0x7f from being sign-extended over the bytes beside it.
    for (size_t k = 0; k < 4; ++k) w |= static_cast<u32>(i + k < n ? static_cast<u8>(text[i + k]) : 32u) << (8 * k);
    out.push_back(static_cast<i32>(w));
  }
  return out;
}

// Has an empty body because the test that binds it only compiles its script and looks at the
// words; nothing there runs the call.
void Dummy(kscStackWord*) {}

}  // namespace

TEST(kscCompilator, TheWorkedExampleCompilesWordForWord) {
  Compiler c;
  ASSERT_TRUE(c.Compile("s32 F(s32 a){return a;}"));
  std::vector<i32> expected = {OP_NAME_BEGIN};
  for (i32 w : Packed("F_R_s32_s32")) expected.push_back(w);
  const i32 assign = c.Index("OpAssign", {"s32", "s32"});
  // Operands are listed last argument first, so the source a (-2) comes before the destination,
  // the result slot (-1). The first OP_RETURN belongs to the return statement, the second closes
  // the function whether or not the script returned before.
  for (i32 w : std::vector<i32>{OP_NAME_END, OP_CALL_NATIVE, assign, -2, -1, OP_END_ARGS, OP_RETURN, OP_RETURN})
    expected.push_back(w);
  EXPECT_EQ(c.code.Words(), expected);
  // The code index skips the header: begin marker, three name words and end marker fill words 0 to
  // 4, so the first instruction is word 5.
  EXPECT_EQ(c.t.functions.GetCodeIndex(c.Index("F", {"s32"})), 5);
  EXPECT_EQ(c.debugger.GetLocationCount(), c.code.Words().size());
  // Header, prologue and the final return carry no line; the statement does.
  EXPECT_EQ(c.debugger.GetLocation(0).m_line, 0);
  EXPECT_EQ(c.debugger.GetLocation(5).m_line, 1);
  EXPECT_EQ(c.debugger.GetLocation(10).m_line, 1);
  EXPECT_EQ(c.debugger.GetLocation(11).m_line, 0);
  krString file;
  i32 line = 0;
  c.debugger.GetFunctionSource(c.Index("F", {"s32"}), file, line);
  EXPECT_EQ(line, 1);
  EXPECT_STREQ(file.GetText(), c.compiler.GetFileName().GetText());
}

TEST(kscCompilator, AFiveCharacterNameTakesTwoWords) {
  Compiler c;
  // The return value is the index just past the header, where the function's code will start:
  // begin, two name words and end make 4. The empty name below adds only the two markers, hence 6.
  EXPECT_EQ(c.code.EmitFunctionHeader("Abcde"), 4);
  EXPECT_EQ(c.code.Words(), (std::vector<i32>{OP_NAME_BEGIN, 0x64636241, 0x20202065, OP_NAME_END}));
  EXPECT_EQ(c.code.EmitFunctionHeader(""), 6);
}

TEST(kscCompilator, LoopAndConditionTargetsAreAbsolute) {
  Compiler c;
  ASSERT_TRUE(
      c.Compile("void W(krBool x) { while (x) {} }\n"
                "void I(krBool x) { if (x) WaitTrame(); else WaitTrame(); }\n"
                "void L(krBool x) { while (x) { if (x) WaitTrame(); } }\n"));
  std::vector<i32> w = c.Body("W", {"krBool"});
  const i32 s = c.t.functions.GetCodeIndex(c.Index("W", {"krBool"}));
  // Targets are positions in the whole word code, not distances, so they are written relative to
  // the function's code index only to keep the test independent of the headers before it. The
  // false jump goes to s + 5, the final return, and the closing jump goes back to the test at s.
  EXPECT_EQ(w, (std::vector<i32>{OP_JUMP_IF_FALSE, -2, s + 5, OP_JUMP, s, OP_RETURN}));
  std::vector<i32> i = c.Body("I", {"krBool"});
  const i32 b = c.t.functions.GetCodeIndex(c.Index("I", {"krBool"}));
  // The false jump lands on the else branch at b + 6. The then branch has to end with a jump to b
  // + 7, or it would run on into the else branch.
  EXPECT_EQ(i, (std::vector<i32>{OP_JUMP_IF_FALSE, -2, b + 6, OP_YIELD, OP_JUMP, b + 7, OP_YIELD, OP_RETURN}));
  std::vector<i32> l = c.Body("L", {"krBool"});
  const i32 d = c.t.functions.GetCodeIndex(c.Index("L", {"krBool"}));
  // An if without else needs no jump after its branch: a false condition goes to d + 7, the loop's
  // own jump back to d. Only the outer condition leaves the loop, to d + 9.
  EXPECT_EQ(
      l, (std::vector<i32>{OP_JUMP_IF_FALSE, -2, d + 9, OP_JUMP_IF_FALSE, -2, d + 7, OP_YIELD, OP_JUMP, d, OP_RETURN}));
  EXPECT_EQ(c.debugger.GetLocation(d).m_line, 3);
}

TEST(kscCompilator, VoidNativeAndVoidScriptCalls) {
  Compiler c;
  // The native has to be in the function table before the compile, because calls are resolved
  // against that table by name and argument types.
  const i32 show = c.t.functions.DeclareFunction("Show", "void", Names({"s32", "s32"}), false);
  c.t.functions.BindNative(show, Dummy);
  ASSERT_TRUE(c.Compile("void V(s32 a, s32 b) {}\nvoid T(s32 a, s32 b) { Show(a, b); V(a, b); }\n"));
  const i32 v = c.Index("V", {"s32", "s32"});
  // Parameters start at -2 and go down even in a void function, so a is -2 and b is -3. The native
  // void call lists just its two arguments, while the script call carries one more operand, 0, in
  // the place where a result goes.
  EXPECT_EQ(c.Body("T", {"s32", "s32"}),
            (std::vector<i32>{OP_CONSTRUCT_TEMP, 0, OP_CALL_NATIVE, show, -3, -2, OP_END_ARGS, OP_CALL_SCRIPT, v, -3,
                              -2, 0, OP_END_ARGS, OP_RETURN}));
  // The parameters used as operands are known to the debugger.
  const auto* locals = c.debugger.FindLocalVariables(c.Index("T", {"s32", "s32"}));
  ASSERT_NE(locals, nullptr);
  ASSERT_EQ(locals->size(), 2u);
  // b comes first because operands are handled last argument first.
  EXPECT_STREQ((*locals)[0].m_name.GetText(), "b");
  EXPECT_EQ((*locals)[0].m_slot, -3);
}

TEST(kscCompilator, FrameLayoutConstantsGlobalsAndOperators) {
  Compiler c;
  ASSERT_TRUE(c.Compile("s32 g;\ns32 F() { s32 a; krString s; a = 7 + 7; s = \"x\"; g = a; return a; }"));
  const i32 add = c.Index("OpAdd", {"s32", "s32"});
  const i32 assignS = c.Index("OpAssign", {"s32", "s32"});
  const i32 assignK = c.Index("OpAssign", {"krString", "krString"});
  // A string literal is kept in a generated global, so its index can be looked up once the compile
  // is done.
  const i32 literal = c.t.globals.FindGlobal("kscSTRING0");
  // Locals, constants and temporaries are all set up before the first statement. A plain operand
  // is one slot number, but a global takes two words, OP_GLOBAL and its index, so the operand list
  // has no fixed length and ends with OP_END_ARGS. For 7 + 7 the call reads constants 7 and 6 and
  // leaves its result in slot 9, which the next call assigns to slot 1.
  EXPECT_EQ(c.Body("F", {}), (std::vector<i32>{OP_CONSTRUCT_LOCAL, 2, OP_CONSTRUCT_LOCAL, 4, OP_PUSH_INLINE, 7,
                                               OP_PUSH_INLINE, 7, OP_CONSTRUCT_TEMP, 2,
                                               // a = 7 + 7: slots a 1, s 5, constants 6 and 7, temporary 9
                                               OP_CALL_NATIVE, add, 7, 6, 9, OP_END_ARGS, OP_CALL_NATIVE, assignS, 9, 1,
                                               OP_END_ARGS, OP_CALL_NATIVE, assignK, OP_GLOBAL, literal, 5, OP_END_ARGS,
                                               OP_CALL_NATIVE, assignS, 1, OP_GLOBAL, 0, OP_END_ARGS, OP_CALL_NATIVE,
                                               assignS, 1, -1, OP_END_ARGS, OP_RETURN, OP_RETURN}));
}

TEST(kscCompilator, AcceptedAndRefusedSnippets) {
  struct Case {
    const char* source;
    // What Compile returns. It says nothing of the reason for a refusal; the texts are compared in
    // the next test.
    bool ok;
  } cases[] = {
      {"", true},
      {"// only a comment", true},
      {"/* a comment */\n", true},
      {"void F() {} // no line feed at the end", true},
      {"f32 F() { f32 x; x = .5; return x; }", true},
      {"s32 F() { s32 x; x = 5.; return x; }", false},
      {"f32 F() { f32 x; x = 1.0e3; return x; }", false},
      {"void F() { krBool x; krBool y; x = !!y; }", false},
      {"void F() { krBool x; x = !-1; }", false},
      {"void F() { krBool x; krBool y; x = !y; }", false},  // no OpNotUnary for krBool
      {"void F() { krBool a; If (a) {} }", false},
      {"void F() { for (;;) {} }", false},
      {"void F() { s32 i; for (i = 0; i < 3; i += 1) {} }", true},
      {"s32 x = 5;", true},
      {"f32 y = 2.5, z;", true},
      {"s32 x = -5;", false},
      {"void F() { s32 x = 5; }", false},
      {"#include \"a.scp\"\nvoid F() {}", true},
      {"#include \"a.scp\";\nvoid F() {}", false},
      {"#includes", false},
      {"void F(krBool a, krBool b) { if (a) if (b) WaitTrame(); else WaitTrame(); }", true},
      {"void F() { s32 a, b, c; a = b = c; }", true},
      {"void F() { s32 a, b; a += b = 1; }", true},
      {"void F() { s32 a; (a) = 1; }", false},
      {"void F() { WaitTrame(1); }", false},
      {"void F() { s32 x; Parallel(x); }", false},
      {"void F() { Parallel(F()); }", true},
      {"s32 G(s32 a) { return -G(a); }", true},
      {"void F() { s32 x; x++; }", true},
      {"void F(void) {}", false},
      {"void F() { ; ; {} {{}} }", true},
      {"extern s32 Ext(s32, f32 b);\nextern s32 g1, g2;", true},
      {"void F() { s32 a; a = 1 \r + 2; }", false},
      {"void F() { krString s; s = \"a; }", false},
      {"void F() { s32 a; a = 1 $ 2; }", false},
      {"void F() { s32 a; a = 1 | 2; }", false},
      {"void F() { s32 a; a = 1 \xe9 2; }", false},
      {"void F() { krBool a; a = 1 < 2 && 2 >= 1 || 3 != 3; }", true},
      {"void F() { WaitTrame() }", false},
      {"void F() { s32 x; x = 1 + 2.0; }", false},
      {"void F() { s32 x; x = 1.5; }", true},  // no OpAssign (s32, f32)? there is one: truncation
  };
  for (const Case& k : cases) {
    // A new compiler for each snippet, because declarations stay in the tables after a compile and
    // would otherwise be seen by the snippets that follow.
    Compiler c;
    EXPECT_EQ(c.Compile(k.source), k.ok) << k.source;
  }
}

TEST(kscCompilator, DiagnosticsCarryTheirTextsAndLines) {
  struct Case {
    const char* source;
    i32 line;
    const char* message;
  } cases[] = {
      {"void F() {\n vec3 v;\n}", 2, "type vec3 inconnu"},
      {"void F() {\n\n void v;\n}", 3,
       "on ne peut d\xe9"
       "clarer une variable de type void"},
      {"void F() {\n s32 a;\n a = b;\n}", 3, "Variable b inconnue"},
      {"void F() {\n a = 1;\n s32 a;\n}", 2, "Variable a inconnue"},
      {"void F() {\n G(1);\n}", 2, "fonction G inconnue"},
      {"void F() {\n f32 y;\n y = 1 + 2.0;\n}", 3,
       "param\xe8tres de OpAdd non valides (v\xe9rifier si types identiques)"},
      {"void F() {\n s32 a\n a = 1;\n}", 3, "parse error, expecting `';'' or `',''"},
      {"void F() {\n", 2, "parse error"},  // more than four tokens could follow
  };
  for (const Case& k : cases) {
    Compiler c;
    EXPECT_FALSE(c.Compile(k.source)) << k.source;
    // Stops the test here when nothing was reported, since the lines below index the first report.
    ASSERT_FALSE(c.reports.empty()) << k.source;
    EXPECT_TRUE(c.reports[0].error);
    // Only the first report is compared, because recovery from a syntax error can add reports of
    // its own.
    EXPECT_EQ(c.reports[0].line, k.line) << k.source;
    EXPECT_EQ(c.reports[0].message, k.message) << k.source;
  }
}

TEST(kscCompilator, ErrorRecoveryAddsItsOwnError) {
  Compiler c;
  // The missing semicolon in G also keeps the correct F from being compiled: code is generated
  // only after the whole file has parsed, so the word code stays empty.
  EXPECT_FALSE(c.Compile("void F() {}\nvoid G() {\n s32 a\n a = 1;\n WaitTrame();\n}\n"));
  EXPECT_EQ(c.ErrorTexts(),
            (std::vector<std::string>{"parse error, expecting `';'' or `',''", "Syntaxe statement inconnue"}));
  EXPECT_FALSE(c.t.functions.IsCompiledScriptFunction(c.Index("F", {}))) << "nothing of a failed parse is compiled";
  EXPECT_EQ(c.code.Size(), 0);
  Compiler e;
  // Global declarations are entered while parsing, so c is found although the file as a whole is
  // refused.
  EXPECT_FALSE(e.Compile("s32 a b;\ns32 c;\n"));
  EXPECT_EQ(e.ErrorTexts().back(), "Syntaxe element inconnue");
  EXPECT_NE(e.t.globals.FindGlobal("c"), -1) << "parsing goes on after the recovery";
}

TEST(kscCompilator, DuplicateDeclarationIsAMessageOnLineZero) {
  Compiler c;
  // A duplicate declaration goes to the message sink and not to the error sink, so the compile
  // still succeeds.
  EXPECT_TRUE(c.Compile("extern void F();\nvoid F() {}\n"));
  ASSERT_EQ(c.reports.size(), 1u);
  EXPECT_FALSE(c.reports[0].error);
  EXPECT_EQ(c.reports[0].line, 0);
  // The literal is split after \xe9 because a hex escape takes in all the hex digits that follow
  // it, and both c and e are hex digits. No split is needed before j.
  EXPECT_EQ(c.reports[0].message,
            "Fonction F d\xe9j\xe0 d\xe9"
            "clar\xe9"
            "e");
  // Compiling the same file again without a reset appends a second copy of
  // the code and declares F again: the prototype and the definition each
  // report it, still one entry. A function defined twice in one file is
  // reported too.
  const i32 before = c.code.Size();
  const i32 f = c.Index("F", {}), functions = c.t.functions.GetCount();
  EXPECT_TRUE(c.Compile("extern void F();\nvoid F() {}\n"));
  EXPECT_GT(c.code.Size(), before);
  // The debugger keeps one location for each code word, so its table has to grow along with the
  // second copy.
  EXPECT_EQ(c.debugger.GetLocationCount(), static_cast<u32>(c.code.Size()));
  // One report from the first compile and two from the second, for the prototype and for the
  // definition.
  ASSERT_EQ(c.reports.size(), 3u);
  for (const auto& report : c.reports) {
    EXPECT_EQ(report.message, c.reports[0].message);
    EXPECT_EQ(report.line, 0);
    EXPECT_FALSE(report.error);
  }
  EXPECT_EQ(c.Index("F", {}), f);
  EXPECT_EQ(c.t.functions.GetCount(), functions);
  Compiler twice;
  EXPECT_TRUE(twice.Compile("void G() {}\nvoid G() {}\n"));
  ASSERT_EQ(twice.reports.size(), 1u);
  EXPECT_EQ(twice.reports[0].message,
            "Fonction G d\xe9j\xe0 d\xe9"
            "clar\xe9"
            "e");
}

TEST(kscCompilator, CarriageReturnLineFeedReadsAsLineFeed) {
  const char* lf = "s32 F(s32 a)\n{\n  s32 b;\n  b = a;\n  return b;\n}\n";
  std::string crlf;
  for (const char* p = lf; *p; ++p) {
    // Puts a carriage return before each line feed. One standing elsewhere, as in "1 \r + 2" among
    // the snippets above, is refused.
    if (*p == '\n') crlf += '\r';
    crlf += *p;
  }
  Compiler a, b;
  ASSERT_TRUE(a.Compile(lf));
  ASSERT_TRUE(b.Compile(crlf));
  EXPECT_EQ(a.code.Words(), b.code.Words());
  // Equal code is not enough: a carriage return counted as a line of its own would leave the words
  // alike but shift the lines the debugger shows.
  for (u32 i = 0; i < a.debugger.GetLocationCount(); ++i)
    EXPECT_EQ(a.debugger.GetLocation(i).m_line, b.debugger.GetLocation(i).m_line);
}

TEST(kscCompilator, StringsSpanningLinesDoNotAdvanceTheLineCounter) {
  Compiler c;
  EXPECT_FALSE(c.Compile("void F() {\n krString s;\n s = \"one\ntwo\nthree\";\n x = 1;\n}\n"));
  ASSERT_EQ(c.ErrorTexts().size(), 1u);
  EXPECT_EQ(c.reports[0].line, 4) << "the text says line 6";
  EXPECT_STREQ(static_cast<krString*>(c.t.globals.GetGlobalAddress(c.t.globals.FindGlobal("kscSTRING0")))->GetText(),
               "one\ntwo\nthree");
}

TEST(kscCompilator, UnterminatedCommentIsPrintedButIsNoError) {
  Compiler c;
  // The notice goes straight to standard output and not to the sinks, so the capture has to start
  // before the compile.
  testing::internal::CaptureStdout();
  const bool ok = c.Compile("void F() {}\n\n/* never closed\n");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, "la fin du commentaire /* commencant a la ligne 3 n'a pas ete trouvee\n");
}

TEST(kscCompilator, IncludeLinesArePrinted) {
  Compiler c;
  testing::internal::CaptureStdout();
  // Nothing here writes lib.scp, yet the compile succeeds: the directive is printed with its line
  // and the file need not exist.
  const bool ok = c.Compile("\n#include \"lib.scp\"\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "line 2: include lib.scp\n");
  EXPECT_TRUE(ok);
}

TEST(kscCompilator, WithoutSinksReportsArePrintedWithFileAndLine) {
  Compiler c;
  c.compiler.m_errorSink = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(c.Compile("void F() {\n\n\n\n\n\n\n\n\n\n\n x = 1;\n}\n", "Unknown.SCP"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, std::string(c.compiler.GetFileName().GetText()) + "(12):Variable x inconnue\n");
  // The file name is kept in lower case with a backslash before its last part, although it was
  // given as Unknown.SCP.
  EXPECT_NE(out.find("\\unknown.scp(12)"), std::string::npos);
}

TEST(kscCompilator, FailedFilesAreNotToRunUntilTheyCompile) {
  Compiler c;
  EXPECT_FALSE(c.Compile("void F() { x = 1; }"));
  const krString name = c.compiler.GetFileName();
  ASSERT_EQ(c.debugger.GetFilesNotToRun().size(), 1u);
  // Being compiled and being allowed to run are separate: F has code, but its file is on the list
  // of those not to run.
  EXPECT_TRUE(c.debugger.IsFunctionNotToRun(c.Index("F", {})));
  EXPECT_TRUE(c.t.functions.IsCompiledScriptFunction(c.Index("F", {}))) << "a type error still compiles every function";
  // A missing file changes nothing.
  EXPECT_FALSE(c.compiler.CompileFile((c.folder / "test.scp.missing").c_str()));
  // Nor does a name that leads to a device or a FIFO (whose open would wait).
  ASSERT_EQ(mkfifo((c.folder / "fifo.scp").c_str(), 0600), 0);
  EXPECT_FALSE(c.compiler.CompileFile((c.folder / "fifo.scp").c_str()));
  EXPECT_FALSE(c.compiler.CompileFile("/dev/zero"));
  EXPECT_EQ(c.debugger.GetFilesNotToRun().size(), 1u);
  // Written under the same name, test.scp, as the failed text, so this success takes that file off
  // the list again.
  EXPECT_TRUE(c.Compile("s32 x;\nvoid F() { x = 1; }"));
  EXPECT_TRUE(c.debugger.GetFilesNotToRun().empty());
  EXPECT_FALSE(c.debugger.IsFunctionNotToRun(c.Index("F", {})));
}

TEST(kscCompilator, AFunctionWithAnUnknownParameterTypeIsNotCompiled) {
  Compiler c;
  // The unknown parameter type arrives as a message and not as an error, yet the compile returns
  // false. G, which follows, is still compiled.
  EXPECT_FALSE(c.Compile("void F(vec3 v) {}\nvoid G() {}\n"));
  EXPECT_EQ(c.reports[0].message, "Type vec3 inconnu");
  EXPECT_FALSE(c.reports[0].error);
  EXPECT_TRUE(c.t.functions.IsCompiledScriptFunction(c.Index("G", {})));
}

TEST(kscCompilator, DeepNestingEndsWithADiagnostic) {
  Compiler c;
  std::string deep = "void F() { s32 x; x = ";
  // Open parentheses, like the open braces below, stay on the parser stack until they are closed,
  // so 20000 of them overflow it. That has to end in one report and not in a crash.
  deep += std::string(20000, '(') + "1" + std::string(20000, ')') + "; }";
  EXPECT_FALSE(c.Compile(deep));
  EXPECT_EQ(c.ErrorTexts(), (std::vector<std::string>{"parser stack overflow"}));
  Compiler blocks;
  EXPECT_FALSE(blocks.Compile("void F() " + std::string(20000, '{') + std::string(20000, '}')));
  EXPECT_EQ(blocks.ErrorTexts(), (std::vector<std::string>{"parser stack overflow"}));
  // Long chains that the parser reduces as it goes are refused past a depth.
  Compiler chain;
  std::string sum = "s32 F() { s32 x; x = 1";
  // A sum is reduced after each term and keeps the parser stack short, but its tree gets one level
  // deeper each time. 5000 additions pass the limit of 3000 levels.
  for (int i = 0; i < 5000; ++i) sum += " + 1";
  EXPECT_FALSE(chain.Compile(sum + "; return x; }"));
  EXPECT_EQ(chain.ErrorTexts(), (std::vector<std::string>{"expression trop complexe (plus de 3000 niveaux)"}));
  // Long statement lists and argument lists are handled without that limit.
  Compiler many;
  std::string body = "void F() { s32 x; ";
  for (int i = 0; i < 20000; ++i) body += "x = 1; ";
  EXPECT_TRUE(many.Compile(body + "}"));
}

TEST(kscCompilator, LongIdentifiersAndStrings) {
  Compiler c;
  const std::string name(100000, 'n');
  const std::string text(100000, 't');
  EXPECT_FALSE(c.Compile("void F() { " + name + " = \"" + text + "\"; }"));
  ASSERT_EQ(c.ErrorTexts().size(), 1u);
  // The name alone is far longer than the message buffer, so the text is cut to 255 characters
  // instead of running past it.
  EXPECT_EQ(c.ErrorTexts()[0].size(), 255u) << "cut to its buffer";
}

TEST(kscCompilator, IncrementIsLoggedAsNotImplementedAndMakesNoCode) {
  Compiler c;
  // Has to exist before the compile, as the notices go to the log at warning level and not to the
  // compiler's sinks, which is also why the compile succeeds.
  TestSupport::LogCapture log({krLOG_WARNING});
  ASSERT_TRUE(c.Compile("void F() { s32 x; x++; }"));
  EXPECT_EQ(log.On(krLOG_WARNING), (std::vector<std::string>{"NODE_ADDONE_UNARY non impl\xe9ment\xe9",
                                                             "NODE_ADDONE_UNARY non impl\xe9ment\xe9"}))
      << "once at type checking, once at code generation";
  // Only the construction of x and the final return remain; x++ leaves no word behind.
  EXPECT_EQ(c.Body("F", {}), (std::vector<i32>{OP_CONSTRUCT_LOCAL, 2, OP_RETURN}));
}

TEST(kscCompilator, IntegerLiteralsBeyondTheRangeSaturate) {
  Compiler c;
  ASSERT_TRUE(c.Compile("s32 F() { return 99999999999; }"));
  const i32 assign = c.Index("OpAssign", {"s32", "s32"});
  // 99999999999 is stored as 2147483647, the largest s32, and does not wrap round. With no locals
  // the constant sits in slot 0, from where it is assigned to the result slot -1.
  EXPECT_EQ(c.Body("F", {}), (std::vector<i32>{OP_PUSH_INLINE, 2147483647, OP_CALL_NATIVE, assign, 0, -1, OP_END_ARGS,
                                               OP_RETURN, OP_RETURN}));
}

TEST(kscCompilator, ElseBelongsToTheNearestIf) {
  Compiler c;
  ASSERT_TRUE(c.Compile("void F(krBool a, krBool b) { if (a) if (b) WaitTrame(); else WaitTrame(); }"));
  const i32 e = c.t.functions.GetCodeIndex(c.Index("F", {"krBool", "krBool"}));
  // When a is false the jump goes to e + 10, the final return, past both branches. Had the else
  // belonged to the outer if, that jump would lead to the second OP_YIELD at e + 9, which is
  // instead the target of the test on b.
  EXPECT_EQ(c.Body("F", {"krBool", "krBool"}),
            (std::vector<i32>{OP_JUMP_IF_FALSE, -2, e + 10, OP_JUMP_IF_FALSE, -3, e + 9, OP_YIELD, OP_JUMP, e + 10,
                              OP_YIELD, OP_RETURN}));
}
