// Makes the raw pointers inside loaded values follow loaded elements that a container moved.
#pragma once

#include <cstddef>
#include <cstdint>

#include <tavro/serialization/detail/value_walker.hpp>

namespace tavro {
namespace serialization {
namespace detail {

/// Makes every raw pointer in what it is given (and in what its unique_ptrs own) that points
/// into the `size` bytes that lived at `from` point to the same place in the bytes now at `to`.
/// Those bytes moved, so no pointer into them is left as it was.
class pointer_relocator {
public:
  pointer_relocator(const void* from, std::size_t size, const void* to)
      : from_(reinterpret_cast<std::uintptr_t>(from)),
        size_(size),
        to_(reinterpret_cast<std::uintptr_t>(to)) {}

  template <class T>
  pointer_relocator& operator<<(const T& t) {
    value_walker<pointer_relocator>(*this) << t;
    return *this;
  }

  void object(const void*) {}
  template <class T>
  void pointer(T*& p) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    if (at >= from_ && at - from_ < size_) p = reinterpret_cast<T*>(to_ + (at - from_));
  }

private:
  std::uintptr_t from_;
  std::size_t size_;
  std::uintptr_t to_;
};

}  // namespace detail
}  // namespace serialization
}  // namespace tavro
