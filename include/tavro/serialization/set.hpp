// `std::set` and `std::multiset`: the element count, then the elements ("item") in order; each
// loaded element is inserted at the end, so loading a saved set costs linear time.
#pragma once

#include <set>
#include <utility>

#include <tavro/serialization/detail/collections.hpp>

namespace tavro {
namespace serialization {

template <class Archive, class K, class Compare, class Allocator>
void serialize(Archive& ar, std::set<K, Compare, Allocator>& s, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_range(ar, s, s.size());
  } else {
    detail::load_set(ar, s, [](auto& set, K&& key) -> const K* {
      const auto size = set.size();
      const auto at = set.emplace_hint(set.end(), std::move(key));
      return set.size() != size ? &*at : nullptr;
    });
  }
}

template <class Archive, class K, class Compare, class Allocator>
void serialize(Archive& ar, std::multiset<K, Compare, Allocator>& s, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_range(ar, s, s.size());
  } else {
    detail::load_set(ar, s, [](auto& set, K&& key) -> const K* {
      return &*set.emplace_hint(set.end(), std::move(key));
    });
  }
}

}  // namespace serialization
}  // namespace tavro
