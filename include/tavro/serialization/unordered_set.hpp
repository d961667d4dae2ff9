// `std::unordered_set` and `std::unordered_multiset`: the element count, then the elements
// ("item") in the container's iteration order.
#pragma once

#include <unordered_set>
#include <utility>

#include <tavro/serialization/detail/collections.hpp>

namespace tavro {
namespace serialization {

template <class Archive, class K, class Hash, class Equal, class Allocator>
void serialize(Archive& ar, std::unordered_set<K, Hash, Equal, Allocator>& s, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_range(ar, s, s.size());
  } else {
    detail::load_set(ar, s, [](auto& set, K&& key) -> const K* {
      const auto done = set.emplace(std::move(key));
      return done.second ? &*done.first : nullptr;
    });
  }
}

template <class Archive, class K, class Hash, class Equal, class Allocator>
void serialize(Archive& ar, std::unordered_multiset<K, Hash, Equal, Allocator>& s,
               const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_range(ar, s, s.size());
  } else {
    detail::load_set(ar, s, [](auto& set, K&& key) -> const K* {
      return &*set.emplace(std::move(key));
    });
  }
}

}  // namespace serialization
}  // namespace tavro
