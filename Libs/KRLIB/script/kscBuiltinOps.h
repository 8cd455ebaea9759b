// The operators of s32, f32 and krBool that the decoder runs in line. Their
// natives and the decoder's direct path share the bodies below, so a call
// gives the same result whichever way it is taken.
#pragma once

#include <climits>
#include <cmath>

#include "script/kscTypeCtrl.h"

// clang-format off
// Every operator, in the order of their values from 1: X(name) for each.
#define KSC_BUILTIN_OPS(X)                                                                                    \
  X(F32Add) X(F32Sub) X(F32Mul) X(F32Div)                                                                     \
  X(F32Assign) X(F32AssignS32) X(F32AddAssign) X(F32SubAssign) X(F32MulAssign) X(F32DivAssign)                \
  X(F32Equal) X(F32NotEqual) X(F32InfStrict) X(F32InfEqual) X(F32SupStrict) X(F32SupEqual) X(F32Neg)          \
  X(S32Add) X(S32Sub) X(S32Mul) X(S32Div)                                                                     \
  X(S32Assign) X(S32AssignF32) X(S32AddAssign) X(S32SubAssign) X(S32MulAssign) X(S32DivAssign)                \
  X(S32Equal) X(S32NotEqual) X(S32InfStrict) X(S32InfEqual) X(S32SupStrict) X(S32SupEqual) X(S32Neg)          \
  X(BoolAnd) X(BoolOr) X(BoolAssign) X(BoolAssignS32) X(BoolEqual) X(BoolNotEqual)

// The operators that give a krBool from two operands.
#define KSC_BUILTIN_TESTS(X)                                                                                  \
  X(F32Equal) X(F32NotEqual) X(F32InfStrict) X(F32InfEqual) X(F32SupStrict) X(F32SupEqual)                    \
  X(S32Equal) X(S32NotEqual) X(S32InfStrict) X(S32InfEqual) X(S32SupStrict) X(S32SupEqual)                    \
  X(BoolEqual) X(BoolNotEqual)

// The arithmetic operators with a result, each with the assignment of its
// own type: X(operator, assignment).
#define KSC_BUILTIN_ARITHMETIC(X)                                                                             \
  X(F32Add, F32Assign) X(F32Sub, F32Assign) X(F32Mul, F32Assign) X(F32Div, F32Assign)                         \
  X(S32Add, S32Assign) X(S32Sub, S32Assign) X(S32Mul, S32Assign) X(S32Div, S32Assign)
// clang-format on

#define KSC_BUILTIN_ENUMERATOR(name) name,
enum class kscBuiltinOp : u8 { None = 0, KSC_BUILTIN_OPS(KSC_BUILTIN_ENUMERATOR) Count };
#undef KSC_BUILTIN_ENUMERATOR

namespace kscBuiltin {

// The value whose address operand n gives: at(n) is the address, 1 the
// word nearest the top (the result or destination).
template <class T, class At>
[[gnu::always_inline]] inline T& W(const At& at, int n) {
  return *reinterpret_cast<T*>(at(n));
}

// A float's comparisons: an operand that is not a number makes the "equal"
// and "lower" tests true and the others false, as the x87 flags read.
inline bool Unordered(f32 a, f32 b) { return std::isnan(a) || std::isnan(b); }

// The integer part of a float; not a number gives 0 and a value beyond the
// s32 range the nearest end of the range.
inline i32 TruncateToS32(f32 v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  return static_cast<i32>(v);
}

// Quotient truncated toward zero; 0 for a zero divisor. INT_MIN / -1 wraps
// to INT_MIN instead of trapping.
inline i32 DivideS32(i32 a, i32 b) {
  if (b == 0) return 0;
  if (b == -1) return static_cast<i32>(0u - static_cast<u32>(a));
  return a / b;
}

inline i32 WrapAdd(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }
inline i32 WrapSub(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b)); }
inline i32 WrapMul(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) * static_cast<u32>(b)); }

// How many operand words a call of the operator takes: result and two
// arguments, result and one argument, or destination and source.
constexpr int OperandCount(kscBuiltinOp op) {
  switch (op) {
    case kscBuiltinOp::F32Assign:
    case kscBuiltinOp::F32AssignS32:
    case kscBuiltinOp::F32AddAssign:
    case kscBuiltinOp::F32SubAssign:
    case kscBuiltinOp::F32MulAssign:
    case kscBuiltinOp::F32DivAssign:
    case kscBuiltinOp::F32Neg:
    case kscBuiltinOp::S32Assign:
    case kscBuiltinOp::S32AssignF32:
    case kscBuiltinOp::S32AddAssign:
    case kscBuiltinOp::S32SubAssign:
    case kscBuiltinOp::S32MulAssign:
    case kscBuiltinOp::S32DivAssign:
    case kscBuiltinOp::S32Neg:
    case kscBuiltinOp::BoolAssign:
    case kscBuiltinOp::BoolAssignS32:
      return 2;
    case kscBuiltinOp::None:
    case kscBuiltinOp::Count:
      return 0;
    default:
      return 3;
  }
}

// Runs the operator on the operands that `t` gives (see W).
template <class At>
[[gnu::always_inline]] inline void ApplyTo(kscBuiltinOp op, const At& t) {
  switch (op) {
    case kscBuiltinOp::F32Add:
      W<f32>(t, 1) = W<f32>(t, 2) + W<f32>(t, 3);
      break;
    case kscBuiltinOp::F32Sub:
      W<f32>(t, 1) = W<f32>(t, 2) - W<f32>(t, 3);
      break;
    case kscBuiltinOp::F32Mul:
      W<f32>(t, 1) = W<f32>(t, 2) * W<f32>(t, 3);
      break;
    case kscBuiltinOp::F32Div: {
      const f32 r = W<f32>(t, 3);
      W<f32>(t, 1) = (r == 0.0f || std::isnan(r)) ? 0.0f : W<f32>(t, 2) / r;
      break;
    }
    case kscBuiltinOp::F32Assign:
      W<u32>(t, 1) = W<u32>(t, 2);
      break;
    case kscBuiltinOp::F32AssignS32:
      W<f32>(t, 1) = static_cast<f32>(W<i32>(t, 2));
      break;
    case kscBuiltinOp::F32AddAssign:
      W<f32>(t, 1) = W<f32>(t, 2) + W<f32>(t, 1);
      break;
    case kscBuiltinOp::F32SubAssign:
      W<f32>(t, 1) = W<f32>(t, 1) - W<f32>(t, 2);
      break;
    case kscBuiltinOp::F32MulAssign:
      W<f32>(t, 1) = W<f32>(t, 2) * W<f32>(t, 1);
      break;
    case kscBuiltinOp::F32DivAssign:
      W<f32>(t, 1) = W<f32>(t, 1) / W<f32>(t, 2);
      break;
    case kscBuiltinOp::F32Equal: {
      const f32 a = W<f32>(t, 2), b = W<f32>(t, 3);
      W<u8>(t, 1) = Unordered(a, b) || a == b;
      break;
    }
    case kscBuiltinOp::F32NotEqual: {
      const f32 a = W<f32>(t, 2), b = W<f32>(t, 3);
      W<u8>(t, 1) = !Unordered(a, b) && a != b;
      break;
    }
    case kscBuiltinOp::F32InfStrict: {
      const f32 a = W<f32>(t, 2), b = W<f32>(t, 3);
      W<u8>(t, 1) = Unordered(a, b) || a < b;
      break;
    }
    case kscBuiltinOp::F32InfEqual: {
      const f32 a = W<f32>(t, 2), b = W<f32>(t, 3);
      W<u8>(t, 1) = Unordered(a, b) || a <= b;
      break;
    }
    case kscBuiltinOp::F32SupStrict: {
      const f32 a = W<f32>(t, 2), b = W<f32>(t, 3);
      W<u8>(t, 1) = !Unordered(a, b) && a > b;
      break;
    }
    case kscBuiltinOp::F32SupEqual: {
      const f32 a = W<f32>(t, 2), b = W<f32>(t, 3);
      W<u8>(t, 1) = !Unordered(a, b) && a >= b;
      break;
    }
    case kscBuiltinOp::F32Neg:
      W<f32>(t, 1) = -W<f32>(t, 2);
      break;
    case kscBuiltinOp::S32Add:
      W<i32>(t, 1) = WrapAdd(W<i32>(t, 2), W<i32>(t, 3));
      break;
    case kscBuiltinOp::S32Sub:
      W<i32>(t, 1) = WrapSub(W<i32>(t, 2), W<i32>(t, 3));
      break;
    case kscBuiltinOp::S32Mul:
      W<i32>(t, 1) = WrapMul(W<i32>(t, 2), W<i32>(t, 3));
      break;
    case kscBuiltinOp::S32Div:
      W<i32>(t, 1) = DivideS32(W<i32>(t, 2), W<i32>(t, 3));
      break;
    case kscBuiltinOp::S32Assign:
      W<i32>(t, 1) = W<i32>(t, 2);
      break;
    case kscBuiltinOp::S32AssignF32:
      W<i32>(t, 1) = TruncateToS32(W<f32>(t, 2));
      break;
    case kscBuiltinOp::S32AddAssign:
      W<i32>(t, 1) = WrapAdd(W<i32>(t, 1), W<i32>(t, 2));
      break;
    case kscBuiltinOp::S32SubAssign:
      W<i32>(t, 1) = WrapSub(W<i32>(t, 1), W<i32>(t, 2));
      break;
    case kscBuiltinOp::S32MulAssign:
      W<i32>(t, 1) = WrapMul(W<i32>(t, 1), W<i32>(t, 2));
      break;
    case kscBuiltinOp::S32DivAssign:
      W<i32>(t, 1) = DivideS32(W<i32>(t, 1), W<i32>(t, 2));
      break;
    case kscBuiltinOp::S32Equal:
      W<u8>(t, 1) = W<i32>(t, 2) == W<i32>(t, 3);
      break;
    case kscBuiltinOp::S32NotEqual:
      W<u8>(t, 1) = W<i32>(t, 2) != W<i32>(t, 3);
      break;
    case kscBuiltinOp::S32InfStrict:
      W<u8>(t, 1) = W<i32>(t, 2) < W<i32>(t, 3);
      break;
    case kscBuiltinOp::S32InfEqual:
      W<u8>(t, 1) = W<i32>(t, 2) <= W<i32>(t, 3);
      break;
    case kscBuiltinOp::S32SupStrict:
      W<u8>(t, 1) = W<i32>(t, 2) > W<i32>(t, 3);
      break;
    case kscBuiltinOp::S32SupEqual:
      W<u8>(t, 1) = W<i32>(t, 2) >= W<i32>(t, 3);
      break;
    case kscBuiltinOp::S32Neg:
      W<i32>(t, 1) = WrapSub(0, W<i32>(t, 2));
      break;
    case kscBuiltinOp::BoolAnd:
      W<u8>(t, 1) = W<u8>(t, 2) != 0 && W<u8>(t, 3) != 0;
      break;
    case kscBuiltinOp::BoolOr:
      W<u8>(t, 1) = W<u8>(t, 2) != 0 || W<u8>(t, 3) != 0;
      break;
    case kscBuiltinOp::BoolAssign:
      W<u8>(t, 1) = W<u8>(t, 2);
      break;
    case kscBuiltinOp::BoolAssignS32:
      W<u8>(t, 1) = W<i32>(t, 2) != 0;
      break;
    case kscBuiltinOp::BoolEqual:
      W<u8>(t, 1) = W<u8>(t, 2) == W<u8>(t, 3);
      break;
    case kscBuiltinOp::BoolNotEqual:
      W<u8>(t, 1) = W<u8>(t, 2) != W<u8>(t, 3);
      break;
    case kscBuiltinOp::None:
    case kscBuiltinOp::Count:
      break;
  }
}

// Runs the operator on the operand addresses just below `top`, as its native does.
[[gnu::always_inline]] inline void Apply(kscBuiltinOp op, kscStackWord* top) {
  ApplyTo(op, [top](int n) { return top[-n]; });
}

// The native adapter of an operator.
template <kscBuiltinOp Op>
void Adapter(kscStackWord* t) {
  Apply(Op, t);
}

}  // namespace kscBuiltin
