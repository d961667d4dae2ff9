// `std::set` and `std::multiset`: the element count, then the elements ("item") in order; each
// loaded element is inserted at the end, so loading a saved set costs linear time.
#pragma once

#include <set>
#include <utility>

#include <tavro/serialization/detail/collections.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::set` as its `count`, then each `item`.
template <class Archive, class K, class Compare, class Allocator>
void serialize(Archive& ar, std::set<K, Compare, Allocator>& s, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_range(ar, s, s.size());
  } else {
    detail::load_associative(ar, s, [](auto& set, auto, auto&& node) {
      return set.insert(set.end(), std::move(node));
    });
  }
}

/// Saves or loads a `std::multiset` as its `count`, then each `item`.
template <class Archive, class K, class Compare, class Allocator>
void serialize(Archive& ar, std::multiset<K, Compare, Allocator>& s, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_range(ar, s, s.size());
  } else {
    detail::load_associative(ar, s, [](auto& set, auto, auto&& node) {
      return set.insert(set.end(), std::move(node));  // after its equals, as it was saved
    });
  }
}

}  // namespace serialization
}  // namespace tavro
