// `std::unique_ptr<T>`: saved as the pointer it holds (null, or the object with its class and
// object ids). A loaded unique_ptr owns a new object, or takes over one that only a raw pointer
// loaded; one that refers to an object loaded by value or owned by another smart pointer is
// `pointer_conflict`, on saving as on loading.
#pragma once

#include <memory>

#include <tavro/archive/detail/iserializer.hpp>
#include <tavro/archive/detail/oserializer.hpp>
#include <tavro/serialization/level.hpp>
#include <tavro/serialization/serialization.hpp>
#include <tavro/serialization/tracking.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::unique_ptr` and the object it owns.
template <class Archive, class T>
void serialize(Archive& ar, std::unique_ptr<T>& p, const unsigned int) {
  using element = std::remove_cv_t<T>;
  if constexpr (Archive::is_saving::value) {
    archive::detail::save_pointer_type<Archive, element>::invoke(
        ar, p.get(), archive::detail::pointer_ownership::unique);
  } else {
    // The old object goes only once the new one has loaded.
    p.reset(archive::detail::load_pointer_type<Archive, element>::invoke(
        ar, archive::detail::pointer_ownership::unique, nullptr));
  }
}

// The pointer is the whole of it: its bookkeeping values are the object's.
template <class T>
struct implementation_level<std::unique_ptr<T>>
    : std::integral_constant<level_type, object_serializable> {};
template <class T>
struct tracking_level<std::unique_ptr<T>>
    : std::integral_constant<tracking_level_type, track_never> {};

}  // namespace serialization
}  // namespace tavro
