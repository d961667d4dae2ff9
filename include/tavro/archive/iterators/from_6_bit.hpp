// Maps a 6-bit value (0-63) to its character in the base64 alphabet of RFC 4648; the mapping
// of `base64_from_binary`.
#pragma once

#include <cassert>

namespace tavro {
namespace archive {
namespace iterators {
namespace detail {

/// 0-63 to "A"-"Z", "a"-"z", "0"-"9", "+", "/". A value of 64 or more is a precondition
/// violation (the encoder masks every value to 6 bits), caught by a debug assertion only.
template <class CharType>
struct from_6_bit {
  using result_type = CharType;

  /// The character of each 6-bit value, in order.
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

  CharType operator()(CharType t) const {
    const auto index = static_cast<unsigned>(t);
    assert(index < 64 && "from_6_bit: value does not fit in 6 bits");
    return static_cast<CharType>(alphabet[index & 63u]);
  }
};

}  // namespace detail
}  // namespace iterators
}  // namespace archive
}  // namespace tavro
