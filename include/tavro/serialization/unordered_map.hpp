// `std::unordered_map` and `std::unordered_multimap`: the element count, then each element as
// "item" with its "key" and "value", in the container's iteration order.
#pragma once

#include <unordered_map>
#include <utility>

#include <tavro/serialization/detail/collections.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::unordered_map` as its `count`, then each `item` with its `key` and
/// `value`.
template <class Archive, class K, class V, class Hash, class Equal, class Allocator>
void serialize(Archive& ar, std::unordered_map<K, V, Hash, Equal, Allocator>& m,
               const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_map(ar, m);
  } else {
    detail::load_associative(ar, m, [](auto& map, auto, auto&& node) {
      return map.insert(map.end(), std::move(node));  // a repeated key stays in the node
    });
  }
}

/// Saves or loads a `std::unordered_multimap` as its `count`, then each `item` with its `key`
/// and `value`.
template <class Archive, class K, class V, class Hash, class Equal, class Allocator>
void serialize(Archive& ar, std::unordered_multimap<K, V, Hash, Equal, Allocator>& m,
               const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_map(ar, m);
  } else {
    // Next to the element before it when their keys are equal: equal keys keep their order.
    detail::load_associative(ar, m, [](auto& map, auto previous, auto&& node) {
      return map.insert(previous, std::move(node));
    });
  }
}

}  // namespace serialization
}  // namespace tavro
