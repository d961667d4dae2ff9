// The generic input route: how a value that no format intercepts is read by the archive's
// primitive layer (primitive types) or the program's serialization (classes).
#pragma once

#include <type_traits>

#include <tavro/serialization/level.hpp>

namespace tavro {
namespace archive {

/// The one door through which the generic route reaches an archive's protected `load`.
class load_access {
public:
  template <class Archive, class T>
  static void load_primitive(Archive& ar, T& t) {
    ar.load(t);
  }
};

namespace detail {

template <class Archive, class T>
struct load_non_pointer_type {
  struct load_primitive {
    static void invoke(Archive& ar, T& t) { load_access::load_primitive(ar, t); }
  };

  static void invoke(Archive& ar, T& t) {
    static_assert(serialization::implementation_level<T>::value == serialization::primitive_type,
                  "this type has no serialization: give it a serialize function");
    load_primitive::invoke(ar, t);
  }
};

}  // namespace detail

/// Loads t through the generic route of its type.
template <class Archive, class T>
void load(Archive& ar, T& t) {
  detail::load_non_pointer_type<Archive, T>::invoke(ar, t);
}

}  // namespace archive
}  // namespace tavro
