// `std::shared_ptr<T>`: saved as the pointer it holds. Every shared_ptr loaded to one object
// from one archive shares that object's one control block, which the archive also holds until
// it is destroyed (so a `weak_ptr` loaded before any owner still finds the object). One that
// refers to an object only a raw pointer loaded takes it over; one that refers to an object
// loaded by value or owned by a unique_ptr is `pointer_conflict`, on saving as on loading.
#pragma once

#include <memory>

#include <tavro/archive/detail/iserializer.hpp>
#include <tavro/archive/detail/oserializer.hpp>
#include <tavro/serialization/level.hpp>
#include <tavro/serialization/serialization.hpp>
#include <tavro/serialization/tracking.hpp>

namespace tavro {
namespace serialization {
namespace detail {

/// Loads the shared pointer to T that the archive holds next, for a shared or weak pointer.
template <class Archive, class T>
std::shared_ptr<T> load_shared_pointer(
    Archive& ar,
    archive::detail::pointer_ownership ownership = archive::detail::pointer_ownership::shared) {
  archive::detail::basic_iarchive::shared_owner owner;
  T* p = archive::detail::load_pointer_type<Archive, std::remove_cv_t<T>>::invoke(ar, ownership,
                                                                                   &owner);
  return p == nullptr ? std::shared_ptr<T>() : std::shared_ptr<T>(*owner.source, p);
}

}  // namespace detail

/// Saves or loads a `std::shared_ptr`: every `shared_ptr` loaded to one object shares one
/// control block.
template <class Archive, class T>
void serialize(Archive& ar, std::shared_ptr<T>& p, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    archive::detail::save_pointer_type<Archive, std::remove_cv_t<T>>::invoke(
        ar, p.get(), archive::detail::pointer_ownership::shared);
  } else {
    p = detail::load_shared_pointer<Archive, T>(ar);
  }
}

template <class T>
struct implementation_level<std::shared_ptr<T>>
    : std::integral_constant<level_type, object_serializable> {};
template <class T>
struct tracking_level<std::shared_ptr<T>>
    : std::integral_constant<tracking_level_type, track_never> {};

}  // namespace serialization
}  // namespace tavro
