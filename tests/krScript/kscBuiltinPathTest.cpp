// The operators of s32, f32 and krBool that the decoder runs in line: each
// one, with locals and with globals as operands, gives what its native gives
// on the same values; a native bound again or code compiled again after a
// run is what the next run uses.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "kscScriptTestSupport.h"
#include "script/kscEngine.h"

using ScriptTest::Names;

namespace {

// Says where the answer ends up: Binary and Unary fill a separate result, while Assign writes into
// its left operand. Unary reads the first operand only.
enum class Form { Binary, Assign, Unary };

// One row of the table. The type names serve twice, as the signature for finding the native and as
// source text in the generated script.
struct Operator {
  const char* native;  // the native's name
  // Not used for Assign, where the script function returns the left operand and so has type a.
  const char* result;
  const char* a;
  // For Unary this is no part of the native's signature, but the script function still declares
  // it, so that every row can be called in the same way.
  const char* b;
  Form form;
  const char* text;  // how the script writes it
};

// A row's position numbers its script names: row 0 gives the functions L0 and G0 and the globals
// ga0 and gb0. Rows may therefore be added or moved freely. The assignments with two different
// types cover the conversions.
const Operator kOperators[] = {
    {"OpAdd", "s32", "s32", "s32", Form::Binary, "+"},
    {"OpSub", "s32", "s32", "s32", Form::Binary, "-"},
    {"OpMul", "s32", "s32", "s32", Form::Binary, "*"},
    {"OpDiv", "s32", "s32", "s32", Form::Binary, "/"},
    {"TestEqual", "krBool", "s32", "s32", Form::Binary, "=="},
    {"TestNotEqual", "krBool", "s32", "s32", Form::Binary, "!="},
    {"TestInfStrict", "krBool", "s32", "s32", Form::Binary, "<"},
    {"TestInfEqual", "krBool", "s32", "s32", Form::Binary, "<="},
    {"TestSupStrict", "krBool", "s32", "s32", Form::Binary, ">"},
    {"TestSupEqual", "krBool", "s32", "s32", Form::Binary, ">="},
    {"OpSubUnary", "s32", "s32", "s32", Form::Unary, "-"},
    {"OpAssign", "s32", "s32", "s32", Form::Assign, "="},
    {"OpAssign", "s32", "s32", "f32", Form::Assign, "="},
    {"OpAddAssign", "s32", "s32", "s32", Form::Assign, "+="},
    {"OpSubAssign", "s32", "s32", "s32", Form::Assign, "-="},
    {"OpMulAssign", "s32", "s32", "s32", Form::Assign, "*="},
    {"OpDivAssign", "s32", "s32", "s32", Form::Assign, "/="},
    {"OpAdd", "f32", "f32", "f32", Form::Binary, "+"},
    {"OpSub", "f32", "f32", "f32", Form::Binary, "-"},
    {"OpMul", "f32", "f32", "f32", Form::Binary, "*"},
    {"OpDiv", "f32", "f32", "f32", Form::Binary, "/"},
    {"TestEqual", "krBool", "f32", "f32", Form::Binary, "=="},
    {"TestNotEqual", "krBool", "f32", "f32", Form::Binary, "!="},
    {"TestInfStrict", "krBool", "f32", "f32", Form::Binary, "<"},
    {"TestInfEqual", "krBool", "f32", "f32", Form::Binary, "<="},
    {"TestSupStrict", "krBool", "f32", "f32", Form::Binary, ">"},
    {"TestSupEqual", "krBool", "f32", "f32", Form::Binary, ">="},
    {"OpSubUnary", "f32", "f32", "f32", Form::Unary, "-"},
    {"OpAssign", "f32", "f32", "f32", Form::Assign, "="},
    {"OpAssign", "f32", "f32", "s32", Form::Assign, "="},
    {"OpAddAssign", "f32", "f32", "f32", Form::Assign, "+="},
    {"OpSubAssign", "f32", "f32", "f32", Form::Assign, "-="},
    {"OpMulAssign", "f32", "f32", "f32", Form::Assign, "*="},
    {"OpDivAssign", "f32", "f32", "f32", Form::Assign, "/="},
    {"OpAnd", "krBool", "krBool", "krBool", Form::Binary, "&&"},
    {"OpOr", "krBool", "krBool", "krBool", Form::Binary, "||"},
    {"TestEqual", "krBool", "krBool", "krBool", Form::Binary, "=="},
    {"TestNotEqual", "krBool", "krBool", "krBool", Form::Binary, "!="},
    {"OpAssign", "krBool", "krBool", "krBool", Form::Assign, "="},
    {"OpAssign", "krBool", "krBool", "s32", Form::Assign, "="},
};

// Copies the representation, so results are compared bit by bit. That tells -0.0 from 0.0 and lets
// a NaN match itself, which a float comparison would not.
u32 Bits(f32 v) {
  u32 b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
u32 Bits(i32 v) { return static_cast<u32>(v); }

// The values each type is tried with, as stored; every pair of them is run.
std::vector<u32> Values(const std::string& type) {
  // As every pair is run, these include division by zero and INT_MIN divided by -1; the expected
  // answer is whatever the native gives.
  if (type == "s32") return {Bits(7), Bits(0), Bits(-1), Bits(INT_MIN), Bits(INT_MAX), Bits(-7), Bits(2)};
  // 3e9 lies above the largest s32, 2147483647, so assigning it to an s32 tries a conversion out
  // of range, as do NaN and infinity.
  if (type == "f32")
    return {Bits(7.0f),
            Bits(0.0f),
            Bits(-0.0f),
            Bits(std::numeric_limits<f32>::quiet_NaN()),
            Bits(std::numeric_limits<f32>::infinity()),
            Bits(-2.5f),
            Bits(3e9f),
            Bits(-1.25f)};
  // krBool: the byte is what counts; a byte other than 0 and 1 is tried too.
  return {0u, 1u, 2u, 0x100u};
}

// Writes the script for one row. Row 0 with locals becomes "s32 L0(s32 a, s32 b)" returning a + b;
// with globals, ga0 and gb0 are declared first and G0 takes no parameters and returns ga0 + gb0.
std::string Function(const Operator& op, size_t i, bool globals) {
  const std::string n = std::to_string(i);
  const std::string a = globals ? "ga" + n : "a";
  const std::string b = globals ? "gb" + n : "b";
  std::string text;
  if (globals) text += std::string(op.a) + " " + a + ";\n" + op.b + " " + b + ";\n";
  text += std::string(op.form == Form::Assign ? op.a : op.result) + (globals ? " G" : " L") + n + "(";
  if (!globals) text += std::string(op.a) + " a, " + op.b + " b";
  text += ")\n{\n";
  switch (op.form) {
    case Form::Binary:
      text += "  return " + a + " " + op.text + " " + b + ";\n";
      break;
    case Form::Unary:
      text += "  return -" + a + ";\n";
      break;
    case Form::Assign:
      // The variable is read back in a second statement, so the test sees what was stored in it.
      text += "  " + a + " " + op.text + " " + b + ";\n  return " + a + ";\n";
      break;
  }
  return text + "}\n";
}

// Each test gets its own engine and folder, so a native bound anew in one test cannot reach
// another.
class BuiltinPath : public ::testing::Test {
 protected:
  bool Compile(const std::string& text, const std::string& name = "ops.scp") {
    const std::string path = folder.Path() + "/" + name;
    TestSupport::WriteFile(path, text);
    return engine.m_compiler.CompileFile(path.c_str());
  }
  // The native on its own, on hand-built operand words.
  u32 Native(const Operator& op, u32 a, u32 b) {
    const i32 index =
        engine.m_functions.FindFunction(op.native, op.form == Form::Unary ? Names({op.a}) : Names({op.a, op.b}));
    // EXPECT_NE lets the test run on, so the return below keeps -1 from being used as an index.
    EXPECT_NE(index, -1) << op.native;
    if (index == -1) return 0;
    u32 result = 0;
    auto w = [](u32* p) { return reinterpret_cast<kscStackWord>(p); };
    // Each word holds an address, not a value. A native counts down from top: the result is at
    // top[-1], a at top[-2] and b at top[-3].
    kscStackWord words[3] = {w(&b), w(&a), w(&result)};
    kscStackWord* top = words + 3;
    // An assignment has no result word, so top moves down by one: a is at top[-1] and b at
    // top[-2]. The native changes the local copy of a, which is then returned.
    if (op.form == Form::Assign) top = words + 2;
    engine.m_functions.GetNative(index)(top);
    return op.form == Form::Assign ? a : result;
  }
  // The value as the script's result type keeps it: a krBool is its byte.
  static u32 Kept(const char* type, u32 v) { return std::string(type) == "krBool" ? (v & 0xFFu) : v; }

  kscEngine engine;
  TestSupport::TempFolder folder;
};

// All functions are compiled in one go; then each pair of values goes through the native, the
// version with locals and the version with globals. The native's answer is the only yardstick, so
// the test holds no arithmetic of its own.
TEST_F(BuiltinPath, EveryOperatorGivesWhatItsNativeGives) {
  std::string text;
  for (size_t i = 0; i < std::size(kOperators); ++i)
    text += Function(kOperators[i], i, false) + Function(kOperators[i], i, true);
  ASSERT_TRUE(Compile(text));
  for (size_t i = 0; i < std::size(kOperators); ++i) {
    const Operator& op = kOperators[i];
    const char* resultType = op.form == Form::Assign ? op.a : op.result;
    const std::string n = std::to_string(i);
    // Both types are needed even for a unary operator, because the generated function declares b
    // as well.
    const i32 local = engine.m_scheduler.FindFunction(("L" + n).c_str(), Names({op.a, op.b}));
    const i32 global = engine.m_scheduler.FindFunction(("G" + n).c_str(), {});
    ASSERT_NE(local, -1) << n;
    ASSERT_NE(global, -1) << n;
    void* ga = engine.m_globals.GetGlobalAddress(engine.m_globals.FindGlobal(("ga" + n).c_str()));
    void* gb = engine.m_globals.GetGlobalAddress(engine.m_globals.FindGlobal(("gb" + n).c_str()));
    const size_t sizeA = std::string(op.a) == "krBool" ? 1 : 4;
    const size_t sizeB = std::string(op.b) == "krBool" ? 1 : 4;
    for (u32 a : Values(op.a)) {
      for (u32 b : Values(op.b)) {
        // The natives read a krBool's byte only, the stored form of the value.
        const u32 va = sizeA == 1 ? (a & 0xFFu) : a;
        // The value 0x100 becomes 0 here and so runs as false, while 2 stays 2.
        const u32 vb = sizeB == 1 ? (b & 0xFFu) : b;
        const u32 expected = Kept(resultType, Native(op, va, vb));
        // Set afresh for each pair, since the call receives addresses and an assignment may write
        // through them.
        u32 argA = va, argB = vb, result = 0;
        engine.m_scheduler.CallFunction(local, &result, &argA, &argB, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(Kept(resultType, result), expected)
            << op.native << " " << op.a << "," << op.b << " locals " << std::hex << va << " " << vb;
        // The globals must be written again for each pair because an assignment changes ga. For a
        // krBool just its one byte is copied, leaving whatever lies beside it alone.
        std::memcpy(ga, &va, sizeA);
        std::memcpy(gb, &vb, sizeB);
        // Cleared so that the answer from the locals cannot pass for that of the globals.
        result = 0;
        engine.m_scheduler.CallFunction(global, &result, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(Kept(resultType, result), expected)
            << op.native << " " << op.a << "," << op.b << " globals " << std::hex << va << " " << vb;
      }
    }
  }
}

// Follows the operand layout used in Native, with the result at t[-1]. It gives twice the sum,
// which can't be mistaken for a plain addition: 3 and 4 give 14, not 7.
void DoubleIt(kscStackWord* t) {
  *reinterpret_cast<i32*>(t[-1]) = 2 * *reinterpret_cast<i32*>(t[-2]) + 2 * *reinterpret_cast<i32*>(t[-3]);
}

TEST_F(BuiltinPath, OperatorBoundAgainAfterARunIsCalled) {
  ASSERT_TRUE(Compile("s32 F(s32 a, s32 b) { return a + b; }\n"));
  const i32 f = engine.m_scheduler.FindFunction("F", Names({"s32", "s32"}));
  i32 a = 3, b = 4, result = 0;
  // This first run has to come before the native is bound again, so that anything the engine keeps
  // from running the code is already there.
  engine.m_scheduler.CallFunction(f, &result, &a, &b, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(result, 7);
  engine.m_functions.BindNative(engine.m_functions.FindFunction("OpAdd", Names({"s32", "s32"})), DoubleIt);
  engine.m_scheduler.CallFunction(f, &result, &a, &b, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(result, 14);
}

TEST_F(BuiltinPath, CodeCompiledAgainInPlaceRunsAsWritten) {
  // Same length of code, other operators and slots: nothing decoded from the
  // first code may be used for the second.
  ASSERT_TRUE(Compile("s32 F(s32 a, s32 b) { return a + b; }\n", "a.scp"));
  i32 a = 10, b = 4, result = 0;
  engine.m_scheduler.CallFunction(engine.m_scheduler.FindFunction("F", Names({"s32", "s32"})), &result, &a, &b, nullptr,
                                  nullptr, nullptr, nullptr);
  EXPECT_EQ(result, 14);
  // After the reset, F is looked up again by name instead of using the index found for the first
  // code.
  engine.m_scheduler.Reset();
  ASSERT_TRUE(Compile("s32 F(s32 a, s32 b) { return b - a; }\n", "b.scp"));
  engine.m_scheduler.CallFunction(engine.m_scheduler.FindFunction("F", Names({"s32", "s32"})), &result, &a, &b, nullptr,
                                  nullptr, nullptr, nullptr);
  // 4 - 10 is -6. The old operator would give 14, and the new operator with the old operand slots
  // would give 6, so either leftover shows.
  EXPECT_EQ(result, -6);
}

}  // namespace
