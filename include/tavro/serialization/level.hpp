// How a type is serialized: as a primitive value written by the archive's format itself, or as
// an object whose serialization the program supplies.
#pragma once

#include <string>
#include <type_traits>

#include <tavro/archive/basic_archive.hpp>

namespace tavro {
namespace serialization {

enum level_type {
  not_serializable = 0,
  /// Written by the archive's primitive layer, with no class information.
  primitive_type = 1,
  /// Written through the program's serialization, with no class information.
  object_serializable = 2,
  /// Written through the program's serialization, with class id, version and tracking.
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
/// otherwise by specialising this trait.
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
