// The values an enumeration may take, which loading checks: all those of its underlying type
// when it has a fixed one (`enum class e`, `enum e : int`); otherwise only those of the
// smallest bit-field that holds its enumerators, which C++ cannot tell, so the program states
// them with `TAVRO_ENUM_RANGE`.
#pragma once

#include <type_traits>

#include <tavro/serialization/detail/global_scope.hpp>
#include <utility>  // std::declval

namespace tavro {
namespace serialization {

namespace detail {
template <class E, class = void>
struct has_fixed_underlying_type : std::false_type {};
// List-initialising an enumeration from an integer is allowed only when its type is fixed.
template <class E>
struct has_fixed_underlying_type<
    E, decltype(void(E{std::declval<std::underlying_type_t<E>>()}))> : std::true_type {};
}  // namespace detail

/// Whether enumeration E has a fixed underlying type, so that every value of that type is one
/// of E's.
template <class E>
constexpr bool has_fixed_underlying_type() {
  return detail::has_fixed_underlying_type<E>::value;
}

/// The smallest and largest enumerators of an enumeration without a fixed underlying type, as
/// `TAVRO_ENUM_RANGE` declares them; `declared` is false for every other type.
template <class E>
struct enum_range {
  /// Whether `TAVRO_ENUM_RANGE` declared the range of E.
  static constexpr bool declared = false;
};

/// Whether `value` is a value of enumeration E: of the bit-field that holds E's enumerators
/// (from 0 to 2^M - 1 when none is negative, from -2^M to 2^M - 1 otherwise).
template <class E>
constexpr bool is_enum_value(std::underlying_type_t<E> value) {
  using U = std::underlying_type_t<E>;
  if constexpr (has_fixed_underlying_type<E>()) {
    return true;
  } else {
    const auto lowest = static_cast<long long>(static_cast<U>(enum_range<E>::lowest));
    const auto highest = static_cast<unsigned long long>(static_cast<U>(enum_range<E>::highest));
    // Every bit at or below the highest bit of the largest magnitude.
    unsigned long long mask = lowest < 0 ? static_cast<unsigned long long>(-(lowest + 1)) : 0;
    mask |= highest;
    for (unsigned shift = 1; shift < 64; shift *= 2) mask |= mask >> shift;
    if constexpr (std::is_signed<U>::value) {
      if (value < 0) return lowest < 0 && static_cast<unsigned long long>(-(value + 1)) <= mask;
    }
    return static_cast<unsigned long long>(value) <= mask;
  }
}

}  // namespace serialization
}  // namespace tavro

/// Declares the smallest and largest enumerators of enumeration E, which has no fixed
/// underlying type, e.g. `TAVRO_ENUM_RANGE(color, red, blue)`: loading then refuses a value
/// outside E's range with `stream_error` instead of making an invalid E. Use it at global
/// scope.
#define TAVRO_ENUM_RANGE(E, smallest, largest)             \
  TAVRO_DETAIL_REQUIRE_GLOBAL_SCOPE("TAVRO_ENUM_RANGE")    \
  namespace tavro {                                        \
  namespace serialization {                                \
  template <>                                              \
  struct enum_range<E> {                                   \
    static constexpr bool declared = true;                 \
    static constexpr E lowest = (smallest);                \
    static constexpr E highest = (largest);                \
  };                                                       \
  }                                                        \
  }
