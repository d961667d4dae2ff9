// Serializing a base class from a derived class's serialize:
//     ar & base_object<shape>(*this);                       // binary and text archives
//     ar & TAVRO_BASE_OBJECT_NVP(shape);                    // named, for every archive
// The base is saved as an object of its own class, with its own version; the relation is
// recorded, so that a pointer to the base can load an object of the derived class.
#pragma once

#include <type_traits>

#include <tavro/serialization/nvp.hpp>
#include <tavro/serialization/void_cast.hpp>

namespace tavro {
namespace serialization {

/// The base-class part of `d`, for serializing it with the base's own serialization.
///@{
template <class Base, class Derived>
Base& base_object(Derived& d) {
  static_assert(std::is_base_of<Base, Derived>::value, "base_object: not a base class");
  (void)detail::void_cast_registration<Derived, Base>::recorded;
  return static_cast<Base&>(d);
}
template <class Base, class Derived>
const Base& base_object(const Derived& d) {
  static_assert(std::is_base_of<Base, Derived>::value, "base_object: not a base class");
  (void)detail::void_cast_registration<Derived, Base>::recorded;
  return static_cast<const Base&>(d);
}
///@}

}  // namespace serialization
}  // namespace tavro

/// The base-class part of `*this`, named after the base class (so `Base` must be a plain name;
/// for `ns::Base` write `make_nvp("Base", base_object<ns::Base>(*this))`).
#define TAVRO_BASE_OBJECT_NVP(Base) \
  ::tavro::serialization::make_nvp(#Base, ::tavro::serialization::base_object<Base>(*this))
