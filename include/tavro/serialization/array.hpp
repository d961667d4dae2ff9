// `std::array<T, N>`: as a C array, the element count and the elements ("item"), one raw block
// on the binary archives for arithmetic elements. Loading accepts up to N elements, leaving the
// rest as they were; more is `array_size_too_short`.
#pragma once

#include <array>
#include <cstddef>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/serialization/detail/collections.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::array` as its `count`, then each `item`; loading refuses more
/// elements than it holds.
template <class Archive, class T, std::size_t N>
void serialize(Archive& ar, std::array<T, N>& a, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    detail::save_count(ar, N);
    detail::save_array_data(ar, a.data(), N);
  } else {
    const std::size_t count = detail::load_count(ar);
    if (count > N)
      throw archive::archive_exception(archive::archive_exception::array_size_too_short);
    detail::load_array_data(ar, a.data(), count);
  }
}

}  // namespace serialization
}  // namespace tavro
