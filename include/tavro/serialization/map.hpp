// `std::map` and `std::multimap`: the element count, then each element as "item" with its
// "key" and "value". Elements come back in the order saved, each inserted at the end, so that
// loading a saved map costs linear time and a multimap keeps the order of equal keys.
#pragma once

#include <map>
#include <utility>

#include <tavro/serialization/detail/collections.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::map` as its `count`, then each `item` with its `key` and `value`.
template <class Archive, class K, class V, class Compare, class Allocator>
void serialize(Archive& ar, std::map<K, V, Compare, Allocator>& m, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_map(ar, m);
  } else {
    detail::load_associative(ar, m, [](auto& map, auto, auto&& node) {
      return map.insert(map.end(), std::move(node));
    });
  }
}

/// Saves or loads a `std::multimap` as its `count`, then each `item` with its `key` and
/// `value`.
template <class Archive, class K, class V, class Compare, class Allocator>
void serialize(Archive& ar, std::multimap<K, V, Compare, Allocator>& m, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_map(ar, m);
  } else {
    detail::load_associative(ar, m, [](auto& map, auto, auto&& node) {
      return map.insert(map.end(), std::move(node));  // after its equals, as it was saved
    });
  }
}

}  // namespace serialization
}  // namespace tavro
