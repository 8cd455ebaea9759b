/*
 * Fills the type table with void, f32, s32, krBool and krString and binds the operators and
 * functions scripts can call on them. kscRegisterBuiltinTypes works in two passes: the first
 * registers names, aliases and printing hooks, the second sets sizes and creation hooks and
 * declares the natives. All names must exist before the second pass, because some signatures mix
 * types, such as assigning an s32 to an f32. Number and bool operators are bound with their
 * kscBuiltinOp, which lets the translator run them on frame slots; strings and plain functions are
 * bound from their C++ functions by kscBindNative.
 */
#include "script/kscTypeNatives.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "Core/krMem.h"
#include "script/kscBuiltinOps.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscNativeBinder.h"
#include "script/kscTypeCtrl.h"

namespace {

// krString is registered with size 12, which makes 12 / 4 = 3 storage slots; a larger object would
// run into the slot that holds its address.
static_assert(sizeof(krString) <= 3 * sizeof(kscStackWord), "a krString fits its three storage slots");

// Both factors have float precision, so the degree functions carry that rounding even though they
// calculate in long double.
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

void* NewBlock(u32 bytes) { return krMemAlloc(bytes, 1, krMEMCAT_SCRIPT, krMEM_OBJECT, __FILE__, __LINE__); }

// Values of the simple types, as the engine stores them.
void ToStringF32(const void* v, krString& out) { out.Sprintf("%g", static_cast<double>(*static_cast<const f32*>(v))); }
void ToStringS32(const void* v, krString& out) { out.Sprintf("%d", *static_cast<const i32*>(v)); }
void ToStringBool(const void* v, krString& out) { out = *static_cast<const u8*>(v) ? "1" : "0"; }
void ToStringString(const void* v, krString& out) {
  const krString& s = *static_cast<const krString*>(v);
  // An empty string leaves `out` unchanged, so a caller that reuses its buffer has to clear it
  // first.
  if (!s.IsEmpty()) out = s;
}

void* NewF32() { return NewBlock(4); }
void* NewS32() { return NewBlock(4); }
void* NewBool() { return NewBlock(1); }
void* NewString() {
  void* p = NewBlock(sizeof(krString));
  // The block is raw memory until the constructor has run; a failed allocation is passed on as
  // null.
  return p ? new (p) krString() : nullptr;
}
void* NewVoid() { return nullptr; }
void ConstructString(void* p) { new (p) krString(); }
// Releases the string but does not delete `p`, since ConstructString builds the value in storage
// it was given.
void DestroyString(void* p) { static_cast<krString*>(p)->Release(); }

// The adapter of each operator the decoder can run in line, by its number.
template <size_t... I>
constexpr std::array<kscNativeAdapter, sizeof...(I)> MakeAdapters(std::index_sequence<I...>) {
  // Expands to one adapter per operator number in rising order, so an operator's enum value is its
  // index in the table.
  return {&kscBuiltin::Adapter<static_cast<kscBuiltinOp>(I)>...};
}
constexpr auto kBuiltinAdapters = MakeAdapters(std::make_index_sequence<static_cast<size_t>(kscBuiltinOp::Count)>());

void Bind(kscFunctionCtrl& f, const char* name, const char* result, std::vector<krString> args, bool op,
          kscBuiltinOp builtin) {
  // An index of -1 means there is no declaration to attach to, and the operator is then left
  // unbound.
  const i32 index = f.DeclareFunction(name, result, args, op);
  if (index != -1) f.BindNative(index, kBuiltinAdapters[static_cast<size_t>(builtin)], builtin);
}

// `before` scales the argument and `after` the result, and only the final value is narrowed to
// f32. SinDeg(90) takes the sine of 90 * 0.017453292, about 1.5708, and gives 1; ASinDeg(1) gets
// about 1.5708 and scales it by 57.29578 to 90.
f32 Math1(long double (*fn)(long double), f32 x, long double before, long double after) {
  return static_cast<f32>(fn(static_cast<long double>(x) * before) * after);
}

// ---- f32 ----
long double ATanOverOne(long double x) { return std::atan2(x, 1.0L); }
f32 SinRad(f32 x) { return Math1(sinl, x, 1, 1); }
f32 CosRad(f32 x) { return Math1(cosl, x, 1, 1); }
f32 TanRad(f32 x) { return Math1(tanl, x, 1, 1); }
f32 ASinRad(f32 x) { return Math1(asinl, x, 1, 1); }
f32 ACosRad(f32 x) { return Math1(acosl, x, 1, 1); }
// With a second argument of 1, atan2 gives the plain arc tangent, between -pi/2 and pi/2.
f32 ATanRad(f32 x) { return Math1(ATanOverOne, x, 1, 1); }
f32 SinDeg(f32 x) { return Math1(sinl, x, kDegToRad, 1); }
f32 CosDeg(f32 x) { return Math1(cosl, x, kDegToRad, 1); }
f32 TanDeg(f32 x) { return Math1(tanl, x, kDegToRad, 1); }
f32 ASinDeg(f32 x) { return Math1(asinl, x, 1, kRadToDeg); }
f32 ACosDeg(f32 x) { return Math1(acosl, x, 1, kRadToDeg); }
f32 ATanDeg(f32 x) { return Math1(ATanOverOne, x, 1, kRadToDeg); }
f32 ATan2Rad(f32 y, f32 x) {
  return static_cast<f32>(std::atan2(static_cast<long double>(y), static_cast<long double>(x)));
}
// The y coordinate comes first: ATan2Deg(1, 0) is 90 and ATan2Deg(0, 1) is 0.
f32 ATan2Deg(f32 y, f32 x) {
  return static_cast<f32>(std::atan2(static_cast<long double>(y), static_cast<long double>(x)) * kRadToDeg);
}
f32 Sqrt(f32 x) { return static_cast<f32>(std::sqrt(static_cast<long double>(x))); }

// ---- krString ----
bool StringsEqual(const krString& a, const krString& b) { return krString::StrICmp(a.GetText(), b.GetText()) == 0; }
void StringAssign(krString& destination, const krString& source) { destination = source; }
// A sum always replaces the result's text, even when it is empty: it takes
// its storage before anything is appended.
krString StringAdd(const krString& a, const krString& b) {
  krString sum;
  // The extra 1 keeps the request above zero when both strings are empty.
  sum.Reserve(a.GetLength() + b.GetLength() + 1);
  sum.Append(a);
  sum.Append(b);
  return sum;
}
krString StringAddS32(const krString& a, i32 b) {
  // The longest result is "-2147483648", 11 characters and a terminator, which fits in 16.
  char number[16];
  std::snprintf(number, sizeof number, "%d", b);
  krString sum;
  sum.Reserve(a.GetLength() + static_cast<u32>(sizeof number));
  sum.Append(a);
  sum.AppendText(number);
  return sum;
}
bool StringEqual(const krString& a, const krString& b) { return StringsEqual(a, b); }
bool StringNotEqual(const krString& a, const krString& b) { return !StringsEqual(a, b); }
i32 StrToS32(const krString& text) {
  // Reading stops at the first character that is not part of the number: "12abc" gives 12, and
  // text without leading digits gives 0.
  const long v = std::strtol(text.GetText(), nullptr, 10);
  // Where long has 64 bits the value can exceed an i32, so it is clamped: "3000000000" gives
  // 2147483647.
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<i32>(v);
}
bool StrIsEmpty(const krString& text) { return text.IsEmpty(); }
i32 StrLength(const krString& text) { return static_cast<i32>(text.GetLength()); }
void PrintStr(const krString& text) {
  // No line break is added; the flush makes the text appear at once even when stdout is buffered.
  std::fputs(text.GetText(), stdout);
  std::fflush(stdout);
}

// `size` is in bytes, four to a stack slot. Each EditType raises the table's revision, and a
// translation holds only while that is unchanged, so this belongs before any script is translated.
void SetHooks(kscTypeCtrl& types, const char* name, kscNewHook make, u32 size) {
  const i32 index = types.FindType(name);
  if (!types.IsValid(index)) return;
  types.EditType(index).m_pNew = make;
  types.EditType(index).m_size = size;
}

// The order matters: AddAlias looks the type up by name and does nothing if it is not there yet.
void RegisterWithAlias(kscTypeCtrl& types, const char* name, kscToStringHook hook, const char* alias) {
  types.RegisterType(name, hook);
  types.AddAlias(name, alias);
}

}  // namespace

void RegisterF32Type(kscTypeCtrl& types) { RegisterWithAlias(types, "f32", ToStringF32, "float"); }
void RegisterS32Type(kscTypeCtrl& types) { RegisterWithAlias(types, "s32", ToStringS32, "int"); }
void RegisterKrBoolType(kscTypeCtrl& types) { RegisterWithAlias(types, "krBool", ToStringBool, "bool"); }
void RegisterKrStringType(kscTypeCtrl& types) { RegisterWithAlias(types, "krString", ToStringString, "Str"); }

void RegisterF32Natives(kscTypeCtrl& types, kscFunctionCtrl& f) {
  SetHooks(types, "f32", NewF32, 4);
  const char* F = "f32";
  const char* B = "krBool";
  Bind(f, "OpAdd", F, {F, F}, true, kscBuiltinOp::F32Add);
  Bind(f, "OpSub", F, {F, F}, true, kscBuiltinOp::F32Sub);
  Bind(f, "OpMul", F, {F, F}, true, kscBuiltinOp::F32Mul);
  Bind(f, "OpDiv", F, {F, F}, true, kscBuiltinOp::F32Div);
  Bind(f, "OpAssign", F, {F, F}, true, kscBuiltinOp::F32Assign);
  // Shares its name with the line above and differs only in the second argument's type, which is
  // how a script assigns an s32 to an f32.
  Bind(f, "OpAssign", F, {F, "s32"}, true, kscBuiltinOp::F32AssignS32);
  Bind(f, "OpAddAssign", F, {F, F}, true, kscBuiltinOp::F32AddAssign);
  Bind(f, "OpSubAssign", F, {F, F}, true, kscBuiltinOp::F32SubAssign);
  Bind(f, "OpMulAssign", F, {F, F}, true, kscBuiltinOp::F32MulAssign);
  Bind(f, "OpDivAssign", F, {F, F}, true, kscBuiltinOp::F32DivAssign);
  Bind(f, "TestEqual", B, {F, F}, true, kscBuiltinOp::F32Equal);
  Bind(f, "TestNotEqual", B, {F, F}, true, kscBuiltinOp::F32NotEqual);
  Bind(f, "TestInfStrict", B, {F, F}, true, kscBuiltinOp::F32InfStrict);
  Bind(f, "TestInfEqual", B, {F, F}, true, kscBuiltinOp::F32InfEqual);
  Bind(f, "TestSupStrict", B, {F, F}, true, kscBuiltinOp::F32SupStrict);
  Bind(f, "TestSupEqual", B, {F, F}, true, kscBuiltinOp::F32SupEqual);
  Bind(f, "OpSubUnary", F, {F}, true, kscBuiltinOp::F32Neg);
  // No result or argument types are listed here because the binding has the C++ function itself as
  // its template argument.
  kscBindNative<&SinRad>(f, "SinRad");
  kscBindNative<&CosRad>(f, "CosRad");
  kscBindNative<&TanRad>(f, "TanRad");
  kscBindNative<&ASinRad>(f, "ASinRad");
  kscBindNative<&ACosRad>(f, "ACosRad");
  kscBindNative<&ATanRad>(f, "ATanRad");
  kscBindNative<&SinDeg>(f, "SinDeg");
  kscBindNative<&CosDeg>(f, "CosDeg");
  kscBindNative<&TanDeg>(f, "TanDeg");
  kscBindNative<&ASinDeg>(f, "ASinDeg");
  kscBindNative<&ACosDeg>(f, "ACosDeg");
  kscBindNative<&ATanDeg>(f, "ATanDeg");
  kscBindNative<&ATan2Rad>(f, "ATan2Rad");
  kscBindNative<&ATan2Deg>(f, "ATan2Deg");
  kscBindNative<&Sqrt>(f, "Sqrt");
}

void RegisterS32Natives(kscTypeCtrl& types, kscFunctionCtrl& f) {
  SetHooks(types, "s32", NewS32, 4);
  const char* S = "s32";
  const char* B = "krBool";
  Bind(f, "OpAdd", S, {S, S}, true, kscBuiltinOp::S32Add);
  Bind(f, "OpSub", S, {S, S}, true, kscBuiltinOp::S32Sub);
  Bind(f, "OpMul", S, {S, S}, true, kscBuiltinOp::S32Mul);
  Bind(f, "OpDiv", S, {S, S}, true, kscBuiltinOp::S32Div);
  Bind(f, "OpAssign", S, {S, S}, true, kscBuiltinOp::S32Assign);
  Bind(f, "OpAssign", S, {S, "f32"}, true, kscBuiltinOp::S32AssignF32);
  Bind(f, "OpAddAssign", S, {S, S}, true, kscBuiltinOp::S32AddAssign);
  Bind(f, "OpSubAssign", S, {S, S}, true, kscBuiltinOp::S32SubAssign);
  Bind(f, "OpMulAssign", S, {S, S}, true, kscBuiltinOp::S32MulAssign);
  Bind(f, "OpDivAssign", S, {S, S}, true, kscBuiltinOp::S32DivAssign);
  Bind(f, "TestEqual", B, {S, S}, true, kscBuiltinOp::S32Equal);
  Bind(f, "TestNotEqual", B, {S, S}, true, kscBuiltinOp::S32NotEqual);
  Bind(f, "TestInfStrict", B, {S, S}, true, kscBuiltinOp::S32InfStrict);
  Bind(f, "TestInfEqual", B, {S, S}, true, kscBuiltinOp::S32InfEqual);
  Bind(f, "TestSupStrict", B, {S, S}, true, kscBuiltinOp::S32SupStrict);
  Bind(f, "TestSupEqual", B, {S, S}, true, kscBuiltinOp::S32SupEqual);
  Bind(f, "OpSubUnary", S, {S}, true, kscBuiltinOp::S32Neg);
}

void RegisterKrBoolNatives(kscTypeCtrl& types, kscFunctionCtrl& f) {
  // NewBool allocates one byte, but the size is given as 4 because the slot count is size / 4, and
  // 1 / 4 would leave the value no storage slot.
  SetHooks(types, "krBool", NewBool, 4);
  const char* B = "krBool";
  Bind(f, "OpAnd", B, {B, B}, true, kscBuiltinOp::BoolAnd);
  Bind(f, "OpOr", B, {B, B}, true, kscBuiltinOp::BoolOr);
  Bind(f, "OpAssign", B, {B, B}, true, kscBuiltinOp::BoolAssign);
  // The declared result is s32, the type of the source, unlike the krBool assignment above.
  Bind(f, "OpAssign", "s32", {B, "s32"}, true, kscBuiltinOp::BoolAssignS32);
  Bind(f, "TestEqual", B, {B, B}, true, kscBuiltinOp::BoolEqual);
  Bind(f, "TestNotEqual", B, {B, B}, true, kscBuiltinOp::BoolNotEqual);
}

void RegisterKrStringNatives(kscTypeCtrl& types, kscFunctionCtrl& f) {
  SetHooks(types, "krString", NewString, 12);
  const i32 index = types.FindType("krString");
  if (types.IsValid(index)) {
    // With these two hooks set, the translator lists krString locals among the hooked ones, apart
    // from plain values such as f32.
    types.EditType(index).m_pConstruct = ConstructString;
    types.EditType(index).m_pDestroy = DestroyString;
  }
  kscBindNative<&StringAssign, kscNativeForm::AssignOperator>(f, "OpAssign");
  kscBindNative<&StringAdd, kscNativeForm::Operator>(f, "OpAdd");
  // A second OpAdd, told apart by its right-hand s32: "Level " + 5 gives "Level 5".
  kscBindNative<&StringAddS32, kscNativeForm::Operator>(f, "OpAdd");
  kscBindNative<&StringEqual, kscNativeForm::Operator>(f, "TestEqual");
  kscBindNative<&StringNotEqual, kscNativeForm::Operator>(f, "TestNotEqual");
  kscBindNative<&StrToS32>(f, "StrToS32");
  kscBindNative<&StrIsEmpty>(f, "StrIsEmpty");
  kscBindNative<&StrLength>(f, "StrLength");
  kscBindNative<&PrintStr, kscNativeForm::Statement>(f, "PrintStr");
}

// Expects an empty type table, since the kscTYPE_ constants are fixed numbers and must match the
// registration order.
void kscRegisterBuiltinTypes(kscTypeCtrl& types, kscFunctionCtrl& functions) {
  // Comes first so that void gets index 0; f32, s32, krBool and krString then follow as 1 to 4.
  types.RegisterType("void", nullptr);
  RegisterF32Type(types);
  RegisterS32Type(types);
  RegisterKrBoolType(types);
  RegisterKrStringType(types);
  RegisterF32Natives(types, functions);
  RegisterS32Natives(types, functions);
  RegisterKrBoolNatives(types, functions);
  RegisterKrStringNatives(types, functions);
  // The void type gets only its creation hook, which returns null; its size stays 0, so it takes
  // no storage slot.
  types.EditType(kscTYPE_VOID).m_pNew = NewVoid;
}
