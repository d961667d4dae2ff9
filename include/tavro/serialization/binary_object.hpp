// A block of raw bytes as a value: `ar & make_nvp("blob", make_binary_object(p, n))` saves the
// n bytes at p with the archive's `save_binary` (base64 text in text and XML archives) and loads
// them back into the same n bytes with `load_binary`. No length is stored: the program knows it.
#pragma once

#include <cstddef>

#include <tavro/serialization/level.hpp>
#include <tavro/serialization/tracking.hpp>
#include <tavro/serialization/wrapper.hpp>

namespace tavro {
namespace serialization {

/// A handle on `size` bytes at `address`, which must outlive it.
class binary_object {
public:
  /// A handle on the `size` bytes at `address`; `make_binary_object` makes one.
  binary_object(void* address, std::size_t size) : address_(address), size_(size) {}

  /// Where the bytes are.
  void* address() const { return address_; }
  /// How many bytes there are.
  std::size_t size() const { return size_; }

  /// Saves or loads the bytes as one raw block (`save_binary`, `load_binary`).
  template <class Archive>
  void serialize(Archive& ar, const unsigned int) const {
    if constexpr (Archive::is_saving::value) {
      ar.save_binary(address_, size_);
    } else {
      ar.load_binary(address_, size_);
    }
  }

private:
  void* address_;
  std::size_t size_;
};

/// A handle on the `size` bytes at `address`. Returned const, so that
/// `make_nvp("blob", make_binary_object(p, n))` can name the temporary.
///@{
inline const binary_object make_binary_object(void* address, std::size_t size) {
  return binary_object(address, size);
}
inline const binary_object make_binary_object(const void* address, std::size_t size) {
  return binary_object(const_cast<void*>(address), size);  // only ever saved from
}
///@}

template <>
struct is_wrapper<binary_object> : std::true_type {};
template <>
struct implementation_level<binary_object>
    : std::integral_constant<level_type, object_serializable> {};
template <>
struct tracking_level<binary_object>
    : std::integral_constant<tracking_level_type, track_never> {};

}  // namespace serialization
}  // namespace tavro
