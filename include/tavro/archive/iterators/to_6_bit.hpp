// Maps a base64 character (RFC 4648 alphabet) to its 6-bit value; the mapping of
// `binary_from_base64`. Anything else throws `dataflow_exception(invalid_base64_character)`.
#pragma once

#include <tavro/archive/iterators/dataflow_exception.hpp>

#include <type_traits>  // std::make_unsigned_t

namespace tavro {
namespace archive {
namespace iterators {
namespace detail {

/// "A"-"Z" give 0-25, "a"-"z" 26-51, "0"-"9" 52-61, "+" 62, "/" 63. Every other code below 128
/// ("=" and white space included) and every value outside 0-127, compared as unsigned (so
/// negative values and a stream's end-of-file value included), throws.
template <class CharType>
struct to_6_bit {
  using result_type = CharType;

  CharType operator()(CharType t) const {
    const int value = value_of(static_cast<std::make_unsigned_t<CharType>>(t));
    if (value < 0) throw dataflow_exception(dataflow_exception::invalid_base64_character);
    return static_cast<CharType>(value);
  }

  /// The 6-bit value of the character with code `code`, or -1 when it is not base64: the
  /// mapping without the exception, for decoders that handle other characters themselves.
  static constexpr int value_of(unsigned long code) { return code < 128 ? lookup_table[code] : -1; }

private:
  static constexpr signed char lookup_table[128] = {
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  // 0x00
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  // 0x10
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 62, -1, -1, -1, 63,  // 0x20 + /
      52, 53, 54, 55, 56, 57, 58, 59, 60, 61, -1, -1, -1, -1, -1, -1,  // 0x30 0-9
      -1, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,  // 0x40 A-O
      15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, -1, -1, -1, -1, -1,  // 0x50 P-Z
      -1, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,  // 0x60 a-o
      41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, -1, -1, -1, -1, -1   // 0x70 p-z
  };
};

}  // namespace detail
}  // namespace iterators
}  // namespace archive
}  // namespace tavro
