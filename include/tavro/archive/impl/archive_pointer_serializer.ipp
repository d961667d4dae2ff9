// Out-of-line members of archive_pointer_serializer; instantiated once, in the library, for
// each archive class, so that every module of a process shares one registry per archive class.
#pragma once

#include <tavro/archive/detail/archive_pointer_serializer.hpp>

namespace tavro {
namespace archive {
namespace detail {

template <class Archive, class Base>
basic_serializer_map& serializer_map() {
  // Constructed by the first serializer, inside its constructor: it is therefore destroyed
  // after every serializer that registered in it.
  static basic_serializer_map map;
  return map;
}

template <class Archive, class Base>
archive_pointer_serializer<Archive, Base>::archive_pointer_serializer(
    const serialization::extended_type_info& eti)
    : Base(eti) {
  serializer_map<Archive, Base>().insert(this);
}

template <class Archive, class Base>
archive_pointer_serializer<Archive, Base>::~archive_pointer_serializer() {
  serializer_map<Archive, Base>().erase(this);
}

template <class Archive, class Base>
const Base* archive_pointer_serializer<Archive, Base>::find(
    const serialization::extended_type_info& eti) {
  return static_cast<const Base*>(serializer_map<Archive, Base>().tfind(eti));
}

}  // namespace detail
}  // namespace archive
}  // namespace tavro
