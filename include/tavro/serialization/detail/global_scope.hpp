// The check by which the macros that specialise this library's traits refuse to be used inside
// a namespace, where a specialisation cannot stand, with a message that says where they go.
#pragma once

#include <type_traits>

namespace tavro {
namespace serialization {
namespace detail {
/// Declared in this namespace, and again wherever a macro opens `tavro::serialization::detail`:
/// the same class only when the macro stands at global scope.
struct macro_scope_probe;
}  // namespace detail
}  // namespace serialization
}  // namespace tavro

/// Refuses, at compile time, a use of `macro` (its name as a string literal) that does not
/// stand at global scope.
#define TAVRO_DETAIL_REQUIRE_GLOBAL_SCOPE(macro)                                            \
  namespace tavro {                                                                         \
  namespace serialization {                                                                 \
  namespace detail {                                                                        \
  struct macro_scope_probe;                                                                 \
  static_assert(::std::is_same<macro_scope_probe,                                           \
                               ::tavro::serialization::detail::macro_scope_probe>::value,   \
                macro " is used inside a namespace: use it at global scope");               \
  }                                                                                         \
  }                                                                                         \
  }
