// Which archives take a contiguous run of arithmetic values as one raw block: the binary
// archives, where a vector of a million doubles then costs one `save_binary` / `load_binary`
// instead of a million calls. The block holds the values' bytes packed, so that values smaller
// than a wide unit are not padded one by one: writer and reader must agree on this trait.
#pragma once

#include <cstddef>
#include <limits>
#include <type_traits>

namespace tavro {
namespace archive {
class binary_woarchive;
class binary_wiarchive;
}  // namespace archive

namespace serialization {

/// True for archive types whose `save_binary` / `load_binary` carry arithmetic values in their
/// native bytes. Specialise it for an archive of your own derived from the binary layers (for
/// its writer and its reader alike).
template <class Archive>
struct use_array_optimization : std::false_type {};
template <>
struct use_array_optimization<archive::binary_woarchive> : std::true_type {};
template <>
struct use_array_optimization<archive::binary_wiarchive> : std::true_type {};

/// How many of the bytes of an arithmetic T hold its value: all of them, but for the x87
/// 80-bit `long double`, whose 10 bytes are stored in 12 or 16 (the first 10: the byte order
/// of the machines that have it). The others are padding, which writers give as zeros.
template <class T>
constexpr std::size_t value_bytes() {
  if constexpr (std::is_same<T, long double>::value &&
                std::numeric_limits<long double>::digits == 64 && sizeof(T) > 10) {
    return 10;
  } else {
    return sizeof(T);
  }
}

/// Element types that go as raw bytes on such archives: arithmetic types other than bool
/// (raw bytes loaded into a bool could give an invalid bool) without padding (which would go
/// out as it is in memory; element by element, it goes as zeros in the same layout).
template <class T>
struct is_raw_block_element
    : std::integral_constant<bool, std::is_arithmetic<T>::value && !std::is_same<T, bool>::value &&
                                       value_bytes<T>() == sizeof(T)> {};

}  // namespace serialization
}  // namespace tavro
