// The typed binder: a native's declaration and its adapter, both derived
// from the C++ signature of the function that implements it. Every native
// of the engine and of the game is bound here; no native reads the stack
// itself.
//
//   i32 Random(i32 range);
//   kscBindNative<&Random>(functions, "Random");   // "s32" Random("s32")
//
// Script types by C++ type: i32 "s32", f32 "f32", bool "krBool", krString
// "krString". A parameter taken by value or by const reference reads the
// script's variable; one taken by non-const reference (i32&, f32&,
// krString&) writes into it, so a native can give values through its
// arguments. A krBool is read as its first byte (any non-zero value is
// true) and cannot be written through an argument. A result is stored in
// the result variable: s32 and f32 whole, krBool as one byte 0 or 1, a
// krString moved in unless it never held text (its text pointer is null),
// which leaves the variable's previous text, while an explicitly empty text
// empties it. A std::optional result that holds nothing leaves the
// result variable as it was.
//
// The adapter's words (see kscNativeAdapter): word 1 is the result variable
// when the declaration has one, and the arguments follow in declaration
// order. Each word holds one address whatever the value's size (void 0
// storage slots; f32, s32, krBool 1; krString 3).
//
// Overloads are separate implementations bound under one name; the compiler
// picks the declaration whose argument types match the call.
#pragma once

#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Core/krStringBasic.h"
#include "script/kscFunctionCtrl.h"

enum class kscNativeForm : u8 {
  // Declared with the script type of the implementation's result; one that
  // gives nothing is declared "void" and has no result word.
  Native,
  // The game's natives: one whose implementation gives nothing is declared
  // "s32" and its adapter leaves the result variable as it was.
  Statement,
  // An operator with a result.
  Operator,
  // An assignment operator: no result word; the first argument, taken by
  // non-const reference, is the destination and its type the declared one.
  AssignOperator,
};

namespace kscNativeBinding {

template <class T>
struct ScriptType {
  static_assert(sizeof(T) == 0, "a native takes and gives i32, f32, bool or krString");
};
template <>
struct ScriptType<void> {
  static constexpr const char* kName = "void";
};
template <>
struct ScriptType<i32> {
  static constexpr const char* kName = "s32";
};
template <>
struct ScriptType<f32> {
  static constexpr const char* kName = "f32";
};
template <>
struct ScriptType<bool> {
  static constexpr const char* kName = "krBool";
};
template <>
struct ScriptType<krString> {
  static constexpr const char* kName = "krString";
};

template <class T>
struct ScriptType<std::optional<T>> : ScriptType<T> {};

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <class F>
struct Signature;
template <class R, class... P>
struct Signature<R (*)(P...)> {
  using Result = R;
  using Params = std::tuple<P...>;
};
template <class R, class... P>
struct Signature<R (*)(P...) noexcept> : Signature<R (*)(P...)> {};

// The value of a script variable as parameter P receives it.
template <class P>
decltype(auto) Read(kscStackWord word) {
  using V = std::remove_cvref_t<P>;
  static_assert(!std::is_same_v<P, krString>, "a krString argument is taken by reference");
  if constexpr (std::is_same_v<V, bool>) {
    static_assert(!std::is_lvalue_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>,
                  "a krBool argument is read, never written");
    return *reinterpret_cast<const u8*>(word) != 0;
  } else if constexpr (std::is_lvalue_reference_v<P>) {
    return *reinterpret_cast<std::remove_reference_t<P>*>(word);
  } else {
    return V(*reinterpret_cast<const V*>(word));
  }
}

template <class R>
void Store(kscStackWord word, R&& value) {
  using V = std::remove_cvref_t<R>;
  if constexpr (kIsOptional<V>) {
    if (value) Store(word, *value);
  } else if constexpr (std::is_same_v<V, bool>) {
    *reinterpret_cast<u8*>(word) = value ? 1 : 0;
  } else if constexpr (std::is_same_v<V, krString>) {
    if (value.GetData()) *reinterpret_cast<krString*>(word) = std::move(value);
  } else {
    static_assert(std::is_same_v<V, i32> || std::is_same_v<V, f32>, "a native gives i32, f32, bool or krString");
    *reinterpret_cast<V*>(word) = value;
  }
}

template <auto Impl, kscNativeForm Form>
struct Binding {
  using Sig = Signature<decltype(Impl)>;
  using Result = typename Sig::Result;
  using Params = typename Sig::Params;
  static constexpr std::size_t kArity = std::tuple_size_v<Params>;

  static constexpr bool kHasResultWord = Form == kscNativeForm::Statement || Form == kscNativeForm::Operator ||
                                         (Form == kscNativeForm::Native && !std::is_void_v<Result>);
  static_assert(Form != kscNativeForm::Operator || !std::is_void_v<Result>, "an operator gives a value");
  static_assert(Form != kscNativeForm::AssignOperator || (std::is_void_v<Result> && kArity >= 1),
                "an assignment operator gives nothing and takes its destination first");

  static const char* ResultName() {
    if constexpr (Form == kscNativeForm::AssignOperator) {
      using Destination = std::tuple_element_t<0, Params>;
      static_assert(std::is_lvalue_reference_v<Destination> && !std::is_const_v<std::remove_reference_t<Destination>>,
                    "an assignment operator writes its destination");
      return ScriptType<std::remove_cvref_t<Destination>>::kName;
    } else if constexpr (Form == kscNativeForm::Statement && std::is_void_v<Result>) {
      return ScriptType<i32>::kName;
    } else {
      return ScriptType<std::remove_cvref_t<Result>>::kName;
    }
  }

  template <std::size_t... I>
  static std::vector<krString> ArgumentNames(std::index_sequence<I...>) {
    return {krString(ScriptType<std::remove_cvref_t<std::tuple_element_t<I, Params>>>::kName)...};
  }

  template <std::size_t... I>
  static void Call(kscStackWord* top, std::index_sequence<I...>) {
    constexpr std::ptrdiff_t kFirst = kHasResultWord ? 2 : 1;
    if constexpr (std::is_void_v<Result>) {
      Impl(Read<std::tuple_element_t<I, Params>>(top[-(kFirst + static_cast<std::ptrdiff_t>(I))])...);
    } else {
      Store(top[-1], Impl(Read<std::tuple_element_t<I, Params>>(top[-(kFirst + static_cast<std::ptrdiff_t>(I))])...));
    }
  }

  static void Adapter(kscStackWord* top) { Call(top, std::make_index_sequence<kArity>()); }
};

}  // namespace kscNativeBinding

// Declares `name` with the types of Impl's signature and binds the adapter
// derived from it. Gives the entry's index, or -1 when the declaration
// failed (a type the table does not know), in which case nothing is bound.
// Declaring an existing signature again finds its entry (the table reports
// it) and binds the adapter to it anew.
template <auto Impl, kscNativeForm Form = kscNativeForm::Native>
i32 kscBindNative(kscFunctionCtrl& functions, const char* name) {
  using B = kscNativeBinding::Binding<Impl, Form>;
  const bool isOperator = Form == kscNativeForm::Operator || Form == kscNativeForm::AssignOperator;
  const i32 index = functions.DeclareFunction(krString(name), krString(B::ResultName()),
                                              B::ArgumentNames(std::make_index_sequence<B::kArity>()), isOperator);
  if (index != -1) functions.BindNative(index, &B::Adapter);
  return index;
}
