// `std::unordered_set` and `std::unordered_multiset`: the element count, then the elements
// ("item") in the container's iteration order.
#pragma once

#include <unordered_set>
#include <utility>

#include <tavro/serialization/detail/collections.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::unordered_set` as its `count`, then each `item`.
template <class Archive, class K, class Hash, class Equal, class Allocator>
void serialize(Archive& ar, std::unordered_set<K, Hash, Equal, Allocator>& s, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_range(ar, s, s.size());
  } else {
    detail::load_associative(ar, s, [](auto& set, auto, auto&& node) {
      return set.insert(set.end(), std::move(node));  // a repeated key stays in the node
    });
  }
}

/// Saves or loads a `std::unordered_multiset` as its `count`, then each `item`.
template <class Archive, class K, class Hash, class Equal, class Allocator>
void serialize(Archive& ar, std::unordered_multiset<K, Hash, Equal, Allocator>& s,
               const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_range(ar, s, s.size());
  } else {
    // Next to the element before it when their keys are equal: equal keys keep their order.
    detail::load_associative(ar, s, [](auto& set, auto previous, auto&& node) {
      return set.insert(previous, std::move(node));
    });
  }
}

}  // namespace serialization
}  // namespace tavro
