// The base/derived relations between classes, recorded by `base_object`, by which an object
// loaded as its most derived class is converted to the pointer type that asked for it.
#pragma once

#include <vector>

#include <tavro/serialization/extended_type_info.hpp>

namespace tavro {
namespace serialization {

/// Converts the address of an object of a derived class to that of one of its direct bases.
using upcast_function = void* (*)(void*);

/// Records that `base` is a direct base of `derived`, reached by `upcast`. Each module records
/// its own relations, and takes them back when it is unloaded; recording a relation again
/// changes no path.
void register_void_cast(const extended_type_info& derived, const extended_type_info& base,
                        upcast_function upcast);
/// Takes back one `register_void_cast` with the same arguments.
void unregister_void_cast(const extended_type_info& derived, const extended_type_info& base,
                          upcast_function upcast);
/// The chain of conversions that takes the address of an object of class `derived` to that of
/// its `base` part, following the recorded relations (through single, multiple and virtual
/// inheritance); empty for the same class. False when no chain of them leads there.
bool void_cast_path(const extended_type_info& derived, const extended_type_info& base,
                    std::vector<upcast_function>& path);

/// Whether the object at `address`, of class `derived`, holds more than one `base` part that the
/// recorded relations reach: a base inherited along two paths, not virtually. A pointer to
/// such a base cannot say which part it is.
bool void_cast_ambiguous(const extended_type_info& derived, const extended_type_info& base,
                         void* address);

namespace detail {

/// Records the relation Derived → Base once per module, during static initialisation, for every
/// program that serializes Derived through `base_object<Base>`, until the module is unloaded.
template <class Derived, class Base>
struct void_cast_registration {
  static void* upcast(void* address) {
    return static_cast<Base*>(static_cast<Derived*>(address));
  }
  void_cast_registration() {
    register_void_cast(extended_type_info::get<Derived>(), extended_type_info::get<Base>(),
                       &upcast);
  }
  ~void_cast_registration() {
    unregister_void_cast(extended_type_info::get<Derived>(), extended_type_info::get<Base>(),
                         &upcast);
  }
  void_cast_registration(const void_cast_registration&) = delete;
  void_cast_registration& operator=(const void_cast_registration&) = delete;

  static const void_cast_registration recorded;
};
template <class Derived, class Base>
const void_cast_registration<Derived, Base> void_cast_registration<Derived, Base>::recorded;

}  // namespace detail
}  // namespace serialization
}  // namespace tavro
