// `std::deque<T>`: the element count, then the elements ("item").
#pragma once

#include <deque>

#include <tavro/serialization/detail/collections.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::deque` as its `count`, then each `item`.
template <class Archive, class T, class Allocator>
void serialize(Archive& ar, std::deque<T, Allocator>& d, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_range(ar, d, d.size());
  } else {
    const std::size_t count = detail::load_count(ar);
    d.clear();
    detail::load_back(ar, d, count);
  }
}

}  // namespace serialization
}  // namespace tavro
