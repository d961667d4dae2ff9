// The objects that a save or load is creating through pointers, outermost first: what decides
// where a smart pointer may take over an object from a raw pointer.
#pragma once

#include <cstddef>

namespace tavro {
namespace archive {
namespace detail {

/// Tells, for one archive, whether a smart pointer may take over an object that a raw pointer
/// reached: not when the smart pointer lies inside an object being created through a pointer
/// that the raw pointer's object does not lie in as well. A failed load destroys what it
/// created, smart pointers with their objects, while the raw pointer, outside, would keep
/// pointing to the object.
class creation_scope {
public:
  /// Counts the creation of the object with id `first` (through a pointer) while it lives.
  creation_scope(std::size_t& depth, std::size_t& outermost, std::size_t first) : depth_(depth) {
    if (depth_++ == 0) outermost = first;
  }
  ~creation_scope() { --depth_; }
  creation_scope(const creation_scope&) = delete;
  creation_scope& operator=(const creation_scope&) = delete;

  /// Whether the object with id `object_id` may be taken over, the creations under way being
  /// `depth` deep, the outermost of them from id `outermost` on.
  static bool may_take_over(std::size_t object_id, std::size_t depth, std::size_t outermost) {
    return depth == 0 || object_id >= outermost;
  }

private:
  std::size_t& depth_;
};

}  // namespace detail
}  // namespace archive
}  // namespace tavro
