// Polymorphic classes: `TAVRO_REGISTER_CLASS(ns::circle, "circle")`, once at global scope after
// the class (in a header, or in one source file), gives the class a stable export name and
// the pointer serializers of every archive, so that a pointer to one of its bases saves it
// with that name and loads it by that name. The bases need no registration.
#pragma once

#include <cassert>

#include <tavro/archive/binary_wiarchive.hpp>
#include <tavro/archive/binary_woarchive.hpp>
#include <tavro/archive/detail/pointer_iserializer.hpp>
#include <tavro/archive/detail/pointer_oserializer.hpp>
#include <tavro/archive/text_wiarchive.hpp>
#include <tavro/archive/text_woarchive.hpp>
#include <tavro/archive/xml_wiarchive.hpp>
#include <tavro/archive/xml_woarchive.hpp>
#include <tavro/serialization/extended_type_info.hpp>

namespace tavro {
namespace serialization {
namespace detail {

/// Gives T its export name and creates its pointer serializers for every archive class.
/// Two classes of one name, or two names for one class, are a programming error.
template <class T>
bool register_class(const char* name) {
  using namespace archive;
  const bool exported = extended_type_info::export_as(extended_type_info::get<T>(), name);
  assert(exported && "TAVRO_REGISTER_CLASS: the name or the class is registered already");
  (void)exported;
  archive::detail::pointer_oserializer<binary_woarchive, T>::get_instance();
  archive::detail::pointer_oserializer<text_woarchive, T>::get_instance();
  archive::detail::pointer_oserializer<xml_woarchive, T>::get_instance();
  archive::detail::pointer_iserializer<binary_wiarchive, T>::get_instance();
  archive::detail::pointer_iserializer<text_wiarchive, T>::get_instance();
  archive::detail::pointer_iserializer<xml_wiarchive, T>::get_instance();
  return true;
}

/// The registration of T, made once in the whole program during static initialisation.
template <class T>
struct class_registration {
  static const bool registered;
};

}  // namespace detail
}  // namespace serialization
}  // namespace tavro

/// Registers class T (written with its namespaces) under the export name `name`, a string
/// literal of at most 127 characters that no other class carries. The name is part of the file
/// format: renaming the class keeps its archives readable as long as the name stays.
#define TAVRO_REGISTER_CLASS(T, name)                                                  \
  namespace tavro {                                                                    \
  namespace serialization {                                                            \
  namespace detail {                                                                   \
  template <>                                                                          \
  inline const bool class_registration<T>::registered = register_class<T>(name);       \
  }                                                                                    \
  }                                                                                    \
  }
