// `std::forward_list<T>`: the element count, then the elements ("item") in list order.
#pragma once

#include <cstddef>
#include <forward_list>
#include <iterator>

#include <tavro/serialization/detail/collections.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::forward_list` as its `count`, then each `item`.
template <class Archive, class T, class Allocator>
void serialize(Archive& ar, std::forward_list<T, Allocator>& l, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_range(ar, l, static_cast<std::size_t>(std::distance(l.begin(), l.end())));
  } else {
    const std::size_t count = detail::load_count(ar);
    l.clear();
    auto last = l.before_begin();
    detail::element_progress<T, Archive> progress(ar);
    for (std::size_t i = 0; i != count; ++i) {
      auto item = l.emplace_after(last);
      try {
        ar >> make_nvp("item", *item);
        progress.loaded();
      } catch (...) {
        l.erase_after(last);
        throw;
      }
      last = item;
    }
  }
}

}  // namespace serialization
}  // namespace tavro
