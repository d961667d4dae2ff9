// The version of a class: saved with the class's first object in an archive and handed back to
// `serialize` on loading, so that a new program reads the files of an old one.
#pragma once

#include <type_traits>

#include <tavro/serialization/detail/global_scope.hpp>

namespace tavro {
namespace serialization {

/// The highest class version: the binary archives store a version in 8 bits.
constexpr unsigned int max_class_version = 255;

/// The current version of class T; 0 unless the program says otherwise with
/// `TAVRO_CLASS_VERSION` or a specialisation of its own (for class templates).
template <class T>
struct version : std::integral_constant<unsigned int, 0> {};

}  // namespace serialization
}  // namespace tavro

/// Gives class T the version N (0 to 255), e.g. `TAVRO_CLASS_VERSION(my::record, 2)`. Use it at
/// global scope, after the class. Raise N whenever `serialize` changes what it reads or
/// writes, and let `serialize` test the version it receives. A larger N is refused here, at
/// compile time.
#define TAVRO_CLASS_VERSION(T, N)                                                \
  TAVRO_DETAIL_REQUIRE_GLOBAL_SCOPE("TAVRO_CLASS_VERSION")                       \
  namespace tavro {                                                              \
  namespace serialization {                                                      \
  template <>                                                                    \
  struct version<T> : std::integral_constant<unsigned int, (N)> {                \
    static_assert((N) <= max_class_version,                                       \
                  "a class version must fit in 8 bits (0 to 255)");              \
  };                                                                             \
  }                                                                              \
  }
