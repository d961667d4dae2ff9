// How a type is serialized: as a primitive value written by the archive's format itself, or as
// an object whose serialization the program supplies. `TAVRO_CLASS_IMPLEMENTATION` sets it.
#pragma once

#include <string>
#include <type_traits>

#include <tavro/archive/basic_archive.hpp>
#include <tavro/serialization/detail/global_scope.hpp>

namespace tavro {
namespace serialization {

/// How a type is serialized, the value of `implementation_level`.
enum level_type {
  /// Not serializable at all.
  not_serializable = 0,
  /// Written by the archive's primitive layer, with no class information.
  primitive_type = 1,
  /// Written through the program's serialization, with no class information: no class id,
  /// no version (the program's own is passed to `serialize`), never tracked. The cheapest
  /// form for small value types whose layout will not change.
  object_serializable = 2,
  /// Written through the program's serialization, with class id, tracking level and version
  /// on the first appearance of the class in an archive. The default for class types.
  object_class_info = 3
};

namespace detail {
template <class T> struct is_bookkeeping_value : std::false_type {};
template <class Tag, class T>
struct is_bookkeeping_value<archive::detail::bookkeeping_value<Tag, T>> : std::true_type {};
template <> struct is_bookkeeping_value<archive::tracking_type> : std::true_type {};
template <> struct is_bookkeeping_value<archive::class_name_type> : std::true_type {};
}  // namespace detail

/// The serialization level of T. Arithmetic types, strings and the bookkeeping values are
/// primitive; every other type is a class with class information unless the program says
/// otherwise by specialising this trait. (Enumerations and arrays take routes of their own
/// and do not consult it.)
template <class T>
struct implementation_level
    : std::integral_constant<level_type,
                             (std::is_arithmetic<T>::value ||
                              std::is_same<T, std::string>::value ||
                              std::is_same<T, std::wstring>::value ||
                              detail::is_bookkeeping_value<T>::value)
                                 ? primitive_type
                                 : object_class_info> {};

}  // namespace serialization
}  // namespace tavro

/// Sets the serialization level of class T, e.g. `TAVRO_CLASS_IMPLEMENTATION(point,
/// object_serializable)`. Use it at global scope; for a class template specialise
/// `tavro::serialization::implementation_level` instead. Changing a class's level changes
/// the file format: archives written before cannot be read after.
#define TAVRO_CLASS_IMPLEMENTATION(T, level)                                   \
  TAVRO_DETAIL_REQUIRE_GLOBAL_SCOPE("TAVRO_CLASS_IMPLEMENTATION")              \
  namespace tavro {                                                            \
  namespace serialization {                                                    \
  template <>                                                                  \
  struct implementation_level<T>                                               \
      : std::integral_constant<level_type, ::tavro::serialization::level> {}; \
  }                                                                            \
  }
