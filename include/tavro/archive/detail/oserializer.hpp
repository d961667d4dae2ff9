// The generic output route: how a value that no format intercepts reaches the archive's
// primitive layer (primitive types) or the program's serialization (classes).
#pragma once

#include <type_traits>

#include <tavro/serialization/level.hpp>

namespace tavro {
namespace archive {

/// The one door through which the generic route reaches an archive's protected `save`.
class save_access {
public:
  template <class Archive, class T>
  static void save_primitive(Archive& ar, const T& t) {
    ar.end_preamble();
    ar.save(t);
  }
};

namespace detail {

template <class Archive, class T>
struct save_non_pointer_type {
  struct save_primitive {
    static void invoke(Archive& ar, const T& t) { save_access::save_primitive(ar, t); }
  };

  static void invoke(Archive& ar, const T& t) {
    static_assert(serialization::implementation_level<T>::value == serialization::primitive_type,
                  "this type has no serialization: give it a serialize function");
    save_primitive::invoke(ar, t);
  }
};

}  // namespace detail

/// Saves t through the generic route of its type.
template <class Archive, class T>
void save(Archive& ar, const T& t) {
  detail::save_non_pointer_type<Archive, T>::invoke(ar, t);
}
template <class Archive, class T>
void save(Archive& ar, T& t) {
  save(ar, static_cast<const T&>(t));
}

}  // namespace archive
}  // namespace tavro
