// The allocator of the control block of a shared object that a load creates: it makes room for
// the object right after the block, so that the object and its owners' count take one
// allocation, as with make_shared, while the deleter can still destroy the object early.
#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace tavro {
namespace archive {
namespace detail {

/// Allocates what `std::shared_ptr` asks for (values of `Value`, the control block) with room
/// for one `Object` after it, and tells where that room is through the pointer it was made
/// with. The room is freed with the control block, after the last owner and the last weak
/// reference go; the object in it is the deleter's to destroy. Only for an `Object` aligned no
/// more strictly than `operator new` aligns.
template <class Value, class Object>
class shared_object_allocator {
public:
  using value_type = Value;

  /// An allocator that stores the address of the room in `*room` when it allocates; the
  /// pointer is used only then.
  explicit shared_object_allocator(void** room) : room_(room) {}
  // Implicit, as the allocator requirements ask: shared_ptr rebinds it to its control block.
  template <class Other>
  shared_object_allocator(const shared_object_allocator<Other, Object>& other)
      : room_(other.room_) {}

  Value* allocate(std::size_t n) {
    static_assert(alignof(Object) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ &&
                      alignof(Value) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                  "the room is aligned as operator new aligns");
    if (n > (std::numeric_limits<std::size_t>::max() - sizeof(Object) - alignof(Object)) /
                sizeof(Value))
      throw std::bad_alloc();
    char* const block = static_cast<char*>(::operator new(size(n)));
    *room_ = block + room_offset(n);
    return reinterpret_cast<Value*>(block);
  }
  void deallocate(Value* block, std::size_t) { ::operator delete(static_cast<void*>(block)); }

  template <class Other>
  bool operator==(const shared_object_allocator<Other, Object>&) const {
    return true;  // any of them frees what another allocated
  }
  template <class Other>
  bool operator!=(const shared_object_allocator<Other, Object>&) const {
    return false;
  }

private:
  template <class, class>
  friend class shared_object_allocator;

  static constexpr std::size_t room_offset(std::size_t n) {
    return (n * sizeof(Value) + alignof(Object) - 1) / alignof(Object) * alignof(Object);
  }
  static constexpr std::size_t size(std::size_t n) { return room_offset(n) + sizeof(Object); }

  void** room_;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
