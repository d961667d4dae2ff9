// `std::bitset<N>`: its "bits" as a string of '0' and '1', highest bit first (as
// `to_string()` gives them). Loading accepts up to N digits, for the lowest bits; more is
// `array_size_too_short`, any other character `stream_error`.
#pragma once

#include <bitset>
#include <cstddef>
#include <string>

#include <tavro/archive/archive_exception.hpp>
#include <tavro/archive/detail/oserializer.hpp>  // save_copy
#include <tavro/serialization/nvp.hpp>

namespace tavro {
namespace serialization {

/// Saves or loads a `std::bitset` as `bits`: a string of 0 and 1, highest bit first.
template <class Archive, std::size_t N>
void serialize(Archive& ar, std::bitset<N>& b, const unsigned int) {
  if constexpr (Archive::is_saving::value) {
    const std::string bits = b.to_string();
    archive::detail::save_copy(ar, "bits", bits);
  } else {
    std::string bits;
    ar >> make_nvp("bits", bits);
    if (bits.size() > N)
      ar.throw_load_error(archive::archive_exception::array_size_too_short,
                          std::to_string(bits.size()) + " bits for a bitset of " +
                              std::to_string(N));
    if (bits.find_first_not_of("01") != std::string::npos)
      ar.throw_load_error(archive::archive_exception::stream_error,
                          "a bitset character other than 0 or 1");
    b = std::bitset<N>(bits);
  }
}

}  // namespace serialization
}  // namespace tavro
