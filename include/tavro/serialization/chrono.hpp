// `std::chrono::duration` and `std::chrono::time_point` (of any clock): each as the count of
// its duration's representation, a single number where it is named (in XML,
// `<timeout>1500</timeout>`). The unit is not stored: load into the type that was saved, or
// the count means another span.
#pragma once

#include <chrono>

#include <tavro/archive/detail/iserializer.hpp>
#include <tavro/archive/detail/oserializer.hpp>
#include <tavro/serialization/level.hpp>

namespace tavro {
namespace serialization {

// Values: no class information, never tracked.
template <class Rep, class Period>
struct implementation_level<std::chrono::duration<Rep, Period>>
    : std::integral_constant<level_type, object_serializable> {};
template <class Clock, class Duration>
struct implementation_level<std::chrono::time_point<Clock, Duration>>
    : std::integral_constant<level_type, object_serializable> {};

/// Saves or loads a `std::chrono::duration` as the count of its representation.
template <class Archive, class Rep, class Period>
void serialize(Archive& ar, std::chrono::duration<Rep, Period>& d, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    archive::save(ar, d.count());
  } else {
    Rep count{};
    archive::load(ar, count);
    d = std::chrono::duration<Rep, Period>(count);
  }
}

/// Saves or loads a `std::chrono::time_point` as the count of its duration since the clock's
/// epoch.
template <class Archive, class Clock, class Duration>
void serialize(Archive& ar, std::chrono::time_point<Clock, Duration>& t, const unsigned int) {
  Duration since_epoch = t.time_since_epoch();
  serialize(ar, since_epoch, 0u);
  if constexpr (!Archive::is_saving::value)
    t = std::chrono::time_point<Clock, Duration>(since_epoch);
}

}  // namespace serialization
}  // namespace tavro
