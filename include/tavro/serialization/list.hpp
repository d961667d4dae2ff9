// `std::list<T>`: the element count, then the elements ("item").
#pragma once

#include <list>

#include <tavro/serialization/detail/collections.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::list` as its `count`, then each `item`.
template <class Archive, class T, class Allocator>
void serialize(Archive& ar, std::list<T, Allocator>& l, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_range(ar, l, l.size());
  } else {
    const std::size_t count = detail::load_count(ar);
    l.clear();
    detail::load_back(ar, l, count);
  }
}

}  // namespace serialization
}  // namespace tavro
