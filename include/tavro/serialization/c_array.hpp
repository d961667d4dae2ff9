// C arrays, `T[N]` (also of arrays): the element count, then the elements, one raw block on the
// binary archives for arithmetic elements. Loading accepts up to N elements and leaves the
// rest as they were; more is `array_size_too_short`. Included by the generic routes, so C arrays
// need no include of their own.
#pragma once

#include <cstddef>
#include <string>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/serialization/detail/collections.hpp>

namespace tavro {
namespace serialization {
namespace detail {

template <class Archive, class T, std::size_t N>
void save_c_array(Archive& ar, const T (&a)[N]) {
  save_count(ar, N);
  save_array_data(ar, &a[0], N);
}

template <class Archive, class T, std::size_t N>
void load_c_array(Archive& ar, T (&a)[N]) {
  const std::size_t count = load_count(ar);
  if (count > N)
    ar.throw_load_error(archive::archive_exception::array_size_too_short,
                        "a count of " + std::to_string(count) + " for an array of " +
                            std::to_string(N));
  load_array_data(ar, &a[0], count);
}

}  // namespace detail
}  // namespace serialization
}  // namespace tavro
