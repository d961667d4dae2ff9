// Which archives take a contiguous run of arithmetic values as one raw block: the binary
// archives, where a vector of a million doubles then costs one `save_binary` / `load_binary`
// instead of a million calls. The block holds the values' bytes packed, so that values smaller
// than a wide unit are not padded one by one: writer and reader must agree on this trait.
#pragma once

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

/// Element types that go as raw bytes on such archives: arithmetic types other than bool
/// (raw bytes loaded into a bool could give an invalid bool).
template <class T>
struct is_raw_block_element
    : std::integral_constant<bool, std::is_arithmetic<T>::value && !std::is_same<T, bool>::value> {};

}  // namespace serialization
}  // namespace tavro
