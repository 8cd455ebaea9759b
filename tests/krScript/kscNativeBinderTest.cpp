// The typed binder: declarations derived from C++ signatures, and adapters
// that find every argument and store every result where the interpreter
// puts them, checked on hand-built stacks and from compiled scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "kscScriptTestSupport.h"
#include "script/kscEngine.h"
#include "script/kscNativeBinder.h"

using ScriptTest::Names;
using ScriptTest::Tables;

namespace {

// What the natives below saw, in call order.
std::vector<std::string> g_calls;

i32 Digits(i32 a, i32 b, i32 c) { return a * 100 + b * 10 + c; }
void Note(i32 a, const krString& b) { g_calls.push_back(std::to_string(a) + b.GetText()); }
void Statement(i32 a) { g_calls.push_back(std::to_string(a)); }
f32 Half(f32 x) { return x / 2; }
bool Positive(i32 x) { return x > 0; }
bool Truth(bool b) { return b; }
void Fill(i32& s, f32& f, krString& k) {
  s = 7;
  f = 2.5f;
  k = "out";
}
krString Unset() { return krString(); }
krString Emptied() {
  krString s;
  s = "";
  return s;
}
krString Text() { return krString("text"); }
void Put(krString& destination, const krString& source) { destination = source; }
void Mixed(const krString& a, i32 n, f32 x, bool t, const krString& b) {
  g_calls.push_back(std::string(a.GetText()) + "," + std::to_string(n) + "," + std::to_string(x) + "," +
                    (t ? "true" : "false") + "," + b.GetText());
}
void PickText(const krString& a, const krString& b) {
  g_calls.push_back(std::string("text ") + a.GetText() + b.GetText());
}
void PickS32(const krString& a, i32 b) { g_calls.push_back(std::string("s32 ") + a.GetText() + std::to_string(b)); }
void PickF32(const krString& a, f32 b) { g_calls.push_back(std::string("f32 ") + a.GetText() + std::to_string(b)); }

template <class T>
kscStackWord Word(T& value) {
  return reinterpret_cast<kscStackWord>(&value);
}

class Binder : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }
  std::string TypeName(i32 type) const {
    krString name;
    t.types.GetTypeName(type, name);
    return name.GetText();
  }
  // The declaration as "result name(arg, ...)" and its adapter.
  std::string Declared(i32 index) const {
    std::string text =
        TypeName(t.functions.GetReturnType(index)) + " " + t.functions.GetFunction(index).m_name.GetText() + "(";
    for (i32 a = 0; a < t.functions.GetArgCount(index); ++a)
      text += (a ? ", " : "") + TypeName(t.functions.GetArgType(index, a));
    return text + ")";
  }
  Tables t;
};

}  // namespace

// Word 1 is the result when the declaration has one, and argument k follows
// at word k + 1; without a result word argument k is word k. Each word is
// one address, whatever the size of the value behind it.
TEST_F(Binder, DeclarationsAndWordsFollowTheSignature) {
  const i32 digits = kscBindNative<&Digits>(t.functions, "Digits");
  const i32 note = kscBindNative<&Note>(t.functions, "Note");
  const i32 statement = kscBindNative<&Statement, kscNativeForm::Statement>(t.functions, "Statement");
  const i32 put = kscBindNative<&Put, kscNativeForm::AssignOperator>(t.functions, "OpPut");
  EXPECT_EQ(Declared(digits), "s32 Digits(s32, s32, s32)");
  EXPECT_EQ(Declared(note), "void Note(s32, krString)");
  EXPECT_EQ(Declared(statement), "s32 Statement(s32)");
  EXPECT_EQ(Declared(put), "krString OpPut(krString, krString)");
  EXPECT_FALSE(t.functions.GetFunction(digits).m_operator);
  EXPECT_TRUE(t.functions.GetFunction(put).m_operator);

  i32 result = -1, a = 1, b = 2, c = 3;
  kscStackWord three[] = {Word(c), Word(b), Word(a), Word(result)};
  t.functions.GetNative(digits)(three + 4);
  EXPECT_EQ(result, 123);

  i32 n = 4;
  krString text("x");
  kscStackWord noResult[] = {Word(text), Word(n)};
  t.functions.GetNative(note)(noResult + 2);
  i32 kept = 41, m = 5;
  kscStackWord statementWords[] = {Word(m), Word(kept)};
  t.functions.GetNative(statement)(statementWords + 2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"4x", "5"}));
  EXPECT_EQ(kept, 41);  // a native that gives nothing leaves its result variable

  krString destination("old"), source("new");
  kscStackWord assign[] = {Word(source), Word(destination)};
  t.functions.GetNative(put)(assign + 2);
  EXPECT_STREQ(destination.GetText(), "new");
}

TEST_F(Binder, ResultsAreStoredByTheirType) {
  auto call = [&](i32 index, auto& result, auto... args) {
    kscStackWord words[] = {Word(args)..., Word(result)};
    t.functions.GetNative(index)(words + sizeof...(args) + 1);
  };
  f32 half = 0;
  i32 x = 5;
  call(kscBindNative<&Half>(t.functions, "Half"), half, 3.0f);
  EXPECT_EQ(half, 1.5f);

  // A krBool result is one byte: 1 or 0, the bytes after it untouched.
  const i32 positive = kscBindNative<&Positive>(t.functions, "Positive");
  EXPECT_EQ(Declared(positive), "krBool Positive(s32)");
  u32 flag = 0xAAAAAAAAu;
  call(positive, flag, x);
  EXPECT_EQ(flag, 0xAAAAAA01u);
  x = -5;
  call(positive, flag, x);
  EXPECT_EQ(flag, 0xAAAAAA00u);
  // A krBool argument is its first byte: any non-zero value is true.
  const i32 truth = kscBindNative<&Truth>(t.functions, "Truth");
  for (u32 value : {0x2u, 0xFFu, 0x100u, 0x0u}) {
    u8 seen = 9;
    call(truth, seen, value);
    EXPECT_EQ(seen, (value & 0xFF) != 0 ? 1 : 0) << value;
  }

  // A string that never held text leaves the result; an explicitly empty
  // one empties it; a text replaces it.
  krString result("previous");
  call(kscBindNative<&Unset>(t.functions, "Unset"), result);
  EXPECT_STREQ(result.GetText(), "previous");
  call(kscBindNative<&Text>(t.functions, "Text"), result);
  EXPECT_STREQ(result.GetText(), "text");
  call(kscBindNative<&Emptied>(t.functions, "Emptied"), result);
  EXPECT_STREQ(result.GetText(), "");

  // Arguments taken by reference give values back.
  i32 s = 0;
  f32 f = 0;
  krString k;
  kscStackWord words[] = {Word(k), Word(f), Word(s)};
  t.functions.GetNative(kscBindNative<&Fill>(t.functions, "Fill"))(words + 3);
  EXPECT_EQ(s, 7);
  EXPECT_EQ(f, 2.5f);
  EXPECT_STREQ(k.GetText(), "out");
}

TEST_F(Binder, RegisteringAgainRebindsTheSameEntryAndUnknownTypesBindNothing) {
  const i32 first = kscBindNative<&Digits>(t.functions, "Digits");
  const i32 count = t.functions.GetCount();
  t.reporter.m_reports.clear();
  EXPECT_EQ(kscBindNative<&Digits>(t.functions, "Digits"), first);
  EXPECT_EQ(t.functions.GetCount(), count);
  ASSERT_EQ(t.reporter.m_reports.size(), 1u);
  EXPECT_NE(t.reporter.m_reports[0].message.find("Digits"), std::string::npos);

  kscTypeCtrl noTypes;
  kscFunctionCtrl bare(&noTypes);
  EXPECT_EQ(kscBindNative<&Digits>(bare, "Digits"), -1);
  for (i32 i = 0; i < bare.GetCount(); ++i) EXPECT_EQ(bare.GetFunction(i).m_pAdapter, nullptr);
}

// From a compiled script: locals of every size between the arguments, values
// given back through arguments, and overloads chosen by argument types.
TEST_F(Binder, ScriptsReachEveryArgumentAndPickOverloadsByType) {
  kscEngine engine;
  kscBindNative<&Mixed>(engine.m_functions, "Mixed");
  kscBindNative<&Fill, kscNativeForm::Statement>(engine.m_functions, "Fill");
  const i32 byText = kscBindNative<&PickText, kscNativeForm::Statement>(engine.m_functions, "Pick");
  const i32 byS32 = kscBindNative<&PickS32, kscNativeForm::Statement>(engine.m_functions, "Pick");
  const i32 byF32 = kscBindNative<&PickF32, kscNativeForm::Statement>(engine.m_functions, "Pick");
  EXPECT_TRUE(byText != byS32 && byS32 != byF32 && byText != byF32);
  TestSupport::TempFolder folder;
  const std::string path = folder / "binder.scp";
  TestSupport::WriteFile(path,
                         "s32 gs; f32 gf; krString gk;\n"
                         "s32 Run() {\n"
                         "  krString a; s32 n; krString b; f32 x; krBool t;\n"
                         "  a = \"alpha\"; n = -3; b = \"beta\"; x = 1.5; t = 1;\n"
                         "  Mixed(a, n, x, t, b);\n"
                         "  Fill(n, x, a);\n"
                         "  gs = n; gf = x; gk = a;\n"
                         "  Pick(\"k\", \"v\"); Pick(\"k\", 4); Pick(\"k\", 0.5);\n"
                         "  return 1;\n"
                         "}\n");
  ASSERT_TRUE(engine.m_compiler.CompileFile(path.c_str()));
  i32 result = 0;
  engine.m_scheduler.CallFunction(engine.m_scheduler.FindFunction("Run", {}), &result, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"alpha,-3,1.500000,true,beta", "text kv", "s32 k4", "f32 k0.500000"}));
  auto global = [&](const char* name) { return engine.m_globals.GetGlobalAddress(engine.m_globals.FindGlobal(name)); };
  i32 gs = 0;
  f32 gf = 0;
  std::memcpy(&gs, global("gs"), sizeof gs);
  std::memcpy(&gf, global("gf"), sizeof gf);
  EXPECT_EQ(gs, 7);
  EXPECT_EQ(gf, 2.5f);
  EXPECT_STREQ(static_cast<const krString*>(global("gk"))->GetText(), "out");
}
