// `std::weak_ptr<T>`: saved as the shared pointer it can lock (null once expired), and loaded as
// a weak reference to the object's one control block. Cycles of shared objects closed by weak
// pointers load as they were saved. A weak_ptr takes over nothing: one that refers to an
// object that no shared_ptr owns is `pointer_conflict`.
#pragma once

#include <memory>

#include <tavro/serialization/shared_ptr.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::weak_ptr` as the `shared_ptr` it observes, or a null one when that
/// has expired.
template <class Archive, class T>
void serialize(Archive& ar, std::weak_ptr<T>& p, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    const std::shared_ptr<T> locked = p.lock();
    archive::detail::save_pointer_type<Archive, std::remove_cv_t<T>>::invoke(
        ar, locked.get(), archive::detail::pointer_ownership::weak);
  } else {
    p = detail::load_shared_pointer<Archive, T>(ar, archive::detail::pointer_ownership::weak);
  }
}

template <class T>
struct implementation_level<std::weak_ptr<T>>
    : std::integral_constant<level_type, object_serializable> {};
template <class T>
struct tracking_level<std::weak_ptr<T>>
    : std::integral_constant<tracking_level_type, track_never> {};

}  // namespace serialization
}  // namespace tavro
