// Whether the objects of a class are tracked: given an object id in the archive, so that an
// object saved twice, or reached through several pointers, is stored once and loaded once.
// `TAVRO_CLASS_TRACKING` sets it.
#pragma once

#include <type_traits>

#include <tavro/serialization/detail/global_scope.hpp>
#include <tavro/serialization/level.hpp>

namespace tavro {
namespace serialization {

/// Whether the objects of a class are tracked, the value of `tracking_level`.
enum tracking_level_type {
  /// Never tracked: every save writes the object in full.
  track_never = 0,
  /// Tracked only when the program also saves the class through a pointer (with that archive
  /// class), and then wherever it is saved. The default for classes with class information,
  /// so that a vector of plain records costs no address bookkeeping.
  track_selectively = 1,
  /// Always tracked: each object gets an object id, and saving the same object (same address,
  /// same class) again writes only a reference to it.
  track_always = 2
};

/// The tracking level of T: `track_never` for types without class information, otherwise
/// `track_selectively` unless the program says otherwise.
template <class T>
struct tracking_level
    : std::integral_constant<tracking_level_type,
                             implementation_level<T>::value == object_class_info
                                 ? track_selectively
                                 : track_never> {};

}  // namespace serialization
}  // namespace tavro

/// Sets the tracking level of class T, e.g. `TAVRO_CLASS_TRACKING(my::node, track_always)`. Use
/// it at global scope; for a class template specialise `tavro::serialization::tracking_level`.
/// The level is part of the file format: an archive that contradicts it is refused.
#define TAVRO_CLASS_TRACKING(T, level)                                                  \
  TAVRO_DETAIL_REQUIRE_GLOBAL_SCOPE("TAVRO_CLASS_TRACKING")                             \
  namespace tavro {                                                                     \
  namespace serialization {                                                             \
  template <>                                                                           \
  struct tracking_level<T>                                                              \
      : std::integral_constant<tracking_level_type, ::tavro::serialization::level> {}; \
  }                                                                                     \
  }
