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
#include "script/kscTypeCtrl.h"

namespace {

static_assert(sizeof(krString) <= 3 * sizeof(kscStackWord), "a krString fits its three storage slots");

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

using kscBuiltin::W;

void* NewBlock(u32 bytes) { return krMemAlloc(bytes, 1, krMEMCAT_SCRIPT, krMEM_OBJECT, __FILE__, __LINE__); }

// Values of the simple types, as the engine stores them.
void ToStringF32(const void* v, krString& out) { out.Sprintf("%g", static_cast<double>(*static_cast<const f32*>(v))); }
void ToStringS32(const void* v, krString& out) { out.Sprintf("%d", *static_cast<const i32*>(v)); }
void ToStringBool(const void* v, krString& out) { out = *static_cast<const u8*>(v) ? "1" : "0"; }
void ToStringString(const void* v, krString& out) {
  const krString& s = *static_cast<const krString*>(v);
  if (!s.IsEmpty()) out = s;
}

void* NewF32() { return NewBlock(4); }
void* NewS32() { return NewBlock(4); }
void* NewBool() { return NewBlock(1); }
void* NewString() {
  void* p = NewBlock(sizeof(krString));
  return p ? new (p) krString() : nullptr;
}
void* NewVoid() { return nullptr; }
void ConstructString(void* p) { new (p) krString(); }
void DestroyString(void* p) { static_cast<krString*>(p)->Release(); }

void Bind(kscFunctionCtrl& f, const char* name, const char* result, std::vector<krString> args, bool op,
          kscNativeAdapter adapter) {
  const i32 index = f.DeclareFunction(name, result, args, op);
  if (index != -1) f.BindNative(index, adapter);
}

// The adapter of each operator the decoder can run in line, by its number.
template <size_t... I>
constexpr std::array<kscNativeAdapter, sizeof...(I)> MakeAdapters(std::index_sequence<I...>) {
  return {&kscBuiltin::Adapter<static_cast<kscBuiltinOp>(I)>...};
}
constexpr auto kBuiltinAdapters = MakeAdapters(std::make_index_sequence<static_cast<size_t>(kscBuiltinOp::Count)>());

void Bind(kscFunctionCtrl& f, const char* name, const char* result, std::vector<krString> args, bool op,
          kscBuiltinOp builtin) {
  const i32 index = f.DeclareFunction(name, result, args, op);
  if (index != -1) f.BindNative(index, kBuiltinAdapters[static_cast<size_t>(builtin)], builtin);
}

f32 Math1(long double (*fn)(long double), f32 x, long double before, long double after) {
  return static_cast<f32>(fn(static_cast<long double>(x) * before) * after);
}

// ---- f32 ----
long double ATanOverOne(long double x) { return std::atan2(x, 1.0L); }
void SinRad(kscStackWord* t) { W<f32>(t, 1) = Math1(sinl, W<f32>(t, 2), 1, 1); }
void CosRad(kscStackWord* t) { W<f32>(t, 1) = Math1(cosl, W<f32>(t, 2), 1, 1); }
void TanRad(kscStackWord* t) { W<f32>(t, 1) = Math1(tanl, W<f32>(t, 2), 1, 1); }
void ASinRad(kscStackWord* t) { W<f32>(t, 1) = Math1(asinl, W<f32>(t, 2), 1, 1); }
void ACosRad(kscStackWord* t) { W<f32>(t, 1) = Math1(acosl, W<f32>(t, 2), 1, 1); }
void ATanRad(kscStackWord* t) { W<f32>(t, 1) = Math1(ATanOverOne, W<f32>(t, 2), 1, 1); }
void SinDeg(kscStackWord* t) { W<f32>(t, 1) = Math1(sinl, W<f32>(t, 2), kDegToRad, 1); }
void CosDeg(kscStackWord* t) { W<f32>(t, 1) = Math1(cosl, W<f32>(t, 2), kDegToRad, 1); }
void TanDeg(kscStackWord* t) { W<f32>(t, 1) = Math1(tanl, W<f32>(t, 2), kDegToRad, 1); }
void ASinDeg(kscStackWord* t) { W<f32>(t, 1) = Math1(asinl, W<f32>(t, 2), 1, kRadToDeg); }
void ACosDeg(kscStackWord* t) { W<f32>(t, 1) = Math1(acosl, W<f32>(t, 2), 1, kRadToDeg); }
void ATanDeg(kscStackWord* t) { W<f32>(t, 1) = Math1(ATanOverOne, W<f32>(t, 2), 1, kRadToDeg); }
void ATan2Rad(kscStackWord* t) {
  W<f32>(t, 1) =
      static_cast<f32>(std::atan2(static_cast<long double>(W<f32>(t, 2)), static_cast<long double>(W<f32>(t, 3))));
}
void ATan2Deg(kscStackWord* t) {
  W<f32>(t, 1) = static_cast<f32>(
      std::atan2(static_cast<long double>(W<f32>(t, 2)), static_cast<long double>(W<f32>(t, 3))) * kRadToDeg);
}
void Sqrt(kscStackWord* t) { W<f32>(t, 1) = static_cast<f32>(std::sqrt(static_cast<long double>(W<f32>(t, 2)))); }

// ---- krString ----
bool StringsEqual(const krString& a, const krString& b) { return krString::StrICmp(a.GetText(), b.GetText()) == 0; }
void StringAssign(kscStackWord* t) { W<krString>(t, 1) = W<krString>(t, 2); }
void StringAdd(kscStackWord* t) {
  krString sum;
  sum.Append(W<krString>(t, 2));
  sum.Append(W<krString>(t, 3));
  W<krString>(t, 1) = std::move(sum);
}
void StringAddS32(kscStackWord* t) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", W<i32>(t, 3));
  krString sum;
  sum.Append(W<krString>(t, 2));
  sum.AppendText(number);
  W<krString>(t, 1) = std::move(sum);
}
void StringEqual(kscStackWord* t) { W<u8>(t, 1) = StringsEqual(W<krString>(t, 2), W<krString>(t, 3)); }
void StringNotEqual(kscStackWord* t) { W<u8>(t, 1) = !StringsEqual(W<krString>(t, 2), W<krString>(t, 3)); }
void StrToS32(kscStackWord* t) {
  const long v = std::strtol(W<krString>(t, 2).GetText(), nullptr, 10);
  W<i32>(t, 1) = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<i32>(v);
}
void StrIsEmpty(kscStackWord* t) { W<u8>(t, 1) = W<krString>(t, 2).IsEmpty(); }
void StrLength(kscStackWord* t) { W<i32>(t, 1) = static_cast<i32>(W<krString>(t, 2).GetLength()); }
void PrintStr(kscStackWord* t) {
  std::fputs(W<krString>(t, 2).GetText(), stdout);
  std::fflush(stdout);
}

void SetHooks(kscTypeCtrl& types, const char* name, kscNewHook make, u32 size) {
  const i32 index = types.FindType(name);
  if (!types.IsValid(index)) return;
  types.EditType(index).m_pNew = make;
  types.EditType(index).m_size = size;
}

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
  Bind(f, "SinRad", F, {F}, false, SinRad);
  Bind(f, "CosRad", F, {F}, false, CosRad);
  Bind(f, "TanRad", F, {F}, false, TanRad);
  Bind(f, "ASinRad", F, {F}, false, ASinRad);
  Bind(f, "ACosRad", F, {F}, false, ACosRad);
  Bind(f, "ATanRad", F, {F}, false, ATanRad);
  Bind(f, "SinDeg", F, {F}, false, SinDeg);
  Bind(f, "CosDeg", F, {F}, false, CosDeg);
  Bind(f, "TanDeg", F, {F}, false, TanDeg);
  Bind(f, "ASinDeg", F, {F}, false, ASinDeg);
  Bind(f, "ACosDeg", F, {F}, false, ACosDeg);
  Bind(f, "ATanDeg", F, {F}, false, ATanDeg);
  Bind(f, "ATan2Rad", F, {F, F}, false, ATan2Rad);
  Bind(f, "ATan2Deg", F, {F, F}, false, ATan2Deg);
  Bind(f, "Sqrt", F, {F}, false, Sqrt);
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
  SetHooks(types, "krBool", NewBool, 4);
  const char* B = "krBool";
  Bind(f, "OpAnd", B, {B, B}, true, kscBuiltinOp::BoolAnd);
  Bind(f, "OpOr", B, {B, B}, true, kscBuiltinOp::BoolOr);
  Bind(f, "OpAssign", B, {B, B}, true, kscBuiltinOp::BoolAssign);
  Bind(f, "OpAssign", "s32", {B, "s32"}, true, kscBuiltinOp::BoolAssignS32);
  Bind(f, "TestEqual", B, {B, B}, true, kscBuiltinOp::BoolEqual);
  Bind(f, "TestNotEqual", B, {B, B}, true, kscBuiltinOp::BoolNotEqual);
}

void RegisterKrStringNatives(kscTypeCtrl& types, kscFunctionCtrl& f) {
  SetHooks(types, "krString", NewString, 12);
  const i32 index = types.FindType("krString");
  if (types.IsValid(index)) {
    types.EditType(index).m_pConstruct = ConstructString;
    types.EditType(index).m_pDestroy = DestroyString;
  }
  const char* K = "krString";
  const char* B = "krBool";
  const char* S = "s32";
  Bind(f, "OpAssign", K, {K, K}, true, StringAssign);
  Bind(f, "OpAdd", K, {K, K}, true, StringAdd);
  Bind(f, "OpAdd", K, {K, S}, true, StringAddS32);
  Bind(f, "TestEqual", B, {K, K}, true, StringEqual);
  Bind(f, "TestNotEqual", B, {K, K}, true, StringNotEqual);
  Bind(f, "StrToS32", S, {K}, false, StrToS32);
  Bind(f, "StrIsEmpty", B, {K}, false, StrIsEmpty);
  Bind(f, "StrLength", S, {K}, false, StrLength);
  Bind(f, "PrintStr", S, {K}, false, PrintStr);
}

void kscRegisterBuiltinTypes(kscTypeCtrl& types, kscFunctionCtrl& functions) {
  types.RegisterType("void", nullptr);
  RegisterF32Type(types);
  RegisterS32Type(types);
  RegisterKrBoolType(types);
  RegisterKrStringType(types);
  RegisterF32Natives(types, functions);
  RegisterS32Natives(types, functions);
  RegisterKrBoolNatives(types, functions);
  RegisterKrStringNatives(types, functions);
  types.EditType(kscTYPE_VOID).m_pNew = NewVoid;
}
