// The operator natives called on hand-built operand stacks, as the
// interpreter calls them: every stack word holds the address of a value.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "kscScriptTestSupport.h"

using ScriptTest::Names;
using ScriptTest::Tables;

namespace {

// Each helper builds a small operand stack in a local array, finds a native by name and argument
// type names, calls it and returns the value the native wrote. The array is filled from the bottom
// up, and the native receives the address one past its last element as the top. The C++ types
// given to a helper must match the script type names, since the native reads raw memory through
// the addresses.
class Natives : public ::testing::Test {
 protected:
  kscNativeAdapter Find(const char* name, std::initializer_list<const char*> args) {
    // The argument types are part of the lookup: OpAdd, for one, is registered for s32, for f32
    // and for krString.
    const i32 index = t.functions.FindFunction(name, Names(args));
    // EXPECT is used because gtest's ASSERT macros need a function returning void. After a miss
    // the null pointer makes the helpers skip the call and return their start value, so the test
    // fails without crashing.
    EXPECT_NE(index, -1) << name;
    return index == -1 ? nullptr : t.functions.GetNative(index);
  }
  // A native with a result: words result, argument 1, argument 2 from the top.
  template <class R, class A, class B>
  R Binary(const char* name, const char* ta, const char* tb, A a, B b, R start = R()) {
    // A caller can pass an already filled result, which shows whether the native replaces the old
    // value or adds to it.
    R result = start;
    // For a / b the array is {&b, &a, &result}: just below the top lies the result, then a, then
    // b. Swapping a and b would turn 7 / 2 into 2 / 7.
    kscStackWord stack[] = {reinterpret_cast<kscStackWord>(&b), reinterpret_cast<kscStackWord>(&a),
                            reinterpret_cast<kscStackWord>(&result)};
    if (kscNativeAdapter f = Find(name, {ta, tb})) f(stack + 3);
    return result;
  }
  // R cannot be deduced and is named by the caller, while A comes from the argument.
  template <class R, class A>
  R Unary(const char* name, const char* ta, A a) {
    R result{};
    kscStackWord stack[] = {reinterpret_cast<kscStackWord>(&a), reinterpret_cast<kscStackWord>(&result)};
    if (kscNativeAdapter f = Find(name, {ta})) f(stack + 2);
    return result;
  }
  // An assignment: words destination, source from the top; no result word.
  template <class D, class S>
  D Assign(const char* name, const char* td, const char* ts, D destination, S source) {
    // The native writes through the address of the by-value parameter, so the changed copy is what
    // comes back and the caller's own variable stays as it was.
    kscStackWord stack[] = {reinterpret_cast<kscStackWord>(&source), reinterpret_cast<kscStackWord>(&destination)};
    if (kscNativeAdapter f = Find(name, {td, ts})) f(stack + 2);
    return destination;
  }
  // gtest builds a new fixture for each test, so the tables are never shared between tests.
  Tables t;
};

}  // namespace

// A zero divisor gives 0, and results beyond 32 bits keep their low 32 bits: 65536 * 65536 is
// 2^32, whose low half is 0.
TEST_F(Natives, S32Arithmetic) {
  struct Case {
    const char* op;
    i32 a, b, expected;
  } cases[] = {
      {"OpDiv", 7, 2, 3},
      {"OpDiv", -7, 2, -3},
      {"OpDiv", 7, 0, 0},
      {"OpDiv", INT_MIN, -1, INT_MIN},  // wraps instead of trapping
      {"OpAdd", INT_MAX, 1, INT_MIN},
      {"OpSub", INT_MIN, 1, INT_MAX},
      {"OpMul", 65536, 65536, 0},
      {"OpMul", -3, 4, -12},
  };
  for (const Case& c : cases)
    EXPECT_EQ((Binary<i32>(c.op, "s32", "s32", c.a, c.b)), c.expected) << c.op << " " << c.a << " " << c.b;
  // The positive counterpart of INT_MIN does not fit in an s32, so negation wraps back to INT_MIN.
  EXPECT_EQ((Unary<i32>("OpSubUnary", "s32", INT_MIN)), INT_MIN);
  EXPECT_EQ((Unary<i32>("OpSubUnary", "s32", 5)), -5);
}

TEST_F(Natives, S32AssignmentsWriteTheDestination) {
  struct Case {
    const char* op;
    i32 d, s, expected;
  } cases[] = {{"OpAssign", 1, 9, 9},
               {"OpAddAssign", 7, 2, 9},
               {"OpSubAssign", 7, 2, 5},
               {"OpMulAssign", 7, 2, 14},
               {"OpDivAssign", 7, 2, 3},
               {"OpDivAssign", 7, 0, 0},
               {"OpDivAssign", INT_MIN, -1, INT_MIN}};
  for (const Case& c : cases) EXPECT_EQ((Assign<i32>(c.op, "s32", "s32", c.d, c.s)), c.expected) << c.op;
  // Conversion from f32 drops the fraction towards zero, so -2.9 becomes -2 and not -3. A plain
  // C++ cast is undefined for NaN and for values out of range, hence the fixed results for them
  // here.
  struct FloatCase {
    f32 s;
    i32 expected;
  } truncations[] = {{2.9f, 2},
                     {-2.9f, -2},
                     {3e9f, INT_MAX},  // beyond the range: its nearest end
                     {-3e9f, INT_MIN},
                     {std::numeric_limits<f32>::quiet_NaN(), 0}};
  for (const FloatCase& c : truncations) EXPECT_EQ((Assign<i32>("OpAssign", "s32", "f32", 0, c.s)), c.expected);
  EXPECT_EQ((Assign<f32>("OpAssign", "f32", "s32", 0.f, 7)), 7.0f);
}

TEST_F(Natives, S32Comparisons) {
  struct Case {
    const char* op;
    i32 a, b;
    u8 expected;
  } cases[] = {{"TestEqual", 3, 3, 1},      {"TestNotEqual", 3, 3, 0},  {"TestInfStrict", 2, 3, 1},
               {"TestInfEqual", 3, 3, 1},   {"TestSupStrict", 3, 3, 0}, {"TestSupEqual", 3, 3, 1},
               {"TestSupStrict", -1, -2, 1}};
  for (const Case& c : cases) EXPECT_EQ((Binary<u8>(c.op, "s32", "s32", c.a, c.b)), c.expected) << c.op;
}

// The two division forms differ on a zero divisor: OpDiv gives 0 for 1 / 0, and also for a NaN
// divisor, while OpDivAssign follows IEEE rules and leaves infinity for 1 / 0 and NaN for 0 / 0.
// Sharing one implementation would change what scripts compute.
TEST_F(Natives, F32DivisionAndComparisons) {
  EXPECT_EQ((Binary<f32>("OpDiv", "f32", "f32", 1.0f, 0.0f)), 0.0f);
  EXPECT_EQ((Binary<f32>("OpDiv", "f32", "f32", 1.0f, std::numeric_limits<f32>::quiet_NaN())), 0.0f);
  EXPECT_EQ((Binary<f32>("OpDiv", "f32", "f32", 3.0f, 2.0f)), 1.5f);
  EXPECT_TRUE(std::isinf(Assign<f32>("OpDivAssign", "f32", "f32", 1.0f, 0.0f)));
  EXPECT_TRUE(std::isnan(Assign<f32>("OpDivAssign", "f32", "f32", 0.0f, 0.0f)));
  EXPECT_EQ((Assign<f32>("OpSubAssign", "f32", "f32", 5.0f, 2.0f)), 3.0f);
  EXPECT_EQ((Assign<f32>("OpAddAssign", "f32", "f32", 5.0f, 2.0f)), 7.0f);
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // With NaN on the left, equality and both "Inf" tests hold while the others fail. C++ operators
  // would give the opposite for TestEqual, TestNotEqual and the two "Inf" tests.
  struct Case {
    const char* op;
    u8 withNan;
    u8 oneVsTwo;
  } cases[] = {{"TestEqual", 1, 0},    {"TestNotEqual", 0, 1},  {"TestInfStrict", 1, 1},
               {"TestInfEqual", 1, 1}, {"TestSupStrict", 0, 0}, {"TestSupEqual", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ((Binary<u8>(c.op, "f32", "f32", nan, 1.0f)), c.withNan) << c.op;
    EXPECT_EQ((Binary<u8>(c.op, "f32", "f32", 1.0f, 2.0f)), c.oneVsTwo) << c.op;
  }
}

TEST_F(Natives, Trigonometry) {
  struct Case {
    const char* name;
    f32 x;
    f32 expected;
  } cases[] = {{"SinDeg", 90.f, 1.f},  {"CosDeg", 0.f, 1.f},   {"ATanDeg", 1.f, 45.f},
               {"ASinDeg", 1.f, 90.f}, {"SinRad", 0.f, 0.f},   {"ATanRad", 1.f, 0.7853982f},
               {"Sqrt", 16.f, 4.f},    {"ACosDeg", 0.f, 90.f}, {"TanDeg", 45.f, 1.f}};
  for (const Case& c : cases) EXPECT_NEAR((Unary<f32>(c.name, "f32", c.x)), c.expected, 1e-5f) << c.name;
  // The first argument is y and the second x: (1, 0) points straight up, which is 90 degrees.
  EXPECT_NEAR((Binary<f32>("ATan2Deg", "f32", "f32", 1.f, 0.f)), 90.f, 1e-5f);
  // Both signs count: (-1, -1) lies in the third quadrant at -3π/4, where an arc tangent of the
  // quotient 1 would give π/4.
  EXPECT_NEAR((Binary<f32>("ATan2Rad", "f32", "f32", -1.f, -1.f)), -2.3561945f, 1e-6f);
  // Arguments outside the domain are not clamped; they give NaN.
  EXPECT_TRUE(std::isnan(Unary<f32>("ASinRad", "f32", 2.f)));
  EXPECT_TRUE(std::isnan(Unary<f32>("Sqrt", "f32", -1.f)));
}

TEST_F(Natives, BoolOperatorsCompareBytes) {
  // And is logical: the bitwise 2 & 1 would be 0. Equality below compares the raw bytes instead,
  // so 2 and 1 differ although both count as true.
  EXPECT_EQ((Binary<u8>("OpAnd", "krBool", "krBool", u8{2}, u8{1})), 1);
  EXPECT_EQ((Binary<u8>("OpOr", "krBool", "krBool", u8{0}, u8{0})), 0);
  EXPECT_EQ((Binary<u8>("TestEqual", "krBool", "krBool", u8{2}, u8{1})), 0);
  EXPECT_EQ((Binary<u8>("TestNotEqual", "krBool", "krBool", u8{2}, u8{1})), 1);
  // The low byte of 256 is 0, so storing just that byte would turn a true value into false.
  // Assigning a krBool, by contrast, copies its byte as it is.
  EXPECT_EQ((Assign<u8>("OpAssign", "krBool", "s32", u8{0}, 256)), 1);
  EXPECT_EQ((Assign<u8>("OpAssign", "krBool", "krBool", u8{0}, u8{2})), 2);
}

TEST_F(Natives, Strings) {
  // Equality ignores case, and a default-built string equals one built from "".
  EXPECT_EQ((Binary<u8>("TestEqual", "krString", "krString", krString("ABC"), krString("abc"))), 1);
  EXPECT_EQ((Binary<u8>("TestEqual", "krString", "krString", krString(), krString(""))), 1);
  EXPECT_EQ((Binary<u8>("TestEqual", "krString", "krString", krString(), krString("x"))), 0);
  EXPECT_EQ((Binary<u8>("TestNotEqual", "krString", "krString", krString("a"), krString("b"))), 1);
  struct Case {
    const char* a;
    const char* b;
    const char* expected;
  } sums[] = {{"", "x", "x"}, {"ab", "", "ab"}, {"", "", ""}, {"Le", "vel", "Level"}};
  for (const Case& c : sums) {
    // The result starts as "old", so a native that appended to it, or left it alone for two empty
    // operands, would fail here.
    krString r = Binary<krString>("OpAdd", "krString", "krString", krString(c.a), krString(c.b), krString("old"));
    EXPECT_STREQ(r.GetText(), c.expected) << "'" << c.a << "' + '" << c.b << "'";
  }
  EXPECT_STREQ((Binary<krString>("OpAdd", "krString", "s32", krString("Level"), 3).GetText()), "Level3");
  EXPECT_STREQ((Binary<krString>("OpAdd", "krString", "s32", krString(), -12).GetText()), "-12");
  // Assigning an empty string leaves the destination as it was.
  EXPECT_STREQ((Assign<krString>("OpAssign", "krString", "krString", krString("kept"), krString())).GetText(), "kept");
  EXPECT_STREQ((Assign<krString>("OpAssign", "krString", "krString", krString("a"), krString("b"))).GetText(), "b");
  // Leading blanks are skipped and parsing stops at the first character that is no digit. Text
  // without a number gives 0, and a value too large is held at INT_MAX.
  struct IntCase {
    const char* text;
    i32 value;
  } ints[] = {{"  42abc", 42}, {"", 0}, {"abc", 0}, {"-7", -7}, {"99999999999", INT_MAX}};
  for (const IntCase& c : ints) EXPECT_EQ((Unary<i32>("StrToS32", "krString", krString(c.text))), c.value) << c.text;
  EXPECT_EQ((Unary<i32>("StrLength", "krString", krString())), 0);
  EXPECT_EQ((Unary<i32>("StrLength", "krString", krString("abcd"))), 4);
  EXPECT_EQ((Unary<u8>("StrIsEmpty", "krString", krString())), 1);
  EXPECT_EQ((Unary<u8>("StrIsEmpty", "krString", krString("a"))), 0);
}

TEST_F(Natives, OperatorFlagsAndHooks) {
  const kscFunction& add = t.functions.GetFunction(t.functions.FindFunction("OpAdd", Names({"f32", "f32"})));
  EXPECT_EQ(add.m_operator, 1);
  const kscFunction& sqrt = t.functions.GetFunction(t.functions.FindFunction("Sqrt", Names({"f32"})));
  EXPECT_EQ(sqrt.m_operator, 0);
  EXPECT_EQ(t.functions.FindFunction("OpNotUnary", Names({"krBool"})), -1);
  // Types are numbered from 0 in the order void, f32, s32, krBool, krString, so 4 is krString.
  const kscType& str = t.types.GetType(4);
  void* block = str.m_pNew();
  ASSERT_NE(block, nullptr);
  *static_cast<krString*>(block) = "text";
  // Destroying empties the string but keeps its memory allocated. That is why the block can still
  // be read on the next line and must then be released separately, in this order.
  str.m_pDestroy(block);
  EXPECT_TRUE(static_cast<krString*>(block)->IsEmpty());
  krMemFree(block, krMEM_OBJECT, __FILE__, __LINE__);
}
