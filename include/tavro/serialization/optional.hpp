// `std::optional<T>`: "has_value" (0 or 1), then, if 1, the "value". A failed load leaves the
// optional as it was; a flag other than 0 or 1 is `stream_error`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/serialization/detail/collections.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::optional` as `has_value` (0 or 1), then the `value` if there is one.
template <class Archive, class T>
void serialize(Archive& ar, std::optional<T>& o, const unsigned int) {
  // The flag is an unsigned int, not a bool, so that a damaged flag can be told from a valid one.
  if constexpr (Archive::is_saving::value) {
    const unsigned int has_value = o.has_value() ? 1 : 0;
    archive::detail::save_copy(ar, "has_value", has_value);
    if (o) ar << make_nvp("value", *o);
  } else {
    unsigned int has_value = 0;
    ar >> make_nvp("has_value", has_value);
    if (has_value > 1)
      ar.throw_load_error(archive::archive_exception::stream_error,
                          "has_value " + std::to_string(has_value) + ", where 0 or 1 must be");
    if (has_value == 0) {
      o.reset();
      return;
    }
    // Loaded in place, so that it never moves once loaded (tracked objects in it stay where
    // the archive recorded them); the old value waits aside and comes back on failure.
    std::optional<T> old = std::move(o);
    try {
      ar >> make_nvp("value", o.emplace());
    } catch (...) {
      if (old) o.emplace(std::move(*old)); else o.reset();
      throw;
    }
  }
}

}  // namespace serialization
}  // namespace tavro
